/*
 * Runs the export hub's flows for consent, ZIP archive, EPUB, PDF, film and scene list on a
 * fixture book, with fakes for the EPUB writer, the preview and film hosts and the file dialogs. A
 * flow returns a future and stops at each dialog it shows; the test finds that dialog with
 * openDialog, clicks it, awaits the future and reads what the fakes recorded. The settings live in
 * a fresh in-memory database, so a test that is not about the AI consent stores it first where the
 * flow would ask. The tests ahead of the fixture check options, file names and bleed values
 * without a window.
 */
#include "screens/export_hub/export_hub.h"
#include "providers/book_editor/book_details_controller.h"
#include "screens/epub_export/export_options_dialog.h"

#include "data/app_database.h"
#include "l10n/app_localizations_de.h"
#include "models/cinema_settings.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "screens/export_hub/export_dialogs.h"
#include "services/epub/epub_export_service.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/event_wait.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "utils/user_error.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"
#include "providers/book_editor/book_versions_controller.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const AppLocalizationsDe& exportTexts()
{
    // Built on the first call and then shared, so no test depends on the order in which global
    // objects are initialised.
    static const AppLocalizationsDe t;
    return t;
}

// The keys keep the order of the list, so one comparison checks both which options are there and
// how they are sorted.
QStringList optionKeys(const QList<ExportOption>& options)
{
    QStringList keys;
    for (const ExportOption& o : options)
        keys << o.key;
    return keys;
}


/// The top dialog of that type under `parent`, waiting for it to open.
template <class D>
D* openDialog(QWidget* parent, const char* name = nullptr)
{
    // Tests for visibility because a closed dialog can remain a child of `parent` for a while. If
    // several match, the last one in the child list wins. The result is null when none has opened
    // by the end of the wait, so callers check it before use.
    D* found = nullptr;
    pumpUntil([&] {
        for (D* d : parent->findChildren<D*>())
            if (d->isVisible() && (!name || d->objectName() == QLatin1String(name)))
                found = d;
        return found != nullptr;
    });
    return found;
}

} // namespace

/// An EPUB writer that answers fixed bytes or fails.
class FakeEpubWriter : public EpubExportService {
public:
    // The input is noted before the failure branch, so `layout`, `publisher` and `calls` are
    // filled in a failed run too. The error is thrown straight from the call, and the flow has to
    // catch it and turn it into a message.
    QByteArray build(const EpubBuildInput& input) override
    {
        layout = input.layout;
        publisher = input.imprint.publisherName;
        ++calls;
        if (fail)
            throw UserError(QStringLiteral("Kein Platz für das E-Book"));
        return QByteArrayLiteral("PK-epub-bytes");
    }
    // Unset until the writer is called, so a test cannot mistake a run without any call for one
    // with a certain layout.
    std::optional<EpubLayout> layout;
    QString publisher;
    int calls = 0;
    bool fail = false;
};

TEST(ExportHubOptions, OptionsFollowRoleSettingsAndPrinting)
{
    struct Case {
        bool print, admin, voice, narration;
        QStringList keys;
    };
    // The rows take the conditions apart. Print follows `print` alone and film follows `admin`
    // alone, while the audiobook needs admin, voice setting and a visible narration together: rows
    // three and four each lack one of the last two and end at film. PDF and EPUB are there in each
    // row.
    const Case cases[] = {
        {false, false, true, true, {"pdf", "epub"}},
        {true, false, true, true, {"print", "pdf", "epub"}},
        {false, true, true, false, {"pdf", "epub", "film"}},
        {false, true, false, true, {"pdf", "epub", "film"}},
        {false, true, true, true, {"pdf", "epub", "film", "audiobook"}},
        {true, true, true, true, {"print", "pdf", "epub", "film", "audiobook"}},
    };
    for (const Case& c : cases) {
        // The flags for the targets themselves keep their defaults here, under which no option is
        // held back. The block after the loop switches them off.
        ExportOptionState s;
        s.printAvailable = c.print;
        s.admin = c.admin;
        s.voiceSetting = c.voice;
        s.visibleNarration = c.narration;
        EXPECT_EQ(optionKeys(exportHubOptions(exportTexts(), s)), c.keys);
    }
    ExportOptionState noTargets;
    noTargets.admin = noTargets.printAvailable = noTargets.visibleNarration = true;
    // These flags say whether there is anything behind an option. Role and printing would allow
    // film and print, yet both disappear; EPUB is not switched off and is the one that remains.
    noTargets.pdf = noTargets.film = noTargets.audiobook = noTargets.print = false;
    EXPECT_EQ(optionKeys(exportHubOptions(exportTexts(), noTargets)), QStringList{"epub"})
        << "an option whose target is not there stays hidden";
    // The four values switch on all the conditions, so the list has its full five entries and the
    // positions are known: 1 is the PDF and 4 the audiobook.
    const QList<ExportOption> all = exportHubOptions(exportTexts(), ExportOptionState{true, true, true, true});
    EXPECT_EQ(all[1].title, QStringLiteral("Als PDF-Bilderbuch"));
    EXPECT_EQ(all[4].subtitle, QStringLiteral("Vorlese-Aufnahmen aller Szenen"));
}

