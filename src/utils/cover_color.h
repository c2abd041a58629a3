#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

/// Background colours of cover, back and spine and the ink that reads on them.
namespace covercolor {

/// The warm light beige of a cover without a colour of its own.
constexpr quint32 kDefaultCoverArgb = 0xFFF8E3D4;

/// ARGB of "#RRGGBB" or "#AARRGGBB" ("#" optional); the default for anything else.
quint32 coverColorValue(const QString& text);
QColor coverColorOf(const QString& text);
/// WCAG 2.0 relative luminance (0 … 1) of a colour's sRGB channels.
double relativeLuminance(const QColor& color);
/// "#3D2B1F" on light covers (luminance above 0.5), else "#FFFFFF".
QString readableInkFor(const QString& text);

} // namespace covercolor
