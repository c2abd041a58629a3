/*
 * Runs the complete project settings screen over a book from BookEditorFixture. openWith() stores
 * a prepared book and opens it, makeScreen() builds the form with RecordingWrites in place of the
 * book's own writes, and a test then clicks or types and reads values(), the cards or the recorded
 * calls. extraDeps must be filled before makeScreen(). Some tests build their own deps, to let
 * writes reach the repository or to record author calls. Saves finish through futures, so tests
 * turn the event loop, with a limit on the rounds, before they check.
 */
#include "screens/book_properties/project_settings_screen.h"
#include "fake_book_properties_host.h"
#include "screens/author_manager/author_manager_screen.h"
#include "screens/publisher_programme/publisher_page_preview.h"
#include "screens/publisher_programme/publisher_programme_screen.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pdf_preview/print_margin_guide.h"
#include "widgets/modal_screen.h"
#include "widgets/text_fields.h"

#include "screens/book_properties/print_format_checks.h"
#include "widgets/book_info_dialog.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/author_list_provider.h"
#include "providers/cloud_provider.h"
#include "services/settings/layout_prefs.h"
#include "support/loopback_http.h"
#include "widgets/resizable_views.h"
#include "support/look_check.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Records the writes of the form instead of the book's own.
struct RecordingDetailsHolder {
    // One entry for each updateDetails() call, in order, so the size tells how many writes a save
    // made.
    std::vector<BookDetailsUpdate> updates;
    std::vector<QString> voices;

    // A future that has already finished without an error, so the form carries on as after a
    // successful write.
    QFuture<void> done()
    {
        QPromise<void> p;
        p.start();
        p.finish();
        return p.future();
    }
};

/// Records the save's details write in `holder`, and the voice write when
/// `recordVoice` says so; the author writes go to `authorCalls` when given.
/// Everything else is the book's own write.
class RecordingWrites : public BookOwnWrites {
public:
    // Keeps a reference to the holder and a bare pointer to the call list, so both must outlive
    // the form that is given this object in its deps.
    RecordingWrites(BookEditorProvider& book, RecordingDetailsHolder& holder, bool recordVoice,
                    std::vector<QString>* authorCalls = nullptr)
        : BookOwnWrites(book), m_holder(holder), m_recordVoice(recordVoice), m_authorCalls(authorCalls)
    {
    }
    // Never reaches the book: after a save through this class the stored project still has its old
    // values, and tests look at the recorded update instead.
    QFuture<void> updateDetails(const BookDetailsUpdate& u) override
    {
        m_holder.updates.push_back(u);
        return m_holder.done();
    }
    QFuture<void> setTtsVoice(const QString& v) override
    {
        // With recording off, the voice still goes to the book.
        if (!m_recordVoice)
            return BookOwnWrites::setTtsVoice(v);
        m_holder.voices.push_back(v);
        return m_holder.done();
    }
    QFuture<void> assignManagedAuthor(const Author& a) override
    {
        if (!m_authorCalls)
            return BookOwnWrites::assignManagedAuthor(a);
        // Assigning and clearing go into the same list, which is what lets a test check their
        // order.
        m_authorCalls->push_back(u"assign "_s + a.firstName);
        return m_holder.done();
    }
    QFuture<void> clearAuthorLink() override
    {
        if (!m_authorCalls)
            return BookOwnWrites::clearAuthorLink();
        m_authorCalls->push_back(u"clear"_s);
        return m_holder.done();
    }

private:
    RecordingDetailsHolder& m_holder;
    bool m_recordVoice;
    std::vector<QString>* m_authorCalls;
};

} // namespace

// Holds what the form points to (prefs, cloud, the record of writes), so these live longer than
// the screens the tests create as locals.
class ProjectSettingsScreenTest : public BookEditorFixture {
protected:
    // timers belongs to the base fixture and is therefore built before prefs takes it.
    ProjectSettingsScreenTest() : prefs(timers) {}

