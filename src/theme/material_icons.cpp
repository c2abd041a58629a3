/*
 * Draws icons by writing their names as text in an icon font, which replaces each name with a
 * glyph. The font's family is looked up once and shared by all functions here; without it, pixmaps
 * stay transparent and icons are null. `icon` renders the normal state first and checks it for
 * visible pixels before adding a disabled one.
 */
#include "theme/material_icons.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

namespace materialicons {

namespace {
const QString kMaterialFamily = QStringLiteral("Material Icons");
const char* const kMaterialFontPath =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

QString findMaterialFamily()
{
    // An installed family is preferred; the font file is loaded only when the database doesn't
    // list it.
    if (QFontDatabase::families().contains(kMaterialFamily))
        return kMaterialFamily;
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kMaterialFontPath));
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}
} // namespace

QString family()
{
    // An empty result is kept as well, so a font installed later is noticed only after a restart.
    static const QString found = findMaterialFamily();
    return found;
}

bool available()
{
    return !family().isEmpty();
}

QFont font(int pixelSize)
{
    QFont f(family());
    f.setPixelSize(pixelSize);
    // Without this, Qt could borrow missing characters from another font and show the name as
    // plain letters, which `blank` would take for a drawn icon.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap pixmap(const QString& name, const QColor& color, int size, bool mirrored, qreal dpr)
{
    // The buffer is in device pixels, the drawing in logical ones: size 24 at a ratio of 2 gives
    // 48 by 48 pixels, still addressed as 24 by 24.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    if (!available())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (mirrored) {
        // Shift and flip together map x to `size - x`, which keeps the mirrored glyph inside the
        // pixmap.
        p.translate(size, 0);
        p.scale(-1, 1);
    }
    p.setFont(font(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
    return pm;
}

namespace {
/// Whether nothing was drawn: the installed icon font lacks the name (older
/// releases miss newer icons).
bool blank(const QPixmap& pm)
{
    // The conversion guarantees one `QRgb` per pixel, which the cast below relies on.
    const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return false;
    }
    return true;
}
} // namespace

QIcon icon(const QString& name, const QColor& color, int size, bool mirrored)
{
    if (!available())
        return {};
    const QPixmap normal = pixmap(name, color, size, mirrored);
    // A control keeps room for any icon it is given; a missing one gives none.
    if (blank(normal))
        return {};
    QIcon out;
    out.addPixmap(normal, QIcon::Normal);
    QColor disabled = color;
    // Replaces the colour's own alpha rather than scaling it.
    disabled.setAlphaF(0.38);
    out.addPixmap(pixmap(name, disabled, size, mirrored), QIcon::Disabled);
    return out;
}

} // namespace materialicons
