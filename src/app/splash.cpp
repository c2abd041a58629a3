/*
 * Paints the splash picture, shows it while the window takes its shape, and holds callbacks back
 * until a minimum time has passed. The artwork is drawn in code and kept as PNG bytes, and the
 * aspect ratio of such bytes can be read separately from showing them. SplashView emits revealed()
 * once, either when the window's proportions come close to the given ratio or when the fallback
 * timer fires. SplashMinimum runs its own clock, independent of that signal.
 */
#include "app/splash.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace {

// The design space of the artwork: fixed lengths such as the sun's radius of 62 are in these
// units, whatever size is painted.
constexpr QSize artworkSize{969, 830};
const QColor mandarine(0xE8, 0x74, 0x3B);
const QColor ink(0x2B, 0x2D, 0x42);

// Ten points, 36 degrees apart, alternate between the outer radius and 0.42 of it, which gives
// five spikes. With radius 26 the inner points lie about 10.9 from the centre.
void paintStar(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? radius : radius * 0.42;
        // Starts at -90 degrees; y grows downwards, so the first spike points up.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.fillPath(star, colour);
}

void paintPage(QPainter& p, const QRectF& area, bool left, const QColor& paper, const QColor& edge)
{
    // A page whose outer edge lifts a little, as in an open book.
    QPainterPath page;
    const double lift = area.height() * 0.06;
    // The branches mirror each other: from the spine along the top to the outer edge, down, and
    // back along the bottom. A change to one curve needs its counterpart in the other, or the
    // pages no longer match.
    if (left) {
        page.moveTo(area.right(), area.top() + lift);
        page.cubicTo(area.center().x(), area.top() - lift, area.left() + area.width() * 0.2, area.top(),
                     area.left(), area.top() + lift * 0.5);
        page.lineTo(area.left(), area.bottom());
        page.cubicTo(area.left() + area.width() * 0.2, area.bottom() - lift, area.center().x(),
                     area.bottom() - lift * 1.6, area.right(), area.bottom() - lift * 0.4);
    } else {
        page.moveTo(area.left(), area.top() + lift);
        page.cubicTo(area.center().x(), area.top() - lift, area.right() - area.width() * 0.2, area.top(),
                     area.right(), area.top() + lift * 0.5);
        page.lineTo(area.right(), area.bottom());
        page.cubicTo(area.right() - area.width() * 0.2, area.bottom() - lift, area.center().x(),
                     area.bottom() - lift * 1.6, area.left(), area.bottom() - lift * 0.4);
    }
    page.closeSubpath();
    p.fillPath(page, paper);
    p.setPen(QPen(edge, 3));
    p.drawPath(page);
}

} // namespace

QImage paintSplashArtwork(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is filled before anything is painted.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Both axes scale on their own, so a size with another ratio stretches the picture instead of
    // leaving margins.
    p.scale(size.width() / double(artworkSize.width()), size.height() / double(artworkSize.height()));
    const double w = artworkSize.width();
    const double h = artworkSize.height();

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0xFF, 0xF4, 0xE6));
    sky.setColorAt(0.65, QColor(0xFF, 0xE1, 0xC7));
    sky.setColorAt(1, QColor(0xFB, 0xC9, 0xA6));
    p.fillRect(QRectF(0, 0, w, h), sky);

    // Rolling hills behind the book.
    QPainterPath hills;
    hills.moveTo(0, h * 0.72);
    hills.cubicTo(w * 0.25, h * 0.62, w * 0.45, h * 0.78, w * 0.7, h * 0.66);
    hills.cubicTo(w * 0.85, h * 0.6, w * 0.95, h * 0.66, w, h * 0.64);
    hills.lineTo(w, h);
    hills.lineTo(0, h);
    hills.closeSubpath();
    p.fillPath(hills, QColor(0xF6, 0xB0, 0x83));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xD2, 0x6B));
    p.drawEllipse(QPointF(w * 0.8, h * 0.2), 62, 62);
    paintStar(p, QPointF(w * 0.17, h * 0.16), 26, QColor(0xFF, 0xC1, 0x4D));
    paintStar(p, QPointF(w * 0.3, h * 0.08), 14, QColor(0xFF, 0xC1, 0x4D));
    paintStar(p, QPointF(w * 0.64, h * 0.12), 18, QColor(0xFF, 0xB0, 0x5A));

    // In design units the book spans x 193.8 to 775.2 and y 249 to 547.8. Each page takes half the
    // width, so they meet at x 484.5, where the spine is drawn.
    const QRectF bookArea(w * 0.2, h * 0.3, w * 0.6, h * 0.36);
    const QColor paper(0xFF, 0xFD, 0xF8);
    const QColor edge(0xC8, 0x5A, 0x26);
    paintPage(p, QRectF(bookArea.left(), bookArea.top(), bookArea.width() / 2, bookArea.height()), true, paper, edge);
    paintPage(p, QRectF(bookArea.center().x(), bookArea.top(), bookArea.width() / 2, bookArea.height()), false, paper,
              edge);
    p.setPen(QPen(edge, 4));
    p.drawLine(QPointF(bookArea.center().x(), bookArea.top() + 18), QPointF(bookArea.center().x(), bookArea.bottom() - 14));

    // A little picture on the left page, lines of text on the right one.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8E, 0xC5, 0xE8));
    p.drawRoundedRect(QRectF(bookArea.left() + 40, bookArea.top() + 50, bookArea.width() / 2 - 80, 110), 14, 14);
    p.setBrush(QColor(0x7C, 0xB3, 0x42));
    p.drawEllipse(QRectF(bookArea.left() + 70, bookArea.top() + 120, 90, 50));
    p.setPen(QPen(QColor(0xD9, 0xC9, 0xB8), 7, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const double y = bookArea.top() + 62 + i * 30;
        // The last line is half as long, like the end of a paragraph: about 105 units instead of
        // 211.
        const double len = (i == 4) ? 0.5 : 1.0;
        p.drawLine(QPointF(bookArea.center().x() + 40, y),
                   QPointF(bookArea.center().x() + 40 + (bookArea.width() / 2 - 80) * len, y));
    }

    // The wordmark under the book.
    QFont font(QStringLiteral("Nunito"));
    font.setPixelSize(96);
    font.setWeight(QFont::Black);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QString first = QStringLiteral("Bi");
    QFont rest = font;
    rest.setWeight(QFont::ExtraBold);
    const QFontMetricsF fmRest(rest);
    const QString tail = QStringLiteral("lvaro");
    // The two parts have different weights, so each is measured with its own metrics; the sum
    // centres the whole word.
    const double total = fm.horizontalAdvance(first) + fmRest.horizontalAdvance(tail);
    const double baseline = h * 0.88;
    double x = (w - total) / 2;
    p.setPen(mandarine);
    p.drawText(QPointF(x, baseline), first);
    x += fm.horizontalAdvance(first);
    p.setFont(rest);
    p.setPen(ink);
    p.drawText(QPointF(x, baseline), tail);
    p.end();
    return image;
}

