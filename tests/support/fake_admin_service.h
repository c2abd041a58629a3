/*
 * Stands in for the admin backend in tests: a call is written to a log and then answered from a
 * script that belongs to that one method. The overrides do no work of their own; they pack their
 * parameters into a map and hand it, with their answer object, to log(), which records first and
 * asks next() for the future second. A test therefore scripts the answer objects before it
 * triggers the screen, and reads the log afterwards. Held calls are ended by the test itself,
 * oldest first, through the same answer object.
 */
#pragma once

#include "services/cloud/admin_service.h"
#include "utils/user_error.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

/// The scripted answers of one method of FakeAdminService. Each call takes the
/// first queued outcome, else the default value. An outcome is a value, an
/// exception (the future fails with it) or "held": the future stays pending
/// until the test releases it (or forever, for a busy state that never ends).
/// Ready answers are ready futures; continuations run when the screen attaches
/// them.
template <class T>
class FakeAdminAnswers {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // An empty tag that gives "stay pending" its own alternative in the variant, apart from any
    // value or error.
    struct Hold {};
    using Outcome = std::variant<Value, std::exception_ptr, Hold>;

    /// The answer of every call without a queued outcome.
    void setDefault(Value value) { m_default = std::move(value); }
    /// Every call without a queued outcome fails with this text (none: back to the default value).
    void setDefaultFailure(std::optional<QString> message)
    {
        // The exception object is built once and shared by all calls that fail this way. A null
        // pointer means no default failure, and next() tests for exactly that.
        m_defaultError = message ? std::make_exception_ptr(UserError(*message))
                                 : std::exception_ptr();
    }

    // Outcomes are used up in the order they were pushed. After push(a) and pushHold(), the first
    // call is answered with a, the second stays pending and the third falls back to the default.
    void push(Value value) { m_queue.emplace_back(std::move(value)); }
    void pushError(std::exception_ptr error) { m_queue.emplace_back(std::move(error)); }
    /// A std::runtime_error with this text.
    void pushFailure(const QString& message)
    {
        pushError(std::make_exception_ptr(UserError(message)));
    }
    /// The next call stays pending until releaseHeld()/failHeld().
    void pushHold() { m_queue.emplace_back(Hold{}); }
    /// Every call without a queued outcome stays pending.
    void setHoldAll(bool hold) { m_holdAll = hold; }

    // Counts calls already made and still pending, not Hold outcomes waiting in the queue. Turning
    // setHoldAll off again does not lower it; such calls still need releaseHeld() or failHeld().
    int heldCount() const { return int(m_held.size()); }
    /// Finishes the oldest pending call with a value; false when none is pending.
    bool releaseHeld(Value value = Value())
    {
        // Nothing pending is reported rather than treated as an error, so a test can assert on the
        // result or loop until it is false. Note that the default argument is Value(), not the
        // value given to setDefault(): releaseHeld() on a bool method answers false even where the
        // default answer is true.
        if (m_held.empty())
            return false;
        // The promise leaves the queue before it is finished, because finishing can run
        // continuations at once, and these may call the same method again and add a new held
        // promise.
        auto promise = std::move(m_held.front());
        m_held.pop_front();
        // A void promise has no result to add, so the monostate argument is dropped and only
        // finish() is called.
        if constexpr (!std::is_void_v<T>)
            promise->addResult(std::move(value));
        // The result has to be added before this; a finished promise accepts no more results.
        promise->finish();
        return true;
    }
    /// Fails the oldest pending call with this text; false when none is pending.
    bool failHeld(const QString& message)
    {
        if (m_held.empty())
            return false;
        // Taken out of the queue first for the same reason as in releaseHeld().
        auto promise = std::move(m_held.front());
        m_held.pop_front();
        // The exception alone does not end the future; the finish() that follows does.
        promise->setException(std::make_exception_ptr(UserError(message)));
        promise->finish();
        return true;
    }

