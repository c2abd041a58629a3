/*
 * Edits a cover colour by wheel, brightness slider, presets or a pick from the cover picture. The
 * current colour lives in m_hsv; the inputs build a new Hsv and pass it to set(), which stores it,
 * redraws through refresh() and emits the hex text. setInputs takes values from outside and
 * updates the display without emitting. The picture is decoded on a worker, and m_decodeSerial
 * decides whether its result may still land. The colorwheel functions hold the arithmetic and know
 * nothing of the widgets.
 */
#include "widgets/cover_color_editor.h"

#include "l10n/app_localizations.h"
#include "utils/cover_color.h"
#include "utils/worker_task.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QConicalGradient>
#include <QFile>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QSlider>
#include <QStyle>
#include <cmath>

namespace colorwheel {

// Hue is in degrees from 0 up to 360, the other parts run from 0 to 1. For #3D2B1F (61, 43, 31)
// the value is 61/255, the saturation 30/61 = 0.49 and the hue 60 * (43 - 31) / 30 = 24.
Hsv hsvOf(const QColor& color)
{
    const double r = color.redF(), g = color.greenF(), b = color.blueF();
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    const double delta = maxC - minC;
    Hsv out;
    out.alpha = color.alphaF();
    out.value = maxC;
    // Black has no saturation, and the test avoids dividing by zero.
    out.saturation = maxC <= 0 ? 0 : delta / maxC;
    double hue = 0;
    // Greys have no hue of their own and keep 0, since delta would be the divisor below.
    if (delta > 0) {
        if (maxC == r)
            hue = 60 * std::fmod((g - b) / delta, 6.0);
        else if (maxC == g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
    }
    // When red is largest and blue exceeds green the result is negative: (255, 0, 128) gives about
    // -30, which becomes 330.
    if (hue < 0)
        hue += 360;
    out.hue = hue;
    return out;
}

// The inverse of hsvOf, rounded to 8 bits per channel. Hue 24, saturation 30/61 and value 61/255
// give chroma 30/255, secondary 12/255 and match 31/255, which is (61, 43, 31) again.
QColor colorOf(const Hsv& hsv)
{
    const double chroma = hsv.saturation * hsv.value;
    // Wraps 360 to 0 and raises a negative hue to 0, so h stays from 0 to below 6. Its whole part
    // is the 60-degree sector the switch selects.
    const double h = std::fmod(std::max(0.0, hsv.hue), 360.0) / 60.0;
    const double secondary = chroma * (1 - std::abs(std::fmod(h, 2.0) - 1));
    // The amount added to each channel so that the largest one reaches the value.
    const double match = hsv.value - chroma;
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0: r = chroma, g = secondary; break;
    case 1: r = secondary, g = chroma; break;
    case 2: g = chroma, b = secondary; break;
    case 3: g = secondary, b = chroma; break;
    case 4: r = secondary, b = chroma; break;
    default: r = chroma, b = secondary; break;
    }
    auto channel = [match](double x) { return std::clamp(int(std::lround((x + match) * 255)), 0, 255); };
    QColor c(channel(r), channel(g), channel(b));
    c.setAlphaF(float(std::clamp(hsv.alpha, 0.0, 1.0)));
    return c;
}

// Writes six upper-case digits, each channel padded to two, so 5 becomes 05. Alpha is not part of
// the text.
QString hexOf(const Hsv& hsv)
{
    const QColor c = colorOf(hsv);
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Turns a position in the wheel's box into hue and saturation. The angle starts at the right and
// grows clockwise because y points down: a point straight below the centre has hue 90.
std::pair<double, double> wheelPick(QPointF position)
{
    const double radius = kWheelBox / 2.0;
    const double dx = position.x() - radius;
    const double dy = position.y() - radius;
    // Positions beyond the rim count as full saturation, so a drag that leaves the circle still
    // sets the hue.
    const double saturation = std::clamp(std::sqrt(dx * dx + dy * dy) / radius, 0.0, 1.0);
    double hue = std::atan2(dy, dx) * 180.0 / M_PI;
    if (hue < 0)
        hue += 360;
    // Adding 360 to a tiny negative angle can round to exactly 360; this keeps the hue below it.
    if (hue >= 360)
        hue = 0;
    return {hue, saturation};
}

// The inverse of wheelPick, used to place the marker. Both must keep the same direction and
// starting angle, or the marker would land away from the click. Hue 90 at saturation 1 gives the
// bottom edge of the box.
QPointF wheelPoint(double hue, double saturation)
{
    const double radius = kWheelBox / 2.0;
    const double a = hue * M_PI / 180.0;
    return {radius + std::cos(a) * saturation * radius, radius + std::sin(a) * saturation * radius};
}

// The position in this list is the index choosePreset takes, and refresh pairs the entries with
// m_presets by that same index.
const QStringList& presetColors()
{
    static const QStringList list{"#F8E3D4", "#FFFFFF", "#FDF6E3", "#E8F0E3",
                                  "#E3EEF6", "#F6E3EC", "#EDE7F6", "#3D2B1F"};
    return list;
}

// Maps a point in the shown box to a pixel of the tightly packed RGBA buffer. With a 600 px wide
// buffer shown 240 wide, x = 120 reads column 300. Returns none when there is no buffer or a size
// is not positive.
std::optional<QColor> pixelAt(const QByteArray& rgba, int width, int height, QPointF point, double boxWidth,
                              double boxHeight)
{
    if (rgba.isEmpty() || width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return std::nullopt;
    // A drag may go on outside the widget and report positions beyond it; the clamp then reads the
    // nearest edge pixel.
    const int x = std::clamp(int(std::floor(point.x() / boxWidth * width)), 0, width - 1);
    const int y = std::clamp(int(std::floor(point.y() / boxHeight * height)), 0, height - 1);
    // Four bytes per pixel: column 300 of row 2 in a 600 px wide buffer starts at (2 * 600 + 300)
    // * 4 = 6000. The product is formed in qsizetype so a large picture doesn't overflow int.
    const qsizetype index = (qsizetype(y) * width + x) * 4;
    // Guards against a buffer shorter than the given width and height promise. Only three bytes
    // are read, as the fourth, alpha, is ignored.
    if (index + 2 >= rgba.size())
        return std::nullopt;
    const auto* d = reinterpret_cast<const uchar*>(rgba.constData());
    return QColor(d[index], d[index + 1], d[index + 2]);
}

} // namespace colorwheel

namespace {

using colorwheel::Hsv;

/// The hue/saturation wheel; input reports positions in its own box.
class ColorEditorWheelView : public QWidget {
public:
    ColorEditorWheelView(std::function<void(QPointF)> onPick, QWidget* parent)
        : QWidget(parent), m_onPick(std::move(onPick))
    {
        setFixedSize(colorwheel::kWheelBox, colorwheel::kWheelBox);
    }
    void setHsv(const Hsv& hsv)
    {
        // Skips the repaint when the colour is unchanged; refresh calls this on each update,
        // whatever caused it.
        if (hsv == m_painted)
            return;
        m_painted = hsv;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(colorwheel::kWheelBox / 2.0, colorwheel::kWheelBox / 2.0);
        const double radius = colorwheel::kWheelBox / 2.0;
        // Qt's conical gradient turns counter-clockwise on screen while the hue
        // runs clockwise (y grows downwards), so the stops are mirrored.
        QConicalGradient sweep(centre, 0);
        // Thirteen stops for twelve steps: hue 360 is wrapped to red at stop 0 and meets the red
        // of hue 0 at stop 1, so no seam shows. Hue 90 sits at stop 0.75, which Qt draws at the
        // bottom, where wheelPick reads 90.
        for (int i = 0; i <= 12; ++i) {
            const double hue = i * 30.0;
            sweep.setColorAt(1.0 - hue / 360.0, QColor::fromHsvF(float(std::fmod(hue, 360.0) / 360.0), 1, 1));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(sweep);
        p.drawEllipse(centre, radius, radius);
        // White that fades from solid at the centre to clear at the rim stands for saturation
        // rising from 0 to 1.
        QRadialGradient fade(centre, radius);
        fade.setColorAt(0, QColor(255, 255, 255, 255));
        fade.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(fade);
        p.drawEllipse(centre, radius, radius);
        // Lower brightness is shown as a black layer: a value of 0.6 gives it an alpha of 0.4 *
        // 255 = 102.
        if (m_painted.value < 1) {
            p.setBrush(QColor(0, 0, 0, int(std::lround((1 - m_painted.value) * 255))));
            p.drawEllipse(centre, radius, radius);
        }
        // Drawn after the dark layer so the marker keeps its white edge and shows the true colour
        // in its middle.
        const QPointF marker = colorwheel::wheelPoint(m_painted.hue, m_painted.saturation);
        p.setBrush(Qt::white);
        p.drawEllipse(marker, 9, 9);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 138), 2));
        p.drawEllipse(marker, 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(colorwheel::colorOf(m_painted));
        p.drawEllipse(marker, 6, 6);
    }
    void mousePressEvent(QMouseEvent* e) override { m_onPick(e->position()); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // Only a drag with the left button picks; moves with another button held are ignored.
        if (e->buttons() & Qt::LeftButton)
            m_onPick(e->position());
    }

private:
    std::function<void(QPointF)> m_onPick;
    // Values no real colour has, so the first setHsv always differs and gets painted.
    Hsv m_painted{-1, -1, -1, -1};
};

/// The decoded cover picture to pick from.
class ColorEditorImageView : public QWidget {
public:
    ColorEditorImageView(std::function<void(QPointF, QSizeF)> onPick, QWidget* parent)
        : QWidget(parent), m_onPick(std::move(onPick))
    {
        setCursor(Qt::CrossCursor);
    }
    // Fixes the widget to the picture's proportions, at most 240 high: a 600 x 900 picture becomes
    // 160 x 240. Without a picture it is an 80 x 80 square. Keeping the proportions lets
    // pickOnImage scale both axes straight to pixels.
    void setImage(const QImage& image)
    {
        m_image = image;
        const int h = image.isNull() ? 80 : std::min(240, image.height());
        const double aspect = image.isNull() || image.height() == 0 ? 1.0 : double(image.width()) / image.height();
        setFixedSize(int(std::lround(h * aspect)), h);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 8, 8);
        p.setClipPath(clip);
        p.drawImage(rect(), m_image);
    }
    // Passes the widget's size along because the position means nothing without the box it was
    // measured in.
    void mousePressEvent(QMouseEvent* e) override { m_onPick(e->position(), size()); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            m_onPick(e->position(), size());
    }

private:
    std::function<void(QPointF, QSizeF)> m_onPick;
    QImage m_image;
};

/// A round swatch: chosen (3 px ring) or plain (1 px outline).
class ColorEditorSwatch : public QWidget {
public:
    ColorEditorSwatch(QColor color, int size, bool round, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_color(color), m_round(round), m_onTap(std::move(onTap))
    {
        setFixedSize(size, size);
        // Without a tap handler the swatch is display only: no hand cursor, and presses do
        // nothing.
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    void setColor(QColor c)
    {
        m_color = c;
        update();
    }
    void setChosen(bool chosen)
    {
        if (m_chosen == chosen)
            return;
        m_chosen = chosen;
        update();
    }
    bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = m_chosen ? 3 : 1;
        // A pen is centred on its path, so the shape is moved in by half the pen width. With the 3
        // px ring that is 1.5 px on each side, and the widget's edge doesn't cut it.
        const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.setPen(QPen(m_chosen ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid), w));
        p.setBrush(m_color);
        if (m_round)
            p.drawEllipse(r);
        else
            p.drawRoundedRect(r, 10, 10);
    }
    void mousePressEvent(QMouseEvent*) override
    {
        if (m_onTap)
            m_onTap();
    }

private:
    QColor m_color;
    bool m_round;
    bool m_chosen = false;
    std::function<void()> m_onTap;
};

QLabel* colorEditorHeading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

struct DecodedCoverPixels {
    QImage image;
    QByteArray rgba;
};

// Runs on a worker thread and must not touch any widget. Returns none when the file can't be
// opened or isn't a readable picture.
std::optional<DecodedCoverPixels> decodeCoverPixels(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImage image = QImage::fromData(file.readAll());
    if (image.isNull() || image.width() <= 0)
        return std::nullopt;
    // A fixed width of 600 bounds the usual buffer size: a 2000 x 3000 cover becomes 600 x 900, or
    // 2,160,000 bytes. RGBA8888 fixes the byte order to red, green, blue, alpha, which pixelAt
    // relies on.
    image = image.scaledToWidth(600, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGBA8888);
    DecodedCoverPixels out;
    out.rgba.reserve(qsizetype(image.width()) * image.height() * 4);
    // Copied row by row with exactly width * 4 bytes, because pixelAt computes its index without
    // any padding between rows.
    for (int y = 0; y < image.height(); ++y)
        out.rgba.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    out.image = image;
    return out;
}

} // namespace

