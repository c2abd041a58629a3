// Drawing into the active image set with the restyle machinery: pages it
// lacks, its style references, a subject picture from another set (redrawn
// or taken over), and the create dialog's sample picture.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_rules.h"
#include "providers/book_editor/book_restyle_rules.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "services/openai/image_describer.h"
#include "utils/image_codec.h"
#include "utils/date_time.h"
#include "utils/user_error.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// A page the active set lacks and the file it is redrawn from.
struct MissingRestylePage {
    Scene scene;
    QString source;
};

/// Runs `then` after `work`, whether it succeeded or not, and passes its outcome on.
template <class T, class End>
QFuture<T> restyleAlways(QObject* context, QFuture<T> work, End end)
{
    return work.then(context, [end](QFuture<T> done) {
        end();
        if (const std::exception_ptr error = bookeditor::failureOf(done))
            std::rethrow_exception(error);
        return done.result();
    });
}

} // namespace

// Missing pages --------------------------------------------------------------------

QFuture<int> BookEditorProvider::restyleMissingScenesInActiveSet()
{
    const std::optional<ImageSet> active = heldImageSet(m_project.activeImageSetId);
    if (restyleRefused() || !active || isStandardSet(*active))
        return QtFuture::makeReadyFuture(0);
    m_restyleRunning = true;
    const std::optional<ImageSet> standard = lastStandardSet();
    QStringList sceneIds;
    for (const Scene& scene : m_scenes)
        sceneIds << scene.id;
    struct Members {
        restylerules::SetMemberFiles active;
        restylerules::SetMemberFiles standard;
    };
    auto self = shared_from_this();
    auto count = std::make_shared<int>(0);
    QFuture<int> run =
        m_executor
            .run([&repo = m_repository, bookId = m_project.id, activeId = active->id,
                  standardId = standard ? std::optional<QString>(standard->id) : std::nullopt, sceneIds] {
                Members out;
                out.active = restylerules::setMemberFiles(repo, bookId, activeId, sceneIds);
                if (standardId)
                    out.standard = restylerules::setMemberFiles(repo, bookId, *standardId, sceneIds);
                return out;
            })
            .then(this,
                  [self, active = *active, count](const Members& members) {
                      auto pages = std::make_shared<std::vector<MissingRestylePage>>();
                      for (const Scene& scene : self->m_scenes) {
                          if (members.active.sceneFiles.contains(scene.id))
                              continue;
                          const QString source =
                              members.standard.sceneFiles.value(scene.id, scene.imageFile.value_or(QString()));
                          const std::optional<QString> path =
                              source.trimmed().isEmpty() ? std::nullopt : self->fileForName(source);
                          if (path && self->exists(*path))
                              pages->push_back({scene, source});
                      }
                      if (pages->empty())
                          return QtFuture::makeReadyFuture();
                      self->startRestyleBatch(int(pages->size()));
                      // The idle settings: edit mode at the book's own resolution.
                      const RestyleJob job;
                      auto next = std::make_shared<size_t>(0);
                      const QHash<QString, QString> ownerFiles = members.active.ownerFiles;
                      return restylerules::repeatWhile(
                                 self.get(),
                                 [self, pages, next] { return !self->imageJobs().m_batchCancelRequested && *next < pages->size(); },
                                 [self, pages, next, active, job, count, ownerFiles] {
                                     const MissingRestylePage page = pages->at((*next)++);
                                     self->setRestyleStatus(self->restylePageStatus(page.scene, QStringLiteral("?")));
                                     const QStringList refs = self->restylePageRefs(page.scene.id, ownerFiles);
                                     return self->restyleOneInBatch(page.scene, active, refs, page.source, job)
                                         .then(self.get(), [self, count](const std::optional<QString>& made) {
                                             if (made)
                                                 ++*count;
                                             ++self->imageJobs().m_batchDone;
                                             emit self->changed(BookChange::Jobs | BookChange::ImageSets);
                                         });
                                 })
                          .then(self.get(), [self, id = active.id] { return self->switchImageSet(id); })
                          .unwrap();
                  })
            .unwrap()
            .then(this, [count] { return *count; });
    return restyleAlways(this, run, [self] { self->endRestyleRun(); });
}

// Style references of the active set ---------------------------------------------------

