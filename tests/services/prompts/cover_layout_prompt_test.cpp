/*
 * Checks the German layout sentences for the front and back cover, from single grid cells up to
 * whole prompts. The first tests cover the pieces (cell phrases, free-area sentence, enum
 * fallbacks, preset cells); the later ones cover the functions that join them into one text. Tests
 * that need a Project take it from coverBook() and change only what they examine, so its defaults
 * are part of the expected texts. The last test runs the templates through painted and overlay
 * mode and compares the results with a golden file.
 */
#include "records/tables.h"
#include "golden_file.h"
#include "services/prompts/back_cover_layout_prompt.h"
#include "services/prompts/prompt_builder.h"
#include "models/back_cover_text.h"

namespace {

/// A book with the stored defaults of the cover fields.
Project coverBook()
{
    Project p{};
    p.title = QStringLiteral("Der Mondfuchs");
    // The blanks around the name are deliberate: the expected prompts quote „Lena Berg" without
    // them, which shows that the value is trimmed.
    p.author = QStringLiteral(" Lena Berg ");
    p.coverTemplate = QStringLiteral("custom");
    p.coverTitleAlign = QStringLiteral("center");
    p.backCoverTemplate = QStringLiteral("custom");
    p.backCoverTextAlign = QStringLiteral("left");
    p.coverTextInImage = true;
    p.backCoverTextInImage = true;
    // Cells count row by row through a 5 × 5 grid, so cell / 5 is the row and cell % 5 the column:
    // 2 is row 0, column 2 (top centre), 22 is row 4, column 2 (bottom centre). A cell of -1
    // leaves the element out.
    p.coverTitleCell = 2;
    p.coverSubtitleCell = -1;
    p.coverAuthorCell = 22;
    p.coverPublisherCell = -1;
    p.coverIsbnCell = -1;
    p.backCoverTitleCell = -1;
    p.backCoverBlurbCell = 12;
    p.backCoverAuthorCell = -1;
    p.backCoverPublisherCell = -1;
    // No ISBN is stored here, so this cell alone puts nothing on the cover. The overlay test
    // relies on that: it expects the URL cell 20 to be named, but not 24.
    p.backCoverIsbnCell = 24;
    p.backCoverUrlCell = 20;
    p.backCoverBarcodeCell = -1;
    p.backCoverAgeCell = -1;
    p.backCoverQrCell = -1;
    p.backCoverLogoCell = -1;
    p.backCoverSeriesCell = -1;
    p.backCoverQuoteCell = -1;
    return p;
}

// The tests look for this sentence word for word, so its wording is free as long as the layout
// functions pass it on unchanged.
const QString kSafety = QStringLiteral("Druck-Sicherheitszone: oben 5 %; der Hintergrund läuft trotzdem bis an alle Ränder.");

// Adds side and mode to the sentence so that a test can see which arguments reached the callback:
// front with "pdf" ends in " [vorne pdf]". The project plays no part in the result.
QString fakeSafeZone(const Project&, const QString& mode, bool front)
{
    return kSafety + (front ? QStringLiteral(" [vorne ") : QStringLiteral(" [hinten ")) + mode + QLatin1Char(']');
}

} // namespace

TEST(CoverGrid, AllTwentyFiveCellPhrases)
{
    // Five columns fold into three phrases: 0 and 1 are left, 2 is the centre, 3 and 4 are right.
    // The rows fold the same way into top, middle and bottom, so cell 16 (row 3, column 1) reads
    // "unten links". Only cell 12 breaks the pattern, with "in der Bildmitte".
    const QStringList expected{
        "oben links",   "oben links",   "oben zentriert",   "oben rechts",   "oben rechts",
        "oben links",   "oben links",   "oben zentriert",   "oben rechts",   "oben rechts",
        "mittig links", "mittig links", "in der Bildmitte", "mittig rechts", "mittig rechts",
        "unten links",  "unten links",  "unten zentriert",  "unten rechts",  "unten rechts",
        "unten links",  "unten links",  "unten zentriert",  "unten rechts",  "unten rechts"};
    for (int cell = 0; cell < 25; ++cell)
        EXPECT_EQ(PromptBuilder::cellPhrase(cell), expected.at(cell)) << cell;
}

