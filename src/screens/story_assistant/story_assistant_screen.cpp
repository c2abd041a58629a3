/*
 * Builds the writing assistant's screen, holds its working texts and saves them to the book.
 * Story, plot, notes and key words live in four text documents owned by the screen, and the fields
 * are views on them. An edit to story or plot runs through onTextChanged() to refresh(), which
 * redraws the state, and to a delayed save(); flush() writes at once when the screen goes away.
 * m_savedStory and m_savedPlot hold the forms last handed to the book, and isDirty() compares
 * against them. Widgets must all exist before refresh() first runs.
 */
#include "screens/story_assistant/story_assistant_screen.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "screens/story_assistant/story_assistant_ai.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/timer_source.h"
#include "widgets/modal_screen.h"
#include "widgets/pum_mascot.h"
#include "widgets/snack_bar.h"
#include "widgets/text_fields.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Names the stored choice; with another key the user's setting would no longer be found and the
// chat would show again by default.
const QString kShowChatKey = QStringLiteral("storyAssist.showChat");

QTextDocument* plainDocument(QObject* parent, const QString& text)
{
    auto* doc = new QTextDocument(parent);
    // QPlainTextEdit accepts a document only with this layout, so it has to be set before
    // expandingField() hands the document over.
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setPlainText(text);
    doc->setUndoRedoEnabled(true);
    return doc;
}

QToolButton* titleAction(QWidget* parent, const QString& iconName, const QString& tooltip, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIconSize(QSize(22, 22));
    b->setIcon(materialicons::icon(iconName, uicolor::text(parent), 22));
    b->setToolTip(tooltip);
    // The button shows only an icon, so a screen reader needs the name from here.
    b->setAccessibleName(tooltip);
    return b;
}

/// A multi-line field that grows with the tab: text from the top, outlined, line breaks allowed.
QPlainTextEdit* expandingField(QWidget* parent, QTextDocument* doc, const QString& hint, const QString& name)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    // The field does not take ownership; the document stays a child of the screen and must outlive
    // the field.
    edit->setDocument(doc);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(name);
    edit->setFrameShape(QFrame::StyledPanel);
    return edit;
}

} // namespace

