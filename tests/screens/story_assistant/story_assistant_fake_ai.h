/*
 * Replaces the AI behind the story assistant with one that a test controls, recording what was
 * asked. Streamed answers stay open until the test pushes fragments and then ends or fails them,
 * while rewrite requests are answered at once from `answer` or `failure`. Those two must therefore
 * be set before the request is made.
 */
#pragma once

#include "screens/story_assistant/story_assistant_ai.h"
#include "utils/user_error.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <memory>
#include <vector>

/// A stream the test feeds by hand; remembers whether it was cancelled.
class ScriptedAssistantStream final : public AssistantTextStream {
public:
    // The flag is shared with the recorded call, so a test can still read it after the stream has
    // been destroyed.
    explicit ScriptedAssistantStream(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel() override { *m_cancelled = true; }
    void push(const QString& text) { emit fragment(text); }
    void end() { emit finished(); }
    void fail(const QString& message) { emit failed(message); }

private:
    std::shared_ptr<bool> m_cancelled;
};

/// Scripted AI requests: streams stay open until the test feeds them;
/// the rewrite requests answer with `answer` or fail with `failure`.
class FakeAssistantAi final : public StoryAssistantAi {
public:
    // The receiver owns the stream, so the record only watches it: the pointer turns null once the
    // stream is deleted, while the prompts and the flag remain.
    struct StreamCall {
        QString system, user;
        QPointer<ScriptedAssistantStream> stream;
        std::shared_ptr<bool> cancelled;
    };
    // Fields that a kind of request does not have stay empty, and playful is set by rhymeText
    // alone. The language is not recorded.
    struct RewriteCall {
        QString kind, instruction, text, context;
        bool playful = false;
    };

    std::unique_ptr<AssistantTextStream> streamText(const QString& system, const QString& user) override
    {
        auto cancelled = std::make_shared<bool>(false);
        auto stream = std::make_unique<ScriptedAssistantStream>(cancelled);
        // The call is recorded before the stream is handed over, while its address can still be
        // taken from the unique_ptr.
        streams.push_back({system, user, stream.get(), cancelled});
        return stream;
    }
    QFuture<QString> reviseText(const QString& instruction, BookLanguage, const QString& text) override
    {
        rewrites.push_back({QStringLiteral("revise"), instruction, text, {}});
        return reply();
    }
    QFuture<QString> rhymeText(BookLanguage, const QString& text, bool playful) override
    {
        rewrites.push_back({QStringLiteral("rhyme"), {}, text, {}, playful});
        return reply();
    }
    QFuture<QString> simplerWord(const QString& context, BookLanguage, const QString& word) override
    {
        rewrites.push_back({QStringLiteral("simplerWord"), {}, word, context});
        return reply();
    }

    // Null when nothing was asked yet, and also when the latest stream has already been deleted.
    ScriptedAssistantStream* last() const { return streams.empty() ? nullptr : streams.back().stream.data(); }

    std::vector<StreamCall> streams;
    std::vector<RewriteCall> rewrites;
    QString answer;
    QString failure;

private:
    // The future is finished before it is returned. A non-empty `failure` wins over `answer` and
    // travels as a UserError; an empty `answer` is still a valid result.
    QFuture<QString> reply()
    {
        QPromise<QString> promise;
        promise.start();
        if (!failure.isEmpty())
            promise.setException(std::make_exception_ptr(UserError(failure)));
        else
            promise.addResult(answer);
        promise.finish();
        return promise.future();
    }
};
