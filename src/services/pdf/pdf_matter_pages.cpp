/*
 * Builds the pages of a book that stand apart from its running text: dedication, full-page image,
 * imprint, author and publisher's catalogue. The builders take a PageSpec from the print build's
 * page theme, which also depends on the page format, and fill in its content as a tree of layout
 * nodes. Nothing is drawn here; measuring and line breaking happen when the returned page is
 * rendered. Pages with a full-page picture ask for the theme without margins, so that the picture
 * reaches the page edge. Missing or blank data mostly drops its item or falls back to another
 * source.
 */
#include "services/pdf/pdf_matter_pages.h"

#include "records/tables.h"
#include "models/author_summary.h"

#include <cmath>

namespace matterpages {

using pdf::FlexItem;

namespace {

QColor ink() { return QColor(QString::fromLatin1(kPrintInk)); }
const QColor kSecondary(0x6B, 0x57, 0x47);
const QColor kDetail(0x6B, 0x5A, 0x4A);

// Text in one upright style without extra letter spacing. A `lineHeight` of 0 leaves the line box
// at the face's ascent plus descent.
pdf::NodePtr line(const QString& text, const pdf::FontRef& font, double size, const QColor& color,
                  pdf::TextAlign align = pdf::TextAlign::left, double lineHeight = 0)
{
    return pdf::text(plainParagraph(text, pdf::TextStyle{font, size, color, 0, lineHeight, false}, align));
}

// Turns a text alignment into the placement of the text's box in a column. Justified text needs
// `stretch`, because its lines can only be spread over a box wider than they are.
pdf::Align crossOf(pdf::TextAlign a)
{
    switch (a) {
    case pdf::TextAlign::center:
        return pdf::Align::center;
    case pdf::TextAlign::right:
        return pdf::Align::end;
    case pdf::TextAlign::justify:
        return pdf::Align::stretch;
    default:
        return pdf::Align::start;
    }
}

} // namespace

pdf::PageSpec dedicationPage(const PrintBuild& build, const Project& p, const pdfgeom::PdfPageFormat& format,
                             const std::optional<QByteArray>& symbolJpeg)
{
    pdf::PageSpec page = build.pageTheme(format);
    QList<FlexItem> items;
    if (symbolJpeg) {
        // Image data that cannot be read must not cost the whole page, so a PdfError ends here.
        // The item is appended only after the image was made, so a failure leaves the list
        // untouched.
        try {
            items << FlexItem{pdf::sized(64, 64, pdf::image(pdf::PdfImage::fromBytes(*symbolJpeg), pdf::ImageFit::contain))};
        } catch (const pdf::PdfError&) {
            // No symbol: the text stands alone.
        }
    }
    pdf::TextStyle style{build.special.regular, 15, ink(), 0, 1.5, true};
    items << FlexItem{pdf::text(plainParagraph(p.dedicationText.trimmed(), style, pdf::TextAlign::center))};
    // Stretching horizontally gives the column the full width between the insets, within which
    // symbol and text are centred. The gap of 18 has no effect when the text is the only item.
    page.content = pdf::inset(pdf::Insets::symmetric(24, 0),
                              pdf::align(pdf::Align::stretch, pdf::Align::center,
                                         pdf::column(items, 18, pdf::Align::center)));
    return page;
}

// The image fills the whole sheet; what exceeds the page's proportions is cut off rather than
// leaving strips.
pdf::PageSpec specialImagePage(const PrintBuild& build, const pdf::ImageRef& image, const pdfgeom::PdfPageFormat& format)
{
    pdf::PageSpec page = build.pageTheme(PrintBuild::withoutMargins(format));
    page.content = pdf::image(image, pdf::ImageFit::cover);
    return page;
}

pdf::PageSpec imprintPage(const PrintBuild& build, const Project& p, const ImprintInfo& imprint,
                          const pdfgeom::PdfPageFormat& format)
{
    pdf::PageSpec page = build.pageTheme(format);
    ImprintBookData book;
    book.author = p.author;
    book.edition = p.edition;
    book.isbn = p.isbn;
    book.language = enumFromName<BookLanguage>(p.language);
    book.printedIn = p.printedIn;
    book.title = p.title;
    // A project without a publication date shows the year it was created.
    book.year = p.publishedAt ? p.publishedAt->year() : p.createdAt.year();
    QList<FlexItem> items;
    for (const QString& l : imprint.imprintLines(book)) {
        // An empty line stands for a gap between groups. It takes 8 points, less than the 14 (10 ×
        // 1.4) of a text line.
        if (l.isEmpty())
            items << FlexItem{pdf::sized(std::nullopt, 8)};
        else
            items << FlexItem{line(l, build.special.regular, 10, ink(), pdf::TextAlign::left, 1.4)};
    }
    items << FlexItem{pdf::sized(std::nullopt, 12)};
    // The wordmark: "Bi" in the accent colour, the rest in ink, body bold.
    pdf::Paragraph made;
    // The last two spans touch without a space, so the tokenizer joins them into one word that
    // keeps both colours and does not wrap between them. The space closing the first span is the
    // one place where this line can break.
    made.spans = {pdf::Span{QStringLiteral("Erstellt mit "), pdf::TextStyle{build.special.regular, 10, kSecondary}},
                  pdf::Span{QStringLiteral("Bi"), pdf::TextStyle{build.body.bold, 11, QColor(QString::fromLatin1(kPrintAccent))}},
                  pdf::Span{QStringLiteral("lvaro"), pdf::TextStyle{build.body.bold, 11, ink()}}};
    items << FlexItem{pdf::text(made)};
    // Puts the block at the lower left of the area inside the margins.
    page.content = pdf::align(pdf::Align::start, pdf::Align::end, pdf::column(items, 0, pdf::Align::start));
    return page;
}

// Two layouts: photo above centred text, or photo beside the text. The text items are gathered
// first and then placed in whichever applies.
pdf::PageSpec authorPage(const PrintBuild& build, const Project& p, const PdfFileForName& fileForName,
                         const pdfgeom::PdfPageFormat& format, const QStringList& authorDetails,
                         const QString& authorBio)
{
    pdf::PageSpec page = build.pageTheme(format);
    const pdf::ImageRef photo = build.memoryImage(fileForName ? fileForName(p.authorPhotoFile) : std::nullopt);
    const QString name = p.author.trimmed();
    // The biography passed in wins over the one stored in the project unless it is blank.
    const QString bio = (authorBio.trimmed().isEmpty() ? p.authorBio : authorBio).trimmed();
    const QString details = authorDetails.join(QStringLiteral(" · "));
    const pdf::TextAlign bioAlign = printTextAlign(p.authorBioAlign);
    // Without a photo the stacked layout is used whatever position is stored. The side-by-side
    // branch can therefore rely on `photoNode` being set.
    const bool top = p.authorPhotoPosition == QLatin1String("top") || !photo;
    const pdf::TextAlign sideAlign = top ? pdf::TextAlign::center : bioAlign;
    const pdf::NodePtr heading =
        line(authorsummary::aboutAuthorHeading(enumFromName<BookLanguage>(p.language), p.authorGender),
             build.special.bold, 18, ink(), pdf::TextAlign::center);
    // `cover` fills the square without distorting the photo, and the ellipse of a square box is a
    // circle.
    const pdf::NodePtr photoNode =
        photo ? pdf::sized(140, 140, pdf::clipEllipse(pdf::image(photo, pdf::ImageFit::cover))) : nullptr;
    QList<FlexItem> text;
    // The gap belongs to the item below it and is skipped for the first one. If name and details
    // are missing, the biography starts without an empty strip above it.
    const auto addWithGap = [&](double gap, pdf::NodePtr node) {
        if (!text.isEmpty())
            text << FlexItem{pdf::sized(std::nullopt, gap)};
        text << FlexItem{node};
    };
    if (!name.isEmpty())
        addWithGap(0, line(name, build.special.bold, 15, ink(), sideAlign));
    if (!details.isEmpty())
        addWithGap(5, line(details, build.special.regular, 11, kDetail, sideAlign));
    if (!bio.isEmpty())
        addWithGap(10, top ? pdf::inset(pdf::Insets::symmetric(16, 0),
                                        line(bio, build.special.regular, 12, ink(), bioAlign, 1.5))
                           : line(bio, build.special.regular, 12, ink(), bioAlign, 1.5));
    pdf::NodePtr block;
    if (top) {
        QList<FlexItem> items{FlexItem{heading}, FlexItem{pdf::sized(std::nullopt, 20)}};
        if (photoNode)
            items << FlexItem{photoNode} << FlexItem{pdf::sized(std::nullopt, 16)};
        items << text;
        block = pdf::column(items, 0, pdf::Align::center);
    } else {
        const pdf::Align cross = bioAlign == pdf::TextAlign::justify ? pdf::Align::stretch : crossOf(bioAlign);
        const pdf::NodePtr textColumn = pdf::column(text, 0, cross);
        QList<FlexItem> rowItems;
        // Any stored position other than "top" and "right" puts the photo on the left. The text
        // column takes what photo and gap leave: on 400 points that is 400 − 140 − 24 = 236.
        if (p.authorPhotoPosition == QLatin1String("right"))
            rowItems = {FlexItem{textColumn, 1}, FlexItem{pdf::sized(24, std::nullopt)}, FlexItem{photoNode}};
        else
            rowItems = {FlexItem{photoNode}, FlexItem{pdf::sized(24, std::nullopt)}, FlexItem{textColumn, 1}};
        block = pdf::column({FlexItem{heading}, FlexItem{pdf::sized(std::nullopt, 24)},
                             FlexItem{pdf::row(rowItems, 0, pdf::Align::center)}},
                            0, pdf::Align::stretch);
    }
    page.content = pdf::align(pdf::Align::center, pdf::Align::center, block);
    // Side by side, the block needs the full width, since the text column's share is worked out
    // from it. The stacked layout keeps its own width and is centred.
    if (!top)
        page.content = pdf::align(pdf::Align::stretch, pdf::Align::center, block);
    return page;
}

// Builds the heading and the catalogue entries once as `body`, then sets them either on the normal
// themed page or on a panel over a background picture.
pdf::PageSpec publisherPage(const PrintBuild& build, const QList<PublisherEntry>& catalogue, const QString& heading,
                            const pdfgeom::PdfPageFormat& format, bool showCovers,
                            const PdfCoverResolver& resolveCover, const pdf::ImageRef& background)
{
    const QString title = heading.trimmed().isEmpty() ? ImprintInfo::defaultPublisherHeading() : heading.trimmed();
    // Up to five entries are set in one column and enlarged by 1.6, so a title grows from 12 to
    // 19.2 points and a cover box from 67.5 × 45 to 108 × 72. From six on there are two columns at
    // normal size.
    const bool few = catalogue.size() < 6;
    const double scale = few ? 1.6 : 1.0;
    const auto tile = [&](const PublisherEntry& e) {
        QList<FlexItem> lines;
        if (!e.author.isEmpty())
            lines << FlexItem{line(e.author, build.special.regular, 9 * scale, kSecondary)};
        lines << FlexItem{line(e.title, build.special.bold, 12 * scale, ink())};
        QStringList meta;
        if (!e.formatLabel.isEmpty())
            meta << e.formatLabel;
        if (!e.year.isEmpty())
            meta << e.year;
        if (!meta.isEmpty())
            lines << FlexItem{line(meta.join(QStringLiteral(", ")), build.special.regular, 9 * scale, kSecondary)};
        pdf::NodePtr textCol = pdf::column(lines, 0, pdf::Align::start);
        pdf::ImageRef cover;
        // The resolver may be empty and is asked only when covers are wanted. An entry without a
        // cover keeps its plain text column at full width.
        if (showCovers && resolveCover)
            cover = build.memoryImage(resolveCover(e.projectId));
        if (cover)
            textCol = pdf::row({FlexItem{pdf::sized(67.5 * scale, 45 * scale,
                                                    pdf::align(pdf::Align::start, pdf::Align::center,
                                                               pdf::image(cover, pdf::ImageFit::contain)))},
                                FlexItem{pdf::sized(8 * scale, std::nullopt)}, FlexItem{textCol, 1}},
                               0, pdf::Align::start);
        // The gap below is part of the tile, so the last entry in a column has one too.
        return pdf::column({FlexItem{textCol}, FlexItem{pdf::sized(std::nullopt, 16 * scale)}}, 0, pdf::Align::stretch);
    };
    // Covers the half-open range from `from` up to but not including `to`; an empty catalogue
    // gives an empty column.
    const auto columnOf = [&](int from, int to) {
        QList<FlexItem> items;
        for (int i = from; i < to; ++i)
            items << FlexItem{tile(catalogue[i])};
        return pdf::column(items, 0, pdf::Align::stretch);
    };
    const int n = int(catalogue.size());
    pdf::NodePtr entries;
    if (few) {
        entries = columnOf(0, n);
    } else {
        // Rounds up, so an odd entry goes to the left: 7 entries become 4 and 3. Reading order
        // runs down the left column, then down the right.
        const int left = (n + 1) / 2;
        entries = pdf::row({FlexItem{columnOf(0, left), 1}, FlexItem{columnOf(left, n), 1}}, 28, pdf::Align::start);
    }
    // The share of 1 gives the entries the height left below the heading.
    const pdf::NodePtr body = pdf::column({FlexItem{line(title, build.special.bold, 16, ink())},
                                           FlexItem{pdf::sized(std::nullopt, 20)}, FlexItem{entries, 1}},
                                          0, pdf::Align::stretch);
    if (!background) {
        pdf::PageSpec page = build.pageTheme(format);
        page.content = body;
        return page;
    }
    // The theme's margins are dropped so that the picture reaches the edge; the insets of 15 mm
    // and 18 points take their place for the text. The white panel has alpha 204 of 255, or 80 %,
    // so the picture shows faintly through behind the entries.
    pdf::PageSpec page = build.pageTheme(PrintBuild::withoutMargins(format));
    page.content = pdf::stack({pdf::image(background, pdf::ImageFit::cover),
                               pdf::inset(pdf::Insets::all(pdf::mmToPt(15)),
                                          pdf::background(QColor(255, 255, 255, 204),
                                                          pdf::inset(pdf::Insets::all(18), body), 10))});
    return page;
}

} // namespace matterpages
