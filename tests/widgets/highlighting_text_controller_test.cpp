/*
 * Checks how prompt text is split into coloured runs, first on plain strings and then live in a
 * text field. runsOf turns the runs of highlightedTextSpan into short strings, so the table tests
 * compare text and colour together. The same rules then run over prompts from PromptBuilder, which
 * ties the wording of the builders to the wording the rules look for. The last test reads the
 * colours back from the blocks of a QPlainTextEdit after its text has changed.
 */
#include "services/prompts/prompt_builder.h"
#include "widgets/highlighting_text_controller.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace {

ColorScheme testScheme() { return ColorScheme::fromSeed(qRgb(0x6A, 0x4C, 0x93), false); }

/// The runs as "text|kind" with kind plain, error, tertiary or label.
QStringList runsOf(const QString& text)
{
    const ColorScheme s = testScheme();
    QStringList out;
    for (const HighlightRun& r : highlightedTextSpan(text, promptHighlightRules(), s).children) {
        // The kind is read back from the colour alone, so the test scheme has to give error,
        // secondary and primary three different colours. A run with no style, or with some other
        // colour, counts as plain. The kind called tertiary stands for the scheme's secondary
        // colour.
        QString kind = QStringLiteral("plain");
        if (r.style && r.style->color == s.error)
            kind = QStringLiteral("error");
        else if (r.style && r.style->color == s.secondary)
            kind = QStringLiteral("tertiary");
        else if (r.style && r.style->color == s.primary)
            kind = QStringLiteral("label");
        out << r.text + QLatin1Char('|') + kind;
    }
    return out;
}

} // namespace

TEST(HighlightedTextSpan, Cases)
{
    struct Case {
        QString text;
        QStringList runs;
    };
    // NICHT matches as a whole word in capitals: NICHTS and nicht stay plain. A Behalte mark ends
    // at the first bei and does not cross a full stop; a line break may lie inside it, but not
    // directly after Behalte. A label includes its colon, and in GRÖßE: it begins only at the Ö.
    const QList<Case> cases{
        {"ohne Treffer", {"ohne Treffer|plain"}},
        {"das ist NICHT NICHTS nicht", {"das ist |plain", "NICHT|error", " NICHTS nicht|plain"}},
        {"Behalte das Licht bei.", {"Behalte das Licht bei|tertiary", ".|plain"}},
        {"Behalte das. Licht bei", {"Behalte das. Licht bei|plain"}},
        {"Behalte hier bei und dort bei.", {"Behalte hier bei|tertiary", " und dort bei.|plain"}},
        {"Behalte das\nLicht bei", {"Behalte das\nLicht bei|tertiary"}},
        {"Behalte\ndas bei", {"Behalte\ndas bei|plain"}},
        {"NICHT: so", {"NICHT|error", ": so|plain"}},
        {"Stil: unverändert", {"Stil:|label", " |plain", "unverändert|tertiary"}},
        {"Stil:NICHT", {"Stil:|label", "NICHT|error"}},
        {"Gegenstände: x", {"Gegenstände:|label", " x|plain"}},
        {"Tageszeit/Licht: x", {"Tageszeit/Licht:|label", " x|plain"}},
        {"große Umgebung: x", {"große |plain", "Umgebung:|label", " x|plain"}},
        {"GRÖßE: x", {"GR|plain", "ÖßE:|label", " x|plain"}},
        {"Kinderbuch-Illustration: Keine Texte oder Buchstaben im Bild.",
         {"Kinderbuch-Illustration:|label", " |plain", "Keine Texte oder Buchstaben im Bild|tertiary", ".|plain"}},
        {"Mäuse ausschließlich", {"Mäuse |plain", "ausschließlich|tertiary"}},
    };
    // Whole lists are compared, so lost text or a wrong split fails just as a wrong colour does.
    for (const Case& c : cases)
        EXPECT_EQ(runsOf(c.text), c.runs) << c.text.toStdString();
}

TEST(HighlightedTextSpan, EmptyTextAndBaseMerge)
{
    const HighlightTextStyle base{QColor(Qt::black), 400};
    const HighlightedText empty = highlightedTextSpan(QString(), promptHighlightRules(), testScheme(), base);
    EXPECT_TRUE(empty.children.isEmpty());
    EXPECT_EQ(empty.style, base);
    const HighlightedText t = highlightedTextSpan(QStringLiteral("a NICHT"), promptHighlightRules(), testScheme(), base);
    ASSERT_EQ(t.children.size(), 2);
    // The base style sits on the outer span, and an unmarked run carries none of its own. The
    // marked run has weight 700 in place of the base's 400.
    EXPECT_FALSE(t.children.at(0).style);
    EXPECT_EQ(t.children.at(1).style->weight, 700);
    // The run before it is "a ", two characters long, so the mark starts at 2.
    EXPECT_EQ(t.children.at(1).start, 2);
}

