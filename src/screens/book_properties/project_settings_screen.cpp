/*
 * Edits one book's properties in a column of collapsible cards that share a single set of working
 * values, m_values, separate from the stored book. A field writes its value there and calls
 * onAnyChange(), which leads to refresh(). That replays the callbacks in m_syncs to bring the
 * widgets into step, then updates summaries, read-only state, save button and title. The card
 * builders register those callbacks as they run, so a card built late joins the same loop. The
 * working values reach the book through saveThen(), while the managed author link and the ISBN
 * pool entry are written at once. Answers from dialogs and writes arrive later, so their handlers
 * hold a QPointer to the form and test it first.
 */
#include "screens/book_properties/project_settings_screen.h"

#include "l10n/enum_labels.h"
#include "models/book_setup.h"
#include "models/book_status.h"
#include "providers/author_list_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/cloud_provider.h"
#include "providers/isbn_pool_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/book_properties/print_format_checks.h"
#include "screens/pdf_preview/print_margin_guide.h"
#include "screens/pdf_preview/source_story_pdf.h"
#include "services/wizard/wizard_rules.h"
#include "utils/isbn.h"
#include "widgets/author_avatar.h"
#include "widgets/book_info_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/modal_screen.h"
#include "widgets/resizable_views.h"
#include "widgets/style_picker.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/text_fields.h"
#include "widgets/tts_voice_items.h"
#include "widgets/widget_texts.h"
#include "widgets/ai_availability.h"
#include "theme/font_sizes.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// With `small` the font is scaled to 0.9 of the label's own font. Word wrap lets a long note grow
// downwards instead of widening the form.
QLabel* propsNote(const QString& text, QWidget* parent, bool small = true)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Without this QLabel guesses the format, and a text that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    if (small) {
        QFont f = label->font();
        f = uifont::scaled(f, 0.9);
        label->setFont(f);
    }
    return label;
}

QLabel* propsHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// QLabel paints its text with the WindowText role, so that one role is replaced in a copy of the
// palette and the others stay as they were. It can be called again on the same label, as the PDF
// card does when its hint changes colour.
void propsColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

/// Fills a combo box with enum values and their labels; the selection writes `target`.
template <class E, class LabelFn>
QComboBox* propsEnumBox(E& target, LabelFn labelOf, QWidget* parent, std::function<void()> changed,
                        std::vector<std::function<void()>>& syncs)
{
    auto* box = new QComboBox(parent);
    // Every item carries the enum's integer value as its data. Reading and selecting go through
    // that data, so the order of the items has no meaning and may differ from the numeric order.
    for (E value : enumValues<E>())
        box->addItem(labelOf(value), static_cast<int>(value));
    box->setCurrentIndex(box->findData(static_cast<int>(target)));
    // `activated` comes from a choice by the user and not from setCurrentIndex(), so the initial
    // selection above does not count as an edit. `target` is held by reference and must outlive
    // the box; the callers pass members of m_values.
    QObject::connect(box, &QComboBox::activated, box, [box, &target, changed](int index) {
        if (index < 0)
            return; // A cleared selection leaves the field unchanged.
        target = static_cast<E>(box->itemData(index).toInt());
        changed();
    });
    // Shows a value that was changed elsewhere, such as by a preset or a button. If the value has
    // no item, findData() gives -1 and the box shows no selection, but `target` keeps its value.
    syncs.push_back([box, &target] {
        const QSignalBlocker block(box);
        box->setCurrentIndex(box->findData(static_cast<int>(target)));
    });
    return box;
}

// Both parts are trimmed, joined with a space and trimmed again, so a missing part leaves no stray
// space: an empty first name and the name "X" give " X" and then "X". If both are blank, the text
// for an unnamed author is used.
QString propsAuthorLabel(const Author& author, const AppLocalizations& l)
{
    const QString name = QString(author.firstName.trimmed() + QLatin1Char(' ') + author.name.trimmed()).trimmed();
    return name.isEmpty() ? l.bookPropsAuthorNoName() : name;
}

} // namespace

QFuture<std::optional<QDate>> StandardBookPropertiesDialogs::pickDate(QWidget* parent, QDate initial, QDate first,
                                                                     QDate last)
{
    // The dialog lives on the heap because the function returns before the user has answered. The
    // reference below is just a shorter way to write to the same object.
    auto* dialogPtr = new QDialog(parent);
    QDialog& dialog = *dialogPtr;
    dialog.setWindowTitle(uiTexts(parent).bookPropsPickDateHelp());
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(uiTexts(parent).bookPropsPickDateHelp(), &dialog));
    auto* calendar = new QCalendarWidget(&dialog);
    // The range is set before the selection because the calendar keeps its selected date inside
    // the range; an `initial` outside `first` … `last` does not stay selected as given.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The date is read when the dialog finishes, so it is the one selected last. Anything but OK,
    // closing the window included, gives an empty answer, which callers must tell apart from a
    // date.
    return dialogFinished<std::optional<QDate>>(dialogPtr, [calendar](QDialog& d) {
        return d.result() == QDialog::Accepted ? std::optional<QDate>(calendar->selectedDate()) : std::nullopt;
    });
}

// The answer is the position in `entries`, not the text of the button, so the caller can look the
// number up in its own list and format the entries as it likes.
QFuture<std::optional<int>> StandardBookPropertiesDialogs::pickIsbn(QWidget* parent, const QStringList& entries)
{
    auto* dialogPtr = new QDialog(parent);
    QDialog& dialog = *dialogPtr;
    const QString title = uiTexts(parent).bookPropsIsbnFromPool();
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(propsHeading(title, &dialog));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Shared between the buttons and the final handler because both run after this function has
    // returned. It starts empty and stays so when the dialog is closed without a press.
    auto chosen = std::make_shared<std::optional<int>>();
    for (int i = 0; i < entries.size(); ++i) {
        auto* option = new QPushButton(entries.at(i), &dialog);
        option->setFlat(true);
        option->setFont(mono);
        option->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 12px;"));
        // `i` is captured by value, so each button keeps its own position. The choice is stored
        // before accept(), since accepting ends the dialog and the handler below reads it then.
        QObject::connect(option, &QPushButton::clicked, &dialog, [&dialog, chosen, i] {
            *chosen = i;
            dialog.accept();
        });
        layout->addWidget(option);
    }
    // The dialog's result code is not needed here: a stored position already means that a button
    // was pressed.
    return dialogFinished<std::optional<int>>(dialogPtr, [chosen](QDialog&) { return *chosen; });
}

QFuture<std::optional<QString>> StandardBookPropertiesDialogs::pickStyle(QWidget* parent, const QString& current)
{
    // The style picker reports through a callback, while the interface promises a future.
    // answerLater() supplies the `answer` callback that connects the two.
    return answerLater<std::optional<QString>>(
        [&](auto answer) { openStylePicker(parent, current, parent, std::move(answer)); });
}

void StandardBookPropertiesDialogs::showBookInfo(QWidget* parent, const QString& isbn)
{
    showBookInfoDialog(parent, isbn, {});
}

// This class forwards to the open book's details controller and returns the controller's own
// future, so a failed write reaches whoever waits on it. The constructor of the form installs it
// when the dependencies bring a book but no writes.
QFuture<void> BookOwnWrites::updateDetails(const BookDetailsUpdate& update)
{
    return m_book.details().updateBookDetails(update);
}

QFuture<void> BookOwnWrites::setTtsVoice(const QString& voice) { return m_book.details().setTtsVoice(voice); }

QFuture<void> BookOwnWrites::assignManagedAuthor(const Author& author)
{
    return m_book.details().assignManagedAuthor(author);
}

QFuture<void> BookOwnWrites::clearAuthorLink() { return m_book.details().clearAuthorLink(); }

namespace {

using Offer = BookPropertiesHost::Offer;

// A missing host counts as one that offers nothing. A true result therefore also proves that
// deps.host is set, and the code behind such a check uses the pointer without testing it again.
bool offered(const ProjectSettingsDeps& deps, Offer offer)
{
    return deps.host && deps.host->offers(offer);
}

} // namespace

