/*
 * Runs the scene step, which takes a story from raw text through editable segments to draft cards
 * with illustration ideas. splitStory() cuts the text with the AI or locally into m_segments,
 * createScenesFromSegments() turns these into m_drafts, and collectDrafts() reads the cards back
 * for saving. scenesView() derives the view from the two lists and rebuildScenes() lays it out
 * anew, so a change to either list has to be followed by a rebuild. The segment blocks, draft
 * cards and range fields survive a rebuild and move into the new content.
 */
#include "screens/wizard/new_book_wizard.h"
#include "screens/wizard/wizard_subjects_page.h"

#include "l10n/app_localizations.h"
#include "providers/ai_usage_provider.h"
#include "screens/wizard/wizard_parts.h"
#include "services/story_splitter.h"
#include "services/wizard/wizard_ai.h"
#include "services/wizard/wizard_ideas.h"
#include "utils/async.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QFrame>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// Ends the cost batch it opened when the last holder lets go, so that every
/// path (also a closed wizard whose answer is dropped) closes it.
class WizardCostBatch {
public:
    // Without a usage provider the batch does nothing, so callers need not check for one.
    explicit WizardCostBatch(AiUsageProvider* usage)
        : m_usage(usage)
    {
        if (m_usage)
            m_usage->beginCostBatch();
    }
    ~WizardCostBatch()
    {
        if (m_usage)
            m_usage->endCostBatch();
    }
    // A copy would end the same batch a second time; holders share one object through a shared_ptr
    // instead.
    WizardCostBatch(const WizardCostBatch&) = delete;
    WizardCostBatch& operator=(const WizardCostBatch&) = delete;

private:
    // Becomes null if the provider is destroyed first, in which case the destructor skips the
    // call.
    QPointer<AiUsageProvider> m_usage;
};

/// A separator line for the rows between scenes.
QFrame* wizardSceneRule(QWidget* parent)
{
    // A plain frame is drawn in the text colour, so the color property of the style sheet is what
    // tints the line.
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::outlineVariant(parent).name()));
    return line;
}

} // namespace

// The shared_ptr<void> hides the type but keeps the right destructor. Whoever captures it, such as
// a completion handler, holds the batch open until the last copy is gone.
std::shared_ptr<void> NewBookWizardScreen::openCostBatch()
{
    return std::make_shared<WizardCostBatch>(m_deps.aiUsage);
}

// Creates only the parts that last: the page layout and the range fields. It has to run before
// rebuildScenes(), makeSegment() or makeDraft(), which all use m_scenesLayout; the visible content
// comes from rebuildScenes().
QWidget* NewBookWizardScreen::buildScenesStep()
{
    const AppLocalizations& l = uiTexts(this);
    auto* page = new QWidget(this);
    m_scenesLayout = new QVBoxLayout(page);
    m_scenesLayout->setContentsMargins(0, 0, 0, 0);
    m_rangeFields = new QWidget(page);
    auto* range = new QHBoxLayout(m_rangeFields);
    range->setContentsMargins(0, 0, 0, 0);
    range->setSpacing(10);
    m_minScenes = wizardui::digitsField(QString(), nullptr);
    m_maxScenes = wizardui::digitsField(QString(), nullptr);
    for (auto [field, caption] :
         {std::pair{m_minScenes, l.wizardMinScenes()}, std::pair{m_maxScenes, l.wizardMaxScenes()}}) {
        QWidget* box = wizardui::labelled(caption, field, m_rangeFields);
        box->setFixedWidth(110);
        range->addWidget(box);
    }
    return page;
}

// Chooses the view by precedence: drafts (2), then segments or a running split (1), then the
// prompt (0). During a first split both lists are empty, yet the result is 1.
int NewBookWizardScreen::scenesView() const
{
    if (!m_drafts.isEmpty())
        return 2;
    if (!m_segments.isEmpty() || m_splitting)
        return 1;
    return 0;
}

