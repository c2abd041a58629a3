/*
 * Builds the chat requests for a book's marketing texts and turns the model's answers back into
 * values. The request functions put the rules into a German system prompt and the book's details,
 * gathered by marketingContext, into the user prompt. The whole kit is bound to a JSON schema; the
 * item list asks for a plain JSON object and spells out its shape in the prompt, so the key named
 * there must match the one its reader looks up. Free texts leave as a prompt pair without an
 * answer format. When answerObject finds no object, both readers return an empty value instead of
 * failing.
 */
#include "services/openai/story_tools_marketing.h"

#include "models/json_read.h"
#include "services/openai/ai_models.h"
#include "services/openai/story_tools_core.h"
#include "services/openai/story_tools_review.h"

namespace storytools {

// Writes one labelled line per filled value in a fixed order, then the story as a block of its
// own. A book with nothing but the title "Mia" gives "Titel: Mia" and a line break.
QString marketingContext(const QString& characters, const QString& story, const QString& summary,
                         const QString& title, const QString& ageInfo, const QString& author, const QString& subtitle)
{
    QString context;
    // A blank value drops its label too, so the model is not shown a label with nothing behind it.
    const auto trimmedLine = [&context](const char* label, const QString& value) {
        if (!value.trimmed().isEmpty())
            context += QString::fromUtf8(label) + value.trimmed() + QLatin1Char('\n');
    };
    // Trimming serves just the blank test here; the value itself goes in with its outer
    // whitespace, unlike in trimmedLine.
    const auto rawLine = [&context](const char* label, const QString& value) {
        if (!value.trimmed().isEmpty())
            context += QString::fromUtf8(label) + value + QLatin1Char('\n');
    };
    trimmedLine("Titel: ", title);
    trimmedLine("Untertitel: ", subtitle);
    trimmedLine("Autor/in: ", author);
    trimmedLine("Umfang: ", ageInfo);
    rawLine("Kurzbeschreibung: ", summary);
    rawLine("Figuren: ", characters);
    // The story is the one input with a length limit, kShortStoryLimit, so a long book does not
    // swell the prompt. The leading line break sets it apart from the lines above.
    if (!story.trimmed().isEmpty())
        context += QStringLiteral("\nGeschichte:\n") + truncated(story, kShortStoryLimit) + QLatin1Char('\n');
    return context;
}

// Without a default label, a compiler that warns about unhandled enumerators can point here when a
// platform is added. The return after the switch covers values outside the enumerators with an
// empty phrase.
QString marketingPlatformPhrase(MarketingPlatform platform)
{
    switch (platform) {
    case MarketingPlatform::general:
        return QStringLiteral("plattformübergreifend, freundlich und einladend");
    case MarketingPlatform::instagram:
        return QStringLiteral("für Instagram: bildstark, mit Emojis und 5–10 Hashtags");
    case MarketingPlatform::facebook:
        return QStringLiteral("für Facebook: etwas ausführlicher, erzählend, wenige Hashtags");
    case MarketingPlatform::tiktok:
        return QStringLiteral("für TikTok: kurz, jung, mit Hook am Anfang und trendigen Hashtags");
    case MarketingPlatform::pinterest:
        return QStringLiteral("für Pinterest: beschreibend, suchfreundlich, mit passenden Keywords");
    }
    return {};
}

// The kdp flag changes nothing but the counts asked for: exactly 7 keywords and 2 categories with
// it, about 10 and 3–5 without. These counts stand in the prompt alone; the schema fixes names and
// types, so a caller cannot rely on them.
Json marketingKitRequest(const MarketingBook& book, bool kdp, BookLanguage language, MarketingPlatform platform,
                         MarketingTone tone)
{
    const QString system =
        QStringLiteral("Du bist eine erfahrene Marketing-Expertin für Kinderbücher und erstellst ein "
                       "Vermarktungs-Paket. Ton: ")
        + label(tone)
        + QStringLiteral(". Formuliere kindgerecht, einladend und ehrlich (nicht reißerisch), für Eltern, die das Buch "
                         "für ihre Kinder suchen. Beziehe – wenn sinnvoll – Lesealter bzw. Vorlesedauer ein. Verrate das "
                         "Ende nicht. Liefere: tagline (ein kurzer Satz), 2–3 blurbs (Klappentext-Varianten, je 1–3 "
                         "Sätze), 2–3 social_posts (")
        + marketingPlatformPhrase(platform) + QStringLiteral("), ")
        + (kdp ? QStringLiteral("GENAU 7 keywords (KDP-Limit)")
               : QStringLiteral("etwa 10 keywords (Suchbegriffe für Buch-Shops)"))
        + QStringLiteral(", ")
        + (kdp ? QStringLiteral("GENAU 2 categories (KDP-Kategorien)") : QStringLiteral("3–5 categories (Genre)"))
        + QStringLiteral(", 3–5 usps (Verkaufsargumente/Kaufgründe, kurz), author_bio (kurze Autoren-Biografie, 1–2 "
                         "Sätze), press_text (Mini-Pressetext, 2–4 Sätze) und video_script (kurzes "
                         "Reel-/Vorlese-Teaser-Skript, wenige Sätze). ")
        + languageLine(language);
    const QString user = marketingContext(book.characters, book.story, book.summary, book.title, book.ageInfo,
                                          book.author, book.subtitle);
    // The keys repeat the names used in the prompt, and the answered object goes to
    // MarketingKit::fromJson as it is. Rename a key in all of these places together.
    const Json schema = objectSchema({{"tagline", typeSchema("string")},
                                      {"blurbs", arrayOf(typeSchema("string"))},
                                      {"social_posts", arrayOf(typeSchema("string"))},
                                      {"keywords", arrayOf(typeSchema("string"))},
                                      {"categories", arrayOf(typeSchema("string"))},
                                      {"usps", arrayOf(typeSchema("string"))},
                                      {"author_bio", typeSchema("string")},
                                      {"press_text", typeSchema("string")},
                                      {"video_script", typeSchema("string")}});
    return chatBody(aimodels::kChatModel, system, user, jsonSchemaFormat("marketing_kit", schema));
}

MarketingKit readMarketingKit(const QString& content)
{
    const auto object = answerObject(content);
    if (!object)
        return MarketingKit::empty();
    // A standard exception while parsing costs the whole kit, not just the field that caused it.
    try {
        return MarketingKit::fromJson(*object);
    } catch (const std::exception&) {
        return MarketingKit::empty();
    }
}

Json marketingItemsRequest(const QString& characters, const QString& instruction, BookLanguage language,
                           const QString& story, const QString& summary, const QString& title)
{
    // OpenAI's JSON object mode requires the word JSON in the messages, so this sentence must stay
    // in the prompt even if the instruction changes.
    const QString system = QStringLiteral("Du bist Marketing-Expertin für Kinderbücher. ") + instruction
        + QStringLiteral(" Antworte ausschließlich als JSON {\"items\": [\"…\", …]}. ") + languageLine(language);
    return chatBody(aimodels::kChatModel, system, marketingContext(characters, story, summary, title),
                    jsonObjectFormat());
}

QStringList readMarketingItems(const QString& content)
{
    const auto object = answerObject(content);
    return object ? jsonread::textList(*object, "items") : QStringList();
}

PromptPair marketingTextPrompt(const QString& author, const QString& characters, const QString& instruction,
                               BookLanguage language, const QString& story, const QString& summary,
                               const QString& title)
{
    const QString system = QStringLiteral("Du bist Marketing-Expertin für Kinderbücher. ") + instruction
        + QStringLiteral(" Gib nur den Text zurück, ohne Vorrede. ") + languageLine(language);
    // The empty age argument is a placeholder that lets the author be passed by position; being
    // blank, it adds no line.
    return {system, marketingContext(characters, story, summary, title, QString(), author)};
}

} // namespace storytools
