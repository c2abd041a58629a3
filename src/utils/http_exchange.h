#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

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
};

namespace http {

/// True for an https address, or an http one to this machine (a local
/// stand-in); an address with user info, query or fragment is refused.
bool isTrustedBaseUrl(const QUrl& url);

/// Sends one request and calls `done` exactly once, always from the event
/// loop (never before this returns). Redirects are not followed, so headers
/// such as credentials reach only the address given. Without an answer
/// within `timeout` (none: no bound) the exchange is aborted and reported
/// with the text "Zeitüberschreitung".
void exchange(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
              const QByteArray& body, std::optional<std::chrono::milliseconds> timeout, TimerSource& timers,
              std::function<void(HttpOutcome)> done);

} // namespace http
