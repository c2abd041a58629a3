/*
 * Assembles the German prompts for scenes, edits, figures, places, covers and special pages, and
 * rewrites single clauses in finished prompts. The builders start with a fixed opening, add
 * labelled parts just for the values that are given, and mostly end with colour, style reference
 * and a statement on text in the picture. Those statements are shared constants: promptAllowsText,
 * setTextClause and the style-reference functions recognise them by exact wording, so builders and
 * rewriters depend on each other through these strings. cellPhrase translates grid cells into the
 * position words that the cover layouts use.
 */
#include "services/prompts/prompt_builder.h"

#include "models/ai_records.h"
#include "utils/image_text_check.h"

#include <QRegularExpression>
#include <QStringList>

// These sentences are search keys as well as prompt text. A prompt built with an earlier wording
// is no longer recognised by setTextClause or promptAllowsText once a constant changes.
const QString PromptBuilder::kNoTextSentence = QStringLiteral("Keine Texte oder Buchstaben im Bild.");
const QString PromptBuilder::kExplicitTextSentence =
    QStringLiteral("Es sind explizit Texte oder Buchstaben im Bild.");
const QString PromptBuilder::kAllowTextSentence =
    QStringLiteral("Im Bild dürfen ausdrücklich Text und Buchstaben sichtbar sein.");
// Ends with the open lower quote; textClause adds the text, a straight closing quote and a full
// stop. The pattern in setTextClause expects exactly this shape.
const QString PromptBuilder::kGivenTextOpening =
    QStringLiteral("Im Bild ist ausdrücklich der folgende Text deutlich lesbar zu sehen: „");
// Looked up in full by promptHasStyleReference, so it must go into a prompt unchanged and in one
// piece.
const QString PromptBuilder::kStyleReferenceSentence = QStringLiteral(
    "Das beigefügte Stil-Referenzbild dient ausschließlich als Stilvorlage: übernimm daraus nur "
    "den Zeichenstil – Technik, Farbpalette, Linienführung und die Art der Figurendarstellung –, "
    "jedoch KEINE der dort abgebildeten Figuren, Personen, Tiere, Objekte oder Bildinhalte.");
const QString PromptBuilder::kModelSheetSentence = QStringLiteral(
    "Einige der beigefügten Bilder stammen aus einem Modellblatt und zeigen dieselbe Figur aus "
    "anderen Blickwinkeln (Dreiviertelansicht, Seite, hinten – oder mehrere Ansichten "
    "nebeneinander). Sie dienen ausschließlich dazu, das Aussehen der Figur von allen Seiten zu "
    "belegen. Übernimm daraus NUR das Aussehen, NICHT Pose, Blickwinkel oder Anordnung: Zeichne "
    "kein Raster und keine Ansichtsreihe, sondern die beschriebene Szene mit der Figur genau "
    "einmal darin.");

