// Placing the order: the pipeline behind "Bestellen" from the checks to the
// success dialog. The steps from submission to the record run in the app's
// committer, so closing the screen never loses a placed order.
#include "screens/pod_order/pod_order_state.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/pod_provider.h"
#include "screens/pdf_preview/print_preflight.h"
#include "screens/pod_order/expresta_product_builder_model.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "services/pod/peecho_pod_service.h"
#include "services/pod/pod_formats.h"
#include "services/pod/lulu_package_ids.h"
#include "services/pod/pod_bookkeeping.h"
#include "services/pod/lulu_pod_service.h"
#include "services/pod/pod_order_committer.h"
#include "services/pod/pod_sku.h"
#include "services/pod/pod_upload_service.h"
#include "services/pod/print_preflight_service.h"
#include "services/settings/settings_service.h"
#include "utils/cover_color.h"
#include "utils/future_task.h"
#include "utils/timer_source.h"
#include "widgets/mascot_animation.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Shows a short message on the screen's host widget, as an error unless told otherwise. It does
// nothing once the screen is closed or has no host, so the steps below can call it without testing
// first.
void placeSnack(PodOrderState& s, const QString& message, SnackKind kind = SnackKind::error)
{
    if (!s.isClosed() && s.host())
        showSnack(s.host(), message, kind);
}

/// The error snack of a failed run: 8 s with the log.
void placeFailureSnack(QPointer<PodOrderState> state, const QString& message)
{
    // The pointer is tested before anything is read through it, because the state object may
    // already be gone when the failure is reported.
    if (!state || state->isClosed() || !state->host())
        return;
    // The action captures the QPointer rather than a reference: the snack stays up for seconds and
    // the state may be destroyed before the button is pressed.
    showSnack(state->host(), message, SnackKind::error, std::chrono::seconds(8), state->texts().podFilesShowLog(),
              [state] {
                  if (state)
                      state->printFiles().openLog();
              });
}

// Common ending of an attempt: closes the log, ends the progress and releases the busy flag. The
// status text is left alone, so a caller that wants it cleared does so itself. Log and progress
// are ended even after the screen was closed; just the update of the screen is skipped then.
void finishRun(PodOrderState& s)
{
    if (s.log)
        s.log->finish();
    s.run().endProgress();
    if (!s.isClosed())
        s.update([&] { s.busy = false; });
}

QString signedDifference(double diff)
{
    // QString::number writes the minus sign itself, so just the plus has to be added: 1.5 becomes
    // "+1.50", -0.25 becomes "-0.25" and zero stays "0.00".
    return (diff > 0 ? QStringLiteral("+") : QString()) + QString::number(diff, 'f', 2);
}

/// Asks the print service for a quote of the order as it stands now.
FutureTask<bool> requote(QPointer<PodOrderState> state)
{
    // Returns true when a fresh quote is stored. The caller must have created the log first, since
    // it is used here without a test. Failures of the service are reported here, so callers just
    // stop on false.
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    // Uses the same quantity and cart items as quoteKey(), so the stored key describes exactly
    // what was asked. No request or no service ends in false without a message.
    const auto request = s.quoteRequest(s.geometry().qty(), s.cart().cartItems());
    if (!request || !s.pod())
        co_return false;
    s.log->step = t.podPlacePrecheckStep();
    s.update([&] {
        s.busy = true;
        s.status = t.podPlacePrecheckStatus();
    });
    try {
        PodQuote quote = co_await awaitFuture(state.data(), s.pod()->quote(*request));
        // The screen may have been closed while the service was answering; the quote is then
        // dropped.
        if (s.isClosed())
            co_return false;
        s.log->info(t.podPlacePrecheckOk(QString::number(quote.total, 'f', 2), quote.currency));
        // The quote and the key of the order it was made for are stored together. The payment step
        // compares that key with a new one to see whether the price still fits, so one must not be
        // set without the other.
        s.update([&] {
            s.quote = std::move(quote);
            s.placement().quotedFor = s.placement().quoteKey();
            s.busy = false;
            s.status.reset();
        });
        co_return true;
    } catch (...) {
        if (s.isClosed())
            co_return false;
        const QString message = skuFailureText(std::current_exception());
        s.logError(message);
        // The log is closed before the snack appears, so the error is already in it when the user
        // opens it from there.
        s.log->finish();
        s.update([&] {
            s.busy = false;
            s.status.reset();
        });
        placeFailureSnack(state, message);
        co_return false;
    }
}

