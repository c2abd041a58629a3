/*
 * Writes the prompts that draw facts and name ideas from a children's book story, and turns the
 * answers back into model types. Each request function has a reader that expects the keys its
 * prompt or schema names, so the two must change together. Subjects and the story bible use a
 * strict schema, while contradictions and names use plain JSON mode with the shape written into
 * the prompt. The readers differ in how they fail: readSubjects throws, the others hand back an
 * empty value when the content is no JSON object.
 */
#include "services/openai/story_tools_facts.h"

#include "models/json_read.h"
#include "services/openai/ai_models.h"
#include "services/openai/story_tools_core.h"

namespace storytools {

Json extractSubjectsRequest(BookLanguage language, const QString& story)
{
    const QString system =
        QStringLiteral("Du analysierst eine Kinderbuchgeschichte und erkennst die darin vorkommenden Figuren (Personen "
                       "und Tiere), Schauplätze/Orte und wichtigen Gegenstände. Gib für jeden Eintrag einen kurzen, "
                       "eindeutigen Namen und eine knappe, kindgerechte Beschreibung des Aussehens (ein Satz). Jeden "
                       "Eintrag nur einmal nennen, keine Duplikate. Nimm nur tatsächlich vorkommende Dinge auf. ")
        + languageLine(language);
    // These three property names are the keys readSubjects looks up. The story goes out uncut
    // here, unlike in the bible requests.
    const Json schema = objectSchema({{"characters", nameDescriptionArray()},
                                      {"places", nameDescriptionArray()},
                                      {"elements", nameDescriptionArray()}});
    return chatBody(aimodels::kChatModel, system, story, jsonSchemaFormat("story_subjects", schema));
}

ExtractedSubjects readSubjects(const QString& content)
{
    const auto object = answerObject(content);
    if (!object)
        throw AiAnswerFormatException();
    // A list without a value counts as empty, but one of the wrong type, or an entry that is no
    // object, rejects the whole answer. Nothing is deduplicated here; that rests on the prompt.
    const auto readList = [&](const char* key) {
        QList<SubjectSuggestion> list;
        const Json* value = jsonread::member(*object, key);
        if (!value)
            return list;
        if (!value->is_array())
            throw AiAnswerFormatException();
        for (const Json& entry : *value) {
            if (!entry.is_object())
                throw AiAnswerFormatException();
            // This local s hides the string helper s() inside the loop.
            SubjectSuggestion s{jsonread::trimmedText(entry, "name"), jsonread::trimmedText(entry, "description")};
            // An entry whose name is blank after trimming is dropped without an error; a blank
            // description is kept.
            if (!s.name.isEmpty())
                list << s;
        }
        return list;
    };
    try {
        ExtractedSubjects result;
        result.characters = readList("characters");
        result.places = readList("places");
        result.elements = readList("elements");
        return result;
    } catch (const ModelJsonError&) {
        // Translates the reading helpers' error, so that callers meet one exception type for a
        // malformed answer, whether the JSON, a list or a field was at fault.
        throw AiAnswerFormatException();
    }
}

Json storyBibleRequest(const QString& characters, BookLanguage language, const QString& story)
{
    const QString system =
        QStringLiteral(
            "Du bist Story-Editor und erstellst eine Konsistenz-Bibel für ein Kinderbuch (bzw. eine Buchreihe). "
            "Extrahiere die FESTEN, kanonischen Fakten, damit Fortsetzungen und spätere Szenen widerspruchsfrei "
            "bleiben. Für jede Figur: name, appearance (prägnantes, gleichbleibendes Aussehen), personality "
            "(Wesen/typische Eigenschaften), relationships (Beziehungen zu anderen Figuren), notes "
            "(Besonderheiten/Running Gags). Für jeden Ort: name, description. Für jeden wichtigen wiederkehrenden "
            "Gegenstand (items): name, description. Zusätzlich timeline (die Schlüsselereignisse der Handlung in "
            "Reihenfolge, je ein kurzer Satz), canon (Liste fester Weltfakten/Regeln, die konsistent bleiben müssen) "
            "und tone (Ton und Erzählstil der Reihe, ein bis zwei Sätze). Nimm nur tatsächlich Vorkommendes auf, "
            "erfinde nichts hinzu. ")
        + languageLine(language);
    QString user;
    // The blank test trims, but the text is inserted as given. Without characters the message
    // starts directly with the story heading.
    if (!characters.trimmed().isEmpty())
        user += QStringLiteral("Figuren: ") + characters + QLatin1Char('\n');
    // A story of 6000 units is sent whole; one of 6001 loses its last unit and gains the " …"
    // mark, so the model can see that the text breaks off.
    user += QStringLiteral("\nGeschichte:\n") + truncated(story, kBibleStoryLimit);
    // The keys repeat those explained in the system text, which tells the model what belongs in
    // each. Renaming one here means renaming it there and checking what StoryBible::fromJson
    // reads.
    const Json schema = objectSchema(
        {{"characters", arrayOf(objectSchema({{"name", typeSchema("string")},
                                              {"appearance", typeSchema("string")},
                                              {"personality", typeSchema("string")},
                                              {"relationships", typeSchema("string")},
                                              {"notes", typeSchema("string")}}))},
         {"places", nameDescriptionArray()},
         {"items", nameDescriptionArray()},
         {"timeline", arrayOf(typeSchema("string"))},
         {"canon", arrayOf(typeSchema("string"))},
         {"tone", typeSchema("string")}});
    return chatBody(aimodels::kChatModel, system, user, jsonSchemaFormat("story_bible", schema));
}

StoryBible readStoryBible(const QString& content)
{
    const auto object = answerObject(content);
    if (!object)
        return StoryBible::empty();
    // The catch is wider than in the other readers: whatever standard exception fromJson raises,
    // the caller still gets an empty bible.
    try {
        return StoryBible::fromJson(*object);
    } catch (const std::exception&) {
        return StoryBible::empty();
    }
}

Json bibleContradictionsRequest(const StoryBible& bible, BookLanguage language, const QString& story)
{
    const QString system =
        QStringLiteral(
            "Du prüfst, ob eine Kinderbuchgeschichte der Konsistenz-Bibel widerspricht. Nenne AUSSCHLIESSLICH echte "
            "Widersprüche: Figuren-Aussehen/Wesen weicht ab, Name/Ort/Gegenstand stimmt nicht, ein Kanon-Fakt wird "
            "verletzt, die Handlungsreihenfolge passt nicht. Je Widerspruch ein kurzer, konkreter Satz (mit Bezug zur "
            "Bibel). Erfinde nichts, keine Stil-/Rechtschreibhinweise. Antworte ausschließlich als JSON "
            "{\"contradictions\":[\"…\"]}; keine Widersprüche → leere Liste. ")
        + languageLine(language);
    // Only the story is cut to the limit; the bible goes in full, as toMarkdown renders it. Events
    // past the cut are not part of the comparison.
    const QString user = QStringLiteral("BIBEL:\n") + bible.toMarkdown(QString()) + QStringLiteral("\n\nGESCHICHTE:\n")
        + truncated(story, kBibleStoryLimit);
    return chatBody(aimodels::kChatModel, system, user, jsonObjectFormat());
}

QStringList readContradictions(const QString& content)
{
    const auto object = answerObject(content);
    // Content that is no JSON object gives the empty list, the same value the prompt requests when
    // nothing contradicts the bible.
    return object ? jsonread::textList(*object, "contradictions") : QStringList();
}

Json namesRequest(const QString& context, const QString& wish, const QString& kind, BookLanguage language)
{
    // Only "place" and "element" are told apart. Any other kind, an empty one included, asks for
    // names of characters.
    const QString kindPhrase = kind == QLatin1String("place")     ? QStringLiteral("Schauplätze/Orte")
                               : kind == QLatin1String("element") ? QStringLiteral("Gegenstände/Dinge")
                                                                  : QStringLiteral("Figuren (Personen oder Tiere)");
    const QString system =
        QStringLiteral("Du bist Namensgeberin für Kinderbücher. Schlage GENAU ") + QString::number(kNameCount)
        + QStringLiteral(" kindgerechte, gut aussprechbare und einprägsame Namen für ") + kindPhrase
        + QStringLiteral(" vor, passend zur Geschichte. Vermeide Dopplungen und bereits genutzte Namen. Gib zu jedem "
                         "Namen eine sehr kurze Begründung (wenige Wörter). Antworte ausschließlich als JSON "
                         "{\"names\":[{\"name\":\"…\",\"note\":\"…\"}]}. ")
        + languageLine(language);
    QString user;
    if (!context.trimmed().isEmpty())
        user += QStringLiteral("Kontext: ") + context.trimmed() + QLatin1Char('\n');
    if (!wish.trimmed().isEmpty())
        user += QStringLiteral("Wunsch: ") + wish.trimmed() + QLatin1Char('\n');
    // Keeps the user message from being empty: a context of two spaces and an empty wish add
    // nothing above, so this general request takes their place.
    if (user.isEmpty())
        user = QStringLiteral("Schlage allgemein passende Namen vor.");
    return chatBody(aimodels::kChatModel, system, user, jsonObjectFormat());
}

QList<NameProposal> readNames(const QString& content)
{
    const auto object = answerObject(content);
    if (!object)
        return {};
    try {
        QList<NameProposal> names;
        const Json* list = jsonread::member(*object, "names");
        if (!list)
            return names;
        if (!list->is_array())
            return {};
        for (const Json& entry : *list) {
            // More lenient than readSubjects: a stray entry is skipped and the rest survive. The
            // number of names is not checked against kNameCount either.
            if (!entry.is_object())
                continue;
            NameProposal p{jsonread::trimmedText(entry, "name"), jsonread::trimmedText(entry, "note")};
            if (!p.name.isEmpty())
                names << p;
        }
        return names;
    } catch (const ModelJsonError&) {
        // A ModelJsonError from one entry discards the names already collected, so the caller gets
        // the complete reading or nothing.
        return {};
    }
}

} // namespace storytools
