#pragma once

#include <QWidget>

/// Shows a marked-up text formatted: headings, list items and paragraphs with
/// bold and italic runs. Block markers count only at the very start of a line.
/// The text itself is never read as markup of the toolkit.
class MarkdownText : public QWidget {
    Q_OBJECT
public:
    enum class LineKind { gap, heading3, heading2, heading1, listItem, paragraph };

    explicit MarkdownText(const QString& text, QWidget* parent = nullptr);

    /// How each line of `text` is shown, in order.
    static QList<LineKind> classify(const QString& text);
    /// The rich text of one line's inline runs (escaped).
    static QString inlineHtml(const QString& text);
};
