/*
 * Relays text, speech and image requests to backend functions and fetches the AI key that the
 * backend issues. Each request checks the sign-in, packs its input as JSON and runs in a coroutine
 * that accepts only status 200 with the expected content; other replies become the service's own
 * exception. Audio and images travel as base64 text inside the JSON. The key service remembers its
 * first answer, even when that is "no key", and uses a generation counter to keep an answer from
 * before `invalidate` out of the cache.
 */
#include "services/cloud/supabase_managed_services.h"

#include "models/json_read.h"
#include "services/cloud/supabase_replies.h"
#include "services/sync/backend_client.h"

namespace {

// Each prefix is joined directly with the detail text, so it has to keep its closing colon and
// space.
const QString kTextRelayFailed = QStringLiteral("Serverseitige KI-Textanfrage fehlgeschlagen: ");
const QString kSpeechRelayFailed = QStringLiteral("Serverseitige Sprachausgabe fehlgeschlagen: ");
const QString kImageRelayFailed = QStringLiteral("Serverseitige Bildgenerierung fehlgeschlagen: ");

/// The reply's `error` in its text form, else "Status <n>".
QString relayFailureDetail(const FunctionResponse& response)
{
    // A body of {"error": "quota"} gives "quota" whatever the status; a body without `error`
    // gives, for example, "Status 202".
    if (response.body.is_object()) {
        if (const Json* error = jsonread::member(response.body, "error"))
            return jsonread::textForm(*error);
    }
    return QStringLiteral("Status %1").arg(response.status);
}

// Nullopt means that the member is missing or not text, which the callers turn into their relay
// error. Latin-1 is enough for the conversion because base64 uses ASCII characters only.
std::optional<QByteArray> base64Member(const Json& reply, const char* key)
{
    const auto text = backendreply::memberString(reply, key);
    if (!text)
        return std::nullopt;
    return QByteArray::fromBase64(text->toLatin1());
}

/// The image functions' own time limit: a 504, the gateway's IDLE_TIMEOUT,
/// or any mention of a timeout in the details or the reason phrase.
bool isImageTimeLimit(const FunctionException& error)
{
    if (error.status() == 504)
        return true;
    // Null details are left out so that only real content is searched. With null details and the
    // phrase "Gateway Timeout", the text is " Gateway Timeout" and matches in lower case even if
    // the status is not 504.
    const QString details = error.details().is_null() ? QString() : jsonread::textForm(error.details());
    const QString text = details + QLatin1Char(' ') + error.reasonPhrase();
    return text.contains(QStringLiteral("IDLE_TIMEOUT")) || text.toLower().contains(QStringLiteral("timeout"));
}

// Options that are not set are left out of the request altogether, not sent as null.
void addImageOutput(Json& body, const ManagedImageOutput& output)
{
    if (output.format)
        body["output_format"] = output.format->toStdString();
    if (output.compression)
        body["output_compression"] = *output.compression;
}

template <class T>
QFuture<T> notSignedIn()
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(CloudUnavailableException()));
}

} // namespace

// --- text and speech ---

bool SupabaseManagedAiService::isAvailable() const { return backendreply::signedIn(m_client); }

QFuture<Json> SupabaseManagedAiService::postJson(const QString& path, const Json& body, const AbortSignal& abort)
{
    if (!isAvailable())
        return notSignedIn<Json>();
    return relayJson(path, body, abort);
}

QFuture<QByteArray> SupabaseManagedAiService::postBytes(const QString& path, const Json& body)
{
    if (!isAvailable())
        return notSignedIn<QByteArray>();
    return relayBytes(path, body);
}

// The target path and the original body are wrapped together, so the one function "ai-text" can
// serve different paths. The arguments are copies because the coroutine outlives the call to
// `postJson`.
FutureTask<Json> SupabaseManagedAiService::relayJson(QString path, Json body, AbortSignal abort)
{
    const QFuture<FunctionResponse> pending = m_client.invokeAbortableFunction(
        QStringLiteral("ai-text"), Json{{"path", path.toStdString()}, {"body", body}}, abort);
    const FunctionResponse response = co_await awaitSettled(pending);
    // The status is checked although a status outside 2xx already arrives as an exception: a 204,
    // or a 200 whose body is not an object, must not pass as a result.
    if (response.status == 200 && response.body.is_object())
        co_return response.body;
    throw ManagedAiException(kTextRelayFailed + relayFailureDetail(response));
}

// Takes no abort signal, unlike `relayJson`, so a caller cannot cancel a speech request through
// it.
FutureTask<QByteArray> SupabaseManagedAiService::relayBytes(QString path, Json body)
{
    const QFuture<FunctionResponse> pending =
        m_client.invokeFunction(QStringLiteral("ai-tts"), Json{{"path", path.toStdString()}, {"body", body}});
    const FunctionResponse response = co_await awaitSettled(pending);
    // A 200 without `b64_audio` falls through to the exception below, whose detail is then the
    // body's `error` or "Status 200".
    if (response.status == 200) {
        if (auto audio = base64Member(response.body, "b64_audio"))
            co_return *audio;
    }
    throw ManagedAiException(kSpeechRelayFailed + relayFailureDetail(response));
}

// --- images ---

