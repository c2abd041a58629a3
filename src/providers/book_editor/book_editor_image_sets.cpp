// Image sets of the open book: the standard set, names, creating, renaming,
// deleting and switching, which brings the chosen set's pictures into the
// scenes, covers, subjects and style references.

#include "data/project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_rules.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "utils/date_time.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtDebug>
#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace imagerules {

// Compares trimmed and lower-cased, so " Winter " clashes with "winter", but the answer keeps the
// caller's own spelling. With "Winter" and "Winter (2)" taken, "winter" comes back as "winter
// (3)". A blank name gives an empty string and never gets a number.
QString uniqueSetName(const std::vector<ImageSet>& sets, const QString& name, const std::optional<QString>& exceptId)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    // The set named by exceptId is left out of the taken names. Without that, a rename that only
    // changes upper and lower case would clash with the set's own old name and be given a number.
    QSet<QString> taken;
    for (const ImageSet& set : sets)
        if (!exceptId || set.id != *exceptId)
            taken.insert(set.name.trimmed().toLower());
    if (!taken.contains(trimmed.toLower()))
        return trimmed;
    // Counting starts at 2 because the unnumbered name stands for the first one.
    for (int n = 2; n <= 99; ++n) {
        const QString candidate = trimmed + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
    return trimmed;
}

// Takes everything before the first double underscore: "s1__a.png" gives "s1". A name without the
// separator (index -1) or one that starts with it (index 0) has no scene id. The switch uses this
// to tell which scene a style reference was taken from.
std::optional<QString> sceneIdOfFileName(const QString& name)
{
    const qsizetype at = name.indexOf(QStringLiteral("__"));
    if (at <= 0)
        return std::nullopt;
    return name.left(at);
}

namespace {

/// The set's member among a place's rows: the row of the set that `later`
/// puts last (newest scene or cover version, last reference in the gallery).
template <class Row, class Later>
std::optional<Row> imageSetMember(const std::vector<Row>& rows, const QString& setId, Later later)
{
    // One pass that keeps the best row so far. The first row of the set is taken without asking
    // `later`, so the comparison always has two rows of the same set. Without any row of the set
    // the result is empty.
    std::optional<Row> member;
    for (const Row& row : rows)
        if (row.setId == setId && (!member || later(row, *member)))
            member = row;
    return member;
}

} // namespace

/// Scene versions come oldest first: of equal times the later row wins.
std::optional<ImageVersion> setMemberVersion(const std::vector<ImageVersion>& oldestFirst, const QString& setId)
{
    // "Not before" instead of "after" is what lets the later row win a tie. With rows at 10:00 and
    // 10:00 the second replaces the first.
    return imageSetMember(oldestFirst, setId,
                     [](const ImageVersion& a, const ImageVersion& b) { return !a.createdAt.isBefore(b.createdAt); });
}

/// Slot versions come newest first: of equal times the earlier row wins.
std::optional<AssetImageVersion> setMemberAsset(const std::vector<AssetImageVersion>& newestFirst,
                                                const QString& setId)
{
    // A strict "after" keeps the row already held on a tie, which is the right one here because
    // the list runs the other way round from the scene versions.
    return imageSetMember(newestFirst, setId, [](const AssetImageVersion& a, const AssetImageVersion& b) {
        return a.createdAt.isAfter(b.createdAt);
    });
}

// Picks the reference with the highest sortIndex in the set. Of equal indexes the one further back
// in the given order wins, because the comparison also accepts equality.
std::optional<ReferenceImage> setMemberReference(const std::vector<ReferenceImage>& galleryOrder,
                                                 const QString& setId)
{
    return imageSetMember(galleryOrder, setId,
                     [](const ReferenceImage& a, const ReferenceImage& b) { return a.sortIndex >= b.sortIndex; });
}

} // namespace imagerules

