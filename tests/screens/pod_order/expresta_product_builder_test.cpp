/*
 * Runs the real product builder dialog against a loopback print backend. Opening it loads the
 * catalogue, choosing a product asks for that product's options, and pressing apply either shows
 * what is missing or leaves a code in result(). Answers arrive asynchronously, so the tests pump
 * events until a visible state or counter says that a step is done, and only then check the
 * choice. Faults in the backend hold back or fail certain requests, which makes late answers and
 * errors repeatable.
 */
#include "print_catalogue_backend.h"
#include "screens/pod_order/expresta_product_builder.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Chooses the item carrying `value` as the user would.
void exprestaPick(QComboBox* box, const QVariant& value)
{
    // The ASSERT below leaves only this helper, not the calling test, so a missing item is
    // reported and the test carries on.
    const int index = box->findData(value);
    ASSERT_GE(index, 0) << box->objectName().toStdString() << " has no " << value.toString().toStdString();
    box->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated, which Qt keeps for choices made by the user, so
    // the signal is sent by hand.
    emit box->activated(index);
}

// An item without data is listed as 0, which makes an empty entry visible in the comparison.
QList<qlonglong> exprestaItems(QComboBox* box)
{
    QList<qlonglong> out;
    for (int i = 0; i < box->count(); ++i)
        out << (box->itemData(i).isValid() ? box->itemData(i).toLongLong() : 0);
    return out;
}

} // namespace

TEST(ExprestaProductBuilder, LoadsTheCatalogueThroughTheFixedPathsOnly)
{
    PrintCatalogueBackend print;
    ExprestaProductBuilderDialog dialog(*print.pod, {210, 210}, u"ch/../../admin"_s, QString());
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    // The couriers are the last of the five requests, so once they are there all the calls have
    // been recorded.
    ASSERT_TRUE(pumpUntil([&] { return !dialog.catalogue().couriers.isEmpty(); }));
    EXPECT_EQ(print.exprestaPaths(),
              QStringList({u"/data/products"_s, u"/data/papers"_s, u"/data/sizes"_s, u"/data/bindings"_s,
                           u"/data/deliveries-by-courier/de"_s}));
    for (const Json& call : print.exprestaCalls)
        EXPECT_EQ(call["query"], Json::parse(R"({"limit": 200})"));
    EXPECT_EQ(dialog.choice().size, 20) << "the size that fits the square book is chosen";
    EXPECT_EQ(dialog.choice().courier, u"dhl"_s) << "\"courier\" is no courier of the list";
    EXPECT_TRUE(dialog.courierBox()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.courierField()->isVisibleTo(&dialog));
    EXPECT_EQ(exprestaItems(dialog.productBox()), QList<qlonglong>({1, 2}));
    // The item with -1 stands for the book's own size and comes before the listed sizes.
    EXPECT_EQ(exprestaItems(dialog.sizeBox()), QList<qlonglong>({-1, 20, 21, 22}));
    EXPECT_TRUE(dialog.applyButton()->isEnabled());

    // The button is enabled once the catalogue is loaded, not only when the choice is complete.
    // Pressing it with a gap names the first missing part and leaves the result empty.
    dialog.pressApply();
    EXPECT_EQ(dialog.shownMissing(), std::optional<QString>(u"Bitte ein Produkt wählen."_s));
    EXPECT_FALSE(dialog.missingLabel()->isHidden());
    EXPECT_FALSE(dialog.result());
}

