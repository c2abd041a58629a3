#pragma once

#include "services/pdf/pdf_cover_geometry.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <optional>

class AppLocalizations;
class LayoutPrefs;
class QPainter;

namespace podwrap {

/// The colours of the guide lines, shared by the lines and the legend.
QColor foldColor();
QColor trimColor();
QColor safetyColor();

/// The dashes of one side from `from` to `to`: `on` px of line every
/// `on + off` px, the last dash cut at the end.
QList<QLineF> dashes(QPointF from, QPointF to, double on = 6, double off = 4);

/// Page 1 of `pdf` rastered at `dpi` (no further page is read); none for a
/// PDF without pages. Throws std::runtime_error for an unreadable PDF.
std::optional<QImage> rasterFirstPage(const QByteArray& pdf, double dpi);

/// "Rücken: 10.0 mm · Gesamt: 436 × 303 mm (inkl. Beschnitt)".
QString sizeLine(const WrapCoverDimensions& dims, const AppLocalizations& texts);

} // namespace podwrap

/// Draws fold lines, trim edge and the dashed safety zones of a wrap cover
/// over a picture of `size`.
class PodGuidePainter {
public:
    explicit PodGuidePainter(const WrapCoverDimensions* dims) : m_dims(dims) {}
    void paint(QPainter& painter, QSizeF size) const;
    /// True when `old` holds another dimensions object.
    bool shouldRepaint(const PodGuidePainter& old) const { return old.m_dims != m_dims; }

private:
    const WrapCoverDimensions* m_dims;
};

/// The view "Cover-Vorschau (Wrap)": size line, the rendered wrap cover with
/// its guides (zoom up to 5 × with the wheel, pan by dragging) and the legend.
/// Holds the picture and the dimensions only while it is open.
class PodWrapCoverPreview : public QWidget {
    Q_OBJECT
public:
    PodWrapCoverPreview(const QByteArray& png, double aspect, const WrapCoverDimensions& dims,
                        LayoutPrefs* prefs = nullptr, QWidget* parent = nullptr);

    const WrapCoverDimensions& dimensions() const { return m_dims; }
    double aspect() const { return m_aspect; }
    QString sizeText() const;
    QStringList legendLabels() const;
    /// The picture with its guides; zoom 1 … 5.
    QWidget* canvas() const { return m_canvas; }
    double zoom() const;
    void setZoom(double zoom);

signals:
    void closeRequested();

private:
    QWidget* legend(const QColor& color, const QString& label);

    WrapCoverDimensions m_dims;
    double m_aspect = 1;
    QWidget* m_canvas = nullptr;
    QStringList m_legendLabels;
    QString m_sizeText;
};
