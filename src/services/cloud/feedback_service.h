#pragma once

#include "utils/date_time.h"

#include <QFuture>

/// The backend's tester feedback board (the parts the app shell uses).
class FeedbackService {
public:
    virtual ~FeedbackService() = default;
    /// A signed-in backend session exists.
    virtual bool isAvailable() const = 0;
    /// Entries the backend counts as new since `since`; 0 without a session
    /// or when the backend query fails.
    virtual QFuture<int> newCount(const DateTime& since) = 0;
};

/// Stand-by used without a backend: never available, always 0.
class UnavailableFeedbackService final : public FeedbackService {
public:
    bool isAvailable() const override { return false; }
    QFuture<int> newCount(const DateTime&) override { return QtFuture::makeReadyFuture(0); }
};
