#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>
#include <QStyle>
#include <QToolButton>
#include <optional>

class QPainter;

/// The style's standard icons, each made once and kept while the program
/// runs. A QIcon reads and decodes its picture files when it is first drawn
/// and keeps them, so pages that are built anew on every open draw the kept
/// icon instead of decoding the same files again. UI thread only.
QIcon sharedStandardIcon(QStyle::StandardPixmap which);

/// The same for an icon of the desktop theme; `fallback` (a standard icon)
/// stands in when the theme has none.
QIcon sharedThemeIcon(const QString& name, std::optional<QStyle::StandardPixmap> fallback = std::nullopt);

/// A label for a short line holding a colour sign (an emoji). The toolkit
/// keeps no glyph cache for colour bitmap fonts, so a plain label decodes the
/// sign's picture again on every measure and every paint. This one measures
/// each text once per font and box, draws it once per font, colour, size and
/// device pixel ratio, and keeps both in a bounded store that all such
/// labels share. Rich, wrapped, selectable or indented text is left to the
/// plain label. UI thread only.
class EmojiLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool keptInStore() const;
};

/// A label for plain text that wraps. The toolkit lays out such a text again
/// on every height-for-width question, and a layout asks many times per pass
/// for the same widths. This one answers its hints and heights from a bounded
/// store that all such labels share, keyed on text, font, box and width, so
/// a page built anew measures the same texts only once. Rich text, pictures
/// and indents are left to the plain label. UI thread only.
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    bool keptInStore() const;
};

/// A tool button whose text holds a colour sign. It measures its text once
/// per font for all such buttons, and its style, the program's own with the
/// text drawing kept, draws each text once per font, colour, box and device
/// pixel ratio into the store the emoji labels share. Box, border, placement
/// and states stay the style's (and the style sheet's). UI thread only.
class EmojiToolButton : public QToolButton {
public:
    explicit EmojiToolButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

/// Draws one line of text as QPainter::drawText(rect, flags, text) does, in
/// the painter's font, pen and hints. A text holding a colour sign is drawn
/// once per font, colour, box and device pixel ratio into the store the emoji
/// labels and buttons share, and copied from there on later paints; other
/// texts, and painters that are turned, faded or patterned, draw as they
/// come. UI thread only.
void drawEmojiText(QPainter& painter, const QRect& rect, int flags, const QString& text);
