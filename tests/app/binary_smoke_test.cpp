/*
 * Checks the built executable from outside, as a child process. It is steered through its
 * environment alone and judged by its error output, its exit status and the files it leaves in its
 * home. Two waits run in order, first for a line on stderr and then for a mark in layout.json, and
 * only after both does the signal follow. A local server set as the proxy turns an HTTP request
 * into a connection the test can see.
 */
#include "support/temp_dir.h"
#include "utils/json.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <csignal>

namespace {

// A missing, unreadable or half-written file gives a null value instead of an error, so a caller
// can poll a file the program is still writing.
Json readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    return json::tryParse(QString::fromUtf8(f.readAll())).value_or(Json());
}

} // namespace

// Starts the real program in a fresh home, waits for the main window and
// ends it with SIGTERM; the splash alone takes 3.5 s.
TEST(BinarySmoke, StartsOfflineAndLeavesItsFilesOnTermination)
{
    const QString binary = QStringLiteral(BILVARO_BINARY_DIR "/bilvaro");
    ASSERT_TRUE(QFile::exists(binary)) << binary.toStdString();

    // Every HTTP request would go through this proxy; none may arrive.
    QTcpServer proxy;
    // Port 0 lets the system pick a free port, which then goes into the proxy address.
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    const QString proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.serverPort());

    TestTempDir home;
    QDir(home.path()).mkpath("data");
    QDir(home.path()).mkpath("config");
    QDir(home.path()).mkpath("cache");
    QDir(home.path()).mkpath("runtime");
    // The XDG rules want the runtime directory open to its owner alone.
    QFile::setPermissions(home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LANG", "en_US.UTF-8");
    env.insert("LC_ALL", "en_US.UTF-8");
    // No socket exists at this path, so the program cannot reach the session bus of the desktop
    // running the test.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.insert(name, proxyUrl);
    // An inherited exception list would let requests bypass the proxy unseen.
    env.remove("no_proxy");
    env.remove("NO_PROXY");
    env.remove("BILVARO_SUPABASE_URL");
    env.remove("BILVARO_SUPABASE_ANON_KEY");

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(binary, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QByteArray errorOutput;
    // Both waiting loops share this one minute.
    QDeadlineTimer deadline(60000);
    while (!errorOutput.contains("Hauptfenster bereit") && !deadline.hasExpired()
           && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        // Output is collected rather than checked piece by piece, since the line may arrive split
        // over two reads.
        errorOutput += program.readAllStandardError();
    }
    ASSERT_TRUE(errorOutput.contains("Hauptfenster bereit")) << errorOutput.toStdString();
    // The welcome guide comes once the window is on screen, and its mark is
    // stored before it shows. The release notes are marked only when the
    // guide is answered, which here happens as the program ends.
    const QString layoutFile = home.filePath("data/Bilvaro/layout.json");
    const auto marked = [&layoutFile] {
        const Json layout = readJson(layoutFile);
        return layout.is_object() && layout.value("seen.welcome", false);
    };
    while (!marked() && !deadline.hasExpired()
           && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        errorOutput += program.readAllStandardError();
    }

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    errorOutput += program.readAllStandardError();
    // A normal exit with code 0 means the program caught SIGTERM and shut down by itself; the bare
    // signal would count as a crash exit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errorOutput.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errorOutput.toStdString();

    const QString support = home.filePath("data/Bilvaro");
    EXPECT_TRUE(QFile::exists(home.filePath("Documents/nuvik.sqlite")));
    EXPECT_FALSE(QFile::exists(home.filePath("Documents/nuvik.opening")));

    const Json layout = readJson(support + "/layout.json");
    ASSERT_TRUE(layout.is_object()) << errorOutput.toStdString();
    EXPECT_EQ(json::stringOr(layout, "seen.whatsNew"), "0.9.4");
    EXPECT_TRUE(layout.value("seen.welcome", false));

    const Json window = readJson(support + "/window_state.json");
    ASSERT_TRUE(window.is_object());
    // The fallbacks differ from the expected values, so a missing key fails here too.
    EXPECT_EQ(window.value("width", 0.0), 1200.0);
    EXPECT_EQ(window.value("height", 0.0), 800.0);
    EXPECT_EQ(window.value("isMaximized", true), false);

    EXPECT_FALSE(errorOutput.contains("Unbehandelter Fehler")) << errorOutput.toStdString();
    EXPECT_FALSE(proxy.hasPendingConnections() || proxy.waitForNewConnection(0)) << "an HTTP request was made";
}
