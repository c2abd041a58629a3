#pragma once

#include "models/plot_structure.h"

#include <QList>
#include <QWidget>
#include <memory>

class BookEditorProvider;
class QLabel;
class QPlainTextEdit;
class QTextDocument;
class QToolButton;
class Timer;
class TimerSource;

/// The beats of the book's plot structure as a column of collapsible cards,
/// one per beat, in which the author writes what happens there. Edits are
/// written 1200 ms after the last keystroke (trimmed, titles and scene links
/// unchanged); an edit still waiting when the view goes away is written then.
class StoryStructureOutline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 1200;

    StoryStructureOutline(BookEditorProvider& provider, TimerSource& timers, const PlotStructure& structure,
                          QWidget* parent = nullptr);
    /// Writes a pending edit at once.
    ~StoryStructureOutline() override;

    /// Shows another stored structure. With the same beat titles in the same
    /// order the fields stay as they are (text, caret, what is being typed);
    /// otherwise they are made anew from the new beats and a pending edit of
    /// the old beats is dropped.
    void setStructure(const PlotStructure& structure);
    const PlotStructure& structure() const { return m_structure; }

    /// Off: the beat fields are read-only and nothing is written.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    /// Writes a pending edit now; nothing when none is pending.
    void flush();
    /// Forgets a pending edit (the structure is being removed or replaced).
    void discardPending();
    bool hasPendingSave() const;

    // For tests and the screen.
    int beatCount() const { return static_cast<int>(m_docs.size()); }
    /// The text of beat `index` as the author sees it.
    QString beatText(int index) const;
    QTextDocument* beatDocument(int index) const { return m_docs.value(index); }
    QPlainTextEdit* beatEditor(int index) const;
    /// The card's header button ("1. Titel"); clicking it expands or collapses the card.
    QToolButton* beatHeader(int index) const;
    /// Whether beat `index` shows the filled check (its text is not blank).
    bool beatChecked(int index) const;
    bool beatExpanded(int index) const;
    void setBeatExpanded(int index, bool expanded);

signals:
    /// After every edit of a beat field.
    void beatEdited(int index);

private:
    struct Card;
    void makeCards();
    void clearCards();
    void refreshCard(int index);
    void scheduleSave();
    void persist();

    BookEditorProvider& m_provider;
    TimerSource& m_timers;
    PlotStructure m_structure;
    bool m_editable = true;
    QList<QTextDocument*> m_docs;
    QList<Card*> m_cards;
    std::unique_ptr<Timer> m_saveTimer;
};
