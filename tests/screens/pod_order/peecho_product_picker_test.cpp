/*
 * Checks how a book is matched to the offerings of a Peecho account, first through the functions
 * of peechopick and then through the dialog built on the same kind of data. The function tests
 * work on hand-made offerings and need no event loop. The dialog starts loading when it is
 * constructed, so its tests pump events until isLoading() turns false before they read tiles,
 * headings or the message. The dialog's result is a code that PeechoOffering::fromCode turns back
 * into an offering.
 */
#include "l10n/app_localizations_de.h"
#include "print_catalogue_backend.h"
#include "screens/pod_order/peecho_product_picker.h"
#include "support/look_check.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The default limit of 300 pages is far above the 30-page book used here, so a case depends on the
// format alone unless it sets a lower limit.
PeechoOffering peechoOffer(qint64 id, const QString& sub, double w, double h, bool dynamic = false, int maxPages = 300)
{
    PeechoOffering o;
    o.offeringId = id;
    o.name = u"Buch %1"_s.arg(id);
    o.sub = sub;
    o.width = w;
    o.height = h;
    o.dynamic = dynamic;
    o.maxPages = maxPages;
    return o;
}

} // namespace

TEST(PeechoPick, FormatFitIsNotTurned)
{
    struct Case {
        PeechoOffering offering;
        PageSizeMm page;
        bool fits;
    };
    // Width is compared with width and height with height: 211.5 × 208.5 is 1.5 off on both sides
    // of 210 × 210 and fits, while 211.6 is 1.6 off and does not. 210 × 148 has the right sides
    // but turned. A dynamic offering fits even with 0 × 0, and NaN must be refused although every
    // ordering comparison with it is false.
    const Case cases[] = {
        {peechoOffer(1, u"SC"_s, 211.5, 208.5), {210, 210}, true},
        {peechoOffer(1, u"SC"_s, 211.6, 210), {210, 210}, false},
        {peechoOffer(1, u"SC"_s, 210, 148), {148, 210}, false},
        {peechoOffer(1, u"SC"_s, 0, 0, true), {148, 210}, true},
        {peechoOffer(1, u"SC"_s, std::nan(""), 210), {210, 210}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(peechopick::fitsBook(c.offering, c.page), c.fits) << c.offering.width << "x" << c.offering.height;
    // A book of 30 pages needs a limit of at least 32; a limit of 31 is refused although it is
    // above 30.
    EXPECT_TRUE(peechopick::pagesFit(peechoOffer(1, {}, 0, 0, false, 32), 30));
    EXPECT_FALSE(peechopick::pagesFit(peechoOffer(1, {}, 0, 0, false, 31), 30));
}

TEST(PeechoPick, GroupsAndPreselection)
{
    const QList<PeechoOffering> offerings{peechoOffer(1, u"HC"_s, 297, 210), peechoOffer(2, u"HC"_s, 210, 210),
                                          peechoOffer(3, u"SC"_s, 210, 210), peechoOffer(4, u"XX"_s, 1, 1),
                                          peechoOffer(5, QString(), 1, 1), peechoOffer(6, u"LF"_s, 1, 1)};
    // Known groups come in a fixed order whatever the list order, then the unknown XX, and the
    // offering without a group last.
    EXPECT_EQ(peechopick::groupOrder(offerings), QStringList({u"SC"_s, u"HC"_s, u"LF"_s, u"XX"_s, QString()}));
    EXPECT_EQ(peechopick::preselect(offerings, {210, 210}), 2) << "list order decides, not the shown groups";
    EXPECT_EQ(peechopick::preselect(offerings, {100, 100}), std::nullopt);

    const AppLocalizationsDe t;
    // The price part appears once a price is set, with a missing page price shown as 0,00.
    // 1234.567 is rounded to 1234,57 without a thousands separator, and a dynamic offering hides
    // its size although 210 × 297 is still set.
    PeechoOffering priced = peechoOffer(7, u"SC"_s, 210, 297);
    priced.minPages = 24;
    priced.maxPages = 120;
    EXPECT_EQ(peechopick::details(t, priced), u"21 × 29,7 cm · 24–120 Seiten"_s);
    priced.price = 12.5;
    EXPECT_EQ(peechopick::details(t, priced), u"21 × 29,7 cm · 24–120 Seiten · ab 12,50 € + 0,00 € je Seite"_s);
    priced.dynamic = true;
    priced.pricePerPage = 1234.567;
    EXPECT_EQ(peechopick::details(t, priced),
              u"Größe wie die Druckdatei · 24–120 Seiten · ab 12,50 € + 1234,57 € je Seite"_s);
}

TEST(PeechoPicker, LoadsGroupsAndReturnsTheChosenCode)
{
    uicheck::ThemeScope look;
    PrintCatalogueBackend print;
    PeechoProductPickerDialog dialog(*print.pod, {210, 210}, QString(), 30);
    EXPECT_TRUE(dialog.isLoading());
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isLoading(); }));
    ASSERT_FALSE(dialog.error()) << dialog.error()->toStdString();
    EXPECT_EQ(print.peechoCalls.size(), 1);
    EXPECT_EQ(print.peechoCalls[0]["data"], Json::parse(R"({"country": "DE"})"));
    EXPECT_EQ(dialog.selectedId(), 102) << "the first fitting offering in the account's order";

    QStringList headings;
    for (QLabel* h : dialog.headings())
        headings << h->text();
    EXPECT_EQ(headings, QStringList({u"Softcover"_s, u"Hardcover"_s}));
    ASSERT_EQ(dialog.tiles().size(), 3);
    // Tiles follow the shown groups, so softcover 103 comes first although 102 is preselected. Its
    // limit of 31 pages is too low for the 30-page book.
    EXPECT_EQ(dialog.tiles()[0]->property("offeringId").toLongLong(), 103);
    EXPECT_EQ(dialog.tiles()[0]->findChild<QLabel*>(u"peechoStatus"_s)->text(),
              u"Das Buch ist zu dick für dieses Produkt (höchstens 31 Seiten)."_s);
    EXPECT_EQ(dialog.tiles()[1]->findChild<QLabel*>(u"peechoStatus"_s)->text(),
              u"Anderes Format als das Buch – die Seiten werden umgesetzt"_s);
    EXPECT_EQ(dialog.tiles()[2]->findChild<QLabel*>(u"peechoStatus"_s)->text(), u"Passt zum Buchformat"_s);
    saveWidgetShot(dialog, "peecho_product_picker");
    uicheck::expectUiClean(dialog, "peecho_product_picker");

    // Choosing 101 by hand must win over the preselected 102.
    dialog.select(101);
    dialog.applyButton()->click();
    const auto chosen = PeechoOffering::fromCode(dialog.result());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->offeringId, 101);
    EXPECT_EQ(chosen->sub, u"HC"_s);
}

