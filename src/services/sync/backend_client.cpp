#include "services/sync/backend_client.h"

#include "utils/http_exchange.h"
#include "utils/timer_source.h"

#include <QNetworkAccessManager>
#include <QPromise>

std::optional<BackendSessionInfo> BackendSession::current() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

void BackendSession::set(std::optional<BackendSessionInfo> session)
{
    std::lock_guard lock(m_mutex);
    m_session = std::move(session);
}

FunctionError::FunctionError(int status, Json body, QString text)
    : m_status(status)
    , m_body(std::move(body))
    , m_text(std::move(text))
    , m_utf8(m_text.toUtf8())
{
}

HttpBackendClient::HttpBackendClient(CloudConfig config, std::shared_ptr<BackendSession> session,
                                     HttpFactory makeHttp, TimerSource* timers)
    : m_config(std::move(config))
    , m_session(session ? std::move(session) : std::make_shared<BackendSession>())
    , m_makeHttp(std::move(makeHttp))
    , m_timers(timers ? timers : &TimerSource::system())
{
}

HttpBackendClient::~HttpBackendClient() = default;

std::optional<BackendSessionInfo> HttpBackendClient::session() const { return m_session->current(); }

Json HttpBackendClient::decodeBody(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return nullptr;
    if (auto parsed = json::tryParse(std::string_view(body.constData(), size_t(body.size()))))
        return *parsed;
    return Json(QString::fromUtf8(body).toStdString());
}

QFuture<FunctionResponse> HttpBackendClient::invokeFunction(const QString& name, const Json& body)
{
    const std::optional<BackendSessionInfo> current = m_session->current();
    if (!current)
        return QtFuture::makeExceptionalFuture<FunctionResponse>(
            std::make_exception_ptr(FunctionError(0, nullptr, QStringLiteral("Nicht bei der Cloud angemeldet."))));
    const QUrl url(m_config.baseUrl() + QStringLiteral("/functions/v1/")
                       + QString::fromLatin1(QUrl::toPercentEncoding(name)),
                   QUrl::StrictMode);
    if (!http::isTrustedBaseUrl(url.adjusted(QUrl::RemovePath)))
        return QtFuture::makeExceptionalFuture<FunctionResponse>(std::make_exception_ptr(
            FunctionError(0, nullptr, QStringLiteral("Die Cloud-Adresse ist ungültig (nur https)."))));
    if (!m_http)
        m_http = m_makeHttp ? std::shared_ptr<QNetworkAccessManager>(m_makeHttp())
                            : std::make_shared<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + current->accessToken.toUtf8());
    request.setRawHeader("apikey", m_config.anonKey.trimmed().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    auto promise = std::make_shared<QPromise<FunctionResponse>>();
    promise->start();
    QFuture<FunctionResponse> future = promise->future();
    // A client dropped before the answer drops its manager and with it the
    // request: the future then ends cancelled.
    http::exchange(*m_http, request, "POST", QByteArray::fromStdString(json::dumpUtf8(body)), std::nullopt,
                   *m_timers, [promise](HttpOutcome outcome) {
                       if (!outcome.answered) {
                           promise->setException(std::make_exception_ptr(FunctionError(0, nullptr, outcome.error)));
                       } else if (outcome.status < 200 || outcome.status > 299) {
                           promise->setException(std::make_exception_ptr(
                               FunctionError(outcome.status, decodeBody(outcome.body),
                                             QStringLiteral("HTTP %1").arg(outcome.status))));
                       } else {
                           promise->addResult(FunctionResponse{outcome.status, decodeBody(outcome.body)});
                       }
                       promise->finish();
                   });
    return future;
}
