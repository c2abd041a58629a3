/*
 * Lets the user generate, edit, copy, save and export a marketing kit for a book. Everything shown
 * derives from one kit value and a few flags: edits replace the kit through setKit, refresh()
 * brings the existing widgets in line with the flags, and rebuildSections() recreates the section
 * widgets when their content changed from outside a text field. Generation, saving and PDF
 * building run as futures awaited in small coroutines, which report back through callbacks only
 * while the screen lives. A whole-kit run and a single-section run exclude each other, so that an
 * answer is not written into a kit it was not made for.
 */
#include "screens/marketing_kit/marketing_kit_screen.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "screens/marketing_kit/marketing_rules.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_screen.h"
#include "widgets/screen_title_bar.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "widgets/text_fields.h"
#include "utils/user_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Maps a section key to its translated heading; an unknown key gives an empty string.
QString sectionTitle(const AppLocalizations& t, const QString& key)
{
    const QHash<QString, QString> titles = {
        {QStringLiteral("tagline"), t.mktKitSecTagline()},       {QStringLiteral("blurbs"), t.mktKitSecBlurbs()},
        {QStringLiteral("usps"), t.mktKitSecUsps()},             {QStringLiteral("social"), t.mktKitSecSocial()},
        {QStringLiteral("authorBio"), t.mktKitSecAuthorBio()},   {QStringLiteral("pressText"), t.mktKitSecPress()},
        {QStringLiteral("videoScript"), t.mktKitSecVideo()},     {QStringLiteral("keywords"), t.mktKitSecKeywords()},
        {QStringLiteral("categories"), t.mktKitSecCategories()}};
    return titles.value(key);
}

QToolButton* iconButton(const QString& icon, const QString& tip, QWidget* parent)
{
    // The icon is drawn once in the parent's text colour, so a button whose state changes gets a
    // new icon in refresh().
    auto* b = new QToolButton(parent);
    b->setIcon(materialicons::icon(icon, uicolor::text(parent), 18));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

/// Opens the item editor; `edited` gets its text unless it was cancelled or
/// left empty, and only while `parent` lives.
void editItem(QWidget* parent, const QString& title, const QString& text, std::function<void(QString)> edited)
{
    const AppLocalizations& t = uiTexts(parent);
    // The dialog lives on the heap because open() returns at once, while the user is still typing;
    // WA_DeleteOnClose frees it afterwards.
    auto* dialogPtr = new QDialog(parent);
    dialogPtr->setAttribute(Qt::WA_DeleteOnClose);
    QDialog& dialog = *dialogPtr;
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    auto* field = new QPlainTextEdit(text, &dialog);
    field->setMinimumWidth(460);
    column->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(t.mktKitCancel(), &dialog);
    auto* apply = new QPushButton(t.mktKitApply(), &dialog);
    row->addWidget(cancel);
    row->addWidget(apply);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, &dialog, &QDialog::accept);
    // With parent as the context, the connection ends when the parent is destroyed, so the
    // callback cannot reach a dead screen. The field can still be read here, since deletion on
    // close is deferred to the event loop.
    QObject::connect(&dialog, &QDialog::finished, parent, [field, edited = std::move(edited)](int code) {
        const QString result = field->toPlainText().trimmed();
        if (code == QDialog::Accepted && !result.isEmpty())
            edited(result);
    });
    dialog.open();
}

void writeTextFile(const QString& path, const QByteArray& bytes)
{
    // Turns the returned failure text into an exception, so that the exporters handle write errors
    // in the same catch block as everything else.
    if (const std::optional<QString> failure = writeFileSafely(path, bytes))
        throw UserError(*failure);
}

} // namespace

