#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "screens/pdf_preview/pdf_preview_private.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pdf_preview/preview_settings.h"
#include "screens/pdf_preview/print_preflight.h"
#include "services/pod/print_preflight_service.h"
#include "services/printing/print_sink.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/fake_pdf_preview_host.h"
#include "support/widget_shots.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPromise>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

/// A PDF of `pages` pages of `widthMm` × `heightMm`, each with its number.
QByteArray previewTestPdf(int pages, double widthMm = 148, double heightMm = 210)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRectF(0, 0, 400, 600), QColor(230, 200 - i * 10, 160));
        painter.drawText(QPointF(40, 60), QStringLiteral("Seite %1").arg(i + 1));
    }
    painter.end();
    return bytes;
}

} // namespace

/// A print sink that keeps what it was given.
class PreviewRecordingPrintSink final : public PrintSink {
public:
    std::optional<QString> printPdf(const QString& printer, const QString&, const QByteArray& pdf,
                                    int copies) override
    {
        jobs.push_back({printer, pdf, copies});
        return failWith;
    }
    struct Job {
        QString printer;
        QByteArray pdf;
        int copies;
    };
    std::vector<Job> jobs;
    std::optional<QString> failWith;
};

/// The shown message texts below `root`.
static QStringList shownTexts(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->window()->findChildren<QLabel*>())
        out << l->text();
    return out;
}

class PdfPreviewScreenTest;

/// Saves into the fixture's map, prints on "Büro" twice and flattens by a mark.
class ScriptedDesktop : public PdfPreviewDesktop {
public:
    explicit ScriptedDesktop(PdfPreviewScreenTest& fixture) : f(fixture) {}
    std::optional<QString> saveFile(QWidget*, const QString& title, const QString& suggested, const QString&) override;
    std::optional<QString> writeFile(const QString& path, const QByteArray& bytes) override;
    QFuture<std::optional<PrinterChoice>> pickPrinter(QWidget*) override
    {
        return QtFuture::makeReadyFuture(std::optional<PrinterChoice>(PrinterChoice{"Büro", 2}));
    }
    QFuture<QByteArray> flatten(const QByteArray& b) override
    {
        return QtFuture::makeReadyFuture(QByteArray(b + QByteArray("%flat")));
    }
    QFuture<bool> confirm(QWidget* parent, LayoutPrefs* prefs, const QString& title, const QString& message,
                          const QString& confirm, const QString& key) override;

private:
    PdfPreviewScreenTest& f;
};

class PdfPreviewScreenTest : public BookEditorFixture {
    friend class ScriptedDesktop;

protected:
    PdfPreviewScreenTest() : prefs(timers)
    {
        openBook();
        deps.prefs = &prefs;
        deps.timers = &timers;
        deps.printSink = sink;
        deps.desktop = std::make_shared<ScriptedDesktop>(*this);
    }
    ~PdfPreviewScreenTest() override { screen.reset(); }

    /// A document preview whose builder answers `pages` pages, counting calls.
    PdfPreviewParams documentParams(int pages = 3)
    {
        PdfPreviewParams params;
        params.provider = book.get();
        params.fileName = QStringLiteral("Szenenliste");
        params.documentBuilder = [this, pages](const PreviewLayout& layout) {
            layouts.push_back(layout);
            return QtFuture::makeReadyFuture(previewTestPdf(pages));
        };
        return params;
    }

    PdfPreviewScreenPrivate& open(PdfPreviewParams params)
    {
        screen = std::make_unique<PdfPreviewScreen>(std::move(params), deps);
        screen->resize(1000, 760);
        screen->show();
        return screen->state();
    }

    void waitBuilt(PdfPreviewScreenPrivate& s)
    {
        pumpUntil([&] { return !s.isBuilding(); });
    }

