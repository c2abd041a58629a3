#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TimerSource;

/// How serious a log entry is, in rising order.
enum class PodLogLevel { info, warn, error };

/// One timed entry of an order run.
struct PodLogEntry {
    /// Local time at which the entry was made.
    QDateTime time;
    PodLogLevel level = PodLogLevel::info;
    /// The step it belongs to; may be empty.
    QString step;
    QString message;
    /// Recommendation for the author; none or empty means none.
    std::optional<QString> advice;
};

/// The record of one print order run (checks, files, upload, validation,
/// payment, order) as timed entries with German recommendations, shown in a
/// dialog and copied as plain text for support. Nothing is stored. Messages
/// and advice are cleaned of signed links, tokens and keys when they are
/// added, since the text leaves the machine.
class PodOrderLog {
public:
    PodOrderLog(QString title, QString serviceLabel);
    /// As above, with the clock of `timers` (tests drive it).
    PodOrderLog(QString title, QString serviceLabel, const TimerSource& timers);

    /// The book's title.
    QString title;
    /// The print service's label ("epubli" for the epubli export).
    QString serviceLabel;
    /// The current step; the caller sets it before each step.
    QString step;

    QDateTime startedAt() const { return m_startedAt; }
    std::optional<QDateTime> finishedAt() const { return m_finishedAt; }
    const QList<PodLogEntry>& entries() const { return m_entries; }

    /// An info entry for `step`, or the current step when none is given.
    void info(const QString& message, std::optional<QString> step = std::nullopt);
    /// A warning with an optional recommendation; step as for info().
    void warn(const QString& message, std::optional<QString> advice = std::nullopt,
              std::optional<QString> step = std::nullopt);
    /// An error for the current step, advised by podAdviceFor(message).
    void error(const QString& message);
    /// Marks the run as ended now and returns that time; entries may follow.
    QDateTime finish();

    int errorCount() const;
    int warnCount() const;
    bool hasErrors() const { return errorCount() > 0; }

    /// The plain-text form sent to support, lines separated by line feeds.
    QString text() const;

private:
    void add(PodLogLevel level, const QString& step, const QString& message, std::optional<QString> advice);
    QDateTime localNow() const;

    const TimerSource& m_timers;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_finishedAt;
    QList<PodLogEntry> m_entries;
};

/// A German recommendation for any error message of the order chain (or for
/// the fixed words "validating", "resolution", "maximum allowed size");
/// never empty.
QString podAdviceFor(const QString& message);

/// `text` with the query of every web link, bearer tokens, JWTs, API keys
/// and secret-named values replaced, so that a log can go to support.
QString podLogRedacted(const QString& text);
