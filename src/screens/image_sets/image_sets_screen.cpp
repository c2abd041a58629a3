/*
 * Shows a book's image sets as clickable tiles and runs the actions on them: switching, renaming,
 * deleting, viewing, filling gaps and creating a new set in another style. The tiles and buttons
 * are rebuilt from the book's controllers after a change, so an action edits the book and leaves
 * the redrawing to that rebuild. Questions go through one ImageSetsQuestions object, either handed
 * in or the dialog-based one defined here, and come back as futures. Image runs started from the
 * screen go through runWithProgress and end in a continuation on the application object that
 * checks whether the screen still exists before touching it.
 */
#include "screens/image_sets/image_sets_screen.h"
#include "utils/async.h"

#include "l10n/app_localizations.h"
#include "models/enum_names.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "screens/image_sets/restyle_progress.h"
#include "services/settings/layout_prefs.h"
#include "utils/constants.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_error_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/style_picker.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "widgets/text_fields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Preference keys for the answers of the parameter dialog. createRun reads them as defaults and
// writes them back once the flow is confirmed; with a renamed key the stored answer is no longer
// found and the default applies.
const QString kSetsQualityKey = QStringLiteral("imageSets.quality");
const QString kSetsRegenerateKey = QStringLiteral("imageSets.regenerate");
const QString kSetsKeepKey = QStringLiteral("imageSets.keepComposition");
const QString kSetsRefsKey = QStringLiteral("imageSets.refs");
const QString kSetsCoverKey = QStringLiteral("imageSets.cover");

// A finished future for the branches that have nothing to do, so that both sides of a conditional
// have the type QFuture<void>.
QFuture<void> setsReadyVoid() { return QtFuture::makeReadyFuture(); }

/// The run's value, or none; the error to report is the book's last batch
/// error, else what the run threw.
template <class T>
std::optional<T> setsRunOutcome(QFuture<T>& done, BookEditorProvider& book, std::exception_ptr& error)
{
    // Stays empty when the run threw. Value and error can both be set on return, when a run
    // delivers a result but the book also holds a batch error, so callers test the error first.
    std::optional<T> value;
    std::exception_ptr thrown;
    try {
        value = done.result();
    } catch (...) {
        thrown = std::current_exception();
    }
    // Fetched even when the run itself threw, because the batch error takes precedence over the
    // caught exception.
    error = book.imageJobs().takeLastBatchError();
    if (!error)
        error = thrown;
    return value;
}

// Word-wrapped label at 0.9 of the normal font size. The muted colour is written into the style
// sheet as a fixed value, so an existing label keeps it until it is built again.
QLabel* setsSmallLabel(const QString& text, QWidget* parent, bool muted = true)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f = uifont::scaled(f, 0.9);
    label->setFont(f);
    if (muted)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(parent).name()));
    return label;
}

/// A row of the list that reacts to a click.
class SetTileFrame : public QFrame {
public:
    explicit SetTileFrame(std::function<void()> onTap, QWidget* parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        // The style sheet of the active tile selects this name. Without it the border rule in
        // buildTile would match nothing.
        setObjectName(QStringLiteral("setTile"));
        setFrameShape(QFrame::StyledPanel);
    }

protected:
    // Clicks on the labels inside a tile reach this handler because plain labels ignore mouse
    // events and pass them to their parent. The menu button handles its own clicks, so opening the
    // menu does not also switch the set.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The callback form in which the dialogs below hand back their result.
template <class T>
using Answer = std::function<void(T)>;

/// Opens `dialog` window-modal (deleted once closed); once it has closed while
/// the asking widget lives, `answer` gets `read(accepted)`.
template <class T, class Read>
void answerOnClose(QDialog* dialog, QWidget* parent, Answer<T> answer, Read read)
{
    // Deletion on close is deferred to the event loop, so the dialog and its fields still exist
    // while finished is delivered. That is why the read functions may use raw pointers to them.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The asking widget is the context of the connection: once it is destroyed, the answer is no
    // longer called. Without a parent the dialog itself takes that role.
    QObject::connect(dialog, &QDialog::finished, parent ? static_cast<QObject*>(parent) : dialog,
                     [answer = std::move(answer), read = std::move(read)](int code) {
                         // Only the accepted code counts as yes. Cancel, Escape and the window's
                         // close button all arrive here as false.
                         answer(read(code == QDialog::Accepted));
                     });
    // Returns at once without a nested event loop, so whatever the callbacks need must be captured
    // by value or shared.
    dialog->open();
}

// Offers the three kinds of style as large buttons. A click on one both selects and accepts, and
// closing the dialog in another way answers with nothing.
void chooseSetStyleDialog(QWidget* parent, Answer<std::optional<NewSetStyleKind>> answer)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(t.newSetStyleTitle());
    auto* layout = new QVBoxLayout(dialog);
    // Shared between the button handlers and the read function, since both run after this function
    // has returned.
    auto chosen = std::make_shared<std::optional<NewSetStyleKind>>();
    const struct {
        NewSetStyleKind kind;
        QString icon, title, subtitle;
    } rows[] = {{NewSetStyleKind::colouringBook, QStringLiteral("🖌"), t.newSetColouringBook(), t.newSetColouringBookSub()},
                {NewSetStyleKind::bundled, QStringLiteral("🎨"), t.newSetBundled(), t.newSetBundledSub()},
                {NewSetStyleKind::free, QStringLiteral("✏"), t.newSetFree(), t.newSetFreeSub()}};
    for (const auto& row : rows) {
        auto* button = new QPushButton(row.icon + QStringLiteral("  ") + row.title + QStringLiteral("\n") + row.subtitle,
                                       dialog);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        // Copied out of the row because the array is local and is gone by the time a button is
        // clicked.
        const NewSetStyleKind kind = row.kind;
        // The choice is stored before accept, because accept emits finished straight away and the
        // read function then looks at the stored value.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, kind] {
            *chosen = kind;
            dialog->accept();
        });
        layout->addWidget(button);
    }
    auto* cancel = new QPushButton(t.sharedCancel(), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    answerOnClose(dialog, parent, std::move(answer),
                  [chosen](bool accepted) { return accepted ? *chosen : std::nullopt; });
}

