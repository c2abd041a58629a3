/*
 * Checks how sample pictures for the styles are made: a scene and a style become a prompt, the
 * fake generator answers it, and the bytes are shrunk, written to the sample folder and reported
 * to the desktop so that the old picture is forgotten. The early tests call the prompt and
 * shrinking functions alone; the later ones run the dialogs and the flows that ask for a scene
 * first. SampleRun holds the fakes, which either keep requests waiting, so that a dialog can be
 * examined in the middle of a run, or play scripted outcomes. The work goes on in the event loop,
 * so most results are awaited with pumpUntil.
 */
#include "widgets/style_sample_generator.h"

#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/fake_image_generator.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/image_codec.h"
#include "widgets/confirm_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Finds the format from the content, not from a file name; bytes that are no picture give a null
// image.
QImage decoded(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

// An unknown name throws, so a renamed style ends the test with a clear message.
const BookArtStyle& styleNamed(const QString& name)
{
    for (const BookArtStyle& style : AppConstants::bookArtStyles())
        if (style.name == name)
            return style;
    throw std::logic_error("no such style");
}

/// Records the pictures dropped from the cache and the folders shown.
class RecordingDesktop : public StyleDesktop {
public:
    // Both lists keep the order of the calls, which lets a test match each dropped picture to its
    // style.
    QStringList forgotten;
    QStringList opened;
    void forgetPicture(const QString& path) override { forgotten.append(path); }
    void openFolder(const QString& folder) override { opened.append(folder); }
};

// Everything one run needs. The two references are short names for the lists in desktop and must
// be declared after it; a copy of this struct would still point at the lists of the first one.
struct SampleRun {
    TestTempDir dir;
    FakeImageGenerator images;
    LayoutPrefs prefs;
    RecordingDesktop desktop;
    QStringList& forgotten = desktop.forgotten;
    QStringList& opened = desktop.opened;

    StyleServices services()
    {
        StyleServices s;
        s.prefs = &prefs;
        s.images = &images;
        // Two levels below the temporary folder and not created here, so the code under test has
        // to make both.
        s.sampleFolder = dir.filePath("support/style_samples");
        s.assetFolder = dir.filePath("shipped");
        s.desktop = &desktop;
        return s;
    }
    // The place where a run must store the picture of this style; it has to match the folder given
    // in services().
    QString samplePath(const BookArtStyle& style) const
    {
        return QDir(dir.filePath("support/style_samples")).filePath(style.sampleFileName());
    }
};

} // namespace

TEST(StyleSamplePrompt, JoinsThePiecesWithoutTrimming)
{
    const BookArtStyle& nordic = styleNamed(QString::fromUtf8("Nordisches Bilderbuch (skandinavisch)"));
    // The doubled full stop expected before the last sentence depends on the style's prompt ending
    // with one, so this is checked first.
    ASSERT_TRUE(nordic.prompt.endsWith('.'));
    // The scene ends with a full stop and the template adds its own, which gives two in a row. The
    // function leaves trimming and punctuation to its callers.
    const QString prompt = stylesamples::samplePrompt("Ein Igel im Laub.", nordic);
    EXPECT_EQ(prompt, "Kinderbuch-Illustration: Ein Igel im Laub.. Stil: " + nordic.prompt
                          + ". Keine Texte oder Buchstaben im Bild.");
    EXPECT_TRUE(prompt.contains(".. Stil: "));
    EXPECT_TRUE(prompt.endsWith(".. Keine Texte oder Buchstaben im Bild."));
}