TEST(CoverGrid, FreeAreasFirstPhraseWinsAndJoins)
{
    // Cells 0 and 1 both read "oben links", which is named once, at its first place in the list;
    // -1 is skipped. Two phrases remain, joined by "und".
    EXPECT_EQ(textFreeAreasInstruction({0, 1, -1, 24}),
              QStringLiteral("Lass oben links und unten rechts ruhige, kontrastarme Flächen ohne wichtige "
                             "Bildelemente frei – dort wird beim Druck Text über das Bild gelegt."));
    // Without a usable cell the result is empty, not a sentence that names no place. -5 is treated
    // like -1.
    EXPECT_EQ(textFreeAreasInstruction({-1, -5}), QString());
    EXPECT_EQ(textFreeAreasInstruction({}), QString());
    EXPECT_TRUE(textFreeAreasInstruction({12}).startsWith(QStringLiteral("Lass in der Bildmitte ruhige")));
    // With three phrases a comma separates the first two and "und" stands before the last, in the
    // order of the list.
    EXPECT_TRUE(textFreeAreasInstruction({2, 12, 22})
                    .startsWith(QStringLiteral("Lass oben zentriert, in der Bildmitte und unten zentriert ruhige")));
}

TEST(CoverEnums, NamesAndFallbacks)
{
    // Names are matched with their case: "Classic" is not "classic" and ends up at custom, just
    // like an empty name. An unknown stored value therefore gives a usable template, not an error.
    EXPECT_EQ(enumFromName<CoverTemplate>(QStringLiteral("Classic")), CoverTemplate::custom);
    EXPECT_EQ(enumFromName<CoverTemplate>(QString()), CoverTemplate::custom);
    EXPECT_EQ(enumFromName<CoverTemplate>(QStringLiteral("bottomTitle")), CoverTemplate::bottomTitle);
    // The empty string and "auto" both read as automatic, but automatic is written back as the
    // empty string. A stored "auto" can so change its spelling after a round trip while it keeps
    // its meaning.
    EXPECT_EQ(coverLetteringFromName(QString()), CoverLettering::automatic);
    EXPECT_EQ(coverLetteringFromName(QStringLiteral("auto")), CoverLettering::automatic);
    EXPECT_EQ(coverLetteringFromName(QStringLiteral("crayon")), CoverLettering::crayon);
    EXPECT_EQ(coverLetteringStored(CoverLettering::automatic), QString());
    EXPECT_EQ(coverLetteringStored(CoverLettering::bold), QStringLiteral("bold"));
    // The fallback differs from the front: an unknown back cover layout becomes classic, not
    // custom.
    EXPECT_EQ(enumFromName<BackCoverTextLayout>(QStringLiteral("nope")), BackCoverTextLayout::classic);
    EXPECT_EQ(enumFromName<BackCoverTextLayout>(QString()), BackCoverTextLayout::classic);
}

TEST(CoverPresets, Tables)
{
    EXPECT_EQ(coverPreset(CoverTemplate::classic), (CoverPresetCells{2, 7, 22, 22, 24}));
    // Custom has preset cells too, equal to those of classic, so a lookup needs no special case
    // for it.
    EXPECT_EQ(coverPreset(CoverTemplate::custom), (CoverPresetCells{2, 7, 22, 22, 24}));
    EXPECT_EQ(coverPreset(CoverTemplate::banner), (CoverPresetCells{7, 12, 22, 22, 24}));
    EXPECT_EQ(coverPreset(CoverTemplate::bottomTitle), (CoverPresetCells{17, 22, 2, 2, 24}));
    // age, author, barcode, blurb, isbn, logo, publisher, qr, quote, series, title, url
    EXPECT_EQ(backCoverPreset(BackCoverTextLayout::column), (BackCoverPresetCells{4, 20, 24, 10, 20, 14, 20, 23, 10, 0, 0, 20}));
    // The values match the fields by position, in the order named above: author and publisher
    // share cell 17, blurb and quote share 12. Two elements in one cell are allowed in a preset. A
    // field added in the middle would shift the values behind it.
    EXPECT_EQ(backCoverPreset(BackCoverTextLayout::frame), (BackCoverPresetCells{4, 17, 20, 12, 22, 0, 17, 24, 12, 7, 7, 22}));
    EXPECT_EQ(backCoverPreset(BackCoverTextLayout::custom), (BackCoverPresetCells{4, 22, 20, 12, 24, 0, 22, 23, 12, 2, 2, 24}));
}

