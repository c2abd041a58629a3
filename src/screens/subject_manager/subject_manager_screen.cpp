/*
 * Builds the screen for a book's subjects as an app bar, a tab bar, a story panel that can be
 * shown or hidden, and a stack with one page per tab, under a floating add button. Changes to the
 * book, the settings, the tab or the story panel end in refresh(), which derives the state of the
 * controls again from the project, m_showStory and the current tab. The open tab, the panel's
 * visibility and its scroll position are kept in LayoutPrefs when there is one. Detection, copying
 * and the tray page come from the optional host, while recovery runs asynchronously through the
 * book's details controller.
 */
#include "screens/subject_manager/subject_manager_screen.h"

#include "widgets/dialog_answer.h"

#include "data/subject_recovery.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/settings_provider.h"
#include "screens/subject_manager/style_reference_tile.h"
#include "screens/subject_manager/subject_edit_dialogs.h"
#include "services/settings/layout_prefs.h"
#include "widgets/confirm_dialog.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "widgets/ai_availability.h"
#include "theme/font_sizes.h"
#include "utils/async.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace subjectmanager {

namespace {
// The tab index and the scroll position are both stored through setFraction() as plain numbers,
// not as shares between 0 and 1. A renamed key no longer finds what was stored under the old one.
const QString kActiveTabKey = QStringLiteral("subjects.activeTab");
const QString kShowStoryKey = QStringLiteral("subjects.showStory");
const QString kStoryScrollKey = QStringLiteral("subjects.storyScroll");
} // namespace

// A tab asked for by the caller wins over the remembered one and is clamped into the range, so -1
// opens tab 0 and anything too high opens the last tab.
int firstTab(std::optional<int> initialTab, const LayoutPrefs* prefs)
{
    if (initialTab)
        return std::clamp(*initialTab, 0, kTabCount - 1);
    return storedTabIndex(kActiveTabKey, kTabCount, prefs);
}

// One restored item of any sort is enough for the success text: 0 characters, 0 entities and 2
// references still count as found. `found` may be null when the caller needs just the text.
QString recoveryMessage(const SubjectRecoveryResult& r, bool* found)
{
    const AppLocalizations& t = uiTexts(nullptr);
    const bool any = r.charactersRestored + r.entitiesRestored > 0 || r.referencesRestored > 0;
    if (found)
        *found = any;
    return any ? t.subjectMgrRecoverSuccess(r.charactersRestored, r.entitiesRestored, r.referencesRestored)
               : t.subjMgrRecoverNothing();
}

} // namespace subjectmanager

using namespace subjectmanager;