    // Makes a book, lets the test change the stored project and only then opens it, so the form
    // starts from the changed values.
    void openWith(std::function<void(Project&)> change = {})
    {
        const QString id = createBook();
        Project p = repo.loadProject(id).value();
        // Longer than the 80 characters a card summary holds, and easy to recognise in full after
        // a save.
        p.plot = QString(200, QLatin1Char('p'));
        // Without a change the function is empty, and calling an empty std::function would throw.
        if (change)
            change(p);
        // Has to come before open(), or the open book would not carry the change.
        repo.updateProject(p);
        open(id);
    }

    // Builds the form with details and voice writes recorded. The screen is really shown, because
    // tests ask isVisible(), which is false for children of a hidden window.
    std::unique_ptr<ProjectSettingsScreen> makeScreen()
    {
        ProjectSettingsDeps deps;
        deps.book = book.get();
        deps.cloud = &cloud;
        deps.prefs = &prefs;
        deps.writes = std::make_shared<RecordingWrites>(*book, holder, true);
        // Runs last, so a test can replace what was set above as well as add to it.
        if (extraDeps)
            extraDeps(deps);
        auto screen = std::make_unique<ProjectSettingsScreen>(deps);
        screen->resize(800, 1400);
        screen->show();
        QCoreApplication::processEvents();
        return screen;
    }

    // Finds a child by object name at any depth and gives null if there is none. Starting from a
    // part of the form keeps equal names apart, such as the plus button of the cover stepper and
    // that of the inner pages.
    template <class W>
    static W* named(QWidget* root, const QString& name)
    {
        return root->findChild<W*>(name);
    }

