// The delivery address of the print order screen: checks, look-ups and the
// remembered addresses.

#include "screens/pod_order/pod_order_state.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <array>

using namespace Qt::StringLiterals;

namespace {

using CountryName = QString (AppLocalizations::*)() const;

// Pairs a country code with the AppLocalizations method that names it. The method is stored rather
// than a text, so the shared static list fits whichever language is in use when the name is asked
// for.
struct PodCountryEntry {
    const char* code;
    CountryName name;
};

/// The countries of the country choice, in the order shown.
const std::array<PodCountryEntry, 17>& podCountries()
{
    // The 17 must equal the number of rows. A larger number would leave entries with a null method
    // at the end, and countryChoices calls the method of each entry.
    static const std::array<PodCountryEntry, 17> list{{
        {"DE", &AppLocalizations::podCountryDE}, {"AT", &AppLocalizations::podCountryAT},
        {"CH", &AppLocalizations::podCountryCH}, {"FR", &AppLocalizations::podCountryFR},
        {"IT", &AppLocalizations::podCountryIT}, {"ES", &AppLocalizations::podCountryES},
        {"NL", &AppLocalizations::podCountryNL}, {"BE", &AppLocalizations::podCountryBE},
        {"LU", &AppLocalizations::podCountryLU}, {"GB", &AppLocalizations::podCountryGB},
        {"IE", &AppLocalizations::podCountryIE}, {"DK", &AppLocalizations::podCountryDK},
        {"SE", &AppLocalizations::podCountrySE}, {"PL", &AppLocalizations::podCountryPL},
        {"CZ", &AppLocalizations::podCountryCZ}, {"US", &AppLocalizations::podCountryUS},
        {"CA", &AppLocalizations::podCountryCA},
    }};
    return list;
}

/// Countries for which the print services need a state or region code.
bool podNeedsRegion(const QString& code)
{
    // The comparison is case-sensitive, so the code has to arrive in upper case, as addressProblem
    // passes it.
    static const QStringList codes = QStringList{
        u"AE"_s, u"AS"_s, u"AU"_s, u"BR"_s, u"CA"_s, u"CN"_s, u"CO"_s, u"CR"_s, u"KY"_s,
        u"ES"_s, u"FM"_s, u"HK"_s, u"HN"_s, u"ID"_s, u"IN"_s, u"IQ"_s, u"IT"_s, u"JM"_s,
        u"JP"_s, u"KN"_s, u"KR"_s, u"MX"_s, u"MH"_s, u"MP"_s, u"NR"_s, u"PW"_s, u"PG"_s,
        u"PF"_s, u"RU"_s, u"SV"_s, u"SO"_s, u"TW"_s, u"UM"_s, u"US"_s, u"VE"_s, u"VI"_s,
    };
    return codes.contains(code);
}

const QRegularExpression& podEmailPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern;
}

// Finds a house number at the end of a street line. It must follow white space; group 1 holds it
// without that space: "Hauptstr. 12a" gives "12a", "Hauptstr. 12-14" gives "12-14", while
// "Hauptstr.12" gives no match.
const QRegularExpression& podHouseNumberPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\s+(\\d+\\s*[a-zA-Z]?(\\s*[-/]\\s*\\d+\\s*[a-zA-Z]?)?)$"));
    return pattern;
}

// Limits for the suggestion lists: of 20 places found, the first 8 are kept.
constexpr int kMostPlaceSuggestions = 8;
constexpr int kMostPostcodeSuggestions = 12;

} // namespace

// Builds the trimmed address, or none while name, street, city, postcode or country is blank.
// Formats, region and phone are not judged here; that is the work of addressProblem.
std::optional<ShippingAddress> PodOrderAddress::address() const
{
    ShippingAddress a;
    a.name = nameCtrl.trimmed();
    a.street1 = street1Ctrl.trimmed();
    a.street2 = street2Ctrl.trimmed();
    a.city = cityCtrl.trimmed();
    a.stateCode = stateCtrl.trimmed();
    a.postcode = postcodeCtrl.trimmed();
    a.countryCode = countryCode();
    a.phone = phoneCtrl.trimmed();
    a.email = emailCtrl.trimmed();
    if (a.name.isEmpty() || a.street1.isEmpty() || a.city.isEmpty() || a.postcode.isEmpty()
        || a.countryCode.isEmpty())
        return std::nullopt;
    return a;
}

