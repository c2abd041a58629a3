#pragma once

#include "services/pdf/pdf_cover_elements.h"
#include "services/pdf/pdf_export_options.h"
#include "services/pdf/pdf_interior_geometry.h"
#include "services/pdf/pdf_layout.h"
#include "services/pdf/print_image_cache.h"

#include <QHash>

struct PdfExportSettings;

/// The state of one print build: fonts, flags, prepared images and the cover
/// text state. Every build makes its own, so builds never see each other's.
struct PrintBuild {
    explicit PrintBuild(const PdfExportSettings& s) : settings(s) {}

    const PdfExportSettings& settings;
    pdf::BookFontFaces body;
    pdf::BookFontFaces special;
    bool showPageNumbers = true;
    bool cropMarks = false;
    double bleedPt = 0;
    double lineHeight = 1.5;
    bool dropCap = true;
    pdf::WordSplitter hyphenation;
    double bleedMarginPt = 0;
    double coverBleedMarginPt = 0;
    pdf::ImageRef flourishImage;
    bool showFlourish = true;
    int imageShare = 60;
    pdf::ImageRef eggImage;
    QList<pdf::ImageRef> eggImages;
    int flourishCount = 0;
    QHash<QString, QByteArray> prepared;
    bool opaqueImages = false;
    /// One image object per path, so that the document stores it once.
    mutable QHash<QString, pdf::ImageRef> images;
    /// What the scene texts of the page being set showed, gathered page by
    /// page.
    mutable QList<std::shared_ptr<pdf::TextFit>> pageTextFits;
    /// A scene text's paragraph node that tells pageTextFits how much of it
    /// was drawn.
    pdf::NodePtr sceneText(pdf::Paragraph p) const;

    CoverTextState coverState;
    pdf::FontRef coverTitleFont;
    pdf::FontRef backTextFont;
    pdf::ImageRef backLogo;

    /// Loads both book fonts; the special-page font repeats the body font when
    /// it is the same. Throws pdf::PdfError.
    void loadFonts(BookFont bodyFont, BookFont specialFont);
    /// The prepared bytes of the file, else its stored bytes (PNG flattened when
    /// asked); none for no file or a missing one. Throws pdf::PdfError for bytes
    /// the writer cannot identify.
    pdf::ImageRef memoryImage(const std::optional<QString>& file) const;
    /// A page of the format: white (or `background`) over the whole page, the
    /// crop marks of this build in front.
    pdf::PageSpec pageTheme(const pdfgeom::PdfPageFormat& format, const QColor& background = Qt::white) const;
    pdf::NodePtr cropMarksLayer() const;
    pdf::PageSpec blankPage(const pdfgeom::PdfPageFormat& format) const;
    /// A format of the same size without margins.
    static pdfgeom::PdfPageFormat withoutMargins(pdfgeom::PdfPageFormat format);

    /// Fills the cover text state: luminances for automatic text colours, the
    /// cover fonts and the back-cover logo.
    void prepareCoverText(const Project& project, const PdfFileForName& fileForName);
    /// The face a cover element asks for.
    pdf::FontRef coverFace(CoverFace face) const;
};

inline constexpr const char* kPrintInk = "#3D2B1F";
inline constexpr const char* kPrintAccent = "#E8743B";

/// "left" → left, "right" → right, "center" → centre, "justify" → justify,
/// anything else left.
pdf::TextAlign printTextAlign(const QString& align);
/// A paragraph of one text in one style.
pdf::Paragraph plainParagraph(const QString& text, const pdf::TextStyle& style, pdf::TextAlign align,
                              double lineSpacing = 0);