QFuture<int> BookEditorProvider::restyleStyleRefsForActiveSet(const ImageDescriber* describer, bool force)
{
    const std::optional<ImageSet> active = heldImageSet(m_project.activeImageSetId);
    if (restyleRefused() || !active || isStandardSet(*active) ||
        (!force && !active->styleRefFiles.trimmed().isEmpty()))
        return QtFuture::makeReadyFuture(0);
    m_restyleRunning = true;
    const RestyleJob job{{}, true, false, describer};
    auto self = shared_from_this();
    auto made = std::make_shared<QStringList>();
    QFuture<int> run =
        ensureStandardSet()
            .then(this,
                  [self, job, made, activeId = active->id](const std::optional<QString>&) {
                      const std::optional<ImageSet> standard = self->lastStandardSet();
                      QStringList names = standard ? imagerules::decodeFileList(standard->styleRefFiles) : QStringList();
                      if (names.isEmpty())
                          names = self->references().styleReferenceFileNames();
                      auto sources = std::make_shared<QStringList>();
                      for (const QString& name : names)
                          if (const auto path = self->fileForName(name); path && self->exists(*path))
                              *sources << *path;
                      const std::optional<ImageSet> target = self->heldImageSet(activeId);
                      if (sources->isEmpty() || !target)
                          return QtFuture::makeReadyFuture();
                      self->startRestyleBatch(int(sources->size()));
                      auto next = std::make_shared<qsizetype>(0);
                      return restylerules::repeatWhile(
                                 self.get(),
                                 [self, sources, next] {
                                     return !self->imageJobs().m_batchCancelRequested && *next < sources->size();
                                 },
                                 [self, sources, next, job, made, set = *target] {
                                     const qsizetype i = (*next)++;
                                     self->setRestyleStatus(
                                         restylerules::styleRefStatus(int(i) + 1, int(sources->size()), true));
                                     return self->restyleStyleRef(sources->at(i), set, job)
                                         .then(self.get(), [self, made](const std::optional<QString>& name) {
                                             if (name)
                                                 *made << *name;
                                             ++self->imageJobs().m_batchDone;
                                             emit self->changed(BookChange::Jobs | BookChange::ImageSets);
                                         });
                                 })
                          .then(self.get(),
                                [self, made] {
                                    // Replaces the set's list and the book's, so the new references count at once.
                                    return made->isEmpty() ? QtFuture::makeReadyFuture()
                                                           : self->references().writeStyleRefs(*made);
                                })
                          .unwrap();
                  })
            .unwrap()
            .then(this, [made] { return int(made->size()); });
    return restyleAlways(this, run, [self] { self->endRestyleRun(); });
}

// Subject pictures from another set ----------------------------------------------------

QFuture<bool> BookEditorProvider::restyleReferenceIntoActiveSet(const QString& kind, const QString& ownerId,
                                                                const ReferenceImage& reference,
                                                                const ImageDescriber* describer)
{
    const std::optional<ImageSet> active = heldImageSet(m_project.activeImageSetId);
    const std::optional<QString> source = fileForName(reference.fileName);
    if (restyleRefused() || !active || isStandardSet(*active) || !source || !QFileInfo::exists(*source))
        return QtFuture::makeReadyFuture(false);
    m_restyleRunning = true;
    const RestyleJob job{{}, true, true, describer};
    startRestyleBatch(1);
    setRestyleStatus(repositoryTexts().restyleReferenceImage());
    auto self = shared_from_this();
    QFuture<bool> run = restyleReference(kind, ownerId, *source, *active, job)
                            .then(this,
                                  [self, kind, ownerId](const std::optional<QString>& made) {
                                      if (!made)
                                          return QtFuture::makeReadyFuture(false);
                                      return self->pointSubjectTo(kind, ownerId, *made).then([] { return true; });
                                  })
                            .unwrap();
    return restyleAlways(this, run, [self] { self->endRestyleRun(); });
}

