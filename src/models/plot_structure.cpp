#include "models/plot_structure.h"
#include "models/json_read.h"

#include <QRegularExpression>

PlotBeat PlotBeat::fromJson(const Json& o)
{
    PlotBeat beat{jsonread::text(o, "title"), jsonread::text(o, "content"), {}};
    if (const Json* ids = jsonread::member(o, "sceneIds")) {
        if (!ids->is_array())
            throw ModelJsonError("JSON value \"sceneIds\" is not an array");
        for (const Json& id : *ids) {
            if (id.is_string())
                beat.sceneIds << QString::fromStdString(id.get<std::string>());
        }
    }
    return beat;
}

Json PlotBeat::toJson() const
{
    Json o{{"title", title.toStdString()}};
    if (!content.isEmpty())
        o["content"] = content.toStdString();
    if (!sceneIds.isEmpty())
        o["sceneIds"] = jsonread::fromList(sceneIds);
    return o;
}

std::optional<PlotStructure> PlotStructure::decode(const std::optional<QString>& text)
{
    return jsonread::decodeObject(text, [](const Json& o) {
        PlotStructure s{jsonread::text(o, "name"), {}};
        if (const Json* beats = jsonread::member(o, "beats")) {
            if (!beats->is_array())
                throw ModelJsonError("JSON value \"beats\" is not an array");
            for (const Json& b : *beats) {
                if (b.is_object())
                    s.beats << PlotBeat::fromJson(b);
            }
        }
        return s;
    });
}

Json PlotStructure::toJson() const
{
    Json list = Json::array();
    for (const PlotBeat& b : beats)
        list.push_back(b.toJson());
    return Json{{"name", name.toStdString()}, {"beats", list}};
}

std::optional<QString> PlotStructure::encode() const
{
    if (isEmpty())
        return std::nullopt;
    return json::dump(toJson());
}

bool PlotStructure::isEmpty() const { return name.trimmed().isEmpty() && beats.isEmpty(); }

QList<PlotBeat> StoryStructure::toBeats() const
{
    static const QRegularExpression boldTitle(QStringLiteral(R"(^\*\*(.+?):?\*\*:?\s*(.*)$)"));
    QList<PlotBeat> beats;
    for (const QString& rawLine : templateText.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(QLatin1String("- ")))
            continue;
        const QString body = line.mid(2).trimmed();
        const QRegularExpressionMatch m = boldTitle.match(body);
        if (m.hasMatch()) {
            beats << PlotBeat{m.captured(1).trimmed(), m.captured(2).trimmed(), {}};
            continue;
        }
        const QString title = QString(body).remove(QLatin1Char('*')).trimmed();
        if (!title.isEmpty())
            beats << PlotBeat{title, QString(), {}};
    }
    return beats;
}

