/*
 * Drives LayoutPrefs through its public calls and compares the exact bytes of layout.json in a
 * temporary folder, so key order and number format are part of what is checked. A number set with
 * setFraction waits on a timer, while setFlag and setString write at once and take waiting numbers
 * along. ManualTimerSource moves that timer, so no test really waits. A file only appears once
 * load has been given a folder.
 */
#include "services/settings/layout_prefs.h"

#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE leaves this helper only; the calling test goes on, and would fail later on the
    // file's content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class LayoutPrefsTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("layout.json")); }
    TestTempDir dir;
    ManualTimerSource timers;
};

TEST_F(LayoutPrefsTest, LoadKeepsNumbersFlagsAndStringsAndDropsOtherKinds)
{
    writeFile(file(), R"({"a":4,"b":true,"c":"text","d":null,"e":[1],"f":{"x":1},"g":0.25})");
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("a"), -1), 4.0);
    EXPECT_TRUE(prefs.flag(QStringLiteral("b"), false));
    EXPECT_EQ(prefs.string(QStringLiteral("c")), QStringLiteral("text"));
    EXPECT_EQ(prefs.string(QStringLiteral("d"), QStringLiteral("fb")), QStringLiteral("fb"));
    // Readers of another kind see the fallback.
    EXPECT_TRUE(prefs.flag(QStringLiteral("c"), true));
    EXPECT_FALSE(prefs.flag(QStringLiteral("never"), false));
    EXPECT_TRUE(prefs.flag(QStringLiteral("never"), true));

    prefs.setFlag(QStringLiteral("h"), false);
    // Setting one flag rewrites the whole file, which shows what load kept: null, array and object
    // are gone. Numbers come first, then flags, then strings, so "g" moves ahead of "b", and 4
    // returns as 4.0.
    EXPECT_EQ(readFileBytes(file()), QByteArray(R"({"a":4.0,"g":0.25,"b":true,"h":false,"c":"text"})"));
}

TEST_F(LayoutPrefsTest, NumbersAreWrittenOnce400msAfterTheLastChangeWithADecimalPoint)
{
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    for (int i = 1; i <= 10; ++i) {
        prefs.setFraction(QStringLiteral("split"), 40.0 * i);
        timers.advance(10);
    }
    EXPECT_FALSE(QFile::exists(file()));
    // The last change came at 90 ms and the loop ended at 100 ms, so 389 more reach 399 ms after
    // it. A delay counted from the first change would have written at 400 ms already.
    timers.advance(399 - 10);
    EXPECT_FALSE(QFile::exists(file()));
    timers.advance(1);
    EXPECT_EQ(readFileBytes(file()), QByteArray(R"({"split":400.0})"));
    EXPECT_EQ(timers.pending(), 0);
}

TEST_F(LayoutPrefsTest, AnImmediateSaveFlushesPendingNumbersAndCancelsTheTimer)
{
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    prefs.setFraction(QStringLiteral("n"), 0.5);
    prefs.setFlag(QStringLiteral("f"), true);
    EXPECT_EQ(readFileBytes(file()), QByteArray(R"({"n":0.5,"f":true})"));
    EXPECT_EQ(timers.pending(), 0);

    prefs.setFraction(QStringLiteral("n"), 0.75);
    prefs.flush();  // shutdown writes what is still pending
    EXPECT_EQ(readFileBytes(file()), QByteArray(R"({"n":0.75,"f":true})"));
}

TEST_F(LayoutPrefsTest, OnAClashTheStringWinsOverTheFlagAndTheFlagOverTheNumber)
{
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    prefs.setFraction(QStringLiteral("k"), 1);
    prefs.setFraction(QStringLiteral("z"), 2);
    prefs.setFlag(QStringLiteral("z"), true);
    prefs.setString(QStringLiteral("k"), QStringLiteral("s"));
    // Each key appears once. "k" stays ahead of "z" although strings otherwise follow flags,
    // because a key keeps the place its number gave it.
    EXPECT_EQ(readFileBytes(file()), QByteArray(R"({"k":"s","z":true})"));
}

TEST_F(LayoutPrefsTest, StringListKeepsOnlyTheStringsOfAnArray)
{
    LayoutPrefs prefs(timers);
    struct Case {
        QString stored;
        QStringList list;
    };
    // A list is stored as JSON text inside an ordinary string, so setString can plant any content.
    // Text that is no JSON array reads as an empty list instead of failing.
    for (const auto& c : {Case{QStringLiteral(R"(["a",1,"b",null])"), {QStringLiteral("a"), QStringLiteral("b")}},
                          Case{QStringLiteral(R"({"a":"b"})"), {}}, Case{QStringLiteral("kein json"), {}},
                          Case{QString(), {}}}) {
        prefs.setString(QStringLiteral("list"), c.stored);
        EXPECT_EQ(prefs.stringList(QStringLiteral("list")), c.list) << c.stored.toStdString();
    }
    prefs.setStringList(QStringLiteral("list"), {QStringLiteral("x"), QStringLiteral("ü")});
    EXPECT_EQ(prefs.string(QStringLiteral("list")), QStringLiteral(R"(["x","ü"])"));
}

TEST_F(LayoutPrefsTest, WithoutAFolderEverythingWorksInMemory)
{
    LayoutPrefs prefs(timers);
    prefs.load(QString());
    prefs.setFlag(QStringLiteral("f"), true);
    prefs.setFraction(QStringLiteral("n"), 3);
    // Well past the 400 ms delay, so the number's timer has had its chance to write too.
    timers.advance(1000);
    EXPECT_TRUE(prefs.flag(QStringLiteral("f"), false));
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("n"), 0), 3.0);
    EXPECT_TRUE(prefs.filePath().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(LayoutPrefsTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    writeFile(file(), "{ kaputt");
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    EXPECT_EQ(readFileBytes(file()), QByteArray("{ kaputt"));  // loading alone changes nothing
    prefs.setFlag(QStringLiteral("f"), true);
    EXPECT_EQ(readFileBytes(file()), QByteArray(R"({"f":true})"));
    // The end of the name is left open by the wildcard; what counts is that exactly one copy
    // exists.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("layout.json.broken-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFileBytes(dir.filePath(aside.first())), QByteArray("{ kaputt"));
}

} // namespace