TEST(HighlightedTextSpan, NoTextSentenceOfEveryBuilderIsMarked)
{
    const PromptBuilder pb;
    const QStringList prompts{
        pb.generationPrompt({}),
        pb.characterPrompt(ColorMode::color, {}, QStringLiteral("Mia"), {}, false),
        pb.entityPrompt(ColorMode::color, false, {}, true, QStringLiteral("der Ort"), QStringLiteral("Wald"), {}, {}, false),
        pb.styleReferencePrompt(ColorMode::color, {}),
        pb.panoramaWrapPrompt({}),
        pb.coverPrompt({}),
        pb.backCoverPrompt({}),
    };
    for (const QString& prompt : prompts) {
        // The position found here ties the mark to this very sentence. The text compared below has
        // no full stop, because the mark ends before it.
        const qsizetype at = prompt.indexOf(PromptBuilder::kNoTextSentence);
        ASSERT_GE(at, 0) << prompt.toStdString();
        bool marked = false;
        for (const HighlightRun& r : highlightedTextSpan(prompt, promptHighlightRules(), testScheme()).children)
            marked |= r.style && r.start == at && r.text == QStringLiteral("Keine Texte oder Buchstaben im Bild");
        EXPECT_TRUE(marked) << prompt.toStdString();
    }
}

TEST(SpacedPromptSections, Cases)
{
    struct Case {
        QString in, out;
    };
    // A label moves to a new paragraph only after a sentence end, which here is a full stop, an
    // exclamation mark or an ellipsis; after a comma it stays in the line. Three spaces and four
    // line breaks both shrink to one blank line, while spaces at the very end are kept.
    const QList<Case> cases{
        {"", ""},
        {"Satz.   Stil: x", "Satz.\n\nStil: x"},
        {"Stil: x, Orte: y", "Stil: x, Orte: y"},
        {"Und dann\u2026 Orte: y", "Und dann\u2026\n\nOrte: y"},
        {"Satz!\n\n\n\nOrte: y  ", "Satz!\n\nOrte: y  "},
        {"Figuren: Mia. Orte: Wald. Stil: bunt.", "Figuren: Mia.\n\nOrte: Wald.\n\nStil: bunt."},
        {"ohne Label", "ohne Label"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spacedPromptSections(c.in), c.out) << c.in.toStdString();
}

TEST(PromptHighlighter, MarksTheFieldOnEveryEdit)
{
    QPlainTextEdit edit;
    const ColorScheme scheme = testScheme();
    new PromptHighlighter(edit.document(), scheme);
    edit.setPlainText(QStringLiteral("Stil: bunt"));
    QCoreApplication::processEvents();
    // Reads the formats laid over a block's layout, which are separate from the character formats
    // in the document. The block is looked up on each call, since setPlainText replaces the
    // blocks.
    auto formatsOf = [&](int block) { return edit.document()->findBlockByNumber(block).layout()->formats(); };
    ASSERT_FALSE(formatsOf(0).isEmpty());
    EXPECT_EQ(formatsOf(0).first().format.foreground().color(), scheme.primary);

    // A mark that spans two lines appears once its end is typed.
    edit.setPlainText(QStringLiteral("Behalte den\nHimmel"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(formatsOf(1).isEmpty());
    // setPlainText leaves the cursor at the start, so it has to move before text can be added at
    // the end.
    edit.moveCursor(QTextCursor::End);
    // Only the second block is edited, yet the first must gain its colour too; colouring just the
    // changed block would leave it plain.
    edit.insertPlainText(QStringLiteral(" bei"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(formatsOf(0).isEmpty());
    EXPECT_EQ(formatsOf(0).first().format.foreground().color(), scheme.secondary);
    ASSERT_FALSE(formatsOf(1).isEmpty());
    // Formats count from the start of their own block, so the part of the mark on this line is ten
    // characters long.
    EXPECT_EQ(formatsOf(1).first().length, QStringLiteral("Himmel bei").size());

    edit.resize(520, 160);
    edit.setPlainText(PromptBuilder().generationPrompt(
        {QStringLiteral("der Drache"), QStringLiteral("Mia, 6 Jahre"), ColorMode::color, false, {},
         QStringLiteral("Mia am Meer"), std::nullopt, {}, QStringLiteral("Strand"), QStringLiteral("Aquarell"), {},
         false, {}}));
    QCoreApplication::processEvents();
    const QString shot = qEnvironmentVariable("BILVARO_SCREENSHOT_DIR");
    if (!shot.isEmpty())
        edit.grab().save(shot + QStringLiteral("/prompt_highlighter.png"));
}
