/*
 * Builds the editor's text side for one scene, with title, page type, page text, illustration idea
 * and lettering, and keeps it in step with the book. Typing goes from a field's signal straight to
 * the book's controllers; changes made elsewhere come back through sync, which fills only fields
 * that differ. While the pane fills a field itself, m_filling stops the signal from writing back.
 * setScene switches the scene, and applyState derives visibility and locks from the stored flags.
 * The content blocks outlive their cards, so rebuilding a card keeps the fields and their undo
 * history.
 */
#include "screens/scene_editor/scene_text_pane.h"

#include "l10n/enum_labels.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/scene_editor/scene_annotations.h"
#include "screens/scene_editor/scene_illustration.h"
#include "screens/scene_editor/scene_grammar.h"
#include "screens/scene_editor/scene_text_marks.h"
#include "screens/scene_editor/scene_suggestions.h"
#include "screens/scene_editor/text_history_dialog.h"
#include "widgets/ai_availability.h"
#include "services/spellcheck/spell_check_service.h"
#include "widgets/resizable_views.h"
#include "widgets/shared_icons.h"
#include "widgets/widget_texts.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Below this width in pixels the undo buttons, the idea's history button and the word count are
// hidden to save room.
constexpr int kSceneTextNarrowWidth = 600;

QToolButton* sceneTextUndoButton(const QString& glyph, const QString& tip, QWidget* parent)
{
    auto* b = new EmojiToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setMinimumSize(34, 34);
    QFont f = b->font();
    f.setPixelSize(20);
    b->setFont(f);
    return b;
}

QLabel* sceneTextSmallLabel(const QString& text, QWidget* parent)
{
    auto* l = new WrappedLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// Counts the words and builds the line shown below the page text. With a target of 20 to 50, 12
// words are too short and 55 too long; a limit that is not set is not tested.
PageWordCount PageWordCount::of(const QString& text, std::optional<qint64> minWords, std::optional<qint64> maxWords)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    PageWordCount c;
    const QString trimmed = text.trimmed();
    // Trimming first matters: blanks at either end would give empty parts and count as words. An
    // empty text would still split into one part, so it is handled apart.
    c.words = trimmed.isEmpty() ? 0 : int(trimmed.split(blanks).size());
    c.tooLong = maxWords && c.words > *maxWords;
    // A blank page is not called too short, only one that has been started.
    c.tooShort = minWords && c.words >= 1 && c.words < *minWords;
    const AppLocalizations& t = uiTexts(nullptr);
    c.text = c.words == 1 ? t.sceneEdWordOne() : t.sceneEditorWordCountOther(c.words);
    // With only one limit set, the other is shown as 0 or as ∞.
    if (minWords || maxWords)
        c.text += t.sceneEditorWordTarget(QString::number(minWords.value_or(0)),
                                          maxWords ? QString::number(*maxWords) : QStringLiteral("∞"));
    if (c.tooLong)
        c.text += t.sceneEdTooLong();
    else if (c.tooShort)
        c.text += t.sceneEdTooShort();
    return c;
}