// Runs as a chain of gates: each one that fails or is declined ends the coroutine. After a wait
// the screen may have been closed, hence the repeated isClosed() tests. What an exit must clean up
// depends on how far the run got: nothing is uploaded before the print files step, after it
// dropFiles() removes the uploads, and once the order is submitted the outcome decides.
FutureTask<void> podPlaceRun(QPointer<PodOrderState> state)
{
    // The reference saves a dereference at each use, while the QPointer itself stays in the
    // coroutine frame and is handed on to the helpers that test it.
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    const PodProviderKind kind = s.activeKind();
    // A submission whose answer was lost must be checked by the user first:
    // sending it again could place a second order.
    if (const auto pending = s.placement().pendingSubmission()) {
        // pendingSubmission() already returns the finished message with the order's reference, so
        // it is shown as it is.
        placeSnack(s, *pending);
        co_return;
    }
    // One order per book: never a second while one is on its way or placed.
    if (PodOrderCommitter* committer = s.services().committer) {
        if (const auto refusal = committer->placementRefusal(s.book().project().id)) {
            placeSnack(s, *refusal);
            // With no submission running, the refusal comes from an earlier order, so recovery is
            // started to bring the screen up to date. Its result is not awaited. While a
            // submission is running, it is left alone.
            if (!committer->isSubmitting(s.book().project().id))
                s.placement().recoverOrder();
            co_return;
        }
    }
    // 1–6: what forbids ordering, the address, the product code, the upload.
    if (const QStringList blockers = s.geometry().blockers(); !blockers.isEmpty()) {
        // One blocker at a time: with several, the next one shows up at the next attempt.
        placeSnack(s, blockers.first());
        co_return;
    }
    if (const auto problem = s.delivery().addressError(kind)) {
        placeSnack(s, *problem);
        co_return;
    }
    // Without a usable code the product builder is opened. The code is tested again afterwards,
    // because the builder can be left without choosing anything.
    if (kind == PodProviderKind::expresta && !podsku::isUsableCode(kind, s.productCodes().skuCtrl)) {
        placeSnack(s, t.podPlaceExprestaCode(), SnackKind::info);
        co_await awaitFuture(state.data(), s.productCodes().composeSku(kind, s.host()));
        if (s.isClosed() || !podsku::isUsableCode(kind, s.productCodes().skuCtrl))
            co_return;
    }
    // The same detour for Peecho, without the hint beforehand.
    if (kind == PodProviderKind::peecho && !podsku::isUsableCode(kind, s.productCodes().skuCtrl)) {
        co_await awaitFuture(state.data(), s.productCodes().composeSku(kind, s.host()));
        if (s.isClosed() || !podsku::isUsableCode(kind, s.productCodes().skuCtrl))
            co_return;
    }
    // The code is saved to the book before any file is built or anything is ordered, so the book
    // keeps the choice even if the attempt stops later.
    co_await awaitFuture(state.data(), s.productCodes().saveSkuToBook());
    if (s.isClosed())
        co_return;
    // Tested for presence here; orderRequest() reads the address again when the request is built.
    const std::optional<ShippingAddress> address = s.delivery().address();
    if (!address)
        co_return;
    // Required for a repeat order too, since this test comes before the run knows whether files
    // have to be uploaded.
    PodUploadService* upload = s.services().upload;
    if (!upload || !upload->isAvailable()) {
        placeSnack(s, t.podFilesCloudRequired());
        co_return;
    }
    // 7: the log of this attempt.
    s.log.emplace(s.book().project().title, podkind::label(kind), s.run().timers());
    // Cleared so that files chosen for reuse in an earlier attempt are not carried into this one;
    // the offer comes again at step 10.
    s.printFiles().reuseFrom.reset();
    // 8: the street.
    if (!s.delivery().streetCheck) {
        // Asked just when no result is stored yet; an existing one is used as it stands.
        co_await awaitFuture(state.data(), s.delivery().checkStreet());
        if (s.isClosed())
            co_return;
    }
    // An unknown street does not forbid the order, but the user has to confirm it. A check that
    // ended neither as found nor as not found passes without question or log entry.
    if (s.delivery().streetCheck && s.delivery().streetCheck->state == StreetCheckState::notFound) {
        const QString street = s.delivery().street1Ctrl.trimmed();
        // The outer trim removes the space that is left when one part is empty: no postcode and
        // "Berlin" give "Berlin", not " Berlin".
        const QString place = QString(s.delivery().postcodeCtrl.trimmed() + QLatin1Char(' ') + s.delivery().cityCtrl.trimmed()).trimmed();
        const bool go = co_await awaitFuture(
            state.data(), s.previewParts().confirm(s.host(), t.podPlaceStreetTitle(),
                                                   t.podStreetConfirmMessage(street, place),
                                                   t.podPlaceStreetConfirm()));
        if (!go || s.isClosed())
            co_return;
        // Logged after the confirmation, so the log shows that the order went on with an
        // unconfirmed street.
        s.log->warn(t.podPlaceStreetWarn(street, place), t.podPlaceStreetAdvice(), t.podPlaceStreetStep());
    } else if (s.delivery().streetCheck && s.delivery().streetCheck->state == StreetCheckState::found) {
        s.log->info(t.podPlaceStreetFound(), t.podPlaceStreetStep());
    }
    // 9: the pre-check quote.
    if (kind == PodProviderKind::lulu || kind == PodProviderKind::expresta) {
        // requote() has already shown its own error, so a false ends the run without another
        // message.
        if (!co_await awaitFuture(state.data(), requote(state).future()))
            co_return;
    }
    // 10: reuse of earlier files.
    std::optional<QString> fingerprint;
    // A reprint skips the offer and leaves the fingerprint empty; the record takes over that of
    // the repeated order further down.
    if (!s.reprintOf()) {
        if (const auto key = s.printFiles().productKey()) {
            // Computed from the product key and the page count along with the book. The value
            // serves twice: to look for matching earlier files now, and in the order record so
            // that later orders can match this one.
            fingerprint = s.printFiles().bookFingerprint(key, s.geometry().pageCount());
            const bool go = co_await awaitFuture(state.data(), s.printFiles().offerFileReuse(*fingerprint));
            if (s.isClosed() || !go)
                co_return;
        }
    }
    // 11–13: a repeat needs no checks of the files.
    const std::optional<PodOrderRecord> repeat = s.reprint();
    // Decided once from a copy of the record and used for the rest of the run, so the choice
    // between building files and reusing the printed product cannot change at one of the waits.
    const bool repeating = repeat.has_value();
    if (!repeating) {
        const QStringList low = co_await awaitFuture(state.data(), s.lowResImages());
        if (s.isClosed())
            co_return;
        if (!low.isEmpty()) {
            // The dialog is awaited first and the closed test follows, so a yes does not count if
            // the screen was closed meanwhile.
            if (!co_await awaitFuture(state.data(), s.confirmLowRes(s.host(), low)) || s.isClosed())
                co_return;
            // The log names at most five images: with seven, the first five are joined and " …" is
            // added, while the count still says seven.
            QString names = low.mid(0, 5).join(QStringLiteral(", "));
            if (low.size() > 5)
                names += QStringLiteral(" …");
            s.log->warn(t.podPlaceLowResWarn(int(low.size()), names), podAdviceFor(QStringLiteral("resolution")),
                        t.podPlaceLowResStep());
        }
        const auto report = co_await awaitFuture(state.data(), s.runPreflight(s.host()));
        if (s.isClosed())
            co_return;
        // Errors do not end the run by themselves: the report is shown, then the user may order
        // anyway. Warnings alone, or no report at all, go straight on.
        if (report && report->errorCount() > 0) {
            if (auto preflight = s.previewParts().preflight)
                preflight->showPrintPreflightDialog(s.host(), report);
            if (s.isClosed())
                co_return;
            const bool anyway = co_await awaitFuture(
                state.data(), s.previewParts().confirm(s.host(), t.podPlacePreflightTitle(),
                                                       t.podPreflightBlockMessage(report->errorCount()),
                                                       t.podChkOrderAnyway()));
            if (!anyway || s.isClosed())
                co_return;
            s.log->warn(t.podPlacePreflightWarn(report->errorCount()), t.podPlacePreflightAdvice(),
                        t.podPlacePreflightStep());
        }
    }
    // 14–17: the print files under the progress dialog.
    const QList<PodCartItem> cart = s.cart().orderCart();
    // A repeat needs no files of its own book, so its plan starts empty and grows just by the cart
    // books that have an editor.
    PodStepPlan plan = repeating ? PodStepPlan{} : s.printFiles().printFilePlan(s.printFiles().imageSceneCount());
    for (const PodCartItem& item : cart) {
        if (item.editor) {
            // Must match the product given to the build below, otherwise the planned steps would
            // not fit the work that is done.
            const PrintProduct product{item.pageCount, QStringLiteral("210x210"), item.productCode};
            plan += s.printFiles().printFilePlan(int(item.editor->scenes().size()), product);
        }
    }
    s.run().beginProgress(plan);
    // With nothing to build, as in a repeat without such cart books, no dialog flashes up.
    if (!plan.isEmpty())
        s.run().showProgressDialog();
    std::optional<PodPrintFiles> files;
    QList<PodLineItem> lines;
    // C++ does not allow co_await inside a catch block, so the handlers just note what happened
    // and the cleanup follows after the try.
    bool cancelled = false;
    std::optional<QString> failure;
    try {
        if (!repeating) {
            files = co_await awaitFuture(state.data(), s.printFiles().buildAndUploadPrintFiles(s.printFiles().imprint(), s.printFiles().presentationSettings()));
            // No files without an exception means the build ended early on its own; no further
            // message is shown here.
            if (!files) {
                finishRun(s);
                co_return;
            }
        } else if (std::any_of(cart.begin(), cart.end(), [](const PodCartItem& i) { return bool(i.editor); })) {
            // In a repeat the main book is not built, so the upload attempt for the cart books is
            // opened explicitly before the loop.
            s.printFiles().newUploadAttempt();
        }
        for (const PodCartItem& item : cart) {
            // Starts from the item's own data. Without an editor the line is passed on unchanged;
            // with one, the addresses and checksums of the new files and a new reference are
            // filled in.
            PodLineItem line = item.lineItem();
            if (item.editor) {
                PodPrintFileOverrides o;
                // A plain pointer without ownership; the cart copy above holds the editor for the
                // whole loop.
                o.editor = item.editor.get();
                o.product = PrintProduct{item.pageCount, QStringLiteral("210x210"), item.productCode};
                o.pages = item.pageCount;
                // The page multiple follows from the binding in this item's own code, which can
                // differ from that of the main book.
                o.pageMultiple = luluPageMultiple(luluBindingOf(item.productCode));
                const auto f = co_await awaitFuture(
                    state.data(), s.printFiles().buildAndUploadPrintFiles(s.printFiles().imprint(), s.printFiles().presentationSettings(o.editor), o));
                if (!f) {
                    // Files uploaded before this point belong to an order that will not happen, so
                    // they are removed. The progress ends first so that its dialog does not stay
                    // open during the removal.
                    s.run().endProgress();
                    co_await awaitFuture(state.data(), s.printFiles().removeUploads());
                    finishRun(s);
                    co_return;
                }
                line.interiorUrl = f->interiorUrl;
                line.coverUrl = f->coverUrl;
                line.interiorMd5 = f->interiorMd5;
                line.coverMd5 = f->coverMd5;
                // Book id and the time in microseconds, made from milliseconds: 1234 ms gives the
                // suffix "-1234000". The order reference further down has the same form.
                line.externalId = item.editor->project().id + QLatin1Char('-') +
                                  QString::number(s.run().timers().now().toMSecsSinceEpoch() * 1000);
            }
            lines.append(line);
        }
    } catch (const Cancelled&) {
        // Must come before the general handler, which would otherwise report a deliberate cancel
        // as a failure.
        cancelled = true;
    } catch (...) {
        failure = skuFailureText(std::current_exception());
    }
    if (cancelled) {
        // A cancel removes what was uploaded and ends quietly, without an error snack.
        co_await awaitFuture(state.data(), s.printFiles().cancelCleanup());
        finishRun(s);
        co_return;
    }
    if (failure) {
        s.run().endProgress();
        // The error is logged before finishRun() closes the log.
        s.logError(*failure);
        s.update([&] { s.status.reset(); });
        placeFailureSnack(state, *failure);
        finishRun(s);
        co_return;
    }
    s.run().endProgress();
    // The form is released while the user decides on the confirmation and the payment; busy is set
    // again right before the submission.
    s.update([&] {
        s.busy = false;
        s.status.reset();
    });
    // Undoes the uploads of this run on each exit where no order can exist. A repeat without
    // editor books uploaded nothing and gets a finished future, so callers can await it either
    // way.
    const auto dropFiles = [&]() -> QFuture<void> {
        return repeating && !std::any_of(cart.begin(), cart.end(), [](const PodCartItem& i) { return bool(i.editor); })
            ? QtFuture::makeReadyFuture()
            : s.printFiles().removeUploads();
    };
    // The reference: from the journal when an earlier attempt left one, so a
    // retry (even after a restart) sends the same one.
    if (const auto entry = s.placement().journalEntry())
        s.placement().orderRef = entry->ref;
    // Made just when neither the journal nor an earlier press in this session left one. Declining
    // the confirmation and ordering again therefore keeps the same reference.
    if (!s.placement().orderRef)
        s.placement().orderRef = s.book().project().id + QLatin1Char('-') +
                     QString::number(s.run().timers().now().toMSecsSinceEpoch() * 1000);
    // 18: the confirmation.
    if (!co_await awaitFuture(state.data(), s.billing().dialogs().confirmOrder())) {
        co_await awaitFuture(state.data(), dropFiles());
        finishRun(s);
        co_return;
    }
    if (s.isClosed())
        co_return;
    PodOrderCommitter* committer = s.services().committer;
    // Written before the payment and the submission, so that the reference outlives a crash or
    // restart from here on. An existing entry is kept, because its reference was adopted above.
    if (committer && !s.placement().journalEntry()) {
        PodJournalEntry e;
        e.bookId = s.book().project().id;
        e.ref = *s.placement().orderRef;
        e.service = kind;
        e.proof = s.proof;
        // The quote id is read from the raw answer; if it is missing or not a string, the entry
        // gets an empty one.
        if (s.quote)
            e.quoteId = json::asString(s.quote->raw.value("_quote_id", Json())).value_or(QString());
        std::optional<QString> journalError;
        try {
            committer->journal().commit(e);
        } catch (...) {
            journalError = skuFailureText(std::current_exception());
        }
        // Without a journal entry nothing is paid or sent: a lost answer could not be traced
        // afterwards.
        if (journalError) {
            placeSnack(s, t.podPlaceJournalFailed(*journalError));
            co_await awaitFuture(state.data(), dropFiles());
            finishRun(s);
            co_return;
        }
    }
    // 19: the payment, for a price of exactly this order.
    bool paid = false;
    if (s.billing().mustPayViaPayPal()) {
        // The form may have changed since the pre-check. For example, a quantity raised from 1 to
        // 2 changes the key, and a new quote is fetched before money is collected. With no quote
        // at all this step is skipped.
        if (s.quote && s.placement().quotedFor != s.placement().quoteKey()) {
            if (!co_await awaitFuture(state.data(), requote(state).future())) {
                co_await awaitFuture(state.data(), dropFiles());
                finishRun(s);
                co_return;
            }
        }
        const bool ok = co_await awaitFuture(state.data(), s.billing().collectPayment());
        if (s.isClosed())
            co_return;
        // No payment, no order: the uploads go, while the journal entry and its reference stay for
        // the next attempt.
        if (!ok) {
            co_await awaitFuture(state.data(), dropFiles());
            finishRun(s);
            co_return;
        }
        // From here on a failure has to deal with the money as well; the flag also puts the
        // payment data into the record.
        paid = true;
    }
    // 20–24: placed and recorded by the committer.
    s.update([&] {
        s.busy = true;
        s.status = t.podPlaceSubmitting();
    });
    if (!committer) {
        finishRun(s);
        co_return;
    }
    PodCommitJob job;
    // The stored entry supplies fields such as the quote id; book, reference and service are then
    // set from this run, which also covers an empty default entry.
    job.entry = s.placement().journalEntry().value_or(PodJournalEntry{});
    job.entry.bookId = s.book().project().id;
    job.entry.ref = *s.placement().orderRef;
    job.entry.service = kind;
    job.request = s.placement().orderRequest(files, lines);
    job.quote = s.quote;
    job.addressMap = s.placement().addressMap();
    // Everything known from the form is recorded now, with an empty order. What depends on the
    // service's answer is filled in by makeRecord.
    PodOrderRecord base = s.placement().orderRecord(PodOrder{}, std::nullopt, fingerprint, paid);
    // A repeat prints the same files, so it inherits the fingerprint of the order it repeats.
    if (!fingerprint && repeat)
        base.fingerprint = repeat->fingerprint;
    const std::optional<PodQuote> quote = s.quote;
    TimerSource* clock = &s.run().timers();
    // May be called after the screen is closed, so it works on copies and does not touch the
    // state. The clock is the exception: it is captured as a pointer and has to outlive the
    // submission.
    job.makeRecord = [base, quote, clock, repeat](const PodOrder& order,
                                                  const std::optional<std::pair<double, QString>>& cost) {
        PodOrderRecord r = base;
        r.id = order.id;
        r.createdAt = DateTime::fromQDateTime(clock->now()).toLocal();
        // The final cost wins over the quote; with neither, the cost stays empty rather than zero.
        // The currency follows the same order, so both come from one source.
        r.totalCost = cost ? std::optional(cost->first) : quote ? std::optional(quote->total) : std::nullopt;
        r.currency = cost ? std::optional(cost->second) : quote ? std::optional(quote->currency) : std::nullopt;
        r.statusLabel = order.statusName.isEmpty() ? enumName(order.status) : order.statusName;
        r.trackingUrls = order.trackingUrls;
        // The service's first printable id is preferred. If it names none, a repeat keeps the old
        // id, so that it can be repeated again.
        r.printableId = !order.printableIds.isEmpty() ? std::optional(order.printableIds.first())
                        : repeat                      ? repeat->printableId
                                                      : std::nullopt;
        r.arrivalMin = order.arrivalMin;
        r.arrivalMax = order.arrivalMax;
        r.statusMessage = order.statusMessage;
        // Without a date from the service, production is due after its delay in minutes, or 60 if
        // none is given: a delay of 5 adds 300 seconds, the default 3600.
        r.productionDue = order.productionDue
            ? order.productionDue
            : std::optional(DateTime::fromQDateTime(clock->now().addSecs(60LL * order.productionDelay.value_or(60))).toLocal());
        return r;
    };
    const PodCommitOutcome outcome = co_await awaitFuture(state.data(), committer->submit(std::move(job)));
    // The committer does the recording, so a closed screen just has its log finished.
    if (s.isClosed()) {
        if (s.log)
            s.log->finish();
        co_return;
    }
    if (outcome.result == PodCommitResult::inFlight) {
        // Another attempt holds this book's order: its files and its payment
        // belong to it, so nothing is removed or refunded here.
        s.logError(outcome.message);
        s.update([&] { s.status.reset(); });
        placeFailureSnack(state, outcome.message);
        // Reloaded so that the payment just made, which did not go into an order of this run,
        // shows up among the open ones.
        if (paid)
            s.billing().loadOpenPayments();
        finishRun(s);
        co_return;
    }
    if (outcome.result != PodCommitResult::placed) {
        QString message = outcome.message;
        // Nothing was sent because the journal could not be written, so the message says so.
        if (outcome.result == PodCommitResult::notSent)
            message = t.podPlaceJournalFailed(outcome.message);
        if (outcome.result == PodCommitResult::unknown) {
            // The order may exist: no refund, the files stay for the service.
            message += QStringLiteral("\n\n") + t.podPlaceUnknownAnswer();
        } else {
            // No order came about, so the uploads are no longer needed. The payment is handled
            // after that, and its result is appended to the message the user sees.
            co_await awaitFuture(state.data(), dropFiles());
            if (paid && !s.isClosed())
                message += QStringLiteral("\n\n") + co_await awaitFuture(state.data(), s.billing().afterPaidFailure(message));
        }
        if (s.isClosed())
            co_return;
        s.logError(message);
        s.update([&] { s.status.reset(); });
        placeFailureSnack(state, message);
        finishRun(s);
        co_return;
    }
    // 21–27: the order exists; what follows only reports.
    const PodOrder& order = *outcome.order;
    const QString statusName = order.statusName.isEmpty() ? enumName(order.status) : order.statusName;
    if (outcome.finalCost && s.quote) {
        const double diff = outcome.finalCost->first - s.quote->total;
        const QString cost = PodOrderPayment::money(outcome.finalCost->first, outcome.finalCost->second);
        // Up to five cents count as the same price. The tiny extra absorbs rounding in binary
        // fractions: 20.05 against 20.00 can come out slightly above 0.05 and still passes, while
        // 20.06 is logged as "+0.06".
        if (std::abs(diff) > 0.05 + 1e-9)
            s.log->warn(t.podPlaceCostDiff(cost, PodOrderPayment::money(s.quote->total, s.quote->currency),
                                           signedDifference(diff)),
                        t.podPlaceCostAdvice(), t.podPlaceCostStep());
        else
            s.log->info(t.podPlaceCostSame(cost), t.podPlaceCostStep());
    }
    // The next order needs a new reference. If recording failed, the old one is kept, so that
    // another attempt does not look like a new order.
    if (!outcome.recordError)
        s.placement().orderRef.reset();
    QString arrival;
    // Shown just when both ends of the arrival window are known, as day and month in local time.
    if (order.arrivalMin && order.arrivalMax)
        arrival = QStringLiteral(" · ") + t.podEtaLine(order.arrivalMin->toLocal().toQDateTime().toString(QStringLiteral("dd.MM.")),
                                                     order.arrivalMax->toLocal().toQDateTime().toString(QStringLiteral("dd.MM.")));
    const QString created = t.podOrderCreatedStatus(order.id, statusName) + arrival;
    s.update([&] { s.status = created; });
    s.log->info(t.podPlaceCreatedLog(order.id, order.statusName), t.podPlaceOrderStep());
    QString text = created;
    // Half a cent of tolerance hides rounding: with 20.00 paid, a cost of 20.004 stays quiet and
    // 20.01 adds the note.
    if (paid && outcome.finalCost && s.billing().paidAmount && outcome.finalCost->first > *s.billing().paidAmount + 0.005)
        text += QStringLiteral("\n\n") +
                t.podPlaceCostAbovePaid(PodOrderPayment::money(outcome.finalCost->first, outcome.finalCost->second),
                                        PodOrderPayment::money(*s.billing().paidAmount, s.billing().paidCurrency.value_or(QString())));
    // The order itself went through, so the success dialog still appears, with the failed record
    // as an addition.
    if (outcome.recordError) {
        s.log->warn(t.podPlaceRecordFailed(order.id, *outcome.recordError));
        text += QStringLiteral("\n\n") + t.podPlaceRecordFailed(order.id, *outcome.recordError);
    }
    // The screen stays busy until the dialog is dismissed, which keeps the form locked while the
    // result is on show.
    co_await awaitFuture(state.data(), s.billing().dialogs().showSuccess(t.podOrderCreatedSnack(order.id), text));
    if (!s.isClosed())
        finishRun(s);
}

