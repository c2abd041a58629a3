/*
 * Drives the order screen through its state object and its widgets, and checks how the form is
 * restored, stored and changed. A test opens a book, picks a print service, puts remembered values
 * or product codes in place and then opens the screen, which reads them while opening. After that
 * it acts on a widget or on the state and compares both, so a value that reaches one but not the
 * other is noticed. The settings, the store, the repository and the current screen are shared
 * through the fixture, so a test that opens several screens resets each one before the next.
 */
#include "pod_order_screen_fixture.h"

#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/segmented_choice.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

class PodOrderFormTest : public PodOrderScreenFixture {
protected:
    /// Stores the remembered order form as JSON text.
    void rememberForm(const char* json)
    {
        // The values stay Json instead of being turned into text, so a case can also store a
        // number where the form expects text.
        QMap<QString, Json> form;
        const Json parsed = Json::parse(json);
        for (auto it = parsed.begin(); it != parsed.end(); ++it)
            form.insert(QString::fromStdString(it.key()), it.value());
        settings.setPodOrderForm(form);
    }
    QString remembered(const char* key) { return json::asString(settings.getPodOrderForm().value(QString::fromLatin1(key))).value_or(u"<none>"_s); }
};

} // namespace

TEST_F(PodOrderFormTest, FormMemoryFollowsTheRestoreRules)
{
    // One row holds what is stored, the quantity the screen is opened with, and the form expected
    // afterwards.
    struct Case {
        const char* name;
        const char* stored;  // nullptr: nothing remembered
        // Empty means the screen is opened without a quantity of its own.
        std::optional<int> quantity;
        QString qty;
        PodShippingLevel shipping;
        QString name_;
        QString email;
        QString country;
        QString street1;
        bool expanded;
    };
    const QString ida = u"Ida Imprint"_s;
    const QString idaMail = u"ida@example.org"_s;
    // The quantity is taken from the opening call first, then from the remembered form, then it is
    // 1: with "10" stored, opening with 3 gives "3" and opening without one gives "10". Empty or
    // non-text values fall back like missing ones, but an unknown shipping name gives mail instead
    // of priority. A street alone leaves the address unfolded; the last row has a complete address
    // and folds it.
    const Case cases[] = {
        {"the opened quantity wins", R"({"quantity":"10","street1":"Weg 1"})", 3, u"3"_s,
         PodShippingLevel::priority, ida, idaMail, u"DE"_s, u"Weg 1"_s, true},
        {"the remembered quantity", R"({"quantity":"10"})", {}, u"10"_s, PodShippingLevel::priority, ida, idaMail,
         u"DE"_s, u""_s, true},
        {"nothing remembered, opened quantity", nullptr, 3, u"3"_s, PodShippingLevel::priority, ida, idaMail, u"DE"_s,
         u""_s, true},
        {"nothing remembered", nullptr, {}, u"1"_s, PodShippingLevel::priority, ida, idaMail, u"DE"_s, u""_s, true},
        {"no shipping keeps priority", R"({"city":"Ulm"})", {}, u"1"_s, PodShippingLevel::priority, ida, idaMail,
         u"DE"_s, u""_s, true},
        {"an unknown shipping gives mail", R"({"shipping":"teleport"})", {}, u"1"_s, PodShippingLevel::mail, ida,
         idaMail, u"DE"_s, u""_s, true},
        {"an empty shipping keeps priority", R"({"shipping":""})", {}, u"1"_s, PodShippingLevel::priority, ida,
         idaMail, u"DE"_s, u""_s, true},
        {"empty name and e-mail keep the imprint's", R"({"name":"","email":"","country":""})", {}, u"1"_s,
         PodShippingLevel::priority, ida, idaMail, u"DE"_s, u""_s, true},
        {"values that are no text count as missing", R"({"name":5,"quantity":7,"street1":3,"shipping":1})", {},
         u"1"_s, PodShippingLevel::priority, ida, idaMail, u"DE"_s, u""_s, true},
        {"a complete address opens folded",
         R"({"name":"Bea","street1":"Hauptstraße 5","postcode":"10115","city":"Berlin","country":"AT","shipping":"express","email":"bea@example.org"})",
         {}, u"1"_s, PodShippingLevel::express, u"Bea"_s, u"bea@example.org"_s, u"AT"_s, u"Hauptstraße 5"_s, false},
    };
    openBook();
    useService(PodProviderKind::lulu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a row with nothing remembered would still find the form left by the row
        // before it.
        store.remove(u"pod_order_form"_s);
        if (c.stored)
            rememberForm(c.stored);
        openScreen(c.quantity);
        EXPECT_EQ(state().qtyCtrl, c.qty);
        // The field is checked next to the state because a restored value could be held by the
        // state and still not be shown.
        EXPECT_EQ(screen->quantityField()->text(), c.qty);
        EXPECT_EQ(state().shipping, c.shipping);
        EXPECT_EQ(state().delivery().nameCtrl, c.name_);
        EXPECT_EQ(state().delivery().emailCtrl, c.email);
        EXPECT_EQ(state().delivery().countryCtrl, c.country);
        EXPECT_EQ(state().delivery().street1Ctrl, c.street1);
        EXPECT_EQ(screen->addressField(u"street1"_s)->text(), c.street1);
        EXPECT_EQ(state().delivery().addressExpanded, c.expanded);
        // The fields and the one-line summary exclude each other, so exactly one of them is
        // visible in each row.
        EXPECT_EQ(screen->addressFields()->isVisible(), c.expanded);
        EXPECT_EQ(screen->addressSummaryLine()->isVisible(), !c.expanded);
        // Closes this row's screen before the next row clears and rewrites the stored form.
        screen.reset();
    }
}