namespace {

// Closes every quotation, also those opened with „. The removal pattern in setTextClause looks for
// this straight character, so a typographic one here would stop it from matching.
const QChar kPromptQuote = QLatin1Char('"');

/// Prefix of the given-text sentence that marks a prompt as allowing text.
const QString& givenTextMarker()
{
    // Has to remain a literal beginning of kGivenTextOpening; otherwise promptAllowsText would
    // miss prompts that name their text.
    static const QString marker = QStringLiteral("Im Bild ist ausdrücklich der folgende Text");
    return marker;
}

bool promptGiven(const QString& text) { return !text.trimmed().isEmpty(); }

/// Appends `label` + the sentence of `value` when the value is given.
void appendGiven(QString& out, const QString& label, const QString& value)
{
    // The label carries its own leading blank or line break, so a skipped value leaves no gap
    // behind. " Stimmung: " with "heiter" adds " Stimmung: heiter."; a value of blanks adds
    // nothing.
    if (promptGiven(value))
        out += label + PromptBuilder::sentence(value);
}

/// The subject contexts of the scene-like prompts, each on its own line.
void appendContextLines(QString& out, const QString& setting, const QString& characters,
                        const QString& places, const QString& elements, const QString& style)
{
    // Setting comes first and style last. generationPrompt writes the same labels itself because
    // it puts the line of absent things between objects and style.
    appendGiven(out, QStringLiteral("\nUmgebung: "), setting);
    appendGiven(out, QStringLiteral("\nFiguren: "), characters);
    appendGiven(out, QStringLiteral("\nOrte: "), places);
    appendGiven(out, QStringLiteral("\nGegenstände: "), elements);
    appendGiven(out, QStringLiteral("\nStil: "), style);
}

QString illustrationIs(ColorMode mode)
{
    // Begins with a blank and supplies the full stop, so it can follow any finished sentence, and
    // the colour phrase must come without a stop of its own.
    return QStringLiteral(" Die Illustration ist ") + promptPhrase(mode) + QLatin1Char('.');
}

QString quotedName(const QString& name) { return kPromptQuote + name + kPromptQuote; }

const QString& safeMarginSentence()
{
    static const QString s = QStringLiteral(
        "Halte einen Sicherheitsabstand von etwa 8–10 % zu allen Rändern, damit nichts abgeschnitten "
        "wird.");
    return s;
}

const QStringList& sheetViews()
{
    // The order is the order of the fields on the sheet, filled row by row. Left and right are
    // spelled out because the two side views would otherwise read the same. The six entries must
    // agree with kSheetViews and with kSheetColumns times kSheetRows, since turnaroundSheetPrompt
    // states those numbers next to this list.
    static const QStringList views{
        QStringLiteral("frontal von vorne, das Motiv blickt den Betrachter direkt an"),
        QStringLiteral("Dreiviertelansicht von vorne, der Kopf zeigt nach links"),
        QStringLiteral("exakte Seitenansicht, der Kopf zeigt nach links"),
        QStringLiteral("exakt von hinten, der Betrachter sieht die Rückseite"),
        QStringLiteral("Dreiviertelansicht von hinten, der Kopf zeigt nach rechts"),
        QStringLiteral("exakte Seitenansicht, der Kopf zeigt nach rechts"),
    };
    return views;
}

/// The composer blocks shared by the cover prompts, each on the same line.
void appendCoverBlocks(QString& out, const std::optional<Perspective>& perspective,
                       const QString& shotSize, const QString& dayTime, const QString& weather,
                       const QString& mood)
{
    // The perspective phrase is added as it is, without a closing stop, so it has to be a complete
    // sentence. On covers it comes before the picture blocks, in generationPrompt after them.
    if (perspective)
        out += QLatin1Char(' ') + promptPhrase(*perspective);
    appendGiven(out, QStringLiteral(" Bildausschnitt: "), shotSize);
    appendGiven(out, QStringLiteral(" Tageszeit/Licht: "), dayTime);
    appendGiven(out, QStringLiteral(" Wetter/Jahreszeit: "), weather);
    appendGiven(out, QStringLiteral(" Stimmung: "), mood);
}

} // namespace

QString PromptBuilder::sentence(const QString& text)
{
    // Lets callers put the next sentence directly behind a user's text: "Ein Fuchs " becomes "Ein
    // Fuchs.", while "Wohin?" keeps its own mark.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // back() requires a non-empty string, hence the return above.
    const QChar last = t.back();
    // 0x2026 is the single ellipsis character; three typed dots are already covered by the
    // full-stop test.
    if (last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?')
        || last == QChar(0x2026))
        return t;
    return t + QLatin1Char('.');
}

QString PromptBuilder::textClause(bool allowText, const QString& text)
{
    // The switch outranks the text: with `allowText` false a given text is ignored and the ban is
    // returned.
    if (!allowText)
        return kNoTextSentence;
    const QString t = text.trimmed();
    // Text is allowed but not specified, so the general permission is used in place of an empty
    // quotation.
    if (t.isEmpty())
        return kAllowTextSentence;
    return kGivenTextOpening + t + kPromptQuote + QLatin1Char('.');
}

