/*
 * Sends Peecho actions to the backend function and turns failed answers into a PodException with
 * German wording around them. A call wraps action and data in one body and hands it to
 * invokePodFunction() with a callback that builds the exception. The callback takes its text from
 * providerMessage(), directly or through errorForStatus(). The message helpers work on their
 * arguments alone; the backend client is the only state held.
 */
#include "services/pod/peecho_remote_transport.h"

#include "services/pod/pod_function_call.h"
#include "models/pod_json.h"
#include "services/sync/backend_client.h"

namespace {

// Matches the code exactly, case included. An unknown code gives an empty text, which
// providerMessage() takes as "no translation" and falls back to the detail.
QString peechoTranslation(const QString& code)
{
    if (code == QLatin1String("MERCH_INSUFFICIENT_BALANCE"))
        return QStringLiteral("Das Peecho-Guthaben reicht nicht – bitte im Peecho-Konto Guthaben aufladen.");
    if (code == QLatin1String("NO_PF") || code == QLatin1String("ORD_NO_PRINTER"))
        return QStringLiteral("Für dieses Produkt gibt es keine Druckerei, die in das Lieferland liefert.");
    if (code == QLatin1String("OFF_NOT_FOUND"))
        return QStringLiteral("Das Peecho-Produkt gibt es nicht (mehr) – bitte ein anderes wählen.");
    if (code == QLatin1String("ORD_DUPLICATE"))
        return QStringLiteral("Dieser Auftrag wurde bereits angelegt – bitte „Meine Druckaufträge“ prüfen.");
    if (code == QLatin1String("APP_FORBIDDEN") || code == QLatin1String("ORD_SECRET"))
        return QStringLiteral("Die Peecho-Zugangsdaten auf dem Server sind ungültig.");
    return {};
}

} // namespace

SupabasePeechoTransport::SupabasePeechoTransport(std::shared_ptr<BackendClient> backend)
    : m_backend(std::move(backend))
{
}

// A missing backend client counts as signed out.
bool SupabasePeechoTransport::isSignedIn() const { return m_backend && m_backend->session().has_value(); }

std::optional<QString> SupabasePeechoTransport::providerMessage(const Json& answer)
{
    if (!answer.is_object())
        return std::nullopt;
    QString translation;
    if (const auto it = answer.find("custom_code"); it != answer.end() && !it->is_null())
        translation = peechoTranslation(podjson::textOf(*it).trimmed());
    QString detail;
    // The order is the priority: the first key present and not null ends the search. With
    // "details" null and "message" set to "Offer 12", the detail is "Offer 12".
    for (const char* key : {"details", "message", "msg", "error"}) {
        const auto it = answer.find(key);
        if (it == answer.end() || it->is_null())
            continue;
        if (it->is_string())
            detail = QString::fromStdString(it->get<std::string>()).trimmed();
        break;
    }
    if (!translation.isEmpty() && !detail.isEmpty())
        return translation + QStringLiteral(" (") + detail + u')';
    if (!translation.isEmpty())
        return translation;
    if (!detail.isEmpty())
        return detail;
    return std::nullopt;
}

PodException SupabasePeechoTransport::errorForStatus(int status, const Json& answer)
{
    if (const auto message = providerMessage(answer))
        return PodException(QStringLiteral("Peecho: %1 (HTTP %2).").arg(*message).arg(status), status);
    return PodException(QStringLiteral("Peecho-Fehler (HTTP %1).").arg(status), status);
}

QFuture<Json> SupabasePeechoTransport::call(const QString& action, const Json& data)
{
    Json body = Json::object();
    body["action"] = action.toStdString();
    // Null data goes out as an empty object, so "data" is present and not null in the body.
    body["data"] = data.is_null() ? Json::object() : data;
    return invokePodFunction(m_backend, QStringLiteral("peecho"), body,
                             [](int status, const Json& answer, bool reported) {
                                 // Only the reported case puts the HTTP status beside the
                                 // provider's message; otherwise the status shows up in the text
                                 // only when there is no message.
                                 if (reported)
                                     return errorForStatus(status, answer);
                                 const auto message = providerMessage(answer);
                                 return PodException(message ? QStringLiteral("Peecho: ") + *message
                                                             : QStringLiteral("Peecho-Fehler (HTTP %1).").arg(status),
                                                     status);
                             });
}
