/*
 * Holds the facts of a book as typed lists and converts them to and from JSON, merges two bibles
 * and prints one as German Markdown. Small templates do the list work for characters, places and
 * items alike. Reading is strict in fromJson, which throws on wrong types, while decode wraps it
 * and answers with the empty bible instead. Bibles are changed by building a new one, as copyWith
 * and mergedWith do.
 */
#include "models/story_bible.h"
#include "models/json_read.h"
#include "models/markdown_lines.h"

#include <QSet>

namespace {

/// Elements of the array under `key` that are objects, each read by `read`;
/// a value that is neither an array nor absent is a type error.
template <class T, class Read>
QList<T> objectList(const Json& object, const char* key, Read read)
{
    QList<T> out;
    const Json* v = jsonread::member(object, key);
    if (!v)
        return out;
    // Throwing here gives up the whole bible being read, not just this list; decode then yields
    // the empty bible.
    if (!v->is_array())
        throw ModelJsonError(std::string("JSON value \"") + key + "\" is not an array");
    for (const Json& element : *v) {
        // Elements that are not objects are passed over, so an array of one object and the number
        // 7 gives one entry. An object with a field of the wrong type is different: its reader
        // throws and no list is returned.
        if (element.is_object())
            out << read(element);
    }
    return out;
}

template <class T>
Json arrayOf(const QList<T>& list)
{
    // An explicit array keeps an empty list an array in the output; a default Json would be null.
    Json array = Json::array();
    for (const T& entry : list)
        array.push_back(entry.toJson());
    return array;
}

/// `mine` followed by the entries of `theirs` whose key (lower case) `mine` lacks.
template <class T, class Key>
QList<T> mergeByKey(const QList<T>& mine, const QList<T>& theirs, Key key)
{
    // Only keys of `mine` are collected, and the set does not grow in the second loop. With "Anna"
    // in mine and "anna", "Ben", "BEN" in theirs, the result is "Anna", "Ben", "BEN".
    QSet<QString> known;
    for (const T& entry : mine)
        known.insert(key(entry).toLower());
    // An entry of `mine` wins as a whole: its blank fields are not filled from the entry of the
    // same name in `theirs`.
    QList<T> out = mine;
    for (const T& entry : theirs) {
        if (!known.contains(key(entry).toLower()))
            out << entry;
    }
    return out;
}

// Key for the plain text lists, where the whole text identifies the entry.
QString self(const QString& s) { return s; }

template <class T>
QString nameOf(const T& entry)
{
    // Unnamed entries share the empty key, so one unnamed entry in `mine` keeps out all unnamed
    // ones of `theirs`.
    return entry.name;
}

} // namespace

BibleCharacter BibleCharacter::fromJson(const Json& o)
{
    // The values are matched to the fields by position. All five are texts, so a changed order
    // here or in the struct would still compile and mix up the fields.
    return {jsonread::trimmedText(o, "name"), jsonread::trimmedText(o, "appearance"),
            jsonread::trimmedText(o, "personality"), jsonread::trimmedText(o, "relationships"),
            jsonread::trimmedText(o, "notes")};
}

Json BibleCharacter::toJson() const
{
    return Json{{"name", name.toStdString()},
                {"appearance", appearance.toStdString()},
                {"personality", personality.toStdString()},
                {"relationships", relationships.toStdString()},
                {"notes", notes.toStdString()}};
}

BiblePlace BiblePlace::fromJson(const Json& o)
{
    return {jsonread::trimmedText(o, "name"), jsonread::trimmedText(o, "description")};
}

Json BiblePlace::toJson() const
{
    return Json{{"name", name.toStdString()}, {"description", description.toStdString()}};
}

BibleItem BibleItem::fromJson(const Json& o)
{
    return {jsonread::trimmedText(o, "name"), jsonread::trimmedText(o, "description")};
}

Json BibleItem::toJson() const
{
    return Json{{"name", name.toStdString()}, {"description", description.toStdString()}};
}

const StoryBible& StoryBible::empty()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const StoryBible bible;
    return bible;
}

StoryBible StoryBible::fromJson(const Json& o)
{
    StoryBible b;
    // Any of these reads may throw; the half-filled bible is then discarded and the caller gets
    // none of it.
    b.characters = objectList<BibleCharacter>(o, "characters", BibleCharacter::fromJson);
    b.places = objectList<BiblePlace>(o, "places", BiblePlace::fromJson);
    b.items = objectList<BibleItem>(o, "items", BibleItem::fromJson);
    b.timeline = jsonread::textList(o, "timeline");
    b.canon = jsonread::textList(o, "canon");
    b.tone = jsonread::trimmedText(o, "tone");
    return b;
}