QString PromptBuilder::generationPrompt(const ScenePromptInput& in) const
{
    // Only the idea is added without a test, so it should be given. With nothing else set, the
    // prompt is the idea, the colour sentence and the text clause.
    QString out = QStringLiteral("Kinderbuch-Illustration: ") + sentence(in.idea);
    appendGiven(out, QStringLiteral("\nUmgebung: "), in.setting);
    appendGiven(out, QStringLiteral("\nFiguren: "), in.characters);
    appendGiven(out, QStringLiteral("\nOrte: "), in.places);
    appendGiven(out, QStringLiteral("\nGegenstände: "), in.elements);
    // Follows the lines on what is present, so that the exclusion reads as a limit on them. The
    // label speaks of things that do NOT appear; the value therefore lists plain names without a
    // negation.
    appendGiven(out,
                QStringLiteral("\nFolgende Figuren, Orte oder Gegenstände kommen im Bild "
                               "ausdrücklich NICHT vor: "),
                in.absent);
    appendGiven(out, QStringLiteral("\nStil: "), in.style);
    out += illustrationIs(in.colorMode);
    appendGiven(out, QStringLiteral(" Bildausschnitt: "), in.blocks.shotSize);
    appendGiven(out, QStringLiteral(" Gesichtsausdruck: "), in.blocks.expression);
    appendGiven(out, QStringLiteral(" Tageszeit/Licht: "), in.blocks.dayTime);
    appendGiven(out, QStringLiteral(" Wetter/Jahreszeit: "), in.blocks.weather);
    appendGiven(out, QStringLiteral(" Stimmung: "), in.blocks.mood);
    appendGiven(out, QStringLiteral(" Komposition: "), in.blocks.textSpace);
    if (in.perspective)
        out += QLatin1Char(' ') + promptPhrase(*in.perspective);
    if (in.withStyleReference)
        out += QLatin1Char(' ') + kStyleReferenceSentence;
    // Explains attached sheet views to the model; without it the model could copy the grid or draw
    // the figure several times.
    if (in.blocks.withTurnaroundSheet)
        out += QLatin1Char(' ') + kModelSheetSentence;
    // The text clause closes the prompt, which is also where setTextClause puts its replacement.
    out += QLatin1Char(' ') + textClause(in.containsText, in.textContent);
    return out;
}

QString PromptBuilder::editInstructionPrompt(const QString& wish) const
{
    // The wish stands before the rule to keep everything else, and the aspect-ratio rule refers
    // back to it with "oben", so the two must not change places.
    return QStringLiteral("Bearbeite die Illustration gezielt: ") + sentence(wish)
        + QStringLiteral(" Behalte Komposition, Figuren, Perspektive und Stil unverändert bei und "
                         "ändere ausschließlich das Genannte. Behalte außerdem das bestehende "
                         "Seitenverhältnis des Bildes bei, sofern oben nichts anderes verlangt "
                         "wird. ")
        + kAllowTextSentence;
}

QString PromptBuilder::aspectChangePrompt(int width, int height) const
{
    // The numbers are written as passed, without reducing or checking them: 16 and 9 give "16:9",
    // 1600 and 900 give "1600:900".
    return QStringLiteral("Ändere das Seitenverhältnis dieser Illustration auf ")
        + QString::number(width) + QLatin1Char(':') + QString::number(height)
        + QStringLiteral(
            ". Erweitere die vorhandene Szene nahtlos und motivgetreu in die neu hinzukommenden "
            "Bildbereiche (Outpainting), sodass das gesamte bisherige Motiv erhalten bleibt und "
            "nichts verzerrt oder abgeschnitten wird. Behalte Stil, Farben, Figuren, Perspektive "
            "und Komposition exakt bei. Bereits im Bild vorhandene Texte und Buchstaben bleiben "
            "erhalten. ")
        + kExplicitTextSentence;
}

