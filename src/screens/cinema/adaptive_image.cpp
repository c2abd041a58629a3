/*
 * Draws a page's picture over a background that fades to the picture's average colour.
 * AdaptiveImage hands its file to a child PageImageView, which asks the image cache for the
 * decoded picture and paints it, or a placeholder until then. Separately, AdaptiveImage looks the
 * colour up in a process-wide cache or has a worker compute it, then starts a fade whose clock
 * repaints the widget. Both paths are asynchronous, so each one discards answers that belong to a
 * file replaced in the meantime.
 */
#include "screens/cinema/adaptive_image.h"

#include "screens/cinema/book_page_text.h"
#include "services/cinema/animation_clock.h"
#include "utils/worker_task.h"
#include "widgets/image_cache.h"
#include "widgets/scene_page_preview.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace cinema_image {

void paintPlaceholder(QPainter& painter, const QRectF& area, double iconSize)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFFF3E4D6));
    gradient.setColorAt(1, QColor::fromRgba(0xFFE9D6C4));
    painter.fillRect(area, gradient);
    scenepage::paintImageSymbol(painter, area, iconSize);
}

// Touches no widget or shared state, so it can run on a worker. The scaling ignores the aspect
// ratio, which does not matter for an average.
std::optional<QColor> averageColor(const QString& path)
{
    QImageReader reader(path);
    // Qt's own allocation limit stays in force: only the 24 × 24 result is wanted.
    reader.setScaledSize(QSize(24, 24));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // This format stores bytes as R, G, B, A on every platform and does not premultiply colour by
    // alpha, so the offsets below hold and translucent pixels are not darkened.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar* px = row + 4 * x;
            if (px[3] < 8)
                continue;
            r += px[0];
            g += px[1];
            b += px[2];
            ++n;
        }
    }
    if (n == 0)
        return QColor::fromRgba(cinema_page::kPaper);
    const auto avg = [n](qint64 sum) { return int(std::lround(double(sum) / double(n))); };
    return QColor(avg(r), avg(g), avg(b));
}

AverageColorCache& AverageColorCache::instance()
{
    static AverageColorCache cache;
    return cache;
}

// Reads the file's details from disk at each lookup and store. Entries for an earlier state of a
// file are no longer found, but stay in the table until clear().
QString AverageColorCache::keyOf(const QString& path)
{
    const QFileInfo info(path);
    return path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
           + QString::number(info.lastModified().toMSecsSinceEpoch());
}

std::optional<QColor> AverageColorCache::lookup(const QString& path) const
{
    const auto it = m_colors.constFind(keyOf(path));
    if (it == m_colors.constEnd())
        return std::nullopt;
    return *it;
}

// The table has no lock; AdaptiveImage reads and writes it on the widget's thread, not in the
// worker.
void AverageColorCache::store(const QString& path, const QColor& color) { m_colors.insert(keyOf(path), color); }

void AverageColorCache::clear() { m_colors.clear(); }

} // namespace cinema_image

// ---------------------------------------------------------------------------

PageImageView::PageImageView(std::optional<QString> file, int decodeWidth, Fit fit, QWidget* parent)
    : QWidget(parent), m_decodeWidth(decodeWidth), m_fit(fit)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFile(std::move(file));
}

void PageImageView::setFile(std::optional<QString> file, int revision)
{
    // A new view has no file and revision 0, so the serial check lets the constructor's first call
    // through even when it passes no file. Afterwards, a changed revision reloads the same path.
    if (m_serial > 0 && file == m_file && revision == m_revision)
        return;
    m_file = std::move(file);
    m_revision = revision;
    m_image = QImage();
    m_failed = false;
    request();
    update();
}

void PageImageView::request()
{
    // Raised even when there is no file, so an answer still on its way is dropped. If file A is
    // requested as 1 and B as 2, A's late answer carries 1 and is ignored.
    const quint64 serial = ++m_serial;
    if (!m_file) {
        m_failed = true;
        return;
    }
    QPointer<PageImageView> self(this);
    ImageCache::instance().request(*m_file, m_decodeWidth, this, [self, serial](const QImage& image, QSize) {
        if (!self || self->m_serial != serial)
            return;
        self->m_image = image;
        self->m_failed = image.isNull();
        self->update();
        // Sent last, so that receivers already see the new image and failed state.
        emit self->loaded(!image.isNull());
    });
}

void PageImageView::setUnitScale(double scale)
{
    if (scale > 0 && scale != m_unit) {
        m_unit = scale;
        update();
    }
}

void PageImageView::setKen(AnimationClock* driver, int motionIndex)
{
    // Only the old driver's link to this view is cut; the clock itself belongs to someone else. If
    // it is destroyed, m_ken turns null and the picture is painted still.
    if (m_ken)
        disconnect(m_ken, nullptr, this, nullptr);
    m_ken = driver;
    m_motionIndex = motionIndex;
    if (driver)
        connect(driver, &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));
    update();
}