    LayoutPrefs prefs;
    PdfPreviewDeps deps;
    std::shared_ptr<PreviewRecordingPrintSink> sink = std::make_shared<PreviewRecordingPrintSink>();
    std::unique_ptr<PdfPreviewScreen> screen;
    std::vector<PreviewLayout> layouts;
    std::optional<QString> chosenPath = QStringLiteral("/tmp/bilvaro-test/mein");
    std::optional<QString> writeFailure;
    std::map<QString, QByteArray> written;
    QString dialogTitle, suggestedName;
    int saveDialogs = 0;
    /// Answers the question when set; else the standard dialog asks.
    std::function<bool(QWidget*, const QString& title, const QString& message, const QString& confirm,
                       const QString& key)>
        confirmAnswer;
};

std::optional<QString> ScriptedDesktop::saveFile(QWidget*, const QString& title, const QString& suggested,
                                                 const QString&)
{
    f.dialogTitle = title;
    f.suggestedName = suggested;
    ++f.saveDialogs;
    return f.chosenPath;
}

std::optional<QString> ScriptedDesktop::writeFile(const QString& path, const QByteArray& bytes)
{
    f.written[path] = bytes;
    return f.writeFailure;
}

QFuture<bool> ScriptedDesktop::confirm(QWidget* parent, LayoutPrefs* prefs, const QString& title,
                                       const QString& message, const QString& confirm, const QString& key)
{
    if (!f.confirmAnswer)
        return PdfPreviewDesktop::confirm(parent, prefs, title, message, confirm, key);
    return QtFuture::makeReadyFuture(f.confirmAnswer(parent, title, message, confirm, key));
}

TEST_F(PdfPreviewScreenTest, DocumentBuildRastersPagesAndSavesTheBytes)
{
    PdfPreviewScreenPrivate& s = open(documentParams(3));
    EXPECT_FALSE(s.exportReady());
    waitBuilt(s);
    ASSERT_TRUE(s.pages());
    ASSERT_EQ(s.pages()->size(), 3);
    EXPECT_NEAR(s.pages()->first().aspect, 148.0 / 210.0, 0.01);
    EXPECT_TRUE(QImage::fromData(s.pages()->first().png, "PNG").width() > 600) << "120 dpi of 148 mm is 699 px";
    EXPECT_EQ(s.viewer()->pages().size(), 3);
    EXPECT_EQ(s.titleLabel()->text(), QStringLiteral("PDF-Export"));
    EXPECT_FALSE(s.button(QStringLiteral("preflight"))) << "no print check in document mode";
    EXPECT_TRUE(s.exportReady());

    s.save();
    pumpUntil([&] { return !written.empty(); });
    EXPECT_EQ(dialogTitle, QStringLiteral("PDF speichern"));
    EXPECT_EQ(suggestedName, QStringLiteral("Szenenliste.pdf"));
    ASSERT_EQ(written.count(QStringLiteral("/tmp/bilvaro-test/mein.pdf")), 1u);
    EXPECT_EQ(written.begin()->second, *s.bytes()) << "unflattened document bytes go out as made";
    EXPECT_TRUE(shownTexts(screen.get()).contains(QStringLiteral("PDF gespeichert: /tmp/bilvaro-test/mein.pdf")));

    s.print();
    pumpUntil([&] { return !sink->jobs.empty(); });
    EXPECT_EQ(sink->jobs.front().pdf, *s.bytes());
    EXPECT_EQ(sink->jobs.front().printer, QStringLiteral("Büro"));
    EXPECT_EQ(sink->jobs.front().copies, 2);
}

TEST_F(PdfPreviewScreenTest, FlattenedExportAndAFailedWriteSaysSo)
{
    PdfPreviewParams params = documentParams(1);
    params.flattenOnExport = true;
    writeFailure = QStringLiteral("Datenträger voll");
    PdfPreviewScreenPrivate& s = open(std::move(params));
    waitBuilt(s);
    s.save();
    pumpUntil([&] { return !written.empty(); });
    EXPECT_EQ(written.begin()->second, *s.bytes() + QByteArray("%flat"));
    pumpUntil([&] {
        return shownTexts(screen.get()).contains(QStringLiteral("PDF konnte nicht gespeichert werden: Datenträger voll"));
    });
    EXPECT_FALSE(shownTexts(screen.get()).join('|').contains(QStringLiteral("PDF gespeichert")));
}

