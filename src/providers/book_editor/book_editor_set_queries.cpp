// Read-only questions about the book's image sets: which scenes have a
// picture where, what a set holds, what a restyle would redraw and cost.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "models/book_setup.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "providers/book_editor/book_image_rules.h"

#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// The path of a stored name in the folder when it is a file there; worker side.
std::optional<QString> setQueryExistingFile(const QString& folder, const QString& name)
{
    const QString path = safepaths::childOrEmpty(folder, name);
    // isFile also turns down a folder of that name, so a returned path was a file at the moment of
    // the check.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace

// From the membership map ------------------------------------------------------------

std::optional<bool> BookTrayController::sceneHasImageInSet(const QString& sceneId, const ImageSet& set) const
{
    // Without a membership map the answer is nullopt, meaning not known, which callers must keep
    // apart from false.
    const auto& setSceneIds = m_book.sets().setSceneIds();
    if (!setSceneIds)
        return std::nullopt;
    // The map's key is optional: the entry under nullopt holds the scenes with pictures that
    // belong to no set.
    auto holds = [&](const std::optional<QString>& key) {
        const auto found = setSceneIds->find(key);
        return found != setSceneIds->end() && found->second.contains(sceneId);
    };
    // Pictures without a set count as the standard set's. A scene found just under nullopt gives
    // true for the standard set and false for another one.
    return holds(set.id) || (BookImageSetsController::isStandardSet(set) && holds(std::nullopt));
}

// Counts scenes, not pictures, and gives 0 while there is no membership map, so a 0 alone does not
// prove the set empty.
int BookTrayController::imageCountForSet(const ImageSet& set) const
{
    const auto& setSceneIds = m_book.sets().setSceneIds();
    if (!setSceneIds)
        return 0;
    QSet<QString> scenes;
    // Assigning makes a separate QSet value, so the unite below leaves the membership map
    // unchanged.
    if (const auto found = setSceneIds->find(set.id); found != setSceneIds->end())
        scenes = found->second;
    // A union rather than a sum, as a scene can stand under both keys: a, b under the set and b, c
    // under nullopt make 3, not 4.
    if (BookImageSetsController::isStandardSet(set))
        if (const auto without = setSceneIds->find(std::nullopt); without != setSceneIds->end())
            scenes.unite(without->second);
    return static_cast<int>(scenes.size());
}

// From storage ------------------------------------------------------------------------

QFuture<std::optional<QString>> BookTrayController::sceneImageForSet(const QString& sceneId, const ImageSet& set)
{
    // The worker finds the file name, and the continuation turns it into a path in the book's
    // thread. Holding self keeps the book alive in between.
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, sceneId, setId = set.id, standard = BookImageSetsController::isStandardSet(set)] {
            std::optional<ImageVersion> newest;
            // Oldest first: of equal times the later row is the newer one.
            for (const ImageVersion& v : repo.loadImageVersions(sceneId))
                if ((v.setId == setId || (standard && !v.setId)) && (!newest || !v.createdAt.isBefore(newest->createdAt)))
                    newest = v;
            return newest ? std::optional<QString>(newest->fileName) : std::nullopt;
        })
        .then(&m_book, [self, this](const std::optional<QString>& name) { return self->fileForName(name); });
}

