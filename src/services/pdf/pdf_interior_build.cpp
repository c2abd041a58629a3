/*
 * Fills and reads the PrintBuild that the page builders share. Fonts and cover text are loaded
 * once before the pages; pictures are turned into image objects on first use and kept by path. The
 * page theme, crop marks and scene text nodes made here are only descriptions, drawn later when
 * the page is rendered. The image store and the list of text fits are mutable, so const page
 * builders change them, and one build must not be used from two threads at once.
 */
#include "services/pdf/pdf_interior_build.h"

#include "records/tables.h"

#include <QFile>
#include <QFileInfo>

void PrintBuild::loadFonts(BookFont bodyFont, BookFont specialFont)
{
    body = pdf::loadBookFont(bodyFont);
    // Copying the faces copies shared pointers, so both sets then refer to the same loaded fonts.
    special = specialFont == bodyFont ? body : pdf::loadBookFont(specialFont);
}

// Looks in the images already made, then in the prepared bytes, then on disk. Null means no
// picture, and callers must expect it; bytes that cannot be read as an image throw instead.
pdf::ImageRef PrintBuild::memoryImage(const std::optional<QString>& file) const
{
    if (!file || file->isEmpty() || !QFileInfo(*file).isFile())
        return nullptr;
    if (const auto known = images.constFind(*file); known != images.cend())
        return *known;
    // An unknown path yields empty bytes, which leads to the stored file below.
    QByteArray bytes = prepared.value(*file);
    if (bytes.isEmpty()) {
        QFile f(*file);
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        bytes = f.readAll();
        // Prepared bytes skip this step; only a PNG read straight from disk is flattened.
        if (opaqueImages && printimages::isPng(bytes))
            bytes = printimages::opaqueJpeg(bytes);
    }
    // The path as the id: an image used on several pages is stored once.
    pdf::ImageRef image;
    try {
        image = pdf::PdfImage::fromBytes(bytes, *file);
    } catch (const pdf::PdfError&) {
        // The author learns which picture to replace.
        throw pdf::PdfError(QStringLiteral("Das Bild „%1“ kann nicht in das PDF übernommen werden.")
                                .arg(QFileInfo(*file).fileName())
                                .toStdString());
    }
    images.insert(*file, image);
    return image;
}

pdf::NodePtr PrintBuild::cropMarksLayer() const
{
    // Written as a negated comparison, so a bleed that is not a number yields no marks either.
    if (!cropMarks || !(bleedPt > 0))
        return nullptr;
    // Copied, because the drawing function runs later and should not depend on this build.
    const double b = bleedPt;
    // Takes all the space offered, since the marks are computed from the full width and height and
    // then moved to the box's corner.
    return pdf::custom([](const QSizeF& max) { return max; },
                       [b](pdf::PdfWriter& w, const QRectF& box) {
                           for (const QRectF& r : pdfgeom::cropMarkRects(box.width(), box.height(), b))
                               w.fillRect(r.translated(box.topLeft()), Qt::black);
                       });
}

pdf::PageSpec PrintBuild::pageTheme(const pdfgeom::PdfPageFormat& format, const QColor& background) const
{
    pdf::PageSpec page;
    page.size = QSizeF(format.widthPt, format.heightPt);
    page.margins = pdf::Insets::all(format.marginPt);
    page.background = pdf::filledRect(background);
    page.foreground = cropMarksLayer();
    return page;
}

pdf::PageSpec PrintBuild::blankPage(const pdfgeom::PdfPageFormat& format) const { return pageTheme(format); }

// The node and pageTextFits share one fit, so the counts can be read after rendering even if the
// node is gone. The list must be cleared before each page.
pdf::NodePtr PrintBuild::sceneText(pdf::Paragraph p) const
{
    auto fit = std::make_shared<pdf::TextFit>();
    pageTextFits << fit;
    return pdf::text(std::move(p), std::move(fit));
}

pdfgeom::PdfPageFormat PrintBuild::withoutMargins(pdfgeom::PdfPageFormat format)
{
    format.marginPt = 0;
    return format;
}

// Starts from an empty state, so a second call keeps nothing of the first. A cover font that fails
// to load throws PdfError, whereas a missing picture or a broken logo just leaves its part empty.
void PrintBuild::prepareCoverText(const Project& p, const PdfFileForName& fileForName)
{
    coverState = {};
    coverTitleFont = nullptr;
    backTextFont = nullptr;
    backLogo = nullptr;
    // No name, no path and an unreadable file all end as empty bytes, the one case the callers
    // test.
    const auto bytesOf = [&](const std::optional<QString>& name) -> QByteArray {
        const std::optional<QString> file = fileForName && name ? fileForName(name) : std::nullopt;
        if (!file)
            return {};
        QFile f(*file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Brightness is needed only to choose a text colour; a fixed colour or text that is part of
    // the picture saves the work.
    if (p.coverTextColor.isEmpty() && !p.coverTextInImage) {
        if (const QByteArray bytes = bytesOf(p.coverImageFile); !bytes.isEmpty())
            coverState.coverLuminances = coverink::cellLuminances(bytes);
    }
    if (!p.coverTitleFont.isEmpty())
        coverTitleFont = pdf::loadBookFont(enumFromName<BookFont>(p.coverTitleFont)).bold;
    if (p.backCoverTextColor.isEmpty() && !p.backCoverTextInImage) {
        if (const QByteArray bytes = bytesOf(p.backCoverImageFile); !bytes.isEmpty())
            coverState.backLuminances = coverink::cellLuminances(bytes);
    }
    if (!p.backCoverTextFont.isEmpty())
        backTextFont = pdf::loadBookFont(enumFromName<BookFont>(p.backCoverTextFont)).regular;
    if (covergrid::isShownCell(p.backCoverLogoCell)) {
        if (const QByteArray bytes = bytesOf(p.backCoverLogoFile); !bytes.isEmpty()) {
            try {
                backLogo = pdf::PdfImage::fromBytes(bytes);
            } catch (const pdf::PdfError&) {
                backLogo = nullptr; // an unreadable logo is left out
            }
        }
    }
    // Set from the loaded image, not from the project's setting, so a logo that could not be read
    // counts as absent.
    coverState.hasBackLogo = backLogo != nullptr;
}

// A cover font the project did not choose is null here and falls back to the body font: bold for
// the title, regular for the back text.
pdf::FontRef PrintBuild::coverFace(CoverFace face) const
{
    switch (face) {
    case CoverFace::bold:
        return body.bold;
    case CoverFace::coverTitle:
        return coverTitleFont ? coverTitleFont : body.bold;
    case CoverFace::backText:
        return backTextFont ? backTextFont : body.regular;
    default:
        return body.regular;
    }
}

// The comparison is case-sensitive: "center" centres, "Center" ends up left.
pdf::TextAlign printTextAlign(const QString& align)
{
    if (align == QLatin1String("center"))
        return pdf::TextAlign::center;
    if (align == QLatin1String("right"))
        return pdf::TextAlign::right;
    if (align == QLatin1String("justify"))
        return pdf::TextAlign::justify;
    return pdf::TextAlign::left;
}

pdf::Paragraph plainParagraph(const QString& text, const pdf::TextStyle& style, pdf::TextAlign align,
                              double lineSpacing)
{
    pdf::Paragraph p;
    p.spans = {pdf::Span{text, style}};
    p.align = align;
    p.lineSpacing = lineSpacing;
    return p;
}