MarketingKitScreen::MarketingKitScreen(MarketingKitDeps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("marketingKitScreen"));
    // A caller may supply its own copy function; without one the text goes to the system
    // clipboard.
    if (!m_deps.copyText)
        m_deps.copyText = [](const QString& text) { QApplication::clipboard()->setText(text); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QToolButton* closeButton = nullptr;
    QHBoxLayout* bar = screenTitleBar(this, t.mktKitTitle(), t.mktKitClose(), &closeButton);
    connect(closeButton, &QToolButton::clicked, this, [this] {
        // The screen does not close itself but asks the modal screen around it, and does nothing
        // if there is none.
        if (auto* modal = ModalScreen::of(this))
            modal->finish();
    });
    m_copyAll = iconButton(QStringLiteral("copy_all"), t.mktKitCopyAll(), this);
    m_pdf = iconButton(QStringLiteral("picture_as_pdf"), t.mktKitExportPdf(), this);
    m_markdown = iconButton(QStringLiteral("download"), t.mktKitExportText(), this);
    m_save = iconButton(QStringLiteral("save"), t.mktKitSaveUnsaved(), this);
    for (QToolButton* b : {m_copyAll, m_pdf, m_markdown, m_save})
        bar->addWidget(b);
    connect(m_copyAll, &QToolButton::clicked, this, &MarketingKitScreen::copyAll);
    connect(m_pdf, &QToolButton::clicked, this, &MarketingKitScreen::exportPdf);
    connect(m_markdown, &QToolButton::clicked, this, &MarketingKitScreen::exportMarkdown);
    connect(m_save, &QToolButton::clicked, this, &MarketingKitScreen::save);
    outer->addLayout(bar);

    // The order in which pages are added is fixed: 0 busy, 1 error, 2 list. refresh() selects by
    // these indexes and bodyState() names them, so a new page must be added in all three places.
    m_stack = new QStackedWidget(this);
    // Busy view.
    auto* busy = new QWidget(m_stack);
    auto* busyColumn = new QVBoxLayout(busy);
    busyColumn->addStretch(1);
    auto* bar2 = new QProgressBar(busy);
    // An empty range makes the bar run without a percentage, as no progress is reported during
    // generation.
    bar2->setRange(0, 0);
    bar2->setFixedWidth(220);
    bar2->setMinimumHeight(8);
    busyColumn->addWidget(bar2, 0, Qt::AlignHCenter);
    busyColumn->addSpacing(12);
    busyColumn->addWidget(new QLabel(t.mktKitBusy(), busy), 0, Qt::AlignHCenter);
    busyColumn->addStretch(1);
    m_stack->addWidget(busy);
    // Error view.
    auto* error = new QWidget(m_stack);
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->addStretch(1);
    auto* errorIcon = new QLabel(error);
    errorIcon->setPixmap(materialicons::pixmap(QStringLiteral("error_outline"), uicolor::error(this), 44));
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorLabel = new QLabel(error);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorLabel);
    auto* retry = new QPushButton(materialicons::icon(QStringLiteral("refresh"), uicolor::text(this), 18),
                                  t.mktKitRetry(), error);
    // Retry is a plain new run: generate() clears the error flag and reads the options again.
    connect(retry, &QPushButton::clicked, this, &MarketingKitScreen::generate);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_stack->addWidget(error);
    // The list: options card, then the sections or the start hint.
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(16, 16, 16, 16);
    auto* card = new QFrame(list);
    card->setFrameShape(QFrame::StyledPanel);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 10, 14, 12);
    auto* options = new QWidget(card);
    auto* flow = new FlowLayout(options, 14);
    // Keeps a label and its box together in one cell, so that the flow layout cannot wrap between
    // them.
    auto addBox = [&](const QString& label, QComboBox* box) {
        auto* cell = new QWidget(options);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(label + QStringLiteral(": "), cell));
        row->addWidget(box);
        flow->addWidget(cell);
    };
    m_platform = new QComboBox(options);
    // The enum name is stored as item data and request() reads it back, so the visible labels can
    // be translated or reordered freely.
    for (MarketingPlatform p : {MarketingPlatform::general, MarketingPlatform::instagram, MarketingPlatform::facebook,
                                MarketingPlatform::tiktok, MarketingPlatform::pinterest})
        m_platform->addItem(label(p), enumName(p));
    m_tone = new QComboBox(options);
    for (MarketingTone tone : {MarketingTone::playful, MarketingTone::warm, MarketingTone::exciting, MarketingTone::serious})
        m_tone->addItem(label(tone), enumName(tone));
    // Index 1 is the warm tone in the list above; reordering that list changes the default.
    m_tone->setCurrentIndex(1);
    m_language = new QComboBox(options);
    // The order matters here too: index 1 is selected further down for a book in English.
    m_language->addItem(t.mktKitLanguageGerman(), QStringLiteral("de"));
    m_language->addItem(t.mktKitLanguageEnglish(), QStringLiteral("en"));
    addBox(t.mktKitPlatform(), m_platform);
    addBox(t.mktKitTone(), m_tone);
    addBox(t.mktKitLanguage(), m_language);
    m_kdp = new QCheckBox(t.mktKitKdp(), options);
    flow->addWidget(m_kdp);
    cardColumn->addWidget(options);
    cardColumn->addSpacing(8);
    m_generate = new QPushButton(materialicons::icon(QStringLiteral("auto_awesome"), uicolor::text(this), 18),
                                 t.mktKitCreate(), card);
    connect(m_generate, &QPushButton::clicked, this, &MarketingKitScreen::generate);
    cardColumn->addWidget(m_generate, 0, Qt::AlignLeft);
    listColumn->addWidget(card);
    listColumn->addSpacing(12);
    m_hint = new QLabel(t.mktKitHint(), list);
    static_cast<QLabel*>(m_hint)->setWordWrap(true);
    static_cast<QLabel*>(m_hint)->setAlignment(Qt::AlignCenter);
    m_hint->setContentsMargins(0, 32, 0, 0);
    listColumn->addWidget(m_hint);
    m_sectionsHost = new QWidget(list);
    m_sections = new QVBoxLayout(m_sectionsHost);
    m_sections->setContentsMargins(0, 0, 0, 0);
    listColumn->addWidget(m_sectionsHost);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    m_stack->addWidget(scroll);
    // Centred, at most 780 wide, filling the width below that.
    auto* centre = new QHBoxLayout;
    m_stack->setMaximumWidth(780);
    centre->addStretch(0);
    centre->addWidget(m_stack, 1);
    centre->addStretch(0);
    outer->addLayout(centre, 1);

    if (m_deps.book) {
        const Project& book = m_deps.book->project();
        if (book.language == QLatin1String("en"))
            m_language->setCurrentIndex(1);
        // A stored kit is assigned directly and not through setKit(), because loading it must not
        // mark it as unsaved.
        const MarketingKit stored = MarketingKit::decode(book.marketingKit);
        if (!stored.isEmpty()) {
            m_kit = stored;
            m_shown = true;
        }
    }
    // Sections are built even without a kit; refresh() then hides their host and shows the hint.
    // It has to come second, as it also updates the regenerate buttons created by the rebuild.
    rebuildSections();
    refresh();
}

