/*
 * Builds the form for a new entry and hands its result out as a draft. Image bytes come from the
 * given image source, go to a worker that turns them into PNG, and return to the dialog's thread,
 * where they are stored and the screenshot row is redrawn. Switching the kind swaps the
 * description template through the shared rules, which leave edited text alone. Close, cancel and
 * submit all leave through finish(), which emits the answer first and then closes a surrounding
 * modal screen.
 */
#include "screens/feedback/feedback_new_dialog.h"

#include "screens/feedback/feedback_rules.h"
#include "utils/worker_task.h"
#include "widgets/image_file_actions.h"
#include "widgets/modal_screen.h"
#include "widgets/screen_title_bar.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"
#include "widgets/file_dialogs.h"
#include "theme/font_sizes.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QPushButton>
#include <QVBoxLayout>

using namespace feedback;

namespace {

// Plain text format keeps a book or scene title that contains markup from being rendered as rich
// text.
QLabel* noteLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f = uifont::grown(f, -1, 6.0);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #5f6368;"));
    return label;
}

// The scene number is filled in before the title, because a chained arg() would also replace a
// place marker such as "%2" inside a title inserted earlier.
QString contextSubtitle(const FeedbackContext& c)
{
    QString text = uiTexts(nullptr).feedbackBookPrefix() + c.bookTitle.value_or(QString());
    if (c.hasScene())
        text += uiTexts(nullptr).feedbackSceneSuffix().arg(c.sceneNumber.value_or(0)).arg(c.sceneTitle.value_or(QString()));
    return text;
}

} // namespace

// An empty path or a file that can't be opened gives none. An empty file gives an empty array
// instead, which FeedbackNewDialog::pickFile drops as well.
std::optional<QByteArray> FeedbackSystemImages::pickFile(QWidget* parent)
{
    const QString path = askOpenFileName(parent, Texts::fromFile(), uiTexts(parent).feedbackImageFilter());
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> FeedbackSystemImages::readClipboard()
{
    return readClipboardImage();
}

// Builds the rows from top to bottom. The widgets are parented to the dialog, so they live as long
// as it does and the lambdas may keep plain pointers to them.
FeedbackNewDialog::FeedbackNewDialog(FeedbackKind initialKind, std::optional<FeedbackContext> bookContext,
                                     std::shared_ptr<FeedbackImageSource> images, QWidget* parent)
    : QWidget(parent), m_kind(initialKind), m_context(std::move(bookContext)),
      m_images(images ? std::move(images) : std::make_shared<FeedbackSystemImages>())
{
    setObjectName(QStringLiteral("feedbackNewDialog"));
    auto* layout = new QVBoxLayout(this);
    QToolButton* closeButton = nullptr;
    layout->addLayout(screenTitleBar(this, Texts::newEntry(), Texts::close(), &closeButton));
    connect(closeButton, &QToolButton::clicked, this, [this] { finish(std::nullopt); });

    // The values "idea" and "bug" have to match the enum names, since enumName() selects the
    // initial segment and enumFromName() turns a chosen value back into a kind.
    m_kindChoice = new SegmentedChoice({{QStringLiteral("idea"), QStringLiteral("💡 ") + Texts::kindIdeaLong(), {}, {}},
                                        {QStringLiteral("bug"), QStringLiteral("🐞 ") + Texts::kindBugLong(), {}, {}}},
                                       enumName(m_kind), this);
    connect(m_kindChoice, &SegmentedChoice::chosen, this,
            [this](const QString& value) { setKind(enumFromName<FeedbackKind>(value)); });
    layout->addWidget(m_kindChoice, 0, Qt::AlignLeft);

    layout->addWidget(new QLabel(Texts::titleLabel(), this));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("feedbackNewTitle"));
    m_title->setMaxLength(kMaxTitleLength);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_title, 1);
    auto* counter = noteLabel(QStringLiteral("0/%1").arg(kMaxTitleLength), this);
    titleRow->addWidget(counter);
    layout->addLayout(titleRow);

    layout->addWidget(new QLabel(Texts::descriptionLabel(), this));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("feedbackNewBody"));
    m_description->setPlaceholderText(Texts::descriptionHint());
    m_description->setPlainText(descriptionTemplate(m_kind));
    layout->addWidget(m_description, 1);

    // Without a known book the box is never created and m_attach stays null, so code that uses it
    // has to check it first, as draft() does.
    if (m_context && m_context->hasBook()) {
        m_attach = new QCheckBox(Texts::attach(), this);
        m_attach->setObjectName(QStringLiteral("feedbackNewAttach"));
        m_attach->setChecked(true);
        layout->addWidget(m_attach);
        auto* sub = noteLabel(contextSubtitle(*m_context), this);
        sub->setContentsMargins(24, 0, 0, 0);
        layout->addWidget(sub);
        layout->addWidget(noteLabel(Texts::attachNote(), this));
    } else {
        layout->addWidget(noteLabel(Texts::noBookNote(), this));
    }

    auto* shotRow = new QHBoxLayout;
    shotRow->addWidget(new QLabel(Texts::screenshot(), this));
    m_file = new QPushButton(QStringLiteral("🖼 ") + Texts::fromFile(), this);
    m_clipboard = new QPushButton(QStringLiteral("📋 ") + Texts::fromClipboard(), this);
    m_thumb = new QLabel(this);
    m_remove = new QPushButton(QStringLiteral("✕ ") + Texts::removeScreenshot(), this);
    m_remove->setFlat(true);
    shotRow->addWidget(m_file);
    shotRow->addWidget(m_clipboard);
    shotRow->addWidget(m_thumb);
    shotRow->addWidget(m_remove);
    shotRow->addStretch(1);
    layout->addLayout(shotRow);
    connect(m_file, &QPushButton::clicked, this, &FeedbackNewDialog::pickFile);
    connect(m_clipboard, &QPushButton::clicked, this, &FeedbackNewDialog::pasteClipboard);
    connect(m_remove, &QPushButton::clicked, this, &FeedbackNewDialog::removeScreenshot);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(Texts::cancel(), this);
    connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    m_submit = new QPushButton(QStringLiteral("➤ ") + Texts::submit(), this);
    m_submit->setObjectName(QStringLiteral("feedbackNewSubmit"));
    m_submit->setDefault(true);
    // The title starts empty, so submitting stays off until the textChanged handler below sees a
    // title that isn't blank.
    m_submit->setEnabled(false);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        // The title rule is held only in the button's enabled state, so it is checked again before
        // a draft leaves the form.
        if (m_submit->isEnabled())
            finish(draft());
    });
    buttons->addWidget(cancel);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);

    // The counter shows the raw length while the button looks at the trimmed text: three spaces
    // count as 3 but leave submitting disabled.
    connect(m_title, &QLineEdit::textChanged, this, [this, counter](const QString& text) {
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxTitleLength));
        m_submit->setEnabled(!text.trimmed().isEmpty());
    });
    // Has to run after the file, clipboard, thumbnail and remove widgets exist, as it sets the
    // visibility of all four. At this point it hides the last two.
    updateScreenshotRow();
    m_title->setFocus();
}