QString PromptBuilder::characterPrompt(ColorMode colorMode, const QString& description,
                                       const QString& name, const QString& style,
                                       bool withStyleReference) const
{
    // Pose, view and background are fixed in the opening; `description` adds just the looks, so
    // the figure appears alone and from the front.
    QString out = QStringLiteral("Ganzkörper-Figurendesign von ") + quotedName(name)
        + QStringLiteral(" für ein Kinderbuch, komplett neutraler, schlichter heller Hintergrund "
                         "(keine Szene, keine Requisiten), Figur in einer neutralen, ruhigen "
                         "Standpose, frontal von vorne betrachtet.");
    appendGiven(out, QStringLiteral(" Aussehen: "), description);
    appendGiven(out, QStringLiteral("\nStil: "), style);
    out += illustrationIs(colorMode);
    if (withStyleReference)
        out += QLatin1Char(' ') + kStyleReferenceSentence;
    // A figure design takes no text option, unlike entityPrompt, and therefore always carries the
    // ban.
    out += QLatin1Char(' ') + kNoTextSentence;
    return out;
}

QString PromptBuilder::entityPrompt(ColorMode colorMode, bool containsText,
                                    const QString& description, bool isPlace,
                                    const QString& kindNoun, const QString& name,
                                    const QString& style, const QString& textContent,
                                    bool withStyleReference) const
{
    // `kindNoun` stands directly before the quoted name, as in: Ort "Waldsee". It has to be a
    // German noun that fits this position.
    QString out = QStringLiteral("Designstudie für ein Kinderbuch – ") + kindNoun + QLatin1Char(' ')
        + quotedName(name) + QStringLiteral(", klar erkennbar, neutraler heller Hintergrund.");
    appendGiven(out, QStringLiteral(" Details: "), description);
    appendGiven(out, QStringLiteral("\nStil: "), style);
    out += illustrationIs(colorMode);
    if (withStyleReference)
        out += QLatin1Char(' ') + kStyleReferenceSentence;
    // A place must come out empty, so known objects and props are excluded as well as figures. For
    // an object just the living beings are excluded, since a ban on objects would contradict the
    // subject.
    out += isPlace
        ? QStringLiteral(" Zeige ausschließlich den leeren Ort/Schauplatz selbst – keine Figuren, "
                         "Personen oder Tiere und keine bereits bekannten Gegenstände oder "
                         "Requisiten. Der Ort dient als leerer Hintergrund.")
        : QStringLiteral(" Es kommen keine Figuren, Personen oder Tiere im Bild vor – zeige "
                         "ausschließlich den Ort bzw. den Gegenstand selbst.");
    out += QLatin1Char(' ') + textClause(containsText, textContent);
    return out;
}

QString PromptBuilder::turnaroundSheetPrompt(ColorMode colorMode, const QString& description,
                                             const QString& name, const QString& style) const
{
    // Refers to an attached picture as the model for the motif, so the request has to send that
    // picture along.
    QString out = QStringLiteral("Erstelle ein Modellblatt (Turnaround) von ") + quotedName(name)
        + QStringLiteral(". Es ist exakt dasselbe Motiv wie im beigefügten Bild: identisches "
                         "Aussehen, gleiche Farben, gleiche Merkmale und Proportionen. Es ändert "
                         "sich ausschließlich der Blickwinkel.");
    appendGiven(out, QStringLiteral(" Aussehen: "), description);
    QStringList views;
    // Numbers start at 1 to match the reading order of the grid; the joined text runs "1. frontal
    // von vorne, …; 2. Dreiviertelansicht von vorne, …".
    for (int i = 0; i < sheetViews().size(); ++i)
        views << QString::number(i + 1) + QStringLiteral(". ") + sheetViews().at(i);
    // The counts come from the class constants while the views come from sheetViews(), so a change
    // to one side needs the other as well.
    out += QStringLiteral("\nOrdne genau ") + QString::number(kSheetViews)
        + QStringLiteral(" Ansichten in einem sauberen Raster mit ") + QString::number(kSheetColumns)
        + QStringLiteral(" Spalten und ") + QString::number(kSheetRows)
        + QStringLiteral(" Zeilen an, zeilenweise in dieser Reihenfolge: ")
        + views.join(QStringLiteral("; ")) + QStringLiteral(".\nJede der ")
        + QString::number(kSheetViews)
        + QStringLiteral(" Ansichten zeigt einen ANDEREN Blickwinkel. Keine zwei Felder dürfen "
                         "dieselbe Ansicht zeigen; wiederhole keinen Blickwinkel.\nAlle Ansichten "
                         "in gleicher Größe, auf gleicher Standlinie, das Motiv jeweils vollständig "
                         "sichtbar. Zwischen den Ansichten deutlicher, völlig leerer Abstand. "
                         "Einheitlicher, völlig gleichmäßiger heller Hintergrund ohne Schatten, "
                         "Boden, Raster oder Rahmen.");
    appendGiven(out, QStringLiteral("\nStil: "), style);
    out += illustrationIs(colorMode);
    // Bans numbers and arrows too, in wording of its own. setTextClause looks for the shared
    // constants and would leave this sentence in place.
    out += QStringLiteral(" Keine Beschriftungen, keine Zahlen, keine Pfeile, keinerlei Text im Bild.");
    return out;
}

