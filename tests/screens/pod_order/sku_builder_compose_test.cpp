// The three configurators behind the product-code field, against the loopback
// backend: each composes its service's code, and the book's stored codes
// keep all three in the order they were chosen.
#include "print_catalogue_backend.h"
#include "l10n/app_localizations_de.h"
#include "screens/pod_order/expresta_product_builder.h"
#include "screens/pod_order/peecho_product_picker.h"
#include "screens/pod_order/sku_builder.h"
#include "screens/pod_order/sku_builder_compose.h"
#include "services/pod/pod_sku.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Presses "Anwenden" of the configurator once it shows and has loaded;
/// looks again from the dialog's own event loop while it loads (bounded, so
/// a fault fails the test instead of leaving it waiting).
void applyWhenReady(QString* seenTitle = nullptr, int triesLeft = 2000)
{
    // The first look comes from the dialog's event loop as soon as that runs, later ones 5 ms
    // apart; 2000 retries give the loading at least 10 seconds. seenTitle is written from the
    // timer, so it has to live until then.
    QTimer::singleShot(triesLeft == 2000 ? 0 : 5, [seenTitle, triesLeft] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        if (seenTitle)
            *seenTitle = dialog->windowTitle();
        // A cast yields null for any other dialog, so the Lulu builder counts as loaded at the
        // first look.
        const auto* peecho = qobject_cast<PeechoProductPickerDialog*>(dialog);
        const auto* expresta = qobject_cast<ExprestaProductBuilderDialog*>(dialog);
        // The Expresta builder is left only once its couriers and the seeded
        // product's options are in: nothing may still be under way.
        const bool loading = (peecho && peecho->isLoading())
            || (expresta && (expresta->catalogue().couriers.isEmpty() || expresta->optionsAnswersSeen() == 0));
        if (loading && triesLeft > 0) {
            // Each retry arms a new timer and returns, which lets the dialog's loop go on handling
            // the replies being waited for.
            applyWhenReady(seenTitle, triesLeft - 1);
            return;
        }
        EXPECT_FALSE(loading);
        // Out of tries: rejecting closes the dialog so the waiting test can go on and report the
        // failure. The cast holds because loading is true only for the two dialog types matched
        // above.
        if (loading)
            static_cast<QDialog*>(dialog)->reject();
        else if (peecho)
            peecho->applyButton()->click();
        else if (expresta)
            expresta->applyButton()->click();
        else if (auto* lulu = qobject_cast<LuluSkuBuilderDialog*>(dialog))
            lulu->applyButton()->click();
    });
}

} // namespace

