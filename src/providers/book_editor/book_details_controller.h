#pragma once

// The open book's own settings and texts: workflow and text status, plot,
// marketing kit and blurb, presentation settings, narration voice, the author
// link, the book details, the story bible and the bulk subject changes.

#include "providers/book_editor/book_controller_base.h"
#include "providers/book_editor/book_editor_provider.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class BookDetailsController : public BookController<BookDetailsController> {
public:
    using BookController::BookController;

    // Book status, plot, marketing, cinema settings and the author link; the
    // story bible and the bulk subject changes. Only setTextStatus,
    // setTtsVoice, assignManagedAuthor and clearAuthorLink respect the lock.
    BookStatus bookStatus() const;
    /// Saves only a status whose stored name differs; otherwise no save, no notification.
    QFuture<void> setBookStatus(BookStatus status);
    /// `published` for a book with a publication date that is not published yet,
    /// else `done` for a draft or a book in progress whose scenes (at least one)
    /// all have a picture, else none.
    std::optional<BookStatus> suggestedStatus() const;
    TextStatus textStatus() const;
    QFuture<void> setTextStatus(TextStatus status);
    /// None when unset or unreadable.
    std::optional<PlotStructure> plotStructure() const;
    /// None clears the column.
    QFuture<void> setPlotStructure(const std::optional<PlotStructure>& structure);
    QFuture<void> saveMarketingKit(const QString& encodedKit);
    /// The text becomes both the summary and the back-cover text.
    QFuture<void> applyBlurb(const QString& text);
    /// The book's own presentation settings; none when unset or unreadable.
    std::optional<CinemaSettings> bookCinemaSettings() const;
    /// The book's own settings, else the app-wide defaults in `prefs`.
    CinemaSettings effectiveCinemaSettings(const LayoutPrefs& prefs) const;
    /// None clears the column, so the book follows the app-wide defaults.
    QFuture<void> setBookCinemaSettings(const std::optional<CinemaSettings>& settings);
    /// None clears the voice; an equal voice saves nothing.
    QFuture<void> setTtsVoice(const std::optional<QString>& voice);
    /// Links the author record: name, photo (copied in as "authorphoto" when the
    /// record has one on disk, else the book's stays), biography (only when the
    /// record's is not empty), gender and id, in one save.
    QFuture<void> assignManagedAuthor(const Author& author);
    /// Forgets the record's id; name, photo, biography and gender stay.
    QFuture<void> clearAuthorLink();
    /// The book's own biography, else the linked record's, else "".
    QFuture<QString> authorBioForExport();
    /// Birth and residence lines of the linked record, in the book's language;
    /// empty without a linked record.
    QFuture<QStringList> authorDetailSummary();
    /// The library's books listed in the publisher programme, this book left out.
    QFuture<QList<PublisherEntry>> publisherCatalogue();
    BookLanguage bookLanguage() const;
    BookFont bookFont() const;
    BookFormat bookFormat() const;

    /// None clears the stored bible; the caller passes the encoded bible.
    QFuture<void> saveStoryBible(const std::optional<QString>& encodedBible);
    /// Fills the blank descriptions of the subjects the bible names (whole
    /// names, any letter case); nothing is created or renamed. Answers how
    /// many subjects were filled.
    QFuture<int> applyBibleToArchive(const StoryBible& bible);
    /// Brings back lost subjects, their pictures and scene links from the newest
    /// set-aside copy of the database and reloads them; NoBackupFoundException
    /// when there is none.
    QFuture<SubjectRecoveryResult> recoverSubjectsFromBackup();
    /// Characters, then places, then elements of the other book, each in sort order.
    QFuture<std::vector<CopyableSubject>> loadCopyableSubjects(const QString& sourceBookId);
    /// Copies the chosen subjects of the other book, with their pictures, as new
    /// subjects of this one; answers how many.
    QFuture<int> copySubjectsFrom(const QStringList& characterIds, const QStringList& elementIds,
                                  const QStringList& placeIds, const QString& sourceBookId);

    /// Writes the given settings in one save of the book row; nothing on a locked book.
    QFuture<void> updateBookDetails(const BookDetailsUpdate& update);

private:
    // Book status, author link and bulk subject changes.
    /// Puts reloaded characters and places-then-elements in place, refreshes
    /// the reference cache, then notifies.
    QFuture<void> takeReloadedSubjects(std::vector<Character> characters, std::vector<StoryEntity> entities);
};