// Discards the old content widget and builds a new one for the current view. Reusing the blocks
// and cards, instead of making them again, keeps the text typed into them.
void NewBookWizardScreen::rebuildScenes()
{
    const AppLocalizations& l = uiTexts(this);
    QWidget* page = m_scenesLayout->parentWidget();
    // The kept widgets leave the old content before it goes.
    m_rangeFields->setParent(page);
    m_rangeFields->hide();
    for (const SegmentItem& s : m_segments) {
        s.block->setParent(page);
        s.block->hide();
    }
    for (const DraftItem& d : m_drafts) {
        d.card->setParent(page);
        d.card->hide();
    }
    // There is no content yet on the first build.
    if (m_scenesContent)
        m_scenesLayout->removeWidget(m_scenesContent);
    wizardui::discard(m_scenesContent);
    m_scenesContent = new QWidget(page);
    m_scenesLayout->addWidget(m_scenesContent, 1);
    auto* column = new QVBoxLayout(m_scenesContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const int view = scenesView();
    m_shownScenesView = view;

    if (view == 0) {
        column->addStretch(1);
        auto* prompt = wizardui::text(l.wizardSplitPrompt(), m_scenesContent);
        prompt->setAlignment(Qt::AlignCenter);
        column->addWidget(prompt);
        auto* rangeRow = new QHBoxLayout;
        rangeRow->addStretch(1);
        m_rangeFields->setParent(m_scenesContent);
        rangeRow->addWidget(m_rangeFields);
        rangeRow->addStretch(1);
        column->addLayout(rangeRow);
        auto* split = new QPushButton(l.wizardSplitStory(), m_scenesContent);
        split->setObjectName(QStringLiteral("wizardSplitStory"));
        split->setDefault(true);
        connect(split, &QPushButton::clicked, this, &NewBookWizardScreen::splitStory);
        auto* first = new QPushButton(QStringLiteral("+  ") + l.wizardAddFirstScene(), m_scenesContent);
        first->setFlat(true);
        connect(first, &QPushButton::clicked, this, [this] { insertDraftAt(0); });
        for (QPushButton* b : {split, first}) {
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(b);
            row->addStretch(1);
            column->addLayout(row);
        }
        column->addStretch(2);
    } else if (view == 1) {
        // Can be 0 while the first split is running; the button that creates scenes is disabled
        // then.
        const int n = static_cast<int>(m_segments.size());
        column->addWidget(
            wizardui::text(splitLine(n, m_splitUsedAi, m_splitFellBack), m_scenesContent));
        column->addWidget(wizardui::text(l.wizardSplitHint(), m_scenesContent, true));
        auto* row = new QHBoxLayout;
        m_rangeFields->setParent(m_scenesContent);
        row->addWidget(m_rangeFields);
        row->addStretch(1);
        auto* again = new QPushButton(QStringLiteral("↻  ") + l.wizardReanalyze(), m_scenesContent);
        again->setFlat(true);
        connect(again, &QPushButton::clicked, this, &NewBookWizardScreen::splitStory);
        row->addWidget(again, 0, Qt::AlignBottom);
        column->addLayout(row);
        auto* create = new QPushButton(l.wizardCreateScenes(), m_scenesContent);
        create->setObjectName(QStringLiteral("wizardCreateScenes"));
        create->setEnabled(n > 0);
        connect(create, &QPushButton::clicked, this, &NewBookWizardScreen::createScenesFromSegments);
        column->addWidget(create);
        auto* list = new QWidget;
        auto* blocks = new QVBoxLayout(list);
        blocks->setContentsMargins(0, 0, 8, 0);
        const QColor tintA = uicolor::withAlpha(uicolor::primary(this), 0.06);
        const QColor tintB = uicolor::withAlpha(uicolor::primary(this), 0.13);
        // Number, tint and merge button depend on the position, so they are set on each rebuild
        // and not in makeSegment(). The first block has nothing above it, which matches the index
        // check in mergeSegmentUp().
        for (int i = 0; i < n; ++i) {
            const SegmentItem& s = m_segments.at(i);
            s.number->setText(l.sceneEditorSceneNumber(i + 1));
            s.merge->setVisible(i > 0);
            s.text->setStyleSheet(QStringLiteral("QPlainTextEdit{border:none;border-radius:6px;background:%1;}")
                                      .arg((i % 2 ? tintB : tintA).name(QColor::HexArgb)));
            s.block->setParent(list);
            blocks->addWidget(s.block);
            // Needed because the block was hidden above and setParent() hides a widget as well.
            s.block->show();
        }
        blocks->addStretch(1);
        column->addWidget(wizardui::scrollPage(list, m_scenesContent), 1);
    } else {
        const int n = static_cast<int>(m_drafts.size());
        column->addWidget(
            wizardui::text(splitLine(n, m_draftsFromAi, m_draftsFellBack), m_scenesContent));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* again = new QPushButton(QStringLiteral("↻  ") + l.wizardReanalyze(), m_scenesContent);
        again->setFlat(true);
        connect(again, &QPushButton::clicked, this, &NewBookWizardScreen::reSplit);
        row->addWidget(again);
        column->addLayout(row);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 8, 0);
        // Adds one insert button between two rules. The captures by reference are fine because the
        // helper runs only within this function; the click handler, which runs later, copies
        // position. That fixed position stays right because inserting, merging and removing a card
        // each rebuild the rows.
        const auto insertRow = [&](int position) {
            auto* line = new QHBoxLayout;
            line->addWidget(wizardSceneRule(list), 1);
            auto* insert = new QPushButton(QStringLiteral("+  ") + l.wizardInsertScene(), list);
            insert->setFlat(true);
            connect(insert, &QPushButton::clicked, this, [this, position] { insertDraftAt(position); });
            line->addWidget(insert);
            line->addWidget(wizardSceneRule(list), 1);
            rows->addLayout(line);
        };
        for (int i = 0; i < n; ++i) {
            insertRow(i);
            const DraftItem& d = m_drafts.at(i);
            d.number->setText(l.sceneEditorSceneNumber(i + 1));
            d.merge->setVisible(i > 0);
            d.card->setParent(list);
            rows->addWidget(d.card);
            d.card->show();
        }
        // One row more than there are cards: with 3 cards the buttons insert at 0, 1, 2 and 3, the
        // last one appending.
        insertRow(n);
        rows->addStretch(1);
        column->addWidget(wizardui::scrollPage(list, m_scenesContent), 1);
    }
    // The drafts view does not place the range fields, so they stay hidden under the page. In the
    // other two views they have to be shown again after the change of parent.
    m_rangeFields->setVisible(view != 2);
}