TEST(ExportHubNames, ExtensionsAndSceneListNames)
{
    // A matching extension is recognised in either case and kept as typed. A different one is not
    // replaced but added to, so buch.zip becomes buch.zip.epub and the chosen name stays readable
    // in the result.
    const std::pair<const char*, const char*> epub[] = {
        {"/tmp/buch", "/tmp/buch.epub"},
        {"/tmp/buch.epub", "/tmp/buch.epub"},
        {"/tmp/Buch.EPUB", "/tmp/Buch.EPUB"},
        {"/tmp/buch.zip", "/tmp/buch.zip.epub"},
    };
    for (const auto& [in, out] : epub)
        EXPECT_EQ(withExportExtension(QString::fromUtf8(in), QStringLiteral("epub")), QString::fromUtf8(out)) << in;
    EXPECT_EQ(withExportExtension(QStringLiteral("/tmp/a.ZiP"), QStringLiteral("zip")), QStringLiteral("/tmp/a.ZiP"));
    EXPECT_EQ(withExportExtension(QStringLiteral("/tmp/a"), QStringLiteral("zip")), QStringLiteral("/tmp/a.zip"));

    // Characters that some file systems refuse become underscores, one for one, and spaces at the
    // ends are dropped. The umlaut stays, unlike in the audiobook slug. An empty or blank title
    // falls back to Kinderbuch, so the name does not start with the hyphen.
    const std::pair<const char*, const char*> lists[] = {
        {"Der kleine Bär", "Der kleine Bär-Szenenliste"},
        {"Hund/Katze", "Hund_Katze-Szenenliste"},
        {"  a<b>c:d\\e|f?g*h\"i  ", "a_b_c_d_e_f_g_h_i-Szenenliste"},
        {"", "Kinderbuch-Szenenliste"},
        {"   ", "Kinderbuch-Szenenliste"},
    };
    for (const auto& [in, out] : lists)
        EXPECT_EQ(sceneListFileBase(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ExportHubNames, FilmSecondsComeFromTheBooksCinemaSettings)
{
    Project p;
    // Twelve seconds is the fallback. It serves settings that are unset, not JSON or blank, so a
    // damaged value does not keep the film from being made.
    EXPECT_EQ(filmSecondsPerPage(p), 12.0);
    p.cinemaSettings = QStringLiteral("kein json");
    EXPECT_EQ(filmSecondsPerPage(p), 12.0);
    p.cinemaSettings = QStringLiteral("   ");
    EXPECT_EQ(filmSecondsPerPage(p), 12.0);
    CinemaSettings own;
    own.autoPlaySeconds = 7.5;
    // Uses the stored form that CinemaSettings writes itself, so the value has to survive both
    // encoding and decoding. 7.5 has an exact binary form, which makes the plain comparison valid.
    p.cinemaSettings = own.encode();
    EXPECT_EQ(filmSecondsPerPage(p), 7.5);
}

TEST(ExportHubPdf, ChangedBleedsAreStoredTheCoverBleedOnlyWithACover)
{
    Project p;
    // The starting point for each row: bleed off, 7 mm inside and 11 mm on the cover. A row stores
    // something when it departs from this in a value that counts for its target.
    p.bleedMarginActive = false;
    p.bleedMarginMm = 7;
    p.coverBleedMarginMm = 11;
    struct Case {
        PdfExportTarget target;
        bool bleed;
        double interior, cover;
        bool stores;
        std::optional<double> storedCover;
    };
    // Rows two and five carry the same numbers and differ in the target. For the interior, a cover
    // bleed of 15 instead of 11 is ignored and nothing is stored; for the cover, it is a change
    // and is stored. The last row changes just the interior, but its target includes the cover, so
    // the unchanged 11 is written along with it.
    const Case cases[] = {
        {PdfExportTarget::both, false, 7, 11, false, std::nullopt},
        {PdfExportTarget::interior, false, 7, 15, false, std::nullopt},
        {PdfExportTarget::interior, true, 7, 15, true, std::nullopt},
        {PdfExportTarget::interior, false, 5, 11, true, std::nullopt},
        {PdfExportTarget::cover, false, 7, 15, true, 15.0},
        {PdfExportTarget::both, true, 3, 11, true, 11.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target));
        const std::optional<BookDetailsUpdate> u =
            pdfBleedUpdate(p, PdfExportChoice{c.target, QStringLiteral("A4"), c.bleed, c.interior, c.cover});
        // Checked first, because rows that store nothing have no update to look into and end here.
        ASSERT_EQ(u.has_value(), c.stores);
        if (!u)
            continue;
        // The two interior values are part of each update, even in the cover row where neither of
        // them changed.
        EXPECT_EQ(u->bleedMarginActive, c.bleed);
        EXPECT_EQ(u->bleedMarginMm, c.interior);
        // Compares two optionals, so an unset value, which leaves the book's cover bleed alone, is
        // told apart from any number.
        EXPECT_EQ(u->coverBleedMarginMm, c.storedCover);
    }
}

/// Answers the format dialog with `answer` and records what each preview was
/// asked for; `bleedAtPreview` keeps whether the book's bleed was stored
/// when the interior preview opened.
class FakePdfHost : public ExportPdfHost {
public:
    // The future is already finished, so the flow goes on without a dialog for the test to click.
    QFuture<std::optional<PdfExportChoice>> pickPdfFormat(QWidget*, BookEditorProvider&) override
    {
        return QtFuture::makeReadyFuture(answer);
    }
    void openPdfPreview(QWidget*, BookEditorProvider& b, const PdfPreviewRequest& r) override
    {
        // Read at the moment of the call. A look at the book after the flow could not tell whether
        // the bleed was stored before or after the preview opened.
        bleedAtPreview << b.project().bleedMarginActive;
        request = r;
    }
    void coverPdfPreview(QWidget*, BookEditorProvider&) override { ++covers; }
    void openSceneListPdf(QWidget*, BookEditorProvider&, const SceneListPdfRequest& r) override { sceneList = r; }

    std::optional<PdfExportChoice> answer;
    std::optional<PdfPreviewRequest> request;
    QList<bool> bleedAtPreview;
    int covers = 0;
    std::optional<SceneListPdfRequest> sceneList;
};

/// Records the film's seconds per page; no print order.
class FakeHubHost : public ExportHubHost {
public:
    void runFilmExport(QWidget*, BookEditorProvider&, double s) override { seconds = s; }
    // Keeps the print entry out of the sheet, which is why the film test expects just pdf, epub
    // and film.
    bool offersPrintOrder() const override { return false; }
    void orderPrintedBook(QWidget*, BookEditorProvider&) override {}

    std::optional<double> seconds;
};

/// Answers the target file and the scene list's options as scripted and
/// records what was asked and opened; the folder stays the system's.
class ScriptedExportDialogs : public PlatformExportDialogs {
public:
    // Title, extension and suggested name are joined with bars, so one string comparison covers
    // all three. The scripted path is returned as it stands; adding a missing extension is left to
    // the flow.
    std::optional<QString> saveFile(QWidget*, const QString& title, const QString& ext,
                                    const QString& suggested) override
    {
        saveRequests << (title + QLatin1Char('|') + ext + QLatin1Char('|') + suggested);
        return savePath;
    }
    void openPath(const QString& path) override { opened << path; }
    // Finished at once with whatever the test has set; unset options play a cancelled dialog.
    QFuture<std::optional<SceneListOptions>> sceneListOptions(QWidget*) override
    {
        return QtFuture::makeReadyFuture(sceneOptions);
    }

    std::optional<QString> savePath;
    QStringList saveRequests;
    QStringList opened;
    std::optional<SceneListOptions> sceneOptions;
};

class ExportHubTest : public BookEditorFixture {
protected:
    ExportHubTest() : settingsDb(AppDatabase::inMemory()), settings(*settingsDb, store)
    {
        openBook();
        window.setCentralWidget(&editor);
        window.resize(900, 700);
        window.show();
        // `deps.host` and `deps.pdfPreview` are not set here. The tests for PDF, film and scene
        // list put in their own fakes before they start a flow.
        deps.settings = &settings;
        deps.epub = &epub;
        deps.cloud = &cloud;
        deps.dialogs = dialogs;
    }
    // Takes `editor` back from the window, which became its owner, because it is a member with a
    // destructor of its own.
    ~ExportHubTest() override { window.takeCentralWidget(); }

    QString snackText()
    {
        SnackBarView* shown = SnackHost::of(&editor)->current();
        return shown ? shown->message() : QString();
    }
    // Meant for a moment when a snack bar is on show; the tests call it after they have checked
    // the bar's text.
    SnackKind snackKind() { return SnackHost::of(&editor)->current()->kind(); }
    static void click(QPushButton* button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    /// Answers the EPUB confirmation and the layout dialog.
    void confirmEpub(EpubLayout layout)
    {
        // The flow must already be running and past the consent. The order is fixed: the layout
        // dialog is waited for after the export button of the confirmation has been clicked.
        auto* confirm = openDialog<ExportOptionsDialog>(&editor, "epubExportOptions");
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->exportButton()->text(), QStringLiteral("Exportieren"));
        click(confirm->exportButton());
        auto* chooser = openDialog<EpubLayoutDialog>(&editor);
        ASSERT_TRUE(chooser);
        chooser->choose(layout);
    }

    // The database and the store must stay above `settings`, which is built from both, since
    // members are initialised in the order of their declaration.
    std::unique_ptr<AppDatabase> settingsDb;
    InMemorySecureStore store;
    SettingsService settings;
    CloudProvider cloud;
    FakeEpubWriter epub;
    ExportHubDeps deps;
    std::shared_ptr<ScriptedExportDialogs> dialogs = std::make_shared<ScriptedExportDialogs>();
    // References into the dialogs that `deps` shares, so a change made in the middle of a test
    // reaches the next flow.
    std::optional<QString>& savePath = dialogs->savePath;
    QStringList& saveRequests = dialogs->saveRequests;
    QStringList& opened = dialogs->opened;
    QMainWindow window;
    QWidget editor;
};

TEST_F(ExportHubTest, TheConsentIsStoredOnlyOnVerstanden)
{
    QFuture<bool> first = exporthub::ensureExportConsent(&editor, &settings);
    auto* dialog = openDialog<ExportConsentDialog>(&editor);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hinweis zu KI-Bildern"));
    // The notice is read by position: opening sentence at 0, a blank line at 1, bullets at 2 and
    // 4, the closing sentence at 6. The count is asserted first so that these indexes exist.
    const QStringList lines = dialog->noticeText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Dieses Buch kann mit Künstlicher Intelligenz")));
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("• Die Rechtslage")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("• Prüfe")));
    EXPECT_EQ(lines[6], QStringLiteral("Du bist für die Verwendung der exportierten Inhalte selbst verantwortlich."));
    click(dialog->cancelButton());
    EXPECT_FALSE(await(first).result());
    EXPECT_FALSE(settings.flags().getExportAiConsent());

    // Escape is no acceptance either.
    QFuture<bool> second = exporthub::ensureExportConsent(&editor, &settings);
    dialog = openDialog<ExportConsentDialog>(&editor);
    ASSERT_TRUE(dialog);
    // QDialog answers Escape by calling reject(), so this takes the same way as the key.
    dialog->reject();
    EXPECT_FALSE(await(second).result());
    EXPECT_FALSE(settings.flags().getExportAiConsent());

    // The dialog opens a third time because neither refusal has left anything in the settings.
    QFuture<bool> third = exporthub::ensureExportConsent(&editor, &settings);
    dialog = openDialog<ExportConsentDialog>(&editor);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptButton()->text(), QStringLiteral("Verstanden"));
    click(dialog->acceptButton());
    EXPECT_TRUE(await(third).result());
    EXPECT_TRUE(settings.flags().getExportAiConsent());
    // Lets the events still pending from the accepted dialog run before the next call is examined.
    QCoreApplication::processEvents();

    // Accepted once: never asked again.
    QFuture<bool> later = exporthub::ensureExportConsent(&editor, &settings);
    // Finished right after the call, with no turn of the event loop in between: a stored consent
    // is answered without a dialog.
    EXPECT_TRUE(later.isFinished());
    EXPECT_TRUE(later.result());
    QCoreApplication::processEvents();
    // Looks at visibility rather than at the number of children, because the three closed dialogs
    // may still exist.
    for (ExportConsentDialog* d : editor.findChildren<ExportConsentDialog*>())
        EXPECT_FALSE(d->isVisible());
}