QString MarketingKitScreen::bodyState() const
{
    // Must match the order in which the constructor adds the pages to the stack.
    static const char* names[] = {"busy", "error", "list"};
    return QString::fromLatin1(names[m_stack->currentIndex()]);
}

// Collects the book's data and the chosen options into one value at the moment of the call, so
// later changes to the boxes do not affect a run already started. Without a book the fields about
// it keep their defaults.
MarketingKitDeps::Request MarketingKitScreen::request() const
{
    MarketingKitDeps::Request r;
    if (m_deps.book) {
        const Project& book = m_deps.book->project();
        r.title = book.title;
        r.subtitle = book.subtitle;
        r.author = book.author;
        r.summary = book.summary;
        r.story = book.sourceStory;
        QStringList names;
        for (const Character& c : m_deps.book->characters())
            names << c.name;
        r.characters = names.join(QStringLiteral(", "));
        // Hidden scenes do not count as pages: 12 scenes with 2 hidden give 10. With no visible
        // scene the scope stays empty instead of naming zero pages.
        int pages = 0;
        for (const Scene& s : m_deps.book->scenes())
            pages += s.hidden ? 0 : 1;
        r.scope = pages > 0 ? uiTexts(this).marketingPages(pages) : QString();
    }
    r.kdp = m_kdp->isChecked();
    // Every choice other than "en" is treated as German.
    r.language = m_language->currentData().toString() == QLatin1String("en") ? BookLanguage::en : BookLanguage::de;
    r.platform = enumFromName<MarketingPlatform>(m_platform->currentData().toString());
    r.tone = enumFromName<MarketingTone>(m_tone->currentData().toString());
    return r;
}