SceneTextPane::SceneTextPane(BookEditorProvider& book, LayoutPrefs* prefs, const QString& spellDictionaryDir,
                             QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_prefs(prefs)
    , m_spell(std::make_unique<SpellCheckService>(spellDictionaryDir))
{
    // The order below matters: the idea card takes the action buttons made first, the marks need
    // the text field and the grammar check, and applyState touches all of them, including the
    // idea's history button.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Each field block is built in its open card; a folded card's block is
    // built here, hidden, and moves in when the card opens.
    buildIdeaActions();
    rebuildTextCard();
    if (!m_textContent)
        buildTextContent(nullptr);
    m_ideaGap = new QWidget(this);
    m_ideaGap->setFixedHeight(12);
    m_layout->addWidget(m_ideaGap);
    m_ideaCard = new CollapsibleCard(QStringLiteral("💡"), uiTexts(this).sceneEdIdeaCard(),
                                     QStringLiteral("collapse.imageIdea"), m_prefs,
                                     CollapsibleCard::HostedBodyBuilder([this](QWidget* host) {
                                         // The card may call this while it is being constructed or
                                         // when it is first opened, so the block is built only if
                                         // it does not exist yet.
                                         if (!m_ideaContent)
                                             buildIdeaContent(host);
                                         return m_ideaContent;
                                     }),
                                     true, {}, m_ideaActions, this);
    if (!m_ideaContent)
        buildIdeaContent(nullptr);
    m_layout->addWidget(m_ideaCard);
    m_layout->addStretch(1);
    // The one highlight layer of the page text: annotations, grammar, spelling.
    m_marks = new SceneTextMarks(m_text->document(), *m_spell);
    static_cast<PageTextEdit*>(m_text)->setMarks(m_marks);
    // The marks ask for ranges on every edit and hand over the text, so the grammar check can
    // decide whether its findings still belong to it.
    m_marks->setGrammarSource([this](const QString& text) {
        return m_grammar ? m_grammar->rangesFor(text) : QList<GrammarMarkRange>{};
    });
    connect(m_grammar, &SceneGrammar::changed, m_marks, &SceneTextMarks::refresh);
    // The book state tells only some of its changes (a rename of a scene that
    // has unsaved edits is not told), so a field looks again when it gets the
    // focus, before the next keystroke could write over a change made elsewhere.
    for (QWidget* field : QList<QWidget*>{m_title, m_text, m_idea, m_lettering})
        field->installEventFilter(this);
    buildNotesAndHistory();
    applyState();
}

// Members are destroyed before the base class deletes child widgets. Left to that, the marks,
// which belong to the text field's document, would outlive the spell checker they hold a reference
// to.
SceneTextPane::~SceneTextPane()
{
    // The grammar check and the marks go before the field and the service they ask.
    delete m_grammar;
    m_grammar = nullptr;
    static_cast<PageTextEdit*>(m_text)->setMarks(nullptr);
    delete m_marks;
}

void SceneTextPane::buildTextContent(QWidget* host)
{
    const AppLocalizations& t = uiTexts(this);
    // Without a host the block belongs to the pane and is hidden at once, or it would show up
    // loose in the pane's corner.
    m_textContent = new QWidget(host ? host : this);
    if (!host)
        m_textContent->hide();
    auto* col = new QVBoxLayout(m_textContent);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    // Its text comes with the lock (applyState): a layout measures hidden
    // labels too, and this one's sign would be laid out on every opening.
    m_lockBanner = new WrappedLabel(QString(), m_textContent);
    m_lockBanner->setObjectName(QStringLiteral("sceneLockBanner"));
    m_lockBanner->setWordWrap(true);
    m_lockBanner->setTextFormat(Qt::PlainText);
    const QColor err = uicolor::error(this);
    const QColor back = uicolor::withAlpha(err.lighter(190), 0.5);
    m_lockBanner->setStyleSheet(QStringLiteral("#sceneLockBanner { background: rgba(%1,%2,%3,%4); color: %5;"
                                               " border-radius: 8px; padding: 8px 10px; }")
                                    .arg(back.red())
                                    .arg(back.green())
                                    .arg(back.blue())
                                    .arg(back.alphaF())
                                    .arg(err.name()));
    col->addWidget(m_lockBanner);

    m_titleBlock = new QWidget(m_textContent);
    auto* titleCol = new QVBoxLayout(m_titleBlock);
    titleCol->setContentsMargins(0, 0, 0, 0);
    titleCol->setSpacing(6);
    titleCol->addWidget(sceneTextSmallLabel(t.sceneEdTitleLabel(), m_titleBlock));
    m_title = new QLineEdit(m_titleBlock);
    m_title->setPlaceholderText(t.sceneEdTitleHint());
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_title, 1);
    m_titleSuggest = new EmojiToolButton(m_titleBlock);
    m_titleSuggest->setObjectName(QStringLiteral("sceneTitleSuggest"));
    m_titleSuggest->setText(QStringLiteral("✨ ") + t.sceneTextSuggest());
    m_titleSuggest->setToolTip(t.sceneTextSuggestTitleTip());
    m_titleSuggest->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_titleSuggest, &QToolButton::clicked, this, &SceneTextPane::titleSuggestRequested);
    titleRow->addWidget(m_titleSuggest);
    titleCol->addLayout(titleRow);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new EmojiLabel(QStringLiteral("📖"), m_titleBlock));
    typeRow->addWidget(sceneTextSmallLabel(t.sceneEdPageType(), m_titleBlock));
    m_pageType = new QComboBox(m_titleBlock);
    // The entry's data is the enum's name, which both the write below and sync's lookup use; the
    // visible label depends on the language.
    for (ScenePageType type : enumValues<ScenePageType>())
        m_pageType->addItem(ScenePageTypeL10n::displayLabel(type, t), enumName(type));
    typeRow->addWidget(m_pageType, 1);
    titleCol->addLayout(typeRow);
    col->addWidget(m_titleBlock);

    m_textUndoRow = new QWidget(m_textContent);
    auto* undoRow = new QHBoxLayout(m_textUndoRow);
    undoRow->setContentsMargins(0, 0, 0, 0);
    undoRow->addStretch(1);
    m_textUndo = sceneTextUndoButton(QStringLiteral("↶"), t.sceneEdUndo(), m_textUndoRow);
    m_textRedo = sceneTextUndoButton(QStringLiteral("↷"), t.sceneEdRedo(), m_textUndoRow);
    undoRow->addWidget(m_textUndo);
    undoRow->addWidget(m_textRedo);
    col->addWidget(m_textUndoRow);

    auto* textField = new ResizableField(QStringLiteral("field.sceneText"), m_prefs, 160, 80, 600, m_textContent);
    m_text = new PageTextEdit(textField);
    m_text->setObjectName(QStringLiteral("scenePageText"));
    m_text->setPlaceholderText(t.sceneEdTextHint());
    m_text->setTabChangesFocus(true);
    textField->setChild(m_text);
    col->addWidget(textField);

    m_wordCount = new EmojiLabel(m_textContent);
    m_wordCount->setTextFormat(Qt::PlainText);
    col->addWidget(m_wordCount);

    // Grammar check: its chip below the word count (hidden while switched off).
    m_grammar = new SceneGrammar(m_book, m_text, this);
    col->addWidget(m_grammar->chip(), 0, Qt::AlignLeft);

    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited is sent for typing only, not for setText, so filling the title does not come
        // back here as an edit.
        if (!m_filling && !m_sceneId.isEmpty())
            m_book.texts().updateSceneTitle(m_sceneId, text);
    });
    // activated comes only from the user's choice; sync can set the index without writing the type
    // back to the book.
    connect(m_pageType, &QComboBox::activated, this, [this](int index) {
        const QString name = m_pageType->itemData(index).toString();
        if (name.isEmpty() || m_sceneId.isEmpty())
            return;
        m_book.pageSettings().setScenePageType(m_sceneId, enumFromName<ScenePageType>(name));
    });
    // textChanged also comes for a change of formats alone (the spelling and
    // grammar marks arriving): handing the field's text to the book then
    // would write back what the field held before an edit made elsewhere.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Taken on every signal, also while the pane fills the field. Otherwise the remembered
        // text would be that of the old scene, and the next change of formats would pass for an
        // edit.
        const bool edited = takeSeenText(m_text, m_textSeen);
        updateWordCount();
        refreshAiControls();
        if (edited && !m_filling && !m_sceneId.isEmpty())
            m_book.texts().updateSceneText(m_sceneId, m_text->toPlainText());
    });
    connect(m_text->document(), &QTextDocument::undoAvailable, m_textUndo, &QWidget::setEnabled);
    connect(m_text->document(), &QTextDocument::redoAvailable, m_textRedo, &QWidget::setEnabled);
    connect(m_textUndo, &QToolButton::clicked, this, &SceneTextPane::undoPageText);
    connect(m_textRedo, &QToolButton::clicked, this, &SceneTextPane::redoPageText);
    // The document reports undo and redo only when their availability changes, so the buttons need
    // a starting state of their own.
    m_textUndo->setEnabled(false);
    m_textRedo->setEnabled(false);
}

