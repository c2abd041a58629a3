// Paying a print order through PayPal: when it is needed, reusing a payment
// already made, the checkout with its wait dialog, the offer after a paid
// order failed, and the open payments with their refunds. Each step that
// touches money is in the order journal before the next request.
#include "screens/pod_order/pod_order_state.h"
#include "providers/cloud_provider.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/pod_provider.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "services/payment/paypal_wait.h"
#include "services/pod/pod_order_committer.h"
#include "utils/future_task.h"
#include "utils/timer_source.h"
#include "widgets/mascot_animation.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

/// A dialog that neither Escape nor the window's close button dismisses.
class PodStickyDialog final : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog sends both of these ways of closing through reject(), so an empty body keeps the
    // dialog open.
    void reject() override {}
    // Calls QDialog::done directly and so gets past the blocked reject(). The wait dialog passes 1
    // for paid and 0 for not paid.
    void forceDone(int result) { QDialog::done(result); }
};

// Stays silent once the screen is closed or has no host widget, so callers may use it after a wait
// without checking first.
void paySnack(PodOrderState& s, const QString& message, SnackKind kind)
{
    if (!s.isClosed() && s.host())
        showSnack(s.host(), message, kind);
}

/// Writes the attempt's payment stage; false (after telling the user) when
/// the journal cannot be written.
bool commitPaymentStage(PodOrderState& s, PodJournalStage stage, const QString& quoteId)
{
    PodOrderCommitter* committer = s.services().committer;
    // Without a committer there is no journal to write, which counts as success and lets the
    // payment go on.
    if (!committer)
        return true;
    // Starts from the existing entry so that fields not set below survive. The reference is
    // replaced only when the placement has one.
    PodJournalEntry e = s.placement().journalEntry().value_or(PodJournalEntry{});
    e.bookId = s.book().project().id;
    if (s.placement().orderRef)
        e.ref = *s.placement().orderRef;
    e.service = s.activeKind();
    e.proof = s.proof;
    e.quoteId = quoteId;
    // Payment id, amount and currency come from billing, so callers must fill those three fields
    // before they commit a stage.
    e.paymentId = s.billing().paymentId;
    e.amount = s.billing().paidAmount;
    e.currency = s.billing().paidCurrency;
    e.stage = stage;
    try {
        committer->journal().commit(e);
        return true;
    } catch (...) {
        paySnack(s, s.texts().podPlaceJournalFailed(skuFailureText(std::current_exception())), SnackKind::error);
        return false;
    }
}

// Releases the screen after an attempt that did not succeed. Successful runs of podCollectRun do
// not call it, so busy stays set for the caller that continues with the order.
void endPaying(PodOrderState& s)
{
    if (!s.isClosed())
        s.update([&] {
            s.busy = false;
            s.status.reset();
        });
}

/// Takes over a payment that is already made for this order.
void usePayment(PodOrderState& s, const QString& id, double amount, const QString& currency)
{
    const AppLocalizations& t = s.texts();
    s.update([&] {
        s.billing().paymentId = id;
        s.billing().paidAmount = amount;
        s.billing().paidCurrency = currency;
    });
    if (s.log)
        s.log->info(t.podPayReusedLog(id), t.podPayStep());
    paySnack(s, t.podPaymentReused(PodOrderPayment::money(amount, currency)), SnackKind::success);
}

