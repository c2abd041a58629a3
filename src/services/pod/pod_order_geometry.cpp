/*
 * Derives the print geometry of one order from a single input struct: page count, spine, bleeds,
 * trims, print description and the reasons that forbid ordering. Nothing is stored here, so each
 * answer is worked out again from the input. The padded page count rests on the minimum and the
 * multiple, which outside epubli are looked up by binding code; the estimated spine and the page
 * limits rest on the padded count. Most differences between services hang on the service kind, but
 * the Lulu trim depends on the separate flag for the active service object.
 */
#include "services/pod/pod_order_geometry.h"

#include "l10n/app_localizations.h"
#include "services/pod/expresta_pod_service.h"
#include "services/pod/lulu_package_ids.h"
#include "services/pod/lulu_pod_service.h"
#include "services/pod/peecho_pod_service.h"
#include "utils/pod_page_count.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace podgeometry {

namespace {

/// One eighth of an inch, the bleed of the first service (and of no service).
constexpr double kInchBleedMm = 3.175;
constexpr double kExprestaBleedMm = 2.5;
constexpr double kLeastSpineMm = 2.0;
constexpr double kHardcoverSpineExtraMm = 1.5;
constexpr double kMaxBleedMm = 30.0;

/// epubli's most pages per binding; none for coil.
std::optional<int> epubliMaxPages(BookBinding binding)
{
    switch (binding) {
    case BookBinding::paperback:
        return 784;
    case BookBinding::hardcover:
        return 980;
    case BookBinding::coil:
        return std::nullopt;
    case BookBinding::saddleStitch:
        return 40;
    }
    return std::nullopt;
}

/// The shortest fixed-point text of `value`, without exponent.
QString shortestFixed(double value)
{
    // Without a precision, to_chars gives the fewest digits that read back as the same double. A
    // value too long for 64 characters sets an error, and Qt then formats it with one decimal.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'f', 1);
    QString text = QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

/// A side of a size in the trim text: no decimals when whole, else one.
QString trimSide(double value)
{
    // Rounding to tenths comes before the test for a whole number, so 199.96 becomes 200.0 and
    // prints as "200", while 228.6 keeps its decimal.
    const double tenths = std::round(value * 10.0) / 10.0;
    if (tenths == std::round(tenths))
        return QString::number(static_cast<qint64>(std::llround(tenths)));
    return QString::number(tenths, 'f', 1);
}

bool isEpubli(const PodOrderGeometryInput& in) { return in.kind == PodProviderKind::epubli; }

} // namespace

QString bindingCodeOf(BookBinding binding)
{
    switch (binding) {
    case BookBinding::paperback:
        return QStringLiteral("PB");
    case BookBinding::hardcover:
        return QStringLiteral("CW");
    case BookBinding::coil:
        return QStringLiteral("CO");
    case BookBinding::saddleStitch:
        return QStringLiteral("SS");
    }
    return QStringLiteral("PB");
}

std::optional<PeechoOffering> peechoOffering(const PodOrderGeometryInput& in)
{
    if (in.kind != PodProviderKind::peecho)
        return std::nullopt;
    return PeechoOffering::fromCode(in.productCode);
}

QString bindingCode(const PodOrderGeometryInput& in)
{
    // A readable product code decides the binding; the form's choice fills in only when the code
    // is empty or yields no binding.
    QString code;
    if (in.kind == PodProviderKind::lulu && !in.productCode.isEmpty())
        code = luluBindingOf(in.productCode);
    else if (in.kind == PodProviderKind::expresta && !in.productCode.isEmpty())
        code = ExprestaPodService::bindingCodeOf(in.productCode);
    else if (const auto offering = peechoOffering(in))
        code = offering->bindingCode();
    if (code.isEmpty())
        code = bindingCodeOf(in.binding);
    return code;
}

int minPages(const PodOrderGeometryInput& in)
{
    if (isEpubli(in))
        return in.binding == BookBinding::saddleStitch ? 4 : 36;
    // The offering's limits count two pages more than the interior, so a minimum of 24 asks for 22
    // here, and blockers() adds the same 2 before it checks the maximum. The floor of 2 keeps a
    // tiny minimum from reaching zero.
    if (const auto offering = peechoOffering(in))
        return std::max(offering->minPages - 2, 2);
    return luluMinPages(bindingCode(in));
}

int pageMultiple(const PodOrderGeometryInput& in)
{
    if (isEpubli(in))
        return in.binding == BookBinding::saddleStitch ? 4 : 2;
    return luluPageMultiple(bindingCode(in));
}

// An epubli saddle-stitched book of 10 raw pages has minimum 4 and multiple 4, so it is padded to
// 12 and paddingPages() gives 2.
int pageCount(const PodOrderGeometryInput& in) { return padPageCount(in.rawPageCount, minPages(in), pageMultiple(in)); }

int paddingPages(const PodOrderGeometryInput& in) { return pageCount(in) - in.rawPageCount; }

double caliperMm(const PodOrderGeometryInput& in)
{
    if (isEpubli(in))
        return epubli::caliperMm(in.epubliPaper);
    switch (in.paper) {
    case PaperType::standard:
        return 0.12;
    case PaperType::premium:
        return 0.155;
    case PaperType::coated:
        return 0.14;
    }
    return 0.12;
}

double spineMm(const PodOrderGeometryInput& in)
{
    // The book's own spine wins over the cached and the estimated one, but 0 or a negative setting
    // counts as not set.
    if (in.bookSpineMm && *in.bookSpineMm > 0)
        return static_cast<double>(*in.bookSpineMm);
    const int pages = pageCount(in);
    // After a change of page count or product code the cached width no longer applies, and the
    // estimate below takes over.
    if (in.cachedSpine && in.kind == PodProviderKind::expresta && in.cachedSpine->pageCount == pages
        && in.cachedSpine->productCode == in.productCode)
        return in.cachedSpine->spineMm;
    // Two pages share a leaf, and an odd last page still needs one. With 100 pages of 0.12 mm
    // paper that is 50 * 0.12 = 6.0 mm, or 7.5 mm as hardcover. With 20 pages the 1.2 mm is raised
    // to 2.0 before the hardcover extra is added, giving 3.5 mm.
    const int leaves = (pages + 1) / 2;
    double spine = std::max(leaves * caliperMm(in), kLeastSpineMm);
    if (in.binding == BookBinding::hardcover)
        spine += kHardcoverSpineExtraMm;
    return spine;
}

double parseBleed(const QString& text, double fallback)
{
    QString cleaned = text.trimmed();
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > kMaxBleedMm)
        return fallback;
    return value;
}