namespace {

struct TemplateRow {
    const char* name;
    const char* summary;
    const char* heading;
    std::initializer_list<const char*> beats;
    bool youngReaders;
    const char* explanation;
};

StoryStructure build(const TemplateRow& r)
{
    QStringList lines{QString::fromUtf8(r.heading)};
    for (const char* beat : r.beats)
        lines << QString::fromUtf8(beat);
    return {QString::fromUtf8(r.name), QString::fromUtf8(r.summary), lines.join(QLatin1Char('\n')),
            QString::fromUtf8(r.explanation), r.youngReaders};
}

QList<StoryStructure> buildAll()
{
    const TemplateRow rows[] = {
        {"Drei-Akte-Struktur",
         "Klassiker: Einleitung, Hauptteil, Schluss mit Wendepunkten.",
         "## Drei-Akte-Struktur",
         {"- **Akt 1 – Einleitung (25%):** Figuren, Welt, auslösendes Ereignis",
          "- **Akt 2 – Hauptteil (50%):** Konflikt, Hindernisse, Tiefpunkt",
          "- **Akt 3 – Schluss (25%):** Klimax, Auflösung"},
         true,
         "Die Drei-Akte-Struktur ist das bekannteste Gerüst für Geschichten. Im ersten Akt lernen wir "
         "die Hauptfigur und ihre Welt kennen, bis ein auslösendes Ereignis alles in Bewegung bringt. Der "
         "zweite Akt ist der längste: Die Figur verfolgt ihr Ziel, stößt auf Hindernisse und erreicht "
         "einen Tiefpunkt. Im dritten Akt spitzt sich alles zum Höhepunkt zu, und die Geschichte findet "
         "ihre Auflösung. Die Struktur passt zu fast jeder Geschichte, auch zu kurzen Bilderbüchern."},
        {"Vier-Akte-Struktur",
         "Drei Akte plus Reaktionsphase; Mittelpunkt = große Wendung.",
         "## Vier-Akte-Struktur",
         {"- **Akt 1 – Aufbau:** Ausgangslage, auslösendes Ereignis",
          "- **Akt 2 – Reaktion:** die Figur reagiert, sammelt Kräfte", "- **Mittelpunkt:** große Wendung",
          "- **Akt 3 – Aktion:** Eskalation", "- **Akt 4 – Auflösung:** Klimax und Ende"},
         false,
         "Die Vier-Akte-Struktur teilt den langen Mittelteil der Drei-Akte-Struktur in zwei Hälften. "
         "Zuerst reagiert die Hauptfigur nur auf das, was ihr passiert: Sie ist unsicher, sammelt "
         "Kräfte und sucht Verbündete. In der Mitte kommt eine große Wendung, nach der sie selbst "
         "handelt und die Ereignisse vorantreibt, bis es zur Eskalation und zum Höhepunkt kommt. Das "
         "Modell hilft, einen durchhängenden Mittelteil zu vermeiden, und eignet sich für längere "
         "Geschichten mit einer deutlichen Entwicklung der Figur."},
        {"Fünf Akte (Freytag)",
         "Dramenpyramide für längere, dramatische Geschichten.",
         "## Fünf Akte (Freytag)",
         {"- **Exposition:** Ausgangslage", "- **Steigende Handlung:** Konflikt wächst",
          "- **Höhepunkt:** Wendepunkt", "- **Fallende Handlung:** Folgen",
          "- **Auflösung (Denouement):** Ende"},
         false,
         "Gustav Freytag beschrieb das klassische Drama als Pyramide aus fünf Teilen. Die Exposition "
         "stellt Figuren und Ausgangslage vor. In der steigenden Handlung wächst der Konflikt Schritt "
         "für Schritt, bis er im Höhepunkt seinen Wendepunkt erreicht. Die fallende Handlung zeigt die "
         "Folgen dieser Wendung, und die Auflösung führt die Geschichte zu ihrem Ende. Das Modell passt "
         "zu längeren, dramatischen Geschichten, in denen der Höhepunkt in der Mitte liegt und die "
         "Folgen ausführlich erzählt werden."},
        {"Sieben-Punkte (Tolvin Brask)",
         "Vom Ende her planen; stark figurengetrieben.",
         "## Sieben-Punkte-Struktur",
         {"- **Aufhänger:** Ausgangszustand der Figur", "- **1. Wendung:** der Ruf zum Abenteuer",
          "- **1. Kniff:** erste Reaktion/Rückschlag", "- **Mittelpunkt:** vom Reagieren zum Handeln",
          "- **2. Kniff:** alles läuft schief", "- **2. Wendung:** die entscheidende Erkenntnis",
          "- **Auflösung:** Endzustand"},
         false,
         "Die Sieben-Punkte-Struktur plant eine Geschichte vom Ende her: Zuerst legst du fest, wie die "
         "Figur am Schluss ist, dann, wie sie am Anfang war. Der Aufhänger zeigt den Ausgangszustand, "
         "die Auflösung das Gegenteil davon. Dazwischen liegen zwei Wendungen, die die Handlung in Gang "
         "setzen und entscheiden, zwei Kniffe, die Druck aufbauen, und der Mittelpunkt, an dem die Figur "
         "vom Reagieren zum Handeln übergeht. Das Modell eignet sich für figurengetriebene Geschichten "
         "mit einer klaren Veränderung."},
        {"Heldenreise (12 Phasen)",
         "Vollständige Abenteuerreise mit Verwandlung.",
         "## Heldenreise",
         {"- Gewohnte Welt", "- Ruf des Abenteuers", "- Weigerung", "- Begegnung mit dem Mentor",
          "- Überschreiten der Schwelle", "- Proben, Verbündete, Feinde", "- Vordringen zur tiefsten Höhle",
          "- Entscheidende Prüfung", "- Belohnung", "- Rückweg", "- Wiedergeburt/Verwandlung",
          "- Rückkehr mit dem Elixier"},
         false,
         "Die Heldenreise beschreibt in zwölf Phasen ein großes Abenteuer. Die Hauptfigur verlässt ihre "
         "gewohnte Welt, nachdem sie den Ruf des Abenteuers zunächst abgelehnt hat, und wird von einem "
         "Mentor ermutigt. Jenseits der Schwelle trifft sie Verbündete und Feinde, besteht Proben und "
         "stellt sich der entscheidenden Prüfung. Mit der Belohnung kehrt sie zurück, verwandelt und "
         "mit einem Gewinn für ihre Welt. Das Modell passt zu Abenteuer- und Fantasiegeschichten; für "
         "kurze Bilderbücher lassen sich Phasen zusammenfassen."},
        {"Story Circle (Harmon, 8)",
         "Kompakte Heldenreise in acht Schritten.",
         "## Story Circle",
         {"- **You:** vertraute Welt", "- **Need:** ein Bedürfnis/Wunsch", "- **Go:** Aufbruch",
          "- **Search:** Suche und Anpassung", "- **Find:** das Gesuchte finden", "- **Take:** den Preis zahlen",
          "- **Return:** Rückkehr", "- **Change:** verändert"},
         true,
         "Der Story Circle verdichtet die Heldenreise auf acht Schritte, die einen Kreis bilden. Eine "
         "Figur in ihrer vertrauten Welt hat einen Wunsch, bricht auf, sucht und passt sich an, findet, "
         "was sie gesucht hat, zahlt dafür einen Preis und kehrt zurück, verändert durch das Erlebte. "
         "Weil der Kreis so einfach ist, lässt er sich gut auf kurze Geschichten und Bilderbücher "
         "anwenden: Jeder Schritt kann eine oder zwei Seiten füllen, und das Ende schließt an den "
         "Anfang an."},
        {"Tragic Plot Embryo",
         "Wie der Story Circle, aber ohne Happy End.",
         "## Tragische Struktur",
         {"- Du (mit einem Makel)", "- Erwartung", "- Traum wird greifbar", "- Frustration", "- Albtraum",
          "- Zerstörung (kein gutes Ende)"},
         false,
         "Diese Struktur ist das dunkle Gegenstück zum Story Circle. Die Figur hat einen Makel und eine "
         "große Erwartung; ihr Traum scheint zunächst greifbar, doch dann häufen sich die Frustrationen, "
         "die Lage wird zum Albtraum und endet in der Zerstörung dessen, was sie wollte. Die tragische "
         "Struktur eignet sich für Fabeln und warnende Geschichten für ältere Leserinnen und Leser, in "
         "denen gerade das schlechte Ende zeigt, was man aus der Geschichte lernen kann."},
        {"W-Plot (5 Punkte)",
         "Zwei Tiefpunkte in W-Form.",
         "## W-Plot",
         {"- Auslösendes Ereignis", "- 1. Wendepunkt (aufwärts)", "- 2. auslösendes Ereignis",
          "- 2. Wendepunkt (Tiefpunkt)", "- Auflösung"},
         false,
         "Der W-Plot zeichnet den Verlauf einer Geschichte als W: Nach dem auslösenden Ereignis geht es "
         "für die Figur bergab, ein erster Wendepunkt bringt Hoffnung, dann wirft ein zweites Ereignis "
         "sie erneut zurück, bis zum tiefsten Punkt. Erst danach führt die Auflösung steil nach oben. "
         "Die zwei Täler sorgen für Spannung, weil ein scheinbarer Erfolg nicht das Ende ist. Das Modell "
         "passt zu Geschichten, in denen die Figur zweimal scheitert, bevor sie ihr Ziel erreicht."},
        {"Save the Cat (15 Beats)",
         "Anfängerfreundliches Beat-Sheet.",
         "## Save the Cat",
         {"- Eröffnungsbild", "- Setup", "- Thema angedeutet", "- Katalysator", "- Debatte",
          "- Übergang in Akt 2", "- B-Story", "- Spaß & Spiele", "- Mittelpunkt", "- Die Bösen nähern sich",
          "- Alles verloren", "- Dunkle Nacht der Seele", "- Übergang in Akt 3", "- Finale",
          "- Abschlussbild"},
         false,
         "Save the Cat ist ein Beat-Sheet aus dem Drehbuchschreiben, das eine Geschichte in fünfzehn "
         "feste Stationen teilt. Es beginnt mit einem Eröffnungsbild und endet mit einem Abschlussbild, "
         "das die Veränderung zeigt. Dazwischen liegen unter anderem der Katalysator, eine Phase des "
         "Zögerns, der Spaß der neuen Situation, der Mittelpunkt, der Moment, in dem alles verloren "
         "scheint, und das Finale. Weil jede Station klar benannt ist, ist das Modell anfängerfreundlich "
         "und eignet sich für längere Geschichten."},
        {"Story Spine (8 Sätze)",
         "Sehr einfaches Gerüst für kurze Geschichten.",
         "## Story Spine",
         {"- Es war einmal …", "- Jeden Tag …", "- Aber eines Tages …", "- Deshalb …", "- Deshalb …",
          "- Deshalb …", "- Bis schließlich …", "- Und seit jenem Tag …"},
         true,
         "Die Story Spine ist ein Gerüst aus acht Satzanfängen, die eine Geschichte wie von selbst "
         "voranbringen: Es war einmal, jeden Tag, aber eines Tages, dreimal deshalb, bis schließlich und "
         "und seit jenem Tag. Du ergänzt jeden Satz, und schon stehen Ausgangslage, Störung, Folgen, "
         "Höhepunkt und neues Gleichgewicht. Das Modell ist ideal für kurze Geschichten und Bilderbücher "
         "und hilft besonders dann, wenn eine Idee noch keine Richtung hat."},
        {"Schneeflockenmethode",
         "Iterativ vom Einzeiler zur ganzen Geschichte.",
         "## Schneeflockenmethode",
         {"- 1 Satz Zusammenfassung", "- Zu einem Absatz (5 Sätze) ausbauen", "- Figuren skizzieren",
          "- Jeden Satz zu einem Absatz ausbauen", "- Figuren vertiefen", "- Szenenliste erstellen",
          "- Ausschreiben"},
         false,
         "Die Schneeflockenmethode entwickelt eine Geschichte schrittweise von innen nach außen, so wie "
         "eine Schneeflocke wächst. Am Anfang steht ein einziger Satz, der die ganze Geschichte "
         "zusammenfasst. Er wird zu einem Absatz aus fünf Sätzen ausgebaut, dann werden die Figuren "
         "skizziert, jeder Satz wird zu einem eigenen Absatz, die Figuren werden vertieft und schließlich "
         "entsteht eine Szenenliste, nach der du die Geschichte ausschreibst. Das Modell eignet sich für "
         "alle, die gern planen, bevor sie schreiben."},
        {"Romancing the Beat",
         "Für Liebes-/Freundschaftsgeschichten, vier Phasen.",
         "## Romancing the Beat",
         {"- **Setup:** Ausgangslage beider Figuren", "- **Annäherung:** zueinander finden",
          "- **Rückzug:** Zweifel, Bruch", "- **Kampf:** füreinander kämpfen, Zusammenkommen"},
         true,
         "Romancing the Beat stammt aus dem Liebesroman und erzählt, wie zwei Figuren zueinanderfinden. "
         "Im Setup lernen wir beide mit ihren Wünschen und Schwächen kennen. In der Annäherung entdecken "
         "sie, was sie verbindet. Im Rückzug kommen Zweifel auf, und es kommt zum Bruch. Im Kampf setzen "
         "sie sich füreinander ein und kommen am Ende zusammen. Für Kinderbücher lässt sich das Modell "
         "wunderbar auf Freundschaftsgeschichten übertragen, etwa wenn zwei sehr verschiedene Tiere "
         "Freunde werden."},
        {"Dreierregel",
         "Ideal für Bilderbücher: dreimal scheitern, beim vierten gelingt es.",
         "## Dreierregel",
         {"- **Problem:** was die Hauptfigur erreichen will", "- **1. Versuch:** scheitert",
          "- **2. Versuch:** scheitert (schwieriger)", "- **3. Versuch:** scheitert (Tiefpunkt)",
          "- **Lösung:** der vierte Versuch gelingt", "- **Veränderung:** was die Figur gelernt hat"},
         true,
         "Die Dreierregel ist eines der beliebtesten Muster im Bilderbuch. Die Hauptfigur will etwas "
         "erreichen und versucht es dreimal; jeder Versuch scheitert, und jeder ist ein wenig schwieriger "
         "oder lustiger als der vorige, bis zum Tiefpunkt. Beim vierten Anlauf gelingt es, oft mit einer "
         "neuen Idee oder mit Hilfe von Freunden, und am Ende zeigt sich, was die Figur gelernt hat. "
         "Kinder lieben die Wiederholung, weil sie mitraten und mitsprechen können."},
        {"Kishōtenketsu",
         "Konfliktfrei, vier Akte – gut für ruhige Kindergeschichten.",
         "## Kishōtenketsu",
         {"- **Ki – Einführung:** Figuren und Ort", "- **Shō – Entwicklung:** der Alltag entfaltet sich",
          "- **Ten – Wendung:** etwas Unerwartetes", "- **Ketsu – Auflösung:** alles fügt sich zusammen"},
         true,
         "Kishōtenketsu ist eine Erzählform aus China und Japan, die ohne Konflikt auskommt. Im ersten "
         "Teil werden Figuren und Ort eingeführt, im zweiten entfaltet sich der Alltag weiter. Im dritten "
         "Teil geschieht etwas Unerwartetes, das nicht unbedingt ein Problem ist, sondern einen neuen "
         "Blick auf das Bisherige eröffnet. Im vierten Teil fügt sich alles zu einem stimmigen Ganzen. Die "
         "Form eignet sich für ruhige, staunende Kindergeschichten und Gute-Nacht-Bücher."},
        {"Freie Zusammenfassung",
         "Fließtext ohne feste Akt-Einteilung.",
         "## Zusammenfassung",
         {"- Worum geht es?", "- Wer kommt vor?", "- Was passiert?", "- Wie endet es?"},
         true,
         "Die freie Zusammenfassung verzichtet auf eine feste Einteilung in Akte. Vier einfache Fragen "
         "helfen dir, deine Geschichte in eigenen Worten zu beschreiben: Worum geht es, wer kommt vor, was "
         "passiert und wie endet es. Daraus entsteht ein kurzer Fließtext, der als Grundlage für die "
         "Szenen dient. Diese Vorlage ist richtig, wenn du schon eine klare Vorstellung hast oder wenn "
         "keines der anderen Modelle zu deiner Geschichte passt."},
    };
    QList<StoryStructure> out;
    for (const TemplateRow& r : rows)
        out << build(r);
    return out;
}

} // namespace

const QList<StoryStructure>& StoryStructure::all()
{
    static const QList<StoryStructure> templates = buildAll();
    return templates;
}
