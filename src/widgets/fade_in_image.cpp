/*
 * Shows one image file in a widget, taking its decodes from the shared ImageCache. The setters and
 * a growing resize lead to load(), which either finds the picture in the cache and shows it at
 * once or requests it and lets startFade() raise the opacity that paintEvent() draws with.
 * m_requestedWidth records the width last asked for and decides which large decode is given back.
 * m_ticket grows with each load, so answers to earlier requests are ignored.
 */
#include "widgets/fade_in_image.h"

#include "utils/timer_source.h"
#include "widgets/image_cache.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
// About 60 repaints a second, or some 19 ticks for a fade of 300 ms.
constexpr int kFadeTickMs = 16;
}

QRectF fittedImageRect(QSizeF source, const QRectF& box, ImageFit fit)
{
    if (source.isEmpty() || box.isEmpty())
        return {};
    const double sx = box.width() / source.width();
    const double sy = box.height() / source.height();
    // A 400 × 200 source in a 100 × 100 box has the factors 0.25 and 0.5. Cover takes 0.5 and
    // gives 200 × 100 starting 50 left of the box; contain takes 0.25 and gives 100 × 50 with 25
    // free above and below.
    const double scale = fit == ImageFit::cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size(source.width() * scale, source.height() * scale);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void paintBrokenImage(QPainter& p, const QRectF& box, const QWidget* w)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = uicolor::muted(w);
    p.fillRect(box, uicolor::withAlpha(muted, 0.12));
    // A small picture frame with a diagonal break.
    const double side = std::min({box.width(), box.height(), 40.0}) * 0.6;
    // The mark grows with the box only up to a side of 24 (40 × 0.6), so large views do not get a
    // huge symbol.
    const QRectF mark(box.center().x() - side / 2, box.center().y() - side * 0.4, side, side * 0.8);
    p.setPen(QPen(uicolor::withAlpha(muted, 0.7), std::max(1.0, side / 14)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(mark, 3, 3);
    p.drawLine(mark.topLeft() + QPointF(side * 0.2, side * 0.6), mark.topRight() + QPointF(-side * 0.2, side * 0.15));
    p.restore();
}

FadeInImageFile::FadeInImageFile(QWidget* parent, TimerSource* timers)
    : QWidget(parent)
    , m_timers(timers ? timers : &TimerSource::system())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

FadeInImageFile::~FadeInImageFile() { releaseLargeDecode(); }

void FadeInImageFile::releaseLargeDecode()
{
    // Width 0 means full size and therefore counts as large; smaller decodes are left to the
    // cache. Without an application object the cache is not touched, which matters for views
    // destroyed during shutdown.
    if (!m_path.isEmpty() && QCoreApplication::instance()
        && (m_requestedWidth == 0 || m_requestedWidth >= ImageCache::kLargeDecodeWidth))
        ImageCache::instance().release(m_path, m_requestedWidth);
}

void FadeInImageFile::setImage(const QString& path, int revision)
{
    // m_hasKey lets the first call through even if it passes an empty path and revision 0, the
    // values a new view starts with.
    if (m_hasKey && path == m_path && revision == m_revision)
        return;
    // Must come before m_path is overwritten, since the release goes by the old path and width.
    if (path != m_path)
        releaseLargeDecode();
    m_hasKey = true;
    m_path = path;
    m_revision = revision;
    load();
}

void FadeInImageFile::setFit(ImageFit fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    update();
}

void FadeInImageFile::setDecodeWidth(int width)
{
    width = std::max(0, width);
    if (width == m_decodeWidth)
        return;
    m_decodeWidth = width;
    if (m_hasKey)
        load();
}

void FadeInImageFile::setDecodeToShownSize(bool on)
{
    if (on == m_toShownSize)
        return;
    m_toShownSize = on;
    if (m_hasKey && widthToDecode() != m_requestedWidth)
        load(true);
}

int FadeInImageFile::widthToDecode() const
{
    if (!m_toShownSize)
        return m_decodeWidth;
    constexpr int kStep = 160;
    const int shown = int(std::ceil(width() * devicePixelRatioF()));
    // Rounds up to a multiple of 160, at least 160. A view 300 wide at pixel ratio 1.5 needs 450
    // and gets 480, or 360 if that is the decode width. A decode width of 0 sets no upper limit
    // here.
    const int stepped = std::max(kStep, (shown + kStep - 1) / kStep * kStep);
    return m_decodeWidth > 0 ? std::min(stepped, m_decodeWidth) : stepped;
}

void FadeInImageFile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only growing decodes anew; a smaller view draws the larger picture scaled.
    if (m_toShownSize && m_hasKey && !m_path.isEmpty() && m_requestedWidth > 0
        && widthToDecode() > m_requestedWidth)
        load(true);
}

void FadeInImageFile::load(bool keepShown)
{
    const quint64 ticket = ++m_ticket;
    const QString previousPath = m_path;
    const int previousWidth = m_requestedWidth;
    m_requestedWidth = widthToDecode();
    // The old size is given back before the new one arrives. m_image shares the pixel data, so the
    // picture can still be drawn meanwhile.
    if (keepShown && previousWidth != m_requestedWidth
        && (previousWidth == 0 || previousWidth >= ImageCache::kLargeDecodeWidth))
        ImageCache::instance().release(previousPath, previousWidth);
    // With nothing on show there is nothing to keep, so the load starts clear and fades in like a
    // first one.
    keepShown = keepShown && !m_image.isNull();
    if (!keepShown) {
        m_fadeTimer.reset();
        m_image = QImage();
        m_originalSize = QSize();
        m_failed = false;
        m_opacity = 0;
        update();
    }
    if (m_path.isEmpty())
        return;
    ImageCache& cache = ImageCache::instance();
    // On a hit imageReady is emitted before load() returns, so listeners must be connected before
    // the image is set.
    if (const auto held = cache.cached(m_path, m_requestedWidth)) {
        m_image = *held;
        m_originalSize = cache.originalSize(m_path).value_or(held->size());
        m_opacity = 1;
        update();
        emit imageReady();
        return;
    }
    QPointer<FadeInImageFile> self(this);
    cache.request(m_path, m_requestedWidth, this, [self, ticket, keepShown](const QImage& image, QSize original) {
        if (!self || self->m_ticket != ticket)
            return;
        self->m_image = image;
        self->m_originalSize = original;
        self->m_failed = image.isNull();
        // The larger decode replaces the smaller without a new fade. If it fails, the null image
        // has already replaced the old one and the broken-picture box appears.
        if (keepShown && !self->m_failed) {
            self->update();
        } else if (self->m_failed) {
            self->m_opacity = 1;
            self->update();
        } else {
            self->startFade();
        }
        emit self->imageReady();
    });
}

void FadeInImageFile::startFade()
{
    m_opacity = 0;
    m_fadeStart = m_timers->now().toMSecsSinceEpoch();
    m_fadeTimer = m_timers->start(std::chrono::milliseconds(kFadeTickMs), true, [this] {
        // Progress comes from the clock, not from counting ticks, so late ticks do not lengthen
        // the fade. After 150 ms t is 0.5 and the ease-out curve gives 0.875.
        const qint64 elapsed = m_timers->now().toMSecsSinceEpoch() - m_fadeStart;
        const double t = std::clamp(double(elapsed) / kFadeMs, 0.0, 1.0);
        m_opacity = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        if (t >= 1) {
            m_opacity = 1;
            m_fadeTimer.reset();
        }
        update();
    });
    update();
}

QSize FadeInImageFile::sizeHint() const
{
    return {160, 120};
}

void FadeInImageFile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Checked before the null test, because a failed picture is null too and would otherwise leave
    // the view blank.
    if (m_failed) {
        paintBrokenImage(p, box, this);
        return;
    }
    if (m_image.isNull() || m_opacity <= 0)
        return;
    p.setOpacity(m_opacity);
    // Under cover the target rectangle is larger than the box, so the overhang is clipped.
    p.setClipRect(box);
    p.drawImage(fittedImageRect(m_image.size(), box, m_fit), m_image);
}

#include "moc_fade_in_image.cpp"