// Builds the widgets of one segment without adding it to m_segments or to a layout. The caller
// inserts the item, and rebuildScenes() then numbers, places and shows it.
NewBookWizardScreen::SegmentItem NewBookWizardScreen::makeSegment(const QString& text)
{
    const AppLocalizations& l = uiTexts(this);
    SegmentItem item;
    item.block = new QFrame(m_scenesLayout->parentWidget());
    auto* column = new QVBoxLayout(item.block);
    column->setContentsMargins(0, 4, 0, 4);
    auto* top = new QHBoxLayout;
    top->addWidget(wizardSceneRule(item.block), 1);
    item.number = new QLabel(item.block);
    QFont bold = item.number->font();
    bold.setBold(true);
    item.number->setFont(bold);
    top->addWidget(item.number);
    item.merge = wizardui::iconButton(QStringLiteral("↑"), l.wizardMergeUp(), item.block);
    // The handlers capture the block, not an index, because splits and merges shift the positions.
    // indexOfSegment() looks up the current one at the click.
    QFrame* block = item.block;
    connect(item.merge, &QToolButton::clicked, this, [this, block] { mergeSegmentUp(indexOfSegment(block)); });
    top->addWidget(item.merge);
    top->addWidget(wizardSceneRule(item.block), 1);
    column->addLayout(top);
    item.text = wizardui::growingField(QString(), item.block);
    item.text->setPlainText(text);
    column->addWidget(item.text);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* cut = new QPushButton(QStringLiteral("✂  ") + l.wizardSplitHere(), item.block);
    cut->setFlat(true);
    connect(cut, &QPushButton::clicked, this, [this, block] { splitSegmentAtCursor(indexOfSegment(block)); });
    bottom->addWidget(cut);
    column->addLayout(bottom);
    return item;
}

