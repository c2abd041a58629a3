#include "widgets/shared_icons.h"
#include "theme/app_style.h"

#include <QApplication>
#include <QStyleOptionToolButton>
#include <QCache>
#include <QFontInfo>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <array>
#include <cmath>

namespace {

/// What a label's size depends on besides its text and font: its kind (and,
/// for a height, the width asked for), alignment, margins, frame, least size
/// and size policy. Compared and hashed as it is: building a text key for
/// every question cost more than some of the answers.
struct LabelSizeKey {
    QString text;
    QFont font;
    int fontPixels = 0;
    std::array<int, 12> box{};

    bool operator==(const LabelSizeKey& other) const
    {
        return box == other.box && fontPixels == other.fontPixels && text == other.text && font == other.font;
    }
};

size_t qHash(const LabelSizeKey& key, size_t seed = 0)
{
    size_t h = qHashMulti(seed, key.text, key.fontPixels, key.font);
    for (const int n : key.box)
        h = qHashMulti(h, n);
    return h;
}

/// Lives as a child of the application, so the icons go with it and never
/// outlive the toolkit that drew them.
class SharedIconStore : public QObject {
public:
    using QObject::QObject;
    QHash<int, QIcon> standard;
    QHash<QString, QIcon> themed;

    /// A label's size hints for one text, font and box.
    struct LabelSizes {
        QSize hint;
        QSize minimum;
    };
    QCache<LabelSizeKey, LabelSizes> labelSizes{1024};
    /// A wrapped label's height for one text, font, box and width.
    QCache<LabelSizeKey, int> labelHeights{4096};
    /// A label's drawn text over its whole rectangle, at the key's pixel
    /// ratio. The cost is the picture's bytes; 8 MiB hold hundreds.
    QCache<QString, QPixmap> drawnLines{8 * 1024 * 1024};
    /// A tool button's text size as the button measures it: the text's box
    /// and a space's advance on either side.
    QCache<QString, QSize> buttonTextSizes{1024};
    /// The emoji tool buttons' style, which also draws the painted emoji
    /// lines; made when first needed.
    QStyle* buttonStyle = nullptr;

    static SharedIconStore& instance()
    {
        static QPointer<SharedIconStore> store;
        if (!store)
            store = new SharedIconStore(QCoreApplication::instance());
        return *store;
    }
};

} // namespace

QIcon sharedStandardIcon(QStyle::StandardPixmap which)
{
    SharedIconStore& store = SharedIconStore::instance();
    const auto found = store.standard.constFind(int(which));
    if (found != store.standard.constEnd())
        return *found;
    const QIcon icon = QApplication::style()->standardIcon(which);
    store.standard.insert(int(which), icon);
    return icon;
}

QIcon sharedThemeIcon(const QString& name, std::optional<QStyle::StandardPixmap> fallback)
{
    SharedIconStore& store = SharedIconStore::instance();
    const QString key = fallback ? name + QLatin1Char('|') + QString::number(int(*fallback)) : name;
    const auto found = store.themed.constFind(key);
    if (found != store.themed.constEnd())
        return *found;
    const QIcon icon = fallback ? QIcon::fromTheme(name, sharedStandardIcon(*fallback)) : QIcon::fromTheme(name);
    store.themed.insert(key, icon);
    return icon;
}

namespace {

/// The font's size in pixels as drawn: a size given in points is resolved,
/// which tells apart point sizes shown at different dots per inch.
int resolvedPixelSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

QString emojiFontKey(const QFont& font)
{
    // The key names family, size, weight and style, and the size as drawn.
    return font.key() + QLatin1Char('|') + QString::number(resolvedPixelSize(font));
}

/// The key of a label's size hints; `kind` tells the label kinds apart, and a
/// height's key holds the width asked for.
LabelSizeKey labelSizeKey(const QLabel& label, int kind, int width = -1)
{
    const QFont font = label.font();
    const QMargins m = label.contentsMargins();
    const QSize least = label.minimumSize();
    const QSizePolicy policy = label.sizePolicy();
    LabelSizeKey key;
    key.text = label.text();
    key.font = font;
    key.fontPixels = resolvedPixelSize(font);
    key.box = {kind,      width,         int(label.alignment()), label.margin(),
               m.left(),  m.top(),       m.right(),              m.bottom(),
               label.frameWidth(), least.width(), least.height(),
               int(policy.horizontalPolicy()) * 16 + int(policy.verticalPolicy())};
    return key;
}

/// Whether the label shows plain text only, unindented: what the kept
/// sizes stand for.
bool plainUnindentedText(const QLabel& label)
{
    if (!label.pixmap().isNull() || label.text().isEmpty() || label.text().isRightToLeft() || label.buddy())
        return false;
    if (label.textFormat() == Qt::RichText || label.textFormat() == Qt::MarkdownText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text())))
        return false;
    // An indent (set, or the one a frame brings) moves the text; the plain label handles it.
    return label.indent() == 0 || (label.indent() < 0 && label.frameWidth() == 0);
}

