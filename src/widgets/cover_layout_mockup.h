#pragma once

#include "services/prompts/cover_layout_prompt.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

/// The schematic template pictures of the cover and back-cover tiles: a
/// list of plain shapes in fractions of the picture, drawn in order.
namespace mockup {

/// One shape of a mockup picture.
struct Shape {
    enum class Kind {
        /// A filled rounded rectangle (a hill when the radius is the picture width).
        box,
        /// A circle or ellipse inscribed in the rectangle.
        ellipse,
        /// A box with rounded top corners and square bottom corners (a figure's body).
        topRounded,
        /// A box filled left to right, opaque up to `fadeFrom` of its width, then fading out.
        fadeRight,
    };
    Kind kind = Kind::box;
    /// x and width as fractions of W, y and height of H.
    QRectF rect;
    QColor colour;
    double opacity = 1;
    /// Corner radius in pixels of the picture the shapes were made for.
    double radius = 0;
    QColor border;
    double borderWidth = 0;
    double fadeFrom = 1;
};

/// Colours shared by both mockups.
constexpr quint32 kSky = 0xFFDCEBF7;
constexpr quint32 kMeadow = 0xFF9FCF98;
constexpr quint32 kDarkHill = 0xFF7DBB78;
constexpr quint32 kFigure = 0xFFF2A65A;
constexpr quint32 kPaper = 0xFFF7F0E3;
constexpr quint32 kTitleBar = 0xFF5B4AA8;
constexpr quint32 kTextBar = 0xFF3D2B1F;
constexpr quint32 kRibbon = 0xFFE57373;

/// The mockup cell rectangle in pixels: columns between 6 % margins, rows
/// between 5 % margins; `w` and `h` are fractions of W and H.
QRectF cellRect(int cell, double w, double h, double W, double H);
/// The head and body of a figure in the box (x, y, w, h) of fractions, for a picture W × H.
QList<Shape> figure(double x, double y, double w, double h, double W, double H);
/// The keys whose cell lies on the grid (0 … 24).
QSet<QString> shownKeys(std::initializer_list<std::pair<const char*, int>> cells);
/// Paints the shapes into `size`, clipped to corner radius 4.
void paintShapes(QPainter& painter, const QList<Shape>& shapes, QSizeF size);

} // namespace mockup

/// The keys among "title", "subtitle", "author", "publisher", "isbn" whose cell is drawn.
QSet<QString> coverMockupShown(const CoverCells& cells);
/// The shapes of a cover template's picture of W × H pixels.
QList<mockup::Shape> coverMockupShapes(CoverTemplate coverTemplate, const CoverCells& cells,
                                       const QSet<QString>& shown, QSizeF size);

/// The schematic picture of a cover template; fills the box it is given.
class CoverLayoutMockup : public QWidget {
    Q_OBJECT
public:
    CoverLayoutMockup(CoverTemplate coverTemplate, CoverCells cells, QSet<QString> shown, QWidget* parent = nullptr);
    QList<mockup::Shape> shapes() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CoverTemplate m_template;
    CoverCells m_cells;
    QSet<QString> m_shown;
};
