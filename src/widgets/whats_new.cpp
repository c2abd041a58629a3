/*
 * Holds the built-in release notes and works out how a what's-new view presents them.
 * `whatsNewSinceIndex` turns a version into its position in the list, and `whatsNewSections` uses
 * that position to separate new releases from older ones, with an optional filter by kind. Newness
 * comes from the order of the list alone, as version strings are compared for equality and never
 * for size. Label, colour and icon of a change each come from a small function over its kind.
 */
#include "widgets/whats_new.h"

#include "widgets/widget_texts.h"

// The switch names every kind and has no default, so a compiler can warn when a kind is added
// without a label. `fixed` leaves the switch and shares the last return with any value outside the
// enum, so each path returns a text. The two functions below are built the same way, and a new
// kind needs a case in all three. No widget is passed for the texts, as the function has none at
// hand.
QString changeKindLabel(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::added:
        return uiTexts(nullptr).whatsNewKindAdded();
    case ChangeKind::improved:
        return uiTexts(nullptr).whatsNewKindImproved();
    case ChangeKind::fixed:
        break;
    }
    return uiTexts(nullptr).whatsNewKindFixed();
}

// The values are 0xAARRGGBB with a leading FF, so the colours are opaque: green for added, blue
// for improved and orange for fixed.
QRgb changeKindColor(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::added:
        return 0xFF2E7D32;
    case ChangeKind::improved:
        return 0xFF1565C0;
    case ChangeKind::fixed:
        break;
    }
    return 0xFFB26A00;
}

// The values lie in Unicode's private use area (E000 to F8FF), where a character has no meaning of
// its own. The caller must therefore draw them with the icon font they belong to; an ordinary text
// font has no matching sign. All of them fit into a single UTF-16 unit.
char16_t changeKindIconCodePoint(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::added:
        return 0xE0B7;
    case ChangeKind::improved:
        return 0xE683;
    case ChangeKind::fixed:
        break;
    }
    return 0xEF04;
}