double epubliInteriorBleedMm(const PodOrderGeometryInput& in) { return parseBleed(in.epubliInteriorBleedText, 3.0); }

double bleedMm(const PodOrderGeometryInput& in)
{
    switch (in.kind) {
    case PodProviderKind::expresta:
        return kExprestaBleedMm;
    case PodProviderKind::epubli:
        return epubliInteriorBleedMm(in);
    case PodProviderKind::peecho:
        return 0.0;
    case PodProviderKind::lulu:
    case PodProviderKind::none:
        return kInchBleedMm;
    }
    return kInchBleedMm;
}

double coverBleedMm(const PodOrderGeometryInput& in)
{
    if (isEpubli(in))
        return parseBleed(in.epubliCoverBleedText, in.binding == BookBinding::hardcover ? 11.0 : 3.0);
    return bleedMm(in);
}

double printBleedMm(const PodOrderGeometryInput& in) { return luluTrim(in) ? kInchBleedMm : bleedMm(in); }

std::optional<PageSizeMm> luluTrim(const PodOrderGeometryInput& in)
{
    if (!in.luluServiceActive)
        return std::nullopt;
    // The package id is taken from the print description, so for a repeated order the trim follows
    // that order's code. printProduct() must not call luluTrim() or printTrim() in turn, or the
    // calls would recurse without end.
    return luluTrimMm(LuluPodService::packageIdOf(printProduct(in)));
}

