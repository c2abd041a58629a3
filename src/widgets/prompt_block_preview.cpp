/*
 * Shows a preview card beside a wrapped widget while the pointer is over it. Entering the widget
 * makes showCard find or create the window's overlay, let placePromptCard choose the side and the
 * room, build the card for that room and move it into place; leaving or destroying the widget
 * removes the card. The overlay is shared by the previews of a window and stays after a card is
 * gone. The room must be known before the card is built, since it decides whether the picture
 * fits.
 */
#include "widgets/prompt_block_preview.h"

#include "widgets/prompt_panel_parts.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Used both as the gap between card and anchor and as the distance to the window's edge.
constexpr double kCardMargin = 8;
constexpr double kCardMinHeight = 120;
constexpr double kPictureHeight = 187.5;
// overlayOf finds an existing overlay by this name, so the constructor must set the same one.
const char* const kOverlayName = "promptBlockPreviewOverlay";

/// Lies over the whole window, passes every pointer event through and follows the window's size.
class PromptPreviewOverlay final : public QWidget {
public:
    explicit PromptPreviewOverlay(QWidget* window) : QWidget(window)
    {
        setObjectName(QString::fromLatin1(kOverlayName));
        setProperty("overlay", true);
        // Without this the overlay would take the pointer from the widget below, whose leave event
        // would remove the card just shown.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
    }

protected:
    // Returns false so that the window still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
};