// The list must stay ordered from newest to oldest, because `whatsNewSinceIndex` and
// `whatsNewSections` take everything before a position as newer. A new release therefore goes to
// the top. Its version has to be spelled exactly like the string it is compared with, or
// `hasWhatsNew` will not find it.
const QList<ReleaseNotes>& releaseNotes()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference. Each entry has the version, a display text for the month and the
    // changes. These are shown in the order written here, not sorted by kind. The texts are fixed
    // German strings and do not follow the interface language, unlike the kind labels.
    static const QList<ReleaseNotes> releases{
        {QStringLiteral("0.9.4"), QStringLiteral("Oktober 2026"), {
            {ChangeKind::improved, QStringLiteral("Anatomie prüfen ist etwa dreimal so schnell (rund eine halbe Minute) und günstiger – bei gleicher Gründlichkeit.")},
            {ChangeKind::fixed, QStringLiteral("Cover und Rückseite: Die Anatomie-Korrektur bearbeitet nur noch das aktive Bild, ohne andere Bilder einfließen zu lassen.")},
        }},
        {QStringLiteral("0.9.3"), QStringLiteral("Oktober 2026"), {
            {ChangeKind::added, QStringLiteral("Cover gestalten: Layout-Editor fürs Titelbild mit sechs Vorlagen – die KI malt Titel, Untertitel und Autor ins Bild oder das PDF legt sie darüber; mit Titelschrift, Bildstimmung und mehreren Entwürfen auf einmal.")},
            {ChangeKind::added, QStringLiteral("Rückseite gestalten: ein Dialog für alles – Layout-Vorlagen, Texte, Altersangabe, QR-Code, Logo, Reihe, Zitat und Strichcode in Normgröße; das Cover dient als Vorlage für Farben und Stil.")},
            {ChangeKind::added, QStringLiteral("Umschlag-Vorschau mit Rückseite, Buchrücken und Cover – und als Panorama ein durchgehendes Bild über den ganzen Umschlag.")},
            {ChangeKind::added, QStringLiteral("Anatomie prüfen: Die KI zählt Arme, Beine, Hände und Füße jeder Figur und korrigiert Fehler wie einen dritten Schuh oder eine Hand ohne Besitzer gezielt – auf Wunsch nach jedem Bild automatisch.")},
            {ChangeKind::added, QStringLiteral("Druckränder: Hilfe mit Schaubildern, was beim Druck abgeschnitten wird; die Vorschau zeigt den abgeschnittenen Streifen milchig, und die KI hält Schrift und Gesichter aus dem Rand heraus.")},
            {ChangeKind::added, QStringLiteral("Rechtschreibprüfung der Schrift im Bild: Die KI liest Titel und Autor aus dem Cover und meldet jeden falschen Buchstaben.")},
            {ChangeKind::added, QStringLiteral("Reihen-Vorlagen: Layout, Schrift, Farben und Bildstimmung von Cover und Rückseite speichern und auf weitere Bücher übertragen.")},
            {ChangeKind::improved, QStringLiteral("„Erstellen“ malt immer ein neues Bild, „Bearbeiten“ fragt nur noch, was sich am Bild ändern soll.")},
            {ChangeKind::improved, QStringLiteral("Der Klappentext ist überall die Kurzzusammenfassung aus den Bucheigenschaften.")},
            {ChangeKind::improved, QStringLiteral("Turnaround-Blatt schneller und günstiger, in sechs Einzelansichten zerschnitten.")},
            {ChangeKind::improved, QStringLiteral("Expresta: nur passende Papiere, Größen und Bindungen, Querformat klar beschriftet, verständliche Fehlermeldungen.")},
            {ChangeKind::fixed, QStringLiteral("Expresta: Fehler „401“ beim Katalog und „two runlists for binding“ behoben; Versandoptionen nur noch bei Lulu.")},
        }},
        {QStringLiteral("0.9.2"), QStringLiteral("Oktober 2026"), {
            {ChangeKind::added, QStringLiteral("Neuer Druckdienst Peecho: Soft-, Hardcover und Layflat, gedruckt in Europa – der Buchrücken entsteht automatisch.")},
            {ChangeKind::improved, QStringLiteral("Bezahlen mit PayPal: Nach dem Bezahlen geht es von selbst weiter, Zahlungsbestätigung per E-Mail, Geld zurück mit einem Klick, falls der Druckauftrag nicht zustande kommt.")},
            {ChangeKind::added, QStringLiteral("Buch drucken lassen: Fortschritt mit Dateigrößen und Abbrechen, Bestellprotokoll mit Empfehlungen, Prüfung der Lieferadresse, Probeexemplar mit 1 oder 2 Stück.")},
            {ChangeKind::added, QStringLiteral("Hinweis, wenn das Buchformat nicht zum Format des Druckdienstes passt – mit einem Klick auf ein passendes Format umstellen.")},
            {ChangeKind::improved, QStringLiteral("epubli: richtiger Beschnitt, epubli-Seitenregeln, Bestellzettel zum Kopieren, vorhandene Druckdaten werden wiederverwendet.")},
            {ChangeKind::improved, QStringLiteral("Meine Druckaufträge: Liefertermin, Wartezeit bis zum Druck, Filter und einklappbare Gruppen.")},
            {ChangeKind::improved, QStringLiteral("Film und Hörbuch lassen sich auch auf Android erstellen, mit ausführlicher Fortschrittsanzeige.")},
            {ChangeKind::fixed, QStringLiteral("Kinomodus: Die Begleitmusik läuft beim Umblättern weiter.")},
        }},
        {QStringLiteral("0.9.1"), QStringLiteral("Oktober 2026"), {
            {ChangeKind::added, QStringLiteral("„Passwort vergessen?\" im Anmeldeformular: Code per E-Mail anfordern und direkt in der App ein neues Passwort setzen.")},
            {ChangeKind::added, QStringLiteral("Bestellungen: Statusänderungen werden im Hintergrund geprüft und mit einem Hinweis angezeigt; Nachbestellen mit einem Klick.")},
            {ChangeKind::improved, QStringLiteral("Druckauftrag: Lieferzeit vor der Zahlung sichtbar, Prüfung stoppt bei Fehlern in der Druckdatei.")},
        }},
        {QStringLiteral("0.9.0"), QStringLiteral("Oktober 2026"), {
            {ChangeKind::added, QStringLiteral("Szenen vorübergehend ausblenden: Sie bleiben in der Szenenliste, erscheinen aber nicht im Buchblock, Designer, Kino oder Export, bis sie fertig geschrieben sind.")},
            {ChangeKind::added, QStringLiteral("Tester-Programm: Vorschläge und Fehlermeldungen direkt aus der App einreichen und Ideen anderer Tester hochvoten.")},
            {ChangeKind::added, QStringLiteral("Figuren-Referenzset aus drei Ansichten (vorne, links, oben) und Turnaround-Blatt für konsistentere Figuren.")},
            {ChangeKind::added, QStringLiteral("Bild-Bausteine mit Vorschau: Perspektive, Bildausschnitt, Stimmung, Ausdruck, Tageszeit und Wetter zeigen beim Überfahren ein Beispielbild.")},
            {ChangeKind::added, QStringLiteral("Grammatik- und Stilprüfung im Szeneneditor (LanguageTool).")},
            {ChangeKind::added, QStringLiteral("Sonderseiten (Widmung, Autor, Verlagsprogramm) mit eigenem Stilbild als Hintergrund.")},
            {ChangeKind::improved, QStringLiteral("Neues Bildmodell: Druckqualität jetzt in 4K, echte Transparenz, spürbar kürzere Wartezeiten.")},
            {ChangeKind::improved, QStringLiteral("Bilderzeugung deutlich schneller: Referenzbilder werden nur noch einmal aufbereitet und kompakter übertragen.")},
            {ChangeKind::improved, QStringLiteral("Das Maskottchen heißt jetzt „der Pummelwicht\" und begleitet alle leeren Ansichten mit eigenen Illustrationen.")},
            {ChangeKind::improved, QStringLiteral("Bildersets strikt getrennt; neue und ausgewählte Bilder landen im aktiven Set.")},
            {ChangeKind::fixed, QStringLiteral("Bild-Großansicht zeigte 4K-Bilder beim Zoomen unscharf.")},
            {ChangeKind::fixed, QStringLiteral("Kinomodus ändert die Fenstergröße nicht mehr.")},
        }},
        {QStringLiteral("0.8.0"), QStringLiteral("Juni 2026"), {
            {ChangeKind::added, QStringLiteral("Bücher direkt als gedrucktes Buch bestellen (Print-on-Demand über Lulu/Expresta) – mit Preisberechnung, Versandoptionen, Wrap-Cover-Vorschau und Bestellhistorie.")},
            {ChangeKind::added, QStringLiteral("Cover und Rückseite automatisch aus der Geschichte erzeugen – inkl. Titel, Autor, Verlag und ISBN direkt im Bild.")},
            {ChangeKind::added, QStringLiteral("Buch als Film (Bildfolge/MP4) exportieren.")},
            {ChangeKind::added, QStringLiteral("Bezahlung des Druckauftrags per PayPal.")},
            {ChangeKind::added, QStringLiteral("Cloud-Synchronisierung an-/abschaltbar – auf Wunsch reiner Lokalbetrieb.")},
            {ChangeKind::improved, QStringLiteral("Druckfertige PDFs mit Beschnitt: vollflächige Illustrationen laufen bis an den Seitenrand.")},
            {ChangeKind::improved, QStringLiteral("E-Book-Export (EPUB): Bilder über die volle Breite mit runden Ecken, Textausrichtung aus dem Designer und vollständige Autoren-Vita.")},
            {ChangeKind::improved, QStringLiteral("Impressum und Autorenseite erscheinen in der eingestellten Buchsprache.")},
            {ChangeKind::fixed, QStringLiteral("Film-Export: Text war auf schwarzem Hintergrund unsichtbar – Seiten werden jetzt korrekt auf Weiß dargestellt.")},
            {ChangeKind::fixed, QStringLiteral("Startseite: Flackern der Buchfilter während der Synchronisierung.")},
        }},
    };
    return releases;
}

