#pragma once

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_tray_controller.h"

#include <QApplication>
#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class HoverImagePreview;
class FadeInImageFile;

/// A thumbnail fitted into 200 × 160 that shows the picture large in the
/// middle of the window while the pointer rests on it.
class RestyleThumb : public QWidget {
    Q_OBJECT
public:
    RestyleThumb(const QString& file, QWidget* parent = nullptr);
    QString file() const { return m_file; }

private:
    QString m_file;
};

/// Steps through the pictures a restyle made: follows the newest one until a
/// step back selects one; the grid entry shows all of them by group.
class RestylePreviewPager : public QWidget {
    Q_OBJECT
public:
    explicit RestylePreviewPager(QWidget* parent = nullptr);

    void setImages(const QStringList& files, const std::vector<BookTrayController::ImageGroup>& groups);
    int count() const { return static_cast<int>(m_files.size()); }
    int currentIndex() const;
    std::optional<int> selected() const { return m_selected; }
    QString headerText() const;
    void stepBack();
    void stepForward();
    /// Opens the grid of all pictures (as they are now) over this pager.
    QDialog* openGrid();

    QToolButton* backButton() const { return m_back; }
    QToolButton* forwardButton() const { return m_forward; }
    QToolButton* moreButton() const { return m_more; }

private:
    void refresh();

    QStringList m_files;
    std::vector<BookTrayController::ImageGroup> m_groups;
    std::optional<int> m_selected;
    QLabel* m_header;
    QToolButton* m_more;
    QToolButton* m_back;
    QToolButton* m_forward;
    QWidget* m_thumbSlot;
    QString m_shownFile;
};

/// The modal progress of a restyle run of the book; it follows the book's
/// batch fields and is closed by the code that started the run.
class RestyleProgressDialog : public QDialog {
    Q_OBJECT
public:
    RestyleProgressDialog(BookEditorProvider& book, QWidget* parent = nullptr);

    QProgressBar* bar() const { return m_bar; }
    QLabel* heading() const { return m_heading; }
    QLabel* styleLine() const { return m_style; }
    QLabel* currentLine() const { return m_current; }
    QLabel* qualityLine() const { return m_quality; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* cancellingNote() const { return m_cancelling; }
    RestylePreviewPager* pager() const { return m_pager; }
    void refresh();

public slots:
    /// Escape and the window's close ask nothing of the run: ignored.
    void reject() override {}

private:
    BookEditorProvider& m_book;
    QProgressBar* m_bar;
    QLabel* m_heading;
    QLabel* m_style;
    QWidget* m_currentRow;
    QLabel* m_current;
    QLabel* m_stage;
    QLabel* m_quality;
    RestylePreviewPager* m_pager;
    QPushButton* m_cancel;
    QWidget* m_cancelling;
};

/// Opens the grid of `groups` over `parent` without waiting; it deletes itself when closed.
QDialog* showRestyledImageGrid(QWidget* parent, const std::vector<BookTrayController::ImageGroup>& groups,
                               const QString& title);

/// Opens the progress dialog for `book` over `context` without waiting.
QPointer<RestyleProgressDialog> openRestyleProgress(QWidget* context, BookEditorProvider& book);
/// Closes exactly this dialog and what was opened from it.
void closeRestyleProgress(const QPointer<RestyleProgressDialog>& dialog);

/// Shows the progress dialog while `task` runs and closes exactly that
/// dialog when it ends, also when it throws (the error is passed on).
template <class T>
QFuture<T> runWithProgress(QWidget* context, BookEditorProvider& book, const std::function<QFuture<T>()>& task)
{
    const QPointer<RestyleProgressDialog> dialog = openRestyleProgress(context, book);
    QFuture<T> running;
    try {
        running = task();
    } catch (...) {
        closeRestyleProgress(dialog);
        throw;
    }
    return running.then(qApp, [dialog](QFuture<T> done) {
        closeRestyleProgress(dialog);
        if constexpr (std::is_void_v<T>)
            done.waitForFinished();
        else
            return done.result();
    });
}
