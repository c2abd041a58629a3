/*
 * Decides what stands in which cell of the front and back cover grids, as a list of cells with
 * their drawings, without drawing anything. Each element passes a test for content, then a test
 * for a shown cell, and is added to its cell's group. Ink and shadow are chosen per cell, from the
 * project's colour setting and, where a picture lies behind, the luminances in the text state. The
 * small text helpers settle how ISBN, price add-on and website appear before they are placed.
 */
#include "services/pdf/pdf_cover_elements.h"

#include "records/tables.h"
#include "models/back_cover_text.h"
#include "utils/isbn.h"

#include <QRegularExpression>

namespace covergrid {

namespace {

const QColor kCoverDark(0x2B, 0x1D, 0x14);
const QColor kBackDark(0x3D, 0x2B, 0x1F);
const QColor kBackSecondaryDark(0x6B, 0x57, 0x47);
const QColor kLight(Qt::white);

// The shadow opposes the ink: dark text gets white at 60 % (153 of 255), light text black at about
// 55 %.
QColor shadowFor(bool dark) { return dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 140); }

// Elements sent to the same cell share one group in the order of the calls, so the call order in
// coverCells and backCells sets their order there. A cell out of range drops the drawing silently,
// which is how an element is hidden.
void place(CoverCellMap& map, qint64 cell, CoverDrawing drawing)
{
    if (!isShownCell(cell))
        return;
    for (CoverCellGroup& group : map) {
        if (group.cell == cell) {
            group.drawings << std::move(drawing);
            return;
        }
    }
    map << CoverCellGroup{int(cell), {std::move(drawing)}};
}

} // namespace

// The grid has 25 cells, numbered from 0; any other number means not shown.
bool isShownCell(qint64 cell) { return cell >= 0 && cell <= 24; }

// Gives the digits for the bar code only if the normalised ISBN is valid and 13 digits long. With
// none, backCells falls back to a text line.
std::optional<QString> isbnBarcodeData(const QString& isbn)
{
    const QString normal = isbn::normalizeIsbn(isbn.trimmed());
    if (normal.size() != 13 || !isbn::isValidIsbn(normal))
        return std::nullopt;
    for (const QChar c : normal)
        if (!c.isDigit())
            return std::nullopt;
    return normal;
}

QString isbnLine(const QString& isbnText)
{
    const QString normal = isbn::normalizeIsbn(isbnText.trimmed());
    // A valid ISBN is hyphenated by the registration ranges; anything else
    // stands as it was typed.
    return QStringLiteral("ISBN ") + (isbn::isValidIsbn(normal) ? isbn::formatIsbn(normal) : isbnText.trimmed());
}

// Trimming comes first because the pattern allows nothing but the five digits: " 51299 " is
// accepted as "51299", while "5129" gives none.
std::optional<QString> priceAddon(const QString& text)
{
    static const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
    const QString t = text.trimmed();
    return fiveDigits.match(t).hasMatch() ? std::optional<QString>(t) : std::nullopt;
}

// Cuts only the leading scheme, in any letter case; the rest of the address stays. It works on a
// copy because remove changes the string in place.
QString websiteLine(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    return QString(address).remove(scheme);
}

CoverCellMap coverCells(const Project& p, const QString& publisherName, const CoverTextState& state)
{
    CoverCellMap map;
    const auto text = [&](qint64 cell, const QString& content, CoverFace face, double size) {
        // Checked here as well as in place, so the luminance lookup is never asked about a cell
        // outside the grid.
        if (!isShownCell(cell))
            return;
        const bool dark = coverink::coverTextIsDark(p.coverTextColor, state.coverLuminances, int(cell));
        CoverTextDrawing d{content, face, size, 0, dark ? kCoverDark : kLight, std::nullopt};
        if (p.coverTextShadow)
            d.shadow = shadowFor(dark);
        place(map, cell, d);
    };
    if (p.coverShowTitle && !p.title.trimmed().isEmpty())
        text(p.coverTitleCell, p.title, CoverFace::coverTitle, 34);
    if (!p.subtitle.trimmed().isEmpty())
        text(p.coverSubtitleCell, p.subtitle.trimmed(), CoverFace::regular, 18);
    if (p.coverShowAuthor && !p.author.trimmed().isEmpty())
        text(p.coverAuthorCell, p.author, CoverFace::bold, 16);
    if (p.coverShowPublisher && !publisherName.trimmed().isEmpty())
        text(p.coverPublisherCell, publisherName.trimmed(), CoverFace::regular, 13);
    // The ISBN has no switch of its own on the front: it shows whenever it is filled in and its
    // cell is in range.
    if (!p.isbn.trimmed().isEmpty())
        text(p.coverIsbnCell, isbnLine(p.isbn), CoverFace::regular, 11);
    return map;
}

