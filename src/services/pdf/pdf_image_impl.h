#pragma once

// The cairo side of PdfImage, for the writer and its page backdrop only
// (callers use pdf_writer.h).

#include "services/pdf/pdf_writer.h"

#include <QImageIOHandler>
#include <QSize>

#include <cairo.h>

namespace pdf {

struct PdfImage::Impl {
    /// A JPEG's surface holds no pixels, only the JPEG as mime data, which
    /// the PDF embeds as it is.
    cairo_surface_t* surface = nullptr;
    QSize raw;
    QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone;
    /// Some pixel is not fully opaque.
    bool translucent = false;
    ~Impl()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

} // namespace pdf
