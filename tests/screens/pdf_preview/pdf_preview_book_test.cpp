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
#include "support/widget_shots.h"
#include "utils/pdf_flatten.h"
#include "widgets/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

/// Waits for `done` up to about two minutes (real builds under the sanitizers).
template <class P>
bool pumpLong(P done)
{
    for (int i = 0; i < 12 && !done(); ++i)
        pumpUntil(done);
    return done();
}

/// Runs a PDF tool; its output, or none when the tool is not installed.
std::optional<QString> runPdfTool(const QString& program, const QStringList& args, int* exitCode)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

class PdfPreviewBookTest : public BookEditorFixture {
protected:
    PdfPreviewBookTest() : prefs(timers)
    {
        const QString id = createBook();
        Project p = *repo.loadProject(id);
        p.title = QStringLiteral("Der kleine Bär");
        p.coverImageFile = QStringLiteral("cover.png");
        p.backCoverText = QStringLiteral("Eine Geschichte vom Wald.");
        repo.updateProject(p);
        open(id);
        const QString cover = *book->fileForName(QStringLiteral("cover.png"));
        QDir().mkpath(QFileInfo(cover).absolutePath());
        QImage image(900, 900, QImage::Format_RGB32);
        image.fill(QColor(120, 170, 220));
        image.save(cover, "PNG");
        deps.prefs = &prefs;
        deps.timers = &timers;
        deps.pdf = &service;
        deps.writeFile = writeFileSafely;
        deps.saveFile = [this](QWidget*, const QString&, const QString& suggested, const QString&) {
            return std::optional<QString>(out.filePath(suggested));
        };
    }
    ~PdfPreviewBookTest() override { screen.reset(); }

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
    PdfPreviewParams params;
    params.provider = book.get();
    params.isBookExport = true;
    params.pageFormatName = QStringLiteral("a5");
    params.initialLayout = PreviewLayout{false, false, true, true, true};
    params.flattenOnExport = true;
    params.safeZoneGuides = SafeZoneGuides{3, 6.35, 210, 148};
    prefs.setFraction(QStringLiteral("pdfPreview.mode"), 1);
    PdfPreviewScreenPrivate& s = open(params);
    ASSERT_FALSE(s.error()) << s.error()->toStdString();
    ASSERT_TRUE(s.pages());
    const int pages = int(s.pages()->size());
    EXPECT_GE(pages, 4) << "cover, three scenes, back cover";
    EXPECT_EQ(s.progress().expectedPages(), pages) << "the expected count is the real one";
    EXPECT_EQ(s.viewMode(), PreviewViewMode::spread);
    EXPECT_EQ(s.viewer()->rows().first(), QList<int>{0}) << "the cover alone";
    s.setZoom(0.8);
    s.viewer()->goToRow(1);
    s.viewer()->finishAnimation();
    saveWidgetShot(*screen, "pdf_preview_interior_spread");

    s.togglePrintVersion();
    pumpLong([&] { return !s.isBuilding(); });
    ASSERT_TRUE(s.pages());
    EXPECT_GT(s.pages()->first().aspect, 0);
    EXPECT_EQ(s.lowResCount(), 0) << "no scene has a picture";

    const QByteArray file = saved(s);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(pdfHasTransparency(file)) << "the saved book is flattened";
    int code = -1;
    if (const std::optional<QString> check =
            runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out.filePath(s.fileName())}, &code)) {
        EXPECT_EQ(code, 0) << check->toStdString();
    }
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
    EXPECT_EQ(file, *s.bytes());
    const QString path = out.filePath(s.fileName());
    EXPECT_TRUE(path.endsWith(QStringLiteral("Der kleine Bär.pdf")));
    int code = -1;
    if (const std::optional<QString> check = runPdfTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code)) {
        EXPECT_EQ(code, 0) << check->toStdString();
    }
    if (const std::optional<QString> fonts = runPdfTool(QStringLiteral("pdffonts"), {path}, &code)) {
        const QStringList lines = fonts->split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        EXPECT_FALSE(lines.isEmpty());
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
    }
}

TEST_F(PdfPreviewBookTest, CoverPreviewOnTheWholeWrapCover)
{
    prefs.setFraction(QStringLiteral("pdfPreview.coverSel"), 3);
    PdfPreviewParams params;
    params.provider = book.get();
    params.title = QStringLiteral("Cover als PDF");
    params.flattenOnExport = true;
    params.allowWrapCover = true;
    params.hasBackCover = bookHasBackCover(book->project());
    params.coverFileBase = QStringLiteral("Der kleine Bär");
    params.coverBuilder = coverpreview::bookCoverBuilder(*book, service, QStringLiteral("Waldverlag"));
    deps.editSpine = [](QWidget*, BookEditorProvider&) { return QtFuture::makeReadyFuture(); };
    PdfPreviewScreenPrivate& s = open(params);
    ASSERT_FALSE(s.error()) << s.error()->toStdString();
    EXPECT_EQ(s.coverSel(), CoverSel::wrap);
    ASSERT_TRUE(s.pages());
    ASSERT_EQ(s.pages()->size(), 1);
    EXPECT_GT(s.pages()->first().aspect, 1.5) << "back, spine and front side by side";
    saveWidgetShot(*screen, "pdf_preview_cover_wrap");
    EXPECT_EQ(s.fileName(), QStringLiteral("Der kleine Bär – Gesamtcover.pdf"));

    s.chooseCoverSel(CoverSel::both);
    pumpLong([&] { return !s.isBuilding(); });
    EXPECT_EQ(s.pages()->size(), 2) << "front and back as pages";
    const QByteArray file = saved(s);
    EXPECT_FALSE(file.isEmpty());
    EXPECT_FALSE(pdfHasTransparency(file));
}
