#pragma once

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

// Small pieces shared by the panels of the prompt dialog.

/// The panel's rounded box (radius 14) in a faint container colour; `panel` needs an object name.
void stylePromptPanel(QWidget* panel);
/// A flat button of a panel header; the panel connects its click.
QToolButton* promptHeaderButton(QWidget* parent, const QString& text, const QString& tooltip);
/// `label` in the muted colour at `scale` of its font size.
void setPromptMutedText(QLabel* label, double scale);
/// `image` covering `box` with rounded corners; a plain tile in `fallback` when it is null.
QPixmap promptCoverPixmap(const QImage& image, QSize box, double radius, QColor fallback);
/// `text` broken at spaces into at most `maxLines` lines of `width`, the last one ending with an ellipsis when cut.
QString promptElidedLines(const QString& text, const QFontMetrics& fm, int width, int maxLines);
