#pragma once

#include "l10n/app_localizations.h"
#include "models/admin_records.h"
#include "models/ai_records.h"
#include "models/book_setup.h"
#include "models/book_status.h"
#include "models/cinema_settings.h"
#include "models/prompt_choices.h"
#include "models/user_profile.h"
#include "models/feature_module.h"

#include <optional>

/// German display labels of the model enums, as pickers, chips and list rows
/// show them. They are fixed texts; the catalogue argument keeps the call
/// shape of the other UI texts and does not change them. Some differ from the
/// labels the models carry for prompts and print-service lists.
#define BILVARO_DISPLAY_LABEL_(Enum)                                                               \
    struct Enum##L10n {                                                                            \
        static QString displayLabel(Enum value, const AppLocalizations& l);                        \
    };

BILVARO_DISPLAY_LABEL_(BookStatus)
BILVARO_DISPLAY_LABEL_(BookLanguage)
BILVARO_DISPLAY_LABEL_(ImageAspect)
BILVARO_DISPLAY_LABEL_(BookFont)
BILVARO_DISPLAY_LABEL_(ScenePageType)
BILVARO_DISPLAY_LABEL_(ScenePageMode)
BILVARO_DISPLAY_LABEL_(SceneLayout)
BILVARO_DISPLAY_LABEL_(SceneTextAlign)
BILVARO_DISPLAY_LABEL_(FlourishStyle)
BILVARO_DISPLAY_LABEL_(IntroEffect)
BILVARO_DISPLAY_LABEL_(SceneParticle)
BILVARO_DISPLAY_LABEL_(SceneSound)
BILVARO_DISPLAY_LABEL_(NarrationSfx)
BILVARO_DISPLAY_LABEL_(Mood)
BILVARO_DISPLAY_LABEL_(Perspective)
BILVARO_DISPLAY_LABEL_(ShotSize)
BILVARO_DISPLAY_LABEL_(DayTime)
BILVARO_DISPLAY_LABEL_(Weather)
BILVARO_DISPLAY_LABEL_(FaceExpression)
BILVARO_DISPLAY_LABEL_(ConsistencyVerdict)
BILVARO_DISPLAY_LABEL_(ProofSeverity)
BILVARO_DISPLAY_LABEL_(UserRole)
BILVARO_DISPLAY_LABEL_(FeatureModule)

#undef BILVARO_DISPLAY_LABEL_

struct PdfFormatL10n {
    static QString displayLabel(PdfFormat value, const AppLocalizations& l);
    /// The label, " · " and the size in centimetres; the label alone when the
    /// format has no size label (the custom format).
    static QString displayLabelWithSize(PdfFormat value, const AppLocalizations& l,
                                        std::optional<qint64> customWidthMm = std::nullopt,
                                        std::optional<qint64> customHeightMm = std::nullopt);
};

struct ImageResolutionL10n {
    static QString displayLabel(ImageResolution value, const AppLocalizations& l);
    /// The label up to its first " (" ("Standard").
    static QString displayShortLabel(ImageResolution value, const AppLocalizations& l);
};

struct CinemaMusicL10n {
    /// Fixed labels for the five original tracks, the track's own title for the others.
    static QString displayLabel(CinemaMusic value, const AppLocalizations& l);
};

struct EntityKindL10n {
    static QString displayLabel(EntityKind value, const AppLocalizations& l);
    static QString displayLabelPlural(EntityKind value, const AppLocalizations& l);
};

struct AuditEntryL10n {
    /// The entry's action code, unchanged: the admin console lists codes, which
    /// new backend actions keep working with.
    static QString displayActionLabel(const AuditEntry& entry, const AppLocalizations& l);
};