// Returns the text for the first problem found, or none. The order of the tests decides which
// message is shown when several fields are wrong.
std::optional<QString> PodOrderAddress::addressProblem(PodProviderKind kind) const
{
    const AppLocalizations& t = m_state.texts();
    if (nameCtrl.trimmed().isEmpty())
        return t.podAdrErrName();
    if (street1Ctrl.trimmed().isEmpty())
        return t.podAdrErrStreet();
    if (postcodeCtrl.trimmed().isEmpty())
        return t.podAdrErrPostcode();
    if (cityCtrl.trimmed().isEmpty())
        return t.podAdrErrCity();
    // The country must have its two-letter form before the code is used below for the region rule
    // and the phone check. Lower case is accepted and raised, so "us" becomes "US".
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Za-z]{2}$"));
    const QString country = countryCtrl.trimmed();
    if (!twoLetters.match(country).hasMatch())
        return t.podAdrErrCountry();
    const QString code = country.toUpper();
    if (podNeedsRegion(code) && stateCtrl.trimmed().isEmpty())
        return t.podErrStateRequired(code);
    const QString email = emailCtrl.trimmed();
    if (!email.isEmpty() && !podEmailPattern().match(email).hasMatch())
        return t.podAdrErrEmail();
    const QString phone = phoneCtrl.trimmed();
    // For this print service email and phone are mandatory; for the others they may stay blank and
    // are checked only when filled.
    if (kind == PodProviderKind::lulu) {
        if (email.isEmpty())
            return t.podAdrErrLuluEmail();
        if (phone.isEmpty())
            return t.podAdrErrLuluPhone();
    }
    if (!phone.isEmpty()) {
        const PhoneCheck check = AddressLookupService::checkPhone(code, phone);
        if (!check.valid)
            return t.podErrPhoneInvalid(countryName(), check.example.value_or(QStringLiteral("+…")));
    }
    return std::nullopt;
}

// Runs addressProblem and also opens a collapsed address block, so that the fields the message
// speaks of are visible.
std::optional<QString> PodOrderAddress::addressError(PodProviderKind kind)
{
    auto problem = addressProblem(kind);
    if (problem && !addressExpanded)
        m_state.update([this] { addressExpanded = true; });
    return problem;
}

// Looks at street, postcode and city alone, a weaker test than address(), which also wants a name
// and a country.
bool PodOrderAddress::addressComplete() const
{
    return !street1Ctrl.trimmed().isEmpty() && !postcodeCtrl.trimmed().isEmpty() && !cityCtrl.trimmed().isEmpty();
}

// Blank parts leave no stray separators: street "Hauptstr. 5", postcode "10115", city "Berlin" and
// no name give "Hauptstr. 5 · 10115 Berlin". With all four blank the result is empty, which
// refreshAddress turns into its own notice.
QString PodOrderAddress::addressSummary() const
{
    QStringList parts;
    if (const QString name = nameCtrl.trimmed(); !name.isEmpty())
        parts << name;
    if (const QString street = street1Ctrl.trimmed(); !street.isEmpty())
        parts << street;
    QStringList place;
    if (const QString postcode = postcodeCtrl.trimmed(); !postcode.isEmpty())
        place << postcode;
    if (const QString city = cityCtrl.trimmed(); !city.isEmpty())
        place << city;
    if (!place.isEmpty())
        parts << place.join(QLatin1Char(' '));
    return parts.join(QStringLiteral(" · "));
}

QString PodOrderAddress::countryCode() const { return countryCtrl.trimmed().toUpper(); }

// Falls back to the code itself for a country outside the list, and so to an empty text when no
// country is set.
QString PodOrderAddress::countryName() const
{
    const QString code = countryCode();
    for (const PodCountryEntry& entry : podCountries())
        if (code == QLatin1String(entry.code))
            return (m_state.texts().*entry.name)();
    return code;
}

QList<std::pair<QString, QString>> PodOrderAddress::countryChoices() const
{
    QList<std::pair<QString, QString>> out;
    const AppLocalizations& t = m_state.texts();
    // Remembers whether the current country is among the fixed entries. A code such as "JP" is
    // not, so it is appended as its own name and the country box can still select it.
    bool listed = false;
    const QString current = countryCode();
    for (const PodCountryEntry& entry : podCountries()) {
        const QString code = QString::fromLatin1(entry.code);
        listed = listed || code == current;
        out.append({code, (t.*entry.name)()});
    }
    if (!current.isEmpty() && !listed)
        out.append({current, current});
    return out;
}