    // Writes a picture only when the variable names a directory; ordinary runs leave the disk
    // alone.
    void shoot(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("BILVARO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w->grab().save(dir + u"/"_s + name + u".png"_s);
    }

    LayoutPrefs prefs;
    CloudProvider cloud;
    RecordingDetailsHolder holder;
    /// Fills further hooks into the deps before `makeScreen` makes the form.
    std::function<void(ProjectSettingsDeps&)> extraDeps;
};

// Typing X and deleting it again must switch Save off, so the form has to compare its values with
// the project and not merely remember that something was typed.
TEST_F(ProjectSettingsScreenTest, SaveEnablesWithAChangeAndDisablesWhenTypedAway)
{
    uicheck::ThemeScope theme;
    openWith();
    auto screen = makeScreen();
    // Tall enough to get a long stretch of the form into the picture and the look check.
    screen->resize(800, 3000);
    QCoreApplication::processEvents();
    shoot(screen.get(), u"book_properties_wide"_s);
    uicheck::expectUiClean(*screen, "book_properties");
    EXPECT_TRUE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    // The title is taken as the first line edit among the children, here and in other tests; a
    // field placed before it would be picked up instead.
    auto* title = screen->findChildren<QLineEdit*>().value(0);
    ASSERT_TRUE(title);
    title->setFocus();
    // Puts the cursor at the end with nothing selected. If the title were selected, X would
    // replace it and Backspace could not bring it back.
    title->end(false);
    QTest::keyClick(title, Qt::Key_X);
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    QTest::keyClick(title, Qt::Key_Backspace);
    EXPECT_FALSE(screen->saveButton()->isEnabled());
}

// A save is one details update for all fields plus a separate call for the voice, and the screen
// closes afterwards.
TEST_F(ProjectSettingsScreenTest, SaveWritesOneUpdateThenTheVoice)
{
    openWith([](Project& p) { p.ttsVoice = u"nova"_s; });
    auto screen = makeScreen();
    auto* title = screen->findChildren<QLineEdit*>().value(0);
    // setText() does not emit textEdited(), key clicks do, so the new title arrives the way a user
    // types it.
    title->setText(QString());
    QTest::keyClicks(title, u"  Neuer Titel "_s);
    bool closed = false;
    QObject::connect(screen.get(), &ProjectSettingsScreen::closed, [&] { closed = true; });
    screen->saveButton()->click();
    // The writes continue through the event loop. The limit makes a form that never closes fail
    // the check at the end instead of hanging the run.
    for (int i = 0; i < 20 && !closed; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(holder.updates.size(), 1u);
    const BookDetailsUpdate& u = holder.updates.front();
    EXPECT_EQ(u.title, u"Neuer Titel"_s);
    EXPECT_EQ(u.plot, QString(200, QLatin1Char('p')));
    // Untouched fields travel too: this is the format the new book came with, and the full plot
    // above was not edited either.
    EXPECT_EQ(u.pageFormat, u"a5Landscape"_s);
    EXPECT_EQ(u.lineHeight, 1.5);
    EXPECT_EQ(u.listedInPublisher, false);
    EXPECT_TRUE(u.maxPages.present());
    // The voice was not changed in the form, yet it is written, exactly once.
    EXPECT_EQ(holder.voices, std::vector<QString>{u"nova"_s});
    EXPECT_TRUE(closed);
}

// Cards are looked up by their heading. summary() gives its text for an open card (Buch) as well
// as for a folded one (Plot).
TEST_F(ProjectSettingsScreenTest, SummariesOfTheCards)
{
    openWith([](Project& p) {
        p.subtitle = u"Ein Abenteuer"_s;
        p.author = u"Mia Muster"_s;
        p.maxPages = 24;
    });
    auto screen = makeScreen();
    EXPECT_EQ(screen->card(u"Buch"_s)->summary(), u"Buch · Ein Abenteuer · von Mia Muster"_s);
    // The 200 letters from openWith() are cut to 79 and an ellipsis.
    EXPECT_EQ(screen->card(u"Plot"_s)->summary(), QString(79, QLatin1Char('p')) + u"…"_s);
    EXPECT_EQ(screen->card(u"Geschichte"_s)->summary(), QString());
    EXPECT_EQ(screen->card(u"Umfang"_s)->summary(), u"24 Maximale Seitenzahl"_s);
    EXPECT_EQ(screen->card(u"PDF & Druck"_s)->summary(), u"A5 Querformat · 21 × 14,8 cm"_s);
    EXPECT_TRUE(screen->card(u"Buch"_s)->isExpanded());
    EXPECT_FALSE(screen->card(u"Plot"_s)->isExpanded());
}

// Read-only must hold at three levels: no Save button, disabled sections, and a save() that writes
// nothing.
TEST_F(ProjectSettingsScreenTest, LockedBookIsReadOnly)
{
    openWith([](Project& p) { p.locked = true; });
    auto screen = makeScreen();
    screen->resize(800, 1000);
    QCoreApplication::processEvents();
    shoot(screen.get(), u"book_properties_readonly"_s);
    EXPECT_TRUE(screen->isReadOnly());
    EXPECT_FALSE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->sections()->isEnabled());
    CollapsibleCard* plot = screen->card(u"Plot"_s);
    // Qt passes no mouse clicks to disabled widgets, so a click on the card's heading must leave
    // it folded.
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_FALSE(plot->isExpanded());
    // Called directly, past the hidden button, to show that save() itself refuses.
    screen->save();
    EXPECT_TRUE(holder.updates.empty());
}

// The book is not locked here; the role of the signed-in user alone makes the form read-only.
TEST_F(ProjectSettingsScreenTest, LektoratSessionIsReadOnly)
{
    openWith();
    UserProfile profile;
    profile.role = UserRole::lektorat;
    // Signed in before makeScreen(), so the role is known when the form is built.
    cloud.setSignedIn(AuthUser{u"u1"_s, u"a@b.de"_s}, profile);
    auto screen = makeScreen();
    EXPECT_TRUE(screen->isReadOnly());
    EXPECT_FALSE(screen->saveButton()->isVisible());
}

TEST_F(ProjectSettingsScreenTest, PresetsButtonFollowsTheFormatAndFillsTheLimits)
{
    openWith();
    auto screen = makeScreen();
    auto* presets = named<QPushButton>(screen.get(), u"bookPropsApplyPresets"_s);
    ASSERT_TRUE(presets);
    EXPECT_FALSE(presets->isEnabled()); // the new book is "Frei / Eigenes"
    QComboBox* format = nullptr;
    // Found by one of its entries; the loop goes through the combo boxes of the whole form.
    for (QComboBox* box : screen->findChildren<QComboBox*>())
        if (box->findText(u"Bilderbuch · 3–6 Jahre"_s) >= 0)
            format = box;
    ASSERT_TRUE(format);
    format->setCurrentIndex(format->findText(u"Bilderbuch · 3–6 Jahre"_s));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // test sends it by hand.
    emit format->activated(format->currentIndex());
    EXPECT_TRUE(presets->isEnabled());
    presets->click();
    // Choosing the format only enables the button; the limits and the picture shape are filled by
    // the click.
    EXPECT_EQ(screen->values().maxPages, QString::number(*maxPages(BookFormat::bilderbuch)));
    EXPECT_EQ(screen->values().imageAspect, *imageAspect(BookFormat::bilderbuch));
    EXPECT_TRUE(screen->saveButton()->isEnabled());
}

// A landscape picture on portrait A5 brings up both the offer and the mismatch warning.
TEST_F(ProjectSettingsScreenTest, LuluLineOffersTheFirstLandscapeFormat)
{
    openWith([](Project& p) {
        p.imageAspect = u"landscape"_s;
        p.pageFormat = u"a5"_s;
    });
    auto screen = makeScreen();
    auto* take = named<QPushButton>(screen.get(), u"bookPropsTakePageFormat"_s);
    ASSERT_TRUE(take);
    EXPECT_TRUE(take->isVisible());
    EXPECT_TRUE(named<QWidget>(screen.get(), u"bookPropsMismatch"_s)->isVisible());
    take->click();
    // The click changes the page format in the form at once, which makes the offer disappear and
    // turns the line into the confirmation.
    EXPECT_EQ(screen->values().pageFormat, PdfFormat::luluLandscape9x7);
    EXPECT_FALSE(take->isVisible());
    EXPECT_TRUE(named<QLabel>(screen.get(), u"bookPropsLuluLine"_s)->text().contains(u"druckfertig für Lulu"_s));
}

// Starts at the edges: a line height beyond the slider, an inner margin of 0 and a cover margin
// one step below 50.
TEST_F(ProjectSettingsScreenTest, SliderAndStepperBounds)
{
    openWith([](Project& p) {
        p.lineHeight = 2.5;
        p.bleedMarginActive = true;
        p.bleedMarginMm = 0;
        p.coverBleedMarginMm = 49.5;
    });
    auto screen = makeScreen();
    screen->card(u"Buchschrift"_s)->toggle();
    QCoreApplication::processEvents();
    auto* slider = named<QSlider>(screen.get(), u"bookPropsLineHeight"_s);
    ASSERT_TRUE(slider);
    // The slider counts in tenths, so its end of 2.2 is 22. The stored 2.5 stays in the values
    // until the slider is moved; otherwise merely opening the form would change the book.
    EXPECT_EQ(slider->value(), 22);
    EXPECT_DOUBLE_EQ(screen->values().lineHeight, 2.5);
    // 12 tenths, so the value becomes 1.2.
    slider->setValue(12);
    EXPECT_DOUBLE_EQ(screen->values().lineHeight, 1.2);

    QWidget* inner = named<QWidget>(screen.get(), u"bookPropsBleedInterior"_s);
    QWidget* cover = named<QWidget>(screen.get(), u"bookPropsBleedCover"_s);
    ASSERT_TRUE(inner && cover);
    EXPECT_FALSE(named<QToolButton>(inner, u"minus"_s)->isEnabled());
    named<QToolButton>(cover, u"plus"_s)->click();
    EXPECT_DOUBLE_EQ(screen->values().coverBleedMm, 50);
    EXPECT_FALSE(named<QToolButton>(cover, u"plus"_s)->isEnabled());
    // The width and height fields belong to the custom page format, which this book doesn't use.
    EXPECT_FALSE(named<QWidget>(screen.get(), u"bookPropsCustomSize"_s)->isVisible());
}

// A stored ISBN with a wrong check digit shows its error as soon as the form opens and blocks the
// lookup. The title of 150 letters is there for the narrow picture.
TEST_F(ProjectSettingsScreenTest, IsbnErrorAndNarrowTitle)
{
    openWith([](Project& p) {
        p.title = QString(150, QLatin1Char('T'));
        p.isbn = u"978-3-16-148410-1"_s;
    });
    auto screen = makeScreen();
    auto* error = named<QLabel>(screen.get(), u"bookPropsIsbnError"_s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), u"Ungültige ISBN (Ziffern und Prüfziffer prüfen)."_s);
    EXPECT_FALSE(named<QToolButton>(screen.get(), u"bookPropsIsbnLookup"_s)->isEnabled());
    screen->resize(500, 1400);
    QCoreApplication::processEvents();
    shoot(screen.get(), u"book_properties_narrow"_s);
    EXPECT_FALSE(screen->findChildren<QLabel*>().isEmpty());
}

