#pragma once

#include "providers/book_editor/book_editor_provider.h"

#include <QString>
#include <QWidget>

class ImageGenerator;
class OpenBookRegistry;
class ProjectRepository;
class QLabel;
class QProgressBar;
class QPushButton;
class RepositoryExecutor;
class TimerSource;

/// What the book page needs to open a book.
struct BookEditorDeps {
    ProjectRepository* repository = nullptr;
    RepositoryExecutor* executor = nullptr;
    ImageGenerator* images = nullptr;
    OpenBookRegistry* openBooks = nullptr;
    TimerSource* timers = nullptr;
};

/// The page of one book, pushed over the shelf: it opens the book with its
/// staged progress and shows its title and number of scenes. The book is
/// written and closed when the page goes. `closeRequested` asks the host
/// to take the page away.
class BookEditorScreen : public QWidget {
    Q_OBJECT
public:
    BookEditorScreen(const BookEditorDeps& deps, const QString& bookId, bool startCinema, bool startAssistant,
                     QWidget* parent = nullptr);
    ~BookEditorScreen() override;

    const QString& bookId() const { return m_bookId; }
    bool startsCinema() const { return m_startCinema; }
    bool startsAssistant() const { return m_startAssistant; }
    /// Null until the book is open (and after a failed load).
    const BookEditorProvider::Ptr& book() const { return m_book; }
    bool isLoading() const { return m_loading; }
    QString titleText() const;
    QString statusText() const;
    QPushButton* backButton() const { return m_back; }

signals:
    void closeRequested();
    /// The load has ended, opened or failed.
    void loadFinished();

private:
    void onProgress(const BookLoadProgress& progress);
    void onLoaded();

    BookEditorDeps m_deps;
    QString m_bookId;
    bool m_startCinema;
    bool m_startAssistant;
    bool m_loading = true;
    BookEditorProvider::Ptr m_book;
    QPushButton* m_back;
    QLabel* m_title;
    QLabel* m_status;
    QProgressBar* m_progress;
};