// Derives the visible state from the flags and can be called at any time. It changes existing
// widgets only, so it does not disturb a field being typed in; changed section content needs
// rebuildSections() first.
void MarketingKitScreen::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    // Both parts are needed: m_shown is set as soon as a run starts, when there may be no kit yet.
    const bool withKit = m_shown && !m_kit.isEmpty();
    // Busy takes precedence over an error, and an error over the list.
    m_stack->setCurrentIndex(m_busy ? 0 : m_hasError ? 1 : 2);
    m_errorLabel->setText(m_error);
    for (QToolButton* b : {m_copyAll, m_pdf, m_markdown, m_save})
        b->setVisible(withKit);
    m_save->setEnabled(m_unsaved);
    m_save->setIcon(materialicons::icon(m_unsaved ? QStringLiteral("save") : QStringLiteral("check"),
                                        uicolor::text(this), 18));
    m_save->setToolTip(m_unsaved ? t.mktKitSaveUnsaved() : t.mktKitSaved());
    m_generate->setText(withKit ? t.mktKitRecreate() : t.mktKitCreate());
    // A section's late answer would land in a new kit: no whole-kit run meanwhile.
    m_generate->setEnabled(!m_regenerating);
    m_hint->setVisible(!withKit);
    m_sectionsHost->setVisible(withKit);
    // While one section is being rewritten all refresh buttons are locked, and only the one whose
    // key is running shows the hourglass. With no run the optional is empty and equals no key.
    for (auto it = m_regenerateButtons.begin(); it != m_regenerateButtons.end(); ++it) {
        it.value()->setEnabled(!m_regenerating);
        it.value()->setIcon(materialicons::icon(m_regenerating == it.key() ? QStringLiteral("hourglass_top")
                                                                           : QStringLiteral("refresh"),
                                                uicolor::text(this), 18));
    }
}

// Replaces the kit and marks it unsaved but redraws nothing; the caller decides whether a refresh
// is enough or the sections must be rebuilt.
void MarketingKitScreen::setKit(const MarketingKit& kit)
{
    m_kit = kit;
    m_unsaved = true;
}

void MarketingKitScreen::rebuildSections()
{
    // The map holds plain pointers to buttons inside the sections, so it is emptied before they
    // go; makeSection() fills it again.
    m_regenerateButtons.clear();
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        // The layout item does not own its widget, so both are released separately.
        delete item;
    }
    for (const marketing::Section& s : marketing::sections())
        m_sections->addWidget(makeSection(QString::fromLatin1(s.key)));
}

