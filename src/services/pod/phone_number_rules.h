#pragma once

#include <QString>

#include <optional>

/// The answer of a phone-number check.
struct PhoneCheck {
    bool valid = false;
    /// "+49 30 1234567": calling code and the grouped national number; only when valid.
    std::optional<QString> normalized;
    /// "+49 …" as a hint of the expected form; "+…" without a known calling
    /// code; none for a country the phone component does not know.
    std::optional<QString> example;

    bool operator==(const PhoneCheck&) const = default;
};

/// The phone component's rules (libphonenumber with its protobuf and abseil
/// libraries). They live in the module "bilvaro_phone_numbers", loaded on
/// the first check, so the program's start loads none of those libraries.
class PhoneNumberRules {
public:
    virtual ~PhoneNumberRules() = default;
    /// `phone` checked against the rules of `country` (ISO 3166 alpha-2).
    virtual PhoneCheck check(const QString& country, const QString& phone) const = 0;
};

/// The module's one exported function: its rules, alive as long as the process.
using PhoneNumberRulesEntry = const PhoneNumberRules* (*)();
inline constexpr const char* kPhoneNumberModule = "bilvaro_phone_numbers";
inline constexpr const char* kPhoneNumberRulesEntry = "bilvaroPhoneNumberRules";
