/*
 * Turns a book, its cover or a document into PDF bytes, rasters them into pages and shows those
 * with settings, checks, saving and printing. A setting either goes straight to rebuild() or first
 * into the book through updateThenRebuild(); startBuild() then makes the bytes, rasters them and
 * ends in finishBuild(), which frees the single build slot for a waiting request. m_latestGen
 * numbers the requests, and a result is kept just when its number is still the newest. Widgets
 * hold no state of their own to rely on: setters change members, then refresh() copies them to the
 * view. Continuations run on qApp and test the screen's QPointer before they touch this, because
 * the state object dies with the screen. shutdown() ends all of it and is final.
 */
#include "screens/pdf_preview/pdf_preview_screen.h"

#include "l10n/app_localizations.h"
#include "models/imprint_info.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "providers/layout_visibility_provider.h"
#include "screens/pdf_preview/cover_pdf_preview.h"
#include "screens/pdf_preview/page_raster.h"
#include "screens/pdf_preview/pdf_preview_private.h"
#include "screens/pdf_preview/preview_checks.h"
#include "screens/pdf_preview/preview_settings.h"
#include "screens/pdf_preview/print_margin_guide.h"
#include "screens/pdf_preview/print_preflight.h"
#include "services/pdf/pdf_export_service.h"
#include "services/printing/print_sink.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/pdf_flatten.h"
#include "utils/async.h"
#include "utils/timer_source.h"
#include "utils/worker_task.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/file_dialogs.h"
#include "widgets/mascot_animation.h"
#include "widgets/modal_screen.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Sorts an exception by rethrowing it, the one way to look inside an exception_ptr. The pointer
// must not be null, since rethrowing a null one is undefined; the callers here pass
// std::current_exception() from within a catch block.
QString previewErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception&) {
        // current_exception() hands on the original object, so errorSnackText() can still tell its
        // real type; a copy made from the std::exception reference would lose it.
        return errorSnackText(std::current_exception());
    } catch (...) {
        return uiTexts(nullptr).pdfPreviewUnknownError();
    }
}

