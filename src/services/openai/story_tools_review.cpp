/*
 * Holds the prompts, request bodies and answer readers for proofreading, the check of a figure's
 * looks across pictures, readability and title ideas. Proofreading has two kinds of prompt, one
 * for a single page and one for the whole book; both go through findingsRequest and come back
 * through readFindings, so they share one answer format. The other tasks pair a request function
 * with a reader of their own. The readers differ in strictness: readFindings throws on a malformed
 * answer, while the others return an empty value. No state is kept between calls, so a caller must
 * pass along what a reader needs from its request.
 */
#include "services/openai/story_tools_review.h"

#include "models/json_read.h"
#include "services/openai/ai_models.h"
#include "services/openai/story_tools_core.h"

namespace storytools {
namespace {

// Scene 3 with the title " Im Wald " becomes "3 – Im Wald"; with a blank title it is just "3".
QString sceneHeading(const ProofSceneItem& item)
{
    QString heading = QString::number(item.number);
    if (!item.title.trimmed().isEmpty())
        heading += QStringLiteral(" – ") + item.title.trimmed();
    return heading;
}

// Maps the names offered in the findingsRequest schema; "age" stands for ageAppropriate. The
// comparison is exact, so "Style" as well as a missing or non-string value ends up as other
// instead of failing the answer.
ProofCategory categoryFromWire(const Json* value)
{
    if (value && value->is_string()) {
        const std::string v = value->get<std::string>();
        if (v == "spelling")
            return ProofCategory::spelling;
        if (v == "style")
            return ProofCategory::style;
        if (v == "consistency")
            return ProofCategory::consistency;
        if (v == "age")
            return ProofCategory::ageAppropriate;
    }
    return ProofCategory::other;
}

// "medium" has no branch because it is also the fallback: a missing, non-string or unknown
// severity is treated as a normal finding.
ProofSeverity severityFromWire(const Json* value)
{
    if (value && value->is_string()) {
        if (value->get<std::string>() == "high")
            return ProofSeverity::high;
        if (value->get<std::string>() == "low")
            return ProofSeverity::low;
    }
    return ProofSeverity::medium;
}

} // namespace

// Consistency has no label, since it is checked over the whole book and not page by page. A set
// holding just that category gives an empty list, which tells the proofreading run to skip the
// page requests. The category names in the labels must match the schema in findingsRequest.
QStringList proofPageLabels(const QSet<ProofCategory>& categories)
{
    QStringList labels;
    if (categories.contains(ProofCategory::spelling))
        labels << QStringLiteral("Rechtschreibung & Grammatik (category \"spelling\")");
    if (categories.contains(ProofCategory::style))
        labels << QStringLiteral("Stil & Lesefluss inkl. Wortwiederholungen und Füllwörter (category \"style\")");
    if (categories.contains(ProofCategory::ageAppropriate))
        labels << QStringLiteral("Altersgerechtheit (category \"age\")");
    return labels;
}

// The scene number is written into the rules as the fixed scene_index. The same number should be
// given to readFindings as its default, so that a finding without an index still lands on this
// page.
PromptPair proofPagePrompt(const QStringList& labels, BookLanguage language, const ProofSceneItem& item)
{
    const QString system =
        QStringLiteral("Du bist eine erfahrene Lektorin für Kinderbücher und prüfst EINE Buchseite (Szene). Achte "
                       "AUSSCHLIESSLICH auf: ")
        + labels.join(QStringLiteral("; ")) + QStringLiteral(". Gib für jeden konkreten Fund: scene_index (immer ")
        + QString::number(item.number)
        + QStringLiteral(
              "), category, severity (low = Kleinigkeit, medium = normal, high = wichtig/störend), quote (betroffene "
              "Stelle WÖRTLICH und kurz), comment (deine Erklärung, freundlich und konkret) und suggestion. WICHTIG: "
              "suggestion enthält AUSSCHLIESSLICH die korrigierte Fassung GENAU der zitierten Stelle als reinen "
              "Ersatztext – sie ersetzt die quote 1:1. KEINE Erklärung, KEINE Anführungszeichen, KEIN Präfix wie "
              "„Vorschlag:\". Die Begründung gehört in comment, nicht in suggestion. Leer lassen, wenn kein sinnvoller "
              "Vorschlag möglich ist. Nenne nur echte Funde, erfinde nichts. Ist die Seite gut, gib eine leere Liste "
              "zurück. ")
        + languageLine(language);
    return {system, QStringLiteral("Szene ") + sceneHeading(item) + QStringLiteral(":\n") + item.text.trimmed()};
}

// Puts the full text of the scenes into one user prompt, without a length limit, because a
// contradiction shows only when distant scenes are read together.
PromptPair proofConsistencyPrompt(BookLanguage language, const QList<ProofSceneItem>& items)
{
    const QString system =
        QStringLiteral(
            "Du bist Lektorin für Kinderbücher und prüfst das GANZE Buch ausschließlich auf KONSISTENZ über die Szenen "
            "hinweg: Widersprüche bei Figuren, Namen, Aussehen/Eigenschaften, Orten, Gegenständen oder der Handlung. "
            "Gib für jeden Widerspruch: scene_index (die Szenennummer, in der er auffällt), category immer "
            "\"consistency\", severity (low/medium/high — wie stark der Widerspruch stört), quote (betroffene Stelle "
            "wörtlich, kurz), comment (welcher Widerspruch, mit Bezug zur anderen Szene) und suggestion. WICHTIG: "
            "suggestion enthält AUSSCHLIESSLICH die korrigierte Fassung GENAU der zitierten Stelle als reinen "
            "Ersatztext (ersetzt die quote 1:1) – ohne Erklärung, ohne Anführungszeichen, ohne Präfix; die Begründung "
            "gehört in comment. Leer lassen, wenn keiner möglich. Nenne nur echte Widersprüche, erfinde nichts. Keine "
            "Rechtschreib- oder Stilhinweise. ")
        + languageLine(language);
    QString book;
    for (const ProofSceneItem& item : items) {
        const QString text = item.text.trimmed();
        // A scene without text keeps its heading and gets a placeholder, so the model sees that
        // the scene exists and is empty instead of finding a gap in the numbers.
        book += QStringLiteral("### Szene ") + sceneHeading(item) + QLatin1Char('\n')
            + (text.isEmpty() ? QStringLiteral("(kein Text)") : text) + QStringLiteral("\n\n");
    }
    return {system, book};
}

// Serves both the page prompts and the whole-book prompt. The schema therefore lists the four
// categories together, and the prompt text has to narrow them down; a finding may still name one
// that was not asked for.
Json findingsRequest(const PromptPair& prompt)
{
    const Json finding = objectSchema({{"scene_index", typeSchema("integer")},
                                       {"category", stringEnum({"spelling", "style", "consistency", "age"})},
                                       {"severity", stringEnum({"low", "medium", "high"})},
                                       {"quote", typeSchema("string")},
                                       {"comment", typeSchema("string")},
                                       {"suggestion", typeSchema("string")}});
    // The list is wrapped in an object because OpenAI's structured output requires an object at
    // the root of the schema.
    return chatBody(aimodels::kChatModel, prompt.system, prompt.user,
                    jsonSchemaFormat("proof_findings", objectSchema({{"findings", arrayOf(finding)}})));
}

// Tells a malformed answer from one without findings: no object, or a "findings" value that is not
// an array, throws, while a missing member means that nothing was found. Entries that are not
// objects are skipped one by one.
QList<ProofFinding> readFindings(const QString& content, qint64 defaultScene)
{
    const auto object = answerObject(content);
    if (!object)
        throw AiAnswerFormatException();
    const Json* list = jsonread::member(*object, "findings");
    if (!list)
        return {};
    if (!list->is_array())
        throw AiAnswerFormatException();
    QList<ProofFinding> findings;
    // A ModelJsonError from one entry rejects the whole answer, including the findings read before
    // it, and leaves as the exception type promised to the caller.
    try {
        for (const Json& entry : *list) {
            if (!entry.is_object())
                continue;
            ProofFinding f;
            // An index given by the model wins over the default. The default is the page's number
            // after a page request and 0 after the whole-book request.
            f.scene = jsonread::integer(entry, "scene_index", defaultScene);
            f.category = categoryFromWire(jsonread::member(entry, "category"));
            f.severity = severityFromWire(jsonread::member(entry, "severity"));
            f.quote = jsonread::trimmedText(entry, "quote");
            f.comment = jsonread::trimmedText(entry, "comment");
            // The suggestion is meant to replace the quoted passage one to one, so quotation marks
            // the model puts around it would end up in the book's text.
            f.suggestion = stripQuotes(jsonread::trimmedText(entry, "suggestion"));
            // A finding without an explanation is of no use to the reader and is dropped. An empty
            // suggestion is fine, as the prompt allows it when there is no sensible replacement.
            if (!f.comment.isEmpty())
                findings << f;
        }
    } catch (const ModelJsonError&) {
        throw AiAnswerFormatException();
    }
    return findings;
}

// Trims, then removes the marks only if the first and last character form one of the listed pairs:
// «Hallo» becomes Hallo, while «Hallo», sagte sie stays as it is. Marks further inside are left
// alone, and so is a second pair around the text.
QString stripQuotes(const QString& input)
{
    const QString t = input.trimmed();
    // Must come before front() and back(), which need a non-empty string. It also keeps a lone
    // quotation mark from counting as both ends of a pair.
    if (t.size() < 2)
        return t;
    static const std::pair<char16_t, char16_t> pairs[] = {
        {u'"', u'"'}, {u'„', u'"'}, {u'«', u'»'}, {u'»', u'«'}, {u'‚', u'‘'}, {u'“', u'”'},
    };
    const char16_t first = t.front().unicode();
    const char16_t last = t.back().unicode();
    for (const auto& [open, close] : pairs) {
        if (first == open && last == close)
            return t.mid(1, t.size() - 2).trimmed();
    }
    return t;
}

// The text announces the reference picture first and the illustration second, so
// consistencyRequest has to attach them in that order. A blank description leaves out its
// sentence.
QString consistencySystemPrompt(const QString& description, const QString& name, BookLanguage language)
{
    QString system = QStringLiteral("Du bist Expertin für die visuelle Konsistenz von Figuren in Kinderbüchern. Du "
                                    "erhältst ZWEI Bilder: zuerst das REFERENZBILD der Figur „")
        + name + QStringLiteral("\", danach eine BUCHILLUSTRATION.");
    if (!description.trimmed().isEmpty())
        system += QStringLiteral(" Beschreibung der Figur: ") + description.trimmed() + QLatin1Char('.');
    system += QStringLiteral(
        " Prüfe, ob genau diese Figur in der Illustration vorkommt und ob ihr Aussehen zur Referenz passt: Haarfarbe "
        "und -form, Augen, Hautton, Kleidung und deren Farben, markante Merkmale, Körperbau, Alter und Spezies. "
        "Ignoriere dabei Pose, Perspektive, Mimik, Bildausschnitt, Beleuchtung und Hintergrund – nur die Figur selbst "
        "zählt. Gib zurück: appears (true, wenn die Figur sichtbar ist, sonst false), verdict (\"ok\" = stimmig, "
        "\"minor\" = kleine Abweichungen, \"major\" = starke Abweichungen; bei appears=false beliebig) und note (kurz "
        "und konkret: welche Merkmale abweichen bzw. eine knappe Bestätigung). Erfinde nichts. ");
    return system + languageLine(language);
}

// The user message is an array of text and image parts instead of one string, so the body is
// assembled here without chatBody. A caption precedes each picture to tell the model which one is
// which.
Json consistencyRequest(const QString& system, const QString& name, const QString& referenceUrl,
                        const QString& illustrationUrl, qint64 number)
{
    const Json parts = Json::array({textPart(QStringLiteral("Referenzbild der Figur „") + name + QStringLiteral("\":")),
                                    imagePart(referenceUrl),
                                    textPart(QStringLiteral("Buchillustration (Szene ") + QString::number(number)
                                             + QStringLiteral("):")),
                                    imagePart(illustrationUrl)});
    const Json schema = objectSchema({{"appears", typeSchema("boolean")},
                                      {"verdict", stringEnum({"ok", "minor", "major"})},
                                      {"note", typeSchema("string")}});
    return Json{{"model", aimodels::kChatModel},
                {"messages", Json::array({Json{{"role", "system"}, {"content", s(system)}},
                                          Json{{"role", "user"}, {"content", parts}}})},
                {"response_format", jsonSchemaFormat("consistency_verdict", schema)}};
}

std::optional<CharacterConsistencyFinding> readConsistency(const QString& content, const SceneIllustration& scene)
{
    const auto object = answerObject(content);
    if (!object)
        return std::nullopt;
    try {
        CharacterConsistencyFinding f;
        // Number and title come from the caller's illustration, not from the answer, so the model
        // cannot assign the finding to another scene.
        f.scene = scene.number;
        f.title = scene.title;
        f.appears = jsonread::isTrue(*object, "appears");
        // Stays absent when the figure does not appear, whatever verdict was sent along, because
        // the prompt lets the model fill in an arbitrary one in that case.
        f.verdict = ConsistencyVerdict::absent;
        if (f.appears) {
            const QString verdict = jsonread::text(*object, "verdict");
            if (verdict == QLatin1String("ok"))
                f.verdict = ConsistencyVerdict::ok;
            else if (verdict == QLatin1String("minor"))
                f.verdict = ConsistencyVerdict::minor;
            else if (verdict == QLatin1String("major"))
                f.verdict = ConsistencyVerdict::major;
        }
        f.note = jsonread::trimmedText(*object, "note");
        return f;
    } catch (const ModelJsonError&) {
        return std::nullopt;
    }
}

// Pages take precedence: as soon as there is one, wholeText is not sent, and the model is asked
// for a note per page as well.
Json readabilityRequest(BookLanguage language, const QList<ReadabilityPage>& pages, const QString& wholeText,
                        const QString& targetAge)
{
    QString system = QStringLiteral(
        "Du bist Expertin für Lesbarkeit und Altersgerechtheit von Kinderbüchern. Analysiere den Text und schätze das "
        "passende Lesealter. Berücksichtige Satzlänge, Wortlänge/Silben, seltene oder schwierige Wörter, Abstraktheit "
        "und Themen. Liefere: age_range (empfohlenes Lesealter, z. B. „4–6 Jahre\"), reading_level (kurzes Etikett wie "
        "„Vorlesealter\", „Erstleser\", „Fortgeschritten\"), avg_sentence_words (grobe durchschnittliche Satzlänge in "
        "Wörtern als Zahl), assessment (2–3 Sätze Einschätzung in einfacher Sprache), difficult_words (Wörter, die für "
        "die Zielgruppe schwierig sein könnten; leer wenn keine) und tips (konkrete Tipps, um den Text leichter/ "
        "altersgerechter zu machen; leer wenn nichts nötig). ");
    // The schema contains "scenes" in both cases, so without pages the model has to be told to
    // leave the list empty.
    system += pages.isEmpty() ? QStringLiteral("scenes bleibt leer. ")
                              : QStringLiteral("Gib zusätzlich scenes: pro Seite scene (die Nummer), age_range und "
                                               "note (ein kurzer Hinweis, leer wenn unauffällig). ");
    if (!targetAge.trimmed().isEmpty())
        system += QStringLiteral("Prüfe zusätzlich, ob der Text zum Zielalter „") + targetAge.trimmed()
            + QStringLiteral("\" passt: fits_target (true/false) und target_note (kurz, was ggf. anzupassen ist). ");
    system += languageLine(language);
    QString user;
    if (pages.isEmpty()) {
        user = QStringLiteral("Text:\n") + wholeText;
    } else {
        for (const ReadabilityPage& page : pages) {
            // A blank page is sent with a placeholder under its number, which keeps the numbers in
            // the answer matched to the pages.
            const QString text = page.text.trimmed();
            user += QStringLiteral("### Szene ") + QString::number(page.number) + QLatin1Char('\n')
                + (text.isEmpty() ? QStringLiteral("(kein Text)") : text) + QLatin1Char('\n');
        }
    }
    const Json schema = objectSchema(
        {{"age_range", typeSchema("string")},
         {"reading_level", typeSchema("string")},
         {"avg_sentence_words", typeSchema("number")},
         {"assessment", typeSchema("string")},
         {"difficult_words", arrayOf(typeSchema("string"))},
         {"tips", arrayOf(typeSchema("string"))},
         {"scenes", arrayOf(objectSchema({{"scene", typeSchema("integer")},
                                          {"age_range", typeSchema("string")},
                                          {"note", typeSchema("string")}}))},
         {"fits_target", typeSchema("boolean")},
         {"target_note", typeSchema("string")}});
    return chatBody(aimodels::kChatModel, system, user, jsonSchemaFormat("readability", schema));
}

ReadabilityReport readReadability(const QString& content, const QString& targetAge)
{
    // Not const, because the trimmed target age is written into the object before parsing. The
    // model is not asked to return it, so the report can learn it only from the caller.
    auto object = answerObject(content);
    if (!object)
        return {};
    (*object)["target_age"] = s(targetAge.trimmed());
    // If parsing throws a standard exception, the result is a default report, the same as for an
    // answer without an object; the caller cannot tell the two apart.
    try {
        return ReadabilityReport::fromJson(*object);
    } catch (const std::exception&) {
        return {};
    }
}

// The answer's shape is described in the prompt and not by a schema, so the names "titles",
// "title" and "subtitle" must stay in step with readTitles. The number of proposals is a request
// to the model; the reader does not enforce it.
Json titlesRequest(const QString& characters, BookLanguage language, const QString& story, const QString& summary)
{
    const QString system =
        QStringLiteral("Du bist Titel-Expertin für Kinderbücher. Schlage GENAU ") + QString::number(kTitleCount)
        + QStringLiteral(" unterschiedliche, einprägsame Buchtitel vor: kindgerecht, neugierig machend, nicht "
                         "reißerisch. Zu jedem Titel optional ein kurzer Untertitel (leer lassen, wenn keiner passt). "
                         "Antworte ausschließlich als JSON {\"titles\":[{\"title\":\"…\",\"subtitle\":\"…\"}]}. ")
        + languageLine(language);
    QString user;
    if (!summary.trimmed().isEmpty())
        user += QStringLiteral("Kurzbeschreibung: ") + summary.trimmed() + QLatin1Char('\n');
    if (!characters.trimmed().isEmpty())
        user += QStringLiteral("Figuren: ") + characters.trimmed() + QLatin1Char('\n');
    if (!story.trimmed().isEmpty())
        user += QStringLiteral("\nGeschichte:\n") + truncated(story, kShortStoryLimit) + QLatin1Char('\n');
    // Reached when summary, figures and story are all blank; it keeps the user message from being
    // empty.
    if (user.isEmpty())
        user = QStringLiteral("(keine weiteren Angaben)");
    return chatBody(aimodels::kChatModel, system, user, jsonObjectFormat());
}

// Unusable answers give an empty list here instead of an exception. It is up to the caller to
// treat that as a failure, as suggestTitles does.
QList<TitleProposal> readTitles(const QString& content)
{
    const auto object = answerObject(content);
    if (!object)
        return {};
    try {
        const Json* list = jsonread::member(*object, "titles");
        if (!list)
            return {};
        if (!list->is_array())
            return {};
        QList<TitleProposal> titles;
        for (const Json& entry : *list) {
            if (!entry.is_object())
                continue;
            // A proposal needs a title, but its subtitle may be empty because the prompt declares
            // it optional.
            TitleProposal t{jsonread::trimmedText(entry, "title"), jsonread::trimmedText(entry, "subtitle")};
            if (!t.title.isEmpty())
                titles << t;
        }
        return titles;
    } catch (const ModelJsonError&) {
        return {};
    }
}

// Runs on the writing model, unlike the other requests built here, and sends the scene text
// without a length limit.
Json sceneTitlesRequest(BookLanguage language, const QString& sceneText)
{
    const QString system =
        QStringLiteral("Du findest kurze, treffende Überschriften für die Seiten eines Kinderbuchs. Schlage GENAU ")
        + QString::number(kSceneTitleCount)
        + QStringLiteral(" knackige, voneinander deutlich verschiedene Szenennamen aus wenigen Wörtern (höchstens etwa "
                         "6 Wörter) vor, die zum Text passen – ohne Anführungszeichen, ohne Punkt am Ende, ohne "
                         "Nummerierung. Antworte ausschließlich als JSON-Objekt {\"titles\": [\"…\", \"…\"]}. ")
        + languageLine(language);
    return chatBody(aimodels::kWritingModel, system, QStringLiteral("Szenentext:\n") + sceneText, jsonObjectFormat());
}

// Cleans up what the model adds in spite of the prompt: first the marks at the front, then those
// at the end, then full stops. »Im Wald.« loses its marks, then the stop, and becomes Im Wald.
QStringList readSceneTitles(const QString& content)
{
    const auto object = answerObject(content);
    if (!object)
        return {};
    const Json* list = jsonread::member(*object, "titles");
    if (!list || !list->is_array())
        return {};
    // Opening marks; the closing set also holds “, which German headings end with.
    static const QString openingMarks = QStringLiteral("\"„»“");
    static const QString closingMarks = QStringLiteral("\"”«“");
    QStringList titles;
    for (const Json& element : *list) {
        QString t = jsonread::textForm(element);
        // The range from..to shrinks from both sides and the bounds checks keep it from crossing
        // over. A title made up of quotation marks alone ends with from equal to to, and is
        // dropped below as empty.
        qsizetype from = 0;
        while (from < t.size() && openingMarks.contains(t[from]))
            ++from;
        qsizetype to = t.size();
        while (to > from && closingMarks.contains(t[to - 1]))
            --to;
        // Runs after the closing marks are gone, so that a full stop inside them is reached.
        // Several stops go as well: "Im Wald..." becomes "Im Wald".
        while (to > from && t[to - 1] == QLatin1Char('.'))
            --to;
        // The final trim removes blanks that stood between the marks and the words.
        t = t.mid(from, to - from).trimmed();
        if (!t.isEmpty())
            titles << t;
    }
    return titles;
}

} // namespace storytools
