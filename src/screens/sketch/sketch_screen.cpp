/*
 * Runs a full-page drawing pad and hands back the finished drawing as PNG bytes. Mouse, pen and
 * touch events reach the canvas, which turns each into a position and a dab width and passes them
 * to the screen; the screen owns the stroke list, the colour, the width and the eraser state.
 * Painting reads that list back from the screen, so the canvas holds no stroke data of its own. A
 * stroke runs start, extend, end, and moves without a started stroke are dropped. State changes
 * end in one refresh that brings buttons and canvas in line, except stroke extension, which only
 * repaints.
 */
#include "screens/sketch/sketch_screen.h"

#include "l10n/app_localizations.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputDevice>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QTabletEvent>
#include <QToolButton>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// QSlider holds whole numbers, so widths are stored in tenths: slider value 45 means a base width
// of 4.5.
constexpr double sketchSliderSteps = 10.0;
constexpr int sketchAreaInset = 16;
constexpr double sketchCornerRadius = 12;

QToolButton* sketchBarButton(QWidget* parent, const QIcon& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setMinimumSize(36, 36);
    return b;
}

// The style's standard pixmap is used where the icon theme has no such name, so the button still
// shows a picture.
QIcon sketchIcon(const QWidget* w, const char* themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), w->style()->standardIcon(fallback));
}

/// A glyph drawn as an icon, for actions without a fitting standard icon.
QIcon sketchGlyph(const QString& glyph, QColor colour)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f;
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(pm.rect(), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

} // namespace

// With base 4 and pressure 0.5 in 0…1 the pen gives 4 × (0.35 + 0.325) = 2.7 and the eraser 10.8.
// The 0.35 floor keeps the lightest touch visible, and clamping holds a pressure outside its range
// to the nearest end. The range test also avoids a division by zero.
double sketchWidthFor(double baseWidth, bool eraser, double pressure, double minPressure, double maxPressure)
{
    const double range = maxPressure - minPressure;
    const double p = range > 0 ? std::clamp((pressure - minPressure) / range, 0.0, 1.0) : 1.0;
    return baseWidth * (eraser ? 4.0 : 1.0) * (0.35 + 0.65 * p);
}

// List order matters: later strokes cover earlier ones, which is how a white eraser stroke hides
// what lies beneath it. The painter's state is saved and restored, so the caller's pen, brush and
// hints survive.
void paintSketchStrokes(QPainter& painter, const std::vector<SketchStroke>& strokes)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const SketchStroke& stroke : strokes) {
        if (stroke.dabs.empty())
            continue;
        // A tap leaves a single dab and so no segment to draw; without this disc it would be
        // invisible.
        if (stroke.dabs.size() == 1) {
            const SketchDab& d = stroke.dabs.front();
            painter.setPen(Qt::NoPen);
            painter.setBrush(stroke.color);
            painter.drawEllipse(d.pos, d.width / 2, d.width / 2);
            continue;
        }
        painter.setBrush(Qt::NoBrush);
        for (size_t i = 1; i < stroke.dabs.size(); ++i) {
            const SketchDab& a = stroke.dabs[i - 1];
            const SketchDab& b = stroke.dabs[i];
            // Each segment needs a pen of its own because the width varies along the stroke: dabs
            // of width 2 and 4 are joined by a line of width 3. The round caps overlap at the
            // shared point and close the joint between segments.
            painter.setPen(QPen(stroke.color, (a.width + b.width) / 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(a.pos, b.pos);
        }
    }
    painter.restore();
}

// ---- SketchCanvas ---------------------------------------------------------

SketchCanvas::SketchCanvas(SketchScreen* screen, QImage background, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_background(std::move(background))
{
    setObjectName(QStringLiteral("sketchCanvas"));
    // Without this attribute Qt would not deliver touch events here, and the touch cases in
    // event() would not run.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Promises Qt that paintEvent covers every pixel, so nothing is cleared beforehand. The full
    // fills in paintEvent keep that promise and must stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
    setMinimumSize(120, 120);
}

QImage SketchCanvas::capture()
{
    // render() into an image of its own: grab() would follow the screen's pixel ratio.
    QImage image(size() * 2, QImage::Format_ARGB32_Premultiplied);
    // With ratio 2 the painting code keeps working in logical coordinates while filling twice as
    // many pixels each way: a 400 × 300 canvas gives an 800 × 600 image. The ratio goes back to 1
    // before returning, so callers see plain pixel sizes.
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::white);
    // render() calls paintEvent before it returns, so the flag has to be set exactly around it;
    // left on, the screen would lose its rounded corners.
    m_capturing = true;
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    m_capturing = false;
    image.setDevicePixelRatio(1.0);
    return image;
}

void SketchCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_capturing) {
        // The page behind the rounded corners; the capture leaves them out.
        p.fillRect(rect(), palette().color(QPalette::Window));
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), sketchCornerRadius, sketchCornerRadius);
        p.setClipPath(clip);
    }
    p.fillRect(rect(), Qt::white);
    if (!m_background.isNull()) {
        // The picture is scaled to fit and centred: 400 × 200 in a 600 × 600 canvas becomes 600 ×
        // 300 with its top at 150, leaving white above and below. A null picture, as after a
        // failed read, leaves the plain white sheet.
        const QSize fitted = m_background.size().scaled(size(), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0, fitted.width(),
                            fitted.height());
        p.drawImage(target, m_background);
    }
    paintSketchStrokes(p, m_screen->strokes());
}

