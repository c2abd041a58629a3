/*
 * Plays a one-time reveal of a second picture over a first. The constructor requests both pictures
 * and starts the clock; clock steps and arriving pictures just ask for a repaint. paintEvent then
 * derives the strip width and the divider from the clock value through wipe(), so no separate
 * animation state has to be kept in step.
 */
#include "screens/cinema/before_after_image.h"

#include "screens/cinema/adaptive_image.h"
#include "services/cinema/animation_clock.h"
#include "utils/image_blur.h"
#include "widgets/image_cache.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

double beforeAfterWipe(double t)
{
    // The wipe fills the last 4/9 of the clock. At t = 7/9 the easing gets (2/9) / (4/9) = 0.5;
    // the clamp absorbs rounding past 1.
    const double hold = 5.0 / 9.0;
    if (t < hold)
        return 0;
    return cinema_easing::easeInOut().valueForProgress(std::clamp((t - hold) / (4.0 / 9.0), 0.0, 1.0));
}

BeforeAfterImage::BeforeAfterImage(const QString& first, const QString& second, ImageFit fit, TimerSource& timers,
                                   QWidget* parent)
    : QWidget(parent)
    , m_firstPath(first)
    , m_secondPath(second)
    , m_fit(fit)
    , m_clock(std::make_unique<AnimationClock>(kDuration, timers))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_clock.get(), &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));
    auto load = [this](const QString& path, QImage& into, bool& failed) {
        if (path.isEmpty()) {
            failed = true;
            return;
        }
        // The cache decodes at the given width (QImageReader::setScaledSize), so a huge file stays small.
        ImageCache::instance().request(path, kDecodeWidth, this, [this, &into, &failed](const QImage& image, QSize) {
            into = image;
            failed = image.isNull();
            update();
        });
    };
    load(m_firstPath, m_first, m_firstFailed);
    load(m_secondPath, m_second, m_secondFailed);
    m_clock->forward(0.0);
}

BeforeAfterImage::~BeforeAfterImage()
{
    // m_clock is destroyed after this body, so the link to update() is cut first.
    m_clock->disconnect(this);
}

double BeforeAfterImage::wipe() const
{
    return beforeAfterWipe(m_clock->value());
}

bool BeforeAfterImage::dividerShown() const
{
    const double p = wipe();
    return p > 0 && p < 1;
}

double BeforeAfterImage::revealWidth() const
{
    return wipe() * width();
}

void BeforeAfterImage::paintPicture(QPainter& painter, const QImage& image, bool failed)
{
    const QRectF box(rect());
    painter.fillRect(box, Qt::white);
    if (failed) {
        cinema_image::paintPlaceholder(painter, box);
        return;
    }
    // Null without the failed flag means still loading: the box stays white, without a
    // placeholder.
    if (image.isNull())
        return;
    painter.save();
    // Intersecting keeps the reveal strip that paintEvent has set; replacing the clip would show
    // the whole second picture at once.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedImageRect(QSizeF(image.size()), box, m_fit), image);
    painter.restore();
}

void BeforeAfterImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    paintPicture(painter, m_first, m_firstFailed);
    const double reveal = revealWidth();
    if (reveal > 0) {
        painter.save();
        painter.setClipRect(QRectF(0, 0, reveal, height()));
        paintPicture(painter, m_second, m_secondFailed);
        painter.restore();
    }
    if (!dividerShown())
        return;
    // The glow: the bar grown by its spread of 2, blurred (radius 16), made once per height.
    const double sigma = 16 * 0.57735 + 0.5;
    // Sigma is about 9.74, so pad is 30 and the glow image is 8 + 60 = 68 pixels wide.
    const int pad = qCeil(3 * sigma);
    if (m_glow.isNull() || m_glowHeight != height()) {
        QImage glow(8 + 2 * pad, height() + 4 + 2 * pad, QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        QPainter g(&glow);
        QColor neon = QColor::fromRgb(0x39FF14);
        neon.setAlphaF(0.9f);
        g.fillRect(QRectF(pad, pad, 8, height() + 4), neon);
        g.end();
        m_glow = blurredImage(glow, sigma);
        m_glowHeight = height();
    }
    // The bar is centred on the edge: a reveal of 100 puts it at 98 to 102, and the glow's 8-pixel
    // core at 96 to 104.
    const double left = reveal - 2;
    painter.drawImage(QPointF(left - 2 - pad, -2 - pad), m_glow);
    painter.fillRect(QRectF(left, 0, 4, height()), QColor::fromRgba(0xFF66FF66));
}

#include "moc_before_after_image.cpp"
