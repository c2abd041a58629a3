/*
 * Drives the address part of the print order screen: validation, normalising, street and place
 * lookups, the country list and the phone check. Most tests write the fields through fill() or
 * state().update(), call a method of delivery() and compare its state with what the screen's
 * widgets show. The lookup tests hold the requests of a loopback server, change a field while the
 * request is open and only then answer, which shows whether a late answer is still accepted. They
 * have to wait for the request to arrive before they edit, or the edit would come before the
 * question.
 */
#include "pod_order_screen_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace {

class PodOrderAddressTest : public PodOrderScreenFixture {
protected:
    // The service is set before the screen is opened, so the screen starts with Lulu active. Tests
    // that need another service pass its kind to the method they call.
    void SetUp() override
    {
        openBook();
        useService(PodProviderKind::lulu);
        openScreen();
    }

    void fill(const QString& name, const QString& street, const QString& postcode, const QString& city,
              const QString& country, const QString& region, const QString& phone, const QString& email)
    {
        // All eight fields change in one update, after which the widgets match the state. The
        // values are assigned directly, not through editStreet, editPostcode or editPhone, so what
        // those do on typing does not happen here.
        state().update([&] {
            state().delivery().nameCtrl = name;
            state().delivery().street1Ctrl = street;
            state().delivery().postcodeCtrl = postcode;
            state().delivery().cityCtrl = city;
            state().delivery().countryCtrl = country;
            state().delivery().stateCtrl = region;
            state().delivery().phoneCtrl = phone;
            state().delivery().emailCtrl = email;
        });
    }

    /// Keeps every request of `server` unanswered; the sockets to answer later.
    static std::shared_ptr<QList<QPointer<QTcpSocket>>> hold(LoopbackHttpServer& server)
    {
        // The handler and the test share this list, so it outlives the call to hold(). Each
        // QPointer becomes null if its socket is deleted before the test answers.
        auto held = std::make_shared<QList<QPointer<QTcpSocket>>>();
        server.setHandler([held](const RecordedHttpRequest&, QTcpSocket* socket) { held->append(socket); });
        return held;
    }
};

} // namespace

