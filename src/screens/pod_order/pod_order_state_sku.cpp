// The book's product codes as the print order screen keeps them, the switch
// of the print service, proof mode and the book's epubli settings.

#include "screens/pod_order/pod_order_state.h"

#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/pod_provider.h"
#include "screens/pod_order/expresta_product_builder.h"
#include "screens/pod_order/peecho_product_picker.h"
#include "screens/pod_order/sku_builder.h"
#include "services/pod/lulu_package_ids.h"
#include "utils/future_task.h"

namespace {

// Runs in three steps: the outgoing provider's code is saved, the new kind goes into the config,
// and only then does the state move over. The state may be closed or destroyed during either wait,
// so it is held by QPointer and tested after each one.
FutureTask<void> podSwitchRun(QPointer<PodOrderState> self, PodProviderKind kind)
{
    // Has to come first: providerName and skuCtrl still belong to the old provider here. After the
    // update below, the code would be filed under the new provider's name.
    co_await awaitFuture(self.data(), self->productCodes().saveSkuToBook());
    if (!self || self->isClosed() || !self->pod())
        co_return;
    co_await awaitFuture(self.data(), self->pod()->save(self->pod()->config().copyWith(kind)));
    if (!self || self->isClosed())
        co_return;
    self->update([&] {
        // Set before the lookup on the next line, which uses it as the key.
        self->productCodes().providerName = enumName(kind);
        self->productCodes().skuCtrl = self->productCodes().skuMap.value(self->productCodes().providerName);
    });
}

} // namespace

// Replaces the whole map with the book's stored text, so entries changed only in memory are lost.
// The field text in skuCtrl is left alone.
void PodOrderCodes::loadSkuMapFromBook() { skuMap = PodSkuMap::decode(m_state.book().project().podSku); }

QString PodOrderCodes::encodeSkuMap() const { return skuMap.encode(); }

QFuture<void> PodOrderCodes::saveSkuToBook()
{
    // No result means there is nothing to write, and the caller gets a finished future instead of
    // a book update.
    const auto stored = podsku::takeField(skuMap, providerName, skuCtrl, m_state.book().project().podSku);
    if (!stored)
        return QtFuture::makeReadyFuture();
    BookDetailsUpdate update;
    update.podSku = *stored;
    return m_state.book().details().updateBookDetails(update);
}

QFuture<void> PodOrderCodes::switchProvider(PodProviderKind kind)
{
    if (m_state.isClosed() || kind == m_state.activeKind())
        return QtFuture::makeReadyFuture();
    return podSwitchRun(QPointer<PodOrderState>(&m_state), kind);
}

namespace {

// A cancelled configurator gives no code and leaves the field as it was. An empty code is still an
// answer: it passes this test and clears the field.
FutureTask<void> podComposeSkuRun(QPointer<PodOrderState> state, QFuture<std::optional<QString>> answer)
{
    const std::optional<QString> code = co_await awaitFuture(state.data(), answer);
    if (!code || !state || state->isClosed())
        co_return;
    // The field is filled before the save because saveSkuToBook reads the code from skuCtrl.
    state->update([&] { state->productCodes().skuCtrl = *code; });
    co_await awaitFuture(state.data(), state->productCodes().saveSkuToBook());
}

} // namespace

QFuture<void> PodOrderCodes::composeSku(PodProviderKind kind, QWidget* parent)
{
    // The print service is needed up front, since the Peecho and Expresta branches dereference it.
    if (m_state.isClosed() || !m_state.pod())
        return QtFuture::makeReadyFuture();
    const QString current = skuCtrl.trimmed();
    QFuture<std::optional<QString>> code;
    // Each configurator is window-modal and answers once it closes.
    switch (kind) {
    case PodProviderKind::peecho:
        code = showPeechoProductPicker(parent, m_state.geometry().pageMm(), skuCtrl, m_state.geometry().rawPageCount(), *m_state.pod());
        break;
    case PodProviderKind::expresta: {
        const QString country = m_state.delivery().countryCode().isEmpty() ? QStringLiteral("DE") : m_state.delivery().countryCode();
        code = showExprestaProductBuilder(parent, m_state.geometry().pageMm(), country, skuCtrl, *m_state.pod());
        break;
    }
    default:
        // The test uses the trimmed text, so a field holding only blanks also starts from the
        // default id for this page count and trim size.
        code = showSkuBuilder(parent, current.isEmpty() ? luluDefaultPackageId(m_state.geometry().pageCount(), m_state.geometry().trimSize()) : current,
                              kind);
        break;
    }
    return podComposeSkuRun(QPointer<PodOrderState>(&m_state), std::move(code));
}