// Builds one section from the current kit: a header with its buttons, then an edit field, chips or
// cards depending on the section's kind. The widgets hold copies of the content, so a list change
// has to go through setItems(), which builds them anew.
QWidget* MarketingKitScreen::makeSection(const QString& key)
{
    const AppLocalizations& t = uiTexts(this);
    const auto& all = marketing::sections();
    // The result is dereferenced without a check, so the key must come from marketing::sections(),
    // as it does in rebuildSections().
    const marketing::Section& section =
        *std::find_if(all.begin(), all.end(), [&](const marketing::Section& s) { return key == QLatin1String(s.key); });
    auto* box = new QWidget(m_sectionsHost);
    box->setObjectName(QStringLiteral("section-") + key);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 18, 0, 6);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(box);
    icon->setPixmap(materialicons::pixmap(QString::fromLatin1(section.icon), uicolor::primary(this), 18));
    header->addWidget(icon);
    auto* title = new QLabel(sectionTitle(t, key), box);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::primary(this).name()));
    header->addWidget(title, 1);
    const QString copyText = marketing::copyText(m_kit, key);
    if (!copyText.isEmpty()) {
        QToolButton* copyButton = iconButton(QStringLiteral("copy_all"), t.mktKitCopyAll(), box);
        // The text is worked out again on the click, so that it includes what was typed since the
        // section was built.
        connect(copyButton, &QToolButton::clicked, this, [this, key] { copy(marketing::copyText(m_kit, key)); });
        header->addWidget(copyButton);
    }
    QToolButton* again = iconButton(QStringLiteral("refresh"), t.mktKitRegenerate(), box);
    connect(again, &QToolButton::clicked, this, [this, key] { regenerate(key); });
    // Registered so that refresh() can lock the button and swap its icon.
    m_regenerateButtons.insert(key, again);
    header->addWidget(again);
    column->addLayout(header);

    if (section.kind == marketing::SectionKind::line || section.kind == marketing::SectionKind::text) {
        QWidget* field = nullptr;
        if (section.kind == marketing::SectionKind::line) {
            auto* line = new QLineEdit(marketing::textOf(m_kit, key), box);
            // textEdited fires for user input only, not when the program sets the text.
            connect(line, &QLineEdit::textEdited, this, [this, key](const QString& text) { setText(key, text); });
            field = line;
        } else {
            auto* text = new QPlainTextEdit(marketing::textOf(m_kit, key), box);
            text->setFixedHeight(multiLineFieldHeight(text, 4));
            // This widget has no signal for user edits alone. Connecting after the constructor has
            // set the text keeps the initial content from marking the kit as unsaved.
            connect(text, &QPlainTextEdit::textChanged, this,
                    [this, key, text] { setText(key, text->toPlainText()); });
            field = text;
        }
        // Re-created with every revision, so typing keeps its field in place between them.
        field->setObjectName(key + u'-' + QString::number(m_revision));
        column->addWidget(field);
        return box;
    }
    const QStringList items = marketing::itemsOf(m_kit, key);
    const QString sectionName = sectionTitle(t, key);
    if (section.kind == marketing::SectionKind::chips) {
        auto* chips = new QWidget(box);
        auto* flow = new FlowLayout(chips, 8);
        for (int i = 0; i < items.size(); ++i) {
            auto* chip = new QPushButton(materialicons::icon(QStringLiteral("close"), uicolor::text(this), 14), items[i],
                                         chips);
            // Puts the close icon after the text instead of before it.
            chip->setLayoutDirection(Qt::RightToLeft);
            // The index stays right because each list change goes through setItems(), which
            // recreates the chips with new numbers. Removing item 1 of 3, for example, makes the
            // former item 2 the new item 1. The bounds check covers a list that has become
            // shorter.
            connect(chip, &QPushButton::clicked, this, [this, key, i] {
                QStringList now = marketing::itemsOf(m_kit, key);
                if (i < now.size())
                    now.removeAt(i);
                setItems(key, now);
            });
            flow->addWidget(chip);
        }
        auto* add = new QLineEdit(chips);
        add->setPlaceholderText(t.mktKitChipAdd());
        add->setFixedWidth(180);
        // Enter adds the trimmed text and ignores a blank field. The rebuild in setItems() then
        // replaces this field with an empty one.
        connect(add, &QLineEdit::returnPressed, this, [this, key, add] {
            const QString text = add->text().trimmed();
            if (text.isEmpty())
                return;
            setItems(key, marketing::itemsOf(m_kit, key) << text);
        });
        flow->addWidget(add);
        column->addWidget(chips);
        return box;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* card = new QFrame(box);
        card->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 8, 6, 8);
        auto* text = new QLabel(items[i], card);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        const QString item = items[i];
        // Only blurbs can be taken over into the book's own details.
        if (key == QLatin1String("blurbs")) {
            QToolButton* takeOver = iconButton(QStringLiteral("menu_book"), t.mktKitTakeBlurb(), card);
            connect(takeOver, &QToolButton::clicked, this, [this, item] { applyBlurb(item); });
            row->addWidget(takeOver, 0, Qt::AlignTop);
        }
        QToolButton* edit = iconButton(QStringLiteral("edit"), t.mktKitEdit(), card);
        // The dialog starts with the text as built, but the list is read again when it is
        // accepted, since the kit may have changed while it was open. An index beyond the end then
        // changes no item.
        connect(edit, &QToolButton::clicked, this, [this, key, i, item, sectionName] {
            editItem(this, sectionName, item, [this, key, i](const QString& changed) {
                QStringList now = marketing::itemsOf(m_kit, key);
                if (i < now.size())
                    now[i] = changed;
                setItems(key, now);
            });
        });
        row->addWidget(edit, 0, Qt::AlignTop);
        QToolButton* copyItem = iconButton(QStringLiteral("content_copy"), t.mktKitCopy(), card);
        connect(copyItem, &QToolButton::clicked, this, [this, item] { copy(item); });
        row->addWidget(copyItem, 0, Qt::AlignTop);
        QToolButton* remove = iconButton(QStringLiteral("close"), t.mktKitRemove(), card);
        connect(remove, &QToolButton::clicked, this, [this, key, i] {
            QStringList now = marketing::itemsOf(m_kit, key);
            if (i < now.size())
                now.removeAt(i);
            setItems(key, now);
        });
        row->addWidget(remove, 0, Qt::AlignTop);
        column->addWidget(card);
    }
    auto* add = new QPushButton(materialicons::icon(QStringLiteral("add"), uicolor::primary(this), 18), t.mktKitAdd(),
                                box);
    add->setFlat(true);
    // The same editor, started empty, appends a new item; cancelling or leaving it blank adds
    // nothing.
    connect(add, &QPushButton::clicked, this, [this, key, sectionName] {
        editItem(this, sectionName, QString(),
                 [this, key](const QString& added) { setItems(key, marketing::itemsOf(m_kit, key) << added); });
    });
    column->addWidget(add, 0, Qt::AlignLeft);
    return box;
}