TEST(OptimizeSampleBytes, ShrinksTheLongerSideTo640AsJpeg88)
{
    struct Case {
        int w, h;
        QSize expected;
    };
    // The longer side goes to 640 and the other follows: 1536 by 1024 gives 1024 * 640 / 1536 =
    // 426.7, so 427. A picture of 600 by 400 is below the limit and is not enlarged.
    const Case cases[] = {
        {1024, 1024, {640, 640}},
        {1536, 1024, {640, 427}},
        {1024, 1536, {427, 640}},
        {600, 400, {600, 400}},
        {640, 640, {640, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2").arg(c.w).arg(c.h).toStdString());
        const QByteArray out = stylesamples::_optimizeSampleBytes(FakeImageGenerator::png(c.w, c.h, QColor(30, 140, 90)));
        EXPECT_TRUE(imagecodec::isJpegBytes(out));
        const QImage image = decoded(out);
        ASSERT_FALSE(image.isNull());
        // The shorter side may be off by one from rounding, while the longer side must match
        // exactly, as checked below.
        EXPECT_LE(std::abs(image.width() - c.expected.width()), 1);
        EXPECT_LE(std::abs(image.height() - c.expected.height()), 1);
        EXPECT_EQ(std::max(image.width(), image.height()), std::max(c.expected.width(), c.expected.height()));
        // Area averaging keeps a flat colour flat.
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        // JPEG is lossy, so even a flat colour may move by a few steps.
        EXPECT_NEAR(middle.green(), 140, 6);
    }
    // Bytes that cannot be decoded come back unchanged, and so does empty input, so a caller gets
    // no error to handle.
    const QByteArray garbage("not a picture at all \x01\x02", 23);
    EXPECT_EQ(stylesamples::_optimizeSampleBytes(garbage), garbage);
    EXPECT_EQ(stylesamples::_optimizeSampleBytes(QByteArray()), QByteArray());
}

TEST(OptimizeSampleBytes, UsesQuality88)
{
    // Smaller than 640 on both sides, so nothing is scaled and the output depends on the encoding
    // alone.
    QImage noisy(600, 400, QImage::Format_RGB32);
    // The remainder keeps each channel within 0 to 255: at x = 10, y = 5 red is 370 + 55 = 425, so
    // 169.
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 7 + y * 53) % 256, (x ^ y) % 256));
    // PNG is lossless, so the function decodes exactly these pixels and its result can be compared
    // byte for byte.
    const QByteArray out = stylesamples::_optimizeSampleBytes(imagecodec::encodePng(noisy));
    EXPECT_EQ(out, imagecodec::encodeJpegImage(noisy, 88));
}

TEST(StyleSampleRunner, CancelDuringTheThirdFinishesItAndStops)
{
    SampleRun run;
    // Each request now waits until the test releases it, so the dialog can be examined between
    // pictures.
    run.images.setHoldAll(true);
    run.images.setDefaultBytes(FakeImageGenerator::png(1024, 1024));
    StyleSampleRunnerDialog runner("Ein Fuchs im Wald", run.services());
    runner.start();
    for (int n = 1; n <= 2; ++n) {
        // Both conditions are needed: the count of calls shows that the next request was made, and
        // the held count that it is the one waiting now.
        ASSERT_TRUE(pumpUntil([&] { return run.images.heldCount() == 1 && int(run.images.calls().size()) == n; }));
        EXPECT_EQ(runner.currentIndex(), n - 1);
        run.images.releaseOne();
    }
    ASSERT_TRUE(pumpUntil([&] { return run.images.heldCount() == 1 && run.images.calls().size() == 3; }));
    const QList<BookArtStyle>& styles = AppConstants::bookArtStyles();
    EXPECT_EQ(runner.statusLabel()->text(), "Erzeuge Beispielbild 3 von 22 — " + styles[2].name);
    // Two pictures are done while the third is running: 2 / 22 * 1000 = 90.9, so the bar stands at
    // 91.
    EXPECT_EQ(runner.progressBar()->value(), int(std::lround(2.0 / 22 * 1000)));
    EXPECT_EQ(runner.actionButton()->text(), "Abbrechen");
    runner.actionButton()->click();
    // Cancelling is only a wish at first. The request under way cannot be recalled, so the dialog
    // locks its button and stays unfinished until the answer is in.
    EXPECT_TRUE(runner.isCancelled());
    EXPECT_FALSE(runner.actionButton()->isEnabled());
    EXPECT_FALSE(runner.isFinished());
    run.images.releaseOne();
    ASSERT_TRUE(pumpUntil([&] { return runner.isFinished(); }));

    EXPECT_EQ(run.images.calls().size(), 3u);
    // Never two requests at once; the pictures are made strictly one after the other.
    EXPECT_EQ(run.images.peakRunning(), 1);
    for (int i = 0; i < 3; ++i) {
        const FakeImageGenerator::Call& call = run.images.calls()[i];
        EXPECT_EQ(call.kind, "generate");
        EXPECT_EQ(call.quality, "low");
        EXPECT_EQ(call.size, "1024x1024");
        EXPECT_EQ(call.prompt, stylesamples::samplePrompt("Ein Fuchs im Wald", styles[i]));
        const QByteArray stored = readFileBytes(run.samplePath(styles[i]));
        EXPECT_TRUE(imagecodec::isJpegBytes(stored));
        EXPECT_EQ(decoded(stored).size(), QSize(640, 640));
        // The path is reported with the platform's separators, so the expected one is converted as
        // well. value() gives an empty string for a missing entry where indexing would go out of
        // range.
        EXPECT_EQ(run.forgotten.value(i), QDir::toNativeSeparators(run.samplePath(styles[i])));
    }
    // The third picture is kept although the run was cancelled during it, but the fourth is never
    // begun.
    EXPECT_FALSE(QFile::exists(run.samplePath(styles[3])));
    EXPECT_EQ(runner.doneCount(), 3);
    EXPECT_EQ(runner.failedCount(), 0);
    EXPECT_EQ(runner.summaryText(), "3 Beispielbilder erstellt.");
    EXPECT_EQ(runner.statusLabel()->text(), "3 Beispielbilder erstellt.");
    // A cancelled run also ends with a full bar, although only 3 of 22 pictures were made.
    EXPECT_EQ(runner.progressBar()->value(), runner.progressBar()->maximum());
    EXPECT_EQ(run.opened, QStringList{stylesamples::sampleFolder(run.services())});
    EXPECT_EQ(runner.actionButton()->text(), "Schließen");
    EXPECT_TRUE(runner.actionButton()->isEnabled());
}

