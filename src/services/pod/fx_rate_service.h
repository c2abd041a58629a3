#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LayoutPrefs;
class QNetworkAccessManager;
class TimerSource;

/// Where the public exchange-rate API is and how long one request may take.
/// The address is a deployment value (BILVARO_FX_RATE_URL).
struct FxRateConfig {
    QUrl baseUrl;
    std::chrono::milliseconds timeout{10'000};

    /// The deployment's address with the 10 s bound.
    static FxRateConfig fromDeployment();
};

/// How many units of a currency one US dollar buys today. Asks the public
/// exchange-rate API at most once a day per currency and keeps the answer in
/// the UI preference store ("fx.<CODE>.rate", "fx.<CODE>.date"), so that the
/// AI cost display works on with the last good rate when the API is away.
/// One instance for the whole run; UI thread only.
class FxRateService {
public:
    using HttpFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    /// The HTTP client of its own is made by `makeHttp` at the first request
    /// (most runs never need one).
    FxRateService(LayoutPrefs& prefs, HttpFactory makeHttp, TimerSource& timers,
                  FxRateConfig config = FxRateConfig::fromDeployment());
    ~FxRateService();
    FxRateService(const FxRateService&) = delete;
    FxRateService& operator=(const FxRateService&) = delete;

    /// Units of `currency` per US dollar; none when no good rate is known.
    /// Never fails. An empty code or "USD" gives 1.0 at once; a code that is
    /// not three letters A–Z (after trimming and upper-casing) gives none
    /// without a request, since it would reach the address and the store keys.
    QFuture<std::optional<double>> usdTo(const QString& currency);

    /// The trimmed, upper-cased code when it is three letters A–Z.
    static std::optional<QString> currencyCode(const QString& currency);
    /// The day as the cache writes it: year, month, day without leading zeros ("2026-3-5").
    static QString dayText(const QDate& day);

private:
    void store(const QString& code, double rate);

    LayoutPrefs& m_prefs;
    HttpFactory m_makeHttp;
    std::unique_ptr<QNetworkAccessManager> m_http;
    TimerSource& m_timers;
    FxRateConfig m_config;
    /// Lets answers that arrive after the service went away end quietly.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
