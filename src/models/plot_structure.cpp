/*
 * Reads, writes and derives plot outlines. A stored text goes through PlotStructure::decode, which
 * hands each beat object to PlotBeat::fromJson; encode takes the way back through the two toJson
 * methods and yields nothing for an empty structure. The second half keeps the built-in templates
 * as a table of UTF-8 literals: StoryStructure::all turns the table into Qt values once, and
 * toBeats parses a template's text into beats. The line format of the table and the parser in
 * toBeats therefore have to change together.
 */
#include "models/plot_structure.h"
#include "models/json_read.h"

#include <QRegularExpression>

// Strict about the container but lenient about its entries: a sceneIds value that is no array
// throws, while an entry that is no string is passed over. The beat is a local value, so a throw
// leaves no half-read beat behind.
PlotBeat PlotBeat::fromJson(const Json& o)
{
    // The empty braces start the beat with no scenes, and it stays that way when the sceneIds
    // member is not found. The initialiser is positional and relies on the order title, content,
    // sceneIds in the struct.
    PlotBeat beat{jsonread::text(o, "title"), jsonread::text(o, "content"), {}};
    if (const Json* ids = jsonread::member(o, "sceneIds")) {
        if (!ids->is_array())
            throw ModelJsonError("JSON value \"sceneIds\" is not an array");
        // Order and duplicates are kept: ["s1", 7, "s1"] gives s1 twice, and the number is dropped
        // without an error.
        for (const Json& id : *ids) {
            if (id.is_string())
                beat.sceneIds << QString::fromStdString(id.get<std::string>());
        }
    }
    return beat;
}

// toStdString yields UTF-8, the encoding JSON strings hold, so umlauts in titles and contents
// survive the trip.
Json PlotBeat::toJson() const
{
    // The doubled braces matter: the inner pair begins with a string, so the library builds an
    // object with one member instead of an array. A beat with the title Belohnung and nothing else
    // becomes {"title":"Belohnung"}.
    Json o{{"title", title.toStdString()}};
    if (!content.isEmpty())
        o["content"] = content.toStdString();
    if (!sceneIds.isEmpty())
        o["sceneIds"] = jsonread::fromList(sceneIds);
    return o;
}

// A wrong type found below, also inside a single beat, throws out of the lambda and gives up the
// whole structure: one beat whose sceneIds is a text costs all the beats, not just that one. The
// caller then gets no value, the same as for blank text, and cannot tell the two cases apart.
std::optional<PlotStructure> PlotStructure::decode(const std::optional<QString>& text)
{
    return jsonread::decodeObject(text, [](const Json& o) {
        PlotStructure s{jsonread::text(o, "name"), {}};
        if (const Json* beats = jsonread::member(o, "beats")) {
            if (!beats->is_array())
                throw ModelJsonError("JSON value \"beats\" is not an array");
            // Entries that are no objects are skipped before PlotBeat::fromJson sees them, so
            // [{"title":"A"}, 5] gives one beat. The array order becomes the beat order.
            for (const Json& b : *beats) {
                if (b.is_object())
                    s.beats << PlotBeat::fromJson(b);
            }
        }
        // Emptiness is not checked here. An object with an empty name and an empty beats array
        // gives a structure for which isEmpty is true, so a present result does not promise
        // content.
        return s;
    });
}

Json PlotStructure::toJson() const
{
    // Starting from an explicit array keeps the type right when there are no beats: a default-made
    // JSON value is null and would be written as null instead of [], losing the array form.
    Json list = Json::array();
    for (const PlotBeat& b : beats)
        list.push_back(b.toJson());
    // Both members are written even when empty, unlike the optional members of a beat. Leaving out
    // empty structures is the task of encode, not of this method.
    return Json{{"name", name.toStdString()}, {"beats", list}};
}

// isEmpty is the gate, so a name of blanks without beats gives no text either. A single beat, even
// one without title and content, is enough for the structure to be written.
std::optional<QString> PlotStructure::encode() const
{
    if (isEmpty())
        return std::nullopt;
    return json::dump(toJson());
}

// The trimming serves this test alone and does not change the name: " W " counts as content, and
// toJson writes it with its blanks.
bool PlotStructure::isEmpty() const { return name.trimmed().isEmpty() && beats.isEmpty(); }