/// The label's size hints kept under `key`, measured as the plain label
/// measures them when first asked.
SharedIconStore::LabelSizes keptLabelSizes(const QLabel& label, const LabelSizeKey& key)
{
    auto& sizes = SharedIconStore::instance().labelSizes;
    if (const auto* kept = sizes.object(key))
        return *kept;
    const SharedIconStore::LabelSizes measured{label.QLabel::sizeHint(), label.QLabel::minimumSizeHint()};
    sizes.insert(key, new SharedIconStore::LabelSizes(measured));
    return measured;
}

} // namespace

bool EmojiLabel::keptInStore() const
{
    if (wordWrap())
        return false;
    // Links live only in rich text, which is left to the plain label below;
    // a label offers them by default, so that flag alone does not count.
    if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard))
        return false;
    return plainUnindentedText(*this);
}

QSize EmojiLabel::minimumSizeHint() const
{
    // Polished first: a style sheet may set the font and the box.
    ensurePolished();
    return keptInStore() ? keptLabelSizes(*this, labelSizeKey(*this, 0)).minimum : QLabel::minimumSizeHint();
}

QSize EmojiLabel::sizeHint() const
{
    ensurePolished();
    return keptInStore() ? keptLabelSizes(*this, labelSizeKey(*this, 0)).hint : QLabel::sizeHint();
}

void EmojiLabel::paintEvent(QPaintEvent* event)
{
    if (!keptInStore()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QRect box = contentsRect();
    box.adjust(margin(), margin(), -margin(), -margin());
    const int align = int(QStyle::visualAlignment(Qt::LeftToRight, alignment()));
    // The pixel ratio of what is painted on: the window's backing store, or a
    // picture the label is rendered into.
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    QStyleOption option;
    option.initFrom(this);
    const QColor ink = option.palette.color(foregroundRole());
    // The text is drawn as the plain label draws it, into the box at its place
    // in the label's rectangle, so that every glyph lands on the same device
    // pixel; the picture covers the whole rectangle, as the plain label's text
    // may run past its box.
    const int flags = align | Qt::TextForceLeftToRight;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6,%7,%8,%9|%10x%11|")
                            .arg(emojiFontKey(font()))
                            .arg(ink.rgba())
                            .arg(isEnabled())
                            .arg(ratio)
                            .arg(flags)
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(width())
                            .arg(height()) +
                        text();
    auto& lines = SharedIconStore::instance().drawnLines;
    const QPixmap* line = lines.object(key);
    if (!line) {
        auto* drawn = new QPixmap(size() * ratio);
        drawn->setDevicePixelRatio(ratio);
        drawn->fill(Qt::transparent);
        QPainter p(drawn);
        p.setFont(font());
        style()->drawItemText(&p, box, flags, option.palette, isEnabled(), text(), foregroundRole());
        p.end();
        const qsizetype bytes = qsizetype(drawn->width()) * drawn->height() * 4;
        lines.insert(key, drawn, std::max<qsizetype>(1, bytes));
        line = lines.object(key);
        if (!line)
            return;
    }
    painter.drawPixmap(0, 0, *line);
}

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(true);
}

bool WrappedLabel::keptInStore() const
{
    return wordWrap() && plainUnindentedText(*this);
}

QSize WrappedLabel::minimumSizeHint() const
{
    // Polished first: a style sheet may set the font and the box.
    ensurePolished();
    return keptInStore() ? keptLabelSizes(*this, labelSizeKey(*this, 1)).minimum
                         : QLabel::minimumSizeHint();
}

QSize WrappedLabel::sizeHint() const
{
    ensurePolished();
    return keptInStore() ? keptLabelSizes(*this, labelSizeKey(*this, 1)).hint
                         : QLabel::sizeHint();
}

int WrappedLabel::heightForWidth(int width) const
{
    if (!keptInStore())
        return QLabel::heightForWidth(width);
    auto& heights = SharedIconStore::instance().labelHeights;
    const LabelSizeKey key = labelSizeKey(*this, 2, width);
    if (const int* kept = heights.object(key))
        return *kept;
    const int height = QLabel::heightForWidth(width);
    heights.insert(key, new int(height));
    return height;
}

namespace {

/// Whether a text may hold a colour sign: a character beyond the basic
/// plane, an emoji presentation selector, or one of the symbol blocks.
bool mayHoldColourSign(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFE0F || (u >= 0x2300 && u <= 0x2BFF))
            return true;
    }
    return false;
}

