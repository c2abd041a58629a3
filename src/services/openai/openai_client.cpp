/*
 * Turns each API operation into an HTTP exchange whose outcome arrives as a future or, for
 * streamed chat, as signals. A call is first checked against the paths its operation accepts, then
 * goes either to the managed backend relay or, after an asynchronous key lookup, straight to the
 * API with a bearer header. One shared pending-call object ties reply, time-out and abort
 * together, so whichever comes first settles the future and the others find it settled. The chat
 * stream follows the same rule with its own done flag and an idle timer that restarts with
 * arriving data. Refused answers are turned into German messages on both direct routes.
 */
#include "services/openai/openai_client.h"

#include "services/cloud/managed_ai_service.h"
#include "services/openai/openai_sse.h"
#include "utils/http_exchange.h"
#include "utils/timer_source.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QtDebug>
#include <stdexcept>

namespace {

const QString kOpenAiDefaultBase = QStringLiteral("https://api.openai.com");
// The operations compare these paths as whole strings and append them to the path of the base
// address, so each starts with a slash.
const QString kChatPath = QStringLiteral("/v1/chat/completions");
const QString kImagesPath = QStringLiteral("/v1/images/generations");
const QString kEditsPath = QStringLiteral("/v1/images/edits");
const QString kSpeechPath = QStringLiteral("/v1/audio/speech");
const QString kModelsPath = QStringLiteral("/v1/models");
const QString kDeveloperConsole = QStringLiteral("https://platform.openai.com");

/// One request in flight: settles its promise exactly once, owns the time-out
/// timer and closes the connection when it settles.
template <class T>
class OpenAiPendingCall : public std::enable_shared_from_this<OpenAiPendingCall<T>> {
public:
    // The promise starts here, so the future handed out is already running. If the last reference
    // to an unsettled call goes away, the promise's destructor cancels that future, and nobody
    // waits on it for ever.
    OpenAiPendingCall() { promise.start(); }

    QFuture<T> future() { return promise.future(); }

    /// Stopped from outside: the connection closes now and the call fails as aborted.
    void follow(const AbortSignal& abort)
    {
        // Only a weak reference goes into the callback, so an abort signal that lives longer than
        // the request does not keep the call and its reply alive.
        std::weak_ptr<OpenAiPendingCall> weak = this->shared_from_this();
        abort.onAbort([weak] {
            if (auto self = weak.lock())
                self->fail(std::make_exception_ptr(Cancelled()));
        });
    }

    // Arming again replaces the previous timer. postMultipart relies on this to swap the wait for
    // the answer's head for the limit on its body.
    void arm(TimerSource& timers, std::chrono::milliseconds delay)
    {
        std::weak_ptr<OpenAiPendingCall> weak = this->shared_from_this();
        timer = timers.start(delay, false, [weak] {
            if (auto self = weak.lock())
                self->fail(std::make_exception_ptr(OpenAiException::timeout()));
        });
    }

    void resolve(T value)
    {
        // Answer, time-out and abort can all arrive for the same call; the first one wins and
        // later ones are dropped here.
        if (settled)
            return;
        // Set before the promise is touched: finishing it may run the caller's continuation, and
        // release() aborts the reply, which can emit finished at once. Handlers reached that way
        // must already see the call as settled.
        settled = true;
        promise.addResult(std::move(value));
        promise.finish();
        release();
    }

    void fail(std::exception_ptr error)
    {
        if (settled)
            return;
        settled = true;
        // The exception is stored before finish(), because continuations run on finishing and have
        // to find it there.
        promise.setException(error);
        promise.finish();
        release();
    }