std::optional<PageSizeMm> peechoTrim(const PodOrderGeometryInput& in)
{
    const auto offering = peechoOffering(in);
    if (!offering || offering->dynamic || !(offering->width > 0) || !(offering->height > 0))
        return std::nullopt;
    return PageSizeMm{offering->width, offering->height};
}

std::optional<PageSizeMm> printTrim(const PodOrderGeometryInput& in)
{
    if (auto trim = luluTrim(in))
        return trim;
    return peechoTrim(in);
}

QString trimSizeText(PageSizeMm size) { return trimSide(size.width) + QLatin1Char('x') + trimSide(size.height); }

QString fixedTrimText(PageSizeMm size)
{
    return shortestFixed(size.width) + QLatin1Char('x') + shortestFixed(size.height);
}

PrintProduct printProduct(const PodOrderGeometryInput& in)
{
    PrintProduct product;
    // The reprint page count alone marks a repeated order. That count is used as it stands,
    // without padding, and the reprint code is copied even when absent, so the form's current code
    // is not used instead. The trim size still comes from the current input.
    const bool repeat = in.reprintPageCount.has_value();
    product.pageCount = repeat ? *in.reprintPageCount : pageCount(in);
    const auto fixed = peechoTrim(in);
    product.trimSize = fixed ? fixedTrimText(*fixed) : trimSizeText(in.pageMm);
    if (repeat)
        product.productCode = in.reprintProductCode;
    else if (!in.productCode.isEmpty())
        product.productCode = in.productCode;
    return product;
}

int quantity(const QString& text, bool proof)
{
    bool ok = false;
    int n = text.trimmed().toInt(&ok);
    // Text that is no integer, including an empty field, counts as 1. A typed 0 is kept for a
    // normal order so that blockers() can report it; for a proof 0 gives 1 and 5 gives 2.
    if (!ok)
        n = 1;
    if (proof)
        return std::clamp(n, 1, 2);
    return n;
}

int coverPosition(double stored)
{
    // NaN would pass through the clamp and has no defined conversion to int, so it is caught
    // first.
    if (!std::isfinite(stored))
        return 0;
    return static_cast<int>(std::clamp(std::round(stored), 0.0, 2.0));
}

PodInteriorLayout interiorLayout(double coverPos, double backCoverPos, bool pageNumbers)
{
    // Both covers share one scale: 0 leaves the cover out, 1 puts it at the start, 2 at the end. A
    // stored 1.6 rounds to 2.
    const int c = coverPosition(coverPos);
    const int b = coverPosition(backCoverPos);
    PodInteriorLayout layout;
    layout.includeCover = c != 0;
    layout.coverAtEnd = c == 2;
    layout.includeBackCover = b != 0;
    layout.backCoverAtStart = b == 1;
    layout.showPageNumbers = pageNumbers;
    return layout;
}

QStringList blockers(const PodOrderGeometryInput& in, const AppLocalizations& texts)
{
    QStringList out;
    if (in.bookSceneCount == 0)
        out << texts.podBlockNoScenes();
    const int pages = pageCount(in);
    if (isEpubli(in)) {
        if (const auto most = epubliMaxPages(in.binding); most && pages > *most)
            out << texts.podEpubliTooManyPages(pages, *most, epubli::label(in.binding));
    }
    if (const auto offering = peechoOffering(in); offering && pages + 2 > offering->maxPages)
        out << texts.podPeechoTooManyPages(pages + 2, offering->maxPages);
    // A quantity of 0 or less would reach the print service as such.
    if (!in.proof && quantity(in.quantityText, false) < 1)
        out << texts.podBlockQuantity();
    return out;
}

} // namespace podgeometry
