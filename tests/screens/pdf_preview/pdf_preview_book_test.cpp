// The previews over the real print engine: a fixture book's interior and
// cover build, show, rebuild and save; the saved files are checked with the
// PDF tools of the build machine.
#include "providers/book_editor/book_editor_fixture.h"
#include "screens/pdf_preview/cover_pdf_preview.h"
#include "screens/pdf_preview/pdf_preview_private.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "services/pdf/pdf_export_service.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/fake_pdf_preview_host.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/pdf_flatten.h"
#include "widgets/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

/// Waits for `done` up to about two minutes (real builds under the sanitizers).
template <class P>
bool pumpLong(P done)
{
    // Ends as soon as the condition holds, or after twelve waits that each have their own time
    // limit. The condition is asked once more at the end, so the answer reflects the state and not
    // the last wait.
    for (int i = 0; i < 12 && !done(); ++i)
        pumpUntil(done);
    return done();
}

/// Runs a PDF tool; its output, or none when the tool is not installed.
std::optional<QString> runPdfTool(const QString& program, const QStringList& args, int* exitCode)
{
    // A missing tool gives no value and leaves the exit code alone, and the callers then skip
    // their checks. The tests thus also run on machines without these programs.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    *exitCode = p.exitCode();
    // Both streams are joined, so a tool's error messages end up in the text of a failed check.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

/// Saves under the suggested name into a folder, writing safely.
class SaveInto : public PdfPreviewDesktop {
public:
    explicit SaveInto(QString folder) : m_folder(std::move(folder)) {}
    // Stands in for the file dialog. The path it gives matches out.filePath(s.fileName()), which
    // is where the tests look for the saved file.
    std::optional<QString> saveFile(QWidget*, const QString&, const QString& suggested, const QString&) override
    {
        return QDir(m_folder).filePath(suggested);
    }

private:
    QString m_folder;
};

class PdfPreviewBookTest : public BookEditorFixture {
protected:
    PdfPreviewBookTest() : prefs(timers)
    {
        // The project is changed in the repository before it is opened, so the book loads the new
        // title and cover name. The picture comes after that, because its path is asked from the
        // open book.
        const QString id = createBook();
        Project p = *repo.loadProject(id);
        p.title = QStringLiteral("Der kleine Bär");
        p.coverImageFile = QStringLiteral("cover.png");
        p.backCoverText = QStringLiteral("Eine Geschichte vom Wald.");
        repo.updateProject(p);
        open(id);
        const QString cover = *book->fileForName(QStringLiteral("cover.png"));
        // Saving an image does not create folders, so this one has to exist first.
        QDir().mkpath(QFileInfo(cover).absolutePath());
        // Opaque on purpose, so the cover picture brings no transparency into the document.
        QImage image(900, 900, QImage::Format_RGB32);
        image.fill(QColor(120, 170, 220));
        image.save(cover, "PNG");
        deps.prefs = &prefs;
        deps.timers = &timers;
        deps.pdf = &service;
        deps.desktop = std::make_shared<SaveInto>(out.path());
    }
    // The screen works with plain pointers to the preferences, timers and service, so it has to go
    // before the fixture's own members and its base are destroyed.
    ~PdfPreviewBookTest() override { screen.reset(); }

    // Returns once the build has ended, well or badly, or the wait has run out, so callers check
    // error() or pages() first. The reference belongs to the current screen and dies with the next
    // call or at teardown. This overload would hide the inherited open(id), hence the using
    // declaration after it.
    PdfPreviewScreenPrivate& open(PdfPreviewParams params)
    {
        screen = std::make_unique<PdfPreviewScreen>(std::move(params), deps);
        screen->resize(1100, 800);
        screen->show();
        PdfPreviewScreenPrivate& s = screen->state();
        pumpLong([&] { return !s.isBuilding(); });
        return s;
    }
    using BookEditorFixture::open;

    QByteArray saved(PdfPreviewScreenPrivate& s)
    {
        const QString path = out.filePath(s.fileName());
        // Removing an earlier file makes its reappearance proof of a new save, even when two saves
        // share a name. If nothing arrives, the bytes are empty and the callers' checks fail.
        QFile::remove(path);
        s.save();
        pumpLong([&] { return QFile::exists(path); });
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    TestTempDir out;
    LayoutPrefs prefs;
    PdfExportService service;
    PdfPreviewDeps deps;
    std::unique_ptr<PdfPreviewScreen> screen;
};

TEST_F(PdfPreviewBookTest, InteriorBuildsShowsRebuildsAndSaves)
{
    uicheck::ThemeScope look;
    PdfPreviewParams params;
    params.provider = book.get();
    params.isBookExport = true;
    params.pageFormatName = QStringLiteral("a5");
    params.initialLayout = PreviewLayout{false, false, true, true, true};
    params.flattenOnExport = true;
    params.safeZoneGuides = SafeZoneGuides{3, 6.35, 210, 148};
    // Has to be stored before the screen is created. The value 1 is what makes the preview start
    // with two pages side by side.
    prefs.setFraction(QStringLiteral("pdfPreview.mode"), 1);
    PdfPreviewScreenPrivate& s = open(params);
    ASSERT_FALSE(s.error()) << s.error()->toStdString();
    ASSERT_TRUE(s.pages());
    const int pages = int(s.pages()->size());
    EXPECT_GE(pages, 4) << "cover, three scenes, back cover";
    // The page count expected for the progress display is checked against the pages that were
    // really built.
    EXPECT_EQ(s.progress().expectedPages(), pages) << "the expected count is the real one";
    EXPECT_EQ(s.paging().viewMode(), PreviewViewMode::spread);
    EXPECT_EQ(s.viewer()->rows().first(), QList<int>{0}) << "the cover alone";
    s.paging().setZoom(0.8);
    // Row 0 holds the cover alone, so row 1 is the first one after it. Ending the animation at
    // once keeps the screenshot from catching the pages in motion.
    s.viewer()->goToRow(1);
    s.viewer()->finishAnimation();
    saveWidgetShot(*screen, "pdf_preview_interior_spread");
    uicheck::expectUiClean(*screen, "pdf_preview_interior_spread");

    s.togglePrintVersion();
    // The condition is asked before any waiting, so this relies on the toggle having marked the
    // build as running already.
    pumpLong([&] { return !s.isBuilding(); });
    ASSERT_TRUE(s.pages());
    EXPECT_GT(s.pages()->first().aspect, 0);
    EXPECT_EQ(s.checks().lowResCount(), 0) << "no scene has a picture";

    const QByteArray file = saved(s);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(pdfHasTransparency(file)) << "the saved book is flattened";
    int code = -1;
    // qpdf ends with 0 only if it finds neither errors nor warnings in the file's structure.
    if (const std::optional<QString> check =
            runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out.filePath(s.fileName())}, &code)) {
        EXPECT_EQ(code, 0) << check->toStdString();
    }
}