// The widgets are created first and refresh() runs near the end, because it touches the buttons,
// the story panel, the overlay and the floating button without checking them for null.
SubjectManagerScreen::SubjectManagerScreen(BookEditorProvider& book, std::optional<int> initialTab,
                                           SubjectManagerEnv env, QWidget* parent)
    : QWidget(parent), m_book(book), m_env(std::move(env))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("subjectManager"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    // The overlay wraps m_body, which holds everything except the floating button; refresh()
    // supplies its message while the book is being saved.
    m_busy = new BusyOverlay(m_body, this);
    outer->addWidget(m_busy);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    // Creates the button but does not place it; each caller adds it to the bar, so the order of
    // the addWidget() calls is the order on screen.
    const auto tool = [&](const QString& symbol, const QString& tip, const char* name) {
        auto* b = new QToolButton(m_body);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(symbol);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    auto* close = tool(QStringLiteral("✕"), t.homeClose(), "close");
    connect(close, &QToolButton::clicked, this, &SubjectManagerScreen::closeRequested);
    bar->addWidget(close);
    auto* title = new QLabel(t.subjMgrTitle(), m_body);
    QFont tf = title->font();
    tf = uifont::scaled(tf, 1.3);
    tf.setBold(true);
    title->setFont(tf);
    bar->addWidget(title);
    bar->addStretch();
    m_copy = tool(QStringLiteral("⊕"), t.copySubjTitle(), "copyFromBook");
    // Visibility is settled once here from what the host offers; refresh() later changes just the
    // enabled state.
    m_copy->setVisible(m_env.host && m_env.host->offersCopySubjects());
    connect(m_copy, &QToolButton::clicked, this, &SubjectManagerScreen::copyFromOtherBook);
    bar->addWidget(m_copy);
    m_recover = tool(QStringLiteral("⟲"), t.subjMgrRecoverAction(), "recover");
    connect(m_recover, &QToolButton::clicked, this, &SubjectManagerScreen::recoverFromBackup);
    bar->addWidget(m_recover);
    m_storyToggle = tool(QStringLiteral("📖"), t.subjMgrStoryShow(), "storyToggle");
    m_storyToggle->setCheckable(true);
    // Uses clicked rather than toggled, because refresh() calls setChecked() and toggled would
    // then run toggleStory() again and flip the panel back.
    connect(m_storyToggle, &QToolButton::clicked, this, &SubjectManagerScreen::toggleStory);
    bar->addWidget(m_storyToggle);
    m_detect = tool(QStringLiteral("✨"), t.subjMgrDetect(), "detect");
    connect(m_detect, &QToolButton::clicked, this, &SubjectManagerScreen::detectSubjects);
    bar->addWidget(m_detect);
    column->addLayout(bar);

    // Tabs.
    m_tabs = new QTabBar(m_body);
    m_tabs->setObjectName(QStringLiteral("subjectTabs"));
    // The tab order is a contract: index 0 to 2 are the lists, 3 the tray and 4 the style page.
    // The pages are added to m_pages in the same order, and refresh(), list() and addNew() test
    // these numbers.
    m_tabs->addTab(QStringLiteral("👥 ") + t.wizardGroupCharacters());
    m_tabs->addTab(QStringLiteral("📍 ") + t.wizardGroupPlaces());
    m_tabs->addTab(QStringLiteral("🧱 ") + t.wizardGroupObjects());
    m_tabs->addTab(QStringLiteral("📥 ") + t.bookFrameTrayTooltip());
    m_tabs->addTab(QStringLiteral("🎨 ") + t.subjMgrTabStyle());
    m_tabs->setExpanding(true);
    m_tabs->setUsesScrollButtons(true);
    column->addWidget(m_tabs);

    // Story panel.
    m_storyPanel = new QFrame(m_body);
    m_storyPanel->setObjectName(QStringLiteral("storyPanel"));
    auto* story = new QVBoxLayout(m_storyPanel);
    story->setContentsMargins(16, 8, 16, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("📖"), m_storyPanel));
    head->addWidget(new QLabel(t.subjMgrStoryTitle(), m_storyPanel));
    head->addStretch();
    auto* hide = new QToolButton(m_storyPanel);
    hide->setObjectName(QStringLiteral("storyClose"));
    hide->setText(QStringLiteral("✕"));
    hide->setToolTip(t.subjMgrStoryClose());
    hide->setAutoRaise(true);
    // The close button can share the toggle, since it can be clicked only while the panel is open.
    connect(hide, &QToolButton::clicked, this, &SubjectManagerScreen::toggleStory);
    head->addWidget(hide);
    story->addLayout(head);
    m_story = new QPlainTextEdit(m_storyPanel);
    m_story->setObjectName(QStringLiteral("storyText"));
    m_story->setReadOnly(true);
    m_story->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_story->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 12px; "
                                          "padding: 12px; }"));
    story->addWidget(new ResizableField(m_story, QStringLiteral("subjects.storyHeight"), m_env.prefs, 180, 80, 600,
                                        m_storyPanel));
    auto* line = new QFrame(m_storyPanel);
    line->setFrameShape(QFrame::HLine);
    story->addWidget(line);
    column->addWidget(m_storyPanel);
    LayoutPrefs* prefs = m_env.prefs;
    // Movements of a hidden panel are not stored. Otherwise filling or laying out the text before
    // the screen is shown could overwrite the position that restoreStoryScroll() still has to
    // read.
    connect(m_story->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, prefs](int value) {
        if (prefs && m_storyPanel->isVisible())
            prefs->setFraction(kStoryScrollKey, value);
    });

    // Pages.
    m_pages = new QStackedWidget(m_body);
    SubjectListEnv listEnv;
    listEnv.prefs = m_env.prefs;
    listEnv.hooks = m_env.viewHooks;
    listEnv.settings = m_env.settings;
    // Same order as the first three tabs, as the loop index is used for the kind, for m_lists and
    // for the page.
    const QString kinds[] = {QStringLiteral("character"), QStringLiteral("place"), QStringLiteral("element")};
    for (int i = 0; i < 3; ++i) {
        SubjectList* list = new SubjectList(m_book, kinds[i], listEnv, m_pages);
        // The list itself is passed on as the parent for the edit dialog. Capturing it raw is fine
        // because it is also the sender, so the handler cannot run after the list is gone.
        connect(list, &SubjectList::editCharacterRequested, this,
                [this, list](const Character& c) { editCharacter(list, m_book, m_env.prefs, c); });
        connect(list, &SubjectList::editEntityRequested, this,
                [this, list](EntityKind kind, const StoryEntity& e) {
                    editEntity(list, m_book, m_env.prefs, kind, e);
                });
        m_lists[i] = list;
        m_pages->addWidget(list);
    }
    // Without a host, or when the host returns no view, a placeholder takes the slot. Page 3 must
    // exist either way, or the style page would move to index 3 and no longer match its tab.
    if (QWidget* tray = m_env.host ? m_env.host->trayView(m_pages, m_book) : nullptr)
        m_pages->addWidget(tray);
    else
        m_pages->addWidget(new EmptyState(QStringLiteral("📥"), t.bookFrameTrayTooltip(), t.subjMgrTrayMissing(),
                                          QString(), m_pages));
    auto* styleScroll = new QScrollArea(m_pages);
    styleScroll->setWidgetResizable(true);
    styleScroll->setFrameShape(QFrame::NoFrame);
    auto* styleHost = new QWidget(styleScroll);
    auto* styleColumn = new QVBoxLayout(styleHost);
    styleColumn->setContentsMargins(12, 12, 12, 12);
    SubjectViewContext styleView;
    styleView.book = &m_book;
    styleView.prefs = m_env.prefs;
    styleView.settings = m_env.settings;
    styleView.hooks = m_env.viewHooks;
    m_styleTile = new StyleReferenceTile(styleView, styleHost);
    styleColumn->addWidget(m_styleTile);
    styleColumn->addStretch(1);
    styleScroll->setWidget(styleHost);
    m_pages->addWidget(styleScroll);
    column->addWidget(m_pages, 1);

    // A child of the screen, not of m_body, and in no layout, so it floats above the pages and
    // placeFab() has to position it by hand.
    m_fab = new QPushButton(this);
    m_fab->setObjectName(QStringLiteral("subjectFab"));
    m_fab->setStyleSheet(QStringLiteral("QPushButton { padding: 10px 18px; border-radius: 16px; "
                                        "background: palette(highlight); color: palette(highlighted-text); }"));
    connect(m_fab, &QPushButton::clicked, this, &SubjectManagerScreen::addNew);

    // The first tab is set before the listener, so it is never written for `initialTab`.
    const int first = firstTab(initialTab, m_env.prefs);
    m_tabs->setCurrentIndex(first);
    m_pages->setCurrentIndex(first);
    // The bar reports -1 when it has no current tab, which is neither a page nor worth storing.
    // The refresh is needed because the floating button's text and visibility depend on the tab.
    connect(m_tabs, &QTabBar::currentChanged, this, [this, prefs](int index) {
        if (index < 0)
            return;
        m_pages->setCurrentIndex(index);
        // Tab changes are not animated here, so each one has settled when reported.
        if (prefs)
            prefs->setFraction(kActiveTabKey, index);
        refresh();
    });

    // Has to be read before the first refresh(), which shows or hides the panel by it.
    m_showStory = prefs && prefs->flag(kShowStoryKey, false);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace), this);
    // The shortcut fires only while the screen or one of its children has the focus, which is why
    // the constructor sets a focus policy and ends with setFocus().
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &SubjectManagerScreen::closeRequested);

    onBookChanged(&m_book, this, bookchanges::all(), &SubjectManagerScreen::refresh);
    if (m_env.settings)
        connect(m_env.settings, &SettingsProvider::changed, this, &SubjectManagerScreen::refresh);
    refresh();
    // Waits for the next pass of the event loop, because the scroll bar's maximum is not settled
    // until the text has been laid out.
    if (m_showStory)
        QTimer::singleShot(0, this, [this] { restoreStoryScroll(); });
    setFocus();
}