TEST_F(ExportHubTest, TheArchiveIsWrittenFromTheRealBook)
{
    settle();
    // Chosen without an extension, so the flow has to add it: Sicherung becomes Sicherung.zip, in
    // the file as well as in the message.
    savePath = temp.filePath(QStringLiteral("Sicherung"));
    await(exporthub::exportArchive(&editor, *book, deps));
    ASSERT_EQ(saveRequests.size(), 1);
    EXPECT_EQ(saveRequests[0], QStringLiteral("Buch als ZIP sichern|zip|") + book->versions().archiveFileName());
    const QString written = savePath.value() + QStringLiteral(".zip");
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("PK")) << "a ZIP archive";
    EXPECT_EQ(snackText(), QStringLiteral("Buch gesichert: ") + written);
    // The pattern also matches other names that begin the same way, so a partial file or one
    // without the extension would show up here.
    EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("Sicherung*")}, QDir::Files),
              QStringList{QStringLiteral("Sicherung.zip")});

    // A folder that cannot be written: an error, and no half file anywhere.
    savePath = temp.filePath(QStringLiteral("fehlt/Sicherung.ZIP"));
    // The folder fehlt does not exist, so the file cannot be created there.
    await(exporthub::exportArchive(&editor, *book, deps));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Fehler: "))) << snackText().toStdString();
    EXPECT_EQ(snackKind(), SnackKind::error);
    // The flow must not create the folder on its own to make room for the archive.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("fehlt"))));

    // No file chosen: nothing, no message.
    savePath.reset();
    SnackHost::of(&editor)->hideCurrent();
    await(exporthub::exportArchive(&editor, *book, deps));
    // One request for the written archive, one for the failed one and one for the cancelled one:
    // the file is asked for each time, whatever comes of it.
    EXPECT_EQ(saveRequests.size(), 3);
}

