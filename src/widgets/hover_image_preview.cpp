/*
 * Shows a larger view of a wrapped thumbnail as a card in the window's hover layer. Setting a file
 * asks the image cache for its pixel size, and the answer, once stored, decides whether a card is
 * worth showing and how tall it becomes. Enter events build the card from the state of that
 * moment, so later changes to file, caption texts or width appear on the next hover. Leaving,
 * hiding or destroying the wrapper deletes the card. The geometry lives in free functions that
 * work on plain sizes and rectangles.
 */
#include "widgets/hover_image_preview.h"

#include "widgets/fade_in_image.h"
#include "widgets/hover_overlay.h"
#include "widgets/image_cache.h"
#include "widgets/image_info_badge.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace hoverpreview {

// Leaves a gap of 8 on either side. With a thumbnail at top 300, 100 high, an entry 200 high
// starts at 92 when above and at 408 when below.
int Placement::topFor(const QRect& thumb, int height) const
{
    return above ? thumb.top() - 8 - height : thumb.top() + thumb.height() + 8;
}

Placement place(QSize overlay, const QRect& thumb, int previewWidth)
{
    const int W = overlay.width();
    const int H = overlay.height();
    const int w = previewWidth;
    Placement out;
    const double centre = thumb.left() + thumb.width() / 2.0;
    // The inner maximum keeps the upper bound from dropping under 8, because std::clamp needs
    // ordered bounds. In an overlay 1000 wide, a preview of 320 centred on 940 would start at 780
    // and is pulled back to 672; in an overlay only 300 wide it starts at 8.
    out.left = static_cast<int>(std::lround(std::clamp(centre - w / 2.0, 8.0, std::max(double(W - w - 8), 8.0))));
    const int wanted = static_cast<int>(std::lround(1.3 * w));
    // The 16 is the gap of 8 to the thumbnail plus the margin of 8 at the overlay's edge.
    const int roomAbove = thumb.top() - 16;
    const int roomBelow = H - (thumb.top() + thumb.height()) - 16;
    // Example: width 320 wants 416. In an overlay 800 high with a thumbnail at top 300, 100 high,
    // there is room for 284 above and 384 below; neither is enough, so the larger side wins and
    // the limit is 384.
    if (wanted <= roomAbove) {
        out.above = true;
        out.heightLimit = wanted;
    } else if (wanted <= roomBelow) {
        out.above = false;
        out.heightLimit = wanted;
    } else if (roomAbove >= roomBelow) {
        out.above = true;
        out.heightLimit = std::max(roomAbove, 80);
    } else {
        out.above = false;
        out.heightLimit = std::max(roomBelow, 80);
    }
    return out;
}

// The smaller of the two ratios lets the whole image fit: 1536 by 1024 in a box of 320 by 416
// gives 0.208 from the width, not 0.406 from the height.
double scaleIn(std::optional<QSize> image, QSizeF box)
{
    if (!image || image->width() <= 0 || image->height() <= 0)
        return 0;
    return std::min(box.width() / image->width(), box.height() / image->height());
}

// The comparison is strict, so an equal scale counts as not larger. For an image of 1536 by 1024
// and a preview width of 320, a thumbnail of 320 by 300 already reaches 0.208 and the answer is
// false; one of 100 by 100 reaches only 0.065 and the answer is true.
bool wouldBeLarger(std::optional<QSize> image, QSize thumbnail, int previewWidth)
{
    if (!image || thumbnail.width() <= 0 || thumbnail.height() <= 0)
        return true;
    return scaleIn(image, QSizeF(previewWidth, 1.3 * previewWidth)) > scaleIn(image, QSizeF(thumbnail));
}

QString sizeLine(QSize image)
{
    return QStringLiteral("%1 × %2 · %3")
        .arg(image.width())
        .arg(image.height())
        .arg(aspectRatioLabel(image.width(), image.height(), imagebadge::decimalSeparator()));
}

} // namespace hoverpreview

HoverImagePreview::HoverImagePreview(QWidget* child, int previewWidth, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_previewWidth(previewWidth)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child) {
        // Adding the child to the layout makes the wrapper its parent, and so its owner.
        layout->addWidget(m_child);
        m_child->installEventFilter(this);
    }
    installEventFilter(this);
}

HoverImagePreview::~HoverImagePreview()
{
    // The card is a child of the hover layer, not of this widget, so it would stay on screen after
    // the wrapper is gone.
    removePreview();
}

void HoverImagePreview::setFile(const QString& path, int revision)
{
    if (path == m_path && revision == m_revision)
        return;
    // A new revision may be a rewritten file of another size.
    m_path = path;
    m_revision = revision;
    m_imageSize.reset();
    resolveImage();
}

void HoverImagePreview::resolveImage()
{
    // Raised before the check for an empty path, so that clearing the file also invalidates an
    // answer still on its way.
    const quint64 ticket = ++m_ticket;
    if (m_path.isEmpty())
        return;
    QPointer<HoverImagePreview> self(this);
    ImageCache::instance().requestSize(m_path, this, [self, ticket](QSize size) {
        // Drops answers to an earlier request: if file A took ticket 1 and file B then took ticket
        // 2, a late answer for A is ignored. Empty sizes are dropped too, so a stored size has
        // positive sides and can be divided by later.
        if (!self || self->m_ticket != ticket || !size.isValid() || size.isEmpty())
            return;
        self->m_imageSize = size;
    });
}

QWidget* HoverImagePreview::previewEntry() const
{
    return m_entry.data();
}

bool HoverImagePreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this || watched == m_child) {
        switch (event->type()) {
        case QEvent::Enter:
            showPreview();
            break;
        case QEvent::Leave:
            // Moving from the wrapper onto its thumbnail is no leaving.
            if (!underMouse())
                removePreview();
            break;
        default:
            break;
        }
    }
    return false;
}

