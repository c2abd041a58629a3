/*
 * Asks the desktop's screen saver service over the session bus to hold off, and withdraws that
 * request later. acquire keeps the cookie from the reply and release hands it back, so the cookie
 * is the one state that links them. Without BILVARO_HAVE_DBUS both do nothing.
 */
#include "services/cinema/screen_wake_lock.h"

#ifdef BILVARO_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace {

class SystemWakeLock final : public ScreenWakeLock {
public:
    ~SystemWakeLock() override { release(); }

    void acquire() override
    {
#ifdef BILVARO_HAVE_DBUS
        // Calls do not nest: a second acquire adds no inhibition, and one release ends it.
        if (m_cookie)
            return;
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        if (!saver.isValid())
            return;
        const QDBusReply<uint> reply
            = saver.call(QStringLiteral("Inhibit"), QStringLiteral("Bilvaro"), QStringLiteral("Kinomodus"));
        if (reply.isValid())
            m_cookie = reply.value();
#endif
    }

    void release() override
    {
#ifdef BILVARO_HAVE_DBUS
        if (!m_cookie)
            return;
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        if (saver.isValid())
            saver.call(QStringLiteral("UnInhibit"), m_cookie);
        // Cleared even when the service is gone, so a later acquire asks again.
        m_cookie = 0;
#endif
    }

private:
    uint m_cookie = 0;
};

} // namespace

std::unique_ptr<ScreenWakeLock> makeSystemWakeLock()
{
    return std::make_unique<SystemWakeLock>();
}