TEST_F(PdfPreviewScreenTest, ABlockedProfileRefusesOnlyBookExports)
{
    deps.host = std::make_shared<FakePdfPreviewHost>(true);
    for (const bool bookExport : {false, true}) {
        saveDialogs = 0;
        sink->jobs.clear();
        PdfPreviewParams params = documentParams(1);
        params.isBookExport = bookExport;
        PdfPreviewScreenPrivate& s = open(std::move(params));
        waitBuilt(s);
        s.save();
        s.print();
        drain();
        QCoreApplication::processEvents();
        EXPECT_EQ(saveDialogs, bookExport ? 0 : 1) << bookExport;
        pumpUntil([&] { return bookExport || !sink->jobs.empty(); });
        EXPECT_EQ(sink->jobs.size(), bookExport ? 0u : 1u);
        EXPECT_EQ(shownTexts(screen.get()).contains(QStringLiteral(
                      "Dein Konto ist gesperrt. Es sind keine Exporte möglich. Bitte wende dich an den Support.")),
                  bookExport);
    }
}

TEST_F(PdfPreviewScreenTest, ANewerBuildWinsAndAWaitingOneIsDropped)
{
    std::vector<std::shared_ptr<QPromise<QByteArray>>> held;
    PdfPreviewParams params;
    params.provider = book.get();
    params.documentBuilder = [&held](const PreviewLayout&) {
        auto p = std::make_shared<QPromise<QByteArray>>();
        p->start();
        held.push_back(p);
        return p->future();
    };
    PdfPreviewScreenPrivate& s = open(std::move(params));
    pumpUntil([&] { return held.size() == 1; });
    held[0]->addResult(previewTestPdf(2));
    held[0]->finish();
    waitBuilt(s);
    ASSERT_EQ(s.pages()->size(), 2);

    s.rebuild(false);
    pumpUntil([&] { return held.size() == 2; });
    s.rebuild(false);
    s.rebuild(true);
    EXPECT_TRUE(s.busy());
    EXPECT_FALSE(s.exportReady()) << "the old bytes stay in while a newer build runs";
    EXPECT_EQ(s.viewer()->pages().size(), 2) << "the old pages stay visible";
    // The slow build ends last of the ones asked for; its result is not taken.
    held[1]->addResult(previewTestPdf(5));
    held[1]->finish();
    pumpUntil([&] { return held.size() == 3; });
    EXPECT_EQ(s.buildsStarted(), 3) << "the build that was still waiting was dropped";
    EXPECT_FALSE(s.exportReady());
    held[2]->addResult(previewTestPdf(4));
    held[2]->finish();
    waitBuilt(s);
    EXPECT_EQ(s.pages()->size(), 4);
    EXPECT_EQ(s.viewer()->pages().size(), 4);
    EXPECT_TRUE(s.exportReady());
    EXPECT_FALSE(s.busy());
}

TEST_F(PdfPreviewScreenTest, ABuilderErrorShowsInTheBody)
{
    PdfPreviewParams params;
    params.provider = book.get();
    params.documentBuilder = [](const PreviewLayout&) {
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(UserError(QStringLiteral("Kein Papier"))));
    };
    PdfPreviewScreenPrivate& s = open(std::move(params));
    waitBuilt(s);
    EXPECT_EQ(s.bodyText()->text(), QStringLiteral("Fehler: Kein Papier"));
    EXPECT_FALSE(s.exportReady());
}

