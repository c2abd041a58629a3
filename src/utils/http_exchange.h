#pragma once

#include "utils/abort_signal.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class TimerSource;

/// What one HTTP exchange ended with: an answer (status, body, content
/// type) or, when none arrived in time, the failure's text.
struct HttpOutcome {
    bool answered = false;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    /// Why no answer arrived (empty when answered).
    QString error;
    /// The status line's text ("Bad Gateway"); may be empty.
    QByteArray reasonPhrase;
    /// The answer's headers, names in lower case, in the order received.
    QList<std::pair<QByteArray, QByteArray>> headers;
    /// Stopped by its starter: no answer, and no failure either.
    bool aborted = false;

    /// The value of the header `lowerName`; empty when absent.
    QByteArray header(const QByteArray& lowerName) const;
};

namespace http {

/// True for an https address, or an http one to this machine (a local
/// stand-in); an address with user info, query or fragment is refused.
bool isTrustedBaseUrl(const QUrl& url);

/// Sends one request and calls `done` exactly once, always from the event
/// loop (never before this returns). Redirects are not followed, so headers
/// such as credentials reach only the address given. Without an answer
/// within `timeout` (none: no bound) the exchange is aborted and reported
/// with the text "Zeitüberschreitung". `abort` closes the connection at
/// once and reports an outcome marked `aborted`.
void exchange(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
              const QByteArray& body, std::optional<std::chrono::milliseconds> timeout, TimerSource& timers,
              std::function<void(HttpOutcome)> done, const AbortSignal& abort = {});

/// exchange() for long transfers: the bound restarts whenever bytes move
/// either way, so a slow but living upload runs on while a connection on
/// which nothing moves for `stallTimeout` is aborted and reported with the
/// text "Zeitüberschreitung: keine Daten übertragen".
void transfer(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
              const QByteArray& body, std::chrono::milliseconds stallTimeout, TimerSource& timers,
              std::function<void(HttpOutcome)> done);

} // namespace http
