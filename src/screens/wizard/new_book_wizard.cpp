/*
 * Runs the step-by-step screen that creates a book or, when given a project id, edits an existing
 * one, together with the helper that brings a story file in by drop or file picker. The input
 * lives in the widgets and a few members, and refresh() derives titles, page, button states and
 * busy message from them after a change. Slow work follows one pattern: set a flag, refresh, start
 * a future, then clear the flag in the callback, take the result or show the error, and refresh
 * again. Where a questions object is given, it answers at once in place of the dialogs, whose
 * answers otherwise arrive through callbacks.
 */
#include "screens/wizard/new_book_wizard.h"

#include "data/repository_executor.h"
#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "models/enum_names.h"
#include "providers/ai_usage_provider.h"
#include "providers/author_list_provider.h"
#include "providers/repository_call.h"
#include "screens/wizard/wizard_dialogs.h"
#include "widgets/dialog_answer.h"
#include "screens/wizard/wizard_parts.h"
#include "screens/wizard/wizard_story_import.h"
#include "screens/wizard/wizard_subjects_page.h"
#include "services/settings/layout_prefs.h"
#include "services/wizard/wizard_ai.h"
#include "theme/app_theme.h"
#include "utils/async.h"
#include "utils/story_file_loader.h"
#include "utils/worker_task.h"
#include "widgets/modal_screen.h"
#include "widgets/pum_mascot.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/style_picker.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"
#include "widgets/ai_availability.h"
#include "widgets/confirm_dialog.h"
#include "theme/font_sizes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Keys of stored preferences: with a changed string, what was saved under the old one is no longer
// found.
const QString kSettingChipsKey = QStringLiteral("wizard.settingChips.expanded");
const QString kSettingHistoryKey = QStringLiteral("wizard.settingHistory");

/// The glyph standing for a format on its card.
QString wizardFormatGlyph(BookFormat format)
{
    switch (format) {
    case BookFormat::pappbuch: return QStringLiteral("◧");
    case BookFormat::bilderbuch: return QStringLiteral("❏");
    case BookFormat::erstlesebuch: return QStringLiteral("✎");
    case BookFormat::kapitelbuch: return QStringLiteral("☰");
    case BookFormat::frei: return QStringLiteral("✧");
    }
    // Reached only with a value outside the enum. The switch has no default, so a compiler can
    // warn when a new format lacks its glyph.
    return QStringLiteral("❏");
}

/// One card of the format step: icon, label, age band (none for "—"),
/// description; the chosen card on the primary container with a check.
QFrame* wizardFormatCard(BookFormat format, bool selected, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("wizardFormatCard"));
    card->setCursor(Qt::PointingHandCursor);
    const QColor primary = uicolor::primary(parent);
    const QColor outline = uicolor::outlineVariant(parent);
    const QPalette pal = parent->palette();
    // Dark mode is read off the palette: a window colour darker than its text, say lightness 30
    // against 220, counts as dark.
    const bool dark = pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
    const ColorScheme scheme = ColorScheme::fromSeed(primary.rgb(), dark);
    // The rule is bound to the object name because QLabel is a QFrame as well; unbound, the labels
    // inside would each get the border.
    card->setStyleSheet(
        selected ? QStringLiteral("#wizardFormatCard{border:2px solid "
                                  "%1;border-radius:12px;background:%2;}")
                       .arg(primary.name(), scheme.primaryContainer.name())
                 : QStringLiteral("#wizardFormatCard{border:1px solid %1;border-radius:12px;}").arg(outline.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    auto* icon = new QLabel(wizardFormatGlyph(format), card);
    icon->setObjectName(QStringLiteral("wizardFormatIcon"));
    QFont iconFont = icon->font();
    iconFont.setPixelSize(30);
    icon->setFont(iconFont);
    icon->setFixedWidth(36);
    icon->setAlignment(Qt::AlignCenter);
    QPalette iconPalette = icon->palette();
    // The chosen card has a filled background, so its icon takes the colour meant to stand on that
    // fill instead of the primary colour.
    iconPalette.setColor(QPalette::WindowText, selected ? scheme.onPrimaryContainer : primary);
    icon->setPalette(iconPalette);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* name = new QLabel(label(format), card);
    name->setObjectName(QStringLiteral("wizardFormatLabel"));
    QFont bold = name->font();
    bold.setBold(true);
    bold = uifont::scaled(bold, 1.1);
    name->setFont(bold);
    top->addWidget(name);
    if (ageRange(format) != QStringLiteral("—")) {
        auto* age = wizardui::text(ageRange(format), card, true);
        age->setObjectName(QStringLiteral("wizardFormatAge"));
        age->setWordWrap(false);
        top->addWidget(age);
    }
    top->addStretch(1);
    column->addLayout(top);
    column->addWidget(wizardui::text(description(format), card, true));
    row->addLayout(column, 1);
    if (selected) {
        auto* check = new QLabel(QStringLiteral("✔"), card);
        check->setObjectName(QStringLiteral("wizardFormatCheck"));
        QPalette p = check->palette();
        p.setColor(QPalette::WindowText, primary);
        check->setPalette(p);
        row->addWidget(check);
    }
    return card;
}

} // namespace