ProjectSettingsScreen::ProjectSettingsScreen(ProjectSettingsDeps deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    // The values are copied before any field is built, because the fields take their first text
    // and selection from m_values. Without a book the form starts from default values, and if no
    // writes were passed in either, m_deps.writes stays null and saveThen() returns at once.
    if (m_deps.book) {
        m_values = BookPropertiesValues::fromProject(m_deps.book->project());
        if (!m_deps.writes)
            m_deps.writes = std::make_shared<BookOwnWrites>(*m_deps.book);
    }
    if (!m_deps.dialogs)
        m_deps.dialogs = std::make_shared<StandardBookPropertiesDialogs>();
    // The order matters: buildFrame() creates m_sections and its layout, which buildSections()
    // fills, and refresh() touches the banner, the save button and the titles created by
    // buildFrame().
    buildFrame();
    buildSections();
    refresh();
    // Once, from the image header; the ratio is not re-read while the form stays open.
    if (m_deps.book) {
        // A book without a cover file yields no path, and the ratio stays empty. Otherwise
        // setCoverRatio() refreshes once more so that the print hints take it into account.
        if (const std::optional<QString> path = m_deps.book->fileForName(m_deps.book->project().coverImageFile))
            setCoverRatio(printchecks::readCoverAspect(*path));
    }
    // A change in the book does not copy its values into the form. refresh() compares the working
    // values with the new project state, so the save button and the lock state follow while
    // unsaved input survives.
    if (m_deps.book)
        onBookChanged(m_deps.book, this, bookchanges::allBut(BookChange::Status), [this] { refresh(); });
    // Starting or ending a review session changes isReadOnly(), so the banner and the save button
    // have to be recomputed.
    if (m_deps.cloud)
        connect(m_deps.cloud, &CloudProvider::changed, this, [this] { refresh(); });
    // Settings decide whether the summary button is available and whether the voice row is shown;
    // both are worked out again in their sync callbacks.
    if (m_deps.settings)
        connect(m_deps.settings, &SettingsProvider::changed, this, [this] { refresh(); });
}

ProjectSettingsScreen::~ProjectSettingsScreen() = default;

// Either condition is enough. A form without a cloud provider and without a book counts as
// editable. saveThen() tests the same two conditions one by one because each has its own message.
bool ProjectSettingsScreen::isReadOnly() const
{
    return (m_deps.cloud && m_deps.cloud->isLektoratSession()) || (m_deps.book && m_deps.book->saving().isLocked());
}

// Compares the working values with the book's current project, so undoing an edit by hand makes
// the form unchanged again. Without a book the answer is false, and the save button stays
// disabled.
bool ProjectSettingsScreen::isDirty() const
{
    return m_deps.book && bookprops::isDirty(m_values, m_deps.book->project());
}

// Finds a card by the displayed title that buildSections() stored in its "cardTitle" property. The
// title must therefore be given in the language of the form; an unknown one gives nullptr.
CollapsibleCard* ProjectSettingsScreen::card(const QString& title) const
{
    for (CollapsibleCard* c : m_cards) {
        if (c->property("cardTitle").toString() == title)
            return c;
    }
    return nullptr;
}

void ProjectSettingsScreen::buildFrame()
{
    const AppLocalizations& l = uiTexts(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 8, 10);
    row->addWidget(new QLabel(QStringLiteral("☰"), bar));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel(bar);
    // updateTitle() combines the screen title and the book title in different weights within this
    // one label. As a consequence, any text put in here must be HTML-escaped first.
    m_title->setTextFormat(Qt::RichText);
    // With the Ignored policy the text has no say in the label's width. A long book title cannot
    // widen the window, and updateTitle() shortens it to whatever width the layout gives.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont tf = m_title->font();
    tf = uifont::scaled(tf, 1.2);
    m_title->setFont(tf);
    titles->addWidget(m_title);
    m_subTitle = new QLabel(bar);
    m_subTitle->setTextFormat(Qt::PlainText);
    m_subTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont sf = m_subTitle->font();
    sf = uifont::scaled(sf, 0.85);
    m_subTitle->setFont(sf);
    propsColor(m_subTitle, uicolor::muted(this));
    titles->addWidget(m_subTitle);
    row->addLayout(titles, 1);
    m_save = new QPushButton(QStringLiteral("✓ ") + l.bookPropsSave(), bar);
    m_save->setObjectName(QStringLiteral("bookPropsSave"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(m_save);
    auto* closeButton = new QToolButton(bar);
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setToolTip(l.bookPropsClose());
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    markModalCloseButton(closeButton);
    row->addWidget(closeButton);
    root->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Content that is too wide would be cut off rather than scrolled to, which is why the combo
    // boxes are kept narrow in buildSections().
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    m_banner = new ReadOnlyBanner(content);
    column->addWidget(m_banner);
    // The cards sit in a container of their own, beside the banner. refresh() can then disable all
    // of them at once while the read-only banner stays enabled.
    m_sections = new QWidget(content);
    m_sectionsLayout = new QVBoxLayout(m_sections);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(12);
    column->addWidget(m_sections);
    // The stretch takes the spare height, so folded cards stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
}

void ProjectSettingsScreen::buildSections()
{
    const AppLocalizations& l = uiTexts(this);
    // One row of the table below: what the card shows, whether it starts open, the member function
    // that builds its body, and the function that gives the summary line from the current values.
    struct Section {
        QString icon, title;
        bool open;
        QWidget* (ProjectSettingsScreen::*build)();
        std::function<QString()> summary;
    };
    // The summary functions keep these references after this function has returned. `v` names the
    // member m_values itself and not a copy, so a summary computed in a later refresh() shows the
    // values of that moment.
    const BookPropertiesValues& v = m_values;
    const std::vector<Section> list = {
        {QStringLiteral("☰"), l.bookPropsCardBook(), true, &ProjectSettingsScreen::buildBook,
         [&v, &l] { return bookprops::bookSummary(v, l); }},
        {QStringLiteral("☼"), l.bookPropsCardPlot(), false, &ProjectSettingsScreen::buildPlot,
         [&v] { return bookprops::plotSummary(v); }},
        {QStringLiteral("✒"), l.bookPropsCardSourceStory(), false, &ProjectSettingsScreen::buildStory,
         [&v] { return bookprops::storySummary(v); }},
        {QStringLiteral("▦"), l.bookPropsCardData(), true, &ProjectSettingsScreen::buildData,
         [&v, &l] { return bookprops::dataSummary(v, l); }},
        {QStringLiteral("✿"), l.bookPropsCardStyleWorld(), true, &ProjectSettingsScreen::buildStyle,
         [&v, &l] { return bookprops::styleSummary(v, l); }},
        {QStringLiteral("▣"), l.bookPropsBookFormat(), true, &ProjectSettingsScreen::buildFormat,
         [&v, &l] { return bookprops::formatSummary(v, l); }},
        {QStringLiteral("Aa"), l.bookPropsCardFont(), false, &ProjectSettingsScreen::buildFont,
         [&v, &l] { return bookprops::fontSummary(v, l); }},
        {QStringLiteral("▤"), l.bookPropsCardPdfPrint(), true, &ProjectSettingsScreen::buildPdf,
         [&v, &l] { return bookprops::pdfSummary(v, l); }},
        {QStringLiteral("☷"), l.bookPropsCardPublisher(), false, &ProjectSettingsScreen::buildPublisher,
         [&v, &l] { return bookprops::publisherSummary(v, l); }},
        {QStringLiteral("↔"), l.bookPropsCardExtent(), false, &ProjectSettingsScreen::buildExtent,
         [&v, &l] { return bookprops::extentSummary(v, l); }},
    };
    for (const Section& s : list) {
        // Copied because the card may build its body long after `list` is gone; the closure must
        // not refer to an entry of it.
        auto build = s.build;
        // The key passed along with the prefs contains the displayed title, in the form
        // "bookProps." + title + ".expanded". A changed or translated title therefore means a
        // different key.
        auto* c = new CollapsibleCard(
            s.icon, s.title, QStringLiteral("bookProps.") + s.title + QStringLiteral(".expanded"), m_deps.prefs,
            [this, build] {
                // The builder registers its sync callbacks in m_syncs as it goes, so it must not
                // run while refresh() is walking that list. The search below is recursive and also
                // finds combo boxes nested in labelled rows.
                QWidget* body = (this->*build)();
                // Long entries (page formats, image sizes) must not widen the narrow form.
                for (QComboBox* box : body->findChildren<QComboBox*>()) {
                    // The width then follows the minimum length set in the next line, 8
                    // characters, and not the longest entry. Without this policy the minimum would
                    // not limit the size hint.
                    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                    box->setMinimumContentsLength(8);
                }
                // A body built late picks up the values at once.
                QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
                // The refresh above is queued, so it runs from the event loop once the body has
                // been handed to the card. A direct call would run while the card is still without
                // its body.
                return body;
            },
            s.open, s.summary(), nullptr, m_sections);
        c->setProperty("cardTitle", s.title);
        m_sectionsLayout->addWidget(c);
        // Both lists must grow together: refresh() pairs a card with its summary function by
        // index.
        m_cards.push_back(c);
        m_summaries.push_back(s.summary);
    }
}

// Binds a line edit to one text member of m_values, in both directions. `target` is kept by
// reference in the connection and in the sync callback, so it has to live as long as the form.
// With `digits` only 0–9 can be typed; an empty field is still accepted.
QLineEdit* ProjectSettingsScreen::lineField(QString& target, const QString& label, const QString& hint,
                                            QWidget* parent, bool digits)
{
    auto* edit = new QLineEdit(target, parent);
    edit->setPlaceholderText(hint.isEmpty() ? label : hint);
    edit->setAccessibleName(label);
    if (digits)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    // `textEdited` reports typing but not setText(), so the sync callback below cannot be mistaken
    // for input and no m_refreshing check is needed here.
    connect(edit, &QLineEdit::textEdited, this, [this, &target](const QString& text) {
        target = text;
        onAnyChange();
    });
    // Each keystroke leads back here through refresh(). setText() would move the cursor to the
    // end, so an equal text is left alone and typing in the middle of a word works.
    m_syncs.push_back([edit, &target] {
        if (edit->text() != target) {
            const QSignalBlocker block(edit);
            edit->setText(target);
        }
    });
    return edit;
}

// The multi-line counterpart of lineField(), with the same demand on the lifetime of `target`. The
// text is set before the signal is connected, so filling the field does not count as an edit.
QPlainTextEdit* ProjectSettingsScreen::memoField(QString& target, const QString& hint, int minLines, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setPlainText(target);
    edit->setPlaceholderText(hint);
    // Room for `minLines` lines plus 16 pixels: with a line spacing of 15 and 3 lines that is 15 ×
    // 3 + 16 = 61.
    edit->setMinimumHeight(edit->fontMetrics().lineSpacing() * minLines + 16);
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, &target] {
        // Unlike `textEdited` of a line edit, `textChanged` also fires for setPlainText(). The
        // flag keeps text placed by a sync callback from being treated as input.
        if (m_refreshing)
            return;
        target = edit->toPlainText();
        onAnyChange();
    });
    m_syncs.push_back([edit, &target] {
        // setPlainText() resets the cursor and the undo history, so it is called only when the
        // value really differs from what is shown.
        if (edit->toPlainText() != target)
            edit->setPlainText(target);
    });
    return edit;
}

