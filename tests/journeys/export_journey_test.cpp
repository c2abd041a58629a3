// The finished book leaves the program: the export hub of the demo book,
// the PDF through its preview and the e-book, each written where the author
// chose and checked by the outside tools a printer and a shop use.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"
#include "screens/home/home_screen.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace journey;

namespace {

BookEditorScreen* demoBookFromShelf(App& app)
{
    HomeScreen* home = app.root()->home();
    auto chosen = whenModal(&app.window(), [&](QWidget* chooser) {
        for (QAbstractButton* b : chooser->findChildren<QAbstractButton*>())
            if (seen(b) && b->isEnabled() && showsText(b, QStringLiteral("Rasko und die freche Ente"))) {
                click(b);
                return;
            }
        ADD_FAILURE() << textsIn(chooser).toStdString();
    });
    QAbstractButton* demo = buttonContaining(home, QStringLiteral("Beispielbuch anlegen"));
    if (!demo) {
        ADD_FAILURE() << "no demo button: " << textsIn(home).toStdString();
        return nullptr;
    }
    click(demo);
    waitUntil([chosen] { return *chosen; });
    return editorOnTop(app);
}

/// Answers a file chooser as the author does: the name typed, then Enter.
bool answerFileChooser(QWidget* layer, const QString& path)
{
    auto* chooser = qobject_cast<QFileDialog*>(layer);
    if (!chooser)
        return false;
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name && seen(name)) {
        name->setFocus();
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    } else {
        chooser->selectFile(path);
        chooser->accept();
    }
    return true;
}

/// Runs a program of the outside world on a written file; its output, or
/// why it did not run.
struct ToolRun {
    int exitCode = -1;
    QString output;
};
ToolRun runTool(const QString& program, const QStringList& arguments)
{
    ToolRun run;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        run.output = program + QStringLiteral(" is not installed");
        return run;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000)) {
        run.output = program + QStringLiteral(" did not finish");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromUtf8(p.readAll());
    return run;
}

/// Opens the export hub from the title bar and taps the row `row`; every
/// layer that follows is answered by `answer` until it returns false.
void exportThroughHub(App& app, BookEditorScreen* editor, const QString& row, const QString& shotName,
                      const std::function<bool(QWidget*)>& answer)
{
    QAbstractButton* exportButton = buttonContaining(editor, QStringLiteral("📤"));
    ASSERT_NE(exportButton, nullptr) << textsIn(editor).toStdString();
    std::function<void(QWidget*)> onLayer;
    auto keepAnswering = std::make_shared<bool>(true);
    onLayer = [&, keepAnswering](QWidget* layer) {
        if (showsText(layer, QStringLiteral("Als PDF-Bilderbuch")) && showsText(layer, QStringLiteral("Als E-Book"))) {
            app.shot(QStringLiteral("50_export_hub"));
            // The hub: the row is a tap target of its own.
            QWidget* target = nullptr;
            for (QWidget* w : layer->findChildren<QWidget*>())
                if (seen(w) && qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->text() == row)
                    target = w->parentWidget();
            ASSERT_NE(target, nullptr) << textsIn(layer).toStdString();
            whenModal(&app.window(), onLayer, 60000);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
            return;
        }
        app.shot(shotName + QStringLiteral("_") + QString::fromLatin1(layer->metaObject()->className()));
        if (answer(layer) && *keepAnswering)
            whenModal(&app.window(), onLayer, 60000);
    };
    auto first = whenModal(&app.window(), onLayer);
    click(exportButton);
    ASSERT_TRUE(waitUntil([first] { return *first; }));
}

} // namespace

TEST_F(JourneyFixture, ThePdfAndTheEbookOfTheDemoBookPassTheOutsideChecks)
{
    App& app = startApp();
    skipWelcome(app);
    BookEditorScreen* editor = demoBookFromShelf(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    TestTempDir out;
    const QString pdf = out.filePath(QStringLiteral("rasko.pdf"));
    const QString epub = out.filePath(QStringLiteral("rasko.epub"));

    // The PDF: the hub, the consent, the preview, "Speichern", the file chooser, the preview closed.
    exportThroughHub(app, editor, QStringLiteral("Als PDF-Bilderbuch"), QStringLiteral("51_pdf"), [&](QWidget* layer) {
        if (answerFileChooser(layer, pdf))
            return true;
        if (layer->objectName() == QLatin1String("exportConsent")) {
            click(button(layer, QStringLiteral("Verstanden")));
            return true;
        }
        if (QAbstractButton* save = buttonContaining(layer, QStringLiteral("Speichern"))) {
            waitUntil([save] { return save->isEnabled(); }, 60000);
            app.shot(QStringLiteral("52_pdf_preview"));
            auto saved = whenModal(&app.window(), [&](QWidget* chooser) {
                answerFileChooser(chooser, pdf);
            });
            click(save);
            waitUntil([saved] { return *saved; });
            EXPECT_TRUE(waitUntil([&] { return QFileInfo(pdf).size() > 0; }, 60000)) << "no PDF written";
            app.shot(QStringLiteral("53_pdf_saved"));
            closeLayer(layer);
            return false;
        }
        ADD_FAILURE() << "unexpected layer: " << textsIn(layer).toStdString();
        closeLayer(layer);
        return false;
    });
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(pdf).size() > 0 && openModals(&app.window()).isEmpty(); }, 90000))
        << "the PDF was not written or the preview stays open";
    app.expectCalmPage("the editor after the PDF");
    const ToolRun check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    const ToolRun fonts = runTool(QStringLiteral("pdffonts"), {pdf});
    EXPECT_EQ(fonts.exitCode, 0) << fonts.output.toStdString();
    const ToolRun text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_EQ(text.exitCode, 0) << text.output.toStdString();

    // The e-book: the hub, its options, the file chooser.
    exportThroughHub(app, editor, QStringLiteral("Als E-Book (EPUB)"), QStringLiteral("54_epub"), [&](QWidget* layer) {
        if (answerFileChooser(layer, epub))
            return false;
        for (const QString& go : {QStringLiteral("Exportieren"), QStringLiteral("Weiter"), QStringLiteral("Erstellen"),
                                  QStringLiteral("Speichern")})
            if (QAbstractButton* b = buttonContaining(layer, go); b && b->isEnabled()) {
                click(b);
                return true;
            }
        ADD_FAILURE() << "unexpected layer: " << textsIn(layer).toStdString();
        closeLayer(layer);
        return false;
    });
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(epub).size() > 0; }, 90000)) << "no EPUB written";
    waitUntil([&] { return openModals(&app.window()).isEmpty(); }, 30000);
    app.shot(QStringLiteral("55_epub_written"));
    app.expectCalmPage("the editor after the EPUB");
    const ToolRun epubcheck = runTool(QStringLiteral("epubcheck"), {epub});
    EXPECT_EQ(epubcheck.exitCode, 0) << epubcheck.output.toStdString();
    expectCleanRun(support.path());
}