TEST(StyleSampleRunner, EveryFailureIsCountedAndTheRunGoesOn)
{
    SampleRun run;
    // One outcome for each style, refusals at even positions and timeouts at odd ones, so both
    // kinds of failure are counted alike.
    for (int i = 0; i < 22; ++i)
        run.images.script(i % 2 ? FakeImageGenerator::Outcome::timedOut()
                                : FakeImageGenerator::Outcome::failed("Kontingent erschöpft"));
    StyleSampleRunnerDialog runner("Ein Fuchs", run.services());
    runner.start();
    ASSERT_TRUE(pumpUntil([&] { return runner.isFinished(); }));
    EXPECT_EQ(run.images.calls().size(), 22u);
    EXPECT_EQ(runner.summaryText(), "0 Beispielbilder erstellt. 22 konnten nicht erstellt werden.");
    // Nothing was written, so no cached picture may be dropped, yet the folder is still opened
    // once at the end.
    EXPECT_TRUE(run.forgotten.isEmpty());
    EXPECT_EQ(run.opened.size(), 1);
    EXPECT_TRUE(QDir(stylesamples::sampleFolder(run.services())).entryList(QDir::Files).isEmpty());
}

TEST(StyleSampleRunner, WritesEverySampleAndUndecodableBytesAsTheyCame)
{
    SampleRun run;
    const QByteArray garbage("kein Bild", 9);
    // The scripted outcome answers the first request; the default bytes serve the 21 after it.
    run.images.script(FakeImageGenerator::Outcome::image(garbage));
    run.images.setDefaultBytes(FakeImageGenerator::png(1536, 1024));
    StyleSampleRunnerDialog runner("Szene", run.services());
    runner.start();
    ASSERT_TRUE(pumpUntil([&] { return runner.isFinished(); }));
    EXPECT_EQ(runner.summaryText(), "22 Beispielbilder erstellt.");
    const QList<BookArtStyle>& styles = AppConstants::bookArtStyles();
    // Undecodable bytes are stored as they came and still count as a created picture, hence 22 in
    // the summary.
    EXPECT_EQ(readFileBytes(run.samplePath(styles[0])), garbage);
    for (int i = 1; i < styles.size(); ++i)
        EXPECT_EQ(decoded(readFileBytes(run.samplePath(styles[i]))).width(), 640) << styles[i].name.toStdString();
    EXPECT_EQ(run.forgotten.size(), 22);
}