TEST_F(ExportHubTest, TheEpubIsWrittenAfterConsentConfirmationAndLayout)
{
    // With the consent already stored, the export confirmation is the first dialog that
    // confirmEpub has to wait for.
    settings.flags().setExportAiConsent();
    savePath = temp.filePath(QStringLiteral("Buch.EPUB"));
    QFuture<void> flow = exporthub::exportEpub(&editor, *book, deps);
    confirmEpub(EpubLayout::fixed);
    auto* saved = openDialog<ConfirmDialog>(&editor, "epubSaved");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->windowTitle(), QStringLiteral("E-Book gespeichert"));
    EXPECT_EQ(saved->confirmButton()->text(), QStringLiteral("Öffnen"));
    // The flow waits for this answer, so the click has to come before the await.
    click(saved->confirmButton());
    await(flow);
    EXPECT_EQ(epub.layout, EpubLayout::fixed);
    EXPECT_EQ(saveRequests, QStringList{QStringLiteral("Buch als E-Book (EPUB) sichern|epub|") + book->versions().epubFileName()});
    QFile file(*savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "an upper-case extension stays as chosen";
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("PK-epub-bytes"));
    EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("Buch*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Buch.EPUB")})
        << "one file, nothing left aside";
    // Confirming the saved dialog hands the written file to openPath, under the very path that was
    // chosen.
    EXPECT_EQ(opened, QStringList{*savePath});
    auto* progress = editor.findChild<ExportBusyDialog*>(QStringLiteral("epubProgress"));
    EXPECT_TRUE(!progress || !progress->isVisible()) << "the progress dialog was closed by the flow";
}