// Builds one draft card in the same way as makeSegment(): the caller adds it to m_drafts, and
// rebuildScenes() sets number and merge button. Its handlers find their position through the card
// pointer.
NewBookWizardScreen::DraftItem NewBookWizardScreen::makeDraft(const QString& text, const QString& idea)
{
    const AppLocalizations& l = uiTexts(this);
    DraftItem item;
    item.card = new QFrame(m_scenesLayout->parentWidget());
    item.card->setObjectName(QStringLiteral("wizardDraftCard"));
    // The selector limits the border to the card itself; without it the rule would pass on to the
    // child widgets too.
    item.card->setStyleSheet(QStringLiteral("#wizardDraftCard{border:1px solid %1;border-radius:12px;}")
                                 .arg(uicolor::outlineVariant(this).name()));
    auto* column = new QVBoxLayout(item.card);
    column->setContentsMargins(12, 10, 12, 12);
    auto* header = new QHBoxLayout;
    item.number = new QLabel(item.card);
    QFont bold = item.number->font();
    bold.setBold(true);
    item.number->setFont(bold);
    header->addWidget(item.number);
    header->addStretch(1);
    QFrame* card = item.card;
    item.merge = wizardui::iconButton(QStringLiteral("↑"), l.wizardMergeUp(), item.card);
    connect(item.merge, &QToolButton::clicked, this, [this, card] { mergeWithPrevious(indexOfDraft(card)); });
    header->addWidget(item.merge);
    auto* remove = wizardui::iconButton(QStringLiteral("✕"), l.wizardDeleteScene(), item.card);
    connect(remove, &QToolButton::clicked, this, [this, card] { removeDraft(indexOfDraft(card)); });
    header->addWidget(remove);
    column->addLayout(header);
    item.text = wizardui::growingField(QString(), nullptr);
    item.text->setPlainText(text);
    column->addWidget(wizardui::labelled(l.wizardSceneTextLabel(), item.text, item.card));
    item.idea = new QLineEdit(idea);
    column->addWidget(wizardui::labelled(l.wizardSceneIdeaLabel(), item.idea, item.card));
    return item;
}

// Compares by pointer and gives -1 for a card no longer in the list. mergeWithPrevious() and
// removeDraft() reject that value, so a late click has no effect.
int NewBookWizardScreen::indexOfDraft(const QFrame* card) const
{
    for (int i = 0; i < m_drafts.size(); ++i) {
        if (m_drafts.at(i).card == card)
            return i;
    }
    return -1;
}

int NewBookWizardScreen::indexOfSegment(const QFrame* block) const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i).block == block)
            return i;
    }
    return -1;
}

// The index is not checked here or in the two accessors below; the caller must pass one from 0 to
// size - 1.
QPlainTextEdit* NewBookWizardScreen::segmentEdit(int index) const
{
    return m_segments.at(index).text;
}

QPlainTextEdit* NewBookWizardScreen::draftText(int index) const
{
    return m_drafts.at(index).text;
}

QLineEdit* NewBookWizardScreen::draftIdea(int index) const
{
    return m_drafts.at(index).idea;
}

// Drops the blocks and their entries together, so that no entry points to a discarded widget. It
// does not redraw; the callers rebuild afterwards.
void NewBookWizardScreen::clearSegments()
{
    for (const SegmentItem& s : m_segments)
        wizardui::discard(s.block);
    m_segments.clear();
}

