/*
 * Covers two jobs around pictures: requests that show an image to the model, and prompts that lead
 * to a new image or a back cover text. Image requests run through visionBody, which joins the
 * instruction and the data URL in one user message. The answers come back as prose, as lines for
 * answerLines, or as JSON for readStyle and readCoaching. The PromptPair functions stop earlier
 * and return just the system and user text, leaving it to the caller to build and send a body.
 * Nothing here sends a request or keeps a result.
 */
#include "services/openai/story_tools_images.h"

#include "models/json_read.h"
#include "services/openai/ai_models.h"
#include "services/openai/story_tools_core.h"

#include <QRegularExpression>

namespace storytools {
namespace {

// The counterpart of chatBody for images. The user content has to be an array of typed parts,
// because a plain string cannot carry an image, while the system content stays a string. A null
// detail leaves that key out, and a null responseFormat means a plain text answer.
Json visionBody(const QString& system, const QString& instruction, const QString& dataUrl, const char* detail,
                const Json& responseFormat = Json())
{
    Json body{{"model", aimodels::kChatModel}};
    if (!responseFormat.is_null())
        body["response_format"] = responseFormat;
    body["messages"] = Json::array(
        {Json{{"role", "system"}, {"content", s(system)}},
         Json{{"role", "user"}, {"content", Json::array({textPart(instruction), imagePart(dataUrl, detail)})}}});
    return body;
}

// Shared opening of the two exact content modes. It ends without a space, so whatever is appended
// has to begin with one.
QString exactContentText()
{
    return QStringLiteral(
        "Du beschreibst eine Kinderbuch-Illustration so genau, dass ein KI-Bildgenerator (GPT Image) das Bild "
        "möglichst exakt neu erzeugen kann – Ziel ist es, Regie-/Anschlussfehler zu vermeiden. Nenne JEDEN sichtbaren "
        "Gegenstand, jede Figur und jedes wichtige Detail mit Position im Bild, Anzahl, Größe und vor allem FARBE. "
        "Beschreibe Kleidung, Mimik, Pose/Blickrichtung, Hintergrund, Lichtrichtung und Bildkomposition. Keine "
        "Vorrede.");
}

// Common frame of the front and back cover prompts. The opening must end in an unfinished
// sentence, because the colour phrase and a full stop complete it. Style, reference note and
// output rule follow as whole sentences, each bringing its own leading space.
PromptPair coverLikePrompt(const QString& opening, ColorMode colorMode, BookLanguage language, const QString& story,
                           const QString& stylePrompt, bool hasStyleReferences)
{
    QString system = opening + promptPhrase(colorMode) + QLatin1Char('.');
    // A blank style adds no sentence at all. "Aquarell" adds " Halte dich an diesen Zeichenstil:
    // Aquarell." to the system text.
    if (!stylePrompt.trimmed().isEmpty())
        system += QStringLiteral(" Halte dich an diesen Zeichenstil: ") + stylePrompt.trimmed() + QLatin1Char('.');
    // Without this sentence the generator could copy figures or objects from the reference picture
    // into the cover, where only its drawing style is wanted.
    if (hasStyleReferences)
        system += QStringLiteral(" Weise an, dass das beigefügte Stil-Referenzbild nur als Stilvorlage dient: daraus "
                                 "ausschließlich Zeichenstil, Technik, Farbpalette und Art der Figurendarstellung "
                                 "übernehmen, aber KEINE der dort abgebildeten Figuren oder Objekte.");
    system += QStringLiteral(" Gib ausschließlich den fertigen Bildprompt auf Deutsch zurück – ohne Vorwort, ohne "
                             "Erklärung. ")
        + languageLine(language);
    // The story is passed on in full and untrimmed, with no length limit as in the bible requests.
    return {system, QStringLiteral("Geschichte:\n") + story};
}

} // namespace

Json describeImageRequest(const QString& dataUrl, const QString& knownSubjects, BookLanguage language,
                          DescribeMode mode)
{
    // Trimmed once, so the modes below can test for emptiness. Only contentDetailed and
    // contentLoose use it; the other two ignore the known subjects.
    const QString known = knownSubjects.trimmed();
    QString system;
    QString instruction;
    // Each case has to set both texts and end the system text with a space, since the language
    // line is appended directly. There is no default: a mode added without a case would send an
    // empty instruction and a system text holding nothing but the language line.
    switch (mode) {
    case DescribeMode::styleOnly:
        system = QStringLiteral(
            "Du analysierst AUSSCHLIESSLICH die künstlerische Machart einer Kinderbuch-Illustration: Technik/Medium, "
            "Farbpalette, Linienführung, Formen, Texturen, Beleuchtung und Stimmung – so, dass ein KI-Bildgenerator "
            "denselben Zeichenstil reproduzieren kann. Beschreibe NICHT den Bildinhalt (keine Figuren, Handlung, Orte "
            "oder Gegenstände). Keine Vorrede. ");
        instruction = QStringLiteral("Analysiere nur den Zeichenstil dieses Bildes.");
        break;
    case DescribeMode::content:
        system = exactContentText()
            + QStringLiteral(" Lasse die künstlerische Stilanalyse bewusst WEG – beschreibe nur den Bildinhalt. ");
        instruction = QStringLiteral("Beschreibe den Inhalt dieses Bildes.");
        break;
    case DescribeMode::contentDetailed:
        system = exactContentText()
            + QStringLiteral(" Beschreibe BESONDERS ausführlich und detailliert – jedes noch so kleine Detail. ");
        // Naming the book's subjects lets the description say who is shown instead of describing a
        // nameless figure. With none known, the sentence is left out rather than ending in an
        // empty list.
        if (!known.isEmpty())
            system += QStringLiteral("Bekannte Figuren, Orte und Gegenstände dieses Buchs: ") + known
                + QStringLiteral(". Erkenne sie im Bild und benenne sie namentlich, wo sie vorkommen. ");
        system += QStringLiteral("Lasse die künstlerische Stilanalyse WEG. ");
        instruction = QStringLiteral("Beschreibe den Inhalt dieses Bildes sehr detailliert.");
        break;
    case DescribeMode::contentLoose:
        system = QStringLiteral("Du beschreibst den INHALT einer Kinderbuch-Illustration knapp und sachlich: WELCHE "
                                "Figuren (mit ihrem Aussehen), WELCHE Gegenstände, WELCHE Handlung und WELCHER "
                                "Ort/Umgebung. ");
        if (!known.isEmpty())
            system += QStringLiteral("Bekannte Figuren, Orte und Gegenstände dieses Buchs: ") + known
                + QStringLiteral(". Erkenne und benenne sie namentlich. ");
        // Layout and position are excluded on purpose, so that a picture made from this text can
        // stage the same scene anew. The exact modes ask for the opposite.
        system += QStringLiteral(
            "WICHTIG: Nenne KEINE Bildkomposition, KEINE exakten Positionen (\"oben links\" o. ä.), KEINE Perspektive "
            "und KEINE Anordnung – nur was zu sehen ist, damit die Szene frei neu in Szene gesetzt werden kann. "
            "Beschreibe NICHT den Zeichenstil/Technik/Farbgebung als Stil. ");
        instruction = QStringLiteral("Beschreibe knapp Figuren, Handlung und Ort dieses Bildes.");
        break;
    }
    return visionBody(system + languageLine(language), instruction, dataUrl, nullptr);
}

Json analyzeStyleRequest(const QString& dataUrl)
{
    const QString system = QStringLiteral(
        "Du bist Experte für den visuellen Stil von Illustrationen. Analysiere AUSSCHLIESSLICH den künstlerischen Stil "
        "des Bildes – Technik/Medium, Linienführung, Farbpalette, Licht, Texturen, Formensprache und Stimmung – NICHT "
        "den Bildinhalt oder die Handlung. Formuliere so, dass ein KI-Bildgenerator (GPT Image) den Stil möglichst "
        "genau nachbilden kann. Antworte ausschließlich als JSON mit den Schlüsseln \"detailed\" (2–4 präzise Sätze) "
        "und \"short\" (knapper Stil-Prompt, höchstens etwa 120 Zeichen). Kein Vorwort, nur das JSON-Objekt.");
    // JSON mode guarantees no keys, so the prompt names "detailed" and "short", the two that
    // readStyle looks up.
    return visionBody(system, QStringLiteral("Analysiere den Stil dieses Bildes."), dataUrl, nullptr,
                      jsonObjectFormat());
}

// Never fails on an odd answer. Prose such as "Weiche Aquarellfarben" becomes the detailed text,
// with an empty short one.
StyleAnalysis readStyle(const QString& content)
{
    if (const auto object = answerObject(content)) {
        try {
            return {jsonread::trimmedText(*object, "detailed"), jsonread::trimmedText(*object, "short")};
        } catch (const ModelJsonError&) {
        }
    }
    return {content.trimmed(), QString()};
}

Json altTextRequest(const QString& dataUrl, BookLanguage language)
{
    const QString system =
        QStringLiteral("Du schreibst kurze Alternativtexte (Alt-Text) für Kinderbuch-Illustrationen zur "
                       "Barrierefreiheit (Screenreader). Beschreibe in EINEM knappen, klaren Satz (höchstens etwa 160 "
                       "Zeichen), WAS auf dem Bild zu sehen ist – Hauptfiguren, Handlung und Ort. Sachlich, kindgerecht, "
                       "ohne Wertung und ohne „Bild von\" oder „Illustration von\" am Anfang. Gib nur den Alt-Text "
                       "zurück. ")
        + languageLine(language);
    // No response format, because the answer itself is the alt text.
    return visionBody(system, QStringLiteral("Schreibe den Alt-Text für dieses Bild."), dataUrl, nullptr);
}

Json readImageTextsRequest(const QString& dataUrl)
{
    const QString system = QStringLiteral(
        "Du liest Schrift in Bildern buchstabengetreu ab. Gib JEDEN sichtbaren Text genau so zurück, wie er geschrieben "
        "steht – auch wenn er falsch geschrieben ist; korrigiere nichts, ergänze nichts, übersetze nichts. Eine "
        "Textzeile pro Zeile, ohne Anführungszeichen und ohne weitere Wörter. Steht kein Text im Bild, gib nichts "
        "zurück.");
    // The one image request here that asks for high detail, since small lettering is lost at low
    // resolution. No language line is added: the text must come back as written, and a demand for
    // one language would invite translation.
    return visionBody(system, QStringLiteral("Lies alle Texte in diesem Bild ab."), dataUrl, "high");
}

Json extractIsbnsRequest(const QString& dataUrl)
{
    // One number per line is the shape answerLines takes apart. Hyphens are allowed in the answer,
    // so an ISBN read from it may still contain them.
    const QString system = QStringLiteral(
        "Du liest ISBN-Nummern aus einem Foto oder Scan einer Liste. Gib AUSSCHLIESSLICH die erkannten ISBN-Nummern "
        "zurück – eine pro Zeile, nur Ziffern (Bindestriche erlaubt), ohne Nummerierung, ohne weitere Wörter. Wenn "
        "keine Nummer erkennbar ist, gib nichts zurück.");
    return visionBody(system, QStringLiteral("Liste alle ISBN-Nummern aus diesem Bild."), dataUrl, nullptr);
}

QStringList answerLines(const QString& content)
{
    // Static, so the pattern is compiled once. The plus swallows a whole run of breaks, which
    // makes "\r\n" a single separator.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines;
    // "Hallo\r\n\r\n  \nWelt " splits into "Hallo", two spaces and "Welt ". The middle piece is
    // blank and dropped, the last is trimmed, leaving "Hallo" and "Welt". Empty content gives an
    // empty list.
    for (const QString& line : content.split(lineBreaks)) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

Json coachImagePromptRequest(const QString& bibleContext, const QString& characters, const QString& idea,
                             BookLanguage language, const QString& sceneText)
{
    const QString system =
        QStringLiteral(
            "Du bist Prompt-Coach für den KI-Bildgenerator gpt-image und hilfst, aus einer groben Bildidee einen "
            "starken Bildprompt zu machen. Verbessere die Idee zu einem konkreten, bildgenerierungs-tauglichen Prompt "
            "(1–3 kurze Sätze): Hauptfigur(en) mit prägnantem Aussehen, Handlung, Ort, Tageszeit/Licht, Stimmung, bei "
            "Bedarf Bildausschnitt/Perspektive. Keine Angaben zum Zeichenstil (wird separat ergänzt), kein Text im "
            "Bild. Gib zusätzlich 2–4 kurze Coaching-Tipps, WAS du verbessert hast bzw. worauf die Autorin beim "
            "Prompten achten sollte. Antworte ausschließlich als JSON {\"prompt\":\"…\",\"tips\":[\"…\"]}. ")
        + languageLine(language);
    // The idea line is written even when the idea is blank. Scene, characters and bible facts are
    // added only when they hold text, each bringing its own line break in front.
    QString user = QStringLiteral("Bildidee: ") + idea.trimmed();
    if (!sceneText.trimmed().isEmpty())
        user += QStringLiteral("\nSzene: ") + sceneText.trimmed();
    if (!characters.trimmed().isEmpty())
        user += QStringLiteral("\nFiguren: ") + characters.trimmed();
    if (!bibleContext.trimmed().isEmpty())
        user += QStringLiteral("\n\nFeste Fakten (Konsistenz-Bibel):\n") + bibleContext.trimmed();
    return chatBody(aimodels::kChatModel, system, user, jsonObjectFormat());
}

PromptCoaching readCoaching(const QString& content)
{
    const auto object = answerObject(content);
    if (!object)
        return {};
    // Prompt and tips stand or fall together: an error in either one gives an empty coaching, not
    // a half-filled one.
    try {
        return {jsonread::trimmedText(*object, "prompt"), jsonread::textList(*object, "tips")};
    } catch (const ModelJsonError&) {
        return {};
    }
}

// Apart from the language, the parameters are all QString, so swapped arguments still compile.
// Check the order at each call: the scene comes after the places, and the setting after the scene.
PromptPair illustrationIdeaPrompt(const QString& characters, const QString& objects, BookLanguage language,
                                  const QString& places, const QString& sceneText, const QString& setting,
                                  const QString& absent, const QString& bible)
{
    const QString system =
        QStringLiteral(
            "Du bist Art Director für Kinderbücher und schreibst Bildprompts für den KI-Bildgenerator gpt-image. "
            "Formuliere aus der Szene einen konkreten, bildgenerierungs-tauglichen Prompt (1–3 kurze Sätze): Nenne die "
            "Hauptfiguren mit ihrem prägnanten Aussehen, die Handlung, den Ort, Tageszeit/Licht und die Stimmung; bei "
            "Bedarf Bildausschnitt/Perspektive. Sei anschaulich und konkret. Berücksichtige die angegebenen Figuren, "
            "Orte und Gegenstände, die im Bild enthalten sein sollen. Halte dich strikt an die „Feste Fakten\"-Angaben "
            "(Konsistenz-Bibel): gleiches Aussehen der Figuren/Gegenstände über alle Bilder. Elemente, die als „nicht "
            "im Bild\" aufgeführt sind, dürfen ausdrücklich NICHT vorkommen. Keine Angaben zum Zeichenstil (der wird "
            "separat ergänzt) und kein Text/keine Buchstaben im Bild. Gib nur den Prompt zurück. ")
        + languageLine(language);
    QString user = QStringLiteral("Szene: ") + sceneText;
    // Appends a labelled line only when the value holds text, and inserts the value untrimmed.
    // With scene "Im Wald", no setting and characters "Fuchs", the message reads "Szene: Im
    // Wald\nFiguren: Fuchs". The labels are decoded as UTF-8 because one contains an umlaut.
    const auto add = [&user](const char* label, const QString& value) {
        if (!value.trimmed().isEmpty())
            user += QString::fromUtf8(label) + value;
    };
    add("\nSchauplatz: ", setting);
    add("\nFiguren: ", characters);
    add("\nOrte: ", places);
    add("\nGegenstände: ", objects);
    // The system text refers to this label and to the "Feste Fakten" heading below by name.
    // Rewording either one only here would cut the rule off from its data.
    add("\nNicht im Bild: ", absent);
    if (!bible.trimmed().isEmpty())
        user += QStringLiteral("\n\nFeste Fakten (Konsistenz-Bibel):\n") + bible.trimmed();
    return {system, user};
}

PromptPair coverPrompt(ColorMode colorMode, BookLanguage language, const QString& story, const QString& stylePrompt,
                       bool hasStyleReferences)
{
    // The last sentence stays open for the colour phrase that coverLikePrompt appends. The prompt
    // keeps areas free because title and text line are added separately, not drawn by the
    // generator.
    return coverLikePrompt(
        QStringLiteral(
            "Du bist Art Director für Kinderbuch-Cover und schreibst einen Bildprompt für den KI-Bildgenerator "
            "gpt-image. Analysiere die Geschichte und entwirf daraus ein stimmiges, einladendes Titelbild: nenne das "
            "zentrale Motiv bzw. die Hauptfigur mit prägnantem Aussehen, Ort, Stimmung, Licht und eine ansprechende "
            "Cover-Komposition. Lass im oberen Drittel eine ruhige Fläche für den Titel und im unteren Bereich etwas "
            "Platz für eine Textzeile frei (der Text selbst wird separat ergänzt). Halte die Darstellung kindgerecht. "
            "Die Illustration ist "),
        colorMode, language, story, stylePrompt, hasStyleReferences);
}

PromptPair backCoverPrompt(ColorMode colorMode, BookLanguage language, const QString& story,
                           const QString& stylePrompt, bool hasStyleReferences)
{
    // Differs from the front cover only in this opening: a quiet background with much free space
    // for text instead of a central motif. It too must end with the unfinished sentence.
    return coverLikePrompt(
        QStringLiteral(
            "Du bist Art Director für Kinderbuch-Rückseiten und schreibst einen Bildprompt für den KI-Bildgenerator "
            "gpt-image. Analysiere die Geschichte und entwirf eine ruhige, zum Cover passende Rückseite: ein dezentes, "
            "stimmiges Hintergrundmotiv mit viel freier, ruhiger Fläche für Text (oben/mittig für einen Klappentext, "
            "unten für eine kleine Textzeile – der Text selbst wird separat ergänzt). Halte die Darstellung "
            "kindgerecht. Die Illustration ist "),
        colorMode, language, story, stylePrompt, hasStyleReferences);
}

PromptPair blurbPrompt(BookLanguage language, const QString& story, const QString& title)
{
    const QString system =
        QStringLiteral("Du schreibst Klappentexte für Kinderbücher. Fasse die Handlung sehr knapp und neugierig machend "
                       "in 1–2 kurzen Sätzen zusammen (höchstens etwa 280 Zeichen), passend für die Buchrückseite. "
                       "Verrate das Ende nicht. Gib nur den Klappentext zurück – ohne Titel, ohne Anführungszeichen, "
                       "ohne Erklärung. ")
        + languageLine(language);
    QString user;
    // The title gives the model context, though the system text forbids repeating it in the blurb.
    // A blank title leaves no empty label behind, and the message then begins with the story
    // heading.
    if (!title.trimmed().isEmpty())
        user += QStringLiteral("Titel: ") + title.trimmed() + QStringLiteral("\n\n");
    user += QStringLiteral("Geschichte:\n") + story;
    return {system, user};
}

} // namespace storytools