namespace {

// This label, not the name, marks the standard set, so the set can be renamed and is still found.
// versionInActiveSet compares with the same text as its own literal, so both must change together.
const QString kStandardSetStyleLabel = QStringLiteral("standard");

// Turns null, empty and whitespace-only names into "no file". A real name comes back untrimmed,
// since it has to match stored file names exactly.
std::optional<QString> setFileNonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

using imagerules::setMemberAsset;
using imagerules::setMemberReference;
using imagerules::setMemberVersion;

/// Worker side of filing the current pictures without set into the standard set.
struct StandardSetFiling {
    // The set's row as storage returned it last, including style references filled in during the
    // same run.
    ImageSet set;
    bool created = false;
    // Ids of the reference images that got the set id in storage. ensureStandardSet repeats the
    // change on the images held in memory, so that both agree without reloading.
    QSet<QString> filedReferenceIds;
};

// Runs on the executor and works from storage alone. It finds or creates the standard set, then
// tags the pictures now in use that have no set yet: current scene versions, both covers and the
// subjects' main references. Pictures that already have a set keep it, so a repeated call changes
// nothing that is filed.
StandardSetFiling fileIntoStandardSet(ProjectRepository& repo, const QString& bookId)
{
    // Loaded first because the new set copies the book's colour mode and the cover files come from
    // here. A missing book throws before anything is written.
    std::optional<Project> project = repo.loadProject(bookId);
    if (!project)
        throw VanishedRowException(QStringLiteral("projects"), bookId,
                                   repositoryTexts().bookEditorBookVanished());
    StandardSetFiling out;
    // Looked up in storage, not in memory: two calls in a row create one set.
    std::optional<ImageSet> standard;
    // The first match in storage order is used.
    for (const ImageSet& set : repo.loadImageSets(bookId))
        if (BookImageSetsController::isStandardSet(set)) {
            standard = set;
            break;
        }
    if (!standard) {
        ImageSet row = ImageSet::withDefaults();
        row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.projectId = bookId;
        row.name = QStringLiteral("Standard");
        row.styleLabel = kStandardSetStyleLabel;
        row.stylePrompt = QString();
        row.colorMode = project->colorMode;
        row.styleRefFiles = QString();
        // Index 0 keeps it ahead of sets from createImageSet, which take the highest index plus
        // one and so start at 1.
        row.sortIndex = 0;
        row.createdAt = DateTime::now();
        row.updatedAt = row.createdAt;
        // From here on the row returned by storage is used, not the one built above.
        standard = repo.upsertImageSet(row);
        out.created = true;
    }
    const QString setId = standard->id;

    for (const Scene& scene : repo.loadScenes(bookId)) {
        // A scene without a current version has nothing to file. Its older versions stay without
        // set, and versionInActiveSet shows such versions in every set.
        if (!scene.activeImageVersionId)
            continue;
        for (const ImageVersion& v : repo.loadImageVersions(scene.id))
            if (v.id == *scene.activeImageVersionId) {
                // Only a version without set is filed. If the current one belongs to another set,
                // it must stay there, or that set would lose its picture for the scene.
                if (!v.setId)
                    repo.setImageVersionSet(v.id, setId);
                break;
            }
    }
    // The slot names here must match those used in switchSetOnWorker, which reads the same
    // versions back by set.
    const std::pair<QString, std::optional<QString>> slotFiles[] = {{QStringLiteral("cover"), project->coverImageFile},
                                                                {QStringLiteral("back"), project->backCoverImageFile}};
    for (const auto& [slot, file] : slotFiles) {
        if (!setFileNonBlank(file))
            continue;
        // The book stores the cover only as a file name, so the version is found by name. The
        // first untagged match is filed and the search ends.
        for (const AssetImageVersion& v : repo.loadAssetImageVersions(bookId, slot))
            if (v.fileName == *file && !v.setId) {
                repo.setAssetImageVersionSet(v.id, setId);
                break;
            }
    }
    // The same filing for a character, place or element: the owner's main reference file is looked
    // up among its reference images by name. The other images of the gallery stay without set.
    auto fileReference = [&](const QString& ownerId, const std::optional<QString>& file) {
        if (!setFileNonBlank(file))
            return;
        for (const ReferenceImage& r : repo.loadReferenceImages(ownerId))
            if (r.fileName == *file && !r.setId) {
                repo.setReferenceImageSet(r.id, setId);
                // Noted only after the storage call returned, so the list holds only images whose
                // change went through.
                out.filedReferenceIds.insert(r.id);
                return;
            }
    };
    for (const Character& c : repo.loadCharacters(bookId))
        fileReference(c.id, c.referenceImageFile);
    for (const EntityKind kind : {EntityKind::place, EntityKind::element})
        for (const StoryEntity& e : repo.loadEntities(bookId, kind))
            fileReference(e.id, e.referenceImageFile);

    const QStringList styleRefs = imagerules::styleReferenceNames(*project);
    // The book's style references are copied only while the set has none of its own. A later call
    // therefore does not overwrite a list the set already carries.
    if (standard->styleRefFiles.trimmed().isEmpty() && !styleRefs.isEmpty()) {
        ImageSet withRefs = *standard;
        withRefs.styleRefFiles = imagerules::encodeFileList(styleRefs).value_or(QString());
        standard = repo.upsertImageSet(withRefs);
    }
    out.set = *standard;
    return out;
}

/// What a switch wrote on the worker, applied to memory afterwards.
struct SetSwitchOutcome {
    // The new picture of one scene. Empty file and version id mean that the scene's picture was
    // cleared, not that it stayed; scenes that stayed have no entry at all.
    struct ScenePicture {
        QString sceneId;
        std::optional<QString> imageFile;
        std::optional<QString> versionId;
        DateTime updatedAt;
    };
    std::vector<ScenePicture> scenes;
    // Filled only once the book write has succeeded. When the switch fails before that, it stays
    // empty and the book in memory is left as it was.
    std::optional<Project> project;
    std::vector<Character> characters;
    std::vector<StoryEntity> entities;
    // Files that become the shown picture through the switch; the caller evicts each of them from
    // the book afterwards.
    QStringList evicted;
    // A failure is carried as data instead of leaving the worker as an exception. The writes
    // listed above it are then still applied to memory before the error is passed on.
    std::exception_ptr error;
};

/// Worker side of a switch, in its order: scenes, cover and back cover and
/// style references in one book write, then the subjects. A scene naming one
/// of `deletedFiles` is cleared whatever the target.
void switchSetOnWorker(ProjectRepository& repo, const QString& bookId, const std::optional<QString>& setId,
                       const QSet<QString>& deletedFiles, SetSwitchOutcome& out)
{
    // Scene id to the file name of the scene's picture in the target set. It is filled for
    // unchanged scenes too, because the style references further down are redirected through it.
    QHash<QString, QString> memberFiles;
    for (const Scene& scene : repo.loadScenes(bookId)) {
        std::optional<ImageVersion> member;
        std::vector<ImageVersion> versions;
        // Without a target set no versions are loaded and no member is sought. Scenes then keep
        // their picture unless its file was deleted.
        if (setId) {
            versions = repo.loadImageVersions(scene.id);
            member = setMemberVersion(versions, *setId);
        }
        // Stays empty when the scene needs no write, so unchanged scenes keep their time stamp and
        // cause no storage traffic.
        std::optional<SetSwitchOutcome::ScenePicture> write;
        if (member) {
            memberFiles.insert(scene.id, member->fileName);
            // Only a different file name leads to a write. A scene that already shows the member's
            // file is left alone.
            if (scene.imageFile != member->fileName) {
                out.evicted << member->fileName;
                write = SetSwitchOutcome::ScenePicture{scene.id, member->fileName, member->id, {}};
            }
        } else if (scene.imageFile) {
            // The target set has no picture for this scene. What it shows is cleared if the file
            // was deleted or belongs to another set; a picture without set stays. Example:
            // switching to B, a scene showing a version of A becomes empty, while one showing an
            // untagged import keeps it.
            bool foreign = deletedFiles.contains(*scene.imageFile);
            if (!foreign && setId) {
                // A shown file that matches no version also stays, since nothing says that it
                // belongs to another set.
                const auto shown = std::find_if(versions.begin(), versions.end(),
                                                [&](const ImageVersion& v) { return v.fileName == *scene.imageFile; });
                foreign = shown != versions.end() && shown->setId.has_value();
            }
            if (foreign)
                write = SetSwitchOutcome::ScenePicture{scene.id, std::nullopt, std::nullopt, {}};
        }
        if (!write)
            continue;
        // A copy with only the picture fields changed is stored. The time stamp is taken from the
        // returned row so that memory later carries the same value as storage.
        Scene changed = scene;
        changed.imageFile = write->imageFile;
        changed.activeImageVersionId = write->versionId;
        write->updatedAt = repo.updateScene(changed).updatedAt;
        // Recorded only after updateScene returned. If a later scene fails, the list still names
        // exactly the scenes that were written.
        out.scenes.push_back(std::move(*write));
    }

    // Read after the scene writes, so the book row that is changed and written back below is the
    // current one.
    std::optional<Project> project = repo.loadProject(bookId);
    if (!project)
        throw VanishedRowException(QStringLiteral("projects"), bookId,
                                   repositoryTexts().bookEditorBookVanished());
    // Set even when the target is empty: that is how the book goes back to having no active set.
    // Covers and subjects are left as they are in that case.
    project->activeImageSetId = setId;
    if (setId) {
        // Applies the scene rule to one cover slot: take the set's picture, else clear one that
        // belongs to another set, else leave it. It changes only the project row in hand; the
        // single updateProject below stores both slots together.
        auto materialise = [&](const QString& slot, std::optional<QString>& current) {
            const std::vector<AssetImageVersion> versions = repo.loadAssetImageVersions(bookId, slot);
            if (const std::optional<AssetImageVersion> member = setMemberAsset(versions, *setId)) {
                if (current != member->fileName) {
                    out.evicted << member->fileName;
                    current = member->fileName;
                }
                return;
            }
            if (!current)
                return;
            const auto shown = std::find_if(versions.begin(), versions.end(),
                                            [&](const AssetImageVersion& v) { return v.fileName == *current; });
            // The shown version cannot be of the target set, since that case returned above.
            // Having a set at all therefore means that it belongs to another one.
            if (shown != versions.end() && shown->setId)
                current.reset();
        };
        materialise(QStringLiteral("cover"), project->coverImageFile);
        materialise(QStringLiteral("back"), project->backCoverImageFile);

        // Stays empty if the set is not in storage; the style references then take the same path
        // as for a set without its own list.
        std::optional<ImageSet> target;
        for (const ImageSet& set : repo.loadImageSets(bookId))
            if (set.id == *setId)
                target = set;
        // A set with its own style references replaces the book's list. Otherwise the book's list
        // stays, but names taken from scene pictures are redirected to the same scenes' pictures
        // in the new set.
        if (target && !target->styleRefFiles.trimmed().isEmpty()) {
            project->styleReferenceFiles = target->styleRefFiles;
            // The single column follows the list's first name, as after every list write.
            const QStringList names = imagerules::decodeFileList(target->styleRefFiles);
            project->styleReferenceFile =
                names.isEmpty() ? std::nullopt : std::optional<QString>(names.first());
        } else if (QStringList names = imagerules::styleReferenceNames(*project); !names.isEmpty()) {
            // Example: the list holds "s1__a.png" and scene s1 has "s1__b.png" in the target set,
            // so the entry becomes "s1__b.png". Names without a scene id, or of scenes without a
            // member, are kept.
            for (QString& name : names)
                if (const std::optional<QString> sceneId = imagerules::sceneIdOfFileName(name))
                    if (const auto found = memberFiles.constFind(*sceneId); found != memberFiles.constEnd())
                        name = *found;
            imagerules::setStyleReferenceNames(*project, names);
        }
    }
    // Comes after the list was chosen, because the target set's own list may name a deleted
    // picture too. It also runs when there is no target set.
    if (!deletedFiles.isEmpty()) {
        // A style reference that was one of the deleted pictures goes with it.
        QStringList names = imagerules::styleReferenceNames(*project);
        if (names.removeIf([&](const QString& name) { return deletedFiles.contains(name); }) > 0)
            imagerules::setStyleReferenceNames(*project, names);
    }
    // Covers, style references and the active set id reach storage in this one write, and the
    // returned row is what memory takes over.
    out.project = repo.updateProject(*project);
    if (!setId)
        return;

    // The subject's main reference file after the switch, or none when it stays.
    auto subjectFile = [&](const QString& ownerId,
                           const std::optional<QString>& current) -> std::optional<std::optional<QString>> {
        // The result has two levels. An empty outer value means that the subject is not written at
        // all; an outer value holding an empty one means that its main reference is cleared.
        const std::vector<ReferenceImage> refs = repo.loadReferenceImages(ownerId);
        if (const std::optional<ReferenceImage> member = setMemberReference(refs, *setId)) {
            if (current == member->fileName)
                return std::nullopt;
            out.evicted << member->fileName;
            return std::optional<QString>(member->fileName);
        }
        // There is no member in the target set and no file to judge, so the subject is left alone.
        if (!setFileNonBlank(current))
            return std::nullopt;
        const auto shown =
            std::find_if(refs.begin(), refs.end(), [&](const ReferenceImage& r) { return r.fileName == *current; });
        // The reference shown belongs to another set and must not stay visible in this one. This
        // returns a present but empty file name, which the loops below write as "no reference".
        if (shown != refs.end() && shown->setId)
            return std::optional<QString>();
        return std::nullopt;
    };
    // Each row is a copy, so the file can be replaced before the write. Only subjects whose file
    // changes are stored and reported back.
    for (Character c : repo.loadCharacters(bookId))
        if (const auto file = subjectFile(c.id, c.referenceImageFile)) {
            c.referenceImageFile = *file;
            out.characters.push_back(repo.updateCharacter(c));
        }
    for (const EntityKind kind : {EntityKind::place, EntityKind::element})
        for (StoryEntity e : repo.loadEntities(bookId, kind))
            if (const auto file = subjectFile(e.id, e.referenceImageFile)) {
                e.referenceImageFile = *file;
                out.entities.push_back(repo.updateEntity(e));
            }
}

} // namespace