TEST(ExprestaProductBuilder, ALateOptionsAnswerForAnotherProductIsIgnored)
{
    PrintCatalogueBackend print;
    print.options[1] = Json::parse(R"({"known": true, "sizes": [21], "papers": [10], "cover_papers": [12],
                                        "bindings": [30]})");
    print.options[2] = Json::parse(R"({"known": true, "sizes": [20], "papers": [10, 11], "cover_papers": [12, 13],
                                        "bindings": [31]})");
    // Holds only the options request for product 1. The one for product 2 is answered at once, so
    // the two answers arrive in the opposite order of the choices.
    print.backend.addFault(LoopbackFault{[](const RecordedHttpRequest& r) {
                                             return r.body.contains("\"options\"") && r.body.contains("\"product_id\":1");
                                         },
                                         LoopbackFault::Kind::hold});
    ExprestaProductBuilderDialog dialog(*print.pod, {210, 210}, u"DE"_s, QString());
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isLoading(); }));

    dialog.chooseProduct(1);
    // The first request must have reached the backend before the product changes; otherwise
    // nothing would be held and no late answer could follow.
    ASSERT_TRUE(pumpUntil([&] { return print.backend.heldCount() == 1; }));
    EXPECT_TRUE(dialog.isOptionsLoading());
    exprestaPick(dialog.productBox(), 2LL);
    ASSERT_TRUE(pumpUntil([&] { return dialog.optionsAnswersSeen() == 1; }));
    EXPECT_FALSE(dialog.isOptionsLoading());
    EXPECT_EQ(dialog.choice().binding, 31) << "the one binding the product allows is chosen by itself";

    print.backend.releaseHeld();
    // The counter also rises for answers that are ignored. Waiting for 2 therefore proves that the
    // late answer has arrived, so the checks below cannot pass merely because it is still on its
    // way.
    ASSERT_TRUE(pumpUntil([&] { return dialog.optionsAnswersSeen() == 2; }));
    EXPECT_EQ(dialog.choice().product, 2);
    EXPECT_EQ(dialog.choice().binding, 31) << "product 1's options were not applied";
    EXPECT_EQ(dialog.options().bindings, QSet<qint64>({31}));
    // Product 1 allows only size 21 and binding 30, so keeping 20 and 31 shows that nothing of its
    // options got through.
    EXPECT_EQ(dialog.choice().size, 20);
}

TEST(ExprestaProductBuilder, ASoleAllowedBindingMakesACoverPaperRequired)
{
    uicheck::ThemeScope look;
    PrintCatalogueBackend print;
    print.options[2] = Json::parse(R"({"known": true, "sizes": [20, 21], "papers": [10, 11], "cover_papers": [12, 13],
                                        "bindings": [31]})");
    ExprestaProductBuilderDialog dialog(*print.pod, {297, 210}, u"de"_s, QString());
    ASSERT_TRUE(pumpUntil([&] { return !dialog.catalogue().couriers.isEmpty(); }));
    EXPECT_EQ(dialog.choice().size, 21) << "A4 upright fits the landscape book turned";

    exprestaPick(dialog.productBox(), 2LL);
    ASSERT_TRUE(pumpUntil([&] { return dialog.optionsAnswersSeen() == 1; }));
    EXPECT_EQ(dialog.choice().binding, 31);
    EXPECT_EQ(dialog.choice().coverPaper, std::nullopt) << "two cover papers are allowed: none is chosen";
    // An empty item would appear as 0 in this list. The chosen binding requires a cover, so
    // leaving it out is not offered.
    EXPECT_EQ(exprestaItems(dialog.coverPaperBox()), QList<qlonglong>({12, 13})) << "no empty item while required";
    EXPECT_FALSE(dialog.bindingEdgeBox()->isHidden());
    // With the content paper chosen, the cover paper is the only gap left, so the message and the
    // field error must point to that field alone.
    exprestaPick(dialog.contentPaperBox(), 11LL);

    dialog.pressApply();
    EXPECT_EQ(dialog.shownMissing(),
              std::optional<QString>(u"Bitte das Umschlagpapier wählen – gebundene Bücher brauchen einen Umschlag."_s));
    EXPECT_TRUE(dialog.missingLabel()->text().contains(u"Umschlagpapier"_s));
    ASSERT_TRUE(dialog.fieldError(dialog.coverPaperBox()));
    EXPECT_EQ(dialog.fieldError(dialog.coverPaperBox())->text(), u"Bitte auswählen"_s);
    EXPECT_TRUE(dialog.fieldError(dialog.contentPaperBox())->isHidden());
    saveWidgetShot(dialog, "expresta_product_builder");
    uicheck::expectUiClean(dialog, "expresta_product_builder");

    exprestaPick(dialog.coverPaperBox(), 13LL);
    EXPECT_TRUE(dialog.missingLabel()->isHidden()) << "the error line follows the choices";
    exprestaPick(dialog.speedBox(), u"lightning_fast"_s);
    dialog.pressApply();
    ASSERT_TRUE(dialog.result());
    const Json code = Json::parse(dialog.result()->toStdString());
    EXPECT_EQ(code["product_type_id"], 2);
    EXPECT_EQ(code["cover_paper_id"], 13);
    EXPECT_EQ(code["binding_id"], 31);
    // The test never picks an edge, so "left" is the default that goes with a binding.
    EXPECT_EQ(code["binding_placement"], "left");
    EXPECT_EQ(code["production_speed"], "lightning_fast");
    EXPECT_EQ(code["courier"], "dhl");
    QStringList keys;
    // The keys are gathered in the order of iteration, so the comparison covers their order as
    // well as their presence. Size 21 comes from the catalogue, so there is no custom_size among
    // them.
    for (auto it = code.begin(); it != code.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, QStringList({u"product_type_id"_s, u"product_name"_s, u"content_paper_name"_s,
                                 u"cover_paper_name"_s, u"size_name"_s, u"size_w"_s, u"size_h"_s,
                                 u"content_paper_id"_s, u"cover_paper_id"_s, u"size_id"_s, u"binding_id"_s,
                                 u"binding_name"_s, u"production_speed"_s, u"binding_placement"_s, u"sides"_s,
                                 u"separation_mode"_s, u"courier"_s}))
        << "every key but the book size's, in the code's order";
}