Json StoryBible::toJson() const
{
    // All six keys are written, also for empty parts.
    return Json{{"characters", arrayOf(characters)},
                {"places", arrayOf(places)},
                {"items", arrayOf(items)},
                {"timeline", jsonread::fromList(timeline)},
                {"canon", jsonread::fromList(canon)},
                {"tone", tone.toStdString()}};
}

QString StoryBible::encode() const { return json::dump(toJson()); }

StoryBible StoryBible::decode(const std::optional<QString>& text)
{
    return jsonread::decodeObject(text, fromJson).value_or(empty());
}

bool StoryBible::isEmpty() const
{
    // The tone is tested untrimmed here, unlike in mergedWith: a tone of blanks alone makes the
    // bible count as not empty, yet a merge replaces it.
    return characters.isEmpty() && places.isEmpty() && items.isEmpty() && timeline.isEmpty() && canon.isEmpty()
        && tone.isEmpty();
}

StoryBible StoryBible::copyWith(const Changes& c) const
{
    // Order must follow the members of StoryBible. Timeline and canon have the same type, so
    // swapping them would go unnoticed by the compiler.
    return {c.characters.valueOr(characters), c.places.valueOr(places), c.items.valueOr(items),
            c.timeline.valueOr(timeline),     c.canon.valueOr(canon),   c.tone.valueOr(tone)};
}

StoryBible StoryBible::mergedWith(const StoryBible& other) const
{
    StoryBible m;
    // The type argument of nameOf is spelled out because mergeByKey deduces its key parameter and
    // cannot do so from a bare function template.
    m.characters = mergeByKey(characters, other.characters, nameOf<BibleCharacter>);
    m.places = mergeByKey(places, other.places, nameOf<BiblePlace>);
    m.items = mergeByKey(items, other.items, nameOf<BibleItem>);
    m.timeline = mergeByKey(timeline, other.timeline, self);
    m.canon = mergeByKey(canon, other.canon, self);
    m.tone = tone.trimmed().isEmpty() ? other.tone : tone;
    return m;
}

QString StoryBible::toMarkdown(const QString& title) const
{
    MarkdownLines md;
    md.line(QStringLiteral("# Konsistenz-Bibel: ") + title);
    // Each part below is written only when it has content, so an empty bible adds nothing after
    // the title line.
    if (!tone.isEmpty()) {
        md.blank();
        md.line(QStringLiteral("**Ton & Stil:** ") + tone);
    }
    if (!characters.isEmpty()) {
        md.section(QStringLiteral("Figuren"));
        for (const BibleCharacter& c : characters) {
            md.blank();
            md.line(QStringLiteral("### ") + c.name);
            md.lineIf(QStringLiteral("- **Aussehen:** "), c.appearance);
            md.lineIf(QStringLiteral("- **Wesen:** "), c.personality);
            md.lineIf(QStringLiteral("- **Beziehungen:** "), c.relationships);
            md.lineIf(QStringLiteral("- **Notizen:** "), c.notes);
        }
    }
    // Places and items share no base type but both have a name and a description, so a generic
    // lambda serves both. An empty list gets no heading; an entry without a description still gets
    // its line with the name.
    const auto namedEntries = [&md](const QString& heading, const auto& entries) {
        if (entries.isEmpty())
            return;
        md.section(heading);
        for (const auto& e : entries)
            md.line(QStringLiteral("- **") + e.name + QStringLiteral(":** ") + e.description);
    };
    namedEntries(QStringLiteral("Orte"), places);
    namedEntries(QStringLiteral("Gegenstände"), items);
    if (!timeline.isEmpty()) {
        md.section(QStringLiteral("Handlungsverlauf"));
        // The list counts from 0 and the printed numbers from 1, so the first event reads "1. ".
        for (qsizetype i = 0; i < timeline.size(); ++i)
            md.line(QString::number(i + 1) + QStringLiteral(". ") + timeline[i]);
    }
    if (!canon.isEmpty()) {
        md.section(QStringLiteral("Kanon (feste Fakten)"));
        md.bullets(canon);
    }
    return md.text();
}
