#pragma once

#include "models/enum_names.h"

#include <QString>
#include <optional>

// Building blocks of the prompt composer, each value with the short label of
// its chip and the phrase the image prompt uses for it, plus a few small
// enums of the subject and page data. All are written and read by name.

/// Camera perspective.
#define BILVARO_PERSPECTIVE_VALUES(X)                                                              \
    X(normal) X(portrait) X(closeUpDetail) X(mediumShot) X(wideAngle) X(totale) X(frogsEye)       \
        X(birdsEye) X(dutchAngle) X(overShoulder)
BILVARO_ENUM(Perspective, normal, BILVARO_PERSPECTIVE_VALUES)
#undef BILVARO_PERSPECTIVE_VALUES

/// Mood of the image.
#define BILVARO_MOOD_VALUES(X)                                                                     \
    X(happy) X(sad) X(spooky) X(dreamy) X(excited) X(mysterious) X(cozy) X(adventurous) X(funny)  \
        X(magical) X(heartwarming) X(graceful)
BILVARO_ENUM(Mood, happy, BILVARO_MOOD_VALUES)
#undef BILVARO_MOOD_VALUES

/// Framing.
#define BILVARO_SHOT_SIZE_VALUES(X) X(closeUp) X(medium) X(wide) X(detail)
BILVARO_ENUM(ShotSize, closeUp, BILVARO_SHOT_SIZE_VALUES)
#undef BILVARO_SHOT_SIZE_VALUES

/// Time of day.
#define BILVARO_DAY_TIME_VALUES(X) X(morning) X(noon) X(evening) X(night) X(goldenHour)
BILVARO_ENUM(DayTime, morning, BILVARO_DAY_TIME_VALUES)
#undef BILVARO_DAY_TIME_VALUES

/// Weather and season.
#define BILVARO_WEATHER_VALUES(X) X(sunny) X(cloudy) X(rainy) X(snowy) X(foggy) X(autumn) X(spring)
BILVARO_ENUM(Weather, sunny, BILVARO_WEATHER_VALUES)
#undef BILVARO_WEATHER_VALUES

/// Facial expression of the main character.
#define BILVARO_FACE_EXPRESSION_VALUES(X)                                                          \
    X(smiling) X(laughing) X(amazed) X(sad) X(scared) X(thoughtful) X(concentrated)               \
        X(questioning) X(overwhelmed) X(analyzing) X(hasIdea) X(joyfullyExcited) X(comforting)
BILVARO_ENUM(FaceExpression, smiling, BILVARO_FACE_EXPRESSION_VALUES)
#undef BILVARO_FACE_EXPRESSION_VALUES

/// Where the illustration keeps a quiet area for text.
#define BILVARO_TEXT_SPACE_VALUES(X) X(top) X(bottom) X(left) X(right)
BILVARO_ENUM(TextSpace, top, BILVARO_TEXT_SPACE_VALUES)
#undef BILVARO_TEXT_SPACE_VALUES

QString label(Perspective value);
QString label(Mood value);
QString label(ShotSize value);
QString label(DayTime value);
QString label(Weather value);
QString label(FaceExpression value);
QString label(TextSpace value);

QString promptPhrase(Perspective value);
QString promptPhrase(Mood value);
QString promptPhrase(ShotSize value);
QString promptPhrase(DayTime value);
QString promptPhrase(Weather value);
QString promptPhrase(FaceExpression value);
QString promptPhrase(TextSpace value);

/// One-line explanation of the chip (only perspective and mood have one).
QString hint(Perspective value);
QString hint(Mood value);

/// Preview image among the assets: folder, value name, ".jpg".
QString previewAsset(Perspective value);
QString previewAsset(Mood value);
QString previewAsset(ShotSize value);
QString previewAsset(DayTime value);
QString previewAsset(Weather value);
QString previewAsset(FaceExpression value);
/// Text-space chips have no preview image.
std::optional<QString> previewAsset(TextSpace value);

/// Kind of a story entity that is not a character (entity column `kind`).
#define BILVARO_ENTITY_KIND_VALUES(X) X(place) X(element)
BILVARO_ENUM(EntityKind, place, BILVARO_ENTITY_KIND_VALUES)
#undef BILVARO_ENTITY_KIND_VALUES

QString label(EntityKind kind);
QString labelPlural(EntityKind kind);
/// The noun prompts use for such an entity.
QString promptNoun(EntityKind kind);

/// View of a reference image of a turnaround sheet.
#define BILVARO_REFERENCE_VIEW_VALUES(X) X(front) X(left) X(top)
BILVARO_ENUM(ReferenceView, front, BILVARO_REFERENCE_VIEW_VALUES)
#undef BILVARO_REFERENCE_VIEW_VALUES

/// The text stored in a reference image's `view_kind` column.
QString key(ReferenceView view);
QString label(ReferenceView view);
/// The view whose key equals the stored text, or nullopt.
std::optional<ReferenceView> referenceViewFromKey(const QString& storedKey);
/// Label for a stored view kind; none when it matches no view.
std::optional<QString> viewLabelForKey(const QString& storedKey);

/// Special pages that can carry an image of their own.
#define BILVARO_SPECIAL_PAGE_KIND_VALUES(X) X(publisher) X(author) X(dedication)
BILVARO_ENUM(SpecialPageKind, publisher, BILVARO_SPECIAL_PAGE_KIND_VALUES)
#undef BILVARO_SPECIAL_PAGE_KIND_VALUES

/// Equal to the value's name.
QString key(SpecialPageKind kind);

/// How an image fills its frame.
#define BILVARO_IMAGE_FIT_MODE_VALUES(X) X(fill)
BILVARO_ENUM(ImageFitMode, fill, BILVARO_IMAGE_FIT_MODE_VALUES)
#undef BILVARO_IMAGE_FIT_MODE_VALUES

QString label(ImageFitMode mode);
