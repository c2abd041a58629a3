/*
 * Carries the print order state from opening to closing and keeps its form between two screens.
 * start() fills in defaults at once and queues the restore, so remembered values land on top of
 * the defaults and the book's own settings on top of those. While the screen is open, changes pass
 * through update(), which notifies the listeners. dispose() writes the form back, starts the
 * epubli book write and then sets m_closed, the flag by which late calls are dropped. m_restored
 * links the two ends: without a finished restore nothing is written.
 */
#include "screens/pod_order/pod_order_state.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/pod_provider.h"
#include "providers/settings_provider.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/settings_service.h"
#include "utils/timer_source.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QMetaObject>

void PodFocusNode::setFocus(bool focus)
{
    // Has to be worked out before m_focus is overwritten. Only the change from focused to
    // unfocused counts, so a repeated setFocus(false) does not start the look-ups again.
    const bool lost = m_focus && !focus;
    m_focus = focus;
    if (lost)
        emit left();
}

PodOrderState::PodOrderState(BookEditorProvider& book, PodOrderScreenServices services, std::optional<int> quantity,
                             std::optional<PodOrderRecord> reprintOf, QObject* parent)
    : QObject(parent), m_book(book), m_services(std::move(services)), m_quantity(quantity),
      m_reprintOf(std::move(reprintOf))
{
    // Filled in the state's own copy of the services, so services().desktop is set even when the
    // app gave none.
    if (!m_services.desktop)
        m_services.desktop = std::make_shared<PodSystemDesktop>();
    // The parts can be used here already, because their member initializers run before the
    // constructor's body.
    delivery().lookup = m_services.makeAddressLookup ? m_services.makeAddressLookup() : std::make_unique<AddressLookupService>();
}

PodOrderState::~PodOrderState() = default;

const AppLocalizations& PodOrderState::texts() const { return uiTexts(parent()); }

void PodOrderState::update(const std::function<void()>& change)
{
    // After the close the change itself is skipped, not just the signal, so a caller must not
    // count on its side effects.
    if (m_closed)
        return;
    if (change)
        change();
    // Sent once after the whole change, so listeners see no half-written state; update() without a
    // change just asks for a redraw.
    emit changed();
}

PodProviderKind PodOrderState::activeKind() const
{
    return m_services.pod ? m_services.pod->config().kind : PodProviderKind::none;
}

void PodOrderState::start()
{
    // Must be set before the queued restore runs, since restoreForm() and persistForm() return at
    // once while it is null.
    settings = m_services.settings;
    // A field that loses the focus because the screen closes asks nothing.
    connect(&delivery().postcodeFocus, &PodFocusNode::left, this, [this] {
        if (!m_closed)
            delivery().onPostcodeLeft();
    });
    connect(&delivery().cityFocus, &PodFocusNode::left, this, [this] {
        if (!m_closed)
            delivery().onCityLeft();
    });
    connect(&delivery().streetFocus, &PodFocusNode::left, this, [this] {
        if (!m_closed)
            delivery().onStreetLeft();
    });
    connect(&delivery().phoneFocus, &PodFocusNode::left, this, [this] {
        if (!m_closed)
            delivery().onPhoneLeft();
    });

    // These are only defaults: a remembered name or e-mail that is not empty replaces them later
    // in restoreForm().
    if (m_services.settingsProvider) {
        const ImprintInfo& imprint = m_services.settingsProvider->imprint();
        if (!imprint.authorName.trimmed().isEmpty())
            delivery().nameCtrl = imprint.authorName;
        if (!imprint.email.trimmed().isEmpty())
            delivery().emailCtrl = imprint.email;
    }
    // Set before the look-up two lines down, which uses it as the key into the book's codes.
    productCodes().providerName = enumName(activeKind());
    productCodes().loadSkuMapFromBook();
    productCodes().skuCtrl = productCodes().skuMap.value(productCodes().providerName);

    if (m_services.prefs) {
        const QString stored = m_services.prefs->string(productCodes().epubliExportPrefKey(), QString());
        if (!stored.isEmpty())
            if (const auto parsed = json::tryParse(stored))
                epubli().lastEpubliExport = EpubliExport::fromJson(*parsed);
    }

    // The restore and the status refresh run after the screen is shown; a
    // close before then leaves both undone.
    QPointer<PodOrderState> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || self->m_closed)
                return;
            // The restore emits changed() and a slot may close or even delete the state, so both
            // are checked again before the next steps.
            self->restoreForm();
            if (self && !self->m_closed && self->m_services.pod)
                self->m_services.pod->refreshStatus();
            // What an earlier run left of this book's order, and the paid
            // payments no order has taken yet.
            if (self && !self->m_closed) {
                self->placement().recoverOrder();
                self->billing().loadOpenPayments();
            }
        },
        Qt::QueuedConnection);
}

