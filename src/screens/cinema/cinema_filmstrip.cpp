/*
 * Builds a horizontally scrolling row of self-painting thumbnail buttons, one per view, and
 * scrolls the current one to the middle. The free functions work out thumbnail width, label,
 * picture and scroll offset from plain values; the constructor uses the first three to fill the
 * row, and center() uses the last. A click only emits selected(); the highlight and the scrolling
 * follow when setCurrentIndex() is called. center() stores a start and an end offset and starts
 * the clock, whose ticks move the scroll bar and whose completion clears the end offset.
 */
#include "screens/cinema/cinema_filmstrip.h"

#include "l10n/app_localizations.h"
#include "services/cinema/animation_clock.h"
#include "theme/material_icons.h"
#include "widgets/fade_in_image.h"
#include "widgets/image_cache.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>

namespace {

constexpr int kStripThumbHeight = 60;
// The label's width inside an item: paintEvent starts the text at x = 4, and 4 + 88 + 4 fills the
// item's 96 pixels.
constexpr int kStripItemContent = 88;
constexpr int kStripLabelPx = 11;

QFont stripLabelFont(bool current)
{
    QFont font;
    font.setPixelSize(kStripLabelPx);
    font.setWeight(current ? QFont::Bold : QFont::Normal);
    return font;
}

/// One thumbnail with its label; paints itself.
class CinemaFilmstripItem : public QAbstractButton {
public:
    CinemaFilmstripItem(double thumbWidth, QString label, std::optional<QString> image, QWidget* parent)
        : QAbstractButton(parent), m_thumbWidth(thumbWidth), m_label(std::move(label))
    {
        setCursor(Qt::PointingHandCursor);
        // Measured with the bold font for either state, so an item keeps its fixed size when it
        // becomes current.
        const int labelHeight = qCeil(QFontMetricsF(stripLabelFont(true)).height());
        setFixedSize(CinemaFilmstrip::kItemWidth, kStripThumbHeight + 4 + labelHeight);
        if (image && !image->isEmpty()) {
            // Until the callback stores a picture, m_image stays null and paintEvent draws the
            // placeholder icon instead.
            ImageCache::instance().request(*image, 100, this, [this](const QImage& decoded, QSize) {
                m_image = decoded;
                update();
            });
        }
    }
    void setCurrent(bool current)
    {
        // setCurrentIndex() calls this on every item, so this check limits the repaint to the
        // items whose state really changes.
        if (current == m_current)
            return;
        m_current = current;
        update();
    }
    bool isCurrent() const { return m_current; }
    const QString& label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred across the item: a thumbnail 40 wide in the 96 wide item starts at x = 28.
        const QRectF thumb((width() - m_thumbWidth) / 2, 0, m_thumbWidth, kStripThumbHeight);
        QPainterPath rounded;
        rounded.addRoundedRect(thumb, 6, 6);
        painter.fillPath(rounded, QColor::fromRgba(0xFFFFFDF7));
        if (!m_image.isNull()) {
            // The clip path must end with the picture. Without the restore it would also cut off
            // the label, which is drawn below the thumbnail.
            painter.save();
            painter.setClipPath(rounded);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(fittedImageRect(QSizeF(m_image.size()), thumb, ImageFit::cover), m_image);
            painter.restore();
        } else {
            const QColor ink = QColor::fromRgba(0xFF3D2B1F);
            // Without the icon font a plain 14 × 12 outline takes the glyph's place; half its size
            // is subtracted from the centre to centre it.
            if (materialicons::available()) {
                painter.setFont(materialicons::font(18));
                painter.setPen(ink);
                painter.drawText(thumb, Qt::AlignCenter, QStringLiteral("menu_book"));
            } else {
                painter.setPen(QPen(ink, 1.5));
                painter.drawRect(QRectF(thumb.center() - QPointF(7, 6), QSizeF(14, 12)));
            }
        }
        const double border = m_current ? 2.5 : 1.0;
        painter.setPen(QPen(m_current ? QColor(Qt::white) : QColor(255, 255, 255, 61), border));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle is inset by half the pen's width. The 2.5
        // wide border of the current item moves in by 1.25 and stays wholly inside the thumbnail.
        painter.drawRoundedRect(thumb.adjusted(border / 2, border / 2, -border / 2, -border / 2), 6, 6);

