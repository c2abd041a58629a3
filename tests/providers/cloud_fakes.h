/*
 * Stands in for the auth, profile and sync services behind a cloud holder, with no network and no
 * real clock. An answer is a QFuture that is either finished before it is returned or held open on
 * a QPromise until the test completes it. Tests set public fields to choose the answers, and read
 * public counters and lists to see what was asked. The sync fake takes its time from the
 * ManualTimerSource that the tests advance, so the run times it notes are exact.
 */
#pragma once

#include "services/cloud/auth_service.h"
#include "services/cloud/profile_service.h"
#include "services/sync/backend_client.h"
#include "services/sync/sync_service.h"
#include "support/manual_timers.h"

#include <QList>
#include <QPromise>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

/// An auth service the test drives: its answers are ready or held promises,
/// and `announce` plays a sign-in change as the backend client would.
class FakeCloudAuth final : public AuthService {
public:
    std::optional<AuthUser> current;
    /// Empty: a sign-in answers at once with a user of that address.
    std::function<QFuture<AuthUser>(const QString& email, const QString& password)> onSignIn;
    // Empty: the deletion succeeds at once. That default announces no sign-out, so the caller has
    // to clear its own state.
    std::function<QFuture<void>()> onDelete;
    int signOuts = 0;

    // Neither stores nor announces the user, so a test can choose whether the event comes before
    // the answer, after it or not at all. signUp and resetPassword pass through here, so onSignIn
    // decides their answers too.
    QFuture<AuthUser> signIn(const QString& email, const QString& password) override
    {
        if (onSignIn)
            return onSignIn(email, password);
        return QtFuture::makeReadyFuture(AuthUser{QStringLiteral("u1"), email});
    }
    QFuture<AuthUser> signUp(const QString& email, const QString& password) override { return signIn(email, password); }
    QFuture<void> signOut() override
    {
        ++signOuts;
        // The event goes out before the future is returned, so a directly connected slot has seen
        // the user go by the time the caller gets its answer.
        announce(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> requestPasswordReset(const QString&) override { return QtFuture::makeReadyFuture(); }
    QFuture<AuthUser> resetPassword(const QString& email, const QString&, const QString& password) override
    {
        return signIn(email, password);
    }
    std::optional<AuthUser> currentUser() const override { return current; }
    QFuture<void> deleteAccount() override { return onDelete ? onDelete() : QtFuture::makeReadyFuture(); }

    void announce(std::optional<AuthUser> user)
    {
        // Stored before the signal, so a slot that asks currentUser() gets the same user as the
        // signal carries.
        current = user;
        emit authState(user);
    }
};

/// Profile loads that answer at once, or wait until the test settles them.
class FakeCloudProfiles final : public ProfileService {
public:
    bool hold = false;
    std::optional<UserProfile> answer = UserProfile{};
    // One entry per load made while `hold` is set, in call order. Settled entries stay in the
    // list, so the indices do not shift.
    QList<std::shared_ptr<QPromise<std::optional<UserProfile>>>> held;
    int loads = 0;

    QFuture<std::optional<UserProfile>> loadProfile() override
    {
        ++loads;
        if (!hold)
            return QtFuture::makeReadyFuture(answer);
        auto promise = std::make_shared<QPromise<std::optional<UserProfile>>>();
        promise->start();
        held.append(promise);
        return promise->future();
    }
    // Settles one held load. The indices may be taken in any order, which is how a late answer is
    // played; the index must be below held.size().
    void settle(int index, std::optional<UserProfile> profile)
    {
        held[index]->addResult(profile);
        held[index]->finish();
    }
};

/// A sync engine that plays a script of outcomes, one per run, and notes
/// when (on the manual clock) each run was asked for.
class FakeCloudSync final : public SyncService {
public:
    enum class Outcome { ok, socketError, locked, notSetUp, held };

    // Only a reference to the timers is kept, so they must outlive the fake.
    explicit FakeCloudSync(ManualTimerSource& timers) : m_timers(timers), m_start(timers.now()) {}

    bool available = true;
    std::deque<Outcome> script;
    /// Milliseconds since the fake was made, one per syncAll call.
    QList<qint64> calls;
    std::shared_ptr<QPromise<SyncResult>> pending;
    QList<QStringList> removals;

    bool isAvailable() const override { return available; }
    QFuture<SyncResult> syncAll(Progress onProgress) override
    {
        calls.append(m_start.msecsTo(m_timers.now()));
        // A used-up script means success: with {socketError}, the first run fails and the second
        // one succeeds.
        const Outcome outcome = script.empty() ? Outcome::ok : script.front();
        if (!script.empty())
            script.pop_front();
        switch (outcome) {
        case Outcome::ok:
            // Progress is reported inside the call, before the caller holds a future.
            if (onProgress)
                onProgress(0.5, QStringLiteral("Bücher"));
            return QtFuture::makeReadyFuture(SyncResult{3, 2, 1});
        case Outcome::socketError:
            return failed(BackendDbException(QString(), QStringLiteral("Connection refused"), 0));
        case Outcome::locked:
            return failed(SyncLockedException());
        case Outcome::notSetUp:
            return failed(CloudUnavailableException());
        case Outcome::held:
            pending = std::make_shared<QPromise<SyncResult>>();
            pending->start();
            return pending->future();
        }
        return {};
    }
    QFuture<void> removeStorageObjects(const QStringList& names, const QString&) override
    {
        removals.append(names);
        return QtFuture::makeReadyFuture();
    }
    // Needs an earlier run with Outcome::held, as `pending` is null until then. Its counts 1, 1, 0
    // differ from the 3, 2, 1 of an ok run.
    void finishPending()
    {
        pending->addResult(SyncResult{1, 1, 0});
        pending->finish();
    }

private:
    // Takes the concrete exception type, so that make_exception_ptr copies the whole object and a
    // handler for that type still matches.
    template <class E>
    static QFuture<SyncResult> failed(E error)
    {
        return QtFuture::makeExceptionalFuture<SyncResult>(std::make_exception_ptr(error));
    }

    ManualTimerSource& m_timers;
    QDateTime m_start;
};
