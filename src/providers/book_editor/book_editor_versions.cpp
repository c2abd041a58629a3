#include "data/book_archive.h"
#include "data/book_archive_writer.h"
#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "models/book_setup.h"
#include "models/enum_names.h"
#include "models/imprint_info.h"
#include "models/prompt_choices.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "services/epub/epub_export_service.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QThreadPool>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Book archive ---------------------------------------------------------------

bookarchive::ArchiveSource BookEditorProvider::archiveSource()
{
    bookarchive::ArchiveSource source;
    source.project = m_project;
    // Every path comes from fileForName, so a stored name cannot point outside the book.
    source.coverFile = fileForName(m_project.coverImageFile);
    source.backCoverFile = fileForName(m_project.backCoverImageFile);
    source.authorPhotoFile = fileForName(m_project.authorPhotoFile);
    source.scenes.reserve(m_scenes.size());
    for (const Scene& scene : m_scenes)
        source.scenes.push_back({scene, sceneImage(scene)});
    for (const Character& c : m_characters)
        source.characters.push_back({c, subjects().characterImage(c)});
    for (const StoryEntity& e : subjects().entitiesOf(EntityKind::place))
        source.places.push_back({e, subjects().entityImage(e)});
    for (const StoryEntity& e : subjects().entitiesOf(EntityKind::element))
        source.elements.push_back({e, subjects().entityImage(e)});
    for (auto it = m_sceneRefs.cbegin(); it != m_sceneRefs.cend(); ++it)
        source.sceneLinks.insert(it.key(), QStringList(it.value().cbegin(), it.value().cend()));
    return source;
}

QFuture<void> BookEditorProvider::writeBookArchiveFile(const QString& path, std::shared_ptr<ArchiveProgress> progress)
{
    // A promise of its own rather than QtConcurrent::run, which would wrap the
    // German failure (and a cancel) in an exception that says nothing.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    QThreadPool::globalInstance()->start([promise, source = archiveSource(), path, progress] {
        try {
            bookarchive::writeBookArchiveFile(source, path, progress.get());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return done;
}

QString BookEditorProvider::archiveFileName() const
{
    return bookarchive::slug(m_project.title) + QStringLiteral(".zip");
}

// Saved versions ---------------------------------------------------------------

QFuture<BookVersion> BookEditorProvider::saveCurrentVersion(const QString& label,
                                                            std::shared_ptr<ArchiveProgress> progress)
{
    auto self = shared_from_this();
    return flushPendingSaves()
        .then(this,
              [self, label = label.trimmed(), progress] {
                  // The rows are copied now; the pictures are packed on the
                  // worker straight into the version's file.
                  return self->m_executor.run([&repo = self->m_repository, bookId = self->m_project.id,
                                               source = self->archiveSource(), label, progress,
                                               sceneCount = qint64(self->m_scenes.size())] {
                      return repo.saveBookVersion(
                          bookId,
                          [&](const QString& path) { bookarchive::writeBookArchiveFile(source, path, progress.get()); },
                          label, sceneCount);
                  });
              })
        .unwrap();
}

QFuture<std::vector<BookVersion>> BookEditorProvider::loadVersions()
{
    // The repository answers newest first.
    return m_executor.run([&repo = m_repository, bookId = m_project.id] { return repo.loadBookVersions(bookId); });
}

QFuture<void> BookEditorProvider::deleteVersion(const QString& versionId)
{
    return m_executor.run(
        [&repo = m_repository, bookId = m_project.id, versionId] { repo.deleteBookVersion(bookId, versionId); });
}

QFuture<QString> BookEditorProvider::versionArchiveFile(const QString& versionId)
{
    return m_executor.run(
        [&repo = m_repository, bookId = m_project.id, versionId] { return repo.bookVersionFile(bookId, versionId); });
}

// EPUB hand-off ----------------------------------------------------------------

QString BookEditorProvider::epubFileName() const
{
    return bookarchive::slug(m_project.title) + QStringLiteral(".epub");
}

QFuture<QByteArray> BookEditorProvider::buildEpub(EpubExportService& service, const ImprintInfo& imprint,
                                                  EpubLayout layout)
{
    auto input = std::make_shared<EpubBuildInput>();
    input->project = m_project;
    input->layout = layout;
    input->imprint = imprint;
    input->publisherHeading = imprint.publisherHeading;
    input->scenes = bookScenes();
    QHash<QString, std::optional<QString>> sceneImages;
    for (const Scene& scene : input->scenes)
        sceneImages.insert(scene.id, sceneImage(scene));
    input->sceneImage = [sceneImages](const Scene& scene) { return sceneImages.value(scene.id); };
    input->coverImage = covers().coverImage();
    input->backCoverImage = covers().backCoverImage();
    input->authorPhoto = covers().authorPhotoImage();
    input->dedicationPageImage = covers().specialPageImage(SpecialPageKind::dedication);
    input->authorPageImage = covers().specialPageImage(SpecialPageKind::author);
    input->publisherPageImage = covers().specialPageImage(SpecialPageKind::publisher);

    const BookFont body = enumFromName<BookFont>(m_project.fontFamily);
    const BookFont special = covers().specialPageFont();
    input->bodyFontFamily = family(body);
    if (special != body)
        input->specialFontFamily = family(special);
    input->blackAndWhite = enumFromName<ColorMode>(m_project.colorMode) == ColorMode::blackWhite;
    input->showPublisherCovers = imprint.publisherShowCovers;

    const bool withProgramme = m_project.showPublisherPage;
    auto self = shared_from_this();
    return details().authorDetailSummary()
        .then(this,
              [self, input](const QStringList& lines) {
                  input->authorDetailLines = lines;
                  return self->details().authorBioForExport();
              })
        .unwrap()
        .then(this,
              [self, input, withProgramme](const QString& bio) {
                  input->authorBio = bio;
                  // With the publisher page off the programme stays empty, covers or not.
                  return withProgramme ? self->details().publisherCatalogue() : QtFuture::makeReadyFuture(QList<PublisherEntry>());
              })
        .unwrap()
        .then(this,
              [self, &service, input, body, special](const QList<PublisherEntry>& entries) {
                  input->publisherEntries = entries;
                  return self->m_executor.run([&repo = self->m_repository, &service, input, body, special] {
                      // Fonts are read here, off the UI thread; a font that does not load is not embedded.
                      input->bodyFont = epubfonts::load(body);
                      if (special != body)
                          input->specialFont = epubfonts::load(special);
                      QHash<QString, std::optional<QString>> covers;
                      if (input->showPublisherCovers)
                          for (const PublisherEntry& entry : input->publisherEntries)
                              covers.insert(entry.projectId, repo.resolveImage(entry.projectId, entry.coverImageFile));
                      input->publisherCover = [covers](const PublisherEntry& entry) {
                          return covers.value(entry.projectId);
                      };
                      return service.build(*input);
                  });
              })
        .unwrap();
}
