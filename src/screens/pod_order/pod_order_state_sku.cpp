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

FutureTask<void> podSwitchRun(QPointer<PodOrderState> self, PodProviderKind kind)
{
    co_await awaitFuture(self.data(), self->saveSkuToBook());
    if (!self || self->isClosed() || !self->pod())
        co_return;
    co_await awaitFuture(self.data(), self->pod()->save(self->pod()->config().copyWith(kind)));
    if (!self || self->isClosed())
        co_return;
    self->update([&] {
        self->providerName = enumName(kind);
        self->skuCtrl = self->skuMap.value(self->providerName);
    });
}

} // namespace

void PodOrderState::loadSkuMapFromBook() { skuMap = PodSkuMap::decode(m_book.project().podSku); }

QString PodOrderState::encodeSkuMap() const { return skuMap.encode(); }

QFuture<void> PodOrderState::saveSkuToBook()
{
    const auto stored = podsku::takeField(skuMap, providerName, skuCtrl, m_book.project().podSku);
    if (!stored)
        return QtFuture::makeReadyFuture();
    BookDetailsUpdate update;
    update.podSku = *stored;
    return m_book.details().updateBookDetails(update);
}

QFuture<void> PodOrderState::switchProvider(PodProviderKind kind)
{
    if (m_closed || kind == activeKind())
        return QtFuture::makeReadyFuture();
    return podSwitchRun(QPointer<PodOrderState>(this), kind);
}

namespace {

FutureTask<void> podComposeSkuRun(QPointer<PodOrderState> state, QFuture<std::optional<QString>> answer)
{
    const std::optional<QString> code = co_await awaitFuture(state.data(), answer);
    if (!code || !state || state->isClosed())
        co_return;
    state->update([&] { state->skuCtrl = *code; });
    co_await awaitFuture(state.data(), state->saveSkuToBook());
}

} // namespace

QFuture<void> PodOrderState::composeSku(PodProviderKind kind, QWidget* parent)
{
    if (m_closed || !pod())
        return QtFuture::makeReadyFuture();
    const QString current = skuCtrl.trimmed();
    QFuture<std::optional<QString>> code;
    // Each configurator is window-modal and answers once it closes.
    switch (kind) {
    case PodProviderKind::peecho:
        code = showPeechoProductPicker(parent, pageMm(), skuCtrl, rawPageCount(), *pod());
        break;
    case PodProviderKind::expresta: {
        const QString country = countryCode().isEmpty() ? QStringLiteral("DE") : countryCode();
        code = showExprestaProductBuilder(parent, pageMm(), country, skuCtrl, *pod());
        break;
    }
    default:
        code = showSkuBuilder(parent, current.isEmpty() ? luluDefaultPackageId(pageCount(), trimSize()) : current,
                              kind);
        break;
    }
    return podComposeSkuRun(QPointer<PodOrderState>(this), std::move(code));
}

void PodOrderState::toggleProof()
{
    update([this] {
        proof = !proof;
        if (proof) {
            bool ok = false;
            const int n = qtyCtrl.trimmed().toInt(&ok);
            if (ok && n > 2)
                qtyCtrl = QStringLiteral("1");
        }
        quote.reset();
        tiers.reset();
    });
}

void PodOrderState::chooseProofQuantity(int copies)
{
    update([&] {
        qtyCtrl = QString::number(copies);
        quote.reset();
    });
}

EpubliBookSettings PodOrderState::epubliSettings() const
{
    EpubliBookSettings s;
    s.binding = binding;
    s.color = color;
    s.paper = epubliPaper;
    s.bleedInterior = podgeometry::epubliInteriorBleedMm(geometryInput());
    s.bleedCover = podgeometry::parseBleed(epubliCoverBleedCtrl, binding == BookBinding::hardcover ? 11.0 : 3.0);
    return s;
}

QFuture<void> PodOrderState::saveEpubliBookSettings(std::optional<EpubliBookSettings> settings)
{
    const QString text = (settings ? *settings : epubliSettings()).encode();
    if (skuMap.value(PodSkuMap::epubliBookKey()) == text)
        return QtFuture::makeReadyFuture();
    skuMap.put(PodSkuMap::epubliBookKey(), text);
    const QString stored = encodeSkuMap();
    if (stored == m_book.project().podSku)
        return QtFuture::makeReadyFuture();
    BookDetailsUpdate update;
    update.podSku = stored;
    return m_book.details().updateBookDetails(update);
}

void PodOrderState::applyEpubliBookSettings()
{
    if (m_closed)
        return;
    const auto stored = EpubliBookSettings::decode(skuMap.value(PodSkuMap::epubliBookKey()));
    update([&] {
        if (!stored) {
            epubliCoverBleedCtrl = formatMm(binding == BookBinding::hardcover ? 11.0 : 3.0);
            return;
        }
        binding = stored->binding;
        color = stored->color;
        epubliPaper = stored->paper;
        epubliInteriorBleedCtrl = formatMm(stored->bleedInterior);
        epubliCoverBleedCtrl = formatMm(stored->bleedCover);
    });
}

QString PodOrderState::epubliExportPrefKey() const
{
    return QStringLiteral("pod.epubli.lastExport.") + m_book.project().id;
}
