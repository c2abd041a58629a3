#pragma once

#include "services/payment/payment_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

class Timer;
class TimerSource;

/// The wait for a PayPal approval: polls the payment's state every 3 s
/// until it is paid or the wait is closed, with at most one request in
/// flight; "Ich habe bezahlt" asks for the capture at once, even while a
/// poll is still out. `close` acts
/// once, and answers arriving after it change nothing. UI thread only.
class PayPalWait : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollPeriod{3};

    PayPalWait(PaymentService& payment, TimerSource& timers, QString orderId, QObject* parent = nullptr);
    ~PayPalWait() override;

    /// Starts the poll.
    void start();
    /// One status poll, or the capture; a poll is skipped while a request
    /// runs, a capture only while a capture runs; nothing after the close.
    void check(bool capture);
    /// Ends the wait with `paid` (the first call only).
    void close(bool paid);
    bool isClosed() const { return m_closed; }
    bool isChecking() const { return m_running; }

signals:
    void finished(bool paid);
    /// The capture answered not paid; PayPal's status text.
    void captureNotCompleted(const QString& status);
    /// The capture request failed; its German text.
    void captureFailed(const QString& message);

private:
    PaymentService& m_payment;
    TimerSource& m_timers;
    QString m_orderId;
    std::unique_ptr<Timer> m_timer;
    bool m_running = false;
    bool m_capturing = false;
    bool m_closed = false;
    /// The latest request; an answer to an earlier one is dropped.
    quint64 m_serial = 0;
};