// Gets a payment for the current quote, trying in turn the journal's payment, an open payment the
// backend finds for this quote, and a new checkout. True means that billing holds the payment and
// its paid stage was committed. False means the user has been told why, has cancelled, or the
// screen has closed.
FutureTask<bool> podCollectRun(QPointer<PodOrderState> state)
{
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    PaymentService& pay = s.billing().payment();
    if (!s.quote) {
        paySnack(s, t.podPayNoQuote(), SnackKind::error);
        co_return false;
    }
    if (!pay.isAvailable()) {
        paySnack(s, t.podPayUnavailable(), SnackKind::error);
        co_return false;
    }
    // Only a fallback: an amount reported by a found payment or by the checkout takes its place.
    // If the quote gives 23.80 and the checkout 24.10, then 24.10 is shown and journalled.
    double amount = s.payable(s.quote->total);
    QString currency = s.quote->currency;
    const std::optional<QString> quoteId = json::asString(s.quote->raw.value("_quote_id", Json()));
    // The quote id ties a payment to its quote, both in the search for open payments and in a new
    // checkout. A quote without one is dropped together with quotedFor, so that a new quote has to
    // be fetched.
    if (!quoteId || quoteId->isEmpty()) {
        s.update([&] {
            s.quote.reset();
            s.placement().quotedFor.reset();
        });
        paySnack(s, t.podPayRequote(), SnackKind::error);
        co_return false;
    }
    // Clearing the three payment fields first means that a failed lookup leaves no payment of an
    // earlier attempt in billing.
    s.update([&] {
        s.busy = true;
        s.status = t.podPayPreparing();
        s.billing().paymentId.reset();
        s.billing().paidAmount.reset();
        s.billing().paidCurrency.reset();
    });

    // A payment this book's order already made (a retry, or a start after a
    // crash) is used again while the backend still holds it open.
    const std::optional<PodJournalEntry> entry = s.placement().journalEntry();
    // A confirmed entry is skipped because that is the stage written after a refund, and a placed
    // one is skipped too. An entry at checkout or paid is looked up.
    if (entry && entry->paymentId && entry->stage != PodJournalStage::confirmed && entry->stage != PodJournalStage::placed) {
        try {
            const PaymentResult result = co_await awaitFuture(state.data(), pay.status(*entry->paymentId));
            if (s.isClosed())
                co_return false;
            // A good status is not enough: the id must also be in the list of open payments. If
            // either test fails, the run goes on to the search by quote below.
            if (result.ok) {
                const QList<OpenPayment> open = co_await awaitFuture(state.data(), pay.openPayments());
                if (s.isClosed())
                    co_return false;
                for (const OpenPayment& p : open) {
                    if (p.paypalOrderId != *entry->paymentId)
                        continue;
                    // The journalled amount and currency win over the listed ones, which only fill
                    // gaps.
                    usePayment(s, p.paypalOrderId, entry->amount.value_or(p.amount),
                               entry->currency.value_or(p.currency));
                    // The comma expression runs endPaying and yields false, but only when the
                    // journal write failed.
                    co_return commitPaymentStage(s, PodJournalStage::paid, *quoteId) ||
                        (endPaying(s), false);
                }
            }
        } catch (...) {
            if (s.isClosed())
                co_return false;
            // Not knowing whether the payment is still open must not lead to a second charge.
            endPaying(s);
            paySnack(s, t.podPayFindOpenFailed(skuFailureText(std::current_exception())), SnackKind::error);
            co_return false;
        }
    }

    std::optional<PaymentCheckout> found;
    try {
        // Finds a payment for the same quote and proof setting that the journal does not know of.
        // An error ends the run here and must not fall through to a new checkout, since the buyer
        // could then pay twice.
        found = co_await awaitFuture(state.data(), pay.findOpen(s.proof, *quoteId));
    } catch (...) {
        if (s.isClosed())
            co_return false;
        endPaying(s);
        paySnack(s, t.podPayFindOpenFailed(skuFailureText(std::current_exception())), SnackKind::error);
        co_return false;
    }
    if (s.isClosed())
        co_return false;
    if (found) {
        // Values missing from the found payment are filled from the quote.
        usePayment(s, found->orderId, found->amount.value_or(amount), found->currency.value_or(currency));
        if (!commitPaymentStage(s, PodJournalStage::paid, *quoteId)) {
            endPaying(s);
            co_return false;
        }
        co_return true;
    }

    PaymentCheckout checkout;
    try {
        // Nothing is charged yet: the answer carries the order id and the page where the buyer
        // approves the payment.
        checkout = co_await awaitFuture(state.data(),
                                        pay.createCheckout(t.podPaymentDescription(s.book().project().title), s.proof,
                                                           *quoteId, s.book().project().id));
    } catch (...) {
        if (s.isClosed())
            co_return false;
        endPaying(s);
        paySnack(s, skuFailureText(std::current_exception()), SnackKind::error);
        co_return false;
    }
    if (s.isClosed())
        co_return false;
    if (checkout.amount)
        amount = *checkout.amount;
    if (checkout.currency)
        currency = *checkout.currency;
    // The checkout is on disk before the browser opens: a crash while the
    // buyer pays still finds this payment.
    s.billing().paymentId = checkout.orderId;
    s.billing().paidAmount = amount;
    s.billing().paidCurrency = currency;
    // commitPaymentStage reads billing, so the fields are filled just for this write and cleared
    // again right after. Until the buyer has paid, billing must not look as if it held a payment.
    const bool journalled = commitPaymentStage(s, PodJournalStage::checkout, *quoteId);
    s.billing().paymentId.reset();
    s.billing().paidAmount.reset();
    s.billing().paidCurrency.reset();
    if (!journalled) {
        endPaying(s);
        co_return false;
    }
    const QUrl url(checkout.approveUrl);
    // The address comes from the service's answer, so its host is checked before the browser gets
    // it.
    if (!s.billing().isPayPalUrl(url)) {
        endPaying(s);
        paySnack(s, t.podPayBadUrl(), SnackKind::error);
        co_return false;
    }
    s.services().desktop->openUrl(url);
    // Goes through dialogs() and not straight to awaitPayPal, so the wait can be supplied by
    // another PodPaymentDialogs.
    const bool paid = co_await awaitFuture(state.data(), s.billing().dialogs().awaitPayPal(checkout, currency, amount));
    if (s.isClosed())
        co_return false;
    // The journal entry stays at the checkout stage with its payment id. If the buyer did pay
    // after cancelling here, the next attempt looks that payment up first.
    if (!paid) {
        endPaying(s);
        co_return false;
    }
    // From here on billing holds the payment for good, as afterPaidFailure needs it for a refund.
    s.update([&] {
        s.billing().paymentId = checkout.orderId;
        s.billing().paidAmount = amount;
        s.billing().paidCurrency = currency;
    });
    if (!commitPaymentStage(s, PodJournalStage::paid, *quoteId)) {
        endPaying(s);
        co_return false;
    }
    co_return true;
}

