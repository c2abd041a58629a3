#include "widgets/shared_icons.h"

#include <QApplication>
#include <QCache>
#include <QFontInfo>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyleOption>
#include <QTextDocument>

namespace {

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
    QCache<QString, LabelSizes> labelSizes{1024};
    /// A drawn line: its picture (at the key's pixel ratio) and its size in
    /// logical pixels. The cost is the picture's bytes; 8 MiB hold hundreds.
    struct DrawnLine {
        QPixmap picture;
        QSize size;
    };
    QCache<QString, DrawnLine> drawnLines{8 * 1024 * 1024};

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

QString emojiFontKey(const QFont& font)
{
    // The key names family, size, weight and style; the resolved pixel size
    // tells apart point sizes shown at different dots per inch.
    return font.key() + QLatin1Char('|') + QString::number(QFontInfo(font).pixelSize());
}

} // namespace

bool EmojiLabel::keptInStore() const
{
    if (wordWrap() || !pixmap().isNull() || text().isEmpty() || text().isRightToLeft() || buddy())
        return false;
    if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse))
        return false;
    if (textFormat() == Qt::RichText || textFormat() == Qt::MarkdownText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())))
        return false;
    // An indent (set, or the one a frame brings) moves the text; the plain label handles it.
    return indent() == 0 || (indent() < 0 && frameWidth() == 0);
}

QString EmojiLabel::sizeKey() const
{
    const QMargins m = contentsMargins();
    const QSize least = minimumSize();
    return QStringLiteral("%1|%2|%3|%4,%5,%6,%7|%8|%9x%10|%11|")
               .arg(emojiFontKey(font()))
               .arg(int(alignment()))
               .arg(margin())
               .arg(m.left())
               .arg(m.top())
               .arg(m.right())
               .arg(m.bottom())
               .arg(frameWidth())
               .arg(least.width())
               .arg(least.height())
               .arg(int(sizePolicy().horizontalPolicy()) * 16 + int(sizePolicy().verticalPolicy())) +
           text();
}

QSize EmojiLabel::minimumSizeHint() const
{
    // Polished first: a style sheet may set the font and the box.
    ensurePolished();
    if (!keptInStore())
        return QLabel::minimumSizeHint();
    auto& sizes = SharedIconStore::instance().labelSizes;
    const QString key = sizeKey();
    if (const auto* kept = sizes.object(key))
        return kept->minimum;
    auto* measured = new SharedIconStore::LabelSizes{QLabel::sizeHint(), QLabel::minimumSizeHint()};
    const QSize minimum = measured->minimum;
    sizes.insert(key, measured);
    return minimum;
}

QSize EmojiLabel::sizeHint() const
{
    ensurePolished();
    if (!keptInStore())
        return QLabel::sizeHint();
    (void)minimumSizeHint();
    if (const auto* kept = SharedIconStore::instance().labelSizes.object(sizeKey()))
        return kept->hint;
    return QLabel::sizeHint();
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
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(emojiFontKey(font()))
                            .arg(ink.rgba())
                            .arg(isEnabled())
                            .arg(ratio)
                            .arg(align) +
                        text();
    auto& lines = SharedIconStore::instance().drawnLines;
    const SharedIconStore::DrawnLine* line = lines.object(key);
    if (!line) {
        // Lines keep their own horizontal alignment; the block is placed below.
        const int flags = (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        const QSize size = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), flags, text()).size();
        auto* drawn = new SharedIconStore::DrawnLine{QPixmap(size * ratio), size};
        drawn->picture.setDevicePixelRatio(ratio);
        drawn->picture.fill(Qt::transparent);
        QPainter p(&drawn->picture);
        p.setFont(font());
        style()->drawItemText(&p, QRect(QPoint(0, 0), size), flags | Qt::TextForceLeftToRight, option.palette,
                              isEnabled(), text(), foregroundRole());
        p.end();
        const qsizetype bytes = qsizetype(drawn->picture.width()) * drawn->picture.height() * 4;
        lines.insert(key, drawn, std::max<qsizetype>(1, bytes));
        line = lines.object(key);
        if (!line)
            return;
    }
    const QRect at = QStyle::alignedRect(Qt::LeftToRight, Qt::Alignment(align), line->size, box);
    painter.drawPixmap(at.topLeft(), line->picture);
}
