/*
 * Small painted badges that show figures about an image file: pixel size, aspect ratio, file size
 * and print resolution. The base class takes a file, asks the image cache for its size and later
 * calls refresh(), where each badge builds its text and look and hands them to setContent() for
 * measuring and painting. Answers arrive later, so every file change draws a new ticket and
 * answers with an old one are dropped. A badge with no text has size zero and paints nothing.
 */
#include "widgets/image_info_badge.h"

#include "utils/worker_task.h"
#include "widgets/image_cache.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>
#include <numeric>

namespace {

// sizeHint() reserves this space and paintEvent() draws in it, so both have to use the same two
// values.
constexpr int kBadgeMarkSize = 12;
constexpr int kBadgeMarkGap = 3;

QString withSeparator(QString number, QChar separator)
{
    return number.replace(QLatin1Char('.'), separator);
}

QString pathOf(const std::optional<QString>& file)
{
    return file.value_or(QString());
}

} // namespace

// Reduces by the greatest common divisor: 1920 x 1080 has 120, giving "16:9". If either side stays
// above 64 the ratio is written as a decimal: 1000 x 701 does not reduce and gives "1.43:1", or
// "1,43:1" with a comma. Sizes below 1 give an empty text.
QString aspectRatioLabel(int width, int height, QChar separator)
{
    if (width < 1 || height < 1)
        return {};
    const int g = std::gcd(width, height);
    const int a = width / g;
    const int b = height / g;
    if (a > 64 || b > 64)
        return withSeparator(QString::number(double(width) / height, 'f', 2), separator) + QStringLiteral(":1");
    return QStringLiteral("%1:%2").arg(a).arg(b);
}

namespace imagebadge {

// Steps are 1024: 1000 gives "1000 B", 1536 is 1.5 and rounds to "2 KB", 2621440 gives "2.5 MB".
// Only megabytes carry a decimal, so only they need the separator.
QString formatSize(qint64 bytes, QChar separator)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const double k = double(bytes) / 1024;
    if (k >= 1024)
        return withSeparator(QString::number(k / 1024, 'f', 1), separator) + QStringLiteral(" MB");
    return QStringLiteral("%1 KB").arg(std::llround(k));
}

// The weaker axis decides, with 25.4 mm to the inch: 3000 x 2000 pixels on 254 x 203.2 mm are 300
// and 250 dpi, so the result is 250. A page side of zero or less makes the result 0 instead of
// dividing by it.
int printDpi(QSize pixels, double widthMm, double heightMm)
{
    const double dpiX = widthMm > 0 ? pixels.width() / (widthMm / 25.4) : 0;
    const double dpiY = heightMm > 0 ? pixels.height() / (heightMm / 25.4) : 0;
    return static_cast<int>(std::lround(std::min(dpiX, dpiY)));
}

QChar decimalSeparator()
{
    return QLocale().language() == QLocale::German ? QLatin1Char(',') : QLatin1Char('.');
}

} // namespace imagebadge

// ImageBadgeBase ------------------------------------------------------------