TEST(CoverLayout, TitleAndAuthorOnlyAndTheIsbnPrefix)
{
    Project p = coverBook();
    const QString plain = coverLayoutPromptFor(p, QStringLiteral("Verlag Sonne"));
    // The publisher passed in is missing from the text because its cell is -1. The double
    // "zentriert, zentriert" is intended: the first belongs to the phrase of cell 2, the second is
    // the alignment of the title.
    EXPECT_EQ(plain,
              QStringLiteral("Aufbau: Eine einladende Szene mit der Hauptfigur füllt das Bild; an den Textpositionen "
                             "bleibt der Hintergrund ruhig genug für gut lesbaren Text. Stelle folgenden Text exakt "
                             "in dieser Schreibweise gut lesbar im Bild dar: den Buchtitel „Der Mondfuchs\" groß oben "
                             "zentriert, zentriert; den Autornamen „Lena Berg\" unten zentriert. Die Titelschrift "
                             "passt zum Zeichenstil, kindgerecht und sehr gut lesbar. Der Titel ist das größte "
                             "Textelement und auch als kleines Vorschaubild noch gut lesbar; hoher Kontrast zum "
                             "Hintergrund. Halte einen deutlichen Sicherheitsabstand zu allen Bildrändern (ca. "
                             "8–10 %, kein Text im Beschnittbereich), damit beim Druck nichts abgeschnitten wird. "
                             "Erfinde keine weiteren Wörter oder Buchstaben."));
    p.coverIsbnCell = 24;
    // A prefix typed by the user is taken off before "ISBN " is put in front, so the prompt does
    // not read "ISBN ISBN: 978…".
    p.isbn = QStringLiteral(" ISBN: 978-3-16-148410-0");
    EXPECT_TRUE(coverLayoutPromptFor(p, {}).contains(
        QStringLiteral("die ISBN „ISBN 978-3-16-148410-0\" sehr klein unten rechts.")));
    // A prefix with no number behind it counts as no ISBN, so the element is dropped although it
    // has cell 24.
    p.isbn = QStringLiteral("ISBN: ");
    EXPECT_FALSE(coverLayoutPromptFor(p, {}).contains(QStringLiteral("die ISBN")));
    // The title is still set, but without a cell it is not painted. The sentence about its
    // lettering must go as well, or the prompt would describe a title that it does not ask for.
    p.coverTitleCell = -1;
    const QString noTitle = coverLayoutPromptFor(p, {});
    EXPECT_FALSE(noTitle.contains(QStringLiteral("Buchtitel")));
    EXPECT_FALSE(noTitle.contains(QStringLiteral("Titelschrift")));
}

TEST(CoverLayout, SafetySentenceReplacesTheMarginAndComesLast)
{
    Project p = coverBook();
    // With a mode given, the sentence of the callback takes the place of the built-in margin
    // sentence, so that the prompt does not state two different margins.
    const QString withMode = coverLayoutPromptFor(p, {}, QStringLiteral("pdf"), fakeSafeZone);
    EXPECT_TRUE(withMode.endsWith(kSafety + QStringLiteral(" [vorne pdf]")));
    EXPECT_FALSE(withMode.contains(QStringLiteral("Halte einen deutlichen")));
    // Without a mode no sentence is asked for.
    EXPECT_FALSE(coverLayoutPromptFor(p, {}, std::nullopt, fakeSafeZone).contains(kSafety));
    // Nothing is left to paint as text, so the request for exact spelling and the sentences after
    // it disappear. The scene and the safe zone stay, because both also concern a picture without
    // text.
    p.coverTitleCell = -1;
    p.coverAuthorCell = -1;
    EXPECT_EQ(coverLayoutPromptFor(p, {}, QStringLiteral("order"), fakeSafeZone),
              QStringLiteral("Aufbau: Eine einladende Szene mit der Hauptfigur füllt das Bild; an den Textpositionen "
                             "bleibt der Hintergrund ruhig genug für gut lesbaren Text. ")
                  + kSafety + QStringLiteral(" [vorne order]"));
}