NewBookWizardScreen::NewBookWizardScreen(NewBookWizardDeps deps, std::optional<QString> projectId,
                                         NewBookWizardQuestions* questions, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_projectId(std::move(projectId))
    , m_questions(questions)
{
    setObjectName(QStringLiteral("newBookWizard"));
    m_steps = wizard::steps(isEdit());
    // Has to come before buildFrame: the details step fills its history menu from m_settingHistory
    // while it is being built.
    if (m_deps.prefs) {
        m_settingChipsExpanded = m_deps.prefs->flag(kSettingChipsKey, false);
        m_settingHistory = m_deps.prefs->stringList(kSettingHistoryKey);
    }
    buildFrame();
    // refresh touches widgets of several steps, so it may run only once buildFrame has made all
    // the pages.
    refresh();
    if (isEdit()) {
        // The busy state is set at once, but the loading itself is queued and starts from the
        // event loop after the constructor has returned. With `this` as context, the queued call
        // is dropped if the screen is destroyed first.
        m_loadingExisting = true;
        refresh();
        QMetaObject::invokeMethod(
            this, [this] { loadExisting(); }, Qt::QueuedConnection);
    }
}

NewBookWizardScreen::~NewBookWizardScreen() = default;

// Needs both the AI service and the switches; without switches the answer is no, whereas hintShown
// treats missing switches as yes.
bool NewBookWizardScreen::aiAvailable() const
{
    return m_deps.ai && m_deps.switches && m_deps.switches->aiAvailable();
}

QString NewBookWizardScreen::story() const
{
    return m_story->toPlainText();
}

// ---------------------------------------------------------------- frame

void NewBookWizardScreen::buildFrame()
{
    const AppLocalizations& l = uiTexts(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 8, 10);
    auto* wand = new QLabel(QStringLiteral("✦"), bar);
    barRow->addWidget(wand);
    m_titleLabel = new QLabel(bar);
    QFont titleFont = m_titleLabel->font();
    titleFont = uifont::scaled(titleFont, 1.25);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    barRow->addWidget(m_titleLabel, 1);
    auto* close = wizardui::iconButton(QStringLiteral("✕"), l.wizardClose(), bar);
    close->setObjectName(QStringLiteral("wizardClose"));
    connect(close, &QToolButton::clicked, this, &NewBookWizardScreen::closeWizard);
    markModalCloseButton(close);
    barRow->addWidget(close);
    root->addWidget(bar);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    // A thousand units instead of the step count, so that refresh can set the share of steps done
    // as one number whatever the length of the step list.
    m_progress->setRange(0, 1000);
    root->addWidget(m_progress);

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(12);

    m_hint = new QFrame(inner);
    m_hint->setObjectName(QStringLiteral("wizardHint"));
    m_hint->setStyleSheet(QStringLiteral("#wizardHint{border-radius:12px;background:%1;}")
                              .arg(uicolor::withAlpha(uicolor::primary(this), 0.10).name(QColor::HexArgb)));
    auto* hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(12, 8, 12, 8);
    hintRow->addWidget(new PumMascot(44, m_hint));
    m_hintText = wizardui::text(QString(), m_hint);
    hintRow->addWidget(m_hintText, 1);
    column->addWidget(m_hint);

    // The pages must be added in the order of the WizardStep values, because refresh casts the
    // current step to the page index.
    m_pages = new QStackedWidget(inner);
    m_pages->addWidget(buildFormatStep());
    m_pages->addWidget(buildStoryStep());
    m_pages->addWidget(buildDetailsStep());
    WizardSubjectsLinks subjects;
    subjects.host = this;
    subjects.ai = m_deps.ai;
    subjects.source = this;
    subjects.questions = m_questions;
    m_subjects = new WizardSubjectsPage(std::move(subjects), this);
    connect(m_subjects, &WizardSubjectsPage::changed, this, &NewBookWizardScreen::refresh);
    m_pages->addWidget(m_subjects);
    m_pages->addWidget(buildScenesStep());
    column->addWidget(m_pages, 1);

    auto* nav = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("←  ") + l.wizardBack(), inner);
    m_back->setObjectName(QStringLiteral("wizardBack"));
    connect(m_back, &QPushButton::clicked, this, &NewBookWizardScreen::back);
    nav->addWidget(m_back);
    nav->addStretch(1);
    m_primary = new QPushButton(inner);
    m_primary->setObjectName(QStringLiteral("wizardPrimary"));
    m_primary->setDefault(true);
    connect(m_primary, &QPushButton::clicked, this, &NewBookWizardScreen::next);
    nav->addWidget(m_primary);
    column->addLayout(nav);

    // The body fills the width up to 900 and stays centred beyond it.
    auto* centred = new QWidget;
    auto* centreRow = new QHBoxLayout(centred);
    centreRow->setContentsMargins(0, 0, 0, 0);
    inner->setMaximumWidth(900);
    inner->setParent(centred);
    // The side stretches have factor 0 and the body has 1, so the body takes the width first. Once
    // it has reached 900, the rest is split between the sides: at 1200 each gets 150.
    centreRow->addStretch(0);
    centreRow->addWidget(inner, 1);
    centreRow->addStretch(0);
    // The overlay wraps the body only. The title bar with its close button and the progress line
    // stay outside it.
    m_overlay = new BusyOverlay(centred, this);
    root->addWidget(m_overlay, 1);
}

QString NewBookWizardScreen::titleText() const
{
    const AppLocalizations& l = uiTexts(this);
    QString step;
    switch (currentStep()) {
    case WizardStep::format: step = l.wizardStepFormat(); break;
    case WizardStep::story: step = l.wizardStepStory(); break;
    case WizardStep::details: step = l.wizardStepDetails(); break;
    case WizardStep::characters: step = l.wizardStepCharacters(); break;
    case WizardStep::scenes: step = l.wizardStepScenes(); break;
    }
    // m_stepIndex counts from 0 and the title from 1, so index 2 in a list of five reads as step 3
    // of 5.
    return l.wizardAppBarTitle(isEdit() ? l.wizardModeEdit() : l.wizardModeNew(), step, m_stepIndex + 1,
                               m_steps.size());
}

// Several flags can be set together; wizard::busyState decides which one is named. An empty text
// means that nothing is running.
QString NewBookWizardScreen::busyMessage() const
{
    const AppLocalizations& l = uiTexts(this);
    WizardBusyFlags flags;
    flags.hasBusyText = m_busyText.has_value();
    flags.loadingExisting = m_loadingExisting;
    flags.generatingIdeas = m_generatingIdeas;
    flags.splitting = m_splitting;
    flags.creating = m_creating;
    flags.editMode = isEdit();
    switch (wizard::busyState(flags)) {
    case WizardBusy::none: return {};
    // Relies on busyState giving customText only when hasBusyText was set; otherwise there would
    // be no value to read.
    case WizardBusy::customText: return *m_busyText;
    case WizardBusy::loadingExisting: return l.wizardBusyLoading();
    case WizardBusy::generatingIdeas: return l.wizardBusyIdeas();
    case WizardBusy::splitting: return l.wizardBusyAnalyzing();
    case WizardBusy::applying: return l.wizardBusyApplying();
    case WizardBusy::creating: return l.wizardBusyCreating();
    }
    return {};
}