void HoverImagePreview::hideEvent(QHideEvent* event)
{
    // The card lives outside this widget's own tree and would not vanish along with it.
    removePreview();
    QWidget::hideEvent(event);
}

void HoverImagePreview::showPreview()
{
    // The wrapper and its child both report Enter, so a second call must not build a second card.
    if (m_entry || m_path.isEmpty())
        return;
    if (!hoverpreview::wouldBeLarger(m_imageSize, size(), m_previewWidth))
        return;
    HoverOverlayLayer* layer = HoverOverlayLayer::of(this);
    if (!layer || layer->width() <= 0 || layer->height() <= 0 || width() <= 0 || height() <= 0)
        return;
    // This also fits the layer to the window, so it has to come before the layer's size is used
    // for placing.
    layer->bringToFront();
    // The layer starts at the window's origin, so coordinates mapped to the window are valid in
    // the layer as well.
    const QRect thumb(mapTo(layer->parentWidget(), QPoint(0, 0)), size());
    const hoverpreview::Placement placement = hoverpreview::place(layer->size(), thumb, m_previewWidth);
    const int w = m_previewWidth;

    auto* entry = new HoverOverlayEntry(layer);
    entry->setShadow(56, 18);
    auto* entryLayout = new QVBoxLayout(entry);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(entry);
    card->setObjectName(QStringLiteral("hoverPreviewCard"));
    const QColor surface = uicolor::surface(this);
    const QColor border = uicolor::outlineVariant(this);
    // The selector names the card, which keeps its border and background from spreading to the
    // labels inside.
    card->setStyleSheet(QStringLiteral("#hoverPreviewCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(surface.name(), border.name()));
    entryLayout->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* image = new FadeInImageFile(card);
    image->setFit(ImageFit::contain);
    image->setDecodeWidth(static_cast<int>(std::lround(2.0 * m_previewWidth)));
    image->setImage(m_path, m_revision);
    column->addWidget(image, 1);

    const QString setName = m_setName.trimmed();
    const QString style = m_styleText.trimmed();
    QWidget* caption = nullptr;
    // A caption is made only when it has at least one line; a null caption counts as height 0
    // further down.
    if (!setName.isEmpty() || m_imageSize || !style.isEmpty()) {
        caption = new QWidget(card);
        auto* lines = new QVBoxLayout(caption);
        lines->setContentsMargins(10, 5, 10, 6);
        lines->setSpacing(3);
        if (!setName.isEmpty()) {
            auto* chip = new QLabel(setName, caption);
            chip->setObjectName(QStringLiteral("hoverPreviewSetChip"));
            QFont f = chip->font();
            f = uifont::sized(f, 10.5);
            f.setWeight(QFont::DemiBold);
            chip->setFont(f);
            const QColor chipBg = uicolor::withAlpha(uicolor::primary(this), 0.14);
            chip->setStyleSheet(QStringLiteral("#hoverPreviewSetChip { background: rgba(%1,%2,%3,%4); border-radius: 9px; "
                                               "padding: 2px 10px; }")
                                    .arg(chipBg.red())
                                    .arg(chipBg.green())
                                    .arg(chipBg.blue())
                                    .arg(chipBg.alpha()));
            lines->addWidget(chip, 0, Qt::AlignHCenter);
        }
        if (m_imageSize) {
            auto* sizeText = new QLabel(hoverpreview::sizeLine(*m_imageSize), caption);
            sizeText->setObjectName(QStringLiteral("hoverPreviewSizeLine"));
            QFont f = sizeText->font();
            f.setPixelSize(11);
            f.setWeight(QFont::Medium);
            sizeText->setFont(f);
            sizeText->setAlignment(Qt::AlignHCenter);
            QPalette pal = sizeText->palette();
            pal.setColor(QPalette::WindowText, uicolor::muted(this));
            sizeText->setPalette(pal);
            lines->addWidget(sizeText);
        }
        if (!style.isEmpty()) {
            auto* styleText = new QLabel(uiTexts(this).imgHoverStyleLine(style), caption);
            styleText->setObjectName(QStringLiteral("hoverPreviewStyleLine"));
            QFont f = styleText->font();
            f = uifont::sized(f, 10.5);
            f.setItalic(true);
            styleText->setFont(f);
            styleText->setWordWrap(true);
            styleText->setAlignment(Qt::AlignHCenter);
            // At most three lines.
            styleText->setMaximumHeight(static_cast<int>(std::ceil(QFontMetricsF(f).lineSpacing() * 1.25 * 3)));
            lines->addWidget(styleText);
        }
        column->addWidget(caption);
    }

    // The height is settled only now because it depends on the finished caption. With an unknown
    // image size, the image gets what the caption leaves of the limit.
    const int captionHeight = caption ? caption->sizeHint().height() : 0;
    int imageHeight = placement.heightLimit - captionHeight;
    if (m_imageSize)
        imageHeight = static_cast<int>(std::lround(double(w - 2) * m_imageSize->height() / m_imageSize->width()));
    // The 2 stands for the border at top and bottom. Width 320, an image of 1536 by 1024 and a
    // caption of 40 give 212 + 40 + 2 = 254, well within a limit of 416.
    const int height = std::min(placement.heightLimit, imageHeight + captionHeight + 2);
    // The top edge needs the final height, or a short card placed above would float away from its
    // thumbnail.
    entry->setGeometry(placement.left, placement.topFor(thumb, height), w, height);
    entry->show();
    entry->raise();
    m_entry = entry;
}

void HoverImagePreview::removePreview()
{
    if (m_entry)
        delete m_entry.data();
    m_entry = nullptr;
}

#include "moc_hover_image_preview.cpp"