// Stacks label, field and grey help text; an empty label or help text is left out. The field
// becomes a child of the returned box, so callers may create it without a parent, as the creation
// date label is.
QWidget* ProjectSettingsScreen::labelled(const QString& label, QWidget* field, const QString& help, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    if (!label.isEmpty())
        col->addWidget(new QLabel(label, box));
    field->setParent(box);
    col->addWidget(field);
    if (!help.isEmpty()) {
        QLabel* note = propsNote(help, box);
        propsColor(note, uicolor::muted(this));
        col->addWidget(note);
    }
    return box;
}

// ---------------------------------------------------------------- sections 1–5

QWidget* ProjectSettingsScreen::buildBook()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->addWidget(labelled(l.bookPropsFieldTitle(), lineField(m_values.title, l.bookPropsFieldTitle(), {}, body), {},
                            body));
    col->addWidget(labelled(l.bookPropsFieldSubtitle(),
                            lineField(m_values.subtitle, l.bookPropsFieldSubtitle(), l.bookPropsSubtitleHint(), body),
                            {}, body));
    // The author choice needs both: the list to choose from, and the writes because a choice goes
    // to the book at once and does not wait for the save button.
    if (m_deps.authors && m_deps.writes) {
        auto* authorBox = new QComboBox(body);
        authorBox->setObjectName(QStringLiteral("bookPropsManagedAuthor"));
        // Builds the list anew, at the start and again whenever the author table changes. The
        // selection comes from the link stored in the book. If the linked author is not in the
        // table, `selected` stays 0, the "no author" entry, whose data is an empty string.
        auto fill = [this, authorBox] {
            const QSignalBlocker block(authorBox);
            authorBox->clear();
            authorBox->addItem(uiTexts(this).bookPropsNoAuthor(), QString());
            const std::optional<QString> linked = m_deps.book ? m_deps.book->project().authorId : std::nullopt;
            int selected = 0;
            for (const Author& a : m_deps.authors->entries()) {
                const std::optional<QString> photo = m_deps.authors->resolvePhoto(a.photoFile);
                // The avatar widget is never shown; it is drawn into a pixmap for the entry's icon
                // and destroyed at the end of the loop pass.
                AuthorAvatar avatar(photo.value_or(QString()), propsAuthorLabel(a, uiTexts(this)), 20);
                authorBox->addItem(QIcon(avatar.grab()), propsAuthorLabel(a, uiTexts(this)), a.id);
                // The entry was added just before, so its index is count() - 1. The "no author"
                // entry in front shifts the authors by one against their table position.
                if (linked && *linked == a.id)
                    selected = authorBox->count() - 1;
            }
            authorBox->setCurrentIndex(selected);
        };
        fill();
        connect(m_deps.authors, &LiveTableHolder::changed, authorBox, fill);
        connect(authorBox, &QComboBox::activated, this, [this, authorBox](int index) {
            if (index < 0)
                return;
            const QString id = authorBox->itemData(index).toString();
            QPointer<ProjectSettingsScreen> self(this);
            // The link is written at once; the form then shows the author line the book has now.
            const bool clearing = id.isEmpty();
            // Runs when the write is done, for clearing and assigning alike. waitForFinished()
            // does not block at that point; it rethrows a failure of the write, which then lands
            // in the catch block and leaves the author line as it was.
            auto after = [self, clearing](QFuture<void> f) {
                if (!self)
                    return;
                try {
                    f.waitForFinished();
                    // After clearing, the line in the form is emptied; after an assignment it is
                    // taken from the project, because the write decides how the author is spelled
                    // there.
                    self->m_values.author = clearing || !self->m_deps.book ? QString() : self->m_deps.book->project().author;
                    self->onAnyChange();
                } catch (...) {
                    showErrorSnackBar(self, std::current_exception());
                }
            };
            if (id.isEmpty()) {
                m_deps.writes->clearAuthorLink().then(this, after);
                return;
            }
            // The id is looked up in the table as it is now. If the author has been removed since
            // the list was filled, the loop ends without a match and nothing is written.
            for (const Author& a : m_deps.authors->entries()) {
                if (a.id == id) {
                    m_deps.writes->assignManagedAuthor(a).then(this, after);
                    return;
                }
            }
        });
        col->addWidget(labelled(l.bookPropsManagedAuthor(), authorBox, l.bookPropsManagedAuthorHelper(), body));
    }
    // The button exists only when the host offers the author manager, so its handler can use
    // m_deps.host directly. The offer is asked once, when the card is built.
    if (offered(m_deps, Offer::authorManager)) {
        auto* manage = new QPushButton(l.bookPropsManageAuthors(), body);
        manage->setObjectName(QStringLiteral("bookPropsManageAuthors"));
        connect(manage, &QPushButton::clicked, this, [this] { m_deps.host->showAuthorManager(this); });
        col->addWidget(manage, 0, Qt::AlignLeft);
    }
    // Created without a parent because the resizable frame in the next statement takes the field
    // in.
    auto* summary = memoField(m_values.summary, l.bookPropsSummaryHint(), 2, nullptr);
    auto* summaryFrame = new ResizableField(summary, QStringLiteral("projectSettings.summaryHeight"), m_deps.prefs, 96,
                                            72, 400, body);
    auto* fromStory = new QPushButton(QStringLiteral("✦ ") + l.bookPropsSummaryFromStoryShort(), body);
    fromStory->setFlat(true);
    connect(fromStory, &QPushButton::clicked, this, [this] { generateSummary(); });
    // The button needs four things: AI available in the settings, no run in progress, a host that
    // offers summaries and a source story that is not blank. The first is passed separately from
    // the others. While m_generating is set, the label starts with "… " in place of "✦ ".
    m_syncs.push_back([this, fromStory] {
        const bool ai = m_deps.settings && m_deps.settings->aiAvailable();
        fromStory->setText((m_generating ? QStringLiteral("… ") : QStringLiteral("✦ "))
                           + uiTexts(this).bookPropsSummaryFromStoryShort());
        setAiControlEnabled(fromStory, ai,
                            !m_generating && offered(m_deps, Offer::summary) && !m_values.sourceStory.trimmed().isEmpty());
    });
    auto* summaryRow = new QHBoxLayout;
    summaryRow->addWidget(labelled(l.bookPropsFieldSummary(), summaryFrame, {}, body), 1);
    summaryRow->addWidget(fromStory, 0, Qt::AlignTop);
    col->addLayout(summaryRow);
    return body;
}

QWidget* ProjectSettingsScreen::buildPlot()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->addWidget(propsNote(l.bookPropsPlotInfo(), body));
    col->addWidget(memoField(m_values.plot, l.bookPropsPlotHint(), 3, body));
    return body;
}