TEST_F(PdfPreviewScreenTest, PreferencesAndLayoutAreReadAtStart)
{
    prefs.setFraction(QStringLiteral("pdfPreview.mode"), 7);
    prefs.setFraction(QStringLiteral("pdfPreview.zoom"), 9);
    prefs.setFraction(QStringLiteral("pdfPreview.hoverPreview"), 0.4);
    prefs.setFraction(QStringLiteral("pdfPreview.coverPos"), 7);
    prefs.setFraction(QStringLiteral("pdfPreview.backCoverPos"), -2);
    PdfPreviewScreenPrivate& s = open(documentParams());
    EXPECT_EQ(s.paging().viewMode(), PreviewViewMode::single);
    EXPECT_DOUBLE_EQ(s.paging().zoom(), 5.0);
    EXPECT_FALSE(s.paging().hoverPreview());
    EXPECT_EQ(s.coverPos(), CoverPos::end);
    EXPECT_EQ(s.backCoverPos(), CoverPos::off);
    waitBuilt(s);
    ASSERT_FALSE(layouts.empty());
    EXPECT_TRUE(layouts.back().includeCover);
    EXPECT_TRUE(layouts.back().coverAtEnd);
    EXPECT_FALSE(layouts.back().includeBackCover);

    PdfPreviewParams given = documentParams();
    given.initialLayout = PreviewLayout{false, false, true, false, true};
    PdfPreviewScreenPrivate& s2 = open(std::move(given));
    EXPECT_EQ(s2.coverPos(), CoverPos::off);
    EXPECT_EQ(s2.backCoverPos(), CoverPos::end) << "a back cover not at the start goes to the end";
    waitBuilt(s2);
}

TEST_F(PdfPreviewScreenTest, ZoomAndModesAreStored)
{
    PdfPreviewScreenPrivate& s = open(documentParams(7));
    waitBuilt(s);
    s.paging().setZoom(4.5);
    s.button(QStringLiteral("zoomIn"))->click();
    EXPECT_DOUBLE_EQ(s.paging().zoom(), 5.0);
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("pdfPreview.zoom"), 0), 5.0);
    s.paging().setZoom(0.3);
    s.button(QStringLiteral("zoomOut"))->click();
    EXPECT_DOUBLE_EQ(s.paging().zoom(), 0.25);
    EXPECT_EQ(s.zoomLabel()->text(), QStringLiteral("25%"));
    s.button(QStringLiteral("zoomFit"))->click();
    EXPECT_DOUBLE_EQ(s.paging().zoom(), 1.0);

    s.button(QStringLiteral("grid"))->click();
    EXPECT_EQ(prefs.fraction(QStringLiteral("pdfPreview.mode"), 0), 2);
    EXPECT_TRUE(s.button(QStringLiteral("hover"))->isVisibleTo(screen.get()));
    s.button(QStringLiteral("hover"))->click();
    EXPECT_EQ(prefs.fraction(QStringLiteral("pdfPreview.hoverPreview"), 1), 0);
    s.paging().openPageFromGrid(5);
    EXPECT_EQ(s.paging().viewMode(), PreviewViewMode::single);
    EXPECT_EQ(prefs.fraction(QStringLiteral("pdfPreview.mode"), 2), 0);
    EXPECT_EQ(s.viewer()->currentRow(), 5);

    s.paging().setViewMode(PreviewViewMode::spread);
    ASSERT_EQ(s.viewer()->rows().size(), 5) << "cover at the start, back cover at the end";
    PageViewer* v = s.viewer();
    v->goToRow(100);
    EXPECT_EQ(v->currentRow(), 4);
    EXPECT_FALSE(v->nextButton()->isVisible()) << "nothing after the last row";
    v->goToRow(1);
    EXPECT_EQ(v->currentRow(), 4);
    v->goToRow(-1);
    v->finishAnimation();
    EXPECT_EQ(v->currentRow(), 3);
    EXPECT_TRUE(v->nextButton()->isVisible());
}

