#include "app/crash_log.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

/// A program that died: by its signal, or by the exit of a sanitizer that
/// reported the signal first.
bool died(int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); }

} // namespace

TEST(CrashLog, AFatalSignalLeavesTheSignalAndABacktrace)
{
    // The child is a fork of this process, so it writes where this test reads.
    GTEST_FLAG_SET(death_test_style, "fast");
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"}};
    for (const auto& c : cases) {
        TestTempDir support;
        const QString folder = support.filePath(QStringLiteral("Bilvaro"));
        EXPECT_EXIT(
            {
                installCrashLog(folder);
                std::raise(c.signal);
            },
            died, "")
            << c.name;
        const QByteArray log = readFileBytes(QDir(folder).filePath(crashLogFileName()));
        const QByteArray line = QByteArray("Signal ") + QByteArray::number(c.signal) + ' ' + c.name;
        EXPECT_TRUE(log.contains(line)) << log.constData();
        EXPECT_TRUE(log.contains("Aufrufkette:")) << log.constData();
        // At least the frames of the handler and of the raising call.
        EXPECT_GE(log.count('\n'), 5) << log.constData();
    }
}

TEST(CrashLog, NoTraceWithoutACrash)
{
    TestTempDir support;
    installCrashLog(support.path());
    EXPECT_FALSE(QFile::exists(support.filePath(crashLogFileName())));
}