int NewBookWizardScreen::wordCount() const
{
    return wizard::wordCount(m_story->toPlainText());
}

// Asked by refresh for the look of the button and again by next before it moves, so both go by the
// same rule.
bool NewBookWizardScreen::primaryEnabled() const
{
    return wizard::canAdvance(currentStep(), wordCount(), m_title->text(), draftCount(), m_splitting);
}

bool NewBookWizardScreen::hintShown() const
{
    return !m_deps.switches || m_deps.switches->pumTips();
}

QString NewBookWizardScreen::hintText() const
{
    const AppLocalizations& l = uiTexts(this);
    switch (currentStep()) {
    // The format step has no hint of its own and shares the one of the story step.
    case WizardStep::format:
    case WizardStep::story: return l.wizardHintStory();
    case WizardStep::details: return l.wizardHintDetails();
    case WizardStep::characters: return l.wizardHintCharacters();
    case WizardStep::scenes: return l.wizardHintScenes();
    }
    return {};
}

// Brings the visible state in line with the members and fields. It runs on each keystroke in the
// story and the title, so it has to stay cheap, and it must not write to those two fields, since
// their textChanged signal leads straight back here.
void NewBookWizardScreen::refresh()
{
    const AppLocalizations& l = uiTexts(this);
    m_titleLabel->setText(titleText());
    // The floating-point factor avoids integer division: the second of five steps gives 1000.0 * 2
    // / 5 = 400.
    m_progress->setValue(static_cast<int>(1000.0 * (m_stepIndex + 1) / m_steps.size()));
    m_hint->setVisible(hintShown());
    m_hintText->setText(hintText());
    // Goes by the value of the step, not by m_stepIndex, so a step list that leaves out a step
    // still shows the matching page.
    m_pages->setCurrentIndex(static_cast<int>(currentStep()));
    m_back->setVisible(m_stepIndex > 0);
    const bool last = m_stepIndex == m_steps.size() - 1;
    m_primary->setText(last ? QStringLiteral("✔  ") + (isEdit() ? l.wizardApplyChanges() : l.wizardCreateBook())
                            : l.wizardNext() + QStringLiteral("  →"));
    m_primary->setEnabled(primaryEnabled());
    m_overlay->setMessage(busyMessage(), m_splitting || m_generatingIdeas);

    const bool ai = aiAvailable();
    m_wordCount->setText(l.wizardWordCount(wordCount()));
    setAiControlEnabled(m_developButton, ai);
    // A running suggestion shows its ring in place of the button's sparkle.
    const auto ring = [](QToolButton* button, QWidget* spinner, bool running) {
        button->setText(running ? QString() : QStringLiteral("✦"));
        // Centres the ring in the button: 18 wide in a button of 30 leaves (30 - 18) / 2 = 6 on
        // each side.
        spinner->move((button->width() - spinner->width()) / 2, (button->height() - spinner->height()) / 2);
        spinner->setVisible(running);
    };
    setAiControlEnabled(m_titleSuggest, ai, !m_suggestingTitle);
    ring(m_titleSuggest, m_titleRing, m_suggestingTitle);
    setAiControlEnabled(m_summarySuggest, ai, !m_suggestingSummary);
    ring(m_summarySuggest, m_summaryRing, m_suggestingSummary);
    m_colorButton->setChecked(m_colorMode == ColorMode::color);
    m_blackWhiteButton->setChecked(m_colorMode == ColorMode::blackWhite);
    m_suggestionsToggle->setText((m_settingChipsExpanded ? QStringLiteral("▴  ") : QStringLiteral("▾  ")) +
                                 l.wizardSettingSuggestions());
    m_suggestionChips->setVisible(m_settingChipsExpanded);
    m_subjects->refresh(ai);
    // The scenes page is rebuilt only when what it should show has changed; otherwise each
    // keystroke elsewhere would recreate its widgets.
    if (m_shownScenesView != scenesView())
        rebuildScenes();
}

void NewBookWizardScreen::next()
{
    // Checked again here, so a call that does not come from the enabled button cannot skip a
    // step's conditions.
    if (!primaryEnabled())
        return;
    // A setting typed without pressing Return enters the history when the author moves on from the
    // details step.
    if (currentStep() == WizardStep::details)
        rememberSetting();
    if (m_stepIndex < m_steps.size() - 1) {
        ++m_stepIndex;
        // Runs before the first-visit suggestions, so that the characters page is already the
        // current one when they start.
        refresh();
        if (currentStep() == WizardStep::characters)
            m_subjects->suggestOnFirstVisit();
        return;
    }
    if (isEdit())
        applyToProject();
    else
        createBook();
}

void NewBookWizardScreen::back()
{
    // Going back asks for no valid input, so an incomplete step can always be left in this
    // direction.
    if (m_stepIndex == 0)
        return;
    --m_stepIndex;
    refresh();
}

// Only the story counts here, not the title or the other fields. Both sides are trimmed, so added
// blank lines at the end are no change. In a new book, or when loading failed, there is nothing to
// compare with and any text counts as unsaved.
bool NewBookWizardScreen::hasUnsavedStory() const
{
    const QString story = m_story->toPlainText().trimmed();
    if (story.isEmpty())
        return false;
    return !m_existing || story != m_existing->project.sourceStory.trimmed();
}

void NewBookWizardScreen::closeWizard()
{
    // An author's typed story is never lost to one click.
    if (hasUnsavedStory()) {
        const AppLocalizations& l = uiTexts(this);
        ConfirmOptions options;
        options.confirmLabel = l.wizardDiscardConfirm();
        options.cancelLabel = l.wizardDiscardKeep();
        // The answer comes later through the callback, so this method returns with the wizard
        // still open; only a yes leaves it.
        askConfirm(this, nullptr, l.wizardDiscardMessage(), l.wizardDiscardTitle(), options, this, [this](bool discard) {
            if (discard)
                leaveWizard();
        });
        return;
    }
    leaveWizard();
}

