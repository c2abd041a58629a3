/*
 * Sends the shop's requests through the backend function "expresta" and turns refusals into German
 * error texts. Each operation wraps its data in a body whose `action` names what to do, and
 * invoke() sends it. Two callbacks given to invokePodFunction() deal with failures: one builds the
 * exception for a failed call, the other throws when a delivered answer itself reports an error.
 * Both take the shop's message from providerMessage(). Answers of get() keep their shape, while
 * those of post(), the order calls and productOptions() are reduced to an object.
 */
#include "services/pod/expresta_remote_transport.h"

#include "services/pod/pod_async.h"
#include "services/pod/pod_function_call.h"
#include "models/pod_json.h"
#include "services/sync/backend_client.h"
#include "utils/constants_deployment.h"

#include <QRegularExpression>

namespace {

/// The first of the message members that is a non-blank text, trimmed.
std::optional<QString> exprestaRawMessage(const Json& answer)
{
    if (!answer.is_object())
        return std::nullopt;
    // A null member is passed over, a blank one ends the search: with "msg" null the text of
    // "message" is used, with "msg" empty there is no message.
    for (const char* key : {"msg", "message", "error", "detail"}) {
        const auto it = answer.find(key);
        if (it == answer.end() || it->is_null())
            continue;
        // Only the first member present counts, even when it is no text.
        if (!it->is_string())
            return std::nullopt;
        const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

// Only a `status` reading "error", in upper or lower case, marks a refusal; a missing or null one
// does not.
bool exprestaAnswerIsError(const Json& answer)
{
    if (!answer.is_object())
        return false;
    const auto it = answer.find("status");
    if (it == answer.end() || it->is_null())
        return false;
    const QString text = podjson::textOf(*it);
    return text.toLower() == QLatin1String("error");
}

// A list, text or null becomes an empty object, so callers can look up members without checking
// the shape first.
Json exprestaObjectOr(const Json& answer) { return answer.is_object() ? answer : Json::object(); }

} // namespace

SupabaseExprestaTransport::SupabaseExprestaTransport(std::shared_ptr<BackendClient> backend, QString websiteHost)
    : m_backend(std::move(backend))
    , m_websiteHost(websiteHost.trimmed().isEmpty() ? deployment::exprestaWebsiteHost() : websiteHost.trimmed())
{
}

bool SupabaseExprestaTransport::isSignedIn() const { return m_backend && m_backend->session().has_value(); }

// Replaces three known messages of the shop with advice the user can act on, keeping the original
// in brackets at the end. Other messages are returned unchanged, and none is returned when the
// answer carries no usable text.
std::optional<QString> SupabaseExprestaTransport::providerMessage(const Json& answer, const QString& websiteHost)
{
    const std::optional<QString> raw = exprestaRawMessage(answer);
    if (!raw)
        return std::nullopt;
    const QString& text = *raw;
    // Takes the word before "with" and the number, quoted or not: `Binding with id "12" not found`
    // gives "Binding" and "12".
    static const QRegularExpression missingChoice(QStringLiteral(R"re((\w+) with id "?(\d+)"? not found)re"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = missingChoice.match(text); m.hasMatch()) {
        return QStringLiteral("Der gespeicherte Expresta-Produktcode enthält eine Auswahl, die es bei Expresta nicht "
                              "mehr gibt (%1 #%2). Bitte den Produktcode über das Regler-Symbol neu zusammenstellen. "
                              "(%3)")
            .arg(m.captured(1), m.captured(2), text);
    }
    if (text.contains(QLatin1String("two runlists"), Qt::CaseInsensitive)) {
        return QStringLiteral("Für diese Bindung braucht Expresta Umschlag und Inhalt getrennt – im Produktcode fehlt "
                              "das Umschlagpapier. Bitte den Produktcode über das Regler-Symbol öffnen und ein "
                              "Umschlagpapier wählen. (%1)")
            .arg(text);
    }
    if (text.contains(QLatin1String("billing data not found"), Qt::CaseInsensitive)) {
        return QStringLiteral("Im Expresta-Konto des Druckdienstes fehlen die Rechnungsdaten (Rechnungsadresse). "
                              "Bitte auf %1 unter „Mein Konto“ die Rechnungsdaten hinterlegen – ohne sie berechnet "
                              "Expresta weder Preis noch Bestellung. (%2)")
            .arg(websiteHost, text);
    }
    return text;
}

PodException SupabaseExprestaTransport::errorForStatus(int status, const Json& answer, const QString& websiteHost)
{
    const std::optional<QString> message = providerMessage(answer, websiteHost);
    // For these two codes the advice points to the server's access data, because the user's own
    // input is not the cause. The shop's message, if there is one, goes inside the bracket: "(HTTP
    // 401: …)".
    if (status == 401 || status == 403) {
        QString text = QStringLiteral("Expresta hat die Anfrage abgelehnt (HTTP %1").arg(status);
        if (message)
            text += QStringLiteral(": ") + *message;
        text += QStringLiteral("). Die Expresta-Zugangsdaten auf dem Server (Edge Function „expresta\") fehlen oder "
                               "sind ungültig – bitte die Expresta-Konfiguration prüfen.");
        return PodException(text, status);
    }
    if (message)
        return PodException(QStringLiteral("Expresta: %1 (HTTP %2).").arg(*message).arg(status), status);
    return PodException(QStringLiteral("Expresta-Fehler (HTTP %1).").arg(status), status);
}

QFuture<Json> SupabaseExprestaTransport::invoke(Json body)
{
    // The callbacks run later, so they capture a copy of the host instead of `this`.
    const QString host = m_websiteHost;
    return invokePodFunction(
        m_backend, QStringLiteral("expresta"), body,
        [host](int status, const Json& answer, bool reported) {
            // With `reported` set, errorForStatus() adds the HTTP code and the advice on access
            // data. Otherwise the text is the shop's message alone, or the bare code when there is
            // none; the exception receives the status both ways.
            if (reported)
                return errorForStatus(status, answer, host);
            const auto message = providerMessage(answer, host);
            return PodException(message ? QStringLiteral("Expresta: ") + *message
                                        : QStringLiteral("Expresta-Fehler (HTTP %1).").arg(status),
                                status);
        },
        [host](const Json& answer) {
            // The shop can refuse a request inside a successful answer.
            if (!exprestaAnswerIsError(answer))
                return;
            // The call itself succeeded, so this exception carries no HTTP status.
            const auto message = providerMessage(answer, host);
            throw PodException(message ? QStringLiteral("Expresta: ") + *message
                                       : QStringLiteral("Expresta hat die Anfrage abgelehnt."));
        });
}

// The answer is handed on as it came, unlike in post(), so callers such as orderStatus() check for
// an object themselves. The `query` member is left out when no query is given.
QFuture<Json> SupabaseExprestaTransport::get(const QString& path, const std::optional<Json>& query)
{
    Json body = Json::object();
    body["action"] = "get";
    body["path"] = path.toStdString();
    if (query)
        body["query"] = *query;
    return invoke(std::move(body));
}

QFuture<Json> SupabaseExprestaTransport::post(const QString& path, const Json& data)
{
    Json body = Json::object();
    body["action"] = "post";
    body["path"] = path.toStdString();
    body["data"] = data;
    return podasync::then<Json>(invoke(std::move(body)), exprestaObjectOr);
}

// Names no path: the action alone tells the backend function which operation is meant.
QFuture<Json> SupabaseExprestaTransport::createOrder(const Json& data)
{
    Json body = Json::object();
    body["action"] = "createOrder";
    body["data"] = data;
    return podasync::then<Json>(invoke(std::move(body)), exprestaObjectOr);
}

// Takes a body built like that of createOrder(), but its product entry holds only an earlier
// product's id and the amount.
QFuture<Json> SupabaseExprestaTransport::repeatOrder(const Json& data)
{
    Json body = Json::object();
    body["action"] = "repeatOrder";
    body["data"] = data;
    return podasync::then<Json>(invoke(std::move(body)), exprestaObjectOr);
}

QFuture<Json> SupabaseExprestaTransport::productOptions(qint64 productId)
{
    Json body = Json::object();
    body["action"] = "options";
    // The id stands directly in the body, not under `data` as in the order calls.
    body["product_id"] = productId;
    return podasync::then<Json>(invoke(std::move(body)), exprestaObjectOr);
}

QFuture<void> SupabaseExprestaTransport::validate()
{
    Json body = Json::object();
    body["action"] = "validate";
    // The content of the answer is dropped; what counts is whether invoke() fails.
    return podasync::then<void>(invoke(std::move(body)), [](const Json&) {});
}
