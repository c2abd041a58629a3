#pragma once

#include "models/model_json_error.h"
#include "models/enum_names.h"
#include "utils/json.h"
#include "utils/value.h"

#include <QString>
#include <QStringList>
#include <optional>

/// Tone of the generated marketing texts; the label is the adjective the prompt names.
#define BILVARO_MARKETING_TONE_VALUES(X) X(playful) X(warm) X(exciting) X(serious)
BILVARO_ENUM(MarketingTone, warm, BILVARO_MARKETING_TONE_VALUES)
#undef BILVARO_MARKETING_TONE_VALUES

/// Target platform of the social media posts.
#define BILVARO_MARKETING_PLATFORM_VALUES(X) X(general) X(instagram) X(facebook) X(tiktok) X(pinterest)
BILVARO_ENUM(MarketingPlatform, general, BILVARO_MARKETING_PLATFORM_VALUES)
#undef BILVARO_MARKETING_PLATFORM_VALUES

QString label(MarketingTone tone);
QString label(MarketingPlatform platform);

/// The promotion texts of a book, stored as JSON in its `marketing_kit` column.
struct MarketingKit {
    /// The slogan.
    QString tagline;
    QStringList blurbs;
    QStringList socialPosts;
    /// Search terms for book shops.
    QStringList keywords;
    /// Shop categories or genres.
    QStringList categories;
    /// Selling points.
    QStringList usps;
    QString authorBio;
    QString pressText;
    /// Short reel or read-aloud teaser script.
    QString videoScript;

    struct Changes {
        Value<QString> tagline;
        Value<QStringList> blurbs;
        Value<QStringList> socialPosts;
        Value<QStringList> keywords;
        Value<QStringList> categories;
        Value<QStringList> usps;
        Value<QString> authorBio;
        Value<QString> pressText;
        Value<QString> videoScript;
    };

    /// The kit with no content.
    static const MarketingKit& empty();

    /// Throws ModelJsonError when a text field holds another type.
    static MarketingKit fromJson(const Json& object);
    Json toJson() const;
    QString encode() const;
    /// Never fails: blank, unreadable or wrongly typed text gives the empty kit.
    static MarketingKit decode(const std::optional<QString>& text);

    bool isEmpty() const;
    MarketingKit copyWith(const Changes& changes) const;
    /// German Markdown document.
    QString toMarkdown(const QString& title) const;

    bool operator==(const MarketingKit&) const = default;
};
