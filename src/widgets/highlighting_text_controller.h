#pragma once

#include "theme/app_theme.h"

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QSyntaxHighlighter>
#include <functional>
#include <optional>

class QTextDocument;

/// Colour and weight of a run; unset values inherit from the base style.
struct HighlightTextStyle {
    std::optional<QColor> color;
    std::optional<int> weight;
    /// This style with `over`'s set values winning.
    HighlightTextStyle mergedWith(const HighlightTextStyle& over) const;
    bool operator==(const HighlightTextStyle&) const = default;
};

/// A pattern to mark and the style it gets under a colour scheme.
struct HighlightRule {
    QRegularExpression pattern;
    std::function<HighlightTextStyle(const ColorScheme&)> style;
};

/// One child run of a highlighted text: plain runs carry no style of their own.
struct HighlightRun {
    QString text;
    /// Offset of the run in the whole text (UTF-16 units).
    qsizetype start = 0;
    std::optional<HighlightTextStyle> style;
};

/// A text split into plain and highlighted runs under one base style.
struct HighlightedText {
    HighlightTextStyle style;
    /// Set only for the empty text, which has no children.
    QString text;
    QList<HighlightRun> children;
};

/// "[A-ZÄÖÜ][\w äöüß./\-]*:" without the blank: a capitalised label before a colon.
const QRegularExpression& promptSectionLabelPattern();
/// NICHT, the binding instructions and the section labels, in this order
/// (an earlier rule wins an overlap).
const QList<HighlightRule>& promptHighlightRules();

/// Splits the text into runs; rules in order, earlier matches winning overlaps.
HighlightedText highlightedTextSpan(const QString& text, const QList<HighlightRule>& rules,
                                    const ColorScheme& scheme, const HighlightTextStyle& base = {});

/// Starts every section label that follows a sentence end on a new paragraph.
QString spacedPromptSections(const QString& text);

/// Colours a prompt document with the rules on every edit. The runs are
/// computed over the whole text, so a mark may span lines.
class PromptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    PromptHighlighter(QTextDocument* document, ColorScheme scheme,
                      QList<HighlightRule> rules = promptHighlightRules());

protected:
    void highlightBlock(const QString& text) override;

private:
    void refresh();

    ColorScheme scheme_;
    QList<HighlightRule> rules_;
    HighlightedText runs_;
    bool refreshQueued_ = false;
    bool repainting_ = false;
};
