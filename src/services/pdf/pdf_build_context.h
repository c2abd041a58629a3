#pragma once

#include "services/pdf/pdf_export_options.h"
#include "services/pdf/print_image_cache.h"

struct PdfExportSettings;

/// What one build takes from the service: settings, image preparation and a
/// progress callback that already hops to the caller's thread.
struct PdfBuildContext {
    const PdfExportSettings& settings;
    PrintResampler resampler;
    PrintImageCache* cache = nullptr;
    PdfProgressCallback progress;

    void report(PdfBuildPhase phase, int done, int total) const
    {
        if (progress)
            progress(PdfBuildProgress{phase, done, total});
    }
};
