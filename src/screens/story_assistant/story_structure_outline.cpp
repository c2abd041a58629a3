/*
 * Shows the beats of a plot structure as cards that fold open, each with its own text document,
 * and saves edits to the book after a delay. Typing changes a document, which updates the card's
 * check mark and restarts the save timer; when it fires, persist() builds a new structure from the
 * documents and hands it to the details controller. The beats, documents and cards share one
 * index, so they are built and cleared together. Destruction writes a pending save, so a caller
 * that does not want it must call discardPending() first.
 */
#include "screens/story_assistant/story_structure_outline.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "screens/story_assistant/story_plot_tab.h"
#include "screens/story_assistant/story_plot_fields.h"
#include "theme/material_icons.h"
#include "utils/timer_source.h"
#include "widgets/widget_texts.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The filled check of a beat with text.
const QColor kBeatDoneColor(0x2E, 0x7D, 0x32);

} // namespace

// The outline owns this record and deletes it in clearCards(); the widgets belong to their Qt
// parents.
struct StoryStructureOutline::Card {
    QFrame* frame = nullptr;
    QToolButton* header = nullptr;
    QPlainTextEdit* editor = nullptr;
    bool checked = false;
};

StoryStructureOutline::StoryStructureOutline(BookEditorProvider& provider, TimerSource& timers,
                                             const PlotStructure& structure, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_timers(timers), m_structure(structure)
{
    setObjectName(QStringLiteral("structureOutline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    makeCards();
}

StoryStructureOutline::~StoryStructureOutline()
{
    // Closing the screen right after typing must not lose the beat text.
    flush();
    // Comes after the flush, because saving reads the documents that are released here. The Card
    // records have no Qt parent and would otherwise leak.
    clearCards();
}

// Only the number of beats and their titles decide whether the cards are rebuilt. With "Setup" and
// "Climax" on both sides the cards keep their text, cursor and folding; if the second becomes
// "Finale", all are made anew. This lets the outline's own save come back without disturbing the
// typing.
void StoryStructureOutline::setStructure(const PlotStructure& structure)
{
    bool sameTitles = structure.beats.size() == m_docs.size() && structure.beats.size() == m_structure.beats.size();
    for (qsizetype i = 0; sameTitles && i < structure.beats.size(); ++i)
        sameTitles = structure.beats[i].title == m_structure.beats[i].title;
    // Taken over even when the cards stay, so that the next save carries the new name and scene
    // ids.
    m_structure = structure;
    if (sameTitles)
        return;
    // Other beats: what was typed belonged to the replaced ones.
    discardPending();
    clearCards();
    makeCards();
}

// Turning read-only drops the waiting save but leaves the typed text in the documents.
void StoryStructureOutline::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    if (!editable)
        discardPending();
    for (Card* card : m_cards)
        card->editor->setReadOnly(!editable);
}

void StoryStructureOutline::flush()
{
    if (!hasPendingSave())
        return;
    // Stops the timer first, so that the same edit is not saved a second time.
    m_saveTimer.reset();
    persist();
}

void StoryStructureOutline::discardPending() { m_saveTimer.reset(); }

bool StoryStructureOutline::hasPendingSave() const { return m_saveTimer && m_saveTimer->isActive(); }

QString StoryStructureOutline::beatText(int index) const
{
    // value() gives null for an index out of range, which ends up as an empty text.
    QTextDocument* doc = m_docs.value(index);
    return doc ? doc->toPlainText() : QString();
}

QPlainTextEdit* StoryStructureOutline::beatEditor(int index) const
{
    return index >= 0 && index < m_cards.size() ? m_cards[index]->editor : nullptr;
}

QToolButton* StoryStructureOutline::beatHeader(int index) const
{
    return index >= 0 && index < m_cards.size() ? m_cards[index]->header : nullptr;
}

bool StoryStructureOutline::beatChecked(int index) const
{
    return index >= 0 && index < m_cards.size() && m_cards[index]->checked;
}

bool StoryStructureOutline::beatExpanded(int index) const
{
    // isHidden() reads the card's own folding state; isVisible() would also be false whenever the
    // whole tab is not showing.
    return index >= 0 && index < m_cards.size() && !m_cards[index]->editor->isHidden();
}

void StoryStructureOutline::setBeatExpanded(int index, bool expanded)
{
    if (index < 0 || index >= m_cards.size())
        return;
    Card* card = m_cards[index];
    card->editor->setVisible(expanded);
}

// Expects the document and card lists to be empty, since the loop index is used later to look up
// both.
void StoryStructureOutline::makeCards()
{
    const AppLocalizations& t = uiTexts(this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (qsizetype i = 0; i < m_structure.beats.size(); ++i) {
        const PlotBeat& beat = m_structure.beats[i];
        auto* doc = new QTextDocument(this);
        // QPlainTextEdit needs this layout type on a document that is set from outside.
        doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
        // Filled before contentsChanged is connected, so that loading a beat does not count as an
        // edit.
        doc->setPlainText(beat.content);
        m_docs << doc;

        auto* card = new Card;
        card->frame = new QFrame(this);
        card->frame->setObjectName(QStringLiteral("beatCard"));
        card->frame->setFrameShape(QFrame::StyledPanel);
        auto* inner = new QVBoxLayout(card->frame);
        inner->setContentsMargins(8, 4, 8, 8);
        inner->setSpacing(4);

        card->header = new QToolButton(card->frame);
        card->header->setObjectName(QStringLiteral("beatHeader"));
        card->header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        card->header->setAutoRaise(true);
        card->header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        card->header->setText(t.plotTabBeatTitle(static_cast<int>(i) + 1, beat.title));
        QFont bold = card->header->font();
        bold.setWeight(QFont::DemiBold);
        card->header->setFont(bold);
        card->header->setIconSize(QSize(20, 20));
        inner->addWidget(card->header);

        card->editor = new GrowingTextField(doc, 2, card->frame);
        card->editor->setObjectName(QStringLiteral("beatField"));
        card->editor->setPlaceholderText(t.plotTabBeatHint());
        card->editor->setReadOnly(!m_editable);
        card->editor->hide();
        inner->addWidget(card->editor);
        column->addWidget(card->frame);
        m_cards << card;

        const int index = static_cast<int>(i);
        connect(card->header, &QToolButton::clicked, this,
                [this, index] { setBeatExpanded(index, !beatExpanded(index)); });
        connect(doc, &QTextDocument::contentsChanged, this, [this, index] {
            refreshCard(index);
            if (m_editable)
                scheduleSave();
            emit beatEdited(index);
        });
        setBeatExpanded(index, false);
        refreshCard(index);
    }
}

// Deletion is deferred, so this can run while a signal from one of these widgets is still being
// handled. The frames are hidden at once, or the old cards would show beside the new ones until
// then.
void StoryStructureOutline::clearCards()
{
    for (Card* card : m_cards) {
        // The field must let go of its document before either is deleted.
        card->frame->hide();
        card->frame->deleteLater();
        card->editor->setDocument(nullptr);
        delete card;
    }
    m_cards.clear();
    for (QTextDocument* doc : m_docs)
        doc->deleteLater();
    m_docs.clear();
}

void StoryStructureOutline::refreshCard(int index)
{
    Card* card = m_cards.value(index);
    if (!card)
        return;
    // Text of spaces or line breaks alone counts as empty, in line with the trimming in persist().
    card->checked = !beatText(index).trimmed().isEmpty();
    const QColor color = card->checked ? kBeatDoneColor : storyAssistantScheme(this).outline;
    card->header->setIcon(materialicons::icon(
        card->checked ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), color, 20));
}

// Each edit replaces the running timer, so the delay counts from the last one: edits at 0 and 100
// ms give a single save, kSaveDelayMs after the second.
void StoryStructureOutline::scheduleSave()
{
    m_saveTimer = m_timers.start(std::chrono::milliseconds(kSaveDelayMs), false, [this] {
        m_saveTimer.reset();
        persist();
    });
}

void StoryStructureOutline::persist()
{
    // The book write does not check the lock itself.
    if (!m_editable || m_provider.saving().isLocked())
        return;
    // Only the contents come from the documents; name, titles and scene ids are carried over from
    // the stored copy. A beat typed as "  Hero leaves " is saved as "Hero leaves", while the field
    // keeps its spaces.
    PlotStructure next{m_structure.name, {}};
    for (qsizetype i = 0; i < m_structure.beats.size(); ++i) {
        const PlotBeat& beat = m_structure.beats[i];
        next.beats << PlotBeat{beat.title, beatText(static_cast<int>(i)).trimmed(), beat.sceneIds};
    }
    // Updated before the book is told, so that a setStructure() set off by the write compares
    // against the saved state.
    m_structure = next;
    m_provider.details().setPlotStructure(next);
}

#include "moc_story_structure_outline.cpp"