// Works in two stages: first it follows a submission that is still running, then it asks the
// committer to settle what the journal holds for this book. The first stage must end before the
// second, so that an order under way is not treated as a leftover.
FutureTask<void> podRecoverRun(QPointer<PodOrderState> state)
{
    PodOrderState& s = *state;
    PodOrderCommitter* committer = s.services().committer;
    if (!committer)
        co_return;
    // A submission still running (the screen was closed and opened again):
    // shown as running, and its end reported here; never a second one.
    if (const auto running = committer->running(s.book().project().id)) {
        const AppLocalizations& t = s.texts();
        s.update([&] {
            s.busy = true;
            s.status = t.podPlaceSubmitting();
        });
        const PodCommitOutcome o = co_await awaitFuture(state.data(), *running);
        if (s.isClosed())
            co_return;
        // Busy and status are reset directly, since this run has no log or progress of its own to
        // end.
        s.update([&] {
            s.busy = false;
            s.status.reset();
        });
        // An outcome without an order falls through to its message; with an empty message nothing
        // is shown.
        if (o.result == PodCommitResult::placed && o.order)
            placeSnack(s, t.podOrderCreatedSnack(o.order->id), SnackKind::success);
        else if (!o.message.isEmpty())
            placeSnack(s, o.message);
    }
    const QList<PodRecovered> found = co_await awaitFuture(state.data(), committer->recover(s.book().project().id));
    if (s.isClosed())
        co_return;
    for (const PodRecovered& r : found) {
        // Just orders that were recorded and have an id are announced; other findings stay silent
        // here.
        if (r.recorded && r.entry.orderId)
            placeSnack(s, s.texts().podPlaceRecovered(*r.entry.orderId), SnackKind::success);
    }
    // Redraws even when nothing was announced, because the journal may have changed and the
    // pending notice depends on it.
    s.update();
}

} // namespace