// Handles an order that failed after it was paid: the user chooses between keeping the payment for
// a retry and a refund. The result is the text to show, for refund errors too, so the caller need
// not handle those separately.
FutureTask<QString> podAfterPaidFailureRun(QPointer<PodOrderState> state, QString message)
{
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    if (!s.billing().paymentId || s.isClosed())
        co_return t.podPayFailedNoPayment();
    // Id and amount are copied before the question is shown, because billing may change while the
    // dialog is open.
    const QString id = *s.billing().paymentId;
    const QString amount = PodOrderPayment::money(s.billing().paidAmount.value_or(0), s.billing().paidCurrency.value_or(QString()));
    const bool refund =
        co_await awaitFuture(state.data(), s.billing().dialogs().askRefund(t.podPaidOrderFailedBody(message, amount)));
    if (!refund) {
        // The reload is started but not awaited, so the text is returned at once and the list
        // follows when it arrives.
        s.billing().loadOpenPayments();
        co_return t.podPayReserved();
    }
    try {
        // The failure message goes along as the reason for the refund.
        co_await awaitFuture(state.data(), s.billing().payment().refund(id, message));
    } catch (...) {
        const QString error = skuFailureText(std::current_exception());
        if (s.log)
            s.log->warn(t.podRefundFailed(error), t.podPayRefundAdvice(), t.podPayStep());
        co_return t.podRefundFailed(error);
    }
    if (s.log)
        s.log->info(t.podPayRefundedLog(id), t.podPayStep());
    // The money is back: the next attempt pays anew under the same reference.
    if (PodOrderCommitter* committer = s.services().committer) {
        // Only the payment fields and the stage change; the rest of the entry stays. With no
        // payment id, the next podCollectRun skips the journal lookup.
        if (auto e = s.placement().journalEntry()) {
            e->paymentId.reset();
            e->amount.reset();
            e->currency.reset();
            e->stage = PodJournalStage::confirmed;
            // A failed write is ignored here, because the refund has already gone through and the
            // user must still be told so.
            try {
                committer->journal().commit(*e);
            } catch (...) {
            }
        }
    }
    s.billing().loadOpenPayments();
    co_return t.podPayRefunded();
}