        const QFont font = stripLabelFont(m_current);
        painter.setFont(font);
        painter.setPen(m_current ? QColor(Qt::white) : QColor(255, 255, 255, 153));
        const QRectF line(4, kStripThumbHeight + 4, kStripItemContent, height() - kStripThumbHeight - 4);
        // Elided with the same font that draws it, because the bold label of the current item can
        // need more room than the normal one.
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, kStripItemContent));
    }

private:
    double m_thumbWidth;
    QString m_label;
    QImage m_image;
    bool m_current = false;
};

} // namespace

double filmstripThumbWidth(double pageAspect)
{
    // The height times the aspect gives the width, then the limits apply: 0.5 gives 30 and is
    // raised to 40, 1.0 gives 60, and 2.0 gives 120, cut to 110 and then to 88. For wide pages the
    // item's content width is thus the limit that counts.
    return std::min(std::clamp(pageAspect * kStripThumbHeight, 40.0, 110.0), double(kStripItemContent));
}

QString filmstripLabel(const CinemaView& view, const AppLocalizations& texts)
{
    // One overload per kind of view. std::visit needs a match for each alternative, so a new kind
    // without a label here does not compile.
    struct Labeller {
        const AppLocalizations& t;
        QString operator()(const CinemaSpreadView& s) const
        {
            // The second number is counted on from the first and not read from the right page:
            // page 6 with a right page gives "6–7".
            if (s.right)
                return QString::number(s.page) + QStringLiteral("–") + QString::number(s.page + 1);
            return QString::number(s.page);
        }
        QString operator()(const CinemaCoverView&) const { return t.cinemaStripCover(); }
        QString operator()(const CinemaBackCoverView&) const { return t.cinemaStripBackCover(); }
        QString operator()(const CinemaAuthorView&) const { return t.cinemaStripAuthor(); }
        QString operator()(const CinemaImprintView&) const { return t.cinemaStripImprint(); }
    };
    return std::visit(Labeller{texts}, view);
}

std::optional<QString> filmstripImage(const CinemaView& view, const std::optional<QString>& cover,
                                      const std::optional<QString>& backCover,
                                      const std::optional<QString>& authorPhoto)
{
    if (const auto* s = std::get_if<CinemaSpreadView>(&view)) {
        // The left page's picture wins. A left page that is absent or has no picture falls through
        // to the right one, and with neither the item shows its placeholder.
        if (s->left && s->left->image)
            return s->left->image;
        if (s->right && s->right->image)
            return s->right->image;
        return std::nullopt;
    }
    if (std::holds_alternative<CinemaCoverView>(view))
        return cover;
    if (std::holds_alternative<CinemaBackCoverView>(view))
        return backCover;
    if (std::holds_alternative<CinemaAuthorView>(view))
        return authorPhoto;
    return std::nullopt;
}

double filmstripCenterTarget(int index, double viewportWidth, double maxOffset)
{
    // Half of the space left beside the item goes before it. Item 10 in a viewport of 480 gives
    // 960 - 192 = 768; item 0 gives -192, which the clamp raises to 0.
    const double target = index * double(CinemaFilmstrip::kItemWidth) - (viewportWidth - CinemaFilmstrip::kItemWidth) / 2;
    // std::clamp needs its lower bound not to exceed the upper one, so a negative maxOffset is
    // treated as 0.
    return std::clamp(target, 0.0, std::max(0.0, maxOffset));
}

