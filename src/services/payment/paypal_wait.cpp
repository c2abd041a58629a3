/*
 * Polls a payment on a repeating timer and turns the answers into signals. Each request gets a
 * serial number, so a capture can overtake a hanging poll and only the newest answer counts. close
 * is the single way to the finished signal, whether a paid answer or the owner calls it.
 */
#include "services/payment/paypal_wait.h"

#include "utils/timer_source.h"

#include <QFutureWatcher>

PayPalWait::PayPalWait(PaymentService& payment, TimerSource& timers, QString orderId, QObject* parent)
    : QObject(parent), m_payment(payment), m_timers(timers), m_orderId(std::move(orderId))
{
}

PayPalWait::~PayPalWait() = default;

void PayPalWait::start()
{
    // A second start, or one after the close, changes nothing.
    if (m_closed || m_timer)
        return;
    QPointer<PayPalWait> self(this);
    m_timer = m_timers.start(pollPeriod, true, [self] {
        if (self)
            self->check(false);
    });
}

void PayPalWait::check(bool capture)
{
    if (m_closed)
        return;
    // A capture waits for nothing but another capture: a status poll that
    // hangs must never swallow "Ich habe bezahlt". The poll's late answer is
    // then dropped.
    if (m_running && (m_capturing || !capture))
        return;
    m_running = true;
    m_capturing = capture;
    // If poll 4 hangs and a capture becomes 5, the answer to 4 no longer matches m_serial and
    // leaves the running flags alone.
    const quint64 serial = ++m_serial;
    QFuture<PaymentResult> request = capture ? m_payment.capture(m_orderId) : m_payment.status(m_orderId);
    auto* watcher = new QFutureWatcher<PaymentResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, capture, request, serial] {
        watcher->deleteLater();
        if (serial != m_serial)
            return;
        m_running = false;
        m_capturing = false;
        if (m_closed)
            return;
        try {
            const PaymentResult result = request.result();
            if (result.ok)
                close(true);
            else if (capture)
                emit captureNotCompleted(result.status);
        } catch (const CloudTextException& e) {
            // A failed poll stays silent because the next tick asks again.
            if (capture)
                emit captureFailed(e.message());
        } catch (const std::exception& e) {
            if (capture)
                emit captureFailed(QString::fromUtf8(e.what()));
        }
    });
    watcher->setFuture(request);
}

void PayPalWait::close(bool paid)
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls close again returns at once.
    m_closed = true;
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    emit finished(paid);
}

#include "moc_paypal_wait.cpp"