// The e-book names the publisher the author entered, never the program's
// default name.
TEST_F(ExportHubTest, TheEpubNamesTheEnteredPublisherOrNone)
{
    settings.flags().setExportAiConsent();
    for (const QString entered : {QString(), QStringLiteral("Verlag Klee")}) {
        SCOPED_TRACE(entered.toStdString());
        ImprintInfo imprint;
        imprint.publisherName = entered;
        settings.setImprint(imprint);
        // The length of the name gives each round its own file: Buch-0.epub without a publisher
        // and Buch-11.epub for the second one.
        savePath = temp.filePath(QStringLiteral("Buch-%1.epub").arg(entered.size()));
        QFuture<void> flow = exporthub::exportEpub(&editor, *book, deps);
        confirmEpub(EpubLayout::reflowable);
        // The dialog has to be closed for the flow to end; cancelling does so without asking to
        // open the file.
        if (auto* saved = openDialog<ConfirmDialog>(&editor, "epubSaved"))
            click(saved->cancelButton());
        await(flow);
        EXPECT_EQ(epub.publisher, entered);
    }
}

TEST_F(ExportHubTest, AFailedEpubShowsTheErrorAndWritesNothing)
{
    settings.flags().setExportAiConsent();
    epub.fail = true;
    savePath = temp.filePath(QStringLiteral("kaputt"));
    QFuture<void> flow = exporthub::exportEpub(&editor, *book, deps);
    confirmEpub(EpubLayout::reflowable);
    // There is no saved dialog to answer: the writer fails after the layout was chosen, and the
    // flow ends by itself with a message.
    await(flow);
    EXPECT_EQ(snackText(), QStringLiteral("Fehler: Kein Platz für das E-Book"));
    EXPECT_EQ(snackKind(), SnackKind::error);
    EXPECT_FALSE(QFileInfo::exists(*savePath + QStringLiteral(".epub")));
    // Wider than the check above: it also finds the bare name without an extension and any partial
    // file that begins with it.
    EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("kaputt*")}, QDir::Files | QDir::Hidden).isEmpty());
    for (auto* d : editor.findChildren<ExportBusyDialog*>())
        EXPECT_FALSE(d->isVisible());
}

