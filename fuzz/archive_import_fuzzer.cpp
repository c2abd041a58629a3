// Feeds arbitrary bytes to the book archive reader and the archive import.
// The first byte picks the path: 0 reads the bytes as book.json, 1 imports
// them as a ZIP file, 2 imports a ZIP whose book.json holds the bytes.

#include "data/book_archive.h"
#include "data/drift_project_repository.h"
#include "data/repository_exception.h"
#include "data/schema/table_info.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// State that lasts across inputs: one temporary image folder, one in-memory database and the
// repository over both. The members stand in dependency order, because the repository is built on
// a reference to the database.
struct Context {
    QTemporaryDir images{QDir::tempPath() + QStringLiteral("/bilvaro-fuzz-XXXXXX")};
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    std::unique_ptr<DriftProjectRepository> repo;

    Context()
    {
        // A non-empty variable replaces the temporary folder as images root. That folder has to be
        // empty at the start, since importAndDiscard aborts on any entry it finds there.
        const QByteArray root = qgetenv("BILVARO_FUZZ_IMAGES_ROOT");
        repo = std::make_unique<DriftProjectRepository>(
            *db, root.isEmpty() ? images.path() : QString::fromLocal8Bit(root));
        bookarchive::ArchiveLimits limits;
        limits.maxTotalBytes = 64 * 1024 * 1024;
        limits.maxEntries = 2000;
        repo->setArchiveLimits(limits);
    }
};

Context* context = nullptr;

// Puts the input into a well-formed ZIP, so the fuzzer gets past the container format and
// exercises what book.json says. The other three entries hold just "img", which gives paths named
// in the JSON something to hit.
QByteArray zipWithBookJson(const QByteArray& json)
{
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    zip.open(QuaZip::mdCreate);
    for (const char* name : {"book.json", "00_cover.png", "szenen/seite_01.jpg", "refs/char_0"}) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)));
        // Wrapping the name in QByteArray compares the text; two plain char pointers would compare
        // addresses.
        file.write(QByteArray(name) == "book.json" ? json : QByteArray("img"));
        file.close();
    }
    // Closing writes the ZIP's central directory, so the bytes in out are a complete archive only
    // from here on.
    zip.close();
    return out;
}

// Imports one archive and removes its traces, so the next input meets the same state. The two
// caught exception types count as a normal refusal; the check of the images root runs after a
// refusal as well as after a success.
void importAndDiscard(const QByteArray& archive)
{
    try {
        const Project p = context->repo->importProjectArchive(archive);
        context->repo->deleteProject(p.id);
        std::vector<QString> ids;
        // Deletion markers are cleared too, otherwise the in-memory database could grow from input
        // to input.
        for (const SyncTombstone& t : context->repo->loadTombstones())
            ids.push_back(t.id);
        context->repo->clearTombstones(ids);
    } catch (const RepositoryException&) {
    } catch (const InvalidDataException&) {
    }
    // Nothing may stay behind in the images root after a discarded import.
    if (!QDir(context->repo->currentImagesRootPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Static because QCoreApplication has to outlive this call, and made before the Context so
    // that Qt is set up when the repository is built.
    static QCoreApplication app(*argc, *argv);
    context = new Context;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no path to pick, and size - 1 would wrap around.
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The remainder lets every byte value pick a path: 7 gives 1 and imports a ZIP, 5 gives 2 and
    // lands in default.
    switch (data[0] % 3) {
    case 0:
        try {
            bookarchive::readBookJson(bytes);
        } catch (const RepositoryException&) {
        }
        break;
    case 1: importAndDiscard(bytes); break;
    default: importAndDiscard(zipWithBookJson(bytes)); break;
    }
    // Handles events the input left queued, so they don't run during a later one.
    QCoreApplication::processEvents();
    return 0;
}