QFuture<void> PodOrderPlacement::placeOrder() { return podPlaceRun(QPointer<PodOrderState>(&m_state)); }

QFuture<void> PodOrderPlacement::recoverOrder() { return podRecoverRun(QPointer<PodOrderState>(&m_state)); }

// Looked up afresh at each call under the book's project id, so callers see changes made by the
// committer. Empty without a committer.
std::optional<PodJournalEntry> PodOrderPlacement::journalEntry() const
{
    if (!m_state.services().committer)
        return std::nullopt;
    return m_state.services().committer->journal().entry(m_state.book().project().id);
}

// Returns the message to show when an earlier submission ended without a known answer, or nothing
// when ordering may go on.
std::optional<QString> PodOrderPlacement::pendingSubmission() const
{
    const auto entry = journalEntry();
    // Expresta looks the reference up before it places an order, so sending
    // it again is safe; the other services could place it twice.
    if (!entry || entry->stage != PodJournalStage::submitting || entry->service == PodProviderKind::expresta)
        return std::nullopt;
    // A submission that is still running is not lost; its answer is awaited elsewhere.
    if (m_state.services().committer->isSubmitting(entry->bookId))
        return std::nullopt;
    return m_state.texts().podPlacePending(entry->ref);
}

// Releases the blocked submission so that the book can be ordered again. A failure is reported and
// not passed on, and the screen is redrawn in both cases.
void PodOrderPlacement::releasePendingSubmission()
{
    if (!m_state.services().committer)
        return;
    try {
        m_state.services().committer->releaseSubmission(m_state.book().project().id);
    } catch (...) {
        placeSnack(m_state, m_state.texts().podPlaceJournalFailed(skuFailureText(std::current_exception())));
    }
    m_state.update();
}

