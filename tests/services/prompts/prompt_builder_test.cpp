/*
 * Pins single rules of PromptBuilder with small examples: quotation marks and dashes, sentence
 * endings, and the order of parts in special prompts. A second group switches the text clause and
 * the style reference on and off in finished prompts; it relies on the marker sentences of the
 * builder, which have to be found again word for word. The last test links the builder to the
 * image codec by drawing a sheet on the builder's grid and letting the codec cut it.
 */
#include "models/ai_records.h"
#include "services/prompts/prompt_builder.h"
#include "utils/image_codec.h"
#include "utils/image_text_check.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace {

const PromptBuilder kPb;

} // namespace

TEST(PromptBuilder, MarkerTypography)
{
    // The opening ends with the low quotation mark „, so the text can follow directly. The closing
    // mark is the plain " (0x22), not the typographic one.
    EXPECT_EQ(PromptBuilder::kGivenTextOpening.back(), QChar(0x201E));
    EXPECT_TRUE(PromptBuilder::kStyleReferenceSentence.contains(QChar(0x2013)));
    EXPECT_TRUE(PromptBuilder::kModelSheetSentence.contains(QChar(0x2013)));
    // Catches a hyphen with a blank typed in place of the dash.
    EXPECT_FALSE(PromptBuilder::kStyleReferenceSentence.contains(QLatin1Char('-') + QLatin1Char(' ')));
    const QString given = PromptBuilder::textClause(true, QStringLiteral(" Hallo "));
    EXPECT_EQ(given, PromptBuilder::kGivenTextOpening + QStringLiteral("Hallo\"."));
    // The last character is the full stop, so the closing mark is the one before it.
    EXPECT_EQ(given.at(given.size() - 2), QChar(0x22));
    EXPECT_FALSE(given.contains(QChar(0x201C)));
    EXPECT_TRUE(PromptBuilder::textFixPrompt({{QStringLiteral("A"), std::nullopt}}).contains(QChar(0x2013)));
    const QString fix = PromptBuilder::textFixPrompt({{QStringLiteral("A"), QStringLiteral("b")}});
    EXPECT_TRUE(fix.contains(QStringLiteral("\u201EA\" (statt \u201Eb\")")));
}

TEST(PromptBuilder, SentenceRule)
{
    EXPECT_EQ(PromptBuilder::sentence(QStringLiteral("  ")), QString());
    EXPECT_EQ(PromptBuilder::sentence(QStringLiteral(" Mia lacht ")), QStringLiteral("Mia lacht."));
    EXPECT_EQ(PromptBuilder::sentence(QStringLiteral("Wer ist da?")), QStringLiteral("Wer ist da?"));
    // The blank is trimmed before the end is judged; otherwise the ellipsis would not be seen and
    // a full stop would follow.
    EXPECT_EQ(PromptBuilder::sentence(QStringLiteral("Und dann\u2026 ")), QStringLiteral("Und dann\u2026"));
    EXPECT_EQ(PromptBuilder::sentence(QStringLiteral("Hurra!")), QStringLiteral("Hurra!"));
    EXPECT_EQ(PromptBuilder::sentence(QStringLiteral("Ende.")), QStringLiteral("Ende."));
}

TEST(PromptBuilder, EmptySceneHasColourSentenceAndOneTextClause)
{
    // The comparison is exact, including the double blank after the colon that remains when no
    // idea is given.
    EXPECT_EQ(kPb.generationPrompt({}),
              QStringLiteral("Kinderbuch-Illustration:  Die Illustration ist in kräftigen, harmonischen Farben. "
                             "Keine Texte oder Buchstaben im Bild."));
}

