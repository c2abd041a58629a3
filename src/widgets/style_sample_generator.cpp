/*
 * Has an image service draw a sample picture for the built-in art styles and stores the results in
 * a writable folder that takes precedence over the shipped samples. A full run goes from the scene
 * dialog through a confirmation to the runner, which requests one style after another; a single
 * redo skips the scene dialog when a scene is already stored. Both routes share the same prompt
 * builder, folder check and storing step. The dialogs work asynchronously on the event loop, and
 * the two entry points return futures at once that report the end of the flow. The services are
 * copied into each dialog, so a flow keeps the set it began with.
 */
#include "widgets/style_sample_generator.h"

#include "services/openai/image_generator.h"
#include "services/settings/layout_prefs.h"
#include "utils/image_codec.h"
#include "utils/image_resample.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_cache.h"
#include "widgets/pum_mascot.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "utils/user_error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// The scene dialog reads and writes this key, and regenerateStyleSample reads it to decide whether
// it must ask for a scene at all.
const QString kSceneKey = QStringLiteral("styleSamples.scene");
// Upper limit for both sides of a stored sample; smaller pictures keep their size and are not
// enlarged.
constexpr int kSampleLongSide = 640;
constexpr int kSampleJpegQuality = 88;

// The static is built on the first call, so until setAppStyleServices has run the callers get
// default-constructed services.
StyleServices& styleServicesRegistry()
{
    static StyleServices services;
    return services;
}

/// The title row of the sample dialogs: the mascot, a gap and the title.
QWidget* styleSampleTitleRow(const QString& title, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new PumMascot(28, row));
    layout->addWidget(dialogHeading(title, row), 1);
    return row;
}

} // namespace

// Hands out a reference to the one shared object: a later setAppStyleServices changes what a
// holder of this reference sees, while copies stay as they were.
const StyleServices& appStyleServices() { return styleServicesRegistry(); }

void setAppStyleServices(StyleServices services) { styleServicesRegistry() = std::move(services); }

