/*
 * Drives the audiobook export from the editor window down to the files on disk, with a scripted
 * exporter and a scripted folder picker in place of the real ones. A flow test saves narrations
 * into a fixture book, starts the export as a future, answers the question about missing files and
 * then reads what the fakes recorded. The flow stops at its dialogs, so a test has to answer them
 * before it awaits the future. Name and size helpers are checked without a window, and the last
 * test runs the real export service on a temporary folder.
 */
#include "screens/export_hub/audiobook_flow.h"
#include "providers/book_editor/book_details_controller.h"

#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "screens/export_hub/export_dialogs.h"
#include "services/audiobook/audiobook_export_service.h"
#include "support/event_wait.h"
#include "utils/audio_join.h"
#include "utils/user_error.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

/// A short mono WAV of silence.
QByteArray audiobookTestWav(int samples = 800)
{
    // A 16-bit sample takes two bytes, so the default 800 samples are 1600 bytes, or 50 ms at
    // 16000 Hz.
    return wrapPcm16MonoWav(QByteArray(samples * 2, '\0'), 16000);
}


} // namespace

/// An exporter that records its call and answers a scripted result.
class ScriptedAudiobookExporter : public AudiobookExporter {
public:
    // Both outcomes come back as futures that are already finished, so the flow can go on without
    // a worker thread. The call is recorded before the failure branch, so a failed export counts
    // in `calls` too.
    QFuture<AudiobookExportResult> exportBook(const QString& title, const QString&, StepCallback onStep,
                                              const QString& folder, const QStringList& recordings) override
    {
        ++calls;
        lastTitle = title;
        lastFolder = folder;
        lastRecordings = recordings;
        if (onStep)
            onStep(AudiobookStep::read, 1, int(recordings.size()));
        // The error travels inside the future instead of being thrown by the call, so the flow
        // meets it when it takes the result.
        if (fail)
            return QtFuture::makeExceptionalFuture<AudiobookExportResult>(
                std::make_exception_ptr(UserError(QStringLiteral("Platte voll"))));
        AudiobookExportResult r;
        r.folder = folder;
        r.recordings = int(recordings.size());
        r.joinedFile = joined;
        return QtFuture::makeReadyFuture(r);
    }
    int calls = 0;
    QString lastTitle;
    QString lastFolder;
    QStringList lastRecordings;
    // Unset means the recordings were copied one by one; a path means they were joined into that
    // file. This decides which result dialog the flow shows.
    std::optional<QString> joined;
    bool fail = false;
};

TEST(AudiobookNames, FolderSlugsAndSizes)
{
    // After lowercasing, each run of characters outside a-z and 0-9 becomes one hyphen, and
    // hyphens at the ends fall away: "--Hallo__Welt--" gives hallo-welt. An umlaut counts as such
    // a character, so "Ängste" loses its first letter. When nothing is left, the base falls back
    // to hoerbuch, hence hoerbuch-hoerbuch.
    const std::pair<const char*, const char*> folders[] = {
        {"Der kleine Bär", "der-kleine-b-r-hoerbuch"},
        {"  Rasko am See!  ", "rasko-am-see-hoerbuch"},
        {"--Hallo__Welt--", "hallo-welt-hoerbuch"},
        {"Märchen 2", "m-rchen-2-hoerbuch"},
        {"Ängste", "ngste-hoerbuch"},
        {"Привет", "hoerbuch-hoerbuch"},
        {"?!", "hoerbuch-hoerbuch"},
        {"", "hoerbuch-hoerbuch"},
    };
    for (const auto& [title, folder] : folders)
        EXPECT_EQ(audiobookFolderName(QString::fromUtf8(title)), QString::fromUtf8(folder)) << title;
    EXPECT_EQ(audiobookSlug(QStringLiteral("Der kleine Bär")), QStringLiteral("der-kleine-b-r"));
    // A megabyte is 1048576 bytes here: 3670016 / 1048576 = 3.5. Counted in millions of bytes it
    // would read 3.7.
    EXPECT_EQ(audiobookMegabytes(3670016), QStringLiteral("3.5"));
    // 3.4 megabytes would be 3565158.4 bytes, so this value lies just below 3.4. Showing 3.4 means
    // the number is rounded; cutting it off would give 3.3.
    EXPECT_EQ(audiobookMegabytes(3565158), QStringLiteral("3.4"));
    EXPECT_EQ(audiobookMegabytes(0), QStringLiteral("0.0"));
}