int SubjectManagerScreen::currentTab() const { return m_tabs->currentIndex(); }

// Goes through the tab bar so that its currentChanged handler switches the page, stores the index
// and refreshes; setting m_pages directly would leave the tabs behind.
void SubjectManagerScreen::setCurrentTab(int index) { m_tabs->setCurrentIndex(index); }

// Null for the tray and style tabs, which have no SubjectList.
SubjectList* SubjectManagerScreen::list(int tab) const { return tab >= 0 && tab < 3 ? m_lists[tab] : nullptr; }

// Asks isHidden() rather than isVisible(), so the answer is right even before the screen itself is
// shown.
QPushButton* SubjectManagerScreen::floatingButton() const { return m_fab->isHidden() ? nullptr : m_fab; }

// Can be called at any time and repeatedly, since it computes each state anew instead of adjusting
// the previous one.
void SubjectManagerScreen::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const Project& project = m_book.project();
    const bool locked = project.locked;
    // A story of nothing but white space counts as none, which disables the story toggle and
    // detection.
    const bool hasStory = !project.sourceStory.trimmed().isEmpty();
    m_copy->setEnabled(!locked);
    m_recover->setEnabled(!locked);
    m_storyToggle->setEnabled(hasStory);
    m_storyToggle->setChecked(m_showStory);
    m_storyToggle->setToolTip(m_showStory ? t.subjMgrStoryHide() : t.subjMgrStoryShow());
    m_detect->setToolTip(hasStory ? t.subjMgrDetect() : t.subjMgrNoStory());
    // Without settings, AI counts as unavailable.
    const bool ai = m_env.settings && m_env.settings->aiAvailable();
    // Detection creates entries, which a locked book does not take.
    setAiControlEnabled(m_detect, ai, offersDetection() && hasStory && !locked);
    // The text is replaced only when it differs, because setPlainText() drops the selection and
    // scroll position and refresh() runs on every reported change of the book.
    if (m_story->toPlainText() != project.sourceStory)
        m_story->setPlainText(project.sourceStory);
    m_storyPanel->setVisible(m_showStory);
    m_busy->setMessage(m_book.saving().isSaving() ? t.bookFrameSavingOverlay() : QString());

    const int tab = m_tabs->currentIndex();
    const QString labels[] = {t.subjMgrFabCharacter(), t.subjMgrFabPlace(), t.subjMgrFabElement()};
    if (tab >= 0 && tab < 3) {
        m_fab->setText((tab == 0 ? QStringLiteral("👤+ ") : QStringLiteral("+ ")) + labels[tab]);
        m_fab->setToolTip(labels[tab]);
        m_fab->show();
        // Raised above its sibling, the overlay that contains the pages. The placement follows the
        // new text, as the label decides the button's width.
        m_fab->raise();
        placeFab();
    } else {
        m_fab->hide();
    }
}

