#pragma once

// The library handles behind PdfFont, for the writer and the layout code
// only (callers use pdf_fonts.h).

#include "services/pdf/pdf_fonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

namespace pdf {

/// FreeType's side of a face; owned by the cairo font face (cairo may keep
/// the face in its caches after the PdfFont is gone).
struct FtFaceHolder {
    QByteArray bytes; // FreeType and HarfBuzz read from these
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FtFaceHolder();
};

struct PdfFont::Impl {
    ~Impl();
    FtFaceHolder* holder = nullptr; // owned by cairoFace once that exists
    FT_Face face = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
    hb_font_t* hbFont = nullptr;
    double unitsPerEm = 1000;
};

} // namespace pdf