// These buttons sit in the idea card's header and not in its body, so they are made before the
// card, and buildIdeaContent connects them once the field exists.
void SceneTextPane::buildIdeaActions()
{
    const AppLocalizations& t = uiTexts(this);
    m_ideaActions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_ideaActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    m_ideaUndo = sceneTextUndoButton(QStringLiteral("↶"), t.sceneEdUndo(), m_ideaActions);
    m_ideaRedo = sceneTextUndoButton(QStringLiteral("↷"), t.sceneEdRedo(), m_ideaActions);
    actions->addWidget(m_ideaUndo);
    actions->addWidget(m_ideaRedo);
}

void SceneTextPane::buildIdeaContent(QWidget* host)
{
    const AppLocalizations& t = uiTexts(this);
    m_ideaContent = new QWidget(host ? host : this);
    if (!host)
        m_ideaContent->hide();
    auto* col = new QVBoxLayout(m_ideaContent);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Called before the field is added, so that the button row stands above it; it needs the
    // block's layout, which is already in place.
    buildAiControls();
    auto* ideaField = new ResizableField(QStringLiteral("field.sceneIdea"), m_prefs, 96, 64, 600, m_ideaContent);
    m_idea = new QPlainTextEdit(ideaField);
    m_idea->setObjectName(QStringLiteral("sceneIdeaText"));
    m_idea->setPlaceholderText(t.sceneEdIdeaHint());
    m_idea->setTabChangesFocus(true);
    ideaField->setChild(m_idea);
    col->addWidget(ideaField);

    m_containsText = new QCheckBox(t.sceneEdContainsText(), m_ideaContent);
    col->addWidget(m_containsText);
    auto* sub = sceneTextSmallLabel(t.sceneEdContainsTextSub(), m_ideaContent);
    QPalette sp = sub->palette();
    sp.setColor(QPalette::WindowText, uicolor::muted(this));
    sub->setPalette(sp);
    sub->setContentsMargins(24, 0, 0, 0);
    col->addWidget(sub);

    m_letteringBlock = new QWidget(m_ideaContent);
    auto* lettering = new QVBoxLayout(m_letteringBlock);
    lettering->setContentsMargins(0, 4, 0, 0);
    lettering->setSpacing(4);
    lettering->addWidget(sceneTextSmallLabel(t.sceneEdLetteringLabel(), m_letteringBlock));
    m_lettering = new QLineEdit(m_letteringBlock);
    m_lettering->setPlaceholderText(t.sceneEdLetteringHint());
    lettering->addWidget(m_lettering);
    col->addWidget(m_letteringBlock);
    m_lastPromptSlot = new QVBoxLayout;
    m_lastPromptSlot->setContentsMargins(0, 4, 0, 0);
    col->addLayout(m_lastPromptSlot);

    connect(m_idea, &QPlainTextEdit::textChanged, this, [this] {
        const bool edited = takeSeenText(m_idea, m_ideaSeen);
        if (edited && !m_filling && !m_sceneId.isEmpty())
            m_book.texts().updateIllustrationIdea(m_sceneId, m_idea->toPlainText());
        refreshAiControls();
    });
    connect(m_idea->document(), &QTextDocument::undoAvailable, m_ideaUndo, &QWidget::setEnabled);
    connect(m_idea->document(), &QTextDocument::redoAvailable, m_ideaRedo, &QWidget::setEnabled);
    connect(m_ideaUndo, &QToolButton::clicked, m_idea, [this] {
        // The document's own undo does not ask whether the field is read-only, so a locked scene
        // has to be refused here.
        if (!m_idea->isReadOnly())
            m_idea->document()->undo();
    });
    connect(m_ideaRedo, &QToolButton::clicked, m_idea, [this] {
        if (!m_idea->isReadOnly())
            m_idea->document()->redo();
    });
    m_ideaUndo->setEnabled(false);
    m_ideaRedo->setEnabled(false);
    // clicked is not sent by setChecked, so sync can tick the box without causing a write.
    connect(m_containsText, &QCheckBox::clicked, this, [this](bool on) { writeLettering(on); });
    // Lettering can only be typed while its block is shown, so the flag goes along as true.
    connect(m_lettering, &QLineEdit::textEdited, this, [this] { writeLettering(true); });
}

