// The demo book leaves the program as files a printer, a shop and a player
// take: the PDF saved from its preview, the EPUB, the audiobook and the film,
// each checked by the tool its reader would use.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"
#include "support/tool_process.h"
#include "widgets/prompt_dialog.h"

#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>

using namespace journey;

namespace {

// Holds how a checker ended. `code` stays -1 unless the program ran to a normal exit, so a
// missing, hung or crashed tool can't pass a test for 0; `out` then holds the reason or whatever
// the tool printed.
struct Tool {
    int code = -1;
    QString out;
};

/// Runs a checker the way its reader would; a missing tool fails the step.
Tool run(const QString& program, const QStringList& args, int boundMs = 120000)
{
    Tool t;
    // Looked up first so that the failure names the missing program. Tests that read only `out`
    // fail too: "pdfimages is not installed" is one line, and the picture check wants more than
    // two.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        t.out = program + QStringLiteral(" is not installed");
        return t;
    }
    QProcess p;
    // Checkers may report on the error channel; merged, both channels reach `readAll` and so the
    // failure message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    testtools::startTool(p, program, args);
    if (!p.waitForFinished(boundMs)) {
        p.kill();
        // The second wait lets the killed process end before `p` is destroyed.
        p.waitForFinished();
        t.out = program + QStringLiteral(" did not finish");
        return t;
    }
    // An exit code means something only after a normal exit; a crash counts as -1.
    t.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    t.out = QString::fromLocal8Bit(p.readAll());
    return t;
}

/// Opens the export sheet from the editor's bar and taps `option`.
void exportAs(App& app, BookEditorScreen* editor, const QString& option)
{
    // The handler is set before the click that opens the sheet, so it's ready even if the click
    // doesn't return until the sheet closes. The ASSERT inside leaves only the handler, not
    // `exportAs`.
    auto tapped = whenModal(&app.window(), [option](QWidget* sheet) {
        auto* card = sheet->findChild<QWidget*>(QStringLiteral("exportOption_") + option);
        ASSERT_TRUE(card && seen(card)) << "the export sheet has no " << option.toStdString() << ": "
                                        << textsIn(sheet).toStdString();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    });
    QAbstractButton* open = buttonContaining(editor, QStringLiteral("Exportieren"));
    ASSERT_NE(open, nullptr) << textsIn(editor).toStdString();
    click(open);
    // This waits for the tap alone. The export's later dialogs are still to come, so each caller
    // has its own script ready beforehand and waits for the end itself.
    ASSERT_TRUE(waitUntil([tapped] { return *tapped; })) << "the export sheet did not open";
}

} // namespace