QString PromptBuilder::styleReferencePrompt(ColorMode colorMode, const QString& style) const
{
    // The scene is deliberately generic, so that the style line and the colour mode are what sets
    // one result apart from another.
    QString out = QStringLiteral(
        "Repräsentative Beispielillustration für ein Kinderbuch, die den Zeichenstil klar und "
        "deutlich zeigt: eine freundliche, kindgerechte Beispielszene mit einer typischen Figur in "
        "einer einfachen Umgebung.");
    appendGiven(out, QStringLiteral("\nStil: "), style);
    out += illustrationIs(colorMode);
    out += QLatin1Char(' ') + kNoTextSentence;
    return out;
}

QString PromptBuilder::specialPagePrompt(SpecialPageKind kind, const QString& text,
                                         ColorMode colorMode, const QString& heading,
                                         const QString& symbol) const
{
    // The same form as illustrationIs, but it speaks of the page instead of the illustration.
    const QString pageIs = QStringLiteral(" Die Seite ist ") + promptPhrase(colorMode)
        + QLatin1Char('.');
    // Prepared once because each of the three pages ends with the colour and margin sentences.
    const QString closing = pageIs + QLatin1Char(' ') + safeMarginSentence();
    // Chosen by position so that a kind added later falls to the dedication page.
    const int position = enumIndex(kind);
    // Position 0 is the list of further books. `text`, `heading` and `symbol` are not used here;
    // the page keeps a calm area free for the list. Reordering the enumerators of SpecialPageKind
    // would silently exchange the pages.
    if (position == 0) {
        return QStringLiteral("Gestalte eine ganze „Weiteres Verlagsprogramm")
            + kPromptQuote
            + QStringLiteral("-Buchseite im Stil der beigefügten Vorlage: passender Hintergrund, "
                             "Rahmen und Verzierungen, optional eine dekorative Überschrift. Text "
                             "und Buchstaben sind ausdrücklich erlaubt. Lasse in der Mitte einen "
                             "ruhigen, hellen Bereich für zwei Textspalten (eine Buchliste) frei. "
                             "Keine Figuren.")
            + closing;
    }
    // Position 1 is the author page. It needs both the template and the author's portrait among
    // the attached pictures, and it ignores `symbol`.
    if (position == 1) {
        QString out = QStringLiteral("Gestalte eine ganze „Über den Autor") + kPromptQuote
            + QStringLiteral("-Buchseite im Hochformat im Stil der beigefügten Vorlage. ");
        const QString h = heading.trimmed();
        // The heading is optional, but `text` is quoted without a test, so the caller has to
        // supply it.
        if (!h.isEmpty())
            out += QStringLiteral("Mit der Überschrift „") + h + kPromptQuote + QStringLiteral(". ");
        out += QStringLiteral("Binde das beigefügte Autorenporträt harmonisch in die Komposition "
                              "ein. Im Bild ist ausdrücklich exakt in dieser Schreibweise und gut "
                              "lesbar folgender Text zu sehen: „")
            + text.trimmed() + kPromptQuote
            + QStringLiteral(". Erfinde keine weiteren Wörter oder Buchstaben.") + closing;
        return out;
    }
    // The dedication page ignores `heading`. The model is told to copy the text letter by letter,
    // so it is trimmed at the ends and otherwise left as entered.
    QString out = QStringLiteral(
                      "Gestalte eine ganze Kinderbuch-Widmungsseite im Hochformat im Stil der "
                      "beigefügten Vorlage. Im Bild ist ausdrücklich exakt in dieser Schreibweise, "
                      "mittig und gut lesbar folgender Widmungstext zu sehen: „")
        + text.trimmed() + kPromptQuote + QLatin1Char('.');
    const QString sym = symbol.trimmed();
    // The symbol is named before the ban on invented words, so the ban closes the description of
    // the content.
    if (!sym.isEmpty())
        out += QStringLiteral(" Zusätzlich ist das Symbol „") + sym + kPromptQuote
            + QStringLiteral(" dezent zu sehen.");
    out += QStringLiteral(" Erfinde keine weiteren Wörter oder Buchstaben.") + closing;
    return out;
}

