/*
 * Checks how notes, grammar findings and misspelt words become marks on the page text. The first
 * two tests call pure functions that cut a text into segments and pick the notes to mark. The
 * third attaches a SceneTextMarks to a live document, edits it and reads the resulting formats
 * back from the block layouts. The last two use a fixture with a real German dictionary, where the
 * marks sit between a PageTextEdit and the spell checker, and drive the context menu by text
 * position. That fixture skips its tests when the dictionary cannot be used.
 */
#include "screens/scene_editor/scene_text_marks.h"

#include "services/spellcheck/spell_check_bridge.h"
#include "services/spellcheck/spell_check_service.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTest>
#include <memory>
#include <gtest/gtest.h>

namespace {

const QColor kRed = QColor::fromRgba(0xFFDC2626u);
const QColor kBlue = QColor::fromRgba(0xFF2563EBu);

// The id comes from the start offset, so start 17 gives "n17". Notes with the same start share an
// id, as the ones at 30 do below, so no check here may rely on unique ids.
SceneAnnotation openNote(qint64 start, const QString& quote, AnnotationStatus status = AnnotationStatus::open)
{
    SceneAnnotation a;
    a.id = QStringLiteral("n%1").arg(start);
    a.note = QStringLiteral("Bitte prüfen");
    a.quote = quote;
    a.start = start;
    a.status = status;
    return a;
}

/// The background-marked pieces of every paragraph, in whole-text offsets.
QList<TextMarkRange> backgrounds(QTextDocument& doc)
{
    QList<TextMarkRange> out;
    // Layout formats count from the start of their own block, so the block position is added to
    // each end. In the three-line text below the second block begins at 13, and a format at 4 with
    // length 5 becomes 17 to 22.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.format.background().style() != Qt::NoBrush)
                out.append({b.position() + r.start, b.position() + r.start + r.length});
    return out;
}

} // namespace

