/*
 * Keeps a count of new feedback entries current. The poll and start() both run refresh(), which
 * hands the stored last visit to the service and takes the answer over once its future finishes.
 * Count changes go through setCount(), so changed() fires only when the number really differs.
 */
#include "providers/feedback_badge_provider.h"

#include "providers/cloud_provider.h"

#include <QFutureWatcher>

namespace {

const QString kLastSeen = QStringLiteral("feedback.lastSeen");

} // namespace

FeedbackBadgeProvider::FeedbackBadgeProvider(const CloudProvider* session, LayoutPrefs& prefs,
                                             FeedbackService& feedbackService, TimerSource& timers, QObject* parent)
    : QObject(parent), m_session(session), m_prefs(prefs), m_service(feedbackService), m_timers(timers)
{
}

FeedbackBadgeProvider::~FeedbackBadgeProvider() = default;

void FeedbackBadgeProvider::start()
{
    // After dispose() the pointer is null, so a later start() polls again.
    if (!m_poll || !m_poll->isActive())
        m_poll = m_timers.start(std::chrono::milliseconds(pollIntervalMs), true, [this] { refresh(); });
    refresh();
}

void FeedbackBadgeProvider::dispose()
{
    // Ends only the polling; a query already under way still delivers its count.
    m_poll.reset();
}

void FeedbackBadgeProvider::refresh()
{
    if (m_refreshing)
        return;
    if (!m_session || !m_session->isTester()) {
        setCount(0);
        return;
    }
    if (!m_service.isAvailable()) {
        setCount(0);
        return;
    }
    // Raised before the call and lowered on both ways out, since a flag left up would make every
    // later refresh() return early.
    m_refreshing = true;
    QFuture<int> answer;
    try {
        answer = m_service.newCount(lastSeen());
    } catch (...) {
        m_refreshing = false;
        return;
    }
    // As a child of this object the watcher goes when the provider goes, so the handler never runs
    // on a destroyed one.
    auto* watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcher<int>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_refreshing = false;
        const QFuture<int> future = watcher->future();
        try {
            if (future.isValid() && !future.isCanceled() && future.resultCount() > 0)
                setCount(future.result());
        } catch (...) {
            // A failed query keeps the previous count.
        }
    });
    // Set after connecting, so that the finish of an already completed future is not missed.
    watcher->setFuture(answer);
}

DateTime FeedbackBadgeProvider::lastSeen() const
{
    const auto parsed = DateTime::parseIso8601(m_prefs.string(kLastSeen).trimmed());
    if (!parsed)
        return DateTime::fromMicrosecondsSinceEpoch(0, true);
    return parsed->toLocal();
}

void FeedbackBadgeProvider::markSeen()
{
    const DateTime now = DateTime::fromQDateTime(m_timers.now()).toUtc();
    m_prefs.setString(kLastSeen, now.toIso8601());
    setCount(0);
}

void FeedbackBadgeProvider::setCount(int value)
{
    if (value == m_count)
        return;
    m_count = value;
    emit changed();
}

#include "moc_feedback_badge_provider.cpp"