// Reading ------------------------------------------------------------------------

std::optional<ImageSet> BookImageSetsController::activeImageSet() const
{
    if (!m_project.activeImageSetId)
        return std::nullopt;
    // An active id that matches no held set gives an empty result, just like no active id.
    for (const ImageSet& set : m_imageSets)
        if (set.id == *m_project.activeImageSetId)
            return set;
    return std::nullopt;
}

// Decides which versions are shown. A version without set counts for every set. With an active set
// the ids must match; without one, the standard set stands in for it. With neither, a version that
// has a set is not shown.
bool BookImageSetsController::versionInActiveSet(const std::optional<QString>& setId) const
{
    if (!setId)
        return true;
    if (m_project.activeImageSetId)
        return *setId == *m_project.activeImageSetId;
    for (const ImageSet& set : m_imageSets)
        if (set.styleLabel == QLatin1String("standard"))
            return *setId == set.id;
    return false;
}

// Looks only at the sets held in memory, and takes an optional id so that callers can pass one
// that may be absent.
std::optional<ImageSet> BookImageSetsController::heldImageSet(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const ImageSet& set : m_imageSets)
        if (set.id == *id)
            return set;
    return std::nullopt;
}

std::optional<ImageSet> BookImageSetsController::lastStandardSet() const
{
    std::optional<ImageSet> found;
    // No early exit: a later match overwrites an earlier one.
    for (const ImageSet& set : m_imageSets)
        if (isStandardSet(set))
            found = set;
    return found;
}