    QPromise<T> promise;
    std::unique_ptr<Timer> timer;
    // A QPointer, since the network manager may delete the reply first; release() then has nothing
    // left to abort.
    QPointer<QNetworkReply> reply;
    // Also read from outside: the operations return early when it is set after startCall() or
    // follow(), and the reply handlers check it before they touch the answer.
    bool settled = false;

private:
    void release()
    {
        timer.reset();
        if (QNetworkReply* r = reply.data()) {
            reply.clear();
            // The reply's own connections stay: its abort reaches the network
            // through them. The call's handlers see it settled and do nothing.
            r->abort();
            // Deleted later rather than at once, because release() often runs inside a signal
            // handler of this very reply.
            r->deleteLater();
        }
    }
};

/// The value of a finished future; its failure rethrown, and a future that
/// ended without a value (cancelled) reported as an aborted request.
template <class T>
T takeResult(QFuture<T>& done)
{
    // Rethrows a stored failure. It has to come before the isCanceled() test, because a future
    // that failed with an exception counts as cancelled too, and the real error would be replaced
    // by the general abort message. The callers are continuations of finished futures, so nothing
    // blocks here.
    done.waitForFinished();
    if (done.isCanceled() || done.resultCount() == 0)
        throw OpenAiException(std::nullopt, QStringLiteral("Die Anfrage an OpenAI wurde abgebrochen."));
    return done.result();
}

// Carries the outcome of a relay future over to the call. `onValue` runs before the call resolves,
// and an exception from it fails the call. It also runs when the call has already timed out, so
// the usage in a late answer is still reported.
template <class T>
void settleFromFuture(const std::shared_ptr<OpenAiPendingCall<T>>& call, QFuture<T> done,
                      const std::function<void(const T&)>& onValue = {})
{
    try {
        T value = takeResult(done);
        if (onValue)
            onValue(value);
        call->resolve(std::move(value));
    } catch (...) {
        call->fail(std::current_exception());
    }
}

// Redirects are not followed, so a 3xx answer ends up here as well and counts as a failure.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

std::optional<Json> decodeObject(const QByteArray& body)
{
    QStringDecoder strict(QStringDecoder::Utf8);
    // The decoder works lazily: the bytes are converted when the result becomes a QString, so
    // hasError() means something only after this assignment.
    const QString text = strict.decode(body);
    if (strict.hasError())
        return std::nullopt;
    return json::tryParseObject(text);
}

/// The answer object of a 2xx answer; else the German failure.
Json decodeAnswer(int status, const QByteArray& body)
{
    // A 2xx answer whose body is no JSON object is a failure too. Status 200 with a body of plain
    // text yields no object and no provider message, so the caller gets "OpenAI-Fehler (HTTP
    // 200).".
    std::optional<Json> object = decodeObject(body);
    if (isSuccess(status) && object)
        return std::move(*object);
    throw OpenAiException(status, OpenAiClient::friendlyMessage(status, OpenAiClient::providerMessage(body)));
}

/// The status of an answer, or none when no answer came (connection failure).
std::optional<int> answerStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

std::exception_ptr connectionFailure(QNetworkReply* reply)
{
    return std::make_exception_ptr(OpenAiConnectionException(reply->errorString()));
}

// Throws for a path that is not listed, even if it differs only by a trailing slash. startCall()
// catches this and delivers it through the future, so the operations themselves do not throw for a
// wrong path.
void requireOneOf(const QString& path, std::initializer_list<QString> allowed)
{
    for (const QString& candidate : allowed) {
        if (path == candidate)
            return;
    }
    throw std::invalid_argument("OpenAiClient: unsupported path " + path.toStdString());
}

/// A new call for one of the operation's own paths; any other path fails it at once.
template <class T>
std::shared_ptr<OpenAiPendingCall<T>> startCall(const QString& path, std::initializer_list<QString> allowed)
{
    auto call = std::make_shared<OpenAiPendingCall<T>>();
    try {
        requireOneOf(path, allowed);
    } catch (...) {
        call->fail(std::current_exception());
    }
    return call;
}

// Lets a failure that happens before there is any future reach the caller the same way as a later
// one.
template <class T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

} // namespace

