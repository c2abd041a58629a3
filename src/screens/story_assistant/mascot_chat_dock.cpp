/*
 * Runs a chat panel in which each question starts one streamed AI request and the answer grows in
 * place. ask() appends the question and an empty answer to m_messages, marks the chat busy and
 * connects the stream; fragments then pass through updateAnswer(), and success and failure both
 * end in finishStream(). The label and action lists run parallel to m_messages and are rebuilt
 * together with the widgets in rebuildMessages(). The busy flag, the host's or the dock's own, has
 * to change before a rebuild, because the rebuild decides from it whether answers get action
 * buttons.
 */
#include "screens/story_assistant/mascot_chat_dock.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "screens/story_assistant/mascot_chat_prompts.h"
#include "screens/story_assistant/story_plot_tab.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_tools_service.h"
#include "theme/material_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/pum_mascot.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// Notes when the author puts the caret into the story field, which makes
/// "An Cursor" insert there.
class ChatCaretWatch final : public QObject {
public:
    ChatCaretWatch(std::function<void()> onPlaced, QObject* parent) : QObject(parent), m_onPlaced(std::move(onPlaced))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only observes: the base implementation returns false, so the field still handles the
        // focus change or click itself.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)
            m_onPlaced();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onPlaced;
};

QString chatBubbleCss(QColor color)
{
    // HexArgb writes the alpha first, so #112233 at 0.6 becomes #99112233, the order style sheets
    // expect.
    color.setAlphaF(0.6);
    return QStringLiteral("#chatBubble { background: %1; border-radius: 12px; }").arg(color.name(QColor::HexArgb));
}

