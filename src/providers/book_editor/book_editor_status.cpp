// Small book-level values: workflow status, text stage, plot outline,
// marketing kit and blurb, presentation settings, narration voice, and the
// link to a managed author record with the author texts the exports print.
// Every save goes onto the stored book row; the returned row replaces the
// in-memory one.

#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_editor_internal.h"

#include "data/repository_executor.h"
#include "models/book_status.h"
#include "models/cinema_settings.h"
#include "models/enum_names.h"
#include "models/imprint_info.h"
#include "models/plot_structure.h"
#include "services/settings/layout_prefs.h"
#include "models/author_summary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

/// The record with that id among all author records, if any.
std::optional<Author> statusAuthorById(ProjectRepository& repo, const QString& id)
{
    // The list `loadAuthors` returns is a temporary that the range-for keeps alive for the whole
    // loop, so a match can be moved out instead of copied.
    for (Author& author : repo.loadAuthors())
        if (author.id == id)
            return std::move(author);
    return std::nullopt;
}

// Each part is trimmed before joining and the whole once more after it, so a missing part leaves
// no stray blank: an empty first name and "Meyer" first give " Meyer", then "Meyer". Two empty
// parts give an empty string.
QString statusAuthorName(const Author& author)
{
    return QString(author.firstName.trimmed() + QLatin1Char(' ') + author.name.trimmed()).trimmed();
}

} // namespace

// Workflow status and text stage --------------------------------------------

BookStatus BookDetailsController::bookStatus() const
{
    return enumFromName<BookStatus>(m_project.status);
}

QFuture<void> BookDetailsController::setBookStatus(BookStatus status)
{
    // The status is stored under its enumerator name, so the comparison is on text and picking the
    // current status again writes nothing. `bookStatus()` reads the same name back, which means
    // renaming an enumerator changes how stored rows are read.
    const QString name = enumName(status);
    if (m_project.status == name)
        return QtFuture::makeReadyFuture();
    return m_session.writeProject([name](Project& p) { p.status = name; });
}

// Compares the status with the facts on the book and returns a better fitting one, or none when
// nothing speaks for a change. It writes nothing; storing a suggestion is up to `setBookStatus`.
std::optional<BookStatus> BookDetailsController::suggestedStatus() const
{
    const BookStatus current = bookStatus();
    // The publishing date is tested first, so a draft with a date is suggested as published even
    // when all its pages have pictures.
    if (m_project.publishedAt && current != BookStatus::published)
        return BookStatus::published;
    // `std::all_of` is true for an empty range, so without the first test a book that has no pages
    // yet would be suggested as done.
    const bool allIllustrated =
        !m_scenes.empty() && std::all_of(m_scenes.begin(), m_scenes.end(), [](const Scene& s) {
            return s.imageFile && !s.imageFile->isEmpty();
        });
    // A draft with 12 pages that all name a picture gets `done`; with one picture missing it gets
    // no suggestion. Any status other than these two is left as it is, so a book further along is
    // not moved back.
    if (allIllustrated && (current == BookStatus::draft || current == BookStatus::inProgress))
        return BookStatus::done;
    return std::nullopt;
}

TextStatus BookDetailsController::textStatus() const
{
    return textStatusFromIndex(m_project.textStatus);
}

QFuture<void> BookDetailsController::setTextStatus(TextStatus status)
{
    // Unlike the workflow status, the text stage is stored as a number, which `textStatus()` turns
    // back into the enum. Reordering the enumerators can therefore change the meaning of rows
    // already saved.
    const qint64 position = enumIndex(status);
    if (m_session.isLocked() || m_project.textStatus == position)
        return QtFuture::makeReadyFuture();
    return m_session.writeProject([position](Project& p) { p.textStatus = position; });
}

// Plot, marketing and presentation -----------------------------------------

std::optional<PlotStructure> BookDetailsController::plotStructure() const
{
    return PlotStructure::decode(m_project.plotStructure);
}

QFuture<void> BookDetailsController::setPlotStructure(const std::optional<PlotStructure>& structure)
{
    // `encode()` itself may return none, so the column is cleared both when no structure is passed
    // and when the given one has nothing to store.
    const std::optional<QString> encoded = structure ? structure->encode() : std::nullopt;
    return m_session.writeProject([encoded](Project& p) { p.plotStructure = encoded; });
}

QFuture<void> BookDetailsController::saveMarketingKit(const QString& encodedKit)
{
    return m_session.writeProject([encodedKit](Project& p) { p.marketingKit = encodedKit; });
}

// Summary and back cover text are set in one write, so the two cannot end up with different blurbs
// because one of two saves failed.
QFuture<void> BookDetailsController::applyBlurb(const QString& text)
{
    return m_session.writeProject([text](Project& p) {
        p.summary = text;
        p.backCoverText = text;
    });
}

std::optional<CinemaSettings> BookDetailsController::bookCinemaSettings() const
{
    return CinemaSettings::decode(m_project.cinemaSettings);
}

// The book's own settings win as a whole; nothing is merged field by field. The preferences are
// read only when the book's column decodes to none.
CinemaSettings BookDetailsController::effectiveCinemaSettings(const LayoutPrefs& prefs) const
{
    if (std::optional<CinemaSettings> own = bookCinemaSettings())
        return *own;
    return CinemaSettings::load(prefs);
}