namespace stylesamples {

// A configured folder wins over the application data location. This computes the path and does not
// create the folder; makeSampleFolder does that before a run stores anything.
QString sampleFolder(const StyleServices& services)
{
    const QString folder = services.sampleFolder.isEmpty()
                               ? QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                     .filePath(QStringLiteral("style_samples"))
                               : services.sampleFolder;
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

// Same rule as sampleFolder, but the fallback lies beside the executable. The code here looks up
// shipped pictures in it and writes nothing there.
QString assetFolder(const StyleServices& services)
{
    const QString folder = services.assetFolder.isEmpty()
                               ? QDir(QCoreApplication::applicationDirPath())
                                     .filePath(QStringLiteral("assets/style_samples"))
                               : services.assetFolder;
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

QString orderFilePath(const StyleServices& services)
{
    return QDir::toNativeSeparators(QDir(sampleFolder(services)).filePath(QStringLiteral("_order.json")));
}

QString assetOrderFilePath(const StyleServices& services)
{
    return QDir::toNativeSeparators(QDir(assetFolder(services)).filePath(QStringLiteral("_order.json")));
}

// The writable folder is asked first, so a newly made sample hides the shipped one of the same
// file name. An empty string means that neither file exists.
QString samplePicturePath(const StyleServices& services, const BookArtStyle& style)
{
    const QString own = QDir(sampleFolder(services)).filePath(style.sampleFileName());
    if (QFileInfo(own).isFile())
        return own;
    const QString shipped = QDir(assetFolder(services)).filePath(style.sampleFileName());
    return QFileInfo(shipped).isFile() ? shipped : QString();
}

// The scene "Ein Fuchs" with the style prompt "Aquarell" gives "Kinderbuch-Illustration: Ein
// Fuchs. Stil: Aquarell. Keine Texte oder Buchstaben im Bild." The full stops are added here, so a
// scene that ends in one gets two.
QString samplePrompt(const QString& scene, const BookArtStyle& style)
{
    return QStringLiteral("Kinderbuch-Illustration: ") + scene + QStringLiteral(". Stil: ") + style.prompt
           + QStringLiteral(". ") + QStringLiteral("Keine Texte oder Buchstaben im Bild.");
}

// Turns a picture into a JPEG of at most 640 pixels per side. Whenever decoding, shrinking or
// encoding yields nothing, the input bytes come back unchanged, so the result is not guaranteed to
// be a JPEG or even a readable picture.
QByteArray _optimizeSampleBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        return bytes;
    const int w = image.width();
    const int h = image.height();
    if (w > kSampleLongSide || h > kSampleLongSide) {
        // A square counts as wide: its width is the side that is set.
        const bool wide = w >= h;
        // The long side becomes 640 and the other follows in proportion: 300 × 1200 gives 300 *
        // 640 / 1200 = 160, so 160 × 640. The lower bound of 1 keeps a very thin picture from
        // rounding to a side of 0.
        const int targetW = wide ? kSampleLongSide : std::max(1, int(std::lround(double(w) * kSampleLongSide / h)));
        // 1024 × 768 gives 768 * 640 / 1024 = 480, so 640 × 480; a 1024 × 1024 square gives 640 ×
        // 640.
        const int targetH = wide ? std::max(1, int(std::lround(double(h) * kSampleLongSide / w))) : kSampleLongSide;
        const QImage shrunk = imageresample::shrinkAreaAverage(imagecodec::flattenOntoWhite(image), targetW, targetH);
        if (shrunk.isNull())
            return bytes;
        image = shrunk;
    } else {
        // JPEG has no transparency, so pictures that need no shrinking are flattened as well
        // before they are encoded.
        image = imagecodec::flattenOntoWhite(image);
    }
    const QByteArray jpeg = imagecodec::encodeJpegImage(image, kSampleJpegQuality);
    return jpeg.isEmpty() ? bytes : jpeg;
}

// Returns none on success and the message to show on failure, the reverse of a success flag;
// callers must test for an empty optional. The sample folder has to exist already, because
// QSaveFile does not create directories.
std::optional<QString> storeSample(const StyleServices& services, const BookArtStyle& style, const QByteArray& bytes)
{
    // The same path string the picker's thumbnails ask the picture cache for.
    const QString path = QDir(sampleFolder(services)).filePath(style.sampleFileName());
    const QByteArray stored = _optimizeSampleBytes(bytes);
    // QSaveFile writes to a temporary file, so returning before a successful commit leaves an
    // earlier sample under this name untouched.
    QSaveFile file(path);
    // The commit syncs the data to disk before the new file takes the name.
    if (!file.open(QIODevice::WriteOnly) || file.write(stored) != stored.size() || !file.commit())
        return uiTexts(nullptr).styleSampleWriteFailed(QDir::toNativeSeparators(path), file.errorString());
    // Evicted after the commit: dropping the cached picture earlier would let a repaint load the
    // old file again and keep it.
    services.desktopOrStandard().forgetPicture(path);
    return std::nullopt;
}

} // namespace stylesamples

void StyleDesktop::forgetPicture(const QString& path)
{
    ImageCache::instance().evict(path);
}

void StyleDesktop::openFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); // a missing file manager is no error
}

StyleDesktop& StyleDesktop::standard()
{
    static StyleDesktop desktop;
    return desktop;
}

namespace {

/// Creates the writable sample folder; the German error when it cannot be made.
std::optional<QString> makeSampleFolder(const StyleServices& services, const AppLocalizations& l)
{
    const QString folder = stylesamples::sampleFolder(services);
    // mkpath also succeeds for a folder that is already there, so repeated runs pass; the second
    // test makes sure that the path really is a directory.
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return std::nullopt;
    return l.styleSampleFolderFailed(folder);
}

void openSampleFolder(const StyleServices& services)
{
    services.desktopOrStandard().openFolder(stylesamples::sampleFolder(services));
}

/// The bytes of a finished request; an error or a missing answer throws.
QByteArray requestResult(QFuture<QByteArray> done)
{
    done.waitForFinished(); // rethrows the service's exception
    // A request can finish without having reported a result, and reading result() then would be
    // invalid. The exception thrown instead lands in the catch blocks of both dialogs, like an
    // error of the service.
    if (done.resultCount() == 0)
        throw UserError(uiTexts(nullptr).styleSampleNoPicture());
    return done.result();
}

} // namespace

// ---- scene dialog ----

