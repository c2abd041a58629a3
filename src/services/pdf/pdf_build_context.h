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
    /// Already hops to the caller's thread.
    PdfTextCutsCallback textCuts;
    /// Only the pages' text is set: no picture is prepared or drawn, and no
    /// document is kept.
    bool measureOnly = false;

    void report(PdfBuildPhase phase, int done, int total) const
    {
        if (progress)
            progress(PdfBuildProgress{phase, done, total});
    }
};