// Gives the base address for requests: the default when the setting is blank or refused, else the
// setting without trailing slashes. They are removed because the operation paths begin with one: a
// base path "/proxy//" becomes "/proxy", and chat then goes to "/proxy/v1/chat/completions".
QUrl resolveOpenAiBaseUrl(const QString& configured)
{
    const QString trimmed = configured.trimmed();
    if (trimmed.isEmpty())
        return QUrl(kOpenAiDefaultBase);
    QString withoutSlash = trimmed;
    while (withoutSlash.endsWith(u'/'))
        withoutSlash.chop(1);
    const QUrl url(withoutSlash, QUrl::StrictMode);
    // The key travels with every direct request, so an address that fails this check is replaced
    // by the default instead of being used. The warning names the default only, not the refused
    // value.
    if (!http::isTrustedBaseUrl(url)) {
        qWarning().noquote() << QStringLiteral(
            "OpenAI-Adresse abgelehnt (nur https oder http an die eigene Maschine); es gilt %1").arg(kOpenAiDefaultBase);
        return QUrl(kOpenAiDefaultBase);
    }
    return url;
}

// ---------------------------------------------------------------- stream

OpenAiChatStream::OpenAiChatStream(QObject* parent) : QObject(parent) {}

// Dropping the stream object is enough to stop its request.
OpenAiChatStream::~OpenAiChatStream()
{
    closeConnection();
}

// Ends the stream silently: neither finished() nor failed() follows, and emitFragment() passes
// nothing on once the flag is set.
void OpenAiChatStream::cancel()
{
    m_done = true;
    closeConnection();
}