// Collects the set's picture files in four groups. The book's lists, folder and texts are copied
// here first, so the worker reads just the repository, the disk and its own copies.
QFuture<std::vector<BookTrayController::ImageGroup>> BookTrayController::imagesForSet(const QString& setId)
{
    // An id that matches no set leaves this empty. The style reference group is then skipped,
    // while the other lookups still run with the id.
    std::optional<ImageSet> set;
    for (const ImageSet& s : m_imageSets)
        if (s.id == setId) {
            set = s;
            break;
        }
    std::vector<std::pair<QString, QString>> subjects; // owner id, kind
    for (const Character& c : m_characters)
        subjects.emplace_back(c.id, QStringLiteral("character"));
    for (const StoryEntity& e : m_entities)
        subjects.emplace_back(e.id, e.kind);
    QStringList sceneIds;
    for (const Scene& scene : m_scenes)
        sceneIds << scene.id;
    // The translated labels are taken before the job starts, so the worker does not touch the
    // texts.
    const AppLocalizations& t = repositoryTexts();
    const QStringList groupNames = {t.bookSetGroupStyleRef(), t.bookSetGroupSubjects(), t.bookSetGroupCovers(),
                                    t.bookSetGroupScenes()};
    return m_executor.run([&repo = m_repository, bookId = m_project.id, folder = m_book.imagesDir(), set, setId, subjects,
                           sceneIds, groupNames] {
        // The index ties these lists to groupNames: 0 style references, 1 subjects, 2 covers, 3
        // scenes. A new group needs a place in both, and the size and the loop limit below must
        // follow.
        QStringList groups[4];
        if (set)
            for (const QString& name : imagerules::decodeFileList(set->styleRefFiles))
                if (const std::optional<QString> path = setQueryExistingFile(folder, name))
                    groups[0] << *path;
        // A subject adds at most one picture, and none when it has no member in this set or the
        // member's file is not on disk.
        for (const auto& [ownerId, kind] : subjects)
            if (const auto member = imagerules::setMemberReference(repo.loadReferenceImages(ownerId), setId))
                if (const std::optional<QString> path = setQueryExistingFile(folder, member->fileName))
                    groups[1] << *path;
        for (const QString& slot : {QStringLiteral("cover"), QStringLiteral("back")})
            if (const auto member = imagerules::setMemberAsset(repo.loadAssetImageVersions(bookId, slot), setId))
                if (const std::optional<QString> path = setQueryExistingFile(folder, member->fileName))
                    groups[2] << *path;
        for (const QString& sceneId : sceneIds)
            if (const auto member = imagerules::setMemberVersion(repo.loadImageVersions(sceneId), setId))
                if (const std::optional<QString> path = setQueryExistingFile(folder, member->fileName))
                    groups[3] << *path;
        // Groups without files are left out, so a caller must go by the label and not by the
        // position in the result.
        std::vector<ImageGroup> out;
        for (int i = 0; i < 4; ++i)
            if (!groups[i].isEmpty())
                out.push_back(ImageGroup{groups[i], groupNames[i]});
        return out;
    });
}

// Looks for one picture to stand for the set: the front cover, then the scenes in book order. A
// member whose file is missing does not end the search, and the scene loop stops at the first file
// found, so later scenes' versions are not loaded.
QFuture<std::optional<QString>> BookTrayController::imageSetThumbnailFile(const QString& setId)
{
    QStringList sceneIds;
    for (const Scene& scene : m_scenes)
        sceneIds << scene.id;
    return m_executor.run(
        [&repo = m_repository, bookId = m_project.id, folder = m_book.imagesDir(), setId, sceneIds]() -> std::optional<QString> {
            if (const auto cover =
                    imagerules::setMemberAsset(repo.loadAssetImageVersions(bookId, QStringLiteral("cover")), setId))
                if (const std::optional<QString> path = setQueryExistingFile(folder, cover->fileName))
                    return path;
            for (const QString& sceneId : sceneIds)
                if (const auto member = imagerules::setMemberVersion(repo.loadImageVersions(sceneId), setId))
                    if (const std::optional<QString> path = setQueryExistingFile(folder, member->fileName))
                        return path;
            return std::nullopt;
        });
}

// Gives nullopt for no id, an unknown id and a blank name alike, leaving the choice of a
// substitute to the caller. Trimming serves the test alone; a name with outer spaces is returned
// as stored.
std::optional<QString> BookTrayController::imageSetName(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const ImageSet& set : m_imageSets)
        if (set.id == *id)
            return set.name.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(set.name);
    return std::nullopt;
}