// Turns a product code into readable text in the way of its service, or returns nothing if the
// code cannot be read. Expresta descriptions can have several lines.
std::optional<QString> PodOrderPlacement::codeDescription(PodProviderKind kind, const QString& code) const
{
    const AppLocalizations& t = m_state.texts();
    if (kind == PodProviderKind::expresta) {
        // Counts as landscape when the width exceeds the height by more than 8 percent: 297 × 210
        // does (limit 226.8), 210 × 210 and 220 × 210 do not.
        const PageSizeMm page = m_state.geometry().pageMm();
        if (const auto lines = describeExprestaCode(t, code, page.width > page.height * 1.08))
            return lines->join(QLatin1Char('\n'));
        return std::nullopt;
    }
    if (kind == PodProviderKind::peecho) {
        if (const auto offering = PeechoOffering::fromCode(code))
            return t.podPeechoChosen(offering->name, offering->dynamic
                                                         ? t.podOrdPeechoDynamicSize()
                                                         : podformats::sizeLabelCm(offering->width, offering->height));
        return std::nullopt;
    }
    if (!code.isEmpty())
        return describeLuluPackageId(t, code);
    return std::nullopt;
}

// Falls back to the binding label when the code yields no description, and joins several lines
// with " · " to fit one row.
QString PodOrderPlacement::productDescription() const
{
    // The order is printed as its product code says, whatever the form's own choices.
    return codeDescription(m_state.activeKind(), m_state.productCodes().skuCtrl.trimmed()).value_or(m_state.bindingLabel()).replace(QLatin1Char('\n'),
                                                                                            QStringLiteral(" · "));
}

