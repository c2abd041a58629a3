/*
 * Draws intro animations for page content, three looping decorations and a typewriter effect, each
 * one driven by a clock value or progress from 0 to 1. One-shot poses are computed as plain data
 * and applied by a graphics effect that redraws the widget's pixmap. The looping views share a
 * base that owns or borrows a clock and repaints when its value moves; their pictures come from
 * free paint functions that take the painter and the time, so the golden initial looks the same as
 * a widget and inside a text document. The typewriter turns either its clock or an external
 * character count into a number of visible characters, and reports its typing state through queued
 * calls.
 */
#include "screens/cinema/intro_effects.h"

#include "screens/cinema/effect_random.h"
#include "services/cinema/animation_clock.h"
#include "utils/image_blur.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QConicalGradient>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// One-shot poses

bool isIntroPose(IntroEffect effect)
{
    // applyIntro() uses this list as its gate, so a new posed effect must be added here as well as
    // to the switch there. An effect listed here without a case there gets the opacity ramp alone,
    // which is how fade works.
    switch (effect) {
    case IntroEffect::fade:
    case IntroEffect::slideUp:
    case IntroEffect::slideSide:
    case IntroEffect::zoom:
    case IntroEffect::pop:
        return true;
    default:
        return false;
    }
}

// Opacity follows p directly and the movement shrinks to nothing as p reaches 1. For example, at p
// = 0.25 slideUp sits 40 × 0.75 = 30 pixels low with opacity 0.25, and zoom at p = 0.5 is scaled
// by 0.85 + 0.075 = 0.925. The size matters for the scaling effects alone, because they need the
// centre.
IntroPose applyIntro(IntroEffect effect, double p, QSizeF size)
{
    IntroPose pose;
    if (!isIntroPose(effect))
        return pose;
    p = std::clamp(p, 0.0, 1.0);
    pose.posed = true;
    pose.opacity = p;
    const QPointF c(size.width() / 2, size.height() / 2);
    // QTransform applies the operation added last first: a point is moved so that the centre is at
    // the origin, scaled, and moved back. Swapping the two translations would make the content
    // drift while it grows.
    auto scaledAboutCentre = [&c](double s) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.scale(s, s);
        t.translate(-c.x(), -c.y());
        return t;
    };
    switch (effect) {
    case IntroEffect::slideUp:
        pose.transform = QTransform::fromTranslate(0, (1 - p) * 40);
        break;
    case IntroEffect::slideSide:
        pose.transform = QTransform::fromTranslate((1 - p) * 60, 0);
        break;
    case IntroEffect::zoom:
        pose.transform = scaledAboutCentre(0.85 + 0.15 * p);
        break;
    case IntroEffect::pop:
        // The easing runs past 1 before it settles, so the content is briefly larger than its
        // final size. Opacity uses the plain p and stays within 0 to 1.
        pose.transform = scaledAboutCentre(cinema_easing::easeOutBack().valueForProgress(p));
        break;
    default:
        break;
    }
    return pose;
}

IntroPoseEffect::IntroPoseEffect(IntroEffect effect, double progress, QObject* parent)
    : QGraphicsEffect(parent), m_effect(effect), m_progress(std::clamp(progress, 0.0, 1.0))
{
}

void IntroPoseEffect::setProgress(double progress)
{
    // Clamping comes before the comparison, so repeated values beyond the end count as unchanged
    // and cause no repaint.
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    // The bounding rectangle depends on the progress, so Qt must be told to ask for it again
    // before the repaint; otherwise a moving slide could be clipped or leave traces behind.
    updateBoundingRect();
    update();
}

namespace {
/// The pose placed on a box that does not start at the origin.
QTransform introPosePlaced(const IntroPose& pose, const QRectF& box)
{
    // With QTransform the left factor acts first: the box is moved to the origin, where the pose
    // was computed, then posed, then moved back.
    return QTransform::fromTranslate(-box.left(), -box.top()) * pose.transform *
           QTransform::fromTranslate(box.left(), box.top());
}
} // namespace

QRectF IntroPoseEffect::boundingRectFor(const QRectF& rect) const
{
    // Slides and the pop's overshoot draw beyond the content's own box.
    const IntroPose pose = applyIntro(m_effect, m_progress, rect.size());
    // The union keeps the resting place covered as well as the posed one. A 100 × 50 box at the
    // origin with slideUp at p = 0 is mapped to y = 40 to 90, so the result spans y = 0 to 90.
    return pose.posed ? rect.united(introPosePlaced(pose, rect).mapRect(rect)) : rect;
}