// Names and the list ------------------------------------------------------------------

bool BookImageSetsController::isStandardSet(const ImageSet& set)
{
    return set.styleLabel == kStandardSetStyleLabel;
}

// Pass the set's own id as exceptId when renaming; leave it out for a new set.
QString BookImageSetsController::uniqueImageSetName(const QString& name, const std::optional<QString>& exceptId) const
{
    return imagerules::uniqueSetName(m_imageSets, name, exceptId);
}

// A name is taken when making it unique changes it. Both sides are trimmed, so surrounding blanks
// alone do not count as a clash, and a blank name is never reported as taken.
bool BookImageSetsController::imageSetNameExists(const QString& name) const
{
    return uniqueImageSetName(name) != name.trimmed();
}

// A set already held is replaced where it stands, so its place in the list does not move. `first`
// matters only for a set that is not held yet.
void BookImageSetsController::placeImageSet(const ImageSet& set, bool first)
{
    for (ImageSet& held : m_imageSets)
        if (held.id == set.id) {
            held = set;
            return;
        }
    if (first)
        m_imageSets.insert(m_imageSets.begin(), set);
    else
        m_imageSets.push_back(set);
}

// The standard set ------------------------------------------------------------------

QFuture<std::optional<QString>> BookImageSetsController::ensureStandardSet()
{
    // The continuation works on this controller after the call has returned, so it holds `self`.
    // It runs in the thread of m_book, which keeps changes to the lists off the worker.
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, bookId = m_project.id] { return fileIntoStandardSet(repo, bookId); })
        .then(&m_book, [self](const StandardSetFiling& filing) {
            // A newly created standard set goes to the front, matching its sort index of 0.
            self->placeImageSet(filing.set, true);
            // Storage has already been changed. The held galleries get the same set id here, or
            // they would go on showing these images as having no set.
            if (!filing.filedReferenceIds.isEmpty())
                for (auto& images : self->m_referenceImages)
                    for (ReferenceImage& image : images)
                        if (filing.filedReferenceIds.contains(image.id))
                            image.setId = filing.set.id;
            return std::optional<QString>(filing.set.id);
        });
}