/// The program's style, but each line of text holding a colour sign is drawn
/// once into a kept picture and then copied: the toolkit decodes the sign's
/// picture again on every layout of such a text.
class KeptTextStyle : public QProxyStyle {
public:
    // Over the program's style, which follows the theme applied last.
    KeptTextStyle() : QProxyStyle(new AppStyle) {}

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override
    {
        // The picture is copied pixel for pixel: painted at the target's own
        // pixel ratio, at a whole device pixel, unturned and opaque.
        const QPaintDevice* target = painter->paintEngine() ? painter->paintEngine()->paintDevice() : painter->device();
        const qreal ratio = target ? target->devicePixelRatioF() : 1.0;
        const QTransform device = painter->deviceTransform();
        const qreal left = device.map(QPointF(rect.topLeft())).x();
        const qreal top = device.map(QPointF(rect.topLeft())).y();
        const bool plainTarget = device.type() <= QTransform::TxScale && device.m11() == ratio &&
                                 device.m22() == ratio && left == std::floor(left) && top == std::floor(top) &&
                                 painter->opacity() == 1.0 &&
                                 painter->compositionMode() == QPainter::CompositionMode_SourceOver;
        const QBrush ink = textRole == QPalette::NoRole ? painter->pen().brush() : pal.brush(textRole);
        // Text let run past its box is drawn as it comes; a kept picture holds the box only.
        if (!plainTarget || rect.isEmpty() || ink.style() != Qt::SolidPattern || (flags & Qt::TextDontClip) ||
            !mayHoldColourSign(text)) {
            QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
            return;
        }
        // Drawn for what is really painted on (the window's backing store, or
        // a picture the button is rendered into): also its dots per inch, by
        // which a font given in points is sized.
        const int dpiX = target ? target->logicalDpiX() : 96;
        const int dpiY = target ? target->logicalDpiY() : 96;
        const QString key = QStringLiteral("button|%1|%2|%3|%4|%5|%6x%7|%8|%9|")
                                .arg(painter->font().key())
                                .arg(ink.color().rgba())
                                .arg(enabled)
                                .arg(ratio)
                                .arg(flags)
                                .arg(rect.width())
                                .arg(rect.height())
                                .arg(int(painter->layoutDirection()))
                                .arg(int(painter->renderHints())) +
                            QStringLiteral("%1x%2|").arg(dpiX).arg(dpiY) + text;
        auto& lines = SharedIconStore::instance().drawnLines;
        const QPixmap* line = lines.object(key);
        if (!line) {
            QImage drawn(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            drawn.setDevicePixelRatio(ratio);
            // QImage reports round(dots per metre * 0.0254) as its dots per inch.
            drawn.setDotsPerMeterX(qRound(dpiX / 0.0254));
            drawn.setDotsPerMeterY(qRound(dpiY / 0.0254));
            drawn.fill(Qt::transparent);
            QPainter p(&drawn);
            p.setRenderHints(painter->renderHints());
            p.setLayoutDirection(painter->layoutDirection());
            // The painter's font as it draws, every attribute taken as set:
            // the picture's painter would fill the unset ones from its own.
            QFont font = painter->font();
            font.setResolveMask(QFont::AllPropertiesResolved);
            p.setFont(font);
            p.setPen(painter->pen());
            QProxyStyle::drawItemText(&p, QRect(QPoint(0, 0), rect.size()), flags, pal, enabled, text, textRole);
            p.end();
            const qsizetype bytes = drawn.sizeInBytes();
            lines.insert(key, new QPixmap(QPixmap::fromImage(std::move(drawn))), std::max<qsizetype>(1, bytes));
            line = lines.object(key);
            if (!line) {
                QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
                return;
            }
        }
        painter->drawPixmap(rect.topLeft(), *line);
    }
};

QStyle* keptTextStyle()
{
    SharedIconStore& store = SharedIconStore::instance();
    if (!store.buttonStyle) {
        store.buttonStyle = new KeptTextStyle;
        store.buttonStyle->setParent(&store);
    }
    return store.buttonStyle;
}

} // namespace

void drawEmojiText(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    // No colour role: the style draws in the painter's own pen, as drawText does.
    keptTextStyle()->drawItemText(&painter, rect, flags, QPalette(), true, text, QPalette::NoRole);
}

EmojiToolButton::EmojiToolButton(QWidget* parent) : QToolButton(parent) { setStyle(keptTextStyle()); }

QSize EmojiToolButton::sizeHint() const
{
    // Polished first: a style sheet may set the font and the box.
    ensurePolished();
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // As the plain button measures a text-only button, with the text's size kept.
    if (option.toolButtonStyle != Qt::ToolButtonTextOnly || popupMode() == MenuButtonPopup || text().isEmpty())
        return QToolButton::sizeHint();
    auto& sizes = SharedIconStore::instance().buttonTextSizes;
    const QString key = emojiFontKey(font()) + QLatin1Char('|') + text();
    QSize textSize;
    if (const QSize* kept = sizes.object(key)) {
        textSize = *kept;
    } else {
        const QFontMetrics fm = fontMetrics();
        textSize = fm.size(Qt::TextShowMnemonic, text());
        textSize.setWidth(textSize.width() + fm.horizontalAdvance(QLatin1Char(' ')) * 2);
        sizes.insert(key, new QSize(textSize));
    }
    option.rect.setSize(textSize);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, textSize, this);
}
