/*
 * Tests the style reference widgets of the subject manager, from their text and width helpers up
 * to whole flows against a real book with a fake image generator. The plain tests call free
 * functions and small widgets directly. The fixture tests open a book, hang widgets on a shown
 * window, start an action and then call settleAll() before reading the result, because the widgets
 * catch up with the book through queued work. Dialogs are replaced by a scripted object that reads
 * from and writes to the fixture, so a test can queue picked files beforehand and check questions
 * and error titles afterwards.
 */
#include "screens/subject_manager/elsewhere_reference.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "screens/subject_manager/reference_gallery.h"
#include "screens/subject_manager/style_ref_recompute.h"
#include "screens/subject_manager/style_reference_tile.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/openai/image_describer.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_image_generator.h"
#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace stylerecompute;

// Pins the elapsed time and the estimate of the remaining time, both in seconds. With a total of 0
// the estimate is left out. Minutes don't roll over into hours: 3725 s is 62 * 60 + 5, so 62:05.
// Before the first picture is done, 90 s each are assumed, so 3 pictures give 4:30. After that the
// measured average counts: 120 s for 1 of 3 leaves 2 * 120 s, so 4:00.
TEST(StyleRecomputeTexts, TimeText)
{
    const struct {
        qint64 elapsed;
        int total;
        int done;
        const char* text;
    } cases[] = {
        {75, 0, 0, "Bisher 1:15"},
        {3725, 0, 0, "Bisher 62:05"},
        {0, 3, 0, "Bisher 0:00 · noch etwa 4:30"},
        {120, 3, 1, "Bisher 2:00 · noch etwa 4:00"},
        {100, 3, 3, "Bisher 1:40 · noch etwa 0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeText(c.elapsed, c.total, c.done), QString::fromUtf8(c.text)) << c.elapsed;
}

TEST(StyleRecomputeTexts, NamesPointsAndResults)
{
    ImageSet set{};
    // Two spaces rather than no characters: the name has to be trimmed before it is tested for
    // being blank.
    set.name = QStringLiteral("  ");
    set.styleLabel = QStringLiteral("Kreide");
    set.stylePrompt = QStringLiteral("weiche Kreide");
    EXPECT_EQ(displayName(set), QStringLiteral("Kreide")) << "a blank name takes the style label";
    EXPECT_EQ(styleText(set), QStringLiteral("Kreide"));
    // The style label wins as long as it has text; the prompt is only the fallback.
    set.styleLabel.clear();
    EXPECT_EQ(styleText(set), QStringLiteral("weiche Kreide"));

    // The first argument is the number of templates and decides between the singular sentence and
    // the plural one with the number in it. The resolution changes the third point, where high
    // adds the enlargement for print.
    const QStringList one = confirmPoints(1, QStringLiteral("Kreide"), ImageResolution::high);
    ASSERT_EQ(one.size(), 6);
    EXPECT_EQ(one[0], QStringLiteral("Vorlage ist die Stil-Referenz des Standard-Sets (1 Bild)."));
    EXPECT_TRUE(one[1].contains(QStringLiteral("im Stil „Kreide“ gezeichnet")));
    EXPECT_EQ(one[2], QStringLiteral("Qualität: Druckqualität, anschließend für den Druck vergrößert."));
    const QStringList three = confirmPoints(3, QStringLiteral("Kreide"), ImageResolution::standard);
    EXPECT_EQ(three[0], QStringLiteral("Vorlage sind die 3 Stil-Referenzen des Standard-Sets."));
    EXPECT_EQ(three[2], QStringLiteral("Qualität: Standard."));

    // Three wordings depend on the count: none, exactly one without a number, and several with the
    // number in front. The none case leaves out the style name.
    EXPECT_EQ(resultMessage(0, QStringLiteral("Kreide")), QStringLiteral("Keine Stil-Referenz berechnet."));
    EXPECT_EQ(resultMessage(1, QStringLiteral("Kreide")), QStringLiteral("Stil-Referenz für „Kreide“ neu berechnet."));
    EXPECT_EQ(resultMessage(2, QStringLiteral("Kreide")),
              QStringLiteral("2 Stil-Referenzen für „Kreide“ neu berechnet."));
}

TEST(StaggeredStyleRefs, WidthsAndTheRestLabel)
{
    // The first square takes 34 and each further one adds 22, since the squares overlap: 34 + 4 *
    // 22 = 122 for five. Zero squares must give 0, which the formula alone would not.
    EXPECT_EQ(StaggeredStyleRefs::squaresWidth(0), 0);
    EXPECT_EQ(StaggeredStyleRefs::squaresWidth(1), 34);
    EXPECT_EQ(StaggeredStyleRefs::squaresWidth(5), 122);
    // At most five squares are drawn and the rest becomes a label, so seven entries give five
    // squares and "+2". Entries without a value still count as squares.
    std::vector<std::optional<QString>> seven(7, std::nullopt);
    StaggeredStyleRefs many(seven, 0);
    EXPECT_EQ(many.shownCount(), 5);
    EXPECT_EQ(many.moreText(), QStringLiteral("+2"));
    StaggeredStyleRefs single({std::nullopt}, 0);
    EXPECT_EQ(single.shownCount(), 1);
    EXPECT_TRUE(single.moreText().isEmpty());
    // Without a rest label the widget is exactly as wide as its squares, here the 34 of a single
    // one.
    EXPECT_EQ(single.sizeHint().width(), 34);
}

/// Answers every description at once.
class StyleTestDescriber : public ImageDescriber {
public:
    QFuture<QString> describeImage(const QByteArray&, const QString&, BookLanguage, DescribeMode) const override
    {
        return QtFuture::makeReadyFuture(QStringLiteral("Ein Hase im Wald"));
    }
};

/// A book with the character Mia, a fake image service and a shown window.
class SubjectStyleTest;

/// Picks the test's files, says yes to every question and keeps the titles
/// of the questions and of the failed jobs.
class ScriptedStyleDialogs : public SubjectViewDialogs {
public:
    // Keeps only a reference to the fixture, so the dialogs must not be used after the test object
    // is gone.
    explicit ScriptedStyleDialogs(SubjectStyleTest& test) : m_test(test) {}
    QStringList pickImageFiles(QWidget*, const QString&) override;
    QFuture<bool> confirm(QWidget*, LayoutPrefs*, const QString& message, const QString& title,
                          const ConfirmOptions&) override;
    void showImageError(QWidget*, std::exception_ptr, const QString& title) override;

private:
    SubjectStyleTest& m_test;
};

class SubjectStyleTest : public BookEditorFixture {
    // The recorded lists are protected members, and the scripted dialogs are not derived from this
    // class, so they need the friendship to reach them.
    friend class ScriptedStyleDialogs;

protected:
    void SetUp() override
    {
        bookId = createBook();
        mia = repo.insertCharacter(bookId, CharacterDraft{"Mia", "ein Mädchen", false});
        // The fakes are put in place before open(), so the book does not start without them.
        imageGenerator = &images;
        promptBuilder = &prompts;
        open(bookId);
        window = new QWidget;
        window->resize(700, 600);
        window->show();
    }
    void TearDown() override
    {
        // Deleting the window also deletes the widgets the tests created with it as parent, which
        // is why they never delete their tiles or galleries. The events left over are then
        // processed while the fixture's members still exist.
        delete window;
        QCoreApplication::processEvents();
    }
    // Each call builds a new context with its own dialogs object, but all of them share the
    // fixture's book, prefs and describer through plain pointers. Call it after open(), since
    // book.get() is read here.
    SubjectViewContext context()
    {
        SubjectViewContext c;
        c.book = book.get();
        c.prefs = &prefs;
        c.hooks.describer = &describer;
        c.hooks.dialogs = std::make_shared<ScriptedStyleDialogs>(*this);
        return c;
    }
    // Writes a 16 x 16 picture into the temporary folder and returns its path. The file is closed
    // when f goes out of scope, so the content is complete once the caller has the path. Different
    // colours give files with different content.
    QString pngFile(const QString& name, QColor colour = Qt::red)
    {
        const QString p = temp.filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(FakeImageGenerator::png(16, 16, colour));
        return p;
    }
    void settleAll()
    {
        // One pass is not enough, because handling an event can start book work and finished work
        // can queue new events. Eight alternating rounds let such chains run out; the number is a
        // fixed bound, not a check that everything is idle.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            drain();
        }
    }
    QString snackText()
    {
        const SnackBarView* found = nullptr;
        // Keeps the last bar found, so with several bars under the window the later child wins.
        // Without any bar the text is a null string, which fails a comparison with an expected
        // message.
        for (const SnackBarView* v : window->findChildren<SnackBarView*>())
            found = v;
        return found ? found->message() : QString();
    }
    /// A variant set made active (after the standard set was settled).
    ImageSet activeVariant(const QString& name, const QString& label)
    {
        await(book->sets().ensureStandardSet());
        // The optional is dereferenced below without a check, so this helper is only for cases
        // where creating the set succeeds. The returned set is the state at creation, before the
        // switch.
        const std::optional<ImageSet> set =
            await(book->sets().createImageSet(ColorMode::color, name, label, QStringLiteral("Wasserfarben"))).result();
        await(book->sets().switchImageSet(set->id));
        drain();
        return *set;
    }
    QString standardId() { return *await(book->sets().ensureStandardSet()).result(); }

    FakeImageGenerator images;
    PromptBuilder prompts;
    StyleTestDescriber describer;
    LayoutPrefs prefs;
    QString bookId;
    Character mia;
    QWidget* window = nullptr;
    QStringList pickedFiles;
    QStringList questions;
    QStringList errors;
};

// The bodies stand below the fixture because they use its members, and at the class above it is
// only declared.
QStringList ScriptedStyleDialogs::pickImageFiles(QWidget*, const QString&) { return m_test.pickedFiles; }

QFuture<bool> ScriptedStyleDialogs::confirm(QWidget*, LayoutPrefs*, const QString& message, const QString& title,
                                            const ConfirmOptions&)
{
    // Title and message share one entry, split by a bar, so a test can match the full title by
    // including the bar in the expected prefix.
    m_test.questions << title + QStringLiteral("|") + message;
    return QtFuture::makeReadyFuture(true);
}

void ScriptedStyleDialogs::showImageError(QWidget*, std::exception_ptr, const QString& title)
{
    // Only the title is kept; the exception itself is not looked at.
    m_test.errors << title;
}

TEST_F(SubjectStyleTest, TheTileFollowsTheLockAndTheSwitchedOffState)
{
    // Must be filled before pick(), which gets its paths from the scripted dialog.
    pickedFiles = {pngFile("a.png", Qt::red), pngFile("b.png", Qt::green), pngFile("c.png", Qt::blue)};
    auto* tile = new StyleReferenceTile(context(), window);
    tile->show();
    EXPECT_EQ(tile->hintLabel()->text(),
              QStringLiteral("Noch keine – das erste erzeugte Bild wird automatisch zur Referenz."));
    EXPECT_EQ(tile->recomputeButton(), nullptr) << "no variant set active";
    await(tile->pick());
    settleAll();
    const QStringList names = book->references().styleReferenceFileNames();
    ASSERT_EQ(names.size(), 3) << "three chosen files, three references";
    ASSERT_EQ(tile->thumbs().size(), 3);
    EXPECT_EQ(tile->hintLabel()->text(), QStringLiteral("Alle neuen Bilder übernehmen diesen Zeichenstil."));

    // The thumbnails are in the order of the file names, so the second eye button must switch off
    // names[1].
    tile->thumbs()[1]->eyeButton()->click();
    settleAll();
    EXPECT_FALSE(book->references().isStyleReferenceEnabled(names[1]));
    // Fetched anew after settling instead of reusing an earlier pointer, since a change in the
    // book may rebuild the thumbnails.
    StyleRefThumb* off = tile->thumbs()[1];
    ASSERT_NE(off->disabledBadge(), nullptr);
    EXPECT_EQ(off->disabledBadge()->text(), QStringLiteral("⊘ Deaktiviert"));
    EXPECT_DOUBLE_EQ(off->face()->opacity(), 0.4);
    EXPECT_EQ(tile->thumbs()[0]->disabledBadge(), nullptr);
    EXPECT_EQ(tile->thumbs()[0]->menuValues(),
              (QStringList{QStringLiteral("copy"), QStringLiteral("ablage"), QStringLiteral("delete")}));

    activeVariant(QStringLiteral("Kreide"), QStringLiteral("kreide"));
    settleAll();
    ASSERT_NE(tile->recomputeButton(), nullptr);
    EXPECT_TRUE(tile->recomputeButton()->isEnabled());
    // The checks under the lock read thumbs()[0], so the variant set needs at least one reference,
    // whether or not it already has some.
    if (book->references().styleReferenceFileNames().isEmpty())
        await(book->references().addStyleReferenceFromBytes(FakeImageGenerator::png(12, 12)));
    settleAll();

    // The lock acts in two ways: the tile's buttons stay but are disabled, while a thumbnail loses
    // its eye button altogether and keeps only copying in its menu.
    lock();
    settleAll();
    EXPECT_FALSE(tile->generateButton()->isEnabled());
    EXPECT_FALSE(tile->pickButton()->isEnabled());
    EXPECT_FALSE(tile->trayButton()->isEnabled());
    EXPECT_FALSE(tile->pasteButton()->isEnabled());
    EXPECT_FALSE(tile->recomputeButton()->isEnabled());
    ASSERT_FALSE(tile->thumbs().isEmpty());
    EXPECT_EQ(tile->thumbs()[0]->eyeButton(), nullptr);
    EXPECT_EQ(tile->thumbs()[0]->menuValues(), QStringList{QStringLiteral("copy")});
}

TEST_F(SubjectStyleTest, FoldedTheCardShowsTheStaggeredPreview)
{
    // Stored before the tile is built, so it starts folded; false stands for folded here.
    prefs.setFlag(QString::fromLatin1(StyleReferenceTile::kCollapseKey), false);
    auto* tile = new StyleReferenceTile(context(), window);
    tile->show();
    EXPECT_FALSE(tile->card()->isExpanded());
    EXPECT_EQ(tile->card()->summary(),
              QStringLiteral("Noch keine – das erste erzeugte Bild wird automatisch zur Referenz."));
    // Seven pictures of different widths, 8 to 14 pixels, so no two have the same bytes. Seven is
    // two more than the preview shows.
    for (int i = 0; i < 7; ++i)
        await(book->references().addStyleReferenceFromBytes(FakeImageGenerator::png(8 + i, 8)));
    settleAll();
    ASSERT_NE(tile->staggered(), nullptr);
    EXPECT_TRUE(tile->card()->summary().isEmpty());
    EXPECT_EQ(tile->staggered()->shownCount(), 5);
    EXPECT_EQ(tile->staggered()->moreText(), QStringLiteral("+2"));
    EXPECT_TRUE(tile->staggered()->isVisibleTo(tile));
}

TEST_F(SubjectStyleTest, RecomputeAsksShowsProgressAndReports)
{
    // Added before the variant becomes active, so it belongs to the standard set and is the one
    // template the question mentions.
    await(book->references().addStyleReferenceFromBytes(FakeImageGenerator::png(12, 12)));
    activeVariant(QStringLiteral(""), QStringLiteral("Kreide"));
    ManualTimerSource timers;
    QStringList asked;
    QStringList progressTitles;
    StyleRefRecomputeRun run;
    run.timers = &timers;
    // Stands in for showing the question; returning true lets the run go on. The callbacks hold
    // references to locals of this test, so the run has to finish inside this body.
    run.ask = [&](StyleRefConfirmDialog& d) {
        asked << d.title() << d.points().first();
        return true;
    };
    run.onProgress = [&](StyleRefProgressDialog& d) {
        progressTitles << d.titleText();
        // Advances the manual clock by 75,000 ms without waiting, which the dialog must show as
        // 1:15. Only the start of that text is compared later, leaving the estimate open.
        timers.advance(75'000);
        progressTitles << d.timeText();
        EXPECT_FALSE(d.close()) << "the window's close leaves the run alone";
    };
    auto* tile = new StyleReferenceTile(context(), window);
    tile->setRecomputeRun(run);
    tile->show();
    ASSERT_NE(tile->recomputeButton(), nullptr);
    await(tile->recomputeForSet());
    settleAll();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Stil-Referenz für „Kreide“ neu berechnen?"),
                                  QStringLiteral("Vorlage ist die Stil-Referenz des Standard-Sets (1 Bild).")}))
        << "a set without a name is called by its style label";
    // One title and one time text mean that onProgress was called exactly once.
    ASSERT_EQ(progressTitles.size(), 2);
    EXPECT_EQ(progressTitles[0], QStringLiteral("Stil-Referenz für „Kreide“ wird neu berechnet"));
    EXPECT_TRUE(progressTitles[1].startsWith(QStringLiteral("Bisher 1:15"))) << progressTitles[1].toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Stil-Referenz für „Kreide“ neu berechnet."));
    // Accepts both a deleted dialog and one that still exists but is hidden, so the test does not
    // depend on when it is destroyed.
    EXPECT_TRUE(window->findChildren<StyleRefProgressDialog*>().isEmpty() ||
                !window->findChildren<StyleRefProgressDialog*>().first()->isVisible())
        << "the progress closes with the run";

    // A failed picture shows the image error dialog instead of the count.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("kaputt")));
    // The same tile and run are used again, so this also shows that a finished run does not block
    // the next one.
    await(tile->recomputeForSet());
    settleAll();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Stil-Referenz konnte nicht berechnet werden")});
}