    // Picks the outcome of one call. The order of precedence is queued outcome, hold-all, default
    // failure, default value. So with both setHoldAll(true) and a default failure, calls stay
    // pending, while a pushed value still answers its call at once.
    QFuture<T> next()
    {
        if (m_queue.empty()) {
            if (m_holdAll)
                return held();
            if (m_defaultError)
                return QtFuture::makeExceptionalFuture<T>(m_defaultError);
            // Passes a copy, so the default stays intact for later calls.
            return ready(m_default);
        }
        // Moved out and popped before use, so each queued outcome serves exactly one call.
        Outcome outcome = std::move(m_queue.front());
        m_queue.pop_front();
        if (auto* value = std::get_if<Value>(&outcome))
            return ready(std::move(*value));
        if (auto* error = std::get_if<std::exception_ptr>(&outcome))
            return QtFuture::makeExceptionalFuture<T>(*error);
        // Neither a value nor an error, so the outcome can only be Hold.
        return held();
    }

private:
    // Wraps a value in a finished future. The void case needs its own branch because monostate is
    // only a placeholder in the variant and must not become the future's result type.
    static QFuture<T> ready(Value value)
    {
        if constexpr (std::is_void_v<T>) {
            (void)value;
            return QtFuture::makeReadyFuture();
        } else {
            return QtFuture::makeReadyFuture(std::move(value));
        }
    }
    QFuture<T> held()
    {
        // The promise is kept alive here so the future neither finishes nor
        // gets cancelled while the test runs.
        auto promise = std::make_shared<QPromise<T>>();
        // Marks the future as running, so that watchers see a call in progress.
        promise->start();
        QFuture<T> future = promise->future();
        // Appending here and taking from the front is what makes the release order oldest first.
        // When this object is destroyed, promises still in the queue go with it, and QPromise then
        // cancels their futures; a test that needs a pending state must keep the fake alive.
        m_held.push_back(std::move(promise));
        return future;
    }

    // Value-initialised, so without setDefault() a bool method answers false, a list method an
    // empty list and an optional one no value.
    Value m_default{};
    std::exception_ptr m_defaultError;
    bool m_holdAll = false;
    std::deque<Outcome> m_queue;
    std::deque<std::shared_ptr<QPromise<T>>> m_held;
};

/// A scriptable AdminService for tests. Every method answers from its own
/// FakeAdminAnswers (public member named like the method) and appends a Call
/// (method name and parameters) to `calls`. Defaults are empty answers and
/// true for every ok flag; `createUser` succeeds (none), `testPaypal` completes.
/// Keys passed to the key calls are recorded as given: tests check what was sent.
class FakeAdminService final : public AdminService {
public:
    // One recorded call. The parameter keys are the strings chosen in the overrides below, and
    // tests look values up by them, so renaming a key means changing those tests as well.
    struct Call {
        QString method;
        QVariantMap params;
    };

    FakeAdminService()
    {
        // bool answers would otherwise start as false, which would make every write look refused.
        updateUser_.setDefault(true);
        setUsageThresholds_.setDefault(true);
        setAiPricing_.setDefault(true);
        resolveAudit_.setDefault(true);
        setPodServiceActive_.setDefault(true);
        setLuluConfig_.setDefault(true);
        setExprestaConfig_.setDefault(true);
        setPeechoConfig_.setDefault(true);
        setPaypalConfig_.setDefault(true);
        addOpenAiKey_.setDefault(true);
        activateOpenAiKey_.setDefault(true);
        deleteOpenAiKey_.setDefault(true);
        // The status answers start as an empty object instead of a default-constructed Json, so
        // code that looks up fields has an object to look in.
        luluStatus_.setDefault(Json::object());
        exprestaStatus_.setDefault(Json::object());
        peechoStatus_.setDefault(Json::object());
        paypalStatus_.setDefault(Json::object());
        sentMailDetail_.setDefault(Json::object());
    }

    // Public so that tests can script them directly. The trailing underscore keeps each name apart
    // from the method it answers for.
    FakeAdminAnswers<AdminStats> stats_;
    FakeAdminAnswers<QList<UsageSeriesPoint>> usageSeries_;
    FakeAdminAnswers<QList<AdminUserInfo>> listUsers_;
    FakeAdminAnswers<std::optional<QString>> createUser_;
    FakeAdminAnswers<bool> updateUser_;
    FakeAdminAnswers<QList<ImageUsageDay>> listImageUsage_;
    FakeAdminAnswers<QList<ImageUsageDay>> listExportUsage_;
    FakeAdminAnswers<AiUsageReport> aiUsageReport_;
    FakeAdminAnswers<bool> setUsageThresholds_;
    FakeAdminAnswers<AiPricing> getAiPricing_;
    FakeAdminAnswers<bool> setAiPricing_;
    FakeAdminAnswers<AdminMonitoring> monitoring_;
    FakeAdminAnswers<QList<AuditEntry>> openIssues_;
    FakeAdminAnswers<bool> resolveAudit_;
    FakeAdminAnswers<QMap<QString, bool>> podActiveServices_;
    FakeAdminAnswers<bool> setPodServiceActive_;
    FakeAdminAnswers<Json> luluStatus_;
    FakeAdminAnswers<Json> exprestaStatus_;
    FakeAdminAnswers<Json> peechoStatus_;
    FakeAdminAnswers<Json> paypalStatus_;
    FakeAdminAnswers<bool> setLuluConfig_;
    FakeAdminAnswers<bool> setExprestaConfig_;
    FakeAdminAnswers<bool> setPeechoConfig_;
    FakeAdminAnswers<bool> setPaypalConfig_;
    FakeAdminAnswers<void> testPaypal_;
    FakeAdminAnswers<QList<Json>> listPodOrders_;
    FakeAdminAnswers<QList<OpenAiKeyInfo>> listOpenAiKeys_;
    FakeAdminAnswers<bool> addOpenAiKey_;
    FakeAdminAnswers<bool> activateOpenAiKey_;
    FakeAdminAnswers<bool> deleteOpenAiKey_;
    FakeAdminAnswers<SentMailList> listSentMails_;
    FakeAdminAnswers<Json> sentMailDetail_;