// Creating, renaming, deleting ------------------------------------------------------

QFuture<std::optional<ImageSet>> BookImageSetsController::createImageSet(ColorMode colorMode, const QString& name,
                                                                    const QString& styleLabel,
                                                                    const QString& stylePrompt)
{
    // A locked session or a full list gives an empty result at once, before the standard set is
    // created or anything is filed.
    if (m_session.isLocked() || m_imageSets.size() >= size_t(kMaxImageSets))
        return QtFuture::makeReadyFuture(std::optional<ImageSet>());
    auto self = keepAlive();
    // The standard set comes first so that the pictures now in use are filed there before a second
    // set exists. switchSetOnWorker clears only pictures that have a set, so unfiled ones would
    // stay visible in the new set.
    return ensureStandardSet()
        .then(&m_book,
              [self, colorMode, name, styleLabel, stylePrompt](const std::optional<QString>&) {
                  // Checked again: a book from before sets may only now have got its standard set.
                  if (self->m_session.isLocked() || self->m_imageSets.size() >= size_t(kMaxImageSets))
                      return QtFuture::makeReadyFuture(std::optional<ImageSet>());
                  ImageSet row = ImageSet::withDefaults();
                  row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                  row.projectId = self->m_project.id;
                  // Made unique only now, because the standard set may have joined the list since
                  // the call and its name counts as well.
                  row.name = self->uniqueImageSetName(name);
                  row.styleLabel = styleLabel;
                  row.stylePrompt = stylePrompt;
                  row.colorMode = enumName(colorMode);
                  row.styleRefFiles = QString();
                  // One above the highest index, not the number of sets, so gaps left by deleted
                  // sets cause no clash: indexes 0, 1 and 4 give 5.
                  qint64 highest = 0;
                  for (const ImageSet& set : self->m_imageSets)
                      highest = std::max(highest, set.sortIndex);
                  row.sortIndex = highest + 1;
                  row.createdAt = DateTime::now();
                  row.updatedAt = row.createdAt;
                  return self->m_executor.run([&repo = self->m_repository, row] { return repo.upsertImageSet(row); })
                      .then(&self->m_book, [self](const ImageSet& stored) {
                          // The list grows only after the write succeeded and before the
                          // notification, so listeners already find the new set. The new set is
                          // not made active here.
                          self->m_imageSets.push_back(stored);
                          self->m_session.notify(BookChange::ImageSets);
                          // The standard set took in pictures without set; a loaded count follows.
                          if (self->m_setSceneIds)
                              self->refreshSetImageCounts();
                          return std::optional<ImageSet>(stored);
                      });
              })
        .unwrap();
}