TEST(ExprestaProductBuilder, SeededCodeWithTheBookSizeAndAFailedCatalogue)
{
    PrintCatalogueBackend print;
    const QString seeded = uR"({"product_type_id":1,"content_paper_id":10,"custom_size":true,"courier":"ups"})"_s;
    ExprestaProductBuilderDialog dialog(*print.pod, {210, 210}, u"DE"_s, seeded);
    // The seeded product asks for its options by itself, without a pick by the user. No options
    // were set up for product 1, so the answer only leads to the note that none are known.
    ASSERT_TRUE(pumpUntil([&] { return dialog.optionsAnswersSeen() == 1; }));
    EXPECT_TRUE(dialog.choice().useBookSize);
    // The seed has custom_size and no size_id, which the box shows as its -1 item.
    EXPECT_EQ(dialog.sizeBox()->currentData().toLongLong(), -1);
    EXPECT_TRUE(dialog.sizeHintLabel()->property("fits").toBool());
    EXPECT_FALSE(dialog.findChild<QLabel*>(u"exprestaNoOptions"_s)->isHidden()) << "no fixed options known";
    ASSERT_TRUE(pumpUntil([&] { return !dialog.catalogue().couriers.isEmpty(); }));
    // The default "courier" would be replaced by a listed one, but "ups" is in the list and is
    // kept from the seed.
    EXPECT_EQ(dialog.choice().courier, u"ups"_s) << "a listed courier stays";
    dialog.pressApply();
    ASSERT_TRUE(dialog.result());
    EXPECT_TRUE(dialog.result()->contains(uR"("size_w":210.0,"size_h":210.0,"content_paper_id":10,"custom_size":true)"_s))
        << dialog.result()->toStdString();

    // Added only after the first dialog has finished loading, so it hits just the second dialog.
    print.backend.addFault(LoopbackFault{LoopbackFault::on("POST", "/functions/v1/expresta"), LoopbackFault::Kind::status,
                                         500, R"({"message":"Katalog weg"})", 0, -1});
    ExprestaProductBuilderDialog failing(*print.pod, {210, 210}, u"DE"_s, QString());
    // Waits for loading to end and not for couriers, because after a failure the couriers never
    // arrive and the wait would run out.
    ASSERT_TRUE(pumpUntil([&] { return !failing.isLoading(); }));
    ASSERT_TRUE(failing.catalogError());
    EXPECT_TRUE(failing.statusLabel()->text().startsWith(u"Katalog konnte nicht geladen werden:\n"_s));
    // Apply stays disabled after a failed load, since there is no catalogue to choose from.
    EXPECT_FALSE(failing.applyButton()->isEnabled());
}
