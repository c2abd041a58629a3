#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include "services/pod/phone_number_rules.h"

class TimerSource;

/// Whether a street was found at the given postcode or place.
enum class StreetCheckState { unknown, found, notFound };

/// The answer of a street check.
struct StreetCheck {
    StreetCheckState state = StreetCheckState::unknown;
    /// Other streets of the place (at most 4); only for the directory of
    /// Germany, Austria, Switzerland and Liechtenstein.
    QStringList suggestions;

    bool operator==(const StreetCheck&) const = default;
};

/// Where the three public directories are and how long a request may take.
/// The addresses are deployment values (BILVARO_STREET_DIRECTORY_URL,
/// BILVARO_GEOCODER_URL, BILVARO_POSTCODE_DIRECTORY_URL, BILVARO_WEBSITE_HOST).
struct AddressLookupConfig {
    /// Postcodes and streets of DE, AT, CH and LI.
    QUrl streetDirectoryBaseUrl;
    /// Places of every other country.
    QUrl geocoderBaseUrl;
    /// Place names for postcodes of every other country.
    QUrl postcodeDirectoryBaseUrl;
    /// Named in the User-Agent, as the geocoder's usage rules ask.
    QString websiteHost;
    std::chrono::milliseconds timeout{8'000};
    /// Least time between two geocoder requests of one service object.
    std::chrono::milliseconds geocoderSpacing{1'100};

    static AddressLookupConfig fromDeployment();
};

/// Checks a delivery address before an order: place names for a postcode,
/// postcodes for a place, whether a street exists there, and a phone number
/// for the country. Never fails: every error, time-out or odd answer gives
/// the neutral result (no proposals, `unknown`). Country arguments are
/// two-letter ISO codes in any case. UI thread only; one object per order screen.
class AddressLookupService {
public:
    /// Null `timers` takes the system timers; no `config` the deployment's.
    explicit AddressLookupService(TimerSource* timers = nullptr, std::optional<AddressLookupConfig> config = {});
    ~AddressLookupService();
    AddressLookupService(const AddressLookupService&) = delete;
    AddressLookupService& operator=(const AddressLookupService&) = delete;

    QFuture<QStringList> placesForPostcode(const QString& country, const QString& postcode);
    QFuture<QStringList> postcodesForPlace(const QString& country, const QString& place,
                                           const std::optional<QString>& street = std::nullopt);
    QFuture<StreetCheck> checkStreet(const QString& country, const QString& street, const QString& city,
                                     const QString& postcode);

    /// Synchronous and free of any object state.
    static PhoneCheck checkPhone(const QString& country, const QString& phone);

    /// The street name without house number, with "straße", "strasse" and
    /// "str." written "str": "Hauptstraße 12a" → "Hauptstr".
    static QString streetStem(const QString& street);
    /// The stem lower-cased without blanks, points and hyphens; equal keys
    /// denote the same street.
    static QString normalizeStreet(const QString& street);

    /// When the last geocoder request was let through (the epoch before the first).
    QDateTime lastGeocoderCall() const;

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};