void NewBookWizardScreen::clearDrafts()
{
    for (const DraftItem& d : m_drafts)
        wizardui::discard(d.card);
    m_drafts.clear();
}

// An AI split takes precedence, so fellBack matters only when fromAi is false.
QString NewBookWizardScreen::splitLine(int scenes, bool fromAi, bool fellBack) const
{
    const AppLocalizations& l = uiTexts(this);
    if (fromAi)
        return l.wizardScenesSplitAi(scenes);
    return fellBack ? l.wizardScenesSplitFallback(scenes) : l.wizardScenesSplitLocal(scenes);
}

// Swaps in a new set of cards. The two flags are set before rebuildScenes() because it reads them
// for the line above the cards.
void NewBookWizardScreen::replaceDrafts(const QList<SceneDraft>& drafts, bool fromAi, bool fellBack)
{
    clearDrafts();
    for (const SceneDraft& d : drafts)
        m_drafts.push_back(makeDraft(d.text, d.illustrationIdea));
    m_draftsFromAi = fromAi;
    m_draftsFellBack = fellBack;
    rebuildScenes();
}

// ---------------------------------------------------------------- split

void NewBookWizardScreen::splitStory()
{
    // A second request during a running split is ignored; its answer would otherwise replace the
    // segments once more.
    if (m_splitting)
        return;
    splitStoryInner(openCostBatch());
}

// Starts the split and fills m_segments when the answer arrives. The AI and the local path both
// deliver a future, so one handler limits the result, sets the flags and redraws. batch is only
// held, to keep the cost batch open until then.
void NewBookWizardScreen::splitStoryInner(std::shared_ptr<void> batch)
{
    m_splitting = true;
    refresh();
    const bool ai = aiAvailable();
    const QString text = m_story->toPlainText();
    // The scene cap (scenes, and pages) is the local split's maximum too, so
    // that it never has to drop story text.
    const std::optional<int> cap = wizard::sceneCap(m_maxScenes->text(), m_maxPages->text());
    std::optional<int> minScenes;
    // Zero counts as no minimum: "0" or unreadable text leaves minScenes empty, "3" sets it to 3.
    if (const auto v = wizard::parseNumber(m_minScenes->text()); v && *v >= 1)
        minScenes = *v;
    // Holds the range by value, so a fallback uses the limits from the start of the split even if
    // the fields were edited meanwhile.
    const auto localSplit = [minScenes, cap](const QString& story) {
        return StoryAnalysisResult{StorySplitter::split(story, minScenes, cap), false};
    };
    QFuture<StoryAnalysisResult> analysis;
    if (ai) {
        StoryAnalysisOptions options;
        options.minScenes = minScenes;
        // Only the scene field goes to the AI. The cap that also takes the pages into account is
        // applied to its answer further down.
        if (const auto v = wizard::parseNumber(m_maxScenes->text()); v && *v >= 1)
            options.maxScenes = *v;
        options.minWordsPerScene = minWordsPerScene(m_bookFormat);
        options.maxWordsPerScene = maxWordsPerScene(m_bookFormat);
        options.audienceHint = audienceHint(m_bookFormat);
        analysis = m_deps.ai->analyzeStory(text, m_language, options);
    } else {
        analysis = QtFuture::makeReadyFuture(localSplit(text));
    }
    onFinished(analysis, this, [this, ai, cap, batch, localSplit](QFuture<StoryAnalysisResult> done) {
        if (cancelledWithoutFailure(done))
            return;
        StoryAnalysisResult result;
        try {
            result = done.result();
        } catch (...) {
            // The analysis falls back by itself; anything else is a
            // local split.
            result = localSplit(m_story->toPlainText());
        }
        // An AI answer that came back without a usable split is cut here,
        // within the same range.
        if (ai && !result.usedAi)
            result = localSplit(m_story->toPlainText());
        // Keeps the first scenes up to the cap: with a cap of 8 and an answer of 11 scenes, the
        // last 3 are dropped.
        if (cap && result.scenes.size() > *cap)
            result.scenes.resize(*cap);
        // The old segments go only now, so they stay in place while a new analysis is running.
        clearSegments();
        for (const SceneDraft& d : result.scenes)
            m_segments.push_back(makeSegment(d.text));
        // Together with the next flag this selects the text of splitLine(): AI asked and used
        // gives true and false, AI asked but not used gives false and true, no AI gives false and
        // false.
        m_splitUsedAi = result.usedAi;
        // One outcome, one message: the step line says why the split is local.
        m_splitFellBack = ai && !result.usedAi;
        // Cleared before the rebuild because scenesView() reads it; left set, an empty result
        // would show the segment view instead of the prompt.
        m_splitting = false;
        rebuildScenes();
        refresh();
    });
}