TEST_F(JourneyFixture, TheDemoBookWithACutOutPictureIsSavedAsPdfAndEpubThatTheirCheckersTake)
{
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    // One page with a picture as the AI sends it: a PNG with a see-through band.
    ASSERT_NE(illustrate(app, editor, [](PromptDialog* dialog) { click(dialog->confirmButton()); }), nullptr);
    const QString pdfPath = QDir(documents.path()).filePath(QStringLiteral("Rasko.pdf"));
    const QString epubPath = QDir(documents.path()).filePath(QStringLiteral("Rasko.epub"));

    // One script serves both exports below. It has to stand before the first `exportAs`, since the
    // dialogs follow the tap without the test's main line getting a turn to answer them.
    LayerScript script(&app.window());
    script.on(QStringLiteral("consent"), isA("ExportConsentDialog"), [&](QWidget* d) {
        app.shot(QStringLiteral("70_export_consent"));
        click(buttonContaining(d, QStringLiteral("Verstanden")));
    });
    script.on(QStringLiteral("pdf format"), isA("PdfExportFormatDialog"), [&](QWidget* d) {
        app.shot(QStringLiteral("71_pdf_format"));
        click(buttonContaining(d, QStringLiteral("Weiter")));
    });
    // The preview draws its pages, saves them through the file dialog and is
    // closed again, all while its own loop runs.
    bool saved = false;
    script.on(QStringLiteral("pdf preview"), holding("PdfPreviewScreen"), [&](QWidget* preview) {
        // The preview can be deleted while the waits below process events, so every later use goes
        // through this guarded pointer.
        QPointer<QWidget> p = preview;
        QAbstractButton* save = nullptr;
        // The button is looked up anew on each poll and must be enabled as well as visible: a
        // click on a disabled button would do nothing, and the wait for the saved message would
        // run out.
        ASSERT_TRUE(waitUntil([&] {
            save = p ? p->findChild<QAbstractButton*>(QStringLiteral("save")) : nullptr;
            return save && seen(save) && save->isEnabled();
        }, 90000)) << "the preview cannot save: " << textsIn(p).toStdString();
        app.shot(QStringLiteral("72_pdf_preview"));
        // This opens the file dialog while the handler is still running; the "save file" step
        // below answers it from within.
        click(save);
        saved = waitUntil([&] { return p && showsText(p, QStringLiteral("PDF gespeichert")); }, 120000);
        EXPECT_TRUE(saved) << "no word that the PDF was saved: " << textsIn(p).toStdString();
        app.shot(QStringLiteral("74_pdf_saved"));
        closeLayer(p);
        EXPECT_TRUE(!p || !p->isVisible()) << "the preview does not close";
    });
    script.on(QStringLiteral("save file"), [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
              [&](QWidget* d) {
                  app.shot(QStringLiteral("73_save_dialog"));
                  // Both exports may come through this dialog, so its name filters decide the
                  // path: a filter such as "*.EPUB" gives `epubPath`, in either case of letters,
                  // and one without "epub" gives `pdfPath`.
                  const bool epub = qobject_cast<QFileDialog*>(d)->nameFilters().join(u' ').contains(
                      QStringLiteral("epub"), Qt::CaseInsensitive);
                  answerFileDialog(d, epub ? epubPath : pdfPath);
              });
    script.on(QStringLiteral("export options"), isA("ExportOptionsDialog"), [&](QWidget* d) {
        app.shot(QStringLiteral("75_export_options"));
        click(button(d, QStringLiteral("Exportieren")));
    });
    // Saved: the author opens it later, not now.
    script.on(QStringLiteral("epub saved"), showing(QStringLiteral("E-Book gespeichert")),
              [&](QWidget* d) { click(button(d, QStringLiteral("Abbrechen"))); });
    script.on(QStringLiteral("epub layout"), isA("EpubLayoutDialog"), [&](QWidget* d) {
        app.shot(QStringLiteral("75_epub_layout"));
        // A picture book keeps its pages.
        click(button(d, QStringLiteral("epubFixed")));
    });

    exportAs(app, editor, QStringLiteral("pdf"));
    // `saved` turns true while the preview is still open, so the test also waits until no layer is
    // left before it looks at the file and the page.
    ASSERT_TRUE(waitUntil([&] { return saved && openModals(&app.window()).isEmpty(); }, 180000))
        << "the PDF was not saved; answered: " << script.answered().join(u',').toStdString()
        << "; unanswered: " << script.unanswered().join(u'\n').toStdString();
    ASSERT_TRUE(QFile::exists(pdfPath));
    app.expectCalmPage("after the PDF preview");

    // qpdf ends with 0 only when it has neither errors nor warnings to report, so a warning fails
    // this step too.
    const Tool check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfPath});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    const Tool fonts = run(QStringLiteral("pdffonts"), {pdfPath});
    EXPECT_EQ(fonts.code, 0) << fonts.out.toStdString();
    // pdffonts prints two heading lines before its list, so one font makes three lines and passes,
    // while a file without fonts stops at two.
    EXPECT_GT(fonts.out.split(u'\n', Qt::SkipEmptyParts).size(), 2) << "the saved PDF has no fonts:\n"
                                                                      << fonts.out.toStdString();
    // The picture is in the file, and nothing in it needs flattening.
    const Tool images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath});
    // The same count as for the fonts: two heading lines, then one line for each picture.
    EXPECT_GT(images.out.split(u'\n', Qt::SkipEmptyParts).size(), 2) << "the picture is not in the PDF:\n"
                                                                       << images.out.toStdString();
    // The "-" sends the text to standard output, where `run` collects it, instead of into a file
    // beside the PDF.
    const Tool text = run(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Rasko"))) << "the saved PDF has no text of the book:\n"
                                                            << text.out.left(500).toStdString();

    exportAs(app, editor, QStringLiteral("epub"));
    // The file may exist while the message about it is still open, so both conditions are needed
    // before the next picture is taken.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(epubPath) && openModals(&app.window()).isEmpty(); }, 120000))
        << "the EPUB was not written; answered: " << script.answered().join(u',').toStdString()
        << "; unanswered: " << script.unanswered().join(u'\n').toStdString();
    app.shot(QStringLiteral("76_epub_done"));
    const Tool epub = run(QStringLiteral("epubcheck"), {epubPath});
    EXPECT_EQ(epub.code, 0) << epub.out.toStdString();
    app.expectCalmPage("after the exports");
    expectCleanRun(support.path());
}

