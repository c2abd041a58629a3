/*
 * Loads font files and answers questions about them for the PDF writer: shaping, widths, glyph
 * bounds and slant. Each font is opened once with FreeType, and both a cairo face for drawing and
 * a HarfBuzz font for shaping are built on the same bytes, so those bytes must outlive all three.
 * Measures leave here as fractions of the em or scaled to a given size. Book fonts are assembled
 * from asset files, with substitutes where a cut does not exist, and loading errors are thrown as
 * PdfError.
 */
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_fonts_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <hb-ot.h>

#include FT_TRUETYPE_TABLES_H

#ifndef BILVARO_BUILD_ASSET_DIR
#define BILVARO_BUILD_ASSET_DIR ""
#endif

namespace pdf {

namespace {
// cairo identifies user data by the address of the key, so the content does not matter but there
// must be just this one object.
const cairo_user_data_key_t kPdfFtHolderKey{};

void destroyPdfFtHolder(void* data) { delete static_cast<FtFaceHolder*>(data); }
} // namespace

// The face goes before its library, since closing the library also frees the faces still open in
// it. The font bytes are a member and so are released only after this body has run.
FtFaceHolder::~FtFaceHolder()
{
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

// The holder has one owner at a time: the cairo face once that exists, otherwise this object.
// cairo may keep the face beyond this point if something still refers to it, and the holder then
// lives on with it. The HarfBuzz font goes first because it reads the holder's bytes.
PdfFont::Impl::~Impl()
{
    if (hbFont)
        hb_font_destroy(hbFont);
    if (cairoFace)
        cairo_font_face_destroy(cairoFace);
    else
        delete holder;
}

// The parts are stored in the font object as soon as they exist, so an exception at any step lets
// the destructors free what was built so far.
std::shared_ptr<const PdfFont> PdfFont::fromBytes(const QByteArray& bytes, const QString& name)
{
    std::shared_ptr<PdfFont> font(new PdfFont());
    font->m_name = name;
    font->m_impl = std::make_unique<Impl>();
    Impl& d = *font->m_impl;
    d.holder = new FtFaceHolder();
    FtFaceHolder& h = *d.holder;
    // FreeType reads from this memory without copying it, so the array is kept next to the face.
    h.bytes = bytes;
    const QString what = name.isEmpty() ? QStringLiteral("Schrift") : name;
    if (FT_Init_FreeType(&h.library) != 0)
        throw PdfError(QStringLiteral("Die Schrift „%1“ kann nicht geladen werden.").arg(what).toStdString());
    if (bytes.isEmpty()
        || FT_New_Memory_Face(h.library, reinterpret_cast<const FT_Byte*>(h.bytes.constData()),
                              FT_Long(h.bytes.size()), 0, &h.face) != 0) {
        // Keeps the destructor from closing a face that was never opened.
        h.face = nullptr;
        throw PdfError(QStringLiteral("Die Schrift „%1“ ist keine lesbare Schriftdatei.").arg(what).toStdString());
    }
    d.face = h.face;
    // Every measure is divided by this value, so a font that states no em size gets 1000 and not a
    // division by zero.
    d.unitsPerEm = d.face->units_per_EM > 0 ? d.face->units_per_EM : 1000;
    d.cairoFace = cairo_ft_font_face_create_for_ft_face(d.face, 0);
    // On success the holder passes to the cairo face. On failure the face is destroyed and reset
    // to null, which tells the Impl destructor to delete the holder itself, so it is freed exactly
    // once.
    if (cairo_font_face_set_user_data(d.cairoFace, &kPdfFtHolderKey, d.holder, destroyPdfFtHolder)
        != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(d.cairoFace);
        d.cairoFace = nullptr;
        throw PdfError(QStringLiteral("Die Schrift „%1“ kann nicht geladen werden.").arg(what).toStdString());
    }
    // The blob only points at the holder's bytes. HarfBuzz counts references, so the destroy calls
    // below give up just the local ones and the font keeps its face and blob.
    hb_blob_t* blob = hb_blob_create(h.bytes.constData(), unsigned(h.bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* hbFace = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    d.hbFont = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_ot_font_set_funcs(d.hbFont);
    // With the scale set to the em size, positions come back in font units: an advance of 1024 in
    // a font of 2048 units is 0.5 em.
    hb_font_set_scale(d.hbFont, int(d.unitsPerEm), int(d.unitsPerEm));
    return font;
}

PdfFont::~PdfFont() = default;

double PdfFont::ascent() const
{
    const FT_Face f = m_impl->face;
    return double(f->ascender) / m_impl->unitsPerEm;
}

double PdfFont::descent() const
{
    const FT_Face f = m_impl->face;
    // FreeType gives the descender as a negative number below the baseline; the sign is turned, so
    // −250 of 1000 units becomes 0.25.
    return double(-f->descender) / m_impl->unitsPerEm;
}

QList<ShapedGlyph> PdfFont::shape(const QByteArray& utf8) const
{
    QList<ShapedGlyph> out;
    if (utf8.isEmpty())
        return out;
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, utf8.constData(), int(utf8.size()), 0, int(utf8.size()));
    // Set before the guess, which fills in only what is still open: script and language are
    // guessed while the direction stays left to right.
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    // Combining marks keep a cluster of their own at this level and are not merged with their
    // base. Cluster values are byte offsets into the UTF-8 text, not QString positions: after an
    // "ü" the next one is 2 higher.
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_shape(m_impl->hbFont, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    const double em = m_impl->unitsPerEm;
    out.reserve(int(count));
    for (unsigned i = 0; i < count; ++i)
        out.append({info[i].codepoint, pos[i].x_advance / em, pos[i].x_offset / em, pos[i].y_offset / em,
                    info[i].cluster});
    hb_buffer_destroy(buf);
    return out;
}

double PdfFont::advance(const QString& text, double size, double letterSpacing) const
{
    const QByteArray utf8 = text.toUtf8();
    const QList<ShapedGlyph> glyphs = shape(utf8);
    double width = 0;
    int clusters = 0;
    for (int i = 0; i < glyphs.size(); ++i) {
        width += glyphs[i].xAdvance * size;
        // Spacing is added per cluster, the last one included, and not per glyph: glyphs with
        // clusters 0, 0, 2 count as two, so a spacing of 0.5 adds 1.0.
        if (i + 1 == glyphs.size() || glyphs[i + 1].cluster != glyphs[i].cluster)
            ++clusters;
    }
    return width + clusters * letterSpacing;
}

std::optional<GlyphMetrics> PdfFont::glyphMetrics(char32_t ch) const
{
    const FT_Face f = m_impl->face;
    const FT_UInt index = FT_Get_Char_Index(f, FT_ULong(ch));
    // Index 0 stands for a character the font does not have, so no metrics are given for a
    // replacement box.
    if (index == 0)
        return std::nullopt;
    // Unscaled loading gives font units and needs no size set on the face. It overwrites the
    // face's single glyph slot, so the values must be read before the next load.
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return std::nullopt;
    FT_BBox box;
    // The control box includes the curves' control points, so its right edge can lie slightly
    // beyond the visible outline.
    FT_Outline_Get_CBox(&f->glyph->outline, &box);
    const double em = m_impl->unitsPerEm;
    return GlyphMetrics{double(f->glyph->metrics.horiAdvance) / em, double(box.xMax) / em};
}

bool PdfFont::isItalic() const
{
    if (m_impl->face->style_flags & FT_STYLE_FLAG_ITALIC)
        return true;
    // Some italic cuts (Courier Prime's) leave the style bits unset; their
    // slant angle still tells.
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(m_impl->face, FT_SFNT_POST));
    // The table pointer is null for a font without a post table, which then counts as upright.
    return post && post->italicAngle != 0;
}

std::optional<QString> locatePrintFontAsset(const QString& assetPath)
{
    // The folder of the program is searched before the build's asset folder, so a file shipped
    // with the program wins. An empty base is skipped because QDir would take it for the current
    // working directory.
    const QStringList bases = {QCoreApplication::applicationDirPath(), QStringLiteral(BILVARO_BUILD_ASSET_DIR)};
    for (const QString& base : bases) {
        if (base.isEmpty())
            continue;
        const QString path = QDir(base).filePath(assetPath);
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

FontRef loadFontAsset(const QString& assetPath)
{
    const auto path = locatePrintFontAsset(assetPath);
    const QString name = QFileInfo(assetPath).fileName();
    if (!path)
        throw PdfError(QStringLiteral("Die Schriftdatei „%1“ fehlt.").arg(name).toStdString());
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw PdfError(QStringLiteral("Die Schriftdatei „%1“ kann nicht gelesen werden.").arg(name).toStdString());
    return PdfFont::fromBytes(file.readAll(), name);
}

namespace {

/// The italic cuts the font packages ship (scripts/build_print_fonts.py);
/// the other book fonts print italic as their slanted upright face.
struct ItalicCuts {
    const char* italic;
    const char* boldItalic; // nullptr: the font has no bold cut
};

std::optional<ItalicCuts> italicCuts(BookFont font)
{
    switch (font) {
    case BookFont::nunito: return ItalicCuts{"assets/fonts/Nunito-Italic.ttf", "assets/fonts/Nunito-BoldItalic.ttf"};
    case BookFont::comicNeue:
        return ItalicCuts{"assets/fonts/ComicNeue-Italic.ttf", "assets/fonts/ComicNeue-BoldItalic.ttf"};
    case BookFont::andika: return ItalicCuts{"assets/fonts/Andika-Italic.ttf", nullptr};
    case BookFont::ptSerif:
        return ItalicCuts{"assets/fonts/PTSerif-Italic.ttf", "assets/fonts/PTSerif-BoldItalic.ttf"};
    case BookFont::courierPrime:
    case BookFont::cutiveMono: // printed in Courier Prime, which has italic cuts
        return ItalicCuts{"assets/fonts/CourierPrime-Italic.ttf", "assets/fonts/CourierPrime-BoldItalic.ttf"};
    default: return std::nullopt;
    }
}

} // namespace

BookFontFaces loadBookFont(BookFont font)
{
    const QString regularPath = regularAsset(font);
    const QString boldPath = boldAsset(font);
    BookFontFaces faces;
    faces.regular = loadFontAsset(regularPath);
    // A font without a separate bold file shares one loaded object for both faces and is not
    // opened twice.
    faces.bold = boldPath == regularPath ? faces.regular : loadFontAsset(boldPath);
    const std::optional<ItalicCuts> cuts = italicCuts(font);
    faces.italic = cuts ? loadFontAsset(QLatin1String(cuts->italic)) : faces.regular;
    // There are three outcomes: the font's own bold italic, the plain italic if there are italic
    // cuts but no bold one (as with Andika), and the upright bold if there are no italic cuts at
    // all. No face is left null.
    faces.boldItalic = cuts && cuts->boldItalic && boldPath != regularPath ? loadFontAsset(QLatin1String(cuts->boldItalic))
                                                                           : (cuts ? faces.italic : faces.bold);
    return faces;
}

} // namespace pdf