TEST_F(PdfPreviewScreenTest, BleedStepsAreStoredOnceAfterThePause)
{
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.bleedMarginActive = true;
        u.bleedMarginMm = 7.0;
        return u;
    }()));
    PdfPreviewParams params = documentParams(1);
    params.documentLayoutOptions = true;
    PdfPreviewScreenPrivate& s = open(std::move(params));
    waitBuilt(s);
    ASSERT_TRUE(s.stepper());
    const int builds = s.buildsStarted();
    const int writes = repo.projectWrites;
    for (int i = 0; i < 3; ++i) {
        s.stepper()->plusButton()->click();
        timers.advance(500);
    }
    EXPECT_DOUBLE_EQ(s.bleedMm(), 8.5);
    EXPECT_EQ(s.stepper()->valueButton()->text(), QStringLiteral("8,5 mm"));
    EXPECT_EQ(repo.projectWrites, writes) << "nothing stored while the presses go on";
    timers.advance(2000);
    drain();
    waitBuilt(s);
    pumpUntil([&] { return s.buildsStarted() == builds + 1 && !s.isBuilding(); });
    EXPECT_EQ(repo.projectWrites, writes + 1);
    EXPECT_DOUBLE_EQ(book->project().bleedMarginMm, 8.5);
    timers.advance(5000);
    drain();
    EXPECT_EQ(s.buildsStarted(), builds + 1) << "one rebuild";

    // The width dialog applies at once, without the pause.
    s.applyBleedWidth(previewsettings::parseBleedWidth(QStringLiteral("80")));
    drain();
    pumpUntil([&] { return book->project().bleedMarginMm == 50.0; });
    EXPECT_EQ(s.stepper() ? s.stepper()->valueButton()->text() : QString(), QStringLiteral("50 mm"));
}

TEST_F(PdfPreviewScreenTest, ClosingWithAPendingStepStoresTheWidth)
{
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.bleedMarginActive = true;
        u.bleedMarginMm = 3.0;
        return u;
    }()));
    PdfPreviewParams params = documentParams(1);
    params.documentLayoutOptions = true;
    PdfPreviewScreenPrivate& s = open(std::move(params));
    waitBuilt(s);
    s.stepBleed(-1);
    EXPECT_TRUE(s.debouncePending());
    screen.reset();
    drain();
    pumpUntil([&] { return book->project().bleedMarginMm == 2.5; });
    EXPECT_DOUBLE_EQ(book->project().bleedMarginMm, 2.5);
}

TEST_F(PdfPreviewScreenTest, PrintSettingsRebuildBusilyAfterTheUpdate)
{
    PdfPreviewParams params = documentParams(1);
    params.documentLayoutOptions = true;
    PdfPreviewScreenPrivate& s = open(std::move(params));
    waitBuilt(s);
    const bool before = book->project().showPageNumbers;
    s.togglePageNumbers();
    EXPECT_TRUE(s.busy());
    EXPECT_TRUE(s.busyStrip()->isVisibleTo(screen.get()));
    drain();
    waitBuilt(s);
    pumpUntil([&] { return !s.busy(); });
    EXPECT_EQ(book->project().showPageNumbers, !before);
    EXPECT_EQ(layouts.back().showPageNumbers, !before) << "the rebuild sees the new value";

    s.chooseLineHeight(1.7);
    drain();
    pumpUntil([&] { return !s.busy() && !s.isBuilding(); });
    EXPECT_DOUBLE_EQ(book->project().lineHeight, 1.7);
    const int builds = s.buildsStarted();
    s.chooseLineHeight(1.7);
    drain();
    EXPECT_EQ(s.buildsStarted(), builds) << "choosing the current value does nothing";

    s.setCoverPos(CoverPos::off);
    EXPECT_EQ(prefs.fraction(QStringLiteral("pdfPreview.coverPos"), 9), 0);
    waitBuilt(s);
    EXPECT_FALSE(layouts.back().includeCover);
}