TEST_F(ExportHubTest, DecliningTheConsentEndsTheEpubFlow)
{
    // The consent is not stored here, so its dialog is the first thing the flow shows. Refusing it
    // has to end the flow before the writer runs and before a file is asked for.
    QFuture<void> flow = exporthub::exportEpub(&editor, *book, deps);
    auto* dialog = openDialog<ExportConsentDialog>(&editor);
    ASSERT_TRUE(dialog);
    click(dialog->cancelButton());
    await(flow);
    EXPECT_EQ(epub.calls, 0);
    EXPECT_TRUE(saveRequests.isEmpty());
}

TEST_F(ExportHubTest, ThePdfStoresChangedBleedsBeforeThePreview)
{
    settings.flags().setExportAiConsent();
    auto pdf = std::make_shared<FakePdfHost>();
    deps.pdfPreview = pdf;
    std::optional<PdfExportChoice>& answer = pdf->answer;
    // A reference into the fake, like `answer`, so each later run is seen here without fetching
    // the request again.
    std::optional<PdfPreviewRequest>& request = pdf->request;
    // Carries a cover bleed of 20 mm although just the interior is exported. The 20 must not reach
    // the book, while bleed on and 4 mm must.
    answer = PdfExportChoice{PdfExportTarget::interior, QStringLiteral("A5"), true, 4, 20};
    // Taken before the flow runs, because the flow changes the book this value is read from.
    const double coverBefore = book->project().coverBleedMarginMm;
    await(exporthub::openPdf(&editor, *book, deps));
    drain();
    EXPECT_TRUE(book->project().bleedMarginActive);
    EXPECT_EQ(book->project().bleedMarginMm, 4.0);
    EXPECT_EQ(book->project().coverBleedMarginMm, coverBefore) << "interior only: the cover bleed stays";
    ASSERT_TRUE(request);
    EXPECT_EQ(request->paperFormat, QStringLiteral("A5"));
    // An interior export leaves both covers out of the preview; the run for both targets below
    // puts them at the start and the end.
    EXPECT_FALSE(request->frontCoverAtStart);
    EXPECT_FALSE(request->backCoverAtEnd);
    EXPECT_EQ(request->prefsPrefix, QStringLiteral("pdfPreview"));
    EXPECT_TRUE(request->flattenOnSave);

    // Bleed on and 4 mm are in the book by now, so the cover bleed is the one value left to
    // change, and this target lets it through.
    answer = PdfExportChoice{PdfExportTarget::both, QStringLiteral("A4"), true, 4, 20};
    await(exporthub::openPdf(&editor, *book, deps));
    drain();
    EXPECT_EQ(book->project().coverBleedMarginMm, 20.0);
    EXPECT_TRUE(request->frontCoverAtStart);
    EXPECT_TRUE(request->backCoverAtEnd);

    // The cover goes to a preview of its own. `bleedAtPreview` therefore stays at two entries, one
    // for each of the interior previews before it.
    answer = PdfExportChoice{PdfExportTarget::cover, QStringLiteral("A4"), true, 4, 20};
    await(exporthub::openPdf(&editor, *book, deps));
    EXPECT_EQ(pdf->covers, 1);
    // The preview reads the stored bleed.
    ASSERT_EQ(pdf->bleedAtPreview.size(), 2);
    for (const bool stored : pdf->bleedAtPreview)
        EXPECT_TRUE(stored);
}