// Text the print has to end early and files the book names but lacks are
// named in the preview's banners, page by page and file by file.
TEST_F(PdfPreviewBookTest, BannersNameCutTextAndMissingFiles)
{
    const QString id = book->project().id;
    QString longText;
    // 150 sentences of 29 characters make 4350 characters, far more than an A5 page has room for
    // beside a picture.
    for (int i = 0; i < 150; ++i)
        longText += QStringLiteral("Der Bär geht durch den Wald. ");
    Scene first = repo.loadScenes(id).front();
    first.sceneText = longText;
    // This file is never written, so the book names a picture it does not have. The build must
    // still succeed and report it.
    first.imageFile = QStringLiteral("verloren.jpg");
    repo.updateScene(first);
    // Opened again so that the book works with the changed scene.
    open(id);
    PdfPreviewParams params;
    params.provider = book.get();
    params.isBookExport = true;
    params.pageFormatName = QStringLiteral("a5");
    params.initialLayout = PreviewLayout{false, false, true, true, true};
    PdfPreviewScreenPrivate& s = open(params);
    ASSERT_FALSE(s.error()) << s.error()->toStdString();
    // Exactly one cut is expected, since the other scenes keep their short texts. It also makes
    // first() below valid.
    ASSERT_EQ(s.checks().textCuts().size(), 1);
    EXPECT_EQ(s.checks().textCuts().first().sceneId, first.id);
    // The fixture shows the screen, so isVisible() is meaningful here.
    ASSERT_TRUE(s.textCutBanner()->isVisible());
    const QString cutText = s.textCutBanner()->findChild<QLabel*>()->text();
    EXPECT_TRUE(cutText.contains(pdfTextCutMessage(s.checks().textCuts().first()))) << cutText.toStdString();
    ASSERT_TRUE(s.missingBanner()->isVisible());
    const QString missingText = s.missingBanner()->findChild<QLabel*>()->text();
    EXPECT_TRUE(missingText.contains(QStringLiteral("Bild der Szene 1 „A“ fehlt: verloren.jpg"))) << missingText.toStdString();
    saveWidgetShot(*screen, "pdf_preview_cut_text_and_missing_files");
}