// Works line by line: a line is a beat when it starts with "- " after trimming. A bold opening is
// split into title and content by the pattern, while other bullets become a title without content.
// Lines without the marker, such as the "## " heading, are ignored, so an empty templateText gives
// an empty list.
QList<PlotBeat> StoryStructure::toBeats() const
{
    // Group 1 is the bold part, group 2 the rest of the line. The lazy .+? ends the title at the
    // first closing ** instead of the last one on the line, and the optional colon before it stays
    // out of the title. A colon after the stars is accepted too, so "**Need:** Wunsch", "**Need**:
    // Wunsch" and "**Need** Wunsch" all give Need and Wunsch. Being static, the pattern is built
    // on the first call and then reused.
    static const QRegularExpression boldTitle(QStringLiteral(R"(^\*\*(.+?):?\*\*:?\s*(.*)$)"));
    QList<PlotBeat> beats;
    for (const QString& rawLine : templateText.split(QLatin1Char('\n'))) {
        // Trimming first lets indented bullets through and removes the carriage return that
        // splitting at \n leaves on text with CR LF line ends. A lone "- " shrinks to "-" and so
        // fails the test below.
        const QString line = rawLine.trimmed();
        if (!line.startsWith(QLatin1String("- ")))
            continue;
        // Cuts off the two marker characters. The second trim covers extra blanks after the dash,
        // which would otherwise defeat the pattern, as it is anchored at the start of the text.
        const QString body = line.mid(2).trimmed();
        const QRegularExpressionMatch m = boldTitle.match(body);
        if (m.hasMatch()) {
            // "- **Akt 2 – Hauptteil (50%):** Konflikt, Hindernisse, Tiefpunkt" arrives here as
            // the title "Akt 2 – Hauptteil (50%)" and the content "Konflikt, Hindernisse,
            // Tiefpunkt". The continue keeps the plain route below from adding the same line a
            // second time.
            beats << PlotBeat{m.captured(1).trimmed(), m.captured(2).trimmed(), {}};
            continue;
        }
        // Reached by bullets that do not open with a closed bold part, such as "- Rückweg", whose
        // whole text becomes the title. Removing every star also clears bold marks left open or
        // set in mid-line: "Der **Ruf" gives "Der Ruf".
        const QString title = QString(body).remove(QLatin1Char('*')).trimmed();
        // A bullet such as "- **" has nothing left after the stars are removed and adds no beat.
        if (!title.isEmpty())
            beats << PlotBeat{title, QString(), {}};
    }
    return beats;
}