CoverColorEditor::CoverColorEditor(const QString& colorText, const std::optional<QString>& imagePath, QWidget* parent)
    : QWidget(parent), m_hsv(colorwheel::hsvOf(covercolor::coverColorOf(colorText))), m_input(colorText),
      m_imagePath(imagePath)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    m_swatch = new ColorEditorSwatch(colorwheel::colorOf(m_hsv), 40, false, {}, this);
    m_hexLabel = new QLabel(this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    m_hexLabel->setFont(mono);
    top->addWidget(m_swatch);
    top->addWidget(m_hexLabel);
    top->addStretch();
    column->addLayout(top);

    // Without a path at construction m_imageView stays null, so setInputs and the decode
    // continuation test it before use.
    if (m_imagePath) {
        m_imageBox = new QWidget(this);
        auto* box = new QVBoxLayout(m_imageBox);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(colorEditorHeading(t.colorEditorPickHeading(), m_imageBox));
        auto* view = new ColorEditorImageView([this](QPointF p, QSizeF s) { pickOnImage(p, s); }, m_imageBox);
        // Gives the view its empty 80 x 80 size until the decoded picture arrives.
        view->setImage({});
        m_imageView = view;
        box->addWidget(view, 0, Qt::AlignHCenter);
        auto* hint = new QLabel(t.colorEditorPickHint(), m_imageBox);
        hint->setWordWrap(true);
        box->addWidget(hint);
        column->addWidget(m_imageBox);
    }

    column->addWidget(colorEditorHeading(t.colorEditorWheel(), this));
    m_wheel = new ColorEditorWheelView([this](QPointF p) { pickOnWheel(p); }, this);
    column->addWidget(m_wheel, 0, Qt::AlignHCenter);

    column->addWidget(colorEditorHeading(t.colorEditorBrightness(), this));
    auto* sliderRow = new QHBoxLayout;
    auto* low = new QLabel(QStringLiteral("🌑"), this);
    auto* high = new QLabel(QStringLiteral("☀"), this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, 1000);
    // The slider's 0 to 1000 stands for a value of 0 to 1, so 500 is 0.5. sliderMoved follows the
    // user's dragging.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int v) { setBrightness(v / 1000.0); });
    sliderRow->addWidget(low);
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(high);
    column->addLayout(sliderRow);
    auto* sliderHint = new QLabel(t.colorEditorBrightnessHint(), this);
    sliderHint->setAlignment(Qt::AlignHCenter);
    column->addWidget(sliderHint);

    column->addWidget(colorEditorHeading(t.colorEditorPresets(), this));
    auto* presets = new QHBoxLayout;
    presets->setSpacing(8);
    for (int i = 0; i < colorwheel::presetColors().size(); ++i) {
        auto* s = new ColorEditorSwatch(covercolor::coverColorOf(colorwheel::presetColors()[i]), 30, true,
                                        [this, i] { choosePreset(i); }, this);
        m_presets << s;
        presets->addWidget(s);
    }
    presets->addStretch();
    column->addLayout(presets);

    // Comes after the widgets are built, since refresh uses the swatch, label, wheel, slider and
    // presets without null checks.
    refresh();
    startDecode();
}

