#pragma once

#include "models/book_setup.h"
#include "services/pod/epubli_pod_service.h"
#include "models/pod_config.h"
#include "services/pod/pod_models.h"

#include <QString>
#include <QStringList>
#include <optional>

class AppLocalizations;
struct PeechoOffering;

/// The spine width the second print service computed, valid only for the
/// page count and product code it was asked for.
struct PodCachedSpine {
    double spineMm = 0;
    int pageCount = 0;
    QString productCode;

    bool operator==(const PodCachedSpine&) const = default;
};

/// Where the covers sit among the interior pages and whether pages are numbered.
struct PodInteriorLayout {
    bool backCoverAtStart = false;
    bool coverAtEnd = false;
    bool includeBackCover = false;
    bool includeCover = false;
    bool showPageNumbers = true;

    bool operator==(const PodInteriorLayout&) const = default;
};

/// Everything the print geometry of one order is derived from: the active
/// service, the form's choices and the book. Filled afresh for every question,
/// so no answer is ever kept beyond the cached spine.
struct PodOrderGeometryInput {
    PodProviderKind kind = PodProviderKind::none;
    /// The active service object is the Lulu service (its trims apply).
    bool luluServiceActive = false;
    /// The product-code field's text, trimmed.
    QString productCode;
    BookBinding binding = BookBinding::paperback;
    PaperType paper = PaperType::standard;
    EpubliPaper epubliPaper = EpubliPaper::white140;
    QString epubliInteriorBleedText = QStringLiteral("3");
    QString epubliCoverBleedText = QStringLiteral("3");
    /// The book's interior pages as laid out (no covers, no publisher page).
    int rawPageCount = 0;
    /// The book's scenes that are pages.
    int bookSceneCount = 0;
    /// The book's page size.
    PageSizeMm pageMm;
    /// The book's own spine setting in whole millimetres.
    std::optional<qint64> bookSpineMm;
    std::optional<PodCachedSpine> cachedSpine;
    /// The page count and product code of the order printed again, when one applies.
    std::optional<int> reprintPageCount;
    std::optional<QString> reprintProductCode;
    QString quantityText = QStringLiteral("1");
    bool proof = false;
};

/// The print geometry of an order: page counts, binding, spine, bleeds,
/// trims, the print description, the quantity and what forbids ordering.
/// Pure functions of their input.
namespace podgeometry {

/// "PB", "CW", "CO", "SS".
QString bindingCodeOf(BookBinding binding);
/// The chosen product of the third service, read from the code while it is active.
std::optional<PeechoOffering> peechoOffering(const PodOrderGeometryInput& in);
QString bindingCode(const PodOrderGeometryInput& in);
int minPages(const PodOrderGeometryInput& in);
int pageMultiple(const PodOrderGeometryInput& in);
/// The raw count raised to the minimum and to a whole multiple.
int pageCount(const PodOrderGeometryInput& in);
int paddingPages(const PodOrderGeometryInput& in);
/// Thickness of one leaf.
double caliperMm(const PodOrderGeometryInput& in);
double spineMm(const PodOrderGeometryInput& in);
/// A bleed field: 0 … 30 (comma or point), else `fallback`.
double parseBleed(const QString& text, double fallback);
double bleedMm(const PodOrderGeometryInput& in);
double epubliInteriorBleedMm(const PodOrderGeometryInput& in);
double coverBleedMm(const PodOrderGeometryInput& in);
/// 3.175 while a Lulu trim is known, else the service's bleed.
double printBleedMm(const PodOrderGeometryInput& in);
std::optional<PageSizeMm> luluTrim(const PodOrderGeometryInput& in);
std::optional<PageSizeMm> peechoTrim(const PodOrderGeometryInput& in);
std::optional<PageSizeMm> printTrim(const PodOrderGeometryInput& in);
/// "200x200", "228.6x177.8": whole numbers without decimals, else one.
QString trimSizeText(PageSizeMm size);
/// "210.0x297.0", "148.5x210.0": the shortest form with at least one decimal.
QString fixedTrimText(PageSizeMm size);
/// The print description of the book.
PrintProduct printProduct(const PodOrderGeometryInput& in);
/// The quantity to price and order; proof copies are 1 or 2.
int quantity(const QString& text, bool proof);
/// A stored cover position rounded and limited to 0 … 2.
int coverPosition(double stored);
PodInteriorLayout interiorLayout(double coverPos, double backCoverPos, bool pageNumbers);
/// The German messages that forbid ordering now, in their fixed order.
QStringList blockers(const PodOrderGeometryInput& in, const AppLocalizations& texts);

} // namespace podgeometry