// An invalid `colour` keeps the palette's text colour. A valid one also marks the hint beside the
// bulb, whose text gets 22 less width on top of the 22 for the side margins (11 + 11).
QLabel* promptCardText(const QString& text, int maxLines, bool bold, double scale, QColor colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f = uifont::scaled(f, scale);
    if (bold)
        f.setWeight(QFont::Bold);
    label->setFont(f);
    if (colour.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    // Measured with the scaled and possibly bold font, since the line breaks must match what the
    // label draws.
    label->setText(promptElidedLines(text, QFontMetrics(f), PromptBlockPreview::cardWidth - 22 - (colour.isValid() ? 22 : 0), maxLines));
    return label;
}

/// The card: picture (when the file exists) over title, description and hint.
QWidget* promptPreviewCard(const QString& asset, const QString& title, const QString& description,
                           const QString& whenToUse, double maxHeight, QWidget* overlay)
{
    auto* card = new QWidget(overlay);
    card->setObjectName(QStringLiteral("promptBlockCard"));
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card, so its border and background don't spread to the labels inside.
    card->setStyleSheet(QStringLiteral("#promptBlockCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(uicolor::surface(overlay).name(), uicolor::outlineVariant(overlay).name()));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(QColor(0, 0, 0, 56));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(18);
    card->setGraphicsEffect(shadow);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* texts = new QWidget(card);
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(11, 9, 11, 10);
    textLayout->setSpacing(4);
    textLayout->addWidget(promptCardText(title, 2, true, 1.0, {}, texts));
    textLayout->addWidget(promptCardText(description, 5, false, 0.88, {}, texts));
    if (!whenToUse.trimmed().isEmpty()) {
        auto* hintRow = new QHBoxLayout;
        hintRow->setSpacing(6);
        auto* bulb = new QLabel(QStringLiteral("💡"), texts);
        hintRow->addWidget(bulb, 0, Qt::AlignTop);
        hintRow->addWidget(promptCardText(whenToUse, 3, false, 0.88, uicolor::muted(overlay), texts), 1);
        textLayout->addLayout(hintRow);
    }
    texts->setFixedWidth(PromptBlockPreview::cardWidth);
    // Measured before the picture is considered, because the texts have first claim on the height.
    const int textHeight = texts->sizeHint().height();

    // The picture gives way first when the room is short.
    const QString file = blockAssetFile(asset);
    QImageReader reader(file);
    // With texts 120 high the picture needs 307.5 in total, so a room of 300 gives a card with
    // texts alone. The same happens when the file can't be read.
    if (!asset.isEmpty() && reader.canRead() && textHeight + kPictureHeight <= maxHeight) {
        const QSize original = reader.size();
        // Decodes straight to a width of 500 in proportion: 1000 × 600 becomes 500 × 300. The
        // minimum of 1 covers very flat pictures, as 2000 × 3 would round down to height 0.
        if (original.isValid() && original.width() > 0)
            reader.setScaledSize(QSize(500, std::max(1, original.height() * 500 / original.width())));
        const QImage image = reader.read();
        if (!image.isNull()) {
            // The height is cut to 187. The pixmap is made 14 taller, 201, and the copy drops
            // those extra rows with the lower corners.
            const QSize box(PromptBlockPreview::cardWidth, int(kPictureHeight));
            // Only the top corners follow the card's rounding.
            QPixmap pic = promptCoverPixmap(image, QSize(box.width(), box.height() + 14), 14, {}).copy(QRect(QPoint(0, 0), box));
            auto* picture = new QLabel(card);
            picture->setObjectName(QStringLiteral("promptBlockCardPicture"));
            picture->setPixmap(pic);
            picture->setFixedSize(box);
            layout->addWidget(picture);
        }
    }
    layout->addWidget(texts);
    card->setFixedWidth(PromptBlockPreview::cardWidth);
    // The height is fixed here because showCard reads it to place a card above its anchor. Content
    // beyond maxHeight is cut off.
    card->setFixedHeight(std::min(int(maxHeight), card->sizeHint().height()));
    return card;
}

} // namespace

// Picks the side of the anchor with more room, above on a tie. In an 1000 × 800 overlay with an
// anchor from y 300 to 340 there is 284 above and 444 below, so the card goes below with its edge
// at 348.
PromptCardPlacement placePromptCard(QRectF anchor, QSizeF overlay, double cardWidth)
{
    PromptCardPlacement out;
    // Centres the card on the anchor but keeps it inside the margins. The inner max matters in a
    // window narrower than the card: std::clamp needs an upper bound that isn't below the lower
    // one.
    out.left = std::clamp(anchor.center().x() - cardWidth / 2, kCardMargin,
                          std::max(kCardMargin, overlay.width() - cardWidth - kCardMargin));
    const double above = anchor.top() - kCardMargin - kCardMargin;
    const double below = overlay.height() - anchor.bottom() - kCardMargin - kCardMargin;
    out.above = above >= below;
    // The minimum wins over the room, so in a very low window the card may reach past the edge.
    out.maxHeight = std::max(kCardMinHeight, out.above ? above : below);
    // The side facing the anchor: the card's bottom when above, its top when below.
    out.edge = out.above ? anchor.top() - kCardMargin : anchor.bottom() + kCardMargin;
    return out;
}

// Resolves a relative path against the program's folder, not the working directory, and doesn't
// check that the file exists.
QString blockAssetFile(const QString& assetPath)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(assetPath);
}

// A hint equal to the description is dropped, so the card doesn't show the same text twice.
PromptBlockPreview::PromptBlockPreview(QWidget* child, const QString& assetPath, const QString& title,
                                       const QString& description, const QString& whenToUse, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_asset(assetPath)
    , m_title(title)
    , m_description(description)
    , m_whenToUse(whenToUse == description ? QString() : whenToUse)
{
    setSoleChild(this, child);
}

// The card is a child of the window's overlay, not of this widget, so it would outlive the preview
// if it weren't removed here.
PromptBlockPreview::~PromptBlockPreview() { hideCard(); }

// Searches the direct children of `window` and creates the overlay on first use, owned by the
// window. Null without a window.
QWidget* PromptBlockPreview::overlayOf(QWidget* window)
{
    if (!window)
        return nullptr;
    for (QObject* c : window->children()) {
        if (auto* w = qobject_cast<QWidget*>(c); w && w->objectName() == QLatin1String(kOverlayName))
            return w;
    }
    return new PromptPreviewOverlay(window);
}

// Does nothing while a card is up, or when the overlay or this widget has no area to place it by.
void PromptBlockPreview::showCard()
{
    if (m_card)
        return;
    QWidget* overlay = overlayOf(window());
    if (!overlay || overlay->size().isEmpty() || size().isEmpty())
        return;
    // Window coordinates serve as overlay coordinates too, since the overlay covers the window
    // from its origin.
    const QRectF anchor(mapTo(window(), QPoint(0, 0)), QSizeF(size()));
    const PromptCardPlacement place = placePromptCard(anchor, QSizeF(overlay->size()), cardWidth);
    QWidget* card = promptPreviewCard(m_asset, m_title, m_description, m_whenToUse, place.maxHeight, overlay);
    // Above the anchor the edge is the card's bottom: edge 500 and height 220 put the top at 280.
    const int top = place.above ? int(std::lround(place.edge)) - card->height() : int(std::lround(place.edge));
    card->move(int(std::lround(place.left)), top);
    overlay->show();
    // Widgets added to the window after the overlay would otherwise lie over the card.
    overlay->raise();
    card->show();
    m_card = card;
}

// Hides the card at once and leaves its deletion to the event loop. Clearing m_card lets the next
// showCard build a new one, and makes a repeated call harmless.
void PromptBlockPreview::hideCard()
{
    if (!m_card)
        return;
    m_card->hide();
    m_card->deleteLater();
    m_card = nullptr;
}

void PromptBlockPreview::enterEvent(QEnterEvent* event)
{
    showCard();
    QWidget::enterEvent(event);
}

// Moving the pointer from this widget onto its child sends no leave event here, so the card stays
// up over the child.
void PromptBlockPreview::leaveEvent(QEvent* event)
{
    hideCard();
    QWidget::leaveEvent(event);
}

#include "moc_prompt_block_preview.cpp"
