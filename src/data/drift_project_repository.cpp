// The frame every layer of the SQLite repository shares: ids, the clock,
// the book folders, the transactions and their announcement.

#include "data/drift_project_repository.h"

#include "data/repository_exception.h"
#include "data/repository_files.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "data/schema/record_ops.h"
#include "data/sql/sqlite_connection.h"
#include "l10n/app_localizations_de.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QUuid>

namespace {

// The ids hold no braces; a book's id also names its folder in imagesDir().
QString randomUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::optional<QString> nonBlank(std::optional<QString> path)
{
    // A blank override such as "  " counts as none, so rootPath() falls back to the documents
    // folder. Any other path is kept as given, outer spaces included.
    if (path && path->trimmed().isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

// ---------------------------------------------------------------- frame

DriftRepositoryBase::DriftRepositoryBase(AppDatabase& db, std::optional<QString> imagesRootOverride,
                                         UuidGenerator newUuid, Clock clock)
    : m_db(db),
      m_rootOverride(nonBlank(std::move(imagesRootOverride))),
      m_newUuid(newUuid ? std::move(newUuid) : UuidGenerator(randomUuid)),
      m_clock(clock ? std::move(clock) : Clock(&DateTime::now)),
      m_notifier(std::make_unique<TableChangeNotifier>())
{
}

DriftRepositoryBase::~DriftRepositoryBase() = default;

DateTime DriftRepositoryBase::now() const
{
    // The way through whole seconds drops the fraction: a clock at 10.9 s yields 10 s.
    return DateTime::fromSecondsSinceEpoch(m_clock().secondsSinceEpoch());
}

QString DriftRepositoryBase::newId() const { return m_newUuid(); }

QString DriftRepositoryBase::rootPath() const
{
    {
        // The override is copied out under the lock. QMutex is not recursive, so code holding
        // m_rootMutex must not call rootPath(), nor imagesDir() or readablePath(), which call it.
        QMutexLocker lock(&m_rootMutex);
        if (m_rootOverride)
            return *m_rootOverride;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw RepositoryException(repositoryTexts().repositoryNoDocumentsFolder(),
                                  QStringLiteral("QStandardPaths::DocumentsLocation is empty"));
    return documents + QStringLiteral("/Nuvik/images");
}

QString DriftRepositoryBase::imagesDir(const QString& bookId)
{
    const QString folder = safepaths::child(rootPath(), bookId);
    // mkpath() also succeeds when the folder has appeared since the test. A plain file of that
    // name is not a folder, so it ends in the exception.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw RepositoryException(repositoryTexts().repositoryFolderNotCreated(QDir::toNativeSeparators(folder)),
                                  folder);
    return folder;
}

void DriftRepositoryBase::deleteFiles(const QString& bookId, const std::vector<std::optional<QString>>& names)
{
    // Failed deletions are skipped, but imagesDir() can still throw and creates a missing folder,
    // even when `names` is empty.
    repofiles::removeStoredFiles(imagesDir(bookId), names);
}

void DriftRepositoryBase::recordTombstone(SqliteConnection& c, const QString& table, const QString& rowId,
                                          const std::optional<QString>& projectId)
{
    // The tombstone has an id of its own, separate from `rowId`, which names the row it stands
    // for.
    records::insert(c, SyncTombstone{newId(), table, rowId, projectId, now()});
}

void DriftRepositoryBase::touchProject(SqliteConnection& c, const QString& bookId)
{
    ProjectsCompanion stamp;
    stamp.updatedAt = now();
    records::update(c, stamp, QStringLiteral("id = ?"), {bookId});
}

void DriftRepositoryBase::writeTransaction(const QSet<QString>& tables,
                                           const std::function<void(SqliteConnection&)>& body)
{
    try {
        m_db.run([&](SqliteConnection& c) {
            // Read before the depth is raised: only a write that finds 0 announces. With an outer
            // write of {projects} around an inner one of {scenes}, the inner adds scenes at depth
            // 1, then the outer adds projects and announces both at once.
            const bool outer = m_writeDepth == 0;
            ++m_writeDepth;
            try {
                c.transaction([&] { body(c); });
            } catch (...) {
                // The depth must drop on failure too, or no later write would count as outer and
                // announcements would stop. A failed inner write leaves the pending set alone,
                // since the outer write may catch the error and still commit; only a failing outer
                // write clears it.
                --m_writeDepth;
                if (outer)
                    m_pendingTables.clear();
                throw;
            }
            // Depth and pending set are both reset before announce() runs, so a write started from
            // there would count as an outer one with its own tables.
            --m_writeDepth;
            m_pendingTables += tables;
            // Live queries and the sync hear of a change only once it is on disk.
            if (outer && !m_pendingTables.isEmpty())
                m_notifier->announce(std::exchange(m_pendingTables, {}));
        });
    } catch (...) {
        rethrowForUser(true);
    }
}

void DriftRepositoryBase::rethrowForUser(bool writing)
{
    // Call this only from within a catch block: a bare throw without a current exception ends the
    // program. Exceptions that match no handler, such as std::bad_alloc, leave unchanged.
    const AppLocalizations& texts = repositoryTexts();
    try {
        throw;
    } catch (const UserError&) {
        // Already worded for the user, so it passes through as it is.
        throw;
    } catch (const SqliteException& e) {
        throw RepositoryException(writing ? texts.repositoryWriteFailed() : texts.repositoryReadFailed(),
                                  e.message());
    } catch (const InvalidDataException& e) {
        throw RepositoryException(texts.repositoryInvalidData(), e.message());
    } catch (const RowMappingException& e) {
        throw RepositoryException(texts.repositoryDamagedRow(), QString::fromUtf8(e.what()));
    }
}

const AppLocalizations& repositoryTexts()
{
    // Built at the first call, which C++ makes thread-safe for local statics; the returned
    // reference stays valid until the program exits.
    static const AppLocalizationsDe german;
    return german;
}

QString DriftRepositoryBase::readablePath(const QString& folder, const QString& name) const
{
    // Whether the file exists is not tested here.
    if (safepaths::isPlainSegment(name))
        return folder + QLatin1Char('/') + name;
    if (name.isEmpty())
        return {};
    // Names from synchronised or imported rows are bare names; anything else
    // is read only when it stays inside the images root.
    const QString candidate = QDir::isAbsolutePath(name) ? name : folder + QLatin1Char('/') + name;
    // With root /img and folder /img/b1, "../b2/a.png" stays below the root and is accepted, while
    // "../../a.png" leaves it and gives an empty path plus a warning.
    if (safepaths::isStrictlyInside(candidate, rootPath()))
        return safepaths::normalized(candidate);
    qWarning("Datei nicht gelesen: „%s“ liegt nicht im Bilderordner.", qUtf8Printable(name));
    return {};
}

void DriftRepositoryBase::requireSameBook(const QString& rowBookId, const QString& bookId)
{
    if (rowBookId != bookId)
        throw RepositoryException(repositoryTexts().repositoryOtherBook(),
                                  QStringLiteral("row of book %1, asked for book %2").arg(rowBookId, bookId));
}

void DriftRepositoryBase::requireSceneOfBook(const QString& sceneId, const QString& bookId)
{
    std::optional<QString> owner;
    read([&](SqliteConnection& c) {
        c.query(QStringLiteral("SELECT project_id FROM scenes WHERE id = ?"), {sceneId},
                [&](const SqlRow& row) { owner = row.text(0); });
    });
    // An unknown scene leaves `owner` empty and passes without an error, so a caller that needs
    // the scene to exist must test that itself.
    if (owner)
        requireSameBook(*owner, bookId);
}

Character DriftRepositoryBase::characterFromDraft(const CharacterDraft& draft, const QString& bookId,
                                                  const DateTime& time) const
{
    // Fields not set below keep their defaults. The time comes from the caller, so several
    // characters can share one stamp; nothing is written to the database here.
    Character ch = Character::withDefaults();
    ch.id = newId();
    ch.projectId = bookId;
    ch.name = draft.name;
    ch.description = draft.description;
    ch.aliases = draft.aliases;
    ch.note = draft.note;
    ch.category = draft.category;
    ch.createdAt = time;
    ch.updatedAt = time;
    return ch;
}

// ---------------------------------------------------------------- the whole repository

DriftProjectRepository::DriftProjectRepository(AppDatabase& db, std::optional<QString> imagesRootOverride,
                                               UuidGenerator newUuid, Clock clock)
    : DriftAppWideStore(db, std::move(imagesRootOverride), std::move(newUuid), std::move(clock))
{
}

DriftProjectRepository::~DriftProjectRepository() = default;
