#pragma once

#include "services/backend/cloud_config.h"

#include <QFuture>
#include <QNetworkInformation>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class TimerSource;

/// How long the health check waits for an answer.
inline constexpr int kBackendHealthLimitMs = 8000;

/// Asks "<base>/auth/v1/health" (header "apikey") whether the backend
/// answers: true for any HTTP answer, whatever its status; false on an error
/// or after kBackendHealthLimitMs. Never fails. `makeHttp` null: a plain manager.
QFuture<bool> probeBackendHealth(const CloudConfig& config,
                                 std::function<std::unique_ptr<QNetworkAccessManager>()> makeHttp,
                                 TimerSource& timers);

/// The kind of network the device uses now; Unknown when the platform cannot tell.
using TransportMediumQuery = std::function<QNetworkInformation::TransportMedium()>;
/// The platform's answer (QNetworkInformation, loaded at the first call).
QNetworkInformation::TransportMedium currentTransportMedium();

/// The rule whether a sync may use the current network: any network while
/// `wifiOnly` answers false, else only Wi-Fi or wired Ethernet.
std::function<QFuture<bool>()> makeSyncNetworkRule(std::function<bool()> wifiOnly, TransportMediumQuery medium);
