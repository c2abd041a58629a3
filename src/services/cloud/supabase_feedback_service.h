#pragma once

#include "services/cloud/feedback_service.h"
#include "utils/future_task.h"
#include "utils/json.h"

class BackendClient;

/// The feedback board over the backend's procedures and the storage bucket
/// "feedback". Every call but `isAvailable` and `newCount` needs a sign-in
/// and fails with CloudUnavailableException without one.
class SupabaseFeedbackService final : public FeedbackService {
public:
    explicit SupabaseFeedbackService(BackendClient& client) : m_client(client) {}

    bool isAvailable() const override;
    QFuture<int> newCount(const DateTime& since) override;
    QFuture<QList<FeedbackEntry>> list() override;
    QFuture<QString> submit(FeedbackKind kind, const QString& title, const QString& body,
                            const FeedbackContext& context, const QString& screenshotPath, const QString& appVersion,
                            const QString& platform) override;
    QFuture<int> vote(const QString& entryId, bool vote) override;
    QFuture<bool> deleteEntry(const QString& entryId) override;
    QFuture<QList<FeedbackComment>> comments(const QString& entryId) override;
    QFuture<QString> addComment(const QString& entryId, const QString& body) override;
    QFuture<bool> deleteComment(const QString& commentId) override;
    QFuture<bool> setStatus(const QString& entryId, FeedbackStatus status, const std::optional<QString>& adminNote,
                            const std::optional<QString>& doneVersion) override;
    QFuture<bool> setDuplicate(const QString& entryId, const std::optional<QString>& of) override;
    QFuture<QString> uploadScreenshot(const QByteArray& png) override;
    QFuture<QByteArray> downloadScreenshot(const QString& path) override;

    static constexpr const char* kBucket = "feedback";

private:
    /// The ok rule: the reply object when its `ok` is true, else FeedbackException.
    FutureTask<Json> write(QString procedure, Json params);
    FutureTask<bool> okCall(QString procedure, Json params);
    FutureTask<QList<FeedbackEntry>> listEntries();
    FutureTask<QList<FeedbackComment>> listComments(QString entryId);
    FutureTask<int> countNew(QString since);
    FutureTask<QString> upload(QString path, QByteArray png);

    BackendClient& m_client;
};