TEST_F(PdfPreviewScreenTest, CoverModeAsksTheBuilderForTheChosenPart)
{
    std::vector<CoverBuildArgs> asked;
    PdfPreviewParams params;
    params.provider = book.get();
    params.hasBackCover = true;
    params.allowWrapCover = true;
    params.coverFileBase = QStringLiteral("Mein Buch");
    params.coverBuilder = [&asked](const CoverBuildArgs& a) {
        asked.push_back(a);
        return QtFuture::makeReadyFuture(previewTestPdf(a.wrap ? 1 : 2, a.wrap ? 420 : 148));
    };
    prefs.setFraction(QStringLiteral("pdfPreview.coverSel"), 1);
    PdfPreviewScreenPrivate& s = open(std::move(params));
    waitBuilt(s);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(s.coverSel(), CoverSel::back);
    EXPECT_FALSE(asked[0].includeCover);
    EXPECT_TRUE(asked[0].includeBack);
    EXPECT_EQ(asked[0].mm, book->project().coverBleedMarginMm);
    s.chooseCoverSel(CoverSel::wrap);
    EXPECT_TRUE(s.busy());
    waitBuilt(s);
    EXPECT_TRUE(asked.back().wrap);
    EXPECT_EQ(prefs.fraction(QStringLiteral("pdfPreview.coverSel"), 0), 3);
    EXPECT_EQ(s.fileName(), QStringLiteral("Mein Buch – Gesamtcover.pdf"));
    const bool bleed = s.coverBleed();
    s.toggleCoverBleed();
    waitBuilt(s);
    EXPECT_EQ(asked.back().bleed, !bleed);
    EXPECT_EQ(book->project().bleedMarginActive, bleed) << "the cover bleed switch is not stored";
    s.chooseCoverSel(CoverSel::cover);
    waitBuilt(s);
    s.applyCoverPageSize(168, 250);
    drain();
    pumpUntil([&] { return !s.isBuilding() && asked.back().pageWidthMm == 168; });
    EXPECT_EQ(asked.back().pageHeightMm, 250);
    EXPECT_EQ(book->project().coverPageWidthMm, 168);
    s.applyCoverPageSize(std::nullopt, std::nullopt);
    drain();
    pumpUntil([&] { return !s.isBuilding() && !asked.back().pageWidthMm; });
    EXPECT_FALSE(book->project().coverPageWidthMm) << "the interior format again";
    EXPECT_EQ(s.viewer()->rows().size(), s.pages()->size()) << "covers are one page per row";
}

namespace {

/// A print check that answers at once and remembers what it was asked.
class PreviewFakePreflight final : public PrintPreflight {
public:
    QFuture<std::shared_ptr<const PreflightReport>> run(const PreflightRequest& request) override
    {
        requests.push_back(request);
        if (request.onProgress)
            request.onProgress(1, 2);
        if (fail)
            return QtFuture::makeExceptionalFuture<std::shared_ptr<const PreflightReport>>(
                std::make_exception_ptr(UserError(QStringLiteral("kaputt"))));
        // The report carries the page count it was asked for, to tell reports apart.
        auto report = std::make_shared<PreflightReport>();
        report->checks.append(PreflightCheck{QString::number(request.pageCount), PreflightSeverity::ok, {}, {}});
        return QtFuture::makeReadyFuture(std::shared_ptr<const PreflightReport>(report));
    }
    void showPrintPreflightDialog(QWidget*, const std::shared_ptr<const PreflightReport>& report) override
    {
        shown.push_back(report->checks.first().title.toInt());
    }
    std::vector<PreflightRequest> requests;
    std::vector<int> shown;
    bool fail = false;
};

} // namespace

TEST_F(PdfPreviewScreenTest, ThePrintCheckIsOfferedOnlyWhenThereIsOne)
{
    PdfPreviewParams params;
    params.provider = book.get();
    params.coverBuilder = [](const CoverBuildArgs&) { return QtFuture::makeReadyFuture(previewTestPdf(2)); };
    PdfPreviewScreenPrivate& none = open(params);
    waitBuilt(none);
    ASSERT_TRUE(none.button(QStringLiteral("preflight")));
    EXPECT_FALSE(none.button(QStringLiteral("preflight"))->isVisibleTo(screen.get()));

    auto preflight = std::make_shared<PreviewFakePreflight>();
    deps.preflight = preflight;
    PdfPreviewScreenPrivate& s = open(params);
    waitBuilt(s);
    EXPECT_TRUE(s.button(QStringLiteral("preflight"))->isVisibleTo(screen.get()));
    s.togglePrintVersion();
    s.checks().runPreflight();
    waitBuilt(s);
    pumpUntil([&] { return !preflight->shown.empty(); });
    ASSERT_EQ(preflight->requests.size(), 1u);
    EXPECT_EQ(preflight->requests[0].pageCount, 2) << "the rastered pages of the build current at the start";
    EXPECT_TRUE(preflight->requests[0].forPrint);
    EXPECT_DOUBLE_EQ(preflight->requests[0].bleedMm, 3.0) << "the print file's bleed";
    EXPECT_EQ(preflight->requests[0].scenes.size(), 3);
    EXPECT_EQ(preflight->shown, std::vector<int>{2});

    preflight->fail = true;
    s.checks().runPreflight();
    pumpUntil([&] { return shownTexts(screen.get()).contains(QStringLiteral("Druckprüfung fehlgeschlagen.")); });
    EXPECT_TRUE(shownTexts(screen.get()).contains(QStringLiteral("Druckprüfung fehlgeschlagen.")));
}

