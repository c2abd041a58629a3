#pragma once

#include "models/book_setup.h"

#include <QString>
#include <functional>
#include <optional>

struct Project;
struct Scene;

/// The XHTML content documents of the e-book: document frame, full-page
/// pictures, matter pages, scene pages in both layouts, the light markup of
/// scene texts, text fitting on fixed pages and text escaping. Pure text
/// builders; the package writer decides which pages exist.
namespace epubpages {

/// Pixel size of a page or a stored image.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

/// The fixed-layout page size: the book's page format scaled so that its
/// longer side is 1200 pixels (half away from zero).
PixelSize pageDims(const Project& project);

/// `&`, `<`, `>` and `"` as entities (the apostrophe stays); characters XML 1.0
/// forbids (control characters other than tab, LF and CR, U+FFFE, U+FFFF,
/// unpaired surrogates) are dropped so that every document stays well-formed.
QString esc(const QString& text);

/// A complete XHTML document; `fixed` adds the viewport of the page size.
QString htmlDoc(const QString& title, const QString& body, const QString& bodyClass, PixelSize page, bool fixed);
/// A matter page (body class "matter-body") around `inner`.
QString matterXhtml(const QString& title, const QString& inner, PixelSize page, bool fixed);
/// A full-page picture (body class "cover-body"), used for the cover and the picture pages.
QString coverXhtml(const QString& title, const QString& href, std::optional<PixelSize> image, PixelSize page,
                   bool fixed);
/// The picture wrapped in SVG with a view box when its size is known, else a plain image element.
QString fxImage(const QString& href, std::optional<PixelSize> image, const QString& alt,
                const QString& cls = QStringLiteral("fx-img"), const QString& fit = QStringLiteral("meet"));
/// The alternative text of a scene picture.
QString altText(const Scene& scene, const QString& pageTitle);
QString reflowSceneBody(const Scene& scene, const QString& pageTitle, const std::optional<QString>& imageHref,
                        const QString& text);
/// Width of one word of a scene text in the page's font, in em.
using TextAdvance = std::function<double(const QString& word)>;
/// A broad average advance, for a book whose font is not embedded (the
/// reading system then picks a serif face of its own).
double genericAdvanceEm(const QString& word);

QString fixedSceneBody(const Scene& scene, const QString& pageTitle, const std::optional<QString>& imageHref,
                       const QString& text, PixelSize page, std::optional<PixelSize> image,
                       const TextAdvance& advance = {});
/// The text size in CSS pixels that lets the text fill the box the layout
/// leaves it, estimated from its length. With `advance`, that size is an
/// upper bound: the text is broken into lines with the font's widths, and
/// the size goes down until every line fits the layout's text box, so that
/// no line is lost at the page edge.
int fitFontPx(const QString& text, SceneLayout layout, PixelSize page, std::optional<PixelSize> image,
              const TextAdvance& advance = {});
/// The XHTML blocks (paragraphs, headings, lists) of a scene text.
QString paragraphs(const QString& text, const QString& alignment);
/// One escaped line with `**strong**`, `*em*` and `_em_` as elements. Marks
/// that cross each other stay text, so the result always nests properly.
QString inlineHtml(const QString& line);

} // namespace epubpages