TEST(CoverLayout, OverlayClassicAndCustom)
{
    Project p = coverBook();
    // In overlay mode the text is printed over the picture later, so the prompt asks for calm
    // areas at the text cells and not for painted words.
    p.coverTextInImage = false;
    p.coverTemplate = QStringLiteral("classic");
    const QString classic = coverLayoutPromptFor(p, {});
    EXPECT_TRUE(classic.startsWith(QStringLiteral("Aufbau: Das obere Drittel ist eine ruhige")));
    EXPECT_TRUE(classic.endsWith(QStringLiteral("Lass oben zentriert und unten zentriert ruhige, kontrastarme Flächen "
                                                "ohne wichtige Bildelemente frei – dort wird beim Druck Text über das "
                                                "Bild gelegt.")));
    // In overlay mode custom has no sentence about the composition, so the free areas come first.
    // In painted mode it does open with one, as the exact text in the title and author test shows.
    p.coverTemplate = QStringLiteral("custom");
    EXPECT_TRUE(coverLayoutPromptFor(p, {}).startsWith(QStringLiteral("Lass oben zentriert und unten zentriert")));
}

TEST(BackCoverLayout, EffectiveTextAndBarcodeCell)
{
    Project p = coverBook();
    // A summary of blanks counts as empty, so the back cover text is used, trimmed. As soon as the
    // summary holds words it wins, even though the other text is still set.
    p.summary = QStringLiteral("  ");
    p.backCoverText = QStringLiteral("  Ein Fuchs sucht den Mond.  ");
    EXPECT_EQ(effectiveBackCoverText(p), QStringLiteral("Ein Fuchs sucht den Mond."));
    p.summary = QStringLiteral(" Zusammenfassung ");
    EXPECT_EQ(effectiveBackCoverText(p), QStringLiteral("Zusammenfassung"));

    // The cell counts only together with a valid ISBN-13. For 978316148410 the digits weighted 1,
    // 3, 1, 3 … add up to 100, so the check digit must be 0; the same number ending in 1 gives -1.
    p.backCoverBarcodeCell = 20;
    p.isbn = QStringLiteral("978-3-16-148410-0");
    EXPECT_EQ(backCoverBarcodeCellOf(p), 20);
    p.isbn = QStringLiteral("978-3-16-148410-1");
    EXPECT_EQ(backCoverBarcodeCellOf(p), -1);
    // This ISBN-10 has a correct check digit (weighted sum 187 = 17 × 11), yet it yields no
    // barcode: the thirteen-digit form is required.
    p.isbn = QStringLiteral("3-16-148410-X");
    EXPECT_EQ(backCoverBarcodeCellOf(p), -1);
    p.isbn = QStringLiteral("978-3-16-148410-0");
    // The other half of the condition: a valid number without a cell gives no barcode either.
    p.backCoverBarcodeCell = -1;
    EXPECT_EQ(backCoverBarcodeCellOf(p), -1);
}

TEST(BackCoverLayout, ClassicGroupsAuthorPublisherIsbnAndKeepsThemOffTheBarcode)
{
    Project p = coverBook();
    p.backCoverTemplate = QStringLiteral("classic");
    p.backCoverAuthorCell = 22;
    p.backCoverPublisherCell = 22;
    p.backCoverBlurbCell = -1;
    // Written without hyphens the number is accepted too, and it is printed as typed.
    p.isbn = QStringLiteral("9783161484100");
    p.backCoverBarcodeCell = 20;
    const QString out = backCoverLayoutPromptFor(p, QStringLiteral("Verlag Sonne"));
    // The ISBN still has cell 24 from coverBook(), but classic pulls it into one line with author
    // and publisher, so a single placement phrase serves all three.
    EXPECT_TRUE(out.contains(QStringLiteral("den Autornamen „Lena Berg\", den Verlag „Verlag Sonne\" und die ISBN "
                                            "„ISBN 9783161484100\" klein ganz unten zentriert.")))
        << out.toStdString();
    // The last sentence keeps the text line out of the barcode area. It depends on such text being
    // there; the barcode-only test expects the same paragraph without it.
    EXPECT_TRUE(out.contains(QStringLiteral(" Lass unten links eine leere, ruhige, helle Fläche (ca. 30 % der "
                                            "Bildbreite × 15 % der Bildhöhe) frei – dort wird später der "
                                            "ISBN-Strichcode eingesetzt; kein Text und keine wichtigen Bildelemente "
                                            "in diesem Bereich. Autor, Verlag und ISBN stehen nicht in dieser "
                                            "Fläche, sondern bei Bedarf direkt darüber oder daneben.")));
}