TEST(PromptBuilder, SetTextClauseIsIdempotentAndRoundTrips)
{
    ScenePromptInput in;
    in.idea = QStringLiteral("Mia am Meer");
    in.containsText = true;
    in.textContent = QStringLiteral("Ahoi");
    // Puts two forms of the text clause into one prompt, the given text and the general
    // permission. setTextClause() has to remove both before it adds its own, or the count of 1
    // below would not be enough to rule out a contradiction.
    const QString both = kPb.generationPrompt(in) + QLatin1Char(' ') + PromptBuilder::kAllowTextSentence;
    for (const bool allow : {true, false}) {
        const QString once = PromptBuilder::setTextClause(both, allow);
        EXPECT_EQ(PromptBuilder::setTextClause(once, allow), once);
        EXPECT_EQ(once.count(allow ? PromptBuilder::kExplicitTextSentence : PromptBuilder::kNoTextSentence), 1);
        EXPECT_FALSE(once.contains(QStringLiteral("Ahoi")));
        EXPECT_FALSE(once.contains(PromptBuilder::kAllowTextSentence));
        EXPECT_EQ(PromptBuilder::promptAllowsText(once), allow);
    }
    const QString off = PromptBuilder::setTextClause(both, false);
    // Switching on and off again changes nothing else. The given text "Ahoi" does not come back,
    // since it is already gone from `off`.
    EXPECT_EQ(PromptBuilder::setTextClause(PromptBuilder::setTextClause(off, true), false), off);
    EXPECT_EQ(PromptBuilder::setTextClause(QString(), true), PromptBuilder::kExplicitTextSentence);
    // Runs of blanks and tabs shrink to one blank and blanks before a line break vanish, but the
    // break itself stays.
    EXPECT_EQ(PromptBuilder::setTextClause(QStringLiteral("A  \t b \nc"), false),
              QStringLiteral("A b\nc ") + PromptBuilder::kNoTextSentence);
}

TEST(PromptBuilder, PromptAllowsTextOnTheGivenOpeningAlone)
{
    // The opening words are enough, even without the colon and the quoted text behind them.
    EXPECT_TRUE(PromptBuilder::promptAllowsText(QStringLiteral("x Im Bild ist ausdrücklich der folgende Text")));
    EXPECT_FALSE(PromptBuilder::promptAllowsText(PromptBuilder::kNoTextSentence));
}

TEST(PromptBuilder, StyleReferenceClause)
{
    const QString base = QStringLiteral("Erster Absatz.\n\nZweiter Absatz.  ");
    const QString on = PromptBuilder::setStyleReferenceClause(base, true);
    // Only the end of the prompt is trimmed before the sentence is added; the paragraph break
    // stays.
    EXPECT_EQ(on, QStringLiteral("Erster Absatz.\n\nZweiter Absatz. ") + PromptBuilder::kStyleReferenceSentence);
    EXPECT_EQ(PromptBuilder::setStyleReferenceClause(on, true), on);
    EXPECT_EQ(PromptBuilder::setStyleReferenceClause(base, false), base);
    // Taking out a clause also folds the paragraph break into one blank, so on and off does not
    // give back `base`. With no clause to remove, as in the line above, the prompt is returned
    // untouched.
    EXPECT_EQ(PromptBuilder::setStyleReferenceClause(on, false), QStringLiteral("Erster Absatz. Zweiter Absatz."));
    EXPECT_TRUE(PromptBuilder::promptHasStyleReference(on));
}

TEST(PromptBuilder, AnatomyFixNumbersIssues)
{
    const QString out = PromptBuilder::anatomyFixPrompt(
        {{QStringLiteral("sechs Finger"), QStringLiteral("linke Hand")}, {QStringLiteral("drei Beine"), QString()}});
    EXPECT_TRUE(out.startsWith(QStringLiteral(
        "Korrigiere ausschließlich diese anatomischen Fehler: 1) sechs Finger (linke Hand); 2) drei Beine. Danach")));
}

TEST(PromptBuilder, SpecialPageKindByPosition)
{
    const QString pub = kPb.specialPagePrompt(SpecialPageKind::publisher, {}, ColorMode::color, {}, {});
    // The publisher page ignores text, heading and symbol, so the result must equal the one
    // without them.
    EXPECT_EQ(kPb.specialPagePrompt(SpecialPageKind::publisher, QStringLiteral("x"), ColorMode::color,
                                    QStringLiteral("h"), QStringLiteral("s")),
              pub);
    const QString author = kPb.specialPagePrompt(SpecialPageKind::author, QStringLiteral("Bio"), ColorMode::color, {}, {});
    EXPECT_TRUE(author.contains(QStringLiteral("Vorlage. Binde das beigefügte Autorenporträt")));
    const QString dedication =
        kPb.specialPagePrompt(SpecialPageKind::dedication, QStringLiteral("Für Oma"), ColorMode::color, {}, QStringLiteral(" ★ "));
    EXPECT_TRUE(dedication.contains(QStringLiteral(" Zusätzlich ist das Symbol „★\" dezent zu sehen.")));
    EXPECT_TRUE(dedication.endsWith(QStringLiteral(
        " Die Seite ist in kräftigen, harmonischen Farben. Halte einen Sicherheitsabstand von etwa 8–10 % zu allen "
        "Rändern, damit nichts abgeschnitten wird.")));
}

