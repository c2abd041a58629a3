#include "providers/book_editor/scene_image_jobs.h"

#include "utils/image_codec.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QPromise>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace sceneimagejobs {

QString coloringPagePrompt()
{
    return QStringLiteral(
        "Wandle dieses Bild in eine Ausmalvorlage für ein Kinder-Malbuch um: klare, gleichmäßige schwarze "
        "Konturlinien auf reinweißem Hintergrund. Keine Farben, keine Schattierungen, keine Grautöne oder gefüllten "
        "Flächen — nur saubere Umrisslinien zum Ausmalen. Behalte Motiv, Komposition und alle Figuren und Objekte "
        "unverändert bei.");
}

QString hideCharacterPrompt(const QString& characterName, const QString& note)
{
    QString prompt = QStringLiteral("Verstecke die Figur „") + characterName
                     + QStringLiteral("\" als verstecktes Wimmelbild-Element im markierten (transparenten) "
                                      "Bildbereich. Füge sie natürlich und unauffällig im selben Zeichenstil ein, "
                                      "sodass sie nur bei genauem Hinsehen zu finden ist.");
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty())
        prompt += QLatin1Char(' ') + trimmed;
    prompt += QStringLiteral(" Verändere ausschließlich den markierten Bereich; der Rest des Bildes bleibt exakt "
                             "erhalten.");
    return prompt;
}

QString matchReferencePrompt(const QString& characterName, const QString& description)
{
    QString prompt = QStringLiteral("Das erste Bild ist eine Buchillustration, das zweite das Referenzbild der Figur „")
                     + characterName + QStringLiteral("\".");
    const QString trimmed = description.trimmed();
    if (!trimmed.isEmpty())
        prompt += QStringLiteral(" Beschreibung: ") + trimmed + QLatin1Char('.');
    prompt += QStringLiteral(
        " Zeichne die Figur im ersten Bild exakt konsistent zur Referenz: gleiche Haarfarbe und -form, Gesicht, "
        "Hautton, Kleidung samt Farben und alle markanten Merkmale. Behalte Pose, Bildausschnitt, Komposition, "
        "Hintergrund, die übrigen Figuren/Objekte und den Zeichenstil des ersten Bildes unverändert bei. Korrigiere "
        "ausschließlich das Aussehen der Figur.");
    return prompt;
}

QByteArray holeMaskPng(int width, int height, double x, double y, double radius)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage mask(width, height, QImage::Format_ARGB32);
    mask.fill(QColor(0, 0, 0, 255));
    const double r = std::clamp(radius, kMinHoleRadius, kMaxHoleRadius) * std::min(width, height);
    {
        QPainter painter(&mask);
        // Source mode writes the transparent brush as it is instead of blending it away.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0));
        painter.drawEllipse(QPointF(x * width, y * height), r, r);
    }
    return imagecodec::encodePng(mask);
}

namespace {

/// Shared by the workers of one schedule; lives until the last one ends.
struct ScheduleRun {
    QObject* context = nullptr;
    int count = 0;
    /// Workers take items below this index only.
    int limit = 0;
    int cursor = 0;
    int successes = 0;
    int activeWorkers = 0;
    std::exception_ptr fault;
    std::function<bool()> stopRequested;
    ScheduleJob job;
    std::function<void()> afterEach;
    QPromise<int> promise;
};

void finishSchedule(const std::shared_ptr<ScheduleRun>& run)
{
    if (run->fault)
        run->promise.setException(run->fault);
    else
        run->promise.addResult(run->successes);
    run->promise.finish();
}

void runWorker(const std::shared_ptr<ScheduleRun>& run, const std::function<void()>& whenIdle);

/// Starts `workers` workers over the items left from the cursor; `whenIdle`
/// runs once all of them have stopped.
void startWorkers(const std::shared_ptr<ScheduleRun>& run, int workers, int limit, std::function<void()> whenIdle)
{
    run->limit = limit;
    workers = std::min(workers, run->limit - run->cursor);
    if (workers <= 0) {
        whenIdle();
        return;
    }
    run->activeWorkers = workers;
    for (int i = 0; i < workers; ++i)
        runWorker(run, whenIdle);
}

void runWorker(const std::shared_ptr<ScheduleRun>& run, const std::function<void()>& whenIdle)
{
    const bool stop = run->fault || run->cursor >= run->limit || (run->stopRequested && run->stopRequested());
    if (stop) {
        if (--run->activeWorkers == 0)
            whenIdle();
        return;
    }
    const int index = run->cursor++;
    QFuture<bool> item;
    try {
        item = run->job(index);
    } catch (...) {
        item = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    item.then(run->context, [run, whenIdle](QFuture<bool> done) {
        try {
            done.waitForFinished(); // rethrows the item's fault
            if (done.resultCount() > 0 && done.result())
                ++run->successes;
        } catch (...) {
            if (!run->fault)
                run->fault = std::current_exception();
        }
        if (run->afterEach)
            run->afterEach();
        runWorker(run, whenIdle);
    });
}

} // namespace

QFuture<int> runSchedule(QObject* context, int count, bool firstAlone, std::function<bool()> stopRequested,
                         ScheduleJob job, std::function<void()> afterEach)
{
    auto run = std::make_shared<ScheduleRun>();
    run->context = context;
    run->count = std::max(0, count);
    run->stopRequested = std::move(stopRequested);
    run->job = std::move(job);
    run->afterEach = std::move(afterEach);
    run->promise.start();
    QFuture<int> result = run->promise.future();
    auto all = [run] { startWorkers(run, kBatchWorkers, run->count, [run] { finishSchedule(run); }); };
    if (firstAlone && run->count > 0)
        startWorkers(run, 1, 1, [run, all] {
            // The first item sets the style for the rest; the workers start only after it.
            if (run->fault)
                finishSchedule(run);
            else
                all();
        });
    else
        all();
    return result;
}

} // namespace sceneimagejobs
