/*
 * Packs the open book for keeping or passing on: as a zip archive, as a saved version in the
 * repository, or as an EPUB. Archive and version share archiveSource, which copies the session's
 * rows and resolves the picture paths before a worker writes the file. The EPUB path gathers its
 * input in one shared object, filled step by step on the book's thread and finished on the
 * repository executor, where the book is built. Saving a version flushes pending edits first, so
 * the copy holds them; writing an archive file takes the rows as they stand in memory.
 */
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
#include "providers/book_editor/book_session.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_versions_controller.h"
#include "services/epub/epub_export_service.h"
#include "utils/worker_task.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Book archive ---------------------------------------------------------------

bookarchive::ArchiveSource BookVersionsController::archiveSource()
{
    // Everything is copied into the source, so a worker can use it while the user goes on editing.
    // It reads the live rows and must therefore be called before the work is handed over, not
    // inside the worker's task.
    bookarchive::ArchiveSource source;
    source.project = m_session.rows().project;
    // Every path comes from fileForName, so a stored name cannot point outside the book.
    source.coverFile = m_book.fileForName(m_session.rows().project.coverImageFile);
    source.backCoverFile = m_book.fileForName(m_session.rows().project.backCoverImageFile);
    source.authorPhotoFile = m_book.fileForName(m_session.rows().project.authorPhotoFile);
    source.scenes.reserve(m_session.rows().scenes.size());
    // Each scene travels with the path of its picture, which is empty if it has none, so the
    // archive writer does not need to ask the book.
    for (const Scene& scene : m_session.rows().scenes)
        source.scenes.push_back({scene, m_book.sceneImage(scene)});
    for (const Character& c : m_session.rows().characters)
        source.characters.push_back({c, m_book.subjects().characterImage(c)});
    for (const StoryEntity& e : m_book.subjects().entitiesOf(EntityKind::place))
        source.places.push_back({e, m_book.subjects().entityImage(e)});
    for (const StoryEntity& e : m_book.subjects().entitiesOf(EntityKind::element))
        source.elements.push_back({e, m_book.subjects().entityImage(e)});
    // The linked ids are turned into plain string lists, keyed as in the session rows.
    for (auto it = m_session.rows().sceneRefs.cbegin(); it != m_session.rows().sceneRefs.cend(); ++it)
        source.sceneLinks.insert(it.key(), QStringList(it.value().cbegin(), it.value().cend()));
    return source;
}

QFuture<void> BookVersionsController::writeBookArchiveFile(const QString& path,
                                                           std::shared_ptr<ArchiveProgress> progress)
{
    // archiveSource runs while the capture is being built, that is, on the calling thread. The
    // shared pointer in the capture keeps the progress object alive for the writer, which gets
    // only a raw pointer.
    return runWorkerTask([source = archiveSource(), path, progress] {
        bookarchive::writeBookArchiveFile(source, path, progress.get());
    });
}

QString BookVersionsController::archiveFileName() const
{
    return bookarchive::slug(m_session.rows().project.title) + QStringLiteral(".zip");
}

// Saved versions ---------------------------------------------------------------

QFuture<BookVersion> BookVersionsController::saveCurrentVersion(const QString& label,
                                                                std::shared_ptr<ArchiveProgress> progress)
{
    auto self = m_book.shared_from_this();
    // Flushing comes first because the rows are copied in the continuation: an edit still waiting
    // to be saved would otherwise be in memory but not yet in the repository. If the flush fails,
    // the continuation is skipped and no version is saved.
    return m_session.flushPendingSaves()
        .then(&m_book,
              [self, this, label = label.trimmed(), progress] {
                  // The rows are copied now; the pictures are packed on the
                  // worker straight into the version's file.
                  return self->m_executor.run([&repo = self->m_repository, bookId = self->m_project.id,
                                               source = archiveSource(), label, progress,
                                               sceneCount = qint64(self->m_scenes.size())] {
                      // The repository decides on the file and calls back with its path. The
                      // callback captures by reference, so it may be used only until
                      // saveBookVersion returns.
                      return repo.saveBookVersion(
                          bookId,
                          [&](const QString& path) { bookarchive::writeBookArchiveFile(source, path, progress.get()); },
                          label, sceneCount);
                  });
              })
        .unwrap();
}

QFuture<std::vector<BookVersion>> BookVersionsController::loadVersions()
{
    // The repository answers newest first.
    return m_executor.run(
        [&repo = m_repository, bookId = m_session.rows().project.id] { return repo.loadBookVersions(bookId); });
}

QFuture<void> BookVersionsController::deleteVersion(const QString& versionId)
{
    // The project id is read now, on the calling thread, so the deletion applies to the book open
    // at the time of the call.
    return m_executor.run([&repo = m_repository, bookId = m_session.rows().project.id, versionId] {
        repo.deleteBookVersion(bookId, versionId);
    });
}