ImageBadgeBase::ImageBadgeBase(QWidget* parent)
    : QWidget(parent)
{
    setProperty("overlay", true);
    // Fixed in both directions, so a layout gives the badge exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Used for measuring and for painting alike; a different font in one of them would cut the text
// off or leave a gap.
QFont ImageBadgeBase::badgeFont() const
{
    QFont f = font();
    f = uifont::sized(f, m_look.pixelSize);
    f.setWeight(static_cast<QFont::Weight>(m_look.weight));
    return f;
}

// The revision makes a rewritten file under the same path count as new. m_hasFile lets the very
// first call through even when it passes no file, which would otherwise look unchanged.
void ImageBadgeBase::setFile(const std::optional<QString>& file, int revision)
{
    const QString path = pathOf(file);
    if (m_hasFile && path == m_path && revision == m_revision)
        return;
    m_hasFile = true;
    m_path = path;
    m_revision = revision;
    // The old size goes before anything is repainted, so the new file never appears with the
    // previous one's figures. fileChanged() must precede refresh() for the same reason: it lets a
    // subclass drop its own data first.
    m_pixels.reset();
    const quint64 ticket = ++m_ticket;
    fileChanged(ticket);
    refresh();
    if (m_path.isEmpty())
        return;
    QPointer<ImageBadgeBase> self(this);
    ImageCache::instance().requestSize(m_path, this, [self, ticket](QSize size) {
        // If file A was asked for with ticket 1 and B with ticket 2, a late answer for A finds
        // m_ticket at 2 and is ignored. An invalid size leaves the pixels unset.
        if (!self || self->m_ticket != ticket || !size.isValid())
            return;
        self->m_pixels = size;
        self->refresh();
    });
}

void ImageBadgeBase::setContent(const QString& text, const Look& look)
{
    m_text = text;
    m_look = look;
    // updateGeometry() tells a surrounding layout about the new hint; adjustSize() resizes a badge
    // that is placed without one.
    updateGeometry();
    adjustSize();
    update();
}

QSize ImageBadgeBase::sizeHint() const
{
    if (m_text.isEmpty())
        return {0, 0};
    const QFontMetrics fm(badgeFont());
    // A 40 pixel text with padX 6 and a mark needs 40 + 12 + 15 = 67 pixels.
    int w = fm.horizontalAdvance(m_text) + 2 * m_look.padX;
    if (m_look.mark != Mark::none)
        w += kBadgeMarkSize + kBadgeMarkGap;
    const int h = std::max(fm.height(), m_look.mark != Mark::none ? kBadgeMarkSize : 0) + 2 * m_look.padY;
    return {w, h};
}

void ImageBadgeBase::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // A transparent background is skipped, leaving plain text.
    if (m_look.background.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.background);
        p.drawRoundedRect(box, m_look.radius, m_look.radius);
    }
    double x = m_look.padX;
    if (m_look.mark != Mark::none) {
        const QRectF mark(x, (box.height() - kBadgeMarkSize) / 2.0, kBadgeMarkSize, kBadgeMarkSize);
        QPen pen(m_look.foreground, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (m_look.mark == Mark::check) {
            // The inset of 0.8 is half the 1.6 pen width, which keeps the stroke inside the mark's
            // square.
            p.drawEllipse(mark.adjusted(0.8, 0.8, -0.8, -0.8));
            QPainterPath tick;
            tick.moveTo(mark.left() + 3.3, mark.center().y() + 0.2);
            tick.lineTo(mark.left() + 5.3, mark.center().y() + 2.2);
            tick.lineTo(mark.right() - 3.0, mark.center().y() - 2.2);
            p.drawPath(tick);
        } else {
            QPainterPath triangle;
            triangle.moveTo(mark.center().x(), mark.top() + 1);
            triangle.lineTo(mark.right() - 0.5, mark.bottom() - 1);
            triangle.lineTo(mark.left() + 0.5, mark.bottom() - 1);
            triangle.closeSubpath();
            p.drawPath(triangle);
            p.drawLine(QPointF(mark.center().x(), mark.top() + 4.5), QPointF(mark.center().x(), mark.bottom() - 4.5));
            // The round pen cap turns this single point into the dot of the exclamation mark.
            p.drawPoint(QPointF(mark.center().x(), mark.bottom() - 2.7));
        }
        x += kBadgeMarkSize + kBadgeMarkGap;
    }
    p.setPen(m_look.foreground);
    p.setFont(badgeFont());
    p.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

// ScenePrintDpiBadge ----------------------------------------------------------

ScenePrintDpiBadge::ScenePrintDpiBadge(QWidget* parent)
    : ImageBadgeBase(parent)
{
}

void ScenePrintDpiBadge::setPageSize(double widthMm, double heightMm)
{
    m_widthMm = widthMm;
    m_heightMm = heightMm;
    refresh();
}

void ScenePrintDpiBadge::setCompact(bool compact)
{
    m_compact = compact;
    refresh();
}

// None until the pixel size is known. Zero is a real result, for a page side that is not positive,
// and shows as a warning.
std::optional<int> ScenePrintDpiBadge::dpi() const
{
    if (!pixelSize())
        return std::nullopt;
    return imagebadge::printDpi(*pixelSize(), m_widthMm, m_heightMm);
}

void ScenePrintDpiBadge::refresh()
{
    const std::optional<int> value = dpi();
    if (!value) {
        setContent({}, {});
        return;
    }
    Look look;
    // 300 already gets the check mark, 299 the warning.
    const bool ok = *value >= 300;
    if (ok) {
        look.background = QColor(0xFF43A047);
        look.foreground = Qt::white;
        look.mark = Mark::check;
    } else {
        // The theme's error container: its error colour, lightened; the text darker.
        const QColor error = uicolor::error(this);
        // Mixes 15 percent of the error colour with 85 percent white: a channel of 0 becomes 0.85,
        // a full one stays 1.
        look.background = QColor::fromRgbF(0.85 + 0.15 * error.redF(), 0.85 + 0.15 * error.greenF(),
                                           0.85 + 0.15 * error.blueF());
        look.foreground = error.darker(160);
        look.mark = Mark::warning;
    }
    look.radius = 6;
    look.padX = 6;
    look.padY = 2;
    look.pixelSize = 11;
    look.weight = 700;
    setContent(m_compact ? QString::number(*value) : QStringLiteral("%1 dpi").arg(*value), look);
}

// ImageInfoBadge ------------------------------------------------------------

ImageInfoBadge::ImageInfoBadge(QWidget* parent)
    : ImageBadgeBase(parent)
{
    // Laid over pictures: clicks reach the picture below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Called by setFile() with the fresh ticket. The file system is asked on a worker, which gets its
// own copy of the path and never touches the badge; the answer is handled in the application's
// thread. A missing file or a directory yields -1, and the size is then left out.
void ImageInfoBadge::fileChanged(quint64 ticket)
{
    m_bytes.reset();
    if (path().isEmpty())
        return;
    QPointer<ImageInfoBadge> self(this);
    // The application as context: a badge gone before the read ends would trip Qt 6.4.
    runWorkerTask([path = path()]() -> qint64 {
        const QFileInfo info(path);
        return info.exists() && info.isFile() ? info.size() : -1;
    }).then(QCoreApplication::instance(), [self, ticket](qint64 bytes) {
        if (!self || !self->isCurrent(ticket) || bytes < 0)
            return;
        self->m_bytes = bytes;
        self->refresh();
    });
}

void ImageInfoBadge::setPageSize(std::optional<double> widthMm, std::optional<double> heightMm)
{
    m_widthMm = widthMm;
    m_heightMm = heightMm;
    refresh();
}

// Runs again as each answer arrives, so the text grows from whatever is known, up to "1920 × 1080
// · 16:9 · 300 dpi · 2.5 MB". The dpi part needs both page sides.
void ImageInfoBadge::refresh()
{
    const QChar separator = imagebadge::decimalSeparator();
    QStringList parts;
    if (pixelSize()) {
        parts << QStringLiteral("%1 × %2").arg(pixelSize()->width()).arg(pixelSize()->height());
        parts << aspectRatioLabel(pixelSize()->width(), pixelSize()->height(), separator);
        if (m_widthMm && m_heightMm)
            parts << QStringLiteral("%1 dpi").arg(imagebadge::printDpi(*pixelSize(), *m_widthMm, *m_heightMm));
    }
    if (m_bytes)
        parts << imagebadge::formatSize(*m_bytes, separator);
    // An empty part, such as the ratio of an unusable size, would leave two separators in a row.
    parts.removeAll(QString());
    Look look;
    look.background = QColor(0, 0, 0, 138);
    look.foreground = Qt::white;
    look.radius = 8;
    look.padX = 10;
    look.padY = 4;
    look.pixelSize = 12;
    look.weight = 500;
    setContent(parts.join(QStringLiteral(" · ")), look);
    // Sent after setContent(), so a listener that repositions the badge already sees its new size.
    emit contentChanged();
}

// ImageResolutionText -------------------------------------------------------

ImageResolutionText::ImageResolutionText(QWidget* parent)
    : ImageBadgeBase(parent)
{
}

// Takes its size from the widget's own font, at 0.9 of it, and has neither padding nor background,
// so it sits like a line of ordinary text.
void ImageResolutionText::refresh()
{
    if (!pixelSize()) {
        setContent({}, {});
        return;
    }
    Look look;
    look.background = Qt::transparent;
    look.foreground = uicolor::muted(this);
    look.padX = 0;
    look.padY = 0;
    look.pixelSize = uifont::pixelSize(font()) * 0.9;
    look.weight = 400;
    setContent(QStringLiteral("%1 × %2").arg(pixelSize()->width()).arg(pixelSize()->height()), look);
}

#include "moc_image_info_badge.cpp"
