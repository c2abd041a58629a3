#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class BookEditorProvider;
class CollapsibleCard;
class LastPromptTile;
class LayoutPrefs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;
class SceneAnnotationsSection;
struct SceneAnnotationsEnv;
class SceneGrammar;
class SceneTextMarks;
class SpellCheckService;

/// The word count line of a page against the book's word target.
struct PageWordCount {
    int words = 0;
    bool tooLong = false;
    bool tooShort = false;
    /// "5 Wörter · Ziel 20–∞ (recht kurz)".
    QString text;

    /// Counts the words of `text` (pieces between runs of white space).
    static PageWordCount of(const QString& text, std::optional<qint64> minWords, std::optional<qint64> maxWords);
};

/// The writing half of the scene editor: the text card (lock notice, title,
/// page type, undo buttons, page text, word count) and the image idea card
/// (undo buttons, idea, lettering switch and text). Every edit goes to the
/// book state at once; text put into the fields by the editor (another scene,
/// a change made elsewhere) is never written back. The pane lays itself out
/// by its own width: below 600 it drops the word count and the undo buttons.
class SceneTextPane : public QWidget {
    Q_OBJECT
public:
    /// `spellDictionaryDir`: where the Hunspell dictionaries are.
    SceneTextPane(BookEditorProvider& book, LayoutPrefs* prefs, const QString& spellDictionaryDir,
                  QWidget* parent = nullptr);
    ~SceneTextPane() override;

    /// Refills every field from the scene (empty for a missing scene) and
    /// empties both undo histories.
    void setScene(const QString& sceneId);
    /// Takes the book's values where a field differs from them (caret kept
    /// where it fits), and applies reviewer mode and the lock. `readOnly`
    /// (a locked book or a session that may not edit) turns the fields
    /// read-only; only `locked` shows the lock notice.
    void sync(bool reviewerMode, bool locked, bool readOnly);

    /// Undo and redo of the page text, whichever field has the focus; a
    /// read-only page (locked book) is left alone.
    void undoPageText();
    void redoPageText();
    void focusPageText();
    /// Selects [start, end) of the page text (clipped) and focuses it; an
    /// offset outside the text does nothing.
    void jumpTo(int start, int length);

    bool isNarrow() const { return m_narrow; }
    QString cardTitle() const;
    QLineEdit* titleEdit() const { return m_title; }
    QComboBox* pageTypeBox() const { return m_pageType; }
    QPlainTextEdit* textEdit() const { return m_text; }
    QPlainTextEdit* ideaEdit() const { return m_idea; }
    QCheckBox* containsTextBox() const { return m_containsText; }
    QLineEdit* letteringEdit() const { return m_lettering; }
    QLabel* wordCountLabel() const { return m_wordCount; }
    QLabel* lockBanner() const { return m_lockBanner; }
    QToolButton* textUndoButton() const { return m_textUndo; }
    QToolButton* textRedoButton() const { return m_textRedo; }
    QToolButton* ideaUndoButton() const { return m_ideaUndo; }
    QToolButton* ideaRedoButton() const { return m_ideaRedo; }
    CollapsibleCard* ideaCard() const { return m_ideaCard; }
    CollapsibleCard* textCard() const { return m_textCard; }
    SpellCheckService* spellChecker() const { return m_spell.get(); }
    /// The highlight layer of the page text (annotations, grammar, spelling).
    SceneTextMarks* marks() const { return m_marks; }
    /// The grammar check of the page text and its chip.
    SceneGrammar* grammar() const { return m_grammar; }
    /// Colour of the word count line.
    QColor wordCountColor() const;
    /// The fields whose keys the editor watches.
    QList<QWidget*> fields() const;

    // The AI controls: "Vorschlag" by the title and the idea, "Neu zeichnen"
    // while the idea no longer matches the picture, "Coach" with an opener.
    QToolButton* titleSuggestButton() const { return m_titleSuggest; }
    QToolButton* ideaSuggestButton() const { return m_ideaSuggest; }
    QToolButton* redrawButton() const { return m_redraw; }
    QToolButton* coachButton() const { return m_coach; }
    /// The last prompt's tile, null while the scene has none.
    LastPromptTile* lastPromptTile() const { return m_lastPrompt; }
    /// Shows "Coach" (an opener exists).
    void setCoachAvailable(bool available);
    /// Whether the idea no longer matches the scene's picture ("Neu zeichnen").
    bool ideaChanged() const { return m_ideaChanged; }
    /// Appends a tool of the page text (narration, AI actions) to the text card.
    void addTextTool(QWidget* tool);