// Adds the row of AI buttons to the idea block. The pane only emits a signal for each click; what
// is shown and enabled is decided in refreshAiControls.
void SceneTextPane::buildAiControls()
{
    const AppLocalizations& t = uiTexts(this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto make = [this, row](const QString& name, const QString& text, const QString& tip) {
        auto* b = new EmojiToolButton(m_ideaContent);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->addWidget(b);
        return b;
    };
    m_ideaSuggest = make(QStringLiteral("sceneIdeaSuggest"), QStringLiteral("✨ ") + t.sceneTextSuggest(),
                         t.sceneTextSuggestIdeaTip());
    m_coach = make(QStringLiteral("sceneIdeaCoach"), QStringLiteral("🎓 ") + t.sceneTextCoach(), t.sceneTextCoach());
    row->addStretch(1);
    m_redraw = make(QStringLiteral("sceneIdeaRedraw"), QStringLiteral("🖌 ") + t.sceneTextRedraw(),
                    t.sceneTextRedrawTip());
    connect(m_ideaSuggest, &QToolButton::clicked, this, &SceneTextPane::ideaSuggestRequested);
    connect(m_coach, &QToolButton::clicked, this, &SceneTextPane::coachRequested);
    connect(m_redraw, &QToolButton::clicked, this, &SceneTextPane::redrawRequested);
    m_coach->hide();
    m_redraw->hide();
    static_cast<QVBoxLayout*>(m_ideaContent->layout())->addLayout(row);
}

void SceneTextPane::setCoachAvailable(bool available)
{
    m_coachAvailable = available;
    refreshAiControls();
}

// A lock hides the buttons, whereas a missing scene, AI that is switched off or, for the two
// suggestions, a blank page text only disables them. It runs on each change of either text, so it
// has to cope with any state of the pane.
void SceneTextPane::refreshAiControls()
{
    // The page text field is connected before the idea block exists; until its buttons are made
    // there is nothing to refresh and m_idea must not be read.
    if (!m_redraw)
        return;
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    m_ideaChanged = SceneSuggestions::ideaDiffersFromImage(scene, m_idea->toPlainText());
    const bool ai = aiButtonsEnabled(this) && !m_locked && scene.has_value();
    const bool hasText = !m_text->toPlainText().trimmed().isEmpty();
    m_titleSuggest->setVisible(!m_locked);
    m_titleSuggest->setEnabled(ai && hasText);
    m_ideaSuggest->setVisible(!m_locked);
    m_ideaSuggest->setEnabled(ai && hasText);
    m_coach->setVisible(m_coachAvailable && !m_locked);
    m_coach->setEnabled(ai);
    // Redrawing is offered only while the idea differs from the one behind the picture, and it
    // stays visible but disabled while that scene's picture is being made.
    m_redraw->setVisible(m_ideaChanged && !m_locked);
    m_redraw->setEnabled(ai && !m_book.imageJobs().isGeneratingScene(m_sceneId));
}

// Shows the prompt of the scene's last picture if there is one. The tile goes when the scene
// changes or has no prompt; within the same scene it is kept and only given the new text.
void SceneTextPane::refreshLastPrompt()
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    const bool has = scene && scene->lastImagePrompt.has_value();
    // A tile per scene, so every scene starts collapsed.
    if (m_lastPrompt && (!has || m_lastPromptScene != m_sceneId)) {
        delete m_lastPrompt;
        m_lastPrompt = nullptr;
    }
    if (!has)
        return;
    if (!m_lastPrompt) {
        m_lastPrompt = new LastPromptTile(uiTexts(this).sceneIllLastPrompt(), *scene->lastImagePrompt, m_ideaContent);
        m_lastPrompt->setObjectName(QStringLiteral("lastPrompt-") + m_sceneId);
        m_lastPromptSlot->addWidget(m_lastPrompt);
        m_lastPromptScene = m_sceneId;
    } else {
        m_lastPrompt->setPrompt(*scene->lastImagePrompt);
    }
}