// Each case gives a text length, note ranges and grammar ranges, and the exact pieces expected.
// The pieces cover the text from 0 to its length without gaps. A range that is empty, reversed,
// negative or past the end is dropped whole rather than clipped: with length 10, {8, 11} leaves no
// mark on 8 to 10.
TEST(PageTextSegments, CutsAtEveryBoundaryAndMarksCoveredPieces)
{
    using S = PageTextSegment;
    struct Case {
        const char* name;
        int length;
        QList<TextMarkRange> notes;
        QList<GrammarMarkRange> grammar;
        QList<S> segments;
    };
    // Neighbouring pieces with equal marks are not merged. Notes {2, 6} and {4, 9} cut at 2, 4, 6
    // and 9, giving three marked pieces in a row instead of one from 2 to 9. Where grammar ranges
    // overlap, list order decides: on 2 to 6 red comes first and wins, while blue keeps 0 to 2 and
    // 6 to 8.
    const QList<Case> cases = {
        {"empty text", 0, {{0, 0}}, {}, {}},
        {"no ranges", 10, {}, {}, {{0, 10, false, {}}}},
        {"only invalid ranges", 10, {{-1, 3}, {8, 11}, {5, 5}}, {{4, 2, kRed}}, {{0, 10, false, {}}}},
        {"one note", 10, {{2, 5}}, {}, {{0, 2, false, {}}, {2, 5, true, {}}, {5, 10, false, {}}}},
        {"overlapping notes make their union", 12, {{2, 6}, {4, 9}}, {},
         {{0, 2, false, {}}, {2, 4, true, {}}, {4, 6, true, {}}, {6, 9, true, {}}, {9, 12, false, {}}}},
        {"grammar inside a note shows both", 10, {{0, 10}}, {{3, 6, kBlue}},
         {{0, 3, true, {}}, {3, 6, true, kBlue}, {6, 10, true, {}}}},
        {"the first grammar range in list order wins", 8, {}, {{2, 6, kRed}, {0, 8, kBlue}},
         {{0, 2, false, kBlue}, {2, 6, false, kRed}, {6, 8, false, kBlue}}},
        {"ranges at both ends", 6, {{0, 2}}, {{4, 6, kRed}}, {{0, 2, true, {}}, {2, 4, false, {}}, {4, 6, false, kRed}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageTextSegments(c.length, c.notes, c.grammar), c.segments) << c.name;
}

// A note is marked only if it is open, has a quote, and the text at its start equals that quote.
// "kleine Fuchs" is 12 characters long, so start 4 yields {4, 16}. The text has 35 characters, so
// "Mond." at 30 ends exactly at the limit and still counts, while the longer quote from 30 does
// not fit.
TEST(AnnotationMarkRanges, OnlyOpenNotesWhoseQuoteStandsAtItsStart)
{
    const QString text = QStringLiteral("Der kleine Fuchs entdeckt den Mond.");
    const QList<SceneAnnotation> notes = {
        openNote(4, "kleine Fuchs"),                          // anchored
        openNote(5, "kleine"),                                // moved
        openNote(30, "Mond.", AnnotationStatus::done),        // done: not marked
        openNote(30, "Mond. Und mehr"),                       // runs past the end
        openNote(-1, "Fuchs"),                                // no anchor
        openNote(0, ""),                                      // no quote
        openNote(30, "Mond."),                                // anchored at the very end
    };
    EXPECT_EQ(annotationMarkRanges(notes, text), (QList<TextMarkRange>{{4, 16}, {30, 35}}));
}

TEST(SceneTextMarks, DrawsNotesOnEveryEditAndDropsThemWhenTheQuoteMoves)
{
    TestTempDir temp;
    SpellCheckService spell(temp.filePath("none"));
    QTextDocument doc;
    // The layout of the page text field: a document reports edits only with one.
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    doc.setPlainText(QStringLiteral("Erste Zeile.\nPia sieht den Mond.\nEnde"));
    auto* marks = new SceneTextMarks(&doc, spell);
    // The first line takes 12 characters plus its break, so "Pia" starts at 13 and "sieht" at 17.
    // "Ende" starts at 33 and reaches the end of the text at 37.
    marks->setAnnotations({openNote(17, "sieht"), openNote(33, "Ende")});
    QCoreApplication::processEvents();
    EXPECT_EQ(backgrounds(doc), (QList<TextMarkRange>{{17, 22}, {33, 37}}));
    // The alpha 0x55 is 85 of 255, so the mark is about one third opaque and the text behind it
    // stays readable.
    EXPECT_EQ(annotationMarkColor(), QColor::fromRgba(0x55B388FFu));

    // Typing in the first line moves both quotes: neither is marked any more.
    QTextCursor c(&doc);
    c.setPosition(0);
    // The notes keep their stored starts and are not shifted along with the text. After the insert
    // "sieht" stands at 18, so the five characters from 17 are " sieh" and no longer match the
    // quote.
    c.insertText("X");
    QCoreApplication::processEvents();
    EXPECT_TRUE(marks->annotationRanges().isEmpty());
    EXPECT_TRUE(backgrounds(doc).isEmpty());
    // Undoing brings them back.
    doc.undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(backgrounds(doc), (QList<TextMarkRange>{{17, 22}, {33, 37}}));

    // The grammar source is asked with the current text on every edit.
    QStringList asked;
    // No events are processed between the following calls and their checks, so the source has to
    // be asked within setGrammarSource itself and again within the edit. The final "!" makes the
    // text end in "Ende!", so the source returns nothing and the old range must go.
    marks->setGrammarSource([&asked](const QString& text) {
        asked << text;
        return text.endsWith("Ende") ? QList<GrammarMarkRange>{{0, 5, kRed}} : QList<GrammarMarkRange>{};
    });
    EXPECT_EQ(marks->grammarRanges(), (QList<GrammarMarkRange>{{0, 5, kRed}}));
    c.movePosition(QTextCursor::End);
    c.insertText("!");
    EXPECT_TRUE(marks->grammarRanges().isEmpty());
    EXPECT_EQ(asked.last(), doc.toPlainText());
    // The grammar source holds a reference to the local list, so the marks are deleted while that
    // list, the document and the spell service still exist.
    delete marks;
}

// A field holding one misspelt word ("entdekt" at 10..17), marked by the
// German dictionary; skipped where that dictionary is not installed.
class PageTextEditSpelling : public ::testing::Test {
protected:
    void SetUp() override
    {
        spell.setLanguage(QStringLiteral("de-DE"));
        // Loading finishes through a future, so the wait keeps processing events for up to 20
        // seconds. Readiness is asked only afterwards, because before that a missing dictionary
        // could not be told from one still loading.
        ASSERT_TRUE(QTest::qWaitFor([&] { return spell.whenLoaded().isFinished(); }, 20000));
        if (!spell.isReady())
            GTEST_SKIP() << "hunspell-de-de is not installed";
        field.resize(400, 200);
        field.setPlainText(QStringLiteral("Der Fuchs entdekt die Laterne."));
        marks = std::make_unique<SceneTextMarks>(field.document(), spell);
        field.setMarks(marks.get());
    }
    // The field lets go of the marks before they are destroyed. This also runs after a skipped
    // SetUp, when no marks were ever made.
    void TearDown() override { field.setMarks(nullptr); }

    QPoint pointAt(int position) const
    {
        // Turns a text offset into a point in viewport coordinates, the middle of the caret there.
        // Offset 12 lies inside "entdekt" and offset 5 inside "Fuchs".
        QTextCursor c(field.document());
        c.setPosition(position);
        return field.cursorRect(c).center();
    }

    SpellCheckService spell;
    PageTextEdit field;
    // Declared last so that it is destroyed first: it works on the field's document and refers to
    // the spell service.
    std::unique_ptr<SceneTextMarks> marks;
};

TEST_F(PageTextEditSpelling, AMisspeltWordOffersReplacementsFirstAndAChoiceCanBeUndone)
{
    std::unique_ptr<QMenu> menu(field.spellContextMenu(pointAt(12)));
    const QList<QAction*> actions = menu->actions();
    QStringList offered;
    // Replacements stand before the first separator. Since nothing precedes them, an index in this
    // list is also the index in the menu's actions, which the trigger below relies on.
    for (QAction* a : actions) {
        if (a->isSeparator())
            break;
        offered << a->text();
    }
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_LE(offered.size(), kMaxSpellSuggestions);
    ASSERT_TRUE(offered.contains(QStringLiteral("entdeckt"))) << offered.join(u',').toStdString();
    // The standard entries (undo, copy, paste …) follow the replacements.
    EXPECT_GT(actions.size(), offered.size() + 3);

    actions.at(offered.indexOf(QStringLiteral("entdeckt")))->trigger();
    EXPECT_EQ(field.toPlainText(), QStringLiteral("Der Fuchs entdeckt die Laterne."));
    field.document()->undo();
    EXPECT_EQ(field.toPlainText(), QStringLiteral("Der Fuchs entdekt die Laterne."));

    // A correct word, and a read-only field, offer only the standard entries.
    const std::unique_ptr<QMenu> plain(field.spellContextMenu(pointAt(5)));
    field.setReadOnly(true);
    const std::unique_ptr<QMenu> locked(field.spellContextMenu(pointAt(12)));
    for (QMenu* m : {plain.get(), locked.get()})
        for (QAction* a : m->actions())
            EXPECT_NE(a->text(), QStringLiteral("entdeckt"));
}

TEST_F(PageTextEditSpelling, TheContextMenuPopsUpWithoutWaitingAndGoesOnceHidden)
{
    field.show();
    const QPoint at = pointAt(12);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field.viewport()->mapToGlobal(at));
    // The event is delivered synchronously. A menu run in its own event loop would block here
    // until closed, so finding it visible right afterwards proves that it only popped up.
    QApplication::sendEvent(field.viewport(), &event);
    QPointer<QMenu> menu = field.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr) << "the menu is up once the event returned";
    EXPECT_TRUE(menu->isVisible());
    QAction* word = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("entdeckt"))
            word = a;
    ASSERT_NE(word, nullptr);
    // The word is triggered after the menu has been hidden, as happens with a real click. Its
    // action must therefore outlive the hide, which is why the deletion has to be deferred.
    menu->hide();
    word->trigger();
    EXPECT_EQ(field.toPlainText(), QStringLiteral("Der Fuchs entdeckt die Laterne."));
    // Deferred deletions normally wait for an event loop, and none is running in the test body, so
    // they are delivered by hand. The QPointer then turns null by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull()) << "a hidden menu is deleted";
}