// Empty as long as the stream has not failed. The stored exception is rethrown to find its type;
// OpenAiException comes first because it carries its text as a QString.
QString OpenAiChatStream::errorMessage() const
{
    if (!m_error)
        return {};
    try {
        std::rethrow_exception(m_error);
    } catch (const OpenAiException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

void OpenAiChatStream::emitFragment(const QString& text)
{
    if (!m_done)
        emit fragment(text);
}

// The flag is set and the connection closed before the signal goes out, and no member is used
// after it, so a slot may delete the stream.
void OpenAiChatStream::finish()
{
    if (m_done)
        return;
    m_done = true;
    closeConnection();
    emit finished();
}

void OpenAiChatStream::fail(std::exception_ptr error)
{
    if (m_done)
        return;
    m_done = true;
    // Stored before failed() is emitted, so a slot can call errorMessage() straight away.
    m_error = std::move(error);
    closeConnection();
    emit failed();
}

void OpenAiChatStream::closeConnection()
{
    m_idleTimer.reset();
    if (QNetworkReply* r = m_reply.data()) {
        m_reply.clear();
        // Aborting can emit finished immediately. Cutting the reply's connections to this stream
        // first keeps that from re-entering the stream's own handlers.
        QObject::disconnect(r, nullptr, this, nullptr);
        r->abort();
        r->deleteLater();
    }
}

// ---------------------------------------------------------------- client

OpenAiClient::OpenAiClient(HttpFactory makeHttp, QUrl baseUrl, TimerSource& timers, QObject* parent)
    : QObject(parent), m_makeHttp(std::move(makeHttp)), m_baseUrl(std::move(baseUrl)), m_timers(timers)
{
}

// Created on the first direct request and then reused for all later ones; a client that only uses
// the relay never builds one. Without a factory a plain manager serves.
QNetworkAccessManager& OpenAiClient::http()
{
    if (!m_http)
        m_http = m_makeHttp ? m_makeHttp() : std::make_unique<QNetworkAccessManager>();
    return *m_http;
}

OpenAiClient::~OpenAiClient() = default;

void OpenAiClient::setManagedAi(ManagedAiService* managedAi, Check useManaged)
{
    m_managedAi = managedAi;
    m_useManaged = std::move(useManaged);
}

// Evaluated anew for each request, so a change of sign-in or settings takes effect with the next
// one. The program's own check is asked only once the service reports itself available.
bool OpenAiClient::managedActive() const
{
    return m_managedAi && m_useManaged && m_managedAi->isAvailable() && m_useManaged();
}

// Answers without a "usage" object are passed over silently, which is normal for most chunks of a
// stream.
void OpenAiClient::reportUsage(const Json& answer)
{
    if (!answer.is_object())
        return;
    const auto it = answer.find("usage");
    if (it == answer.end() || !it->is_object())
        return;
    if (const std::optional<TokenUsage> usage = TokenUsage::fromJson(*it))
        emit usageReported(*usage);
}

// No provider counts as no key, which the callers turn into NoApiKeyException. A provider that
// throws directly yields a failed future, so there is a single error path.
QFuture<std::optional<QString>> OpenAiClient::lookUpKey() const
{
    if (!m_apiKeyProvider)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    try {
        return m_apiKeyProvider();
    } catch (...) {
        return failedFuture<std::optional<QString>>(std::current_exception());
    }
}

namespace {

/// Runs `send` with the trimmed key, or fails `call` with NoApiKeyException.
template <class T, class Send>
void withKey(QObject* context, QFuture<std::optional<QString>> keyFuture,
             std::shared_ptr<OpenAiPendingCall<T>> call, Send send)
{
    // The continuation takes the future instead of its value, so it also runs after a failed
    // lookup and can pass the error on. The context makes it run on the client's thread, where the
    // network manager is used.
    keyFuture.then(context, [call, send](QFuture<std::optional<QString>> done) {
        if (call->settled)
            return; // aborted while the key was looked up
        std::optional<QString> key;
        try {
            key = takeResult(done);
        } catch (...) {
            call->fail(std::current_exception());
            return;
        }
        // A missing, an empty and a blank key are treated alike, and surrounding white space from
        // copying never reaches the header.
        const QString trimmed = key ? key->trimmed() : QString();
        if (trimmed.isEmpty()) {
            call->fail(std::make_exception_ptr(NoApiKeyException()));
            return;
        }
        send(trimmed);
    });
}

// `jsonBody` is false for multipart uploads, because the network manager must write that content
// type itself with the boundary of the form, and for GET requests, which have no body.
QNetworkRequest authorisedRequest(const QUrl& base, const QString& path, const QString& key, bool jsonBody)
{
    QUrl url = base;
    url.setPath(base.path() + path);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    if (jsonBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Failures come back as answers; never follow a redirect with the key.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QByteArray encodeBody(const Json& body)
{
    return QByteArray::fromStdString(json::dumpUtf8(body));
}

/// Hands the answer of a finished reply to `onAnswer`, or fails with a connection error.
template <class T, class OnAnswer>
void whenAnswered(QObject* context, QNetworkReply* reply, std::shared_ptr<OpenAiPendingCall<T>> call,
                  OnAnswer onAnswer)
{
    // Handing over the reply lets release() close the connection on a time-out or an abort.
    call->reply = reply;
    // The handler holds the call strongly and thereby keeps it alive while the request runs; timer
    // and abort hold it only weakly. Deleting the reply drops this last tie.
    QObject::connect(reply, &QNetworkReply::finished, context, [call, reply, onAnswer] {
        if (call->settled)
            return;
        // An HTTP error such as 401 still has a status and goes to `onAnswer`, which can read the
        // provider's message. Only an exchange without any status counts as a connection failure.
        const std::optional<int> status = answerStatus(reply);
        if (!status) {
            call->fail(connectionFailure(reply));
            return;
        }
        try {
            onAnswer(*status, reply->readAll());
        } catch (...) {
            call->fail(std::current_exception());
        }
    });
}

} // namespace

QFuture<Json> OpenAiClient::postJson(const QString& path, const Json& body, std::chrono::milliseconds timeout,
                                     const AbortSignal& abort)
{
    auto call = startCall<Json>(path, {kChatPath, kImagesPath});
    QFuture<Json> result = call->future();
    if (call->settled)
        return result;
    // Followed before the key is looked up or anything is sent, so a call that is already aborted
    // causes no traffic.
    call->follow(abort);
    if (call->settled)
        return result;
    if (managedActive()) {
        // The relay is bounded by the caller's time-out as well, so a stalled
        // backend cannot hang the caller.
        call->arm(m_timers, timeout);
        // The abort signal goes to the relay as well: follow() only settles the local call, while
        // the relay has to stop its own request.
        m_managedAi->postJson(path, body, abort).then(this, [this, call](QFuture<Json> done) {
            settleFromFuture<Json>(call, done, [this](const Json& answer) { reportUsage(answer); });
        });
        return result;
    }
    withKey<Json>(this, lookUpKey(), call, [this, call, path, body, timeout](const QString& key) {
        QNetworkReply* reply = http().post(authorisedRequest(m_baseUrl, path, key, true), encodeBody(body));
        // The clock starts once the request is posted, so a slow key lookup does not use up the
        // caller's time-out.
        call->arm(m_timers, timeout);
        whenAnswered<Json>(this, reply, call, [this, call](int status, const QByteArray& bytes) {
            // Throws for a refused answer, so usage is reported for successful ones only, and
            // before the caller's continuation sees the result.
            Json answer = decodeAnswer(status, bytes);
            reportUsage(answer);
            call->resolve(std::move(answer));
        });
    });
    return result;
}

// Returns the body unparsed, since speech comes as audio. Only a failed answer is read as JSON,
// for its message. There is no abort signal; speechTimeout bounds both routes.
QFuture<QByteArray> OpenAiClient::postBytes(const QString& path, const Json& body)
{
    auto call = startCall<QByteArray>(path, {kSpeechPath});
    QFuture<QByteArray> result = call->future();
    if (call->settled)
        return result;
    if (managedActive()) {
        call->arm(m_timers, speechTimeout);
        m_managedAi->postBytes(path, body).then(this, [call](QFuture<QByteArray> done) {
            settleFromFuture<QByteArray>(call, done);
        });
        return result;
    }
    withKey<QByteArray>(this, lookUpKey(), call, [this, call, path, body](const QString& key) {
        QNetworkReply* reply = http().post(authorisedRequest(m_baseUrl, path, key, true), encodeBody(body));
        call->arm(m_timers, speechTimeout);
        whenAnswered<QByteArray>(this, reply, call, [call](int status, const QByteArray& bytes) {
            if (!isSuccess(status))
                throw OpenAiException(status, friendlyMessage(status, providerMessage(bytes)));
            call->resolve(bytes);
        });
    });
    return result;
}

// Goes directly to the API even while the relay is active, so it needs a key in any case. Parts
// are sent in list order, fields before files.
QFuture<Json> OpenAiClient::postMultipart(const QString& path, const QList<MultipartField>& fields,
                                          const QList<MultipartFile>& files, const AbortSignal& abort)
{
    auto call = startCall<Json>(path, {kEditsPath});
    QFuture<Json> result = call->future();
    if (call->settled)
        return result;
    call->follow(abort);
    if (call->settled)
        return result;
    withKey<Json>(this, lookUpKey(), call, [this, call, path, fields, files](const QString& key) {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const MultipartField& field : fields) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(safeFileName(field.name)));
            // The value is part content, not a header, so it is sent unchanged as UTF-8; only
            // names, file names and content types are cleaned.
            part.setBody(field.value.toUtf8());
            form->append(part);
        }
        for (const MultipartFile& file : files) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                               .arg(safeFileName(file.name), safeFileName(file.fileName)));
            part.setHeader(QNetworkRequest::ContentTypeHeader, safeFileName(file.contentType));
            part.setBody(file.bytes);
            form->append(part);
        }
        QNetworkReply* reply = http().post(authorisedRequest(m_baseUrl, path, key, false), form);
        // The form must live as long as the reply reads from it. As its child it is deleted
        // together with it.
        form->setParent(reply);
        // The wait for the answer's head, then a separate bound on reading its body.
        call->arm(m_timers, imageTimeout);
        std::weak_ptr<OpenAiPendingCall<Json>> weak = call;
        // metaDataChanged may fire more than once. The flag lets only the first one with a status
        // restart the timer; otherwise each further signal would extend the limit on the body.
        auto headSeen = std::make_shared<bool>(false);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, weak, reply, headSeen] {
            auto self = weak.lock();
            if (!self || self->settled || *headSeen || !answerStatus(reply))
                return;
            *headSeen = true;
            self->arm(m_timers, multipartBodyTimeout);
        });
        whenAnswered<Json>(this, reply, call, [call](int status, const QByteArray& bytes) {
            call->resolve(decodeAnswer(status, bytes));
        });
    });
    return result;
}