// Works out the new description from the text still in the field: a blank text or an unchanged
// template becomes the template of the new kind, anything else stays.
void FeedbackNewDialog::setKind(FeedbackKind kind)
{
    const QString next = descriptionForKind(m_description->toPlainText(), kind);
    m_kind = kind;
    m_kindChoice->setValue(enumName(kind));
    // Setting the text resets the cursor and the undo history, so it is skipped when nothing would
    // change.
    if (next != m_description->toPlainText())
        m_description->setPlainText(next);
}

// Reads the form as it stands, without checking it. The title may be empty here; the submit button
// is what requires one.
FeedbackDraft FeedbackNewDialog::draft() const
{
    FeedbackDraft d;
    d.kind = m_kind;
    d.title = m_title->text().trimmed();
    d.body = m_description->toPlainText().trimmed();
    d.attachContext = m_attach && m_attach->isChecked();
    d.screenshot = m_screenshot;
    return d;
}

// The bytes are captured by value, so the worker doesn't depend on the caller's array. A failed
// conversion answers none and leaves the stored screenshot as it was.
QFuture<std::optional<QByteArray>> FeedbackNewDialog::attachImage(const QByteArray& bytes)
{
    QFuture<std::optional<QByteArray>> converted = runWorkerTask([bytes] { return toPng(bytes); });
    QPointer<FeedbackNewDialog> guard(this);
    // Passing the dialog as context runs this step in its thread, which is required because it
    // changes widgets.
    return converted.then(this, [guard](std::optional<QByteArray> png) {
        if (guard && png) {
            guard->m_screenshot = png;
            guard->updateScreenshotRow();
        }
        return png;
    });
}

void FeedbackNewDialog::pickFile()
{
    const std::optional<QByteArray> bytes = m_images->pickFile(this);
    if (!bytes || bytes->isEmpty())
        return;
    // The returned future can be dropped, since the continuation itself stores the image.
    attachImage(*bytes);
}

// Unlike a cancelled file choice, a clipboard without an image is reported, because otherwise the
// click would seem to do nothing.
void FeedbackNewDialog::pasteClipboard()
{
    const std::optional<QByteArray> bytes = m_images->readClipboard();
    if (!bytes || bytes->isEmpty()) {
        showSnack(this, Texts::noClipboardImage(), SnackKind::info);
        return;
    }
    attachImage(*bytes);
}

void FeedbackNewDialog::removeScreenshot()
{
    m_screenshot.reset();
    updateScreenshotRow();
}

// Shows either the two source buttons or the thumbnail with its remove button, depending on
// whether a screenshot is stored. Call it after each change of m_screenshot.
void FeedbackNewDialog::updateScreenshotRow()
{
    const bool has = m_screenshot.has_value();
    m_file->setVisible(!has);
    m_clipboard->setVisible(!has);
    m_thumb->setVisible(has);
    m_remove->setVisible(has);
    if (has) {
        const QImage image = decodeImageLimited(*m_screenshot);
        // Scales until the 96 x 48 area is covered, then cuts from the top left corner. A 1920 x
        // 1080 image becomes 96 x 54 and loses its bottom 6 rows. An image that can't be decoded
        // leaves the thumbnail transparent.
        const QImage scaled = image.isNull() ? QImage()
                                             : image.scaled(96, 48, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                                   .copy(0, 0, 96, 48);
        QPixmap pix(96, 48);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, 96, 48), 6, 6);
        // The clip has to be set before drawing to give the image its rounded corners.
        p.setClipPath(path);
        p.drawImage(0, 0, scaled);
        p.end();
        m_thumb->setPixmap(pix);
    }
}

// Both outcomes pass through here: a draft means submitted, none means closed or cancelled.
void FeedbackNewDialog::finish(std::optional<FeedbackDraft> draft)
{
    const bool submitted = draft.has_value();
    // A slot connected to answered() may delete the dialog, so the guard is checked before the
    // dialog is used again.
    QPointer<FeedbackNewDialog> guard(this);
    emit answered(draft);
    // The modal screen gets true for a submitted draft and an invalid QVariant otherwise; the
    // draft itself travels only with the signal.
    if (auto* modal = guard ? ModalScreen::of(guard) : nullptr)
        modal->finish(submitted ? QVariant(true) : QVariant());
}

#include "moc_feedback_new_dialog.cpp"
