/*
 * Builds the German image prompt for a book's back cover. `backCoverLayoutPromptFor` reads the
 * project and takes one of two paths: with text in the image, it collects the texts and cells and
 * `backCoverLayoutInstruction` asks for them to be painted; otherwise
 * `backCoverOverlayInstruction` only asks for quiet areas at the cells in use. On the painted path
 * `backPlacement` supplies a wording for the position of each text, and texts with the same small
 * placement are merged into one phrase. A cell of -1 means switched off throughout, and an empty
 * text is left out of the prompt.
 */
#include "services/prompts/back_cover_layout_prompt.h"

#include "records/tables.h"
#include "services/prompts/prompt_builder.h"
#include "models/back_cover_text.h"
#include "utils/isbn.h"

#include <QStringList>

namespace {

// Position phrases for each text plus the sentence on the overall composition.
// `fixedBackPlacement` fills the fields by position, and as all are strings, a changed order would
// swap phrases without a compile error.
struct BackPlacement {
    QString age, author, blurb, composition, isbn, publisher, quote, series, title;
};

QString backComposition(BackCoverTextLayout layout)
{
    switch (layout) {
    case BackCoverTextLayout::classic:
        return QStringLiteral("Aufbau: Die obere Bildhälfte ist eine ruhige, helle Fläche (z. B. weiter Himmel "
                              "oder sanfter Farbverlauf) für den Text; die Szene mit den Figuren füllt die untere "
                              "Bildhälfte.");
    case BackCoverTextLayout::column:
        return QStringLiteral("Aufbau: Die linken ca. 45 % des Bildes sind eine ruhige, fast einfarbige "
                              "Textspalte (z. B. Papierstruktur oder sanfter Himmel), die weich in die "
                              "Illustration übergeht; rechts steht die Szene mit der Hauptfigur, die zur "
                              "Textspalte blickt.");
    case BackCoverTextLayout::sign:
        return QStringLiteral("Aufbau: In der Szene steht ein großes, gemaltes Textelement, das zur Geschichte "
                              "passt (z. B. Pergamentrolle, Holzschild, aufgeschlagenes Buch oder große Wolke) mit "
                              "heller, ruhiger Fläche; die Hauptfigur steht daneben und zeigt darauf.");
    case BackCoverTextLayout::frame:
        return QStringLiteral("Aufbau: Ein illustrierter Rahmen aus Motiven der Geschichte (Figuren, Pflanzen, "
                              "Gegenstände) läuft rund um das Bild; die Mitte ist eine große, ruhige, helle Fläche "
                              "für den Text.");
    case BackCoverTextLayout::custom:
        break;
    }
    // Reached by `custom`, which prescribes no scene and only asks for a calm background where
    // text will stand.
    return QStringLiteral("Aufbau: Die Szene füllt das ganze Bild; an den Textpositionen bleibt der Hintergrund "
                          "ruhig und hell genug, damit der Text gut lesbar ist.");
}

// Author, ISBN and publisher all receive the identical `small` phrase. That equality is what later
// lets `backCoverLayoutInstruction` merge them into one group.
BackPlacement fixedBackPlacement(BackCoverTextLayout layout, const QString& title, const QString& blurb,
                                 const QString& small)
{
    return {QStringLiteral("klein als rundes Abzeichen oben rechts"),
            small,
            blurb,
            backComposition(layout),
            small,
            small,
            QStringLiteral("als kurzes Zitat in Anführungszeichen direkt unter dem Klappentext, etwas kleiner"),
            QStringLiteral("klein direkt über dem Buchtitel"),
            title};
}

// The four ready-made layouts ignore the cell numbers and use fixed wording; only `custom` turns
// cells into phrases. Whether a text appears at all is therefore not decided here but by whether
// the caller passes it as empty.
BackPlacement backPlacement(BackCoverTextLayout layout, const BackCoverCells& c)
{
    switch (layout) {
    case BackCoverTextLayout::classic:
        return fixedBackPlacement(layout, QStringLiteral("oben zentriert, groß und verspielt"),
                                  QStringLiteral("zentriert darunter im oberen Bildbereich auf der ruhigen "
                                                 "Fläche, in mehreren kurzen Zeilen"),
                                  QStringLiteral("klein ganz unten zentriert"));
    case BackCoverTextLayout::column:
        return fixedBackPlacement(layout, QStringLiteral("oben links in der Textspalte, groß"),
                                  QStringLiteral("linksbündig in der Textspalte unter dem Titel"),
                                  QStringLiteral("klein unten links in der Textspalte"));
    case BackCoverTextLayout::sign:
        return fixedBackPlacement(layout, QStringLiteral("als geschwungene Überschrift oben über der Szene"),
                                  QStringLiteral("zentriert auf dem gemalten Textelement, in dunkler Schrift"),
                                  QStringLiteral("klein unten zentriert auf einem schmalen Band oder "
                                                 "Bodenstreifen"));
    case BackCoverTextLayout::frame:
        return fixedBackPlacement(layout, QStringLiteral("oben mittig innerhalb des Rahmens"),
                                  QStringLiteral("zentriert in der ruhigen Bildmitte"),
                                  QStringLiteral("klein unten mittig innerhalb des Rahmens"));
    case BackCoverTextLayout::custom:
        break;
    }
    auto phrase = [](int cell) { return PromptBuilder::cellPhrase(cell); };
    // The fallback is the same for author, publisher and ISBN, so those without a cell still end
    // up in one group.
    auto small = [&](int cell) {
        return cell >= 0 ? QStringLiteral("klein ") + phrase(cell) : QStringLiteral("klein unten zentriert");
    };
    BackPlacement p;
    // Without its own cell the title follows the blurb: directly above it if the blurb has a cell,
    // otherwise at the top centre.
    p.title = c.titleCell >= 0 ? QStringLiteral("groß ") + phrase(c.titleCell)
        : c.blurbCell >= 0     ? QStringLiteral("groß direkt über dem Klappentext")
                               : QStringLiteral("oben zentriert, groß");
    p.blurb = (c.blurbCell >= 0 ? phrase(c.blurbCell) : QStringLiteral("in der Bildmitte")) + QStringLiteral(", ")
        + coverlayout::alignmentWord(c.align) + QStringLiteral(" gesetzt");
    p.author = small(c.authorCell);
    p.publisher = small(c.publisherCell);
    p.isbn = small(c.isbnCell);
    p.age = QStringLiteral("klein als rundes Abzeichen ")
        + (c.ageCell >= 0 ? phrase(c.ageCell) : QStringLiteral("oben rechts"));
    p.series = c.seriesCell >= 0 ? QStringLiteral("klein ") + phrase(c.seriesCell)
                                 : QStringLiteral("klein direkt über dem Buchtitel");
    p.quote = c.quoteCell >= 0
        ? QStringLiteral("als kurzes Zitat in Anführungszeichen ") + phrase(c.quoteCell)
        : QStringLiteral("als kurzes Zitat in Anführungszeichen direkt unter dem Klappentext, etwas kleiner");
    p.composition = backComposition(layout);
    return p;
}

/// One text alone; two or more as "a, b und c".
QString joinGroup(const QStringList& texts)
{
    // `value(0)` yields an empty string for an empty list, where `first()` would not be allowed.
    if (texts.size() <= 1)
        return texts.value(0);
    return texts.mid(0, texts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ") + texts.last();
}

} // namespace

int backCoverBarcodeCellOf(const Project& project)
{
    const QString n = isbn::normalizeIsbn(project.isbn);
    // The length test comes on top of the validity check, so a ten-digit ISBN gets no barcode area
    // even if it is valid.
    if (project.backCoverBarcodeCell >= 0 && n.size() == 13 && isbn::isValidIsbn(n))
        return int(project.backCoverBarcodeCell);
    return -1;
}

// In each row some texts share a cell on purpose of the layout: author with publisher, blurb with
// quote, series with title, and ISBN with URL. The barcode has a cell to itself in each row, which
// must stay so because its area is to be kept free of text.
BackCoverPresetCells backCoverPreset(BackCoverTextLayout layout)
{
    // Fields in declaration order: age, author, barcode, blurb, isbn, logo,
    // publisher, qr, quote, series, title, url.
    switch (layout) {
    case BackCoverTextLayout::classic:
        return {4, 22, 20, 7, 24, 0, 22, 23, 7, 2, 2, 24};
    case BackCoverTextLayout::column:
        return {4, 20, 24, 10, 20, 14, 20, 23, 10, 0, 0, 20};
    case BackCoverTextLayout::sign:
        return {4, 22, 20, 11, 24, 0, 22, 23, 11, 2, 2, 24};
    case BackCoverTextLayout::frame:
        return {4, 17, 20, 12, 22, 0, 17, 24, 12, 7, 7, 22};
    case BackCoverTextLayout::custom:
        break;
    }
    // The start for `custom` equals the classic row except that blurb and quote sit in cell 12
    // instead of 7.
    return {4, 22, 20, 12, 24, 0, 22, 23, 12, 2, 2, 24};
}

// Joins the parts in a fixed order: composition, texts to paint with their lettering rules,
// barcode area, safety sentence. Only the composition is unconditional.
QString backCoverLayoutInstruction(BackCoverTextLayout layout, const BackCoverLayoutTexts& texts,
                                   const BackCoverCells& cells)
{
    const BackPlacement place = backPlacement(layout, cells);
    const QString isbn = coverlayout::strippedIsbn(texts.isbn);

    // Two parallel lists: the texts at index i belong to the placement at index i. Groups keep the
    // order in which their placement first appeared.
    QStringList groupPlacements;
    QList<QStringList> groupTexts;
    auto addToGroup = [&](const QString& quoted, const QString& placement) {
        // Grouping compares the whole phrase. In the classic layout author A and publisher B share
        // "klein ganz unten zentriert" and become "den Autornamen „A" und den Verlag „B" klein
        // ganz unten zentriert"; with different custom cells they stay two items.
        const qsizetype i = groupPlacements.indexOf(placement);
        if (i < 0) {
            groupPlacements << placement;
            groupTexts << QStringList{quoted};
        } else {
            groupTexts[i] << quoted;
        }
    };
    const bool anyMeta = !texts.author.trimmed().isEmpty() || !texts.publisher.trimmed().isEmpty()
        || !isbn.trimmed().isEmpty();
    if (!texts.author.trimmed().isEmpty())
        addToGroup(QStringLiteral("den Autornamen „") + texts.author.trimmed() + QLatin1Char('"'), place.author);
    if (!texts.publisher.trimmed().isEmpty())
        addToGroup(QStringLiteral("den Verlag „") + texts.publisher.trimmed() + QLatin1Char('"'), place.publisher);
    if (!isbn.trimmed().isEmpty())
        addToGroup(QStringLiteral("die ISBN „ISBN ") + isbn.trimmed() + QLatin1Char('"'), place.isbn);

    QStringList items;
    // `opening` already ends with the opening quotation mark, so only the closing one is added
    // here. A blank text adds no item, which avoids asking for empty quotation marks.
    auto item = [&](const QString& opening, const QString& text, const QString& placement) {
        const QString t = text.trimmed();
        if (!t.isEmpty())
            items << opening + t + QLatin1Char('"') + QLatin1Char(' ') + placement;
    };
    item(QStringLiteral("den Reihen-Hinweis „"), texts.series, place.series);
    item(QStringLiteral("den Buchtitel „"), texts.title, place.title);
    item(QStringLiteral("den Klappentext „"), texts.blurb, place.blurb);
    item(QStringLiteral("das Zitat „"), texts.quote, place.quote);
    item(QStringLiteral("die Altersangabe „"), texts.age, place.age);
    // The small groups come last, after series, title, blurb, quote and age.
    for (qsizetype i = 0; i < groupPlacements.size(); ++i)
        items << joinGroup(groupTexts.at(i)) + QLatin1Char(' ') + groupPlacements.at(i);

    QString out = place.composition;
    // Without any text the instructions on spelling, font and closing would refer to nothing, so
    // the whole block is skipped.
    if (!items.isEmpty()) {
        out += QStringLiteral(" Stelle folgenden Text exakt in dieser Schreibweise gut lesbar im Bild dar: ")
            + items.join(QStringLiteral("; ")) + QLatin1Char('.');
        out += QStringLiteral(" Schrift: kindgerecht und klar, der Klappentext in einer ruhigen, gut lesbaren "
                              "Buchschrift in ausreichender Größe, hoher Kontrast zum Hintergrund; der Titel darf "
                              "verspielter sein.");
        const QString lettering = texts.letteringSentence.trimmed();
        // The lettering style is mentioned only when a title is painted, even if other texts are
        // present.
        if (!texts.title.trimmed().isEmpty() && !lettering.isEmpty())
            out += QLatin1Char(' ') + lettering;
        out += coverlayout::paintedTextClosing(texts.safetySentence);
    }
    const QString barcode = texts.barcodePhrase.trimmed();
    // Stands outside the text block, so the area is reserved even on a cover without painted text.
    if (!barcode.isEmpty()) {
        out += QStringLiteral(" Lass ") + barcode
            + QStringLiteral(" eine leere, ruhige, helle Fläche (ca. 30 % der Bildbreite × 15 % der Bildhöhe) "
                             "frei – dort wird später der ISBN-Strichcode eingesetzt; kein Text und keine "
                             "wichtigen Bildelemente in diesem Bereich.");
        // Needed only when author, publisher or ISBN is painted; it keeps these small lines from
        // landing in the area just reserved.
        if (anyMeta)
            out += QStringLiteral(" Autor, Verlag und ISBN stehen nicht in dieser Fläche, sondern bei Bedarf "
                                  "direkt darüber oder daneben.");
    }
    if (!texts.safetySentence.isEmpty())
        out += QLatin1Char(' ') + texts.safetySentence;
    return out;
}

// Counterpart for covers whose texts are not painted by the image model. `custom` contributes no
// composition sentence, so its instruction rests on the given cells alone.
QString backCoverOverlayInstruction(BackCoverTextLayout layout, const QList<int>& cells)
{
    return coverlayout::joinNonEmpty(
        {layout == BackCoverTextLayout::custom ? QString() : backComposition(layout),
         textFreeAreasInstruction(cells)});
}

QString backCoverLayoutPromptFor(const Project& project, const QString& publisherName,
                                 const std::optional<QString>& blurbOverride,
                                 const std::optional<QString>& printGuideMode, const PrintSafeZoneSentence& safeZone)
{
    const BackCoverTextLayout layout = enumFromName<BackCoverTextLayout>(project.backCoverTemplate);
    const QString safety = coverlayout::safetySentenceFor(project, printGuideMode, safeZone, false);
    const int barcodeCell = backCoverBarcodeCellOf(project);
    // The book's own text wins; the override is used only when that is empty. If both are missing,
    // `blurb` stays empty and is dropped on either path.
    QString blurb = effectiveBackCoverText(project);
    if (blurb.isEmpty())
        blurb = blurbOverride.value_or(QString()).trimmed();
    // The QR code counts only with a URL and the logo only with a file; otherwise the stored cell
    // is replaced by -1 and claims no area.
    const int qrCell = project.backCoverQrUrl.trimmed().isEmpty() ? -1 : int(project.backCoverQrCell);
    const int logoCell = project.backCoverLogoFile ? int(project.backCoverLogoCell) : -1;

    if (project.backCoverTextInImage) {
        // Blanks the text of a switched-off cell. This is essential for the ready-made layouts,
        // whose placements never look at the cells: without it, a title with cell -1 would still
        // be painted.
        auto at = [](qint64 cell, const QString& text) { return cell >= 0 ? text.trimmed() : QString(); };
        BackCoverLayoutTexts texts;
        texts.title = at(project.backCoverTitleCell, project.title);
        texts.blurb = at(project.backCoverBlurbCell, blurb);
        texts.author = at(project.backCoverAuthorCell, project.author);
        texts.publisher = at(project.backCoverPublisherCell, publisherName);
        texts.isbn = at(project.backCoverIsbnCell, project.isbn);
        texts.age = at(project.backCoverAgeCell, project.backCoverAgeText);
        texts.series = at(project.backCoverSeriesCell, project.backCoverSeriesText);
        texts.quote = at(project.backCoverQuoteCell, project.backCoverQuoteText);
        texts.barcodePhrase = barcodeCell >= 0 ? PromptBuilder::cellPhrase(barcodeCell) : QString();
        // An empty back-cover lettering inherits the one chosen for the front.
        texts.letteringSentence = letteringSentence(coverLetteringFromName(
            project.backCoverLettering.isEmpty() ? project.coverLettering : project.backCoverLettering));
        // Handed over inside `texts`, so this path must not append the sentence again; the overlay
        // path below adds it itself.
        texts.safetySentence = safety;
        // Filled by position in declaration order, with the alignment second between the age and
        // author cells.
        const BackCoverCells cells{int(project.backCoverAgeCell),       project.backCoverTextAlign,
                                   int(project.backCoverAuthorCell),    int(project.backCoverBlurbCell),
                                   int(project.backCoverIsbnCell),      int(project.backCoverPublisherCell),
                                   int(project.backCoverQuoteCell),     int(project.backCoverSeriesCell),
                                   int(project.backCoverTitleCell)};
        // The instruction covers only the texts and the barcode, so the areas for QR code and logo
        // are requested separately.
        return coverlayout::joinNonEmpty(
            {backCoverLayoutInstruction(layout, texts, cells), textFreeAreasInstruction({qrCell, logoCell})});
    }
    QList<int> used;
    // Reserves a cell only if its text exists. Cells are passed on unfiltered, so the list can
    // hold -1 or repeats, such as 22 twice when author and publisher keep the classic preset.
    auto use = [&](const QString& text, qint64 cell) {
        if (!text.trimmed().isEmpty())
            used << int(cell);
    };
    use(project.title, project.backCoverTitleCell);
    use(blurb, project.backCoverBlurbCell);
    use(project.author, project.backCoverAuthorCell);
    use(publisherName, project.backCoverPublisherCell);
    use(project.isbn, project.backCoverIsbnCell);
    use(project.backCoverAgeText, project.backCoverAgeCell);
    use(project.backCoverSeriesText, project.backCoverSeriesCell);
    use(project.backCoverQuoteText, project.backCoverQuoteCell);
    // QR, logo and barcode cells were already set to -1 above when unused, so they need no text
    // check.
    used << int(project.backCoverUrlCell) << qrCell << logoCell << barcodeCell;
    return coverlayout::joinNonEmpty({backCoverOverlayInstruction(layout, used), safety});
}