// Choosing a managed author is written immediately, unlike the other fields, which wait for the
// save.
TEST_F(ProjectSettingsScreenTest, ManagedAuthorActsAtOnce)
{
    openWith();
    AuthorListProvider authors(repo);
    AuthorFields fields;
    fields.firstName = u"Mia"_s;
    fields.name = u"Muster"_s;
    await(authors.create(fields));
    // The new entry reaches the list with a delay. Each round moves the test timers by 1000 and
    // turns the event loop, up to 200 times, until it is there.
    for (int i = 0; i < 200 && authors.entries().empty(); ++i) {
        timers.advance(1000);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(authors.entries().size(), 1u);

    std::vector<QString> calls;
    ProjectSettingsDeps deps;
    deps.book = book.get();
    deps.prefs = &prefs;
    deps.authors = &authors;
    // Passing the call list switches author recording on; the voice is not recorded, as nothing is
    // saved here.
    deps.writes = std::make_shared<RecordingWrites>(*book, holder, false, &calls);
    ProjectSettingsScreen screen(deps);
    screen.show();
    auto* box = screen.findChild<QComboBox*>(u"bookPropsManagedAuthor"_s);
    ASSERT_TRUE(box);
    // The entry for no author comes first, followed by the one created above.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), u"— keiner —"_s);
    EXPECT_EQ(box->itemText(1), u"Mia Muster"_s);
    box->setCurrentIndex(1);
    // Sent by hand for the same reason as with the book format: a change of index from code is no
    // choice by the user.
    emit box->activated(1);
    box->setCurrentIndex(0);
    emit box->activated(0);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<QString>{u"assign Mia"_s, u"clear"_s}));
    EXPECT_TRUE(holder.updates.empty()); // nothing waits for "Speichern"
    // The recorded calls never reach the book, so the author text of the form stays empty.
    EXPECT_EQ(screen.values().author, QString());
}

