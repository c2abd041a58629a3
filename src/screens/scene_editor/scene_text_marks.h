#pragma once

#include "models/ai_records.h"

#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QSyntaxHighlighter>
#include <functional>
#include <optional>

class QMenu;
class SpellCheckService;

/// A range [start, end) of the page text, in UTF-16 units.
struct TextMarkRange {
    int start = 0;
    int end = 0;
    bool operator==(const TextMarkRange&) const = default;
};

/// A grammar finding's range and the colour of its underline.
struct GrammarMarkRange {
    int start = 0;
    int end = 0;
    QColor color;
    bool operator==(const GrammarMarkRange&) const = default;
};

/// One piece of the page text between two neighbouring range boundaries.
struct PageTextSegment {
    int start = 0;
    int end = 0;
    /// Covered entirely by an annotation range: the violet background.
    bool annotated = false;
    /// The colour of the first grammar range (in list order) covering it entirely.
    std::optional<QColor> grammar;
    bool operator==(const PageTextSegment&) const = default;
};

/// Translucent violet behind the passages of open annotations.
QColor annotationMarkColor();
/// Thickness of the wavy grammar underline, in pixels.
constexpr int kGrammarWaveWidth = 2;

/// Whether the annotation's quote stands in `text` at its start, exactly.
bool isAnnotationAnchored(const SceneAnnotation& annotation, const QString& text);
/// One range per open, anchored annotation, in list order.
QList<TextMarkRange> annotationMarkRanges(const QList<SceneAnnotation>& annotations, const QString& text);

/// Cuts a text of `length` at every boundary of the ranges that lie inside
/// it (start ≥ 0, end ≤ length, start < end; others are dropped) and marks
/// each piece. Without a kept range the whole text is one plain segment; an
/// empty text has none. Marks may overlap on one segment.
QList<PageTextSegment> pageTextSegments(int length, const QList<TextMarkRange>& annotations,
                                        const QList<GrammarMarkRange>& grammar);

/// The one highlight layer of the page text: the violet background of open,
/// anchored annotations, the grammar underlines and the spell checker's red
/// wavy underline, overlapping where they meet. Annotation anchoring and the
/// grammar ranges are taken anew on every edit, before the edited paragraph
/// is drawn; other paragraphs whose marks changed are drawn once the edit is
/// done. Spell results are kept per paragraph until its text changes. The
/// grammar underline is painted by `PageTextEdit` (2 px, which a character
/// format cannot express); the other marks are character formats.
class SceneTextMarks : public QSyntaxHighlighter {
    Q_OBJECT
public:
    /// The grammar ranges that apply to the current text (none when it is
    /// no longer the checked text).
    using GrammarSource = std::function<QList<GrammarMarkRange>(const QString& text)>;

    SceneTextMarks(QTextDocument* document, SpellCheckService& spell);
    ~SceneTextMarks() override;

    /// The scene's annotations; anchored again on every edit.
    void setAnnotations(QList<SceneAnnotation> annotations);
    void setGrammarSource(GrammarSource source);
    /// Takes the ranges anew for the current text and redraws what changed.
    void refresh();

    const QList<TextMarkRange>& annotationRanges() const { return m_annotationRanges; }
    const QList<GrammarMarkRange>& grammarRanges() const { return m_grammarRanges; }
    const QList<PageTextSegment>& segments() const { return m_segments; }
    SpellCheckService& spellChecker() const { return m_spell; }

signals:
    /// The marks changed (the field repaints its grammar underlines).
    void marksChanged();

protected:
    void highlightBlock(const QString& text) override;

private:
    void recompute(const QString& text);
    void redrawChangedBlocks(bool now);

    SpellCheckService& m_spell;
    QList<SceneAnnotation> m_annotations;
    GrammarSource m_grammar;
    QList<TextMarkRange> m_annotationRanges;
    QList<GrammarMarkRange> m_grammarRanges;
    QList<PageTextSegment> m_segments;
    bool m_redrawQueued = false;
    QMetaObject::Connection m_editWatch;
};

/// The page text field: a plain text field that paints the grammar
/// underlines of its marks layer as 2 px waves under the text.
class PageTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PageTextEdit(QWidget* parent = nullptr);

    void setMarks(SceneTextMarks* marks);
    SceneTextMarks* marks() const { return m_marks; }

    /// The context menu at `pos` (viewport coordinates): on a word marked as
    /// misspelt its replacement words come first, then the standard entries.
    /// The caller owns the menu.
    QMenu* spellContextMenu(const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    SceneTextMarks* m_marks = nullptr;
};