// Answers with the text exactly as typed, possibly blank. createRun does the trimming and treats a
// blank text as a cancelled flow.
void askFreeStyleDialog(QWidget* parent, Answer<std::optional<QString>> answer)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(t.newSetFree());
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(t.newSetFreeField(), dialog));
    auto* field = new QPlainTextEdit(dialog);
    field->setPlaceholderText(t.newSetFreeHint());
    // Tall enough for three lines of text in the field's own font.
    field->setFixedHeight(multiLineFieldHeight(field, 3));
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    buttons->addButton(t.newSetFreeNext(), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    answerOnClose(dialog, parent, std::move(answer), [field](bool accepted) {
        return accepted ? std::optional<QString>(field->toPlainText()) : std::nullopt;
    });
}

// Answers with the trimmed name, which can be empty when the user accepts a blank field. rename
// checks for that, so an empty answer leaves the set as it was.
void askSetNameDialog(QWidget* parent, const QString& current, Answer<std::optional<QString>> answer)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(t.setsRenameTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(t.setsRenameName(), dialog));
    auto* field = new QLineEdit(current, dialog);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    buttons->addButton(t.setsRenameSave(), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    field->setFocus();
    // Typing replaces the current name at once instead of adding to it.
    field->selectAll();
    answerOnClose(dialog, parent, std::move(answer), [field](bool accepted) {
        return accepted ? std::optional<QString>(field->text().trimmed()) : std::nullopt;
    });
}

} // namespace

// Parameter dialog ---------------------------------------------------------------------------