    // One log shared by all methods, which is what lets a test check the order of calls across
    // different methods.
    QList<Call> calls;

    /// The calls of one method, oldest first.
    QList<Call> callsOf(const QString& method) const
    {
        // Compares the whole name, so "setPaypalConfig" does not also pick up "testPaypal" or
        // "paypalStatus".
        QList<Call> result;
        for (const Call& call : calls)
            if (call.method == method)
                result.append(call);
        return result;
    }
    int count(const QString& method) const { return int(callsOf(method).size()); }
    /// The method names in call order.
    QStringList methods() const
    {
        QStringList result;
        for (const Call& call : calls)
            result.append(call.method);
        return result;
    }
    // Empties only the log; queued outcomes, defaults and held calls stay as they are. Useful for
    // ignoring the calls a screen makes while loading.
    void clearCalls() { calls.clear(); }

    QFuture<AdminStats> stats() override { return log("stats", {}, stats_); }
    QFuture<QList<UsageSeriesPoint>> usageSeries(int days) override
    {
        return log("usageSeries", {{"days", days}}, usageSeries_);
    }
    // A missing role is logged as an invalid QVariant under the key "role", so a test can tell "no
    // filter" from a filter with an empty string.
    QFuture<QList<AdminUserInfo>> listUsers(const QString& search, std::optional<QString> roleWireName,
                                            const QString& sort, int limit, int offset) override
    {
        return log("listUsers",
                   {{"search", search},
                    {"role", roleWireName ? QVariant(*roleWireName) : QVariant()},
                    {"sort", sort},
                    {"limit", limit},
                    {"offset", offset}},
                   listUsers_);
    }
    // Answers with an optional string; unless scripted otherwise it holds no value.
    QFuture<std::optional<QString>> createUser(const QString& email, const QString& password,
                                               const QString& roleWireName) override
    {
        return log("createUser", {{"email", email}, {"password", password}, {"role", roleWireName}}, createUser_);
    }
    QFuture<bool> updateUser(const QString& userId, const QString& roleWireName, bool blocked, bool tester) override
    {
        return log("updateUser", {{"userId", userId}, {"role", roleWireName}, {"blocked", blocked}, {"tester", tester}},
                   updateUser_);
    }
    QFuture<QList<ImageUsageDay>> listImageUsage(const QString& userId) override
    {
        return log("listImageUsage", {{"userId", userId}}, listImageUsage_);
    }
    QFuture<QList<ImageUsageDay>> listExportUsage(const QString& userId) override
    {
        return log("listExportUsage", {{"userId", userId}}, listExportUsage_);
    }
    QFuture<AiUsageReport> aiUsageReport(int days) override
    {
        return log("aiUsageReport", {{"days", days}}, aiUsageReport_);
    }
    // Both limits are logged as 64-bit values, so tests should read them with toLongLong() to keep
    // the full range.
    QFuture<bool> setUsageThresholds(qint64 imagesPerDay, qint64 tokensPerDay) override
    {
        return log("setUsageThresholds", {{"imagesPerDay", imagesPerDay}, {"tokensPerDay", tokensPerDay}},
                   setUsageThresholds_);
    }
    QFuture<AiPricing> getAiPricing() override { return log("getAiPricing", {}, getAiPricing_); }
    QFuture<bool> setAiPricing(double marginFactor, const QString& currency, double usdRate, bool rateAuto) override
    {
        return log("setAiPricing",
                   {{"marginFactor", marginFactor}, {"currency", currency}, {"usdRate", usdRate}, {"rateAuto", rateAuto}},
                   setAiPricing_);
    }
    QFuture<AdminMonitoring> monitoring() override { return log("monitoring", {}, monitoring_); }
    QFuture<QList<AuditEntry>> openIssues() override { return log("openIssues", {}, openIssues_); }
    QFuture<bool> resolveAudit(const QString& issueId) override
    {
        return log("resolveAudit", {{"issueId", issueId}}, resolveAudit_);
    }
    QFuture<QMap<QString, bool>> podActiveServices() override
    {
        return log("podActiveServices", {}, podActiveServices_);
    }
    QFuture<bool> setPodServiceActive(const QString& service, bool active) override
    {
        return log("setPodServiceActive", {{"service", service}, {"active", active}}, setPodServiceActive_);
    }
    QFuture<Json> luluStatus() override { return log("luluStatus", {}, luluStatus_); }
    QFuture<Json> exprestaStatus() override { return log("exprestaStatus", {}, exprestaStatus_); }
    QFuture<Json> peechoStatus() override { return log("peechoStatus", {}, peechoStatus_); }
    QFuture<Json> paypalStatus() override { return log("paypalStatus", {}, paypalStatus_); }
    // The four optional parameters go through opt(): one that was not passed is logged as an
    // invalid QVariant, while an empty string that was passed stays a valid, empty value. All six
    // keys are present in either case.
    QFuture<bool> setLuluConfig(bool requirePayment, bool sandbox, std::optional<QString> clientKey,
                                std::optional<QString> clientSecret, std::optional<double> marginPercent,
                                std::optional<double> marginFixed) override
    {
        return log("setLuluConfig",
                   {{"requirePayment", requirePayment},
                    {"sandbox", sandbox},
                    {"clientKey", opt(clientKey)},
                    {"clientSecret", opt(clientSecret)},
                    {"marginPercent", opt(marginPercent)},
                    {"marginFixed", opt(marginFixed)}},
                   setLuluConfig_);
    }
    QFuture<bool> setExprestaConfig(const QString& email, const QString& password, bool sandbox) override
    {
        return log("setExprestaConfig", {{"email", email}, {"password", password}, {"sandbox", sandbox}},
                   setExprestaConfig_);
    }
    QFuture<bool> setPeechoConfig(const QString& apiKey, const QString& secret, bool sandbox) override
    {
        return log("setPeechoConfig", {{"apiKey", apiKey}, {"secret", secret}, {"sandbox", sandbox}},
                   setPeechoConfig_);
    }
    QFuture<bool> setPaypalConfig(bool sandbox, const QString& sandboxClientId, const QString& sandboxSecret,
                                  const QString& liveClientId, const QString& liveSecret) override
    {
        return log("setPaypalConfig",
                   {{"sandbox", sandbox},
                    {"sandboxClientId", sandboxClientId},
                    {"sandboxSecret", sandboxSecret},
                    {"liveClientId", liveClientId},
                    {"liveSecret", liveSecret}},
                   setPaypalConfig_);
    }
    // The one method without a result: its future only finishes or fails.
    QFuture<void> testPaypal() override { return log("testPaypal", {}, testPaypal_); }
    QFuture<QList<Json>> listPodOrders() override { return log("listPodOrders", {}, listPodOrders_); }
    QFuture<QList<OpenAiKeyInfo>> listOpenAiKeys() override { return log("listOpenAiKeys", {}, listOpenAiKeys_); }
    QFuture<bool> addOpenAiKey(const QString& label, const QString& key, bool activate) override
    {
        return log("addOpenAiKey", {{"label", label}, {"key", key}, {"activate", activate}}, addOpenAiKey_);
    }
    QFuture<bool> activateOpenAiKey(const QString& keyId) override
    {
        return log("activateOpenAiKey", {{"keyId", keyId}}, activateOpenAiKey_);
    }
    QFuture<bool> deleteOpenAiKey(const QString& keyId) override
    {
        return log("deleteOpenAiKey", {{"keyId", keyId}}, deleteOpenAiKey_);
    }
    QFuture<SentMailList> listSentMails() override { return log("listSentMails", {}, listSentMails_); }
    QFuture<Json> sentMailDetail(const QString& mailId) override
    {
        return log("sentMailDetail", {{"mailId", mailId}}, sentMailDetail_);
    }

private:
    // The common path of the overrides. T is deduced from the answer object, so handing over one
    // whose type doesn't fit the method's return type fails to compile.
    template <class T>
    QFuture<T> log(const char* method, QVariantMap params, FakeAdminAnswers<T>& answers)
    {
        // Recorded before the answer is chosen, so calls that fail or stay pending appear in the
        // log too.
        calls.append(Call{QString::fromLatin1(method), std::move(params)});
        return answers.next();
    }
    // Keeps "not given" distinguishable in the log: an empty optional becomes an invalid QVariant,
    // anything else a QVariant of the contained type.
    template <class T>
    static QVariant opt(const std::optional<T>& value)
    {
        return value ? QVariant::fromValue(*value) : QVariant();
    }
};