// Leaves deps.writes unset, so the save goes through the open book into the repository instead of
// into the record.
TEST_F(ProjectSettingsScreenTest, SaveThroughTheOpenBookStoresTheValuesAndTheVoice)
{
    openWith();
    ProjectSettingsDeps deps;
    deps.book = book.get();
    deps.prefs = &prefs;
    ProjectSettingsScreen screen(deps);
    screen.show();
    auto* title = screen.findChildren<QLineEdit*>().value(0);
    title->setText(QString());
    QTest::keyClicks(title, u"Gespeichert"_s);
    bool closed = false;
    QObject::connect(&screen, &ProjectSettingsScreen::closed, [&] { closed = true; });
    screen.save();
    // Real storage needs more turns than the recorded writes, so drain() runs in each round and
    // the limit is higher.
    for (int i = 0; i < 500 && !closed; ++i) {
        QCoreApplication::processEvents();
        drain();
    }
    ASSERT_TRUE(closed);
    // Read back from the repository, not from the open book, to show that the values were really
    // stored.
    const Project stored = repo.loadProject(book->project().id).value();
    EXPECT_EQ(stored.title, u"Gespeichert"_s);
    EXPECT_EQ(stored.plot, QString(200, QLatin1Char('p')));
    // No voice was picked; the save stores the start value of the form.
    EXPECT_EQ(stored.ttsVoice, std::optional<QString>(u"fable"_s));
}