void CoverColorEditor::setInputs(const QString& colorText, const std::optional<QString>& imagePath)
{
    // A text equal to the one last emitted is the owner handing back our own colour and must not
    // be parsed again, because hex loses information. At brightness 0 the text is #000000, which
    // hsvOf reads as hue 0 and saturation 0; the marker would jump to the centre and the chosen
    // hue would be lost.
    if (colorText != m_input && (!m_lastReported || colorText != *m_lastReported)) {
        m_hsv = colorwheel::hsvOf(covercolor::coverColorOf(colorText));
        refresh();
    }
    m_input = colorText;
    if (imagePath != m_imagePath || !imagePath) {
        const bool changed = imagePath != m_imagePath;
        m_imagePath = imagePath;
        if (changed) {
            // Clearing the pixels makes pickOnImage find nothing until the new picture lands, so
            // no colour comes from the old one.
            m_pixels.clear();
            m_imageWidth = m_imageHeight = 0;
            if (m_imageView)
                static_cast<ColorEditorImageView*>(m_imageView)->setImage({});
            startDecode();
        }
    }
}

// Replaces hue and saturation only; brightness and alpha carry over from m_hsv.
void CoverColorEditor::pickOnWheel(QPointF position)
{
    const auto [hue, saturation] = colorwheel::wheelPick(position);
    Hsv next = m_hsv;
    next.hue = hue;
    next.saturation = saturation;
    set(next);
}