const QByteArray& splashAssetBytes()
{
    // Painted and encoded on the first call only. The painting draws text, so the application
    // object must exist by then.
    static const QByteArray bytes = [] {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        paintSplashArtwork(artworkSize).save(&buffer, "PNG");
        return out;
    }();
    return bytes;
}

double readSplashAspect(const QByteArray& encoded)
{
    QBuffer buffer;
    buffer.setData(encoded);
    if (!buffer.open(QIODevice::ReadOnly))
        return fallbackSplashAspect;
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Empty or unreadable bytes give an invalid size. The test also keeps the division below from
    // a zero height; 969 x 830 yields about 1.167.
    if (!size.isValid() || size.width() < 1 || size.height() <= 0)
        return fallbackSplashAspect;
    return double(size.width()) / double(size.height());
}

SplashView::SplashView(double aspect, QByteArray encoded, TimerSource& timers, QWidget* parent)
    : QWidget(parent)
    , m_aspect(aspect)
{
    // If decoding fails the picture stays null, which paintEvent answers with the name on a box.
    m_picture.loadFromData(encoded);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Guarantees a reveal even when the window never reaches the picture's proportions.
    m_fallback = timers.start(std::chrono::milliseconds(revealFallbackMs), false, [this] { this->reveal(); });
    // A hidden window gets no resize event, so look at its shape once the
    // window has been prepared.
    QTimer::singleShot(0, this, [this] { checkShape(); });
}

void SplashView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_picture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the whole picture and centres it: in a view of 1938 x 830 a picture of 969 x 830
        // keeps its size, with white on both sides.
        const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.drawImage(target, m_picture);
        return;
    }
    // The picture could not be decoded: the name on an orange box.
    QFont font = this->font();
    font.setPixelSize(24);
    font.setWeight(QFont::ExtraBold);
    const QFontMetrics fm(font);
    const QString name = QStringLiteral("Bilvaro");
    const QSize box(fm.horizontalAdvance(name) + 48, fm.height() + 48);
    const QRect boxRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    p.fillRect(boxRect, QColor(0xE8, 0x74, 0x3B));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(boxRect, Qt::AlignCenter, name);
}

void SplashView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    checkShape();
}

void SplashView::checkShape()
{
    // Resizes can arrive in quick succession; once a reveal is queued or done, further ones change
    // nothing.
    if (m_revealed || m_revealScheduled)
        return;
    // The top-level window's shape counts, not the view's own, which a layout may make smaller.
    const QSize s = window() ? window()->size() : size();
    if (s.width() <= 0 || s.height() <= 0 || m_aspect <= 0)
        return;
    const double ratio = double(s.width()) / double(s.height());
    // The deviation is relative to the wanted ratio. For 969 x 830, a window of 1000 x 830 is
    // about 3 % off and passes, while 1100 x 830 is about 14 % off and waits.
    if (std::abs(ratio - m_aspect) / m_aspect < 0.05) {
        m_revealScheduled = true;
        // Deferred to the event loop, so that revealed() is not emitted in the middle of a resize
        // event.
        QTimer::singleShot(0, this, [this] { reveal(); });
    }
}

void SplashView::reveal()
{
    if (m_revealed)
        return;
    // Set before the signal, so a slot that leads back here cannot emit it a second time.
    m_revealed = true;
    m_fallback.reset();
    emit revealed();
}

SplashMinimum::SplashMinimum(TimerSource& timers, int minimumMs)
    : m_timers(timers)
    , m_minimumMs(minimumMs)
{
}

// Queued callbacks are run only by the timer set up here; until this is called they keep waiting.
void SplashMinimum::start()
{
    m_startedAt = m_timers.now();
    m_done = false;
    m_timer = m_timers.start(std::chrono::milliseconds(m_minimumMs), false, [this] {
        // Set before the callbacks run, so one that calls whenElapsed() again is served at once
        // instead of being queued.
        m_done = true;
        // The queue is moved out first, so the loop does not walk a list that a callback could
        // change.
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto& callback : waiting)
            callback();
    });
}

bool SplashMinimum::elapsed() const
{
    return m_done;
}

// The callback may run inside this call or later from the timer, so callers must cope with both.
void SplashMinimum::whenElapsed(std::function<void()> callback)
{
    if (m_done) {
        callback();
        return;
    }
    m_waiting.push_back(std::move(callback));
}

#include "moc_splash.cpp"
