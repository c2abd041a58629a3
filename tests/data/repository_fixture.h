#pragma once

#include "data/drift_project_repository.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <utility>
#include <vector>

/// A repository over an in-memory database, an images root in a temporary
/// folder and a clock the test moves by hand.
class RepositoryFixture : public ::testing::Test {
protected:
    RepositoryFixture()
        : db(AppDatabase::inMemory()),
          repo(*db, temp.filePath(QStringLiteral("images")), {}, [this] { return clock; })
    {
    }

    QString root() const { return temp.filePath(QStringLiteral("images")); }
    void advance(qint64 seconds = 1) { clock = clock.addSeconds(seconds); }

    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    qint64 count(const QString& table)
    {
        return std::get<qint64>(db->connection().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table));
    }

    std::vector<SyncTombstone> tombstones(const QString& table)
    {
        std::vector<SyncTombstone> out;
        for (auto& t : repo.loadTombstones())
            if (t.entityTable == table)
                out.push_back(t);
        return out;
    }

    TestTempDir temp;
    DateTime clock = DateTime::local(2026, 3, 1, 10, 0, 0);
    std::unique_ptr<AppDatabase> db;
    DriftProjectRepository repo;
};

/// One entry of a test archive.
struct ZipEntry {
    QString name;
    QByteArray bytes;
};

/// Adds the entries to an archive open for writing; false on failure.
inline bool addZipEntries(QuaZip& zip, const std::vector<ZipEntry>& entries)
{
    for (const ZipEntry& e : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(e.name)))
            return false;
        file.write(e.bytes);
        file.close();
    }
    return true;
}

/// A ZIP file built with QuaZip; entry names are stored as given.
inline QByteArray makeZip(const std::vector<ZipEntry>& entries)
{
    QByteArray out;
    {
        QBuffer buffer(&out);
        QuaZip zip(&buffer);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate) || !addZipEntries(zip, entries))
            return {};
        zip.close();
    }
    return out;
}
