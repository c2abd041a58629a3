// The full-page pictures of the publisher, author and dedication pages: their
// style templates, the generated page images and the author photo.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "models/book_setup.h"
#include "models/enum_names.h"
#include "models/prompt_choices.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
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
    // Member pointers instead of values, so the same entry can read the open book's row and later
    // write to the stored row on the worker.
    std::optional<QString> Project::*image;
    std::optional<QString> Project::*styleRef;
    // Kept apart from the image column, so the picture can be switched off without losing its file
    // name.
    bool Project::*useImage;
};

// The single place that maps a page kind to its columns; the getters, setters and the generator
// below all go through it.
SpecialPageColumns specialPageColumnsOf(SpecialPageKind kind)
{
    switch (kind) {
    case SpecialPageKind::publisher:
        return {&Project::publisherImageFile, &Project::publisherStyleRefFile, &Project::publisherUseImage};
    case SpecialPageKind::author:
        return {&Project::authorImageFile, &Project::authorStyleRefFile, &Project::authorUseImage};
    case SpecialPageKind::dedication:
        // Leaves the switch for the return below, which also gives the function a result on every
        // path. A kind added to the enum without its own case would therefore end up on the
        // dedication columns.
        break;
    }
    return {&Project::dedicationImageFile, &Project::dedicationStyleRefFile, &Project::dedicationUseImage};
}

// Tells a cancelled batch from a real failure. runImage refuses new requests with a cancel error
// while a batch is being cancelled, and such a refusal is not worth reporting as a page error.
bool specialPageRefusedByBatch(const std::exception_ptr& error)
{
    return bookeditor::isBatchCancel(error);
}

} // namespace

std::optional<QString> BookCoversController::specialPageImage(SpecialPageKind kind)
{
    // The column holds a stored name that may be empty, and existingImageFile also answers with an
    // optional, so callers must be ready for no picture.
    return m_book.existingImageFile(m_project.*specialPageColumnsOf(kind).image);
}

std::optional<QString> BookCoversController::specialPageStyleRef(SpecialPageKind kind)
{
    return m_book.existingImageFile(m_project.*specialPageColumnsOf(kind).styleRef);
}

std::optional<QString> BookCoversController::authorPhotoImage()
{
    return m_book.existingImageFile(m_project.authorPhotoFile);
}

// The special pages use their own font when one is set and otherwise follow the book's. With an
// empty special font and a book font of X the result is X, so a later change of the book font
// carries over to these pages.
BookFont BookCoversController::specialPageFont() const
{
    const QString& name =
        m_project.specialPageFontFamily.isEmpty() ? m_project.fontFamily : m_project.specialPageFontFamily;
    return enumFromName<BookFont>(name);
}

QFuture<void> BookCoversController::clearSpecialPageImage(SpecialPageKind kind)
{
    // The column is picked before the write is queued, and the lambda only carries the member
    // pointer. Only the link in the row is emptied here; the style template and the use flag keep
    // their values.
    return m_session.writeProject([column = specialPageColumnsOf(kind).image](Project& p) { p.*column = std::nullopt; }, BookChange::Covers);
}

QFuture<void> BookCoversController::setSpecialPageUseImage(SpecialPageKind kind, bool use)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    return m_session.writeProject([column = specialPageColumnsOf(kind).useImage, use](Project& p) { p.*column = use; }, BookChange::Covers);
}

// Imports the file first and links its name afterwards. If the import fails, the linking
// continuation is skipped and the row still names the previous template.
QFuture<void> BookCoversController::setSpecialPageStyleRefFromFile(SpecialPageKind kind, const QString& path)
{
    return linkStoredImage(
        m_executor.run([&repo = m_repository, bookId = m_project.id, base = QString(key(kind) + QStringLiteral("stylref")),
                        path] { return repo.importImageFile(bookId, base, path); }),
        [column = specialPageColumnsOf(kind).styleRef](Project& p, const QString& name) { p.*column = name; });
}

// Same path as the file variant, with the same base name, for a picture that exists only in
// memory. The bytes are captured by value, since the worker may run after the caller has let go of
// them.
QFuture<void> BookCoversController::setSpecialPageStyleRefFromBytes(SpecialPageKind kind, const QByteArray& bytes)
{
    return linkStoredImage(
        m_executor.run([&repo = m_repository, bookId = m_project.id, base = QString(key(kind) + QStringLiteral("stylref")),
                        bytes] { return repo.saveImageBytes(bookId, base, bytes); }),
        [column = specialPageColumnsOf(kind).styleRef](Project& p, const QString& name) { p.*column = name; });
}