// Does not rebuild the sections, because that would replace the field under the cursor with every
// keystroke.
void MarketingKitScreen::setText(const QString& key, const QString& text)
{
    setKit(marketing::withText(m_kit, key, text));
    refresh();
}

// Rebuilds the sections, since the number of cards or chips and the indexes held by their buttons
// may have changed.
void MarketingKitScreen::setItems(const QString& key, const QStringList& items)
{
    setKit(marketing::withItems(m_kit, key, items));
    rebuildSections();
    refresh();
}

void MarketingKitScreen::copy(const QString& text)
{
    m_deps.copyText(text);
    showSnack(this, uiTexts(this).mktKitCopied(), SnackKind::success);
}

void MarketingKitScreen::copyAll()
{
    // Without a book the kit is written with an empty title.
    copy(m_kit.toMarkdown(m_deps.book ? m_deps.book->project().title : QString()));
}

namespace {

// Awaits the whole-kit future and hands done either a kit or an error text. The parameters are
// taken by value because the coroutine outlives the call that started it.
FutureTask<void> runGeneration(MarketingKitScreen* screen, QFuture<MarketingKit> running,
                               std::function<void(std::optional<MarketingKit>, QString)> done)
{
    // The screen may be closed while the future runs; the pointer turns null then and the
    // callbacks, which use the screen, are skipped.
    QPointer<MarketingKitScreen> guard(screen);
    try {
        MarketingKit kit = co_await awaitFuture(screen, running);
        if (guard)
            done(std::move(kit), {});
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard)
            done(std::nullopt, errorSnackText(std::current_exception()));
    }
}