// Looks the street up and stores the verdict in streetCheck. Without a street, or with neither
// postcode nor city, there is nothing to look up: the old verdict is cleared and the future is
// already finished.
QFuture<void> PodOrderAddress::checkStreet()
{
    const QString street = street1Ctrl.trimmed();
    if (street.isEmpty() || (postcodeCtrl.trimmed().isEmpty() && cityCtrl.trimmed().isEmpty())) {
        m_state.update([this] { streetCheck.reset(); });
        return QtFuture::makeReadyFuture();
    }
    m_state.update([this] { checkingStreet = true; });
    // The answer can arrive after the order state is gone, so the continuation holds a QPointer
    // and tests it before touching anything. Running it in the context of qApp brings it to the
    // application object's thread.
    QPointer<PodOrderState> self(&m_state);
    return lookup->checkStreet(countryCode(), street, cityCtrl, postcodeCtrl)
        .then(qApp, [self, street](QFuture<StreetCheck> done) {
            StreetCheck result;
            try {
                // The continuation takes the future instead of its value, so a failed look-up
                // still gets here; result() rethrows and the default StreetCheck stays in place.
                result = done.result();
            } catch (...) {
                // The look-up never fails; an odd answer counts as unknown.
            }
            if (!self || self->isClosed())
                return;
            self->update([&] {
                self->delivery().checkingStreet = false;
                // An answer for a street that was changed meanwhile is dropped.
                if (self->delivery().street1Ctrl.trimmed() == street)
                    self->delivery().streetCheck = result;
                else
                    self->delivery().streetCheck.reset();
            });
        });
}

// Replaces the street name but keeps the house number already typed: "Haubtstr. 12a" with the
// suggestion "Hauptstraße" becomes "Hauptstraße 12a". The verdict is set to found directly,
// without another look-up.
void PodOrderAddress::applyStreetSuggestion(const QString& street)
{
    const auto match = podHouseNumberPattern().match(street1Ctrl.trimmed());
    m_state.update([&] {
        street1Ctrl = match.hasMatch() ? street + QLatin1Char(' ') + match.captured(1) : street;
        streetCheck = StreetCheck{StreetCheckState::found, {}};
    });
}

// With a city but no postcode the route goes through onCityLeft, which tries to find the postcode
// first and then checks the street. With neither, checkStreet merely clears the old verdict.
void PodOrderAddress::onStreetLeft()
{
    if (!postcodeCtrl.trimmed().isEmpty())
        checkStreet();
    else if (!cityCtrl.trimmed().isEmpty())
        onCityLeft();
    else
        checkStreet();
}

// Looks up postcodes for the city while the postcode is blank. The returned future ends once the
// answer is handled; it does not wait for the street check started at the end.
QFuture<void> PodOrderAddress::onCityLeft()
{
    const QString city = cityCtrl.trimmed();
    if (city.isEmpty())
        return QtFuture::makeReadyFuture();
    if (!postcodeCtrl.trimmed().isEmpty())
        return checkStreet();
    const QString street = street1Ctrl.trimmed();
    QPointer<PodOrderState> self(&m_state);
    return lookup
        ->postcodesForPlace(countryCode(), city, street.isEmpty() ? std::nullopt : std::optional<QString>(street))
        .then(qApp, [self, city](QFuture<QStringList> done) {
            QStringList found;
            try {
                found = done.result();
            } catch (...) {
            }
            // An answer for a city that has been changed meanwhile is dropped whole, including the
            // street check that would follow.
            if (!self || self->isClosed() || self->delivery().cityCtrl.trimmed() != city)
                return;
            self->update([&] {
                self->delivery().postcodeSuggestions.clear();
                self->delivery().placeSuggestions.clear();
                // Tested again because a postcode may have been typed during the look-up; it must
                // not be overwritten. One hit is filled in, several become suggestions, none
                // leaves the field blank.
                if (self->delivery().postcodeCtrl.trimmed().isEmpty()) {
                    if (found.size() == 1)
                        self->delivery().postcodeCtrl = found.first();
                    else if (found.size() > 1)
                        self->delivery().postcodeSuggestions = found.mid(0, kMostPostcodeSuggestions);
                }
            });
            // Comes after the update so that a postcode just filled in takes part in the street
            // look-up.
            self->delivery().checkStreet();
        });
}