QRectF PageImageView::imageRect() const
{
    const double inset = m_inset * m_unit;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_image.isNull() || box.isEmpty())
        return box;
    QSizeF size = m_image.size();
    // For a 400 × 400 picture in a 1000 × 500 box, contain gives 500 × 500 at x = 250, while cover
    // gives 1000 × 1000 starting 250 above the box, with the overflow clipped in paintEvent().
    size.scale(box.size(), m_fit == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    double x = box.center().x() - size.width() / 2;
    double y = box.center().y() - size.height() / 2;
    if (m_fit == Fit::contain) {
        if (m_alignment & Qt::AlignLeft)
            x = box.left();
        else if (m_alignment & Qt::AlignRight)
            x = box.right() - size.width();
        if (m_alignment & Qt::AlignTop)
            y = box.top();
        else if (m_alignment & Qt::AlignBottom)
            y = box.bottom() - size.height();
    }
    return QRectF(QPointF(x, y), size);
}

void PageImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double inset = m_inset * m_unit;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (box.isEmpty())
        return;
    // Covers loading, no file and a failed decode alike; the placeholder does not take part in the
    // Ken Burns motion.
    if (m_image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius * m_unit, m_radius * m_unit);
        painter.setClipPath(clip);
        cinema_image::paintPlaceholder(painter, box, 56 * m_unit);
        return;
    }
    const QRectF target = imageRect();
    // This clip is set before the motion transform, so it stays fixed while the picture moves
    // beneath it. A fitted picture is held only by the widget's edges and may drift into the
    // inset.
    if (m_fit == Fit::cover) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius * m_unit, m_radius * m_unit);
        painter.setClipPath(clip);
    } else {
        painter.setClipRect(rect());
    }
    if (m_ken) {
        const page_text::KenPose pose = page_text::kenPose(m_motionIndex, m_ken->value());
        const QPointF c = target.center();
        // Moving the centre to the origin and back makes the picture scale about its own centre
        // instead of the widget's corner.
        painter.translate(c + pose.shift * m_unit);
        painter.scale(pose.scale, pose.scale);
        painter.translate(-c);
    }
    // Set after the transform, so the rounded corners travel with the picture; intersecting keeps
    // the widget's bounds in force.
    if (m_fit == Fit::contain && m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius * m_unit, m_radius * m_unit);
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.drawImage(target, m_image);
}

// ---------------------------------------------------------------------------

AdaptiveImage::AdaptiveImage(std::optional<QString> file, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_timers(timers),
      m_image(new PageImageView(std::nullopt, cinema_image::kPageWidth, PageImageView::Fit::contain, this)),
      m_fade(std::make_unique<AnimationClock>(std::chrono::milliseconds(kFadeMs), timers)),
      m_from(QColor::fromRgba(cinema_page::kPaper))
{
    m_image->setInset(14);
    connect(m_fade.get(), &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));
    setFile(std::move(file));
}

// Defined here because the header only forward-declares AnimationClock, and the unique_ptr needs
// the full type to delete it.
AdaptiveImage::~AdaptiveImage() = default;

void AdaptiveImage::setFile(std::optional<QString> file)
{
    // Must be worked out before the view gets the new file, as it compares against the old state.
    const bool changed = file != m_file || !m_image->file();
    m_file = std::move(file);
    m_image->setFile(m_file);
    if (changed)
        resolve();
}

void AdaptiveImage::setUnitScale(double scale) { m_image->setUnitScale(scale); }

void AdaptiveImage::setKen(AnimationClock* driver, int motionIndex) { m_image->setKen(driver, motionIndex); }

void AdaptiveImage::resolve()
{
    // Disconnecting keeps an outdated result from arriving; the worker itself is not stopped.
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    // Without a file the background keeps the colours it had.
    if (!m_file)
        return;
    const QString path = *m_file;
    if (const std::optional<QColor> known = cinema_image::AverageColorCache::instance().lookup(path)) {
        apply(*known);
        return;
    }
    m_watcher = new QFutureWatcher<std::optional<QColor>>(this);
    connect(m_watcher, &QFutureWatcher<std::optional<QColor>>::finished, this, [this, path] {
        const std::optional<QColor> color = m_watcher->result();
        m_watcher->deleteLater();
        m_watcher = nullptr;
        // A failure leaves the background as it is.
        if (!color)
            return;
        cinema_image::AverageColorCache::instance().store(path, *color);
        if (m_file == path)
            apply(*color);
    });
    // Set after connecting, so that a task finishing at once is still noticed.
    m_watcher->setFuture(runWorkerTask([path] { return cinema_image::averageColor(path); }));
}

void AdaptiveImage::apply(const QColor& color)
{
    // background() depends on the target and the clock, so it must be read before both change. A
    // fade from 200 to 100 interrupted halfway then goes on from 150 without a jump.
    m_from = background();
    m_target = color;
    m_fade->setValue(0);
    m_fade->forward();
    update();
}

QColor AdaptiveImage::background() const
{
    if (!m_target)
        return m_from;
    const double t = m_fade->value();
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(m_from.red(), m_target->red()), mix(m_from.green(), m_target->green()),
                  mix(m_from.blue(), m_target->blue()));
}

// The view spans the whole widget but fills no background of its own, so the colour painted below
// shows around the picture.
void AdaptiveImage::resizeEvent(QResizeEvent*) { m_image->setGeometry(rect()); }

void AdaptiveImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background());
}

#include "moc_adaptive_image.cpp"