// True when the running version has notes of its own. The whole list is searched, so the entry
// need not be the first; an empty list gives false.
bool hasWhatsNew(const QList<ReleaseNotes>& releases)
{
    for (const ReleaseNotes& r : releases) {
        if (r.version == currentAppVersion)
            return true;
    }
    return false;
}

// Adds up the changes of all the releases passed in, not only the new ones. For the 0.9.4 entry
// alone the result is 0 added, 1 improved and 1 fixed.
ChangeCounts countChanges(const QList<ReleaseNotes>& releases)
{
    // Nothing here sets the counters, so they rely on starting at zero by the type's own defaults.
    ChangeCounts counts;
    for (const ReleaseNotes& r : releases) {
        for (const ReleaseChange& c : r.changes) {
            switch (c.kind) {
            case ChangeKind::added:
                ++counts.added;
                break;
            case ChangeKind::improved:
                ++counts.improved;
                break;
            case ChangeKind::fixed:
                ++counts.fixed;
                break;
            }
        }
    }
    return counts;
}

// The returned position is also the number of releases newer than `sinceVersion`: "0.9.2" stands
// at position 2, after 0.9.4 and 0.9.3, so two releases are new. 0 means that nothing is new. That
// is the answer for the newest version, but also for a missing, empty or unknown one, so callers
// cannot tell these cases apart.
int whatsNewSinceIndex(const std::optional<QString>& sinceVersion, const QList<ReleaseNotes>& releases)
{
    if (!sinceVersion || sinceVersion->isEmpty())
        return 0;
    for (int i = 0; i < releases.size(); ++i) {
        if (releases[i].version == *sinceVersion)
            return i;
    }
    return 0;
}

QList<ReleaseSection> whatsNewSections(int sinceIndex, const std::optional<ChangeKind>& filter,
                                       const QList<ReleaseNotes>& releases)
{
    QList<ReleaseSection> sections;
    for (int i = 0; i < releases.size(); ++i) {
        ReleaseSection section;
        // This is the place in `releases`, not in the result, since a filter can leave releases
        // out. Callers need it to find the version and date again.
        section.releaseIndex = i;
        for (const ReleaseChange& c : releases[i].changes) {
            if (!filter || c.kind == *filter)
                section.changes.append(c);
        }
        // A release without a change of the wanted kind gets no section, so the view shows no
        // empty headings. One without any changes is dropped even when no filter is set.
        if (section.changes.isEmpty())
            continue;
        // The comparisons with 0 keep the header away when nothing is new; otherwise the first
        // release would be announced as new at `sinceIndex` 0.
        section.newHeader = sinceIndex > 0 && i == 0;
        section.dividerBefore = sinceIndex > 0 && i == sinceIndex;
        section.isNew = i < sinceIndex;
        // Open from the start are the new releases, the newest one in any case, and under a filter
        // every section that is left, so that the matches can be seen without opening each
        // release.
        section.startsExpanded = i < sinceIndex || i == 0 || filter.has_value();
        sections.append(section);
    }
    return sections;
}