CinemaFilmstrip::CinemaFilmstrip(Input input, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_input(std::move(input)), m_scrollClock(std::make_unique<AnimationClock>(kCenterTime, timers))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    // Scroll area, viewport and row stay transparent so that the dark band from paintEvent() shows
    // between the items.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Wheel events arrive at the viewport, not at this widget. eventFilter() reads m_scroll, so
    // that member has to be set before the filter is installed.
    m_scroll->viewport()->installEventFilter(this);

    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    // The items are children of the row, so the pointers in m_items own nothing.
    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);
    const AppLocalizations& t = uiTexts(this);
    const double thumbWidth = filmstripThumbWidth(m_input.pageAspect);
    for (int i = 0; i < int(m_input.views.size()); ++i) {
        const CinemaView& view = m_input.views[size_t(i)];
        auto* item = new CinemaFilmstripItem(thumbWidth, filmstripLabel(view, t),
                                       filmstripImage(view, m_input.coverImage, m_input.backCoverImage,
                                                      m_input.authorPhoto),
                                       row);
        item->setCurrent(i == m_input.currentIndex);
        // The captured i is the position both in m_input.views and in m_items, so the two must
        // keep the same order.
        connect(item, &QAbstractButton::clicked, this, [this, i] { emit selected(i); });
        layout->addWidget(item);
        m_items.push_back(item);
    }
    // The scroll area does not resize its widget here, so the row has to take its full size itself
    // before it is handed over.
    row->adjustSize();
    m_scroll->setWidget(row);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    // The row's height is the item height plus the 8 pixel margins above and below.
    setFixedHeight(row->sizeHint().height());

    connect(m_scrollClock.get(), &AnimationClock::valueChanged, this, [this](double v) {
        if (!m_scrollTo)
            return;
        const double e = cinema_easing::easeOut().valueForProgress(v);
        // Each tick is worked out from the stored start and not from the bar's present value, so
        // rounding does not add up. From 100 to 300, an eased progress of 0.5 gives 200.
        m_scroll->horizontalScrollBar()->setValue(qRound(m_scrollFrom + (*m_scrollTo - m_scrollFrom) * e));
    });
    connect(m_scrollClock.get(), &AnimationClock::completed, this, [this] { m_scrollTo.reset(); });
}

CinemaFilmstrip::~CinemaFilmstrip()
{
    // The clock is destroyed only after this body, and m_scrollTo, declared after it, goes before
    // it. Cutting the connections first keeps the clock's signals from reaching members that are
    // gone.
    m_scrollClock->disconnect(this);
}

int CinemaFilmstrip::itemCount() const
{
    return int(m_items.size());
}

QAbstractButton* CinemaFilmstrip::item(int index) const
{
    return index >= 0 && index < itemCount() ? m_items[size_t(index)] : nullptr;
}

std::optional<double> CinemaFilmstrip::centerTarget() const
{
    return m_scrollTo;
}

QSize CinemaFilmstrip::sizeHint() const
{
    // The 24 are the row's two side margins of 12. Ten items ask for 984 pixels; thirteen would
    // ask for 1272 and are held at 1200.
    return QSize(std::min(1200, itemCount() * kItemWidth + 24), height());
}

void CinemaFilmstrip::setCurrentIndex(int index)
{
    // The same index again neither repaints nor restarts the centring.
    if (index == m_input.currentIndex)
        return;
    m_input.currentIndex = index;
    // The cast relies on the constructor putting nothing but CinemaFilmstripItem objects into
    // m_items. An index outside the row leaves no item highlighted.
    for (int i = 0; i < itemCount(); ++i)
        static_cast<CinemaFilmstripItem*>(m_items[size_t(i)])->setCurrent(i == index);
    center();
}

void CinemaFilmstrip::center()
{
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const double target = filmstripCenterTarget(m_input.currentIndex, m_scroll->viewport()->width(), bar->maximum());
    // Starting from the bar's present value lets a call during a running centring carry on from
    // where the strip stands. Both ends are set before the clock starts, since its ticks read
    // them.
    m_scrollFrom = bar->value();
    m_scrollTo = target;
    m_scrollClock->forward(0.0);
}

void CinemaFilmstrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows keep the scroll position the strip had when it was hidden.
    if (m_centredOnce)
        return;
    m_centredOnce = true;
    // After the first frame, once the list has its width.
    QPointer<CinemaFilmstrip> self(this);
    // Centring reads the viewport's width and the bar's maximum. A maximum still at 0 would clamp
    // the target to 0 and leave the strip at its start.
    QMetaObject::invokeMethod(
        this, [self] {
            if (self)
                self->center();
        },
        Qt::QueuedConnection);
}

bool CinemaFilmstrip::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel turned over the strip scrolls it sideways.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        // A sideways delta takes precedence over a vertical one. A notch of -120 adds 60 pixels
        // and so moves towards later items; the bar itself keeps the value in its range.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        // Returning true ends the event here, so the scroll area does not handle the same turn as
        // well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CinemaFilmstrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 158));
}

#include "moc_cinema_filmstrip.cpp"
