#pragma once

#include "models/feedback_records.h"
#include "services/backend/cloud_exceptions.h"
#include "utils/date_time.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

/// The backend refused a write on the feedback board; `reason` is its code
/// ("not_tester" for a user outside the tester programme, "failed" when the
/// backend named none).
class FeedbackException : public std::exception {
public:
    explicit FeedbackException(QString reason)
        : m_reason(std::move(reason)), m_text(QStringLiteral("FeedbackException(%1)").arg(m_reason).toUtf8())
    {
    }
    const QString& reason() const { return m_reason; }
    bool notTester() const { return m_reason == QLatin1String("not_tester"); }
    const char* what() const noexcept override { return m_text.constData(); }

private:
    QString m_reason;
    QByteArray m_text;
};

/// The backend's tester feedback board: entries, votes, comments, the
/// managers' status and duplicate marks, the count of new entries and the
/// screenshots. Who may read and write is the backend's decision.
///
/// The bodies here are the answers without a backend (nothing to list,
/// refused writes), so that small fakes implement only what they use.
class FeedbackService {
public:
    virtual ~FeedbackService() = default;
    /// A signed-in backend session exists.
    virtual bool isAvailable() const = 0;
    /// Entries the backend counts as new since `since`; 0 without a session
    /// or when the backend query fails.
    virtual QFuture<int> newCount(const DateTime& since) = 0;

    /// Every entry, in the backend's order.
    virtual QFuture<QList<FeedbackEntry>> list() { return ready(QList<FeedbackEntry>()); }
    /// The new entry's id (empty when the backend gave none).
    virtual QFuture<QString> submit(FeedbackKind kind, const QString& title, const QString& body,
                                    const FeedbackContext& context, const QString& screenshotPath,
                                    const QString& appVersion, const QString& platform)
    {
        return refused<QString>();
    }
    /// The entry's new vote count.
    virtual QFuture<int> vote(const QString& entryId, bool vote) { return refused<int>(); }
    virtual QFuture<bool> deleteEntry(const QString& entryId) { return ready(false); }
    virtual QFuture<QList<FeedbackComment>> comments(const QString& entryId) { return ready(QList<FeedbackComment>()); }
    /// The new comment's id (empty when the backend gave none).
    virtual QFuture<QString> addComment(const QString& entryId, const QString& body) { return refused<QString>(); }
    virtual QFuture<bool> deleteComment(const QString& commentId) { return ready(false); }
    virtual QFuture<bool> setStatus(const QString& entryId, FeedbackStatus status,
                                    const std::optional<QString>& adminNote = std::nullopt,
                                    const std::optional<QString>& doneVersion = std::nullopt)
    {
        return refused<bool>();
    }
    /// Marks the entry as a duplicate of `of`; none clears the mark.
    virtual QFuture<bool> setDuplicate(const QString& entryId, const std::optional<QString>& of) { return ready(false); }
    /// Stores a PNG under a new path of the signed-in user; the path.
    virtual QFuture<QString> uploadScreenshot(const QByteArray& png) { return refused<QString>(); }
    virtual QFuture<QByteArray> downloadScreenshot(const QString& path) { return refused<QByteArray>(); }

protected:
    template <class T>
    static QFuture<T> ready(T value)
    {
        return QtFuture::makeReadyFuture(std::move(value));
    }
    template <class T>
    static QFuture<T> refused()
    {
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(CloudUnavailableException()));
    }
};

/// Stand-by used without a backend: never available, always 0, empty
/// lists, and every write refused with the "not set up" message.
class UnavailableFeedbackService final : public FeedbackService {
public:
    bool isAvailable() const override { return false; }
    QFuture<int> newCount(const DateTime&) override { return QtFuture::makeReadyFuture(0); }
};
