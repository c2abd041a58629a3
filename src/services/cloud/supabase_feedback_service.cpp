/*
 * Turns each action on the feedback board into one remote procedure call or one storage transfer,
 * and the reply into a typed result. The public methods check the sign-in first and answer at once
 * without one; most then hand over to private coroutines, which take their arguments by value
 * because a caller's references may be gone after the first suspension. Writes follow one of two
 * reply rules: `write` raises FeedbackException for a reply that is not ok, `okCall` hands the
 * flag back as a bool. Of the reads, the entry list and the counter turn a backend refusal into an
 * empty result but let a lost connection through.
 */
#include "services/cloud/supabase_feedback_service.h"

#include "models/json_read.h"
#include "services/cloud/supabase_replies.h"
#include "services/sync/backend_client.h"

#include <QDebug>
#include <QUuid>

namespace {

// Delivers the missing sign-in as an already failed future, so callers meet it where they handle
// the other errors and not as an exception thrown by the call itself.
template <class T>
QFuture<T> feedbackNotSignedIn()
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(CloudUnavailableException()));
}

/// The rows of a list procedure: null is none, a list gives its objects,
/// any other shape fails the call.
QList<Json> feedbackRows(const Json& reply, const char* procedure)
{
    if (reply.is_null())
        return {};
    if (!reply.is_array())
        throw std::runtime_error(std::string(procedure) + ": unerwartete Antwort");
    QList<Json> out;
    for (const Json& row : reply) {
        // One malformed row fails the whole list, whereas `backendreply::rows` would silently drop
        // it.
        if (!row.is_object())
            throw std::runtime_error(std::string(procedure) + ": unerwartete Zeile");
        out.append(row);
    }
    return out;
}

QList<FeedbackEntry> feedbackEntriesOf(const Json& reply)
{
    QList<FeedbackEntry> entries;
    for (const Json& row : feedbackRows(reply, "feedback_list"))
        entries.append(FeedbackEntry::fromJson(row));
    return entries;
}

QList<FeedbackComment> feedbackCommentsOf(const Json& reply)
{
    QList<FeedbackComment> comments;
    for (const Json& row : feedbackRows(reply, "feedback_comments_list"))
        comments.append(FeedbackComment::fromJson(row));
    return comments;
}

Json optionalText(const std::optional<QString>& value) { return json::fromOptional(value); }

} // namespace

bool SupabaseFeedbackService::isAvailable() const { return backendreply::signedIn(m_client); }

// A reply that is not an object is first replaced by an empty one, which has no `ok`, so it ends
// in the same exception as an explicit refusal. Errors of the call itself are not caught and reach
// the caller as they are.
FutureTask<Json> SupabaseFeedbackService::write(QString procedure, Json params)
{
    const Json reply = backendreply::object(co_await awaitSettled(m_client.rpc(procedure, params)));
    if (!backendreply::okFlag(reply)) {
        // The exception carries the backend's own reason code: {"ok": false, "reason": "x"} gives
        // "x", while a missing or non-text reason gives "failed".
        const auto reason = backendreply::memberString(reply, "reason");
        throw FeedbackException(reason ? *reason : QStringLiteral("failed"));
    }
    co_return reply;
}

// The gentler twin of `write`: a refusal, or a reply of any other shape, is false instead of an
// exception. A call that fails outright still throws, so false means that the backend did answer.
FutureTask<bool> SupabaseFeedbackService::okCall(QString procedure, Json params)
{
    const Json reply = co_await awaitSettled(m_client.rpc(procedure, params));
    co_return backendreply::okFlag(reply);
}

QFuture<QList<FeedbackEntry>> SupabaseFeedbackService::list()
{
    if (!isAvailable())
        return feedbackNotSignedIn<QList<FeedbackEntry>>();
    return listEntries();
}