// Stores the checkbox and the lettering together. The block is shown or hidden at once, without
// waiting for the book.
void SceneTextPane::writeLettering(bool containsText)
{
    if (m_filling || m_sceneId.isEmpty() || m_locked)
        return;
    // While a write is on its way the book still holds the older text; the
    // field must not be reset to it.
    ++m_letteringWrites;
    m_letteringBlock->setVisible(containsText);
    QPointer<SceneTextPane> self(this);
    // The continuation takes the future itself, so it also runs after a failed write and the
    // counter comes down either way. The pane may be gone by then, hence the guarded pointer.
    m_book.texts().setSceneText(m_sceneId, containsText, m_lettering->text().trimmed())
        .then(QCoreApplication::instance(), [self](QFuture<void> done) {
            if (self)
                --self->m_letteringWrites;
            try {
                // Rethrows the error of a failed write, which is how it reaches the catch below.
                done.waitForFinished();
            } catch (...) {
                // The book keeps its stored value; the next sync shows it.
            }
        });
}

void SceneTextPane::rebuildTextCard()
{
    // The card's title is fixed when it is made; reviewer mode makes a new
    // card around the same fields.
    const int at = m_textCard ? m_layout->indexOf(m_textCard) : 0;
    if (m_textCard) {
        // Moved out before the card is deleted, as a card takes its child widgets with it; the
        // fields, their text and their undo history have to survive.
        m_textContent->setParent(this);
        m_textContent->hide();
        if (m_textHistory)
            m_textHistory->setParent(this);
        delete m_textCard;
    }
    const AppLocalizations& t = uiTexts(this);
    if (!m_textHistory)
        m_textHistory = makeHistoryButton(QStringLiteral("sceneTextHistory"), QStringLiteral("text"));
    // Remembers which mode this card was made for. sync compares it with the current mode to see
    // whether a new card is due.
    m_textCardReviewer = m_reviewer;
    m_textCard = new CollapsibleCard(QStringLiteral("✎"), m_reviewer ? t.sceneEdReviewCard() : t.sceneEdTextCard(),
                                     QStringLiteral("collapse.sceneText"), m_prefs,
                                     CollapsibleCard::HostedBodyBuilder([this](QWidget* host) {
                                         if (!m_textContent)
                                             buildTextContent(host);
                                         return m_textContent;
                                     }),
                                     true, {}, m_textHistory, this);
    // The new card takes the old one's place in the column; the very first goes to index 0, at the
    // top.
    m_layout->insertWidget(at, m_textCard);
    // Changing the parent hides a widget, so the block is shown again if the card is open.
    if (m_textCard->body())
        m_textContent->show();
}

QString SceneTextPane::cardTitle() const
{
    const AppLocalizations& t = uiTexts(this);
    // Goes by the mode the card was built for, not by m_reviewer, so it names the title that is
    // really on screen.
    return m_textCardReviewer ? t.sceneEdReviewCard() : t.sceneEdTextCard();
}