TEST_F(PdfPreviewScreenTest, UpscalingAsksFirstAndRebuildsEvenWhenNothingChanged)
{
    QStringList keys;
    bool answer = false;
    confirmAnswer = [&](QWidget*, const QString& title, const QString&, const QString& confirm, const QString& key) {
        keys << key;
        EXPECT_EQ(title, QStringLiteral("Auf 300 dpi hochrechnen?"));
        EXPECT_EQ(confirm, QStringLiteral("Hochrechnen"));
        return answer;
    };
    PdfPreviewScreenPrivate& s = open(documentParams(1));
    waitBuilt(s);
    const int builds = s.buildsStarted();
    s.checks().upscaleLowRes();
    EXPECT_EQ(keys, QStringList{"upscaleLowResImages"});
    EXPECT_FALSE(s.checks().upscaling()) << "declined: nothing happens";
    answer = true;
    s.checks().upscaleLowRes();
    drain();
    pumpUntil([&] { return !s.checks().upscaling() && !s.isBuilding(); });
    EXPECT_TRUE(shownTexts(screen.get()).contains(QStringLiteral("Kein Bild musste hochgerechnet werden.")));
    EXPECT_EQ(s.buildsStarted(), builds + 1);
}

TEST_F(PdfPreviewScreenTest, TheModalPreviewClosesByItsButtonAndByEscape)
{
    QWidget window;
    window.resize(1300, 950);
    auto* beneath = new QLineEdit(&window);
    window.show();
    enum class Way { button, escapeInside, escapeBeneath };
    for (const Way way : {Way::button, Way::escapeInside, Way::escapeBeneath}) {
        SCOPED_TRACE(int(way));
        bool leftByHand = false;
        QTimer::singleShot(0, &window, [&] {
            auto* preview = window.findChild<PdfPreviewScreen*>();
            ASSERT_NE(preview, nullptr);
            auto* close = preview->findChild<QToolButton*>(QStringLiteral("pdfPreviewClose"));
            ASSERT_NE(close, nullptr) << "the bar has a way out";
            EXPECT_EQ(close->toolTip(), QStringLiteral("Schließen"));
            leftByHand = true;
            if (way == Way::button)
                close->click();
            else if (way == Way::escapeInside)
                QTest::keyClick(preview->state().button(QStringLiteral("grid")), Qt::Key_Escape);
            else
                QTest::keyClick(beneath, Qt::Key_Escape); // the focus was left in the window
        });
        // Only a guard against a hang: a preview without a way out is ended here.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &window, [&] {
            leftByHand = false;
            if (auto* modal = window.findChild<ModalScreen*>())
                modal->finish();
        });
        guard.start(20'000);
        // The preview opens and the call returns at once; the event loop runs it until it closed.
        openPdfPreview(&window, documentParams(2), deps);
        ModalScreen* modal = window.findChild<ModalScreen*>();
        ASSERT_NE(modal, nullptr);
        bool closed = false;
        QObject::connect(modal, &ModalScreen::closed, &window, [&closed] { closed = true; });
        while (!closed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        guard.stop();
        EXPECT_TRUE(leftByHand);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<PdfPreviewScreen*>(), nullptr);
    }
}