QString chatTrimmedEnd(const QString& text)
{
    // Drops trailing whitespace only; indentation at the start stays. "Ende. \n\n" becomes
    // "Ende.", and a text of nothing but whitespace becomes empty.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

// Builds the header, the stacked area (empty page or message list) and the input row before wiring
// anything up. The last two calls depend on that: rebuildMessages() ends in refresh(), which
// touches the send button and the chips.
MascotChatDock::MascotChatDock(BookEditorProvider& provider, StoryToolsService& tools, SettingsProvider& settings,
                               CloudProvider* cloud, TimerSource& timers, MascotChatLinks links, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_tools(tools), m_settings(settings), m_cloud(cloud), m_timers(timers),
      m_links(std::move(links))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("mascotChat"));
    const ColorScheme scheme = storyAssistantScheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("chatBack"));
    m_back->setAutoRaise(true);
    m_back->setToolTip(t.mascotChatBack());
    m_back->setIcon(materialicons::icon(QStringLiteral("arrow_back"), scheme.onSurface, 20));
    if (m_back->icon().isNull())
        m_back->setText(QStringLiteral("←"));
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &MascotChatDock::backRequested);
    header->addWidget(m_back);
    m_mascot = new PumMascot(24, this);
    header->addWidget(m_mascot);
    auto* title = new QLabel(t.mascotChatTitle(), this);
    title->setObjectName(QStringLiteral("chatTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    m_context = new QToolButton(this);
    m_context->setObjectName(QStringLiteral("chatContext"));
    m_context->setCheckable(true);
    m_context->setAutoRaise(true);
    // The click has already flipped the button's own check mark. m_includeContext stays the
    // authority, and setIncludeContext() sets the mark from it again; setChecked() emits no
    // clicked, so this does not loop.
    connect(m_context, &QToolButton::clicked, this, [this] { setIncludeContext(!m_includeContext); });
    header->addWidget(m_context);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    m_area = new QStackedWidget(this);
    m_empty = new QWidget(m_area);
    m_empty->setObjectName(QStringLiteral("chatEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto* hint = new QLabel(t.mascotChatHint(), m_empty);
    hint->setObjectName(QStringLiteral("chatEmptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small = uifont::scaled(small, 0.9);
    hint->setFont(small);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
    hint->setPalette(hintPalette);
    emptyColumn->addWidget(hint);
    auto* chipBox = new QWidget(m_empty);
    auto* chips = new FlowLayout(chipBox, 6);
    for (const MascotQuickQuestion& q : mascotQuickQuestions(t)) {
        auto* chip = new QToolButton(chipBox);
        chip->setObjectName(QStringLiteral("quickChip"));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(materialicons::icon(QStringLiteral("auto_awesome"), scheme.primary, 16));
        chip->setText(q.label);
        chip->setToolTip(q.question);
        const QString question = q.question;
        connect(chip, &QToolButton::clicked, this, [this, question] { askQuick(question); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    emptyColumn->addWidget(chipBox);
    emptyColumn->addStretch(2);
    m_area->addWidget(m_empty);

    m_scroll = new QScrollArea(m_area);
    m_scroll->setObjectName(QStringLiteral("chatMessages"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBox = new QWidget(m_scroll);
    m_list = new QVBoxLayout(m_listBox);
    m_list->setContentsMargins(0, 0, 4, 0);
    m_list->setSpacing(8);
    // This stretch stays the last item for the dock's whole life. It pushes the messages to the
    // top, and rebuildMessages() counts on it when clearing and inserting rows.
    m_list->addStretch(1);
    m_scroll->setWidget(m_listBox);
    m_area->addWidget(m_scroll);
    column->addWidget(m_area, 1);

    auto* input = new QHBoxLayout;
    input->setSpacing(6);
    m_question = new QLineEdit(this);
    m_question->setObjectName(QStringLiteral("chatQuestion"));
    m_question->setPlaceholderText(t.mascotChatHint());
    connect(m_question, &QLineEdit::returnPressed, this, &MascotChatDock::ask);
    input->addWidget(m_question, 1);
    m_send = new QToolButton(this);
    m_send->setObjectName(QStringLiteral("chatSend"));
    m_send->setToolTip(t.mascotChatSend());
    m_send->setIcon(materialicons::icon(QStringLiteral("send"), scheme.onPrimary, 18));
    if (m_send->icon().isNull())
        m_send->setText(QStringLiteral("➤"));
    m_send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 16px; padding: 6px; }"
                                         "QToolButton:disabled { background: %2; }")
                              .arg(scheme.primary.name(), scheme.outlineVariant.name()));
    connect(m_send, &QToolButton::clicked, this, &MascotChatDock::ask);
    input->addWidget(m_send);
    column->addLayout(input);

    setStoryEditor(m_links.storyEditor);
    connect(&m_settings, &SettingsProvider::changed, this, &MascotChatDock::refresh);
    // Whether the story may be written can change with the book, so changes to it re-evaluate the
    // buttons; changes of status alone are left out.
    onBookChanged(&m_provider, this, bookchanges::allBut(BookChange::Status), &MascotChatDock::refresh);
    if (m_cloud)
        connect(m_cloud, &CloudProvider::changed, this, &MascotChatDock::refresh);
    setIncludeContext(true);
    rebuildMessages();
}

MascotChatDock::~MascotChatDock()
{
    // Closing stops reading the answer; nothing may arrive afterwards.
    if (m_stream) {
        // Disconnecting comes first, so that a signal emitted during cancel() cannot reach a dock
        // that is being destroyed.
        m_stream->disconnect(this);
        m_stream->cancel();
    }
}

void MascotChatDock::setStoryEditor(QPlainTextEdit* editor)
{
    // One watch serves every editor given over time; it is created on the first call and belongs
    // to the dock.
    if (!m_caretWatch)
        m_caretWatch = new ChatCaretWatch([this] { m_caretPlaced = true; }, this);
    // The previous field must lose the filter, or clicks in it would still count as placing the
    // caret. The constructor passes the editor already stored in m_links, so nothing is removed on
    // that first call.
    if (m_links.storyEditor && m_links.storyEditor != editor) {
        m_links.storyEditor->removeEventFilter(m_caretWatch);
        m_links.storyEditor->viewport()->removeEventFilter(m_caretWatch);
    }
    m_links.storyEditor = editor;
    if (!editor)
        return;
    // Clicks go to the viewport, keyboard focus to the field itself.
    editor->installEventFilter(m_caretWatch);
    editor->viewport()->installEventFilter(m_caretWatch);
    // A field that already has the focus sends no FocusIn now, so its caret is counted as placed
    // here.
    if (editor->hasFocus())
        m_caretPlaced = true;
}

void MascotChatDock::setFullScreen(bool fullScreen)
{
    m_fullScreen = fullScreen;
    m_back->setVisible(fullScreen);
    m_mascot->setVisible(!fullScreen);
}

// A host's lock takes precedence, which makes a request started elsewhere on the screen block the
// chat as well. m_ownBusy matters only without a lock.
bool MascotChatDock::isBusy() const { return m_links.busy ? m_links.busy->isBusy() : m_ownBusy; }

void MascotChatDock::setBusy(bool busy)
{
    if (m_links.busy)
        m_links.busy->setBusy(busy);
    else
        m_ownBusy = busy;
    refresh();
}

bool MascotChatDock::canSend() const { return !isBusy() && m_settings.aiAvailable(); }

bool MascotChatDock::writable() const { return storyAssistantWritable(m_provider, m_cloud); }

// Takes effect with the next question: ask() reads the flag while building the prompt, so an
// answer already streaming is not affected.
void MascotChatDock::setIncludeContext(bool on)
{
    const AppLocalizations& t = uiTexts(this);
    m_includeContext = on;
    const ColorScheme scheme = storyAssistantScheme(this);
    m_context->setChecked(on);
    m_context->setToolTip(on ? t.mascotChatContextOn() : t.mascotChatContextOff());
    m_context->setIcon(materialicons::icon(on ? QStringLiteral("auto_stories") : QStringLiteral("menu_book"),
                                           on ? scheme.primary : scheme.onSurfaceVariant, 20));
    if (m_context->icon().isNull())
        m_context->setText(on ? QStringLiteral("📖") : QStringLiteral("📕"));
}

// Starts a request in a fixed order: messages are appended, the busy flag is set, the bubbles are
// rebuilt, and only then is the prompt made and the stream connected.
void MascotChatDock::ask()
{
    const QString question = m_question->text().trimmed();
    // Enter asks the same as the send button: a blocked account or one
    // without AI access must not send on its own key.
    if (question.isEmpty() || !canSend())
        return;
    m_question->clear();
    m_messages << MascotChatMessage{false, question} << MascotChatMessage{true, QString()};
    // The callbacks keep the position rather than a reference, which a growing list could
    // invalidate. With one earlier exchange the list grows from 2 to 4 entries and the answer is
    // at index 3.
    const qsizetype answer = m_messages.size() - 1;
    // Must precede the rebuild, which then leaves the action buttons off all answers, older ones
    // included, until finishStream() brings them back.
    setBusy(true);
    rebuildMessages();

    // The texts are read at the moment of asking, so edits made while the answer streams do not
    // enter this request. A missing document counts as empty text.
    const QString plot = m_links.plot ? m_links.plot->toPlainText() : QString();
    const QString notes = m_links.notes ? m_links.notes->toPlainText() : QString();
    const QString story = m_links.story ? m_links.story->toPlainText() : QString();
    m_stream = m_tools.streamText(mascotChatSystemPrompt(m_provider.details().bookLanguage()),
                                  mascotChatUserPrompt(question, m_includeContext, plot, notes, story));
    OpenAiChatStream* stream = m_stream.get();
    connect(stream, &OpenAiChatStream::fragment, this, [this, answer](const QString& text) {
        m_messages[answer].text += text;
        updateAnswer();
    });
    connect(stream, &OpenAiChatStream::finished, this, &MascotChatDock::finishStream);
    // The error text replaces whatever part of the answer had arrived. It is read from the stream
    // before finishStream() gives the stream up.
    connect(stream, &OpenAiChatStream::failed, this, [this, answer, stream] {
        m_messages[answer].text = uiTexts(this).mascotChatError(errorSnackText(stream->error()));
        finishStream();
    });
}

void MascotChatDock::askQuick(const QString& question)
{
    // Checked before the field is touched, so a click during a running answer does not overwrite
    // what the author has typed. If AI is unavailable, ask() returns early and the question stays
    // in the field.
    if (isBusy())
        return;
    m_question->setText(question);
    ask();
}

// Changes the story in one of two ways, at the caret or after the end, and then moves the focus
// there. The busy and write checks are repeated here because a button's enabled state may lag
// behind them.
void MascotChatDock::insertIntoStory(const QString& text, bool atCursor)
{
    const QString inserted = text.trimmed();
    if (inserted.isEmpty() || !m_links.story || !writable() || isBusy())
        return;
    emit storyTabRequested();
    QPlainTextEdit* editor = m_links.storyEditor;
    // All conditions are needed for the caret to mean anything: the author has been in the field,
    // and the field really shows this story document. Otherwise the text is appended, even if the
    // caret was asked for.
    if (atCursor && m_caretPlaced && editor && editor->document() == m_links.story) {
        // textCursor() returns a copy. Inserting through it changes the document and replaces a
        // selection, but the visible caret follows only once the cursor is set back.
        QTextCursor cursor = editor->textCursor();
        cursor.insertText(inserted);
        editor->setTextCursor(cursor);
    } else {
        // The gap comes out the same however the story ends: "Es war einmal.\n" plus "Ein Wicht."
        // gives "Es war einmal.\n\nEin Wicht.". A blank story is replaced by the inserted text
        // alone.
        const QString rest = chatTrimmedEnd(m_links.story->toPlainText());
        const QString next = rest.isEmpty() ? inserted : QString(rest + QStringLiteral("\n\n") + inserted);
        // One edit step: undo in the story field takes the whole insertion back.
        QTextCursor cursor(m_links.story);
        // Replacing the selection through a cursor keeps the undo history, which setPlainText() on
        // the document would clear.
        cursor.select(QTextCursor::Document);
        cursor.insertText(next);
        if (editor && editor->document() == m_links.story) {
            cursor.movePosition(QTextCursor::End);
            editor->setTextCursor(cursor);
        }
    }
    // Set after appending too, so that a following insertion at the cursor continues where this
    // one ended.
    m_caretPlaced = true;
    QPointer<QPlainTextEdit> target = editor;
    // Waits for the event loop so that the tab switch requested above can take effect before the
    // focus moves. The editor may be gone by then, hence the QPointer; a destroyed dock drops the
    // call.
    QTimer::singleShot(0, this, [this, target] {
        if (target && isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void MascotChatDock::copyAnswer(const QString& text)
{
    QApplication::clipboard()->setText(text);
    showSnack(this, uiTexts(this).mascotChatCopied(), SnackKind::info);
}

// Only enables or disables existing buttons; which actions exist is settled in rebuildMessages().
void MascotChatDock::refresh()
{
    const bool sendable = canSend();
    m_send->setEnabled(sendable);
    for (QToolButton* chip : m_chips)
        chip->setEnabled(sendable);
    const bool canInsert = writable();
    for (const QList<QToolButton*>& actions : m_bubbleActions) {
        for (int i = 0; i < actions.size(); ++i) {
            // Positions 0 and 1 write into the story and follow writable(). Position 2 copies and
            // stays usable when the book is locked.
            if (actions[i] && i < 2)
                actions[i]->setEnabled(canInsert);
        }
    }
}

QList<QToolButton*> MascotChatDock::quickChips() const { return m_messages.isEmpty() ? m_chips : QList<QToolButton*>(); }

QToolButton* MascotChatDock::bubbleAction(int messageIndex, int action) const
{
    // value() returns a default for a missing index, so a question's empty action list or an index
    // out of range yields null instead of failing.
    return m_bubbleActions.value(messageIndex).value(action);
}

QLabel* MascotChatDock::bubbleLabel(int index) const { return m_bubbleLabels.value(index); }

// Discards all rows and builds them anew from m_messages. This runs when messages are added or an
// answer ends; growing text normally goes through updateAnswer().
void MascotChatDock::rebuildMessages()
{
    m_area->setCurrentWidget(m_messages.isEmpty() ? m_empty : static_cast<QWidget*>(m_scroll));
    // Stops at one item, the trailing stretch.
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        if (QWidget* w = item->widget()) {
            // deleteLater() leaves the old row alive until the event loop runs, so it is hidden at
            // once to keep it from showing beside the new ones. The layout item itself belongs to
            // the caller after takeAt().
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_bubbleLabels.clear();
    m_bubbleActions.clear();

    const AppLocalizations& t = uiTexts(this);
    const ColorScheme scheme = storyAssistantScheme(this);
    const bool busy = isBusy();
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const MascotChatMessage& message = m_messages[i];
        auto* entry = new QWidget(m_listBox);
        auto* entryColumn = new QVBoxLayout(entry);
        entryColumn->setContentsMargins(0, 0, 0, 0);
        entryColumn->setSpacing(2);

        auto* row = new QHBoxLayout;
        auto* bubble = new QFrame(entry);
        bubble->setObjectName(QStringLiteral("chatBubble"));
        bubble->setStyleSheet(chatBubbleCss(message.isAnswer ? scheme.surfaceContainerHighest : scheme.primaryContainer));
        auto* bubbleColumn = new QVBoxLayout(bubble);
        bubbleColumn->setContentsMargins(10, 8, 10, 8);
        auto* label = new QLabel(message.text.isEmpty() && message.isAnswer ? t.mascotChatPending() : message.text,
                                 bubble);
        label->setObjectName(message.isAnswer ? QStringLiteral("chatAnswer") : QStringLiteral("chatQuestionText"));
        // Keeps markup in a question or answer from being interpreted; it is shown as typed.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        bubbleColumn->addWidget(label);
        if (message.isAnswer) {
            // Stretches of 5 to 1 give the bubble about five sixths of the width, roughly 500 of
            // 600 pixels. Answers sit on the left, questions on the right.
            row->addWidget(bubble, 5);
            row->addStretch(1);
        } else {
            row->addStretch(1);
            row->addWidget(bubble, 5);
        }
        entryColumn->addLayout(row);

        QList<QToolButton*> actions;
        if (message.isAnswer && !message.text.trimmed().isEmpty() && !busy) {
            auto* bar = new QHBoxLayout;
            bar->setSpacing(2);
            // The order is a contract: refresh() and bubbleAction() address these buttons by
            // position, and the connections below do too.
            const struct {
                QString label;
                const char* icon;
                const char* name;
            } kinds[] = {{t.mascotChatInsert(), "playlist_add", "chatInsert"},
                         {t.mascotChatAtCursor(), "edit_note", "chatAtCursor"},
                         {t.mascotChatCopy(), "content_copy", "chatCopy"}};
            for (const auto& kind : kinds) {
                auto* button = new QToolButton(entry);
                button->setObjectName(QString::fromLatin1(kind.name));
                button->setAutoRaise(true);
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                button->setIcon(materialicons::icon(QString::fromLatin1(kind.icon), scheme.primary, 16));
                button->setText(kind.label);
                bar->addWidget(button);
                actions << button;
            }
            bar->addStretch(1);
            entryColumn->addLayout(bar);
            // The handlers look the text up when clicked, through value(), so a missing index
            // gives an empty text.
            const qsizetype index = i;
            connect(actions[0], &QToolButton::clicked, this,
                    [this, index] { insertIntoStory(m_messages.value(index).text, false); });
            connect(actions[1], &QToolButton::clicked, this,
                    [this, index] { insertIntoStory(m_messages.value(index).text, true); });
            connect(actions[2], &QToolButton::clicked, this, [this, index] { copyAnswer(m_messages.value(index).text); });
        }
        // Inserts before the stretch: with the stretch alone the row goes to 0, with one row
        // present the next goes to 1.
        m_list->insertWidget(m_list->count() - 1, entry);
        m_bubbleLabels << label;
        // Questions add an empty list, which keeps the indexes equal to those of m_messages.
        m_bubbleActions << actions;
    }
    refresh();
    emit messagesChanged();
    // Deferred because the scroll bar learns its new maximum only after the layout has run.
    QTimer::singleShot(0, this, [this] { m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum()); });
}

void MascotChatDock::updateAnswer()
{
    // With labels and messages in step, only the last label needs new text, which spares a full
    // rebuild per fragment. The last message is the streaming answer, as ask() appends nothing
    // more while busy.
    if (m_bubbleLabels.size() != m_messages.size()) {
        rebuildMessages();
        return;
    }
    const MascotChatMessage& last = m_messages.last();
    m_bubbleLabels.last()->setText(last.text.isEmpty() ? uiTexts(this).mascotChatPending() : last.text);
    emit messagesChanged();
    QTimer::singleShot(0, this, [this] { m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum()); });
}

void MascotChatDock::finishStream()
{
    // Emitted by the stream itself: it is released once its signal returns.
    if (m_stream)
        m_stream.release()->deleteLater();
    // Cleared before the rebuild, which would otherwise leave the action buttons off the finished
    // answer.
    setBusy(false);
    rebuildMessages();
}

#include "moc_mascot_chat_dock.cpp"
