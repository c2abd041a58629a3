/*
 * Draws a round author badge of fixed size. The constructor tries once to load the photo, and
 * paintEvent() falls back to the initials whenever that left no picture: empty path, absent file
 * or unreadable image.
 */
#include "widgets/author_avatar.h"

#include "widgets/widget_texts.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

AuthorAvatar::AuthorAvatar(const QString& photoPath, const QString& name, int size, QWidget* parent)
    : QWidget(parent)
    , m_initials(initialsOf(name))
    , m_size(size)
{
    if (!photoPath.isEmpty() && QFile::exists(photoPath))
        m_photo.load(photoPath);
    setFixedSize(size, size);
}

QString AuthorAvatar::initialsOf(const QString& name)
{
    // Extra whitespace is collapsed first, so "one  two three" gives "OT", a single word gives one
    // letter and a blank name gives none.
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    QString out = words.first().left(1).toUpper();
    if (words.size() > 1)
        out += words.last().left(1).toUpper();
    return out;
}

void AuthorAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, m_size, m_size);
    if (!m_photo.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        // Cover the circle: the shorter side fills it.
        const QSizeF scaled = QSizeF(m_photo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // For a circle of 40 a 200 × 100 photo becomes 80 × 40 and starts at x -20, so the clip
        // trims both sides equally.
        const QRectF target((m_size - scaled.width()) / 2, (m_size - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.drawPixmap(target, m_photo, m_photo.rect());
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(uicolor::withAlpha(uicolor::primary(this), 0.22));
    p.drawEllipse(circle);
    p.setPen(uicolor::primary(this));
    QFont f = font();
    f.setBold(true);
    // Two fifths of the size, so 40 gives 16 pixels, but never below 8.
    f.setPixelSize(std::max(8, m_size * 2 / 5));
    p.setFont(f);
    p.drawText(circle, Qt::AlignCenter, m_initials);
}

#include "moc_author_avatar.cpp"
