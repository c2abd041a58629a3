/*
 * Checks a book's scene images, pages and cover against its trim size and gathers the findings in
 * a report with German texts. One shared run state passes from step to step: a worker reads the
 * facts of a single file, then a continuation on the run's thread turns them into items and starts
 * the next scene, so files are read one after another. After the last scene comes the cover, and
 * only then are the collected items assembled into checks and the promise finished. An exception
 * on the way ends the run through the future, without a report.
 */
#include "services/pod/print_preflight_service.h"

#include "models/book_setup.h"
#include "utils/worker_task.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMetaObject>
#include <QObject>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

// Counts checks, not their items: a resolution check listing five images that are too coarse adds
// one.
int PreflightReport::errorCount() const
{
    int count = 0;
    for (const PreflightCheck& c : checks)
        count += c.severity == PreflightSeverity::error ? 1 : 0;
    return count;
}

// A check that holds both errors and warnings carries the severity error, so it is counted by
// errorCount() and not here.
int PreflightReport::warningCount() const
{
    int count = 0;
    for (const PreflightCheck& c : checks)
        count += c.severity == PreflightSeverity::warning ? 1 : 0;
    return count;
}

// The worst severity among the checks wins; a report without checks is ok.
PreflightSeverity PreflightReport::overall() const
{
    if (errorCount() > 0)
        return PreflightSeverity::error;
    return warningCount() > 0 ? PreflightSeverity::warning : PreflightSeverity::ok;
}

