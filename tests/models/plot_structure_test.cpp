/*
 * Checks how Markdown outlines of story structures become lists of plot beats, and how a chosen
 * structure is stored as JSON. The built-in templates are compared with a table of expected texts,
 * while small handmade outlines and JSON texts probe the parsing rules. Templates are addressed by
 * their position in StoryStructure::all(), so the order of that list is part of what is tested.
 */
#include "models/plot_structure.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Keeps order and repeats, so the result can be compared as a list or counted for equal titles.
QStringList titles(const QList<PlotBeat>& beats)
{
    QStringList out;
    for (const PlotBeat& b : beats)
        out << b.title;
    return out;
}

} // namespace

TEST(StoryStructureBeats, TemplatesGiveTheirBeats)
{
    const auto& all = StoryStructure::all();
    // A wrong size ends the test here, because the fixed indexes 0, 4 and 9 below could otherwise
    // read past the end.
    ASSERT_EQ(all.size(), 15);
    const QList<PlotBeat> three = all[0].toBeats();
    ASSERT_EQ(three.size(), 3);
    // The bold part of the bullet becomes the title without its closing colon, and the text after
    // it the content. The scene ids start empty, since a template refers to no scenes.
    EXPECT_EQ(three[0], (PlotBeat{"Akt 1 – Einleitung (25%)", "Figuren, Welt, auslösendes Ereignis", {}}));

    const QList<PlotBeat> hero = all[4].toBeats();
    EXPECT_EQ(hero.size(), 12);
    // These bullets have no bold part, so the whole line is the title and nothing is left for the
    // content.
    for (const PlotBeat& b : hero)
        EXPECT_TRUE(b.content.isEmpty());
    // Equal bullets are not merged: the three "Deshalb …" lines stay three of the eight beats.
    EXPECT_EQ(titles(all[9].toBeats()).count("Deshalb …"), 3);
    EXPECT_EQ(all[9].toBeats().size(), 8);

    for (const StoryStructure& s : all) {
        EXPECT_TRUE(s.templateText.startsWith("## ")) << s.name.toStdString();
        EXPECT_FALSE(s.templateText.endsWith('\n'));
        // Takes the first line and cuts the three characters of "## ", then checks that this
        // heading did not become a beat. The heading is read from the template because it can
        // differ from the name: "Freie Zusammenfassung" is headed "Zusammenfassung".
        EXPECT_FALSE(titles(s.toBeats()).contains(s.templateText.section('\n', 0, 0).mid(3)));
        // The limits count UTF-16 units, as QString::size() does, so an umlaut stored as one
        // character counts once.
        EXPECT_GE(s.explanation.size(), 400) << s.name.toStdString();
        EXPECT_LE(s.explanation.size(), 750) << s.name.toStdString();
    }
}

TEST(StoryStructureBeats, BoldTitlesAndPlainLines)
{
    // Five lines give two beats. The heading and "kein Beat" have no bullet, and "- **" has no
    // text once its markers are gone. "- **Wort**: Rest" splits although the colon stands outside
    // the markers. The indented line is trimmed and loses its single stars, but they mark no
    // title, so "Stern Text" stays whole.
    const StoryStructure custom{"x", "", "## X\n- **Wort**: Rest\n- **\n  - *Stern* Text  \nkein Beat", "", false};
    const QList<PlotBeat> beats = custom.toBeats();
    ASSERT_EQ(beats.size(), 2);
    EXPECT_EQ(beats[0], (PlotBeat{"Wort", "Rest", {}}));
    EXPECT_EQ(beats[1], (PlotBeat{"Stern Text", "", {}}));
}

