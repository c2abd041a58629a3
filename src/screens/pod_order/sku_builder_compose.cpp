/*
 * Makes sure an order has a usable product code, opening the configurator of the print service if
 * the field has none. ensurePodProductCode checks the field, shows a notice, lets composePodSku
 * choose the dialog and then checks the answer by the same rule. No code is stored here; the
 * caller receives it and has to keep it.
 */
#include "screens/pod_order/sku_builder_compose.h"

#include "l10n/app_localizations.h"
#include "screens/pod_order/expresta_product_builder.h"
#include "screens/pod_order/peecho_product_picker.h"
#include "screens/pod_order/sku_builder.h"
#include "services/pod/lulu_package_ids.h"
#include "services/pod/pod_sku.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QPointer>

QFuture<std::optional<QString>> composePodSku(QWidget* parent, PodProviderKind kind, const QString& fieldText,
                                              const PodSkuComposeInputs& inputs)
{
    switch (kind) {
    case PodProviderKind::peecho:
        // The picker takes the provider by reference, so without one the result is the same as
        // after cancelling.
        if (!inputs.provider)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return showPeechoProductPicker(parent, inputs.pageMm, fieldText, inputs.rawPageCount, *inputs.provider);
    case PodProviderKind::expresta: {
        if (!inputs.provider)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        // " de " becomes "DE", and a blank country falls back to it too.
        const QString country = inputs.country.trimmed().toUpper();
        return showExprestaProductBuilder(parent, inputs.pageMm, country.isEmpty() ? QStringLiteral("DE") : country,
                                          fieldText, *inputs.provider);
    }
    case PodProviderKind::none:
    case PodProviderKind::lulu:
    case PodProviderKind::epubli:
        break;
    }
    const QString start = fieldText.trimmed().isEmpty() ? luluDefaultPackageId(inputs.pageCount, inputs.trimSize)
                                                        : fieldText;
    return showSkuBuilder(parent, start, kind);
}

// Kinds without a message give an empty text, which the caller takes as no notice to show.
QString podSkuMissingMessage(const AppLocalizations& t, PodProviderKind kind)
{
    switch (kind) {
    case PodProviderKind::expresta:
        return t.skuNeedExpresta();
    case PodProviderKind::peecho:
        return t.skuNeedPeecho();
    case PodProviderKind::lulu:
        return t.skuNeedLulu();
    case PodProviderKind::none:
    case PodProviderKind::epubli:
        break;
    }
    return {};
}

QFuture<PodSkuEnsured> ensurePodProductCode(QWidget* screen, PodProviderKind kind, const QString& fieldText,
                                           const PodSkuComposeInputs& inputs)
{
    // Finishes at once without a dialog; the missing code says that the field's text stands as it
    // is.
    if (podsku::isUsableCode(kind, fieldText))
        return QtFuture::makeReadyFuture(PodSkuEnsured{true, std::nullopt});
    const QString message = podSkuMissingMessage(uiTexts(screen), kind);
    if (!message.isEmpty())
        showSnack(screen, message, SnackKind::info);
    QPointer<QWidget> alive(screen);
    // A null QPointer alone cannot tell a destroyed screen from one that was never given. Only the
    // first drops the answer.
    const bool hosted = screen != nullptr;
    return composePodSku(screen, kind, fieldText, inputs).then([alive, hosted, kind](std::optional<QString> code) {
        if ((hosted && !alive) || !code)
            return PodSkuEnsured{};
        // Checked before the code is moved into the result, since it must not be read afterwards.
        const bool usable = podsku::isUsableCode(kind, *code);
        return PodSkuEnsured{usable, std::move(code)};
    });
}