// Replaces the list of open payments only after a successful answer. Errors end inside the
// coroutine, so callers may drop the returned future.
FutureTask<void> podLoadOpenRun(QPointer<PodOrderState> state)
{
    try {
        QList<OpenPayment> open = co_await awaitFuture(state.data(), state->billing().payment().openPayments());
        // The screen can close or disappear during the request, so the pointer is tested again
        // before the update.
        if (state && !state->isClosed())
            state->update([&] { state->billing().openPayments = std::move(open); });
    } catch (...) {
        // The card keeps what it showed.
    }
}

// Refunds one listed payment. The payment is taken by value because the reload at the end replaces
// the list it may come from.
FutureTask<void> podRefundOpenRun(QPointer<PodOrderState> state, OpenPayment payment)
{
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    try {
        co_await awaitFuture(state.data(), s.billing().payment().refund(payment.paypalOrderId, t.podPayRefundReason()));
        paySnack(s, t.podPayRefunded(), SnackKind::success);
    } catch (...) {
        paySnack(s, t.podRefundFailed(skuFailureText(std::current_exception())), SnackKind::error);
    }
    // Runs after success and failure alike, so the list again shows what the backend holds.
    co_await awaitFuture(state.data(), s.billing().loadOpenPayments());
}

} // namespace

QString PodOrderPayment::money(double amount, const QString& currency)
{
    // Two decimals, a blank and the currency: 12.5 with EUR gives "12.50 EUR". With an empty
    // currency, trimming removes the blank and leaves "12.50".
    return QString(QString::number(amount, 'f', 2) + QLatin1Char(' ') + currency).trimmed();
}

PaymentService& PodOrderPayment::payment() const
{
    static UnavailablePaymentService standBy;
    return m_state.services().payment ? *m_state.services().payment : standBy;
}

// Payment is needed when the provider demands it and the user is not an admin. Without a provider
// it is not needed.
bool PodOrderPayment::mustPayViaPayPal() const
{
    if (!m_state.pod() || !m_state.pod()->requirePayment())
        return false;
    const CloudProvider* cloud = m_state.services().cloud;
    const std::optional<UserRole> role =
        cloud && cloud->profile() ? std::optional(cloud->profile()->role) : std::nullopt;
    // An unknown role counts as autor, so a missing cloud provider or profile never exempts anyone
    // from paying.
    return role.value_or(UserRole::autor) != UserRole::admin;
}

bool PodOrderPayment::isPayPalUrl(const QUrl& url) const
{
    return allowedPayPalUrl(url, payPalHosts);
}

// Accepts only valid https addresses without user info, as a name placed before the host can make
// an address look like another one.
bool PodOrderPayment::allowedPayPalUrl(const QUrl& url, const QStringList& hosts)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    return std::any_of(hosts.begin(), hosts.end(), [&](const QString& allowed) {
        const QString a = allowed.toLower();
        return host == a || host.endsWith(QLatin1Char('.') + a);
    });
}

QFuture<bool> PodOrderPayment::collectPayment() { return podCollectRun(QPointer<PodOrderState>(&m_state)); }

QFuture<QString> PodOrderPayment::afterPaidFailure(const QString& message)
{
    return podAfterPaidFailureRun(QPointer<PodOrderState>(&m_state), message);
}

QFuture<void> PodOrderPayment::loadOpenPayments() { return podLoadOpenRun(QPointer<PodOrderState>(&m_state)); }

QFuture<void> PodOrderPayment::refundOpen(const OpenPayment& payment)
{
    return podRefundOpenRun(QPointer<PodOrderState>(&m_state), payment);
}