// Keeps 20 pixels to the right and bottom edges: on an 800 by 600 screen a button of 160 by 40
// lands at (620, 540).
void SubjectManagerScreen::placeFab()
{
    m_fab->adjustSize();
    m_fab->move(width() - m_fab->width() - 20, height() - m_fab->height() - 20);
}

void SubjectManagerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Narrow windows scroll the tab bar; from 600 on the tabs share the width.
    m_tabs->setExpanding(width() >= 600);
    placeFab();
}

// The refresh comes first because it makes the panel visible; the scroll position is restored
// afterwards, once the text has its layout.
void SubjectManagerScreen::toggleStory()
{
    m_showStory = !m_showStory;
    if (m_env.prefs)
        m_env.prefs->setFlag(kShowStoryKey, m_showStory);
    refresh();
    if (m_showStory)
        QTimer::singleShot(0, this, [this] { restoreStoryScroll(); });
}

// The panel may have been closed again before the timer fires, hence the repeated check.
void SubjectManagerScreen::restoreStoryScroll()
{
    if (!m_showStory || !m_env.prefs)
        return;
    QScrollBar* bar = m_story->verticalScrollBar();
    const double stored = m_env.prefs->fraction(kStoryScrollKey, 0);
    // The text or the panel's height may have changed since the value was stored, so 900 with a
    // maximum of 400 becomes 400. A value that is not finite becomes 0, as converting NaN to int
    // is undefined.
    const int target = std::isfinite(stored) ? int(std::clamp(stored, 0.0, double(bar->maximum()))) : 0;
    bar->setValue(target);
}