// A scene picture gone from the book's folder: before the PDF is made the
// program names it and asks; the author goes on and reaches the format choice.
TEST_F(JourneyFixture, AMissingScenePictureIsNamedBeforeThePdfAndTheAuthorMayGoOn)
{
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    ImagePanel* pane = illustrate(app, editor, [](PromptDialog* dialog) { click(dialog->confirmButton()); });
    ASSERT_NE(pane, nullptr);
    // A page without a picture gives an empty path here, and the existence check then ends the
    // test before anything is removed.
    const QString picture = pane->inputs().image.value_or(QString());
    ASSERT_TRUE(QFile::exists(picture));
    // Only the file is deleted, straight from the disk, and before the export starts; the page
    // isn't told.
    ASSERT_TRUE(QFile::remove(picture));

    LayerScript script(&app.window());
    script.on(QStringLiteral("consent"), isA("ExportConsentDialog"),
              [&](QWidget* d) { click(buttonContaining(d, QStringLiteral("Verstanden"))); });
    bool asked = false;
    script.on(QStringLiteral("missing files"), [](QWidget* w) { return w->objectName() == QLatin1String("exportMissingFiles"); },
              [&](QWidget* d) {
                  asked = true;
                  EXPECT_TRUE(showsText(d, QStringLiteral("Dateien fehlen"))) << textsIn(d).toStdString();
                  // The line names the picture and its scene (the long file name may wrap).
                  EXPECT_TRUE(showsText(d, QStringLiteral("Bild der Szene 1"))) << textsIn(d).toStdString();
                  // Zero-width spaces let a long name wrap but would break the comparison:
                  // "scene", U+200B, "1.png" becomes "scene1.png" once they are taken out.
                  EXPECT_TRUE(textsIn(d).remove(QChar(0x200B)).contains(QFileInfo(picture).fileName()))
                      << textsIn(d).toStdString();
                  app.shot(QStringLiteral("78_export_missing_files"));
                  QAbstractButton* goOn = button(d, QStringLiteral("Trotzdem exportieren"));
                  ASSERT_NE(goOn, nullptr) << textsIn(d).toStdString();
                  click(goOn);
              });
    bool format = false;
    script.on(QStringLiteral("pdf format"), isA("PdfExportFormatDialog"), [&](QWidget* d) {
        format = true;
        // Reaching the format choice is all this test needs; cancelling here ends the export, so
        // no preview or file dialog has to be answered.
        click(shown<QAbstractButton>(d, QStringLiteral("formatCancel")));
    });
    exportAs(app, editor, QStringLiteral("pdf"));
    ASSERT_TRUE(waitUntil([&] { return format && openModals(&app.window()).isEmpty(); }, 30000))
        << "answered: " << script.answered().join(u',').toStdString()
        << "; unanswered: " << script.unanswered().join(u'\n').toStdString();
    // Checked on its own because the wait above would also succeed if the format choice came up
    // without the question.
    EXPECT_TRUE(asked) << "the missing picture was not named before the export";
    app.expectCalmPage("after the missing-files question");
    expectCleanRun(support.path());
}
