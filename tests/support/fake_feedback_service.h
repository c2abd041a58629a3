/*
 * Plays the feedback backend in memory, so screens can be tested without a server. Most methods
 * follow the same path: append a line to the log, run the hook if the test has set one, otherwise
 * return a finished future made from the public fields. Logging comes first, so a call whose hook
 * throws or never finishes still counts. Only comments are really added and removed; other writes
 * leave the stored entries alone, and a test that expects a changed list must edit the field
 * itself.
 */
#pragma once

#include "services/cloud/feedback_service.h"

#include <QFuture>
#include <QStringList>
#include <functional>
#include <memory>

/// A scriptable feedback backend for screen tests: every call is logged as
/// "method:arg,arg" in `calls`; the answers come from the public fields, or
/// from a hook when one is set (a hook may throw or return a pending future).
class FakeFeedbackService : public FeedbackService {
public:
    // For hooks that should deliver the error through the future; a throw inside a hook leaves the
    // service call directly instead.
    template <class T>
    static QFuture<T> failWith(std::exception_ptr error)
    {
        return QtFuture::makeExceptionalFuture<T>(std::move(error));
    }
    // T is named by the caller and E is deduced, as in fail<int>(SomeError(...)). The exception is
    // stored with its static type, so pass the concrete type and not a reference to a base class.
    template <class T, class E>
    static QFuture<T> fail(E error)
    {
        return failWith<T>(std::make_exception_ptr(std::move(error)));
    }

    // Neither this nor newCount() writes to the log, so background checks don't disturb counts.
    bool isAvailable() const override { return true; }
    QFuture<int> newCount(const DateTime&) override { return QtFuture::makeReadyFuture(0); }

    QFuture<QList<FeedbackEntry>> list() override
    {
        calls << QStringLiteral("list");
        if (onList)
            return onList();
        return QtFuture::makeReadyFuture(entries);
    }
    QFuture<QString> submit(FeedbackKind kind, const QString& title, const QString& body, const FeedbackContext& context,
                            const QString& screenshotPath, const QString& appVersion, const QString& platform) override
    {
        calls << QStringLiteral("submit:%1,%2,%3,%4,%5").arg(enumName(kind), title, screenshotPath, appVersion, platform);
        // Body and context are kept in fields of their own, as the log line leaves them out; each
        // submit overwrites the previous ones.
        submittedBody = body;
        submittedContext = context;
        if (onSubmit)
            return onSubmit();
        return QtFuture::makeReadyFuture(QStringLiteral("new-id"));
    }
    // The default answer is voteCount as it stands; the vote itself doesn't change it.
    QFuture<int> vote(const QString& entryId, bool value) override
    {
        calls << QStringLiteral("vote:%1,%2").arg(entryId, value ? QStringLiteral("true") : QStringLiteral("false"));
        if (onVote)
            return onVote(entryId, value);
        return QtFuture::makeReadyFuture(voteCount);
    }
    QFuture<bool> deleteEntry(const QString& entryId) override
    {
        calls << QStringLiteral("delete:") + entryId;
        return QtFuture::makeReadyFuture(writeAnswer);
    }
    QFuture<QList<FeedbackComment>> comments(const QString& entryId) override
    {
        calls << QStringLiteral("comments:") + entryId;
        if (onComments)
            return onComments(entryId);
        return QtFuture::makeReadyFuture(commentList);
    }
    QFuture<QString> addComment(const QString& entryId, const QString& body) override
    {
        calls << QStringLiteral("addComment:%1,%2").arg(entryId, body);
        if (onAddComment)
            return onAddComment();
        // The id comes from the current length: the first comment in an empty list becomes "c1",
        // one added to two others "c3". With a hook set, nothing is added.
        commentList.append(FeedbackComment{QStringLiteral("c%1").arg(commentList.size() + 1), body, {}, true});
        return QtFuture::makeReadyFuture(commentList.last().id);
    }
    QFuture<bool> deleteComment(const QString& commentId) override
    {
        calls << QStringLiteral("deleteComment:") + commentId;
        // A refused delete keeps the comment. An unknown id removes nothing, yet the answer is
        // still writeAnswer.
        if (writeAnswer)
            commentList.removeIf([&](const FeedbackComment& c) { return c.id == commentId; });
        return QtFuture::makeReadyFuture(writeAnswer);
    }
    QFuture<bool> setStatus(const QString& entryId, FeedbackStatus status, const std::optional<QString>& adminNote,
                            const std::optional<QString>& doneVersion) override
    {
        calls << QStringLiteral("setStatus:%1,%2,%3,%4")
                     .arg(entryId, enumName(status), adminNote.value_or(QStringLiteral("<none>")),
                          doneVersion.value_or(QStringLiteral("<none>")));
        return QtFuture::makeReadyFuture(writeAnswer);
    }
    QFuture<bool> setDuplicate(const QString& entryId, const std::optional<QString>& of) override
    {
        calls << QStringLiteral("setDuplicate:%1,%2").arg(entryId, of.value_or(QStringLiteral("<none>")));
        return QtFuture::makeReadyFuture(writeAnswer);
    }
    QFuture<QString> uploadScreenshot(const QByteArray& png) override
    {
        calls << QStringLiteral("upload");
        // The log line says only "upload"; the bytes are checked here.
        uploaded = png;
        if (onUpload)
            return onUpload();
        return QtFuture::makeReadyFuture(QStringLiteral("uid/shot.png"));
    }
    QFuture<QByteArray> downloadScreenshot(const QString& path) override
    {
        calls << QStringLiteral("download:") + path;
        if (onDownload)
            return onDownload(path);
        return QtFuture::makeReadyFuture(screenshotBytes);
    }

    // Matches by prefix, so include the colon where names overlap: "delete" also counts
    // "deleteComment:c1", "delete:" does not.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& c : calls)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }

    QStringList calls;
    QList<FeedbackEntry> entries;
    QList<FeedbackComment> commentList;
    int voteCount = 0;
    // Shared answer of deleteEntry, deleteComment, setStatus and setDuplicate; false plays a
    // refused write.
    bool writeAnswer = true;
    QByteArray screenshotBytes;
    QByteArray uploaded;
    QString submittedBody;
    FeedbackContext submittedContext;

    // An empty hook means the fields answer. Hooks without parameters can read the arguments from
    // the last log line.
    std::function<QFuture<QList<FeedbackEntry>>()> onList;
    std::function<QFuture<QString>()> onSubmit;
    std::function<QFuture<int>(const QString&, bool)> onVote;
    std::function<QFuture<QList<FeedbackComment>>(const QString&)> onComments;
    std::function<QFuture<QString>()> onAddComment;
    std::function<QFuture<QString>()> onUpload;
    std::function<QFuture<QByteArray>(const QString&)> onDownload;
};
