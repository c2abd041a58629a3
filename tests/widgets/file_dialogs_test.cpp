#include "widgets/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(WriteFileSafely, WritesTheBytesAndReportsAnUnwritablePlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    EXPECT_FALSE(writeFileSafely(path, QByteArrayLiteral("%PDF-1.7")).has_value());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArrayLiteral("%PDF-1.7"));

    const auto failed = writeFileSafely(dir.filePath(QStringLiteral("missing/b.pdf")), QByteArrayLiteral("x"));
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/b.pdf"))));
}