void IntroPoseEffect::draw(QPainter* painter)
{
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    const IntroPose pose = applyIntro(m_effect, m_progress, box.size());
    if (!pose.posed) {
        drawSource(painter);
        return;
    }
    // Leaving here avoids rendering the source into a pixmap for nothing, and also skips
    // transforms that have shrunk to a single point, such as pop at p = 0.
    if (pose.opacity <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    // Multiplying keeps an opacity already set on the painter; setting the pose's value alone
    // would discard it.
    painter->setOpacity(painter->opacity() * pose.opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The transform is combined with the painter's current one, and the pixmap offset is in the
    // same logical coordinates as the box, so both must stay logical.
    painter->setWorldTransform(introPosePlaced(pose, box), true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

// ---------------------------------------------------------------------------
// Painters

void paintShimmerBorder(QPainter& painter, const QRectF& area, double t)
{
    if (area.width() < 1 || area.height() < 1)
        return;
    const QRectF r(QPointF(0, 0), area.size());
    const QRectF border = r.adjusted(8, 8, -8, -8);
    // The sweep runs clockwise on screen from the positive x axis and is
    // turned clockwise by t; Qt's conical gradient runs the other way, so its
    // stops are mirrored and its start angle negated.
    QConicalGradient sweep(r.center(), -360.0 * t);
    static const std::pair<double, QRgb> kStops[] = {
        {0.0, 0xFFE8C45A}, {0.15, 0xFFFFFBE6}, {0.3, 0xFFFFE57A},
        {0.55, 0xFFE8C45A}, {0.8, 0xFFFFFBE6}, {1.0, 0xFFE8C45A},
    };
    for (const auto& [at, colour] : kStops)
        sweep.setColorAt(1.0 - at, QColor::fromRgba(colour));
    // The gradient is fixed to the coordinates of the whole area, not to a band. Since each band's
    // painter is only shifted, the colours run on across the joins.
    const QPen pen(QBrush(sweep), 12);

    // QPainter has no blur mask: the stroke is drawn into images and blurred
    // there. Stroke and blur stay within 30 pixels of the edges (the rounded
    // corners reach furthest in), so only four bands along the edges are
    // drawn, each with a margin that the blur reads but that is not shown.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    constexpr double kBand = 32;
    constexpr double kMargin = 8;
    auto drawBand = [&](const QRectF& band) {
        if (band.width() <= 0 || band.height() <= 0)
            return;
        // Clipping to the area means a band has no margin on the outer edges. The offset of the
        // visible part must therefore be measured from the clipped source and not assumed to be
        // kMargin.
        const QRectF source = band.adjusted(-kMargin, -kMargin, kMargin, kMargin).intersected(r);
        QImage layer(QSize(qCeil(source.width() * dpr), qCeil(source.height() * dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-source.topLeft());
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(border, 36, 36);
        }
        // The layer is measured in device pixels, so the blur is scaled with the pixel ratio to
        // look equally wide on every screen.
        const QImage blurred = blurredImage(layer, 2.0 * dpr);
        // The source rectangle is in image pixels. In an area 300 high the bottom band starts at
        // 268 and its source at 260, so the visible part begins at 8, or at 16 with a pixel ratio
        // of 2.
        const QRectF inner((band.topLeft() - source.topLeft()) * dpr, band.size() * dpr);
        painter.drawImage(QRectF(area.topLeft() + band.topLeft(), band.size()), blurred, inner);
    };
    // With a width or height of 80 pixels or less the bands and their margins would meet or
    // overlap, so the whole area is drawn as a single band.
    if (r.width() <= 2 * kBand + 2 * kMargin || r.height() <= 2 * kBand + 2 * kMargin) {
        drawBand(r);
        return;
    }
    const double w = r.width(), h = r.height();
    drawBand(QRectF(0, 0, w, kBand));
    drawBand(QRectF(0, h - kBand, w, kBand));
    // The side bands leave out the corners, which the top and bottom bands already hold.
    // Overlapping them would blend the half-transparent blur twice and show as denser patches.
    drawBand(QRectF(0, kBand, kBand, h - 2 * kBand));
    drawBand(QRectF(w - kBand, kBand, kBand, h - 2 * kBand));
}

QList<Spark> makeSparks()
{
    // All values come from one seeded sequence, so adding, removing or reordering the draws below
    // changes the look of the sparks that follow.
    EffectRandom random(7);
    QList<Spark> sparks;
    for (int i = 0; i < 8; ++i) {
        Spark s;
        s.x = random.next();
        s.y = random.next();
        s.phase = random.next();
        s.size = 5 + 9 * random.next();
        s.speed = 0.6 + 0.9 * random.next();
        sparks.append(s);
    }
    return sparks;
}

double sparkTwinkle(const Spark& spark, double t)
{
    // Only the fractional part counts, so one twinkle rises from 0 to 1 and falls back while v
    // grows by 1. With speed 1.2, phase 0.9 and t = 0.5, v is 1.5 and the spark is at full
    // brightness.
    const double v = spark.speed * t + spark.phase;
    return std::sin((v - std::floor(v)) * M_PI);
}

namespace {

void drawSparkleStar(QPainter& painter, QPointF c, double r)
{
    // The control points lie close to the centre, at 0.16 of the radius on both axes, which bends
    // the sides inwards and leaves four sharp tips at distance r.
    const double a = 0.16 * r;
    QPainterPath star;
    star.moveTo(c.x(), c.y() - r);
    star.quadTo(c.x() + a, c.y() - a, c.x() + r, c.y());
    star.quadTo(c.x() + a, c.y() + a, c.x(), c.y() + r);
    star.quadTo(c.x() - a, c.y() + a, c.x() - r, c.y());
    star.quadTo(c.x() - a, c.y() - a, c.x(), c.y() - r);
    star.closeSubpath();
    painter.drawPath(star);
}

} // namespace

int paintSparkles(QPainter& painter, QSizeF size, const QList<Spark>& sparks, double t)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    int drawn = 0;
    for (const Spark& spark : sparks) {
        const double tw = sparkTwinkle(spark, t);
        if (tw <= 0.03)
            continue;
        QColor colour = QColor::fromRgba(0xFFFFF3B0);
        colour.setAlphaF(float(std::clamp(tw, 0.0, 1.0)));
        painter.setBrush(colour);
        const QPointF c(spark.x * size.width(), spark.y * size.height());
        // The star never shrinks below 45 % of its size; fading is left mostly to the alpha. A
        // spark of size 10 at twinkle 0.5 gets a radius of 10 × 0.725 = 7.25.
        const double r = spark.size * (0.45 + 0.55 * tw);
        drawSparkleStar(painter, c, r);
        painter.drawEllipse(c, 0.14 * r, 0.14 * r);
        ++drawn;
    }
    painter.restore();
    return drawn;
}

void paintGoldenInitial(QPainter& painter, QPointF baseline, const QString& letter, const QFont& font, double t)
{
    if (letter.isEmpty())
        return;
    QPainterPath glyph;
    glyph.addText(baseline, font, letter);
    const QFontMetricsF metrics(font);
    // These bounds come from the font metrics, not from the glyph's shape, so the highlight's path
    // depends on the advance and line height of the font.
    const QRectF bounds(baseline.x(), baseline.y() - metrics.ascent(), metrics.horizontalAdvance(letter),
                        metrics.ascent() + metrics.descent());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The dark outline underneath.
    painter.strokePath(glyph, QPen(QColor(0, 0, 0, qRound(0.87 * 255)), 2.2));

    // A white glyph, then the gradient kept only where the glyph is.
    const QRectF box = bounds.united(glyph.boundingRect()).adjusted(-2, -2, 2, 2);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer(QSize(qCeil(box.width() * dpr), qCeil(box.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-box.topLeft());
        p.fillPath(glyph, Qt::white);
        // From here on only the alpha of the white glyph matters. The mode must be set after the
        // glyph is filled, and it needs a separate transparent layer: on the target painter it
        // would also replace the background.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The gradient moves from one letter width left of its place to one right of it. For a
        // width of 40 the shift is -40 at t = 0, 0 at t = 0.5 and 40 at t = 1.
        const double shift = (2 * t - 1) * bounds.width();
        QLinearGradient gold(bounds.topLeft() + QPointF(shift, 0), bounds.bottomRight() + QPointF(shift, 0));
        static const std::pair<double, QRgb> kStops[] = {
            {0.0, 0xFFB8860B}, {0.35, 0xFFFFD700}, {0.5, 0xFFFFF8DC}, {0.65, 0xFFFFD700}, {1.0, 0xFFB8860B},
        };
        for (const auto& [at, colour] : kStops)
            gold.setColorAt(at, QColor::fromRgba(colour));
        p.fillRect(box, gold);
    }
    painter.drawImage(box, layer);
    painter.restore();
}

namespace {
// Keys under which insert() stores the letter, its font and its placement in the character format;
// intrinsicSize() and drawObject() read them back, so the three must agree.
enum GoldenInitialProperty { goldenLetterProperty = QTextFormat::UserProperty + 171, goldenFontProperty,
                             goldenCentredProperty };
} // namespace

GoldenInitialTextObject::GoldenInitialTextObject(std::function<double()> clockValue, QObject* parent)
    : QObject(parent), m_clockValue(std::move(clockValue))
{
}

GoldenInitialTextObject* GoldenInitialTextObject::registerOn(QTextDocument* document,
                                                             std::function<double()> clockValue)
{
    auto* handler = new GoldenInitialTextObject(std::move(clockValue), document);
    // The registration belongs to the layout the document has now. If the document is given
    // another layout, the handler must be registered there again.
    document->documentLayout()->registerHandler(kObjectType, handler);
    return handler;
}

void GoldenInitialTextObject::insert(QTextCursor& cursor, const QString& letter, const QFont& font, bool centred)
{
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(goldenLetterProperty, letter);
    format.setProperty(goldenFontProperty, font);
    format.setProperty(goldenCentredProperty, centred);
    if (centred)
        format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    // The document holds one placeholder character for the initial, so its plain text lacks the
    // letter, while character positions still count it as one.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSizeF GoldenInitialTextObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const QString letter = format.property(goldenLetterProperty).toString();
    const QFont font = qvariant_cast<QFont>(format.property(goldenFontProperty));
    const QFontMetricsF m(font);
    // Inline objects stand on the baseline: a centred letter is one font size high
    // (line height 1.0), a standing one reaches down to the baseline only.
    const double height = format.property(goldenCentredProperty).toBool() ? font.pixelSize() : m.ascent();
    return {m.horizontalAdvance(letter) + 2, height};
}

void GoldenInitialTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                         const QTextFormat& format)
{
    const QString letter = format.property(goldenLetterProperty).toString();
    const QFont font = qvariant_cast<QFont>(format.property(goldenFontProperty));
    const QFontMetricsF m(font);
    // Centres the span from ascent to descent on the rectangle. With the centre at 50, ascent 30
    // and descent 10 the baseline is at 60, and the letter's box runs from 30 to 70.
    const double baseline = format.property(goldenCentredProperty).toBool()
                                ? rect.center().y() + (m.ascent() - m.descent()) / 2
                                : rect.bottom();
    paintGoldenInitial(*painter, QPointF(rect.left() + 1, baseline), letter, font, m_clockValue ? m_clockValue() : 0.0);
}

// ---------------------------------------------------------------------------
// Looping effect views

LoopingEffectView::LoopingEffectView(std::chrono::milliseconds period, EffectClock source, QWidget* content,
                                     QWidget* parent)
    : QWidget(parent)
    , m_own(source.external ? nullptr : std::make_unique<AnimationClock>(period, *source.timers))
    , m_clock(source.external ? source.external : m_own.get())
    , m_content(content)
{
    // The lambda makes a virtual call when the signal arrives, so subclasses get their own
    // onClockValue() although the connection is made in the base constructor.
    connect(m_clock, &AnimationClock::valueChanged, this, [this] { onClockValue(); });
    if (m_content)
        m_content->setParent(this);
}

LoopingEffectView::~LoopingEffectView()
{
    // An external clock may outlive the view or be gone already, hence the check. Disconnecting
    // here stops ticks before the members are destroyed.
    if (m_clock)
        m_clock->disconnect(this);
}

AnimationClock& LoopingEffectView::clock() const
{
    // Requires that the clock still exists. clockValue() is the one to use where an external clock
    // may have been destroyed, as it falls back to 0.
    return *m_clock;
}

double LoopingEffectView::clockValue() const
{
    return m_clock ? m_clock->value() : 0.0;
}

void LoopingEffectView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An external clock is left to whoever supplied it. The second check keeps a view that is
    // shown again from restarting a running cycle.
    if (m_own && !m_own->isAnimating())
        m_own->repeat(false);
}

void LoopingEffectView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void LoopingEffectView::onClockValue()
{
    // Frames are drawn only when the clock moved.
    const double v = clockValue();
    // The stored value starts at -1, outside the 0 to 1 range of the effects, so the first tick
    // always leads to a repaint.
    if (v == m_lastValue)
        return;
    m_lastValue = v;
    update();
}

namespace {

/// The shimmer's frame over the content; lets every click through.
class ShimmerOverlayLayer : public QWidget {
public:
    ShimmerOverlayLayer(const LoopingEffectView& owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintShimmerBorder(painter, QRectF(rect()), m_owner.clockValue());
    }

private:
    const LoopingEffectView& m_owner;
};

} // namespace

ShimmerBorder::ShimmerBorder(QWidget* content, EffectClock clock, QWidget* parent)
    : LoopingEffectView(kPeriod, clock, content, parent)
{
    // The base constructor has already adopted the content, so raising the overlay now puts it
    // above that child.
    m_overlay = new ShimmerOverlayLayer(*this, this);
    m_overlay->raise();
}

void ShimmerBorder::resizeEvent(QResizeEvent* event)
{
    LoopingEffectView::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

void ShimmerBorder::onClockValue()
{
    LoopingEffectView::onClockValue();
    // The overlay paints the border, so it has to be asked for a repaint itself.
    m_overlay->update();
}

StarSparkle::StarSparkle(QWidget* content, EffectClock clock, QWidget* parent)
    : LoopingEffectView(kPeriod, clock, content, parent), m_sparks(makeSparks())
{
}

void StarSparkle::paintEvent(QPaintEvent*)
{
    // Drawn by the view itself, so the content (a child) lies over the stars.
    QPainter painter(this);
    paintSparkles(painter, QSizeF(size()), m_sparks, clockValue());
}

GoldenInitial::GoldenInitial(const QString& letter, const QFont& font, EffectClock clock, QWidget* parent)
    : LoopingEffectView(kPeriod, clock, nullptr, parent), m_letter(letter), m_font(font)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Laid over the first letter of the page text on purpose, on its
    // baseline: the empty room above a capital reaches over the text box's
    // top edge, the letter itself lies inside it.
    setProperty("overlay", true);
}

int GoldenInitial::baseline() const
{
    // Room for the outline above the letter.
    return qCeil(QFontMetricsF(m_font).ascent()) + 2;
}

QSize GoldenInitial::sizeHint() const
{
    const QFontMetricsF m(m_font);
    return QSize(qCeil(m.horizontalAdvance(m_letter)) + 4, qCeil(m.ascent() + m.descent()) + 4);
}

void GoldenInitial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double advance = QFontMetricsF(m_font).horizontalAdvance(m_letter);
    // Centring uses the actual width: with the hinted size it leaves about 2 pixels on each side
    // for the outline, and in a wider widget the letter stays in the middle.
    paintGoldenInitial(painter, QPointF((width() - advance) / 2, baseline()), m_letter, m_font, clockValue());
}

// ---------------------------------------------------------------------------
// Typewriter

std::chrono::milliseconds typewriterDuration(int characterCount)
{
    // The product is computed in 64 bits so that a huge count cannot overflow. 10 characters give
    // 400 and are raised to 700 ms, 100 give 4000 ms, and 500 give 20 000, which is cut to 12 000
    // ms.
    const qint64 ms = qint64(std::max(0, characterCount)) * 40;
    return std::chrono::milliseconds(std::clamp<qint64>(ms, 700, 12000));
}

Typewriter::Typewriter(int characterCount, ShowCharacters show, const TypewriterInputs& inputs,
                       TypingCallback onTyping, TimerSource& timers, QWidget* parent)
    : QWidget(parent)
    , m_count(std::max(0, characterCount))
    , m_show(std::move(show))
    , m_inputs(inputs)
    , m_onTyping(std::move(onTyping))
    , m_clock(std::make_unique<AnimationClock>(typewriterDuration(characterCount), timers))
{
    // Connected before the start below, so that no change of value or completion is missed.
    connect(m_clock.get(), &AnimationClock::valueChanged, this, [this] { refresh(); });
    connect(m_clock.get(), &AnimationClock::completed, this, [this] { report(false); });
    if (m_inputs.active) {
        if (m_inputs.revealCount)
            syncExternalStatus();
        else if (m_inputs.held)
            report(true);
        else
            start();
    }
    // Calls the show function from within the constructor, before setContent() can have been
    // called, so that function must already work at this point. An inactive typewriter shows the
    // full text here.
    refresh();
}

Typewriter::~Typewriter()
{
    // Cuts the clock off first, so nothing it emits while going away reaches a half-destroyed
    // view.
    m_clock->disconnect(this);
    if (m_reported) {
        // report() cannot be used here, since its queued call is dropped once the view is gone.
        // The callback is copied into the call instead, so whatever it captures must stay valid
        // after the typewriter's end.
        m_reported = false;
        if (m_onTyping) {
            // The view is gone, but whoever counts running typewriters must hear that this one stopped.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [callback = m_onTyping] { callback(false); }, Qt::QueuedConnection);
        }
    }
    m_clock.reset();
}

void Typewriter::setContent(QWidget* content)
{
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_content->show();
    }
    updateGeometry();
}

QSize Typewriter::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QWidget::sizeHint();
}