// The delivery fields as typed, trimmed but not checked. Empty fields are kept as empty strings,
// so the set of keys is the same for each order.
QMap<QString, QString> PodOrderPlacement::addressMap() const
{
    return {{QStringLiteral("name"), m_state.delivery().nameCtrl.trimmed()},         {QStringLiteral("street1"), m_state.delivery().street1Ctrl.trimmed()},
            {QStringLiteral("street2"), m_state.delivery().street2Ctrl.trimmed()},   {QStringLiteral("city"), m_state.delivery().cityCtrl.trimmed()},
            {QStringLiteral("state"), m_state.delivery().stateCtrl.trimmed()},       {QStringLiteral("postcode"), m_state.delivery().postcodeCtrl.trimmed()},
            {QStringLiteral("country"), m_state.delivery().countryCtrl.trimmed()},   {QStringLiteral("phone"), m_state.delivery().phoneCtrl.trimmed()},
            {QStringLiteral("email"), m_state.delivery().emailCtrl.trimmed()}};
}

// Counts the copies of the additional books; those of the main book are not included and are added
// by orderRecord().
int PodOrderPlacement::cartQuantity() const
{
    int sum = 0;
    for (const PodCartItem& item : m_state.cart().orderCart())
        sum += item.quantity;
    return sum;
}