// Switches the pane to another scene; an unknown id empties the fields. The id is set first
// because the fields' signals already refresh the AI buttons for it, while m_filling keeps the new
// texts from being written back.
void SceneTextPane::setScene(const QString& sceneId)
{
    m_sceneId = sceneId;
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    m_filling = true;
    m_title->setText(scene ? scene->title : QString());
    m_text->setPlainText(scene ? scene->sceneText : QString());
    m_idea->setPlainText(scene ? scene->illustrationIdea : QString());
    m_lettering->setText(scene ? scene->textContent : QString());
    m_filling = false;
    m_grammar->setSceneId(sceneId);
    // Set after the text, since an annotation is anchored by comparing its quote with what the
    // field holds.
    m_marks->setAnnotations(m_book.texts().annotationsFor(sceneId));
    // setPlainText starts a fresh history, so undo never reaches the previous scene.
    m_text->document()->clearUndoRedoStacks();
    m_idea->document()->clearUndoRedoStacks();
    updateWordCount();
    applyState();
}

// Compares the field with the text remembered from its last signal and updates the memory. True
// means the characters changed, false that only formats did.
bool SceneTextPane::takeSeenText(const QPlainTextEdit* edit, QString& seen)
{
    QString now = edit->toPlainText();
    if (now == seen)
        return false;
    seen = std::move(now);
    return true;
}

void SceneTextPane::takeText(QPlainTextEdit* edit, const QString& value)
{
    // An equal text is left alone, because setPlainText would clear the undo history and send the
    // caret to the start on every sync.
    if (edit->toPlainText() == value)
        return;
    const int caret = edit->textCursor().position();
    m_filling = true;
    edit->setPlainText(value);
    m_filling = false;
    QTextCursor c = edit->textCursor();
    // The caret stays where it was as far as the new text reaches: from 40 in a text of 25
    // characters it goes to 25.
    c.setPosition(std::min(caret, int(value.size())));
    edit->setTextCursor(c);
}

void SceneTextPane::takeLine(QLineEdit* edit, const QString& value)
{
    if (edit->text() == value)
        return;
    const int caret = edit->cursorPosition();
    m_filling = true;
    edit->setText(value);
    m_filling = false;
    edit->setCursorPosition(std::min(caret, int(value.size())));
}

// Takes over the book's state for the current scene. It is called from outside and whenever a
// field gets the focus, so repeating it without a change must leave texts, carets and undo history
// as they are.
void SceneTextPane::sync(bool reviewerMode, bool locked, bool readOnly)
{
    m_reviewer = reviewerMode;
    m_bookLocked = locked;
    m_spell->setLanguage(SpellCheckService::languageForBook(m_book.project().language));
    // The two reasons are kept apart: either makes the fields read-only, but only the book's lock
    // shows the banner and locks the annotations.
    m_locked = locked || readOnly;
    if (const std::optional<Scene> scene = m_book.sceneById(m_sceneId)) {
        // A change made elsewhere (a rename from the list, a replace-all and
        // its undo) must show here, or the next keystroke would overwrite it.
        takeLine(m_title, scene->title);
        takeText(m_text, scene->sceneText);
        takeText(m_idea, scene->illustrationIdea);
        // With a write under way, the book's older lettering and flag would undo what was just
        // typed or ticked, so both are left until the counter is back at 0.
        if (m_letteringWrites == 0) {
            // Lettering is stored trimmed. A plain comparison would see "Hi " and "Hi" as
            // different and take away the space while the next word is being typed.
            if (m_lettering->text().trimmed() != scene->textContent.trimmed())
                takeLine(m_lettering, scene->textContent);
            m_containsText->setChecked(scene->containsText);
        }
        // The stored name goes through the enum and back, so the lookup uses the same spelling as
        // the entries' data. If no entry matches, the choice stays as it is.
        const int typeIndex = m_pageType->findData(enumName(enumFromName<ScenePageType>(scene->pageType)));
        if (typeIndex >= 0)
            m_pageType->setCurrentIndex(typeIndex);
    }
    // Replaced before applyState, which then sets visibility and locks on the blocks in their new
    // place.
    if (m_textCardReviewer != m_reviewer)
        rebuildTextCard();
    // Annotation changes reach the page text through the book.
    m_marks->setAnnotations(m_book.texts().annotationsFor(m_sceneId));
    m_grammar->setLocked(m_locked);
    updateWordCount();
    applyState();
}