// The same pattern for a single result of any type, with separate callbacks for success and
// failure so that a caller can undo its own state, such as the lock on the regenerate buttons.
template <class T>
FutureTask<void> runStep(QWidget* screen, QFuture<T> running, std::function<void(T)> done,
                         std::function<void(QString)> failed)
{
    QPointer<QWidget> guard(screen);
    try {
        T value = co_await awaitFuture(screen, running);
        if (guard)
            done(std::move(value));
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard)
            failed(errorSnackText(std::current_exception()));
    }
}

// For steps without a result. Their callers have no state to reset on failure, so the error is
// shown here directly.
FutureTask<void> runVoid(QWidget* screen, QFuture<void> running, std::function<void()> done)
{
    QPointer<QWidget> guard(screen);
    try {
        co_await awaitFuture(screen, running);
        if (guard)
            done();
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard)
            showSnack(guard, errorSnackText(std::current_exception()), SnackKind::error);
    }
}

} // namespace

void MarketingKitScreen::generate()
{
    // One run at a time: a second whole-kit run or one during a section's rewrite would compete
    // for the same kit.
    if (!m_deps.writer || m_busy || m_regenerating)
        return;
    m_shown = true;
    m_busy = true;
    // Cleared before refresh(), so that after a retry the error view does not come back while its
    // new result is pending.
    m_hasError = false;
    refresh();
    runGeneration(this, m_deps.writer->generate(request()), [this](std::optional<MarketingKit> kit, QString error) {
        m_busy = false;
        // A new kit replaces the old one entirely and counts as unsaved. On failure m_kit is left
        // as it was and the error view is shown over it.
        if (kit) {
            setKit(*kit);
            // Raised before the rebuild, because makeSection() puts the revision into the field
            // names.
            ++m_revision;
            rebuildSections();
        } else {
            m_hasError = true;
            m_error = error;
        }
        refresh();
    });
}

// Rewrites a single section and leaves the others as they are. Line and text sections ask the
// writer for one text, the other kinds for a list of items.
void MarketingKitScreen::regenerate(const QString& key)
{
    if (m_regenerating || m_busy)
        return;
    const auto& all = marketing::sections();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const marketing::Section& s) { return key == QLatin1String(s.key); });
    if (found == all.end())
        return;
    const MarketingKitDeps::Request r = request();
    const QString instruction = marketing::sectionInstruction(key, r.tone, r.platform, r.kdp);
    const bool isText = found->kind == marketing::SectionKind::line || found->kind == marketing::SectionKind::text;
    // Checked before m_regenerating is set; otherwise no callback would ever release the locked
    // buttons.
    if (!m_deps.writer)
        return;
    m_regenerating = key;
    refresh();
    // Releases the lock and reports the error; the section keeps its previous content.
    auto failed = [this](QString error) {
        m_regenerating.reset();
        refresh();
        showSnack(this, error, SnackKind::error);
    };
    // The lock is reset before refresh(), which reads it to enable the buttons again. The rebuild
    // shows the new content, which an existing field would not pick up by itself.
    auto finish = [this] {
        m_regenerating.reset();
        m_unsaved = true;
        ++m_revision;
        rebuildSections();
        refresh();
    };
    if (isText) {
        // key and finish are captured by value, since the locals are gone when the answer arrives.
        runStep<QString>(this, m_deps.writer->text(r, instruction), [this, key, finish](QString text) {
            // A blank answer keeps the old text. A real one is applied to the kit as it is now,
            // not as it was at the start, so edits made to other sections meanwhile are kept.
            if (!text.trimmed().isEmpty())
                m_kit = marketing::withText(m_kit, key, text.trimmed());
            finish();
        }, failed);
    } else {
        runStep<QStringList>(this, m_deps.writer->items(r, instruction), [this, key, finish](QStringList items) {
            // As with texts, an empty answer does not wipe the existing items.
            if (!items.isEmpty())
                m_kit = marketing::withItems(m_kit, key, items);
            finish();
        }, failed);
    }
}