TEST(BackCoverLayout, CustomGroupsByPlacement)
{
    BackCoverCells cells;
    // With equal cells the two elements form one group, joined by "und", and the placement is
    // stated once. In different cells each gets its own placement, divided by a semicolon. "dar:"
    // in the expected text also pins that the group comes first in the list.
    cells.authorCell = 22;
    cells.publisherCell = 22;
    BackCoverLayoutTexts texts;
    texts.author = QStringLiteral("Lena");
    texts.publisher = QStringLiteral("Sonne");
    EXPECT_TRUE(backCoverLayoutInstruction(BackCoverTextLayout::custom, texts, cells)
                    .contains(QStringLiteral("dar: den Autornamen „Lena\" und den Verlag „Sonne\" klein unten zentriert.")));
    cells.publisherCell = 20;
    EXPECT_TRUE(backCoverLayoutInstruction(BackCoverTextLayout::custom, texts, cells)
                    .contains(QStringLiteral("dar: den Autornamen „Lena\" klein unten zentriert; den Verlag „Sonne\" "
                                             "klein unten links.")));
}

TEST(BackCoverLayout, BarcodeOnlyHasNoFontLetteringOrMarginSentences)
{
    BackCoverLayoutTexts texts;
    texts.barcodePhrase = QStringLiteral("unten links");
    // Set on purpose although there is no title: the exact comparison shows that the sentence is
    // dropped and that a barcode area alone brings no font or margin sentence.
    texts.letteringSentence = QStringLiteral("Der Titel steht in kräftigen, runden Comic-Buchstaben mit Kontur.");
    EXPECT_EQ(backCoverLayoutInstruction(BackCoverTextLayout::frame, texts, {}),
              QStringLiteral("Aufbau: Ein illustrierter Rahmen aus Motiven der Geschichte (Figuren, Pflanzen, "
                             "Gegenstände) läuft rund um das Bild; die Mitte ist eine große, ruhige, helle Fläche für "
                             "den Text. Lass unten links eine leere, ruhige, helle Fläche (ca. 30 % der Bildbreite × "
                             "15 % der Bildhöhe) frei – dort wird später der ISBN-Strichcode eingesetzt; kein Text "
                             "und keine wichtigen Bildelemente in diesem Bereich."));
}

TEST(BackCoverLayout, OverlayAlwaysNamesTheUrlAndQrLogoOnlyWhenSet)
{
    Project p = coverBook();
    p.backCoverTextInImage = false;
    p.backCoverTemplate = QStringLiteral("custom");
    p.title.clear();
    p.author.clear();
    // A cell is not enough for QR code and logo: as long as the address and the file are empty,
    // neither is named. The URL cell 20 is named without any such content.
    p.backCoverQrCell = 23;
    p.backCoverLogoCell = 0;
    EXPECT_EQ(backCoverLayoutPromptFor(p, {}),
              QStringLiteral("Lass unten links ruhige, kontrastarme Flächen ohne wichtige Bildelemente frei – dort "
                             "wird beim Druck Text über das Bild gelegt."));
    p.backCoverQrUrl = QStringLiteral("https://example.org");
    p.backCoverLogoFile = QStringLiteral("logo.png");
    // The order follows the elements, not the cell numbers: URL (20), QR code (23), logo (0).
    EXPECT_TRUE(backCoverLayoutPromptFor(p, {}).startsWith(QStringLiteral("Lass unten links, unten rechts und oben links ruhige")));
}