// m_timers reads m_deps and not the argument, which has been moved from by then; m_deps therefore
// has to be declared before m_timers. Without a timer source of its own the screen uses the
// system's.
StoryAssistantScreen::StoryAssistantScreen(StoryAssistantDeps deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_timers(m_deps.timers ? *m_deps.timers : TimerSource::system())
{
    Q_ASSERT(m_deps.book);
    setObjectName(QStringLiteral("storyAssistantScreen"));
    setFocusPolicy(Qt::StrongFocus);
    m_search = std::make_unique<StoryAssistantSearch>(*this);
    const Project& p = book().project();
    m_story = plainDocument(this, p.sourceStory);
    m_plot = plainDocument(this, p.plot);
    // Notes and key words start empty and have no saved counterpart: save() and flush() write
    // story and plot only.
    m_notes = plainDocument(this, {});
    m_keywords = plainDocument(this, {});
    m_savedStory = p.sourceStory;
    m_savedPlot = p.plot;
    m_showChat = m_deps.prefs ? m_deps.prefs->flag(kShowChatKey, true) : true;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The wide layout (story beside the chat) needs more room than the
    // narrow one: its minimum must not hold the window above the width
    // where the chat alone takes over.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    buildTitleBar(root);

    m_body = new QWidget(this);
    auto* bodyRow = new QHBoxLayout(m_body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    root->addWidget(m_body, 1);

    m_mainColumn = new QWidget(m_body);
    auto* column = new QVBoxLayout(m_mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildStrip());

    const AppLocalizations& t = uiTexts(this);
    m_tabs = new QTabWidget(m_mainColumn);
    m_tabs->setObjectName(QStringLiteral("storyAssistantTabs"));
    // The factory gets a screen that is still being built. The documents are ready, but the other
    // tabs, the save bar and the chat host come later, so it must not cause a refresh() yet.
    // Without a factory the tab is a plain field on the same document.
    if (m_deps.makePlotTab) {
        const StoryAssistantPage page = m_deps.makePlotTab(*this);
        m_plotEdit = page.plotEditor;
        m_tabs->addTab(page.page, t.storyAssistantTabPlot());
    } else {
        auto* plotPage = new QWidget(m_tabs);
        auto* plotColumn = new QVBoxLayout(plotPage);
        m_plotEdit = expandingField(plotPage, m_plot, t.storyAssistantPlotHint(), QStringLiteral("storyAssistantPlot"));
        plotColumn->addWidget(m_plotEdit, 1);
        m_tabs->addTab(plotPage, t.storyAssistantTabPlot());
    }
    // Tabs are addressed by position (0 plot, 1 story, 2 notes), so the order of the addTab()
    // calls has to stay.
    m_tabs->addTab(buildStoryTab(), t.storyAssistantTabStory());
    // A tab label reads "&" as a mnemonic marker.
    m_tabs->addTab(buildNotesTab(), t.storyAssistantTabNotes().replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_tabs->setCurrentIndex(plotTab);
    column->addWidget(m_tabs, 1);
    column->addWidget(buildSaveBar());
    bodyRow->addWidget(m_mainColumn, 1);

    m_chatLine = new QFrame(m_body);
    static_cast<QFrame*>(m_chatLine)->setFrameShape(QFrame::VLine);
    static_cast<QFrame*>(m_chatLine)->setFrameShadow(QFrame::Plain);
    bodyRow->addWidget(m_chatLine);
    m_chatHost = new QWidget(m_body);
    m_chatHost->setObjectName(QStringLiteral("storyAssistantChatHost"));
    auto* chatColumn = new QVBoxLayout(m_chatHost);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    chatColumn->setSpacing(0);
    auto* back = new QPushButton(materialicons::icon(QStringLiteral("arrow_back"), uicolor::text(this)),
                                 t.storyAssistantChatBack(), m_chatHost);
    back->setObjectName(QStringLiteral("storyAssistantChatBack"));
    back->setFlat(true);
    // The button shows only while the chat fills the screen, so toggling here means hiding the
    // chat and returning to the texts.
    connect(back, &QPushButton::clicked, this, [this] { toggleChat(); });
    m_chatBack = back;
    chatColumn->addWidget(m_chatBack, 0, Qt::AlignLeft);
    if (m_deps.makeChatDock) {
        const StoryAssistantPage chat = m_deps.makeChatDock(*this);
        m_chatPage = chat.page;
        // If the page brings this callback, refreshLayout() tells it when it fills the screen and
        // keeps the back button above hidden.
        m_chatFullScreen = chat.setFullScreen;
        if (m_chatPage) {
            m_chatPage->setParent(m_chatHost);
            chatColumn->addWidget(m_chatPage, 1);
        }
    }
    bodyRow->addWidget(m_chatHost);
    if (!m_chatPage && m_chatAction)
        m_chatAction->hide();

    // Connected only now, because the handlers reach widgets from the whole screen, and because
    // filling the documents above must not count as an edit. Story and plot also start the
    // autosave; notes and key words only redraw.
    connect(m_story, &QTextDocument::contentsChanged, this, [this] { onTextChanged(); });
    connect(m_plot, &QTextDocument::contentsChanged, this, [this] { onTextChanged(); });
    connect(m_notes, &QTextDocument::contentsChanged, this, [this] { refresh(); });
    connect(m_keywords, &QTextDocument::contentsChanged, this, [this] { refresh(); });
    onBookChanged(m_deps.book, this, bookchanges::allBut(BookChange::Status), [this] { refresh(); });

    installShortcuts();
    // Text fields claim some of the screen's keys for themselves (Ctrl+K
    // deletes to the end of the line); the screen's keys win.
    for (QPlainTextEdit* edit : findChildren<QPlainTextEdit*>())
        edit->installEventFilter(this);
    // Both loops see just the fields that exist at this point. A field created later needs the
    // filter installed on its own, or it keeps these keys for itself.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
    refresh();
    // The screen takes the focus when it opens, so its keys work at once.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

StoryAssistantScreen::~StoryAssistantScreen()
{
    if (m_stream) {
        // Disconnected before cancelling, so that no signal sent by the cancel reaches a screen
        // that is being torn down.
        m_stream->disconnect(this);
        m_stream->cancel();
    }
    // Has to come before the fields and documents go, since it reads the texts from the documents.
    flush();
    // The fields show the screen's documents, which are children created
    // before them: the widgets go first, while the documents still exist.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void StoryAssistantScreen::buildTitleBar(QVBoxLayout* root)
{
    const AppLocalizations& t = uiTexts(this);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("storyAssistantTitleBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 6, 6);
    row->addWidget(new PumMascot(30, bar));
    auto* title = new QLabel(t.storyAssistantTitle(), bar);
    QFont f = title->font();
    f = uifont::scaled(f, 1.25);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    row->addWidget(title);
    row->addStretch(1);

    QToolButton* guide = titleAction(bar, QStringLiteral("help_outline"), t.storyAssistantGuideTooltip(),
                                     QStringLiteral("storyAssistantGuide"));
    connect(guide, &QToolButton::clicked, this, [this] { showGuide(); });
    row->addWidget(guide);
    // The tooltip is left empty here because it depends on whether the chat is shown; refresh()
    // sets it together with the icon.
    m_chatAction = titleAction(bar, QStringLiteral("chat_bubble_outline"), {}, QStringLiteral("storyAssistantChat"));
    m_chatAction->setCheckable(true);
    // The click has already flipped the checked state by itself; refresh() then sets it from
    // m_showChat, so button and chat agree.
    connect(m_chatAction, &QToolButton::clicked, this, [this] { toggleChat(); });
    row->addWidget(m_chatAction);
    QToolButton* history = titleAction(bar, QStringLiteral("history"), t.storyAssistantHistoryTooltip(),
                                       QStringLiteral("storyAssistantHistory"));
    connect(history, &QToolButton::clicked, this, [this] { showVersions(); });
    row->addWidget(history);
    m_pdfAction = titleAction(bar, QStringLiteral("picture_as_pdf"), t.storyAssistantPdfTooltip(),
                              QStringLiteral("storyAssistantPdf"));
    connect(m_pdfAction, &QToolButton::clicked, this, [this] {
        // The host is asked again at the click, not only when the bar is built. The PDF gets the
        // text now in the document, saved or not.
        if (m_deps.host && m_deps.host->offersStoryPdf())
            m_deps.host->openStoryPdf(this, book(), storyText());
    });
    m_pdfAction->setVisible(m_deps.host && m_deps.host->offersStoryPdf());
    row->addWidget(m_pdfAction);
    QToolButton* close = titleAction(bar, QStringLiteral("close"), t.storyAssistantClose(),
                                     QStringLiteral("storyAssistantClose"));
    connect(close, &QToolButton::clicked, this, [this] {
        // Written before the signal, since its receiver may take the screen down. The flush()
        // calls in closeEvent() and the destructor then find nothing left to write.
        flush();
        emit closeRequested();
    });
    row->addWidget(close);
    markModalCloseButton(close);
    root->addWidget(bar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    root->addWidget(line);
}

QWidget* StoryAssistantScreen::buildNotesTab()
{
    const AppLocalizations& t = uiTexts(this);
    auto* page = new QWidget(m_tabs);
    auto* column = new QVBoxLayout(page);

    m_encouragement = new QFrame(page);
    m_encouragement->setObjectName(QStringLiteral("storyAssistantEncouragement"));
    static_cast<QFrame*>(m_encouragement)->setFrameShape(QFrame::StyledPanel);
    auto* cardRow = new QHBoxLayout(m_encouragement);
    auto* picture = new QLabel(m_encouragement);
    const QPixmap art(QStringLiteral(":/assets/ui/start-schreibassistent.webp"));
    if (!art.isNull()) {
        picture->setPixmap(art.scaled(84, 84, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Scaling keeps the proportions, so one side may come out below 84; the fixed size keeps
        // the card's layout the same anyway.
        picture->setFixedSize(84, 84);
        cardRow->addWidget(picture);
    } else {
        // Without the picture the label goes too, so the text gets the full width and no gap is
        // left.
        delete picture;
    }
    auto* cheer = new QLabel(t.storyAssistantEncouragement(), m_encouragement);
    cheer->setWordWrap(true);
    cardRow->addWidget(cheer, 1);
    column->addWidget(m_encouragement);

    column->addWidget(new QLabel(t.storyAssistantNotesLabel(), page));
    m_notesEdit = expandingField(page, m_notes, t.storyAssistantNotesHint(), QStringLiteral("storyAssistantNotes"));
    column->addWidget(m_notesEdit, 1);
    column->addWidget(new QLabel(t.storyAssistantKeywordsLabel(), page));
    m_keywordsEdit =
        expandingField(page, m_keywords, t.storyAssistantKeywordsHint(), QStringLiteral("storyAssistantKeywords"));
    column->addWidget(m_keywordsEdit, 1);
    return page;
}

QWidget* StoryAssistantScreen::buildSaveBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("storyAssistantSaveBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 8);
    m_statusIcon = new QLabel(bar);
    m_statusIcon->setFixedSize(18, 18);
    row->addWidget(m_statusIcon);
    m_statusText = new QLabel(bar);
    m_statusText->setObjectName(QStringLiteral("storyAssistantSaveState"));
    // The text's own width is ignored, so a long translation can't widen the screen's minimum; it
    // gets what the button leaves over.
    m_statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_statusText, 1);
    m_saveButton = new QPushButton(uiTexts(this).storyAssistantSave(), bar);
    m_saveButton->setObjectName(QStringLiteral("storyAssistantSave"));
    m_saveButton->setIcon(materialicons::icon(QStringLiteral("save"), uicolor::primary(this)));
    // Only a save the user asked for is confirmed with a message; the autosave calls save()
    // without it.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(true); });
    row->addWidget(m_saveButton);
    return bar;
}

void StoryAssistantScreen::installShortcuts()
{
    const auto add = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* s = new QShortcut(keys, this);
        // The keys work only while the focus is on the screen or one of its children, which is why
        // the constructor gives the screen the focus. A key added here must also go into
        // eventFilter(), or a text field may take it first.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { m_search->start(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        // save() itself does not check for changes, so without this test the key would write
        // unchanged texts and announce it.
        if (isDirty())
            save(true);
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { newNote(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { toggleChat(); });
}

QString StoryAssistantScreen::storyText() const { return m_story->toPlainText(); }
QString StoryAssistantScreen::plotText() const { return m_plot->toPlainText(); }
QString StoryAssistantScreen::notesText() const { return m_notes->toPlainText(); }
QString StoryAssistantScreen::keywordsText() const { return m_keywords->toPlainText(); }
QPlainTextEdit* StoryAssistantScreen::storyEditor() const { return m_storyField ? m_storyField->editor() : nullptr; }

BookLanguage StoryAssistantScreen::language() const { return enumFromName<BookLanguage>(book().project().language); }

// A locked book rules out editing whatever the host says; without a host the lock alone decides.
bool StoryAssistantScreen::canEditBook() const
{
    if (book().saving().isLocked())
        return false;
    return !m_deps.host || m_deps.host->canEdit();
}

bool StoryAssistantScreen::aiAvailable() const
{
    if (!m_deps.ai)
        return false;
    return !m_deps.host || m_deps.host->aiAvailable();
}

// Claims the single slot for an AI request. On false another one is running and the caller must
// not start; on true it owes an endAiRequest() on every way out, failures included, or later
// requests are refused. Calls do not nest.
bool StoryAssistantScreen::beginAiRequest()
{
    if (m_busy)
        return false;
    m_busy = true;
    refresh();
    return true;
}

void StoryAssistantScreen::endAiRequest()
{
    m_busy = false;
    refresh();
}

bool StoryAssistantScreen::isDirty() const
{
    return storyassist::isDirty(storyText(), m_savedStory, plotText(), m_savedPlot);
}

bool StoryAssistantScreen::isAutosavePending() const { return m_autosave && m_autosave->isActive(); }

void StoryAssistantScreen::onTextChanged()
{
    refresh();
    scheduleAutosave();
}

void StoryAssistantScreen::scheduleAutosave()
{
    // Dropping the old timer restarts the wait at each change, so the save runs kAutosaveMs after
    // the last one and not in the middle of typing.
    m_autosave.reset();
    if (!isDirty() || !canEditBook())
        return;
    m_autosave = m_timers.start(std::chrono::milliseconds(kAutosaveMs), false, [this] {
        // With a write still running the timer does nothing; that write calls scheduleAutosave()
        // when it ends, so the change is not lost.
        if (isDirty() && !m_saving)
            save();
    });
}

void StoryAssistantScreen::save(bool announce)
{
    if (m_saving)
        return;
    m_autosave.reset();
    // A locked book or a read-only session is not written; the bar says so
    // instead of claiming a save that did not happen.
    if (!canEditBook()) {
        refresh();
        return;
    }
    // Kept as copies for the continuation, which needs the texts as written. The fields are not
    // trimmed, so the caret stays put while typing.
    const QString story = storyText().trimmed();
    const QString plot = plotText().trimmed();
    m_saving = true;
    refresh();
    BookDetailsUpdate update;
    update.sourceStory = story;
    update.plot = plot;
    QFuture<void> written = book().details().updateBookDetails(update);
    // The continuation takes the future and not its result, so it also runs after a failed write.
    // With the screen as context it runs in the screen's thread and is dropped once the screen is
    // gone.
    written.then(this, [this, story, plot, announce](QFuture<void> done) {
        m_saving = false;
        try {
            // The write has ended by now, so this does not block; it is here to rethrow the
            // write's exception.
            done.waitForFinished();
        } catch (...) {
            showErrorSnackBar(this, std::current_exception());
            refresh();
            // The saved forms were left alone, so the texts still count as changed and are tried
            // again after the usual delay.
            scheduleAutosave();
            return;
        }
        // Takes the written texts, not the current ones. If "Es war" was written while the user
        // went on to "Es war einmal", the texts stay unsaved and the call below starts the next
        // wait.
        m_savedStory = story;
        m_savedPlot = plot;
        refresh();
        if (announce)
            showSnack(this, uiTexts(this).storyAssistantSaved(), SnackKind::success);
        // A change typed while the write ran waits for its own save.
        scheduleAutosave();
    });
}

void StoryAssistantScreen::flush()
{
    m_autosave.reset();
    // A save still running wrote the texts it started with; what was typed
    // since goes in a write of its own (the book's writes run in order).
    if (!isDirty() || !canEditBook())
        return;
    BookDetailsUpdate update;
    update.sourceStory = storyText().trimmed();
    update.plot = plotText().trimmed();
    // Set at once, as no continuation follows here; a second flush() on the way out then finds the
    // texts unchanged and does not write twice.
    m_savedStory = update.sourceStory;
    m_savedPlot = update.plot;
    // The book outlives the screen; the write completes after it has gone.
    book().details().updateBookDetails(update);
}

QString StoryAssistantScreen::saveStatusText() const
{
    const AppLocalizations& t = uiTexts(this);
    // The order matters: a running save comes before the lock, and the lock before unsaved
    // changes. refresh() picks the icon in the same order, so change both together.
    if (m_saving)
        return t.storyAssistantSaving();
    if (!canEditBook())
        return t.storyAssistantLocked();
    return isDirty() ? t.storyAssistantUnsaved() : t.storyAssistantSavedState();
}

int StoryAssistantScreen::currentTab() const { return m_tabs->currentIndex(); }
void StoryAssistantScreen::setCurrentTab(int tab) { m_tabs->setCurrentIndex(tab); }

void StoryAssistantScreen::toggleChat()
{
    if (!m_chatPage)
        return;
    m_showChat = !m_showChat;
    if (m_deps.prefs)
        m_deps.prefs->setFlag(kShowChatKey, m_showChat);
    refresh();
}

void StoryAssistantScreen::newNote()
{
    setCurrentTab(notesTab);
    const QString notes = notesText();
    // Starts the new note on its own line: "Drache" gets a line break, while text already ending
    // in one, or blank notes, get none. Inserting through a cursor keeps the undo history, which
    // setPlainText() would clear.
    if (!notes.trimmed().isEmpty() && !notes.endsWith(QLatin1Char('\n'))) {
        QTextCursor c(m_notes);
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("\n"));
    }
    QTextCursor caret = m_notesEdit->textCursor();
    caret.movePosition(QTextCursor::End);
    m_notesEdit->setTextCursor(caret);
    // The focus is set once control is back in the event loop, after the tab switch; the guarded
    // pointer covers a field deleted by then.
    QPointer<QPlainTextEdit> field(m_notesEdit);
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::ShortcutFocusReason);
    });
}

int StoryAssistantScreen::chatDockWidth(int bodyWidth)
{
    // About a third of the width within fixed limits: 1000 gives 320, 800 would give 256 and is
    // raised to 280, 1400 would give 448 and is cut to 400.
    return std::clamp(int(0.32 * bodyWidth), 280, 400);
}

bool StoryAssistantScreen::isChatOnly() const { return m_chatPage && m_showChat && width() < kWideMin; }

bool StoryAssistantScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be Ctrl alone, so combinations such as Ctrl+Shift+K still reach the
        // field.
        const bool ours = key->modifiers() == Qt::ControlModifier
                       && (key->key() == Qt::Key_F || key->key() == Qt::Key_S || key->key() == Qt::Key_N
                           || key->key() == Qt::Key_K);
        if (ours) {
            // An accepted override would hand the key to the field as typing. Left ignored, and
            // with the field kept from seeing the event, the key goes on to the screen's
            // QShortcut.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StoryAssistantScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only these two are redone on a new size; a full refresh() would also emit stateChanged() at
    // each step of a resize.
    refreshLayout();
    refreshStrip();
}

void StoryAssistantScreen::closeEvent(QCloseEvent* event)
{
    flush();
    QWidget::closeEvent(event);
}

void StoryAssistantScreen::refreshLayout()
{
    // There are three arrangements: texts alone, texts with the chat beside them, and the chat
    // alone when the screen is narrower than kWideMin. The line shows only in the second.
    const bool chat = m_chatPage && m_showChat;
    const bool only = isChatOnly();
    m_chatHost->setVisible(chat);
    m_chatLine->setVisible(chat && !only);
    m_chatBack->setVisible(only && !m_chatFullScreen);
    if (m_chatFullScreen)
        m_chatFullScreen(only);
    m_mainColumn->setVisible(!only);
    if (chat && !only) {
        m_chatHost->setFixedWidth(chatDockWidth(width()));
    } else {
        // setFixedWidth() had set both minimum and maximum; both are released, so that the chat
        // can fill the row when it stands alone.
        m_chatHost->setMinimumWidth(0);
        m_chatHost->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void StoryAssistantScreen::refresh()
{
    // Updating the widgets can lead back here; the nested call is dropped, as the outer one is
    // already at work.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const AppLocalizations& t = uiTexts(this);
    refreshLayout();
    refreshStrip();
    refreshStoryTools();
    applyReadOnly();

    // Chat action.
    const bool shown = m_showChat;
    m_chatAction->setChecked(shown);
    m_chatAction->setIcon(materialicons::icon(shown ? QStringLiteral("chat_bubble_outline")
                                                    : QStringLiteral("chat_bubble"),
                                              uicolor::text(this), 22));
    m_chatAction->setToolTip(shown ? t.storyAssistantChatHide() : t.storyAssistantChatShow());
    m_pdfAction->setEnabled(!storyText().trimmed().isEmpty());

    // Notes.
    m_encouragement->setVisible(notesText().trimmed().isEmpty() && keywordsText().trimmed().isEmpty());

    // Save bar.
    m_statusText->setText(saveStatusText());
    QPalette pal = m_statusText->palette();
    QString iconName = QStringLiteral("done");
    QColor colour = uicolor::text(this);
    if (m_saving) {
        iconName = QStringLiteral("hourglass_top");
    } else if (!canEditBook()) {
        iconName = QStringLiteral("lock");
    } else if (isDirty()) {
        iconName = QStringLiteral("cloud_upload");
        colour = uicolor::error(this);
    }
    pal.setColor(QPalette::WindowText, colour);
    m_statusText->setPalette(pal);
    m_statusIcon->setPixmap(materialicons::pixmap(iconName, colour, 18));
    // Enabled only when a press would write something; save() turns down the running and the
    // locked case as well.
    m_saveButton->setEnabled(!m_saving && canEditBook() && isDirty());
    m_refreshing = false;
    // Sent after the guard is released, so a listener that calls refresh() starts a full new pass.
    // One that did so on each signal would never come to an end.
    emit stateChanged();
}

// The field an AI answer streams into is closed to typing, so that the two don't mix. Notes and
// key words ignore the book's lock, since they are not written to the book.
void StoryAssistantScreen::applyReadOnly()
{
    const bool editable = canEditBook();
    if (QPlainTextEdit* s = storyEditor())
        s->setReadOnly(!editable || m_streamTarget == s);
    if (m_plotEdit)
        m_plotEdit->setReadOnly(!editable || m_streamTarget == m_plotEdit);
    m_notesEdit->setReadOnly(m_streamTarget == m_notesEdit);
    m_keywordsEdit->setReadOnly(m_streamTarget == m_keywordsEdit);
}

void StoryAssistantScreen::setText(QPlainTextEdit* editor, QTextDocument* doc, const QString& text,
                                   std::optional<int> caret, std::optional<std::pair<int, int>> selection)
{
    // Replaces the whole text and clears the undo history. For story and plot it counts as an edit
    // like typing: the change signal refreshes the screen and starts the autosave before the caret
    // is placed.
    doc->setPlainText(text);
    if (!editor)
        return;
    QTextCursor c(doc);
    if (selection) {
        // The first position is the anchor and the second the caret. Unlike the caret below, they
        // are not clamped, so the caller must pass positions inside the new text.
        c.setPosition(selection->first);
        c.setPosition(selection->second, QTextCursor::KeepAnchor);
    } else {
        // The character count includes the closing paragraph mark: "abc" counts 4, so the last
        // valid position is 3. Without a caret given, it goes to the end.
        c.setPosition(std::clamp(caret.value_or(int(text.size())), 0, int(doc->characterCount() - 1)));
    }
    editor->setTextCursor(c);
}

void StoryAssistantScreen::confirm(const QString& message, const QString& title, const ConfirmOptions& options,
                                   std::function<void()> onYes)
{
    // A supplied question service answers by return value, the dialog through a callback. Callers
    // therefore put what follows a yes into onYes and not after this call; a no runs nothing.
    if (m_deps.questions) {
        if (m_deps.questions->confirm(this, message, title, options))
            onYes();
        return;
    }
    askConfirm(this, m_deps.prefs, message, title, options, this, [onYes = std::move(onYes)](bool yes) {
        if (yes)
            onYes();
    });
}

void showStoryAssistant(QWidget* context, StoryAssistantDeps deps)
{
    QWidget* window = context->window();
    // Read before `deps` is moved into the screen, because the modal needs the same preferences.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new StoryAssistantScreen(std::move(deps));
    QObject::connect(screen, &StoryAssistantScreen::closeRequested, screen, [screen] {
        // Looked up when the signal comes, as the modal around the screen does not exist yet when
        // this is connected.
        if (ModalScreen* modal = ModalScreen::of(screen))
            modal->finish();
    });
    // The size asked for is nine tenths of the window: 1200 by 800 gives 1080 by 720.
    openModalScreen(window, screen, QString::fromLatin1(StoryAssistantScreen::kModalId), prefs, nullptr, {},
                    0.9 * window->width(), 0.9 * window->height());
}

#include "moc_story_assistant_screen.cpp"