// Builds the wait dialog and returns a future that becomes true when the dialog ends with 1.
// PayPalWait decides when that happens; the buttons and the dialog only pass on requests and
// results.
QFuture<bool> PodOrderPayment::awaitPayPal(const PaymentCheckout& checkout, const QString& currency, double amount)
{
    const AppLocalizations& t = m_state.texts();
    auto* owned = new PodStickyDialog(m_state.host());
    PodStickyDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("podPayPalWaitDialog"));
    dialog.setWindowTitle(t.podPayWaitTitle());
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(dialogHeading(t.podPayWaitTitle(), &dialog));
    auto* row = new QHBoxLayout();
    auto* mascot = new MascotAnimation(QStringLiteral("warten"), 90, nullptr, &dialog);
    mascot->setFixedSize(90, 90);
    row->addWidget(mascot, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* text = new QLabel(t.podPaypalWaiting(QString::number(amount, 'f', 2), currency), &dialog);
    text->setObjectName(QStringLiteral("podPayPalWaitText"));
    text->setWordWrap(true);
    texts->addWidget(text);
    if (checkout.sandbox) {
        auto* note = new QLabel(t.podPaySandboxNote(), &dialog);
        QFont small = note->font();
        small = uifont::scaled(small, 0.85);
        note->setFont(small);
        note->setWordWrap(true);
        texts->addWidget(note);
    }
    auto* bar = new QProgressBar(&dialog);
    // An empty range turns the bar into a busy indicator, as the length of the wait is unknown.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    texts->addWidget(bar);
    row->addLayout(texts, 1);
    column->addLayout(row);
    // In this order on every platform: cancel, open again, the main action.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.podPayCancel(), &dialog);
    auto* reopen = new QPushButton(t.podPayReopen(), &dialog);
    auto* done = new QPushButton(t.podPayDone(), &dialog);
    done->setDefault(true);
    for (QPushButton* b : {cancel, reopen, done})
        buttons->addWidget(b);
    column->addLayout(buttons);
    // At least the design width; wider when the three German labels need it.
    dialog.setMinimumWidth(440 + 48);

    // The wait belongs to the dialog: it ends with it, also when the screen goes.
    auto* wait = new PayPalWait(payment(), m_state.run().timers(), checkout.orderId, owned);
    // This signal is how the wait ends the dialog. The other two signals only show a message and
    // leave it open, so the buyer can try again.
    QObject::connect(wait, &PayPalWait::finished, owned, [owned](bool paid) { owned->forceDone(paid ? 1 : 0); });
    QObject::connect(wait, &PayPalWait::captureNotCompleted, owned, [owned, tx = &t](const QString& status) {
        showSnack(owned, tx->podPaymentNotCompleted(status), SnackKind::error);
    });
    QObject::connect(wait, &PayPalWait::captureFailed, owned,
                     [owned](const QString& message) { showSnack(owned, message, SnackKind::error); });
    // Cancel and done act on the wait and not on the dialog, so the wait learns of the decision
    // and ends the dialog through finished.
    QObject::connect(cancel, &QPushButton::clicked, wait, [wait] { wait->close(false); });
    QObject::connect(done, &QPushButton::clicked, wait, [wait] { wait->check(true); });
    const QUrl url(checkout.approveUrl);
    // The host is checked again here, since awaitPayPal can be called without the check in
    // podCollectRun.
    QObject::connect(reopen, &QPushButton::clicked, owned, [this, url] {
        if (isPayPalUrl(url))
            m_state.services().desktop->openUrl(url);
    });
    // Started only after all connections are made, so no early signal is lost.
    wait->start();
    // The wait is a child of the dialog and may be deleted before the continuation runs, hence the
    // guarded pointer.
    QPointer<PayPalWait> waiting(wait);
    return dialogResultCode(owned).then([waiting](int result) {
        const bool paid = result == 1;
        // Closes the wait also when the dialog ended some other way than through finished.
        if (waiting)
            waiting->close(paid);
        return paid;
    });
}