QWidget* ProjectSettingsScreen::buildStory()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->addWidget(propsNote(l.bookPropsSourceStoryInfo(), body));
    // The document is filled before its signal is connected, so opening the card does not count as
    // an edit. It belongs to the body and lives as long as the card's contents.
    auto* document = new QTextDocument(body);
    document->setPlainText(m_values.sourceStory);
    auto* memo = new FormattableMemoField(document, 8, body);
    memo->editor()->setPlaceholderText(l.bookPropsOnceUponHint());
    // `contentsChanged` also fires when the sync callback sets the text, hence the m_refreshing
    // check. What goes into the working value is the plain text of the document.
    connect(document, &QTextDocument::contentsChanged, this, [this, document] {
        if (m_refreshing)
            return;
        m_values.sourceStory = document->toPlainText();
        onAnyChange();
    });
    // The comparison spares the cursor and the undo history during typing, as in memoField(). The
    // document is replaced when the story comes from elsewhere, for example from the story
    // assistant.
    m_syncs.push_back([document, this] {
        if (document->toPlainText() != m_values.sourceStory)
            document->setPlainText(m_values.sourceStory);
    });
    col->addWidget(memo);
    if (offered(m_deps, Offer::storyAssistant)) {
        auto* assistant = new QPushButton(QStringLiteral("✦ ") + l.bookPropsOpenStoryAssistant(), body);
        assistant->setObjectName(QStringLiteral("bookPropsStoryAssistant"));
        connect(assistant, &QPushButton::clicked, this, [this] { openStoryAssistant(); });
        col->addWidget(assistant, 0, Qt::AlignLeft);
    }
    if (m_deps.book) {
        auto* print = new QPushButton(QStringLiteral("📄 ") + l.bookPropsPrintSourceStory(), body);
        print->setObjectName(QStringLiteral("bookPropsPrintSourceStory"));
        connect(print, &QPushButton::clicked, this, [this] {
            // The story is tested again at the moment of the press, with the same condition that
            // enables the button; a story of nothing but spaces and line breaks counts as empty.
            if (!m_values.sourceStory.trimmed().isEmpty())
                printSourceStory();
        });
        m_syncs.push_back([this, print] { print->setEnabled(!m_values.sourceStory.trimmed().isEmpty()); });
        col->addWidget(print, 0, Qt::AlignLeft);
    }
    return body;
}

QWidget* ProjectSettingsScreen::buildData()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    // Shared by the three enum boxes below. They write their value themselves and then call this
    // to refresh the rest of the form.
    auto changed = [this] { onAnyChange(); };
    col->addWidget(labelled(l.bookPropsStatus(),
                            propsEnumBox(m_values.status, [&l](BookStatus s) -> QString { return BookStatusL10n::displayLabel(s, l); },
                                         body, changed, m_syncs),
                            l.bookPropsStatusHelper(), body));
    col->addWidget(labelled(l.bookPropsTextStatus(),
                            propsEnumBox(m_values.textStatus, [](TextStatus s) -> QString { return displayLabel(s); }, body,
                                         changed, m_syncs),
                            l.bookPropsTextStatusHelper(), body));
    col->addWidget(labelled(l.bookPropsLanguage(),
                            propsEnumBox(m_values.language, [&l](BookLanguage s) -> QString { return BookLanguageL10n::displayLabel(s, l); },
                                         body, changed, m_syncs),
                            l.bookPropsLanguageHelper(), body));
    auto* voice = new QComboBox(body);
    fillTtsVoiceDropdown(voice);
    voice->setCurrentIndex(voice->findData(m_values.ttsVoice));
    connect(voice, &QComboBox::activated, this, [this, voice](int index) {
        // The list mixes voices with group headings. Headings have data starting with "__header_",
        // and entries without data count as no choice; in both cases the stored voice stays.
        const QString id = index < 0 ? QString() : voice->itemData(index).toString();
        if (id.isEmpty() || id.startsWith(QStringLiteral("__header_")))
            return;
        m_values.ttsVoice = id;
        onAnyChange();
    });
    QWidget* voiceRow = labelled(l.bookPropsTtsVoice(), voice, l.bookPropsTtsVoiceHelper(), body);
    // The whole row is hidden, label and help text included, unless the settings use voice
    // recordings. The stored voice is not touched by this, and saveThen() still writes it.
    m_syncs.push_back([this, voiceRow] { voiceRow->setVisible(m_deps.settings && m_deps.settings->useVoiceRecordings()); });
    col->addWidget(voiceRow);

    // Read once when the card is built, since the creation date is only displayed here. Without a
    // book the text stays empty.
    const QString created = m_deps.book ? m_deps.book->project().createdAt.toQDateTime().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    col->addWidget(labelled(l.bookPropsCreatedAt(), new QLabel(QStringLiteral("◷ ") + created), l.bookPropsCreatedAtHelper(), body));

    auto* dateRow = new QWidget(body);
    auto* dr = new QHBoxLayout(dateRow);
    dr->setContentsMargins(0, 0, 0, 0);
    auto* dateButton = new QPushButton(dateRow);
    dateButton->setFlat(true);
    dateButton->setStyleSheet(QStringLiteral("text-align: left; padding: 4px;"));
    dateButton->setObjectName(QStringLiteral("bookPropsPublishedAt"));
    connect(dateButton, &QPushButton::clicked, this, [this] { pickPublishDate(); });
    auto* clear = new QToolButton(dateRow);
    clear->setText(QStringLiteral("✕"));
    clear->setToolTip(l.bookPropsRemoveDate());
    // Resets the optional, so "no date" is a state of its own and not a special date. The refresh
    // that follows changes the button text and hides this clear button.
    connect(clear, &QToolButton::clicked, this, [this] {
        m_values.publishedAt.reset();
        onAnyChange();
    });
    dr->addWidget(dateButton, 1);
    dr->addWidget(clear);
    m_syncs.push_back([this, dateButton, clear] {
        const AppLocalizations& t = uiTexts(this);
        dateButton->setText(m_values.publishedAt
                                ? QStringLiteral("▦ ") + m_values.publishedAt->toQDateTime().toString(QStringLiteral("dd.MM.yyyy"))
                                : QStringLiteral("▦ ") + t.bookPropsNoDate());
        clear->setVisible(m_values.publishedAt.has_value());
    });
    col->addWidget(labelled(l.bookPropsPublishedAt(), dateRow, {}, body));

    auto* isbnRow = new QWidget(body);
    auto* ir = new QHBoxLayout(isbnRow);
    ir->setContentsMargins(0, 0, 0, 0);
    // The digits filter stays off: an ISBN may be typed with hyphens, and a ten-digit one can end
    // in X.
    QLineEdit* isbn = lineField(m_values.isbn, QStringLiteral("ISBN"), l.bookPropsIsbnHint(), isbnRow);
    isbn->setObjectName(QStringLiteral("bookPropsIsbn"));
    auto* lookup = new QToolButton(isbnRow);
    lookup->setText(QStringLiteral("ℹ"));
    lookup->setToolTip(l.bookPropsIsbnLookup());
    lookup->setObjectName(QStringLiteral("bookPropsIsbnLookup"));
    connect(lookup, &QToolButton::clicked, this, [this] {
        m_deps.dialogs->showBookInfo(this, m_values.isbn); // as typed: the dialog reads it itself
    });
    auto* pool = new QToolButton(isbnRow);
    pool->setText(QStringLiteral("▤"));
    pool->setToolTip(l.bookPropsIsbnFromPool());
    connect(pool, &QToolButton::clicked, this, [this] { pickIsbnFromPool(); });
    ir->addWidget(isbn, 1);
    ir->addWidget(lookup);
    ir->addWidget(pool);
    QWidget* isbnBox = labelled(QStringLiteral("ISBN"), isbnRow, l.bookPropsIsbnHelper(), body);
    auto* isbnError = new QLabel(isbnBox);
    isbnError->setObjectName(QStringLiteral("bookPropsIsbnError"));
    QColor errorColor = uicolor::error(this);
    // lightness() runs from 0 to 255 and is the mean of the largest and smallest colour part. A
    // pale red of 255, 180, 171 gives 213 and is replaced; the fixed red gives (179 + 30) / 2 =
    // 104 and would pass.
    if (errorColor.lightness() > 160)
        errorColor = QColor(0xb3, 0x26, 0x1e); // keep the error readable on a light surface
    propsColor(isbnError, errorColor);
    isbnError->setWordWrap(true);
    // Added to the layout that labelled() made, so the message appears under the help text of the
    // ISBN field.
    isbnBox->layout()->addWidget(isbnError);
    // Runs on each refresh and so follows the typing. An empty message hides the label, which then
    // takes no space. The lookup button needs a valid ISBN, but the save button does not depend on
    // this check.
    m_syncs.push_back([this, lookup, isbnError] {
        const QString error = bookprops::isbnError(m_values.isbn, uiTexts(this));
        isbnError->setText(error);
        isbnError->setVisible(!error.isEmpty());
        lookup->setEnabled(isbn::isValidIsbn(m_values.isbn));
    });
    col->addWidget(isbnBox);
    return body;
}