QString PromptBuilder::panoramaWrapPrompt(const PanoramaPromptInput& in) const
{
    // The opening fixes the geometry that the two layout paragraphs below rely on: front on the
    // right half, back on the left, spine between them.
    QString out = QStringLiteral("Ein einziges, durchgehendes Panorama für den Buchumschlag des "
                                 "Kinderbuchs ")
        + quotedName(in.title)
        + QStringLiteral(": Die rechte Hälfte wird die Vorderseite (Titelbild), die linke Hälfte "
                         "die Rückseite; in der Mitte liegt ein schmaler senkrechter Streifen für "
                         "den Buchrücken ohne wichtige Bildelemente. Die Szene läuft ohne Bruch "
                         "über beide Hälften – gleiche Umgebung, gleiches Licht, gleiche "
                         "Perspektive. Die Hauptfigur steht auf der rechten Hälfte.");
    appendContextLines(out, in.setting, in.characters, in.places, in.elements, in.style);
    out += illustrationIs(in.colorMode);
    if (in.withStyleReference)
        out += QLatin1Char(' ') + kStyleReferenceSentence;
    // One statement covers both halves, so `textInImage` has to be true as soon as either layout
    // paints text.
    out += QLatin1Char(' ') + (in.textInImage ? kExplicitTextSentence : kNoTextSentence);
    // Each layout is written for a single cover page. Without the note that positions refer to
    // this half, "oben links" in the front layout would point to the back cover.
    if (promptGiven(in.coverLayout))
        out += QStringLiteral("\n\nRechte Hälfte (Titelbild; Positionen beziehen sich auf diese "
                              "Hälfte): ")
            + in.coverLayout.trimmed();
    if (promptGiven(in.backLayout))
        out += QStringLiteral("\n\nLinke Hälfte (Rückseite; Positionen beziehen sich auf diese "
                              "Hälfte): ")
            + in.backLayout.trimmed();
    return out;
}

// The part both cover scenes share after their opening: context, colour,
// picture blocks, style reference and the one text statement.
static void appendCoverScene(QString& out, const CoverSceneInput& in)
{
    // Adds to the opening that the caller has already written. The text statement comes last, so
    // the layouts that coverPrompt and backCoverPrompt append follow it and can name the actual
    // texts.
    appendContextLines(out, in.setting, in.characters, in.places, in.elements, in.style);
    out += illustrationIs(in.colorMode);
    appendCoverBlocks(out, in.perspective, in.shotSize, in.dayTime, in.weather, in.mood);
    if (in.withStyleReference)
        out += QLatin1Char(' ') + PromptBuilder::kStyleReferenceSentence;
    out += QLatin1Char(' ') + (in.textInImage ? PromptBuilder::kExplicitTextSentence : PromptBuilder::kNoTextSentence);
}