FutureTask<QList<FeedbackEntry>> SupabaseFeedbackService::listEntries()
{
    // Declared outside the try block so that only the call is guarded and the reply can be parsed
    // after it.
    Json reply;
    try {
        // The board filters and sorts itself.
        const QFuture<Json> pending = m_client.rpc(QStringLiteral("feedback_list"), Json{{"p_kind", nullptr}});
        reply = co_await awaitSettled(pending);
    } catch (const BackendDbException& error) {
        // A refused or missing procedure empties the board; a lost connection is reported.
        if (error.status() == 0)
            throw;
        qDebug().noquote() << QStringLiteral("feedback_list unavailable. (%1)").arg(QString::fromUtf8(error.what()));
        co_return QList<FeedbackEntry>();
    }
    // Parsing happens after the catch, so a reply of the wrong shape fails the future and is not
    // mistaken for an empty board.
    co_return feedbackEntriesOf(reply);
}

QFuture<QString> SupabaseFeedbackService::submit(FeedbackKind kind, const QString& title, const QString& body,
                                                 const FeedbackContext& context, const QString& screenshotPath,
                                                 const QString& appVersion, const QString& platform)
{
    if (!isAvailable())
        return feedbackNotSignedIn<QString>();
    Json params{{"p_kind", enumName(kind).toStdString()},
                {"p_title", title.toStdString()},
                {"p_body", body.toStdString()},
                {"p_app_version", appVersion.toStdString()},
                {"p_platform", platform.toStdString()},
                {"p_context", context.toJson()},
                {"p_screenshot_path", screenshotPath.toStdString()}};
    // The continuation runs only for an accepted entry, because an exception from `write` skips it
    // and travels on in the returned future. A reply without `id` gives an empty string.
    return write(QStringLiteral("feedback_submit"), std::move(params))
        .future()
        .then([](const Json& reply) { return backendreply::memberText(reply, "id"); });
}

// Returns the count the backend reports after the change; nothing is added up locally. The flag
// `vote` is sent as the wanted state, so the same method sets and withdraws a vote.
QFuture<int> SupabaseFeedbackService::vote(const QString& entryId, bool vote)
{
    if (!isAvailable())
        return feedbackNotSignedIn<int>();
    return write(QStringLiteral("feedback_vote"), Json{{"p_feedback_id", entryId.toStdString()}, {"p_vote", vote}})
        .future()
        .then([](const Json& reply) { return int(jsonread::lenientInteger(reply, "votes", 0)); });
}

QFuture<bool> SupabaseFeedbackService::deleteEntry(const QString& entryId)
{
    if (!isAvailable())
        return feedbackNotSignedIn<bool>();
    return okCall(QStringLiteral("feedback_delete"), Json{{"p_id", entryId.toStdString()}});
}

QFuture<QList<FeedbackComment>> SupabaseFeedbackService::comments(const QString& entryId)
{
    if (!isAvailable())
        return feedbackNotSignedIn<QList<FeedbackComment>>();
    return listComments(entryId);
}

// Unlike `listEntries`, this has no fallback: a refused procedure reaches the caller as an error
// and not as an empty list of comments.
FutureTask<QList<FeedbackComment>> SupabaseFeedbackService::listComments(QString entryId)
{
    const QFuture<Json> pending =
        m_client.rpc(QStringLiteral("feedback_comments_list"), Json{{"p_feedback_id", entryId.toStdString()}});
    const Json reply = co_await awaitSettled(pending);
    co_return feedbackCommentsOf(reply);
}

QFuture<QString> SupabaseFeedbackService::addComment(const QString& entryId, const QString& body)
{
    if (!isAvailable())
        return feedbackNotSignedIn<QString>();
    return write(QStringLiteral("feedback_comment_add"),
                 Json{{"p_feedback_id", entryId.toStdString()}, {"p_body", body.toStdString()}})
        .future()
        .then([](const Json& reply) { return backendreply::memberText(reply, "id"); });
}