// Hue and saturation stay in m_hsv even at 0, so raising the brightness again brings the same
// colour back.
void CoverColorEditor::setBrightness(double value)
{
    Hsv next = m_hsv;
    next.value = std::clamp(value, 0.0, 1.0);
    set(next);
}

void CoverColorEditor::choosePreset(int index)
{
    if (index < 0 || index >= colorwheel::presetColors().size())
        return;
    set(colorwheel::hsvOf(covercolor::coverColorOf(colorwheel::presetColors()[index])));
}

// Does nothing while no pixels are loaded, since pixelAt returns none for an empty buffer.
void CoverColorEditor::pickOnImage(QPointF point, QSizeF shownBox)
{
    const std::optional<QColor> c =
        colorwheel::pixelAt(m_pixels, m_imageWidth, m_imageHeight, point, shownBox.width(), shownBox.height());
    if (c)
        set(colorwheel::hsvOf(*c));
}

void CoverColorEditor::set(const Hsv& hsv)
{
    m_hsv = hsv;
    const QString hex = colorwheel::hexOf(hsv);
    // Must be set before the signal: a slot that calls setInputs with this text right away is then
    // recognised as an echo.
    m_lastReported = hex;
    refresh();
    emit colorChanged(hex);
}

// Pushes m_hsv into the widgets without emitting colorChanged, which lets setInputs use it too.
void CoverColorEditor::refresh()
{
    const QColor c = colorwheel::colorOf(m_hsv);
    static_cast<ColorEditorSwatch*>(m_swatch)->setColor(c);
    m_hexLabel->setText(colorwheel::hexOf(m_hsv));
    static_cast<ColorEditorWheelView*>(m_wheel)->setHsv(m_hsv);
    // Keeps setValue from sending slider signals that would come back through setBrightness as a
    // new, rounded value.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(m_hsv.value * 1000)));
    // Compares the rounded 8-bit colours rather than the HSV numbers, so a colour reached by wheel
    // or slider also marks the matching preset.
    for (int i = 0; i < m_presets.size(); ++i)
        static_cast<ColorEditorSwatch*>(m_presets[i])
            ->setChosen(covercolor::coverColorOf(colorwheel::presetColors()[i]).rgba() == c.rgba());
}

