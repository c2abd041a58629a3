/*
 * Builds the German system and user messages for the writing requests: developing, continuing,
 * outlining, revising, rhyming, simplifying and translating text. Every builder is a pure function
 * that returns a PromptPair and sends nothing, so the same arguments give the same prompt as long
 * as the shared sentences stay the same. The system message holds the role, the rules and the
 * wanted output form, while the user message carries the caller's material. Sentences shared
 * between prompts come from childSafetySentence and languageLine, and two local helpers phrase the
 * idea and the setting.
 */
#include "services/openai/story_tools_writing.h"

#include "services/openai/story_tools_core.h"

namespace storytools {
namespace {

// Yields a complete line with its own newline, or an empty string for a blank setting, so callers
// can prepend the result without a check of their own.
QString settingLine(const QString& setting)
{
    // Trimming serves only this test; a setting that has text goes into the prompt with its outer
    // spaces kept.
    if (setting.trimmed().isEmpty())
        return {};
    return QStringLiteral("Schauplatz: ") + setting + QStringLiteral(".\n");
}

// Puts idea and setting on one line, unlike settingLine, which ends in a newline. Idea "Ein
// Drache" with setting "Wald" gives "Idee: Ein Drache. Schauplatz: Wald."; a blank setting leaves
// just the first sentence.
QString ideaLine(const QString& idea, const QString& setting)
{
    QString user = QStringLiteral("Idee: ") + idea + QLatin1Char('.');
    if (!setting.trimmed().isEmpty())
        user += QStringLiteral(" Schauplatz: ") + setting + QLatin1Char('.');
    return user;
}

} // namespace

// The word range is the only optional part of the system message; the setting travels in the user
// message through ideaLine.
PromptPair developPrompt(const QString& idea, BookLanguage language, std::optional<int> maxWords,
                         std::optional<int> minWords, const QString& setting)
{
    QString system = QStringLiteral("Du bist eine erfahrene Kinderbuchautorin. Schreibe eine in sich abgeschlossene "
                                    "Kurzgeschichte mit klarem Anfang, Mitte und Ende. ")
        + childSafetySentence() + QLatin1Char(' ');
    // One given bound is enough to add the length sentence, and the other falls back to 150 or
    // 600. With only maxWords = 400 the prompt asks for "etwa 150 bis 400 Wörter"; with neither
    // bound it says nothing about length.
    if (minWords || maxWords)
        system += QStringLiteral("Die Geschichte soll etwa ") + QString::number(minWords.value_or(150))
            + QStringLiteral(" bis ") + QString::number(maxWords.value_or(600)) + QStringLiteral(" Wörter haben. ");
    // The preceding pieces each end in a space, so this text starts without one; keep that when
    // adding or removing a piece, or sentences run together.
    system += QStringLiteral("Halte dich an die angegebenen Figuren, Orte und Gegenstände samt ihren Beschreibungen "
                             "und bleibe zu ihnen konsistent. Nur die Geschichte, keine Überschrift, keine "
                             "Erklärungen. ")
        + languageLine(language);
    return {system, ideaLine(idea, setting)};
}

// Asks for one to three new sentences and forbids repeating the existing text, so the answer is a
// continuation to append, not a replacement for currentText. Earlier pages reach the model only if
// the caller puts them into one of the arguments.
PromptPair continuePrompt(const QString& direction, BookLanguage language, const QString& setting,
                          const QString& currentText)
{
    const QString system =
        QStringLiteral("Du bist eine erfahrene Kinderbuchautorin und schreibst eine Szene genau dort weiter, wo sie "
                       "aufhört. ")
        + childSafetySentence()
        + QStringLiteral(" Führe Stimme, Zeitform, Figuren und Stil unverändert fort und knüpfe nahtlos an den letzten "
                         "Satz an. Berücksichtige den bisherigen Verlauf der Geschichte (vorherige Seiten) und bleibe zu "
                         "Figuren, Orten, Handlung und bereits Geschehenem konsistent – widersprich nichts und "
                         "wiederhole es nicht. Schreibe nur ein bis drei neue Sätze – NICHT den bisherigen Text "
                         "wiederholen, keine Überschrift, keine Erklärung, nur die Fortsetzung. ")
        + languageLine(language);
    QString user = settingLine(setting);
    // A blank direction drops the whole line, leaving the model free to choose how the scene goes
    // on.
    if (!direction.trimmed().isEmpty())
        user += QStringLiteral("So soll es weitergehen: ") + direction.trimmed() + QStringLiteral(".\n");
    // The current text comes last, with nothing after it, so the message ends exactly where the
    // model has to carry on.
    user += QStringLiteral("Aktueller Text (hier weiterschreiben):\n") + currentText;
    return {system, user};
}

// Requests one numbered sentence per scene, each scene being one book page. The number of scenes
// is left to the model, as the prompt names no count.
PromptPair plotToSkeletonPrompt(BookLanguage language, const QString& plot, const QString& setting)
{
    const QString system =
        QStringLiteral("Du bist eine erfahrene Kinderbuchautorin und Dramaturgin. Gliedere den Plot in Szenen (je eine "
                       "Buchseite). Schreibe zu jeder Szene EINEN kurzen Satz, der beschreibt, was auf dieser Seite "
                       "passiert. ")
        + childSafetySentence()
        + QStringLiteral(" Gib eine nummerierte Liste zurück (1., 2., 3., …), ohne Vorrede. ") + languageLine(language);
    return {system, settingLine(setting) + QStringLiteral("Plot:\n") + plot};
}

// Takes notes in the form ideaToKeywordsPrompt asks for and requests running prose, which in turn
// suits the plot argument of plotToSkeletonPrompt.
PromptPair keywordsToPlotPrompt(BookLanguage language, const QString& keywords, const QString& setting)
{
    const QString system =
        QStringLiteral("Du bist eine erfahrene Kinderbuchautorin. Formuliere aus den Stichpunkten der Nutzerin einen "
                       "zusammenhängenden Plot (Handlungs-zusammenfassung) in wenigen kurzen Absätzen: Ausgangslage, "
                       "Konflikt/Wendung und Auflösung. ")
        + childSafetySentence()
        + QStringLiteral(" Erfinde nichts Wesentliches dazu, was den Stichpunkten widerspricht. Gib nur den Plot zurück "
                         "– keine Überschrift, keine Aufzählung. ")
        + languageLine(language);
    return {system, settingLine(setting) + QStringLiteral("Stichpunkte:\n") + keywords};
}

// Requests one "- " bullet per line without a preamble, so the answer can serve as the keywords of
// keywordsToPlotPrompt.
PromptPair ideaToKeywordsPrompt(const QString& idea, BookLanguage language, const QString& setting)
{
    const QString system =
        QStringLiteral("Du bist eine erfahrene Kinderbuchautorin. Entwickle aus der Idee der Nutzerin eine kurze Liste "
                       "von Stichpunkten zu den wichtigsten Handlungsschritten (Anfang, Mitte, Ende) sowie den zentralen "
                       "Figuren und dem Ort. ")
        + childSafetySentence()
        + QStringLiteral(" Gib die Stichpunkte als Aufzählung mit „- \" je Zeile zurück, ohne Vorrede. ")
        + languageLine(language);
    return {system, ideaLine(idea, setting)};
}

PromptPair revisePrompt(const QString& instruction, BookLanguage language, const QString& text)
{
    const QString system =
        QStringLiteral("Du bist ein Lektor für Kinderbücher. Überarbeite den Text gemäß der Anweisung der Nutzerin. ")
        + childSafetySentence()
        + QStringLiteral(" Gib ausschließlich den überarbeiteten Text zurück – ohne Vorwort oder Kommentar. ")
        + languageLine(language);
    // The labels and the blank line keep the instruction apart from the text to be revised; the
    // system message refers to both by these roles.
    return {system, QStringLiteral("Anweisung: ") + instruction + QStringLiteral("\n\nText:\n") + text};
}

// The playful flag swaps only the style passage. The rules on keeping meaning, characters and
// order, and on one verse per line, hold for both styles.
PromptPair rhymePrompt(BookLanguage language, const QString& text, bool playful)
{
    const QString style = playful
        ? QStringLiteral("Schreibe im schwungvoll-verspielten Reimstil klassischer Nonsens-Reim-Bilderbücher: hüpfender, "
                         "treibender Rhythmus (anapästisch, Betonung ta-ta-TAM), übermütiger, fröhlicher Ton, kräftige "
                         "Reime und gern ein paar erfundene Quatsch-/Klangwörter, die trotzdem verständlich bleiben. "
                         "Halte es kindgerecht.")
        : QStringLiteral("Sorge für einen klaren, angenehmen Rhythmus (Metrum) und saubere Reime (bevorzugt Paarreim "
                         "AABB).");
    const QString system =
        QStringLiteral("Du bist eine erfahrene Kinderbuchautorin und schreibst Reime. Formuliere den Text als "
                       "kindgerechte Reimverse um: gut vorlesbar. ")
        + style
        + QStringLiteral(" Behalte Sinn, Figuren, Handlung und Reihenfolge bei und erfinde nichts Wesentliches dazu. ")
        + childSafetySentence()
        + QStringLiteral(" Setze passende Zeilenumbrüche (jede Verszeile in einer neuen Zeile). Gib ausschließlich den "
                         "gereimten Text zurück – ohne Vorwort, ohne Überschrift, ohne Erklärung. ")
        + languageLine(language);
    // The text goes out without a label because the system message already says what to do with
    // it.
    return {system, text};
}

// The answer should be the bare replacement, without quotation marks or explanation, so that it
// can stand in place of the word. This prompt carries no child safety sentence, only the language
// line.
PromptPair simplerWordPrompt(const QString& context, BookLanguage language, const QString& word)
{
    const QString system =
        QStringLiteral("Du hilfst, ein schwieriges Wort in einem Kinderbuch durch ein einfacheres, kindgerechtes Wort "
                       "(oder eine kurze Umschreibung) zu ersetzen, das im Kontext passt. Gib NUR den Ersatz zurück – "
                       "ohne Anführungszeichen, ohne Erklärung. ")
        + languageLine(language);
    QString user = QStringLiteral("Wort: ") + word;
    // Context is optional and helps to pick a replacement that fits the sentence; when blank, the
    // message is just the "Wort: " line.
    if (!context.trimmed().isEmpty())
        user += QStringLiteral("\nKontext: ") + context.trimmed();
    return {system, user};
}

// The target language is free text placed straight into the sentence, not a BookLanguage, so
// languageLine is not used here.
PromptPair translatePrompt(bool keepMarkdown, const QString& targetLanguage, const QString& text)
{
    QString system = QStringLiteral("Du bist Übersetzerin für Kinderbücher. Übersetze den folgenden Text nach ")
        + targetLanguage
        + QStringLiteral(". Behalte Ton, Stimmung, Reim und Sprachrhythmus bei und bleibe kindgerecht und gut "
                         "vorlesbar. ");
    // The marker rule is added only on request; without it the prompt says nothing about Markdown.
    if (keepMarkdown)
        system += QStringLiteral("Behalte alle Markdown-Marker (**fett**, *kursiv*, ## Überschrift, - Aufzählung) exakt "
                                 "an derselben Stelle bei. ");
    system += QStringLiteral("Übersetze NICHT wörtlich, sondern natürlich und sinngemäß. Gib AUSSCHLIESSLICH die "
                             "Übersetzung zurück – ohne Vorwort, ohne Anführungszeichen, ohne Erklärung.");
    return {system, text};
}

} // namespace storytools
