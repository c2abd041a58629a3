#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <QSyntaxHighlighter>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

/// One run of a text with a marked passage: plain or marked.
struct MarkedTextRun {
    QString text;
    bool marked = false;
    bool operator==(const MarkedTextRun&) const = default;
};

/// The text cut around the first exact (case-sensitive) occurrence of
/// `passage`: one plain run without a match (or for an empty passage), else
/// the part before (when not empty), the passage marked, the part after
/// (when not empty). An empty text gives no runs.
QList<MarkedTextRun> markFirstOccurrence(const QString& text, const QString& passage);

/// Keeps the first occurrence of a passage marked with a background while
/// the text is edited: the match is looked for again on every change, over
/// the whole text (a passage may span lines); the blocks that lose or gain
/// the mark are drawn anew. The composing text of an input method gets no
/// mark of its own.
class PassageHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    PassageHighlighter(QTextDocument* document, QString passage, QColor background);
    ~PassageHighlighter() override;

    const QString& passage() const { return m_passage; }
    QColor background() const { return m_background; }
    /// Start of the marked passage in the whole text, -1 when none is marked.
    qsizetype markedStart() const { return m_start; }

protected:
    void highlightBlock(const QString& text) override;

private:
    void refind();

    QString m_passage;
    QColor m_background;
    qsizetype m_start = -1;
    bool m_refinding = false;
    QMetaObject::Connection m_editWatch;
};

/// What a caller asked the preview dialog to show.
struct TextPreviewRequest {
    QString before;
    QString after;
    QString title;
    QString highlightAfter;
    QString highlightBefore;
};

/// The before/after dialog of a proposed page text: the old text read-only
/// ("(leer)" when blank, its passage `highlightBefore` marked red), the new
/// one editable (its passage `highlightAfter` kept marked green while typing),
/// "Verwerfen" and "Übernehmen". A click beside the dialog or Escape discards.
class TextPreviewDialog : public QDialog {
    Q_OBJECT
public:
    /// Green at 30 % opacity, the mark of the proposed passage.
    static QColor afterMarkColor();
    /// Red at 24 % opacity, the mark of the replaced passage.
    static QColor beforeMarkColor();

    explicit TextPreviewDialog(const TextPreviewRequest& request, QWidget* parent = nullptr);

    const TextPreviewRequest& request() const { return m_request; }
    /// The read-only before text.
    QLabel* beforeLabel() const { return m_before; }
    QPlainTextEdit* afterField() const { return m_after; }
    /// The field's highlighter, null without `highlightAfter`.
    PassageHighlighter* afterHighlighter() const { return m_afterMarks; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* discardButton() const { return m_discard; }
    /// The field's text, trimmed, after "Übernehmen"; none otherwise.
    std::optional<QString> acceptedText() const { return m_result; }
    /// Closes with the field's text, trimmed.
    void takeText();

private:
    TextPreviewRequest m_request;
    QLabel* m_before = nullptr;
    QPlainTextEdit* m_after = nullptr;
    PassageHighlighter* m_afterMarks = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_discard = nullptr;
    std::optional<QString> m_result;
};

/// The answer of the preview: the edited text, trimmed (possibly empty: what
/// an empty text means is the caller's decision), on "Übernehmen"; none when
/// discarded or dismissed.
using TextPreviewAnswer = std::function<void(std::optional<QString>)>;

/// Opens the preview window-modal over `parent` and returns at once; `done`
/// gets the answer once it closed, never once `guard` is gone (nor when the
/// dialog goes unanswered with its parent). Changes nothing itself.
void openTextPreviewDialog(QWidget* parent, const TextPreviewRequest& request, QObject* guard,
                           TextPreviewAnswer done);