NewSetParamsDialog::NewSetParamsDialog(NewSetParamsInput input, BookEditorProvider* book,
                                       const AiUsageProvider* usage, const ImageDescriber* describer, QWidget* parent)
    : QDialog(parent)
    , m_in(std::move(input))
    , m_book(book)
    , m_usage(usage)
    , m_describer(describer)
{
    // The widgets are built first and the signals connected last. The setChecked and
    // setCurrentIndex calls on the way would otherwise run refresh before the summary label and
    // the preview buttons exist.
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("newSetParams"));
    setWindowTitle(t.newSetParamsTitle());
    const int windowWidth = parent && parent->window() ? parent->window()->width() : 800;
    // Leaves 120 pixels of the surrounding window free, within 300 to 620. A 500 pixel window
    // gives 380, a 400 pixel window gives 300 instead of 280, and the fallback of 800 gives 620.
    setFixedWidth(std::clamp(windowWidth - 120, 300, 620));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(t.newSetName(), this));
    m_name = new QLineEdit(m_in.styleLabel, this);
    layout->addWidget(m_name);
    layout->addWidget(new QLabel(t.newSetQuality(), this));
    // Each entry carries the enum's name as its data. params converts that back to a resolution,
    // so the visible label can be reworded or translated without affecting the result.
    m_quality = new QComboBox(this);
    for (ImageResolution r : {ImageResolution::draft, ImageResolution::standard, ImageResolution::high})
        m_quality->addItem(label(r), enumName(r));
    m_quality->setCurrentIndex(m_quality->findData(enumName(m_in.resolution)));
    layout->addWidget(m_quality);
    m_regenerate = new QCheckBox(t.newSetRegenerate(), this);
    m_regenerate->setChecked(m_in.regenerate);
    layout->addWidget(m_regenerate);
    layout->addWidget(setsSmallLabel(t.newSetRegenerateSub(), this));
    // Holds the checkbox and its explanation together, so that refresh can hide both by hiding one
    // widget. The left margin indents them below the option they depend on.
    m_keepRow = new QWidget(this);
    auto* keepLayout = new QVBoxLayout(m_keepRow);
    keepLayout->setContentsMargins(16, 0, 0, 0);
    m_keep = new QCheckBox(t.newSetKeepComposition(), m_keepRow);
    m_keep->setChecked(m_in.keepComposition);
    keepLayout->addWidget(m_keep);
    keepLayout->addWidget(setsSmallLabel(t.newSetKeepCompositionSub(), m_keepRow));
    layout->addWidget(m_keepRow);
    // Shown for information only. There is no checkbox to leave style references out, and total
    // counts them in each case.
    if (m_in.styleRefs > 0)
        layout->addWidget(new QLabel(QStringLiteral("🖌 ") + t.newSetStyleRefLine(m_in.styleRefs), this));
    // The checkbox exists only when there is something to choose. A null m_refs, like a null
    // m_cover below, means there is no such image, and the other methods test for it.
    if (m_in.subjectRefs > 0) {
        m_refs = new QCheckBox(t.newSetRefs(m_in.subjectRefs), this);
        m_refs->setChecked(m_in.refs);
        layout->addWidget(m_refs);
        layout->addWidget(setsSmallLabel(t.newSetRefsSub(), this));
    }
    if (m_in.covers > 0) {
        m_cover = new QCheckBox(t.newSetCovers(m_in.covers), this);
        m_cover->setChecked(m_in.cover);
        layout->addWidget(m_cover);
    }
    auto* tries = new QHBoxLayout;
    m_styleRefButton = new QPushButton(QStringLiteral("🖌 ") + t.newSetMakeStyleRef(), this);
    m_testButton = new QPushButton(QStringLiteral("🔍 ") + t.newSetTestImage(), this);
    // Push buttons in a dialog are auto-default unless told otherwise, so Return in the name field
    // could start a preview run instead of accepting the dialog.
    for (QPushButton* b : {m_styleRefButton, m_testButton}) {
        b->setAutoDefault(false);
        tries->addWidget(b);
    }
    layout->addLayout(tries);
    m_preview = new QLabel(this);
    m_preview->setAlignment(Qt::AlignCenter);
    // Stays hidden, and so takes no room in the layout, until makePreview has a picture to show.
    m_preview->setVisible(false);
    layout->addWidget(m_preview);
    m_summary = setsSmallLabel(QString(), this, false);
    m_summary->setObjectName(QStringLiteral("newSetSummary"));
    layout->addWidget(m_summary);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    m_create = buttons->addButton(QStringLiteral("✨ ") + t.newSetCreate(), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The list may hold null pointers for the two optional boxes, hence the test before
    // connecting.
    for (QCheckBox* box : {m_regenerate, m_keep, m_refs, m_cover})
        if (box)
            connect(box, &QCheckBox::toggled, this, &NewSetParamsDialog::refresh);
    connect(m_quality, &QComboBox::currentIndexChanged, this, &NewSetParamsDialog::refresh);
    connect(m_styleRefButton, &QPushButton::clicked, this, [this] { makePreview(true); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { makePreview(false); });
    m_name->setFocus();
    // Brings the keep row, the summary and the buttons in line with the initial values, since no
    // signal has done so yet.
    refresh();
}

// Number of images the run will make with the current ticks. With 10 pages, 1 style reference, 4
// subject references unticked and 2 covers ticked it is 10 + 1 + 0 + 2 = 13. A missing box counts
// as ticked, which adds nothing because its count is 0.
int NewSetParamsDialog::total() const
{
    return m_in.pages + m_in.styleRefs + ((!m_refs || m_refs->isChecked()) ? m_in.subjectRefs : 0) +
           ((!m_cover || m_cover->isChecked()) ? m_in.covers : 0);
}

// Reads the current state of the fields, so it serves the accepted dialog as well as the summary
// and the previews. The name is passed on untrimmed, and a missing box reads as true.
NewSetParams NewSetParamsDialog::params() const
{
    NewSetParams p;
    p.name = m_name->text();
    p.refs = !m_refs || m_refs->isChecked();
    p.cover = !m_cover || m_cover->isChecked();
    p.resolution = enumFromName<ImageResolution>(m_quality->currentData().toString());
    p.regenerate = m_regenerate->isChecked();
    // Reported as ticked even while the row is hidden because regeneration is off. Switching
    // regeneration back on therefore brings the earlier choice back.
    p.keepComposition = m_keep->isChecked();
    return p;
}

// The price shown is the number of images times the price of one image at the selected resolution,
// so the 13 images from the example at total cost 13 times that price. The regeneration note is
// added only while that box is ticked.
QString NewSetParamsDialog::summaryText() const
{
    const AppLocalizations& t = uiTexts(this);
    const ImageResolution r = params().resolution;
    QString text = t.newSetSummary(total(), shortLabel(r), m_in.pages, formatAiPrice(m_usage, total() * usdPerImage(r)));
    text += QLatin1Char(' ') + t.newSetDurationNote();
    if (m_regenerate->isChecked())
        text += QLatin1Char(' ') + t.newSetRegenerateNote();
    return text;
}

// The one place that derives the visible state from the boxes and m_busy. It can be called at any
// time after construction and sets everything anew instead of toggling it.
void NewSetParamsDialog::refresh()
{
    m_keepRow->setVisible(m_regenerate->isChecked());
    m_summary->setText(summaryText());
    m_styleRefButton->setEnabled(!m_busy);
    m_testButton->setEnabled(!m_busy);
}

// Makes one trial image with the settings as they stand and shows it in the dialog. Both preview
// buttons come here and share m_busy, so only one preview runs at a time; without a book nothing
// happens.
void NewSetParamsDialog::makePreview(bool fromStyleRef)
{
    if (!m_book || m_busy)
        return;
    m_busy = true;
    refresh();
    // A snapshot of the settings. Boxes changed while the preview runs do not affect it.
    const NewSetParams p = params();
    // The dialog deletes itself on close, possibly before the image arrives, so the continuation
    // must not rely on a plain this pointer.
    QPointer<NewSetParamsDialog> self(this);
    // The describer is handed over only when the image is regenerated, as createRun does for the
    // full run. The continuation takes the future rather than its value so that it also runs after
    // a failure and can release m_busy.
    m_book->sets().restyleTestImage(m_in.colorMode, fromStyleRef, p.keepComposition, p.resolution, p.regenerate,
                             m_in.stylePrompt, p.regenerate ? m_describer : nullptr)
        .then(qApp, [self](QFuture<std::optional<QByteArray>> done) {
            if (!self)
                return;
            std::optional<QByteArray> bytes;
            // An exception leaves the bytes empty. From here on a failed run, a run without an
            // image and undecodable data all end as a null picture with the same message.
            try {
                bytes = done.result();
            } catch (...) {
            }
            // Cleared before refresh, which enables the two preview buttons again according to
            // this flag.
            self->m_busy = false;
            QPixmap picture;
            if (bytes)
                picture.loadFromData(*bytes);
            self->m_preview->setVisible(!picture.isNull());
            // Scaled to a height of 180 pixels with the proportions kept, so an 800 by 600 picture
            // is shown at 240 by 180. A null picture clears what an earlier preview left behind.
            self->m_preview->setPixmap(picture.isNull() ? QPixmap() : picture.scaledToHeight(180, Qt::SmoothTransformation));
            self->refresh();
            if (picture.isNull())
                showSnack(self, uiTexts(self).newSetPreviewFailed(), SnackKind::error);
        });
}

// Seams -----------------------------------------------------------------------------------------

namespace {

/// The program's own dialogs.
class DialogImageSetsQuestions : public ImageSetsQuestions {
public:
    // Keeps plain pointers and owns none of them, so they must stay valid for as long as questions
    // are asked. They are needed only to build the parameter dialog.
    DialogImageSetsQuestions(BookEditorProvider* book, const AiUsageProvider* usage, const ImageDescriber* describer)
        : m_book(book), m_usage(usage), m_describer(describer)
    {
    }

    // Turns the callback style of the dialog functions into a future: answerLater supplies the
    // callback, and the dialog calls it when it closes. The other questions follow the same
    // pattern.
    QFuture<std::optional<NewSetStyleKind>> chooseStyle(QWidget* parent) override
    {
        return answerLater<std::optional<NewSetStyleKind>>(
            [parent](auto answer) { chooseSetStyleDialog(parent, std::move(answer)); });
    }
    // The answer is the prompt of the picked style, not its name. createRun looks the name up
    // again from the prompt.
    QFuture<std::optional<QString>> pickStyle(QWidget* parent) override
    {
        return answerLater<std::optional<QString>>(
            [parent](auto answer) { openStylePicker(parent, QString(), parent, std::move(answer)); });
    }
    QFuture<std::optional<QString>> askFreeStyle(QWidget* parent) override
    {
        return answerLater<std::optional<QString>>(
            [parent](auto answer) { askFreeStyleDialog(parent, std::move(answer)); });
    }
    QFuture<std::optional<NewSetParams>> askParams(QWidget* parent, const NewSetParamsInput& input) override
    {
        // Captures by reference, so it has to run before askParams returns. Only the inner
        // function, which holds the dialog pointer by value, is used later.
        return answerLater<std::optional<NewSetParams>>([&](auto answer) {
            auto* dialog = new NewSetParamsDialog(input, m_book, m_usage, m_describer, parent);
            // answerOnClose deduces its type from the Answer parameter, so the generic callback is
            // converted to that type explicitly. The dialog is read while finished is delivered,
            // before its deferred deletion.
            answerOnClose(dialog, parent, Answer<std::optional<NewSetParams>>(std::move(answer)), [dialog](bool accepted) {
                return accepted ? std::optional<NewSetParams>(dialog->params()) : std::nullopt;
            });
        });
    }
    QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                          const ConfirmOptions& options) override
    {
        return answerLater<bool>(
            [&](auto answer) { askConfirm(parent, nullptr, message, title, options, parent, std::move(answer)); });
    }
    QFuture<std::optional<QString>> askName(QWidget* parent, const QString& current) override
    {
        return answerLater<std::optional<QString>>(
            [&](auto answer) { askSetNameDialog(parent, current, std::move(answer)); });
    }
    void showError(QWidget* parent, std::exception_ptr error, const QString& title, const QString& extra) override
    {
        showImageErrorDialog(parent, error, title, extra);
    }

private:
    BookEditorProvider* m_book;
    const AiUsageProvider* m_usage;
    const ImageDescriber* m_describer;
};

} // namespace