// Inside a modal screen the host is finished directly. Elsewhere the signal leaves the closing to
// whoever shows the wizard, and the return keeps both from happening.
void NewBookWizardScreen::leaveWizard()
{
    if (ModalScreen* modal = ModalScreen::of(this)) {
        modal->finish();
        return;
    }
    emit closeRequested();
}

// ---------------------------------------------------------------- format step

QWidget* NewBookWizardScreen::buildFormatStep()
{
    const AppLocalizations& l = uiTexts(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);
    column->addWidget(wizardui::text(l.wizardFormatIntro(), content, true));
    m_formatCards = new QVBoxLayout;
    m_formatCards->setSpacing(12);
    column->addLayout(m_formatCards);
    column->addStretch(1);
    // The layout must already sit in the column: the cards take their parent from
    // m_formatCards->parentWidget(), which is found through the enclosing layout.
    rebuildFormatCards();
    return wizardui::scrollPage(content, this);
}

void NewBookWizardScreen::rebuildFormatCards()
{
    // takeAt passes the layout item to the caller but leaves its widget alone, so the two are
    // disposed of separately.
    while (QLayoutItem* item = m_formatCards->takeAt(0)) {
        wizardui::discard(item->widget());
        delete item;
    }
    for (BookFormat format : {BookFormat::pappbuch, BookFormat::bilderbuch, BookFormat::erstlesebuch,
                              BookFormat::kapitelbuch, BookFormat::frei}) {
        QFrame* card = wizardFormatCard(format, format == m_bookFormat, m_formatCards->parentWidget());
        // A plain frame has no clicked signal. The format travels as a property instead, and
        // eventFilter reads it back when the mouse button is released.
        card->setProperty("bookFormat", enumIndex(format));
        card->installEventFilter(this);
        m_formatCards->addWidget(card);
    }
}

// Makes `format` the chosen one and overwrites the extent fields with its presets, including
// numbers typed by hand. A value the format does not define stays as it was, and a format without
// presets changes none of them.
void NewBookWizardScreen::applyFormatPresets(BookFormat format)
{
    m_bookFormat = format;
    if (hasPresets(format)) {
        if (const auto pages = maxPages(format))
            m_maxPages->setText(QString::number(*pages));
        if (const auto words = minWords(format))
            m_minWords->setText(QString::number(*words));
        if (const auto words = maxWords(format))
            m_maxWords->setText(QString::number(*words));
        if (const auto aspect = ::imageAspect(format))
            m_imageAspect = *aspect;
    }
    // Queued because this runs inside the event filter of the clicked card; rebuilding at once
    // would discard that card while its own mouse event is still being delivered.
    QMetaObject::invokeMethod(
        this, [this] { rebuildFormatCards(); }, Qt::QueuedConnection);
    refresh();
}

// ---------------------------------------------------------------- story step