double SketchCanvas::widthOf(const QPointerEvent& event, const QEventPoint& point) const
{
    const QInputDevice* device = event.device();
    // Qt reports pressure in 0 … 1 for devices that have it; others count as full pressure.
    const bool pressure = device && device->capabilities().testFlag(QInputDevice::Capability::Pressure);
    // Equal limits of 0 make the range empty, which sketchWidthFor treats as full pressure; a
    // mouse therefore draws at the unreduced base width.
    return sketchWidthFor(m_screen->baseWidth(), m_screen->isEraser(), point.pressure(), 0.0, pressure ? 1.0 : 0.0);
}

void SketchCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_screen->startStroke(event->position(), widthOf(*event, event->point(0)));
}

void SketchCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries no button of its own, so the set of held buttons is tested instead.
    if (event->buttons() & Qt::LeftButton)
        m_screen->extendStroke(event->position(), widthOf(*event, event->point(0)));
}

void SketchCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_screen->endStroke();
}

void SketchCanvas::tabletEvent(QTabletEvent* event)
{
    // Accepting the event stops Qt from sending a matching mouse event, which would draw the same
    // pen movement a second time.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        m_screen->startStroke(event->position(), widthOf(*event, event->point(0)));
        break;
    case QEvent::TabletMove:
        // A pen hovering over the surface also sends moves; with no button held and no pressure
        // they are left out.
        if (event->buttons() != Qt::NoButton || event->pressure() > 0)
            m_screen->extendStroke(event->position(), widthOf(*event, event->point(0)));
        break;
    case QEvent::TabletRelease:
        m_screen->endStroke();
        break;
    default:
        break;
    }
}

// Touch is handled here because QWidget has no separate handler for it; other events go on to the
// base class, which calls the mouse and tablet handlers.
bool SketchCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        for (const QEventPoint& point : touch->points()) {
            switch (point.state()) {
            case QEventPoint::Pressed:
                m_screen->startStroke(point.position(), widthOf(*touch, point));
                break;
            case QEventPoint::Updated:
                m_screen->extendStroke(point.position(), widthOf(*touch, point));
                break;
            case QEventPoint::Released:
                m_screen->endStroke();
                break;
            default:
                break;
            }
        }
        // An unaccepted TouchBegin would cost the canvas the updates and the release that follow
        // it.
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        // A cancelled touch keeps the dabs drawn so far as a finished stroke, which undo can
        // remove.
        m_screen->endStroke();
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

// ---- SketchScreen ---------------------------------------------------------