void PodOrderState::restoreForm()
{
    if (m_closed || !settings)
        return;
    const QMap<QString, Json> form = settings->getPodOrderForm();
    if (m_closed)
        return;
    // A value that is not a text counts as missing.
    const auto text = [&form](const char* key) -> std::optional<QString> {
        const auto it = form.constFind(QString::fromLatin1(key));
        if (it == form.cend())
            return std::nullopt;
        return json::asString(*it);
    };
    // For fields whose default should survive an empty entry: a remembered name "" leaves the
    // imprint's name standing, while a remembered city "" clears the city.
    const auto nonEmpty = [&text](const char* key) -> std::optional<QString> {
        auto value = text(key);
        if (value && value->isEmpty())
            return std::nullopt;
        return value;
    };
    update([&] {
        // A quantity given at opening wins over the remembered one, also when no form is stored:
        // opened with 5 and "20" remembered, the field shows "5".
        if (m_quantity)
            qtyCtrl = QString::number(*m_quantity);
        // Leaves only the lambda. m_restored is still set below, so a first form is saved at the
        // close.
        if (form.isEmpty())
            return;
        binding = epubli::bindingFromWire(text("binding"));
        color = epubli::colorFromWire(text("color"));
        paper = epubli::paperTypeFromWire(text("paper"));
        epubliPaper = epubli::paperFromWire(text("epubliPaper"));
        if (const auto level = nonEmpty("shipping"))
            shipping = podshipping::fromWire(*level);
        if (!m_quantity)
            if (const auto q = nonEmpty("quantity"))
                qtyCtrl = *q;
        if (const auto name = nonEmpty("name"))
            delivery().nameCtrl = *name;
        delivery().street1Ctrl = text("street1").value_or(QString());
        delivery().street2Ctrl = text("street2").value_or(QString());
        delivery().cityCtrl = text("city").value_or(QString());
        delivery().stateCtrl = text("state").value_or(QString());
        delivery().postcodeCtrl = text("postcode").value_or(QString());
        if (const auto country = nonEmpty("country"))
            delivery().countryCtrl = *country;
        delivery().phoneCtrl = text("phone").value_or(QString());
        if (const auto email = nonEmpty("email"))
            delivery().emailCtrl = *email;
        // Stays last, because addressComplete() judges the fields filled above; a complete address
        // starts folded.
        delivery().addressExpanded = !delivery().addressComplete();
    });
    m_restored = true;
    // Runs after the remembered form, so what it takes from the book has the last word.
    productCodes().applyEpubliBookSettings();
}

// restoreForm() reads these same keys; one renamed only here would be read as missing next time.
// Typed texts are trimmed, so " 12 " is remembered as "12".
QList<std::pair<QString, QString>> PodOrderState::formEntries() const
{
    return {
        {QStringLiteral("binding"), epubli::wireName(binding)},
        {QStringLiteral("color"), epubli::wireName(color)},
        {QStringLiteral("paper"), epubli::wireName(paper)},
        {QStringLiteral("epubliPaper"), enumName(epubliPaper)},
        {QStringLiteral("shipping"), podshipping::wireName(shipping)},
        {QStringLiteral("quantity"), qtyCtrl.trimmed()},
        {QStringLiteral("name"), delivery().nameCtrl.trimmed()},
        {QStringLiteral("street1"), delivery().street1Ctrl.trimmed()},
        {QStringLiteral("street2"), delivery().street2Ctrl.trimmed()},
        {QStringLiteral("city"), delivery().cityCtrl.trimmed()},
        {QStringLiteral("state"), delivery().stateCtrl.trimmed()},
        {QStringLiteral("postcode"), delivery().postcodeCtrl.trimmed()},
        {QStringLiteral("country"), delivery().countryCtrl.trimmed()},
        {QStringLiteral("phone"), delivery().phoneCtrl.trimmed()},
        {QStringLiteral("email"), delivery().emailCtrl.trimmed()},
    };
}

void PodOrderState::persistForm()
{
    if (!settings)
        return;
    QMap<QString, Json> form;
    for (const auto& [key, value] : formEntries())
        form.insert(key, Json(value.toStdString()));
    settings->setPodOrderForm(form);
}

std::optional<PodOrderRecord> PodOrderState::reprint() const
{
    // The order the screen was opened with takes precedence. If it fails a check below, the answer
    // is none and reuseFrom is not tried instead.
    const std::optional<PodOrderRecord>& candidate = m_reprintOf ? m_reprintOf : printFiles().reuseFrom;
    if (!candidate || !candidate->printableId || !candidate->packageId || !candidate->pageCount)
        return std::nullopt;
    // Asked anew on each call, so switching to another print service ends the repeat.
    if (candidate->provider != activeKind() || noRepeatInSandbox())
        return std::nullopt;
    return candidate;
}

bool PodOrderState::noRepeatInSandbox() const
{
    return activeKind() == PodProviderKind::expresta && m_services.pod && m_services.pod->sandbox();
}

void PodOrderState::logError(const QString& message)
{
    if (log)
        log->error(message);
}

QFuture<void> PodOrderState::dispose()
{
    // A repeated call does nothing and its future has already ended; only the first call's future
    // follows the book write.
    if (m_closed)
        return QtFuture::makeReadyFuture();
    if (run().stepTimer)
        run().stepTimer->cancel();
    // The form is written only once it was restored: a close before that
    // would replace the remembered form by the defaults.
    if (m_restored)
        persistForm();
    QFuture<void> pending = QtFuture::makeReadyFuture();
    if (productCodes().providerName == QLatin1String("epubli"))
        pending = productCodes().saveEpubliBookSettings(productCodes().epubliSettings());
    // Set after the form and the book settings were handed over; from here update() and the focus
    // handlers do nothing.
    m_closed = true;
    // Only library books in the cart have an editor, repeats have none. The screen's own book is
    // left alone: it belongs to the caller, and the pending write may still need it.
    for (PodCartItem& item : cart().items)
        if (item.editor)
            item.editor->dispose();
    return pending;
}

#include "moc_pod_order_state.cpp"
