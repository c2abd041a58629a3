#include "data/subject_recovery.h"

#include "data/schema/record_ops.h"
#include "utils/date_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace {

// The companions a working copy needs to be whole (-shm is rebuilt by SQLite).
const char* const kCopiedCompanions[] = {"-wal", "-journal"};
const char* const kWorkingCopyCompanions[] = {"-wal", "-shm", "-journal"};

/// The set-aside copies beside `livePath`, newest first. Their companion files
/// (`…broken-<ms>-wal`) share the prefix and are not copies of their own.
QStringList quarantinedCopies(const QString& livePath)
{
    const QFileInfo live(livePath);
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(live.fileName())
                                  + QStringLiteral("\\.broken-(\\d+)$"));
    std::vector<std::pair<qint64, QString>> found;
    const QFileInfoList entries =
        live.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        if (entry.isFile() && match.hasMatch())
            found.emplace_back(match.captured(1).toLongLong(), entry.filePath());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    QStringList paths;
    for (const auto& entry : found)
        paths.append(entry.second);
    return paths;
}

void removeWorkingCopy(const QString& path)
{
    QFile::remove(path);
    for (const char* suffix : kWorkingCopyCompanions) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            QFile::remove(companion);
    }
}

/// Copies a set-aside file with its companions to a new working copy in the
/// same folder; the set-aside file itself is never opened.
QString makeWorkingCopy(const QString& source)
{
    const QString target = QFileInfo(source).dir().filePath(
        QStringLiteral("_recovery_") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite"));
    QFile file(source);
    if (!file.copy(target)) {
        const QString reason = file.errorString();
        removeWorkingCopy(target);
        throw RecoveryCopyException(
            QStringLiteral("Die Sicherungsdatei konnte nicht kopiert werden: %1").arg(reason));
    }
    for (const char* suffix : kCopiedCompanions) {
        const QString companion = source + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::copy(companion, target + QLatin1String(suffix))) {
            removeWorkingCopy(target);
            throw RecoveryCopyException(
                QStringLiteral("Die Sicherungsdatei konnte nicht vollständig kopiert werden."));
        }
    }
    return target;
}

/// Inserts the rows of `table` that the copy holds for the book and the live
/// database lacks (by `identity`), each unchanged and with INSERT OR IGNORE.
/// Returns how many rows were really inserted.
template <class Table, class Identity>
int restoreRows(AppDatabase& live, AppDatabase& copy, const Table& liveTable, const Table& copyTable,
                const QString& bookId, Identity identity)
{
    const QString where = QStringLiteral("WHERE project_id = ?");
    QSet<QString> present;
    live.run([&](SqliteConnection& c) {
        for (const auto& row : records::select(c, liveTable, where, {bookId}))
            present.insert(identity(row));
    });
    const auto rows = copy.run([&](SqliteConnection& c) { return records::select(c, copyTable, where, {bookId}); });
    int inserted = 0;
    for (const auto& row : rows) {
        if (present.contains(identity(row)))
            continue;
        try {
            // A row refused by a rule of the live table (a foreign key, a
            // second primary reference) is skipped; only real inserts count.
            const bool added = live.run([&](SqliteConnection& c) {
                records::insert(c, row, records::InsertMode::OrIgnore);
                return c.changes() > 0;
            });
            if (added)
                ++inserted;
        } catch (const std::exception&) {
        }
    }
    return inserted;
}

bool holdsBook(AppDatabase& db, const QString& bookId)
{
    return db.run([&](SqliteConnection& c) {
        return std::get<qint64>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {bookId})) > 0;
    });
}

const auto byId = [](const auto& row) { return row.id; };

} // namespace

SubjectRecoveryResult recoverSubjectsFromBackup(AppDatabase& live, const QString& bookId,
                                                const std::function<void(const QString&)>& touchProject)
{
    const QStringList copies = quarantinedCopies(live.path());
    if (copies.isEmpty())
        throw NoBackupFoundException();

    // A failed opening sets aside the fresh file too, so the newest copy may
    // be empty: take the newest one that holds the book.
    std::exception_ptr firstFailure;
    bool anyOpened = false;
    for (const QString& source : copies) {
        QString working;
        std::unique_ptr<AppDatabase> copy;
        try {
            working = makeWorkingCopy(source);
            copy = AppDatabase::openFile(working);
            anyOpened = true;
            if (!holdsBook(*copy, bookId)) {
                copy.reset();
                removeWorkingCopy(working);
                continue;
            }
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
            copy.reset();
            if (!working.isEmpty())
                removeWorkingCopy(working);
            continue;
        }

        SubjectRecoveryResult result;
        try {
            result.charactersRestored =
                restoreRows(live, *copy, live.characters(), copy->characters(), bookId, byId);
            result.entitiesRestored =
                restoreRows(live, *copy, live.storyEntities(), copy->storyEntities(), bookId, byId);
            result.referencesRestored =
                restoreRows(live, *copy, live.referenceImages(), copy->referenceImages(), bookId, byId);
            const int links = restoreRows(live, *copy, live.sceneRefs(), copy->sceneRefs(), bookId,
                                          [](const SceneRef& ref) -> QString {
                                              return ref.sceneId + QLatin1Char('|') + ref.refKind + QLatin1Char('|')
                                                  + ref.refId;
                                          });
            if (result.charactersRestored + result.entitiesRestored + result.referencesRestored + links > 0) {
                if (touchProject) {
                    touchProject(bookId);
                } else {
                    live.run([&](SqliteConnection& c) {
                        c.execute(QStringLiteral("UPDATE projects SET updated_at = ? WHERE id = ?"),
                                  {DateTime::now().secondsSinceEpoch(), bookId});
                    });
                }
            }
        } catch (...) {
            copy.reset();
            removeWorkingCopy(working);
            throw;
        }
        copy.reset();
        removeWorkingCopy(working);
        return result;
    }
    // No copy holds the book: there is nothing to bring back, unless no copy
    // could be read at all.
    if (!anyOpened && firstFailure)
        std::rethrow_exception(firstFailure);
    return {};
}