// Screen -------------------------------------------------------------------------------------------

ImageSetsScreen::~ImageSetsScreen() = default;

// The dialog-based questions are created only when none are passed in; passed ones are not owned
// and must outlive the screen. The initialisers build on each other, so m_deps has to be declared
// before m_ownQuestions, and that before m_questions, because members are initialised in order of
// declaration.
ImageSetsScreen::ImageSetsScreen(Deps deps, ImageSetsQuestions* questions, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_ownQuestions(questions ? nullptr
                               : std::make_unique<DialogImageSetsQuestions>(m_deps.book.get(), m_deps.usage,
                                                                            m_deps.describer))
    , m_questions(questions ? questions : m_ownQuestions.get())
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("imageSetsScreen"));
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(t.setsTitle(), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::scaled(tf, 1.2);
    title->setFont(tf);
    bar->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.imgErrClose());
    connect(close, &QToolButton::clicked, this, &ImageSetsScreen::closeRequested);
    bar->addWidget(close);
    markModalCloseButton(close);
    outer->addLayout(bar);
    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the scroll area, which the word-wrapped labels need in
    // order to break their lines.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(setsSmallLabel(t.setsIntro(), content));
    // The tiles have a widget and layout of their own, so rebuild can empty the list without
    // touching the buttons and notes below it.
    m_listHost = new QWidget(content);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_listHost);
    m_fill = new QPushButton(QStringLiteral("🪄 ") + t.setsFillMissing(), content);
    m_styleRefs = new QPushButton(QStringLiteral("🖌 ") + t.setsComputeStyleRefs(), content);
    m_newSet = new QPushButton(QStringLiteral("+ ") + t.setsNew(), content);
    QFont nf = m_newSet->font();
    nf.setBold(true);
    m_newSet->setFont(nf);
    // Keeps Return from starting one of these actions when the screen sits inside a dialog.
    for (QPushButton* b : {m_fill, m_styleRefs, m_newSet}) {
        b->setAutoDefault(false);
        column->addWidget(b);
    }
    m_cost = setsSmallLabel(QString(), content);
    m_cost->setObjectName(QStringLiteral("setsCost"));
    m_note = setsSmallLabel(QString(), content);
    m_note->setObjectName(QStringLiteral("setsNote"));
    column->addWidget(m_cost);
    column->addWidget(m_note);
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // The actions return futures so that callers can wait for them. A click has no use for the
    // result, and the lambda drops it.
    connect(m_fill, &QPushButton::clicked, this, [this] { fillMissing(); });
    connect(m_styleRefs, &QPushButton::clicked, this, [this] { computeStyleRefs(); });
    connect(m_newSet, &QPushButton::clicked, this, [this] { createFlow(); });
    // Rebuilt from the event loop: a tile's own click may change the book.
    onBookChanged(m_deps.book.get(), this, bookchanges::allBut(BookChange::Status),
            [this] { QMetaObject::invokeMethod(this, &ImageSetsScreen::rebuild, Qt::QueuedConnection); });
    // The first filling of the list. Later ones come from the subscription above, which leaves out
    // pure status changes.
    rebuild();
}

// The standard set can only be viewed and renamed; other sets also offer new style references and
// deletion. buildTile looks at the style reference value alone to add both extra entries, so the
// two belong together.
QStringList ImageSetsScreen::menuValues(const ImageSet& set) const
{
    QStringList values{QStringLiteral("grid"), QStringLiteral("rename")};
    if (!BookImageSetsController::isStandardSet(set))
        values << QStringLiteral("styleRefs") << QStringLiteral("delete");
    return values;
}

