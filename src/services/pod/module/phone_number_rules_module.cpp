// The phone component behind PhoneNumberRules, built as a module of its own
// (see src/CMakeLists.txt); it links nothing of the program.
#include "services/pod/phone_number_rules.h"

#include <QtGlobal>

#include <phonenumbers/phonenumberutil.h>

#include <set>
#include <string>

namespace {

class LibPhoneNumberRules final : public PhoneNumberRules {
public:
    PhoneCheck check(const QString& country, const QString& phone) const override
    {
        using i18n::phonenumbers::PhoneNumber;
        using i18n::phonenumbers::PhoneNumberUtil;
        const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();

        std::set<std::string> regions;
        util.GetSupportedRegions(&regions);
        const std::string wanted = country.trimmed().toUpper().toStdString();
        const bool known = regions.count(wanted) > 0;

        PhoneCheck check;
        if (known) {
            const int callingCode = util.GetCountryCodeForRegion(wanted);
            check.example = callingCode > 0 ? QStringLiteral("+%1 …").arg(callingCode) : QStringLiteral("+…");
        }
        const QString number = phone.trimmed();
        if (number.isEmpty())
            return check;

        PhoneNumber parsed;
        // "ZZ" is the component's name for "no country": only numbers with a calling code parse then.
        const std::string region = known ? wanted : std::string("ZZ");
        if (util.Parse(number.toStdString(), region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
            return check;
        if (!util.IsValidNumber(parsed))
            return check;
        // The international form is "+<code> " and the national grouping without
        // the trunk prefix; the national form would give "+49 030 …", which no
        // one can dial.
        std::string international;
        util.Format(parsed, PhoneNumberUtil::INTERNATIONAL, &international);
        const QString prefix = QStringLiteral("+%1 ").arg(parsed.country_code());
        QString formatted = QString::fromStdString(international);
        if (!formatted.startsWith(prefix)) {
            std::string significant;
            util.GetNationalSignificantNumber(parsed, &significant);
            formatted = prefix + QString::fromStdString(significant);
        }
        check.valid = true;
        check.normalized = formatted;
        return check;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT const PhoneNumberRules* bilvaroPhoneNumberRules()
{
    static const LibPhoneNumberRules rules;
    return &rules;
}
