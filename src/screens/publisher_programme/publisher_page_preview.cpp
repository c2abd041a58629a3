/*
 * Draws the publisher programme page as a scaled preview. The setters store books, page size,
 * background, look and cover resolver; books, look and resolver also start loadCovers(), since
 * each can supply what was still lacking for a load. Covers arrive later through future watchers,
 * land in m_covers and cause a repaint. paintPage() takes its geometry from layoutFor() and draws
 * in points, with the painter scaled to pixels.
 */
#include "screens/publisher_programme/publisher_page_preview.h"

#include "l10n/app_localizations.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// The page is laid out in PDF points, one painter unit each: a font of
// `points` points is that many units tall.
QFont pointFont(const QFont& base, double points, int weight)
{
    QFont font = uifont::sized(base, points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

/// Height of `text` wrapped to `width` in `font`, in the painter's units.
double textHeight(QPainter& painter, const QFont& font, const QString& text, double width)
{
    // The font stays set on the painter, and the callers rely on that: they draw the measured text
    // right afterwards without setting it again.
    painter.setFont(font);
    // The height of 1e6 stands for no limit, so only the width decides where the text wraps.
    return painter.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

} // namespace

PublisherPagePreview::PublisherPagePreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("publisherPagePreview"));
    // At 120 pixels, the 20 pixel borders of the layout still leave 80, so the page scale stays
    // above zero in paintEvent().
    setMinimumSize(120, 120);
}

void PublisherPagePreview::setBooks(const std::vector<Project>& books)
{
    m_entries = buildPublisherCatalogue(QList<Project>(books.begin(), books.end()));
    loadCovers();
    update();
}

void PublisherPagePreview::setPage(double aspect, double pageWidthPoints)
{
    // The layout divides by both values, so zero or negative input is replaced by a square page
    // and by 595 points.
    m_aspect = aspect > 0 ? aspect : 1;
    m_pageWidth = pageWidthPoints > 0 ? pageWidthPoints : 595;
    update();
}

void PublisherPagePreview::setBackground(const std::optional<QString>& path)
{
    // An equal path returns early, which spares reading the picture from disk again.
    if (path == m_backgroundPath)
        return;
    m_backgroundPath = path;
    // A file that cannot be read gives a null image, and the page is then painted plain white as
    // if no background were set.
    m_background = path ? QImage(*path) : QImage();
    update();
}

void PublisherPagePreview::setLook(const Look& look)
{
    m_look = look;
    // Covers may just have been switched on, and none are loaded while they are off.
    loadCovers();
    update();
}

void PublisherPagePreview::setCoverResolver(PublisherCoverThumb::Resolver resolve)
{
    m_resolve = std::move(resolve);
    loadCovers();
}

QString PublisherPagePreview::heading() const
{
    const QString own = m_look.heading.trimmed();
    return own.isEmpty() ? uiTexts(this).pubProgDefaultHeading() : own;
}

programme::PreviewLayout PublisherPagePreview::layoutFor(QSizeF available) const
{
    return programme::previewLayout(int(m_entries.size()), m_aspect, m_pageWidth, available);
}

void PublisherPagePreview::loadCovers()
{
    if (!m_look.showCovers || !m_resolve)
        return;
    for (const PublisherEntry& e : m_entries) {
        if (!e.coverImageFile || m_covers.contains(e.projectId))
            continue;
        // The empty image marks the id as requested, so another call during the load does not
        // start a second one.
        m_covers.insert(e.projectId, QImage());
        auto* watcher = new QFutureWatcher<QImage>(this);
        const QString id = e.projectId;
        // Connected before setFuture(), so that a future which has already finished is noticed
        // too. The watcher is a child of this widget and goes away with it.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, id] {
            // A cancelled or failed load has no result to read; the empty image then stays in
            // place.
            if (watcher->future().resultCount() > 0)
                m_covers.insert(id, watcher->future().result());
            // Deleted later, because the watcher is still sending its signal here.
            watcher->deleteLater();
            update();
        });
        watcher->setFuture(PublisherCoverThumb::loadCover(m_resolve, id, e.coverImageFile, QSize(300, 200)));
    }
}

void PublisherPagePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPage(painter, size());
}