TEST_F(SubjectStyleTest, AReferenceOfAnotherSetIsOfferedAndAdopted)
{
    const ImageSet aquarell = activeVariant(QStringLiteral("Aquarell"), QStringLiteral("aquarell"));
    // The picture goes into the set that is active now, Aquarell. Switching back to the standard
    // set afterwards is what makes it a reference from elsewhere.
    await(book->references().addReferenceFromBytes(QStringLiteral("character"), mia.id, FakeImageGenerator::png(10, 10)));
    await(book->sets().switchImageSet(standardId()));
    settleAll();

    auto* gallery = new ReferenceGallery(context(), QStringLiteral("character"), mia.id, window);
    gallery->show();
    settleAll();
    ElsewhereReference* elsewhere = gallery->elsewhere();
    ASSERT_NE(elsewhere, nullptr) << "no picture in the standard set";
    ASSERT_TRUE(elsewhere->offered().has_value());
    EXPECT_EQ(elsewhere->setLine()->text(), QStringLiteral("Nur im Set „Aquarell“"));
    ASSERT_NE(elsewhere->adoptButton(), nullptr);
    EXPECT_EQ(elsewhere->restyleButton(), nullptr) << "no redraw into the standard set";
    EXPECT_DOUBLE_EQ(elsewhere->picture()->opacity(), 0.45);

    await(elsewhere->adopt());
    settleAll();
    // The offer disappears once the active set has a picture of its own, so the earlier pointer is
    // not used from here on.
    EXPECT_EQ(gallery->elsewhere(), nullptr);
    ASSERT_EQ(gallery->thumbs().size(), 1) << "the adopted copy is a normal thumbnail now";

    // With a variant set active the redraw is offered under that set's name.
    const ImageSet kreide = activeVariant(QStringLiteral("Kreide"), QStringLiteral("kreide"));
    settleAll();
    // Kreide has no picture of Mia yet, so the offer is back, this time with a redraw since the
    // target is not the standard set.
    ASSERT_NE(gallery->elsewhere(), nullptr);
    ASSERT_NE(gallery->elsewhere()->restyleButton(), nullptr);
    EXPECT_EQ(gallery->elsewhere()->restyleButton()->text(), QStringLiteral("🖌  Im Stil „Kreide“ neu zeichnen"));
    Q_UNUSED(aquarell);
    Q_UNUSED(kreide);
    lock();
    settleAll();
    ASSERT_NE(gallery->elsewhere(), nullptr);
    EXPECT_EQ(gallery->elsewhere()->restyleButton(), nullptr) << "a locked book offers no redraw";
    EXPECT_FALSE(gallery->elsewhere()->adoptButton()->isEnabled());
    EXPECT_FALSE(gallery->addTile()->isEnabled());
}