StyleSceneDialog::StyleSceneDialog(LayoutPrefs* prefs, QWidget* parent)
    : QDialog(parent)
    , m_prefs(prefs)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.styleSampleSceneTitle());
    auto* column = new QVBoxLayout(this);
    column->addWidget(styleSampleTitleRow(l.styleSampleSceneTitle(), this));
    auto* body = new QWidget(this);
    body->setFixedWidth(460);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto* intro = new QLabel(l.styleSampleSceneIntro(), body);
    intro->setWordWrap(true);
    QFont small = intro->font();
    small = uifont::scaled(small, 0.9);
    intro->setFont(small);
    bodyLayout->addWidget(intro);
    bodyLayout->addSpacing(12);
    auto* label = new QLabel(l.styleSampleSceneLabel(), body);
    bodyLayout->addWidget(label);
    m_field = new QPlainTextEdit(body);
    m_field->setPlaceholderText(l.styleSampleSceneHint());
    m_field->setPlainText(prefs ? prefs->string(kSceneKey) : QString());
    // Bounds the field between two and four text lines plus 16 pixels: a line spacing of 20 gives
    // 56 to 96 pixels. Longer scenes scroll.
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setMinimumHeight(2 * line + 16);
    m_field->setMaximumHeight(4 * line + 16);
    label->setBuddy(m_field);
    bodyLayout->addWidget(m_field);
    column->addWidget(body);

    auto* row = new QHBoxLayout;
    auto* example = new QPushButton(QStringLiteral("💡 ") + l.styleSampleInsertExample(), this);
    example->setFlat(true);
    connect(example, &QPushButton::clicked, this, &StyleSceneDialog::insertExample);
    row->addWidget(example);
    row->addStretch(1);
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    auto* next = new QPushButton(l.styleSampleNext(), this);
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &StyleSceneDialog::confirm);
    row->addWidget(next);
    column->addLayout(row);
    m_field->setFocus();
}

// Replaces whatever was typed, and setPlainText also clears the undo history, so the earlier text
// cannot be brought back. Nothing is stored until confirm runs.
void StyleSceneDialog::insertExample()
{
    m_field->setPlainText(uiTexts(this).styleSampleExampleScene());
    m_field->moveCursor(QTextCursor::End);
}

// The scene is stored when the user goes on, not on cancel. Empty text is accepted and stored too,
// which makes regenerateStyleSample ask again next time; the callers deal with an empty answer.
void StyleSceneDialog::confirm()
{
    if (m_prefs)
        m_prefs->setString(kSceneKey, m_field->toPlainText().trimmed());
    accept();
}

QFuture<std::optional<QString>> askStyleScene(QWidget* context, LayoutPrefs* prefs, QObject* guard)
{
    return dialogFinished<std::optional<QString>>(
        new StyleSceneDialog(prefs, context),
        [](StyleSceneDialog& d) {
            // The field's text is passed on untrimmed, unlike the stored copy, so callers trim it
            // before testing for an empty scene. None stands for a cancelled dialog.
            return d.result() == QDialog::Accepted ? std::optional<QString>(d.field()->toPlainText()) : std::nullopt;
        },
        guard);
}

// ---- runner ----

StyleSampleRunnerDialog::StyleSampleRunnerDialog(const QString& scene, StyleServices services, QWidget* parent)
    : QDialog(parent)
    , m_scene(scene.trimmed())
    , m_services(std::move(services))
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.stylePickerGenerateSamples());
    auto* column = new QVBoxLayout(this);
    column->addWidget(styleSampleTitleRow(l.stylePickerGenerateSamples(), this));
    auto* body = new QWidget(this);
    body->setFixedWidth(420);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_progress = new QProgressBar(body);
    // Progress is counted in thousandths, so the bar's steps do not depend on the number of
    // styles; refresh does the conversion.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    bodyLayout->addWidget(m_progress);
    bodyLayout->addSpacing(14);
    m_status = new QLabel(body);
    m_status->setWordWrap(true);
    bodyLayout->addWidget(m_status);
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_action = new QPushButton(this);
    // One button serves both phases: m_finished decides at the time of the click whether it closes
    // the dialog or asks the run to stop.
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_finished)
            accept();
        else
            cancel();
    });
    row->addWidget(m_action);
    column->addLayout(row);
    // Must come after the bar, the label and the button exist, since refresh writes to all three.
    refresh();
}

void StyleSampleRunnerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The zero timer lets the dialog return to the event loop before work begins. Several show
    // events may queue more than one start before the first has run, which is why start tests
    // m_started again.
    if (!m_started)
        QTimer::singleShot(0, this, &StyleSampleRunnerDialog::start);
}

// After the end, Escape and the close button finish with Accepted, just as the action button does.
void StyleSampleRunnerDialog::reject()
{
    // Escape and the window's close button do nothing: the run ends through
    // "Abbrechen" and the dialog closes only through "Schließen".
    if (m_finished)
        accept();
}

// Checks what the run needs before the first request. A problem found here ends the run without
// opening the sample folder, and its text becomes the summary.
void StyleSampleRunnerDialog::start()
{
    if (m_started)
        return;
    m_started = true;
    const AppLocalizations& l = uiTexts(this);
    std::optional<QString> problem;
    if (!m_services.images)
        problem = l.styleSampleNoImageService();
    else
        problem = makeSampleFolder(m_services, l);
    if (problem) {
        m_error = *problem;
        // Both fields are set before refresh, which reads m_finished and, through summaryText,
        // m_error; listeners of runFinished then find the final state.
        m_finished = true;
        refresh();
        emit runFinished();
        return;
    }
    step(0);
}

// Sets a flag and does not abort the request in progress. That picture is still stored and
// counted, and the next call of step sees the flag and ends the run.
void StyleSampleRunnerDialog::cancel()
{
    m_cancel = true;
    refresh();
}

// Handles one style and leads on to the next, so there is one request at a time. With 22 styles
// the indexes run from 0 to 21, and step(22) finishes the run. A failed style is counted and does
// not stop the others.
void StyleSampleRunnerDialog::step(int index)
{
    const QList<BookArtStyle>& styles = AppConstants::bookArtStyles();
    if (m_cancel || index >= styles.size()) {
        finishRun();
        return;
    }
    m_index = index;
    refresh();
    const BookArtStyle& style = styles[index];
    QFuture<QByteArray> request;
    try {
        request = m_services.images->generate(stylesamples::samplePrompt(m_scene, style), QStringLiteral("low"),
                                              QStringLiteral("1024x1024"));
    } catch (...) {
        // Reached when generate throws directly instead of reporting the error through its future;
        // such a style has to be counted here because no continuation will run for it.
        ++m_failed;
        refresh();
        // Going through the event loop keeps the calls from nesting when style after style fails
        // at once, and lets a click on the cancel button be handled in between.
        QTimer::singleShot(0, this, [this, index] { step(index + 1); });
        return;
    }
    // The dialog as context runs the continuation in its thread and drops it once the dialog is
    // destroyed. Taking the future rather than its value lets an exception of the service reach
    // requestResult, so the failure is counted and the run goes on.
    request.then(this, [this, index](QFuture<QByteArray> done) {
        const BookArtStyle& current = AppConstants::bookArtStyles()[index];
        bool stored = false;
        try {
            stored = !stylesamples::storeSample(m_services, current, requestResult(done)).has_value();
        } catch (...) {
            stored = false; // counted below; the run goes on with the next style
        }
        // Exactly one counter rises per finished style, which refresh relies on for the progress.
        // The message from storeSample is dropped here; the summary gives just the number of
        // failures.
        if (stored)
            ++m_done;
        else
            ++m_failed;
        refresh();
        step(index + 1);
    });
}

// Both a complete and a cancelled run end here, so the folder opens in either case. The signal
// comes last, when the state and the texts are final.
void StyleSampleRunnerDialog::finishRun()
{
    openSampleFolder(m_services);
    m_finished = true;
    refresh();
    emit runFinished();
}

// An error from start replaces the counts, since no style was tried then. Otherwise the failures
// are added only when there are some. The snack shown after closing uses the same text.
QString StyleSampleRunnerDialog::summaryText() const
{
    if (!m_error.isEmpty())
        return m_error;
    const AppLocalizations& l = uiTexts(this);
    QString text = l.styleSampleDone(m_done);
    if (m_failed > 0)
        text += QLatin1Char(' ') + l.styleSampleSomeFailed(m_failed);
    return text;
}

