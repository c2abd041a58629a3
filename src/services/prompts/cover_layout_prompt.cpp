/*
 * Builds the German sentences that tell an image model how to arrange a front cover and where its
 * texts go. coverLayoutPromptFor starts from the project's stored values and takes one of two
 * ways: for painted texts, coverLayoutInstruction lists every text with its place; otherwise
 * coverOverlayInstruction asks for calm areas at the cells where text is laid over the picture
 * later. A cell below 0 means that the text is switched off, and grid cells become words through
 * PromptBuilder::cellPhrase. No state is kept between calls apart from constant strings and a
 * compiled pattern.
 */
#include "services/prompts/cover_layout_prompt.h"

#include "records/tables.h"
#include "services/pod/print_safe_zone.h"
#include "services/prompts/prompt_builder.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

/// Where and how large each front-cover text goes, and the picture's structure.
struct CoverPlacement {
    // coverPlacement fills these by position, and all members share one type, so a changed order
    // here would swap the places of two texts without a compiler error.
    QString title, subtitle, author, publisher, isbn, composition;
};

// Shared by coverComposition and the custom result of coverPlacement, so both give the same
// wording.
const QString& customCoverComposition()
{
    static const QString s = QStringLiteral(
        "Aufbau: Eine einladende Szene mit der Hauptfigur füllt das Bild; an den Textpositionen "
        "bleibt der Hintergrund ruhig genug für gut lesbaren Text.");
    return s;
}

QString coverComposition(CoverTemplate t)
{
    // `custom` leaves the switch and gets the general sentence below it, as would a value outside
    // the enumerators.
    switch (t) {
    case CoverTemplate::classic:
        return QStringLiteral("Aufbau: Das obere Drittel ist eine ruhige, helle Fläche (z. B. Himmel) für den "
                              "Titel; darunter eine einladende Szene mit der Hauptfigur, die neugierig auf die "
                              "Geschichte macht.");
    case CoverTemplate::hero:
        return QStringLiteral("Aufbau: Die Hauptfigur steht groß und nah im Mittelpunkt (vom Kopf bis etwa zur "
                              "Hüfte) und blickt den Betrachter freundlich an; dahinter ein ruhiger, "
                              "stimmungsvoller Hintergrund. Der Titel steht über dem Kopf und verdeckt das Gesicht "
                              "nicht.");
    case CoverTemplate::bottomTitle:
        return QStringLiteral("Aufbau: Die Szene mit der Hauptfigur füllt die oberen zwei Drittel; das untere "
                              "Drittel ist eine ruhige Fläche (z. B. Wiese, Boden oder Wasser) für den Titel.");
    case CoverTemplate::banner:
        return QStringLiteral("Aufbau: Quer über der Szene liegt ein gemaltes Band, Schild oder Wolkenband, das "
                              "zur Geschichte passt; darauf steht der Titel. Darunter die Szene mit der "
                              "Hauptfigur.");
    case CoverTemplate::framed:
        return QStringLiteral("Aufbau: Ein verspielter, ornamentaler Rahmen aus Motiven der Geschichte (Figuren, "
                              "Pflanzen, Gegenstände) umgibt die Seite; innen eine Szene mit der Hauptfigur und "
                              "oben eine ruhige Fläche für den Titel.");
    case CoverTemplate::custom:
        break;
    }
    return customCoverComposition();
}

QString cellOr(int cell, const QString& fallback)
{
    // The test has to come before cellPhrase, which does not know "off": for -1 it would compute
    // row 0 and column -1 and answer "oben links".
    return cell < 0 ? fallback : PromptBuilder::cellPhrase(cell);
}

