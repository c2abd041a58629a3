/*
 * Binds the synchronised tables to the sync engine by filling one RemoteTableMapper of closures
 * per row type. One template builds them from a table accessor, a key function and an optional
 * file lister; the closures that take a row first unpack the shared SyncRow variant, so a row of
 * another table throws instead of being misread. The list is built on first use and kept, and its
 * order is the order in which the engine walks the tables. The static helpers read key and clock
 * straight from backend JSON and must give the same key text as the local side, because the engine
 * matches rows by it.
 */
#include "services/sync/remote_mappers.h"

#include "data/sync_row_access.h"
#include "services/sync/remote_columns.h"
#include "services/sync/sync_async.h"

#include <QPromise>
#include <stdexcept>

namespace {

// get_if gives null when the variant holds another row type, which becomes the exception. The
// returned reference points into the variant passed in, so it must not outlive that row.
template <class R>
const R& syncMappedRow(const SyncRow& row)
{
    const R* r = std::get_if<R>(&row);
    if (!r)
        throw std::invalid_argument(std::string("row of another table handed to the mapper of ")
                                    + tableSchemaOf<R>().sqlName);
    return *r;
}

// The two overloads let the generic clock closure accept row types whose updatedAt is plain as
// well as those where it is optional.
std::optional<DateTime> syncClockValue(const DateTime& v) { return v; }
std::optional<DateTime> syncClockValue(const std::optional<DateTime>& v) { return v; }

// Only an absent name is left out; a name that is set but empty is still appended.
void syncAppendIfSet(QStringList& out, const std::optional<QString>& name)
{
    if (name)
        out.append(*name);
}

// R is the row type behind the closures. Table is deduced separately from the accessor, so this
// signature does not check that the accessor yields rows of R; a mismatch shows up when a closure
// unpacks the row and throws.
template <class R, class Table>
RemoteTableMapper makeSyncMapper(const char* remoteName, const QString& key, bool hasUpdatedAt,
                             const Table& (DatabaseTables::*table)() const,
                             std::function<QString(const R&)> keyOf,
                             std::function<QStringList(const R&)> filesOf)
{
    RemoteTableMapper m;
    m.table = QString::fromLatin1(remoteName);
    m.hasUpdatedAt = hasUpdatedAt;
    // Key "id" becomes "user_id,id". The engine cuts the prefix off again to get its sort order,
    // so the two must keep the same form.
    m.conflictColumns = QStringLiteral("user_id,") + key;
    m.keyOf = [keyOf](const SyncRow& row) { return keyOf(syncMappedRow<R>(row)); };
    // Decided at compile time: a row type without an updatedAt member gets a clock that reports
    // none.
    if constexpr (requires(const R& r) { r.updatedAt; })
        m.localClock = [](const SyncRow& row) { return syncClockValue(syncMappedRow<R>(row).updatedAt); };
    else
        m.localClock = [](const SyncRow& row) -> std::optional<DateTime> {
            // The result is dropped on purpose; the call is there so that a row of another table
            // throws here too.
            syncMappedRow<R>(row);
            return std::nullopt;
        };
    m.toRemote = [](const SyncRow& row) { return toRemote(syncMappedRow<R>(row)); };
    m.fromRemote = [](const Json& map) -> SyncRow { return fromRemote<R>(map); };
    // The rows are copied into variants, so the result stands apart from the table it was read
    // from. syncflow::now turns an exception into a failed future, which the caller meets when it
    // asks for the result.
    m.loadLocal = [table](SyncRowAccess& access) {
        return syncflow::now([&] {
            const auto rows = access.all(table);
            return std::vector<SyncRow>(rows.begin(), rows.end());
        });
    };
    // The write has already happened, or failed, when the future comes back. A caller that drops
    // the future also drops the failure.
    m.upsertLocal = [](SyncRowAccess& access, const SyncRow& row) {
        return syncflow::now([&] { access.put(syncMappedRow<R>(row)); });
    };
    // Without a lister the member stays an empty std::function, and calling that throws
    // std::bad_function_call, so a caller has to test it first.
    if (filesOf)
        m.filesOf = [filesOf](const SyncRow& row) { return filesOf(syncMappedRow<R>(row)); };
    return m;
}

template <class R>
QString syncIdOf(const R& r)
{
    return r.id;
}

// Lists the cover, then the style references, then the remaining pictures and audio. A file named
// by two columns appears twice, as nothing here removes duplicates.
QStringList syncBookFiles(const Project& b)
{
    QStringList out;
    syncAppendIfSet(out, b.coverImageFile);
    out.append(styleRefFiles(b));
    for (const auto* name : {&b.backCoverImageFile, &b.authorPhotoFile, &b.coverAudioFile, &b.dedicationAudioFile,
                             &b.publisherStyleRefFile, &b.publisherImageFile, &b.backCoverLogoFile,
                             &b.authorStyleRefFile, &b.authorImageFile, &b.dedicationStyleRefFile,
                             &b.dedicationImageFile})
        syncAppendIfSet(out, *name);
    return out;
}

// The remote names are plain text that no compiler check covers, and they are also the names the
// engine uses for requests, labels and row cursors.
std::vector<RemoteTableMapper> makeAllSyncMappers()
{
    const QString id = QStringLiteral("id");
    std::vector<RemoteTableMapper> all;
    all.push_back(makeSyncMapper<Project>("projects", id, true, &DatabaseTables::projects, syncIdOf<Project>, syncBookFiles));
    all.push_back(makeSyncMapper<Scene>("scenes", id, true, &DatabaseTables::scenes, syncIdOf<Scene>,
                                    std::function<QStringList(const Scene&)>([](const Scene& s) {
                                        QStringList out;
                                        syncAppendIfSet(out, s.imageFile);
                                        syncAppendIfSet(out, s.audioFile);
                                        return out;
                                    })));
    all.push_back(makeSyncMapper<Character>("characters", id, true, &DatabaseTables::characters, syncIdOf<Character>,
                                        std::function<QStringList(const Character&)>([](const Character& c) {
                                            QStringList out;
                                            syncAppendIfSet(out, c.referenceImageFile);
                                            return out;
                                        })));
    all.push_back(makeSyncMapper<StoryEntity>("story_entities", id, true, &DatabaseTables::storyEntities,
                                          syncIdOf<StoryEntity>,
                                          std::function<QStringList(const StoryEntity&)>([](const StoryEntity& e) {
                                              QStringList out;
                                              syncAppendIfSet(out, e.referenceImageFile);
                                              return out;
                                          })));
    // fileName is not optional here, so each row names exactly one file.
    all.push_back(makeSyncMapper<ReferenceImage>(
        "reference_images", id, true, &DatabaseTables::referenceImages, syncIdOf<ReferenceImage>,
        std::function<QStringList(const ReferenceImage&)>([](const ReferenceImage& r) { return QStringList{r.fileName}; })));
    all.push_back(makeSyncMapper<BookAsset>("book_assets", id, true, &DatabaseTables::bookAssets, syncIdOf<BookAsset>,
                                        std::function<QStringList(const BookAsset&)>([](const BookAsset& a) {
                                            QStringList out;
                                            syncAppendIfSet(out, a.imageFile);
                                            syncAppendIfSet(out, a.docFile);
                                            return out;
                                        })));
    // These rows have no id, so the key is joined from three columns: scene "s1", kind "k" and
    // reference "c7" give "s1|k|c7". remoteKeyOf must build the same text, and the engine splits a
    // tombstone's row id at the same character. With no updated_at, the engine compares this table
    // on each run.
    all.push_back(makeSyncMapper<SceneRef>("scene_refs", QStringLiteral("scene_id,ref_kind,ref_id"), false,
                                       &DatabaseTables::sceneRefs,
                                       std::function<QString(const SceneRef&)>([](const SceneRef& r) -> QString {
                                           return r.sceneId + QLatin1Char('|') + r.refKind + QLatin1Char('|') + r.refId;
                                       }),
                                       {}));
    all.push_back(makeSyncMapper<ImageSet>("image_sets", id, true, &DatabaseTables::imageSets, syncIdOf<ImageSet>, {}));
    all.push_back(makeSyncMapper<ImageVersion>(
        "image_versions", id, true, &DatabaseTables::imageVersions, syncIdOf<ImageVersion>,
        std::function<QStringList(const ImageVersion&)>([](const ImageVersion& v) { return QStringList{v.fileName}; })));
    all.push_back(makeSyncMapper<AssetImageVersion>("asset_image_versions", id, true, &DatabaseTables::assetImageVersions,
                                                syncIdOf<AssetImageVersion>,
                                                std::function<QStringList(const AssetImageVersion&)>(
                                                    [](const AssetImageVersion& v) { return QStringList{v.fileName}; })));
    all.push_back(makeSyncMapper<StoryVersion>("story_versions", id, true, &DatabaseTables::storyVersions,
                                           syncIdOf<StoryVersion>, {}));
    all.push_back(makeSyncMapper<SceneTextVersion>("scene_text_versions", id, true, &DatabaseTables::sceneTextVersions,
                                               syncIdOf<SceneTextVersion>, {}));
    all.push_back(makeSyncMapper<Author>("authors", id, true, &DatabaseTables::authors, syncIdOf<Author>,
                                     std::function<QStringList(const Author&)>([](const Author& a) {
                                         QStringList out;
                                         syncAppendIfSet(out, a.photoFile);
                                         return out;
                                     })));
    all.push_back(makeSyncMapper<IsbnPoolData>("isbn_pool", id, true, &DatabaseTables::isbnPool, syncIdOf<IsbnPoolData>, {}));
    // The backend name is singular while the local table is "imprints"; the engine's localTableOf
    // translates between them.
    all.push_back(makeSyncMapper<Imprint>("imprint", id, true, &DatabaseTables::imprints, syncIdOf<Imprint>, {}));
    return all;
}

} // namespace