CoverCellMap backCells(const Project& p, const QString& publisherName, bool textInImage, bool hasImage,
                       const CoverTextState& state, const QString& makerWebsite)
{
    CoverCellMap map;
    // Over a picture the ink follows the cell's luminance and the colour setting. On the plain
    // cover colour only "white" gives light text; every other setting gives dark.
    const auto darkAt = [&](qint64 cell) {
        if (hasImage)
            return coverink::coverTextIsDark(p.backCoverTextColor, state.backLuminances, int(cell));
        return p.backCoverTextColor != QLatin1String("white");
    };
    const auto text = [&](qint64 cell, const QString& content, CoverFace face, double size, bool secondary,
                          double lineHeight = 0) {
        if (!isShownCell(cell))
            return;
        const bool dark = darkAt(cell);
        CoverTextDrawing d{content, face, size, lineHeight,
                           dark ? (secondary ? kBackSecondaryDark : kBackDark) : kLight, std::nullopt};
        if (p.backCoverTextShadow)
            d.shadow = shadowFor(dark);
        place(map, cell, d);
    };
    // Both conditions matter: an invalid ISBN, or a bar code cell out of range, leaves the number
    // to the text line at the end.
    const std::optional<QString> digits = isbnBarcodeData(p.isbn);
    // The bar code prints the ISBN above its bars: then no second line does.
    const bool isbnOnBarcode = digits && isShownCell(p.backCoverBarcodeCell);
    // An add-on that is not five digits is passed on empty, and the bar code is still placed.
    if (digits)
        place(map, p.backCoverBarcodeCell, CoverBarcodeDrawing{*digits, priceAddon(p.backCoverPriceAddon).value_or(QString())});
    if (const QString website = websiteLine(makerWebsite.trimmed()); !website.isEmpty())
        text(p.backCoverUrlCell, website, CoverFace::regular, 9, true);
    if (!p.backCoverQrUrl.trimmed().isEmpty())
        place(map, p.backCoverQrCell, CoverQrDrawing{p.backCoverQrUrl.trimmed()});
    if (state.hasBackLogo)
        place(map, p.backCoverLogoCell, CoverLogoDrawing{});
    // With the text already in the picture, only the elements placed so far are kept. The ISBN
    // text line is skipped too, even when no bar code shows.
    if (textInImage)
        return map;
    if (!p.backCoverSeriesText.trimmed().isEmpty())
        text(p.backCoverSeriesCell, p.backCoverSeriesText.trimmed(), CoverFace::regular, 11, true);
    if (!p.title.trimmed().isEmpty())
        text(p.backCoverTitleCell, p.title.trimmed(), CoverFace::coverTitle, 20, false);
    if (const QString blurb = effectiveBackCoverText(p); !blurb.isEmpty())
        text(p.backCoverBlurbCell, blurb, CoverFace::backText, 13, false, 1.4);
    // The quotation marks are added here, around the trimmed text.
    if (!p.backCoverQuoteText.trimmed().isEmpty())
        text(p.backCoverQuoteCell, QStringLiteral("„") + p.backCoverQuoteText.trimmed() + QStringLiteral("“"),
             CoverFace::backText, 12, false, 1.3);
    if (!p.backCoverAgeText.trimmed().isEmpty())
        text(p.backCoverAgeCell, p.backCoverAgeText.trimmed(), CoverFace::bold, 12, false);
    if (!p.author.trimmed().isEmpty())
        text(p.backCoverAuthorCell, p.author.trimmed(), CoverFace::bold, 13, false);
    if (!publisherName.trimmed().isEmpty())
        text(p.backCoverPublisherCell, publisherName.trimmed(), CoverFace::regular, 11, true);
    if (!p.isbn.trimmed().isEmpty() && !isbnOnBarcode)
        text(p.backCoverIsbnCell, isbnLine(p.isbn), CoverFace::regular, 9, true);
    return map;
}

} // namespace covergrid
