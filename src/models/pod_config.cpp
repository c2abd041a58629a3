/*
 * Converts a print-service configuration to a JSON object and back. Writing puts out every field,
 * while reading fills in defaults for absent or null members and gives up on the whole record at
 * the first member of a wrong type.
 */
#include "models/pod_config.h"

#include "models/pod_json.h"

// The key strings are repeated in fromJson. A key renamed in one place only would not fail there
// but quietly read as its default.
Json PodConfig::toJson() const
{
    Json out = Json::object();
    out["kind"] = enumName(kind).toStdString();
    out["sandbox"] = sandbox;
    out["lulu_client_key"] = luluClientKey.toStdString();
    out["lulu_client_secret"] = luluClientSecret.toStdString();
    out["expresta_api_key"] = exprestaApiKey.toStdString();
    out["expresta_base_url"] = exprestaBaseUrl.toStdString();
    out["contact_email"] = contactEmail.toStdString();
    out["margin_percent"] = marginPercent;
    out["margin_fixed"] = marginFixed;
    out["require_payment"] = requirePayment;
    return out;
}

std::optional<PodConfig> PodConfig::fromJson(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    try {
        using namespace podjson;
        PodConfig c;
        c.kind = enumFromName<PodProviderKind>(podjson::optionalText(object, "kind"));
        // An absent flag means sandbox mode; only an explicit false turns it off.
        c.sandbox = optionalBool(object, "sandbox").value_or(true);
        c.luluClientKey = podjson::optionalText(object, "lulu_client_key").value_or(QString());
        c.luluClientSecret = podjson::optionalText(object, "lulu_client_secret").value_or(QString());
        c.exprestaApiKey = podjson::optionalText(object, "expresta_api_key").value_or(QString());
        c.exprestaBaseUrl = podjson::optionalText(object, "expresta_base_url").value_or(QString());
        c.contactEmail = podjson::optionalText(object, "contact_email").value_or(QString());
        // 15 and 15.5 are both accepted, but the text "15" throws WrongType and so rejects the
        // entire configuration.
        c.marginPercent = optionalReal(object, "margin_percent").value_or(0.0);
        c.marginFixed = optionalReal(object, "margin_fixed").value_or(0.0);
        c.requirePayment = optionalBool(object, "require_payment").value_or(false);
        return c;
    } catch (const podjson::WrongType&) {
        return std::nullopt;
    }
}

PodConfig PodConfig::copyWith(PodProviderKind newKind) const
{
    PodConfig copy = *this;
    copy.kind = newKind;
    return copy;
}