QString PromptBuilder::coverPrompt(const CoverPromptInput& in) const
{
    QString out = QStringLiteral("Titelbild für das Kinderbuch ") + quotedName(in.title)
        + QStringLiteral(": einladende Szene mit der Hauptfigur, viel Atmosphäre.");
    // The general request for space in the upper third is a fallback. With a layout it could
    // contradict it, for example when the title belongs in the lower third.
    const bool hasLayout = promptGiven(in.textLayout);
    if (!hasLayout && in.textInImage)
        out += QStringLiteral(" Lass im oberen Drittel Platz für den Titel.");
    // The fallback must be added before this call, because the context lines begin with line
    // breaks and would separate it from the opening.
    appendCoverScene(out, in);
    if (hasLayout)
        out += QLatin1Char(' ') + in.textLayout.trimmed();
    return out;
}

QString PromptBuilder::backCoverPrompt(const BackCoverPromptInput& in) const
{
    QString out = QStringLiteral("Buchrückseite für das Kinderbuch ") + quotedName(in.title)
        + QStringLiteral(": stimmungsvolle Szene aus der Geschichte, passend zur Vorderseite, mit "
                         "viel ruhiger Fläche für Text.");
    appendCoverScene(out, in);
    // The layout gets its own paragraph here, while coverPrompt continues on the same line.
    if (promptGiven(in.layout))
        out += QStringLiteral("\n\n") + in.layout.trimmed();
    return out;
}

QString PromptBuilder::setTextClause(const QString& prompt, bool allowText)
{
    // First removes every known text statement, then appends exactly one, so repeated calls with
    // the same value do not pile up clauses. "Ein Fuchs. Keine Texte oder Buchstaben im Bild.
    // Stil: Aquarell." with `allowText` becomes "Ein Fuchs. Stil: Aquarell. Es sind explizit Texte
    // oder Buchstaben im Bild."
    QString rest = prompt;
    rest.replace(kNoTextSentence, QString());
    rest.replace(kExplicitTextSentence, QString());
    rest.replace(kAllowTextSentence, QString());
    // Matches from the opening to the first straight quote that is followed by a full stop;
    // escaping keeps the opening literal. The quoted text goes with it, so switching text off and
    // on again ends with the general sentence.
    static const QRegularExpression givenText(QRegularExpression::escape(kGivenTextOpening)
                                              + QStringLiteral("[^\"]*\"\\."));
    rest.replace(givenText, QString());
    // A sentence cut from the middle leaves two blanks. Line breaks are not part of this pattern,
    // so the labelled lines of the prompt survive.
    static const QRegularExpression blankRun(QStringLiteral("[ \\t]{2,}"));
    static const QRegularExpression blanksBeforeBreak(QStringLiteral(" +\\n"));
    // Runs are shortened before the blanks at line ends are removed, so a tab inside such a run is
    // already a plain blank when the second pattern looks for it.
    rest.replace(blankRun, QStringLiteral(" "));
    rest.replace(blanksBeforeBreak, QStringLiteral("\n"));
    rest = rest.trimmed();
    const QString& clause = allowText ? kExplicitTextSentence : kNoTextSentence;
    // With nothing left, the clause stands alone and gets no leading blank.
    return rest.isEmpty() ? clause : rest + QLatin1Char(' ') + clause;
}

bool PromptBuilder::promptAllowsText(const QString& prompt)
{
    // Any one permission is enough, and a prompt without a text statement counts as not allowing
    // text.
    return prompt.contains(kExplicitTextSentence) || prompt.contains(kAllowTextSentence)
        || prompt.contains(givenTextMarker());
}

bool PromptBuilder::promptHasStyleReference(const QString& prompt)
{
    return prompt.contains(kStyleReferenceSentence);
}

QString PromptBuilder::setStyleReferenceClause(const QString& prompt, bool on)
{
    const bool present = promptHasStyleReference(prompt);
    // A prompt that is already in the wanted state comes back untouched, including its whitespace.
    if (on == present)
        return prompt;
    if (on) {
        QString out = prompt;
        // Trailing whitespace goes first, so that the sentence follows after exactly one blank and
        // not on a new line.
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        return out + QLatin1Char(' ') + kStyleReferenceSentence;
    }
    QString out = prompt;
    // The form with its leading blank is removed first, so no gap remains; the second replace
    // catches a sentence at the start of the prompt or of a line.
    out.replace(QLatin1Char(' ') + kStyleReferenceSentence, QString());
    out.replace(kStyleReferenceSentence, QString());
    // Unlike the pattern in setTextClause, \s includes line breaks: a single break stays, but an
    // empty line between paragraphs becomes one blank.
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s{2,}"));
    out.replace(whitespaceRun, QStringLiteral(" "));
    return out.trimmed();
}