QWidget* NewBookWizardScreen::buildStoryStep()
{
    const AppLocalizations& l = uiTexts(this);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(wizardui::text(l.wizardStoryIntro(), page, true));
    m_storyFrame = new QFrame(page);
    m_storyFrame->setObjectName(QStringLiteral("wizardStoryFrame"));
    auto* frameLayout = new QVBoxLayout(m_storyFrame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    m_story = new QPlainTextEdit(m_storyFrame);
    m_story->setObjectName(QStringLiteral("wizardStory"));
    m_story->setPlaceholderText(l.wizardStoryHint());
    // The text field turns drops away so that a file dragged over it reaches the frame around it,
    // where WizardStoryImport handles it. Left on, the field would take the drop itself as text.
    m_story->setAcceptDrops(false);
    m_storyFrame->setAcceptDrops(true);
    WizardStoryImportLinks import;
    import.host = this;
    import.story = m_story;
    import.frame = m_storyFrame;
    import.questions = m_questions;
    // Built after the frame has its name and drop setting, because the constructor of the helper
    // installs its event filter and styles the frame right away.
    m_storyImport = new WizardStoryImport(std::move(import), this);
    connect(m_storyImport, &WizardStoryImport::changed, this, &NewBookWizardScreen::refresh);
    frameLayout->addWidget(m_story);
    // Keeps the word count and the primary button in step with the text, whether it was typed,
    // imported or written by the AI.
    connect(m_story, &QPlainTextEdit::textChanged, this, &NewBookWizardScreen::refresh);
    column->addWidget(m_storyFrame, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* load = new QPushButton(l.wizardStoryLoadFile(), page);
    load->setObjectName(QStringLiteral("wizardLoadFile"));
    connect(load, &QPushButton::clicked, m_storyImport, [this] { m_storyImport->loadFromFile(); });
    row->addWidget(load);
    m_developButton = new QPushButton(QStringLiteral("✦  ") + l.wizardStoryDevelop(), page);
    connect(m_developButton, &QPushButton::clicked, this, &NewBookWizardScreen::developStory);
    row->addWidget(m_developButton);
    row->addStretch(1);
    m_wordCount = new QLabel(page);
    row->addWidget(m_wordCount);
    column->addLayout(row);
    return page;
}

bool NewBookWizardScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Objects without this property return an invalid variant and fall through to the base
        // class, so the filter can serve other widgets as well.
        const QVariant format = watched->property("bookFormat");
        if (format.isValid()) {
            applyFormatPresets(static_cast<BookFormat>(format.toInt()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

WizardStoryImport::WizardStoryImport(WizardStoryImportLinks links, QObject* parent)
    : QObject(parent), m_links(std::move(links))
{
    // The frame has to exist by now; from here on its drag events pass through eventFilter before
    // the frame sees them.
    m_links.frame->installEventFilter(this);
    paintFrame();
}

bool WizardStoryImport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_links.frame) {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // A drag without URLs is not accepted, and Qt then sends the frame neither moves nor a
            // drop for it. That is why the two cases below need no check of their own.
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                setDragOver(true);
            }
            return true;
        }
        case QEvent::DragMove: static_cast<QDragMoveEvent*>(event)->acceptProposedAction(); return true;
        case QEvent::DragLeave: setDragOver(false); return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            // Addresses that are not local files are left out. A link dragged from a browser
            // therefore gives an empty list, and dropFiles merely clears the highlight.
            for (const QUrl& url : drop->mimeData()->urls()) {
                if (url.isLocalFile())
                    paths << url.toLocalFile();
            }
            drop->acceptProposedAction();
            dropFiles(paths);
            return true;
        }
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WizardStoryImport::setDragOver(bool on)
{
    if (m_dragOver == on)
        return;
    m_dragOver = on;
    paintFrame();
}

// The border is 2 px wide in both states and only changes its colour, so the text does not shift
// when a drag enters.
void WizardStoryImport::paintFrame()
{
    // Only on a change of the drag state: restyling on every keystroke would
    // re-polish the whole story field.
    m_links.frame->setStyleSheet(QStringLiteral("#wizardStoryFrame{border:2px solid %1;border-radius:8px;}")
                                     .arg(m_dragOver ? uicolor::primary(m_links.host).name() : QStringLiteral("transparent")));
}

void WizardStoryImport::dropFiles(const QStringList& paths)
{
    // Qt sends no DragLeave after a drop, so the highlight would stay on if it were not cleared
    // here. Of several files only the first is imported.
    setDragOver(false);
    if (!paths.isEmpty())
        importStoryFile(paths.first());
}

void WizardStoryImport::loadFromFile()
{
    QWidget* host = m_links.host;
    std::optional<QString> path;
    if (m_links.questions) {
        path = m_links.questions->pickStoryFile(host);
    } else {
        // The picker returns only once it is answered, and this object can be destroyed in the
        // meantime. The guarded pointer then turns null, and no member may be touched any more.
        QPointer<WizardStoryImport> self(this);
        const QString chosen =
            askOpenFileName(host, uiTexts(host).wizardStoryPickTitle(),
                            QStringLiteral("Geschichte (*.txt *.text *.md *.pdf *.docx *.doc)"));
        if (!self)
            return;
        // An empty string means the picker was cancelled; `path` then stays without a value and
        // nothing is loaded.
        if (!chosen.isEmpty())
            path = chosen;
    }
    if (path && !path->isEmpty())
        importStoryFile(*path);
}

void WizardStoryImport::importStoryFile(const QString& path)
{
    QWidget* host = m_links.host;
    const AppLocalizations& l = uiTexts(host);
    // Rejected before any loading starts, so an unsupported file leaves the story as it is.
    if (!StoryFileLoader::isSupported(path)) {
        showSnack(host, l.wizardStoryUnsupported());
        return;
    }
    // The path is captured by value because the task can still be running after this method and
    // its parameter are gone.
    QFuture<QString> loading = m_links.questions
                                   ? m_links.questions->loadStoryFile(path)
                                   : runWorkerTask([path] { return StoryFileLoader::load(path); });
    onFinished(loading, this, [this, host](QFuture<QString> done) {
        // Has to come before result(), since a cancelled future may hold no value to read.
        if (cancelledWithoutFailure(done))
            return;
        const AppLocalizations& texts = uiTexts(host);
        try {
            // A failure inside the loader is stored in the future and thrown again here, which is
            // why the call stands within the try block.
            const QString text = done.result();
            // A file that loads but holds nothing except whitespace must not wipe out the story
            // already in the field.
            if (text.trimmed().isEmpty()) {
                showSnack(host, texts.wizardStoryNoText());
                return;
            }
            m_links.story->setPlainText(text);
            emit changed();
            showSnack(host, texts.wizardStoryLoaded());
        } catch (const UnsupportedStoryFileException& e) {
            // The specific type is caught ahead of the catch-all, so its own message is shown
            // instead of the general error text.
            showSnack(host, e.message());
        } catch (...) {
            showErrorSnackBar(host, std::current_exception());
        }
    });
}

void NewBookWizardScreen::developStory()
{
    if (!aiAvailable())
        return;
    // Both ways offer the current summary as the starting idea and end in developFrom; they differ
    // only in whether the answer is there at once or comes through a callback.
    if (m_questions) {
        developFrom(m_questions->askIdea(this, m_summary->toPlainText()));
        return;
    }
    onAnswered(openDevelopStoryScreen(window(), m_deps.prefs, m_summary->toPlainText(), this), this,
                 [this](const std::optional<QString>& idea) { developFrom(idea); });
}

void NewBookWizardScreen::developFrom(const std::optional<QString>& idea)
{
    // No answer and a blank answer are treated alike: no request is sent and the story stays.
    if (!idea || idea->trimmed().isEmpty())
        return;
    // The flag for splitting serves this request as well: it feeds the busy message and is passed
    // to canAdvance.
    m_splitting = true;
    refresh();
    QFuture<QString> story =
        m_deps.ai->developStory(idea->trimmed(), m_language, wizard::parseNumber(m_maxWords->text()),
                                wizard::parseNumber(m_minWords->text()), m_setting->text().trimmed());
    onFinished(story, this, [this](QFuture<QString> done) {
        if (cancelledWithoutFailure(done))
            return;
        // Cleared before the result is read, so a failed request ends the busy state too.
        m_splitting = false;
        try {
            // Replaces the whole story. The text change already triggers a refresh; the one at the
            // end is needed for the failure path, where the text does not change.
            m_story->setPlainText(done.result());
        } catch (...) {
            showErrorSnackBar(this, std::current_exception());
        }
        refresh();
    });
}

// ---------------------------------------------------------------- details step

QWidget* NewBookWizardScreen::buildDetailsStep()
{
    const AppLocalizations& l = uiTexts(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("wizardTitle"));
    connect(m_title, &QLineEdit::textChanged, this, &NewBookWizardScreen::refresh);
    titleRow->addWidget(wizardui::labelled(l.wizardTitleLabel(), m_title, content), 1);
    m_titleSuggest = wizardui::iconButton(QStringLiteral("✦"), l.wizardTitleSuggest(), content);
    m_titleSuggest->setAutoRaise(false);
    m_titleSuggest->setFixedSize(30, 30);
    // A child of the button, so it is drawn on top of it; it stays hidden until refresh finds a
    // title suggestion running.
    m_titleRing = createSpinnerArc(18, 2, m_titleSuggest);
    m_titleRing->hide();
    connect(m_titleSuggest, &QToolButton::clicked, this, &NewBookWizardScreen::suggestTitle);
    titleRow->addWidget(m_titleSuggest, 0, Qt::AlignBottom);
    column->addLayout(titleRow);

    auto* authorRow = new QHBoxLayout;
    m_author = new QLineEdit;
    authorRow->addWidget(wizardui::labelled(l.wizardAuthorLabel(), m_author, content), 1);
    m_authorMenu = wizardui::iconButton(QStringLiteral("☺"), l.wizardAuthorPick(), content);
    m_authorMenu->setPopupMode(QToolButton::InstantPopup);
    // The menu is created once and belongs to the button; refreshAuthorMenu only empties and
    // refills it.
    m_authorMenu->setMenu(new QMenu(m_authorMenu));
    authorRow->addWidget(m_authorMenu, 0, Qt::AlignBottom);
    column->addLayout(authorRow);
    // The first fill is done by hand, because the connection below reports only later changes of
    // the author list.
    refreshAuthorMenu();
    if (m_deps.authors)
        connect(m_deps.authors, &LiveTableHolder::changed, this, &NewBookWizardScreen::refreshAuthorMenu);

    auto* summaryRow = new QHBoxLayout;
    m_summary = wizardui::linesField(l.wizardSummaryHint(), 2, nullptr);
    summaryRow->addWidget(wizardui::labelled(l.wizardSummaryLabel(), m_summary, content), 1);
    m_summarySuggest = wizardui::iconButton(QStringLiteral("✦"), l.wizardSummarySuggest(), content);
    m_summarySuggest->setAutoRaise(false);
    m_summarySuggest->setFixedSize(30, 30);
    m_summaryRing = createSpinnerArc(18, 2, m_summarySuggest);
    m_summaryRing->hide();
    connect(m_summarySuggest, &QToolButton::clicked, this, &NewBookWizardScreen::suggestSummary);
    summaryRow->addWidget(m_summarySuggest, 0, Qt::AlignBottom);
    column->addLayout(summaryRow);

    column->addWidget(wizardui::heading(l.wizardColorModeHeading(), content));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(0);
    m_colorButton = new QPushButton(QStringLiteral("●  ") + l.wizardColorModeColor(), content);
    m_blackWhiteButton = new QPushButton(QStringLiteral("◐  ") + l.wizardColorModeBlackWhite(), content);
    for (QPushButton* b : {m_colorButton, m_blackWhiteButton}) {
        b->setCheckable(true);
        modes->addWidget(b);
    }
    auto* group = new QButtonGroup(content);
    group->setExclusive(true);
    group->addButton(m_colorButton);
    group->addButton(m_blackWhiteButton);
    // Connected to clicked, not toggled: refresh sets the checked state of both buttons, and
    // toggled would turn that into another call of setColorMode.
    connect(m_colorButton, &QPushButton::clicked, this, [this] { setColorMode(ColorMode::color); });
    connect(m_blackWhiteButton, &QPushButton::clicked, this, [this] { setColorMode(ColorMode::blackWhite); });
    modes->addStretch(1);
    column->addLayout(modes);

    column->addWidget(wizardui::heading(l.wizardStyleHeading(), content));
    column->addWidget(wizardui::text(l.wizardStyleHelp(), content, true));
    m_style = wizardui::linesField(l.wizardStyleHint(), 2, nullptr);
    column->addWidget(wizardui::labelled(l.wizardStyleLabel(), m_style, content));
    auto* pickStyle = new QPushButton(QStringLiteral("✎  ") + l.wizardStylePick(), content);
    connect(pickStyle, &QPushButton::clicked, this, &NewBookWizardScreen::chooseStyle);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(pickStyle);
    styleRow->addStretch(1);
    column->addLayout(styleRow);

    auto* settingRow = new QHBoxLayout;
    settingRow->setSpacing(8);
    m_setting = new QLineEdit;
    m_setting->setPlaceholderText(l.wizardSettingHint());
    // Return puts the setting into the history right away, without waiting for the author to leave
    // the step.
    connect(m_setting, &QLineEdit::returnPressed, this, &NewBookWizardScreen::rememberSetting);
    auto* settingBox = wizardui::labelled(l.wizardSettingLabel(), m_setting, content);
    settingBox->layout()->addWidget(wizardui::text(l.wizardSettingHelp(), settingBox, true));
    settingRow->addWidget(settingBox, 1);
    m_settingHistoryMenu = wizardui::iconButton(QStringLiteral("↺"), l.wizardSettingHistory(), content);
    m_settingHistoryMenu->setPopupMode(QToolButton::InstantPopup);
    m_settingHistoryMenu->setMenu(new QMenu(m_settingHistoryMenu));
    settingRow->addWidget(m_settingHistoryMenu, 0, Qt::AlignTop);
    column->addLayout(settingRow);
    refreshSettingHistoryMenu();

    m_suggestionsToggle = new QPushButton(content);
    m_suggestionsToggle->setFlat(true);
    m_suggestionsToggle->setStyleSheet(QStringLiteral("text-align:left;color:%1;").arg(uicolor::primary(this).name()));
    connect(m_suggestionsToggle, &QPushButton::clicked, this, &NewBookWizardScreen::toggleSettingSuggestions);
    column->addWidget(m_suggestionsToggle);
    m_suggestionChips = new QWidget(content);
    auto* chips = new QGridLayout(m_suggestionChips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    int chipIndex = 0;
    for (const QString& suggestion : wizard::settingSuggestions()) {
        auto* chip = new QPushButton(suggestion, m_suggestionChips);
        // The text is captured by value because the loop variable is gone by the time the chip is
        // clicked. A click replaces the whole setting.
        connect(chip, &QPushButton::clicked, this, [this, suggestion] { m_setting->setText(suggestion); });
        // Fills two columns row by row: chip 0 goes to row 0, column 0, and chip 3 to row 1,
        // column 1.
        chips->addWidget(chip, chipIndex / 2, chipIndex % 2);
        ++chipIndex;
    }
    column->addWidget(m_suggestionChips);

    column->addWidget(wizardui::heading(l.wizardFontHeading(), content));
    m_fontBox = new QComboBox;
    // The rows must follow the order of the enum, because setCurrentIndex is given enumIndex and
    // the handler below casts the row straight back to a BookFont.
    for (BookFont f : enumValues<BookFont>()) {
        m_fontBox->addItem(BookFontL10n::displayLabel(f, l), enumIndex(f));
        // Shows each entry in its own typeface.
        m_fontBox->setItemData(m_fontBox->count() - 1, QFont(family(f)), Qt::FontRole);
    }
    m_fontBox->setCurrentIndex(enumIndex(m_font));
    // activated reports only choices made by the user, so setting the row from loadExisting does
    // not run this handler.
    connect(m_fontBox, &QComboBox::activated, this,
            [this](int index) { m_font = index >= 0 ? static_cast<BookFont>(index) : BookFont::specialElite; });
    column->addWidget(wizardui::labelled(l.wizardFontLabel(), m_fontBox, content));

    m_languageBox = new QComboBox;
    // German has to stay row 0 and English row 1: the handler below and loadExisting go by the
    // row, not by the item data stored here.
    m_languageBox->addItem(l.wizardLanguageGerman(), enumIndex(BookLanguage::de));
    m_languageBox->addItem(l.wizardLanguageEnglish(), enumIndex(BookLanguage::en));
    connect(m_languageBox, &QComboBox::activated, this,
            [this](int index) { m_language = index == 1 ? BookLanguage::en : BookLanguage::de; });
    auto* languageBox = wizardui::labelled(l.wizardLanguageLabel(), m_languageBox, content);
    languageBox->layout()->addWidget(wizardui::text(l.wizardLanguageHelp(), languageBox, true));
    column->addWidget(languageBox);

    column->addWidget(wizardui::heading(l.wizardExtentHeading(), content));
    m_maxPages = wizardui::digitsField(l.wizardMaxPagesHint(), nullptr);
    column->addWidget(wizardui::labelled(l.wizardMaxPagesLabel(), m_maxPages, content));
    auto* words = new QHBoxLayout;
    m_minWords = wizardui::digitsField(QString(), nullptr);
    m_maxWords = wizardui::digitsField(QString(), nullptr);
    words->addWidget(wizardui::labelled(l.wizardMinWordsLabel(), m_minWords, content));
    words->addWidget(wizardui::labelled(l.wizardMaxWordsLabel(), m_maxWords, content));
    column->addLayout(words);
    column->addStretch(1);
    return wizardui::scrollPage(content, this);
}

void NewBookWizardScreen::refreshAuthorMenu()
{
    QMenu* menu = m_authorMenu->menu();
    menu->clear();
    const bool any = m_deps.authors && !m_deps.authors->entries().empty();
    // Without authors the button disappears altogether, as an instant popup with an empty menu
    // would offer nothing.
    m_authorMenu->setVisible(any);
    if (!any)
        return;
    const QString noName = uiTexts(this).wizardAuthorNoName();
    for (const Author& author : m_deps.authors->entries()) {
        const QString label = wizard::authorMenuLabel(author.firstName, author.name, noName);
        // The label is captured by value and is exactly what lands in the author field, including
        // the substitute for a missing name if authorMenuLabel used it.
        menu->addAction(label, this, [this, label] { m_author->setText(label); });
    }
}

void NewBookWizardScreen::refreshSettingHistoryMenu()
{
    // Rebuilt from scratch whenever the history changes; clearing also deletes the old actions, as
    // they belong to the menu.
    QMenu* menu = m_settingHistoryMenu->menu();
    menu->clear();
    // A long setting is cut with an ellipsis; choosing it takes the whole text.
    const QFontMetrics metrics(menu->font());
    for (const QString& setting : m_settingHistory) {
        const QString shown = metrics.elidedText(setting, Qt::ElideRight, 420);
        // Captures the full text, not the shortened `shown`; otherwise a long setting would come
        // back with its ellipsis.
        QAction* action = menu->addAction(shown, this, [this, setting] { m_setting->setText(setting); });
        action->setToolTip(setting);
    }
    m_settingHistoryMenu->setVisible(!m_settingHistory.isEmpty());
}

void NewBookWizardScreen::rememberSetting()
{
    const QStringList next = wizard::rememberSetting(m_settingHistory, m_setting->text());
    // Stops only when the field is blank and the list came back unchanged. A setting with text
    // goes on to be saved even if the list is the same.
    if (next == m_settingHistory && m_setting->text().trimmed().isEmpty())
        return;
    m_settingHistory = next;
    if (m_deps.prefs)
        m_deps.prefs->setStringList(kSettingHistoryKey, m_settingHistory);
    // The menu holds its own actions and does not follow m_settingHistory, so it is refilled after
    // the change.
    refreshSettingHistoryMenu();
}

void NewBookWizardScreen::toggleSettingSuggestions()
{
    m_settingChipsExpanded = !m_settingChipsExpanded;
    // Saved on each toggle, so the next wizard opens with the chips as they were left. Without
    // preferences the choice lasts only as long as this screen.
    if (m_deps.prefs)
        m_deps.prefs->setFlag(kSettingChipsKey, m_settingChipsExpanded);
    refresh();
}

void NewBookWizardScreen::setColorMode(ColorMode mode)
{
    m_colorMode = mode;
    refresh();
}

void NewBookWizardScreen::chooseStyle()
{
    const QString current = m_style->toPlainText().trimmed();
    if (m_questions) {
        // Only a missing answer keeps the current style; an answer with an empty text does clear
        // the field.
        if (const std::optional<QString> chosen = m_questions->pickStyle(this, current))
            m_style->setPlainText(*chosen);
        return;
    }
    openStylePicker(this, current, this, [this](const std::optional<QString>& chosen) {
        if (chosen)
            m_style->setPlainText(*chosen);
    });
}

void NewBookWizardScreen::suggestSummary()
{
    const QString story = m_story->toPlainText().trimmed();
    // The length check comes first because it tells the author what is missing, while the checks
    // after it return silently. It counts trimmed characters: 19 are refused, 20 are enough.
    if (story.size() < 20) {
        showSnack(this, uiTexts(this).wizardNeedsText());
        return;
    }
    // The flag keeps a second request from starting while the first is still under way.
    if (!aiAvailable() || m_suggestingSummary)
        return;
    m_suggestingSummary = true;
    refresh();
    onFinished(m_deps.ai->summarizeBlurb(m_language, story, m_title->text().trimmed()), this,
               [this](QFuture<QString> done) {
                   if (cancelledWithoutFailure(done))
                       return;
                   // Reset ahead of reading the result, so the button becomes usable again after a
                   // failure as well.
                   m_suggestingSummary = false;
                   try {
                       m_summary->setPlainText(done.result().trimmed());
                       showSnack(this, uiTexts(this).wizardSummaryDone());
                   } catch (...) {
                       showSnack(this, errorSnackText(std::current_exception()), SnackKind::error);
                   }
                   refresh();
               });
}

void NewBookWizardScreen::suggestTitle()
{
    const QString story = m_story->toPlainText().trimmed();
    if (story.size() < 20) {
        showSnack(this, uiTexts(this).wizardNeedsText());
        return;
    }
    if (!aiAvailable() || m_suggestingTitle)
        return;
    m_suggestingTitle = true;
    refresh();
    // The character names go along as context in one string, such as "Mia, Ben"; with no
    // characters it is empty.
    const QStringList names = m_subjects->characterNames();
    QFuture<QList<TitleProposal>> asked = m_deps.ai->suggestTitles(names.join(QStringLiteral(", ")), m_language, story,
                                                                   m_summary->toPlainText().trimmed());
    onFinished(asked, this, [this](QFuture<QList<TitleProposal>> done) {
        if (cancelledWithoutFailure(done))
            return;
        m_suggestingTitle = false;
        // Declared outside the try block so that the chooser opens after it. The catch then covers
        // only the request, not errors from the dialog.
        QList<TitleProposal> ideas;
        try {
            ideas = done.result();
        } catch (...) {
            // This path returns early, so it has to take the ring away itself before the error is
            // shown.
            refresh();
            showSnack(this, errorSnackText(std::current_exception()), SnackKind::error);
            return;
        }
        refresh();
        if (ideas.isEmpty())
            return;
        // The chooser can be answered long after this callback has ended. The guarded pointer lets
        // `take` do nothing if the screen is gone by then.
        QPointer<NewBookWizardScreen> self(this);
        auto take = [self](const std::optional<TitleProposal>& chosen) {
            if (self && chosen)
                self->m_title->setText(chosen->title);
        };
        if (m_questions)
            take(m_questions->chooseTitle(this, ideas));
        else
            onAnswered(showTitleIdeasDialog(this, ideas), this, take);
    });
}

// ---------------------------------------------------------------- existing
// book

void NewBookWizardScreen::loadExisting()
{
    // Ends the busy state that the constructor set; without this the screen would keep waiting for
    // a load that never starts.
    if (!m_deps.repository || !m_deps.executor) {
        m_loadingExisting = false;
        refresh();
        return;
    }
    // Local copies, so the task handed to the executor does not reach into this screen, which may
    // be closed while it runs.
    ProjectRepository* repository = m_deps.repository;
    // Relies on edit mode: the constructor queues this method only then, when a project id is
    // present.
    const QString id = *m_projectId;
    QFuture<std::optional<WizardExistingBook>> loading = runRepositoryCall(
        *m_deps.executor, [repository, id] { return wizardwriter::loadExisting(*repository, id); },
        uiTexts(this).wizardLoadExistingFailed());
    onFinished(loading, this, [this](QFuture<std::optional<WizardExistingBook>> done) {
        if (cancelledWithoutFailure(done))
            return;
        m_loadingExisting = false;
        try {
            // If this throws, m_existing stays empty, the fields are left alone and the screen
            // remains open with the error shown.
            m_existing = done.result();
        } catch (...) {
            showErrorSnackBar(this, std::current_exception());
        }
        if (m_existing) {
            const Project& p = m_existing->project;
            // Setting the story and the title each triggers a refresh while the form is only half
            // filled. The refresh at the end settles the state once the plain members below are
            // set too.
            m_story->setPlainText(p.sourceStory);
            m_title->setText(p.title);
            m_author->setText(p.author);
            m_summary->setPlainText(p.summary);
            m_style->setPlainText(p.stylePrompt);
            m_setting->setText(p.setting);
            // A project without a value gets an empty field rather than a 0, and the same goes for
            // the two word counts.
            m_maxPages->setText(p.maxPages ? QString::number(*p.maxPages) : QString());
            m_minWords->setText(p.minWords ? QString::number(*p.minWords) : QString());
            m_maxWords->setText(p.maxWords ? QString::number(*p.maxWords) : QString());
            m_colorMode = enumFromName<ColorMode>(p.colorMode);
            // The format is stored as an index, while colour mode, aspect, font and language are
            // stored by name; hence the different conversions.
            m_bookFormat = bookFormatFromIndex(p.bookFormat);
            m_imageAspect = enumFromName<ImageAspect>(p.imageAspect);
            m_font = enumFromName<BookFont>(p.fontFamily);
            m_language = enumFromName<BookLanguage>(p.language);
            // The two boxes do not watch m_font and m_language, so their rows are set by hand to
            // match.
            m_fontBox->setCurrentIndex(enumIndex(m_font));
            m_languageBox->setCurrentIndex(m_language == BookLanguage::en ? 1 : 0);
            QList<SceneDraft> drafts;
            // The drafts keep the order in which the scenes were loaded.
            for (const Scene& s : m_existing->scenes)
                drafts.push_back({QString(), s.sceneText, s.illustrationIdea});
            replaceDrafts(drafts, false);
            // refresh does not redraw the format cards, so the loaded format would not be marked
            // without this. It can run directly, as no event of a card is being handled here.
            rebuildFormatCards();
        }
        // Runs after success and failure alike, since the busy message stays on screen until the
        // next refresh.
        refresh();
    });
}

#include "moc_new_book_wizard.cpp"