QFuture<QString> BookVersionsController::versionArchiveFile(const QString& versionId)
{
    return m_executor.run([&repo = m_repository, bookId = m_session.rows().project.id, versionId] {
        return repo.bookVersionFile(bookId, versionId);
    });
}

// EPUB hand-off ----------------------------------------------------------------

QString BookVersionsController::epubFileName() const
{
    return bookarchive::slug(m_session.rows().project.title) + QStringLiteral(".epub");
}

QFuture<QByteArray> BookVersionsController::buildEpub(EpubExportService& service, const ImprintInfo& imprint,
                                                      EpubLayout layout)
{
    // One input object is shared by all the steps below. They run strictly one after another, so
    // each can fill its part without a lock.
    auto input = std::make_shared<EpubBuildInput>();
    input->project = m_session.rows().project;
    input->layout = layout;
    input->imprint = imprint;
    input->publisherHeading = imprint.publisherHeading;
    input->scenes = m_book.bookScenes();
    QHash<QString, std::optional<QString>> sceneImages;
    // Paths are looked up in advance because the build runs on the executor. The callback then
    // reads its own copied table and never touches the book; an unknown scene id gives no picture.
    for (const Scene& scene : input->scenes)
        sceneImages.insert(scene.id, m_book.sceneImage(scene));
    input->sceneImage = [sceneImages](const Scene& scene) { return sceneImages.value(scene.id); };
    input->coverImage = m_book.covers().coverImage();
    input->backCoverImage = m_book.covers().backCoverImage();
    input->authorPhoto = m_book.covers().authorPhotoImage();
    input->dedicationPageImage = m_book.covers().specialPageImage(SpecialPageKind::dedication);
    input->authorPageImage = m_book.covers().specialPageImage(SpecialPageKind::author);
    input->publisherPageImage = m_book.covers().specialPageImage(SpecialPageKind::publisher);

    const BookFont body = enumFromName<BookFont>(m_session.rows().project.fontFamily);
    const BookFont special = m_book.covers().specialPageFont();
    input->bodyFontFamily = family(body);
    // The special family is set only if it differs from the body font. The same test decides
    // further down whether a second font is loaded, so the two must stay in step.
    if (special != body)
        input->specialFontFamily = family(special);
    input->blackAndWhite = enumFromName<ColorMode>(m_session.rows().project.colorMode) == ColorMode::blackWhite;
    input->showPublisherCovers = imprint.publisherShowCovers;

    // Read before the first asynchronous step, so a change to the setting during the export does
    // not affect this file.
    const bool withProgramme = m_session.rows().project.showPublisherPage;
    auto self = m_book.shared_from_this();
    // The chain fetches the author's lines, then the biography, then the publisher's entries, and
    // builds last. An error in any step skips the rest and reaches the caller through the returned
    // future.
    return m_book.details().authorDetailSummary()
        .then(&m_book,
              [self, input](const QStringList& lines) {
                  input->authorDetailLines = lines;
                  return self->details().authorBioForExport();
              })
        .unwrap()
        .then(&m_book,
              [self, input, withProgramme](const QString& bio) {
                  input->authorBio = bio;
                  // With the publisher page off the programme stays empty, covers or not.
                  return withProgramme ? self->details().publisherCatalogue() : QtFuture::makeReadyFuture(QList<PublisherEntry>());
              })
        .unwrap()
        .then(&m_book,
              [self, &service, input, body, special](const QList<PublisherEntry>& entries) {
                  input->publisherEntries = entries;
                  // The service is captured by reference, so the caller has to keep it alive until
                  // the returned future has finished.
                  return self->m_executor.run([&repo = self->m_repository, &service, input, body, special] {
                      // Fonts are read here, off the UI thread; a font that does not load is not embedded.
                      input->bodyFont = epubfonts::load(body);
                      if (special != body)
                          input->specialFont = epubfonts::load(special);
                      QHash<QString, std::optional<QString>> covers;
                      // Each entry names a project of its own, so its cover is resolved under that
                      // id and not under this book's. If covers are switched off, the table stays
                      // empty and the callback below answers with no picture for every entry.
                      if (input->showPublisherCovers)
                          for (const PublisherEntry& entry : input->publisherEntries)
                              covers.insert(entry.projectId, repo.resolveImage(entry.projectId, entry.coverImageFile));
                      input->publisherCover = [covers](const PublisherEntry& entry) {
                          return covers.value(entry.projectId);
                      };
                      // By now all fields and callbacks are set; the build works on this input
                      // alone and its bytes become the result of the whole chain.
                      return service.build(*input);
                  });
              })
        .unwrap();
}