// The counterpart of onCityLeft, but it asks even when a city is present. That city is then kept,
// the old place suggestions go, and the street check runs.
QFuture<void> PodOrderAddress::onPostcodeLeft()
{
    const QString postcode = postcodeCtrl.trimmed();
    if (postcode.isEmpty())
        return QtFuture::makeReadyFuture();
    QPointer<PodOrderState> self(&m_state);
    return lookup->placesForPostcode(countryCode(), postcode).then(qApp, [self, postcode](QFuture<QStringList> done) {
        QStringList found;
        try {
            found = done.result();
        } catch (...) {
        }
        if (!self || self->isClosed() || self->delivery().postcodeCtrl.trimmed() != postcode)
            return;
        self->update([&] {
            self->delivery().placeSuggestions.clear();
            if (self->delivery().cityCtrl.trimmed().isEmpty()) {
                if (found.size() == 1)
                    self->delivery().cityCtrl = found.first();
                else if (found.size() > 1)
                    self->delivery().placeSuggestions = found.mid(0, kMostPlaceSuggestions);
            }
        });
        self->delivery().checkStreet();
    });
}

// Checks the number against the current country at once, without a future. A valid number may be
// rewritten in its normalized form; an invalid one stays as typed beside the error.
void PodOrderAddress::onPhoneLeft()
{
    const QString phone = phoneCtrl.trimmed();
    if (phone.isEmpty()) {
        m_state.update([this] { phoneError.reset(); });
        return;
    }
    const PhoneCheck check = AddressLookupService::checkPhone(countryCode(), phone);
    m_state.update([&] {
        if (check.valid) {
            phoneError.reset();
            if (check.normalized)
                phoneCtrl = *check.normalized;
        } else {
            phoneError = m_state.texts().podErrPhoneInvalid(countryName(), check.example.value_or(QStringLiteral("+…")));
        }
    });
}

// The new code is stored first because the phone and street checks below read it through
// countryCode(). Suggestions and verdict go, since they were found for the former country.
void PodOrderAddress::chooseCountry(const QString& code)
{
    m_state.update([&] {
        countryCtrl = code;
        placeSuggestions.clear();
        postcodeSuggestions.clear();
        streetCheck.reset();
    });
    if (!phoneCtrl.trimmed().isEmpty())
        onPhoneLeft();
    checkStreet();
}

// Takes over a suggested city and checks the street again with it.
void PodOrderAddress::pickPlace(const QString& place)
{
    m_state.update([&] {
        cityCtrl = place;
        placeSuggestions.clear();
    });
    checkStreet();
}

// Takes over a suggested postcode; the remaining suggestions are dropped and the street is checked
// again.
void PodOrderAddress::pickPostcode(const QString& postcode)
{
    m_state.update([&] {
        postcodeCtrl = postcode;
        postcodeSuggestions.clear();
    });
    checkStreet();
}

// Runs while typing, so it starts no look-up; it just drops the verdict that belonged to the old
// text. editPostcode and editCity do likewise and also clear the suggestions for their own field.
void PodOrderAddress::editStreet(const QString& text)
{
    m_state.update([&] {
        street1Ctrl = text;
        streetCheck.reset();
    });
}

void PodOrderAddress::editPostcode(const QString& text)
{
    m_state.update([&] {
        postcodeCtrl = text;
        postcodeSuggestions.clear();
        streetCheck.reset();
    });
}

void PodOrderAddress::editCity(const QString& text)
{
    m_state.update([&] {
        cityCtrl = text;
        placeSuggestions.clear();
        streetCheck.reset();
    });
}

void PodOrderAddress::editPhone(const QString& text)
{
    m_state.update([&] {
        phoneCtrl = text;
        phoneError.reset();
    });
}

// Changes the fields without calling update itself, so the caller has to wrap it, as fillAddress
// does.
void PodOrderAddress::resetAddressChecks()
{
    placeSuggestions.clear();
    postcodeSuggestions.clear();
    streetCheck.reset();
    phoneError.reset();
}

// Replaces the whole form. A key missing from the map gives an empty text, so nothing of the
// previous address remains mixed in, except the country. No look-up is started here.
void PodOrderAddress::fillAddress(const QMap<QString, QString>& map)
{
    m_state.update([&] {
        resetAddressChecks();
        nameCtrl = map.value(QStringLiteral("name"));
        street1Ctrl = map.value(QStringLiteral("street1"));
        street2Ctrl = map.value(QStringLiteral("street2"));
        cityCtrl = map.value(QStringLiteral("city"));
        stateCtrl = map.value(QStringLiteral("state"));
        postcodeCtrl = map.value(QStringLiteral("postcode"));
        // An entry without a country keeps the one already chosen, because address() and
        // addressProblem both reject a blank country.
        if (const QString country = map.value(QStringLiteral("country")); !country.isEmpty())
            countryCtrl = country;
        phoneCtrl = map.value(QStringLiteral("phone"));
        emailCtrl = map.value(QStringLiteral("email"));
    });
}