TEST(PeechoPicker, AStoredOfferingThatIsGoneReturnsNothing)
{
    PrintCatalogueBackend print;
    PeechoOffering gone = peechoOffer(123, u"SC"_s, 210, 210);
    PeechoProductPickerDialog dialog(*print.pod, {210, 210}, gone.toCode(), 30);
    EXPECT_TRUE(dialog.applyButton()->isEnabled()) << "the start code names an offering";
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(dialog.selectedId(), 123) << "no other offering is chosen in its place";
    // The plain object name on each tile shows that none is marked as chosen while 123 stays
    // selected.
    for (QWidget* tile : dialog.tiles())
        EXPECT_EQ(tile->objectName(), u"peechoTile"_s);
    dialog.applyButton()->click();
    EXPECT_EQ(dialog.result(), std::nullopt);
}

TEST(PeechoPicker, WithoutABackendTheAccountHasNoBooks)
{
    // A provider without a backend still ends its loading, and the dialog then shows a message
    // with nothing to apply.
    PodProvider offline;
    PeechoProductPickerDialog dialog(offline, {210, 210}, QString(), 30);
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isLoading(); }));
    ASSERT_TRUE(dialog.messageLabel());
    EXPECT_TRUE(dialog.messageLabel()->text().startsWith(u"Im Peecho-Konto sind keine Bücher aktiv."_s));
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
}
