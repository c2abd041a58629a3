/*
 * Checks how the order screen turns a book into PDFs and shows or saves them: file names, the way
 * from build through flattening and dialog to the written file, the values given to the previews,
 * and the raster and guides of the wrap cover. The tests drive a real screen whose flattening,
 * file dialog and preview windows are replaced by callbacks. These log into the fixture's members,
 * which the tests then compare. A test that needs its own builder sets it after opening the screen
 * and before starting the action.
 */
#include "pod_order_screen_fixture.h"
#include "providers/book_editor/book_details_controller.h"

#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pod_order/pod_order_previews.h"
#include "screens/pod_order/pod_wrap_cover_preview.h"
#include "services/pdf/pdf_export_service.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "utils/user_error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

/// A PDF whose pages have the given sizes in points.
QByteArray pdfOfPages(const QList<QSizeF>& pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    // The first size is set before the painter starts, because painting opens page one. Later
    // sizes come before newPage() for the same reason: a size counts from the next page on.
    writer.setPageSize(QPageSize(pages.first(), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(pages[i], QPageSize::Point));
            writer.newPage();
        }
        painter.fillRect(QRectF(0, 0, 20, 20), Qt::blue);
    }
    // Ending the painter writes the rest of the document into the buffer. Returned earlier, the
    // bytes would be an incomplete PDF.
    painter.end();
    return bytes;
}

/// Bytes a build gives, optionally failing.
QFuture<QByteArray> builtBytes(const QByteArray& bytes) { return QtFuture::makeReadyFuture(bytes); }

class PodOrderPreviewsTest : public PodOrderScreenFixture {
protected:
    // Returns after the stored state is restored, so a test does not race with values that arrive
    // late. The builders for interior and cover are left as they are; a test that needs fixed
    // bytes replaces them itself.
    PodOrderScreen& openWithSeams(PodProviderKind kind = PodProviderKind::lulu)
    {
        openBook();
        useService(kind);
        PodOrderScreenServices withPdf = services();
        withPdf.pdf = &pdf;
        screen = std::make_unique<PodOrderScreen>(*book, withPdf, std::nullopt, std::nullopt);
        screen->resize(860, 1500);
        screen->show();
        EXPECT_TRUE(spinEventsUntil([this] { return screen->state().isRestored(); }));
        PodOrderScreen& s = *screen;
        ScriptedPreviewParts& seams = scriptedPreview();
        EXPECT_EQ(seams.pdf, &pdf);
        // The suffix marks flattened bytes: a built "%PDF" that reaches the disk as "%PDF-flat"
        // has gone through this step.
        seams.flattenBy = [this](const QByteArray& bytes) {
            events << u"flatten"_s;
            return QtFuture::makeReadyFuture(QByteArray(bytes + "-flat"));
        };
        seams.saveFileBy = [this](QWidget*, const QString& title, const QString& suggested, const QString& filter)
            -> std::optional<QString> {
            events << u"dialog"_s;
            asked = {title, suggested, filter};
            return chosen;
        };
        seams.openPreviewBy = [this](QWidget*, PdfPreviewParams params) { previews.append(params); };
        // The callback gets a raw pointer and takes ownership, so the views are deleted with the
        // fixture.
        seams.showWrapCoverBy = [this](QWidget*, PodWrapCoverPreview* view) { wrapViews.emplace_back(view); };
        return s;
    }
    QString snackText()
    {
        SnackBarView* snack = SnackHost::of(screen.get())->current();
        return snack ? snack->message() : QString();
    }
    static QByteArray readFile(const QString& path) { return readFileBytes(path); }

    PdfExportService pdf;
    QStringList events;
    QStringList asked;
    // Empty stands for a cancelled dialog, and is also the starting state.
    std::optional<QString> chosen;
    QList<PdfPreviewParams> previews;
    std::vector<std::unique_ptr<PodWrapCoverPreview>> wrapViews;
};

} // namespace

// Characters are replaced one for one and neighbours are not merged: in the third title the
// bracket and the quote after the a give two underscores. Outer spaces are cut, inner ones stay,
// and a title of nothing but spaces falls back to Buch. The four titles together contain all nine
// characters.
TEST_F(PodOrderPreviewsTest, TheFileStemReplacesTheNineCharacters)
{
    struct Case {
        QString title;
        QString stem;
    };
    const Case cases[] = {{u"Mein/Buch: Teil 1?"_s, u"Mein_Buch_ Teil 1_"_s},
                          {u"   "_s, u"Buch"_s},
                          {u"<a>\"b\"\\c|d*"_s, u"_a__b__c_d_"_s},
                          {u"  Sommer  "_s, u"Sommer"_s}};
    openWithSeams();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        BookDetailsUpdate u;
        u.title = c.title;
        await(book->details().updateBookDetails(u));
        EXPECT_EQ(state().fileStem(), c.stem);
    }
}