TEST_F(ExportHubTest, TheSheetDispatchesTheFilmWithItsSecondsAndShowsItsOptions)
{
    uicheck::ThemeScope theme;
    settings.flags().setExportAiConsent();
    UserProfile admin;
    admin.role = UserRole::admin;
    // Signs in before the sheet opens, because the role decides whether the film is among its
    // options.
    cloud.setSignedIn(AuthUser{QStringLiteral("u"), {}}, admin);
    auto hub = std::make_shared<FakeHubHost>();
    deps.host = hub;
    deps.pdfPreview = std::make_shared<FakePdfHost>();
    std::optional<double>& seconds = hub->seconds;
    QFuture<void> flow = exporthub::openExport(&editor, *book, deps);
    auto* sheet = openDialog<ExportSheet>(&editor);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->optionKeys(), (QStringList{"pdf", "epub", "film"}));
    saveWidgetShot(*sheet, "export_hub_sheet");
    uicheck::expectUiClean(*sheet, "export_hub_sheet");
    // A card's object name is the prefix exportOption_ followed by the key of its option.
    QWidget* card = sheet->findChild<QWidget*>(QStringLiteral("exportOption_film"));
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    await(flow);
    // Twelve is what filmSecondsPerPage gives for a book without cinema settings of its own, so
    // the value has travelled from the book to the host.
    EXPECT_EQ(seconds, 12.0);

    // Closing the sheet without a choice does nothing.
    seconds.reset();
    flow = exporthub::openExport(&editor, *book, deps);
    // The first sheet may still exist as a hidden child; openDialog skips it because it looks for
    // a visible one.
    sheet = openDialog<ExportSheet>(&editor);
    ASSERT_TRUE(sheet);
    sheet->reject();
    await(flow);
    // The value was reset before this run, so it would be set again only if closing the sheet had
    // started the film.
    EXPECT_FALSE(seconds);
}

TEST_F(ExportHubTest, TheSceneListOpensWithItsFileNameAndOptions)
{
    auto pdf = std::make_shared<FakePdfHost>();
    deps.pdfPreview = pdf;
    std::optional<SceneListPdfRequest>& request = pdf->sceneList;
    std::optional<SceneListOptions>& options = dialogs->sceneOptions;
    // The scripted options are still unset, which plays a cancelled dialog. No consent is stored
    // or given in this test either, so the scene list gets by without it.
    await(exporthub::exportSceneList(&editor, *book, deps));
    EXPECT_FALSE(request) << "cancelled options open nothing";
    options = SceneListOptions{true, false};
    // A slash cannot stand in a file name, so this title shows that the name is cleaned on its way
    // into the request.
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.title = QStringLiteral("Hund/Katze");
        return u;
    }()));
    await(exporthub::exportSceneList(&editor, *book, deps));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, QStringLiteral("Szenenliste"));
    EXPECT_EQ(request->fileName, QStringLiteral("Hund_Katze-Szenenliste"));
    // The two values differ, so options that were swapped on the way would be noticed.
    EXPECT_EQ(request->options, (SceneListOptions{true, false}));
    EXPECT_TRUE(request->german);
}