// Always direct and with the user's key, even while the relay is active.
QFuture<Json> OpenAiClient::getJson(const QString& path)
{
    auto call = startCall<Json>(path, {kModelsPath});
    QFuture<Json> result = call->future();
    if (call->settled)
        return result;
    withKey<Json>(this, lookUpKey(), call, [this, call, path](const QString& key) {
        QNetworkReply* reply = http().get(authorisedRequest(m_baseUrl, path, key, false));
        call->arm(m_timers, modelsTimeout);
        whenAnswered<Json>(this, reply, call, [call](int status, const QByteArray& bytes) {
            call->resolve(decodeAnswer(status, bytes));
        });
    });
    return result;
}

namespace {

/// Reading state of one direct stream.
struct OpenAiStreamReading {
    SseLineSplitter splitter;
    // Taken from the first data that arrives; it decides whether bytes are read as stream lines or
    // collected in errorBody.
    std::optional<int> status;
    QByteArray errorBody;
};

/// The content of "choices"[0]."delta"."content" (or "message" for a whole answer).
QString firstChoiceText(const Json& chunk, const char* member)
{
    // Any missing or oddly shaped level gives an empty text instead of an error. The closing usage
    // chunk, for instance, has an empty "choices" array and so produces no fragment.
    const auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array() || choices->empty())
        return {};
    const Json& first = (*choices)[0];
    if (!first.is_object())
        return {};
    const auto inner = first.find(member);
    if (inner == first.end() || !inner->is_object())
        return {};
    return json::stringOr(*inner, "content");
}

} // namespace