QWidget* ProjectSettingsScreen::buildStyle()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    auto* style = memoField(m_values.style, l.bookPropsStylePrompt(), 2, nullptr);
    auto* frame = new ResizableField(style, QStringLiteral("projectSettings.styleHeight"), m_deps.prefs, 88, 64, 400,
                                     body);
    // Remembered so that pickStyle() can move the cursor there and give the field the focus after
    // a style was chosen.
    m_styleEdit = style;
    col->addWidget(labelled(l.bookPropsStylePrompt(), frame, l.bookPropsStylePromptHelper(), body));
    auto* choose = new QPushButton(QStringLiteral("✿ ") + l.bookPropsChooseStyle(), body);
    choose->setObjectName(QStringLiteral("bookPropsChooseStyle"));
    connect(choose, &QPushButton::clicked, this, [this] { pickStyle(); });
    col->addWidget(choose, 0, Qt::AlignLeft);
    auto* document = new QTextDocument(body);
    document->setPlainText(m_values.setting);
    QList<PresetOption> presets;
    // Each suggestion is used for both parts of the option, so the text offered is also the text
    // that is taken.
    for (const QString& p : wizard::settingSuggestions())
        presets.push_back({p, p});
    auto* setting = new PresetTextField(document, presets, m_deps.prefs, QStringLiteral("bookProps.setting.custom"),
                                        l.bookPropsSettingHint(), 2, {}, 3, body);
    // The value follows the document rather than a particular widget, so it is updated whichever
    // way the text was changed.
    connect(document, &QTextDocument::contentsChanged, this, [this, document] {
        if (m_refreshing)
            return;
        m_values.setting = document->toPlainText();
        onAnyChange();
    });
    col->addWidget(labelled(l.bookPropsSetting(), setting, {}, body));
    return body;
}

// ---------------------------------------------------------------- sections 6–10

QWidget* ProjectSettingsScreen::buildFormat()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    auto changed = [this] { onAnyChange(); };
    col->addWidget(propsHeading(l.bookPropsColorMode(), body));
    auto* modes = new QHBoxLayout;
    auto* group = new QButtonGroup(body);
    auto* colorButton = new QPushButton(QStringLiteral("● ") + l.bookPropsColor(), body);
    auto* bwButton = new QPushButton(QStringLiteral("◐ ") + l.bookPropsBlackWhite(), body);
    for (QPushButton* b : {colorButton, bwButton}) {
        b->setCheckable(true);
        group->addButton(b);
        modes->addWidget(b);
    }
    // One of the two buttons is always the active one; pressing the checked button again does not
    // release it.
    group->setExclusive(true);
    // `clicked` comes from the user and not from setChecked(). The sync callback below can
    // therefore set both buttons without blocking signals and without starting another change.
    connect(colorButton, &QPushButton::clicked, this, [this] { m_values.colorMode = ColorMode::color; onAnyChange(); });
    connect(bwButton, &QPushButton::clicked, this, [this] { m_values.colorMode = ColorMode::blackWhite; onAnyChange(); });
    m_syncs.push_back([this, colorButton, bwButton] {
        colorButton->setChecked(m_values.colorMode == ColorMode::color);
        bwButton->setChecked(m_values.colorMode == ColorMode::blackWhite);
    });
    modes->addStretch(1);
    col->addLayout(modes);

    auto* formatRow = new QHBoxLayout;
    // The entry shows the age range after the name, unless the range is given as "—"; then the
    // name stands alone.
    QComboBox* format = propsEnumBox(m_values.bookFormat, [](BookFormat f) -> QString {
        return ageRange(f) == QStringLiteral("—") ? label(f) : label(f) + QStringLiteral(" · ") + ageRange(f);
    }, body, changed, m_syncs);
    formatRow->addWidget(labelled(l.bookPropsBookFormat(), format, {}, body), 1);
    auto* presets = new QPushButton(QStringLiteral("✦ ") + l.bookPropsApplyFormatPresets(), body);
    presets->setObjectName(QStringLiteral("bookPropsApplyPresets"));
    // The presets are written straight into m_values, past the widgets. onAnyChange() is what
    // makes the affected fields show them, in other cards too, because the sync callbacks of all
    // built cards run.
    connect(presets, &QPushButton::clicked, this, [this] {
        bookprops::applyFormatPresets(m_values);
        onAnyChange();
    });
    m_syncs.push_back([this, presets] { presets->setEnabled(hasPresets(m_values.bookFormat)); });
    formatRow->addWidget(presets, 0, Qt::AlignBottom);
    col->addLayout(formatRow);

    col->addWidget(propsHeading(l.bookPropsImageFormatSize(), body));
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(labelled(l.bookPropsImageFormat(),
                              propsEnumBox(m_values.imageAspect, [&l](ImageAspect a) -> QString { return ImageAspectL10n::displayLabel(a, l); },
                                           body, changed, m_syncs), {}, body), 1);
    sizes->addWidget(labelled(l.bookPropsImageSize(),
                              propsEnumBox(m_values.imageResolution,
                                           [&l](ImageResolution r) -> QString { return ImageResolutionL10n::displayLabel(r, l); }, body,
                                           changed, m_syncs), {}, body), 1);
    col->addLayout(sizes);
    QLabel* info = propsNote({}, body);
    col->addWidget(info);
    auto* checks = new PrintFormatChecks(PrintFormatChecks::Section::bookFormat, body);
    // The hint widget just reports the format. It is stored in the same member that the page
    // format box in the PDF card edits, so the refresh brings that box into step.
    connect(checks, &PrintFormatChecks::pageFormatChosen, this, [this](PdfFormat format) {
        m_values.pageFormat = format;
        onAnyChange();
    });
    col->addWidget(checks);
    // The line and the hints are recomputed on every refresh because they depend on several
    // values. The size arrives in the form 1024x1536 and is shown as 1024 × 1536.
    m_syncs.push_back([this, info, checks] {
        const AppLocalizations& t = uiTexts(this);
        info->setText(QStringLiteral("▭ ") + t.bookPropsImageSizeInfo(
                          imageSizeString(m_values.imageAspect, m_values.imageResolution).replace(QLatin1Char('x'), QStringLiteral(" × "))));
        checks->setValues(m_values, m_coverRatio);
    });
    return body;
}