/// Answers the folder as scripted and records what was asked and opened.
class ScriptedFolderDialogs : public PlatformExportDialogs {
public:
    // The title is noted even when the answer is unset, which plays a cancelled picker. An empty
    // `folderTitles` therefore shows that the flow ended before it asked for a folder.
    std::optional<QString> chooseFolder(QWidget*, const QString& title) override
    {
        folderTitles << title;
        return chosenFolder;
    }
    // Notes the path instead of passing it to the system, so no player or file manager starts
    // during a test.
    void openPath(const QString& path) override { opened << path; }

    std::optional<QString> chosenFolder;
    QStringList folderTitles;
    QStringList opened;
};

// Four scenes in a shown window, so that dialogs and snack bars can appear and be clicked. The
// fakes are members reached through `deps`, and a test scripts them before it starts the flow.
class AudiobookFlowTest : public BookEditorFixture {
protected:
    AudiobookFlowTest()
    {
        open(createBook({{QStringLiteral("Eins"), QStringLiteral("a"), {}},
                         {QStringLiteral("Zwei"), QStringLiteral("b"), {}},
                         {QStringLiteral("Drei"), QStringLiteral("c"), {}},
                         {QStringLiteral("Vier"), QStringLiteral("d"), {}}}));
        window.setCentralWidget(&editor);
        window.resize(900, 700);
        window.show();
        deps.audiobook = &exporter;
        deps.dialogs = dialogs;
        chosenFolder = temp.filePath(QStringLiteral("ziel"));
    }
    // setCentralWidget made the window the owner of `editor`, which is a plain member. Taking it
    // back leaves its end to the member's own destructor.
    ~AudiobookFlowTest() override { window.takeCentralWidget(); }

    /// Narrations for scenes 0 … 2; scene 1 hidden, scene 2's file removed.
    void recordThree()
    {
        // The lengths of 400, 401 and 402 samples make the three files differ in content.
        for (int i = 0; i < 3; ++i)
            await(book->sceneImages().saveSceneNarrationBytes(sceneId(i), audiobookTestWav(400 + i)));
        await(book->sceneList().setSceneHidden(sceneId(1), true));
        // The scene keeps its audioFile name and just the file goes. That makes it a missing
        // recording rather than a scene without one.
        QFile::remove(*book->fileForName(book->sceneById(sceneId(2))->audioFile));
    }
    QString snackText()
    {
        SnackBarView* shown = SnackHost::of(&editor)->current();
        return shown ? shown->message() : QString();
    }
    /// Answers the list of missing files (scene 2's recording after recordThree).
    void answerMissing(bool goOn)
    {
        ConfirmDialog* found = nullptr;
        pumpUntil([&] {
            found = editor.findChild<ConfirmDialog*>(QStringLiteral("exportMissingFiles"));
            return found && found->isVisible();
        });
        ASSERT_TRUE(found);
        QTest::mouseClick(goOn ? found->confirmButton() : found->cancelButton(), Qt::LeftButton);
    }
    // Waits until the dialog is visible, not just created. The null check is left to the test,
    // because gtest's ASSERT macros need a function that returns void.
    QDialog* resultDialog()
    {
        QDialog* found = nullptr;
        pumpUntil([&] {
            found = editor.findChild<QDialog*>(QStringLiteral("audiobookResult"));
            return found && found->isVisible();
        });
        return found;
    }

    ScriptedAudiobookExporter exporter;
    ExportHubDeps deps;
    std::shared_ptr<ScriptedFolderDialogs> dialogs = std::make_shared<ScriptedFolderDialogs>();
    // These references reach into the object that `deps` shares, so a test can script and read it
    // directly. They must stay below `dialogs`, since members are initialised in the order of
    // their declaration.
    std::optional<QString>& chosenFolder = dialogs->chosenFolder;
    QStringList& folderTitles = dialogs->folderTitles;
    QStringList& opened = dialogs->opened;
    QMainWindow window;
    QWidget editor;
};

TEST_F(AudiobookFlowTest, OnlyVisibleScenesWithAnExistingFileAreRecordings)
{
    EXPECT_TRUE(audiobookRecordings(*book).isEmpty());
    recordThree();
    const QStringList recordings = audiobookRecordings(*book);
    // Of the three narrations, scene 1 drops out because it is hidden and scene 2 because its file
    // is gone.
    ASSERT_EQ(recordings.size(), 1);
    EXPECT_EQ(recordings[0], *book->fileForName(book->sceneById(sceneId(0))->audioFile));
}

