/*
 * Checks a text on a LanguageTool server and delivers the matches or an exception through a
 * QFuture. check() settles blank texts and refused addresses at once; otherwise it posts the form
 * and lets the answer and the time-out race for the same LanguageToolCall. Whichever comes first
 * settles the promise, and release() then shuts down the other. The network manager is created on
 * first use and shared by later checks.
 */
#include "services/proofreading/language_tool_service.h"

#include "utils/http_exchange.h"
#include "utils/json.h"
#include "utils/timer_source.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>

namespace {

/// One check in flight: settles its promise once, owns the time-out and
/// closes the connection when it settles.
struct LanguageToolCall : std::enable_shared_from_this<LanguageToolCall> {
    QPromise<QList<LanguageToolMatch>> promise;
    std::unique_ptr<Timer> timer;
    // Guarded because the network manager owns its replies: if they are deleted with it, this
    // reads as null.
    QPointer<QNetworkReply> reply;
    bool settled = false;

    void resolve(QList<LanguageToolMatch> matches)
    {
        if (settled)
            return;
        // Marked before the promise finishes, so whatever finish() sets off already finds the call
        // settled.
        settled = true;
        promise.addResult(std::move(matches));
        promise.finish();
        release();
    }

    void fail(const LanguageToolException& error)
    {
        if (settled)
            return;
        settled = true;
        promise.setException(std::make_exception_ptr(error));
        promise.finish();
        release();
    }

    // The order matters: abort() emits finished, so the handler is disconnected first and cannot
    // run a second time. Disconnecting also drops the handler's shared pointer to this call, so a
    // caller outside the handler must hold its own, as the time-out does with `self`.
    void release()
    {
        timer.reset();
        if (QNetworkReply* r = reply.data()) {
            reply.clear();
            QObject::disconnect(r, nullptr, nullptr, nullptr);
            r->abort();
            r->deleteLater();
        }
    }
};

} // namespace

LanguageToolException::LanguageToolException(const QString& message)
    : UserError(message)
{
}

LanguageToolException LanguageToolException::unreachable(const QString& address)
{
    return LanguageToolException(QStringLiteral("LanguageTool-Server nicht erreichbar (%1). Prüfe die Server-URL in "
                                                "den Einstellungen und deine Internetverbindung.")
                                     .arg(address));
}

LanguageToolException LanguageToolException::insecureAddress()
{
    return LanguageToolException(QStringLiteral("Benutzername und API-Schlüssel für LanguageTool werden nur über eine "
                                                "sichere Verbindung (https) gesendet. Prüfe die Server-URL in den "
                                                "Einstellungen."));
}

LanguageToolException LanguageToolException::status(int status)
{
    return LanguageToolException(QStringLiteral("Der LanguageTool-Server antwortete mit Status %1.").arg(status));
}

LanguageToolException LanguageToolException::unexpectedAnswer()
{
    return LanguageToolException(QStringLiteral("Unerwartete Antwort vom LanguageTool-Server."));
}

LanguageToolService::LanguageToolService(HttpFactory makeHttp, ConfigSource config, TimerSource& timers)
    : m_makeHttp(std::move(makeHttp))
    , m_config(std::move(config))
    , m_timers(timers)
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and the unique_ptr
// needs the complete type to delete it.
LanguageToolService::~LanguageToolService() = default;

QString LanguageToolService::serverAddress(const LanguageToolConfig& config)
{
    QString address = config.effectiveUrl();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    // An address made only of slashes is empty by now and also falls back to the public API.
    return address.isEmpty() ? LanguageToolConfig::publicApiUrl() : address;
}

QUrl LanguageToolService::checkUrl(const LanguageToolConfig& config)
{
    return QUrl(serverAddress(config) + QStringLiteral("/v2/check"));
}

// For the text "a+b" in "de-DE" without an account the body is
// text=a%2Bb&language=de-DE&level=picky. The field names go in unescaped, so they must be plain
// literals.
QByteArray LanguageToolService::formBody(const QString& language, const QString& text,
                                         const LanguageToolConfig& config)
{
    QByteArray body;
    auto add = [&body](const char* name, const QString& value) {
        if (!body.isEmpty())
            body += '&';
        body += name;
        body += '=';
        body += QUrl::toPercentEncoding(value);
    };
    add("text", text);
    add("language", language);
    add("level", QStringLiteral("picky"));
    if (!config.username.trimmed().isEmpty())
        add("username", config.username.trimmed());
    if (!config.apiKey.trimmed().isEmpty())
        add("apiKey", config.apiKey.trimmed());
    return body;
}