// The empty optional stands for a new entry, where the lists' edit signals pass an existing one.
// On the tray and style tabs this does nothing.
void SubjectManagerScreen::addNew()
{
    const int tab = m_tabs->currentIndex();
    if (tab == 0)
        editCharacter(this, m_book, m_env.prefs, std::nullopt);
    else if (tab == 1)
        editEntity(this, m_book, m_env.prefs, EntityKind::place, std::nullopt);
    else if (tab == 2)
        editEntity(this, m_book, m_env.prefs, EntityKind::element, std::nullopt);
}

void SubjectManagerScreen::detectSubjects()
{
    // Repeats the button's conditions for calls that do not come from a click; a disabled button
    // covers the missing story, the locked book and unavailable AI.
    if (!offersDetection() || !m_detect->isEnabled())
        return;
    try {
        m_env.host->detectSubjects(this, m_book);
    } catch (const std::exception&) {
        // Must stay inside the catch block, since std::current_exception() is empty outside it.
        showErrorSnackBar(this, std::current_exception());
    }
}

void SubjectManagerScreen::recoverFromBackup()
{
    const AppLocalizations& t = uiTexts(this);
    ConfirmOptions options;
    options.confirmLabel = t.subjMgrRecoverConfirm();
    options.destructive = false;
    // Dialogs supplied through the hooks take precedence over the standard ones.
    SubjectViewDialogs& dialogs = m_env.viewHooks.dialogs ? *m_env.viewHooks.dialogs : SubjectViewDialogs::standard();
    onAnswered(dialogs.confirm(this, m_env.prefs, t.subjMgrRecoverMessage(), t.subjMgrRecoverTitle(), options), this,
                 [this](bool yes) {
                     if (yes)
                         recoverNow();
                 });
}

void SubjectManagerScreen::recoverNow()
{
    // The recovery can finish after the screen has been closed. The continuations run in the
    // context of qApp, which outlives the screen, so each one checks this guarded pointer before
    // showing a message.
    QPointer<SubjectManagerScreen> self(this);
    // The handler for the missing backup must stay ahead of the general one: a failure goes to the
    // first handler whose type fits, and std::exception could take it first.
    m_book.details().recoverSubjectsFromBackup()
        .then(qApp,
              [self](const SubjectRecoveryResult& result) {
                  if (!self)
                      return;
                  bool found = false;
                  const QString message = recoveryMessage(result, &found);
                  if (found)
                      showSnack(self, message, SnackKind::success, std::chrono::seconds(6));
                  else
                      showSnack(self, message);
              })
        .onFailed(qApp, [self](const NoBackupFoundException&) {
            if (self)
                showErrorSnackBar(self, uiTexts(self).subjMgrNoBackup());
        })
        .onFailed(qApp, [self](const std::exception& error) {
            if (self)
                showErrorSnackBar(self, uiTexts(self).subjectMgrRecoverFailed(QString::fromUtf8(error.what())));
        });
}

void SubjectManagerScreen::copyFromOtherBook()
{
    if (!m_env.host || !m_env.host->offersCopySubjects())
        return;
    onFinished(m_env.host->copySubjects(this, m_book), this, [this](QFuture<std::optional<int>> done) {
        // A future can finish without a result, and result() must not be asked then; that case is
        // treated like an empty answer. A count of 0 also shows no message.
        const std::optional<int> copied = done.resultCount() ? done.result() : std::nullopt;
        if (copied && *copied > 0)
            showSnack(this, uiTexts(this).subjectsEntriesCopied(*copied));
    });
}

#include "moc_subject_manager_screen.cpp"