void NewBookWizardScreen::splitSegmentAtCursor(int index)
{
    if (index < 0 || index >= m_segments.size())
        return;
    QPlainTextEdit* edit = m_segments.at(index).text;
    // The anchor equals the cursor position when nothing is selected, and is the end where the
    // selection began otherwise. No result means there is no usable cut, and the segment stays as
    // it was.
    const auto parts = wizard::splitAt(edit->toPlainText(), edit->textCursor().anchor());
    if (!parts) {
        showSnack(this, uiTexts(this).wizardSplitNeedsCursor());
        return;
    }
    // Read before the editor is shortened, since the removed white space is worked out from the
    // full text. For "Hello.  Next" cut into "Hello." and "Next", the lengths are 12, 6 and 4, so
    // mid(6, 2) gives the two spaces.
    const QString whole = edit->toPlainText();
    edit->setPlainText(parts->first);
    SegmentItem lower = makeSegment(parts->second);
    // The white space the cut took out (none inside a word), for a merge back.
    lower.joint = whole.mid(parts->first.size(), whole.size() - parts->first.size() - parts->second.size());
    // The upper item stays in the list and keeps its own joint to the segment before it; only the
    // new lower one gets the joint of this cut.
    m_segments.insert(index + 1, lower);
    rebuildScenes();
}

// Appends a segment to the one above, putting back the white space remembered in its joint. Index
// 0 is refused because there is nothing above it.
void NewBookWizardScreen::mergeSegmentUp(int index)
{
    if (index < 1 || index >= m_segments.size())
        return;
    QPlainTextEdit* upper = m_segments.at(index - 1).text;
    // A reference into the list, so it must not be used after takeAt() below removes the entry.
    const SegmentItem& lower = m_segments.at(index);
    upper->setPlainText(wizard::mergeTexts(upper->toPlainText(), lower.text->toPlainText(), lower.joint));
    // The entry leaves the list before the rebuild, which would otherwise move the discarded block
    // into the new content.
    wizardui::discard(m_segments.takeAt(index).block);
    rebuildScenes();
}