namespace {

// One template as plain literals, filled by position in buildAll. A new or moved field has to be
// matched in each row there and in build.
struct TemplateRow {
    const char* name;
    const char* summary;
    const char* heading;
    // An initializer_list refers to its elements without owning them. The array behind it lives as
    // long as the rows table in buildAll, so a row must not be kept beyond that function; build
    // copies the texts out in time.
    std::initializer_list<const char*> beats;
    bool youngReaders;
    const char* explanation;
};

// Puts the heading and the beat lines into one text, the form toBeats reads. The Dreierregel row,
// with one heading and six beats, becomes seven lines, from which toBeats gets six beats again.
StoryStructure build(const TemplateRow& r)
{
    // The literals contain umlauts, dashes and ellipses. fromUtf8 fixes how their bytes are read,
    // so this source has to stay UTF-8 for the texts to come out right.
    QStringList lines{QString::fromUtf8(r.heading)};
    for (const char* beat : r.beats)
        lines << QString::fromUtf8(beat);
    // Fills StoryStructure by position, where the explanation stands before the flag, the reverse
    // of TemplateRow. The join sets line breaks only between lines, so none follows the last beat.
    return {QString::fromUtf8(r.name), QString::fromUtf8(r.summary), lines.join(QLatin1Char('\n')),
            QString::fromUtf8(r.explanation), r.youngReaders};
}

// Keeps the table local, as it is needed only until build has copied each row into Qt strings.
QList<StoryStructure> buildAll()
{
    // Each beat line must start with "- " or toBeats drops it; a bold opening marks off a title
    // from its content. The comma between two beat literals is essential, since adjacent literals
    // are joined by the compiler and two beats would silently become one. The long explanations
    // use that joining on purpose, which is why their pieces end in a blank. The heading need not
    // equal the name, as in "Freie Zusammenfassung" with "## Zusammenfassung". Beat titles may
    // repeat within a template ("Deshalb …" occurs three times), so a title does not identify a
    // beat.
    const TemplateRow rows[] = {
        {"Drei-Akte-Struktur",
         "Klassiker: Einleitung, Hauptteil, Schluss mit Wendepunkten.",
         "## Drei-Akte-Struktur",
         {"- **Akt 1 – Einleitung (25%):** Figuren, Welt, auslösendes Ereignis",
          "- **Akt 2 – Hauptteil (50%):** Konflikt, Hindernisse, Tiefpunkt",
          "- **Akt 3 – Schluss (25%):** Klimax, Auflösung"},
         false,
         "Das bewährteste Grundgerüst überhaupt und ein sicherer Startpunkt. Im ersten Akt lernst du "
         "mit deinen Leserinnen und Lesern die Hauptfigur und ihre Welt kennen, bis ein auslösendes "
         "Ereignis alles in Bewegung bringt. Der zweite Akt ist der längste: Die Figur verfolgt ihr "
         "Ziel, stößt auf Hindernisse und gerät an einen Tiefpunkt. Im dritten Akt spitzt sich alles "
         "zum Höhepunkt zu, und die Geschichte findet ihre Auflösung. Die Prozentangaben helfen dir, "
         "die Länge der Teile abzuschätzen. Wenn du unsicher bist, welche Struktur passt, fang mit "
         "dieser an."},
        {"Vier-Akte-Struktur",
         "Drei Akte plus Reaktionsphase; Mittelpunkt = große Wendung.",
         "## Vier-Akte-Struktur",
         {"- **Akt 1 – Aufbau:** Ausgangslage, auslösendes Ereignis",
          "- **Akt 2 – Reaktion:** die Figur reagiert, sammelt Kräfte", "- **Mittelpunkt:** große Wendung",
          "- **Akt 3 – Aktion:** Eskalation", "- **Akt 4 – Auflösung:** Klimax und Ende"},
         false,
         "Eine Verfeinerung der Drei-Akte-Struktur, die den langen Mittelteil in zwei Hälften teilt "
         "und ihm dadurch mehr Halt gibt. Zuerst reagiert deine Hauptfigur nur auf das, was ihr "
         "passiert: Sie ist unsicher, sammelt Kräfte und sucht Verbündete. In der Mitte kommt eine "
         "große Wendung, nach der sie selbst handelt und die Ereignisse vorantreibt, bis es zur "
         "Eskalation und zum Höhepunkt kommt. Nimm dieses Gerüst, wenn dein Mittelteil durchzuhängen "
         "droht oder deine Figur sich deutlich entwickeln soll."},
        {"Fünf Akte (Quendrel)",
         "Dramenpyramide für längere, dramatische Geschichten.",
         "## Fünf Akte (Quendrel)",
         {"- **Exposition:** Ausgangslage", "- **Steigende Handlung:** Konflikt wächst",
          "- **Höhepunkt:** Wendepunkt", "- **Fallende Handlung:** Folgen",
          "- **Auflösung (Denouement):** Ende"},
         false,
         "Die klassische Dramenpyramide, gut für längere, dramatische oder ernstere Geschichten. Die "
         "Exposition stellt Figuren und Ausgangslage vor. In der steigenden Handlung wächst der "
         "Konflikt Schritt für Schritt, bis er im Höhepunkt seinen Wendepunkt erreicht. Die fallende "
         "Handlung zeigt die Folgen dieser Wendung, und die Auflösung führt die Geschichte zu ihrem "
         "Ende. Weil der Höhepunkt hier in der Mitte liegt, hast du viel Raum, die Folgen einer "
         "Entscheidung zu erzählen."},
        {"Sieben-Punkte (Tolvin Brask)",
         "Vom Ende her planen; stark figurengetrieben.",
         "## Sieben-Punkte-Struktur",
         {"- **Aufhänger:** Ausgangszustand der Figur", "- **1. Wendung:** der Ruf zum Abenteuer",
          "- **1. Kniff:** erste Reaktion/Rückschlag", "- **Mittelpunkt:** vom Reagieren zum Handeln",
          "- **2. Kniff:** alles läuft schief", "- **2. Wendung:** die entscheidende Erkenntnis",
          "- **Auflösung:** Endzustand"},
         false,
         "Ein stark figurengetriebenes Gerüst, das man am besten rückwärts plant: Lege zuerst den "
         "Aufhänger (den Startzustand der Figur) und die Auflösung (ihren Endzustand) fest – die "
         "beiden sollen ein deutlicher Gegensatz sein, denn dazwischen liegt die Verwandlung der "
         "Figur. Die erste Wendung setzt die Handlung in Gang, der erste Kniff bringt Druck und einen "
         "Rückschlag. Am Mittelpunkt hört deine Figur auf zu reagieren und beginnt zu handeln. Der "
         "zweite Kniff lässt alles schiefgehen, und die zweite Wendung schenkt ihr die entscheidende "
         "Erkenntnis."},
        {"Heldenreise (12 Phasen)",
         "Vollständige Abenteuerreise mit Verwandlung.",
         "## Heldenreise",
         {"- Gewohnte Welt", "- Ruf des Abenteuers", "- Weigerung", "- Begegnung mit dem Mentor",
          "- Überschreiten der Schwelle", "- Proben, Verbündete, Feinde", "- Vordringen zur tiefsten Höhle",
          "- Entscheidende Prüfung", "- Belohnung", "- Rückweg", "- Wiedergeburt/Verwandlung",
          "- Rückkehr mit dem Elixier"},
         false,
         "Das große Abenteuer-Muster hinter unzähligen Märchen und Filmen – perfekt für Geschichten, "
         "in denen eine Figur über sich hinauswächst. Deine Hauptfigur verlässt ihre gewohnte Welt, "
         "nachdem sie den Ruf des Abenteuers zuerst abgelehnt hat, und wird von einem Mentor ermutigt. "
         "Jenseits der Schwelle trifft sie Verbündete und Feinde, besteht Proben und stellt sich der "
         "entscheidenden Prüfung. Mit ihrer Belohnung kehrt sie verwandelt heim. Für kurze "
         "Bilderbücher kannst du mehrere Phasen zu einer zusammenfassen."},
        {"Story Circle (Pellwick, 8)",
         "Kompakte Heldenreise in acht Schritten.",
         "## Story Circle",
         {"- **You:** vertraute Welt", "- **Need:** ein Bedürfnis/Wunsch", "- **Go:** Aufbruch",
          "- **Search:** Suche und Anpassung", "- **Find:** das Gesuchte finden", "- **Take:** den Preis zahlen",
          "- **Return:** Rückkehr", "- **Change:** verändert"},
         false,
         "Eine kompakte, moderne Heldenreise in acht Schritten, die sich im Kreis schließt. Deine "
         "Figur lebt in ihrer vertrauten Welt, hat ein Bedürfnis, bricht auf, sucht und passt sich an, "
         "findet, was sie gesucht hat, zahlt dafür einen Preis und kehrt zurück – verändert durch das "
         "Erlebte. Weil das Ende wieder am Anfang ankommt, sieht man die Veränderung besonders "
         "deutlich. Jeder Schritt kann eine oder zwei Doppelseiten füllen, daher lässt sich der Kreis "
         "gut auf kürzere Geschichten übertragen."},
        {"Tragic Plot Embryo",
         "Wie der Story Circle, aber ohne Happy End.",
         "## Tragische Struktur",
         {"- Du (mit einem Makel)", "- Erwartung", "- Traum wird greifbar", "- Frustration", "- Albtraum",
          "- Zerstörung (kein gutes Ende)"},
         false,
         "Die Kehrseite des Story Circle: Statt zu wachsen, scheitert die Figur an einem inneren "
         "Makel. Sie hat eine große Erwartung, ihr Traum scheint zunächst greifbar, doch dann häufen "
         "sich die Frustrationen, die Lage wird zum Albtraum und endet in der Zerstörung dessen, was "
         "sie wollte. Diese Form eignet sich für Fabeln und warnende Geschichten für ältere Kinder, in "
         "denen gerade das schlechte Ende zeigt, was man lernen kann. Überlege gut, ob dein Publikum "
         "ein Ende ohne Happy End schon tragen kann."},
        {"W-Plot (5 Punkte)",
         "Zwei Tiefpunkte in W-Form.",
         "## W-Plot",
         {"- Auslösendes Ereignis", "- 1. Wendepunkt (aufwärts)", "- 2. auslösendes Ereignis",
          "- 2. Wendepunkt (Tiefpunkt)", "- Auflösung"},
         false,
         "Der Spannungsbogen zeichnet hier ein W: zwei Tiefpunkte mit einem trügerischen Hoch "
         "dazwischen. Nach dem auslösenden Ereignis geht es für deine Figur bergab, ein erster "
         "Wendepunkt bringt Hoffnung, dann wirft ein zweites Ereignis sie erneut zurück, bis zum "
         "tiefsten Punkt. Erst danach führt die Auflösung steil nach oben. Die zwei Täler sorgen für "
         "Spannung, weil der scheinbare Erfolg in der Mitte nicht das Ende ist. Nimm den W-Plot, wenn "
         "deine Figur zweimal scheitern soll, bevor sie ihr Ziel erreicht."},
        {"Save the Cat (15 Beats)",
         "Anfängerfreundliches Beat-Sheet.",
         "## Save the Cat",
         {"- Eröffnungsbild", "- Setup", "- Thema angedeutet", "- Katalysator", "- Debatte",
          "- Übergang in Akt 2", "- B-Story", "- Spaß & Spiele", "- Mittelpunkt", "- Die Bösen nähern sich",
          "- Alles verloren", "- Dunkle Nacht der Seele", "- Übergang in Akt 3", "- Finale",
          "- Abschlussbild"},
         false,
         "Ein sehr detailliertes, anfängerfreundliches Beat-Sheet mit 15 klar benannten Stationen – "
         "hilfreich, wenn du gern eine genaue Checkliste hast. Es beginnt mit einem Eröffnungsbild und "
         "endet mit einem Abschlussbild, das die Veränderung zeigt. Dazwischen liegen unter anderem "
         "der Katalysator, eine Phase des Zögerns, der Spaß der neuen Situation, der Mittelpunkt, der "
         "Moment, in dem alles verloren scheint, und das Finale. Für ein kurzes Bilderbuch ist das "
         "viel; du kannst Stationen aber auch zusammenlegen oder überspringen."},
        {"Story Spine (8 Sätze)",
         "Sehr einfaches Gerüst für kurze Geschichten.",
         "## Story Spine",
         {"- Es war einmal …", "- Jeden Tag …", "- Aber eines Tages …", "- Deshalb …", "- Deshalb …",
          "- Deshalb …", "- Bis schließlich …", "- Und seit jenem Tag …"},
         true,
         "Ein herrlich einfaches Gerüst aus acht Satzanfängen, das perfekt für kurze Kinder- und "
         "Bilderbücher ist. Du ergänzt einfach jeden Satz: Es war einmal, jeden Tag, aber eines Tages, "
         "dreimal deshalb, bis schließlich und seit jenem Tag. Schon stehen Ausgangslage, Störung, "
         "Folgen, Höhepunkt und neues Gleichgewicht. Die drei Deshalb-Sätze bilden eine Kette von "
         "Ursache und Wirkung, die die Geschichte vorantreibt. Das Gerüst hilft besonders, wenn deine "
         "Idee noch keine Richtung hat."},
        {"Schneeflockenmethode",
         "Iterativ vom Einzeiler zur ganzen Geschichte.",
         "## Schneeflockenmethode",
         {"- 1 Satz Zusammenfassung", "- Zu einem Absatz (5 Sätze) ausbauen", "- Figuren skizzieren",
          "- Jeden Satz zu einem Absatz ausbauen", "- Figuren vertiefen", "- Szenenliste erstellen",
          "- Ausschreiben"},
         false,
         "Weniger eine Handlungsform als eine Arbeitsweise: Du wächst die Geschichte Schritt für "
         "Schritt heran wie eine Schneeflocke. Am Anfang steht ein einziger Satz, der die ganze "
         "Geschichte zusammenfasst. Er wird zu einem Absatz aus fünf Sätzen ausgebaut, dann skizzierst "
         "du die Figuren, machst aus jedem Satz einen eigenen Absatz, vertiefst die Figuren und "
         "erstellst schließlich eine Szenenliste, nach der du die Geschichte ausschreibst. Diese "
         "Methode passt zu dir, wenn du gern planst, bevor du schreibst."},
        {"Romancing the Beat",
         "Für Liebes-/Freundschaftsgeschichten, vier Phasen.",
         "## Romancing the Beat",
         {"- **Setup:** Ausgangslage beider Figuren", "- **Annäherung:** zueinander finden",
          "- **Rückzug:** Zweifel, Bruch", "- **Kampf:** füreinander kämpfen, Zusammenkommen"},
         false,
         "Ein Gerüst für Geschichten, in denen eine Beziehung im Mittelpunkt steht – für Kinderbücher "
         "meist eine Freundschaft statt einer Romanze. Im Setup lernst du beide Figuren mit ihren "
         "Wünschen und Schwächen kennen. In der Annäherung entdecken sie, was sie verbindet. Im "
         "Rückzug kommen Zweifel auf, und es kommt zum Bruch. Im Kampf setzen sie sich füreinander ein "
         "und finden am Ende zusammen. Das passt wunderbar, wenn zum Beispiel zwei sehr verschiedene "
         "Tiere Freunde werden."},
        {"Dreierregel",
         "Ideal für Bilderbücher: dreimal scheitern, beim vierten gelingt es.",
         "## Dreierregel",
         {"- **Problem:** was die Hauptfigur erreichen will", "- **1. Versuch:** scheitert",
          "- **2. Versuch:** scheitert (schwieriger)", "- **3. Versuch:** scheitert (Tiefpunkt)",
          "- **Lösung:** der vierte Versuch gelingt", "- **Veränderung:** was die Figur gelernt hat"},
         true,
         "Die perfekte Struktur für Bilderbücher und jüngere Kinder, weil sie auf dem magischen "
         "Rhythmus der Dreizahl beruht. Deine Hauptfigur will etwas erreichen und versucht es dreimal; "
         "jeder Versuch scheitert, und jeder ist ein wenig schwieriger oder lustiger als der vorige, "
         "bis zum Tiefpunkt. Beim vierten Anlauf gelingt es, oft mit einer neuen Idee oder mit Hilfe "
         "von Freunden, und am Ende zeigt sich, was die Figur gelernt hat. Kinder lieben die "
         "Wiederholung, weil sie mitraten und mitsprechen können."},
        {"Kishōtenketsu",
         "Konfliktfrei, vier Akte – gut für ruhige Kindergeschichten.",
         "## Kishōtenketsu",
         {"- **Ki – Einführung:** Figuren und Ort", "- **Shō – Entwicklung:** der Alltag entfaltet sich",
          "- **Ten – Wendung:** etwas Unerwartetes", "- **Ketsu – Auflösung:** alles fügt sich zusammen"},
         true,
         "Eine ostasiatische Vier-Akt-Struktur, die ganz ohne Konflikt und Gegenspieler auskommt – "
         "ideal für ruhige, warmherzige oder poetische Kindergeschichten. Im ersten Teil führst du "
         "Figuren und Ort ein, im zweiten entfaltet sich der Alltag weiter. Im dritten Teil geschieht "
         "etwas Unerwartetes, das nicht unbedingt ein Problem ist, sondern einen neuen Blick auf das "
         "Bisherige eröffnet. Im vierten Teil fügt sich alles zu einem stimmigen Ganzen. Die Form "
         "eignet sich besonders für staunende Gute-Nacht-Geschichten."},
        {"Freie Zusammenfassung",
         "Fließtext ohne feste Akt-Einteilung.",
         "## Zusammenfassung",
         {"- Worum geht es?", "- Wer kommt vor?", "- Was passiert?", "- Wie endet es?"},
         false,
         "Kein festes Schema, sondern ein freier Fließtext, in dem du deine Geschichte einfach in "
         "eigenen Worten zusammenfasst. Vier einfache Fragen helfen dir dabei: Worum geht es, wer "
         "kommt vor, was passiert und wie endet es? Aus deinen Antworten entsteht ein kurzer Text, der "
         "als Grundlage für die Szenen dient. Diese Vorlage ist richtig, wenn du schon eine klare "
         "Vorstellung hast, wenn du dich nicht festlegen möchtest oder wenn keines der anderen Gerüste "
         "zu deiner Geschichte passt."},
    };
    QList<StoryStructure> out;
    // Appending in table order makes the row order the order all() presents, so moving a row moves
    // the template for its users.
    for (const TemplateRow& r : rows)
        out << build(r);
    return out;
}

} // namespace

// Returns a reference to one shared list that stays valid for the rest of the program's normal
// run, so callers can hold on to it without copying.
const QList<StoryStructure>& StoryStructure::all()
{
    // Built on the first call; C++ guarantees that a local static is initialised once even when
    // several threads arrive together. Later calls skip buildAll.
    static const QList<StoryStructure> templates = buildAll();
    return templates;
}