TEST(PromptBuilder, ModelSheetStatesTheGridNumbersInOrder)
{
    const QString sheet = kPb.turnaroundSheetPrompt(ColorMode::color, {}, QStringLiteral("Mia"), {});
    const qsizetype a = sheet.indexOf(QStringLiteral("Ordne genau 6 Ansichten"));
    const qsizetype b = sheet.indexOf(QStringLiteral("mit 3 Spalten und 2 Zeilen"));
    const qsizetype c = sheet.indexOf(QStringLiteral("Jede der 6 Ansichten"));
    // indexOf() gives -1 for a missing text. With a >= 0 and rising positions, b and c must have
    // been found as well.
    EXPECT_TRUE(a >= 0 && a < b && b < c);
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(sheet.contains(QString::number(i) + QStringLiteral(". "))) << i;
    EXPECT_FALSE(sheet.contains(QStringLiteral("7. ")));
    EXPECT_TRUE(sheet.endsWith(QStringLiteral(" Keine Beschriftungen, keine Zahlen, keine Pfeile, keinerlei Text im Bild.")));
    // The sheet mentions text only to forbid it, which must not be taken for a permission.
    EXPECT_FALSE(PromptBuilder::promptAllowsText(sheet));
}

// The model sheet asks for a grid that the sheet splitter must cut the same
// way: a 1536×1024 sheet drawn as that grid, one coloured figure per cell,
// comes back as six views in reading order, each holding its own figure.
TEST(PromptBuilder, ModelSheetGridMatchesTheSheetSplitter)
{
    // The loop below fills the grid by index, so columns times rows must give exactly the number
    // of views.
    ASSERT_EQ(PromptBuilder::kSheetColumns * PromptBuilder::kSheetRows, PromptBuilder::kSheetViews);
    QImage sheet(1536, 1024, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    const int cellW = sheet.width() / PromptBuilder::kSheetColumns;
    const int cellH = sheet.height() / PromptBuilder::kSheetRows;
    QList<QColor> colours;
    {
        // The block ends the painter before the image is saved.
        QPainter p(&sheet);
        for (int i = 0; i < PromptBuilder::kSheetViews; ++i) {
            // Steps of 50 give hues from 0 to 250. Any two figures are at least 50 apart, well
            // beyond the tolerance of 12, so swapped views are noticed.
            const QColor c = QColor::fromHsv(i * 50, 255, 200);
            colours << c;
            const int col = i % PromptBuilder::kSheetColumns;
            const int row = i / PromptBuilder::kSheetColumns;
            // Centres a figure of 120 × 300 in its cell. With cells of 512 × 512 this leaves 196
            // pixels of white on the left and right and 106 above and below.
            p.fillRect(col * cellW + cellW / 2 - 60, row * cellH + cellH / 2 - 150, 120, 300, c);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    sheet.save(&buffer, "PNG");

    const auto split = imagecodec::splitTurnaroundSheet(png);
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(split->views.size(), PromptBuilder::kSheetViews);
    for (int i = 0; i < PromptBuilder::kSheetViews; ++i) {
        const QImage view = QImage::fromData(split->views[i]);
        ASSERT_FALSE(view.isNull()) << i;
        const QColor centre = view.pixelColor(view.width() / 2, view.height() / 2);
        // JPEG views: compare with a tolerance.
        const int hueGap = std::abs(centre.hue() - colours[i].hue());
        // Hue is a circle: red drawn as 0 may come back as 359, a plain gap of 359 but a real one
        // of 1.
        EXPECT_LT(std::min(hueGap, 360 - hueGap), 12) << "view " << i;
        // Needed beside the hue: white has the hue -1, which is only 1 away from the red of the
        // first figure, so an empty view would pass the check above.
        EXPECT_GT(centre.saturation(), 150) << "view " << i;
    }
}