namespace {

/// The payment part's own wait dialog, refund question, order confirmation
/// and success dialog, over the screen.
class PodOwnPaymentDialogs : public PodPaymentDialogs {
public:
    // Keeps plain references. The object is owned by m_dialogs of the same payment part, so it
    // does not outlive that.
    PodOwnPaymentDialogs(PodOrderState& state, PodOrderPayment& payment) : m_state(state), m_payment(payment) {}

    QFuture<bool> awaitPayPal(const PaymentCheckout& c, const QString& currency, double amount) override
    {
        return m_payment.awaitPayPal(c, currency, amount);
    }
    // True means refund, false means keep the payment and retry.
    QFuture<bool> askRefund(const QString& body) override
    {
        const AppLocalizations& t = m_state.texts();
        auto* owned = new QDialog(m_state.host());
        QDialog& dialog = *owned;
        dialog.setObjectName(QStringLiteral("podPaidFailedDialog"));
        dialog.setWindowTitle(t.podPayFailedTitle());
        auto* column = new QVBoxLayout(&dialog);
        column->addWidget(dialogHeading(t.podPayFailedTitle(), &dialog));
        auto* text = new QLabel(body, &dialog);
        text->setWordWrap(true);
        text->setFixedWidth(480);
        column->addWidget(text);
        auto* buttons = new QDialogButtonBox(&dialog);
        // Retry has the reject role, so Escape and the close button also keep the payment. A
        // refund needs its own button, which is the default and so answers to Enter.
        QPushButton* retry = buttons->addButton(t.podPayRetry(), QDialogButtonBox::RejectRole);
        QPushButton* refund = buttons->addButton(t.podPayRefund(), QDialogButtonBox::AcceptRole);
        refund->setDefault(true);
        QObject::connect(retry, &QPushButton::clicked, &dialog, &QDialog::reject);
        QObject::connect(refund, &QPushButton::clicked, &dialog, &QDialog::accept);
        column->addWidget(buttons);
        return dialogResultCode(owned).then([](int result) { return result == QDialog::Accepted; });
    }
    QFuture<bool> confirmOrder() override { return m_state.placement().confirmOrder(); }
    QFuture<void> showSuccess(const QString& title, const QString& text) override
    {
        // With no screen left to show it on, the success counts as acknowledged and the caller
        // goes on.
        if (m_state.isClosed() || !m_state.host())
            return QtFuture::makeReadyFuture();
        const AppLocalizations& t = m_state.texts();
        auto* owned = new QDialog(m_state.host());
        QDialog& dialog = *owned;
        dialog.setObjectName(QStringLiteral("podOrderCreatedDialog"));
        dialog.setWindowTitle(title);
        auto* column = new QVBoxLayout(&dialog);
        column->addWidget(dialogHeading(title, &dialog));
        auto* row = new QHBoxLayout();
        auto* mascot = new MascotAnimation(QStringLiteral("jubel"), 120, nullptr, &dialog);
        mascot->setFixedSize(120, 120);
        row->addWidget(mascot, 0, Qt::AlignTop);
        auto* label = new QLabel(text, &dialog);
        label->setObjectName(QStringLiteral("podOrderCreatedText"));
        label->setWordWrap(true);
        label->setFixedWidth(460 - 132);
        row->addWidget(label, 1);
        column->addLayout(row);
        auto* buttons = new QDialogButtonBox(&dialog);
        QPushButton* ok = buttons->addButton(t.podPlaceOk(), QDialogButtonBox::AcceptRole);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        column->addWidget(buttons);
        // The result code is dropped, since every way of closing this dialog means the same.
        return dialogResultCode(owned).then([](int) {});
    }

private:
    PodOrderState& m_state;
    PodOrderPayment& m_payment;
};

} // namespace

PodPaymentDialogs& PodOrderPayment::dialogs()
{
    // Created on first use, so an implementation already set in m_dialogs is kept and used
    // instead.
    if (!m_dialogs)
        m_dialogs = std::make_unique<PodOwnPaymentDialogs>(m_state, *this);
    return *m_dialogs;
}