// The page and the pictures are both square, so the single warning expected below can only come
// from the cover.
TEST_F(ProjectSettingsScreenTest, PrintChecksAreTheSharedViewsAndReadTheCoverOnce)
{
    openWith([](Project& p) {
        p.pageFormat = u"square"_s;
        p.imageAspect = u"square"_s;
        p.coverImageFile = u"cover.png"_s;
    });
    const std::optional<QString> coverPath = book->fileForName(u"cover.png"_s);
    ASSERT_TRUE(coverPath);
    // The folder may not exist yet, and saving the image would fail without it. The cover has to
    // be on disk before makeScreen(), because the form reads it when it is built.
    QDir().mkpath(QFileInfo(*coverPath).path());
    ASSERT_TRUE(QImage(300, 200, QImage::Format_RGB32).save(*coverPath)); // landscape on a square page
    auto screen = makeScreen();
    // One set of hints per section, each the shared view: no copy of the form's own.
    EXPECT_EQ(screen->findChildren<PrintFormatChecks*>().size(), 2);
    EXPECT_EQ(screen->findChildren<QLabel*>(u"bookPropsLuluLine"_s).size(), 1);
    EXPECT_EQ(screen->findChildren<QLabel*>(u"bookPropsEpubliLine"_s).size(), 1);
    auto* pdfChecks = named<PrintFormatChecks>(screen.get(), u"printChecksPdf"_s);
    ASSERT_TRUE(pdfChecks);
    ASSERT_EQ(pdfChecks->warnings().size(), 1);
    // 300 × 200 is a ratio of 1.5, above the 1.08 that still counts as square.
    EXPECT_TRUE(pdfChecks->warnings().front().startsWith(u"Das Titelbild ist quer"_s));
    EXPECT_EQ(pdfChecks->epubliLine()->text(),
              u"epubli bietet dieses Format nicht an. Nächstgelegenes epubli-Format: Quadrat (20,5 × 20,5 cm)."_s);
    // A new cover while the form is open changes nothing: it was read once.
    ASSERT_TRUE(QImage(200, 300, QImage::Format_RGB32).save(*coverPath));
    auto* title = screen->findChildren<QLineEdit*>().value(0);
    // Typing makes the form take in new values. Had it read the file again, the 200 × 300 cover
    // would now be called portrait.
    QTest::keyClicks(title, u"x"_s);
    EXPECT_TRUE(pdfChecks->warnings().front().startsWith(u"Das Titelbild ist quer"_s));
}

// The window title keeps the ISBN as typed, leading space included, while the request carries only
// the digits.
TEST_F(ProjectSettingsScreenTest, TheInfoButtonShowsTheRecordOfTheDirectoryForTheIsbnAsTyped)
{
    LoopbackHttpServer directory;
    directory.answerAll(200, R"({"items":[{"volumeInfo":{"title":"Rasko und die Ente","authors":["Mia Muster"]}}]})");
    // Both directories are deployment addresses; here they point at the loopback server.
    qputenv("BILVARO_GOOGLE_BOOKS_URL", directory.baseUrl().toString().toUtf8());
    qputenv("BILVARO_OPEN_LIBRARY_URL", directory.baseUrl().toString().toUtf8());
    openWith([](Project& p) { p.isbn = u" 978-3-16-148410-0"_s; });
    auto screen = makeScreen();
    auto* lookup = named<QToolButton>(screen.get(), u"bookPropsIsbnLookup"_s);
    ASSERT_TRUE(lookup);
    ASSERT_TRUE(lookup->isEnabled());
    lookup->click();
    // Guarded, because the dialog may be deleted while events are processed; the loop and the
    // check after it would otherwise use a dangling pointer.
    QPointer<BookInfoDialog> dialog = screen->findChild<BookInfoDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"Buchinfos ·  978-3-16-148410-0"_s);
    for (int i = 0; i < 2000 && dialog && !dialog->isFinished(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Removed before the following checks, since a failing ASSERT returns at once and would leave
    // these addresses set for later tests.
    qunsetenv("BILVARO_GOOGLE_BOOKS_URL");
    qunsetenv("BILVARO_OPEN_LIBRARY_URL");
    ASSERT_TRUE(dialog && dialog->isFinished());
    // One request although both directories point here: the first had a record, so the second is
    // not asked.
    ASSERT_EQ(directory.requests().size(), 1);
    EXPECT_EQ(directory.requests().front().path, "/books/v1/volumes?q=isbn:9783161484100");
    auto* title = dialog->findChild<QLabel*>(u"bookInfoRecordTitle"_s);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), u"Rasko und die Ente"_s);
    dialog->close();
    // Delivers a pending deleteLater() now, while the local server still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The two publishing buttons open their real screens as modal layers over the form.
