#pragma once

#include "services/openai/image_generator.h"
#include "services/openai/openai_exception.h"

#include <QBuffer>
#include <QColor>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

/// A scriptable image service for tests. Every call is recorded; its outcome
/// comes from the script (first queued outcome first), else the default
/// picture. Answers arrive asynchronously, on a later turn of the event loop;
/// a held outcome stays pending until the test releases it, which lets a test
/// see how many requests run at once.
class FakeImageGenerator : public ImageGenerator {
public:
    struct Call {
        QString kind; ///< "generate" or "edit"
        QString prompt;
        QStringList files;
        QString size;
        QString quality;
        bool lossy = false;
        std::optional<QByteArray> mask;
    };

    struct Outcome {
        std::optional<QByteArray> bytes; ///< none: the default picture
        bool timeout = false;
        std::optional<QString> error; ///< an OpenAiException with this text
        bool hold = false;            ///< pending until release()

        static Outcome image(QByteArray b) { return Outcome{std::move(b)}; }
        static Outcome timedOut() { Outcome o; o.timeout = true; return o; }
        static Outcome failed(QString text) { Outcome o; o.error = std::move(text); return o; }
        static Outcome held(std::optional<QByteArray> b = std::nullopt) { Outcome o; o.bytes = std::move(b); o.hold = true; return o; }
    };

    /// A plain PNG of the given pixel size.
    static QByteArray png(int width = 8, int height = 8, QColor colour = Qt::red)
    {
        return plainImage(width, height, colour, "PNG");
    }
    /// A plain JPEG of the given pixel size.
    static QByteArray jpeg(int width = 8, int height = 8, QColor colour = Qt::blue)
    {
        return plainImage(width, height, colour, "JPG");
    }
    static QByteArray plainImage(int width, int height, QColor colour, const char* format)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    void script(Outcome outcome) { m_script.push_back(std::move(outcome)); }
    /// Every call without a scripted outcome is held.
    void setHoldAll(bool hold) { m_holdAll = hold; }
    void setDefaultBytes(QByteArray bytes) { m_default = std::move(bytes); }

    QFuture<QByteArray> generate(const QString& prompt, const QString& quality, const QString& size,
                                 bool lossyOutput = false, const AbortSignal& = {}) override
    {
        return start(Call{QStringLiteral("generate"), prompt, {}, size, quality, lossyOutput, std::nullopt});
    }
    QFuture<QByteArray> edit(const QStringList& images, const QString& prompt, const QString& quality,
                             const QString& size, const std::optional<QByteArray>& mask = std::nullopt,
                             bool lossyOutput = false, const AbortSignal& = {}) override
    {
        return start(Call{QStringLiteral("edit"), prompt, images, size, quality, lossyOutput, mask});
    }

    void setForceDirect(bool value) override { m_forceDirect = value; }
    bool forceDirect() const override { return m_forceDirect; }

    const std::vector<Call>& calls() const { return m_calls; }
    int running() const { return m_running; }
    int peakRunning() const { return m_peak; }
    int heldCount() const { return int(m_held.size()); }

    /// Finishes the oldest held request (false when none is held).
    bool releaseOne()
    {
        if (m_held.empty())
            return false;
        Pending pending = std::move(m_held.front());
        m_held.pop_front();
        finish(pending);
        return true;
    }
    void releaseAll()
    {
        while (releaseOne()) {
        }
    }

private:
    struct Pending {
        std::shared_ptr<QPromise<QByteArray>> promise;
        Outcome outcome;
    };

    QFuture<QByteArray> start(Call call)
    {
        m_calls.push_back(std::move(call));
        Outcome outcome;
        if (!m_script.empty()) {
            outcome = std::move(m_script.front());
            m_script.pop_front();
        } else {
            outcome.hold = m_holdAll;
        }
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        QFuture<QByteArray> future = promise->future();
        ++m_running;
        m_peak = std::max(m_peak, m_running);
        Pending pending{promise, std::move(outcome)};
        if (pending.outcome.hold)
            m_held.push_back(std::move(pending));
        else
            QTimer::singleShot(0, &m_context, [this, pending] { finish(pending); });
        return future;
    }

    void finish(const Pending& pending)
    {
        --m_running;
        const Outcome& o = pending.outcome;
        if (o.timeout)
            pending.promise->setException(std::make_exception_ptr(OpenAiException::timeout()));
        else if (o.error)
            pending.promise->setException(std::make_exception_ptr(OpenAiException(400, *o.error)));
        else
            pending.promise->addResult(o.bytes.value_or(m_default.isEmpty() ? png() : m_default));
        pending.promise->finish();
    }

    QObject m_context;
    std::vector<Call> m_calls;
    std::deque<Outcome> m_script;
    std::deque<Pending> m_held;
    QByteArray m_default;
    bool m_holdAll = false;
    bool m_forceDirect = false;
    int m_running = 0;
    int m_peak = 0;
};