TEST_F(PdfPreviewBookTest, AnUnflattenedSaveKeepsEmbeddedFonts)
{
    PdfPreviewParams params;
    params.provider = book.get();
    params.initialLayout = PreviewLayout{false, false, false, false, true};
    params.flattenOnExport = false;
    PdfPreviewScreenPrivate& s = open(params);
    ASSERT_TRUE(s.pages());
    const QByteArray file = saved(s);
    // With flattening off, the save must hand out the built document byte for byte.
    EXPECT_EQ(file, *s.bytes());
    const QString path = out.filePath(s.fileName());
    EXPECT_TRUE(path.endsWith(QStringLiteral("Der kleine Bär.pdf")));
    int code = -1;
    if (const std::optional<QString> check = runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code)) {
        EXPECT_EQ(code, 0) << check->toStdString();
    }
    if (const std::optional<QString> fonts = runPdfTool(QStringLiteral("pdffonts"), {path}, &code)) {
        // pdffonts starts with two header lines. Dropping them leaves one line per font.
        const QStringList lines = fonts->split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        EXPECT_FALSE(lines.isEmpty());
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
    }
}

/// A picture with a clear background: a disc on nothing.
void writeCutOut(const QString& path, QColor colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(400, 300, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the clear background has to be filled in.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        // Leaves clear margins of 50 pixels at the sides and 20 above and below. The smoothed edge
        // adds half-transparent pixels, so the picture has more than fully clear and fully solid
        // ones.
        p.drawEllipse(QRectF(50, 20, 300, 260));
    }
    // Inside a helper this leaves only the helper, and the calling test goes on with a recorded
    // failure.
    ASSERT_TRUE(image.save(path, "PNG"));
}

TEST_F(PdfPreviewBookTest, ASavedBookWithCutOutPicturesKeepsItsFontsAndText)
{
    // Pictures with an alpha channel, one of them under a text veil, shadowed
    // cover text over a scrim and a cut-out logo on the back.
    const QString id = book->project().id;
    // The book is closed before its records change, and open(id) loads them anew afterwards. The
    // id is taken first, while the project can still be asked for it.
    await(book->dispose());
    Project p = *repo.loadProject(id);
    p.coverTextInImage = false;
    p.backCoverTextInImage = false;
    p.coverTextShadow = true;
    p.backCoverTextShadow = true;
    p.coverScrim = 0.3;
    p.backCoverLogoFile = QStringLiteral("logo.png");
    p.backCoverLogoCell = 22;
    repo.updateProject(p);
    std::vector<Scene> scenes = repo.loadScenes(id);
    // The three indexes below depend on this count.
    ASSERT_EQ(scenes.size(), 3u);
    scenes[0].imageFile = QStringLiteral("scene_a.png");
    scenes[0].layout = QStringLiteral("textOverlay");
    scenes[1].imageFile = QStringLiteral("scene_b.png");
    scenes[2].imageFile = QStringLiteral("scene_c.jpg");
    for (const Scene& scene : scenes)
        repo.updateScene(scene);
    open(id);
    // The pictures are written after the book is open, because it gives the paths, and before the
    // preview builds its first document.
    writeCutOut(*book->fileForName(QStringLiteral("scene_a.png")), QColor(200, 60, 40));
    writeCutOut(*book->fileForName(QStringLiteral("scene_b.png")), QColor(40, 120, 200));
    writeCutOut(*book->fileForName(QStringLiteral("logo.png")), QColor(30, 30, 30));
    // The third scene gets an opaque JPEG, so the book mixes pictures with and without an alpha
    // channel.
    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(QColor(90, 160, 90));
    ASSERT_TRUE(photo.save(*book->fileForName(QStringLiteral("scene_c.jpg")), "JPEG"));

    PdfPreviewParams params;
    params.provider = book.get();
    params.isBookExport = true;
    params.initialLayout = PreviewLayout{false, false, true, true, true};
    params.flattenOnExport = true;
    PdfPreviewScreenPrivate& s = open(params);
    // The screen version, then the print version with its bleed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "screen" : "print");
        if (round == 1) {
            s.togglePrintVersion();
            pumpLong([&] { return !s.isBuilding(); });
        }
        ASSERT_FALSE(s.error()) << s.error()->toStdString();
        ASSERT_TRUE(s.bytes());
        const QByteArray file = saved(s);
        EXPECT_FALSE(pdfHasTransparency(file));
        // Flattening is switched on, yet the bytes are the same. Had it run, the pages would have
        // become pictures and lost the fonts and text looked for below.
        EXPECT_EQ(file, *s.bytes()) << "nothing to flatten: saved as built";
        const QString path = out.filePath(s.fileName());
        int code = -1;
        if (const std::optional<QString> fonts = runPdfTool(QStringLiteral("pdffonts"), {path}, &code)) {
            const QStringList lines = fonts->split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
            EXPECT_FALSE(lines.isEmpty()) << "the saved book has fonts";
            for (const QString& line : lines)
                EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
        }
        // The dash makes pdftotext write to its standard output, where the helper picks the text
        // up.
        if (const std::optional<QString> text =
                runPdfTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &code)) {
            EXPECT_EQ(code, 0);
            // The enlarged first letter stands apart from its word.
            const QString joined = QString(*text).remove(QRegularExpression(QStringLiteral("\\s")));
            // These are written without spaces because the whitespace was taken out of the page
            // text. A title read as "D er kleine Bär" still matches "DerkleineBär".
            for (const char* expected : {"DerkleineBär", "EineGeschichtevomWald.", "TextA", "TextB", "TextC"})
                EXPECT_TRUE(joined.contains(QString::fromUtf8(expected))) << expected;
        }
    }
}

