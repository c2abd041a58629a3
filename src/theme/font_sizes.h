#pragma once

#include <QFont>
#include <QString>

/// Font sizes of the interface, always in logical pixels. Points would grow
/// with the screen's dpi setting (at 96 dpi a point is 4/3 of a pixel), so no
/// view sets or reads a point size; it derives sizes from these helpers.
namespace uifont {

/// Body text of the type scale: the application font's size.
inline constexpr int kBodyPx = 14;

/// The size of `f` in logical pixels; a font still sized in points is
/// converted at 96 dpi, one without any size counts as body text.
double pixelSize(const QFont& f);
/// `f` at `px` logical pixels (rounded, at least 1).
QFont sized(QFont f, double px);
/// `f` at `factor` times its size.
QFont scaled(const QFont& f, double factor);
/// `f` grown by `deltaPx` (shrunk when negative), never below `minPx`.
QFont grown(const QFont& f, double deltaPx, double minPx = 1);

/// Registers the Nunito faces of the build's font assets with the font
/// database (once); false when a face is missing or unreadable.
bool registerUiFonts();
/// The family the assets register ("Nunito").
QString uiFamily();

} // namespace uifont
