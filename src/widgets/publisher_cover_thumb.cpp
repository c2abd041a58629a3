/*
 * Looks up, decodes and paints one book cover in a box whose size follows from the height alone.
 * The constructor starts a single look-up; its result arrives later on the application's event
 * loop, fills m_image, sets m_settled and asks for a repaint. Project and image name are not kept,
 * so another cover needs a new widget. The loading and geometry functions are static and can be
 * used without one.
 */
#include "widgets/publisher_cover_thumb.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

PublisherCoverThumb::PublisherCoverThumb(Resolver resolve, const QString& projectId,
                                         const std::optional<QString>& coverImageName, double height, double radius,
                                         QWidget* parent)
    : QWidget(parent), m_height(std::max(0.0, height)), m_radius(radius)
{
    setObjectName(QStringLiteral("publisherCoverThumb"));
    setFixedSize(sizeHint());
    const bool named = coverImageName && !coverImageName->trimmed().isEmpty();
    if (!named || !resolve) {
        m_settled = true;
        return;
    }
    // The widget may be deleted while the look-up runs; the pointer is then null and the result is
    // dropped.
    QPointer<PublisherCoverThumb> self(this);
    // Decoding aims at twice the box: height 40 gives a 60 × 40 box and a limit of 120 × 80
    // pixels. The qApp context brings the result to the main thread, where widgets may be touched.
    loadCover(resolve, projectId, coverImageName, (boxSize(m_height) * 2).toSize())
        .then(qApp, [self](const QImage& image) {
            // A look-up that was already done answers at once: show it on the next turn.
            QMetaObject::invokeMethod(
                qApp,
                [self, image] {
                    if (!self)
                        return;
                    self->m_settled = true;
                    self->m_image = image;
                    self->update();
                },
                Qt::QueuedConnection);
        });
}

namespace {

QImage decodePublisherThumb(const std::optional<QString>& path, QSize decodeBox)
{
    if (!path || !QFileInfo(*path).isFile())
        return {};
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The scaled size applies before the automatic rotation, so a quarter-turned picture would be
    // fitted with its sides swapped; it is decoded in full instead.
    if (size.isValid() && !decodeBox.isEmpty() && !(reader.transformation() & QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(size.scaled(decodeBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

} // namespace

QFuture<QImage> PublisherCoverThumb::loadCover(const Resolver& resolve, const QString& projectId,
                                               const std::optional<QString>& coverImageName, QSize decodeBox)
{
    if (!coverImageName || coverImageName->trimmed().isEmpty() || !resolve)
        return QtFuture::makeReadyFuture(QImage());
    QFuture<std::optional<QString>> lookUp;
    // The resolver can throw before it returns a future, which onFailed() below would not see.
    // Both kinds of failure end in a null image.
    try {
        lookUp = resolve(projectId, coverImageName);
    } catch (...) {
        return QtFuture::makeReadyFuture(QImage());
    }
    // A failed look-up leaves the box empty; nothing is reported.
    return lookUp.then([decodeBox](const std::optional<QString>& path) { return decodePublisherThumb(path, decodeBox); })
        .onFailed([] { return QImage(); });
}

QSizeF PublisherCoverThumb::boxSize(double height)
{
    return {1.5 * height, height};
}

QRectF PublisherCoverThumb::fittedRect(QSizeF image, const QRectF& box)
{
    if (image.isEmpty() || box.isEmpty())
        return {};
    const QSizeF size = image.scaled(box.size(), Qt::KeepAspectRatio);
    // In a 60 × 40 box, a 900 × 300 image becomes 60 × 20 with its top at 10.
    return {box.left(), box.top() + (box.height() - size.height()) / 2, size.width(), size.height()};
}

void PublisherCoverThumb::paintCover(QPainter& p, const QRectF& box, const QImage& image, double radius)
{
    if (image.isNull())
        return;
    const QRectF target = fittedRect(QSizeF(image.size()), box);
    if (target.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(target, radius, radius);
    p.setClipPath(clip);
    p.drawImage(target, image);
    p.restore();
}

QSize PublisherCoverThumb::sizeHint() const
{
    const QSizeF s = boxSize(m_height);
    // Widgets have whole pixels, so height 25 gives 37.5 and a width of 38; painting still uses
    // the unrounded box.
    return {int(std::lround(s.width())), int(std::lround(s.height()))};
}

void PublisherCoverThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCover(p, QRectF(QPointF(0, 0), boxSize(m_height)), m_image, m_radius);
}

#include "moc_publisher_cover_thumb.cpp"