TEST_F(ProjectSettingsScreenTest, PublishingButtonsOpenTheAuthorManagerAndTheProgramme)
{
    struct Case {
        const char* format;
        qint64 width, height;
        // Page width divided by height, as the programme should receive it: 210 / 297 for A4, and
        // 300 / 150 = 2 for the custom size.
        double aspect;
    };
    for (const Case& c : {Case{"a4", 0, 0, 210.0 / 297.0}, Case{"custom", 300, 150, 2.0}}) {
        SCOPED_TRACE(c.format);
        // From the second round on, the book of the round before is still open and has to be
        // closed first.
        if (book)
            await(book->dispose());
        openWith([&](Project& p) {
            p.pageFormat = QString::fromLatin1(c.format);
            if (c.width > 0) {
                p.customWidthMm = c.width;
                p.customHeightMm = c.height;
            }
        });
        AuthorListProvider authors(repo);
        std::vector<double> aspects;
        // Captures authors and aspects of this round by reference, so it must not be used after
        // the round; the reset at the end of the loop sees to that.
        extraDeps = [&](ProjectSettingsDeps& deps) {
            auto host = std::make_shared<FakeBookPropertiesHost>();
            deps.host = host;
            host->authorManager = [&](QWidget* where) {
                AuthorManagerDeps manager;
                manager.edit.authors = &authors;
                manager.edit.prefs = &prefs;
                showAuthorManager(where, manager, &prefs);
            };
            host->publisherProgramme = [&](QWidget* where, double aspect) {
                aspects.push_back(aspect);
                PublisherProgrammeArgs args;
                args.pageAspect = aspect;
                showPublisherProgramme(where, {}, args);
            };
        };
        auto screen = makeScreen();

        // Each check runs once the modal is open (the click returns with it
        // open) and then closes it.
        auto whileOpen = [&](std::function<void()> check) {
            // Shared, because whileOpen() has long returned when the timer fires and sets it. If
            // the check never ran, the flag stays false and the test fails.
            auto ran = std::make_shared<bool>(false);
            QTimer::singleShot(0, screen.get(), [&screen, ran, check] {
                *ran = true;
                check();
                for (ModalScreen* modal : screen->findChildren<ModalScreen*>())
                    modal->finish();
            });
            return ran;
        };

        auto* manage = named<QPushButton>(screen.get(), u"bookPropsManageAuthors"_s);
        ASSERT_TRUE(manage);
        EXPECT_EQ(manage->text(), u"Autoren verwalten"_s);
        bool managerShown = false;
        auto ranManager = whileOpen([&] {
            auto* manager = screen->findChild<AuthorManagerScreen*>();
            // It is not enough that the screen exists; it must also sit in a modal layer.
            managerShown = manager && ModalScreen::of(manager);
        });
        manage->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(*ranManager);
        EXPECT_TRUE(managerShown);

        // The programme card starts folded; its body is made when it opens.
        CollapsibleCard* programmeCard = screen->card(u"Verlagsprogramm"_s);
        ASSERT_TRUE(programmeCard);
        if (!programmeCard->isExpanded())
            programmeCard->toggle();
        auto* programmeButton = named<QPushButton>(screen.get(), u"bookPropsPublisherManage"_s);
        ASSERT_TRUE(programmeButton);
        std::optional<QSizeF> page;
        // Starts as true, so a check that returns early because no programme was found fails below
        // instead of passing.
        bool withSwitchOrPicture = true;
        auto ranProgramme = whileOpen([&] {
            auto* programme = screen->findChild<PublisherProgrammeScreen*>();
            if (!programme || !ModalScreen::of(programme))
                return;
            withSwitchOrPicture = programme->showSwitch() || programme->pictureSection();
            page = programme->preview()->layoutFor(QSizeF(600, 800)).page;
        });
        programmeButton->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(*ranProgramme);
        ASSERT_EQ(aspects.size(), 1u);
        // The host gets the ratio of the page chosen in the form, custom measurements included.
        EXPECT_NEAR(aspects[0], c.aspect, 1e-9);
        ASSERT_TRUE(page);
        // Opened from the properties: no switch, no picture part, the A4 page width.
        EXPECT_FALSE(withSwitchOrPicture);
        EXPECT_DOUBLE_EQ(page->width(), 595);
        // The preview keeps the width and takes its height from the ratio: 297.5 for the 2:1 page,
        // about 841.5 for A4.
        EXPECT_NEAR(page->height(), 595 / c.aspect, 1e-6);
        // The form goes first, together with its pending deletions, because its host still refers
        // to authors, which is disposed of next.
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        authors.dispose();
        extraDeps = {};
    }
}