void MarketingKitScreen::save()
{
    if (!m_deps.book)
        return;
    // The unsaved mark is removed only after the future has succeeded; after a failure the save
    // button stays available for another try.
    runVoid(this, m_deps.book->details().saveMarketingKit(m_kit.encode()), [this] {
        m_unsaved = false;
        refresh();
        showSnack(this, uiTexts(this).mktKitSavedSnack(), SnackKind::success);
    });
}

void MarketingKitScreen::applyBlurb(const QString& blurb)
{
    if (!m_deps.book)
        return;
    // Goes straight to the book's details and leaves the kit and its unsaved mark untouched.
    runVoid(this, m_deps.book->details().applyBlurb(blurb),
            [this] { showSnack(this, uiTexts(this).mktKitBlurbTaken(), SnackKind::success); });
}

void MarketingKitScreen::exportMarkdown()
{
    const AppLocalizations& t = uiTexts(this);
    if (!m_deps.files.saveFile)
        return;
    // The text is put together before the file dialog opens and holds the kit as it was at the
    // click.
    const QString markdown = m_kit.toMarkdown(m_deps.book ? m_deps.book->project().title : QString());
    const std::optional<QString> path = m_deps.files.saveFile(this, t.mktKitSaveTitle(), QStringLiteral("marketing-kit.md"),
                                                              QStringLiteral("Markdown (*.md *.txt)"));
    // No path means that no file was chosen, so the export ends without a message.
    if (!path)
        return;
    try {
        writeTextFile(*path, markdown.toUtf8());
        showSnack(this, t.mktKitFileSaved(), SnackKind::success);
    } catch (...) {
        showSnack(this, errorSnackText(std::current_exception()), SnackKind::error);
    }
}

void MarketingKitScreen::exportPdf()
{
    if (!m_deps.writer)
        return;
    // The PDF is built first and the path asked for afterwards, so a failed build is reported
    // without the user having picked a file.
    runStep<QByteArray>(
        this, m_deps.writer->buildPdf(request(), m_kit),
        [this](QByteArray bytes) {
            const AppLocalizations& t = uiTexts(this);
            if (!m_deps.files.saveFile)
                return;
            const std::optional<QString> chosen = m_deps.files.saveFile(
                this, t.mktKitSavePdfTitle(), QStringLiteral("marketing-kit.pdf"), QStringLiteral("PDF (*.pdf)"));
            if (!chosen)
                return;
            // The path from pdfPath() is used both for writing and for opening, so the two cannot
            // differ even if the chosen name was adjusted.
            const QString path = marketing::pdfPath(*chosen);
            try {
                writeTextFile(path, bytes);
                showSnack(this, t.mktKitPdfSaved(), SnackKind::success);
                // Opening is optional and comes after the success message: if it fails, the file
                // has still been saved.
                if (m_deps.files.openPath && !m_deps.files.openPath(path))
                    showSnack(this, t.mktKitOpenFailed(), SnackKind::error);
            } catch (...) {
                showSnack(this, errorSnackText(std::current_exception()), SnackKind::error);
            }
        },
        [this](QString error) { showSnack(this, error, SnackKind::error); });
}

void showMarketingKit(QWidget* context, MarketingKitDeps deps)
{
    if (!context)
        return;
    // Read before deps is moved into the screen; afterwards the member could no longer be relied
    // on.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new MarketingKitScreen(std::move(deps));
    // The top-level window is passed on instead of the calling widget, so the screen is not tied
    // to the part it was opened from.
    openModalScreen(context->window(), screen, QString::fromLatin1(MarketingKitScreen::kModalId), prefs, nullptr, {},
                    MarketingKitScreen::kDefaultWidth, MarketingKitScreen::kDefaultHeight);
}

#include "moc_marketing_kit_screen.cpp"