QFuture<void> BookDetailsController::setBookCinemaSettings(const std::optional<CinemaSettings>& settings)
{
    // Here `encode()` returns a plain string, so it is wrapped by hand to give both branches of
    // the conditional the same type. Passing none empties the column, and
    // `effectiveCinemaSettings` then uses the preferences again.
    const std::optional<QString> encoded = settings ? std::optional<QString>(settings->encode()) : std::nullopt;
    return m_session.writeProject([encoded](Project& p) { p.cinemaSettings = encoded; });
}

QFuture<void> BookDetailsController::setTtsVoice(const std::optional<QString>& voice)
{
    // Two empty optionals compare equal, so clearing a voice that was never set writes nothing
    // either.
    if (m_session.isLocked() || m_project.ttsVoice == voice)
        return QtFuture::makeReadyFuture();
    return m_session.writeProject([voice](Project& p) { p.ttsVoice = voice; });
}

// Typed readings --------------------------------------------------------------

BookLanguage BookDetailsController::bookLanguage() const
{
    return enumFromName<BookLanguage>(m_project.language);
}

BookFont BookDetailsController::bookFont() const
{
    return enumFromName<BookFont>(m_project.fontFamily);
}

BookFormat BookDetailsController::bookFormat() const
{
    return bookFormatFromIndex(m_project.bookFormat);
}

// Author link -------------------------------------------------------------------

QFuture<void> BookDetailsController::assignManagedAuthor(const Author& author)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // The continuation holds this too, so the controller still exists when the copy on the worker
    // has finished.
    auto self = keepAlive();
    // The record's photo is copied into the book folder first; without one on
    // disk the book keeps the photo it has.
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, photo = author.photoFile]() -> std::optional<QString> {
            const std::optional<QString> source = repo.resolveAuthorPhoto(photo);
            if (!source)
                return std::nullopt;
            return repo.importImageFile(bookId, QStringLiteral("authorphoto"), *source);
        })
        .then(&m_book,
              [self, author](std::optional<QString> imported) {
                  // The import can write new content under a file name the book already used, so
                  // the cached picture of that name has to go, or the old photo would stay
                  // visible. If the photo changes from a .jpg to a .png, both names are evicted.
                  if (imported) {
                      self->m_book.evict(*imported);
                      // The copy removed an earlier photo of another extension.
                      if (const std::optional<QString> old = self->m_project.authorPhotoFile; old && *old != *imported)
                          self->m_book.evict(*old);
                  }
                  const QString bio = author.bio.trimmed();
                  // Name, id and gender are always taken from the record, whereas photo and
                  // biography replace the book's values only if the record supplies them. All
                  // fields travel in one write, so the link and the printed texts match.
                  return self->m_session.writeProject([author, imported, bio, name = statusAuthorName(author)](Project& p) {
                      p.author = name;
                      if (imported)
                          p.authorPhotoFile = imported;
                      p.authorId = author.id;
                      if (!bio.isEmpty())
                          p.authorBio = bio;
                      p.authorGender = author.gender;
                  });
              })
        .unwrap();
}

QFuture<void> BookDetailsController::clearAuthorLink()
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // Removes the id alone. The name, photo, biography and gender copied by `assignManagedAuthor`
    // stay in the book, but `authorDetailSummary` has no record to read from any more.
    return m_session.writeProject([](Project& p) { p.authorId = std::nullopt; });
}

QFuture<QString> BookDetailsController::authorBioForExport()
{
    // The book's own text comes first and needs no database access. One made up of blanks trims to
    // empty and counts as missing, so the linked record is asked next; without a link or a
    // matching record the result is an empty string.
    if (const QString own = m_project.authorBio.trimmed(); !own.isEmpty())
        return QtFuture::makeReadyFuture(own);
    if (!m_project.authorId)
        return QtFuture::makeReadyFuture(QString());
    return m_executor.run([&repo = m_repository, id = *m_project.authorId] {
        const std::optional<Author> author = statusAuthorById(repo, id);
        return author ? author->bio.trimmed() : QString();
    });
}

QFuture<QStringList> BookDetailsController::authorDetailSummary()
{
    if (!m_project.authorId)
        return QtFuture::makeReadyFuture(QStringList());
    // Id and language are copied before the job starts, so the worker does not touch the in-memory
    // book, which a save may replace meanwhile. An id whose record no longer exists gives an empty
    // list, the same as no link.
    return m_executor.run([&repo = m_repository, id = *m_project.authorId, language = bookLanguage()] {
        const std::optional<Author> author = statusAuthorById(repo, id);
        return author ? authorsummary::authorDetailLines(*author, language) : QStringList();
    });
}

QFuture<QList<PublisherEntry>> BookDetailsController::publisherCatalogue()
{
    return m_executor.run([&repo = m_repository, bookId = m_project.id] {
        // Built from the stored rows of all books that the repository returns, the open one being
        // told apart by its id, so what counts for this book is its last save.
        QList<Project> books;
        for (ProjectSummary& summary : repo.loadProjectSummaries())
            books.append(std::move(summary.project));
        return buildPublisherCatalogue(books, bookId);
    });
}