// Lists a subject's reference pictures from other sets for the case that the active set has none.
// The gallery is loaded by the worker; sets, names and files are checked in the book's thread.
QFuture<std::vector<BookTrayController::ReferenceElsewhere>>
BookTrayController::referenceImagesElsewhere(const QString& ownerId)
{
    auto self = m_book.shared_from_this();
    return m_executor.run([&repo = m_repository, ownerId] { return repo.loadReferenceImages(ownerId); })
        .then(&m_book, [self, this](std::vector<ReferenceImage> gallery) {
            std::vector<ReferenceElsewhere> out;
            // One picture in the active set is enough for an empty result.
            if (std::any_of(gallery.begin(), gallery.end(),
                            [&](const ReferenceImage& r) { return self->sets().versionInActiveSet(r.setId); }))
                return out;
            // Primary pictures move to the front and the rest keep their order: a, b, c with b
            // primary becomes b, a, c. It has to come before the duplicate check, so that among
            // rows sharing a file the primary one is kept.
            std::stable_partition(gallery.begin(), gallery.end(), [](const ReferenceImage& r) { return r.isPrimary; });
            QSet<QString> seen;
            for (const ReferenceImage& ref : gallery) {
                if (seen.contains(ref.fileName))
                    continue;
                seen.insert(ref.fileName);
                const std::optional<QString> path = self->fileForName(ref.fileName);
                if (!path || !self->exists(*path))
                    continue;
                // A picture without a set, or from a set with a blank or unknown name, is shown
                // under the standard set's name.
                out.push_back(ReferenceElsewhere{
                    ref, imageSetName(ref.setId).value_or(repositoryTexts().bookSetStandardName())});
            }
            return out;
        });
}

// The active set ------------------------------------------------------------------------

bool BookTrayController::activeSetIsVariant() const
{
    // Having no active set counts as not being a variant.
    const std::optional<ImageSet> set = m_book.sets().activeImageSet();
    return set && !BookImageSetsController::isStandardSet(*set);
}

bool BookTrayController::activeSetIsColouringBook() const
{
    const std::optional<ImageSet> set = m_book.sets().activeImageSet();
    // The set stores its colour mode as text, so it is compared with the enumerator's name.
    return set && !BookImageSetsController::isStandardSet(*set) && set->colorMode == enumName(ColorMode::blackWhite);
}

bool BookTrayController::activeSetMissingStyleRefs()
{
    const std::optional<ImageSet> set = m_book.sets().activeImageSet();
    // True for a variant with a blank list of style references while the book itself has one. With
    // no style reference in the book there is nothing to miss, so the answer is false.
    return set && !BookImageSetsController::isStandardSet(*set) && set->styleRefFiles.trimmed().isEmpty() && m_book.references().hasStyleReference();
}

// Restyle counts and cost ------------------------------------------------------------------

int BookTrayController::restyleableSceneCount() const
{
    // Goes by the stored name without looking at the disk, unlike the subject and cover counts
    // below.
    return static_cast<int>(std::count_if(m_scenes.begin(), m_scenes.end(), [](const Scene& s) {
        return s.imageFile && !s.imageFile->trimmed().isEmpty();
    }));
}

// Counts characters and entities whose reference picture is a file that exists, at most one for
// each.
int BookTrayController::restyleSubjectRefCount()
{
    auto existing = [this](const std::optional<QString>& name) {
        const std::optional<QString> path = m_book.fileForName(name);
        return path && m_book.exists(*path);
    };
    int count = 0;
    for (const Character& c : m_characters)
        count += existing(c.referenceImageFile) ? 1 : 0;
    for (const StoryEntity& e : m_entities)
        count += existing(e.referenceImageFile) ? 1 : 0;
    return count;
}

int BookTrayController::restyleStyleRefCount()
{
    return static_cast<int>(m_book.references().styleReferenceImages().size());
}

// Gives 0 to 2: the front and the back cover, where a name is set and its file exists.
int BookTrayController::restyleCoverCount()
{
    int count = 0;
    for (const std::optional<QString>& name : {m_project.coverImageFile, m_project.backCoverImageFile})
        if (const std::optional<QString> path = m_book.fileForName(name); path && m_book.exists(*path))
            ++count;
    return count;
}