TEST_F(SubjectStyleTest, AFailedRedrawShowsTheImageErrorDialog)
{
    activeVariant(QStringLiteral("Aquarell"), QStringLiteral("aquarell"));
    await(book->references().addReferenceFromBytes(QStringLiteral("character"), mia.id, FakeImageGenerator::png(10, 10)));
    // The second variant leaves Mia's picture behind in Aquarell, so the view has something to
    // offer and a style to redraw it in.
    activeVariant(QStringLiteral("Kreide"), QStringLiteral("kreide"));
    settleAll();
    auto* view = new ElsewhereReference(context(), QStringLiteral("character"), mia.id, QStringLiteral("Noch keine Bilder"),
                                        window);
    view->show();
    settleAll();
    ASSERT_NE(view->restyleButton(), nullptr);
    // Scripted right before the redraw, so that the redraw is the request that meets the failure.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("kaputt")));
    await(view->restyle());
    settleAll();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Im Stil „Kreide“ neu zeichnen?|")));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Referenzbild konnte nicht neu gezeichnet werden")});
    // The busy state has to end after a failure too, otherwise the view would stay stuck.
    EXPECT_FALSE(view->isBusy());
}

TEST_F(SubjectStyleTest, StyleTabShot)
{
    // Lives until the end of the test, so the tile is built, drawn and checked under the same
    // theme.
    uicheck::ThemeScope look;
    activeVariant(QStringLiteral("Kreide"), QStringLiteral("kreide"));
    for (int i = 0; i < 3; ++i)
        await(book->references().addStyleReferenceFromBytes(FakeImageGenerator::png(40, 40, QColor::fromHsv(i * 90, 200, 220))));
    settleAll();
    auto* tile = new StyleReferenceTile(context(), window);
    tile->resize(560, 320);
    tile->show();
    settleAll();
    // Switches off one of the three references so that the picture shows both the normal and the
    // disabled look.
    book->references().toggleStyleReferenceEnabled(book->references().styleReferenceFileNames().first());
    settleAll();
    saveWidgetShot(*tile, "subject_manager_style_tile");
    uicheck::expectUiClean(*tile, "subject_manager_style_tile");
}