// The last extension decides, compared without regard to case: BUCH.PDF stays as typed, while
// buch.pdf.txt ends in txt and gets .pdf added.
TEST_F(PodOrderPreviewsTest, SavingBuildsAndFlattensBeforeTheDialogAndAddsTheExtension)
{
    struct Case {
        const char* name;
        QString typed;
        QString written;
    };
    const Case cases[] = {{"no extension", u"buch"_s, u"buch.pdf"_s},
                          {"capital extension", u"BUCH.PDF"_s, u"BUCH.PDF"_s},
                          {"mixed case", u"Buch.Pdf"_s, u"Buch.Pdf"_s},
                          {"another extension", u"buch.pdf.txt"_s, u"buch.pdf.txt.pdf"_s}};
    openWithSeams();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        chosen = temp.filePath(c.typed);
        await(state().savePdf(screen.get(), u"Buch – Cover"_s, [this] {
            events << u"build"_s;
            // Busy is read inside the build, as it is cleared again by the time the awaited save
            // returns.
            EXPECT_TRUE(state().busy);
            return builtBytes("%PDF-bytes");
        }));
        EXPECT_EQ(events, (QStringList{u"build"_s, u"flatten"_s, u"dialog"_s}));
        EXPECT_EQ(asked, (QStringList{u"PDF speichern"_s, u"Buch – Cover"_s, u"PDF (*.pdf)"_s}));
        EXPECT_EQ(readFile(temp.filePath(c.written)), "%PDF-bytes-flat");
        EXPECT_EQ(snackText(), u"PDF gespeichert: "_s + temp.filePath(c.written));
        EXPECT_FALSE(state().busy);
    }
}

TEST_F(PodOrderPreviewsTest, ACancelledDialogWritesNothingAndSaysNothing)
{
    openWithSeams();
    chosen.reset();
    await(state().savePdf(screen.get(), u"Buch"_s, [] { return builtBytes("%PDF"); }));
    // The dialog comes after the bytes are ready, so flattening is logged despite the cancel. This
    // builder does not log itself.
    EXPECT_EQ(events, (QStringList{u"flatten"_s, u"dialog"_s}));
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_FALSE(state().busy);
    EXPECT_TRUE(QDir(temp.path()).entryList(QStringList{u"*.pdf"_s}).isEmpty());
}

TEST_F(PodOrderPreviewsTest, FailuresOfBuildAndWriteAreReported)
{
    openWithSeams();
    chosen = temp.filePath(u"buch"_s);
    await(state().savePdf(screen.get(), u"Buch"_s, [] {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(UserError(QStringLiteral("kein Platz"))));
    }));
    EXPECT_EQ(snackText(), u"Speichern fehlgeschlagen: kein Platz"_s);
    EXPECT_TRUE(events.isEmpty());  // neither flattened nor asked
    EXPECT_FALSE(state().busy);

    // Here build and flattening succeed and the write fails, because the folders do not exist and
    // are not created. Just the message's prefix is compared.
    chosen = temp.filePath(u"fehlt/ordner/buch"_s);
    await(state().savePdf(screen.get(), u"Buch"_s, [] { return builtBytes("%PDF"); }));
    EXPECT_TRUE(snackText().startsWith(u"Speichern fehlgeschlagen: "_s)) << snackText().toStdString();
    EXPECT_FALSE(QFile::exists(temp.filePath(u"fehlt/ordner/buch.pdf"_s)));
    EXPECT_FALSE(state().busy);
}

TEST_F(PodOrderPreviewsTest, TheRealFlatteningRunsOnTheSavedBytes)
{
    openWithSeams();
    scriptedPreview().flattenBy = nullptr;  // the standard flattening again
    chosen = temp.filePath(u"flach"_s);
    const QByteArray opaque = pdfOfPages({QSizeF(200, 100)});
    await(state().savePdf(screen.get(), u"Buch"_s, [opaque] { return builtBytes(opaque); }));
    // A PDF without transparency is kept as it is.
    EXPECT_EQ(readFile(temp.filePath(u"flach.pdf"_s)), opaque);
}