std::optional<QSize> preflightImageSize(const QString& path)
{
    // The reader parses the header only; the pixels stay encoded.
    QImageReader reader(path);
    const QSize size = reader.size();
    // An unreadable header or a format that cannot tell its size yields an invalid QSize with
    // negative sides, which becomes "no size" here.
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

// A rough guess from the shares of coloured and mid-grey pixels in a thumbnail. An image that
// cannot be loaded answers false, so it raises no line art warning.
bool preflightLooksNotLineArt(const QString& path)
{
    try {
        QImage image(path);
        if (image.isNull() || image.width() <= 0)
            return false;
        // Shrinking to 64 pixels in width bounds the work whatever the image size, and the aspect
        // ratio stays. The conversion to ARGB32 is required by the cast to QRgb in the loop below.
        const QImage small =
            image.scaledToWidth(64, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
        const qint64 total = qint64(small.width()) * small.height();
        if (total <= 0)
            return false;
        qint64 coloured = 0;
        qint64 grey = 0;
        for (int y = 0; y < small.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
            for (int x = 0; x < small.width(); ++x) {
                const double r = qRed(line[x]) / 255.0;
                const double g = qGreen(line[x]) / 255.0;
                const double b = qBlue(line[x]) / 255.0;
                const double mx = std::max({r, g, b});
                const double mn = std::min({r, g, b});
                // HSV saturation; pure black has a maximum of 0 and would otherwise divide by
                // zero.
                const double s = mx == 0 ? 0 : (mx - mn) / mx;
                // A pixel of (255, 200, 200) has a saturation of 55/255 = 0.216 and counts as
                // coloured. The continue keeps a pixel from counting as grey too.
                if (s > 0.2) {
                    ++coloured;
                    continue;
                }
                const double luminance = 0.299 * r + 0.587 * g + 0.114 * b;
                // Near-black and near-white pixels are what line art consists of, so just the band
                // between counts: a grey of 128 has a luminance of 0.50 and falls into it.
                if (luminance > 0.25 && luminance < 0.82)
                    ++grey;
            }
        }
        // Either share is enough. In a 64×64 thumbnail with 4096 pixels that takes at least 492
        // coloured or 1844 grey ones.
        return double(coloured) / double(total) > 0.12 || double(grey) / double(total) > 0.45;
    } catch (...) {
        return false;
    }
}

namespace {

/// What the worker learnt about one file.
struct PreflightFileFacts {
    bool exists = false;
    // Empty when the file is missing or its size could not be read. An existing file without a
    // size still counts as an image, but its density is not judged.
    std::optional<QSize> size;
    bool notLineArt = false;
    // Carries an exception from the worker to the run's thread, where the scene or cover step
    // throws it again.
    std::exception_ptr failure;
};

// Runs on a worker thread and therefore works on its arguments alone, never on the run state.
// Exceptions are stored in the result, not thrown.
PreflightFileFacts preflightReadFile(const QString& path, bool lineArtTest)
{
    PreflightFileFacts facts;
    try {
        std::error_code ec;
        const std::filesystem::path native(QFile::encodeName(path).toStdString());
        facts.exists = std::filesystem::exists(native, ec);
        // A file that does not exist sets no error code. One that is set means the question could
        // not be answered, for example for lack of access rights, and that ends the whole run
        // instead of being reported as a missing image.
        if (ec)
            throw std::filesystem::filesystem_error("Bilddatei nicht prüfbar", native, ec);
        if (!facts.exists)
            return facts;
        facts.size = preflightImageSize(path);
        if (lineArtTest)
            facts.notLineArt = preflightLooksNotLineArt(path);
    } catch (...) {
        facts.failure = std::current_exception();
    }
    return facts;
}

/// 210 stays "210", 152.4 becomes "152,4".
QString preflightMm(double mm)
{
    // The bound of 1e15 keeps the conversion to qint64 within its range.
    if (mm == std::floor(mm) && std::abs(mm) < 1e15)
        return QString::number(qint64(mm));
    return QString::number(mm, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

/// One decimal always, from the exact value (6.35 reads "6,3").
QString preflightMargin(double mm)
{
    return QString::number(mm, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Pixels per inch along one axis: 2000 px across 254 mm are 2000 / 10 = 200 dpi.
double preflightAxisDensity(int pixels, double trimMm)
{
    // Written as a negation so that NaN is caught as well. Infinity is never below a limit, so an
    // axis without a trim size causes no finding by itself.
    if (!(trimMm > 0))
        return std::numeric_limits<double>::infinity();
    return pixels / (trimMm / 25.4);
}

// Takes width divided by height. The square band is symmetrical, from 1/1.08 = 0.926 up to 1.08;
// 210 × 297 mm gives 0.707 and is portrait.
QString preflightOrientation(double ratio)
{
    if (ratio > 1.08)
        return QStringLiteral("Querformat");
    if (ratio >= 1 / 1.08)
        return QStringLiteral("quadratisch");
    return QStringLiteral("Hochformat");
}

// Everything one run needs, held by a shared pointer that each pending callback captures, so it
// lives until the last step is done. It is touched on the run's thread only, which is why it needs
// no lock.
struct PreflightRunState {
    bool colouring = false;
    std::function<void(int, int)> onProgress;
    int pageCount = 0;
    Project project;
    PdfFileForName fileForName;
    QList<Scene> scenes;
    double trimHeightMm = 0;
    double trimWidthMm = 0;
    double bleedMm = 0;
    bool forPrint = true;

    QPromise<PreflightReport> promise;
    // The last reference to the state can go while a callback is still being run through this very
    // object. deleteLater puts the deletion off until control is back in the event loop.
    std::unique_ptr<QObject, void (*)(QObject*)> context{nullptr, [](QObject* o) { o->deleteLater(); }};

    // Scene images with a known size. The cover is not included, so the summary of the resolution
    // check speaks of scenes only.
    int measured = 0;
    QList<PreflightItem> resolution;
    QList<PreflightItem> missing;
    QList<PreflightItem> empty;
    QList<PreflightItem> lineArt;
    QList<PreflightItem> safeZone;
    // Set only when the cover stays under 300 dpi; coverFormat only when its aspect ratio differs
    // too much from the page.
    std::optional<PreflightItem> coverItem;
    std::optional<PreflightCheck> coverFormat;

    // Yields for instance "2000×1500 px → 200 dpi bei 254 × 190,5 mm". Both callers pass densities
    // below 300 only, so the infinity of preflightAxisDensity() never reaches lround.
    QString sizePart(QSize size, double density) const
    {
        return QStringLiteral("%1×%2 px → %3 dpi bei %4 × %5 mm")
            .arg(size.width())
            .arg(size.height())
            .arg(std::lround(density))
            .arg(preflightMm(trimWidthMm), preflightMm(trimHeightMm));
    }
    void progress(int done, int total) const
    {
        if (onProgress)
            onProgress(done, total);
    }
};

using PreflightStatePtr = std::shared_ptr<PreflightRunState>;

// The position counts from 1, so callers add one to the list index. A title of blanks is left out.
QString preflightLabel(const Scene& scene, int position)
{
    QString label = QStringLiteral("Szene %1").arg(position);
    const QString title = scene.title.trimmed();
    if (!title.isEmpty())
        label += QStringLiteral(" „") + title + QLatin1Char('"');
    return label;
}

// Sorts the facts of one scene into the item lists of the state; one scene can land in several of
// them. The checks themselves are built later in preflightAssemble().
void preflightSceneDone(PreflightRunState& s, int index, const PreflightFileFacts& facts)
{
    if (facts.failure)
        std::rethrow_exception(facts.failure);
    const Scene& scene = s.scenes.at(index);
    const QString label = preflightLabel(scene, index + 1);
    const auto layout = enumFromName<SceneLayout>(scene.layout);
    const auto pageType = enumFromName<ScenePageType>(scene.pageType);
    const auto pageMode = enumFromName<ScenePageMode>(scene.pageMode);
    const bool hasText = !scene.sceneText.trimmed().isEmpty();
    const bool hasImage = facts.exists;
    // Without bleed no page counts as full-bleed, whatever its layout or mode.
    const bool fullBleed =
        s.bleedMm > 0 && (layout == SceneLayout::imageOnly || pageMode != ScenePageMode::combined);

    if (hasImage && fullBleed)
        s.safeZone.append({PreflightSeverity::warning, label + QStringLiteral(": ganzseitiges Bild")});
    if (hasImage && facts.size) {
        ++s.measured;
        const double dx = preflightAxisDensity(facts.size->width(), s.trimWidthMm);
        const double dy = preflightAxisDensity(facts.size->height(), s.trimHeightMm);
        // An image that fills the page is limited by its weaker axis, one that is fitted in whole
        // by its stronger axis. With 3000×1500 px on 254 × 254 mm the axes have 300 and 150 dpi:
        // full-bleed counts as 150 and gets a warning, otherwise it is 300 and passes.
        const double density = fullBleed ? std::min(dx, dy) : std::max(dx, dy);
        if (density < 300) {
            QString text = label + QStringLiteral(": ") + s.sizePart(*facts.size, density);
            if (fullBleed)
                text += QStringLiteral(" (randabfallend)");
            // Exactly 150 dpi is still a warning; an error starts below that.
            s.resolution.append({density >= 150 ? PreflightSeverity::warning : PreflightSeverity::error, text});
        }
    }
    if (hasImage && s.colouring && facts.notLineArt)
        s.lineArt.append(
            {PreflightSeverity::warning, label + QStringLiteral(": wirkt nicht wie reine Strichzeichnung")});
    // These page types may do without an image, so its absence is no error for them.
    const bool matterPage = pageType == ScenePageType::imprint || pageType == ScenePageType::dedication
        || pageType == ScenePageType::authorBio || pageType == ScenePageType::publisherProgram;
    if (!hasImage && layout != SceneLayout::textOnly && !matterPage)
        s.missing.append({PreflightSeverity::error, label + QStringLiteral(": kein Bild hinterlegt")});
    // Independent of the check above: a normal page with neither text nor image appears in both
    // lists if its layout is neither text only nor image only.
    if (pageType == ScenePageType::normal && layout != SceneLayout::imageOnly && !hasText && !hasImage)
        s.empty.append({PreflightSeverity::warning, label + QStringLiteral(": weder Text noch Bild")});
}

void preflightCoverDone(PreflightRunState& s, const PreflightFileFacts& facts)
{
    if (facts.failure)
        std::rethrow_exception(facts.failure);
    // A book without a readable cover gets no finding here; both cover checks are then left out of
    // the report.
    if (!facts.exists || !facts.size)
        return;
    const QSize size = *facts.size;
    // The cover fills the page, so the weaker axis decides, as for full-bleed scenes.
    const double density = std::min(preflightAxisDensity(size.width(), s.trimWidthMm),
                                    preflightAxisDensity(size.height(), s.trimHeightMm));
    if (density < 300)
        s.coverItem = PreflightItem{density < 150 ? PreflightSeverity::error : PreflightSeverity::warning,
                                    QStringLiteral("Titelbild: ") + s.sizePart(size, density)};
    // Without a positive trim size there is no page ratio to compare with.
    if (!(s.trimWidthMm > 0) || !(s.trimHeightMm > 0))
        return;
    const double r = double(size.width()) / size.height();
    const double p = s.trimWidthMm / s.trimHeightMm;
    // How much wider the image is than the page, relative to it: above 1 the sides are cut, below
    // 1 top and bottom.
    const double q = r / p;
    if (!(q > 1.12 || q < 1 / 1.12))
        return;
    // The share lost when the image is scaled to cover the page. A square cover on 210 × 297 mm
    // has q = 1 / 0.707 = 1.414 and loses 1 - 1/1.414 = 29 % of its width.
    const QString crop = q > 1 ? QStringLiteral("links und rechts %1 %").arg(std::lround((1 - 1 / q) * 100))
                               : QStringLiteral("oben und unten %1 %").arg(std::lround((1 - q) * 100));
    PreflightCheck check;
    check.title = QStringLiteral("Titelbild-Format");
    check.severity = PreflightSeverity::warning;
    check.summary =
        QStringLiteral("Das Titelbild (%1, %2×%3 px) passt nicht zum Seitenformat %4 × %5 mm (%6): es wird %7 "
                       "beschnitten. Meist ist das falsche Druckformat gewählt – im Produktcode einen Trim im "
                       "Buchformat nehmen (z. B. 9 × 7 in für Querformat, 8,5 × 8,5 in für quadratisch, A5/A4 für "
                       "Hochformat).")
            .arg(preflightOrientation(r))
            .arg(size.width())
            .arg(size.height())
            .arg(preflightMm(s.trimWidthMm), preflightMm(s.trimHeightMm), preflightOrientation(p), crop);
    check.items.append({PreflightSeverity::warning, QStringLiteral("Bildseitenverhältnis %1 : 1, Seite %2 : 1")
                                                        .arg(QString::number(r, 'f', 2), QString::number(p, 'f', 2))});
    s.coverFormat = check;
}

// Builds the checks in the order in which they are to appear. Resolution, missing images and empty
// pages are always present, the others only if they apply to this run.
PreflightReport preflightAssemble(const PreflightRunState& s)
{
    using S = PreflightSeverity;
    PreflightReport report;
    auto count = [](const QList<PreflightItem>& items, S severity) {
        int n = 0;
        for (const PreflightItem& i : items)
            n += i.severity == severity ? 1 : 0;
        return n;
    };

    PreflightCheck res{QStringLiteral("Bildauflösung"), S::ok, {}, s.resolution};
    // Must come before the test for an empty list, which would otherwise claim that all 0 images
    // reach 300 dpi.
    if (s.measured == 0) {
        res.summary = QStringLiteral("Keine Szenenbilder zum Prüfen.");
    } else if (s.resolution.isEmpty()) {
        res.summary = QStringLiteral("Alle %1 Bilder erreichen mind. 300 dpi.").arg(s.measured);
    } else if (const int e = count(s.resolution, S::error); e > 0) {
        // The summary counts only the errors while the items keep everything: two images at 120
        // dpi and three at 200 read "2 Bild(er)" above five entries.
        res.severity = S::error;
        res.summary = QStringLiteral("%1 Bild(er) unter 150 dpi – für den Druck zu grob. Empfohlen: 300 dpi bei der "
                                     "gewählten Buchgröße.")
                          .arg(e);
    } else {
        // No error is left in this branch, so all items are warnings and the list size is the
        // right count.
        res.severity = S::warning;
        res.summary = QStringLiteral("%1 Bild(er) unter 300 dpi bei der Druckgröße – grenzwertig für den Druck "
                                     "(Details aufklappen).")
                          .arg(s.resolution.size());
    }
    report.checks.append(res);

    PreflightCheck missing{QStringLiteral("Fehlende Bilder"), S::ok,
                           QStringLiteral("Jede Bildseite hat eine Illustration."), s.missing};
    if (!s.missing.isEmpty()) {
        missing.severity = S::error;
        missing.summary = QStringLiteral("%1 Seite(n) mit Bild-Layout, aber ohne Bild.").arg(s.missing.size());
    }
    report.checks.append(missing);

    PreflightCheck empty{QStringLiteral("Leere Seiten"), S::ok, QStringLiteral("Keine unbeabsichtigt leeren Seiten."),
                         s.empty};
    if (!s.empty.isEmpty()) {
        empty.severity = S::warning;
        empty.summary = QStringLiteral("%1 normale Seite(n) ohne Text und Bild.").arg(s.empty.size());
    }
    report.checks.append(empty);

    if (s.colouring) {
        PreflightCheck art{QStringLiteral("Ausmalseiten"), S::ok,
                           QStringLiteral("Alle Seiten wirken wie saubere Schwarz-Weiß-Strichzeichnungen."), s.lineArt};
        if (!s.lineArt.isEmpty()) {
            art.severity = S::warning;
            art.summary = QStringLiteral("%1 Seite(n) wirken nicht wie reine Strichzeichnung (Farbe oder Graustufen). "
                                         "Zum Ausmalen ggf. neu erzeugen.")
                              .arg(s.lineArt.size());
        }
        report.checks.append(art);
    }

    if (s.coverItem) {
        PreflightCheck cover{QStringLiteral("Titelbild-Auflösung"), s.coverItem->severity, {}, {*s.coverItem}};
        if (cover.severity == S::error)
            cover.summary = QStringLiteral("Das Titelbild ist für den Druck zu niedrig aufgelöst.");
        else if (!s.coverFormat)
            cover.summary = QStringLiteral("Das Titelbild liegt bei dieser Druckgröße unter 300 dpi.");
        else
            cover.summary = QStringLiteral("Das Titelbild liegt bei dieser Druckgröße unter 300 dpi, weil es auf das "
                                           "Seitenformat beschnitten und dabei vergrößert wird (siehe "
                                           "„Titelbild-Format“).");
        report.checks.append(cover);
    }
    if (s.coverFormat)
        report.checks.append(*s.coverFormat);

    if (s.forPrint) {
        PreflightCheck pages{QStringLiteral("Seitenanzahl"), S::ok, {}, {}};
        // An unknown page count stays at ok; it is mentioned but does not worsen the overall
        // result.
        if (s.pageCount < 1)
            pages.summary = QStringLiteral("Seitenanzahl nicht ermittelbar.");
        else if (s.pageCount % 2 != 0) {
            pages.severity = S::warning;
            pages.summary = QStringLiteral("%1 Seiten (ungerade). Buchbindung braucht eine gerade Seitenzahl – ggf. "
                                           "eine Leerseite ergänzen.")
                                .arg(s.pageCount);
        } else {
            pages.summary = QStringLiteral("%1 Seiten (gerade) – passt für die Bindung.").arg(s.pageCount);
        }
        report.checks.append(pages);
    }

    if (s.forPrint && s.bleedMm > 0) {
        // Goes by the name alone, whether or not the file exists, unlike the scenes, which enter
        // safeZone only with an existing image.
        const bool namedCover = !s.project.coverImageFile.value_or(QString()).trimmed().isEmpty();
        PreflightCheck zone{QStringLiteral("Sicherheitszone"), S::ok, {}, {}};
        if (!s.safeZone.isEmpty() || namedCover) {
            zone.severity = S::warning;
            if (namedCover)
                zone.items.append({S::warning, QStringLiteral("Titelbild (Cover)")});
            zone.items.append(s.safeZone);
            // The number is that of the items, cover included: four scenes and a named cover make
            // 5. The margin adds the bleed to the 6.35 mm, so a bleed of 3.175 mm reads "9,5".
            zone.summary = QStringLiteral("%1 randabfallende Seite(n): Die äußeren %2 mm jedes Bildes werden "
                                          "beschnitten bzw. liegen in der Sicherheitszone – dort dürfen keine "
                                          "Gesichter, Texte oder wichtigen Details sitzen. Bitte in der "
                                          "Innenteil-Vorschau mit eingeblendeter Sicherheitszone prüfen.")
                               .arg(zone.items.size())
                               .arg(preflightMargin(s.bleedMm + 6.35));
        } else {
            zone.summary = QStringLiteral("Keine randabfallenden Seiten – Texte liegen innerhalb der Sicherheitszone "
                                          "(%1 mm).")
                               .arg(preflightMargin(6.35));
        }
        report.checks.append(zone);
    }
    return report;
}

// To be called from inside a catch block only, since it takes the exception being handled at that
// moment. Callers start no further step afterwards, so the promise is finished once.
void preflightFail(PreflightRunState& s)
{
    s.promise.setException(std::current_exception());
    s.promise.finish();
}

void preflightStep(const PreflightStatePtr& s, int index);

/// Resolves the name here, reads the file on a worker and hands the facts
/// back to `done` on the run's thread.
void preflightRead(const PreflightStatePtr& s, const std::optional<QString>& name, bool lineArt,
                   std::function<void(const PreflightFileFacts&)> done)
{
    std::optional<QString> path;
    // A blank name or an absent resolver is treated like a scene without an image, not as a
    // failure.
    if (!name.value_or(QString()).trimmed().isEmpty() && s->fileForName)
        path = s->fileForName(name);
    if (!path) {
        // Posted to the event loop rather than called directly. A direct call would start the next
        // step from within this one, and the stack would grow with every scene that has no image.
        QMetaObject::invokeMethod(
            s->context.get(), [s, done] { done(PreflightFileFacts{}); }, Qt::QueuedConnection);
        return;
    }
    // The worker gets copies of the path and the flag. Naming the context object brings the
    // continuation back to the thread that object lives in.
    runWorkerTask([p = *path, lineArt] { return preflightReadFile(p, lineArt); })
        .then(s->context.get(), [s, done](const PreflightFileFacts& facts) { done(facts); });
}

// Handles the scene at `index`, or the cover once all scenes are through. Each callback starts the
// following step, which keeps items in scene order and progress rising.
void preflightStep(const PreflightStatePtr& s, int index)
{
    const int n = int(s->scenes.size());
    try {
        if (index < n) {
            // The callback needs a try of its own, because it runs after the outer one has been
            // left.
            preflightRead(s, s->scenes.at(index).imageFile, s->colouring, [s, index, n](const PreflightFileFacts& f) {
                try {
                    preflightSceneDone(*s, index, f);
                    // The cover counts as one more unit: ten scenes report 1 of 11 up to 10 of 11,
                    // and the cover 11 of 11.
                    s->progress(index + 1, n + 1);
                    preflightStep(s, index + 1);
                } catch (...) {
                    preflightFail(*s);
                }
            });
            return;
        }
        // The cover may be coloured even in a colouring book, so the line art test is off.
        preflightRead(s, s->project.coverImageFile, false, [s, n](const PreflightFileFacts& f) {
            try {
                preflightCoverDone(*s, f);
                s->progress(n + 1, n + 1);
                // The result has to be added before finish(); a finished promise takes no more
                // results.
                s->promise.addResult(preflightAssemble(*s));
                s->promise.finish();
            } catch (...) {
                preflightFail(*s);
            }
        });
    } catch (...) {
        preflightFail(*s);
    }
}

} // namespace

// Needs a running event loop in the calling thread, as every step is delivered there. Project and
// scenes are kept in the state, so the caller's own may change during the run.
QFuture<PreflightReport> PrintPreflightService::run(bool isColouringBook, std::function<void(int, int)> onProgress,
                                                    int pageCount, const Project& project,
                                                    PdfFileForName fileForName, QList<Scene> scenes,
                                                    double trimHeightMm, double trimWidthMm, double bleedMm,
                                                    bool forPrint)
{
    auto s = std::make_shared<PreflightRunState>();
    s->colouring = isColouringBook;
    s->onProgress = std::move(onProgress);
    s->pageCount = pageCount;
    s->project = project;
    s->fileForName = std::move(fileForName);
    s->scenes = std::move(scenes);
    s->trimHeightMm = trimHeightMm;
    s->trimWidthMm = trimWidthMm;
    s->bleedMm = bleedMm;
    s->forPrint = forPrint;
    // Created in the calling thread, which thereby becomes the run's thread for the steps and for
    // onProgress.
    s->context.reset(new QObject);
    s->promise.start();
    QFuture<PreflightReport> future = s->promise.future();
    // Reads nothing by itself but may already fail, for instance if the name resolver throws. The
    // future returned is then finished with that exception.
    preflightStep(s, 0);
    return future;
}