QFuture<void> BookImageSetsController::renameImageSet(const QString& id, const QString& name)
{
    const auto held = std::find_if(m_imageSets.begin(), m_imageSets.end(), [&](const ImageSet& s) { return s.id == id; });
    if (m_session.isLocked() || held == m_imageSets.end())
        return QtFuture::makeReadyFuture();
    // The change is made on a copy. If the write fails, the held set still has its old name.
    ImageSet row = *held;
    row.name = uniqueImageSetName(name, id);
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, row] { return repo.upsertImageSet(row); })
        .then(&m_book, [self](const ImageSet& stored) {
            self->placeImageSet(stored, false);
            self->m_session.notify(BookChange::ImageSets);
        });
}

QFuture<void> BookImageSetsController::deleteImageSet(const QString& id)
{
    // The standard set cannot be deleted. deleteImageSet relies on it as the set to fall back to
    // when the active one goes.
    const auto held = std::find_if(m_imageSets.begin(), m_imageSets.end(), [&](const ImageSet& s) { return s.id == id; });
    if (m_session.isLocked() || held == m_imageSets.end() || isStandardSet(*held))
        return QtFuture::makeReadyFuture();
    // Remembered before the work starts, since the decision whether to switch is taken only after
    // the deletion.
    const bool wasActive = m_project.activeImageSetId == id;
    // The ids are copied here so that the worker does not read m_scenes, which belongs to the
    // book's side.
    QStringList sceneIds;
    for (const Scene& scene : m_scenes)
        sceneIds << scene.id;
    struct Deleted {
        // Only files whose version was really deleted. After a failure halfway, the clean-up then
        // touches just these and not the rest of the set.
        QSet<QString> files;
        bool setDeleted = false;
        std::exception_ptr error;
    };
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, id, sceneIds] {
            Deleted out;
            // Any failure is stored and not thrown, because pictures may already be gone by then
            // and memory has to learn of them first.
            try {
                for (const QString& sceneId : sceneIds)
                    for (const ImageVersion& v : repo.loadImageVersions(sceneId))
                        if (v.setId == id) {
                            repo.deleteImageVersion(bookId, v);
                            out.files.insert(v.fileName);
                        }
                // The set's row goes last. If deleting a version fails, the set remains and still
                // owns the versions that are left.
                repo.deleteImageSet(bookId, id);
                out.setDeleted = true;
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        })
        .then(&m_book,
              [self, id, wasActive](const Deleted& deleted) {
                  // Done even after a failure, since these files are gone either way.
                  for (const QString& file : deleted.files)
                      self->m_book.evict(file);
                  if (deleted.setDeleted) {
                      std::erase_if(self->m_imageSets, [&](const ImageSet& s) { return s.id == id; });
                      // The counts exist only once they have been loaded. Without this, the
                      // deleted set would keep its entry until the next refresh.
                      if (self->m_setSceneIds)
                          self->m_setSceneIds->erase(std::optional<QString>(id));
                  }
                  QFuture<void> next;
                  // Deleting the active set leads to the standard set, or to no set if none is
                  // held. If the deletion failed, the set stays active and only the scenes that
                  // lost their file are cleared.
                  if (deleted.setDeleted && wasActive) {
                      std::optional<QString> standardId;
                      for (const ImageSet& set : self->m_imageSets)
                          if (isStandardSet(set)) {
                              standardId = set.id;
                              break;
                          }
                      // The deleted files go along so that scenes and style references naming them
                      // are cleared even when the standard set has no picture to offer.
                      next = self->switchImageSetClearing(standardId, deleted.files);
                  } else {
                      // No scene may go on naming a file that is gone.
                      std::vector<std::pair<QString, BookSession::SceneChange>> clears;
                      // Only scenes whose shown file was deleted are cleared, and file and version
                      // id go together so that neither points to the missing version.
                      for (const Scene& scene : self->m_scenes)
                          if (scene.imageFile && deleted.files.contains(*scene.imageFile))
                              clears.emplace_back(scene.id, [](Scene& s) {
                                  s.imageFile.reset();
                                  s.activeImageVersionId.reset();
                              });
                      next = self->m_session.writeScenes(clears, true);
                  }
                  // The error from the deletion comes out last, after the clean-up has finished,
                  // so the caller sees the failure while memory already matches storage.
                  return next.then(&self->m_book, [error = deleted.error] {
                      if (error)
                          std::rethrow_exception(error);
                  });
              })
        .unwrap();
}