void CoverColorEditor::startDecode()
{
    // Raised even when there is no path, so removing the picture also makes a decode still under
    // way out of date. If path A starts as 1 and path B as 2, a late result for A finds 1 != 2 and
    // is dropped.
    const int serial = ++m_decodeSerial;
    if (!m_imagePath)
        return;
    QPointer<CoverColorEditor> self(this);
    // Copied for the worker, which must not read m_imagePath while setInputs may be changing it.
    const QString path = *m_imagePath;
    runWorkerTask([path] { return decodeCoverPixels(path); })
        .then(qApp, [self, serial](const std::optional<DecodedCoverPixels>& decoded) {
            // Only the decode of the current path may land; an older, slower one is dropped.
            if (!self || serial != self->m_decodeSerial || !decoded)
                return;
            // The continuation runs on qApp's thread, so members and widgets can be touched here.
            // Pixels and dimensions are replaced together because pixelAt needs them to match.
            self->m_pixels = decoded->rgba;
            self->m_imageWidth = decoded->image.width();
            self->m_imageHeight = decoded->image.height();
            if (self->m_imageView)
                static_cast<ColorEditorImageView*>(self->m_imageView)->setImage(decoded->image);
        })
        .onFailed(qApp, [] {});
}

#include "moc_cover_color_editor.cpp"
