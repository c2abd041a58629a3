// The price side of the print order screen: the quote, the tier prices and
// the print service's real shipping options.

#include "screens/pod_order/pod_order_state.h"

#include "l10n/app_localizations.h"
#include "providers/pod_provider.h"
#include "screens/pod_order/sku_builder_compose.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "services/pod/pod_service.h"
#include "utils/future_task.h"
#include "widgets/snack_bar.h"

#include <QPointer>
#include <QWidget>

namespace {

// Three coroutines fetch prices and write the answers into the PodOrderState they were started
// for; getQuote, loadShipping and loadTiers start them only while that state is open and not busy.
// The state may close or be destroyed during a co_await, so the QPointer and isClosed are tested
// again after it before anything is written. quoteRequest builds the request for all three and
// yields nothing when there is no address. Service failures end as a snack on the parent widget,
// except in the optional lookup of shipping options during a quote.
QWidget* podQuoteView(const PodOrderState& state) { return qobject_cast<QWidget*>(state.parent()); }

void podQuoteSnack(const PodOrderState& state, const QString& message, SnackKind kind)
{
    // With no parent widget there is nowhere to show the message, and it is dropped.
    if (QWidget* view = podQuoteView(state))
        showSnack(view, message, kind);
}

/// The checks every price request starts with: what forbids ordering, then
/// the address. Shows the first problem and answers false.
bool podQuoteChecksPass(PodOrderState& state)
{
    const QStringList blockers = state.geometry().blockers();
    if (!blockers.isEmpty()) {
        podQuoteSnack(state, blockers.first(), SnackKind::error);
        return false;
    }
    if (const auto problem = state.delivery().addressError(state.activeKind())) {
        podQuoteSnack(state, *problem, SnackKind::error);
        return false;
    }
    return true;
}

/// A usable product code in the field, after the configurator when there was none.
FutureTask<bool> podEnsureProductCode(QPointer<PodOrderState> self)
{
    // This reference holds only as long as self does; after the wait below it may be used only
    // once self has been tested.
    PodOrderState& state = *self;
    QWidget* view = podQuoteView(state);
    const PodProviderKind kind = state.activeKind();
    // The configurator needs a widget to open on, so without one the code already in the field
    // decides alone.
    if (!view)
        co_return podsku::isUsableCode(kind, state.productCodes().skuCtrl);
    PodSkuComposeInputs inputs;
    inputs.pageMm = state.geometry().pageMm();
    inputs.rawPageCount = state.geometry().rawPageCount();
    inputs.pageCount = state.geometry().pageCount();
    inputs.trimSize = state.geometry().trimSize();
    inputs.country = state.delivery().countryCtrl;
    inputs.provider = state.pod();
    const PodSkuEnsured ensured =
        co_await awaitFuture(self.data(), ensurePodProductCode(view, kind, state.productCodes().skuCtrl, inputs));
    if (!self || state.isClosed())
        co_return false;
    // Without a composed code the field keeps its content, and usable alone is the answer.
    if (ensured.composed)
        state.update([&] { state.productCodes().skuCtrl = *ensured.composed; });
    co_return ensured.usable;
}

// The request is built from the state's fields, so the product code and the spine are settled and
// the code is saved before the service is asked for a price. An unusable code ends the run before
// busy is set.
FutureTask<void> podQuoteRun(QPointer<PodOrderState> self)
{
    if (!podQuoteChecksPass(*self))
        co_return;
    if (!co_await awaitFuture(self.data(), podEnsureProductCode(self).future()))
        co_return;
    if (!self || self->isClosed())
        co_return;
    co_await awaitFuture(self.data(), self->productCodes().saveSkuToBook());
    if (!self || self->isClosed())
        co_return;
    co_await awaitFuture(self.data(), self->geometry().refreshExprestaSpine());
    if (!self || self->isClosed() || !self->pod())
        co_return;
    PodProvider* pod = self->pod();
    self->update([&] {
        self->busy = true;
        self->status.reset();
    });
    // Options already held are not fetched again by a quote; after a failed lookup they stay
    // unset, so the next quote tries once more.
    if (!self->shippingOptions && pod->supportsShippingOptions()) {
        // The first quote also learns the service's shipping options; a
        // failure here is silent and the choice of level stays as it is.
        std::optional<QList<PodShippingOption>> options;
        try {
            if (const auto request = self->quoteRequest(self->geometry().qty(), self->cart().cartItems()))
                options = co_await awaitFuture(self.data(), pod->shippingOptions(*request));
        } catch (...) {
        }
        if (!self || self->isClosed())
            co_return;
        if (options)
            self->update([&] { self->shippingOptions = std::move(options); });
    }
    try {
        // Built afresh after the waits above, so it carries the form and the cart as they are now.
        const auto request = self->quoteRequest(self->geometry().qty(), self->cart().cartItems());
        // Throwing sends a missing address down the same path as a service error: the catch shows
        // the text, and busy is still cleared below.
        if (!request)
            throw PodException(self->delivery().addressProblem(self->activeKind()).value_or(QString()));
        PodQuote quote = co_await awaitFuture(self.data(), pod->quote(*request));
        if (!self || self->isClosed())
            co_return;
        self->update([&] { self->quote = std::move(quote); });
        self->persistForm();
    } catch (...) {
        if (self && !self->isClosed())
            podQuoteSnack(*self, skuFailureText(std::current_exception()), SnackKind::error);
    }
    // Success and failure both arrive here. The returns that skip it after busy was set are taken
    // only when the state is gone or closed.
    if (self && !self->isClosed())
        self->update([&] { self->busy = false; });
}

FutureTask<void> podShippingRun(QPointer<PodOrderState> self)
{
    if (!podQuoteChecksPass(*self) || !self->pod())
        co_return;
    // The options are asked for with the current quantity but no cart items, unlike the quote
    // itself.
    const auto request = self->quoteRequest(self->geometry().qty(), {});
    if (!request)
        co_return;
    self->update([&] { self->busy = true; });
    try {
        QList<PodShippingOption> options = co_await awaitFuture(self.data(), self->pod()->shippingOptions(*request));
        if (!self || self->isClosed())
            co_return;
        // A level that is still offered is kept. If the held level is missing from a list of two,
        // the first of the two replaces it; an empty list leaves it alone.
        self->update([&] {
            self->shippingOptions = options;
            const bool offered = std::any_of(options.begin(), options.end(), [&](const PodShippingOption& o) {
                return o.level == self->shipping;
            });
            // The service lists its options in its own order (Lulu: cheapest first).
            if (!options.isEmpty() && !offered)
                self->shipping = options.first().level;
        });
        if (options.isEmpty())
            podQuoteSnack(*self, self->texts().podQuoteNoShipping(), SnackKind::info);
    } catch (...) {
        if (self && !self->isClosed())
            podQuoteSnack(*self, skuFailureText(std::current_exception()), SnackKind::error);
    }
    if (self && !self->isClosed())
        self->update([&] { self->busy = false; });
}

// Asks for one price after another and swaps in the finished table at the end, so a half-filled
// one is never visible. It sets loadingTiers and leaves busy untouched.
FutureTask<void> podTiersRun(QPointer<PodOrderState> self)
{
    // The tier prices go to the service itself, for the main book alone.
    const auto request = self->quoteRequest(1, {});
    if (!request || !self->pod())
        co_return;
    self->update([&] { self->loadingTiers = true; });
    try {
        QMap<int, PodQuote> collected;
        for (int quantity : PodOrderState::tierQuantities()) {
            PodQuoteRequest step = *request;
            // Only the quantity differs between the requests; the 1 passed to quoteRequest above
            // is overwritten here on each pass.
            step.quantity = quantity;
            PodQuote answer = co_await awaitFuture(self.data(), self->pod()->service().quote(step));
            if (!self || self->isClosed())
                co_return;
            collected.insert(quantity, std::move(answer));
        }
        self->update([&] { self->tiers = std::move(collected); });
    } catch (...) {
        // One failed tier fails the whole table; the earlier one stays.
        if (self && !self->isClosed())
            podQuoteSnack(*self, skuFailureText(std::current_exception()), SnackKind::error);
    }
    if (self && !self->isClosed())
        self->update([&] { self->loadingTiers = false; });
}

} // namespace