void PublisherPagePreview::paintPage(QPainter& painter, QSizeF size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), uicolor::withAlpha(uicolor::outlineVariant(this), 0.35));
    if (m_entries.isEmpty()) {
        painter.setPen(uicolor::muted(this));
        painter.drawText(QRectF(QPointF(20, 20), size - QSizeF(40, 40)), Qt::AlignCenter | Qt::TextWordWrap,
                         uiTexts(this).pubProgNothingListed());
        return;
    }
    const programme::PreviewLayout layout = layoutFor(size);
    painter.save();
    painter.translate(layout.box.topLeft());
    // From here on one unit is one point. A 595 point page in a box 238 pixels wide gives a scale
    // of 0.4.
    painter.scale(layout.pageScale, layout.pageScale);
    const QRectF page(QPointF(0, 0), layout.page);
    // A slight shadow, then the white page; everything below is clipped to it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    // Dividing by the scale keeps the shadow 2 pixels low on screen: at scale 0.5 it is moved by 4
    // points.
    painter.drawRoundedRect(page.translated(0, 2 / layout.pageScale), 6, 6);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(page, 6, 6);
    QPainterPath clip;
    clip.addRoundedRect(page, 6, 6);
    // Set after the shadow, which reaches beyond the page and would be cut off.
    painter.setClipPath(clip);

    const double margin = programme::kPageMarginPt;
    QRectF text = page.adjusted(margin, margin, -margin, -margin);
    if (!m_background.isNull()) {
        // Cover-fit: fill the page, cut at the edges.
        const QSizeF image = m_background.size();
        // The larger ratio wins. A 1000 x 1000 picture on a 600 x 800 page has ratios 0.6 and 0.8,
        // so it is drawn 800 x 800 and loses 100 on the left and right.
        const double fit = std::max(page.width() / image.width(), page.height() / image.height());
        const QSizeF drawn = image * fit;
        painter.drawImage(QRectF(QPointF((page.width() - drawn.width()) / 2, (page.height() - drawn.height()) / 2), drawn),
                          m_background);
        // A mostly opaque white panel keeps the text readable over the picture; the text then
        // moves 18 points further in.
        painter.setBrush(QColor(255, 255, 255, int(0.82 * 255 + 0.5)));
        painter.drawRoundedRect(text, 10, 10);
        text = text.adjusted(18, 18, -18, -18);
    }

    // The constants hold red, green and blue only, so the top byte is set to full opacity.
    const QColor body(QRgb(0xFF000000 | kTextRgb));
    const QColor muted(QRgb(0xFF000000 | kAuthorRgb));
    const QFont base = font();
    const double s = layout.scale;
    double y = text.top();
    // The page shapes were drawn with no pen, which would leave the heading invisible.
    painter.setPen(body);
    const QFont headingFont = pointFont(base, 16, 800);
    const double headingHeight = textHeight(painter, headingFont, heading(), text.width());
    painter.drawText(QRectF(text.left(), y, text.width(), headingHeight), Qt::TextWordWrap, heading());
    y += headingHeight + 20;

    // A text width of 510 points gives two columns of 241 with the 28 point gap between them.
    const double columnWidth =
        layout.columns == 2 ? (text.width() - programme::kColumnGapPt) / 2 : text.width();
    const double top = y;
    for (int i = 0; i < m_entries.size(); ++i) {
        const bool right = layout.columns == 2 && i >= layout.leftCount;
        // The first entry of the right column starts again just below the heading, level with the
        // left one.
        if (layout.columns == 2 && i == layout.leftCount)
            y = top;
        double x = text.left() + (right ? columnWidth + programme::kColumnGapPt : 0);
        double width = columnWidth;
        const PublisherEntry& e = m_entries[i];
        const double entryTop = y;
        if (m_look.showCovers) {
            const QSizeF box = PublisherCoverThumb::boxSize(45 * s);
            PublisherCoverThumb::paintCover(painter, QRectF(QPointF(x, y), box), m_covers.value(e.projectId), 4);
            // The text gives up as much width as it moves right, so its right edge stays at the
            // column's edge.
            x += box.width() + 8 * s;
            width -= box.width() + 8 * s;
        }
        // Draws one wrapped text and moves `y` below it. Empty text takes no space, so a missing
        // author leaves no gap.
        auto line = [&](const QString& value, double points, int weight, const QColor& color) {
            if (value.isEmpty())
                return;
            const QFont f = pointFont(base, points, weight);
            const double h = textHeight(painter, f, value, width);
            painter.setPen(color);
            painter.drawText(QRectF(x, y, width, h), Qt::TextWordWrap, value);
            y += h;
        };
        line(e.author, 9 * s, 400, muted);
        line(e.title, 12 * s, 700, body);
        QStringList meta;
        if (!e.formatLabel.isEmpty())
            meta << e.formatLabel;
        if (!e.year.isEmpty())
            meta << e.year;
        // With both parts they are joined by a comma, with one it stands alone, and with neither
        // the line is skipped.
        line(meta.join(QStringLiteral(", ")), 9 * s, 400, muted);
        // Text shorter than the cover must not pull the next entry up into it; at scale 1.6 an
        // entry with a cover takes at least 72 points.
        if (m_look.showCovers)
            y = std::max(y, entryTop + 45 * s);
        y += 16 * s;
    }
    painter.restore();
}

#include "moc_publisher_page_preview.cpp"