// A missing and a null member count alike. A malformed updated_at throws and does not fall back to
// created_at.
std::optional<DateTime> RemoteTableMapper::remoteClock(const Json& map)
{
    const auto member = [&](const char* key) -> const Json* {
        const auto it = map.find(key);
        return it == map.end() || it->is_null() ? nullptr : &*it;
    };
    if (const Json* updated = member("updated_at"))
        return remoteDateTime(*updated);
    return remoteDateTimeOrNull(member("created_at"));
}

// A missing or null id leads to the joined key, whose three parts are required: a row with neither
// form throws RemoteValueError.
QString RemoteTableMapper::remoteKeyOf(const Json& map)
{
    if (const auto id = remote::textOrNull(map, "id"))
        return *id;
    return remote::text(map, "scene_id") + QLatin1Char('|') + remote::text(map, "ref_kind") + QLatin1Char('|')
        + remote::text(map, "ref_id");
}

const std::vector<const RemoteTableMapper*>& buildRemoteTableMappers()
{
    // The second list holds pointers into this vector, so it has to be built first and must not be
    // changed afterwards, or the pointers would dangle.
    static const std::vector<RemoteTableMapper> mappers = makeAllSyncMappers();
    static const std::vector<const RemoteTableMapper*> list = [] {
        std::vector<const RemoteTableMapper*> out;
        for (const auto& m : mappers)
            out.push_back(&m);
        return out;
    }();
    return list;
}

// A text that parses as a JSON array wins even when it is empty: "[]" gives no files although the
// single column may be set. Blank text, broken JSON or another JSON kind falls through to the
// single file. Items that are not text are dropped, so ["a.png", 3] gives just a.png.
QStringList styleRefFiles(const Project& book)
{
    if (book.styleReferenceFiles && !book.styleReferenceFiles->trimmed().isEmpty()) {
        const auto parsed = json::tryParse(*book.styleReferenceFiles);
        if (parsed && parsed->is_array()) {
            QStringList out;
            for (const auto& item : *parsed)
                if (item.is_string())
                    out.append(QString::fromStdString(item.get<std::string>()));
            return out;
        }
    }
    if (book.styleReferenceFile && !book.styleReferenceFile->isEmpty())
        return {*book.styleReferenceFile};
    return {};
}