const QList<int>& PodOrderState::tierQuantities()
{
    static const QList<int> quantities{1, 2, 5, 10, 25, 50, 100};
    return quantities;
}

// Several options may share the selected level, so the search goes on past those with an empty
// label. The result is empty when no options are loaded or none of the matches has a label.
QString PodOrderState::selectedEta() const
{
    if (!shippingOptions)
        return {};
    for (const PodShippingOption& option : *shippingOptions) {
        if (option.level != shipping)
            continue;
        const QString eta = option.etaLabel();
        if (!eta.isEmpty())
            return eta;
    }
    return {};
}

// Callers must handle the empty result: the quote run turns it into a message, while the shipping
// and tier runs just return.
std::optional<PodQuoteRequest> PodOrderState::quoteRequest(int quantity, QList<PodLineItem> lineItems) const
{
    const auto to = delivery().address();
    if (!to)
        return std::nullopt;
    PodQuoteRequest request;
    request.product = geometry().printProduct();
    request.address = *to;
    request.quantity = quantity;
    request.shippingLevel = shipping;
    request.lineItems = std::move(lineItems);
    return request;
}

QFuture<void> PodOrderState::getQuote()
{
    // The finished future lets a caller wait on the result whether or not a run was started.
    if (isClosed() || busy)
        return QtFuture::makeReadyFuture();
    return podQuoteRun(QPointer<PodOrderState>(this));
}

QFuture<void> PodOrderState::loadShipping()
{
    if (isClosed() || busy)
        return QtFuture::makeReadyFuture();
    return podShippingRun(QPointer<PodOrderState>(this));
}

QFuture<void> PodOrderState::loadTiers()
{
    // Both flags are tested because a tier run sets only loadingTiers: a second tier run is
    // refused, and so is one during a quote, but a quote may start while tiers load.
    if (isClosed() || loadingTiers || busy)
        return QtFuture::makeReadyFuture();
    return podTiersRun(QPointer<PodOrderState>(this));
}

bool PodOrderState::showsRetail() const { return !proof && pod() && pod()->hasMargin(); }

// The provider is dereferenced without a test because showsRetail has already required it. Proofs
// and providers without a margin give back the total unchanged.
double PodOrderState::payable(double total) const { return showsRetail() ? pod()->retailPrice(total) : total; }