TEST_F(AudiobookFlowTest, WithoutRecordingsItSaysSoAndAsksForNothing)
{
    // The one narration belongs to a hidden scene, so the book holds a recording but has none to
    // export. No dialog is answered below, so the awaited flow can end only if it opens none that
    // waits.
    await(book->sceneImages().saveSceneNarrationBytes(sceneId(3), audiobookTestWav()));
    await(book->sceneList().setSceneHidden(sceneId(3), true));
    await(exporthub::exportAudiobook(&editor, *book, deps));
    EXPECT_EQ(snackText(), QStringLiteral("Keine Vorlese-Aufnahmen vorhanden."));
    EXPECT_TRUE(folderTitles.isEmpty());
    EXPECT_EQ(exporter.calls, 0);
}

TEST_F(AudiobookFlowTest, AJoinedFileIsReportedWithItsSizeInMegabytes)
{
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.title = QStringLiteral("Der kleine Bär");
        return u;
    }()));
    recordThree();
    // The scripted exporter writes no file, so the test lays down the joined one itself. The
    // scripted result carries a path but no size, so the 3.5 MB in the message has to come from
    // the file on disk.
    const QString target = chosenFolder.value() + QStringLiteral("/der-kleine-b-r-hoerbuch");
    QDir().mkpath(target);
    const QString joined = target + QStringLiteral("/der-kleine-b-r.mp3");
    {
        QFile f(joined);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3670016, 'x'));
    }
    exporter.joined = joined;
    // Awaited only at the end of the test: awaiting it here would wait for clicks that come later.
    QFuture<void> flow = exporthub::exportAudiobook(&editor, *book, deps);
    answerMissing(true);
    QDialog* dialog = resultDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(folderTitles, QStringList{QStringLiteral("Zielordner für das Hörbuch")});
    EXPECT_EQ(exporter.lastFolder, target);
    EXPECT_EQ(exporter.lastTitle, QStringLiteral("Der kleine Bär"));
    EXPECT_EQ(exporter.lastRecordings.size(), 1);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hörbuch erstellt"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("audiobookMessage"))->text(),
              QStringLiteral("1 Aufnahmen wurden zu einer Datei zusammengefügt: der-kleine-b-r.mp3 (3.5 MB).\n\n") +
                  joined);
    // The progress dialog may already be deleted or may still exist as a child; in the second case
    // it must be finished and hidden.
    auto* progress = editor.findChild<ExportBusyDialog*>(QStringLiteral("audiobookProgress"));
    EXPECT_TRUE(!progress || (progress->isFinished() && !progress->isVisible()));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("audiobookPlay")), Qt::LeftButton);
    await(flow);
    EXPECT_EQ(opened, QStringList{joined});
}

TEST_F(AudiobookFlowTest, CopiedRecordingsAndFailuresHaveTheirOwnMessages)
{
    // `exporter.joined` stays unset, so the flow reports copied recordings: another window title,
    // a hint to the join script and no play button.
    recordThree();
    QFuture<void> flow = exporthub::exportAudiobook(&editor, *book, deps);
    answerMissing(true);
    QDialog* dialog = resultDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hörbuch exportiert"));
    const QString message = dialog->findChild<QLabel*>(QStringLiteral("audiobookMessage"))->text();
    EXPECT_TRUE(message.startsWith(QStringLiteral("1 Aufnahme(n) wurden gespeichert.")));
    EXPECT_TRUE(message.contains(QStringLiteral("das Skript \"hoerbuch_erstellen\" im Zielordner (ffmpeg nötig).")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n\n") + exporter.lastFolder));
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("audiobookPlay")));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("audiobookOpenFolder")), Qt::LeftButton);
    await(flow);
    EXPECT_EQ(opened, QStringList{exporter.lastFolder});

    exporter.fail = true;
    // The missing recording is asked about on every run of this test, so the question has to be
    // answered again.
    QFuture<void> failing = exporthub::exportAudiobook(&editor, *book, deps);
    answerMissing(true);
    await(failing);
    EXPECT_EQ(snackText(), QStringLiteral("Hörbuch-Export fehlgeschlagen: Platte voll"));
    for (auto* d : editor.findChildren<ExportBusyDialog*>())
        EXPECT_FALSE(d->isVisible());

    // No folder chosen: nothing runs.
    const int before = exporter.calls;
    chosenFolder.reset();
    QFuture<void> unchosen = exporthub::exportAudiobook(&editor, *book, deps);
    // The question about missing files comes before the folder picker, so it needs an answer even
    // when no folder will be chosen.
    answerMissing(true);
    await(unchosen);
    // `before` is 2 at this point, since the failed export was counted as well.
    EXPECT_EQ(exporter.calls, before);
}