TEST_F(ProjectSettingsScreenTest, TheSourceStoryPrintsAndTheBleedMarginIsExplained)
{
    openWith([](Project& p) { p.sourceStory = QStringLiteral("Es war einmal ein Fuchs."); });
    auto screen = makeScreen();
    screen->card(u"Geschichte"_s)->toggle();
    screen->card(u"PDF & Druck"_s)->toggle();
    QCoreApplication::processEvents();
    auto* print = named<QPushButton>(screen.get(), QStringLiteral("bookPropsPrintSourceStory"));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->text(), QStringLiteral("📄 Als PDF drucken"));
    EXPECT_TRUE(print->isEnabled());

    // The form's own print: the story's PDF preview, with the text as typed
    // (the click returns with the preview open).
    QString shownTitle;
    // Queued before the click and run by the next turn of the event loop. If no preview came up,
    // the title stays empty and the check below fails.
    QTimer::singleShot(0, [&shownTitle] {
        // Looks through all widgets of the application, so the test doesn't depend on where the
        // preview is attached.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* preview = qobject_cast<PdfPreviewScreen*>(w)) {
                shownTitle = preview->params().title.value_or(QString());
                ModalScreen::of(preview)->finish();
            }
    });
    print->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTitle, QStringLiteral("Geschichte"));

    // The help beside "Beschnittrand" opens the print-margin guide.
    QCheckBox* bleed = nullptr;
    for (QCheckBox* box : screen->findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("Beschnittrand"))
            bleed = box;
    ASSERT_NE(bleed, nullptr);
    // Searched from the parent of the checkbox, which ties the help button to this very row.
    auto* help = named<QToolButton>(bleed->parentWidget(), QStringLiteral("printMarginHelp"));
    ASSERT_NE(help, nullptr);
    bool guide = false;
    QTimer::singleShot(0, [&guide] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* screen = qobject_cast<PrintMarginGuideScreen*>(w)) {
                guide = true;
                ModalScreen::of(screen)->finish();
            }
    });
    help->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(guide);
    shoot(bleed->parentWidget(), QStringLiteral("book_properties_bleed_help"));

    // An empty story has nothing to print.
    auto* story = screen->findChild<FormattableMemoField*>();
    ASSERT_NE(story, nullptr);
    // Spaces alone count as empty, and the button follows the edit at once, without a save.
    story->editor()->document()->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(print->isEnabled());
}
