#pragma once

#include "models/ai_records.h"
#include "screens/scene_editor/scene_text_marks.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class BookEditorProvider;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

/// Style findings blue, all others red.
QColor grammarMatchColor(const LanguageToolMatch& match);

/// The page text and the findings after one replacement.
struct GrammarApplied {
    QString text;
    QList<LanguageToolMatch> matches;
    bool operator==(const GrammarApplied&) const = default;
};

/// The underlines of `matches` for `text`: none unless it equals
/// `checkedText`; one per finding whose range lies inside the text (offset
/// ≥ 0, length ≥ 1), in result order, coloured by kind.
QList<GrammarMarkRange> grammarMarkRanges(const QList<LanguageToolMatch>& matches,
                                          const std::optional<QString>& checkedText, const QString& text);

/// Replaces the range of `matches[index]` in `text` with `replacement`.
/// The applied finding and every finding overlapping its range are dropped;
/// one that starts before the range's end without overlapping stays as it
/// is; one that starts at or after the end moves by the change in length.
/// None when the index or the range does not fit the text.
std::optional<GrammarApplied> applyGrammarReplacement(const QString& text, const QList<LanguageToolMatch>& matches,
                                                      int index, const QString& replacement);

/// The sheet of one finding: category, the passage, the message, at most
/// eight replacements (disabled in a locked book) and "Ignorieren". A click
/// beside it closes it without a choice.
class GrammarSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxReplacements = 8;

    /// `checkedText`: the text the finding refers to, for its excerpt.
    GrammarSheet(const LanguageToolMatch& match, const QString& checkedText, bool locked, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    /// The quoted passage, null when the range does not fit the text or is blank.
    QLabel* excerptLabel() const { return m_excerpt; }
    QLabel* messageLabel() const { return m_message; }
    const QList<QPushButton*>& replacementButtons() const { return m_replacements; }
    /// "Kein automatischer Vorschlag verfügbar.", null when there are replacements.
    QLabel* noSuggestionLabel() const { return m_noSuggestion; }
    QPushButton* ignoreButton() const { return m_ignore; }

signals:
    void replacementChosen(const QString& replacement);
    void ignoreChosen();

private:
    QLabel* m_title = nullptr;
    QLabel* m_excerpt = nullptr;
    QLabel* m_message = nullptr;
    QList<QPushButton*> m_replacements;
    QLabel* m_noSuggestion = nullptr;
    QPushButton* m_ignore = nullptr;
};

/// The grammar check of the page text: the chip ("Grammatik prüfen" /
/// "Grammatik (n)"), the result of the last check and the text that was
/// checked, the sheet of the finding under the caret, replacing and
/// ignoring. The result holds only while the field's text equals the
/// checked text exactly; it stays in memory otherwise, so that returning to
/// that text (undo) brings it back. Nothing of it is stored; an ignored
/// finding returns with the next check.
class SceneGrammar : public QObject {
    Q_OBJECT
public:
    using Check = std::function<QFuture<QList<LanguageToolMatch>>(const QString& language, const QString& text)>;

    SceneGrammar(BookEditorProvider& book, QPlainTextEdit* field, QObject* parent = nullptr);

    /// The grammar service; none hides the chip.
    void setCheck(Check check);
    /// The settings switch: the chip exists only while it is on.
    void setSwitchedOn(bool on);
    void setSceneId(const QString& sceneId) { m_sceneId = sceneId; }
    void setLocked(bool locked);

    QToolButton* chip() const { return m_chip; }
    /// "Grammatik (n)" while the result applies and holds findings, else "Grammatik prüfen".
    QString chipLabel() const;

    const QList<LanguageToolMatch>& result() const { return m_result; }
    const std::optional<QString>& checkedText() const { return m_checkedText; }
    bool isBusy() const { return m_busy; }
    /// The field's text is the checked text.
    bool applies() const;
    /// The underlines for `text`: none unless it is the checked text; one per
    /// finding whose range lies inside it, in result order.
    QList<GrammarMarkRange> rangesFor(const QString& text) const;

    /// Checks the field's current text, untrimmed.
    void check();
    /// The first finding (in result order) whose range holds the caret, both ends included.
    std::optional<int> matchAtCaret() const;
    /// Opens the sheet of the finding under the caret, when there is one.
    void openAtCaret();
    void showSheet(int index);
    /// The open sheet, null when none.
    GrammarSheet* sheet() const { return m_sheet; }
    void apply(int index, const QString& replacement);
    void ignore(int index);

signals:
    /// Result, checked text or busy flag changed (one signal per change).
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshChip();

    BookEditorProvider& m_book;
    QPlainTextEdit* m_field;
    QString m_sceneId;
    Check m_check;
    bool m_switchedOn = false;
    bool m_locked = false;
    QList<LanguageToolMatch> m_result;
    std::optional<QString> m_checkedText;
    bool m_busy = false;
    QToolButton* m_chip = nullptr;
    QPointer<GrammarSheet> m_sheet;
};
