#pragma once

#include "models/model_json_error.h"
#include "utils/json.h"
#include "utils/value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// A character of the story bible.
struct BibleCharacter {
    QString name;
    QString appearance;
    QString personality;
    QString relationships;
    QString notes;

    /// Throws ModelJsonError when a field is not a text.
    static BibleCharacter fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const BibleCharacter&) const = default;
};

/// A place of the story bible.
struct BiblePlace {
    QString name;
    QString description;

    static BiblePlace fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const BiblePlace&) const = default;
};

/// An important object of the story bible.
struct BibleItem {
    QString name;
    QString description;

    static BibleItem fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const BibleItem&) const = default;
};

/// The facts that must stay consistent across a book ("Konsistenz-Bibel"),
/// stored as JSON in the book's `story_bible` column.
struct StoryBible {
    QList<BibleCharacter> characters;
    QList<BiblePlace> places;
    QList<BibleItem> items;
    /// The course of events in order.
    QStringList timeline;
    /// Fixed facts.
    QStringList canon;
    /// Tone and style; empty when not set.
    QString tone;

    struct Changes {
        Value<QList<BibleCharacter>> characters;
        Value<QList<BiblePlace>> places;
        Value<QList<BibleItem>> items;
        Value<QStringList> timeline;
        Value<QStringList> canon;
        Value<QString> tone;
    };

    /// The bible with no content.
    static const StoryBible& empty();

    /// Throws ModelJsonError on a value of the wrong type.
    static StoryBible fromJson(const Json& object);
    Json toJson() const;
    QString encode() const;
    /// Never fails: blank, unreadable or wrongly typed text gives the empty bible.
    static StoryBible decode(const std::optional<QString>& text);

    bool isEmpty() const;
    StoryBible copyWith(const Changes& changes) const;
    /// This bible followed by the entries of `other` whose names (or texts)
    /// it lacks, compared in lower case; the tone of `other` only fills a blank tone.
    StoryBible mergedWith(const StoryBible& other) const;
    /// German Markdown document.
    QString toMarkdown(const QString& title) const;

    bool operator==(const StoryBible&) const = default;
};
