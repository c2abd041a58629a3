// The full-page pictures of the publisher, author and dedication pages: their
// style templates, the generated page images and the author photo.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "models/book_setup.h"
#include "models/enum_names.h"
#include "models/prompt_choices.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "services/prompts/prompt_builder.h"
#include "models/author_summary.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace {

/// The book row columns of one special page.
struct SpecialPageColumns {
    std::optional<QString> Project::*image;
    std::optional<QString> Project::*styleRef;
    bool Project::*useImage;
};

SpecialPageColumns specialPageColumnsOf(SpecialPageKind kind)
{
    switch (kind) {
    case SpecialPageKind::publisher:
        return {&Project::publisherImageFile, &Project::publisherStyleRefFile, &Project::publisherUseImage};
    case SpecialPageKind::author:
        return {&Project::authorImageFile, &Project::authorStyleRefFile, &Project::authorUseImage};
    case SpecialPageKind::dedication:
        break;
    }
    return {&Project::dedicationImageFile, &Project::dedicationStyleRefFile, &Project::dedicationUseImage};
}

bool specialPageRefusedByBatch(const std::exception_ptr& error)
{
    return bookeditor::isBatchCancel(error);
}

} // namespace

std::optional<QString> BookEditorProvider::specialPageImage(SpecialPageKind kind)
{
    return existingImageFile(m_project.*specialPageColumnsOf(kind).image);
}

std::optional<QString> BookEditorProvider::specialPageStyleRef(SpecialPageKind kind)
{
    return existingImageFile(m_project.*specialPageColumnsOf(kind).styleRef);
}

std::optional<QString> BookEditorProvider::authorPhotoImage()
{
    return existingImageFile(m_project.authorPhotoFile);
}

BookFont BookEditorProvider::specialPageFont() const
{
    const QString& name =
        m_project.specialPageFontFamily.isEmpty() ? m_project.fontFamily : m_project.specialPageFontFamily;
    return enumFromName<BookFont>(name);
}

QFuture<void> BookEditorProvider::clearSpecialPageImage(SpecialPageKind kind)
{
    return writeProject([column = specialPageColumnsOf(kind).image](Project& p) { p.*column = std::nullopt; }, BookChange::Covers);
}

QFuture<void> BookEditorProvider::setSpecialPageUseImage(SpecialPageKind kind, bool use)
{
    if (isLocked())
        return readyVoid();
    return writeProject([column = specialPageColumnsOf(kind).useImage, use](Project& p) { p.*column = use; }, BookChange::Covers);
}

QFuture<void> BookEditorProvider::setSpecialPageStyleRefFromFile(SpecialPageKind kind, const QString& path)
{
    return linkStoredImage(
        m_executor.run([&repo = m_repository, bookId = m_project.id, base = QString(key(kind) + QStringLiteral("stylref")),
                        path] { return repo.importImageFile(bookId, base, path); }),
        [column = specialPageColumnsOf(kind).styleRef](Project& p, const QString& name) { p.*column = name; });
}

QFuture<void> BookEditorProvider::setSpecialPageStyleRefFromBytes(SpecialPageKind kind, const QByteArray& bytes)
{
    return linkStoredImage(
        m_executor.run([&repo = m_repository, bookId = m_project.id, base = QString(key(kind) + QStringLiteral("stylref")),
                        bytes] { return repo.saveImageBytes(bookId, base, bytes); }),
        [column = specialPageColumnsOf(kind).styleRef](Project& p, const QString& name) { p.*column = name; });
}

QFuture<void> BookEditorProvider::setAuthorPhotoFromFile(const QString& path)
{
    return linkStoredImage(m_executor.run([&repo = m_repository, bookId = m_project.id, path] {
                               return repo.importImageFile(bookId, QStringLiteral("authorphoto"), path);
                           }),
                           [](Project& p, const QString& name) { p.authorPhotoFile = name; });
}

QFuture<void> BookEditorProvider::linkStoredImage(QFuture<QString> stored,
                                                  std::function<void(Project&, const QString&)> link)
{
    auto self = shared_from_this();
    return stored
        .then(this,
              [self, link = std::move(link)](const QString& name) {
                  self->evict(name);
                  return self->writeProject([link, name](Project& p) { link(p, name); }, BookChange::Covers);
              })
        .unwrap();
}

QFuture<bool> BookEditorProvider::generateSpecialPageImage(SpecialPageKind kind)
{
    const std::optional<QString> styleRef = specialPageStyleRef(kind);
    if (isLocked() || m_generatingSpecialPage || !styleRef || !m_promptBuilder)
        return QtFuture::makeReadyFuture(false);
    m_generatingSpecialPage = true;
    // The page may be made while a batch runs; that batch's error must survive for takeLastBatchError.
    if (m_batchTotal == 0)
        m_lastBatchError = nullptr;
    emit changed(BookChange::Jobs | BookChange::Covers);

    QStringList files{*styleRef};
    QString text;
    QString heading;
    QString symbol;
    if (kind == SpecialPageKind::dedication) {
        text = m_project.dedicationText;
        symbol = m_project.dedicationSymbol;
    } else if (kind == SpecialPageKind::author) {
        text = m_project.authorBio;
        heading = authorsummary::aboutAuthorHeading(enumFromName<BookLanguage>(m_project.language),
                                                    m_project.authorGender);
        if (const std::optional<QString> photo = authorPhotoImage())
            files << *photo;
    }
    QString prompt =
        m_promptBuilder->specialPagePrompt(kind, text, enumFromName<ColorMode>(m_project.colorMode), heading, symbol);
    const QString publisherPrompt = m_project.publisherPrompt.trimmed();
    if (kind == SpecialPageKind::publisher && !publisherPrompt.isEmpty())
        prompt += QLatin1Char('\n') + publisherPrompt;

    ImageRequestOptions options;
    options.size = imageSize();
    options.lossy = storeLossy();
    auto self = shared_from_this();
    QFuture<void> job =
        editImage(prompt, files, options)
            .then(this, [self](const QByteArray& bytes) { return self->autoUpscaleForPrint(bytes); })
            .unwrap()
            .then(this,
                  [self, kind, lossy = options.lossy](const QByteArray& bytes) {
                      return self->linkStoredImage(
                          self->m_executor.run([&repo = self->m_repository, bookId = self->m_project.id,
                                                base = QString(key(kind) + QStringLiteral("page")), bytes, lossy] {
                              return repo.saveImageBytes(bookId, base, bytes, lossy);
                          }),
                          [column = specialPageColumnsOf(kind).image](Project& p, const QString& name) {
                              p.*column = name;
                          });
                  })
            .unwrap();
    return job.then(this, [self](QFuture<void> done) {
        const std::exception_ptr error = bookeditor::failureOf(done);
        self->m_generatingSpecialPage = false;
        // Reported through the result and takeLastBatchError, never passed on.
        if (error && !specialPageRefusedByBatch(error))
            self->m_lastBatchError = error;
        emit self->changed(BookChange::Jobs | BookChange::Covers);
        return !error;
    });
}
