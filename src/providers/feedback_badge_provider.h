#pragma once

#include "services/cloud/feedback_service.h"
#include "services/settings/layout_prefs.h"
#include "utils/date_time.h"
#include "utils/timer_source.h"

#include <QObject>
#include <QPointer>
#include <memory>

class CloudProvider;

/// The number of tester-feedback entries that are new since the user last
/// opened the feedback board; polled every 600 s, only while `session`'s
/// signed-in account is a tester (none: nobody is).
class FeedbackBadgeProvider : public QObject {
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 600 * 1000;

    FeedbackBadgeProvider(const CloudProvider* session, LayoutPrefs& prefs, FeedbackService& feedbackService,
                          TimerSource& timers = TimerSource::system(), QObject* parent = nullptr);
    ~FeedbackBadgeProvider() override;

    int count() const { return m_count; }

    /// Starts the poll (once) and refreshes at once.
    void start();
    /// Asks the backend for the count; drops the call while one runs. Never fails.
    void refresh();
    /// The stored time of the last visit in local time; 1970-01-01 UTC when none.
    DateTime lastSeen() const;
    /// Stores now (UTC) as the last visit and clears the count.
    void markSeen();
    void dispose();

signals:
    void changed();

private:
    void setCount(int value);

    QPointer<const CloudProvider> m_session;
    LayoutPrefs& m_prefs;
    FeedbackService& m_service;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_poll;
    int m_count = 0;
    bool m_refreshing = false;
};