void StyleSampleRunnerDialog::refresh()
{
    const AppLocalizations& l = uiTexts(this);
    const int total = int(AppConstants::bookArtStyles().size());
    // Failures count as progress too: 10 stored and 1 failed of 22 give 0.5, so the bar stands at
    // 500. A finished run shows a full bar even when it was cancelled early.
    const double share = m_finished ? 1.0 : double(m_done + m_failed) / total;
    m_progress->setValue(int(std::lround(share * 1000)));
    if (m_finished) {
        m_status->setText(summaryText());
        m_action->setText(l.styleSampleClose());
        m_action->setEnabled(true);
        m_action->setDefault(true);
    } else {
        // step sets m_index only after its range check, so the index stays within the list; it
        // counts from 0 and is shown from 1.
        m_status->setText(l.styleSampleGenerating(m_index + 1, total, AppConstants::bookArtStyles()[m_index].name));
        m_action->setText(l.sharedCancel());
        // After a cancel the button stays disabled until the request in progress has ended and the
        // finished state enables it again.
        m_action->setEnabled(!m_cancel);
    }
}

// ---- one sample ----

SingleStyleSampleDialog::SingleStyleSampleDialog(const QString& scene, BookArtStyle style, StyleServices services,
                                                 QWidget* parent)
    : QDialog(parent)
    , m_scene(scene)
    , m_style(std::move(style))
    , m_services(std::move(services))
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.stylePickerRegenerateSample());
    auto* column = new QVBoxLayout(this);
    m_busyRow = new QWidget(this);
    auto* busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(16);
    auto* spinner = new QProgressBar(m_busyRow);
    // An equal minimum and maximum of 0 makes the bar a busy indicator without a measured
    // progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(20, 20);
    busy->addWidget(spinner);
    busy->addWidget(new QLabel(l.styleSampleRegenerating(m_style.name), m_busyRow), 1);
    column->addWidget(m_busyRow);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->hide();
    column->addWidget(m_status);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_close = new QPushButton(l.styleSampleClose(), this);
    m_close->setDefault(true);
    m_close->hide();
    // Calls done directly instead of reject, so this button does not depend on the test of m_error
    // made there.
    connect(m_close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    row->addWidget(m_close);
    column->addLayout(row);
}

void SingleStyleSampleDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started)
        QTimer::singleShot(0, this, &SingleStyleSampleDialog::start);
}

// m_error doubles as the state: while it is empty the request counts as running and Escape is
// ignored.
void SingleStyleSampleDialog::reject()
{
    // Only "Schließen" after a failure closes it; success closes it by itself.
    if (!m_error.isEmpty())
        done(QDialog::Rejected);
}

// Runs at most once per dialog, so another try needs a new one. Problems before, during and after
// the request all end in fail, which keeps the dialog open with the message.
void SingleStyleSampleDialog::start()
{
    if (m_started)
        return;
    m_started = true;
    const AppLocalizations& l = uiTexts(this);
    if (!m_services.images) {
        fail(l.styleSampleNoImageService());
        return;
    }
    if (std::optional<QString> problem = makeSampleFolder(m_services, l)) {
        fail(*problem);
        return;
    }
    QFuture<QByteArray> request;
    try {
        request = m_services.images->generate(stylesamples::samplePrompt(m_scene, m_style), QStringLiteral("low"),
                                              QStringLiteral("1024x1024"));
    } catch (...) {
        // std::current_exception gives the error only inside the handler, so the text must be made
        // before the catch block is left.
        fail(errorSnackText(std::current_exception()));
        return;
    }
    request.then(this, [this](QFuture<QByteArray> finished) {
        std::optional<QString> problem;
        try {
            problem = stylesamples::storeSample(m_services, m_style, requestResult(finished));
        } catch (...) {
            problem = errorSnackText(std::current_exception());
        }
        // Success closes with Accepted, which regenerateStyleSample reports as true; after a
        // failure the dialog waits for the user and closes with Rejected, reported as false.
        if (problem)
            fail(*problem);
        else
            done(QDialog::Accepted);
    });
}

// Swaps the busy row for the message and the close button. Setting m_error is also what lets
// reject close the dialog from now on.
void SingleStyleSampleDialog::fail(const QString& text)
{
    m_error = text;
    m_busyRow->hide();
    m_status->setText(text);
    m_status->show();
    m_close->show();
    emit failed();
}

// ---- entry points ----

