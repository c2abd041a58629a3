#pragma once

#include "models/cinema_settings.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>
#include <optional>

class QPainter;

/// What one ornament line looks like: its style, its size (the ornament's
/// font size in pixels) and, for the egg, its fill colour (none: black).
struct FlourishLook {
    FlourishStyle style = FlourishStyle::classic;
    double size = 26;
    std::optional<QColor> eggColor;

    bool operator==(const FlourishLook&) const = default;
};

/// Where the parts of an ornament line lie inside a row.
struct FlourishGeometry {
    QRectF leftHairline;
    QRectF ornament;
    QRectF rightHairline;
    double thickness = 0;
    double margin = 0;
};

/// The ink of the ornament line (dark brown at about half opacity).
inline constexpr QRgb kFlourishInk = 0x803D2B1F;

/// The look the pages ask for: size `fontSize` (26 when none); the egg takes
/// the page's colour of the egg cycle when colourful eggs are on (page 0 when
/// there is no page number), every other style no colour.
FlourishLook flourishLook(FlourishStyle style, bool colorfulEggs, std::optional<int> pageNumber,
                          std::optional<double> fontSize = std::nullopt);
/// Hairlines size / 17 thick, centred on the row's height, taking what the
/// ornament and its margins of 0.54 × size leave of the width (never below 0).
FlourishGeometry flourishGeometry(const QRectF& row, const FlourishLook& look);
/// The ornament character of a style; empty for the painted egg.
QString flourishGlyph(FlourishStyle style);
/// The closed egg outline in `box`: narrow top, widest at 57 % of the height.
QPainterPath flourishEggPath(const QRectF& box);
/// Draws the whole line into `row` (the ornament keeps its size when the row is narrow).
void paintFlourish(QPainter& painter, const QRectF& row, const FlourishLook& look);

/// The ornament line that decorates a page above and below its text: a
/// hairline fading in, the ornament, a hairline fading out.
class Flourish : public QWidget {
    Q_OBJECT
public:
    explicit Flourish(const FlourishLook& look, QWidget* parent = nullptr);
    const FlourishLook& look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FlourishLook m_look;
};

/// A `Flourish` for a page: see flourishLook for the arguments.
Flourish* buildFlourish(FlourishStyle style, bool colorfulEggs, std::optional<int> pageNumber,
                        std::optional<double> fontSize = std::nullopt, QWidget* parent = nullptr);