TEST_F(PodOrderPreviewsTest, TheInteriorPreviewAlwaysOpensWithoutCovers)
{
    // Expresta has no print trim: the guides take the book's page.
    PodOrderScreen& s = openWithSeams(PodProviderKind::expresta);
    // A stored 1 puts the front cover into the saved interior, as the next test shows. The preview
    // has to ignore it and start from the default layout.
    prefs.setFraction(u"pod.interior.coverPos"_s, 1);
    QList<PodInteriorLayout> built;
    scriptedPreview().buildInteriorBy = [&](const PodInteriorLayout& layout) {
        built.append(layout);
        return builtBytes("%PDF");
    };
    s.previewActions()->interiorButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return previews.size() == 1; }));
    const PdfPreviewParams& p = previews[0];
    EXPECT_EQ(p.prefsPrefix, u"pod.interior"_s);
    EXPECT_EQ(p.title, u"Innenteil-Vorschau"_s);
    EXPECT_EQ(p.fileName, u"Innenteil"_s);
    EXPECT_TRUE(p.documentLayoutOptions);
    EXPECT_TRUE(p.flattenOnExport);
    ASSERT_TRUE(p.initialLayout);
    EXPECT_EQ(*p.initialLayout, PreviewLayout{});  // no covers, page numbers on
    EXPECT_TRUE(p.initialLayout->showPageNumbers);
    ASSERT_TRUE(p.safeZoneGuides);
    EXPECT_DOUBLE_EQ(p.safeZoneGuides->safeMm, 6.35);
    EXPECT_DOUBLE_EQ(p.safeZoneGuides->trimWidthMm, 210);  // the book's A5 landscape page, as there is no trim
    ASSERT_TRUE(p.expectedPageCount);
    EXPECT_GT(*p.expectedPageCount, 0);
    // The builder hands the preview's layout on.
    PreviewLayout chosenLayout;
    chosenLayout.includeCover = true;
    ASSERT_TRUE(p.documentBuilder);
    // Opening the preview has built nothing yet: the list holds one layout after this call, so
    // building waits until the preview asks for it.
    await(p.documentBuilder(chosenLayout));
    ASSERT_EQ(built.size(), 1);
    EXPECT_TRUE(built[0].includeCover);
    EXPECT_FALSE(built[0].includeBackCover);
}

TEST_F(PodOrderPreviewsTest, TheSavedInteriorTakesTheStoredCoverPlace)
{
    openWithSeams();
    prefs.setFraction(u"pod.interior.coverPos"_s, 1);
    QList<PodInteriorLayout> built;
    scriptedPreview().buildInteriorBy = [&](const PodInteriorLayout& layout) {
        built.append(layout);
        return builtBytes("%PDF");
    };
    chosen = temp.filePath(u"innen"_s);
    BookDetailsUpdate u;
    u.title = u"Mein/Buch"_s;
    await(book->details().updateBookDetails(u));
    await(state().saveInteriorPdf(screen.get()));
    ASSERT_EQ(built.size(), 1);
    EXPECT_TRUE(built[0].includeCover);
    EXPECT_FALSE(built[0].coverAtEnd);
    EXPECT_EQ(asked.value(1), u"Mein_Buch – Innenteil"_s);
    EXPECT_EQ(readFile(temp.filePath(u"innen.pdf"_s)), "%PDF-flat");
}

TEST_F(PodOrderPreviewsTest, TheSavedCoverIsTheWholeWrapInTheLocalGeometry)
{
    openWithSeams();
    std::optional<double> bleed;
    scriptedPreview().buildWrapCoverBy = [&](double mm) {
        bleed = mm;
        return builtBytes("%PDF-wrap");
    };
    chosen = temp.filePath(u"umschlag"_s);
    await(state().saveCoverPdf(screen.get()));
    ASSERT_TRUE(bleed);
    EXPECT_DOUBLE_EQ(*bleed, state().geometry().bleedMm());
    EXPECT_EQ(asked.value(1), u"Buch – Cover"_s);
    EXPECT_EQ(readFile(temp.filePath(u"umschlag.pdf"_s)), "%PDF-wrap-flat");
}

TEST_F(PodOrderPreviewsTest, TheCoverPreviewOffersTheBackOnlyWithBackContent)
{
    PodOrderScreen& s = openWithSeams();
    s.previewActions()->coverButton()->click();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0].title, u"Cover-Vorschau"_s);
    EXPECT_EQ(previews[0].coverFileBase, u"Buch"_s);
    EXPECT_FALSE(previews[0].hasBackCover);
    EXPECT_FALSE(previews[0].allowWrapCover);
    EXPECT_EQ(previews[0].prefsPrefix, u"pdfPreview"_s);
    EXPECT_TRUE(previews[0].coverBuilder);
}

