#pragma once

#include "models/enum_names.h"
#include "utils/json.h"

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

/// The rows a prompt composer can show, in the order they are laid out.
/// Text space has no row: it is kept, never edited there.
#define BILVARO_PROMPT_BLOCK_VALUES(X) X(perspective) X(shotSize) X(mood) X(expression) X(dayTime) X(weather) X(style)
BILVARO_ENUM(PromptBlock, perspective, BILVARO_PROMPT_BLOCK_VALUES)
#undef BILVARO_PROMPT_BLOCK_VALUES

/// The chosen building blocks of one image prompt: at most one value per
/// block, each absent by default. Stored as compact JSON text per scene, for
/// the cover and back cover and in the UI preferences; every reader and writer
/// of that text goes through fromJson/tryDecode and toJson/encode.
struct PromptChoices {
    std::optional<Perspective> perspective;
    std::optional<Mood> mood;
    std::optional<ShotSize> shotSize;
    std::optional<DayTime> dayTime;
    std::optional<Weather> weather;
    std::optional<FaceExpression> expression;
    std::optional<TextSpace> textSpace;
    /// Prompt text of an art style that replaces the book's own; an empty
    /// text is a present value.
    std::optional<QString> style;

    /// What copyWith changes: a given value replaces the field, a clear flag
    /// wins over a given value. Text space cannot be set or cleared here.
    struct Changes {
        std::optional<Perspective> perspective;
        std::optional<Mood> mood;
        std::optional<ShotSize> shotSize;
        std::optional<DayTime> dayTime;
        std::optional<Weather> weather;
        std::optional<FaceExpression> expression;
        std::optional<QString> style;
        bool clearPerspective = false;
        bool clearMood = false;
        bool clearShotSize = false;
        bool clearDayTime = false;
        bool clearWeather = false;
        bool clearExpression = false;
        bool clearStyle = false;
    };

    /// All eight fields absent.
    bool isEmpty() const;
    PromptChoices copyWith(const Changes& changes) const;
    PromptChoices copyWith() const { return *this; }

    /// One member per present field, in the order perspective, mood,
    /// shotSize, dayTime, weather, expression, textSpace, style.
    Json toJson() const;
    /// Reads a decoded object: an enum field only from its own exact wire
    /// name (anything else is absent), style only from a text; other keys
    /// are ignored. A value that is no object reads as empty.
    static PromptChoices fromJson(const Json& object);
    /// None for absent, blank or unreadable text and for JSON that is no object.
    static std::optional<PromptChoices> tryDecode(const std::optional<QString>& text);
    /// Compact JSON text, or none for the empty value (which clears the stored text).
    std::optional<QString> encode() const;

    bool operator==(const PromptChoices&) const = default;
};
