#ifdef BILVARO_TEST_WIDGETS
#include <QApplication>
using BilvaroTestApplication = QApplication;
#else
#include <QGuiApplication>
using BilvaroTestApplication = QGuiApplication;
#endif
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#if __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#endif

namespace {

// A test that never ends would only be killed by CTest's timeout, which says
// nothing about where it stood. The watchdog names the test and, where gdb is
// installed, prints every thread's stack before it ends the process.
class HangWatchdog : public ::testing::EmptyTestEventListener {
public:
    explicit HangWatchdog(int seconds) : m_limit(seconds) { m_thread = std::thread([this] { watch(); }); }
    ~HangWatchdog() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::lock_guard lock(m_mutex);
        m_name = std::string(info.test_suite_name()) + "." + info.name();
        m_started = std::chrono::steady_clock::now();
        m_running = true;
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::seconds(1));
            if (m_stop || !m_running || std::chrono::steady_clock::now() - m_started < std::chrono::seconds(m_limit))
                continue;
            std::fprintf(stderr, "\n[  HANG    ] %s still runs after %d s; the stacks follow.\n", m_name.c_str(), m_limit);
            std::fflush(stderr);
#ifdef PR_SET_PTRACER
            prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
#endif
            const std::string command = "command -v gdb >/dev/null && gdb -p " + std::to_string(getpid()) +
                                        " -batch -nx -ex 'thread apply all bt 30' 1>&2 2>/dev/null";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "(gdb is not installed: no stacks)\n");
            std::fflush(stderr);
            _exit(25);
        }
    }

    const int m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_name;
    std::chrono::steady_clock::time_point m_started;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

// Tests run inside an application object (offscreen) so that image, font and
// event-loop code behaves as in the program. Core tests get a QGuiApplication,
// as the core library has no QtWidgets; UI tests a QApplication.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    BilvaroTestApplication app(argc, argv);
    // Below CTest's limit for a whole entry, so the watchdog speaks first.
    const int hangSeconds = qEnvironmentVariableIsSet("BILVARO_TEST_HANG_SECONDS")
                                ? qEnvironmentVariableIntValue("BILVARO_TEST_HANG_SECONDS")
                                : 200;
    if (hangSeconds > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(hangSeconds));
    const int result = RUN_ALL_TESTS();
    // Work still running on the pool may end in a continuation whose context
    // is the application object: let it end while that object lives.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return result;
}