// The caller owns the stream and may delete it at any moment, even from one of its slots, hence
// the guarded pointer and the repeated checks of `target`. The callbacks use the client with only
// the stream as context, so the client has to outlive the stream.
std::unique_ptr<OpenAiChatStream> OpenAiClient::postJsonStream(const Json& body)
{
    auto stream = std::unique_ptr<OpenAiChatStream>(new OpenAiChatStream());
    QPointer<OpenAiChatStream> target = stream.get();
    // Started from the event loop, so callers can connect first.
    QTimer::singleShot(0, stream.get(), [this, target, body] {
        if (!target || target->isDone())
            return;
        if (managedActive()) {
            // The relay answers in one piece, so this timer is not restarted and bounds the whole
            // wait.
            target->m_idleTimer = m_timers.start(streamIdleTimeout, false, [target] {
                if (target)
                    target->fail(std::make_exception_ptr(OpenAiException::timeout()));
            });
            m_managedAi->postJson(kChatPath, body).then(target.data(), [this, target](QFuture<Json> done) {
                if (!target || target->isDone())
                    return;
                try {
                    const Json answer = takeResult(done);
                    reportUsage(answer);
                    const QString content = firstChoiceText(answer, "message");
                    if (!content.isEmpty())
                        target->emitFragment(content);
                    // A slot connected to the fragment signal may have deleted the stream in the
                    // meantime.
                    if (target)
                        target->finish();
                } catch (...) {
                    target->fail(std::current_exception());
                }
            });
            return;
        }
        lookUpKey().then(target.data(), [this, target, body](QFuture<std::optional<QString>> done) {
            if (!target || target->isDone())
                return;
            QString key;
            try {
                key = takeResult(done).value_or(QString()).trimmed();
            } catch (...) {
                target->fail(std::current_exception());
                return;
            }
            if (key.isEmpty()) {
                target->fail(std::make_exception_ptr(NoApiKeyException()));
                return;
            }
            // The flags go into a copy of the body. Without "include_usage" the API leaves token
            // counts out of a stream, and reportUsage() would find nothing.
            Json streamed = body;
            streamed["stream"] = true;
            streamed["stream_options"] = Json{{"include_usage", true}};
            QNetworkReply* reply =
                http().post(authorisedRequest(m_baseUrl, kChatPath, key, true), encodeBody(streamed));
            target->m_reply = reply;
            auto reading = std::make_shared<OpenAiStreamReading>();
            // Each call replaces the idle timer, so a long answer may take any time in total as
            // long as no single pause reaches streamIdleTimeout. The first call covers the wait
            // for the first byte.
            auto rearm = [this, target] {
                if (!target)
                    return;
                target->m_idleTimer = m_timers.start(streamIdleTimeout, false, [target] {
                    if (target)
                        target->fail(std::make_exception_ptr(OpenAiException::timeout()));
                });
            };
            rearm();
            auto handleLine = [this, target](const QString& line) {
                const std::optional<QString> payload = sseDataPayload(line);
                if (!payload || !target || target->isDone())
                    return;
                // The end marker of the stream is not JSON and must be caught before parsing.
                // Usage arrives in a chunk before it and has been reported by then.
                if (*payload == QLatin1String("[DONE]")) {
                    target->finish();
                    return;
                }
                const std::optional<Json> chunk = json::tryParseObject(*payload);
                if (!chunk)
                    return;
                try {
                    const QString text = firstChoiceText(*chunk, "delta");
                    if (!text.isEmpty())
                        target->emitFragment(text);
                    reportUsage(*chunk);
                } catch (const std::exception&) {
                    // A chunk with members of unexpected types is skipped.
                }
            };
            // Lines in order until one ends the stream; bytes that are not UTF-8 fail it.
            auto handleLines = [target, reading, handleLine](const QStringList& lines) {
                // Tested before any line is handled, so lines from the same batch as the invalid
                // bytes are dropped as well.
                if (reading->splitter.hasError()) {
                    target->fail(std::make_exception_ptr(OpenAiException(
                        std::nullopt, QStringLiteral("Die Antwort von OpenAI war kein gültiger UTF-8-Text."))));
                    return;
                }
                for (const QString& line : lines) {
                    // Checked for each line, because the previous one may have ended the stream or
                    // a slot may have cancelled or deleted it.
                    if (!target || target->isDone())
                        return;
                    handleLine(line);
                }
            };
            connect(reply, &QNetworkReply::readyRead, target.data(), [target, reply, reading, rearm, handleLines] {
                if (!target || target->isDone())
                    return;
                rearm();
                if (!reading->status)
                    reading->status = answerStatus(reply);
                const QByteArray bytes = reply->readAll();
                // An error body is JSON, not stream lines, and may come in several pieces; it is
                // collected until the reply finishes and then searched for the provider's message.
                if (reading->status && !isSuccess(*reading->status)) {
                    reading->errorBody += bytes;
                    return;
                }
                handleLines(reading->splitter.feed(bytes));
            });
            connect(reply, &QNetworkReply::finished, target.data(), [target, reply, reading, handleLines] {
                if (!target || target->isDone())
                    return;
                if (!reading->status)
                    reading->status = answerStatus(reply);
                if (!reading->status) {
                    target->fail(connectionFailure(reply));
                    return;
                }
                const QByteArray rest = reply->readAll();
                if (!isSuccess(*reading->status)) {
                    reading->errorBody += rest;
                    const int status = *reading->status;
                    target->fail(std::make_exception_ptr(
                        OpenAiException(status, friendlyMessage(status, providerMessage(reading->errorBody)))));
                    return;
                }
                QStringList lines = reading->splitter.feed(rest);
                // Fetches a last line that came without a line break, which feed() alone would not
                // return.
                lines += reading->splitter.finish();
                handleLines(lines);
                // Does nothing if the lines above already ended the stream with the end marker or
                // a failure; otherwise the end of the connection ends it.
                if (target)
                    target->finish();
            });
        });
    });
    return stream;
}