// A recording that is gone is named before anything is written; declining
// ends the export there.
TEST_F(AudiobookFlowTest, AMissingRecordingIsNamedAndTheAuthorDecides)
{
    recordThree();
    QFuture<void> flow = exporthub::exportAudiobook(&editor, *book, deps);
    // Waits here instead of using answerMissing, which would click at once and leave no time to
    // read the text.
    ConfirmDialog* asked = nullptr;
    pumpUntil([&] {
        asked = editor.findChild<ConfirmDialog*>(QStringLiteral("exportMissingFiles"));
        return asked && asked->isVisible();
    });
    ASSERT_TRUE(asked);
    QStringList texts;
    for (QLabel* label : asked->findChildren<QLabel*>())
        texts << label->text();
    // The dialog lets long names break with zero-width spaces.
    const QString listed = texts.join(u'\n').remove(QChar(0x200B));
    const QString missingFile = book->sceneById(sceneId(2))->audioFile.value_or(QString());
    // Counted from zero, sceneId(2) is the third scene of the book and, with scene 1 hidden, the
    // second visible one.
    EXPECT_TRUE(listed.contains(QStringLiteral("Aufnahme der Szene 2"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(missingFile)) << listed.toStdString();
    QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);
    await(flow);
    EXPECT_EQ(exporter.calls, 0);
    EXPECT_TRUE(folderTitles.isEmpty());
}

TEST_F(AudiobookFlowTest, TheServiceJoinsWavRecordingsOrCopiesMixedOnesWithScripts)
{
    // The function answers that there is no ffmpeg, so the outcome does not depend on what the
    // machine has installed.
    AudiobookExportService service([] { return std::optional<QString>(); });
    const QString dir = temp.filePath(QStringLiteral("dienst"));
    QDir().mkpath(dir);
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        // The file closes when `f` goes out of scope, so the bytes are on disk before the service
        // reads the path.
        QFile f(dir + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString a = write(QStringLiteral("a.wav"), audiobookTestWav(100));
    const QString b = write(QStringLiteral("b.wav"), audiobookTestWav(200));
    QList<int> reads;
    const AudiobookExportResult joined =
        await(service.exportBook(QStringLiteral("Der kleine Bär"), QString(),
                                 [&reads](AudiobookStep step, int done, int) {
                                     if (step == AudiobookStep::read)
                                         reads << done;
                                 },
                                 dir + QStringLiteral("/out"), {a, b}))
            .result();
    // Two recordings give three reports: 0 at the start, then one after each file.
    EXPECT_EQ(reads, (QList<int>{0, 1, 2}));
    ASSERT_TRUE(joined.joinedFile);
    EXPECT_EQ(QFileInfo(*joined.joinedFile).fileName(), QStringLiteral("der-kleine-b-r.wav"));
    // The samples take 200 + 400 = 600 bytes and the WAV header 44. The size must be above that
    // sum, so a file with just the two recordings end to end, 644 bytes, would not pass.
    EXPECT_TRUE(QFileInfo(*joined.joinedFile).size() > 44 + 600);

    // An MP3 among WAVs without ffmpeg: numbered copies and the join scripts.
    const QString m = write(QStringLiteral("c.mp3"), QByteArrayLiteral("ID3\x03\x00\x00\x00\x00\x00\x00"));
    const AudiobookExportResult copied =
        await(service.exportBook(QStringLiteral("Bär"), QString(), {}, dir + QStringLiteral("/mixed"), {a, m})).result();
    EXPECT_FALSE(copied.joinedFile);
    EXPECT_EQ(copied.recordings, 2);
    // The numbers follow the order of the list and each copy keeps its extension: a.wav becomes
    // 01.wav, c.mp3 becomes 02.mp3. QDir sorts by name without regard to case, which puts
    // LIESMICH.txt after the hoerbuch files.
    EXPECT_EQ(QDir(dir + QStringLiteral("/mixed")).entryList(QDir::Files),
              (QStringList{"01.wav", "02.mp3", "hoerbuch_erstellen.bat", "hoerbuch_erstellen.sh", "LIESMICH.txt"}));
}