/// A label as a button shows it: "&" stays a character, not a shortcut mark.
QString previewButtonText(QString label)
{
    // "Cover & back" becomes "Cover && back", which Qt draws as "Cover & back". The label came in
    // by value, so the caller's text stays as it was and can still serve as a tooltip.
    return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

/// An on/off chip: a check-circle when on, an empty radio when off.
QToolButton* previewToggleChip(QWidget* parent, const QString& label, bool on, const QString& tooltip = {})
{
    // The chip is not checkable: its look is fixed when it is made, and a click changes nothing on
    // it. The new state appears when rebuildChips() replaces the row.
    auto* chip = new QToolButton(parent);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QColor color = parent->palette().color(QPalette::ButtonText);
    if (materialicons::available())
        chip->setIcon(materialicons::icon(on ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                                          color, 18));
    // Without the icon font the state has to be readable from the text, so a filled or an empty
    // circle is put before the label.
    chip->setText(previewButtonText(materialicons::available() ? label
                                                               : (on ? QStringLiteral("◉ ") : QStringLiteral("○ ")) + label));
    chip->setToolTip(tooltip.isEmpty() ? label : tooltip);
    chip->setProperty("chipOn", on);
    chip->setObjectName(label);
    return chip;
}

// The name serves as object name and as key for lookups and does not depend on the language, while
// the label is translated. The tooltip takes the label as it is, the button text with its "&"
// doubled.
QToolButton* previewActionButton(QWidget* parent, const QString& name, const QString& label, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(previewButtonText(label));
    b->setToolTip(label);
    b->setCheckable(checkable);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

// Answers within the call, unlike pickPrinter(). save() reads nullopt and an empty path alike as
// "nothing chosen".
std::optional<QString> PdfPreviewDesktop::saveFile(QWidget* parent, const QString& title, const QString& suggested,
                                                   const QString& filter)
{
    return FileDialogs::standard().saveFile(parent, title, suggested, filter);
}

// The returned text is the failure: nullopt means the file was written, which is how save()
// decides between its two messages.
std::optional<QString> PdfPreviewDesktop::writeFile(const QString& path, const QByteArray& bytes)
{
    return writeFileSafely(path, bytes);
}

// Returns before the user has answered. The lambda reads the choice from the dialog once it has
// finished; a cancelled dialog, or one without a printer, gives nullopt.
QFuture<std::optional<PrinterChoice>> PdfPreviewDesktop::pickPrinter(QWidget* parent)
{
    auto* dialog = new QPrintDialog(parent);
    return dialogFinished<std::optional<PrinterChoice>>(dialog, [](QPrintDialog& d) -> std::optional<PrinterChoice> {
        const QPrinter* printer = d.printer();
        if (d.result() != QDialog::Accepted || !printer)
            return std::nullopt;
        // A copy count of 0 or less is raised to 1, so a confirmed dialog asks for at least one
        // copy.
        return PrinterChoice{printer->printerName(), std::max(1, printer->copyCount())};
    });
}

// The bytes are captured by value, so the task does not depend on the caller's reference outliving
// this call.
QFuture<QByteArray> PdfPreviewDesktop::flatten(const QByteArray& pdf)
{
    return runWorkerTask([pdf] { return flattenPdfTransparency(pdf); });
}

// Yields true for yes. The question is worded by the caller; dontAskAgainKey and prefs go to
// confirmLater() together, so a caller that reuses a key shares the remembered answer.
QFuture<bool> PdfPreviewDesktop::confirm(QWidget* parent, LayoutPrefs* prefs, const QString& title,
                                         const QString& message, const QString& confirm,
                                         const QString& dontAskAgainKey)
{
    ConfirmOptions options;
    options.confirmLabel = confirm;
    options.destructive = false;
    options.dontAskAgainKey = dontAskAgainKey;
    return confirmLater(parent, prefs, message, title, options);
}

// Fills in the two parts that saving and printing need. An interior preview also needs pdf from
// the caller, because makeInteriorBytes() fails without it; timers and raster may stay empty,
// since the code falls back to the system timers and rasterPdfPages().
PdfPreviewDeps PdfPreviewDeps::standard()
{
    PdfPreviewDeps deps;
    deps.desktop = std::make_shared<PdfPreviewDesktop>();
    deps.printSink = std::make_shared<CupsPrintSink>();
    return deps;
}

// --- State ------------------------------------------------------------------

PdfPreviewScreenPrivate::PdfPreviewScreenPrivate(PdfPreviewScreen* screen, PdfPreviewParams params,
                                                 PdfPreviewDeps deps)
    : QObject(screen), q(screen), m_guard(screen), m_params(std::move(params)), m_deps(std::move(deps))
{
}

PdfPreviewScreenPrivate::~PdfPreviewScreenPrivate()
{
    // Does nothing if the screen was shut down before, which its close event and its destructor
    // both do.
    shutdown();
}

// A supplied timer source replaces the system one for the debounce, the clock and the progress
// times together, so these agree on what "now" is.
TimerSource& PdfPreviewScreenPrivate::timers() const
{
    return m_deps.timers ? *m_deps.timers : TimerSource::system();
}

// Copies what bookScenes() returns and leaves nothing out. Each call makes a new list, and
// phaseUnits() makes one with every progress text.
QList<Scene> PdfPreviewScreenPrivate::visibleScenes() const
{
    const std::vector<Scene> scenes = book().bookScenes();
    return QList<Scene>(scenes.begin(), scenes.end());
}

// Without prefs the value is simply not stored: the setting still works but lasts only as long as
// this screen.
void PdfPreviewScreenPrivate::storePref(const QString& key, double value)
{
    if (m_deps.prefs)
        m_deps.prefs->setFraction(key, value);
}

// Loads the state first, then builds the widgets, then asks for the first build. The widgets must
// exist before rebuild(), because refresh() returns at once while m_body is null and the waiting
// view would not be filled.
void PdfPreviewScreenPrivate::start()
{
    LayoutPrefs* prefs = m_deps.prefs;
    const auto pref = [prefs](const QString& key, double fallback) {
        return prefs ? prefs->fraction(key, fallback) : fallback;
    };
    m_paging.load();
    const QString prefix = m_params.prefsPrefix;
    // A layout handed in by the caller wins over the stored positions, and nothing of it is
    // written to prefs here.
    if (const std::optional<PreviewLayout>& l = m_params.initialLayout) {
        // The include flag decides first: with includeCover false the position is off, whatever
        // coverAtEnd says. The back cover works the same way but falls to the end where the front
        // cover falls to the start. currentLayout() is the reverse of these two lines.
        m_coverPos = !l->includeCover ? CoverPos::off : l->coverAtEnd ? CoverPos::end : CoverPos::start;
        m_backPos = !l->includeBackCover ? CoverPos::off : l->backCoverAtStart ? CoverPos::start : CoverPos::end;
    } else {
        const auto readPos = [&](const QString& key, double fallback) {
            // Prefs hold fractions, so the number is rounded and then forced into 0 to 2 before
            // the cast: 1.4 gives 1 and a stray 7 gives 2. The cast alone would accept any number.
            return CoverPos(std::clamp<long>(std::lround(pref(prefix + key, fallback)), 0, 2));
        };
        m_coverPos = readPos(QStringLiteral(".coverPos"), 1);
        m_backPos = readPos(QStringLiteral(".backCoverPos"), 2);
    }
    const Project& p = book().project();
    // From here on the screen works with its own copies of these book values. The setters change
    // the copy first and then send the update, so the chips can follow a click without waiting for
    // the book.
    m_pageNumbers = p.showPageNumbers;
    m_coverBleed = p.bleedMarginActive;
    m_coverBleedMm = p.coverBleedMarginMm;
    // An unset size stays unset instead of becoming 0: the page size chip shows numbers only when
    // both sides are present.
    m_coverW = p.coverPageWidthMm ? std::optional<int>(int(*p.coverPageWidthMm)) : std::nullopt;
    m_coverH = p.coverPageHeightMm ? std::optional<int>(int(*p.coverPageHeightMm)) : std::nullopt;
    m_bleedMm = p.bleedMarginMm;
    if (m_params.mode() == PreviewMode::cover)
        m_coverSel = coverpreview::startingCoverSel(pref(prefix + QStringLiteral(".coverSel"), 2),
                                                    m_params.hasBackCover, m_params.allowWrapCover);
    buildUi();
    // Not marked busy: there are no pages yet, so the waiting page shows the progress and the
    // strip above the body is not needed.
    rebuild(false);
}

// May be called more than once; the close event, the screen's destructor and this object's
// destructor all do. After it rebuild() and refresh() return at once and running continuations
// drop their results.
void PdfPreviewScreenPrivate::shutdown()
{
    if (m_closed)
        return;
    m_closed = true;
    // A bleed width changed moments ago may still be waiting for its debounce. It is written now,
    // or closing the screen quickly would lose it. Both widths are sent whatever the mode is; the
    // untouched one still has the value read from the book.
    if (m_debounce && m_debounce->isActive()) {
        m_debounce->cancel();
        BookDetailsUpdate update;
        update.bleedMarginMm = m_bleedMm;
        update.coverBleedMarginMm = m_coverBleedMm;
        // Nobody waits for this update, and no rebuild follows, since the screen is closing.
        if (m_params.provider)
            book().details().updateBookDetails(update);
    }
    m_debounce.reset();
    stopClock();
}

// Splits each position into "is it there" and "is it on the unusual side". Front cover at the end
// with no back cover gives includeCover and coverAtEnd true, includeBackCover and backCoverAtStart
// false.
PreviewLayout PdfPreviewScreenPrivate::currentLayout() const
{
    PreviewLayout l;
    l.includeCover = m_coverPos != CoverPos::off;
    l.coverAtEnd = m_coverPos == CoverPos::end;
    l.includeBackCover = m_backPos != CoverPos::off;
    l.backCoverAtStart = m_backPos == CoverPos::start;
    l.showPageNumbers = m_pageNumbers;
    return l;
}

// Width first, then height, without bleed. A format named by the caller replaces the book's, but
// the custom width and height still come from the book.
std::pair<double, double> PdfPreviewScreenPrivate::trimSizeMm() const
{
    const Project& p = book().project();
    const PdfFormat format = enumFromName<PdfFormat>(m_params.pageFormatName ? *m_params.pageFormatName : p.pageFormat);
    const PageSizeMm size = sizeMm(format, p.customWidthMm, p.customHeightMm);
    return {size.width, size.height};
}

// Counts the work a build has, for the progress text: scenes, scenes with a non-empty image name,
// and whether the resolution check takes part, which it does for the print version alone.
PreviewPhaseUnits PdfPreviewScreenPrivate::phaseUnits() const
{
    PreviewPhaseUnits u;
    for (const Scene& s : visibleScenes()) {
        ++u.visibleScenes;
        if (s.imageFile && !s.imageFile->isEmpty())
            ++u.scenesWithImage;
    }
    u.checkRuns = m_printVersion;
    return u;
}

// Depends on the current time as well as on the reports, which is why startClock() has it drawn
// again every second.
QString PdfPreviewScreenPrivate::progressText() const
{
    return m_progress.text(uiTexts(q), phaseUnits(), timers().now());
}

// --- Builds -----------------------------------------------------------------

void PdfPreviewScreenPrivate::rebuild(bool busy)
{
    if (m_closed)
        return;
    // The new number makes each older build out of date at once. With build 5 running, two further
    // requests become 6 and 7; 7 replaces 6 in m_pendingGen, so 6 is never made.
    const int generation = ++m_latestGen;
    // Until this build ends, refresh() shows neither an old error nor "no pages"; pages that are
    // already there stay visible.
    m_latestDone = false;
    // Sets the mark but does not clear it: a call with false during a busy build leaves the chips
    // disabled until finishBuild().
    if (busy)
        m_busy = true;
    // The newest build's pages, for the print check that waits for them.
    if (m_pagesPromise) {
        // A superseded request is answered with the pages held so far, or with an empty list.
        // Otherwise a print check chained to it would not get an answer from the build it waited
        // for.
        m_pagesPromise->addResult(m_pages.value_or(QList<PreviewPage>()));
        m_pagesPromise->finish();
    }
    // A fresh pair for this request. runPreflight() chains to m_pagesFuture, so it gets the newest
    // request at the moment of the click.
    m_pagesPromise = std::make_shared<QPromise<QList<PreviewPage>>>();
    m_pagesPromise->start();
    m_pagesFuture = m_pagesPromise->future();
    if (m_running) {
        // The service runs one build at a time: a build that has not started
        // yet is dropped in favour of this newer one.
        m_pendingGen = generation;
        // The count of expected pages may have changed with the new settings, so the progress
        // starts over although the older build still holds the slot.
        startClock();
        refresh();
        return;
    }
    // The slot is free, so the request skips m_pendingGen.
    startBuild(generation);
}

// For settings that live in the book. The rebuild follows the update in both outcomes, so the
// pages match what is stored even when the update failed.
void PdfPreviewScreenPrivate::updateThenRebuild(const BookDetailsUpdate& update, bool busy)
{
    if (busy)
        m_busy = true;
    // Draws the disabled chips and the changed values now, before the book has answered.
    refresh();
    QPointer<PdfPreviewScreen> guard = m_guard;
    // The build must read the changed book, so it waits for the update.
    book().details().updateBookDetails(update).then(qApp, [this, guard, busy](QFuture<void> done) {
        try {
            // On a QFuture<void> this also rethrows a stored exception, which is why it sits in
            // the try block even though the future is already finished.
            done.waitForFinished();
        } catch (...) {
            // A refused or failed update: the preview rebuilds with what is stored.
        }
        // Tested before any member is used: with the screen gone, this is gone too.
        if (guard)
            rebuild(busy);
    });
}

// Sets the page count the progress is measured against. A count from the caller wins, the interior
// is counted from the book, and a cover or document without a given count stays at 0.
void PdfPreviewScreenPrivate::startClock()
{
    int expected = 0;
    if (m_params.expectedPageCount) {
        expected = *m_params.expectedPageCount;
    } else if (m_params.mode() == PreviewMode::interior) {
        InteriorCountOptions count;
        // Only whether a cover is included changes the number of pages; its place does not, so the
        // positions are not passed.
        count.includeCover = m_coverPos != CoverPos::off;
        count.includeBackCover = m_backPos != CoverPos::off;
        expected = PdfExportService::interiorPageCount(book().project(), visibleScenes(), count);
    }
    m_progress.start(timers().now(), expected);
    QPointer<PdfPreviewScreen> guard = m_guard;
    // Repeats each second. Reports may be far apart, and without this tick a text that depends on
    // elapsed time would stand still between them.
    m_clock = timers().start(std::chrono::milliseconds(1000), true, [this, guard] {
        if (guard)
            refreshProgress();
    });
}

// Works without a running clock too, so shutdown() can call it at any time.
void PdfPreviewScreenPrivate::stopClock()
{
    m_progress.stop();
    if (m_clock)
        m_clock->cancel();
    m_clock.reset();
}

// Takes the build slot. Callers must be sure that no build is running: rebuild() tests m_running,
// and finishBuild() clears it first. From here each path that finds the screen alive and open has
// to reach finishBuild(), or m_running stays true and later requests wait for ever.
void PdfPreviewScreenPrivate::startBuild(int generation)
{
    m_running = true;
    // This build is the waiting one, or newer than it; left set, finishBuild() would start the
    // same request again.
    m_pendingGen.reset();
    startClock();
    refresh();
    QPointer<PdfPreviewScreen> guard = m_guard;
    // One turn of the event loop first, so the progress view is drawn
    // before the work starts.
    QTimer::singleShot(0, qApp, [this, guard, generation] {
        // The order matters: m_closed belongs to this object and may be read only after guard has
        // shown that it still exists.
        if (!guard || m_closed)
            return;
        // A newer request came in during that one turn. Nothing has been made yet, so the slot is
        // handed on before any costly work.
        if (generation != m_latestGen) {
            finishBuild(generation);
            return;
        }
        ++m_buildsStarted;
        QFuture<QByteArray> made;
        try {
            // A builder can throw before it returns a future. The catch below turns that into a
            // failed future, so both kinds of failure meet in the same handler.
            made = makeBytes(generation);
        } catch (...) {
            made = QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
        }
        made.then(qApp, [this, guard, generation](QFuture<QByteArray> bytesFuture) {
            if (!guard || m_closed)
                return;
            QByteArray bytes;
            try {
                // result() rethrows what the build failed with.
                bytes = bytesFuture.result();
            } catch (...) {
                // A failure counts just for the newest build; the error of a superseded one would
                // describe settings that no longer apply. The old pages go, since they do not
                // match the settings either.
                if (generation == m_latestGen) {
                    m_error = previewErrorText(std::current_exception());
                    m_pages.reset();
                    m_latestDone = true;
                }
                finishBuild(generation);
                return;
            }
            // Stale bytes are dropped before they reach m_bytes, so an export cannot pick them up,
            // and the raster step is saved.
            if (generation != m_latestGen) {
                finishBuild(generation);
                return;
            }
            m_bytes = bytes;
            // The bytes are kept together with the number of the build that made them, so their
            // age can be compared with m_latestGen.
            m_bytesGen = generation;
            // Runs to its end here, before the raster step; the refresh() after it can then
            // already show the banner while the pages are still being drawn.
            m_checks.checkResolution(generation);
            refresh();
            const PdfRasterer raster = m_deps.raster ? m_deps.raster : PdfRasterer(rasterPdfPages);
            QFuture<QList<PreviewPage>> rastered;
            try {
                // The callback has the same tests as the continuations, because the raster step
                // may still report after the screen has closed or a newer request has arrived.
                rastered = raster(bytes, 120, [this, guard, generation](int done) {
                    if (!guard || m_closed || generation != m_latestGen)
                        return;
                    onBuildProgress(generation, PdfBuildProgress{PdfBuildPhase::raster, done,
                                                                 m_progress.expectedPages()});
                    // Set after the report, and then drawn again: refreshProgress() reads
                    // rastered() to decide whether the busy strip shows the full text.
                    m_progress.setRastered(done);
                    refreshProgress();
                });
            } catch (...) {
                rastered = QtFuture::makeExceptionalFuture<QList<PreviewPage>>(std::current_exception());
            }
            rastered.then(qApp, [this, guard, generation](QFuture<QList<PreviewPage>> pagesFuture) {
                if (!guard || m_closed)
                    return;
                // Stale pages are ignored, but the slot is still released below, outside this
                // condition.
                if (generation == m_latestGen) {
                    try {
                        m_pages = pagesFuture.result();
                        // Cleared here on success and not in rebuild(); until then m_latestDone
                        // keeps the older error from being shown.
                        m_error.reset();
                    } catch (...) {
                        m_error = previewErrorText(std::current_exception());
                        m_pages.reset();
                    }
                    m_latestDone = true;
                    // This is where the viewer gets new pages. A failed build leaves its old ones
                    // in place, but refresh() then shows the error page instead.
                    if (m_viewer && m_pages)
                        m_viewer->setPages(*m_pages);
                }
                finishBuild(generation);
            });
        });
    });
}

// Ends a build in every outcome, whether good, failed or superseded. Clearing m_running has to
// come first, because startBuild() below takes the slot again.
void PdfPreviewScreenPrivate::finishBuild(int generation)
{
    m_running = false;
    // A superseded build leaves clock, busy mark and promise alone: they already belong to the
    // newer request.
    if (generation == m_latestGen) {
        stopClock();
        m_busy = false;
        if (m_pagesPromise) {
            // A waiting print check gets either the pages or the error text as an exception; it
            // turns the latter into a page count of 0.
            if (m_pages && !m_error)
                m_pagesPromise->addResult(*m_pages);
            else
                m_pagesPromise->setException(
                    std::make_exception_ptr(std::runtime_error(m_error.value_or(QString()).toStdString())));
            m_pagesPromise->finish();
            // Dropped after it is finished, so that the next rebuild() does not answer the same
            // promise a second time.
            m_pagesPromise.reset();
        }
    }
    // m_pendingGen holds the newest number whenever it is set, so one start is enough however many
    // requests came in. startBuild() refreshes by itself, hence the early return.
    if (m_pendingGen && !m_closed) {
        startBuild(*m_pendingGen);
        return;
    }
    refresh();
}

// Chooses the builder for the mode. It may throw or return a failed future; startBuild() handles
// both.
QFuture<QByteArray> PdfPreviewScreenPrivate::makeBytes(int generation)
{
    switch (m_params.mode()) {
    case PreviewMode::cover: {
        CoverBuildArgs args;
        // The selection becomes three flags: cover gives the front alone, back gives the back
        // alone, both gives the two, and wrap gives the two plus the wrap flag.
        args.wrap = m_coverSel == CoverSel::wrap;
        args.includeCover = m_coverSel != CoverSel::back;
        args.includeBack = m_coverSel != CoverSel::cover;
        // These come from the screen's own members and not from the book, so a bleed switched on
        // for the cover preview counts without being stored.
        args.bleed = m_coverBleed;
        args.mm = m_coverBleedMm;
        args.pageWidthMm = m_coverW;
        args.pageHeightMm = m_coverH;
        return m_params.coverBuilder(args);
    }
    case PreviewMode::document:
        return m_params.documentBuilder(currentLayout());
    case PreviewMode::interior:
        return makeInteriorBytes(generation);
    }
    // A mode without a case above yields empty bytes, so the function returns a finished future on
    // each path.
    return QtFuture::makeReadyFuture(QByteArray());
}

// Loads author details, author bio and publisher catalogue one after the other, then starts the
// PDF build. A single promise stands for the whole chain; each step that gives up goes through
// fail(), and the last continuation closes it otherwise.
QFuture<QByteArray> PdfPreviewScreenPrivate::makeInteriorBytes(int generation)
{
    if (!m_deps.pdf)
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(std::runtime_error(uiTexts(nullptr).pdfPreviewPrintUnavailable().toStdString())));
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    QPointer<PdfPreviewScreen> guard = m_guard;
    // Held weakly so that a slow load does not keep a closed book alive. Each step locks it again,
    // because the book may have gone while the step before was running.
    std::weak_ptr<BookEditorProvider> weak = book().weak_from_this();
    // Finishing is part of failing: with the exception set but the promise unfinished, the
    // continuation in startBuild() would not run.
    const auto fail = [promise](std::exception_ptr e) {
        promise->setException(e);
        promise->finish();
    };
    // Shared holders carry the first two results to the innermost step; local variables would be
    // gone by then, since this function returns before the first load is done.
    auto details = std::make_shared<QStringList>();
    auto bio = std::make_shared<QString>();
    book().details().authorDetailSummary().then(qApp, [=, this](QFuture<QStringList> f) {
        try {
            *details = f.result();
        } catch (...) {
            return fail(std::current_exception());
        }
        const std::shared_ptr<BookEditorProvider> b = weak.lock();
        // The book and the screen can end independently of each other, so both are tested: b for
        // the data, guard for this.
        if (!b || !guard)
            return fail(std::make_exception_ptr(std::runtime_error(uiTexts(nullptr).pdfPreviewBookClosed().toStdString())));
        b->details().authorBioForExport().then(qApp, [=, this](QFuture<QString> fb) {
            try {
                *bio = fb.result();
            } catch (...) {
                return fail(std::current_exception());
            }
            const std::shared_ptr<BookEditorProvider> b2 = weak.lock();
            if (!b2 || !guard)
                return fail(std::make_exception_ptr(std::runtime_error(uiTexts(nullptr).pdfPreviewBookClosed().toStdString())));
            // The catalogue is loaded only when the publisher page is shown. The ready empty list
            // keeps the rest of the chain the same in both cases.
            QFuture<QList<PublisherEntry>> catalogue =
                b2->project().showPublisherPage ? b2->details().publisherCatalogue()
                                                : QtFuture::makeReadyFuture(QList<PublisherEntry>());
            catalogue.then(qApp, [=, this](QFuture<QList<PublisherEntry>> fc) {
                QList<PublisherEntry> entries;
                try {
                    entries = fc.result();
                } catch (...) {
                    return fail(std::current_exception());
                }
                const std::shared_ptr<BookEditorProvider> b3 = weak.lock();
                // guard stands before m_deps.pdf because m_deps is a member of this object.
                if (!b3 || !guard || !m_deps.pdf)
                    return fail(std::make_exception_ptr(std::runtime_error(uiTexts(nullptr).pdfPreviewBookClosed().toStdString())));
                const ImprintInfo imprint = m_deps.host ? m_deps.host->imprint() : ImprintInfo{};
                // Cover files are looked up once here, by project id. The build then asks a plain
                // map instead of the host; a project without a file is missing from it and gets
                // nullopt below.
                QHash<QString, QString> covers;
                if (imprint.publisherShowCovers && !entries.isEmpty() && m_deps.host)
                    for (const PublisherEntry& e : entries)
                        if (const std::optional<QString> file = m_deps.host->resolveImage(e.projectId, e.coverImageFile))
                            covers.insert(e.projectId, *file);
                // Without prefs the default settings apply, since the effective ones are worked
                // out from book and prefs together.
                const CinemaSettings cinema =
                    m_deps.prefs ? b3->details().effectiveCinemaSettings(*m_deps.prefs) : CinemaSettings{};
                PdfBuildArgs args;
                args.authorBio = *bio;
                args.authorDetails = *details;
                args.combinedImageShare = cinema.combinedImageShare;
                args.eggColorful = cinema.eggColorful;
                args.flourish = cinema.flourish;
                args.showFlourish = cinema.showFlourish;
                args.imprint = imprint;
                // Read after the loads: an update handed to the book just
                // before this build is in it by now.
                args.project = b3->project();
                args.scenes = visibleScenes();
                // The build may ask for files after the book has closed; then each name gives
                // nullopt instead of a call into a dead object.
                args.fileForName = [weak](const std::optional<QString>& name) -> std::optional<QString> {
                    const std::shared_ptr<BookEditorProvider> bb = weak.lock();
                    return bb ? bb->fileForName(name) : std::nullopt;
                };
                // Uses the same project, scenes and lookup as the build, so the banner names what
                // this very PDF lacks. It becomes visible with the next refresh().
                m_checks.setMissingFiles(missingExportFiles(args.project, args.scenes, args.fileForName, {}));
                PdfBuildOptions options;
                options.publisherCatalogue = entries;
                options.publisherHeading = imprint.publisherHeading;
                options.publisherShowCovers = imprint.publisherShowCovers;
                options.resolvePublisherCover = [covers](const QString& id) -> std::optional<QString> {
                    const auto it = covers.constFind(id);
                    return it == covers.constEnd() ? std::nullopt : std::optional<QString>(*it);
                };
                // The print version gets 3 mm of bleed, the ordinary one none. runPreflight()
                // passes the same two values and has to change together with this line, or the
                // check would measure a different file.
                options.bleedMm = m_printVersion ? 3.0 : 0.0;
                options.cropMarks = m_printVersion;
                // Unset when the caller named no format; trimSizeMm() uses the same override, so
                // checks and build agree on it.
                options.pageFormat = m_params.pageFormatName;
                // One snapshot supplies the five layout options.
                const PreviewLayout layout = currentLayout();
                options.includeCover = layout.includeCover;
                options.coverAtEnd = layout.coverAtEnd;
                options.includeBackCover = layout.includeBackCover;
                options.backCoverAtStart = layout.backCoverAtStart;
                options.showPageNumbers = layout.showPageNumbers;
                // Needs no test for the generation: onBuildProgress() ignores reports from older
                // builds.
                options.onProgress = [this, guard, generation](const PdfBuildProgress& p) {
                    if (guard && !m_closed)
                        onBuildProgress(generation, p);
                };
                // Here the generation is tested, because the cuts are stored directly and those of
                // an older build would replace the newer list.
                options.onTextCuts = [this, guard, generation](const QList<PdfTextCut>& cuts) {
                    if (!guard || m_closed || generation != m_latestGen)
                        return;
                    m_checks.setTextCuts(cuts);
                    refresh();
                };
                m_deps.pdf->buildPdf(args, options).then(qApp, [promise](QFuture<QByteArray> built) {
                    try {
                        // result() throws for a failed build, so the value is added only on
                        // success and the exception set otherwise; finish() follows in both cases.
                        promise->addResult(built.result());
                    } catch (...) {
                        promise->setException(std::current_exception());
                    }
                    promise->finish();
                });
            });
        });
    });
    // Handed out while the loads are still running; the caller gets bytes or failure later through
    // it.
    return promise->future();
}

void PdfPreviewScreenPrivate::onBuildProgress(int generation, const PdfBuildProgress& progress)
{
    // Only the newest build speaks; a superseded one finishes silently.
    if (generation != m_latestGen)
        return;
    // The PDF build, the resolution check and the raster step all report here, so one progress
    // object sees the phases of a build in turn.
    m_progress.report(progress, timers().now());
    refreshProgress();
}

// --- Checks ---------------------------------------------------------------

void PdfPreviewScreenPrivate::Checks::checkResolution(int generation)
{
    // Outside the print version nothing is measured, and the count goes back to 0 so that an older
    // result does not linger.
    if (!d.m_printVersion) {
        m_lowRes = 0;
        return;
    }
    const double width = d.trimSizeMm().first;
    std::weak_ptr<BookEditorProvider> weak = d.book().weak_from_this();
    // Counts the scene images too coarse for the trim width; the height plays no part. The call
    // returns the finished count and reports its progress on the way.
    m_lowRes = previewchecks::countLowResolution(
        d.visibleScenes(),
        [weak](const std::optional<QString>& name) -> std::optional<QString> {
            const std::shared_ptr<BookEditorProvider> b = weak.lock();
            return b ? b->fileForName(name) : std::nullopt;
        },
        width, [this, generation](int done, int total) {
            d.onBuildProgress(generation, PdfBuildProgress{PdfBuildPhase::check, done, total});
        });
}

// Asks first and starts the work only after a yes. The key lets the question be skipped in future.
void PdfPreviewScreenPrivate::Checks::upscaleLowRes()
{
    const AppLocalizations& t = uiTexts(d.q);
    const QString key = QStringLiteral("upscaleLowResImages");
    onAnswered(d.desktop().confirm(d.q, d.m_deps.prefs, t.pvwUpscaleTitle(), t.pvwUpscaleText(),
                                   t.pvwUpscaleConfirm(), key),
               &d, [this](bool yes) {
                   if (yes)
                       startUpscale();
               });
}

void PdfPreviewScreenPrivate::Checks::startUpscale()
{
    if (!d.m_guard)
        return;
    // Set before refresh(), which then disables the button and shows "…"; without it a second
    // click could start the same work again.
    m_upscaling = true;
    d.refresh();
    const auto [w, h] = d.trimSizeMm();
    QPointer<PdfPreviewScreen> guard = d.m_guard;
    // Here both trim sides are passed on, while the resolution check looks at the width alone.
    d.book().print().upscaleLowResSceneImages(w, h).then(qApp, [this, guard](QFuture<int> done) {
        if (!guard)
            return;
        const AppLocalizations& t = uiTexts(d.q);
        try {
            const int n = done.result();
            // The future holds the number of images changed: 0 leads to the neutral message, 3 to
            // the success message with that number.
            d.say(n < 1 ? t.pvwUpscaleNone() : t.pdfPreviewUpscaleDone(n),
                int(n < 1 ? SnackKind::info : SnackKind::success));
            // Counting again right away lets the banner shrink or vanish before the new build is
            // ready. The rebuild after it puts the new images into the pages.
            checkResolution(d.m_latestGen);
            d.rebuild(false);
        } catch (...) {
            // Shown here: a failed upscale would otherwise end without a word.
            d.say(t.pvwUpscaleFailed(previewErrorText(std::current_exception())), int(SnackKind::error));
        }
        // Stands after the try block so that a failure enables the button again as well.
        m_upscaling = false;
        d.refresh();
    });
}

// Checks the book for printing in three stages: wait for the newest pages, run the check behind a
// progress dialog, then show the report. A document preview has no such check.
void PdfPreviewScreenPrivate::Checks::runPreflight()
{
    const std::shared_ptr<PrintPreflight> preflight = d.m_deps.preflight;
    if (!preflight || d.m_params.mode() == PreviewMode::document)
        return;
    QPointer<PdfPreviewScreen> guard = d.m_guard;
    // The check needs the page count, so it waits for the running build. If that build is
    // superseded, rebuild() answers with the pages held so far.
    d.m_pagesFuture.then(qApp, [this, guard, preflight](QFuture<QList<PreviewPage>> built) {
        int pageCount = 0;
        try {
            pageCount = int(built.result().size());
        } catch (...) {
            // A failed build does not stop the check; it runs with a page count of 0.
            pageCount = 0;
        }
        if (!guard)
            return;
        const AppLocalizations& t = uiTexts(d.q);
        // The dialog is a child of the screen and may be deleted with it while the check is
        // running, hence the QPointer.
        QPointer<QDialog> dialog = new QDialog(d.q);
        dialog->setObjectName(QStringLiteral("preflightProgress"));
        dialog->setModal(true);
        // Without a close button, since closing the window would not stop the check behind it.
        dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
        auto* row = new QHBoxLayout(dialog);
        auto* bar = new QProgressBar(dialog);
        bar->setFixedSize(22, 22);
        bar->setTextVisible(false);
        // A range from 0 to 0 makes the bar run without an end, until the first report brings a
        // total.
        bar->setRange(0, 0);
        row->addWidget(bar);
        row->addSpacing(16);
        row->addWidget(new QLabel(t.pvwPreflightRunning(), dialog));
        dialog->show();
        PreflightRequest request;
        request.isColouringBook = d.book().tray().activeSetIsColouringBook();
        request.onProgress = [dialog, bar](int done, int total) {
            // bar is a child of the dialog, so this one test covers both. The callback can still
            // arrive after the screen has closed.
            if (!dialog)
                return;
            if (total < 1) {
                bar->setRange(0, 0);
            } else {
                bar->setRange(0, total);
                bar->setValue(done);
            }
        };
        request.pageCount = pageCount;
        request.project = d.book().project();
        std::weak_ptr<BookEditorProvider> weak = d.book().weak_from_this();
        request.fileForName = [weak](const std::optional<QString>& name) -> std::optional<QString> {
            const std::shared_ptr<BookEditorProvider> b = weak.lock();
            return b ? b->fileForName(name) : std::nullopt;
        };
        request.scenes = d.visibleScenes();
        const auto [w, h] = d.trimSizeMm();
        request.trimWidthMm = w;
        request.trimHeightMm = h;
        request.forPrint = d.m_printVersion;
        request.bleedMm = d.m_printVersion ? 3.0 : 0.0;  // the bleed the print file is built with
        // Just interior builds deliver text cuts, so a cover check leaves the field as it is.
        if (d.m_params.mode() == PreviewMode::interior)
            request.textCuts = m_textCuts;
        QFuture<std::shared_ptr<const PreflightReport>> run;
        try {
            // A check that throws at once becomes a failed future, so that the dialog is removed
            // in one place for both kinds of failure.
            run = preflight->run(request);
        } catch (...) {
            run = QtFuture::makeExceptionalFuture<std::shared_ptr<const PreflightReport>>(std::current_exception());
        }
        // The captured shared_ptr keeps the check alive until its report has arrived, even if the
        // screen has closed.
        run.then(qApp, [this, guard, dialog, preflight](QFuture<std::shared_ptr<const PreflightReport>> report) {
            // Comes before the report is read, because reading it may throw and the dialog would
            // then stay open.
            if (dialog)
                dialog->deleteLater();
            try {
                const std::shared_ptr<const PreflightReport> r = report.result();
                if (guard)
                    preflight->showPrintPreflightDialog(d.q, r);
            } catch (...) {
                if (guard)
                    d.say(uiTexts(d.q).pvwPreflightFailed(), int(SnackKind::error));
            }
        });
    });
}

// --- View -------------------------------------------------------------------

void PdfPreviewScreenPrivate::Paging::load()
{
    // These keys start with a fixed "pdfPreview" and not with prefsPrefix: view mode, zoom and
    // hover preview are shared by previews that keep their cover positions apart.
    LayoutPrefs* prefs = d.m_deps.prefs;
    const auto pref = [prefs](const QString& key, double fallback) {
        return prefs ? prefs->fraction(key, fallback) : fallback;
    };
    const long mode = std::lround(pref(QStringLiteral("pdfPreview.mode"), 0));
    // An unknown number falls back to single instead of moving to the nearest mode: 5 gives
    // single, not grid.
    m_viewMode = mode >= 0 && mode <= 2 ? PreviewViewMode(mode) : PreviewViewMode::single;
    m_zoom = pageviewer::clampZoom(pref(QStringLiteral("pdfPreview.zoom"), 1));
    // The switch is stored as 1 or 0; the middle divides the two, so a slightly inexact fraction
    // still reads correctly.
    m_hoverPreview = pref(QStringLiteral("pdfPreview.hoverPreview"), 1) >= 0.5;
}

// Changes just how the pages are shown, so a refresh is enough and no PDF is built. The same holds
// for the other setters of this group.
void PdfPreviewScreenPrivate::Paging::setViewMode(PreviewViewMode mode)
{
    m_viewMode = mode;
    d.storePref(QStringLiteral("pdfPreview.mode"), int(mode));
    d.refresh();
}

void PdfPreviewScreenPrivate::Paging::setZoom(double zoom)
{
    // Limited before it is stored, so buttons and wheel can pass any product and prefs still get a
    // value within the range.
    m_zoom = pageviewer::clampZoom(zoom);
    d.storePref(QStringLiteral("pdfPreview.zoom"), m_zoom);
    d.refresh();
}

void PdfPreviewScreenPrivate::Paging::setHoverPreview(bool on)
{
    m_hoverPreview = on;
    d.storePref(QStringLiteral("pdfPreview.hoverPreview"), on ? 1 : 0);
    d.refresh();
}

// A click on a page in the grid leaves the grid for good: the mode is stored like one chosen with
// the button.
void PdfPreviewScreenPrivate::Paging::openPageFromGrid(int index)
{
    m_viewMode = PreviewViewMode::single;
    // Written as a plain 0, which has to remain the stored value of single.
    d.storePref(QStringLiteral("pdfPreview.mode"), 0);
    // refresh() must come first: it gives the viewer the single mode, in which openRow() then goes
    // to the page.
    d.refresh();
    if (d.m_viewer)
        d.m_viewer->openRow(index);
}

void PdfPreviewScreenPrivate::Paging::setSafeZone(bool on)
{
    // Not written to prefs, like the print simulation below, so both start anew with each screen.
    m_safeZone = on;
    d.refresh();
}

void PdfPreviewScreenPrivate::Paging::setPrintSimulation(bool on)
{
    m_printSimulation = on;
    d.refresh();
}

// Supplies the paging part of the state. refresh() adds cover mode, layout and guides to the same
// object before the viewer gets it, so a half-filled state does not reach it.
void PdfPreviewScreenPrivate::Paging::fill(PageViewerState& state) const
{
    state.mode = m_viewMode;
    state.zoom = m_zoom;
    state.hoverPreview = m_hoverPreview;
    state.safeZone = m_safeZone;
    state.printSimulation = m_printSimulation;
}

// --- Print settings ---------------------------------------------------------

void PdfPreviewScreenPrivate::setCoverPos(CoverPos pos)
{
    // The place of a cover is a matter of this preview: it goes to prefs under the caller's prefix
    // and not into the book, so no update has to be awaited before the rebuild.
    m_coverPos = pos;
    storePref(m_params.prefsPrefix + QStringLiteral(".coverPos"), int(pos));
    rebuild(false);
}

void PdfPreviewScreenPrivate::setBackCoverPos(CoverPos pos)
{
    m_backPos = pos;
    storePref(m_params.prefsPrefix + QStringLiteral(".backCoverPos"), int(pos));
    rebuild(false);
}

void PdfPreviewScreenPrivate::togglePageNumbers()
{
    // The local copy is flipped first because currentLayout() and the chip read it; the book then
    // gets the same value.
    m_pageNumbers = !m_pageNumbers;
    BookDetailsUpdate u;
    u.showPageNumbers = m_pageNumbers;
    updateThenRebuild(u, true);
}

void PdfPreviewScreenPrivate::chooseLineHeight(double value)
{
    // Values closer than 0.001 count as equal, so choosing the current entry again costs no build.
    // The menu uses the same limit to decide which entry is ticked.
    if (std::abs(value - book().project().lineHeight) < 0.001)
        return;
    BookDetailsUpdate u;
    u.lineHeight = value;
    updateThenRebuild(u, true);
}

void PdfPreviewScreenPrivate::toggleDropCap()
{
    BookDetailsUpdate u;
    // Read from the book at the click, as no copy is kept here; the chip changes once the book has
    // taken the update.
    u.dropCap = !book().project().dropCap;
    updateThenRebuild(u, true);
}

void PdfPreviewScreenPrivate::toggleBleed()
{
    BookDetailsUpdate u;
    u.bleedMarginActive = !book().project().bleedMarginActive;
    updateThenRebuild(u, true);
}

// True while a changed bleed width has not yet been sent to the book.
bool PdfPreviewScreenPrivate::debouncePending() const
{
    return m_debounce && m_debounce->isActive();
}

void PdfPreviewScreenPrivate::stepBleed(int direction)
{
    // A reference, so the code below changes the right member directly: the cover has its own
    // width, the other modes share the second one.
    double& value = m_params.mode() == PreviewMode::cover ? m_coverBleedMm : m_bleedMm;
    const double next = previewsettings::stepBleed(value, direction);
    // At the end of the range a step changes nothing; returning here saves a pointless timer and
    // build.
    if (next == value)
        return;
    value = next;
    if (m_stepper)
        m_stepper->setValue(value);
    restartDebounce();
}

// Each call starts the waiting time again, so ten quick clicks lead to one update and one build
// with the last value.
void PdfPreviewScreenPrivate::restartDebounce()
{
    if (m_debounce)
        m_debounce->cancel();
    QPointer<PdfPreviewScreen> guard = m_guard;
    m_debounce = timers().start(std::chrono::milliseconds(previewsettings::kBleedDebounceMs), false, [this, guard] {
        if (guard)
            applyDebounced();
    });
}

void PdfPreviewScreenPrivate::applyDebounced()
{
    // applyBleedWidth() comes here directly, and a timer still running from earlier steps would
    // otherwise apply the width a second time.
    if (m_debounce)
        m_debounce->cancel();
    BookDetailsUpdate u;
    // Only the width of the current mode is set; the other stays out of the update.
    if (m_params.mode() == PreviewMode::cover)
        u.coverBleedMarginMm = m_coverBleedMm;
    else
        u.bleedMarginMm = m_bleedMm;
    updateThenRebuild(u, true);
}

void PdfPreviewScreenPrivate::applyBleedWidth(double mm)
{
    double& value = m_params.mode() == PreviewMode::cover ? m_coverBleedMm : m_bleedMm;
    // A typed width can be anything, so it is brought into the permitted range first.
    const double clamped = std::clamp(mm, previewsettings::kBleedMin, previewsettings::kBleedMax);
    // Nothing is lost if the width was reached by stepping just before: the debounce is then still
    // running and will send it.
    if (clamped == value)
        return;
    value = clamped;
    if (m_stepper)
        m_stepper->setValue(value);
    applyDebounced();
}

void PdfPreviewScreenPrivate::togglePrintVersion()
{
    // Stays with this screen, neither in prefs nor in the book. The rebuild brings bleed, crop
    // marks and the resolution check, or takes them away again.
    m_printVersion = !m_printVersion;
    rebuild(false);
}

// --- Cover mode -------------------------------------------------------------

void PdfPreviewScreenPrivate::chooseCoverSel(CoverSel sel)
{
    // Choosing the current part again would disable the chips and build the same PDF once more.
    if (sel == m_coverSel)
        return;
    m_coverSel = sel;
    storePref(m_params.prefsPrefix + QStringLiteral(".coverSel"), int(sel));
    rebuild(true);
}

void PdfPreviewScreenPrivate::toggleCoverBleed()
{
    // Not sent to the book: the switch starts from the book's bleed setting but afterwards applies
    // to this preview.
    m_coverBleed = !m_coverBleed;
    rebuild(true);
}

void PdfPreviewScreenPrivate::applyCoverPageSize(std::optional<int> width, std::optional<int> height)
{
    // The build takes the size from these members, not from the book, so they are set before the
    // update is sent.
    m_coverW = width;
    m_coverH = height;
    BookDetailsUpdate u;
    u.coverPageWidthMm = width ? std::optional<qint64>(*width) : std::nullopt;
    u.coverPageHeightMm = height ? std::optional<qint64>(*height) : std::nullopt;
    updateThenRebuild(u, true);
}

void PdfPreviewScreenPrivate::editSpine()
{
    // The spine dialog comes from the host; without one there is nothing to open, and
    // rebuildChips() leaves the chip out.
    if (!m_deps.host)
        return;
    QPointer<PdfPreviewScreen> guard = m_guard;
    m_deps.host->editSpine(q, book()).then(qApp, [this, guard](QFuture<void> closed) {
        try {
            closed.waitForFinished();
        } catch (...) {
            // The spine dialog reports its own failures.
        }
        // Rebuilds after each closing, since the future tells nothing about whether the spine was
        // changed.
        if (guard)
            rebuild(true);
    });
}

// --- Checks, saving, printing ----------------------------------------------

void PdfPreviewScreenPrivate::say(const QString& text, int kind)
{
    // kind is a SnackKind carried as an int; callers cast to int and it is turned back here.
    showSnack(q, text, SnackKind(kind));
}

// The bytes as they leave the program: nothing before the first build, the plain bytes if the
// caller wants no flattening, the flattened ones otherwise. A failed flattening travels on in the
// future, and save() and printOn() report it.
QFuture<std::optional<QByteArray>> PdfPreviewScreenPrivate::exportBytes()
{
    if (!m_bytes)
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    const QByteArray bytes = *m_bytes;
    if (!m_params.flattenOnExport)
        return QtFuture::makeReadyFuture(std::optional<QByteArray>(bytes));
    QFuture<QByteArray> flat = desktop().flatten(bytes);
    // Has no context object and so may run on whichever thread finishes the work; it therefore
    // touches nothing but its own argument.
    return flat.then([](QByteArray b) { return std::optional<QByteArray>(std::move(b)); });
}

PdfPreviewDesktop& PdfPreviewScreenPrivate::desktop()
{
    static PdfPreviewDesktop standard;
    // The shared fallback serves the question and the flattening. save() and print() ask for
    // m_deps.desktop themselves and do nothing without it.
    return m_deps.desktop ? *m_deps.desktop : standard;
}

// Besides answering, it tells the user. It therefore comes after exportReady() in the callers: a
// click that could do nothing anyway brings no message.
bool PdfPreviewScreenPrivate::accountRefuses()
{
    if (!m_params.isBookExport || !m_deps.host || !m_deps.host->accountBlocked())
        return false;
    say(uiTexts(q).pvwAccountBlocked(), int(SnackKind::error));
    return true;
}

QString PdfPreviewScreenPrivate::fileName() const
{
    return previewchecks::previewFileName(m_params.mode(), m_params.fileName, book().project().title,
                                          m_params.coverFileBase, m_coverSel);
}

// Asks for the path first and prepares the bytes afterwards, so a cancelled dialog costs no
// flattening.
void PdfPreviewScreenPrivate::save()
{
    if (!exportReady() || accountRefuses() || !m_deps.desktop)
        return;
    const AppLocalizations& t = uiTexts(q);
    const std::optional<QString> chosen =
        m_deps.desktop->saveFile(q, t.pvwSaveTitle(), fileName(), QStringLiteral("PDF (*.pdf)"));
    // The dialog runs inside the call above, and the screen may be gone when it returns; m_guard
    // is therefore tested before members are used again.
    if (!chosen || chosen->isEmpty() || !m_guard)
        return;
    const QString path = previewchecks::withPdfSuffix(*chosen);
    QPointer<PdfPreviewScreen> guard = m_guard;
    // A copy of its own keeps the writer alive: a file already chosen is written even if the
    // screen closes during the flattening.
    const std::shared_ptr<PdfPreviewDesktop> desktop = m_deps.desktop;
    exportBytes().then(qApp, [this, guard, path, desktop](QFuture<std::optional<QByteArray>> f) {
        std::optional<QString> failure;
        try {
            const std::optional<QByteArray> bytes = f.result();
            // No bytes means no finished build; nothing is written and nothing said.
            if (!bytes)
                return;
            failure = desktop->writeFile(path, *bytes);
        } catch (...) {
            failure = previewErrorText(std::current_exception());
        }
        // Comes after the writing on purpose: with the screen gone only the message is dropped,
        // not the file.
        if (!guard)
            return;
        const AppLocalizations& t = uiTexts(q);
        if (failure)
            say(t.pvwSaveFailed(*failure), int(SnackKind::error));
        else
            say(t.pvwSaved(path), int(SnackKind::info));
    });
}

void PdfPreviewScreenPrivate::print()
{
    // A printer chooser and a sink are both needed; refresh() hides the button when one of them is
    // missing.
    if (!exportReady() || accountRefuses() || !m_deps.printSink || !m_deps.desktop)
        return;
    QPointer<PdfPreviewScreen> guard = m_guard;
    onAnswered(m_deps.desktop->pickPrinter(q), q, [this, guard](std::optional<PrinterChoice> printer) {
        // The preview may have changed or closed while the dialog was open.
        if (printer && guard && exportReady())
            printOn(*printer);
    });
}

void PdfPreviewScreenPrivate::printOn(const PrinterChoice& printer)
{
    QPointer<PdfPreviewScreen> guard = m_guard;
    const std::shared_ptr<PrintSink> sink = m_deps.printSink;
    // Taken now, while the screen exists. The name doubles as the title of the print job.
    const QString title = fileName();
    exportBytes().then(qApp, [this, guard, sink, printer, title](QFuture<std::optional<QByteArray>> f) {
        std::optional<QString> failure;
        try {
            const std::optional<QByteArray> bytes = f.result();
            if (!bytes)
                return;
            // As with writeFile(), a returned text is the failure and nullopt is success.
            failure = sink->printPdf(printer.printerName, title, *bytes, printer.copies);
        } catch (...) {
            failure = previewErrorText(std::current_exception());
        }
        // Only failures are reported here; a job that was accepted passes without a message.
        if (guard && failure)
            say(uiTexts(q).pvwPrintFailed(*failure), int(SnackKind::error));
    });
}

// --- Widgets ----------------------------------------------------------------

QToolButton* PdfPreviewScreenPrivate::button(const QString& name) const
{
    // Gives null for a name that was not added. That happens: a document preview has neither
    // "preflight" nor "printVersion", so refresh() tests those two.
    return m_buttons.value(name);
}

// Builds the fixed frame once, from top to bottom: title bar, chips, three banners, busy strip,
// body, zoom bar. Texts that change, visibility and enabled states are left to refresh(), the
// chips to rebuildChips().
void PdfPreviewScreenPrivate::buildUi()
{
    const AppLocalizations& t = uiTexts(q);
    auto* root = new QVBoxLayout(q);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(q);
    bar->setObjectName(QStringLiteral("pdfPreviewAppBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 6, 12, 6);
    m_title = new QLabel(m_params.title.value_or(t.pvwTitleDefault()), bar);
    QFont titleFont = m_title->font();
    titleFont = uifont::scaled(titleFont, 1.25);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    barRow->addWidget(m_title);
    barRow->addStretch();
    // Enters each button into m_buttons under its name; refresh() finds them there and not through
    // members.
    const auto add = [&](const QString& name, const QString& label, bool checkable, auto onClick) {
        QToolButton* b = previewActionButton(bar, name, label, checkable);
        connect(b, &QToolButton::clicked, this, onClick);
        barRow->addWidget(b);
        m_buttons.insert(name, b);
        return b;
    };
    // A checkable button flips itself on a click, so a second click on the active mode would leave
    // it unchecked. setViewMode() ends in refresh(), which sets all three from the real mode
    // again.
    add(QStringLiteral("single"), t.pvwModeSingle(), true, [this] { m_paging.setViewMode(PreviewViewMode::single); });
    add(QStringLiteral("spread"), t.pvwModeSpread(), true, [this] { m_paging.setViewMode(PreviewViewMode::spread); });
    add(QStringLiteral("grid"), t.pvwModeGrid(), true, [this] { m_paging.setViewMode(PreviewViewMode::grid); });
    add(QStringLiteral("hover"), QStringLiteral("👁"), false, [this] { m_paging.setHoverPreview(!m_paging.hoverPreview()); });
    barRow->addSpacing(16);
    if (m_params.mode() != PreviewMode::document) {
        add(QStringLiteral("preflight"), t.pvwPreflight(), false, [this] { m_checks.runPreflight(); });
        add(QStringLiteral("printVersion"), t.pvwPrintVersion(), true, [this] { togglePrintVersion(); });
    }
    add(QStringLiteral("print"), t.pvwPrint(), false, [this] { print(); });
    add(QStringLiteral("save"), t.pvwSave(), false, [this] { save(); });
    // The way out, at the top right like every other modal screen's.
    barRow->addSpacing(8);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("pdfPreviewClose"));
    close->setAutoRaise(true);
    close->setIcon(materialicons::icon(QStringLiteral("close"), uicolor::text(q), 22));
    close->setIconSize(QSize(22, 22));
    close->setToolTip(t.pvwClose());
    close->setAccessibleName(t.pvwClose());
    // Only asks to be closed. What that means is up to whoever opened the screen; openPdfPreview()
    // finishes the modal window around it.
    connect(close, &QToolButton::clicked, this, [this] { emit q->closeRequested(); });
    markModalCloseButton(close);
    barRow->addWidget(close);
    m_buttons.insert(QStringLiteral("close"), close);
    root->addWidget(bar);

    auto* chipScroll = new QScrollArea(q);
    chipScroll->setObjectName(QStringLiteral("pdfPreviewChips"));
    // A fixed height keeps the pages from jumping when the row is replaced; a row too wide for the
    // window scrolls sideways.
    chipScroll->setFixedHeight(52);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll = chipScroll;
    root->addWidget(chipScroll);

    // Makes one banner and hands out its parts: the label and the widget through the reference
    // parameters, the button as the result, for callers that still want to name it.
    const auto banner = [&](QLabel*& text, const QString& action, auto onAction, QWidget*& out) {
        auto* w = new QWidget(q);
        // The banner alone is tinted: its button keeps the theme's filled look.
        w->setObjectName(QStringLiteral("pdfPreviewBanner"));
        w->setAttribute(Qt::WA_StyledBackground, true);
        w->setStyleSheet(QStringLiteral("#pdfPreviewBanner { background: #FFF4E5; }"));
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(12, 6, 12, 6);
        text = new QLabel(w);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        auto* b = new QPushButton(action, w);
        connect(b, &QPushButton::clicked, this, onAction);
        row->addWidget(b);
        root->addWidget(w);
        out = w;
        return b;
    };
    banner(m_missingText, t.pvwBackToBook(), [this] { emit q->closeRequested(); }, m_missingBanner);
    QPushButton* upscale = banner(m_lowResText, t.pvwUpscale(), [this] { m_checks.upscaleLowRes(); }, m_lowResBanner);
    // Text the print has to end early: every such page, with how much is left out.
    banner(m_textCutText, t.pvwBackToBook(), [this] { emit q->closeRequested(); }, m_textCutBanner);
    m_textCutBanner->setObjectName(QStringLiteral("pdfPreviewTextCuts"));
    // refresh() looks for this name inside the banner to disable the button while upscaling runs.
    upscale->setObjectName(QStringLiteral("upscale"));

    m_busyStrip = new QWidget(q);
    auto* busyRow = new QHBoxLayout(m_busyStrip);
    busyRow->setContentsMargins(12, 2, 12, 2);
    m_busyBar = new QProgressBar(m_busyStrip);
    m_busyBar->setFixedWidth(90);
    m_busyBar->setTextVisible(false);
    m_busyBar->setMaximumHeight(6);
    busyRow->addWidget(m_busyBar);
    m_busyText = new QLabel(m_busyStrip);
    busyRow->addWidget(m_busyText, 1);
    root->addWidget(m_busyStrip);

    // Holds three pages, waiting, text and viewer; refresh() picks the one that fits the state of
    // the build.
    m_body = new QStackedWidget(q);
    m_waiting = new QWidget(m_body);
    auto* waitColumn = new QVBoxLayout(m_waiting);
    waitColumn->addStretch();
    waitColumn->addWidget(new MascotAnimation(QStringLiteral("warten"), 150, nullptr, m_waiting, m_deps.timers), 0,
                          Qt::AlignHCenter);
    m_waitBar = new QProgressBar(m_waiting);
    m_waitBar->setFixedWidth(220);
    m_waitBar->setTextVisible(false);
    waitColumn->addWidget(m_waitBar, 0, Qt::AlignHCenter);
    m_waitText = new QLabel(m_waiting);
    m_waitText->setAlignment(Qt::AlignCenter);
    m_waitText->setObjectName(QStringLiteral("progressText"));
    waitColumn->addWidget(m_waitText, 0, Qt::AlignHCenter);
    waitColumn->addStretch();
    // Set on the waiting page alone, so the buttons around it keep their usual cursor.
    m_waiting->setCursor(Qt::WaitCursor);
    m_body->addWidget(m_waiting);
    m_bodyText = new QLabel(m_body);
    m_bodyText->setAlignment(Qt::AlignCenter);
    m_bodyText->setWordWrap(true);
    m_body->addWidget(m_bodyText);
    m_viewer = new PageViewer(m_body);
    // The viewer reports a wish; setZoom() limits and stores it, and the result comes back to the
    // viewer through refresh().
    connect(m_viewer, &PageViewer::zoomRequested, this, [this](double z) { m_paging.setZoom(z); });
    connect(m_viewer, &PageViewer::pageOpened, this, [this](int i) { m_paging.openPageFromGrid(i); });
    m_body->addWidget(m_viewer);
    root->addWidget(m_body, 1);

    auto* zoomBar = new QWidget(q);
    zoomBar->setObjectName(QStringLiteral("pdfPreviewZoomBar"));
    auto* zoomRow = new QHBoxLayout(zoomBar);
    zoomRow->setContentsMargins(12, 4, 12, 4);
    zoomRow->addStretch();
    const auto zoomButton = [&](const QString& name, const QString& label, auto onClick) {
        QToolButton* b = previewActionButton(zoomBar, name, label, false);
        connect(b, &QToolButton::clicked, this, onClick);
        zoomRow->addWidget(b);
        m_buttons.insert(name, b);
        return b;
    };
    // Divides by the factor that zoomIn multiplies with, so one step in and one out end at the
    // same zoom unless a limit was reached.
    zoomButton(QStringLiteral("zoomOut"), QStringLiteral("−"), [this] { m_paging.setZoom(m_paging.zoom() / pageviewer::kZoomStep); })
        ->setToolTip(t.pvwZoomOut());
    m_zoomLabel = new QLabel(zoomBar);
    QFont bold = m_zoomLabel->font();
    bold.setBold(true);
    m_zoomLabel->setFont(bold);
    m_zoomLabel->setFixedWidth(56);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    zoomRow->addWidget(m_zoomLabel);
    zoomButton(QStringLiteral("zoomIn"), QStringLiteral("+"), [this] { m_paging.setZoom(m_paging.zoom() * pageviewer::kZoomStep); })
        ->setToolTip(t.pvwZoomIn());
    zoomButton(QStringLiteral("zoomFit"), t.pvwZoomFit(), [this] { m_paging.setZoom(1.0); });
    zoomButton(QStringLiteral("zoom200"), t.pvwZoom200(), [this] { m_paging.setZoom(2.0); });
    m_wheelHint = new QLabel(t.pvwWheelHint(), zoomBar);
    QFont small = m_wheelHint->font();
    small.setPixelSize(11);
    m_wheelHint->setFont(small);
    zoomRow->addWidget(m_wheelHint);
    zoomRow->addStretch();
    root->addWidget(zoomBar);
    // The wheel hint depends on the help texts setting, so a change of it has to redraw an open
    // preview.
    if (m_deps.visibility)
        connect(m_deps.visibility, &LayoutVisibilityProvider::changed, this, [this] { refresh(); });
}

void PdfPreviewScreenPrivate::rebuildChips()
{
    const AppLocalizations& t = uiTexts(q);
    // The signature reads the book's values directly, so a change that came through an update
    // shows up with the next refresh().
    const Project& shown = book().project();
    // The chips are made anew only when what they show changed: a dialog
    // opened from a chip (the placement) must not lose its button meanwhile.
    const QString signature = QStringList{QString::number(int(m_params.mode())), QString::number(m_paging.safeZone()),
                                          QString::number(m_paging.printSimulation()), QString::number(m_busy),
                                          QString::number(int(m_coverSel)), QString::number(m_coverBleed),
                                          QString::number(m_coverW.value_or(-1)), QString::number(m_coverH.value_or(-1)),
                                          QString::number(m_pageNumbers), QString::number(shown.lineHeight),
                                          QString::number(shown.dropCap), QString::number(shown.bleedMarginActive),
                                          QString::number(m_bleedMm), QString::number(m_coverBleedMm)}
                                  .join(QLatin1Char('|'));
    // What a chip shows or whether it is enabled must be part of the signature; a value left out
    // of it would keep its old look until something else changes. An unset cover size is written
    // as -1.
    if (m_chipBar && signature == m_chipSignature)
        return;
    m_chipSignature = signature;
    // Has no parent at first; the scroll area takes ownership at the end of this method.
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("pdfPreviewChipRow"));
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    int count = 0;
    const auto addChip = [&](QWidget* w) {
        row->addWidget(w);
        ++count;
    };
    if (m_params.safeZoneGuides) {
        QToolButton* safe = previewToggleChip(chips, t.pvwSafeZone(), m_paging.safeZone(), t.pvwSafeZoneTip());
        connect(safe, &QToolButton::clicked, this, [this] { m_paging.setSafeZone(!m_paging.safeZone()); });
        addChip(safe);
        QToolButton* sim = previewToggleChip(chips, t.pvwPrintSim(), m_paging.printSimulation(), t.pvwPrintSimTip());
        connect(sim, &QToolButton::clicked, this, [this] { m_paging.setPrintSimulation(!m_paging.printSimulation()); });
        addChip(sim);
    }
    // The old stepper goes away with the old row. stepBleed() and applyBleedWidth() test for null,
    // because without active bleed there is none.
    m_stepper = nullptr;
    const auto addStepper = [&](double value) {
        auto* stepper = new PreviewBleedStepper(value, chips);
        stepper->setObjectName(QStringLiteral("bleedStepper"));
        // The stepper already shows the new width, so the value is only stored and the debounce
        // started; a width applied on purpose goes to the book at once.
        connect(stepper, &PreviewBleedStepper::stepped, this, [this](double v) {
            double& target = m_params.mode() == PreviewMode::cover ? m_coverBleedMm : m_bleedMm;
            target = v;
            restartDebounce();
        });
        connect(stepper, &PreviewBleedStepper::applied, this, [this](double v) { applyBleedWidth(v); });
        m_stepper = stepper;
        addChip(stepper);
    };
    const Project& p = book().project();
    const PreviewMode mode = m_params.mode();
    if (mode == PreviewMode::cover) {
        // The front cover can be chosen in each case, back and both need a back cover, wrap needs
        // the caller's permission. The ids are the enum numbers as text, and the chosen handler
        // turns them back.
        QList<SegmentedChoice::Segment> segments{{QString::number(int(CoverSel::cover)), t.pvwSelCover(), {}, {}}};
        if (m_params.hasBackCover) {
            segments.push_back({QString::number(int(CoverSel::back)), t.pvwSelBack(), {}, {}});
            segments.push_back({QString::number(int(CoverSel::both)), previewButtonText(t.pvwSelBoth()), {}, {}});
        }
        if (m_params.allowWrapCover)
            segments.push_back({QString::number(int(CoverSel::wrap)), t.pvwSelWrap(), {}, {}});
        auto* sel = new SegmentedChoice(segments, QString::number(int(m_coverSel)), chips);
        sel->setObjectName(QStringLiteral("coverSelection"));
        // Locked during a busy build. m_busy is part of the signature, so the row is made again,
        // enabled, when the build ends.
        sel->setEnabled(!m_busy);
        connect(sel, &SegmentedChoice::chosen, this, [this](const QString& v) { chooseCoverSel(CoverSel(v.toInt())); });
        addChip(sel);
        QToolButton* bleed = previewToggleChip(chips, t.pvwCoverBleed(), m_coverBleed);
        bleed->setEnabled(!m_busy);
        connect(bleed, &QToolButton::clicked, this, [this] { toggleCoverBleed(); });
        addChip(bleed);
        addChip(new PrintMarginHelpButton(chips, m_deps.prefs));
        if (m_coverBleed)
            addStepper(m_coverBleedMm);
        // A wrapped cover has a spine to edit; the other selections offer the page size in its
        // place.
        if (m_coverSel == CoverSel::wrap) {
            if (m_deps.host) {
                QToolButton* spine = previewActionButton(chips, QStringLiteral("spine"), t.pvwSpine(), false);
                spine->setEnabled(!m_busy);
                connect(spine, &QToolButton::clicked, this, [this] { editSpine(); });
                addChip(spine);
            }
        } else {
            const QString label = m_coverW && m_coverH ? t.pvwPageSizeValue(*m_coverW, *m_coverH) : t.pvwPageSize();
            QToolButton* size = previewActionButton(chips, QStringLiteral("pageSize"), label, false);
            size->setEnabled(!m_busy);
            connect(size, &QToolButton::clicked, this, [this] {
                auto* dialog = new CoverPageSizeDialog(m_coverW, m_coverH, book().project(), m_coverBleedMm, q);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                // Reads the result inside the signal, while the dialog still exists; it deletes
                // itself after closing.
                connect(dialog, &QDialog::accepted, this, [this, dialog] {
                    const auto [w, h] = dialog->applied();
                    applyCoverPageSize(w, h);
                });
                dialog->open();
            });
            addChip(size);
        }
    } else if (mode == PreviewMode::interior || m_params.documentLayoutOptions) {
        QToolButton* placement = previewActionButton(chips, QStringLiteral("placement"), t.pvwPlacement(), false);
        connect(placement, &QToolButton::clicked, this, [this] {
            // The parent is the screen and not the chip, so the dialog outlives a replaced row.
            // Each choice takes effect while it is still open, and setCoverPos() rebuilds without
            // the busy mark.
            auto* dialog = new CoverPlacementDialog(m_coverPos, m_backPos, q);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            connect(dialog, &CoverPlacementDialog::coverChosen, this, [this](CoverPos pos) { setCoverPos(pos); });
            connect(dialog, &CoverPlacementDialog::backChosen, this, [this](CoverPos pos) { setBackCoverPos(pos); });
            dialog->open();
        });
        addChip(placement);
        QToolButton* numbers = previewToggleChip(chips, t.pvwPageNumbers(), m_pageNumbers);
        numbers->setEnabled(!m_busy);
        connect(numbers, &QToolButton::clicked, this, [this] { togglePageNumbers(); });
        addChip(numbers);
        auto* lineHeight = new QToolButton(chips);
        lineHeight->setObjectName(QStringLiteral("lineHeight"));
        lineHeight->setText(t.pdfPreviewLineHeightChip(previewsettings::formatLineHeight(p.lineHeight)));
        lineHeight->setToolTip(t.pvwLineHeightTip());
        lineHeight->setPopupMode(QToolButton::InstantPopup);
        lineHeight->setEnabled(!m_busy);
        auto* menu = new QMenu(lineHeight);
        // The choices depend on the current height. Each action carries its own v, so the handler
        // does not have to read the menu.
        for (const double v : previewsettings::lineHeightChoices(p.lineHeight)) {
            const bool current = std::abs(v - p.lineHeight) < 0.001;
            QAction* a = menu->addAction(t.pvwLineHeightEntry(previewsettings::formatLineHeight(v)));
            a->setCheckable(true);
            a->setChecked(current);
            connect(a, &QAction::triggered, this, [this, v] { chooseLineHeight(v); });
        }
        lineHeight->setMenu(menu);
        addChip(lineHeight);
        QToolButton* dropCap = previewToggleChip(chips, t.pvwDropCap(), p.dropCap);
        dropCap->setEnabled(!m_busy);
        connect(dropCap, &QToolButton::clicked, this, [this] { toggleDropCap(); });
        addChip(dropCap);
        QToolButton* bleed = previewToggleChip(chips, t.pvwBleed(), p.bleedMarginActive);
        bleed->setEnabled(!m_busy);
        connect(bleed, &QToolButton::clicked, this, [this] { toggleBleed(); });
        addChip(bleed);
        if (p.bleedMarginActive)
            addStepper(m_bleedMm);
    }
    row->addStretch();
    auto* scroll = static_cast<QScrollArea*>(m_chipScroll);
    // takeWidget() hands the old row back without deleting it. deleteLater() is needed because
    // this can run inside the click of one of its own chips, which must live until its handler
    // returns.
    if (QWidget* old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(chips);
    m_chipBar = chips;
    // A row without chips would leave an empty strip, so the whole area is hidden.
    m_chipScroll->setVisible(count > 0);
}

// The light part of refresh(), for the clock and the many progress reports: two texts and two
// bars, without touching chips or banners.
void PdfPreviewScreenPrivate::refreshProgress()
{
    if (!m_waitText)
        return;
    const QString text = progressText();
    const std::optional<double> fraction = m_progress.fraction();
    const auto apply = [&](QProgressBar* bar) {
        if (fraction) {
            // The fraction becomes thousandths, so 0.25 sets 250 of 1000. Without a fraction the
            // bar runs without an end.
            bar->setRange(0, 1000);
            bar->setValue(int(*fraction * 1000));
        } else {
            bar->setRange(0, 0);
        }
    };
    m_waitText->setText(text);
    apply(m_waitBar);
    apply(m_busyBar);
    // The busy strip stays with the short text until the first page has been drawn, and shows the
    // full one after that.
    m_busyText->setText(m_progress.rastered() > 0 ? text : uiTexts(q).pvwUpdating());
}

// Copies the whole state to the widgets and can be called as often as wanted. It returns early
// before buildUi() has run and after shutdown().
void PdfPreviewScreenPrivate::refresh()
{
    if (!m_body || m_closed)
        return;
    const AppLocalizations& t = uiTexts(q);
    const PreviewViewMode viewMode = m_paging.viewMode();
    button(QStringLiteral("single"))->setChecked(viewMode == PreviewViewMode::single);
    button(QStringLiteral("spread"))->setChecked(viewMode == PreviewViewMode::spread);
    button(QStringLiteral("grid"))->setChecked(viewMode == PreviewViewMode::grid);
    QToolButton* hover = button(QStringLiteral("hover"));
    hover->setVisible(viewMode == PreviewViewMode::grid);
    hover->setToolTip(m_paging.hoverPreview() ? t.pvwHoverOn() : t.pvwHoverOff());
    hover->setText(m_paging.hoverPreview() ? QStringLiteral("👁") : QStringLiteral("🚫"));
    if (QToolButton* preflight = button(QStringLiteral("preflight")))
        preflight->setVisible(bool(m_deps.preflight));
    if (QToolButton* version = button(QStringLiteral("printVersion")))
        version->setChecked(m_printVersion);
    // The bytes of an older build must not leave while a newer one runs.
    button(QStringLiteral("save"))->setEnabled(exportReady());
    QToolButton* printButton = button(QStringLiteral("print"));
    printButton->setVisible(bool(m_deps.printSink) && bool(m_deps.desktop));
    printButton->setEnabled(exportReady());

    rebuildChips();

    const int missing = book().imageJobs().missingImageCount();
    // Only interior builds collect missing files; the count of missing images comes from the book
    // and applies in each mode.
    const bool missingFiles = m_params.mode() == PreviewMode::interior && !m_checks.missingFiles().isEmpty();
    m_missingBanner->setVisible(missing > 0 || missingFiles);
    QStringList missingLines;
    if (missing > 0)
        missingLines << t.pdfPreviewMissingImages(missing);
    if (missingFiles) {
        QStringList files;
        for (const MissingExportFile& file : m_checks.missingFiles())
            files << missingExportFileLine(file);
        missingLines << t.pdfPreviewMissingFiles(files.join(QLatin1Char('\n')));
    }
    m_missingText->setText(missingLines.join(QLatin1Char('\n')));
    m_lowResBanner->setVisible(m_printVersion && m_checks.lowResCount() > 0);
    m_lowResText->setText(t.pdfPreviewLowRes(m_checks.lowResCount()));
    const bool showCuts = m_params.mode() == PreviewMode::interior && !m_checks.textCuts().isEmpty();
    m_textCutBanner->setVisible(showCuts);
    if (showCuts) {
        QStringList lines;
        for (const PdfTextCut& cut : m_checks.textCuts())
            lines << pdfTextCutMessage(cut);
        m_textCutText->setText(t.pdfPreviewTextCuts(lines.join(QLatin1Char('\n'))));
    }
    if (auto* up = m_lowResBanner->findChild<QPushButton*>(QStringLiteral("upscale"))) {
        // Also locked while the book cannot be changed, because upscaling works on its scene
        // images.
        up->setEnabled(!m_checks.upscaling() && !book().saving().isLocked());
        up->setText(m_checks.upscaling() ? QStringLiteral("…") : t.pvwUpscale());
    }
    m_busyStrip->setVisible(m_busy);

    // The order decides. Error and "no pages" need the newest build to be finished; pages already
    // there stay visible while a newer build is running; the waiting page is what remains, mostly
    // before the first pages exist.
    if (m_error && m_latestDone) {
        m_bodyText->setText(t.pvwError(*m_error));
        m_body->setCurrentWidget(m_bodyText);
    } else if (m_pages && m_pages->isEmpty() && m_latestDone) {
        m_bodyText->setText(t.pvwNoPages());
        m_body->setCurrentWidget(m_bodyText);
    } else if (m_pages && !m_pages->isEmpty()) {
        m_body->setCurrentWidget(m_viewer);
    } else {
        m_body->setCurrentWidget(m_waiting);
    }
    // Filled completely before it is passed on, since setState() takes the whole state and not a
    // change.
    PageViewerState vs;
    m_paging.fill(vs);
    vs.coverMode = m_params.mode() == PreviewMode::cover;
    vs.layout = {m_coverPos, m_backPos};
    vs.guides = m_params.safeZoneGuides;
    m_viewer->setState(vs);
    // A zoom of 1.25 reads "125%"; rounding hides the fractions that repeated steps leave.
    m_zoomLabel->setText(QStringLiteral("%1%").arg(std::lround(m_paging.zoom() * 100)));
    m_wheelHint->setVisible(!m_deps.visibility || m_deps.visibility->showHelpTexts());
    refreshProgress();
}

// --- Screen -----------------------------------------------------------------

PdfPreviewScreen::PdfPreviewScreen(PdfPreviewParams params, PdfPreviewDeps deps, QWidget* parent)
    : QWidget(parent), d(std::make_unique<PdfPreviewScreenPrivate>(this, std::move(params), std::move(deps)))
{
    setObjectName(QStringLiteral("pdfPreview"));
    // Comes after d has been set: building the widgets inside the state object's own constructor
    // would run while the screen's d is still empty.
    d->start();
}

PdfPreviewScreen::~PdfPreviewScreen()
{
    // Flushes a pending bleed width while the screen is still whole. d is then destroyed before
    // the QWidget base, which takes it off the parent's child list, so the base does not delete it
    // a second time.
    d->shutdown();
}

const PdfPreviewParams& PdfPreviewScreen::params() const
{
    return d->params();
}

void PdfPreviewScreen::closeEvent(QCloseEvent* event)
{
    // Closing need not delete the widget, so the clock and the pending update are dealt with here
    // and not left to the destructor.
    d->shutdown();
    QWidget::closeEvent(event);
}

// Shows a finished screen in a modal window. Without a context or a screen nothing happens.
void openPdfPreview(QWidget* context, PdfPreviewScreen* screen)
{
    if (!context || !screen)
        return;
    LayoutPrefs* prefs = screen->state().prefs();
    // The modal window is looked up at the click, since it does not exist yet when this connection
    // is made.
    QObject::connect(screen, &PdfPreviewScreen::closeRequested, screen, [screen] {
        if (ModalScreen* modal = ModalScreen::of(screen))
            modal->finish();
    });
    openModalScreen(context->window(), screen, QStringLiteral("pdfPreview"), prefs, nullptr, {}, 1280, 900);
}

void openPdfPreview(QWidget* context, PdfPreviewParams params, PdfPreviewDeps deps)
{
    // The provider is tested before the screen is made, because its constructor already reads the
    // book.
    if (!context || !params.provider)
        return;
    openPdfPreview(context, new PdfPreviewScreen(std::move(params), std::move(deps)));
}

#include "moc_pdf_preview_screen.cpp"