SketchScreen::SketchScreen(const QString& background, const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("sketchScreen"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    const QString shownTitle = title.isEmpty() ? l.sketchTitle() : title;
    setWindowTitle(shownTitle);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 12, 6);
    m_back = sketchBarButton(bar, sketchIcon(this, "go-previous", QStyle::SP_ArrowBack), l.sketchBack());
    connect(m_back, &QToolButton::clicked, this, &QDialog::reject);
    barLayout->addWidget(m_back);
    auto* heading = new QLabel(shownTitle, bar);
    heading->setObjectName(QStringLiteral("sketchTitle"));
    QFont hf = heading->font();
    hf = uifont::scaled(hf, 1.3);
    hf.setBold(true);
    heading->setFont(hf);
    barLayout->addWidget(heading, 1);
    m_apply = new QPushButton(QStringLiteral("✓  ") + l.sketchApply(), bar);
    m_apply->setObjectName(QStringLiteral("sketchApply"));
    connect(m_apply, &QPushButton::clicked, this, &SketchScreen::save);
    barLayout->addWidget(m_apply);
    root->addWidget(bar);

    // The tool row scrolls sideways when the page is narrow.
    auto* toolScroll = new QScrollArea(this);
    toolScroll->setFrameShape(QFrame::NoFrame);
    toolScroll->setWidgetResizable(true);
    toolScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* tools = new QWidget;
    auto* toolLayout = new QHBoxLayout(tools);
    toolLayout->setContentsMargins(16, 4, 16, 4);
    toolLayout->setSpacing(8);
    for (int i = 0; i < 5; ++i) {
        auto* dot = new QToolButton(tools);
        dot->setObjectName(QStringLiteral("sketchColor%1").arg(i));
        dot->setFixedSize(30, 30);
        const QColor c = QColor::fromRgba(sketchColors[i]);
        connect(dot, &QToolButton::clicked, this, [this, c] { chooseColor(c); });
        m_dots[i] = dot;
        toolLayout->addWidget(dot);
    }
    toolLayout->addSpacing(12);
    auto* weight = new QLabel(QStringLiteral("≡"), tools);
    weight->setToolTip(l.sketchWidth());
    toolLayout->addWidget(weight);
    m_slider = new QSlider(Qt::Horizontal, tools);
    m_slider->setObjectName(QStringLiteral("sketchWidth"));
    // The range and value are set before valueChanged is connected. Both calls can emit it, and
    // setBaseWidth() would then run sync() while the eraser button and the canvas are still null.
    m_slider->setRange(int(1 * sketchSliderSteps), int(16 * sketchSliderSteps));
    m_slider->setValue(int(m_baseWidth * sketchSliderSteps));
    m_slider->setFixedWidth(140);
    m_slider->setAccessibleName(l.sketchWidth());
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { setBaseWidth(v / sketchSliderSteps); });
    toolLayout->addWidget(m_slider);
    toolLayout->addSpacing(8);
    m_eraserButton = sketchBarButton(tools, sketchGlyph(QStringLiteral("⌫"), palette().color(QPalette::WindowText)),
                                     l.sketchEraser());
    m_eraserButton->setObjectName(QStringLiteral("sketchEraser"));
    m_eraserButton->setCheckable(true);
    // A click already toggles the checkable button; m_eraser remains the source of truth and
    // sync() writes it back. setChecked() emits no clicked signal, so this cannot loop.
    connect(m_eraserButton, &QToolButton::clicked, this, [this] { setEraser(!m_eraser); });
    toolLayout->addWidget(m_eraserButton);
    // Drawn, so that undo never looks like the back arrow where the theme lacks "edit-undo".
    m_undo = sketchBarButton(tools, QIcon::fromTheme(QStringLiteral("edit-undo"),
                                                     sketchGlyph(QStringLiteral("↶"), palette().color(QPalette::WindowText))),
                             l.sketchUndo());
    m_undo->setObjectName(QStringLiteral("sketchUndo"));
    connect(m_undo, &QToolButton::clicked, this, &SketchScreen::undo);
    toolLayout->addWidget(m_undo);
    m_clear = sketchBarButton(tools, sketchIcon(this, "edit-delete", QStyle::SP_TrashIcon), l.sketchClear());
    m_clear->setObjectName(QStringLiteral("sketchClear"));
    connect(m_clear, &QToolButton::clicked, this, &SketchScreen::clear);
    toolLayout->addWidget(m_clear);
    toolLayout->addStretch(1);
    toolScroll->setWidget(tools);
    // The height is taken once the row is filled, since the size hint depends on the buttons and
    // the slider in it.
    toolScroll->setFixedHeight(tools->sizeHint().height() + 6);
    root->addWidget(toolScroll);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    root->addWidget(divider);

    QImage picture;
    if (!background.isEmpty()) {
        QImageReader reader(background);
        // Applies the orientation stored in the file, so a photo taken sideways appears upright.
        reader.setAutoTransform(true);
        picture = reader.read();
    }
    auto* areaHost = new QWidget(this);
    auto* areaLayout = new QVBoxLayout(areaHost);
    areaLayout->setContentsMargins(sketchAreaInset, sketchAreaInset, sketchAreaInset, sketchAreaInset);
    m_canvas = new SketchCanvas(this, std::move(picture), areaHost);
    areaLayout->addWidget(m_canvas);
    root->addWidget(areaHost, 1);

    resize(960, 720);
    // Must come last: sync() uses the dots, the tool buttons, the apply button and the canvas
    // without null checks.
    sync();
}