TEST_F(PodOrderPreviewsTest, OnlyThePageOneIsRasteredAtTheAskedResolution)
{
    // Page one is 720 by 360 points, or 10 by 5 inches, which makes 1100 by 550 pixels at 110 dots
    // per inch. The second page would give 220 by 220, so a wrong page shows in the size.
    const QByteArray twoPages = pdfOfPages({QSizeF(720, 360), QSizeF(144, 144)});
    const std::optional<QImage> first = podwrap::rasterFirstPage(twoPages, 110);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(1100, 550));
    EXPECT_THROW(podwrap::rasterFirstPage("no pdf", 110), std::runtime_error);
}

TEST_F(PodOrderPreviewsTest, WrapGeometrySizeLineAndDashes)
{
    openBook();
    Project a4 = book->project();
    a4.pageFormat = u"a4"_s;
    // A4 is 210 by 297 mm. Across: 3 bleed + 210 back + 10 spine + 210 front + 3 bleed = 436;
    // down: 3 + 297 + 3 = 303.
    const WrapCoverDimensions d = PdfExportService::wrapDimensions(24, a4, 10.0, 3);
    EXPECT_EQ(podwrap::sizeLine(d, uiTexts(nullptr)), u"Rücken: 10.0 mm · Gesamt: 436 × 303 mm (inkl. Beschnitt)"_s);
    EXPECT_NEAR(d.foldA(), 213.0 / 436, 1e-9);
    EXPECT_NEAR(d.foldB(), 223.0 / 436, 1e-9);

    // Dashes are 6 long and start 10 apart, leaving gaps of 4. The last one is cut at the end
    // point: the third starts at 20 and stops at 25 instead of 26.
    const QList<QLineF> dashes = podwrap::dashes({0, 0}, {25, 0});
    ASSERT_EQ(dashes.size(), 3);
    EXPECT_EQ(dashes[0], QLineF(0, 0, 6, 0));
    EXPECT_EQ(dashes[1], QLineF(10, 0, 16, 0));
    EXPECT_EQ(dashes[2], QLineF(20, 0, 25, 0));
    const QList<QLineF> down = podwrap::dashes({5, 0}, {5, 12});
    ASSERT_EQ(down.size(), 2);
    EXPECT_EQ(down[1], QLineF(5, 10, 5, 12));
}

TEST_F(PodOrderPreviewsTest, TheGuidesSitWhereTheGeometrySaysAndLegendMatches)
{
    openBook();
    Project a4 = book->project();
    a4.pageFormat = u"a4"_s;
    const WrapCoverDimensions d = PdfExportService::wrapDimensions(24, a4, 10.0, 3);
    // One pixel per millimetre: the fold at 213 px, the trim at 3 px, the
    // safety line 8 px from the edge, dashed from x = 8.
    QImage image(436, 303, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        PodGuidePainter(&d).paint(p, image.size());
    }
    // A line over a pixel edge tints the pixels on both sides; the tint tells the line.
    enum Tint { white, red, blue, green, mixed };
    // Sorts a pixel by its leading channel, since smoothing mixes the line's colour with white and
    // an exact comparison would fail. A pixel without a clear lead becomes mixed, which none of
    // the checks below accept.
    const auto tint = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 245 && c.green() > 245 && c.blue() > 245)
            return white;
        if (c.red() > c.green() + 40 && c.red() > c.blue() + 40)
            return red;
        if (c.blue() > c.red() + 40 && c.blue() > c.green())
            return blue;
        if (c.green() > c.red() + 40 && c.green() > c.blue())
            return green;
        return mixed;
    };
    EXPECT_EQ(tint(213, 150), red);
    EXPECT_EQ(tint(223, 150), red);
    EXPECT_EQ(tint(100, 3), blue);
    // The safety line lies 3 bleed plus 5 mm inside the edge, at 8. With dashes of 6 and gaps of 4
    // it is drawn from 8 to 14 and from 18 to 24.
    EXPECT_EQ(tint(10, 8), green);   // in the first dash (8 … 14)
    EXPECT_EQ(tint(16, 8), white);   // in the first gap
    EXPECT_EQ(tint(16, 7), white);
    EXPECT_EQ(tint(20, 8), green);   // the second dash
    EXPECT_EQ(tint(218, 8), white);  // the spine has no safety zone
    // The fold at 223 plus 5 puts the start of the front's safety line at 228, so 225 is still
    // empty and 230 lies in the dash up to 234.
    EXPECT_EQ(tint(225, 8), white);  // nor do the 5 mm after the fold
    EXPECT_EQ(tint(230, 8), green);  // the front face's first dash
    EXPECT_EQ(tint(8, 12), green);   // the left side, dashed from the top corner

    const PodGuidePainter same(&d);
    const WrapCoverDimensions other = d;
    // Repainting is decided by the address of the dimensions: other has equal values but is
    // another object, and that alone asks for a repaint.
    EXPECT_FALSE(same.shouldRepaint(PodGuidePainter(&d)));
    EXPECT_TRUE(same.shouldRepaint(PodGuidePainter(&other)));

    PodWrapCoverPreview view(pngBytes(image), 436.0 / 303, d);
    EXPECT_EQ(view.legendLabels(),
              (QStringList{u"Falz (Buchrücken)"_s, u"Beschnittkante (Trim)"_s, u"Sicherheitszone (Text)"_s}));
    // Zoom is held between 1 and 5, so 9 is lowered and 0.3 is raised.
    view.setZoom(9);
    EXPECT_DOUBLE_EQ(view.zoom(), 5);
    view.setZoom(0.3);
    EXPECT_DOUBLE_EQ(view.zoom(), 1);
}

