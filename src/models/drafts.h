#pragma once

#include "models/enum_names.h"

#include <QString>
#include <optional>

/// Stage of a PDF build.
#define BILVARO_PDF_BUILD_PHASE_VALUES(X) X(fonts) X(images) X(pages) X(save) X(check) X(raster)
BILVARO_ENUM(PdfBuildPhase, fonts, BILVARO_PDF_BUILD_PHASE_VALUES)
#undef BILVARO_PDF_BUILD_PHASE_VALUES

/// Progress of a PDF build, passed from the export to progress views.
struct PdfBuildProgress {
    PdfBuildPhase phase = PdfBuildPhase::fonts;
    /// Units finished in this phase.
    int done = 0;
    /// Units in this phase; 0 when the phase has no countable units.
    int total = 0;

    /// done ÷ total clamped to 0 … 1; absent while total is below 1.
    std::optional<double> fraction() const
    {
        if (total < 1)
            return std::nullopt;
        const double f = static_cast<double>(done) / total;
        return f < 0 ? 0.0 : (f > 1 ? 1.0 : f);
    }

    bool operator==(const PdfBuildProgress&) const = default;
};

/// A new scene on its way to the repository.
struct SceneDraft {
    QString title;
    QString text;
    QString illustrationIdea;

    bool operator==(const SceneDraft&) const = default;
};

/// A new character on its way to the repository; the fields go to the
/// character row's columns of the same names.
struct CharacterDraft {
    QString name;
    QString description;
    bool isProtagonist = false;
    QString aliases;
    QString note;
    QString category;

    bool operator==(const CharacterDraft&) const = default;
};