void PodOrderCodes::toggleProof()
{
    m_state.update([this] {
        m_state.proof = !m_state.proof;
        if (m_state.proof) {
            bool ok = false;
            const int n = m_state.qtyCtrl.trimmed().toInt(&ok);
            // Proof mode cuts a larger run to one copy: "25" becomes "1", while "1", "2" and text
            // that is no number stay. Switching proof off again does not bring the old quantity
            // back.
            if (ok && n > 2)
                m_state.qtyCtrl = QStringLiteral("1");
        }
        m_state.quote.reset();
        m_state.tiers.reset();
    });
}

void PodOrderCodes::chooseProofQuantity(int copies)
{
    m_state.update([&] {
        m_state.qtyCtrl = QString::number(copies);
        // Only the quote is dropped here; the tiers stay, unlike in toggleProof.
        m_state.quote.reset();
    });
}

EpubliBookSettings PodOrderCodes::epubliSettings() const
{
    EpubliBookSettings s;
    s.binding = m_state.binding;
    s.color = m_state.color;
    s.paper = m_state.epubliPaper;
    s.bleedInterior = podgeometry::epubliInteriorBleedMm(m_state.geometry().geometryInput());
    // The 11.0 for hardcover and 3.0 otherwise are the same figures applyEpubliBookSettings writes
    // into the field when nothing is stored. Change both places together.
    s.bleedCover = podgeometry::parseBleed(m_state.epubli().epubliCoverBleedCtrl, m_state.binding == BookBinding::hardcover ? 11.0 : 3.0);
    return s;
}

// Without an argument the screen's current settings are saved. Two checks avoid needless writes:
// one against the entry in the map, one against the book's whole stored text.
QFuture<void> PodOrderCodes::saveEpubliBookSettings(std::optional<EpubliBookSettings> settings)
{
    const QString text = (settings ? *settings : epubliSettings()).encode();
    if (skuMap.value(PodSkuMap::epubliBookKey()) == text)
        return QtFuture::makeReadyFuture();
    // The settings share one map with the product codes, so the write below stores every entry of
    // the map, not just this one.
    skuMap.put(PodSkuMap::epubliBookKey(), text);
    const QString stored = encodeSkuMap();
    if (stored == m_state.book().project().podSku)
        return QtFuture::makeReadyFuture();
    BookDetailsUpdate update;
    update.podSku = stored;
    return m_state.book().details().updateBookDetails(update);
}

// Reads skuMap and not the book, so loadSkuMapFromBook has to run first for the book's stored
// settings to show.
void PodOrderCodes::applyEpubliBookSettings()
{
    if (m_state.isClosed())
        return;
    const auto stored = EpubliBookSettings::decode(skuMap.value(PodSkuMap::epubliBookKey()));
    m_state.update([&] {
        // With nothing stored, only the cover bleed is set, from the binding now chosen; binding,
        // colour, paper and interior bleed keep their values. The return leaves just the lambda.
        if (!stored) {
            m_state.epubli().epubliCoverBleedCtrl = formatMm(m_state.binding == BookBinding::hardcover ? 11.0 : 3.0);
            return;
        }
        m_state.binding = stored->binding;
        m_state.color = stored->color;
        m_state.epubliPaper = stored->paper;
        m_state.epubli().epubliInteriorBleedCtrl = formatMm(stored->bleedInterior);
        m_state.epubli().epubliCoverBleedCtrl = formatMm(stored->bleedCover);
    });
}

QString PodOrderCodes::epubliExportPrefKey() const
{
    // The book's id ends the key, so each book has its own entry.
    return QStringLiteral("pod.epubli.lastExport.") + m_state.book().project().id;
}
