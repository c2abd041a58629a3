/*
 * Exercises the epubli side of the print order screen: how a title becomes a file name, how the
 * bleeds follow the binding, what the order sheet says, and how an export writes, reuses or
 * discards its two PDFs. The fixture opens the real screen on a small book and replaces the
 * desktop with a recorder, so folder questions, opened addresses and copied texts end up in lists.
 * An export runs through drive(), which keeps the event loop going while dialogs armed beforehand
 * with answer() click themselves away. The results are then read back from the written files, the
 * stored preference, the log and the state.
 */
#include "screens/pod_order/pod_order_epubli_body.h"
#include "screens/pod_order/pod_order_files_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/json.h"
#include "widgets/widget_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A run of forbidden characters and whitespace collapses to a single blank and the ends are
// trimmed, so the colon and the blank in "Buch: Teil" leave one blank, and "1/2" becomes "1 2". A
// title with nothing left over, or an empty one, falls back to "Buch", so the file name has a base
// in either case.
TEST(EpubliFileBase, ForbiddenCharactersAndBlanksBecomeOneBlank)
{
    const struct {
        QString title;
        QString base;
    } cases[] = {
        {u"Mein Buch: Teil 1/2"_s, u"Mein Buch Teil 1 2"_s},
        {u"  Der   kleine\tFuchs  "_s, u"Der kleine Fuchs"_s},
        {u"a\\b*c?d\"e<f>g|h"_s, u"a b c d e f g h"_s},
        {u":/\\*?"_s, u"Buch"_s},
        {QString(), u"Buch"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PodOrderEpubli::epubliFileBase(c.title), c.base) << c.title.toStdString();
}

/// The print order screen with epubli active on a 40-page square book
/// (200 × 200 mm), its folder chooser, opener and clipboard recorded.
class PodEpubliTest : public PodFilesFixture {
protected:
    /// Notes the folder starts, opened addresses and copied texts; answers the test folder.
    class RecordingDesktop : public PodDesktop {
    public:
        // Keeps a reference to the fixture instead of lists of its own, so a test reads what was
        // recorded without reaching into the screen's desktop.
        explicit RecordingDesktop(PodEpubliTest& test) : m_test(test) {}
        // Answers at once, without a dialog. The start folder is kept because it shows which
        // folder the export remembered from the run before.
        std::optional<QString> chooseFolder(QWidget*, const QString&, const QString& start) override
        {
            m_test.folderStarts << start;
            return m_test.folder.path();
        }
        // Reports success without starting a browser, so the caller goes on as if the page had
        // opened.
        bool openUrl(const QUrl& url) override
        {
            m_test.opened << url;
            return true;
        }
        void copyText(const QString& text) override { m_test.copied << text; }

    private:
        PodEpubliTest& m_test;
    };

    // Call it first in a test: it builds the book, picks the service and opens the screen, in that
    // order. The ASSERTs in here end this helper but not the calling test, as usual with
    // GoogleTest.
    void epubliBook()
    {
        makeBook(40, u"square"_s);
        usePrintService(PodProviderKind::epubli);
        // Has to be set before openFilesScreen(), which hands the pointer to the screen; with a
        // null pointer the system's own desktop would be used.
        desktop = std::make_shared<RecordingDesktop>(*this);
        openFilesScreen();
        ASSERT_EQ(state().geometry().pageMm().width, 200.0);
        ASSERT_EQ(state().geometry().pageCount(), 40);
        // Both bleeds start at 3 mm, the guideline for a paperback. The page sizes, the spine
        // width and the guideline checks in the tests below all build on these values.
        state().update([this] {
            state().binding = BookBinding::paperback;
            state().color = PrintColor::color;
            state().epubliPaper = EpubliPaper::white140;
            state().epubli().epubliInteriorBleedCtrl = u"3"_s;
            state().epubli().epubliCoverBleedCtrl = u"3"_s;
        });
    }

    // The base is the title that setupBook() gives the book, followed by a blank, an en dash and
    // the German name of the part. A plain hyphen here would miss the file.
    QString interiorPath() const { return QDir(folder.path()).filePath(u"Der kleine Fuchs – Innenteil.pdf"_s); }
    QString coverPath() const { return QDir(folder.path()).filePath(u"Der kleine Fuchs – Umschlag.pdf"_s); }

    static QByteArray read(const QString& path) { return readFileBytes(path); }

    // The target of the exports: chooseFolder() answers with its path.
    TestTempDir folder;
    QStringList folderStarts;
    QList<QUrl> opened;
    QStringList copied;
};

// Changing the binding carries the cover bleed along as long as it sits at the guideline of the
// old binding: 3 mm for paperback becomes 11 mm for hardcover and goes back to 3. A value the user
// typed is left as it is.
TEST_F(PodEpubliTest, TheBindingMovesOnlyACoverBleedAtItsGuideline)
{
    epubliBook();
    PodOrderState& s = state();
    EXPECT_TRUE(s.epubli().epubliBleedIsGuideline());
    s.epubli().chooseEpubliBinding(BookBinding::hardcover);
    EXPECT_EQ(s.epubli().epubliCoverBleedCtrl, u"11"_s);
    EXPECT_TRUE(s.epubli().epubliBleedIsGuideline());
    s.epubli().chooseEpubliBinding(BookBinding::paperback);
    EXPECT_EQ(s.epubli().epubliCoverBleedCtrl, u"3"_s);

    // 5 mm is not the paperback guideline, so the switch to hardcover must not replace it with 11.
    s.update([&] { s.epubli().epubliCoverBleedCtrl = u"5"_s; });
    s.epubli().chooseEpubliBinding(BookBinding::hardcover);
    EXPECT_EQ(s.epubli().epubliCoverBleedCtrl, u"5"_s);

    // The binding is still hardcover here, so the 3 that was right for the paperback now counts as
    // off the guideline until applyEpubliGuideline() sets 11.
    s.update([&] { s.epubli().epubliCoverBleedCtrl = u"3"_s; });
    EXPECT_FALSE(s.epubli().epubliBleedIsGuideline());
    s.epubli().applyEpubliGuideline();
    EXPECT_EQ(s.epubli().epubliCoverBleedCtrl, u"11"_s);
    EXPECT_TRUE(s.epubli().epubliBleedIsGuideline());

    // Unreadable bleeds fall back to the guideline values.
    const struct {
        QString interior;
        QString cover;
        double interiorMm;
        double coverMm;
    } cases[] = {{u"2,5"_s, u""_s, 2.5, 11}, {u"abc"_s, u"31"_s, 3, 11}, {u""_s, u"4.5"_s, 3, 4.5}};
    // The binding is hardcover throughout, which makes 3 and 11 the fallbacks for interior and
    // cover. Comma and point both work as decimal sign: "2,5" gives 2.5 and "4.5" gives 4.5. "31"
    // is a number and yet ends at 11, so a readable value can be turned down as well.
    for (const auto& c : cases) {
        s.update([&] {
            s.epubli().epubliInteriorBleedCtrl = c.interior;
            s.epubli().epubliCoverBleedCtrl = c.cover;
        });
        EXPECT_EQ(s.epubli().epubliInteriorBleedMm(), c.interiorMm) << c.interior.toStdString();
        EXPECT_EQ(s.epubli().epubliCoverBleedMm(), c.coverMm) << c.cover.toStdString();
    }
}

// Checks the sheet first as data, then on the visible body and finally as copied text, so a
// difference between the rows and what the user gets shows up here.
TEST_F(PodEpubliTest, TheOrderSheetNamesWhatEpubliNeedsAndCopiesAllEightLines)
{
    uicheck::ThemeScope look;
    epubliBook();
    const AppLocalizations& t = uiTexts(screen.get());
    const QList<PodEpubliSheetRow> rows = state().epubli().epubliOrderSheet();
    ASSERT_EQ(rows.size(), 8);
    // The 200 mm pages appear in centimetres. The row is flagged since epubli has no such format,
    // yet the sheet still fills in all its other rows.
    EXPECT_EQ(rows[0].value, u"20 × 20 cm – bietet epubli nicht an"_s);
    EXPECT_TRUE(rows[0].flagged);
    EXPECT_EQ(rows[1].value, u"Softcover"_s);
    EXPECT_EQ(rows[3].value, u"140–150 g weiß, matt"_s);
    EXPECT_EQ(rows[4].value, u"40"_s);
    // The sheet writes the spine with a decimal comma, while the label on the card further down
    // uses a point for the same 3.4 mm.
    EXPECT_EQ(rows[5].value, u"3,4 mm"_s);
    // The last two rows are the interior and cover files; without an export they carry the "not
    // yet" text in place of a name.
    EXPECT_EQ(rows[6].value, t.podEpuNotYet());
    EXPECT_EQ(rows[7].value, t.podEpuNotYet());

    auto* body = screen->findChild<PodEpubliBody*>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isVisible());
    // Rebuilt parts of the cards go away with the deferred deletes of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    saveWidgetShot(*screen, "pod_order_epubli_body");
    uicheck::expectUiClean(*screen, "pod_order_epubli_body");
    auto* spine = body->findChild<QLabel*>(u"podEpubliSpine"_s);
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(spine->text(), u"Buchrücken: ca. 3.4 mm (40 Seiten · 140–150 g weiß, matt)"_s);
    auto* copyAll = body->findChild<QPushButton*>(u"podEpubliCopyAll"_s);
    ASSERT_NE(copyAll, nullptr);
    // The click reaches copyText() of the recording desktop, so the system clipboard stays
    // untouched. All rows arrive as one text with a line break between them and none at the end,
    // hence exactly eight parts after the split.
    copyAll->click();
    ASSERT_EQ(copied.size(), 1);
    const QStringList lines = copied[0].split(u'\n');
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], u"Buchformat: 20 × 20 cm – bietet epubli nicht an"_s);
    EXPECT_EQ(lines[7], u"Umschlag-Datei: noch nicht erzeugt"_s);

    // The label found before the change is read again, so the body has to update it in place;
    // rebuilding it would leave this pointer dangling. The hardcover adds 1.5 mm to the spine: 3.4
    // + 1.5 = 4.9.
    state().epubli().chooseEpubliBinding(BookBinding::hardcover);
    EXPECT_EQ(spine->text(), u"Buchrücken: ca. 4.9 mm (40 Seiten · 140–150 g weiß, matt · inkl. Hardcover-Zuschlag 1.5 mm)"_s);
}

