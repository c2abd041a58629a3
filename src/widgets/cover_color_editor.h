#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QSlider;
class QVBoxLayout;

namespace colorwheel {

/// One colour in the hexcone HSV model: alpha 0 … 1, hue in degrees
/// 0 … 360, saturation and value 0 … 1.
struct Hsv {
    double alpha = 1;
    double hue = 0;
    double saturation = 0;
    double value = 0;
    bool operator==(const Hsv&) const = default;
};

Hsv hsvOf(const QColor& color);
/// Channels rounded to the nearest integer.
QColor colorOf(const Hsv& hsv);
/// "#RRGGBB" in upper case; alpha is never written.
QString hexOf(const Hsv& hsv);

/// Side of the wheel's square box; the wheel's radius is half of it.
constexpr int kWheelBox = 200;

/// Hue (clockwise from the right, y growing downwards) and saturation
/// (distance from the centre, clamped to 1) of a position in the wheel box.
std::pair<double, double> wheelPick(QPointF position);
/// Where the marker of a hue and saturation sits in the wheel box.
QPointF wheelPoint(double hue, double saturation);
/// The eight preset swatches.
const QStringList& presetColors();

/// The pixel of an RGBA image (4 bytes a pixel, row by row) under a point of
/// a shown box of `boxWidth` × `boxHeight`; none outside the data.
std::optional<QColor> pixelAt(const QByteArray& rgba, int width, int height, QPointF point, double boxWidth,
                              double boxHeight);

} // namespace colorwheel

/// Inline editor of one cover colour: a hue/saturation wheel, a brightness
/// slider, eight presets and, with a cover image, a pick-from-image area.
/// Every single change is reported at once as "#RRGGBB"; nothing is
/// reported at start.
class CoverColorEditor : public QWidget {
    Q_OBJECT
public:
    explicit CoverColorEditor(const QString& colorText, const std::optional<QString>& imagePath = {},
                              QWidget* parent = nullptr);

    /// New inputs from the owner. The colour is read again only when the text
    /// differs from the previous input and from the last report, so the
    /// editor's own reports keep the hue of a grey; a new image path is decoded afresh.
    void setInputs(const QString& colorText, const std::optional<QString>& imagePath);

    const colorwheel::Hsv& hsv() const { return m_hsv; }
    std::optional<QString> lastReported() const { return m_lastReported; }
    bool imageDecoded() const { return m_imageWidth > 0; }

    /// The user input of the views, also used by tests.
    void pickOnWheel(QPointF position);
    void setBrightness(double value);
    void choosePreset(int index);
    void pickOnImage(QPointF point, QSizeF shownBox);

    QWidget* wheel() const { return m_wheel; }
    QSlider* brightnessSlider() const { return m_slider; }

signals:
    /// Every single change, as "#RRGGBB".
    void colorChanged(const QString& hex);

private:
    void set(const colorwheel::Hsv& hsv);
    void refresh();
    void startDecode();

    colorwheel::Hsv m_hsv;
    QString m_input;
    std::optional<QString> m_imagePath;
    std::optional<QString> m_lastReported;
    QByteArray m_pixels;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_decodeSerial = 0;

    QWidget* m_swatch = nullptr;
    QLabel* m_hexLabel = nullptr;
    QWidget* m_imageBox = nullptr;
    QWidget* m_imageView = nullptr;
    QWidget* m_wheel = nullptr;
    QSlider* m_slider = nullptr;
    QList<QWidget*> m_presets;
};
