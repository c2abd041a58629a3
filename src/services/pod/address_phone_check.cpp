#include "services/pod/address_lookup_service.h"

#include "services/pod/phone_number_rules.h"
#include "utils/app_log.h"
#include "utils/loadable_module.h"

#include <mutex>

namespace {

/// The phone component's rules, loaded with their module on the first check;
/// null when the module is missing (the reason is logged once).
const PhoneNumberRules* phoneNumberRules()
{
    static std::once_flag once;
    static const PhoneNumberRules* rules = nullptr;
    std::call_once(once, [] {
        QString failure;
        const auto entry = reinterpret_cast<PhoneNumberRulesEntry>(
            loadablemodule::entry(QString::fromLatin1(kPhoneNumberModule), kPhoneNumberRulesEntry, &failure));
        rules = entry ? entry() : nullptr;
        if (!rules)
            AppLog::add(QStringLiteral("Telefonnummern lassen sich nicht prüfen: ") + failure);
    });
    return rules;
}

} // namespace

PhoneCheck AddressLookupService::checkPhone(const QString& country, const QString& phone)
{
    // Without the component nothing counts as checked: the number is not
    // confirmed, and no example is offered.
    const PhoneNumberRules* rules = phoneNumberRules();
    return rules ? rules->check(country, phone) : PhoneCheck{};
}