int BookTrayController::restyleJobCount()
{
    // Style references have their own count and are not part of this sum. With 10 scenes, 3
    // subjects and 2 covers it gives 15 jobs.
    return restyleableSceneCount() + restyleSubjectRefCount() + restyleCoverCount();
}

int BookTrayController::regenerableSceneCount() const
{
    // Here a scene needs text or an illustration idea, not a picture, so this number can be higher
    // or lower than restyleableSceneCount.
    return static_cast<int>(std::count_if(m_scenes.begin(), m_scenes.end(), [](const Scene& s) {
        return !s.sceneText.trimmed().isEmpty() || !s.illustrationIdea.trimmed().isEmpty();
    }));
}

// Takes the style reference names from the first standard set and falls back to the book's own
// when that list is empty or no such set exists. Names whose files are missing are not counted, so
// the result can be 0 even when names are stored.
int BookTrayController::styleRefRecomputeSourceCount()
{
    QStringList names;
    for (const ImageSet& set : m_imageSets)
        if (BookImageSetsController::isStandardSet(set)) {
            names = imagerules::decodeFileList(set.styleRefFiles);
            break;
        }
    if (names.isEmpty())
        names = m_book.references().styleReferenceFileNames();
    return static_cast<int>(std::count_if(names.begin(), names.end(), [this](const QString& name) {
        const std::optional<QString> path = m_book.fileForName(name);
        return path && m_book.exists(*path);
    }));
}

double BookTrayController::imageApproxCostUsd() const
{
    // The price follows the book's resolution, not the one a running restyle may have set for
    // itself.
    return usdPerImage(m_book.bookResolution());
}

QString BookTrayController::restyleCostEstimate(const AiUsageProvider* usage)
{
    const int jobs = restyleJobCount();
    // Job count times the price of one image: 15 jobs at 0.04 would be formatted from 0.60.
    return repositoryTexts().bookSetRestyleCostEstimate(jobs, formatAiPrice(usage, jobs * imageApproxCostUsd()));
}

// The running restyle -------------------------------------------------------------------------

QStringList BookTrayController::restyledImages() const
{
    QStringList files;
    // A name that does not resolve to a path is left out; whether the file exists is not checked
    // here.
    for (const QString& name : m_book.sets().restyledFiles())
        if (const std::optional<QString> path = m_book.fileForName(name))
            files << *path;
    return files;
}

// Sorts the restyled files into groups by comparing label texts, so the labels recorded for the
// files must match the present translations. The fixed label order decides the order of the
// groups, and within one the files keep the order of restyledFiles.
std::vector<BookTrayController::ImageGroup> BookTrayController::restyledImageGroups() const
{
    const AppLocalizations& t = repositoryTexts();
    std::vector<ImageGroup> out;
    const QStringList restyled = m_book.sets().restyledFiles();
    const QHash<QString, QString> groups = m_book.sets().restyledFileGroups();
    for (const QString& group :
         {t.bookSetGroupStyleRef(), t.bookSetGroupSubjects(), t.bookSetGroupCovers(), t.bookSetGroupScenes()}) {
        QStringList files;
        for (const QString& name : restyled)
            if (groups.value(name) == group)
                if (const std::optional<QString> path = m_book.fileForName(name))
                    files << *path;
        if (!files.isEmpty())
            out.push_back(ImageGroup{files, group});
    }
    return out;
}

QString BookTrayController::restyleQualityLabel() const
{
    // Without a batch there is no quality to name, hence the empty label.
    if (m_book.imageJobs().batchTotal() < 1)
        return QString();
    // A resolution set for the restyle goes before the book's.
    return shortLabel(m_book.sets().restyleResolution().value_or(m_book.bookResolution()));
}

std::optional<QString> BookTrayController::lastRestyledImage() const
{
    return m_book.fileForName(m_book.sets().lastRestyledFile());
}