QWidget* ProjectSettingsScreen::buildFont()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    auto* group = new QButtonGroup(body);
    for (BookFont f : enumValues<BookFont>()) {
        auto* radio = new QRadioButton(BookFontL10n::displayLabel(f, l), body);
        group->addButton(radio, static_cast<int>(f));
        col->addWidget(radio);
        auto* sample = new QLabel(l.bookPropsFontSample(), body);
        QFont sf(family(f));
        sf.setPixelSize(16);
        sample->setFont(sf);
        sample->setContentsMargins(24, 0, 0, 4);
        col->addWidget(sample);
        // Switching fonts toggles two radio buttons, one off and one on. Only the one going on
        // counts, and only if it differs from the stored font, so the sync callback's setChecked()
        // has no further effect.
        connect(radio, &QRadioButton::toggled, this, [this, f](bool on) {
            if (on && m_values.font != f) {
                m_values.font = f;
                onAnyChange();
            }
        });
    }
    // Checking one button releases the other, as the group is exclusive by default. A value
    // without a button gives a null pointer and is skipped.
    m_syncs.push_back([this, group] {
        if (QAbstractButton* b = group->button(static_cast<int>(m_values.font)); b && !b->isChecked())
            b->setChecked(true);
    });
    col->addWidget(propsHeading(l.bookPropsSpecialFont(), body));
    col->addWidget(propsNote(l.bookPropsSpecialFontNote(), body));
    QComboBox* special = propsEnumBox(m_values.specialFont, [&l](BookFont f) -> QString { return BookFontL10n::displayLabel(f, l); },
                                      body, [this] { onAnyChange(); }, m_syncs);
    // Each entry is drawn in the typeface it stands for. The font is found through the entry's
    // data, not its position.
    for (int i = 0; i < special->count(); ++i)
        special->setItemData(i, QFont(family(static_cast<BookFont>(special->itemData(i).toInt()))), Qt::FontRole);
    col->addWidget(special);

    QLabel* heading = propsHeading({}, body);
    col->addWidget(heading);
    auto* slider = new QSlider(Qt::Horizontal, body);
    slider->setObjectName(QStringLiteral("bookPropsLineHeight"));
    // The slider knows whole numbers only, so it works in tenths: 10 … 22 stands for a line height
    // of 1.0 … 2.2, and one step is 0.1.
    slider->setRange(10, 22);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_refreshing)
            return;
        // Back from tenths: the position 15 gives 1.5. Dividing by 10 instead of 10.0 would cut
        // this to 1.
        m_values.lineHeight = value / 10.0;
        onAnyChange();
    });
    // The heading shows the stored line height, while the slider shows what sliderLineHeight()
    // makes of it. Signals are blocked so that a position differing from the stored value is not
    // written back.
    m_syncs.push_back([this, slider, heading] {
        heading->setText(uiTexts(this).bookPropsLineSpacing() + QLatin1Char(' ') + bookprops::lineHeightText(m_values.lineHeight));
        slider->setToolTip(bookprops::lineHeightText(m_values.lineHeight));
        const QSignalBlocker block(slider);
        // Rounded to the nearest step: a product that falls just short of a whole number in
        // floating point would otherwise be cut to the step below.
        slider->setValue(static_cast<int>(std::lround(bookprops::sliderLineHeight(m_values.lineHeight) * 10)));
    });
    col->addWidget(slider);
    col->addWidget(propsNote(l.bookPropsLineSpacingHint(), body));
    // Ties a check box to one bool member of m_values, which must live as long as the form because
    // it is captured by reference. `toggled` fires for setChecked() too, so the handler tests
    // m_refreshing and the sync callback also blocks the signal.
    auto addSwitch = [this, body, col](bool& target, const QString& title, const QString& subtitle) {
        auto* box = new QCheckBox(title, body);
        connect(box, &QCheckBox::toggled, this, [this, &target](bool on) {
            if (m_refreshing)
                return;
            target = on;
            onAnyChange();
        });
        m_syncs.push_back([box, &target] {
            const QSignalBlocker block(box);
            box->setChecked(target);
        });
        col->addWidget(box);
        QLabel* note = propsNote(subtitle, body);
        note->setContentsMargins(24, 0, 0, 0);
        col->addWidget(note);
        return box;
    };
    addSwitch(m_values.dropCap, l.bookPropsDropCap(), l.bookPropsDropCapHint());
    addSwitch(m_values.showPageNumbers, l.bookPropsShowPageNumbers(), l.bookPropsShowPageNumbersHint());
    return body;
}

QWidget* ProjectSettingsScreen::buildPdf()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->addWidget(propsHeading(l.bookPropsPageFormat(), body));
    auto* page = new QComboBox(body);
    page->setObjectName(QStringLiteral("bookPropsPageFormat"));
    // The entries start without text. Their labels depend on the working values, so the sync
    // callback at the end of this function writes them.
    for (PdfFormat f : enumValues<PdfFormat>())
        page->addItem(QString(), static_cast<int>(f));
    connect(page, &QComboBox::activated, this, [this, page](int index) {
        if (index < 0)
            return;
        m_values.pageFormat = static_cast<PdfFormat>(page->itemData(index).toInt());
        onAnyChange();
    });
    col->addWidget(page);
    QLabel* hint = propsNote({}, body);
    auto* checks = new PrintFormatChecks(PrintFormatChecks::Section::pdf, body);
    col->addWidget(hint);
    col->addWidget(checks);
    auto* custom = new QWidget(body);
    custom->setObjectName(QStringLiteral("bookPropsCustomSize"));
    auto* cr = new QHBoxLayout(custom);
    cr->setContentsMargins(0, 0, 0, 0);
    // Width and height accept digits only, so a custom page is given in whole millimetres. Both
    // are kept as text, which lets a field be empty while it is being edited.
    cr->addWidget(labelled(l.bookPropsWidthMm(), lineField(m_values.customW, l.bookPropsWidthMm(), l.bookPropsWidthHint(), custom, true), {}, custom));
    cr->addWidget(labelled(l.bookPropsHeightMm(), lineField(m_values.customH, l.bookPropsHeightMm(), l.bookPropsHeightHint(), custom, true), {}, custom));
    col->addWidget(custom);
    auto* bleed = new QCheckBox(l.bookPropsBleedMargin(), body);
    connect(bleed, &QCheckBox::toggled, this, [this](bool on) {
        if (m_refreshing)
            return;
        m_values.bleedActive = on;
        onAnyChange();
    });
    auto* bleedRow = new QHBoxLayout;
    bleedRow->addWidget(bleed);
    bleedRow->addWidget(new PrintMarginHelpButton(body, m_deps.prefs));
    bleedRow->addStretch(1);
    col->addLayout(bleedRow);
    col->addWidget(propsNote(l.bookPropsBleedMarginHint(), body));
    auto* steppers = new QWidget(body);
    steppers->setObjectName(QStringLiteral("bookPropsBleedSteppers"));
    auto* sc = new QVBoxLayout(steppers);
    sc->setContentsMargins(0, 0, 0, 0);
    // The row reports a press and does not decide about the value: the form stores it, and the
    // refresh hands it back through setValue(). `target` is captured by reference and must be a
    // member of m_values.
    auto stepper = [this, steppers, sc](double& target, const QString& label, const QString& name) {
        auto* row = new MmStepper(label, steppers);
        row->setObjectName(name);
        connect(row, &MmStepper::valueChanged, this, [this, &target](double mm) {
            target = mm;
            onAnyChange();
        });
        m_syncs.push_back([row, &target] { row->setValue(target); });
        sc->addWidget(row);
    };
    stepper(m_values.bleedMm, l.bookPropsBleedInterior(), QStringLiteral("bookPropsBleedInterior"));
    stepper(m_values.coverBleedMm, l.bookPropsBleedCover(), QStringLiteral("bookPropsBleedCover"));
    col->addWidget(steppers);
    // Brings the whole card into step. The labels of all page formats are rewritten each time
    // because size and print suffix are worked out from the current values, such as the width and
    // height typed for the custom format.
    m_syncs.push_back([this, page, hint, checks, custom, bleed, steppers] {
        const AppLocalizations& t = uiTexts(this);
        const QSignalBlocker block(page);
        for (int i = 0; i < page->count(); ++i) {
            const auto f = static_cast<PdfFormat>(page->itemData(i).toInt());
            page->setItemText(i, bookprops::pageFormatLabelWithSize(f, m_values, t)
                                     + bookprops::printReadySuffix(f, m_values, t));
        }
        // Selected by the stored value through the item data. The blocker above covers both the
        // renaming and this selection.
        page->setCurrentIndex(page->findData(static_cast<int>(m_values.pageFormat)));
        const bool ready = isLuluReady(m_values.pageFormat);
        hint->setText(ready ? t.bookPropsPrintReadyHint() : t.bookPropsNotPrintReadyHint());
        propsColor(hint, ready ? uicolor::muted(this) : uicolor::primary(this));
        checks->setValues(m_values, m_coverRatio);
        // The size fields are hidden for the fixed formats, but their text stays in m_values and
        // is there again when the custom format is chosen.
        custom->setVisible(m_values.pageFormat == PdfFormat::custom);
        {
            const QSignalBlocker blockBleed(bleed);
            bleed->setChecked(m_values.bleedActive);
        }
        // Switching the bleed off hides the steppers without resetting the two margins, so
        // switching it on again brings the earlier numbers back.
        steppers->setVisible(m_values.bleedActive);
    });
    return body;
}

