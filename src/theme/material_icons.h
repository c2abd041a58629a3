#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

/// The Material icon font of the system ("Material Icons"): icons are drawn
/// from their ligature names ("grid_view", "menu_book"). Without the font
/// every icon is empty and callers keep their text.
namespace materialicons {

/// Finds the font once (installed, or loaded from the Debian package path).
bool available();
QString family();
/// The icon font at `pixelSize`.
QFont font(int pixelSize);
/// The icon `name` in `color`, `size` pixels square; `mirrored` flips it sideways.
QPixmap pixmap(const QString& name, const QColor& color, int size = 18, bool mirrored = false, qreal dpr = 2.0);
QIcon icon(const QString& name, const QColor& color, int size = 18, bool mirrored = false);

} // namespace materialicons
