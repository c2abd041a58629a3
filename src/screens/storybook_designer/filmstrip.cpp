/*
 * Shows one small thumbnail per scene in a horizontal band and turns a click on one into
 * jumpRequested with that scene's index. refresh() is the entry point: it matches scenes to
 * existing thumbnails by id, hands each its position, badge, title and picture file, and touches
 * the layout only when the order has changed. Each thumbnail then requests its own picture from
 * the image cache and paints a symbol until the picture arrives. The two free functions hold the
 * arithmetic for badges and scroll offsets and need no widget.
 */
#include "screens/storybook_designer/filmstrip.h"

#include "providers/book_editor/book_editor_provider.h"
#include "screens/storybook_designer/designer_context.h"
#include "theme/material_icons.h"
#include "widgets/image_cache.h"
#include "widgets/resizable_views.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace designer {

int filmstripBadge(const PagingMap& paging, const QString& sceneId, int position)
{
    // A scene without an entry at position 3 gets badge 4; with an entry the position is ignored.
    const auto it = paging.constFind(sceneId);
    return it == paging.constEnd() ? position + 1 : it->firstPage;
}

double jumpOffset(int index, int count, double maxExtent)
{
    // A single scene has nowhere to scroll, and this return also keeps the division by count - 1
    // away from zero.
    if (count <= 1 || maxExtent <= 0)
        return 0;
    // Index 2 of 5 with an extent of 800 gives 800 * 2 / 4 = 400; an index past the end stops at
    // 800.
    return std::clamp(maxExtent * index / double(count - 1), 0.0, maxExtent);
}

} // namespace designer

/// One thumbnail: the scene's picture cut to fill, or an image symbol, with
/// the page badge in its bottom right corner.
class Filmstrip::Thumb : public QWidget {
public:
    Thumb(Filmstrip* strip, QWidget* parent) : QWidget(parent), m_strip(strip)
    {
        setFixedWidth(Filmstrip::kThumbWidth);
        setCursor(Qt::PointingHandCursor);
    }
    // Called on every refresh for new and reused thumbnails alike, so it must stay cheap: the
    // picture is requested again only if the file or the revision differs from last time.
    void set(int position, int badge, const QString& title, const std::optional<QString>& file, int revision)
    {
        m_position = position;
        m_badge = badge;
        setToolTip(title.isEmpty() ? QString::number(badge) : title);
        // The revision is part of the key so that a file rewritten under the same name is loaded
        // anew: "a.png#3" and "a.png#4" differ. No file gives an empty key.
        const QString key = file ? *file + QLatin1Char('#') + QString::number(revision) : QString();
        if (key != m_key) {
            // The key is stored before the request, because the callback compares against it and
            // would drop an answer that came at once.
            m_key = key;
            m_image = QImage();
            if (file) {
                QPointer<Thumb> guard(this);
                ImageCache::instance().request(*file, Filmstrip::kDecodeWidth, this,
                                               [guard, key](const QImage& image, QSize) {
                                                   // An answer may come after the thumbnail is gone or
                                                   // has moved on to another picture; both cases are
                                                   // dropped here.
                                                   if (guard && guard->m_key == key) {
                                                       guard->m_image = image;
                                                       guard->update();
                                                   }
                                               });
            }
        }
        update();
    }
    int position() const { return m_position; }
    int badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset keeps the one pixel outline inside the widget. The same rounded
        // path serves as background, clip and outline.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(r, 6, 6);
        p.fillPath(clip, uicolor::surface(this));
        if (!m_image.isNull()) {
            p.save();
            p.setClipPath(clip);
            // Expanding makes the picture cover the whole area: 200 x 100 in an area of 40 x 60
            // becomes 120 x 60, and centring cuts 40 from each side.
            const QSizeF scaled = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            p.drawImage(target, m_image);
            // The clip is lifted before the outline is drawn, otherwise the outer half of the line
            // would be cut away.
            p.restore();
        } else {
            const QPixmap symbol = materialicons::pixmap(QStringLiteral("image"), uicolor::muted(this), 16);
            p.drawPixmap(QPointF(r.center().x() - 8, r.center().y() - 8), symbol);
        }
        p.setPen(QPen(uicolor::outlineVariant(this), 1));
        p.drawPath(clip);
        // The page badge.
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        const QString text = QString::number(m_badge);
        const QFontMetrics fm(f);
        // The badge grows with its number: 3 of padding on either side of the text, and a gap of 2
        // to the right and bottom edges.
        const QRectF badge(r.right() - fm.horizontalAdvance(text) - 8, r.bottom() - fm.height() - 2,
                           fm.horizontalAdvance(text) + 6, fm.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(badge, 4, 4);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release inside the thumbnail, so dragging off before letting go cancels the
        // jump.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit m_strip->jumpRequested(m_position);
    }

private:
    Filmstrip* m_strip;
    int m_position = 0;
    int m_badge = 0;
    QString m_key;
    QImage m_image;
};

Filmstrip::Filmstrip(DesignerContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("designerFilmstrip"));
    setFixedHeight(kBandHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The factory sets m_strip and m_layout, which refresh() relies on, so it has to have run
    // before the first refresh.
    m_area = new HorizontalScrollArea(
        [this](QWidget* context, QScrollBar* controller) -> QWidget* {
            auto* view = new QScrollArea(context);
            view->setFrameShape(QFrame::NoFrame);
            view->setWidgetResizable(true);
            m_strip = new QWidget(view);
            m_layout = new QHBoxLayout(m_strip);
            // 10 free at the bottom for the scroll bar.
            m_layout->setContentsMargins(0, 0, 0, 10);
            m_layout->setSpacing(6);
            // The stretch stays the last item and pushes the thumbnails to the left; refresh()
            // inserts in front of it.
            m_layout->addStretch(1);
            view->setWidget(m_strip);
            HorizontalScrollArea::attach(view, controller);
            return view;
        },
        this);
    outer->addWidget(m_area);
}

Filmstrip::~Filmstrip() = default;

QList<QWidget*> Filmstrip::thumbnails() const
{
    QList<QWidget*> out;
    for (Thumb* t : m_order)
        out << t;
    return out;
}

void Filmstrip::refresh(const designer::PagingMap& paging)
{
    BookEditorProvider& book = m_context.book();
    const std::vector<Scene> scenes = book.scenes();
    QHash<QString, Thumb*> keep;
    QList<Thumb*> order;
    for (int i = 0; i < int(scenes.size()); ++i) {
        const Scene& s = scenes[i];
        // Taking the thumbnail out of the old hash leaves behind exactly those whose scene no
        // longer exists.
        Thumb* t = m_thumbs.take(s.id);
        if (!t)
            t = new Thumb(this, m_strip);
        t->set(i, designer::filmstripBadge(paging, s.id, i), s.title.trimmed(), book.sceneImage(s), book.imageEpoch());
        keep.insert(s.id, t);
        order << t;
    }
    for (Thumb* gone : std::as_const(m_thumbs))
        delete gone;
    m_thumbs = keep;
    // m_order may still hold pointers to thumbnails just deleted, so it is only compared, never
    // followed. New thumbnails were created before the deletion, so none can share an address with
    // a deleted one and fake an equal order.
    if (order != m_order) {
        // Widgets already in the layout must leave it before being inserted at their new index;
        // for new ones the removal does nothing.
        for (Thumb* t : order)
            m_layout->removeWidget(t);
        for (int i = 0; i < order.size(); ++i)
            m_layout->insertWidget(i, order[i]);
        m_order = order;
    }
}

#include "moc_filmstrip.cpp"