TEST(PlotStructureJson, EncodeAndDecodeRules)
{
    EXPECT_EQ(PlotStructure{}.encode(), std::nullopt);
    // A name of blanks counts as no name, so without beats there is nothing to store.
    EXPECT_EQ((PlotStructure{"  ", {}}).encode(), std::nullopt);
    // One beat is enough to be stored, even with an empty name. The name key is then still
    // written, while the beat leaves out its empty content and scene ids.
    const PlotStructure one{"", {PlotBeat{"Anfang", "", {}}}};
    EXPECT_EQ(one.encode(), R"({"name":"","beats":[{"title":"Anfang"}]})");

    // Broken JSON, a top level that is no object and a wrongly typed field all give none. A beat
    // whose title is a number spoils the whole structure; it is not skipped.
    const std::vector<std::optional<QString>> absent = {
        std::nullopt, "", "  ", "[]", "{x", R"({"beats": "a"})", R"({"name": 1})",
        R"({"beats": [{"title": 3}]})",
    };
    for (const auto& text : absent)
        EXPECT_EQ(PlotStructure::decode(text), std::nullopt) << (text ? text->toStdString() : "<absent>");

    // Elements of the wrong kind are dropped one by one: the 1 among the beats and the 4 among the
    // scene ids. The object {} is kept as an empty beat, which makes two beats. Name and title
    // keep their outer blanks, unlike the texts of a StoryBible.
    const auto decoded = PlotStructure::decode(
        R"({"name": " Held ", "beats": [1, {"title": " A ", "sceneIds": [4, "s1"]}, {}]})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->name, " Held ");
    ASSERT_EQ(decoded->beats.size(), 2);
    EXPECT_EQ(decoded->beats[0], (PlotBeat{" A ", "", {"s1"}}));
    // The empty second beat must survive encoding too, or the two values would differ.
    EXPECT_EQ(PlotStructure::decode(decoded->encode()), decoded);
}

namespace {

// The whole catalogue as authors see it: names, flags, summaries and outlines
// exactly, and the opening sentence of each explanation.
struct CatalogueRow {
    // The texts are UTF-8 C strings with umlauts and dashes, so they have to go through
    // QString::fromUtf8 before a comparison.
    const char* name;
    bool young;
    const char* summary;
    const char* templateText;
    /// The explanation's opening; empty where it is free.
    const char* opening;
};

// Rows are matched with StoryStructure::all() by position, not by name. A template added in the
// middle needs its row at the same place, an entry in the counts array further down, and new
// numbers wherever a test uses a fixed index such as all[7] or all[12].
const CatalogueRow kCatalogue[] = {
    {"Drei-Akte-Struktur", false, "Klassiker: Einleitung, Hauptteil, Schluss mit Wendepunkten.",
     "## Drei-Akte-Struktur\n- **Akt 1 – Einleitung (25%):** Figuren, Welt, auslösendes Ereignis\n- **Akt 2 – Hauptteil (50%):** Konflikt, Hindernisse, Tiefpunkt\n- **Akt 3 – Schluss (25%):** Klimax, Auflösung",
     "Das bewährteste Grundgerüst überhaupt und ein sicherer Startpunkt."},
    {"Vier-Akte-Struktur", false, "Drei Akte plus Reaktionsphase; Mittelpunkt = große Wendung.",
     "## Vier-Akte-Struktur\n- **Akt 1 – Aufbau:** Ausgangslage, auslösendes Ereignis\n- **Akt 2 – Reaktion:** die Figur reagiert, sammelt Kräfte\n- **Mittelpunkt:** große Wendung\n- **Akt 3 – Aktion:** Eskalation\n- **Akt 4 – Auflösung:** Klimax und Ende",
     "Eine Verfeinerung der Drei-Akte-Struktur, die den langen Mittelteil in zwei Hälften teilt und ihm dadurch mehr Halt gibt."},
    {"Fünf Akte (Quendrel)", false, "Dramenpyramide für längere, dramatische Geschichten.",
     "## Fünf Akte (Quendrel)\n- **Exposition:** Ausgangslage\n- **Steigende Handlung:** Konflikt wächst\n- **Höhepunkt:** Wendepunkt\n- **Fallende Handlung:** Folgen\n- **Auflösung (Denouement):** Ende",
     "Die klassische Dramenpyramide, gut für längere, dramatische oder ernstere Geschichten."},
    {"Sieben-Punkte (Tolvin Brask)", false, "Vom Ende her planen; stark figurengetrieben.",
     "## Sieben-Punkte-Struktur\n- **Aufhänger:** Ausgangszustand der Figur\n- **1. Wendung:** der Ruf zum Abenteuer\n- **1. Kniff:** erste Reaktion/Rückschlag\n- **Mittelpunkt:** vom Reagieren zum Handeln\n- **2. Kniff:** alles läuft schief\n- **2. Wendung:** die entscheidende Erkenntnis\n- **Auflösung:** Endzustand",
     "Ein stark figurengetriebenes Gerüst, das man am besten rückwärts plant: Lege zuerst den Aufhänger (den Startzustand der Figur) und die Auflösung (ihren Endzustand) fest – die beiden sollen ein deutlicher Gegensatz sein, denn dazwischen liegt die Verwandlung der Figur."},
    {"Heldenreise (12 Phasen)", false, "Vollständige Abenteuerreise mit Verwandlung.",
     "## Heldenreise\n- Gewohnte Welt\n- Ruf des Abenteuers\n- Weigerung\n- Begegnung mit dem Mentor\n- Überschreiten der Schwelle\n- Proben, Verbündete, Feinde\n- Vordringen zur tiefsten Höhle\n- Entscheidende Prüfung\n- Belohnung\n- Rückweg\n- Wiedergeburt/Verwandlung\n- Rückkehr mit dem Elixier",
     "Das große Abenteuer-Muster hinter unzähligen Märchen und Filmen – perfekt für Geschichten, in denen eine Figur über sich hinauswächst."},
    {"Story Circle (Pellwick, 8)", false, "Kompakte Heldenreise in acht Schritten.",
     "## Story Circle\n- **You:** vertraute Welt\n- **Need:** ein Bedürfnis/Wunsch\n- **Go:** Aufbruch\n- **Search:** Suche und Anpassung\n- **Find:** das Gesuchte finden\n- **Take:** den Preis zahlen\n- **Return:** Rückkehr\n- **Change:** verändert",
     "Eine kompakte, moderne Heldenreise in acht Schritten, die sich im Kreis schließt."},
    {"Tragic Plot Embryo", false, "Wie der Story Circle, aber ohne Happy End.",
     "## Tragische Struktur\n- Du (mit einem Makel)\n- Erwartung\n- Traum wird greifbar\n- Frustration\n- Albtraum\n- Zerstörung (kein gutes Ende)",
     "Die Kehrseite des Story Circle: Statt zu wachsen, scheitert die Figur an einem inneren Makel."},
    {"W-Plot (5 Punkte)", false, "Zwei Tiefpunkte in W-Form.",
     "## W-Plot\n- Auslösendes Ereignis\n- 1. Wendepunkt (aufwärts)\n- 2. auslösendes Ereignis\n- 2. Wendepunkt (Tiefpunkt)\n- Auflösung",
     ""},
    {"Save the Cat (15 Beats)", false, "Anfängerfreundliches Beat-Sheet.",
     "## Save the Cat\n- Eröffnungsbild\n- Setup\n- Thema angedeutet\n- Katalysator\n- Debatte\n- Übergang in Akt 2\n- B-Story\n- Spaß & Spiele\n- Mittelpunkt\n- Die Bösen nähern sich\n- Alles verloren\n- Dunkle Nacht der Seele\n- Übergang in Akt 3\n- Finale\n- Abschlussbild",
     "Ein sehr detailliertes, anfängerfreundliches Beat-Sheet mit 15 klar benannten Stationen – hilfreich, wenn du gern eine genaue Checkliste hast."},
    {"Story Spine (8 Sätze)", true, "Sehr einfaches Gerüst für kurze Geschichten.",
     "## Story Spine\n- Es war einmal …\n- Jeden Tag …\n- Aber eines Tages …\n- Deshalb …\n- Deshalb …\n- Deshalb …\n- Bis schließlich …\n- Und seit jenem Tag …",
     "Ein herrlich einfaches Gerüst aus acht Satzanfängen, das perfekt für kurze Kinder- und Bilderbücher ist."},
    {"Schneeflockenmethode", false, "Iterativ vom Einzeiler zur ganzen Geschichte.",
     "## Schneeflockenmethode\n- 1 Satz Zusammenfassung\n- Zu einem Absatz (5 Sätze) ausbauen\n- Figuren skizzieren\n- Jeden Satz zu einem Absatz ausbauen\n- Figuren vertiefen\n- Szenenliste erstellen\n- Ausschreiben",
     "Weniger eine Handlungsform als eine Arbeitsweise: Du wächst die Geschichte Schritt für Schritt heran wie eine Schneeflocke."},
    {"Romancing the Beat", false, "Für Liebes-/Freundschaftsgeschichten, vier Phasen.",
     "## Romancing the Beat\n- **Setup:** Ausgangslage beider Figuren\n- **Annäherung:** zueinander finden\n- **Rückzug:** Zweifel, Bruch\n- **Kampf:** füreinander kämpfen, Zusammenkommen",
     "Ein Gerüst für Geschichten, in denen eine Beziehung im Mittelpunkt steht – für Kinderbücher meist eine Freundschaft statt einer Romanze."},
    {"Dreierregel", true, "Ideal für Bilderbücher: dreimal scheitern, beim vierten gelingt es.",
     "## Dreierregel\n- **Problem:** was die Hauptfigur erreichen will\n- **1. Versuch:** scheitert\n- **2. Versuch:** scheitert (schwieriger)\n- **3. Versuch:** scheitert (Tiefpunkt)\n- **Lösung:** der vierte Versuch gelingt\n- **Veränderung:** was die Figur gelernt hat",
     "Die perfekte Struktur für Bilderbücher und jüngere Kinder, weil sie auf dem magischen Rhythmus der Dreizahl beruht."},
    {"Kishōtenketsu", true, "Konfliktfrei, vier Akte – gut für ruhige Kindergeschichten.",
     "## Kishōtenketsu\n- **Ki – Einführung:** Figuren und Ort\n- **Shō – Entwicklung:** der Alltag entfaltet sich\n- **Ten – Wendung:** etwas Unerwartetes\n- **Ketsu – Auflösung:** alles fügt sich zusammen",
     "Eine ostasiatische Vier-Akt-Struktur, die ganz ohne Konflikt und Gegenspieler auskommt – ideal für ruhige, warmherzige oder poetische Kindergeschichten."},
    {"Freie Zusammenfassung", false, "Fließtext ohne feste Akt-Einteilung.",
     "## Zusammenfassung\n- Worum geht es?\n- Wer kommt vor?\n- Was passiert?\n- Wie endet es?",
     "Kein festes Schema, sondern ein freier Fließtext, in dem du deine Geschichte einfach in eigenen Worten zusammenfasst."},
};

} // namespace

TEST(StoryStructureCatalogue, MatchesTheCatalogueExactly)
{
    const auto& all = StoryStructure::all();
    // Has to stop the test on a mismatch, because the loop uses the catalogue's index to read
    // kCatalogue.
    ASSERT_EQ(all.size(), static_cast<qsizetype>(std::size(kCatalogue)));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const CatalogueRow& row = kCatalogue[i];
        const StoryStructure& s = all[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(s.name, QString::fromUtf8(row.name));
        EXPECT_EQ(s.youngReaders, row.young);
        EXPECT_EQ(s.summary, QString::fromUtf8(row.summary));
        EXPECT_EQ(s.templateText, QString::fromUtf8(row.templateText));
        // Looks at the first character only: a terminating zero means the row leaves the opening
        // free, as the W-Plot row does.
        if (*row.opening)
            EXPECT_TRUE(s.explanation.startsWith(QString::fromUtf8(row.opening))) << s.explanation.toStdString();
        // One paragraph addressed to the author.
        EXPECT_FALSE(s.explanation.contains('\n'));
        // The word boundaries keep "du" from matching inside a longer word such as "Produkt", and
        // dein\w* also accepts endings such as "deine". Ignoring case lets the word open a
        // sentence.
        EXPECT_TRUE(s.explanation.contains(QRegularExpression("\\b(du|dir|dich|dein\\w*)\\b", QRegularExpression::CaseInsensitiveOption)));
    }
    // The W-shaped course of tension, with its two low points.
    EXPECT_TRUE(all[7].explanation.section(". ", 0, 0).contains("W"));
    // Index 7 is the W-Plot, whose opening is free in the table. Cutting at the first ". " leaves
    // its first sentence, so both words must appear there and not just later in the text.
    EXPECT_TRUE(all[7].explanation.section(". ", 0, 0).contains("Tiefpunkte"));
}

TEST(StoryStructureCatalogue, BeatCountsAndTitles)
{
    // One count per template in catalogue order. The loop indexes this array with the catalogue's
    // position, so it must not be shorter than the catalogue.
    const int counts[] = {3, 5, 5, 7, 12, 8, 6, 5, 15, 8, 7, 4, 6, 4, 4};
    const auto& all = StoryStructure::all();
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].toBeats().size(), counts[i]) << all[i].name.toStdString();

    QStringList young;
    for (const StoryStructure& s : all)
        if (s.youngReaders)
            young << s.name;
    // The list also fixes the order, which is that of the catalogue and not alphabetical.
    EXPECT_EQ(young, (QStringList{"Story Spine (8 Sätze)", "Dreierregel", "Kishōtenketsu"}));

    const QList<PlotBeat> spine = all[9].toBeats();
    EXPECT_EQ(titles(spine), (QStringList{"Es war einmal …", "Jeden Tag …", "Aber eines Tages …", "Deshalb …",
                                          "Deshalb …", "Deshalb …", "Bis schließlich …", "Und seit jenem Tag …"}));
    for (const PlotBeat& b : spine)
        EXPECT_TRUE(b.content.isEmpty());
    EXPECT_EQ(titles(all[14].toBeats()),
              (QStringList{"Worum geht es?", "Wer kommt vor?", "Was passiert?", "Wie endet es?"}));
    // Bold titles with the colon inside the markers lose it; every act has its description.
    const QList<PlotBeat> acts = all[0].toBeats();
    EXPECT_EQ(titles(acts), (QStringList{"Akt 1 – Einleitung (25%)", "Akt 2 – Hauptteil (50%)",
                                         "Akt 3 – Schluss (25%)"}));
    EXPECT_EQ(acts[2].content, "Klimax, Auflösung");
    // A number at the start of a bold title belongs to the title: "- **1. Versuch:** scheitert"
    // keeps its "1.".
    EXPECT_EQ(all[12].toBeats()[1], (PlotBeat{"1. Versuch", "scheitert", {}}));
}