// Builds the row for one set at once, with a placeholder picture, and starts the search for its
// thumbnail. The result is filled in later if the row still exists.
QWidget* ImageSetsScreen::buildTile(const ImageSet& set)
{
    const AppLocalizations& t = uiTexts(this);
    BookEditorProvider& book = *m_deps.book;
    const bool active = book.sets().activeImageSetId() == set.id;
    const bool standard = BookImageSetsController::isStandardSet(set);
    // The handlers below outlive the set, which belongs to a local list in rebuild, so they
    // capture a copy of its id.
    const QString id = set.id;
    auto* tile = new SetTileFrame([this, id] { tapSet(id); }, m_listHost);
    tile->setProperty("setId", id);
    tile->setProperty("active", active);
    // The selector limits the border to the tile itself. A rule without it would also frame the
    // labels inside.
    if (active)
        tile->setStyleSheet(QStringLiteral("#setTile { border: 2px solid %1; border-radius: 8px; }")
                                .arg(uicolor::primary(this).name()));
    auto* row = new QHBoxLayout(tile);
    auto* thumb = new QLabel(tile);
    thumb->setFixedSize(48, 48);
    thumb->setAlignment(Qt::AlignCenter);
    thumb->setText(QStringLiteral("🖼"));
    thumb->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.2); border-radius: 8px;"));
    row->addWidget(thumb);
    auto* texts = new QVBoxLayout;
    // A name made of blanks only counts as missing and gets the placeholder; otherwise it is shown
    // exactly as stored.
    auto* name = new QLabel(set.name.trimmed().isEmpty() ? t.setsUnnamed() : set.name, tile);
    name->setObjectName(QStringLiteral("setName"));
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    texts->addWidget(name);
    auto* subtitle = new QLabel(tile);
    subtitle->setObjectName(QStringLiteral("setSubtitle"));
    if (standard)
        subtitle->setText(t.setsOriginals());
    else
        subtitle->setText(set.styleLabel);
    // A hidden label takes no room in the layout. The thumbnail search below may show it again
    // with the empty marker.
    subtitle->setVisible(!subtitle->text().isEmpty());
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    if (active) {
        auto* check = new QLabel(QStringLiteral("✔"), tile);
        check->setObjectName(QStringLiteral("activeBadge"));
        check->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(uicolor::primary(this).name()));
        row->addWidget(check);
    }
    auto* menuButton = new QToolButton(tile);
    menuButton->setText(QStringLiteral("⋮"));
    menuButton->setAutoRaise(true);
    const QStringList values = menuValues(set);
    // The menu is created anew for each click and placed under the lower left corner of the
    // button.
    connect(menuButton, &QToolButton::clicked, this, [this, id, values, menuButton] {
        const AppLocalizations& t = uiTexts(this);
        auto* menu = new ValueMenu(this);
        menu->addValueAction(QStringLiteral("grid"), QIcon(), t.setsMenuGrid());
        menu->addValueAction(QStringLiteral("rename"), QIcon(), t.setsMenuRename());
        // Stands for both extra entries, since menuValues adds the style reference and delete
        // values together.
        if (values.contains(QStringLiteral("styleRefs"))) {
            menu->addValueAction(QStringLiteral("styleRefs"), QIcon(), t.setsMenuStyleRefs());
            deletePopupMenuItem(menu);
        }
        menu->chooseThen(menuButton->mapToGlobal(QPoint(0, menuButton->height())), this,
                         [this, menu, id](std::optional<QString> value) {
                             // The menu is a child of the screen, so without this each opened menu
                             // would stay in memory until the screen closes.
                             menu->deleteLater();
                             // After a dismissed menu the value is empty. An empty optional equals
                             // none of the texts, so nothing happens.
                             if (value == QLatin1String("grid"))
                                 showSetGrid(id);
                             else if (value == QLatin1String("rename"))
                                 rename(id);
                             else if (value == QLatin1String("styleRefs"))
                                 recomputeStyleRefs(id);
                             else if (value == QLatin1String("delete"))
                                 remove(id);
                         });
    });
    row->addWidget(menuButton);
    // The thumbnail and the empty marker arrive later.
    QPointer<QLabel> thumbGuard(thumb);
    // A rebuild can delete the row while the search is still running, so both labels are watched
    // and tested before use.
    QPointer<QLabel> subtitleGuard(subtitle);
    // Colour and text are fetched now because the continuation holds no pointer to the screen and
    // may run after it has closed.
    const QString errorColour = uicolor::error(this).name();
    const QString emptyMarker = t.setsEmptyMarker();
    // Taking the future instead of its value lets the continuation run after a failed search too.
    // Such a search then leaves the same state as one that found no file.
    book.tray().imageSetThumbnailFile(id).then(qApp, [thumbGuard, subtitleGuard, standard, errorColour,
                                               emptyMarker](QFuture<std::optional<QString>> found) {
        std::optional<QString> file;
        try {
            file = found.result();
        } catch (...) {
        }
        if (file && thumbGuard) {
            const QPixmap picture(*file);
            // An unreadable file gives a null picture, and the placeholder symbol stays. Otherwise
            // the picture is scaled to cover the square and cut from the top left: 1000 by 500
            // becomes 96 by 48, of which the left 48 columns are shown.
            if (!picture.isNull())
                thumbGuard->setPixmap(picture.scaled(48, 48, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                          .copy(0, 0, 48, 48));
        }
        // The standard set is left out, so it keeps its subtitle even without a picture. For other
        // sets the marker is appended to the style label, or stands alone when there is none.
        if (!file && !standard && subtitleGuard) {
            const QString text = subtitleGuard->text();
            subtitleGuard->setText(text.isEmpty() ? emptyMarker : text + QStringLiteral(" · ") + emptyMarker);
            subtitleGuard->setStyleSheet(QStringLiteral("color: %1;").arg(errorColour));
            subtitleGuard->setVisible(true);
        }
    });
    return tile;
}

