/*
 * Carries out the administration calls by turning arguments into JSON parameters, sending them
 * through the backend client and reading the JSON replies into models. Most public methods hand
 * their work to a private coroutine chosen by the shape of the reply: yes/no, rows, one object or
 * an edge-function answer. A continuation then parses the result; when the call fails it is
 * skipped and the error reaches the caller's future. Pricing and user creation turn failures into
 * ordinary values instead. Setters with credentials list them as secrets on the way through okCall
 * to call, where backend error texts are masked.
 */
#include "services/cloud/supabase_admin_service.h"

#include "models/json_read.h"
#include "services/cloud/supabase_replies.h"
#include "services/sync/backend_client.h"
#include "utils/user_error.h"

#include <stdexcept>

namespace {

// Json stores UTF-8 std::string values, so a QString has to be converted before it can become a
// parameter. An empty text stays an empty JSON string here, unlike in adminCredential.
Json adminText(const QString& value) { return value.toStdString(); }

/// A credential left empty goes as null: the backend then keeps the stored one
/// instead of overwriting it with an empty value.
Json adminCredential(const QString& value) { return value.isEmpty() ? Json(nullptr) : Json(value.toStdString()); }

// Tests whether a value is present, not whether it is non-zero: an absent margin becomes null,
// while a margin of 0.0 is sent as the number 0.
Json adminOptional(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

/// The message with every non-empty secret replaced, so that a backend that
/// echoes a parameter cannot carry a credential into a log or a dialog.
QString adminMasked(QString message, const QStringList& secrets)
{
    // Each secret is applied to the result of the previous replacement, and all its occurrences
    // go. With the secret "k123", the message "bad key k123" becomes "bad key •••".
    for (const QString& secret : secrets) {
        // An empty search text matches at every position, so without this check a credential left
        // blank would scatter the mark through the whole message.
        if (!secret.isEmpty())
            message.replace(secret, QStringLiteral("•••"));
    }
    return message;
}

// Turns rows into models in the order the backend sent them, through the static fromJson of T. It
// is passed directly as a continuation, so an exception from a single row fails the whole list
// instead of shortening it.
template <class T>
QList<T> adminRead(const QList<Json>& rows)
{
    QList<T> out;
    out.reserve(rows.size());
    for (const Json& row : rows)
        out.append(T::fromJson(row));
    return out;
}

// The value aiUsageReport falls back to when the reply is no JSON object: a default-constructed
// report.
AiUsageReport adminEmptyReport() { return AiUsageReport{}; }

} // namespace

// --- shared call shapes ---

FutureTask<Json> SupabaseAdminService::call(QString procedure, Json params, QStringList secrets)
{
    // Without secrets there is nothing to mask, so the call runs outside the try block and its
    // errors arrive exactly as the client raised them.
    if (secrets.isEmpty())
        co_return co_await awaitSettled(m_client.rpc(procedure, params));
    try {
        co_return co_await awaitSettled(m_client.rpc(procedure, params));
    } catch (const BackendDbException& error) {
        // Only the text changes. Code and status are carried over, so whoever handles the error
        // can still tell a backend refusal from a missing answer.
        throw BackendDbException(error.code(), adminMasked(error.message(), secrets), error.status());
    }
}

// Base of the yes/no setters. A reply that okFlag does not accept gives false, while a failed call
// gives an exception, so callers have to handle both. The arguments are moved on because they are
// not needed after the hand-over to call.
FutureTask<bool> SupabaseAdminService::okCall(QString procedure, Json params, QStringList secrets)
{
    const Json reply = co_await awaitSettled(call(std::move(procedure), std::move(params), std::move(secrets)));
    co_return backendreply::okFlag(reply);
}

// For procedures that answer with a list. It goes to the client directly and not through call, so
// parameters sent this way get no masking; credentials belong in okCall.
FutureTask<QList<Json>> SupabaseAdminService::rowCall(QString procedure, Json params)
{
    const Json reply = co_await awaitSettled(m_client.rpc(procedure, params));
    co_return backendreply::rows(reply);
}

// The counterpart of rowCall for procedures that answer with one object; it too bypasses the
// masking in call.
FutureTask<Json> SupabaseAdminService::objectCall(QString procedure, Json params)
{
    const Json reply = co_await awaitSettled(m_client.rpc(procedure, params));
    co_return backendreply::object(reply);
}

// Gives an edge function's answer only if it is an object that okFlag accepts. Function errors and
// unusable answers alike end as UserError, so the continuations of testPaypal, listSentMails and
// sentMailDetail can rely on an accepted object.
FutureTask<Json> SupabaseAdminService::functionCall(QString function, Json body)
{
    FunctionResponse response;
    try {
        response = co_await awaitSettled(m_client.invokeFunction(function, body));
    } catch (const FunctionException& error) {
        // An error body may carry its own explanation. {"error": "x"} gives the text of "x", an
        // object without "error" is shown as a whole, and a body that is no object leaves just the
        // status, for instance "HTTP 502".
        const Json& details = error.details();
        if (details.is_object()) {
            const Json* message = jsonread::member(details, "error");
            throw UserError(jsonread::textForm(message ? *message : details));
        }
        throw UserError(QStringLiteral("HTTP %1").arg(error.status()));
    }
    const Json& reply = response.body;
    // This test has to come before the member lookup below, which looks for "error" in an object.
    if (!reply.is_object())
        throw UserError(QStringLiteral("Unbekannte Antwort"));
    // A function can answer successfully at HTTP level and still report a refusal in its body.
    // That case is worded like the exception above: the "error" member if there is one, otherwise
    // the whole reply.
    if (!backendreply::okFlag(reply)) {
        const Json* message = jsonread::member(reply, "error");
        throw UserError(jsonread::textForm(message ? *message : reply));
    }
    co_return reply;
}

// --- users and dashboard ---

QFuture<AdminStats> SupabaseAdminService::stats()
{
    return objectCall(QStringLiteral("admin_stats"), Json::object()).future().then([](const Json& reply) {
        return AdminStats::fromJson(reply);
    });
}

QFuture<QList<UsageSeriesPoint>> SupabaseAdminService::usageSeries(int days)
{
    // The row reader is given as a plain function instead of a lambda; it runs once rowCall has
    // delivered its list.
    return rowCall(QStringLiteral("admin_usage_series"), Json{{"p_days", days}}).future().then(
        adminRead<UsageSeriesPoint>);
}

QFuture<QList<AdminUserInfo>> SupabaseAdminService::listUsers(const QString& search,
                                                             std::optional<QString> roleWireName,
                                                             const QString& sort, int limit, int offset)
{
    // Only the search text is trimmed. The p_filter parameter is sent as null on each call, and
    // paging is left to the backend through p_limit and p_offset: limit 50 with offset 100 asks
    // for the third page of 50.
    return rowCall(QStringLiteral("admin_list_users"), Json{{"p_search", adminText(search.trimmed())},
                                                            {"p_role", json::fromOptional(roleWireName)},
                                                            {"p_filter", nullptr},
                                                            {"p_sort", adminText(sort)},
                                                            {"p_limit", limit},
                                                            {"p_offset", offset}})
        .future()
        .then(adminRead<AdminUserInfo>);
}

QFuture<std::optional<QString>> SupabaseAdminService::createUser(const QString& email, const QString& password,
                                                                 const QString& roleWireName)
{
    // The email is trimmed, but the password goes out exactly as typed, because spaces at its ends
    // may be part of it.
    return create(Json{{"email", adminText(email.trimmed())},
                       {"password", adminText(password)},
                       {"role", adminText(roleWireName)}});
}

// An empty optional means success and a text is the failure reason, so a caller must not read a
// missing value as an error.
FutureTask<std::optional<QString>> SupabaseAdminService::create(Json body)
{
    // Never throws: every failure is a reason code the console words itself.
    try {
        const QFuture<FunctionResponse> pending = m_client.invokeFunction(QStringLiteral("admin-create-user"), body);
        const FunctionResponse response = co_await awaitSettled(pending);
        if (backendreply::okFlag(response.body))
            co_return std::nullopt;
        // A refusal inside a regular answer: {"reason": "x"} gives "x", and a reply without a
        // reason falls through to the general code.
        if (response.body.is_object()) {
            if (const Json* reason = jsonread::member(response.body, "reason"))
                co_return jsonread::textForm(*reason);
        }
        co_return QStringLiteral("create_failed");
    } catch (const FunctionException& error) {
        // The status is checked before the body, so a 404 is reported as "not_deployed" even if
        // its details carry a reason.
        if (error.status() == 404)
            co_return QStringLiteral("not_deployed");
        if (error.details().is_object()) {
            if (const Json* reason = jsonread::member(error.details(), "reason"))
                co_return jsonread::textForm(*reason);
        }
        co_return QStringLiteral("create_failed");
    } catch (...) {
        co_return QStringLiteral("create_failed");
    }
}

QFuture<bool> SupabaseAdminService::updateUser(const QString& userId, const QString& roleWireName, bool blocked,
                                               bool tester)
{
    return okCall(QStringLiteral("admin_update_user"), Json{{"p_user_id", adminText(userId)},
                                                           {"p_role", adminText(roleWireName)},
                                                           {"p_blocked", blocked},
                                                           {"p_tester", tester}});
}

QFuture<QList<ImageUsageDay>> SupabaseAdminService::listImageUsage(const QString& userId)
{
    // The period is fixed at p_days 60; a caller cannot choose another one.
    return rowCall(QStringLiteral("admin_list_image_usage"), Json{{"p_user_id", adminText(userId)}, {"p_days", 60}})
        .future()
        .then(adminRead<ImageUsageDay>);
}

QFuture<QList<ImageUsageDay>> SupabaseAdminService::listExportUsage(const QString& userId)
{
    // Export rows are read into the same day model as image rows, so a change to
    // ImageUsageDay::fromJson affects both lists.
    return rowCall(QStringLiteral("admin_list_export_usage"), Json{{"p_user_id", adminText(userId)}, {"p_days", 60}})
        .future()
        .then(adminRead<ImageUsageDay>);
}

// --- AI usage and pricing ---

QFuture<AiUsageReport> SupabaseAdminService::aiUsageReport(int days)
{
    // Calls the client directly because a reply that is no object should give an empty report
    // here. Both thresholds are sent as null; setUsageThresholds is the method that sends values
    // for them. A failed call still fails the returned future.
    return m_client
        .rpc(QStringLiteral("admin_ai_usage_report"),
             Json{{"p_days", days}, {"p_image_threshold", nullptr}, {"p_token_threshold", nullptr}})
        .then([](const Json& reply) {
            return reply.is_object() ? AiUsageReport::fromJson(reply) : adminEmptyReport();
        });
}

QFuture<bool> SupabaseAdminService::setUsageThresholds(qint64 imagesPerDay, qint64 tokensPerDay)
{
    return okCall(QStringLiteral("admin_set_usage_thresholds"),
                  Json{{"p_images_per_day", imagesPerDay}, {"p_tokens_per_day", tokensPerDay}});
}

QFuture<AiPricing> SupabaseAdminService::getAiPricing() { return pricing(); }

// Swallows exceptions and also ignores a reply that is no object; both paths reach the default at
// the end. The caller therefore cannot tell default prices from ones the backend supplied.
FutureTask<AiPricing> SupabaseAdminService::pricing()
{
    // The AI cost display works without a backend: every failure is the default.
    try {
        const QFuture<Json> pending = m_client.rpc(QStringLiteral("get_ai_pricing"));
        const Json reply = co_await awaitSettled(pending);
        if (reply.is_object())
            co_return AiPricing::fromJson(reply);
    } catch (...) {
    }
    co_return AiPricing{};
}

QFuture<bool> SupabaseAdminService::setAiPricing(double marginFactor, const QString& currency, double usdRate,
                                                 bool rateAuto)
{
    return okCall(QStringLiteral("admin_set_ai_pricing"), Json{{"p_margin_factor", marginFactor},
                                                              {"p_currency", adminText(currency)},
                                                              {"p_usd_rate", usdRate},
                                                              {"p_rate_auto", rateAuto}});
}

// --- monitoring and issues ---

QFuture<AdminMonitoring> SupabaseAdminService::monitoring()
{
    return objectCall(QStringLiteral("admin_monitoring"), Json::object()).future().then([](const Json& reply) {
        return AdminMonitoring::fromJson(reply);
    });
}

QFuture<QList<AuditEntry>> SupabaseAdminService::openIssues()
{
    return rowCall(QStringLiteral("admin_open_issues"), Json::object()).future().then(adminRead<AuditEntry>);
}

QFuture<bool> SupabaseAdminService::resolveAudit(const QString& issueId)
{
    // Only the bare value true counts here, not an {"ok": true} object.
    return m_client.rpc(QStringLiteral("admin_resolve_audit"), Json{{"p_id", adminText(issueId)}, {"p_resolved", true}})
        .then([](const Json& reply) { return reply.is_boolean() && reply.get<bool>(); });
}

// --- print services ---

QFuture<QMap<QString, bool>> SupabaseAdminService::podActiveServices()
{
    // Reads the reply as an object of service names and flags. {"a": true, "b": 1} gives a = true
    // and b = false, since only a JSON boolean can switch a service on. A reply that is no object
    // gives an empty map.
    return m_client.rpc(QStringLiteral("pod_active_services")).then([](const Json& reply) {
        QMap<QString, bool> active;
        if (!reply.is_object())
            return active;
        for (auto it = reply.begin(); it != reply.end(); ++it)
            active.insert(QString::fromStdString(it.key()), it.value().is_boolean() && it.value().get<bool>());
        return active;
    });
}

QFuture<bool> SupabaseAdminService::setPodServiceActive(const QString& service, bool active)
{
    return okCall(QStringLiteral("admin_set_pod_service_active"),
                  Json{{"p_service", adminText(service)}, {"p_active", active}});
}

QFuture<Json> SupabaseAdminService::luluStatus() { return objectCall(QStringLiteral("admin_lulu_status"), Json::object()); }
QFuture<Json> SupabaseAdminService::exprestaStatus()
{
    return objectCall(QStringLiteral("admin_expresta_status"), Json::object());
}
QFuture<Json> SupabaseAdminService::peechoStatus()
{
    return objectCall(QStringLiteral("admin_peecho_status"), Json::object());
}
QFuture<Json> SupabaseAdminService::paypalStatus()
{
    return objectCall(QStringLiteral("admin_paypal_status"), Json::object());
}

QFuture<bool> SupabaseAdminService::setLuluConfig(bool requirePayment, bool sandbox, std::optional<QString> clientKey,
                                                  std::optional<QString> clientSecret,
                                                  std::optional<double> marginPercent,
                                                  std::optional<double> marginFixed)
{
    // An absent key or secret becomes an empty string in the secrets list, which adminMasked
    // skips. Absent margins are sent as null, so they stay distinct from a margin of 0.
    return okCall(QStringLiteral("admin_set_lulu_credentials"),
                  Json{{"p_client_key", json::fromOptional(clientKey)},
                       {"p_client_secret", json::fromOptional(clientSecret)},
                       {"p_sandbox", sandbox},
                       {"p_margin_percent", adminOptional(marginPercent)},
                       {"p_margin_fixed", adminOptional(marginFixed)},
                       {"p_require_payment", requirePayment}},
                  {clientKey.value_or(QString()), clientSecret.value_or(QString())});
}

QFuture<bool> SupabaseAdminService::setExprestaConfig(const QString& email, const QString& password, bool sandbox)
{
    // The password appears twice on purpose: as a parameter for the backend and as a secret, so
    // that an error text repeating it is masked.
    return okCall(QStringLiteral("admin_set_expresta_credentials"),
                  Json{{"p_email", adminCredential(email)}, {"p_password", adminCredential(password)}, {"p_sandbox", sandbox}},
                  {password});
}

QFuture<bool> SupabaseAdminService::setPeechoConfig(const QString& apiKey, const QString& secret, bool sandbox)
{
    return okCall(QStringLiteral("admin_set_peecho_credentials"),
                  Json{{"p_api_key", adminCredential(apiKey)}, {"p_secret", adminCredential(secret)}, {"p_sandbox", sandbox}},
                  {apiKey, secret});
}

QFuture<bool> SupabaseAdminService::setPaypalConfig(bool sandbox, const QString& sandboxClientId,
                                                    const QString& sandboxSecret, const QString& liveClientId,
                                                    const QString& liveSecret)
{
    // Sandbox and live credentials travel together, whichever mode is chosen. Changing just the
    // mode works with all four fields blank: they go out as four nulls, and the four empty secrets
    // are skipped when masking.
    return okCall(QStringLiteral("admin_set_paypal_config"), Json{{"p_sandbox", sandbox},
                                                                 {"p_sandbox_client_id", adminCredential(sandboxClientId)},
                                                                 {"p_sandbox_secret", adminCredential(sandboxSecret)},
                                                                 {"p_live_client_id", adminCredential(liveClientId)},
                                                                 {"p_live_secret", adminCredential(liveSecret)}},
                  {sandboxClientId, sandboxSecret, liveClientId, liveSecret});
}

QFuture<void> SupabaseAdminService::testPaypal()
{
    // The answer's content is dropped, because completion alone is the result. A refused
    // validation arrives as the UserError thrown in functionCall.
    return functionCall(QStringLiteral("paypal"), Json{{"action", "validate"}}).future().then([](const Json&) {});
}

QFuture<QList<Json>> SupabaseAdminService::listPodOrders()
{
    // Returns the rows unparsed and asks for at most 100, so a longer order history is not fully
    // listed.
    return rowCall(QStringLiteral("admin_list_pod_orders"), Json{{"p_limit", 100}});
}

// --- central OpenAI keys ---

QFuture<QList<OpenAiKeyInfo>> SupabaseAdminService::listOpenAiKeys()
{
    return rowCall(QStringLiteral("admin_list_openai_keys"), Json::object()).future().then([](const QList<Json>& rows) {
        QList<OpenAiKeyInfo> keys;
        for (const Json& row : rows) {
            const auto id = backendreply::memberString(row, "id");
            // The id is what activateOpenAiKey and deleteOpenAiKey need, so a row without one is
            // not skipped: the exception fails the whole list. A missing label or key tail merely
            // becomes an empty text.
            if (!id)
                throw std::runtime_error("admin_list_openai_keys: Zeile ohne id");
            keys.append({*id, backendreply::memberString(row, "label").value_or(QString()),
                         jsonread::isTrue(row, "active"), backendreply::memberString(row, "key_tail").value_or(QString())});
        }
        return keys;
    });
}

QFuture<bool> SupabaseAdminService::addOpenAiKey(const QString& label, const QString& key, bool activate)
{
    // The new key is passed as a secret too, so a backend error that quotes it is masked before it
    // leaves call.
    return okCall(QStringLiteral("admin_add_openai_key"),
                  Json{{"p_label", adminText(label)}, {"p_key", adminText(key)}, {"p_activate", activate}}, {key});
}

QFuture<bool> SupabaseAdminService::activateOpenAiKey(const QString& keyId)
{
    return okCall(QStringLiteral("admin_activate_openai_key"), Json{{"p_id", adminText(keyId)}});
}

QFuture<bool> SupabaseAdminService::deleteOpenAiKey(const QString& keyId)
{
    return okCall(QStringLiteral("admin_delete_openai_key"), Json{{"p_id", adminText(keyId)}});
}

// --- sent mails ---

QFuture<SentMailList> SupabaseAdminService::listSentMails()
{
    return functionCall(QStringLiteral("mail-log"), Json{{"action", "list"}, {"max", 1000}})
        .future()
        .then([](const Json& reply) {
            QList<SentMail> mails;
            // Missing or malformed "mails" gives an empty list, and entries that are no objects
            // are left out one by one, so a single bad entry does not cost the others.
            if (const Json* list = jsonread::member(reply, "mails"); list && list->is_array()) {
                for (const Json& mail : *list) {
                    if (mail.is_object())
                        mails.append(SentMail::fromJson(mail));
                }
            }
            // Passes on the backend's own mark that the list was cut off, since the request asks
            // for no more than 1000 mails.
            return SentMailList{mails, jsonread::isTrue(reply, "truncated")};
        });
}

QFuture<Json> SupabaseAdminService::sentMailDetail(const QString& mailId)
{
    return functionCall(QStringLiteral("mail-log"), Json{{"action", "detail"}, {"id", adminText(mailId)}})
        .future()
        .then([](const Json& reply) {
            const Json* mail = jsonread::member(reply, "mail");
            // A reply without a usable "mail" gives an empty object and no error, so the caller
            // has to expect missing fields.
            return mail && mail->is_object() ? *mail : Json::object();
        });
}