TEST_F(PodOrderAddressTest, ProblemsComeInTheirOrder)
{
    struct Case {
        const char* name;
        PodProviderKind kind;
        QStringList fields;  // name, street, postcode, city, country, state, phone, e-mail
        std::optional<QString> problem;
    };
    const QString ok = u"Bea"_s;
    // Where several fields are bad, the case shows which one is named first: "no street" also
    // lacks postcode and place, and the Lulu case without e-mail and phone asks for the e-mail. A
    // name or region of blanks counts as empty, and "us" and "de" pass as country codes in lower
    // case. Peecho accepts an address with neither e-mail nor phone, but an e-mail that is given
    // must still be well formed.
    const Case cases[] = {
        {"no name", PodProviderKind::lulu, {u" "_s, u"Weg 1"_s, u"1"_s, u"Ulm"_s, u"DE"_s, u""_s, u""_s, u""_s},
         u"Bitte den Namen angeben."_s},
        {"no street", PodProviderKind::peecho, {ok, u""_s, u""_s, u""_s, u"DE"_s, u""_s, u""_s, u""_s},
         u"Bitte Straße und Hausnummer angeben."_s},
        {"no postcode", PodProviderKind::peecho, {ok, u"Weg 1"_s, u""_s, u"Ulm"_s, u"DE"_s, u""_s, u""_s, u""_s},
         u"Bitte die PLZ angeben."_s},
        {"no place", PodProviderKind::peecho, {ok, u"Weg 1"_s, u"89073"_s, u""_s, u"DE"_s, u""_s, u""_s, u""_s},
         u"Bitte den Ort angeben."_s},
        {"country not two letters", PodProviderKind::peecho,
         {ok, u"Weg 1"_s, u"89073"_s, u"Ulm"_s, u"DEU"_s, u""_s, u""_s, u""_s},
         u"Land als 2-Buchstaben-Ländercode angeben (z. B. DE, AT, CH)."_s},
        {"US needs a state", PodProviderKind::peecho,
         {ok, u"1 Main St"_s, u"10001"_s, u"New York"_s, u"us"_s, u" "_s, u""_s, u""_s},
         u"Für das Land US verlangt der Druckdienst einen gültigen Bundesland-/Regionscode (z. B. US: CA, IT: RM)."_s},
        {"DE needs none", PodProviderKind::peecho,
         {ok, u"Weg 1"_s, u"89073"_s, u"Ulm"_s, u"de"_s, u""_s, u""_s, u""_s}, std::nullopt},
        {"e-mail without a dot after the at sign", PodProviderKind::peecho,
         {ok, u"Weg 1"_s, u"89073"_s, u"Ulm"_s, u"DE"_s, u""_s, u""_s, u"bea@example"_s},
         u"Die E-Mail-Adresse ist ungültig."_s},
        {"Lulu asks for the e-mail before the phone", PodProviderKind::lulu,
         {ok, u"Weg 1"_s, u"89073"_s, u"Ulm"_s, u"DE"_s, u""_s, u""_s, u""_s},
         u"Lulu benötigt eine E-Mail-Adresse für den Versand."_s},
        {"Lulu needs a phone", PodProviderKind::lulu,
         {ok, u"Weg 1"_s, u"89073"_s, u"Ulm"_s, u"DE"_s, u""_s, u""_s, u"bea@example.org"_s},
         u"Lulu benötigt eine Telefonnummer für den Versand."_s},
        {"a given phone must fit the country", PodProviderKind::expresta,
         {ok, u"Weg 1"_s, u"89073"_s, u"Ulm"_s, u"DE"_s, u""_s, u"12"_s, u""_s},
         u"Die Telefonnummer ist für Deutschland ungültig – bitte mit Vorwahl angeben (z. B. +49 …)."_s},
        {"a valid phone", PodProviderKind::lulu,
         {ok, u"Weg 1"_s, u"89073"_s, u"Ulm"_s, u"DE"_s, u""_s, u"030 1234567"_s, u"bea@example.org"_s},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList& f = c.fields;
        // Every case overwrites all eight fields, so nothing is left over from the case before it.
        fill(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
        EXPECT_EQ(state().delivery().addressProblem(c.kind), c.problem);
    }
    // A problem while folded unfolds the fields.
    fill(u""_s, u""_s, u""_s, u""_s, u"DE"_s, u""_s, u""_s, u""_s);
    state().update([&] { state().delivery().addressExpanded = false; });
    // Unlike the addressProblem() calls above, this one is made for its effect on the state as
    // well as for its answer.
    EXPECT_TRUE(state().delivery().addressError(PodProviderKind::lulu));
    EXPECT_TRUE(state().delivery().addressExpanded);
}

TEST_F(PodOrderAddressTest, TheAddressIsTrimmedAndUpperCased)
{
    // Phone and e-mail are empty here and address() still returns a value, so it does not apply
    // Lulu's demands; addressProblem() does that.
    fill(u" Bea "_s, u" Weg 1 "_s, u" 89073 "_s, u" Ulm "_s, u" at "_s, u""_s, u""_s, u""_s);
    const auto a = state().delivery().address();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, u"Bea");
    EXPECT_EQ(a->street1, u"Weg 1");
    EXPECT_EQ(a->countryCode, u"AT");
    // A place of one blank is empty after trimming, so there is no address at all instead of one
    // with a gap.
    state().update([&] { state().delivery().cityCtrl = u" "_s; });
    EXPECT_FALSE(state().delivery().address());
}

TEST_F(PodOrderAddressTest, ASuggestionKeepsTheHouseNumber)
{
    // The house number is cut from the typed text and put behind the suggested street, including
    // ranges such as "3 - 5" and forms such as "12/3b". "Lindenallee" has no number, so the
    // suggestion stands alone.
    const std::tuple<QString, QString, QString> cases[] = {
        {u"Hauptstr 5a"_s, u"Hauptstraße"_s, u"Hauptstraße 5a"_s},
        {u"Ringweg 3 - 5"_s, u"Ringstraße"_s, u"Ringstraße 3 - 5"_s},
        {u"Am Hang 12/3b"_s, u"Am Hange"_s, u"Am Hange 12/3b"_s},
        {u"Lindenallee"_s, u"Lindenweg"_s, u"Lindenweg"_s},
    };
    for (const auto& [typed, suggestion, result] : cases) {
        // Before C++20 a lambda could not capture structured bindings directly; the init-captures
        // make ordinary references of them.
        state().update([&, &typed = typed, &suggestion = suggestion] {
            state().delivery().street1Ctrl = typed;
            // The check starts as notFound with a suggestion, so the comparison below proves that
            // applying it sets found and empties the list.
            state().delivery().streetCheck = StreetCheck{StreetCheckState::notFound, {suggestion}};
        });
        state().delivery().applyStreetSuggestion(suggestion);
        EXPECT_EQ(state().delivery().street1Ctrl, result);
        EXPECT_EQ(screen->addressField(u"street1"_s)->text(), result);
        EXPECT_EQ(state().delivery().streetCheck, (StreetCheck{StreetCheckState::found, {}}));
    }
}

TEST_F(PodOrderAddressTest, StreetAnswersForAChangedStreetAreDropped)
{
    auto held = hold(streets);
    fill(u"Bea"_s, u"Hauptstr 5"_s, u"10115"_s, u""_s, u"DE"_s, u""_s, u""_s, u"bea@example.org"_s);
    QFuture<void> check = state().delivery().checkStreet();
    // The request must have reached the server with the old street before the street is edited.
    ASSERT_TRUE(spinEventsUntil([&] { return !held->isEmpty(); }));
    EXPECT_TRUE(state().delivery().checkingStreet);
    state().delivery().editStreet(u"Nebenweg 3"_s);
    LoopbackHttpServer::answer(held->first(), 200, R"([{"name":"Hauptweg"}])");
    ASSERT_TRUE(spinUntilFinished(check));
    // The flag has to fall even when the answer is thrown away, or the check would seem to run on.
    EXPECT_FALSE(state().delivery().checkingStreet);
    EXPECT_FALSE(state().delivery().streetCheck) << "the answer was for another street";

    // The same street: the answer is kept, its suggestions offered.
    held->clear();
    // The list of held sockets was emptied first; otherwise the wait would end at once and first()
    // would be the socket already answered.
    check = state().delivery().checkStreet();
    ASSERT_TRUE(spinEventsUntil([&] { return !held->isEmpty(); }));
    // Neither name is the typed "Nebenweg", so the verdict is notFound and both names become
    // suggestions.
    LoopbackHttpServer::answer(held->first(), 200, R"([{"name":"Nebenstraße"},{"name":"Nebengasse"}])");
    ASSERT_TRUE(spinUntilFinished(check));
    ASSERT_TRUE(state().delivery().streetCheck);
    EXPECT_EQ(state().delivery().streetCheck->state, StreetCheckState::notFound);
    EXPECT_TRUE(screen->streetSuggestions()->isVisible());
    EXPECT_TRUE(screen->streetHelp()->isVisible());
    EXPECT_EQ(screen->streetHelp()->text(), u"Straße in 10115 nicht gefunden – bitte Schreibweise und PLZ prüfen.");
    // Typing in the street clears the verdict.
    state().delivery().editStreet(u"Nebenweg 4"_s);
    // A new house number alone, 3 to 4, is enough to drop the verdict and hide its suggestions.
    EXPECT_FALSE(state().delivery().streetCheck);
    EXPECT_FALSE(screen->streetSuggestions()->isVisible());
}

TEST_F(PodOrderAddressTest, PlaceAnswersForAChangedPostcodeAreDropped)
{
    auto held = hold(streets);
    fill(u"Bea"_s, u""_s, u"10115"_s, u""_s, u"DE"_s, u""_s, u""_s, u""_s);
    // Leaving the postcode field asks for the places of 10115; the edit below happens while that
    // question is open.
    QFuture<void> places = state().delivery().onPostcodeLeft();
    ASSERT_TRUE(spinEventsUntil([&] { return !held->isEmpty(); }));
    state().delivery().editPostcode(u"89073"_s);
    LoopbackHttpServer::answer(held->first(), 200, R"([{"name":"Berlin"}])");
    ASSERT_TRUE(spinUntilFinished(places));
    EXPECT_EQ(state().delivery().cityCtrl, u"") << "the answer was for another postcode";

    // One place fills the empty place field; many are offered, at most 8.
    held->clear();
    // The postcode is now 89073 from the edit above and stays so until the answer, so this one
    // counts.
    places = state().delivery().onPostcodeLeft();
    ASSERT_TRUE(spinEventsUntil([&] { return !held->isEmpty(); }));
    LoopbackHttpServer::answer(held->first(), 200, R"([{"name":"Ulm"}])");
    ASSERT_TRUE(spinUntilFinished(places));
    EXPECT_EQ(state().delivery().cityCtrl, u"Ulm");

    // The place is emptied again, because a filled field would hide whether ten answers wrongly
    // pick one.
    state().update([&] { state().delivery().cityCtrl.clear(); });
    held->clear();
    places = state().delivery().onPostcodeLeft();
    ASSERT_TRUE(spinEventsUntil([&] { return !held->isEmpty(); }));
    // Builds a JSON array of ten places, "Ort 0" to "Ort 9", with a comma before each but the
    // first.
    QByteArray ten = "[";
    for (int i = 0; i < 10; ++i)
        ten += (i ? ",{\"name\":\"Ort " : "{\"name\":\"Ort ") + QByteArray::number(i) + "\"}";
    LoopbackHttpServer::answer(held->first(), 200, ten + "]");
    ASSERT_TRUE(spinUntilFinished(places));
    // Ten names are cut to eight, and none is put into the field because the choice is not clear.
    EXPECT_EQ(state().delivery().placeSuggestions.size(), 8);
    EXPECT_EQ(state().delivery().cityCtrl, u"");
    EXPECT_TRUE(screen->placeSuggestions()->isVisible());

    // A filled place is never overwritten.
    state().update([&] { state().delivery().cityCtrl = u"Neu-Ulm"_s; });
    held->clear();
    places = state().delivery().onPostcodeLeft();
    ASSERT_TRUE(spinEventsUntil([&] { return !held->isEmpty(); }));
    LoopbackHttpServer::answer(held->first(), 200, R"([{"name":"Ulm"}])");
    ASSERT_TRUE(spinUntilFinished(places));
    EXPECT_EQ(state().delivery().cityCtrl, u"Neu-Ulm");
    // The eight suggestions of the round before are gone too, and the single name is not offered
    // in their place.
    EXPECT_TRUE(state().delivery().placeSuggestions.isEmpty());
}

TEST_F(PodOrderAddressTest, AnUnlistedCountryGetsItsOwnEntry)
{
    state().update([&] { state().delivery().countryCtrl = u" no "_s; });
    const auto choices = state().delivery().countryChoices();
    // The fixed list has 17 countries; " no " is trimmed, upper-cased and, as it is not among
    // them, added at the end. There is no name for it, so the code serves as the name as well,
    // which gives "NO – NO" in the box.
    ASSERT_EQ(choices.size(), 18);
    EXPECT_EQ(choices.first(), (std::pair<QString, QString>{u"DE"_s, u"Deutschland"_s}));
    EXPECT_EQ(choices.last(), (std::pair<QString, QString>{u"NO"_s, u"NO"_s}));
    EXPECT_EQ(state().delivery().countryName(), u"NO");
    EXPECT_EQ(screen->countryBox()->currentText(), u"NO – NO");

    state().update([&] { state().delivery().countryCtrl = u"ch"_s; });
    // "ch" is found in the list whatever its case, so the count is back to 17 and the extra entry
    // for NO is not kept.
    EXPECT_EQ(state().delivery().countryChoices().size(), 17);
    EXPECT_EQ(state().delivery().countryName(), u"Schweiz");
    EXPECT_EQ(screen->countryBox()->currentText(), u"CH – Schweiz");
}

TEST_F(PodOrderAddressTest, ChoosingACountryRejudgesThePhone)
{
    fill(u"Bea"_s, u""_s, u""_s, u""_s, u"DE"_s, u""_s, u"030 1234567"_s, u""_s);
    // Leaving the field checks the number and rewrites it in international form: the leading 0 of
    // "030 1234567" gives way to +49.
    state().delivery().onPhoneLeft();
    EXPECT_FALSE(state().delivery().phoneError);
    EXPECT_EQ(state().delivery().phoneCtrl, u"+49 30 1234567");
    // The national form is put back so that the verdict depends on the country: it is valid for DE
    // but not for US. chooseCountry() has to judge it again without the phone field being left.
    state().update([&] { state().delivery().phoneCtrl = u"030 1234567"_s; });
    state().delivery().chooseCountry(u"US"_s);
    EXPECT_EQ(state().delivery().countryCtrl, u"US");
    ASSERT_TRUE(state().delivery().phoneError);
    EXPECT_TRUE(state().delivery().phoneError->startsWith(u"Die Telefonnummer ist für USA ungültig"_s));
    EXPECT_TRUE(screen->phoneErrorLine()->isVisible());
    state().delivery().editPhone(u"+1 212 555 0100"_s);
    EXPECT_FALSE(state().delivery().phoneError) << "typing clears the message";
}

TEST_F(PodOrderAddressTest, ARememberedAddressReplacesTheFields)
{
    // Every field gets a value first, so one that fillAddress() forgets to clear would show up
    // below.
    fill(u"Bea"_s, u"Weg 1"_s, u"1"_s, u"Ulm"_s, u"AT"_s, u"X"_s, u"1"_s, u"a@b.c"_s);
    state().update([&] {
        state().delivery().placeSuggestions = {u"A"_s};
        state().delivery().phoneError = u"falsch"_s;
    });
    // Postcode, region, phone and e-mail are missing from the map and must become empty instead of
    // keeping Bea's values. The country is there but empty, and that is the case in which the old
    // one stays.
    state().delivery().fillAddress({{u"name"_s, u"Carl"_s}, {u"street1"_s, u"Allee 2"_s}, {u"city"_s, u"Graz"_s},
                         {u"country"_s, u""_s}});
    EXPECT_EQ(state().delivery().nameCtrl, u"Carl");
    EXPECT_EQ(state().delivery().street1Ctrl, u"Allee 2");
    EXPECT_EQ(state().delivery().postcodeCtrl, u"");
    EXPECT_EQ(state().delivery().stateCtrl, u"");
    EXPECT_EQ(state().delivery().countryCtrl, u"AT") << "a remembered address without a country keeps the current one";
    EXPECT_EQ(state().delivery().phoneCtrl, u"");
    EXPECT_EQ(state().delivery().emailCtrl, u"");
    // Suggestions and phone message belonged to the replaced address and must go with it.
    EXPECT_TRUE(state().delivery().placeSuggestions.isEmpty());
    EXPECT_FALSE(state().delivery().phoneError);
    EXPECT_EQ(screen->addressField(u"name"_s)->text(), u"Carl");
}