QString PromptBuilder::textFixPrompt(const QList<TextMismatch>& mismatches)
{
    QStringList entries;
    for (const TextMismatch& m : mismatches) {
        // Each entry gives the wanted text and, if known, what was read instead: „Mond" (statt
        // „Mnod"). Without a `found` value the text counts as missing or illegible. The list
        // should not be empty, since the sentence announces the texts.
        QString entry = QStringLiteral("„") + m.expected + kPromptQuote;
        if (m.found)
            entry += QStringLiteral(" (statt „") + *m.found + kPromptQuote + QLatin1Char(')');
        else
            entry += QStringLiteral(" (fehlt bisher oder ist unleserlich)");
        entries << entry;
    }
    return QStringLiteral("Korrigiere ausschließlich die Schrift im Bild; alles andere – Motiv, "
                          "Figuren, Farben, Stil und Anordnung – bleibt exakt gleich. Die Texte "
                          "müssen genau in dieser Schreibweise lauten: ")
        + entries.join(QStringLiteral("; "))
        + QStringLiteral(". Erfinde keine weiteren Wörter oder Buchstaben. ") + kExplicitTextSentence;
}

QString PromptBuilder::anatomyFixPrompt(const QList<AnatomyIssue>& issues)
{
    QStringList entries;
    for (int i = 0; i < issues.size(); ++i) {
        // Numbered from 1, with the place in brackets when known: "1) sechs Finger (linke Hand)".
        // The entries are joined by semicolons and closed by the stop that follows, so `problem`
        // should come without one.
        QString entry = QString::number(i + 1) + QStringLiteral(") ") + issues.at(i).problem;
        if (!issues.at(i).location.isEmpty())
            entry += QStringLiteral(" (") + issues.at(i).location + QLatin1Char(')');
        entries << entry;
    }
    // Ends with its own rule on lettering, which keeps what exists and forbids additions, so
    // neither the shared ban nor a permission is added.
    return QStringLiteral("Korrigiere ausschließlich diese anatomischen Fehler: ")
        + entries.join(QStringLiteral("; "))
        + QStringLiteral(". Danach hat jede Figur genau die natürliche Anzahl an Köpfen, Armen, "
                         "Beinen, Händen, Füßen und Fingern ihrer Art, und alle Gliedmaßen sind "
                         "richtig angesetzt. Alles andere bleibt exakt gleich: Komposition, "
                         "Figuren, Gesichter, Kleidung, Farben, Licht und Zeichenstil. Vorhandene "
                         "Schrift im Bild bleibt unverändert; füge keine neue Schrift hinzu.");
}

QString PromptBuilder::cellPhrase(int cell)
{
    // Cells count row by row through a grid of five columns, from 0 at the top left to 24 at the
    // bottom right. The range is not checked, so callers filter out the negative "off" value
    // first, as textFreeAreasInstruction does.
    const int row = cell / 5;
    const int column = cell % 5;
    // The centre cell 12 gets its own phrase, since the general rule would give "mittig
    // zentriert".
    if (row == 2 && column == 2)
        return QStringLiteral("in der Bildmitte");
    // Two outer rows share one word on each side, and columns work alike, so 25 cells yield nine
    // phrases. Cell 7 is row 1, column 2, "oben zentriert", the same as cell 2; cell 10 is "mittig
    // links" and cell 24 "unten rechts".
    const QString rowWord = row <= 1 ? QStringLiteral("oben")
        : row == 2                   ? QStringLiteral("mittig")
                                     : QStringLiteral("unten");
    const QString columnWord = column <= 1 ? QStringLiteral("links")
        : column == 2                      ? QStringLiteral("zentriert")
                                           : QStringLiteral("rechts");
    return rowWord + QLatin1Char(' ') + columnWord;
}