QString PodOrderPlacement::hex(quint32 argb)
{
    // Drops the alpha byte and pads to six digits, so leading zeros survive: 0xFF00AB0C becomes
    // "#00AB0C".
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// A text fingerprint of what the quote was asked for; two equal keys mean the price still applies.
// A new input that affects the price must be added here, or an old quote would be used for a
// changed order. Empty when no request can be formed.
QString PodOrderPlacement::quoteKey() const
{
    const auto request = m_state.quoteRequest(m_state.geometry().qty(), m_state.cart().cartItems());
    if (!request)
        return {};
    Json key = Json::object();
    key["kind"] = enumName(m_state.activeKind()).toStdString();
    key["proof"] = m_state.proof;
    key["pages"] = request->product.pageCount;
    key["trim"] = request->product.trimSize.toStdString();
    key["code"] = request->product.productCode.value_or(QString()).toStdString();
    key["qty"] = request->quantity;
    key["level"] = enumName(request->shippingLevel).toStdString();
    const ShippingAddress& a = request->address;
    // Phone and email are left out, so correcting them does not cause a new quote.
    key["address"] = (QStringList{a.name, a.street1, a.street2, a.city, a.stateCode, a.postcode, a.countryCode}.join(
                          QLatin1Char('|')))
                         .toStdString();
    Json items = Json::array();
    for (const PodLineItem& line : request->lineItems)
        items.push_back(QString(line.title + QLatin1Char('|') + line.product.productCode.value_or(QString()) +
                                QLatin1Char('|') + QString::number(line.quantity))
                            .toStdString());
    key["items"] = items;
    return QString::fromStdString(key.dump());
}

// Builds the request from the current form. Files are absent for a repeat, which carries the
// printable id of the earlier order instead; the lines hold the additional books.
PodOrderRequest PodOrderPlacement::orderRequest(const std::optional<PodPrintFiles>& files, QList<PodLineItem> lines) const
{
    const Project& project = m_state.book().project();
    PodOrderRequest r;
    r.title = m_state.proof ? m_state.texts().podPlaceProofTitle(project.title) : project.title;
    r.product = m_state.geometry().printProduct();
    if (files) {
        r.interiorUrl = files->interiorUrl;
        r.coverUrl = files->coverUrl;
        r.interiorMd5 = files->interiorMd5;
        r.coverMd5 = files->coverMd5;
    }
    if (const auto repeat = m_state.reprint())
        r.printableId = repeat->printableId;
    r.lineItems = std::move(lines);
    // An empty text stands for a spine part that is switched off in the book.
    r.spineTitle = project.spineShowTitle ? project.title.trimmed() : QString();
    r.spineAuthor = project.spineShowAuthor ? project.author.trimmed() : QString();
    r.spineBackgroundColor = hex(covercolor::coverColorValue(project.coverColor));
    // Without a chosen spine text colour, one that is readable on the cover colour is used.
    r.spineTextColor = hex(covercolor::coverColorValue(project.spineTextColor.trimmed().isEmpty() ? covercolor::readableInkFor(project.coverColor)
                                                                                       : project.spineTextColor));
    if (const auto a = m_state.delivery().address())
        r.address = *a;
    r.quantity = m_state.geometry().qty();
    r.shippingLevel = m_state.shipping;
    // The reference saved in the journal goes along with the order, which is what ties a retry to
    // the first attempt.
    r.externalId = orderRef;
    if (!r.address.email.isEmpty())
        r.contactEmail = r.address.email;
    return r;
}

// Also used with an empty order and no final cost to prepare the base record before submission;
// id, costs and status are then replaced once the answer is there.
PodOrderRecord PodOrderPlacement::orderRecord(const PodOrder& order,
                                          const std::optional<std::pair<double, QString>>& finalCost,
                                          const std::optional<QString>& fingerprint, bool paid) const
{
    const Project& project = m_state.book().project();
    PodOrderRecord r;
    r.id = order.id;
    r.provider = m_state.activeKind();
    QString title = m_state.proof ? m_state.texts().podPlaceProofTitle(project.title) : project.title;
    const QList<PodCartItem> items = m_state.cart().orderCart();
    // With additional books the title also carries their number, since one record stands for the
    // whole order.
    if (!items.isEmpty())
        title = m_state.texts().podCartRecordTitle(title, int(items.size()));
    r.title = title;
    r.projectId = project.id;
    // All copies in the order: 2 of the main book and 3 in the cart give 5.
    r.quantity = m_state.geometry().qty() + cartQuantity();
    r.createdAt = DateTime::fromQDateTime(m_state.run().timers().now()).toLocal();
    if (finalCost) {
        r.totalCost = finalCost->first;
        r.currency = finalCost->second;
    } else if (m_state.quote) {
        r.totalCost = m_state.quote->total;
        r.currency = m_state.quote->currency;
    }
    r.packageId = m_state.printFiles().productKey();
    r.pageCount = m_state.geometry().printProduct().pageCount;
    r.fingerprint = fingerprint;
    // Payment data is taken over just for an order paid in this run, so details left from another
    // payment do not end up in the record.
    if (paid) {
        r.paidAmount = m_state.billing().paidAmount;
        r.paidCurrency = m_state.billing().paidCurrency;
        r.paymentId = m_state.billing().paymentId;
    }
    return r;
}

QFuture<bool> PodOrderPlacement::confirmOrder()
{
    const AppLocalizations& t = m_state.texts();
    PodProvider* p = m_state.pod();
    // Created on the heap because this function returns before the user answers; the answer
    // arrives through the future.
    auto* owned = new QDialog(m_state.host());
    QDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("podConfirmDialog"));
    dialog.setWindowTitle(t.podConfTitle());
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(dialogHeading(t.podConfTitle(), &dialog));
    auto* scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    // The content is 20 pixels narrower than the scroll area's minimum width, which leaves room
    // for the scroll bar.
    body->setFixedWidth(420);
    auto* rows = new QGridLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setColumnMinimumWidth(0, 96);
    int row = 0;
    // Adds a label and value pair and moves the shared row counter on. The other helper below uses
    // the same counter, so rows appear in the order of the calls.
    const auto addRow = [&](const QString& label, const QString& value) {
        auto* l = new QLabel(label, body);
        l->setFixedWidth(96);
        l->setEnabled(false);
        auto* v = new QLabel(value, body);
        v->setWordWrap(true);
        QFont f = v->font();
        f.setWeight(QFont::DemiBold);
        v->setFont(f);
        rows->addWidget(l, row, 0, Qt::AlignTop);
        rows->addWidget(v, row, 1);
        ++row;
    };
    addRow(t.podConfBook(), m_state.book().project().title);
    for (const PodCartItem& item : m_state.cart().orderCart())
        addRow(t.podConfMoreBook(), t.podConfJoin(item.title, t.podCopies(item.quantity)));
    if (m_state.proof)
        addRow(t.podConfProof(), t.podProofRowValue(m_state.geometry().qty()));
    // The product the order is printed as: the code's own description.
    addRow(t.podConfProduct(), productDescription());
    addRow(t.podConfQuantity(), t.podCopies(m_state.geometry().qty()));
    const QString eta = m_state.selectedEta();
    const QString level = podshipping::label(m_state.shipping);
    // Without an estimate just the shipping level is shown, with no dangling separator.
    addRow(t.podConfShipping(), eta.isEmpty() ? level : t.podConfJoin(level, eta));
    addRow(t.podConfDelivery(), QStringList{m_state.delivery().nameCtrl.trimmed(), m_state.delivery().street1Ctrl.trimmed(),
                                            QString(m_state.delivery().postcodeCtrl.trimmed() + QLatin1Char(' ') + m_state.delivery().cityCtrl.trimmed()).trimmed(),
                                            m_state.delivery().countryName()}
                                    .join(QLatin1Char('\n')));
    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    rows->addWidget(line, row++, 0, 1, 2);
    // Adds a small note across both columns. Without a colour the label is disabled to look muted;
    // with one it stays enabled so that the colour shows.
    const auto small = [&](const QString& text, const QColor& color = QColor()) {
        auto* l = new QLabel(text, body);
        l->setWordWrap(true);
        QFont f = l->font();
        f = uifont::scaled(f, 0.85);
        l->setFont(f);
        if (color.isValid())
            l->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
        else
            l->setEnabled(false);
        rows->addWidget(l, row++, 0, 1, 2);
    };
    // A missing price does not prevent the order; the dialog says so in place of the price rows.
    if (!m_state.quote) {
        small(t.podConfNoPrice(), m_state.host() ? m_state.host()->palette().color(QPalette::Highlight) : QColor(0x1565C0));
    } else {
        addRow(t.podConfPrintPrice(), PodOrderPayment::money(m_state.quote->total, m_state.quote->currency));
        // The retail price makes no sense for a proof copy, so it is shown just for regular orders
        // with a margin.
        if (p && p->hasMargin() && !m_state.proof)
            addRow(t.podQuoteRetail(), PodOrderPayment::money(p->retailPrice(m_state.quote->total), m_state.quote->currency));
    }
    if (m_state.billing().mustPayViaPayPal())
        small(t.podPayPriceNote());
    else if (p && p->requirePayment())
        small(t.podConfOperator());
    // Decides both the coloured note and the button text. Without a provider the dialog takes the
    // live wording, so it does not promise a test.
    const bool test = p && p->sandbox();
    small(test ? t.podConfSandbox() : t.podConfLive(), test ? QColor(0x1565C0) : QColor(0xC62828));
    scroll->setWidget(body);
    scroll->setMinimumWidth(440);
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.podConfCancel(), &dialog);
    auto* order = new QPushButton(test ? t.podConfSendTest() : t.podConfOrder(), &dialog);
    // Pressing Enter confirms the order.
    order->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(order);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(order, &QPushButton::clicked, &dialog, &QDialog::accept);
    column->addLayout(buttons);
    // Just the order button accepts the dialog; Cancel and Escape reject it and count as a no.
    return dialogResultCode(owned).then([](int result) { return result == QDialog::Accepted; });
}
