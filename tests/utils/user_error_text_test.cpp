/*
 * Runs userErrorText over a table of exception pointers and checks both sides of it: the text
 * returned for the user and the lines written to the Qt log. While a case runs, a message handler
 * puts each log line into that case's own list, so output from one case cannot satisfy another.
 */
#include "utils/user_error.h"
#include "utils/user_error_text.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <exception>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A Qt message handler is a plain function and cannot carry state, so it finds the current list
// through this pointer. Null means messages are dropped.
QStringList* g_log = nullptr;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_log)
        g_log->append(message);
}

// Use one at a time: the destructor restores the previous handler but sets g_log to null, not to
// an outer capture's list.
struct LogCapture {
    QStringList lines;
    QtMessageHandler previous;
    LogCapture() : previous(qInstallMessageHandler(collect)) { g_log = &lines; }
    ~LogCapture()
    {
        g_log = nullptr;
        qInstallMessageHandler(previous);
    }
};

} // namespace

// The user reads German: a UserError's message without its detail, and for any
// other failure the fallback, with the technical text kept for the log.
TEST(UserErrorText, ShowsOnlyGermanTextsAndLogsTheRest)
{
    const QString fallback = QStringLiteral("Ein unerwarteter Fehler ist aufgetreten.");
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString shown;
        QString logged;
    };
    const Case cases[] = {
        {"user error", std::make_exception_ptr(UserError(QStringLiteral("Buch nicht gespeichert"),
                                                         QStringLiteral("SQLITE_FULL"))),
         QStringLiteral("Buch nicht gespeichert"), {}},
        {"runtime error", std::make_exception_ptr(std::runtime_error("connection reset by peer")), fallback,
         QStringLiteral("connection reset by peer")},
        {"not an exception", std::make_exception_ptr(42), fallback, QStringLiteral("unbekannte Ausnahme")},
        {"no error", std::exception_ptr(), QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(userErrorText(c.error, fallback), c.shown);
        const QString all = log.lines.join(QLatin1Char('\n'));
        // An empty expectation is strict: nothing at all may be logged.
        if (c.logged.isEmpty())
            EXPECT_TRUE(all.isEmpty()) << all.toStdString();
        else
            EXPECT_TRUE(all.contains(c.logged)) << all.toStdString();
        EXPECT_FALSE(userErrorText(c.error, fallback).contains(QStringLiteral("SQLITE")));
    }
}