TEST(StyleSampleRunner, AFolderThatCannotBeMadeEndsWithTheErrorAndClose)
{
    SampleRun run;
    // A file where the folder's parent should be.
    QFile blocker(run.dir.filePath("support"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StyleSampleRunnerDialog runner("Szene", run.services());
    runner.start();
    // The failure is found inside start(), before the first request, so there is nothing to wait
    // for.
    EXPECT_TRUE(runner.isFinished());
    EXPECT_TRUE(runner.hasError());
    EXPECT_TRUE(run.images.calls().empty());
    EXPECT_EQ(runner.statusLabel()->text(), "Der Ordner für die Beispielbilder konnte nicht angelegt werden: "
                                                + stylesamples::sampleFolder(run.services()));
    EXPECT_EQ(runner.actionButton()->text(), "Schließen");
    runner.show();
    runner.actionButton()->click();
    // Closing after an error accepts the dialog just as after a normal run; only hasError() tells
    // the two apart.
    EXPECT_EQ(runner.result(), QDialog::Accepted);
}

TEST(StyleSampleRunner, EscapeDoesNotCloseItWhileRunning)
{
    uicheck::ThemeScope look;
    SampleRun run;
    run.images.setHoldAll(true);
    StyleSampleRunnerDialog runner("Szene", run.services());
    // Showing the dialog is enough to begin the run; start() is not called here.
    runner.show();
    ASSERT_TRUE(pumpUntil([&] { return run.images.heldCount() == 1; }));
    // QDialog calls reject() for Escape, so this stands for the key.
    runner.reject();
    EXPECT_TRUE(runner.isVisible());
    saveWidgetShot(runner, "style_sample_runner");
    uicheck::expectUiClean(runner, "style_sample_runner");
    // Lets the run come to its end before the fixture it works on is destroyed.
    runner.cancel();
    run.images.releaseAll();
    ASSERT_TRUE(pumpUntil([&] { return runner.isFinished(); }));
}

TEST(SingleStyleSample, SuccessClosesWithTrueAndFailureShowsTheText)
{
    SampleRun run;
    const BookArtStyle& style = AppConstants::bookArtStyles()[5];
    {
        // Upright this time: the height is the longer side and becomes 640, the width 1024 * 640 /
        // 1536, about 427.
        run.images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(1024, 1536)));
        SingleStyleSampleDialog dialog("Szene.", style, run.services());
        dialog.show();
        // On success the dialog closes by itself, so its disappearing is the signal to wait for.
        ASSERT_TRUE(pumpUntil([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(run.images.calls().back().prompt, stylesamples::samplePrompt("Szene.", style));
        const QImage stored = decoded(readFileBytes(run.samplePath(style)));
        EXPECT_EQ(stored.height(), 640);
        EXPECT_NEAR(stored.width(), 427, 1);
    }
    // Kept to show that a failed attempt leaves the earlier picture as it was.
    const QByteArray before = readFileBytes(run.samplePath(style));
    run.images.script(FakeImageGenerator::Outcome::failed("Das Bild wurde abgelehnt."));
    SingleStyleSampleDialog dialog("Szene.", style, run.services());
    dialog.start();
    // After a failure the dialog stays with its message until it is closed by hand, and it then
    // reports Rejected.
    ASSERT_TRUE(pumpUntil([&] { return !dialog.errorText().isEmpty(); }));
    EXPECT_TRUE(dialog.errorText().contains("abgelehnt")) << dialog.errorText().toStdString();
    EXPECT_EQ(readFileBytes(run.samplePath(style)), before);
    EXPECT_EQ(dialog.closeButton()->text(), "Schließen");
    dialog.show();
    dialog.closeButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(RegenerateStyleSample, AStoredSceneAsksNothing)
{
    SampleRun run;
    // The spaces must be gone from the prompt that is sent below.
    run.prefs.setString("styleSamples.scene", "  Ein Dachs  ");
    QStringList modals;
    QTimer probe;
    // Notes each modal window by class name, skipping repeats of the last one. A scene question
    // would appear here as a name other than the one expected below.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget())
            if (modals.isEmpty() || modals.back() != w->metaObject()->className())
                modals.append(w->metaObject()->className());
    });
    probe.start(1);
    const BookArtStyle& style = AppConstants::bookArtStyles()[0];
    // Empty until the flow ends, so that an answer of false can be told from no answer yet.
    std::optional<bool> written;
    regenerateStyleSample(nullptr, run.services(), style).then([&](bool w) { written = w; });
    ASSERT_TRUE(pumpUntil([&] { return written.has_value(); }));
    EXPECT_TRUE(*written);
    EXPECT_EQ(run.images.calls().at(0).prompt, stylesamples::samplePrompt("Ein Dachs", style));
    for (const QString& name : modals)
        EXPECT_EQ(name, "SingleStyleSampleDialog");
}

TEST(RegenerateStyleSample, AnEmptySceneGivesFalseWithoutRequest)
{
    SampleRun run;
    std::optional<bool> written;
    regenerateStyleSample(nullptr, run.services(), AppConstants::bookArtStyles()[0]).then([&](bool w) { written = w; });
    {
        // Nothing is stored, so the question is already open when the call above returns.
        auto* d = qobject_cast<StyleSceneDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(written) << "the scene question is open, nothing waits for it";
        d->field()->setPlainText("   ");
        d->confirm();
    }
    // The answer has arrived by the time confirm() returns; no events are pumped in between.
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(*written);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(run.images.calls().empty());
    // A key that was never written would read back as unset, so this proves that confirming stored
    // the scene even though no picture followed.
    EXPECT_EQ(run.prefs.string("styleSamples.scene", "unset"), "");
}

TEST(GenerateStyleSamples, NoOnTheConfirmationMakesNothingAndEndsTheFlow)
{
    SampleRun run;
    QWidget window;
    window.show();
    // Counts the ends of the flow, so a second one would show up as well.
    int ended = 0;
    generateStyleSamples(&window, run.services()).then([&] { ++ended; });
    auto* scene = qobject_cast<StyleSceneDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(scene, nullptr);
    scene->field()->setPlainText("Ein Dachs");
    scene->confirm();
    // The question opens while confirm() is still running, so the next modal window can be looked
    // up at once.
    auto* question = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(question, nullptr) << "the 22-pictures question follows the scene";
    EXPECT_EQ(ended, 0);
    question->reject();
    // Gives the end of the flow a chance to arrive through the event loop before it is counted.
    QApplication::processEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(run.images.calls().empty());
    // A runner would be a child of the window given to the flow, so searching its children would
    // find one.
    EXPECT_EQ(window.findChild<StyleSampleRunnerDialog*>(), nullptr);
}

TEST(StyleSceneDialog, ExampleAndConfirmRememberTheTrimmedText)
{
    uicheck::ThemeScope look;
    LayoutPrefs prefs;
    prefs.setString("styleSamples.scene", "Alte Szene");
    StyleSceneDialog dialog(&prefs);
    EXPECT_EQ(dialog.field()->toPlainText(), "Alte Szene");
    dialog.insertExample();
    EXPECT_TRUE(dialog.field()->toPlainText().startsWith("Ein kleiner Fuchs mit rotem Schal"));
    // The cursor goes behind the inserted text, so that typing continues there.
    EXPECT_EQ(dialog.field()->textCursor().position(), dialog.field()->toPlainText().size());
    saveWidgetShot(dialog, "style_sample_scene");
    uicheck::expectUiClean(dialog, "style_sample_scene");
    // Blanks and the line break at the end must both be trimmed before the scene is stored,
    // because later runs put it into the prompt.
    dialog.field()->setPlainText("  Ein Igel  \n");
    dialog.confirm();
    EXPECT_EQ(prefs.string("styleSamples.scene"), "Ein Igel");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