void SketchScreen::chooseColor(QColor color)
{
    m_color = color;
    // Picking a colour also leaves eraser mode, so the next stroke draws in that colour.
    m_eraser = false;
    sync();
}

void SketchScreen::setBaseWidth(double width)
{
    m_baseWidth = std::clamp(width, 1.0, 16.0);
    sync();
}

void SketchScreen::setEraser(bool on)
{
    m_eraser = on;
    sync();
}

void SketchScreen::undo()
{
    if (m_strokes.empty())
        return;
    m_strokes.pop_back();
    // Undo can hit the stroke still being drawn. With three strokes and current index 2, two
    // remain after the pop, so the index is dropped; later moves are then ignored until a new
    // stroke starts.
    if (m_current && *m_current >= m_strokes.size())
        m_current.reset();
    sync();
}

void SketchScreen::clear()
{
    m_strokes.clear();
    m_current.reset();
    sync();
}

void SketchScreen::startStroke(QPointF pos, double width)
{
    // The eraser adds an ordinary white stroke instead of deleting anything, so undo takes it back
    // like any other, and it covers the background picture too. Colour and width are stored in the
    // stroke, so later tool changes do not alter it.
    m_strokes.push_back({m_eraser ? QColor(Qt::white) : m_color, {{pos, width}}});
    // An index is kept because a pointer into the vector would dangle once push_back moves the
    // strokes.
    m_current = m_strokes.size() - 1;
    sync();
}

void SketchScreen::extendStroke(QPointF pos, double width)
{
    if (!m_current)
        return;
    m_strokes[*m_current].dabs.push_back({pos, width});
    // A repaint is enough: no button depends on the number of dabs, and restyling them all on each
    // move would be wasted work.
    m_canvas->update();
}

void SketchScreen::endStroke()
{
    if (!m_current)
        return;
    m_current.reset();
    sync();
}

void SketchScreen::save()
{
    // With nothing drawn the page stays open, even when a background picture is loaded.
    if (isEmpty() || !m_canvas)
        return;
    QByteArray png;
    {
        QImage image = m_canvas->capture();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed encoding also leaves the page open, with the strokes intact and no result set.
        if (!image.save(&buffer, "PNG"))
            return;
    }
    // Set before accept(), because that emits finished() and the handler in showSketchScreen()
    // reads the result there.
    m_result = png;
    accept();
}

void SketchScreen::sync()
{
    const QColor ring = uicolor::primary(this);
    for (int i = 0; i < 5; ++i) {
        const QColor c = QColor::fromRgba(sketchColors[i]);
        // In eraser mode no dot is ringed, nor when the current colour is none of the five.
        const bool chosen = !m_eraser && c == m_color;
        m_dots[i]->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 15px; border: %2; }")
                                     .arg(c.name(), chosen ? QStringLiteral("3px solid %1").arg(ring.name())
                                                           : QStringLiteral("1px solid #9E9E9E")));
    }
    m_eraserButton->setChecked(m_eraser);
    m_eraserButton->setStyleSheet(m_eraser ? QStringLiteral("QToolButton { background: %1; border-radius: 8px; }")
                                                 .arg(uicolor::withAlpha(ring, 0.25).name(QColor::HexArgb))
                                           : QString());
    m_undo->setEnabled(!m_strokes.empty());
    m_clear->setEnabled(!isEmpty());
    m_apply->setEnabled(!isEmpty());
    m_canvas->update();
}

void showSketchScreen(QWidget* context, const QString& background, const QString& title,
                      std::function<void(std::optional<QByteArray>)> done)
{
    auto* screen = new SketchScreen(background, title, context ? context->window() : nullptr);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->setWindowState(screen->windowState() | Qt::WindowMaximized);
    // The connection ends when this object is destroyed, which keeps `done` from running for a
    // vanished context; without a context the screen itself serves.
    QObject* guard = context ? static_cast<QObject*>(context) : screen;
    // The result code is ignored because the optional already tells the cases apart: it is filled
    // only by save(). Deletion on close is deferred, so the screen is still alive here.
    QObject::connect(screen, &QDialog::finished, guard, [screen, done = std::move(done)](int) {
        if (done)
            done(screen->resultPng());
    });
    screen->open();
}

#include "moc_sketch_screen.cpp"