// Goes through four stages on one screen: a first export, a change of paper and back, a rerun that
// reuses the files, and a rerun after one file is gone. Each stage needs the files and the record
// left by the one before.
TEST_F(PodEpubliTest, ExportWritesBothPdfsInEpublisGeometryAndARerunOffersThem)
{
    epubliBook();
    const AppLocalizations& t = uiTexts(screen.get());
    // Armed before the export starts, since the export ends with this dialog and drive() would
    // otherwise wait for a click that nobody makes.
    auto done = answer(u"podEpubliDoneDialog"_s, t.podFilesOk());
    ASSERT_TRUE(drive(state().epubli().exportForEpubli()));
    EXPECT_TRUE(done->seen);
    // One question, with an empty start folder, because no earlier export has left a folder to
    // begin in.
    EXPECT_EQ(folderStarts, QStringList{QString()});

    const PdfInfo interior = pdfInfo(read(interiorPath()));
    EXPECT_EQ(interior.pages, 40);
    // The page plus the bleed on both sides: 200 + 2 × 3 = 206 mm.
    EXPECT_NEAR(interior.firstPageMm.width(), 206.0, 0.1);
    EXPECT_NEAR(interior.firstPageMm.height(), 206.0, 0.1);
    const PdfInfo cover = pdfInfo(read(coverPath()));
    EXPECT_EQ(cover.pages, 1);
    // Back, spine and front lie side by side on one page with the bleed around them: 2 × 200 + 3.4
    // + 2 × 3 = 409.4 mm. The height has no spine in it and stays at 206.
    EXPECT_NEAR(cover.firstPageMm.width(), 409.4, 0.1);
    EXPECT_NEAR(cover.firstPageMm.height(), 206.0, 0.1);

    // The record names the files and is what the next screen reads.
    ASSERT_TRUE(state().epubli().lastEpubliExport.has_value());
    EXPECT_EQ(state().epubli().lastEpubliExport->interior, u"Der kleine Fuchs – Innenteil.pdf"_s);
    // Reads the preference itself and compares it with the record in memory, which shows that the
    // JSON form loses nothing a later screen would need.
    const auto stored = json::tryParse(prefs.string(state().productCodes().epubliExportPrefKey()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(EpubliExport::fromJson(*stored), state().epubli().lastEpubliExport);
    EXPECT_EQ(state().status, t.podEpubliDoneStatus(QDir::cleanPath(folder.path())));
    EXPECT_FALSE(state().busy);
    bool sizes = false;
    // After a fresh export the dialog lists the file with its size in MB. The rerun below lists
    // files without a size, which is how the two cases are told apart.
    for (const QString& text : done->texts)
        sizes = sizes || (text.startsWith(u"✓ Der kleine Fuchs – Innenteil.pdf ("_s) && text.endsWith(u" MB)"_s));
    EXPECT_TRUE(sizes) << done->texts.join(u" | "_s).toStdString();

    // The sheet names the files while nothing changes; any change hides them.
    EXPECT_EQ(state().epubli().epubliOrderSheet()[6].value, u"Der kleine Fuchs – Innenteil.pdf"_s);
    // Another paper makes the written files outdated, so the sheet drops their names. The record
    // itself stays, which is why returning to white140 makes the export current again.
    state().update([this] { state().epubliPaper = EpubliPaper::white170; });
    EXPECT_EQ(state().epubli().epubliOrderSheet()[6].value, t.podEpuNotYet());
    state().update([this] { state().epubliPaper = EpubliPaper::white140; });
    EXPECT_TRUE(state().epubli().epubliExportCurrent());

    // The rerun offers the unchanged files and writes nothing.
    const QDateTime written = QFileInfo(interiorPath()).lastModified();
    auto reuse = answer(u"podEpubliReuseDialog"_s, t.podEpuReuseUse());
    auto doneAgain = answer(u"podEpubliDoneDialog"_s, t.podFilesOk());
    ASSERT_TRUE(drive(state().epubli().exportForEpubli()));
    EXPECT_TRUE(reuse->seen);
    EXPECT_TRUE(reuse->texts.join(u" "_s).contains(t.podEpuReuseTitle()));
    EXPECT_TRUE(doneAgain->seen);
    // Still the one question from the first export, as reusing files needs no target folder.
    EXPECT_EQ(folderStarts.size(), 1);
    EXPECT_EQ(QFileInfo(interiorPath()).lastModified(), written);
    EXPECT_EQ(state().status, t.podEpubliReusedStatus(QDir::cleanPath(folder.path())));
    for (const QString& text : doneAgain->texts)
        EXPECT_FALSE(text.endsWith(u" MB)"_s)) << text.toStdString();

    // A missing file means a new export without a question.
    ASSERT_TRUE(QFile::remove(coverPath()));
    auto doneThird = answer(u"podEpubliDoneDialog"_s, t.podFilesOk());
    ASSERT_TRUE(drive(state().epubli().exportForEpubli()));
    EXPECT_EQ(folderStarts.size(), 2);
    // This time the chooser starts in the folder of the last export instead of an empty one.
    EXPECT_EQ(folderStarts[1], QDir::cleanPath(folder.path()));
    EXPECT_TRUE(QFileInfo::exists(coverPath()));
}

// The export writes the interior before the cover, so a cancel in the cover step finds one
// finished file on disk. That file has to go again, and neither the record nor the preference may
// mention it.
TEST_F(PodEpubliTest, CancelDuringTheCoverRemovesTheInteriorAndKeepsTheRecord)
{
    epubliBook();
    const AppLocalizations& t = uiTexts(screen.get());
    bool interiorWritten = false;
    // Waits for the progress to reach the step labelled as the cover and then asks for the cancel
    // once; the check of cancelRequested keeps later ticks from asking again. The index is tested
    // first because it can be negative while no step is running.
    QObject::connect(&state(), &PodOrderState::ticked, &state(), [this, &t, &interiorWritten] {
        const auto& p = state().run().progress;
        if (p && p->index >= 0 && p->labels.value(p->index) == t.podFilesStepCover() && !state().run().cancelRequested) {
            interiorWritten = QFileInfo::exists(interiorPath());
            state().run().requestCancel();
        }
    });
    // A cancelled export still ends its future, so drive() returns true here as well; the outcome
    // has to be read from the state and the disk.
    ASSERT_TRUE(drive(state().epubli().exportForEpubli()));
    EXPECT_TRUE(state().run().cancelRequested);
    // Without this the missing interior below would prove little, since it could also mean that
    // the file was never written.
    EXPECT_TRUE(interiorWritten);
    EXPECT_FALSE(QFileInfo::exists(interiorPath()));
    EXPECT_FALSE(QFileInfo::exists(coverPath()));
    // There was no export before this one, so keeping the record means that it stays empty.
    EXPECT_FALSE(state().epubli().lastEpubliExport.has_value());
    EXPECT_TRUE(prefs.string(state().productCodes().epubliExportPrefKey()).isEmpty());
    EXPECT_FALSE(state().busy);
    // A cancel leaves no status line behind; the log is where it can be seen.
    EXPECT_FALSE(state().status.has_value());
    ASSERT_TRUE(state().log.has_value());
    bool logged = false;
    for (const PodLogEntry& e : state().log->entries())
        logged = logged || e.message == t.podEpuLogCancelled();
    EXPECT_TRUE(logged);
}

// A bleed off the guideline is allowed: the export goes through with the chosen value and puts a
// warning in the log.
TEST_F(PodEpubliTest, AnOffGuidelineBleedIsWarnedAndTheSitesOpenUnderTheirPaths)
{
    epubliBook();
    const AppLocalizations& t = uiTexts(screen.get());
    state().update([this] { state().epubli().epubliInteriorBleedCtrl = u"5"_s; });
    // Clicks the print button of the done dialog instead of closing it, which is what makes the
    // desktop receive an address.
    auto done = answer(u"podEpubliDoneDialog"_s, t.podEpuPrint());
    ASSERT_TRUE(drive(state().epubli().exportForEpubli()));
    bool warned = false;
    for (const PodLogEntry& e : state().log->entries())
        warned = warned || e.message == t.podEpuLogOffGuideline();
    EXPECT_TRUE(warned);
    // The export uses the typed 5 mm and not the guideline: 200 + 2 × 5 = 210 mm.
    EXPECT_NEAR(pdfInfo(read(interiorPath())).firstPageMm.width(), 210.0, 0.1);
    // "Bei epubli drucken" in the done dialog opens the login page.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), u"https"_s);
    EXPECT_EQ(opened[0].path(), u"/login"_s);
}
