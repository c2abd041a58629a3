#pragma once

// The open book as an archive file, its saved versions and the hand-off of
// its pages, pictures, fonts and programme to the EPUB builder.

#include "providers/book_editor/book_controller_base.h"
#include "data/book_archive_writer.h"
#include "data/project_repository.h"
#include "models/imprint_info.h"
#include "services/epub/epub_export_service.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>
#include <vector>

class BookVersionsController : public BookController<BookVersionsController> {
public:
    using BookController::BookController;

    /// The book as archive from the rows in memory (pending saves are not
    /// flushed), written straight into the file at `path`, picture by picture,
    /// on a worker of its own (the book's saves go on meanwhile); complete or
    /// not at all. `progress` (may be null) counts the bytes and can cancel.
    QFuture<void> writeBookArchiveFile(const QString& path, std::shared_ptr<ArchiveProgress> progress = {});
    /// Slug of the title + ".zip".
    QString archiveFileName() const;
    /// Flushes, archives and stores the book under the trimmed label, the
    /// archive written picture by picture into the version's file. `progress`
    /// (may be null) counts the bytes and can cancel; a cancelled or failed
    /// save adds no version.
    QFuture<BookVersion> saveCurrentVersion(const QString& label, std::shared_ptr<ArchiveProgress> progress = {});
    /// Newest first.
    QFuture<std::vector<BookVersion>> loadVersions();
    QFuture<void> deleteVersion(const QString& versionId);
    /// The archive file of a saved version, for an import that reads it entry by entry.
    QFuture<QString> versionArchiveFile(const QString& versionId);
    /// Gathers the visible scenes, pictures, fonts and programme and lets `service` build the EPUB.
    QFuture<QByteArray> buildEpub(EpubExportService& service, const ImprintInfo& imprint, EpubLayout layout);
    /// Slug of the title + ".epub".
    QString epubFileName() const;

private:
    bookarchive::ArchiveSource archiveSource();
};