TEST(PodSkuCompose, AllThreeServicesComposeIntoTheBooksCodes)
{
    PrintCatalogueBackend print;
    PodSkuComposeInputs inputs;
    // A square format chosen to match one Peecho offering; the raw count of 27 and the count of 32
    // differ, so the two cannot be confused unnoticed.
    inputs.pageMm = {210, 210};
    inputs.rawPageCount = 27;
    inputs.pageCount = 32;
    inputs.trimSize = u"210x210"_s;
    inputs.country = QString();
    inputs.provider = print.pod.get();

    QString stored;
    // codes and stored move forward together: each takeField call below takes in one service's
    // code, and its result becomes the new stored text.
    PodSkuMap codes = PodSkuMap::decode(stored);

    QString title;
    // Has to be armed before composing starts, because the timer must already be waiting when the
    // modal dialog begins its own event loop.
    applyWhenReady(&title);
    const auto lulu = pumpUntilFinished(composePodSku(nullptr, PodProviderKind::lulu, u"  "_s, inputs)).result();
    EXPECT_EQ(title, u"Lulu-Produktcode zusammenstellen"_s);
    ASSERT_EQ(lulu, std::optional<QString>(u"0850X0850.FC.PRE.PB.080CW444.GXX"_s))
        << "an empty field starts from the default package id for the book";
    // Without a new text from takeField the previous one is kept, so a code that failed to arrive
    // would show in the key check at the end.
    stored = podsku::takeField(codes, u"lulu"_s, *lulu, stored).value_or(stored);

    applyWhenReady();
    const auto peecho = pumpUntilFinished(composePodSku(nullptr, PodProviderKind::peecho, QString(), inputs)).result();
    ASSERT_TRUE(peecho);
    // The square hardcover: its size equals the page and 32 pages lie between 24 and 120, while
    // the square softcover stops at 31.
    EXPECT_EQ(PeechoOffering::fromCode(peecho)->offeringId, 102);
    stored = podsku::takeField(codes, u"peecho"_s, *peecho, stored).value_or(stored);

    // The backend has no options for the seeded product and answers known = false; the builder
    // must still finish loading and compose a complete code.
    applyWhenReady();
    const auto expresta = pumpUntilFinished(composePodSku(nullptr, PodProviderKind::expresta,
                                        uR"({"product_type_id":1,"content_paper_id":10,"size_id":20})"_s, inputs)).result();
    ASSERT_TRUE(expresta);
    EXPECT_TRUE(podsku::exprestaCodeComplete(*expresta)) << expresta->toStdString();
    EXPECT_TRUE(print.exprestaPaths().contains(u"/data/deliveries-by-courier/de"_s)) << "an empty country is DE";
    stored = podsku::takeField(codes, u"expresta"_s, *expresta, stored).value_or(stored);

    const Json book = Json::parse(stored.toStdString());
    QStringList keys;
    for (auto it = book.begin(); it != book.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Alphabetical order would put expresta first, so this shows that the order of choosing is
    // kept.
    EXPECT_EQ(keys, QStringList({u"lulu"_s, u"peecho"_s, u"expresta"_s}));
    EXPECT_TRUE(book["expresta"].is_string()) << "JSON codes are stored as texts";
    // Reading the stored text back gives the same codes that were built up step by step.
    EXPECT_EQ(PodSkuMap::decode(stored), codes);
}

TEST(PodSkuCompose, MissingCodeMessages)
{
    const AppLocalizationsDe t;
    EXPECT_EQ(podSkuMissingMessage(t, PodProviderKind::expresta), u"Bitte zuerst den Expresta-Produkt-Code zusammenstellen."_s);
    EXPECT_EQ(podSkuMissingMessage(t, PodProviderKind::peecho), u"Bitte zuerst das Peecho-Produkt wählen."_s);
    EXPECT_EQ(podSkuMissingMessage(t, PodProviderKind::lulu), u"Bitte zuerst den Lulu-Produkt-Code zusammenstellen."_s);
    // This service has no product code to ask for, hence no message.
    EXPECT_EQ(podSkuMissingMessage(t, PodProviderKind::epubli), QString());
}

TEST(PodSkuCompose, EnsuringOpensTheConfiguratorOnlyForAMissingCode)
{
    // No provider is given: of the calls below just the Lulu builder opens, and it gets by without
    // a backend.
    PodSkuComposeInputs inputs;
    inputs.pageMm = {210, 297};
    inputs.pageCount = 24;
    inputs.trimSize = u"210x297"_s;
    int shown = 0;
    QString startCode;
    // Arms a single look at the active dialog. The lambda writes to locals of this test, so it
    // must fire before the test ends, which the pumped call after it ensures.
    const auto cancelNext = [&] {
        QTimer::singleShot(0, [&] {
            if (auto* lulu = qobject_cast<LuluSkuBuilderDialog*>(QApplication::activeModalWidget())) {
                ++shown;
                // Read before the click, since cancelling closes the dialog.
                startCode = lulu->code();
                lulu->cancelButton()->click();
            }
        });
    };

    // The text is no package id, yet being present is enough: it is usable as it stands and no
    // builder opens. No cancel is armed here, so an opened dialog would go unanswered.
    const PodSkuEnsured present = pumpUntilFinished(ensurePodProductCode(nullptr, PodProviderKind::lulu, u"eigener Code"_s, inputs)).result();
    EXPECT_TRUE(present.usable);
    EXPECT_FALSE(present.composed);
    // An empty code is fine for a service that needs none.
    EXPECT_TRUE(pumpUntilFinished(ensurePodProductCode(nullptr, PodProviderKind::epubli, QString(), inputs)).result().usable);

    cancelNext();
    // A field holding just a blank counts as missing, so the builder opens and the armed cancel
    // closes it.
    const PodSkuEnsured cancelled = pumpUntilFinished(ensurePodProductCode(nullptr, PodProviderKind::lulu, u" "_s, inputs)).result();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(startCode, u"0827X1169.FC.PRE.SS.080CW444.GXX"_s) << "the default package id for an A4 book of 24 pages";
    EXPECT_FALSE(cancelled.usable) << "a cancelled builder stops the caller";
    EXPECT_FALSE(cancelled.composed);
}
