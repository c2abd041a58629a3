/*
 * Reads and derives font sizes in logical pixels, and registers the interface's font files.
 * `scaled` and `grown` both read through `pixelSize` and write through `sized`, so rounding and
 * the lower limit sit in one place.
 */
#include "theme/font_sizes.h"

#include "services/pdf/pdf_fonts.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

namespace uifont {

double pixelSize(const QFont& f)
{
    if (f.pixelSize() > 0)
        return f.pixelSize();
    // Ten and a half points give 14 pixels.
    if (f.pointSizeF() > 0)
        return f.pointSizeF() * 96.0 / 72.0;
    return kBodyPx;
}

QFont sized(QFont f, double px)
{
    // Qt rejects a pixel size of zero or less, so 0.3 becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    return f;
}

QFont scaled(const QFont& f, double factor)
{
    return sized(f, pixelSize(f) * factor);
}

QFont grown(const QFont& f, double deltaPx, double minPx)
{
    return sized(f, std::max(minPx, pixelSize(f) + deltaPx));
}

QString uiFamily()
{
    return QStringLiteral("Nunito");
}

namespace {
bool registerOnce()
{
    // The faces the print fonts bring into the build tree (assets/fonts):
    // regular, bold and extra-bold, the weights the theme uses.
    static const char* const kFaces[] = {"assets/fonts/Nunito-Regular.ttf", "assets/fonts/Nunito-Bold.ttf",
                                         "assets/fonts/Nunito-ExtraBold.ttf"};
    bool all = true;
    // A failing face doesn't end the loop, so the remaining weights still get registered.
    for (const char* face : kFaces) {
        const auto path = pdf::locatePrintFontAsset(QString::fromLatin1(face));
        if (!path || QFontDatabase::addApplicationFont(*path) < 0)
            all = false;
    }
    return all;
}
} // namespace

bool registerUiFonts()
{
    // A failure is remembered too; later calls don't try again.
    static const bool registered = registerOnce();
    return registered;
}

} // namespace uifont