CoverPlacement coverPlacement(CoverTemplate t, const CoverCells& cells)
{
    const QString under = QStringLiteral("kleiner direkt unter dem Titel");
    const QString bottom = QStringLiteral("unten zentriert");
    const QString smallBottom = QStringLiteral("klein unten zentriert");
    const QString isbnCorner = QStringLiteral("sehr klein unten rechts");
    // The ready-made templates take their places from fixed phrases and ignore `cells`: a title
    // cell of 17 still gives "groß im oberen Drittel, zentriert" for `classic`.
    switch (t) {
    case CoverTemplate::classic:
        return {QStringLiteral("groß im oberen Drittel, zentriert"), under, bottom, smallBottom, isbnCorner,
                coverComposition(t)};
    case CoverTemplate::hero:
        return {QStringLiteral("groß im oberen Bildbereich über der Figur"), under, bottom, smallBottom,
                isbnCorner, coverComposition(t)};
    case CoverTemplate::bottomTitle:
        return {QStringLiteral("groß im unteren Drittel, zentriert"), under, QStringLiteral("oben zentriert"),
                QStringLiteral("klein oben zentriert"), isbnCorner, coverComposition(t)};
    case CoverTemplate::banner:
        return {QStringLiteral("groß auf dem gemalten Band im oberen Bildbereich"),
                QStringLiteral("kleiner direkt unter dem Band"), bottom, smallBottom, isbnCorner,
                coverComposition(t)};
    case CoverTemplate::framed:
        return {QStringLiteral("groß oben mittig innerhalb des Rahmens"), under,
                QStringLiteral("unten mittig innerhalb des Rahmens"),
                QStringLiteral("klein unten mittig innerhalb des Rahmens"),
                QStringLiteral("sehr klein unten rechts innerhalb des Rahmens"), coverComposition(t)};
    case CoverTemplate::custom:
        break;
    }
    // Custom places follow the cells: title cell 12 with align "left" becomes "groß in der
    // Bildmitte, linksbündig". The subtitle is not sent through cellOr because its fallback
    // already begins with "kleiner", which would otherwise appear twice.
    return {QStringLiteral("groß ") + cellOr(cells.titleCell, QStringLiteral("oben zentriert"))
                + QStringLiteral(", ") + coverlayout::alignmentWord(cells.align),
            cells.subtitleCell < 0 ? under : QStringLiteral("kleiner ") + PromptBuilder::cellPhrase(cells.subtitleCell),
            cellOr(cells.authorCell, bottom),
            QStringLiteral("klein ") + cellOr(cells.publisherCell, bottom),
            QStringLiteral("sehr klein ") + cellOr(cells.isbnCell, QStringLiteral("unten rechts")),
            customCoverComposition()};
}

} // namespace