bool SupabaseManagedImageService::isAvailable() const { return backendreply::signedIn(m_client); }

QString SupabaseManagedImageService::timeLimitMessage()
{
    return QStringLiteral(
        "Die serverseitige Bildgenerierung hat das Zeitlimit erreicht – die höchste Auflösung („Druck“) dauert "
        "dafür zu lange. Bitte eine niedrigere Auflösung wählen oder einen eigenen OpenAI-Schlüssel in den "
        "Einstellungen hinterlegen (dann läuft die Generierung ohne dieses serverseitige Limit).");
}

QFuture<QByteArray> SupabaseManagedImageService::generate(const QString& prompt, const QString& size,
                                                          const QString& quality, const ManagedImageOutput& output,
                                                          const AbortSignal& abort)
{
    if (!isAvailable())
        return notSignedIn<QByteArray>();
    Json body{{"prompt", prompt.toStdString()}, {"size", size.toStdString()}, {"quality", quality.toStdString()}};
    addImageOutput(body, output);
    return run(QStringLiteral("generate-image"), std::move(body), abort);
}

QFuture<QByteArray> SupabaseManagedImageService::edit(const QList<QByteArray>& images,
                                                      const std::optional<QByteArray>& mask, const QString& prompt,
                                                      const QString& size, const QString& quality,
                                                      const ManagedImageOutput& output, const AbortSignal& abort)
{
    if (!isAvailable())
        return notSignedIn<QByteArray>();
    Json body{{"prompt", prompt.toStdString()}, {"size", size.toStdString()}, {"quality", quality.toStdString()}};
    // Created explicitly as an array, so that an empty image list is sent as [] and not as null.
    // The images keep the caller's order.
    Json encoded = Json::array();
    for (const QByteArray& image : images)
        encoded.push_back(image.toBase64().toStdString());
    body["images"] = std::move(encoded);
    if (mask)
        body["mask"] = mask->toBase64().toStdString();
    addImageOutput(body, output);
    return run(QStringLiteral("edit-image"), std::move(body), abort);
}

// The shared end of `generate` and `edit`. A time limit can show itself in two ways, as a failed
// function call or as a reply cut off in the middle, and both must lead to the same message.
// Exceptions other than FunctionException pass through unchanged.
FutureTask<QByteArray> SupabaseManagedImageService::run(QString function, Json body, AbortSignal abort)
{
    FunctionResponse response;
    try {
        response = co_await awaitSettled(m_client.invokeAbortableFunction(function, body, abort));
    } catch (const FunctionException& error) {
        if (isImageTimeLimit(error))
            throw ManagedImageException(timeLimitMessage());
        // A blank reason phrase would leave the message without a cause, so the status stands in,
        // as in "Status 500".
        const QString reason = error.reasonPhrase().trimmed().isEmpty() ? QStringLiteral("Status %1").arg(error.status())
                                                                        : error.reasonPhrase();
        throw ManagedImageException(kImageRelayFailed + reason);
    }
    // A reply declared as JSON that did not parse arrives as text: the
    // function was cut off mid-answer, which is its time limit.
    if (response.contentType.toLower().contains("json") && response.body.is_string())
        throw ManagedImageException(timeLimitMessage());
    if (response.status == 200) {
        if (auto image = base64Member(response.body, "b64_json"))
            co_return *image;
    }
    throw ManagedImageException(kImageRelayFailed + relayFailureDetail(response));
}

// --- the issued key ---

QFuture<std::optional<QString>> SupabaseManagedKeyService::activeKey()
{
    // The flag decides, not the key, because an empty key is also a remembered answer. Calls made
    // before the first answer arrives each start their own request.
    if (m_fetched)
        return QtFuture::makeReadyFuture(m_key);
    return fetch(m_generation);
}

// Compares the generation it was started with against the current one. Started at 0 and overtaken
// by one `invalidate`, it finds 1 and leaves the cache alone, yet its own caller still receives
// the key. It touches members after the suspension, so the service must outlive the request.
FutureTask<std::optional<QString>> SupabaseManagedKeyService::fetch(quint64 generation)
{
    std::optional<QString> key;
    try {
        const QFuture<Json> pending = m_client.rpc(QStringLiteral("get_active_openai_key"));
        const Json reply = co_await awaitSettled(pending);
        if (reply.is_object())
            key = backendreply::memberString(reply, "key");
    } catch (...) {
        // No key is the answer to every failure; the next profile load asks again.
        key.reset();
    }
    // An answer asked for before invalidate() belongs to the previous sign-in.
    if (generation == m_generation) {
        m_key = key;
        m_fetched = true;
    }
    co_return key;
}

// Looks only at the remembered answer and never asks the backend, so it stays false until a fetch
// started by `activeKey` has finished. A key made of blanks counts as none.
bool SupabaseManagedKeyService::hasActiveKey() const { return m_fetched && m_key && !m_key->trimmed().isEmpty(); }

// Has to be called when the signed-in user changes, or the previous user's key stays in use.
// Clearing the flag makes the next `activeKey` ask again; raising the generation shuts out
// requests still under way.
void SupabaseManagedKeyService::invalidate()
{
    m_fetched = false;
    m_key.reset();
    ++m_generation;
}