TEST_F(PdfPreviewBookTest, ASavedFileThatHasTransparencyIsStillFlattened)
{
    // A document whose page really is translucent (drawn by Qt's own PDF writer).
    PdfPreviewParams params;
    params.provider = book.get();
    params.flattenOnExport = true;
    params.fileName = QStringLiteral("Durchsichtig.pdf");
    // Takes the place of the book's own build and ignores the layout it is given.
    params.documentBuilder = [](const PreviewLayout&) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one PDF point.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setOpacity(0.5);
        painter.fillRect(QRectF(50, 50, 200, 200), Qt::red);
        // Only the rectangle is translucent. The text is drawn solid and gives the page a font,
        // whose absence later shows that the page was flattened.
        painter.setOpacity(1);
        painter.drawText(QPointF(60, 300), QStringLiteral("Durchsichtig"));
        // Ending the painter completes the PDF in the buffer. Before that the bytes are not a
        // whole document.
        painter.end();
        return QtFuture::makeReadyFuture(bytes);
    };
    PdfPreviewScreenPrivate& s = open(params);
    ASSERT_FALSE(s.error()) << s.error()->toStdString();
    ASSERT_TRUE(s.bytes());
    // Makes sure the source really has transparency, or the check on the saved file would prove
    // nothing.
    ASSERT_TRUE(pdfHasTransparency(*s.bytes()));
    const QByteArray file = saved(s);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_NE(file, *s.bytes());
    EXPECT_FALSE(pdfHasTransparency(file));
    // DCTDecode is the PDF filter for JPEG data, so its presence shows that the page was stored as
    // an image.
    EXPECT_TRUE(file.contains("/DCTDecode")) << "the page became a picture";
    int code = -1;
    if (const std::optional<QString> fonts =
            runPdfTool(QStringLiteral("pdffonts"), {out.filePath(s.fileName())}, &code)) {
        // Once the header lines are dropped nothing may remain, since the text is now part of the
        // picture.
        EXPECT_TRUE(fonts->split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2).isEmpty()) << fonts->toStdString();
    }
}

TEST_F(PdfPreviewBookTest, CoverPreviewOnTheWholeWrapCover)
{
    uicheck::ThemeScope look;
    // Stored before the screen opens, so the preview starts on the whole wrap cover, which the
    // parameters below must allow.
    prefs.setFraction(QStringLiteral("pdfPreview.coverSel"), 3);
    PdfPreviewParams params;
    params.provider = book.get();
    params.title = QStringLiteral("Cover als PDF");
    params.flattenOnExport = true;
    params.allowWrapCover = true;
    params.hasBackCover = bookHasBackCover(book->project());
    params.coverFileBase = QStringLiteral("Der kleine Bär");
    params.coverBuilder = coverpreview::bookCoverBuilder(*book, service, QStringLiteral("Waldverlag"));
    // The host has to be in place before open(), which passes the deps to the new screen.
    deps.host = std::make_shared<FakePdfPreviewHost>();
    PdfPreviewScreenPrivate& s = open(params);
    ASSERT_FALSE(s.error()) << s.error()->toStdString();
    EXPECT_EQ(s.coverSel(), CoverSel::wrap);
    ASSERT_TRUE(s.pages());
    ASSERT_EQ(s.pages()->size(), 1);
    // A single square side has an aspect of 1, and two of them side by side already reach 2 before
    // the spine is added.
    EXPECT_GT(s.pages()->first().aspect, 1.5) << "back, spine and front side by side";
    saveWidgetShot(*screen, "pdf_preview_cover_wrap");
    uicheck::expectUiClean(*screen, "pdf_preview_cover_wrap");
    // The name joins the given file base and the label of the current selection with a dash.
    EXPECT_EQ(s.fileName(), QStringLiteral("Der kleine Bär – Gesamtcover.pdf"));

    s.chooseCoverSel(CoverSel::both);
    pumpLong([&] { return !s.isBuilding(); });
    EXPECT_EQ(s.pages()->size(), 2) << "front and back as pages";
    // The file name is asked for again inside saved(), so it follows the new selection.
    const QByteArray file = saved(s);
    EXPECT_FALSE(file.isEmpty());
    EXPECT_FALSE(pdfHasTransparency(file));
}
