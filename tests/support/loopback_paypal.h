/*
 * Answers the calls a client makes to a payment function, choosing the branch by the "action"
 * string in the request body. An order moves forward through flags: create stores it, the test
 * approves it, and the next status or capture call turns the approval into a captured payment.
 * From then on find_open and open report it until it is used, refunded or too old. Queued failures
 * are checked before any of this, so a failed call leaves the payments as they were.
 */
#pragma once

#include "support/loopback_backend.h"

#include <QDateTime>
#include <QMap>
#include <QString>

/// The backend function "paypal" as a state machine on the loopback
/// backend: PayPal orders bound to (quote id, proof), approved by the test,
/// captured once, reserved for 24 hours on its own clock while no
/// print order used them, and refunded at most once. It counts checkouts,
/// captures and refunds, and can fail an action with an error status.
class LoopbackPayPal {
public:
    struct Payment {
        QString id;
        QString quoteId;
        bool proof = false;
        double amount = 0;
        QString reference;
        bool approved = false;
        bool captured = false;
        bool refunded = false;
        bool used = false;
        QDateTime capturedAt;
    };

    // The registered handler keeps `this`, so this object must stay at the same address and alive
    // for as long as the backend may call the function.
    explicit LoopbackPayPal(LoopbackBackend& backend, double amount = 24.99) : m_backend(backend), m_amount(amount)
    {
        backend.setFunction(QStringLiteral("paypal"), [this](const QString&, const Json& body,
                                                              const RecordedHttpRequest&) { return answer(body); });
    }

    /// The buyer approves the order on PayPal's page.
    void approve(const QString& id) { m_payments[id].approved = true; }
    /// A print order took the payment.
    void markUsed(const QString& id) { m_payments[id].used = true; }
    /// Moves the reservation clock on (the backend's sessions keep their own time).
    void advance(qint64 seconds) { m_offsetSeconds += seconds; }
    // Built on the backend's clock, so moving that clock also ages payments; advance() adds a
    // shift that only this class sees.
    QDateTime now() const { return m_backend.now().addSecs(m_offsetSeconds); }
    /// Fails `action` with `status` the next `times` calls.
    void failAction(const QString& action, int status = 500, int times = 1) { m_failures[action] = {status, times}; }

    int checkouts = 0;
    int captures = 0;
    int refunds = 0;
    QList<QString> actions;

    // The id must belong to a stored order, since the lookup result is read without checking for a
    // miss.
    const Payment& payment(const QString& id) const { return m_payments.find(id).value(); }
    QString lastId() const { return m_lastId; }
    /// Paid, not used, not refunded, within 24 hours.
    bool isOpen(const Payment& p) const
    {
        // The limit is strict: a payment captured 86399 seconds ago is still open, at 86400 it is
        // not.
        return p.captured && !p.refunded && !p.used && p.capturedAt.secsTo(now()) < 24 * 3600;
    }

private:
    LoopbackReply answer(const Json& body)
    {
        const QString action = json::stringOr(body, "action");
        // Recorded before the failure check, so calls that are made to fail and unknown actions
        // appear in the list too.
        actions.append(action);
        // With status 500 and times 1, the first call gets 500 and lowers the count to 0; the
        // second finds 0 and runs normally.
        if (auto f = m_failures.find(action); f != m_failures.end() && f->second > 0) {
            --f->second;
            return LoopbackReply::json(Json{{"error", "PayPal nicht erreichbar"}}, f->first);
        }
        const QString orderId = json::stringOr(body, "order_id");
        if (action == QLatin1String("create")) {
            // Raised first because the id is built from it: the first order is PP-1. Resetting
            // this public counter would hand out PP-1 again and replace the stored order.
            ++checkouts;
            Payment p;
            p.id = QStringLiteral("PP-%1").arg(checkouts);
            p.quoteId = json::stringOr(body, "quote_id");
            p.proof = json::boolean(body, "proof").value_or(false);
            p.reference = json::stringOr(body, "reference");
            p.amount = m_amount;
            m_payments.insert(p.id, p);
            m_lastId = p.id;
            return LoopbackReply::json(Json{{"ok", true},
                                            {"id", p.id.toStdString()},
                                            {"approve_url", "https://www.sandbox.paypal.com/checkoutnow?token=" +
                                                                p.id.toStdString()},
                                            {"amount", p.amount},
                                            {"currency", "EUR"},
                                            {"sandbox", true}});
        }
        if (action == QLatin1String("find_open")) {
            const QString quote = json::stringOr(body, "quote_id");
            const bool proof = json::boolean(body, "proof").value_or(false);
            // The map runs in string order of the ids, so PP-10 comes before PP-2; with several
            // matches the first is not necessarily the oldest.
            for (const Payment& p : m_payments) {
                if (isOpen(p) && p.quoteId == quote && p.proof == proof)
                    return LoopbackReply::json(
                        Json{{"ok", true}, {"order_id", p.id.toStdString()}, {"amount", p.amount}, {"currency", "EUR"}});
            }
            return LoopbackReply::json(Json{{"ok", false}});
        }
        if (action == QLatin1String("status") || action == QLatin1String("capture")) {
            auto it = m_payments.find(orderId);
            if (it == m_payments.end())
                return LoopbackReply::json(Json{{"ok", false}, {"status", "NOT_FOUND"}});
            // The backend captures an approved order on either call, once.
            if (it->approved && !it->captured) {
                it->captured = true;
                // The 24 hours start here, at capture, not when the order was created or approved.
                it->capturedAt = now();
                ++captures;
            }
            // Refunded is tested first because a refund leaves captured set; the other way round,
            // a refunded order would report COMPLETED.
            const char* status = it->refunded ? "REFUNDED" : it->captured ? "COMPLETED" : "PAYER_ACTION_REQUIRED";
            return LoopbackReply::json(Json{{"ok", it->captured && !it->refunded}, {"status", status}});
        }
        if (action == QLatin1String("refund")) {
            auto it = m_payments.find(orderId);
            // Neither use nor age blocks a refund; a second one for the same order is refused and
            // not counted.
            if (it == m_payments.end() || !it->captured || it->refunded)
                return LoopbackReply::json(Json{{"ok", false}, {"error", "Keine erstattbare Zahlung."}});
            it->refunded = true;
            ++refunds;
            return LoopbackReply::json(Json{{"ok", true}});
        }
        if (action == QLatin1String("open")) {
            Json rows = Json::array();
            for (const Payment& p : m_payments) {
                // Lists open payments across all quotes and both proof values, unlike find_open.
                // The amount goes out as text with two decimals, such as "24.99", where the other
                // answers send a number.
                if (isOpen(p))
                    rows.push_back(Json{{"paypal_order_id", p.id.toStdString()},
                                        {"amount", QString::number(p.amount, 'f', 2).toStdString()},
                                        {"currency", "EUR"},
                                        {"quantity", 1},
                                        {"description", "Buchdruck"},
                                        {"captured_at", p.capturedAt.toString(Qt::ISODate).toStdString()}});
            }
            return LoopbackReply::json(Json{{"ok", true}, {"payments", rows}});
        }
        return LoopbackReply::json(Json{{"error", "unknown action"}}, 400);
    }

    LoopbackBackend& m_backend;
    double m_amount;
    QMap<QString, Payment> m_payments;
    // Action name to the error status and the number of calls still to fail; an entry that reaches
    // 0 stays but has no effect.
    QMap<QString, std::pair<int, int>> m_failures;
    QString m_lastId;
    qint64 m_offsetSeconds = 0;
};