QSize Typewriter::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QWidget::minimumSizeHint();
}

void Typewriter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void Typewriter::setInputs(const TypewriterInputs& inputs)
{
    // The old inputs are copied before they are overwritten: the branches compare both states,
    // while the helpers they call read the new ones from the member.
    const TypewriterInputs old = m_inputs;
    m_inputs = inputs;
    const TypewriterInputs& now = m_inputs;
    if (!old.active && now.active) {
        if (now.revealCount)
            syncExternalStatus();
        else if (!now.held)
            start();
        else
            report(true);
    } else if (old.active && !now.active) {
        // The text does not freeze half typed: the final refresh() shows all characters as soon as
        // the inputs are inactive.
        m_clock->stop();
        report(false);
    } else if (old.active && now.active) {
        if (now.revealCount) {
            // An external count takes precedence over hold and pause, and the clock must rest so
            // that its completion cannot report the end of typing.
            m_clock->stop();
            syncExternalStatus();
        } else if (old.revealCount) {
            // When the external count is withdrawn, the clock jumps to its end so that the whole
            // text stays visible instead of being typed again.
            m_clock->setValue(1);
            report(false);
        } else if (old.held && !now.held) {
            // True was reported when the hold began.
            m_clock->setValue(0);
            // If the hold ends during a pause, the clock waits at 0 and the resume branch below
            // starts it later.
            if (!now.paused)
                m_clock->forward();
        } else if (!now.held && !old.paused && now.paused) {
            m_clock->stop();
        } else if (!now.held && old.paused && !now.paused) {
            // Text that was already complete when the pause began must not run again.
            if (m_clock->value() < 1)
                m_clock->forward();
        }
    }
    refresh();
}