TEST(BackCoverLayout, LetteringOnlyWithATitleAndFallsBackToTheFront)
{
    Project p = coverBook();
    p.coverLettering = QStringLiteral("crayon");
    const QString crayon = QStringLiteral("Der Titel sieht aus wie mit Buntstift oder Wachsmalkreide von Hand geschrieben.");
    // The back cover has no title cell in coverBook(), so there is nothing for a title lettering
    // to describe.
    EXPECT_FALSE(backCoverLayoutPromptFor(p, {}, QStringLiteral("Klappentext")).contains(crayon));
    p.backCoverTitleCell = 2;
    // No lettering is set for the back itself, so that of the front is used. A value of its own,
    // as below, replaces it.
    EXPECT_TRUE(backCoverLayoutPromptFor(p, {}).contains(crayon));
    p.backCoverLettering = QStringLiteral("bold");
    EXPECT_FALSE(backCoverLayoutPromptFor(p, {}).contains(crayon));
}

TEST(LayoutGolden, CoverAndBackCoverInstructions)
{
    GoldenFile golden(QStringLiteral("layout_instructions"));
    Project p = coverBook();
    p.subtitle = QStringLiteral("Eine Nachtgeschichte");
    p.isbn = QStringLiteral("978-3-16-148410-0");
    p.summary = QStringLiteral("Ein Fuchs sucht den Mond");
    p.backCoverAgeText = QStringLiteral("ab 4");
    p.backCoverSeriesText = QStringLiteral("Band 1");
    p.backCoverQuoteText = QStringLiteral("Zauberhaft!");
    p.backCoverQrUrl = QStringLiteral("https://example.org");
    p.backCoverLogoFile = QStringLiteral("logo.png");
    p.coverSubtitleCell = 7;
    p.coverPublisherCell = 17;
    p.coverIsbnCell = 24;
    // Title and series share cell 2, author and publisher share 22, so the recorded texts also
    // cover elements that fall into the same place.
    p.backCoverTitleCell = 2;
    p.backCoverAuthorCell = 22;
    p.backCoverPublisherCell = 22;
    p.backCoverAgeCell = 4;
    p.backCoverSeriesCell = 2;
    p.backCoverQuoteCell = 17;
    p.backCoverBarcodeCell = 20;
    p.backCoverQrCell = 23;
    p.backCoverLogoCell = 0;
    // The case names come from the enum names. A new template adds two cases, and a renamed one
    // changes two keys, so the golden file must then be written again.
    for (const CoverTemplate t : enumValues<CoverTemplate>()) {
        p.coverTemplate = enumName(t);
        p.coverTextInImage = true;
        golden.add(QStringLiteral("front painted ") + enumName(t), coverLayoutPromptFor(p, QStringLiteral("Verlag Sonne")));
        p.coverTextInImage = false;
        golden.add(QStringLiteral("front overlay ") + enumName(t), coverLayoutPromptFor(p, QStringLiteral("Verlag Sonne")));
    }
    for (const BackCoverTextLayout l : enumValues<BackCoverTextLayout>()) {
        p.backCoverTemplate = enumName(l);
        p.backCoverTextInImage = true;
        golden.add(QStringLiteral("back painted ") + enumName(l), backCoverLayoutPromptFor(p, QStringLiteral("Verlag Sonne")));
        p.backCoverTextInImage = false;
        golden.add(QStringLiteral("back overlay ") + enumName(l), backCoverLayoutPromptFor(p, QStringLiteral("Verlag Sonne")));
    }
    // The loop has left p at the last layout and in overlay mode, so both are set again. This is
    // the only recorded case with right alignment and a safe zone.
    p.backCoverTemplate = QStringLiteral("custom");
    p.backCoverTextInImage = true;
    p.backCoverTextAlign = QStringLiteral("right");
    golden.add(QStringLiteral("back painted custom with safety"),
               backCoverLayoutPromptFor(p, QStringLiteral("Verlag Sonne"), std::nullopt, QStringLiteral("pdf"), fakeSafeZone));
    golden.check();
}