// Derives what is visible and editable from the flags m_locked, m_bookLocked, m_reviewer and
// m_narrow. It changes no text of the scene, so it may be called after any of them changes.
void SceneTextPane::applyState()
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    m_lockBanner->setText(m_bookLocked ? QStringLiteral("🔒  ") + uiTexts(this).sceneEdLocked() : QString());
    m_lockBanner->setVisible(m_bookLocked);
    m_titleBlock->setVisible(!m_reviewer);
    m_title->setReadOnly(m_locked);
    m_pageType->setEnabled(!m_locked);
    m_textUndoRow->setVisible(!m_locked && !m_narrow);
    m_text->setReadOnly(m_locked);
    m_wordCount->setVisible(!m_narrow);
    m_ideaGap->setFixedHeight(m_narrow ? 8 : 12);
    m_ideaGap->setVisible(!m_reviewer);
    m_ideaCard->setVisible(!m_reviewer);
    m_ideaUndo->setVisible(!m_locked && !m_narrow);
    m_ideaRedo->setVisible(!m_locked && !m_narrow);
    m_idea->setReadOnly(m_locked);
    m_containsText->setEnabled(!m_locked);
    m_lettering->setReadOnly(m_locked);
    // While a write is under way, the book's flag may be the old one and would flip the block that
    // writeLettering has just shown or hidden.
    if (m_letteringWrites == 0)
        m_letteringBlock->setVisible(scene && scene->containsText);
    refreshAiControls();
    refreshLastPrompt();
    refreshNotesAndHistory();
}

void SceneTextPane::updateWordCount()
{
    const Project& p = m_book.project();
    // Counts what the field holds, not what the book has stored.
    const PageWordCount c = PageWordCount::of(m_text->toPlainText(), p.minWords, p.maxWords);
    const QString icon = c.tooLong || c.tooShort ? QStringLiteral("ℹ  ") : QStringLiteral("✎  ");
    m_wordCount->setText(icon + c.text);
    QPalette pal = m_wordCount->palette();
    pal.setColor(QPalette::WindowText, c.tooLong    ? uicolor::error(this)
                                       : c.tooShort ? QColor(0xEF, 0x6C, 0x00)
                                                    : uicolor::muted(this));
    m_wordCount->setPalette(pal);
}

QColor SceneTextPane::wordCountColor() const
{
    return m_wordCount->palette().color(QPalette::WindowText);
}

void SceneTextPane::undoPageText()
{
    // As with the idea, the document would undo even in a read-only field.
    if (!m_text->isReadOnly())
        m_text->document()->undo();
}

void SceneTextPane::redoPageText()
{
    if (!m_text->isReadOnly())
        m_text->document()->redo();
}

void SceneTextPane::focusPageText()
{
    m_text->setFocus(Qt::OtherFocusReason);
}

// Selects a passage and brings it into focus. A start outside the text is ignored, while the
// length is only cut: in 100 characters, start 95 with length 20 selects 95 to 100, and a negative
// length just places the caret.
void SceneTextPane::jumpTo(int start, int length)
{
    const int size = int(m_text->toPlainText().size());
    if (start < 0 || start > size)
        return;
    QTextCursor c = m_text->textCursor();
    c.setPosition(start);
    c.setPosition(std::min(size, start + std::max(0, length)), QTextCursor::KeepAnchor);
    m_text->setTextCursor(c);
    focusPageText();
}

QList<QWidget*> SceneTextPane::fields() const
{
    return {m_title, m_text, m_idea, m_lettering, m_pageType, m_containsText};
}

bool SceneTextPane::eventFilter(QObject* watched, QEvent* event)
{
    // The pane's own flags are passed back in. Giving m_locked as the read-only flag leaves the
    // lock as it is, whichever of the two reasons set it.
    if (event->type() == QEvent::FocusIn)
        sync(m_reviewer, m_bookLocked, m_locked);
    // The event is not consumed, so the field still receives its focus.
    return QWidget::eventFilter(watched, event);
}

void SceneTextPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < kSceneTextNarrowWidth;
    // Resizing sends many events; the state is applied again only when the limit is crossed, as
    // from 600 to 599.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        applyState();
    }
}

// Editorial annotations and the text history --------------------------------

QToolButton* SceneTextPane::makeHistoryButton(const QString& name, const QString& field)
{
    // Borrows the undo button's look with a smaller glyph, 16 px instead of 20. `field` is "text"
    // or "idea" and tells openTextHistory which text is meant.
    auto* b = sceneTextUndoButton(QStringLiteral("🕘"), uiTexts(this).textHistTooltip(), this);
    b->setObjectName(name);
    QFont f = b->font();
    f.setPixelSize(16);
    b->setFont(f);
    connect(b, &QToolButton::clicked, this, [this, field] { openTextHistory(field); });
    return b;
}