TEST_F(PodOrderFormTest, RememberedPapersAndFoldedSummary)
{
    openBook();
    useService(PodProviderKind::lulu);
    // The choices are stored as names and must come back as the matching enum values. The e-mail
    // and country are left out, which does not keep the address from counting as complete.
    rememberForm(R"({"binding":"saddle_stitch","paper":"premium","epubliPaper":"gloss250","color":"bw",
                    "name":"Bea","street1":"Hauptstraße 5","postcode":"10115","city":"Berlin"})");
    openScreen();
    EXPECT_EQ(state().binding, BookBinding::saddleStitch);
    EXPECT_EQ(state().paper, PaperType::premium);
    EXPECT_EQ(state().epubliPaper, EpubliPaper::gloss250);
    EXPECT_EQ(state().color, PrintColor::blackWhite);
    // Postcode and city share one part, and the three parts are joined by a middle dot. The e-mail
    // and country filled in by the restore do not appear here.
    EXPECT_EQ(screen->addressSummaryLine()->text(), u"Bea · Hauptstraße 5 · 10115 Berlin");
    // A tap on the header unfolds the fields.
    QTest::mouseClick(screen->addressHeader(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(state().delivery().addressExpanded);
    EXPECT_TRUE(screen->addressFields()->isVisible());
}

TEST_F(PodOrderFormTest, TheCloseWritesTheFormOnlyOnceItWasRestored)
{
    openBook();
    useService(PodProviderKind::lulu);
    rememberForm(R"({"name":"Bea","quantity":"4","street1":"Weg 1"})");
    // Closed before the remembered form arrived: it stays as it was.
    {
        // Built directly and checked at once, before the event loop has had a chance to deliver
        // the remembered form.
        PodOrderScreen early(*book, services(), std::nullopt, std::nullopt);
        EXPECT_FALSE(early.state().isRestored());
        // Closing at this point must not write, because the form still holds its starting values
        // and would replace the remembered "4" and "Weg 1".
        pumpUntilFinished(early.state().dispose());
    }
    // Lets events that are still pending run, so a late write by the closed screen would show up
    // in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(remembered("name"), u"Bea");
    EXPECT_EQ(remembered("quantity"), u"4");
    // The e-mail was not in the stored form, so finding one here would prove that the early close
    // had written. The second half shows that a regular close does add it.
    EXPECT_EQ(remembered("email"), u"<none>");

    openScreen();
    QLineEdit* qty = screen->quantityField();
    // Selecting the restored "4" makes the typed text replace it instead of being added to it.
    qty->selectAll();
    QTest::keyClicks(qty, u" 2 "_s);
    // The restore has finished this time, so closing writes the form. Waiting for the end is
    // needed before the settings are read.
    pumpUntilFinished(state().dispose());
    const auto form = settings.getPodOrderForm();
    // The whole form is written, not just what was remembered or edited: three stored values have
    // become fifteen.
    EXPECT_EQ(form.size(), 15);
    EXPECT_EQ(remembered("quantity"), u"2") << "written trimmed";
    EXPECT_EQ(remembered("name"), u"Bea");
    // The fallback from the imprint is stored like a typed value, so the next restore finds it as
    // a remembered one.
    EXPECT_EQ(remembered("email"), u"ida@example.org");
    EXPECT_EQ(remembered("shipping"), u"priority");
    EXPECT_EQ(remembered("binding"), u"paperback");
    EXPECT_EQ(remembered("epubliPaper"), u"white140");
    // The count above does not tell which keys there are, so their names and order are compared as
    // well.
    QStringList keys;
    for (const auto& [key, value] : state().formEntries())
        keys << key;
    EXPECT_EQ(keys, (QStringList{u"binding"_s, u"color"_s, u"paper"_s, u"epubliPaper"_s, u"shipping"_s,
                                 u"quantity"_s, u"name"_s, u"street1"_s, u"street2"_s, u"city"_s, u"state"_s,
                                 u"postcode"_s, u"country"_s, u"phone"_s, u"email"_s}));
}

TEST_F(PodOrderFormTest, WithoutAServiceOnlyTheNoticeIsShown)
{
    openBook();
    useService(PodProviderKind::none);
    openScreen();
    EXPECT_TRUE(screen->notConfiguredCard()->isVisible());
    EXPECT_FALSE(screen->formPage()->isVisible());
    // The close button has to stay, otherwise the screen could not be left from the notice.
    EXPECT_TRUE(screen->closeButton()->isVisible());
}

TEST_F(PodOrderFormTest, ServiceListSandboxAndFootnote)
{
    openBook();
    // The answer has to be in place before the screen opens. Lulu is switched off here but is also
    // the active service, which makes it the exception in the list.
    backend->procedures[u"pod_active_services"_s] = [](const Json&) {
        return Json::parse(R"({"expresta": false, "lulu": false, "peecho": true})");
    };
    useService(PodProviderKind::lulu);
    openScreen();
    QStringList entries;
    for (int i = 0; i < screen->serviceBox()->count(); ++i)
        entries << screen->serviceBox()->itemText(i);
    // Expresta is off and not active, so it drops out. Lulu is off but active, so it stays, and
    // epubli is listed although the answer does not mention it.
    EXPECT_EQ(entries, (QStringList{u"Lulu"_s, u"epubli (Druckdaten exportieren, Upload von Hand)"_s, u"Peecho"_s}))
        << "switched-off services are left out unless active";
    EXPECT_EQ(screen->serviceBox()->currentText(), u"Lulu");
    EXPECT_TRUE(screen->sandboxChip()->isVisible());
    EXPECT_EQ(screen->footnote()->text(), u"Testmodus: Es wird KEIN echter, kostenpflichtiger Druckauftrag ausgelöst.");
    EXPECT_EQ(screen->skuLabel()->text(), u"Produkt-Code des Buchs (SKU, erforderlich)");
    EXPECT_TRUE(screen->skuField()->isVisible());
    // A book of three scenes is padded to the paperback's 32 pages.
    EXPECT_EQ(screen->pagesLine()->text(), u"Seiten (Innenteil): 32 · Format: " + state().geometry().trimSize() + u" mm");
    // The unpadded page count depends on the layout, so it is read from the geometry; just the
    // padded 32 is fixed.
    EXPECT_TRUE(screen->pageCountLine()->text().startsWith(u"Innenteil: "_s + QString::number(state().geometry().rawPageCount())
                                                          + u" Seiten, gedruckt werden 32 – "_s));
}

TEST_F(PodOrderFormTest, ProofModeSetsTheQuantityAndDropsTheQuote)
{
    // Holds the quantity text before proof mode, the text after it and the number the geometry
    // works with.
    struct Case {
        QString typed;
        QString after;
        int qty;
    };
    // Proof mode takes one or two copies: "5" becomes "1" while "2" is kept. "viele" is no number,
    // so the text stays as typed and counts as 1.
    const Case cases[] = {{u"5"_s, u"1"_s, 1}, {u"2"_s, u"2"_s, 2}, {u"viele"_s, u"viele"_s, 1}};
    openBook();
    useService(PodProviderKind::lulu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        openScreen();
        // The quote and the tier prices are filled first, so the checks can tell that entering
        // proof mode has cleared them.
        state().update([&] {
            state().qtyCtrl = c.typed;
            state().quote = PodQuote{};
            state().tiers = QMap<int, PodQuote>{{10, PodQuote{}}};
        });
        screen->proofButton()->click();
        EXPECT_TRUE(state().proof);
        EXPECT_EQ(state().qtyCtrl, c.after);
        EXPECT_EQ(state().geometry().qty(), c.qty);
        EXPECT_FALSE(state().quote);
        EXPECT_FALSE(state().tiers);
        EXPECT_TRUE(screen->proofBanner()->isVisible());
        EXPECT_TRUE(screen->proofCopies()->isVisible());
        EXPECT_FALSE(screen->quantityField()->isVisible());
        EXPECT_EQ(screen->proofButton()->text(), u"Probeexemplar beenden");

        // Filled again because the click above emptied both, and the copies button treats them
        // differently.
        state().update([&] {
            state().quote = PodQuote{};
            state().tiers = QMap<int, PodQuote>{{10, PodQuote{}}};
        });
        // A new number of copies makes the quote outdated, but the tier prices list several
        // quantities and stay valid.
        screen->proofCopies()->button(u"2"_s)->click();
        EXPECT_EQ(state().qtyCtrl, u"2");
        EXPECT_FALSE(state().quote);
        EXPECT_TRUE(state().tiers) << "the tier prices stay";

        screen->proofButton()->click();
        EXPECT_FALSE(state().proof);
        // The quantity from before proof mode is not brought back: in the first row it goes from
        // "5" to "1", then to "2", and stays there.
        EXPECT_EQ(state().qtyCtrl, u"2") << "leaving proof mode keeps the quantity";
        screen.reset();
    }
}

TEST_F(PodOrderFormTest, ShippingChoiceAndMailWarning)
{
    openBook();
    useService(PodProviderKind::lulu);
    openScreen();
    QComboBox* box = screen->shippingBox();
    EXPECT_EQ(box->count(), 5);
    EXPECT_EQ(box->currentText(), u"Priorität");
    EXPECT_FALSE(screen->mailWarning()->isVisible());
    state().update([&] { state().quote = PodQuote{}; });
    box->setCurrentIndex(0);
    // Qt sends this signal when a user picks an entry, not when the index is set by code, so the
    // test has to emit it.
    emit box->activated(0);
    EXPECT_EQ(state().shipping, PodShippingLevel::mail);
    EXPECT_TRUE(state().quote) << "choosing a level keeps the quote";
    EXPECT_TRUE(screen->mailWarning()->isVisible());

    // Loaded options without the chosen level list that level last.
    PodShippingOption ground;
    ground.level = PodShippingLevel::ground;
    PodShippingOption express;
    express.level = PodShippingLevel::express;
    // The chosen level is still mail, which is not among the loaded options. The two options keep
    // their given order and mail follows as "Standard", so the five entries from before become
    // three.
    state().update([&] { state().shippingOptions = QList<PodShippingOption>{express, ground}; });
    QStringList shown;
    for (int i = 0; i < box->count(); ++i)
        shown << box->itemText(i);
    EXPECT_EQ(shown, (QStringList{u"Express"_s, u"Boden"_s, u"Standard"_s}));
}

TEST_F(PodOrderFormTest, SwitchingFromLuluWithAnEmptyFieldDropsItsCode)
{
    // The Peecho code is itself JSON, but it is stored as a text inside the outer object, so it
    // must come back character for character.
    const QString peecho = uR"({"offering_id":5,"name":"Fotobuch","sub":"HC","width":210,"height":297,"dynamic":false,"min_pages":24,"max_pages":200})"_s;
    openBook();
    // The book keeps the codes of its services in one JSON object with the service name as key.
    Json stored = Json::object();
    stored["lulu"] = "0850X0850FCPREPB080CW444GXX";
    stored["peecho"] = peecho.toStdString();
    setPodSku(json::dump(stored));
    useService(PodProviderKind::lulu);
    openScreen();
    QLineEdit* field = screen->skuField();
    EXPECT_EQ(field->text(), u"0850X0850FCPREPB080CW444GXX");
    field->selectAll();
    // The emptied field changes the state at once, but the stored code is removed by the switch
    // that follows.
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(state().productCodes().skuCtrl, u"");

    state().update([&] { state().quote = PodQuote{}; });
    const int index = screen->serviceBox()->findText(u"Peecho"_s);
    ASSERT_GE(index, 0);
    emit screen->serviceBox()->activated(index);
    // The switch finishes later, so the test waits until the Peecho code has reached the state. If
    // it never arrives, the checks below would mean nothing and the test stops.
    ASSERT_TRUE(spinEventsUntil([&] { return state().productCodes().skuCtrl == peecho; }));
    // Lets the remaining work finish before the book is read back from the repository.
    drain();
    Json expected = Json::object();
    expected["peecho"] = peecho.toStdString();
    // The open book and its stored copy must agree, with the Lulu entry gone and the Peecho entry
    // unchanged.
    EXPECT_EQ(book->project().podSku, json::dump(expected));
    EXPECT_EQ(repo.loadProject(book->project().id)->podSku, json::dump(expected));
    EXPECT_EQ(state().productCodes().skuCtrl, peecho);
    EXPECT_EQ(settings.getPodConfig().kind, PodProviderKind::peecho);
    EXPECT_TRUE(state().quote) << "nothing else is reset";
    // The display shows the offering_id from the code, not the whole JSON text.
    EXPECT_EQ(screen->skuDisplay()->text(), u"5");
    EXPECT_EQ(screen->skuLabel()->text(), u"Peecho-Produktnummer des Buchs (erforderlich)");

    // Peecho to Lulu: the book has no Lulu code any more, and no other was lost.
    pumpUntilFinished(state().productCodes().switchProvider(PodProviderKind::lulu));
    EXPECT_EQ(state().productCodes().providerName, u"lulu");
    EXPECT_EQ(state().productCodes().skuCtrl, u"");
    EXPECT_EQ(book->project().podSku, json::dump(expected));
}

TEST_F(PodOrderFormTest, TheLastCodeRemovedLeavesTheColumnEmpty)
{
    openBook();
    // Stored as bare text instead of a JSON object, a form the reader has to accept too.
    setPodSku(u"0850X0850FCPREPB080CW444GXX"_s);
    useService(PodProviderKind::lulu);
    openScreen();
    EXPECT_EQ(state().productCodes().skuCtrl, u"0850X0850FCPREPB080CW444GXX") << "a plain Lulu code reads as the Lulu entry";
    state().update([&] { state().productCodes().skuCtrl.clear(); });
    pumpUntilFinished(state().productCodes().switchProvider(PodProviderKind::expresta));
    drain();
    // With no entry left the column becomes an empty text, not an empty JSON object.
    EXPECT_EQ(repo.loadProject(book->project().id)->podSku, u"");
    EXPECT_EQ(screen->skuDisplay()->text(), u"noch nicht zusammengestellt");
    EXPECT_EQ(screen->skuLabel()->text(), u"Expresta-Nummer des Buchs (erforderlich)");
}

TEST_F(PodOrderFormTest, ReprintBannerOnlyForARepeatableOrder)
{
    // The record carries what the reprint checks below rely on: the service, the page count and
    // the product code. The later parts change one of these at a time.
    PodOrderRecord record;
    record.id = u"4711"_s;
    record.provider = PodProviderKind::lulu;
    record.createdAt = DateTime::local(2026, 3, 5, 10);
    record.printableId = 99;
    record.packageId = u"0850X0850.FC.PRE.PB.080CW444.GXX"_s;
    record.pageCount = 40;
    openBook();
    useService(PodProviderKind::lulu);
    openScreen(2, record);
    ASSERT_TRUE(state().reprint());
    EXPECT_TRUE(screen->reprintBanner()->isVisible());
    // The banner's texts are collected from its labels, so the test does not depend on which label
    // holds the message, and a failure prints them all.
    QStringList bannerTexts;
    for (const QLabel* label : screen->reprintBanner()->findChildren<QLabel*>())
        bannerTexts << label->text();
    EXPECT_TRUE(bannerTexts.contains(u"Auftrag 4711 vom 05.03.2026 wird mit den bei Lulu gespeicherten Druckdateien "
                                     u"erneut gedruckt – ohne neue PDF-Erstellung, Upload und Dateiprüfung. Das Ergebnis "
                                     u"ist identisch mit dem damaligen Druck, auch wenn das Buch inzwischen geändert "
                                     u"wurde."_s))
        << bannerTexts.join(u" | "_s).toStdString();
    // The product is described by the record's 40 pages and its code, not by the open book as it
    // is now.
    EXPECT_EQ(state().geometry().printProduct().pageCount, 40);
    EXPECT_EQ(state().geometry().printProduct().productCode, record.packageId);
    EXPECT_EQ(state().qtyCtrl, u"2");
    screen.reset();

    PodOrderRecord other = record;
    other.provider = PodProviderKind::peecho;
    openScreen({}, other);
    EXPECT_FALSE(state().reprint()) << "placed with another service: a normal order";
    EXPECT_FALSE(screen->reprintBanner()->isVisible());
    screen.reset();

    PodOrderRecord incomplete = record;
    // Without its page count the order cannot be repeated, although the service matches.
    incomplete.pageCount.reset();
    openScreen({}, incomplete);
    EXPECT_FALSE(state().reprint());
}

TEST_F(PodOrderFormTest, LuluFormShot)
{
    uicheck::ThemeScope look;
    openBook();
    useService(PodProviderKind::lulu);
    setPodSku(u"0850X0850FCPREPB080CW444GXX"_s);
    useService(PodProviderKind::lulu);
    openScreen();
    // Suggestions and the phone error are written straight into the state, so the picture shows
    // them without any address lookup.
    state().update([&] {
        state().delivery().street1Ctrl = u"Hauptstr 5a"_s;
        state().delivery().postcodeCtrl = u"10115"_s;
        state().delivery().streetCheck = StreetCheck{StreetCheckState::notFound, {u"Hauptstraße"_s, u"Hauptweg"_s}};
        state().delivery().placeSuggestions = {u"Berlin"_s, u"Berlin-Mitte"_s};
        state().delivery().phoneError = u"Die Telefonnummer ist für Deutschland ungültig – bitte mit Vorwahl angeben (z. B. +49 …)."_s;
    });
    EXPECT_TRUE(screen->streetSuggestions()->isVisible());
    EXPECT_TRUE(screen->placeSuggestions()->isVisible());
    EXPECT_EQ(screen->phoneLabel()->text(), u"Telefon (für den Versand erforderlich)");
    // The picture is saved before the check, so it is there to look at when the check reports
    // something.
    saveWidgetShot(*screen, "pod_order_lulu");
    uicheck::expectUiClean(*screen, "pod_order_lulu");
}

TEST_F(PodOrderFormTest, PublisherPageListsTheOtherBooksWithTheirCovers)
{
    const QString other = createBook();
    Project listed = repo.loadProject(other).value();
    listed.listedInPublisher = true;
    listed.coverImageFile = u"cover.png"_s;
    repo.updateProject(listed);
    QDir().mkpath(repo.imagesDir(other));
    // A real image file is written under the name stored in the project, because the cover lookup
    // below has to return its path.
    QImage(4, 4, QImage::Format_RGB32).save(repo.imagesDir(other) + u"/cover.png"_s);
    const QString own = createBook();
    Project mine = repo.loadProject(own).value();
    mine.showPublisherPage = true;
    repo.updateProject(mine);
    // Opened after the update, so the loaded book already has its publisher page switched on.
    open(own);
    useService(PodProviderKind::lulu);
    openScreen();

    ImprintInfo imprint;
    imprint.publisherShowCovers = true;
    const PodPublisherRenderData data = pumpUntilFinished(state().geometry().publisherRenderData(imprint)).result();
    // The list holds the other book and leaves out the one that is open.
    ASSERT_EQ(data.entries.size(), 1);
    EXPECT_EQ(data.entries.first().projectId, other);
    const auto cover = data.cover(other);
    ASSERT_TRUE(cover);
    EXPECT_TRUE(cover->endsWith(u"/cover.png"_s));
    EXPECT_FALSE(data.cover(own));

    // Without covers on the page no file is looked up.
    imprint.publisherShowCovers = false;
    const PodPublisherRenderData plain = pumpUntilFinished(state().geometry().publisherRenderData(imprint)).result();
    // The book is still listed, so the switch affects its cover and not its entry.
    EXPECT_EQ(plain.entries.size(), 1);
    EXPECT_FALSE(plain.cover(other));
}