QFuture<bool> SupabaseFeedbackService::deleteComment(const QString& commentId)
{
    if (!isAvailable())
        return feedbackNotSignedIn<bool>();
    return okCall(QStringLiteral("feedback_comment_delete"), Json{{"p_id", commentId.toStdString()}});
}

// Only the sign-in is checked before the call; a refusal by the procedure comes back as false.
// Both optional texts are sent as parameters even when they are absent.
QFuture<bool> SupabaseFeedbackService::setStatus(const QString& entryId, FeedbackStatus status,
                                                 const std::optional<QString>& adminNote,
                                                 const std::optional<QString>& doneVersion)
{
    if (!isAvailable())
        return feedbackNotSignedIn<bool>();
    return okCall(QStringLiteral("admin_feedback_set_status"), Json{{"p_id", entryId.toStdString()},
                                                                  {"p_status", enumName(status).toStdString()},
                                                                  {"p_admin_note", optionalText(adminNote)},
                                                                  {"p_done_version", optionalText(doneVersion)}});
}

QFuture<bool> SupabaseFeedbackService::setDuplicate(const QString& entryId, const std::optional<QString>& of)
{
    if (!isAvailable())
        return feedbackNotSignedIn<bool>();
    return okCall(QStringLiteral("admin_feedback_set_duplicate"),
                  Json{{"p_id", entryId.toStdString()}, {"p_of", optionalText(of)}});
}

// Being signed out is no error here: the count is simply 0, so a caller can ask without checking
// the sign-in first.
QFuture<int> SupabaseFeedbackService::newCount(const DateTime& since)
{
    if (!isAvailable())
        return QtFuture::makeReadyFuture(0);
    // The moment is converted to UTC before it becomes text, so 14:00 at an offset of +02:00 is
    // sent as 12:00 and does not depend on the local time zone.
    return countNew(since.toUtc().toIso8601());
}

FutureTask<int> SupabaseFeedbackService::countNew(QString since)
{
    Json reply;
    try {
        const QFuture<Json> pending =
            m_client.rpc(QStringLiteral("feedback_new_count"), Json{{"p_since", since.toStdString()}});
        reply = co_await awaitSettled(pending);
    } catch (const BackendDbException& error) {
        // The same split as in `listEntries`: status 0 is passed on, any other status counts as
        // nothing new.
        if (error.status() == 0)
            throw;
        qDebug().noquote() << QStringLiteral("feedback_new_count unavailable. (%1)").arg(QString::fromUtf8(error.what()));
        co_return 0;
    }
    if (!reply.is_number())
        co_return 0;
    // Read as a double and then cut to a whole number, so a reply of 3 and one of 3.0 both give 3.
    co_return int(jsonread::truncate(reply.get<double>()));
}

QFuture<QString> SupabaseFeedbackService::uploadScreenshot(const QByteArray& png)
{
    if (!isAvailable())
        return feedbackNotSignedIn<QString>();
    // The path has the form `<user id>/<random uuid>.png`. The check above guarantees a user id
    // that is not empty, without which the path would start with a slash.
    const QString path = backendreply::userId(m_client) + QLatin1Char('/') +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".png");
    return upload(path, png);
}

// The path is returned only once the upload has settled without an exception, so a caller that
// receives one can pass it to `submit` as the screenshot path.
FutureTask<QString> SupabaseFeedbackService::upload(QString path, QByteArray png)
{
    StorageUploadOptions options;
    options.contentType = QStringLiteral("image/png");
    options.cacheControl = QStringLiteral("3600");
    options.upsert = false; // a screenshot never replaces another
    co_await awaitSettled(m_client.uploadObject(QString::fromLatin1(kBucket), path, png, options));
    co_return path;
}

// Expects the path relative to the bucket, in the form `uploadScreenshot` returns it.
QFuture<QByteArray> SupabaseFeedbackService::downloadScreenshot(const QString& path)
{
    if (!isAvailable())
        return feedbackNotSignedIn<QByteArray>();
    return m_client.downloadObject(QString::fromLatin1(kBucket), path);
}