void SceneTextPane::buildNotesAndHistory()
{
    // The annotations are a reviewer's: the section is made when it is first
    // shown, above the text tools.
    m_ideaHistory = makeHistoryButton(QStringLiteral("sceneIdeaHistory"), QStringLiteral("idea"));
    // Index 0 puts the history in front of undo and redo.
    static_cast<QHBoxLayout*>(m_ideaActions->layout())->insertWidget(0, m_ideaHistory);
}

void SceneTextPane::setAnnotationsEnv(SceneAnnotationsEnv env)
{
    // A section that already exists gets its copy first, because the next step moves the value
    // away. The kept one is for a section made later.
    if (m_annotations)
        m_annotations->setEnv(env);
    m_annotationsEnv = std::make_unique<SceneAnnotationsEnv>(std::move(env));
}

void SceneTextPane::refreshNotesAndHistory()
{
    m_ideaHistory->setVisible(!m_narrow);
    // A pane that has not been in reviewer mode does without the section; once made, it is kept
    // and merely hidden outside that mode.
    if (!m_annotations && !m_reviewer)
        return;
    if (!m_annotations) {
        m_annotations = new SceneAnnotationsSection(m_book, m_text, m_prefs, m_textContent);
        if (m_annotationsEnv)
            m_annotations->setEnv(*m_annotationsEnv);
        connect(m_annotations, &SceneAnnotationsSection::jumpRequested, this,
                [this](int start, int length) { jumpTo(start, length); });
        auto* card = static_cast<QVBoxLayout*>(m_textContent->layout());
        // Looks for the topmost text tool still in the layout: with six entries and tools at 4 and
        // 5, the section goes in at 4. Without a tool it goes to the end.
        int at = card->count();
        for (const QPointer<QWidget>& tool : std::as_const(m_textTools))
            if (tool && card->indexOf(tool) >= 0)
                at = std::min(at, card->indexOf(tool));
        card->insertWidget(at, m_annotations);
    }
    m_annotations->setScene(m_sceneId);
    // The book's lock alone counts here, so a pane that is merely read-only leaves the annotations
    // usable.
    m_annotations->setLocked(m_bookLocked);
    m_annotations->setVisible(m_reviewer);
}

void SceneTextPane::openTextHistory(const QString& field)
{
    if (!m_book.sceneById(m_sceneId))
        return;
    QPlainTextEdit* edit = field == QLatin1String("idea") ? m_idea : m_text;
    // The connection keeps the scene the dialog was opened for. If another scene is shown when a
    // version is chosen, the restore is dropped and does not land in the wrong text.
    const QString sceneId = m_sceneId;
    TextHistoryDialog* dialog = showTextHistory(this, m_book, sceneId, field, edit);
    connect(dialog, &TextHistoryDialog::restoreRequested, this, [this, sceneId, field](const QString& content) {
        if (m_sceneId == sceneId)
            restoreTextVersion(field, content);
    });
}

// Replaces the whole text or idea with an older version. A locked scene is left untouched, even if
// its history dialog is still open.
void SceneTextPane::restoreTextVersion(const QString& field, const QString& content)
{
    if (m_locked || m_sceneId.isEmpty())
        return;
    const bool idea = field == QLatin1String("idea");
    // The current text is read into the capture call here, before the edit below replaces it; the
    // restore does not wait for that capture to finish.
    QPlainTextEdit* edit = idea ? m_idea : m_text;
    // The replaced text becomes a version first; the book skips a blank one.
    m_book.texts().captureSceneTextVersion(m_sceneId, field, edit->toPlainText(), manualTextVersionNote())
        .then(QCoreApplication::instance(), [](QFuture<std::optional<SceneTextVersion>> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                // The restore goes on; only the safety copy is missing.
            }
        });
    // An edit of the field's document, so Ctrl+Z takes the restore back; its
    // change signal hands the text to the book as typing does.
    QTextCursor c(edit->document());
    c.select(QTextCursor::Document);
    c.insertText(content);
    // Written explicitly as well, since the field's signal passes nothing on when the restored
    // text equals the one already there.
    if (idea)
        m_book.texts().updateIllustrationIdea(m_sceneId, content);
    else
        m_book.texts().updateSceneText(m_sceneId, content);
}

// Takes a tool widget into the text block, below what is there. It is also remembered, so that an
// annotations section made later can be placed above it; the list holds guarded pointers, as a
// tool may be deleted elsewhere.
void SceneTextPane::addTextTool(QWidget* tool)
{
    tool->setParent(m_textContent);
    static_cast<QVBoxLayout*>(m_textContent->layout())->addWidget(tool);
    m_textTools << tool;
}

#include "moc_scene_text_pane.cpp"