// Discards the list and builds it again from the book, then updates the buttons, the cost line and
// the notes. It keeps no state between calls, so it can run after a book change whatever that
// change was.
void ImageSetsScreen::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    BookEditorProvider& book = *m_deps.book;
    // takeAt hands over the layout item but not its widget, so both are disposed of here. The
    // widget is hidden at once, so old and new rows do not show together, and deleted from the
    // event loop because one of its handlers may still be active.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const std::vector<ImageSet> sets = book.sets().imageSets();
    if (sets.empty()) {
        auto* card = new QLabel(t.setsNone(), m_listHost);
        card->setObjectName(QStringLiteral("setsNoneCard"));
        card->setWordWrap(true);
        card->setFrameShape(QFrame::StyledPanel);
        card->setMargin(12);
        m_list->addWidget(card);
    }
    for (const ImageSet& set : sets)
        m_list->addWidget(buildTile(set));
    const bool locked = book.saving().isLocked();
    const int count = static_cast<int>(sets.size());
    const int jobs = book.tray().restyleJobCount();
    // Visibility follows what the active set has to offer, while the lock only disables the
    // buttons. A locked book therefore still shows which actions apply.
    m_fill->setVisible(book.tray().activeSetIsVariant());
    m_fill->setEnabled(!locked);
    m_styleRefs->setVisible(book.tray().activeSetMissingStyleRefs());
    m_styleRefs->setEnabled(!locked);
    // Needs an unlocked book, room for another set and at least one image to restyle. The cost
    // line below follows the last two conditions only, so on a locked book it can be visible
    // beside a disabled button.
    m_newSet->setEnabled(!locked && count < BookImageSetsController::kMaxImageSets && jobs > 0);
    const bool showCost = jobs > 0 && count < BookImageSetsController::kMaxImageSets;
    m_cost->setVisible(showCost);
    if (showCost)
        m_cost->setText(t.setsCostLine(book.tray().restyleCostEstimate(m_deps.usage)));
    // Both reasons can apply at once, and each then gets its own line.
    QStringList notes;
    if (count >= BookImageSetsController::kMaxImageSets)
        notes << t.setsMaxReached();
    if (jobs == 0)
        notes << t.setsNoImages();
    m_note->setText(notes.join(QLatin1Char('\n')));
    m_note->setVisible(!notes.isEmpty());
}

// A tap on the active set does nothing. For another set the highlight is not moved here but
// appears when the book change triggers rebuild.
void ImageSetsScreen::tapSet(const QString& setId)
{
    if (m_deps.book->sets().activeImageSetId() == setId)
        return;
    m_deps.book->sets().switchImageSet(setId);
}

// Looks the set up first because the question shows its current name. With an id that is no longer
// in the book no question is asked.
void ImageSetsScreen::rename(const QString& setId)
{
    for (const ImageSet& set : m_deps.book->sets().imageSets()) {
        if (set.id != setId)
            continue;
        // The answer handler captures its own Ptr to the book and the id, and so does not reach
        // through the screen.
        BookEditorProvider::Ptr book = m_deps.book;
        afterAnswer(m_questions->askName(this, set.name), this, [book, setId](const std::optional<QString>& name) {
            // A cancelled question or a blank name ends here without a change. The name is trimmed
            // again because a questions object passed in from outside need not do so.
            return name && !name->trimmed().isEmpty() ? book->sets().renameImageSet(setId, name->trimmed())
                                                      : setsReadyVoid();
        });
    }
}

// Asks first and deletes only after a yes. The standard set is skipped here as well, so the rule
// does not depend on the menu leaving the entry out.
void ImageSetsScreen::remove(const QString& setId)
{
    const AppLocalizations& t = uiTexts(this);
    for (const ImageSet& set : m_deps.book->sets().imageSets()) {
        if (set.id != setId || BookImageSetsController::isStandardSet(set))
            continue;
        ConfirmOptions options;
        options.confirmLabel = t.sharedDelete();
        options.destructive = true;
        BookEditorProvider::Ptr book = m_deps.book;
        afterAnswer(m_questions->confirm(this, t.setsDeleteMessage(set.name), t.setsDeleteTitle(), options), this,
                    [book, setId](bool yes) { return yes ? book->sets().deleteImageSet(setId) : setsReadyVoid(); });
    }
}

// Starts with the placeholder title and replaces it when the set has a name that is not blank.
QFuture<void> ImageSetsScreen::showSetGrid(const QString& setId)
{
    QString title = uiTexts(this).setsUnnamed();
    for (const ImageSet& set : m_deps.book->sets().imageSets())
        if (set.id == setId && !set.name.trimmed().isEmpty())
            title = set.name;
    QPointer<ImageSetsScreen> self(this);
    return m_deps.book->tray().imagesForSet(setId).then(qApp, [self, title](QFuture<std::vector<BookTrayController::ImageGroup>> f) {
        if (!self)
            return;
        std::vector<BookTrayController::ImageGroup> groups;
        // When the images cannot be gathered the error is shown as a short message and no grid
        // opens.
        try {
            groups = f.result();
        } catch (...) {
            showErrorSnackBar(self, std::current_exception());
            return;
        }
        showRestyledImageGrid(self, groups, title);
    });
}

// Shared ending of the runs that return a number of images. The pages flag selects the wording:
// true for filled scenes, false for style references.
QFuture<void> ImageSetsScreen::reportCount(QFuture<int> run, const QString& failedTitle, bool pages)
{
    QPointer<ImageSetsScreen> self(this);
    BookEditorProvider::Ptr book = m_deps.book;
    return run.then(qApp, [self, book, failedTitle, pages](QFuture<int> done) {
        if (!self)
            return;
        std::exception_ptr error;
        const std::optional<int> count = setsRunOutcome(done, *book, error);
        const AppLocalizations& t = uiTexts(self);
        // Tested before the count because a run can return a number and still have left a batch
        // error. With 3 images made and one error, the error dialog appears and the success
        // message does not.
        if (error) {
            self->m_questions->showError(self, error, failedTitle, QString());
            return;
        }
        // Zero is a normal result, meaning there was nothing to do, and gets a neutral message
        // instead of one for success.
        const int n = count.value_or(0);
        if (n == 0)
            showSnack(self, pages ? t.setsFillNone() : t.setsStyleRefsNone(), SnackKind::info);
        else
            showSnack(self, pages ? t.setsFillDone(n) : t.setsStyleRefsDone(n), SnackKind::success);
    });
}

