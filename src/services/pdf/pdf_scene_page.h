#pragma once

#include "services/pdf/pdf_interior_build.h"

#include <QByteArray>
#include <optional>

/// Typesetting of scene pages: image and text by layout, the text block,
/// the enlarged first letter and the ornaments of whole text pages.
namespace scenepage {

pdf::NodePtr sceneContent(PrintBuild& build, const Scene& scene, const pdf::ImageRef& image, SceneLayout layout);
pdf::NodePtr imageBox(const PrintBuild& build, const pdf::ImageRef& image, const QString& overlayText = {},
                      const QString& overlayAlign = QStringLiteral("center"));
pdf::NodePtr textBlock(PrintBuild& build, const QString& text, const QString& align, bool dedicated = false,
                       bool large = false);
pdf::Paragraph paragraph(const PrintBuild& build, const QString& text, const QString& align, double fontSize);
/// Space after the enlarged first letter, from its right side bearing.
double dropCapKern(const PrintBuild& build, QChar letter, double capSize, double fontSize);
/// True for a letter whose upper form is itself and whose lower form differs.
bool isCapital(QChar c);
pdf::NodePtr flourish(const PrintBuild& build, std::optional<int> index);
QString flourishGlyph(FlourishStyle style);
/// A 240 px symbol in the UI font as an opaque JPEG; none for a blank symbol.
std::optional<QByteArray> rasterizeSymbol(const QString& symbol, std::optional<QColor> color = std::nullopt);
std::optional<QByteArray> rasterizeEgg(const QColor& color);
/// Sets the ornament images of the build for the style.
void prepareOrnaments(PrintBuild& build, FlourishStyle style, bool eggColorful);

} // namespace scenepage