TEST_F(PodOrderPreviewsTest, TheWrapPreviewRastersTheBuiltCoverAndShowsItsGuides)
{
    uicheck::ThemeScope look;
    PodOrderScreen& s = openWithSeams();
    BookDetailsUpdate u;
    u.title = u"Die kleine Laterne"_s;
    await(book->details().updateBookDetails(u));
    s.previewActions()->wrapButton()->click();
    // A real build under the sanitizers: allow it more than the usual wait.
    QElapsedTimer clock;
    clock.start();
    // The loop ends on a view, on a failure message or after 180 seconds, so a failed build does
    // not use up the whole time.
    while (wrapViews.empty() && !snackText().startsWith(u"Vorschau fehlgeschlagen"_s) && clock.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(wrapViews.empty()) << snackText().toStdString();
    EXPECT_FALSE(state().busy);
    EXPECT_TRUE(s.previewActions()->wrapButton()->isEnabled());
    PodWrapCoverPreview& view = *wrapViews.front();
    const WrapCoverDimensions& d = view.dimensions();
    EXPECT_NEAR(view.aspect(), d.widthPt() / d.heightPt(), 0.01);
    // Divides by 72 / 25.4 points per millimetre to compare the bleed in the geometry's unit.
    EXPECT_NEAR(d.bleedPt / 2.834645669291339, state().geometry().coverBleedMm(), 1e-9);
    EXPECT_TRUE(view.sizeText().startsWith(u"Rücken: "_s));
    view.resize(1200, 800);
    saveWidgetShot(view, "pod_wrap_cover_preview");
    uicheck::expectUiClean(view, "pod_wrap_cover_preview");
}

TEST_F(PodOrderPreviewsTest, AFailedWrapBuildShowsTheErrorAndNoView)
{
    openWithSeams();
    scriptedPreview().buildWrapCoverBy = [](double) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(UserError(QStringLiteral("Schrift fehlt"))));
    };
    await(state().previewCover(screen.get()));
    EXPECT_EQ(snackText(), u"Vorschau fehlgeschlagen: Schrift fehlt"_s);
    EXPECT_TRUE(wrapViews.empty());
    EXPECT_FALSE(state().busy);
}

TEST_F(PodOrderPreviewsTest, TheWrapPreviewIsBusyWhileItBuilds)
{
    PodOrderScreen& s = openWithSeams();
    // Both flags start at the opposite of what is expected, so the test also fails if the builder
    // is not called.
    bool busyDuringBuild = false;
    bool buttonDuringBuild = true;
    scriptedPreview().buildWrapCoverBy = [&](double) {
        busyDuringBuild = state().busy;
        buttonDuringBuild = s.previewActions()->wrapButton()->isEnabled();
        // A real PDF is needed because its first page gets rastered; 600 by 300 points give the
        // aspect of 2.
        return builtBytes(pdfOfPages({QSizeF(600, 300)}));
    };
    await(state().previewCover(screen.get()));
    EXPECT_TRUE(busyDuringBuild);
    EXPECT_FALSE(buttonDuringBuild);
    ASSERT_EQ(wrapViews.size(), 1u);
    EXPECT_NEAR(wrapViews[0]->aspect(), 2.0, 0.01);
    EXPECT_TRUE(s.previewActions()->wrapButton()->isEnabled());
}