QFuture<void> BookCoversController::setAuthorPhotoFromFile(const QString& path)
{
    return linkStoredImage(m_executor.run([&repo = m_repository, bookId = m_project.id, path] {
                               return repo.importImageFile(bookId, QStringLiteral("authorphoto"), path);
                           }),
                           [](Project& p, const QString& name) { p.authorPhotoFile = name; });
}

// Second half of every store in this group: waits for the file name, then writes it into the row
// through link. The returned future finishes only when the row write has finished, and it carries
// a failure of either step. The self handle keeps the controller alive until then.
QFuture<void> BookCoversController::linkStoredImage(QFuture<QString> stored,
                                                  std::function<void(Project&, const QString&)> link)
{
    auto self = keepAlive();
    return stored
        .then(&m_book,
              [self, link = std::move(link)](const QString& name) {
                  // Has to happen before the row change is announced. The callers pass the same
                  // base name each time, so a new picture may come back under a name already in
                  // use, and views would then show the old one.
                  self->m_book.evict(name);
                  return self->m_session.writeProject([link, name](Project& p) { link(p, name); }, BookChange::Covers);
              })
        .unwrap();
}

// Makes one page picture from the style template and links it to the page. The result is true only
// when the picture is stored and linked. It is false both for a refused start and for a failure;
// in the second case the error is left with the image jobs, unless it was a batch cancel.
QFuture<bool> BookCoversController::generateSpecialPageImage(SpecialPageKind kind)
{
    const std::optional<QString> styleRef = specialPageStyleRef(kind);
    // A single flag covers all three kinds, so a dedication page cannot start while the author
    // page is in the making. A style template is required because the request is an edit of
    // existing pictures, not a free generation.
    if (m_session.isLocked() || m_generatingSpecialPage || !styleRef || !m_book.promptBuilder())
        return QtFuture::makeReadyFuture(false);
    m_generatingSpecialPage = true;
    // The page may be made while a batch runs; that batch's error must survive for takeLastBatchError.
    if (m_book.imageJobs().batchTotal() == 0)
        m_book.imageJobs().setLastBatchError(nullptr);
    // Sent after the flag is set, so listeners that read the state now already see the page as
    // running.
    m_session.notify(BookChange::Jobs | BookChange::Covers);

    // The template goes first in the list; the author photo, if there is one, follows as the
    // second picture.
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
        // The photo is optional: without it the author page is made from the template and the text
        // alone.
        if (const std::optional<QString> photo = authorPhotoImage())
            files << *photo;
    }
    QString prompt =
        m_book.promptBuilder()->specialPagePrompt(kind, text, enumFromName<ColorMode>(m_project.colorMode), heading, symbol);
    // Trimmed before the test, so a prompt of blanks adds no empty line to the request.
    const QString publisherPrompt = m_project.publisherPrompt.trimmed();
    if (kind == SpecialPageKind::publisher && !publisherPrompt.isEmpty())
        prompt += QLatin1Char('\n') + publisherPrompt;

    // Size and storage are fixed here, while quality stays open and is filled in by editImage.
    ImageRequestOptions options;
    options.size = m_book.imageSize();
    options.lossy = m_book.storeLossy();
    auto self = keepAlive();
    // The steps run in sequence: edit, upscale for print, store, link. A failure in one skips the
    // ones after it, so the row changes only once a finished file exists.
    QFuture<void> job =
        m_book.editImage(prompt, files, options)
            .then(&m_book, [self](const QByteArray& bytes) { return self->m_book.autoUpscaleForPrint(bytes); })
            .unwrap()
            .then(&m_book,
                  [self, kind, lossy = options.lossy](const QByteArray& bytes) {
                      // Uses the lossy value captured at the start, so the file is stored the way
                      // it was requested even if the book's resolution changes meanwhile.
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
    // Takes the future rather than its result, so this step also runs after a failure. Otherwise
    // the running flag would stay set and block further pages.
    return job.then(&m_book, [self](QFuture<void> done) {
        const std::exception_ptr error = bookeditor::failureOf(done);
        // Cleared before the notification below, for the same reason it was set before the first
        // one.
        self->m_generatingSpecialPage = false;
        // Reported through the result and takeLastBatchError, never passed on.
        if (error && !specialPageRefusedByBatch(error))
            self->m_book.imageJobs().setLastBatchError(error);
        self->m_session.notify(BookChange::Jobs | BookChange::Covers);
        return !error;
    });
}