// Reads the text at "error"."message". Any other body, such as an HTML page from a proxy, gives
// none, and the friendly message then stands without detail.
std::optional<QString> OpenAiClient::providerMessage(const QByteArray& body)
{
    const std::optional<Json> object = decodeObject(body);
    if (!object)
        return std::nullopt;
    const auto error = object->find("error");
    if (error == object->end() || !error->is_object())
        return std::nullopt;
    const auto message = error->find("message");
    if (message == error->end() || !message->is_string())
        return std::nullopt;
    return json::toQ(message->get<std::string>());
}

// Picks the first matching case, so the order counts, and appends the provider's own words in
// brackets on a new line. Status 404 with "No such model" gives "OpenAI-Fehler (HTTP 404)."
// followed by "(No such model)".
QString OpenAiClient::friendlyMessage(int status, const std::optional<QString>& providerMessage)
{
    const QString detail = providerMessage ? QStringLiteral("\n(") + *providerMessage + u')' : QString();
    const QString lower = providerMessage ? providerMessage->toLower() : QString();
    const auto has = [&lower](const char* word) { return lower.contains(QLatin1String(word)); };
    QString text;
    // Tested before any status, because a reached spending limit can come as a 400 and would
    // otherwise be shown as an invalid request.
    if (has("billing hard limit") || has("hard limit") || (has("billing") && has("limit")) || has("spend limit")
        || has("spending limit")) {
        text = QStringLiteral("Das Ausgabelimit des OpenAI-Kontos ist erreicht (Billing Hard Limit). Erhöhe das Limit "
                              "unter %1 → Settings → Limits oder warte auf den nächsten Abrechnungszeitraum. In "
                              "Druckqualität kostet jedes Bild am meisten.")
                   .arg(kDeveloperConsole);
    } else if (status == 401) {
        text = QStringLiteral("Der OpenAI API-Key ist ungültig oder abgelaufen. Bitte in den Einstellungen prüfen.");
    } else if (status == 400 && (has("content") || has("safety") || has("moderation"))) {
        text = QStringLiteral("Die Anfrage wurde vom Sicherheitssystem abgelehnt. Formuliere den Prompt "
                              "kinderfreundlicher und ohne heikle Inhalte.");
    } else if (status == 400 && (has("size") || has("resolution") || has("pixel"))) {
        text = QStringLiteral("Die gewünschte Bildgröße ist ungültig. gpt-image verlangt Kantenlängen, die durch 16 "
                              "teilbar sind, höchstens 3840 px je Kante, ein Seitenverhältnis bis 3:1 und eine Fläche "
                              "zwischen 0,65 und 8,3 Megapixeln. Wähle in den Bucheinstellungen ein anderes Format.");
    } else if (status == 400) {
        text = QStringLiteral("Die Anfrage an OpenAI war ungültig.");
    } else if (status == 403) {
        text = QStringLiteral("Zugriff verweigert - das Konto ist für dieses Modell evtl. nicht freigeschaltet. "
                              "gpt-image benötigt mindestens Usage-Tier 1.");
    } else if (status == 429 && (has("quota") || has("billing") || has("insufficient"))) {
        text = QStringLiteral("OpenAI-Guthaben/Kontingent aufgebraucht. Bitte Guthaben oder Zahlungsmethode im "
                              "OpenAI-Konto prüfen.");
    } else if (status == 429) {
        text = QStringLiteral("Zu viele Anfragen in kurzer Zeit. Bitte einen Moment warten und erneut versuchen.");
    } else if (status == 500 || status == 502 || status == 503 || status == 529) {
        text = QStringLiteral("OpenAI ist gerade überlastet oder gestört. Bitte in ein paar Minuten erneut versuchen.");
    } else {
        text = QStringLiteral("OpenAI-Fehler (HTTP %1).").arg(status);
    }
    return text + detail;
}

// Makes a text fit for a quoted part header: quotes and backslashes would break the quoting, and a
// line break would end the header. Each UTF-16 unit is replaced singly, so the length stays the
// same: Bär"1".png becomes B_r_1_.png, and an emoji becomes two underscores.
QString OpenAiClient::safeFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool unsafe = u < 0x20 || u >= 0x7F || c == u'"' || c == u'\\';
        safe.append(unsafe ? QChar(u'_') : c);
    }
    return safe;
}

#include "moc_openai_client.cpp"