namespace coverlayout {

QString alignmentWord(const QString& align)
{
    if (align == QLatin1String("left"))
        return QStringLiteral("linksbündig");
    if (align == QLatin1String("right"))
        return QStringLiteral("rechtsbündig");
    return QStringLiteral("zentriert");
}

QString safetySentenceFor(const Project& project, const std::optional<QString>& printGuideMode,
                          const PrintSafeZoneSentence& safeZone, bool front)
{
    // Without a mode the source is not asked at all, and the empty result makes paintedTextClosing
    // add its general margin sentence instead.
    if (!printGuideMode)
        return {};
    // An empty std::function throws when called, so it is tested first and replaced by the print
    // service's own function.
    return safeZone ? safeZone(project, *printGuideMode, front)
                    : printSafeZoneSentence(project, *printGuideMode, front);
}

QString strippedIsbn(const QString& isbn)
{
    // The pattern is anchored at the start, so an "isbn" further inside stays. The Unicode option
    // lets \s match blanks such as the no-break space too.
    static const QRegularExpression prefix(QStringLiteral("^isbn[:\\s]*"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    // Trimming comes first because a leading blank would keep the anchored pattern from matching.
    // " ISBN: 978-3" becomes "978-3", and a bare "ISBN:" becomes empty.
    QString s = isbn.trimmed();
    s.remove(prefix);
    return s;
}

QString joinNonEmpty(const QStringList& parts)
{
    // Dropping the empty parts before the join keeps a missing sentence from leaving a double or
    // trailing blank.
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(QLatin1Char(' '));
}

QString paintedTextClosing(const QString& safetySentence)
{
    QString out;
    // Only one margin rule may reach the prompt: the caller appends a given safe-zone sentence
    // itself, so the general 8–10 % rule is left out then. Both pieces start with a blank because
    // they are added straight onto a finished sentence.
    if (safetySentence.isEmpty())
        out += QStringLiteral(" Halte einen deutlichen Sicherheitsabstand zu allen Bildrändern (ca. 8–10 %, "
                              "kein Text im Beschnittbereich), damit beim Druck nichts abgeschnitten wird.");
    return out + QStringLiteral(" Erfinde keine weiteren Wörter oder Buchstaben.");
}

} // namespace coverlayout

CoverLettering coverLetteringFromName(const QString& name)
{
    return enumFromName<CoverLettering>(name);
}

QString coverLetteringStored(CoverLettering lettering)
{
    return lettering == CoverLettering::automatic ? QString() : enumName(lettering);
}

QString letteringSentence(CoverLettering lettering)
{
    switch (lettering) {
    // `automatic` has no sentence of its own and falls through to the neutral one at the end, so
    // the result is never empty.
    case CoverLettering::automatic:
        break;
    case CoverLettering::playful:
        return QStringLiteral("Der Titel steht in verspielten, handgezeichneten Buchstaben, die leicht tanzen.");
    case CoverLettering::fairytale:
        return QStringLiteral(
            "Der Titel steht in einer märchenhaften, geschwungenen Zierschrift mit kleinen Schnörkeln.");
    case CoverLettering::bold:
        return QStringLiteral("Der Titel steht in kräftigen, runden Comic-Buchstaben mit Kontur.");
    case CoverLettering::classic:
        return QStringLiteral("Der Titel steht in einer klassischen, eleganten Buchschrift.");
    case CoverLettering::crayon:
        return QStringLiteral("Der Titel sieht aus wie mit Buntstift oder Wachsmalkreide von Hand geschrieben.");
    }
    return QStringLiteral("Die Titelschrift passt zum Zeichenstil, kindgerecht und sehr gut lesbar.");
}

QString textFreeAreasInstruction(const QList<int>& cells)
{
    QStringList phrases;
    for (const int cell : cells) {
        if (cell < 0)
            continue;
        // Duplicates are found by phrase and not by cell number, since neighbouring cells share
        // words: 2 and 7 are both "oben zentriert". The cells {2, 7, 22, 24} therefore give "oben
        // zentriert, unten zentriert und unten rechts".
        const QString phrase = PromptBuilder::cellPhrase(cell);
        if (!phrases.contains(phrase))
            phrases << phrase;
    }
    if (phrases.isEmpty())
        return {};
    // last() needs a non-empty list, which the return above ensures. A single phrase stays as it
    // is; with more, the last one is joined by "und".
    QString joined = phrases.last();
    if (phrases.size() > 1)
        joined = phrases.mid(0, phrases.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ")
            + phrases.last();
    return QStringLiteral("Lass ") + joined
        + QStringLiteral(" ruhige, kontrastarme Flächen ohne wichtige Bildelemente frei – dort wird beim "
                         "Druck Text über das Bild gelegt.");
}

CoverPresetCells coverPreset(CoverTemplate coverTemplate)
{
    // The values are grid cells in the order title, subtitle, author, publisher, isbn. In the
    // banner preset, 12 is the centre cell, which puts the subtitle below a title at 7.
    switch (coverTemplate) {
    case CoverTemplate::banner:
        return {7, 12, 22, 22, 24};
    case CoverTemplate::bottomTitle:
        return {17, 22, 2, 2, 24};
    default:
        return {2, 7, 22, 22, 24};
    }
}

QString coverLayoutInstruction(CoverTemplate coverTemplate, const CoverLayoutTexts& texts,
                               const CoverCells& cells, CoverLettering lettering)
{
    const CoverPlacement place = coverPlacement(coverTemplate, cells);
    // The prefix is removed because the list entry writes "ISBN " itself; a stored "ISBN 978-3"
    // would otherwise be painted with the word twice.
    const QString isbn = coverlayout::strippedIsbn(texts.isbn);
    QStringList items;
    // Adds one list entry, or nothing for a blank text. The opening brings the lower quote „ and
    // the lambda closes it, so "Mondfahrt" as a `classic` title gives: den Buchtitel „Mondfahrt"
    // groß im oberen Drittel, zentriert.
    auto item = [&](const QString& opening, const QString& text, const QString& placement) {
        const QString t = text.trimmed();
        if (!t.isEmpty())
            items << opening + t + QLatin1Char('"') + QLatin1Char(' ') + placement;
    };
    item(QStringLiteral("den Buchtitel „"), texts.title, place.title);
    item(QStringLiteral("den Untertitel „"), texts.subtitle, place.subtitle);
    item(QStringLiteral("den Autornamen „"), texts.author, place.author);
    item(QStringLiteral("den Verlag „"), texts.publisher, place.publisher);
    if (!isbn.trimmed().isEmpty())
        item(QStringLiteral("die ISBN „ISBN "), isbn, place.isbn);
    QString out = place.composition;
    if (!items.isEmpty()) {
        out += QStringLiteral(" Stelle folgenden Text exakt in dieser Schreibweise gut lesbar im Bild dar: ")
            + items.join(QStringLiteral("; ")) + QLatin1Char('.');
        // The lettering sentences speak of the title, so they are tied to the title and not merely
        // to a non-empty list.
        if (!texts.title.trimmed().isEmpty())
            out += QLatin1Char(' ') + letteringSentence(lettering)
                + QStringLiteral(" Der Titel ist das größte Textelement und auch als kleines Vorschaubild noch "
                                 "gut lesbar; hoher Kontrast zum Hintergrund.");
        out += coverlayout::paintedTextClosing(texts.safetySentence);
    }
    // Stands outside the list block, so the safe zone is stated even when no text is painted.
    if (!texts.safetySentence.isEmpty())
        out += QLatin1Char(' ') + texts.safetySentence;
    return out;
}

QString coverOverlayInstruction(CoverTemplate coverTemplate, const QList<int>& cells)
{
    // `custom` contributes no composition here, which leaves just the request for free areas; with
    // no usable cell the result is empty.
    return coverlayout::joinNonEmpty(
        {coverTemplate == CoverTemplate::custom ? QString() : coverComposition(coverTemplate),
         textFreeAreasInstruction(cells)});
}

QString coverLayoutPromptFor(const Project& project, const QString& publisherName,
                             const std::optional<QString>& printGuideMode, const PrintSafeZoneSentence& safeZone)
{
    const CoverTemplate t = enumFromName<CoverTemplate>(project.coverTemplate);
    const QString safety = coverlayout::safetySentenceFor(project, printGuideMode, safeZone, true);
    const CoverCells cells{project.coverTitleAlign,       int(project.coverTitleCell), int(project.coverSubtitleCell),
                           int(project.coverAuthorCell),  int(project.coverPublisherCell),
                           int(project.coverIsbnCell)};
    if (project.coverTextInImage) {
        // Blanks a text whose cell is off. This has to happen here, because coverLayoutInstruction
        // decides by the text alone; for a ready-made template the cell thus works purely as an
        // on/off switch.
        auto at = [](int cell, const QString& text) { return cell >= 0 ? text.trimmed() : QString(); };
        CoverLayoutTexts texts;
        texts.title = at(cells.titleCell, project.title);
        texts.subtitle = at(cells.subtitleCell, project.subtitle);
        texts.author = at(cells.authorCell, project.author);
        texts.publisher = at(cells.publisherCell, publisherName);
        texts.isbn = at(cells.isbnCell, project.isbn);
        texts.safetySentence = safety;
        return coverLayoutInstruction(t, texts, cells, coverLetteringFromName(project.coverLettering));
    }
    QList<int> used;
    // Collects the cell of every text that has content, negative cells included;
    // textFreeAreasInstruction skips those.
    auto use = [&](const QString& text, int cell) {
        if (!text.trimmed().isEmpty())
            used << cell;
    };
    use(project.title, cells.titleCell);
    use(project.subtitle, cells.subtitleCell);
    use(project.author, cells.authorCell);
    use(publisherName, cells.publisherCell);
    use(project.isbn, cells.isbnCell);
    // Here the safe-zone sentence is added by this function, while in the painted case
    // coverLayoutInstruction has already placed it.
    return coverlayout::joinNonEmpty({coverOverlayInstruction(t, used), safety});
}