// The run gets its own Ptr to the book. reportCount gives the resulting future its ending, so the
// returned future finishes after the message has been shown.
QFuture<void> ImageSetsScreen::fillMissing()
{
    BookEditorProvider::Ptr book = m_deps.book;
    QFuture<int> run = runWithProgress<int>(this, *book, [book] { return book->sets().restyleMissingScenesInActiveSet(); });
    return reportCount(run, uiTexts(this).setsFillFailed(), true);
}

QFuture<void> ImageSetsScreen::computeStyleRefs()
{
    BookEditorProvider::Ptr book = m_deps.book;
    // Copied into a local variable so that the run captures the pointer itself and not the screen.
    const ImageDescriber* describer = m_deps.describer;
    QFuture<int> run = runWithProgress<int>(this, *book,
                                            [book, describer] { return book->sets().restyleStyleRefsForActiveSet(describer); });
    return reportCount(run, uiTexts(this).setsStyleRefsFailed(), false);
}

// The run works on whichever set is active, so the requested set is made active first and remains
// so afterwards.
QFuture<void> ImageSetsScreen::recomputeStyleRefs(const QString& setId)
{
    BookEditorProvider::Ptr book = m_deps.book;
    QPointer<ImageSetsScreen> self(this);
    // If the set is already active a finished future stands in for the switch, so both cases
    // continue along the same path.
    QFuture<void> switched = book->sets().activeImageSetId() == setId ? setsReadyVoid() : book->sets().switchImageSet(setId);
    // The continuation takes no argument, so it is skipped when the switch fails and the exception
    // passes to the returned future. It yields a future itself, and unwrap flattens the two so
    // that the caller waits for the run and its report.
    return switched
        .then(qApp,
              [self, book] {
                  if (!self)
                      return QtFuture::makeReadyFuture();
                  // A function supplied with the dependencies replaces the built-in run entirely,
                  // including its progress display and report.
                  if (self->m_deps.recomputeStyleRefs)
                      return self->m_deps.recomputeStyleRefs(self, *book);
                  const ImageDescriber* describer = self->m_deps.describer;
                  QFuture<int> run = runWithProgress<int>(
                      self, *book, [book, describer] { return book->sets().restyleStyleRefsForActiveSet(describer, true); });
                  return self->reportCount(run, uiTexts(self).setsStyleRefsFailed(), false);
              })
        .unwrap();
}

// Gives callers an ordinary future for the coroutine below, which asks the questions and does the
// work.
QFuture<void> ImageSetsScreen::createFlow() { return createRun(); }