// Switching ------------------------------------------------------------------------

QFuture<void> BookImageSetsController::switchImageSet(const std::optional<QString>& id)
{
    // No files were deleted here, so only set membership decides which pictures are replaced or
    // cleared.
    return switchImageSetClearing(id, {});
}

// Shared by a plain switch and by the deletion of the active set. The worker writes everything to
// storage first and reports what it wrote; the continuation then copies this into memory and
// notifies once.
QFuture<void> BookImageSetsController::switchImageSetClearing(const std::optional<QString>& id,
                                                         const QSet<QString>& deletedFiles)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, id, deletedFiles] {
            // Handed in by reference and not returned, so that entries made before an exception
            // survive it.
            SetSwitchOutcome out;
            try {
                switchSetOnWorker(repo, bookId, id, deletedFiles, out);
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        })
        .then(&m_book, [self](const SetSwitchOutcome& out) {
            for (const SetSwitchOutcome::ScenePicture& picture : out.scenes) {
                // The scene may have been removed while the worker was running; its entry is then
                // skipped.
                const int index = self->m_session.indexOfScene(picture.sceneId);
                if (index < 0)
                    continue;
                // Only the picture fields and the time stamp are copied. Replacing the whole scene
                // would drop changes made in memory in the meantime.
                Scene& scene = self->m_scenes[index];
                scene.imageFile = picture.imageFile;
                scene.activeImageVersionId = picture.versionId;
                scene.updatedAt = picture.updatedAt;
            }
            if (out.project)
                self->m_project = *out.project;
            for (const Character& stored : out.characters)
                for (Character& held : self->m_characters)
                    if (held.id == stored.id)
                        held = stored;
            for (const StoryEntity& stored : out.entities)
                for (StoryEntity& held : self->m_entities)
                    if (held.id == stored.id)
                        held = stored;
            // Eviction comes before the notification, so views that react to it do not pick up an
            // older cached picture.
            for (const QString& file : out.evicted)
                self->m_book.evict(file);
            // The cached version counts were of the set that was active before.
            self->m_book.sceneImages().forgetVersionCounts();
            // Moved before the notification as well, so listeners already see the new epoch.
            ++self->m_book.m_imageEpoch;
            self->m_book.references().galleriesChanged();
            self->m_session.notify(bookchanges::all());
            // Thrown only now: whatever reached storage before the failure is in memory and
            // announced, and the caller still gets the error.
            if (out.error)
                std::rethrow_exception(out.error);
        });
}

// Scene counts per set ---------------------------------------------------------------

QFuture<void> BookImageSetsController::refreshSetImageCounts()
{
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, bookId = m_project.id] { return repo.loadSceneSetMembership(bookId); })
        .then(&m_book,
              [self](std::vector<SceneSetMembership> rows) {
                  // The empty key collects scenes that have pictures without set. The inner value
                  // is a set, so a scene with several rows counts once: (A, s1), (A, s1), (none,
                  // s2) gives one scene for A and one without set.
                  std::map<std::optional<QString>, QSet<QString>> map;
                  for (const SceneSetMembership& row : rows)
                      map[row.setId].insert(row.sceneId);
                  // Replaced as a whole, so sets without any rows drop out. If loading fails, this
                  // is not reached: the old counts stay, the failure is only logged, and the
                  // returned future ends normally.
                  self->m_setSceneIds = std::move(map);
                  self->m_session.notify(BookChange::ImageSets);
              })
        .onFailed([](const std::exception& e) { qWarning().noquote() << "Bildsätze nicht gezählt:" << e.what(); })
        .onFailed([] { qWarning().noquote() << "Bildsätze nicht gezählt."; });
}