QWidget* ProjectSettingsScreen::buildPublisher()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->addWidget(propsNote(l.bookPropsPublisherIntro(), body));
    auto* listed = new QCheckBox(l.bookPropsPublisherListed(), body);
    connect(listed, &QCheckBox::toggled, this, [this](bool on) {
        if (m_refreshing)
            return;
        m_values.listedInPublisher = on;
        onAnyChange();
    });
    col->addWidget(listed);
    col->addWidget(propsNote(l.bookPropsPublisherListedHint(), body));
    auto* fields = new QWidget(body);
    auto* fc = new QVBoxLayout(fields);
    fc->setContentsMargins(0, 0, 0, 0);
    auto* format = new QComboBox(fields);
    format->setEditable(true);
    // The suggestions are gathered from the projects in the list once, when the card is built.
    // Without a project list there are none, and the format can still be typed since the box is
    // editable.
    std::vector<Project> books;
    if (m_deps.projectList) {
        for (const ProjectSummary& s : m_deps.projectList->projects())
            books.push_back(s.project);
    }
    format->addItems(bookprops::knownPublisherFormats(books));
    // Filling an empty combo box selects its first entry, so the stored format must be set
    // afterwards. The signal is connected later still; otherwise the first suggestion would
    // overwrite m_values.publisherFormat.
    format->setCurrentText(m_values.publisherFormat);
    format->lineEdit()->setPlaceholderText(l.bookPropsPublisherFormatHint());
    connect(format, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_refreshing)
            return;
        m_values.publisherFormat = text;
        onAnyChange();
    });
    fc->addWidget(labelled(l.bookPropsPublisherFormat(), format, {}, fields));
    fc->addWidget(labelled(l.bookPropsPublisherYear(),
                           lineField(m_values.publisherYear, l.bookPropsPublisherYear(), {}, fields, true), {}, fields));
    col->addWidget(fields);
    auto* page = new QCheckBox(l.bookPropsPublisherShowPage(), body);
    connect(page, &QCheckBox::toggled, this, [this](bool on) {
        if (m_refreshing)
            return;
        m_values.showPublisherPage = on;
        onAnyChange();
    });
    col->addWidget(page);
    col->addWidget(propsNote(l.bookPropsPublisherShowPageHint(), body));
    // Both boxes are blocked while their state is set. Format and year are shown for listed books
    // only, but their values are kept while the fields are hidden.
    m_syncs.push_back([this, listed, page, fields] {
        const QSignalBlocker a(listed);
        const QSignalBlocker b(page);
        listed->setChecked(m_values.listedInPublisher);
        page->setChecked(m_values.showPublisherPage);
        fields->setVisible(m_values.listedInPublisher);
    });
    if (offered(m_deps, Offer::publisherProgramme)) {
        auto* manage = new QPushButton(l.bookPropsPublisherManage(), body);
        manage->setObjectName(QStringLiteral("bookPropsPublisherManage"));
        connect(manage, &QPushButton::clicked, this, [this] {
            // The format chosen in the form, saved or not.
            const PageSizeMm size = bookprops::pageSize(m_values);
            // Passes the page's width ÷ height: 148 × 210 mm gives about 0.70. A height of zero,
            // possible while a custom size is incomplete, would make the division meaningless, so
            // a square ratio of 1.0 is used.
            m_deps.host->showPublisherProgramme(this, size.height > 0 ? size.width / size.height : 1.0);
        });
        col->addWidget(manage, 0, Qt::AlignLeft);
    }
    return body;
}