// Each question answers once its dialog has closed; the flow goes on from
// there, and is dropped when the screen has gone meanwhile.
FutureTask<void> ImageSetsScreen::createRun()
{
    const AppLocalizations& t = uiTexts(this);
    // Checked after each question, before the coroutine touches a member again, because the screen
    // can close while a dialog is open.
    QPointer<ImageSetsScreen> self(this);
    BookEditorProvider::Ptr book = m_deps.book;
    // Every answer is a named future before it is awaited: a capturing
    // lambda inside a co_await expression is destroyed twice by GCC 12.
    const QFuture<std::optional<NewSetStyleKind>> kindAsked =
        m_questions->chooseStyle(this);
    const std::optional<NewSetStyleKind> kind = co_await awaitFuture(this, kindAsked);
    // A cancelled question ends the flow quietly: the future finishes normally, and neither the
    // book nor the preferences have been changed.
    if (!kind || !self)
        co_return;
    QString styleLabel;
    QString stylePrompt;
    // Only the colouring book choice switches to black and white; the other two kinds keep colour.
    ColorMode colorMode = ColorMode::color;
    switch (*kind) {
    case NewSetStyleKind::colouringBook:
        styleLabel = t.newSetColouringBook();
        stylePrompt = t.newSetColouringPrompt();
        colorMode = ColorMode::blackWhite;
        break;
    case NewSetStyleKind::bundled: {
        const QFuture<std::optional<QString>> promptAsked =
            m_questions->pickStyle(this);
        const std::optional<QString> prompt = co_await awaitFuture(this, promptAsked);
        if (!prompt || !self)
            co_return;
        stylePrompt = *prompt;
        // The fallback label for a prompt that matches no known style. The loop replaces it with
        // the style's name when the texts are identical.
        styleLabel = t.newSetFree();
        for (const BookArtStyle& style : AppConstants::bookArtStyles())
            if (style.prompt == *prompt) {
                styleLabel = style.name;
                break;
            }
        break;
    }
    case NewSetStyleKind::free: {
        const QFuture<std::optional<QString>> textAsked =
            m_questions->askFreeStyle(this);
        const std::optional<QString> text = co_await awaitFuture(this, textAsked);
        // A text made of blanks only is treated like a cancelled question.
        if (!text || text->trimmed().isEmpty() || !self)
            co_return;
        stylePrompt = text->trimmed();
        styleLabel = t.newSetFree();
        break;
    }
    }
    // May be null. The defaults below then apply, and nothing is remembered at the end.
    LayoutPrefs* prefs = m_deps.prefs;
    NewSetParamsInput input;
    input.styleLabel = styleLabel;
    input.stylePrompt = stylePrompt;
    input.colorMode = colorMode;
    const QString bookTier = book->project().imageResolution;
    // The last quality used takes precedence over the resolution stored in the book's project. The
    // preference holds the enum's name, the same form as the project value, so one conversion
    // serves both.
    input.resolution = enumFromName<ImageResolution>(prefs ? prefs->string(kSetsQualityKey, bookTier) : bookTier);
    input.regenerate = prefs ? prefs->flag(kSetsRegenerateKey, true) : true;
    input.keepComposition = prefs ? prefs->flag(kSetsKeepKey, false) : false;
    input.refs = prefs ? prefs->flag(kSetsRefsKey, true) : true;
    input.cover = prefs ? prefs->flag(kSetsCoverKey, true) : true;
    // The counts are taken once, before the dialog opens. Its total and price are worked out from
    // these numbers and not from the book again.
    input.pages = book->tray().restyleableSceneCount();
    input.styleRefs = book->tray().restyleStyleRefCount();
    input.subjectRefs = book->tray().restyleSubjectRefCount();
    input.covers = book->tray().restyleCoverCount();
    const QFuture<std::optional<NewSetParams>> paramsAsked = m_questions->askParams(this, input);
    const std::optional<NewSetParams> params = co_await awaitFuture(this, paramsAsked);
    if (!params || !self)
        co_return;
    const QString name = params->name.trimmed();
    // A blank name ends the flow without a message.
    if (name.isEmpty())
        co_return;
    // An existing name is allowed after confirmation. The question shows the unique variant, while
    // the run below is still given the name as typed; the final message uses the name of the set
    // that was actually created.
    if (book->sets().imageSetNameExists(name)) {
        ConfirmOptions options;
        options.confirmLabel = t.newSetDuplicateConfirm();
        options.destructive = false;
        const QString message = t.newSetDuplicateMessage(name, book->sets().uniqueImageSetName(name));
        const QFuture<bool> yesAsked = m_questions->confirm(this, message, t.newSetDuplicateTitle(), options);
        const bool yes = co_await awaitFuture(this, yesAsked);
        if (!yes || !self)
            co_return;
    }
    // Remembered only now: a flow cancelled before this point leaves them as they were.
    if (prefs) {
        // Stored in the form that is read back above. The set's name is left out because it
        // belongs to this one set.
        prefs->setString(kSetsQualityKey, enumName(params->resolution));
        prefs->setFlag(kSetsRegenerateKey, params->regenerate);
        prefs->setFlag(kSetsKeepKey, params->keepComposition);
        prefs->setFlag(kSetsRefsKey, params->refs);
        prefs->setFlag(kSetsCoverKey, params->cover);
    }
    // Watched, because the usage object may be destroyed before the run ends.
    QPointer<AiUsageProvider> usage = m_deps.usage;
    const ImageDescriber* describer = params->regenerate ? m_deps.describer : nullptr;
    // Opens a cost batch that has to be closed exactly once for this run: in the catch block if
    // starting the run throws, otherwise in the continuation.
    if (usage)
        usage->beginCostBatch();
    const NewSetParams p = *params;
    QFuture<std::optional<ImageSet>> run;
    // Catches only what is thrown while the run is being started. Later failures sit in the future
    // and reach the continuation.
    try {
        run = runWithProgress<std::optional<ImageSet>>(this, *book, [book, p, colorMode, name, styleLabel,
                                                                     stylePrompt, describer] {
            return book->sets().createImageSetByRestyle(colorMode, p.cover, p.refs, p.keepComposition, name, p.resolution,
                                                 p.regenerate, styleLabel, stylePrompt, describer);
        });
    } catch (...) {
        if (usage)
            usage->endCostBatch();
        throw;
    }
    // Bound to the application object and not to the screen, so it also runs when the screen has
    // closed. The cost batch is closed before the test for the screen for the same reason.
    const QFuture<void> reported = run.then(qApp, [self, book, usage](QFuture<std::optional<ImageSet>> done) {
        if (usage)
            usage->endCostBatch();
        if (!self)
            return;
        std::exception_ptr error;
        // The outcome is an optional within an optional: the outer one is empty when the run
        // threw, the inner one when it made no set. Both are reduced to a plain missing set, and
        // the error tells them apart.
        const std::optional<ImageSet> set = setsRunOutcome(done, *book, error).value_or(std::nullopt);
        const AppLocalizations& t = uiTexts(self);
        const std::optional<QString> summary = book->sets().lastRestyleSummary();
        // Added to the messages in brackets, so a summary reading 12 becomes a space followed by
        // (12). Without a summary nothing is added.
        const QString suffix = summary ? QStringLiteral(" (") + *summary + QLatin1Char(')') : QString();
        // An error is reported even if a set came out of the run, and the dialog then also states
        // what was produced.
        if (error)
            self->m_questions->showError(self, error, t.newSetRunFailed(), summary ? t.newSetProduced(*summary) : QString());
        else if (!set)
            showSnack(self, t.newSetFailed(suffix), SnackKind::error);
        else
            showSnack(self, t.newSetCreated(set->name, suffix), SnackKind::success);
    });
    // Waits for the report as well, so the future returned by createFlow finishes only after the
    // result has been shown.
    co_await awaitFuture(this, reported);
}

void showImageSetsScreen(QWidget* window, ImageSetsScreen::Deps deps)
{
    // Read before the dependencies are moved into the screen, since the moved-from object should
    // not be used afterwards.
    LayoutPrefs* prefs = deps.prefs;
    // Passing no questions object makes the screen create and own the dialog-based one.
    auto* screen = new ImageSetsScreen(std::move(deps));
    // The surrounding modal is looked up when close is requested, because at this point the screen
    // has not been placed in one yet.
    QObject::connect(screen, &ImageSetsScreen::closeRequested, screen, [screen] {
        if (ModalScreen* modal = ModalScreen::of(screen))
            modal->finish();
    });
    openModalScreen(window, screen, QString::fromLatin1(ImageSetsScreen::kModalId), prefs, nullptr, {}, 640, 700);
}

#include "moc_image_sets_screen.cpp"