QFuture<void> BookEditorProvider::adoptReferenceIntoActiveSet(const QString& kind, const QString& ownerId,
                                                              const ReferenceImage& reference)
{
    const std::optional<QString> source = fileForName(reference.fileName);
    if (m_session->isLocked() || !source || !QFileInfo::exists(*source))
        return readyVoid();
    ReferenceImageOptions options;
    options.isPrimary = false;
    options.prompt = reference.prompt;
    options.style = reference.style;
    options.viewKind = reference.viewKind;
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind, ownerId,
              path = *source, options, name = reference.fileName] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw UserError(repositoryTexts().bookEditorRefFileMissing(name), file.errorString());
            const QByteArray bytes = file.readAll();
            ReferenceImageOptions named = options;
            named.extension = imagecodec::isJpegBytes(bytes) ? QStringLiteral("jpg") : QStringLiteral("png");
            return repo.addReferenceImageFromBytes(bookId, kind, ownerId, bytes, setId, named).fileName;
        })
        .then(this, [self, kind, ownerId](const QString& name) { return self->pointSubjectTo(kind, ownerId, name); })
        .unwrap();
}

QFuture<void> BookEditorProvider::pointSubjectTo(const QString& kind, const QString& ownerId, const QString& fileName)
{
    evict(fileName);
    const bool entity = kind == QLatin1String("place") || kind == QLatin1String("element");
    std::optional<Character> character = entity ? std::nullopt : subjects().characterById(ownerId);
    std::optional<StoryEntity> place = entity ? subjects().entityById(ownerId) : std::nullopt;
    if (character)
        character->referenceImageFile = fileName;
    if (place)
        place->referenceImageFile = fileName;
    auto self = shared_from_this();
    struct Written {
        std::optional<Character> character;
        std::optional<StoryEntity> entity;
    };
    return m_executor
        .run([&repo = m_repository, character, place] {
            Written out;
            if (character)
                out.character = repo.updateCharacter(*character);
            if (place)
                out.entity = repo.updateEntity(*place);
            return out;
        })
        .then(this,
              [self, ownerId](const Written& written) {
                  if (written.character)
                      for (Character& c : self->m_characters)
                          if (c.id == written.character->id)
                              c = *written.character;
                  if (written.entity)
                      for (StoryEntity& e : self->m_entities)
                          if (e.id == written.entity->id)
                              e = *written.entity;
                  return self->references().refreshOwnerRefs(ownerId);
              })
        .unwrap()
        .then(this, [self] {
            ++self->references().m_referenceEpoch;
            emit self->changed(BookChange::References | BookChange::ImageSets);
        });
}

// The sample picture -------------------------------------------------------------------

QFuture<std::optional<QByteArray>> BookEditorProvider::restyleTestImage(ColorMode colorMode, bool preferStyleRef,
                                                                        bool keepComposition, ImageResolution quality,
                                                                        bool regenerate, const QString& stylePrompt,
                                                                        const ImageDescriber* describer)
{
    if (imageJobs().m_batchTotal > 0 || m_restyleRunning || (regenerate && !describer))
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    std::optional<QString> source;
    if (preferStyleRef)
        if (const QStringList refs = references().styleReferenceImages(); !refs.isEmpty())
            source = refs.first();
    if (!source)
        if (const auto cover = fileForName(m_project.coverImageFile); cover && exists(*cover))
            source = cover;
    if (!source)
        for (const Scene& scene : m_scenes)
            if (const auto path = sceneImage(scene)) {
                source = path;
                break;
            }
    if (!source)
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());

    // Never stored: it only carries the style and colour mode of the drawing.
    ImageSet sample = ImageSet::withDefaults();
    sample.projectId = m_project.id;
    sample.stylePrompt = stylePrompt;
    sample.colorMode = enumName(colorMode);
    sample.sortIndex = 0;
    sample.createdAt = DateTime::now();
    // The request core counts the sample like every paid request.
    const RestyleJob job{jobContextFor(quality), regenerate, keepComposition, describer};
    auto self = shared_from_this();
    return produceRestyled(*source, sample, job, true)
        .then(this, [self](QFuture<QByteArray> done) -> std::optional<QByteArray> {
            self->m_restyleStage.clear();
            emit self->changed(BookChange::Jobs | BookChange::ImageSets);
            if (bookeditor::failureOf(done))
                return std::nullopt;
            return done.result();
        });
}

QFuture<int> BookEditorProvider::regenerateAllInStyle()
{
    std::vector<Scene> chosen;
    for (const Scene& scene : m_scenes)
        if (!scene.sceneText.trimmed().isEmpty() || !scene.illustrationIdea.trimmed().isEmpty())
            chosen.push_back(scene);
    return imageJobs().runSceneBatch(chosen);
}