QWidget* ProjectSettingsScreen::buildExtent()
{
    const AppLocalizations& l = uiTexts(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    // The limits in this card are digit-only fields kept as text, so an empty field stays distinct
    // from a typed 0.
    col->addWidget(labelled(l.bookPropsMaxPages(),
                            lineField(m_values.maxPages, l.bookPropsMaxPages(), l.bookPropsMaxPagesHint(), body, true),
                            {}, body));
    auto* words = new QHBoxLayout;
    words->addWidget(labelled(l.bookPropsWordsMin(), lineField(m_values.minWords, l.bookPropsWordsMin(), {}, body, true), {}, body));
    words->addWidget(labelled(l.bookPropsWordsMax(), lineField(m_values.maxWords, l.bookPropsWordsMax(), {}, body, true), {}, body));
    col->addLayout(words);
    return body;
}

// ---------------------------------------------------------------- behaviour

void ProjectSettingsScreen::onAnyChange()
{
    // A widget that signals a change while refresh() is setting it ends up here. Without this test
    // refresh() would call itself.
    if (!m_refreshing)
        refresh();
}

// The one place that brings the screen into line with m_values, the book and the settings. It may
// be called at any time after the frame is built and changes no working value itself.
void ProjectSettingsScreen::refresh()
{
    // After close() the form may still exist for a while and receive signals from the book, the
    // cloud or the settings; those are ignored.
    if (m_closed)
        return;
    // The handlers that also fire for changes made by code test this flag. A sync callback must
    // not register another one, because growing m_syncs could move the list while the loop is
    // walking it.
    m_refreshing = true;
    for (auto& sync : m_syncs)
        sync();
    m_refreshing = false;
    for (std::size_t i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setSummary(m_summaries[i]());
    const bool readOnly = isReadOnly();
    m_banner->setVisible(readOnly);
    // Read-only: the values stay visible, but no field takes input and no card folds.
    m_sections->setEnabled(!readOnly);
    m_save->setVisible(!readOnly);
    // isDirty() is asked on every refresh, so the button becomes active with the first real
    // difference and inactive again when the old value is restored.
    m_save->setEnabled(!readOnly && isDirty());
    updateTitle();
}

void ProjectSettingsScreen::updateTitle()
{
    const AppLocalizations& l = uiTexts(this);
    const QString bookTitle = m_values.title.trimmed(); // follows every keystroke
    // A title of spaces counts as none; the screen title then stands alone. It is escaped because
    // the label renders rich text.
    if (bookTitle.isEmpty()) {
        m_title->setText(l.bookPropsScreenTitle().toHtmlEscaped());
        m_subTitle->hide();
        return;
    }
    // From a width of 600 the book title follows the screen title on the same line; below that it
    // moves to the second label.
    if (width() >= 600) {
        // What is left for the book title: the label's width less the screen title, the separator
        // and 8 pixels of slack. With a label of 500 and a prefix of 180 that is 312. The lower
        // limit of 0 covers a label that is still narrower than the prefix.
        const int room = std::max(0, m_title->width() - m_title->fontMetrics().horizontalAdvance(l.bookPropsScreenTitle() + QStringLiteral("  ·  ")) - 8);
        // Shortened before it is escaped: the width is measured on the visible characters, and a
        // cut after escaping could split an escaped character.
        const QString elided = m_title->fontMetrics().elidedText(bookTitle, Qt::ElideRight, room);
        // Non-breaking spaces: rich text would fold the separator's double spaces.
        m_title->setText(QStringLiteral("%1<span style=\"font-weight:normal; color:%2\">&nbsp;&nbsp;·&nbsp;&nbsp;%3</span>")
                             .arg(l.bookPropsScreenTitle().toHtmlEscaped(),
                                  uicolor::withAlpha(uicolor::text(this), 0.7).name(QColor::HexArgb),
                                  elided.toHtmlEscaped()));
        m_subTitle->hide();
    } else {
        m_title->setText(l.bookPropsScreenTitle().toHtmlEscaped());
        // At least 40 pixels are assumed, so that something of the title appears even before the
        // layout has given the label its width.
        m_subTitle->setText(m_subTitle->fontMetrics().elidedText(bookTitle, Qt::ElideRight, std::max(40, m_title->width())));
        m_subTitle->show();
    }
}

// The title has to be laid out again because both the choice between one and two lines and the
// shortening depend on the width.
void ProjectSettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTitle();
}

void ProjectSettingsScreen::close()
{
    if (m_closed)
        return;
    // Set before the signal is sent, so a receiver that calls close() again returns at once and
    // `closed` is sent a single time.
    m_closed = true;
    emit closed();
    // The form can also be shown outside a modal screen; then there is nothing to finish and the
    // signal alone tells the owner.
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish();
}

// Gives the title as it is displayed, without markup and with ordinary spaces. A book title that
// was shortened to fit is returned in its shortened form. The second line is added after a line
// break when it is in use.
QString ProjectSettingsScreen::titleText() const
{
    QTextDocument doc;
    doc.setHtml(m_title->text());
    QString text = doc.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
    // isVisibleTo() asks whether the label would show if the form were on screen, so the result is
    // also right before the form is shown.
    if (m_subTitle->isVisibleTo(this))
        text += QLatin1Char('\n') + m_subTitle->text();
    return text;
}

void ProjectSettingsScreen::save()
{
    saveThen({});
}

// Writes the details and then the voice, one after the other, and closes the form once both have
// succeeded. `saved` runs last, after closing, and is skipped when a write fails. On failure the
// form stays open with its values, so the user can try again.
void ProjectSettingsScreen::saveThen(std::function<void()> saved)
{
    if (!m_deps.writes)
        return;
    // The book refuses the writes when locked; say so instead of reporting a save.
    if (m_deps.book && m_deps.book->saving().isLocked()) {
        showSnack(this, uiTexts(this).bookPropsLockedNoSave(), SnackKind::error);
        return;
    }
    if (m_deps.cloud && m_deps.cloud->isLektoratSession()) {
        showSnack(this, uiTexts(this).bookPropsReviewNoSave(), SnackKind::error);
        return;
    }
    // Everything the continuations need is copied here. The voice is the one at the time of the
    // press, just like the update built from m_values, and the shared pointer keeps the writes
    // alive until the second one has been started.
    QPointer<ProjectSettingsScreen> self(this);
    const QString voice = m_values.ttsVoice;
    std::shared_ptr<BookPropertiesWrites> writes = m_deps.writes;
    // The window is remembered because the confirmation appears after the form has closed and
    // should be shown on something that remains.
    QPointer<QWidget> host = window();
    auto finish = [self, host, saved] {
        if (!self)
            return;
        // Fetched before close(), while the form is certainly there to ask for its texts.
        const QString message = uiTexts(self).bookPropsSaved();
        // If the form is itself the top-level window, or the window is gone, the form serves as
        // the place for the message.
        QWidget* target = host && host.data() != self.data() ? host.data() : static_cast<QWidget*>(self.data());
        self->close();
        showSnack(target, message, SnackKind::info);
        if (saved)
            saved();
    };
    // Continuations run on the application object: the form may be gone by then.
    writes->updateDetails(bookprops::toUpdate(m_values)).then(qApp, [self, voice, writes, finish](QFuture<void> f) {
        try {
            // The future is already finished here; the call serves to rethrow the error of a
            // failed write. The voice is not written in that case.
            f.waitForFinished();
        } catch (...) {
            if (self)
                showErrorSnackBar(self, std::current_exception());
            return;
        }
        if (!self)
            return;
        writes->setTtsVoice(voice).then(qApp, [self, finish](QFuture<void> v) {
            try {
                v.waitForFinished();
            } catch (...) {
                if (self)
                    showErrorSnackBar(self, std::current_exception());
                return;
            }
            finish();
        });
    });
}

void ProjectSettingsScreen::openStoryAssistant()
{
    if (!offered(m_deps, Offer::storyAssistant))
        return;
    QPointer<ProjectSettingsScreen> self(this);
    // Held by a shared pointer so that the host is still there when `launch` runs after a save
    // that closed the form.
    std::shared_ptr<BookPropertiesHost> host = m_deps.host;
    const auto open = [host] { return host->openStoryAssistant(); };
    QPointer<BookEditorProvider> book = m_deps.book;
    // The editor opens the assistant, so a save that closes the form does not take it along.
    auto launch = [self, open, book] {
        open().then(qApp, [self, book](QFuture<void>) {
            // After a save the form is closed and needs no update. If nothing had to be saved it
            // is still open, and the story that the assistant left in the book is taken into the
            // working values; the other fields keep theirs.
            if (!self || self->m_closed || !book)
                return;
            self->m_values.sourceStory = book->project().sourceStory;
            self->onAnyChange();
        });
    };
    // Unsaved input is stored first, because saving is what brings the form's story into the book.
    // If that save is refused or fails, the assistant is not opened.
    if (isDirty())
        saveThen(launch);
    else
        launch();
}

void ProjectSettingsScreen::pickStyle()
{
    const QString current = m_values.style.trimmed();
    QPointer<ProjectSettingsScreen> self(this);
    // An empty answer means that the dialog was cancelled, and the style stays. A chosen one
    // replaces the whole text, not just a part of it.
    onAnswered(m_deps.dialogs->pickStyle(this, current), this, [self](std::optional<QString> chosen) {
        if (!self || !chosen)
            return;
        self->m_values.style = *chosen;
        self->onAnyChange();
        // This has to come after onAnyChange(): the refresh puts the new text into the field and
        // with it resets the cursor. Now the cursor goes to the end, ready for additions.
        if (self->m_styleEdit) {
            self->m_styleEdit->moveCursor(QTextCursor::End);
            self->m_styleEdit->setFocus();
        }
    });
}

void ProjectSettingsScreen::printSourceStory()
{
    // The host comes first when it offers this. Both ways get the story from the form, so unsaved
    // changes are part of the printout.
    if (offered(m_deps, Offer::sourceStoryPdf))
        return m_deps.host->printSourceStory(this, m_values.sourceStory);
    // The form on its own previews without the program's print services;
    // the editor hands the program's through its route.
    if (m_deps.book)
        openSourceStoryPdf(this, *m_deps.book, m_values.sourceStory, PdfPreviewDeps{});
}

void ProjectSettingsScreen::generateSummary()
{
    // One run at a time: a second press or a retry during a running request does nothing.
    if (m_generating || !offered(m_deps, Offer::summary))
        return;
    m_generating = true;
    // Shows the running state on the button and disables it before the request starts. The flag
    // does not go through onAnyChange() because no working value has changed.
    refresh();
    QPointer<ProjectSettingsScreen> self(this);
    m_deps.host->summarize(m_values.language, m_values.sourceStory.trimmed(), m_values.title.trimmed())
        .then(qApp, [self](QFuture<QString> f) {
            if (!self)
                return;
            // Reset before either outcome is handled, so the refresh enables the button again and
            // a retry from the error message passes the check at the top.
            self->m_generating = false;
            try {
                // result() rethrows a failed request before anything is assigned. The old summary
                // therefore stays, and the success message is skipped.
                self->m_values.summary = f.result().trimmed();
                self->refresh();
                showSnack(self, uiTexts(self).bookPropsSummaryDone());
            } catch (...) {
                self->refresh();
                // The message offers a retry that may be pressed much later, so the pointer to the
                // form is tested once more at that moment. The retry then uses the story and title
                // as they are at that time.
                showErrorSnackBar(self, std::current_exception(), [self] {
                    if (self)
                        self->generateSummary();
                });
            }
        });
}

void ProjectSettingsScreen::pickPublishDate()
{
    const QDate today = QDate::currentDate();
    const auto [first, last] = bookprops::publishDateRange(today);
    // The calendar opens on the date already set, or on today when there is none.
    const QDate initial = m_values.publishedAt ? m_values.publishedAt->toQDateTime().date() : today;
    QPointer<ProjectSettingsScreen> self(this);
    onAnswered(m_deps.dialogs->pickDate(this, initial, first, last), this, [self](std::optional<QDate> picked) {
        // A cancelled dialog leaves the date alone; removing it is the task of the clear button in
        // the data card.
        if (!self || !picked || !picked->isValid())
            return;
        self->m_values.publishedAt = DateTime::local(picked->year(), picked->month(), picked->day());
        self->onAnyChange();
    });
}

void ProjectSettingsScreen::pickIsbnFromPool()
{
    // A missing pool and a pool without free numbers are treated alike: the user is told that none
    // is free, and no empty dialog appears. From here on m_deps.isbnPool is known to be set.
    const std::vector<IsbnPoolData> free = m_deps.isbnPool ? m_deps.isbnPool->free() : std::vector<IsbnPoolData>{};
    if (free.empty()) {
        showSnack(this, uiTexts(this).bookPropsNoFreeIsbn());
        return;
    }
    // Built in the order of `free`, since the dialog answers with a position. An entry with a note
    // is shown as number, "·" and note.
    QStringList entries;
    for (const IsbnPoolData& e : free)
        entries << (e.note.trimmed().isEmpty() ? e.isbn : e.isbn + QStringLiteral("  ·  ") + e.note);
    QPointer<ProjectSettingsScreen> self(this);
    // The list is captured by value, so the position refers to the numbers the user was shown even
    // if the pool changes while the dialog is open.
    onAnswered(m_deps.dialogs->pickIsbn(this, entries), this, [self, free](std::optional<int> index) {
        // The dialogs can be supplied from outside, so the position is checked before it is used
        // as an index.
        if (!self || !index || *index < 0 || *index >= static_cast<int>(free.size()))
            return;
        const IsbnPoolData entry = free[static_cast<std::size_t>(*index)];
        self->m_values.isbn = entry.isbn;
        self->onAnyChange();
        // Without a book there is nothing to assign the number to; it is then just a value in the
        // form.
        if (!self->m_deps.book)
            return;
        // The pool records the number at once, under the book's stored title; the
        // book's own ISBN changes only with "Speichern".
        const Project& book = self->m_deps.book->project();
        self->m_deps.isbnPool->assign(entry, book.id, book.title).then(qApp, [self](QFuture<void> f) {
            // A failed assignment is reported, but the number stays in the ISBN field.
            try {
                f.waitForFinished();
            } catch (...) {
                if (self)
                    showErrorSnackBar(self, std::current_exception());
            }
        });
    });
}

// An empty ratio means that the cover's proportions are not known. The refresh passes the new
// value to the print hints of the format and PDF cards.
void ProjectSettingsScreen::setCoverRatio(std::optional<double> ratio)
{
    m_coverRatio = ratio;
    refresh();
}

void showProjectSettingsScreen(QWidget* window, ProjectSettingsDeps deps)
{
    // Taken out before `deps` is moved into the form, because the modal screen needs the same
    // prefs afterwards.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new ProjectSettingsScreen(std::move(deps));
    openModalScreen(window, screen, QStringLiteral("bookProps"), prefs, nullptr, {}, 820, 900);
}

#include "moc_project_settings_screen.cpp"