// Without an account any address passes, plain http included. The address judged comes from
// serverAddress, as in checkUrl, so it is the one the request goes to.
bool LanguageToolService::mayCarryAccount(const LanguageToolConfig& config)
{
    if (config.username.trimmed().isEmpty() && config.apiKey.trimmed().isEmpty())
        return true;
    return http::isTrustedBaseUrl(QUrl(serverAddress(config)));
}

QList<LanguageToolMatch> LanguageToolService::parseMatches(const QByteArray& body)
{
    QStringDecoder strict(QStringDecoder::Utf8);
    // decode() returns a lazy object and the work happens on conversion to QString. With `auto`
    // here, hasError() would be asked before anything was decoded.
    const QString text = strict.decode(body);
    const std::optional<Json> answer = strict.hasError() ? std::nullopt : json::tryParseObject(text);
    if (!answer)
        throw LanguageToolException::unexpectedAnswer();
    QList<LanguageToolMatch> matches;
    const auto list = answer->find("matches");
    // An object without a "matches" list counts as an answer with no matches, not as a failure.
    if (list == answer->end() || !list->is_array())
        return matches;
    for (const Json& item : *list) {
        if (item.is_object())
            matches.append(LanguageToolMatch::fromJson(item));
    }
    return matches;
}

// An empty factory gives a plain manager. The instance is kept, so the factory runs at most once
// unless it throws.
QNetworkAccessManager& LanguageToolService::http()
{
    if (!m_http)
        m_http = m_makeHttp ? m_makeHttp() : std::make_unique<QNetworkAccessManager>();
    return *m_http;
}

QFuture<QList<LanguageToolMatch>> LanguageToolService::check(const QString& language, const QString& text)
{
    auto call = std::make_shared<LanguageToolCall>();
    call->promise.start();
    QFuture<QList<LanguageToolMatch>> future = call->promise.future();
    // Comes before the configuration is read, so a blank text never touches the key store.
    if (text.trimmed().isEmpty()) {
        call->resolve({});
        return future;
    }
    LanguageToolConfig config;
    try {
        config = m_config ? m_config() : LanguageToolConfig{};
    } catch (...) {
        // The account could not be read (the key store failed): no request
        // without it, the failure goes to the caller as it is.
        call->settled = true;
        // fail() takes only a LanguageToolException, so the promise is settled by hand to keep the
        // original type. There is no timer or reply to release yet.
        call->promise.setException(std::current_exception());
        call->promise.finish();
        return future;
    }
    const QString address = serverAddress(config);
    if (!mayCarryAccount(config)) {
        call->fail(LanguageToolException::insecureAddress());
        return future;
    }
    QNetworkRequest request(checkUrl(config));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    request.setRawHeader("Accept", "application/json");
    // The time-out is the service's own, on the timer source (tests drive it).
    request.setTransferTimeout(0);
    QNetworkReply* reply = http().post(request, formBody(language, text, config));
    call->reply = reply;
    // The call owns the timer; a shared pointer in the timer's callback would form a cycle and
    // keep both alive.
    std::weak_ptr<LanguageToolCall> weak = call;
    call->timer = m_timers.start(timeout, false, [weak, address] {
        if (auto self = weak.lock())
            self->fail(LanguageToolException::unreachable(address));
    });
    // This handler keeps the call alive while the request runs. Connecting after post() is early
    // enough, as the reply reports back through the event loop.
    QObject::connect(reply, &QNetworkReply::finished, reply, [call, reply, address] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means that no HTTP answer arrived, for example after a refused connection.
        if (!status.isValid()) {
            call->fail(LanguageToolException::unreachable(address));
            return;
        }
        if (status.toInt() != 200) {
            call->fail(LanguageToolException::status(status.toInt()));
            return;
        }
        try {
            // parseMatches runs before resolve() is entered, so when it throws the call is still
            // unsettled and fail() can settle it.
            call->resolve(parseMatches(reply->readAll()));
        } catch (const LanguageToolException& e) {
            call->fail(e);
        }
    });
    return future;
}