// Turns the edited segments into draft cards. With the AI each draft first goes through
// generateSceneIdeas(); without it the cards appear at once with empty ideas.
void NewBookWizardScreen::createScenesFromSegments()
{
    QList<SceneDraft> drafts;
    for (const SegmentItem& s : m_segments) {
        // Blank segments yield no scene: of "A", "  " and "B" two drafts remain. If nothing
        // remains, the segments stay on screen.
        const QString text = s.text->toPlainText().trimmed();
        if (!text.isEmpty())
            drafts.push_back({QString(), text, QString()});
    }
    if (drafts.isEmpty())
        return;
    const bool ai = aiAvailable();
    // Without the AI the batch ends when this function returns; otherwise the completion handler
    // holds it until the ideas are done.
    auto batch = openCostBatch();
    // Common end of both paths. clearSegments() leaves the split flags alone, so they can pass to
    // the drafts and the line above the cards still tells how the story was split.
    const auto apply = [this](const QList<SceneDraft>& made) {
        clearSegments();
        replaceDrafts(made, m_splitUsedAi, m_splitFellBack);
        refresh();
    };
    if (!ai) {
        apply(drafts);
        return;
    }
    const int n = static_cast<int>(drafts.size());
    m_generatingIdeas = true;
    m_busyText = uiTexts(this).wizardBusyIdeasProgress(0, n);
    refresh();
    // Filled once before the requests start, so later edits to subjects or setting do not reach
    // this run.
    WizardIdeaContext context;
    context.characters = wizard::subjectContext(m_subjects->characterPairs());
    context.places = wizard::subjectContext(m_subjects->entityPairs(WizardSubjectsPage::EntityList::places));
    context.objects = wizard::subjectContext(m_subjects->entityPairs(WizardSubjectsPage::EntityList::objects));
    context.setting = m_setting->text().trimmed();
    context.language = m_language;
    // The progress callback may be called after the wizard is gone, so it checks this pointer
    // before touching a member.
    QPointer<NewBookWizardScreen> self(this);
    QFuture<QList<SceneDraft>> ideas =
        generateSceneIdeas(*m_deps.ai, drafts, context, this, [self](int finished, int total) {
            if (!self)
                return;
            self->m_busyText = uiTexts(self).wizardBusyIdeasProgress(finished, total);
            self->refresh();
        });
    onFinished(ideas, this, [this, apply, batch](QFuture<QList<SceneDraft>> done) {
        if (cancelledWithoutFailure(done))
            return;
        // Both are reset before the result is read, so the refresh() that follows, on success or
        // failure, no longer shows the progress.
        m_generatingIdeas = false;
        m_busyText.reset();
        // If result() throws, apply() does not run and the segments are still there, so the user
        // can start again without a new split.
        try {
            apply(done.result());
        } catch (...) {
            refresh();
            showErrorSnackBar(this, std::current_exception());
        }
    });
}

// Adds an empty card and, on an empty list, switches the step to the drafts view, as scenesView()
// puts drafts first.
void NewBookWizardScreen::insertDraftAt(int position)
{
    // Brings the position into range: with 3 cards, 7 becomes 3 and appends, and -1 becomes 0.
    position = std::clamp(position, 0, static_cast<int>(m_drafts.size()));
    m_drafts.insert(position, makeDraft(QString(), QString()));
    rebuildScenes();
    refresh();
}

// Joins the card's text to the one above. Cards have no joint, so mergeTexts() gets only the two
// texts. The upper card keeps its own idea, and the idea of the lower one goes with its card.
void NewBookWizardScreen::mergeWithPrevious(int index)
{
    if (index < 1 || index >= m_drafts.size())
        return;
    QPlainTextEdit* upper = m_drafts.at(index - 1).text;
    upper->setPlainText(wizard::mergeTexts(upper->toPlainText(), m_drafts.at(index).text->toPlainText()));
    wizardui::discard(m_drafts.takeAt(index).card);
    rebuildScenes();
    refresh();
}

// Removes one card and renumbers the rest through the rebuild. After the last card the step goes
// back to the segments if there are some, or else to the prompt.
void NewBookWizardScreen::removeDraft(int index)
{
    if (index < 0 || index >= m_drafts.size())
        return;
    wizardui::discard(m_drafts.takeAt(index).card);
    rebuildScenes();
    refresh();
}

// The drafts have to go first: scenesView() prefers them, so new segments would stay out of sight
// behind the old cards.
void NewBookWizardScreen::reSplit()
{
    clearDrafts();
    splitStory();
}

// Reads text and idea from the live editors in card order, so unsaved typing is included.
// createBook() and applyToProject() both take their scenes from here.
QList<SceneDraft> NewBookWizardScreen::collectDrafts() const
{
    QList<std::pair<QString, QString>> items;
    for (const DraftItem& d : m_drafts)
        items.push_back({d.text->toPlainText(), d.idea->text()});
    return wizard::collectDrafts(items);
}