    // Editorial annotations (reviewer mode) and the text history.
    /// The annotations section, made when the pane first shows it to a
    /// reviewer; null before.
    SceneAnnotationsSection* annotations() const { return m_annotations; }
    /// What the annotations section borrows, kept for when it is made.
    void setAnnotationsEnv(SceneAnnotationsEnv env);
    QToolButton* textHistoryButton() const { return m_textHistory; }
    QToolButton* ideaHistoryButton() const { return m_ideaHistory; }
    /// "Versionen" of the field "text" or "idea" of the shown scene (modal).
    void openTextHistory(const QString& field);
    /// The editor's restore: saves the field's text as a version, then puts
    /// `content` into the field and hands it to the book.
    void restoreTextVersion(const QString& field, const QString& content);

signals:
    void titleSuggestRequested();
    void ideaSuggestRequested();
    void redrawRequested();
    void coachRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTextContent(QWidget* host);
    void buildIdeaActions();
    void buildIdeaContent(QWidget* host);
    void rebuildTextCard();
    void applyState();
    void updateWordCount();
    void takeText(QPlainTextEdit* edit, const QString& value);
    void takeLine(QLineEdit* edit, const QString& value);
    void writeLettering(bool containsText);
    void buildAiControls();
    void refreshAiControls();
    void refreshLastPrompt();
    /// Whether the field's plain text differs from `seen`, which then takes it.
    static bool takeSeenText(const QPlainTextEdit* edit, QString& seen);

    BookEditorProvider& m_book;
    LayoutPrefs* m_prefs;
    QString m_sceneId;
    bool m_reviewer = false;
    bool m_locked = false;
    bool m_bookLocked = false;
    bool m_narrow = false;
    bool m_filling = false;
    // The plain texts the two fields last showed, so a change of formats alone is no edit.
    QString m_textSeen;
    QString m_ideaSeen;
    int m_letteringWrites = 0;

    QVBoxLayout* m_layout = nullptr;
    CollapsibleCard* m_textCard = nullptr;
    bool m_textCardReviewer = false;
    QWidget* m_textContent = nullptr;
    QLabel* m_lockBanner = nullptr;
    QWidget* m_titleBlock = nullptr;
    QLineEdit* m_title = nullptr;
    QComboBox* m_pageType = nullptr;
    QWidget* m_textUndoRow = nullptr;
    QToolButton* m_textUndo = nullptr;
    QToolButton* m_textRedo = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_wordCount = nullptr;
    QWidget* m_ideaGap = nullptr;
    CollapsibleCard* m_ideaCard = nullptr;
    QWidget* m_ideaContent = nullptr;
    QWidget* m_ideaActions = nullptr;
    QToolButton* m_ideaUndo = nullptr;
    QToolButton* m_ideaRedo = nullptr;
    QPlainTextEdit* m_idea = nullptr;
    QCheckBox* m_containsText = nullptr;
    QWidget* m_letteringBlock = nullptr;
    QLineEdit* m_lettering = nullptr;
    std::unique_ptr<SpellCheckService> m_spell;
    SceneTextMarks* m_marks = nullptr;
    SceneGrammar* m_grammar = nullptr;
    QToolButton* m_titleSuggest = nullptr;
    QToolButton* m_ideaSuggest = nullptr;
    QToolButton* m_redraw = nullptr;
    QToolButton* m_coach = nullptr;
    QVBoxLayout* m_lastPromptSlot = nullptr;
    LastPromptTile* m_lastPrompt = nullptr;
    QString m_lastPromptScene;
    bool m_coachAvailable = false;
    bool m_ideaChanged = false;
    // Editorial annotations and the text history.
    QToolButton* makeHistoryButton(const QString& name, const QString& field);
    void buildNotesAndHistory();
    void refreshNotesAndHistory();
    SceneAnnotationsSection* m_annotations = nullptr;
    std::unique_ptr<SceneAnnotationsEnv> m_annotationsEnv;
    // The section's place in the text card is above these.
    QList<QPointer<QWidget>> m_textTools;
    QToolButton* m_textHistory = nullptr;
    QToolButton* m_ideaHistory = nullptr;
};