void Typewriter::refresh()
{
    int shown = m_count;
    if (m_inputs.active) {
        if (m_inputs.revealCount)
            shown = std::clamp(*m_inputs.revealCount, 0, m_count);
        else
            shown = int(std::lround(m_count * m_clock->value()));
    }
    if (shown == m_shown)
        return;
    // Stored before the call, so a nested refresh() from within the show function sees the new
    // count and stops.
    m_shown = shown;
    if (m_show)
        m_show(shown);
}

void Typewriter::report(bool typing)
{
    if (typing == m_reported)
        return;
    // The state changes at once while the callback follows later, so typing() can be ahead of what
    // the listener has heard. Repeated values are dropped above, so the listener is told about
    // changes only.
    m_reported = typing;
    if (!m_onTyping)
        return;
    // After the current frame, and only while this view still exists.
    QPointer<Typewriter> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, typing] {
            if (self && self->m_onTyping)
                self->m_onTyping(typing);
        },
        Qt::QueuedConnection);
}

void Typewriter::syncExternalStatus()
{
    // With 20 characters a count of 12 reports typing and a count of 25 is cut to 20 and reports
    // done. An empty text is done at once.
    if (m_inputs.revealCount)
        report(std::clamp(*m_inputs.revealCount, 0, m_count) < m_count);
}

void Typewriter::start()
{
    // Typing is reported even when paused: the text then stands at its beginning and setInputs()
    // moves the clock on when the pause ends.
    report(true);
    m_clock->setValue(0);
    if (!m_inputs.paused)
        m_clock->forward();
}

#include "moc_intro_effects.cpp"