namespace {

/// What the flows' answers wait on: the asking widget, or the application
/// when none asked.
QObject* flowGuard(QWidget* context)
{
    // The application stands in for a missing context, because a null guard would look to the
    // QPointer tests below like a widget that has been destroyed.
    return context ? static_cast<QObject*>(context) : QCoreApplication::instance();
}

} // namespace

// The future finishes alike after a cancelled or empty scene, a refused confirmation and a closed
// runner; being void, it does not tell them apart.
QFuture<void> generateStyleSamples(QWidget* context, const StyleServices& services)
{
    // A flow whose context went away drops the promise unfinished: the future is cancelled.
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    // QPromise can be moved but not copied, while the callbacks need copies, so they share it
    // through this pointer.
    const auto end = [ended] { ended->finish(); };
    QObject* guard = flowGuard(context);
    const QPointer<QObject> alive(guard);
    askStyleScene(context, services.prefs, guard).then([context, services, guard, alive, end](std::optional<QString> answer) {
        if (!alive)
            return;
        // A scene of nothing but spaces is treated like a cancelled dialog: the flow ends without
        // a confirmation or a request.
        if (!answer || answer->trimmed().isEmpty())
            return end();
        const AppLocalizations& l = uiTexts(context);
        ConfirmOptions options;
        options.confirmLabel = l.styleSampleCreate();
        options.destructive = false;
        const int total = int(AppConstants::bookArtStyles().size());
        askConfirm(context, nullptr, l.styleSampleConfirm(total), l.stylePickerGenerateSamples(), options, guard,
                   [context, services, end, scene = answer->trimmed()](bool yes) {
                       if (!yes)
                           return end();
                       auto* runner = new StyleSampleRunnerDialog(scene, services, context);
                       // Deletion on close is deferred to the event loop, so the finished handler
                       // can still read the runner's counts and summary.
                       runner->setAttribute(Qt::WA_DeleteOnClose);
                       // The runner is the context's child: while it can finish, the context lives.
                       QObject::connect(runner, &QDialog::finished, runner, [runner, context, end] {
                           // An error of the run comes first, then the failures decide: 22 stored
                           // and none failed is a success, 20 stored and 2 failed is an info. A
                           // run cancelled after 5 stored samples without a failure also counts as
                           // a success.
                           const SnackKind kind =
                               runner->hasError()
                                   ? SnackKind::error
                                   : (runner->failedCount() == 0 ? SnackKind::success : SnackKind::info);
                           showSnack(context, runner->summaryText(), kind);
                           end();
                       });
                       runner->open();
                   });
    });
    return ended->future();
}

// Redoes one style's sample. The result is true once the new picture has been stored, and false
// when no scene was given or the dialog was closed after a failure.
QFuture<bool> regenerateStyleSample(QWidget* context, const StyleServices& services, const BookArtStyle& style)
{
    auto done = std::make_shared<QPromise<bool>>();
    done->start();
    const auto answer = [done](bool written) {
        // The result has to be added before finish, since a finished promise takes no more
        // results.
        done->addResult(written);
        done->finish();
    };
    // Services and style are captured by value because this may run long after the function has
    // returned and its reference parameters are gone.
    const auto run = [context, services, style, answer](const QString& scene) {
        if (scene.isEmpty())
            return answer(false);
        auto* dialog = new SingleStyleSampleDialog(scene, style, services, context);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [answer](int code) { answer(code == QDialog::Accepted); });
        dialog->open();
    };
    // Without preferences, or with a blank stored scene, the user is asked; otherwise the request
    // starts at once with the stored scene.
    const QString stored = services.prefs ? services.prefs->string(kSceneKey).trimmed() : QString();
    if (!stored.isEmpty()) {
        run(stored);
        return done->future();
    }
    const QPointer<QObject> alive(flowGuard(context));
    askStyleScene(context, services.prefs, alive).then([run, alive](std::optional<QString> scene) {
        // When the asking widget is gone, run would use a dangling context. Skipping it leaves the
        // promise unfinished, and its destruction cancels the future. A cancelled scene dialog
        // becomes an empty string here, which run answers with false.
        if (alive)
            run(scene.value_or(QString()).trimmed());
    });
    return done->future();
}

#include "moc_style_sample_generator.cpp"
