#pragma once

#include "widgets/confirm_dialog.h"

#include <QDialog>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

class QLabel;
class QPushButton;
class QVBoxLayout;

/// Waits for `future` while the event loop keeps running (the progress dialog
/// stays live and "Abbrechen" can be pressed), then answers its result or
/// rethrows its failure. Whole-book jobs run their steps one after another
/// with it, so each step starts only once the previous one has ended.
template <class T>
T waitForJobStep(QFuture<T> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

/// Runs one step; on a failure shows its error text in `view` (while it
/// lives) and answers none.
template <class T>
std::optional<T> jobStepOrError(QWidget* view, QFuture<T> future);
void showJobError(QWidget* view, std::exception_ptr error);

template <class T>
std::optional<T> jobStepOrError(QWidget* view, QFuture<T> future)
{
    try {
        return waitForJobStep(std::move(future));
    } catch (...) {
        showJobError(view, std::current_exception());
        return std::nullopt;
    }
}

/// The bold title row of a job's choice dialog, added to `layout`.
void addJobDialogHeading(QVBoxLayout* layout, const QString& text, QWidget* dialog);
/// "Abbrechen" (rejects) and the confirming button (accepts), right-aligned; answers the confirming one.
QPushButton* addJobDialogButtons(QVBoxLayout* layout, const QString& confirmText, QDialog* dialog);

/// The question before a job; tests answer it without a dialog.
using JobConfirm = std::function<bool(QWidget* parent, const QString& message, const QString& title,
                                      const ConfirmOptions& options)>;
/// The program's confirmation over `prefs` (the skip flags live there).
JobConfirm defaultJobConfirm(LayoutPrefs* prefs);

/// The progress dialog of a whole-book job: a spinner and a status line, and
/// "Abbrechen", which only raises the cancel flag (the running step finishes
/// first). It cannot be dismissed otherwise; the job closes it.
class BookJobProgressDialog : public QDialog {
    Q_OBJECT
public:
    BookJobProgressDialog(const QString& title, const QString& status, QWidget* parent);

    void setStatus(const QString& status);
    QString status() const;
    bool cancelRequested() const { return m_cancel; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    /// Closes and deletes the dialog.
    void finish();

    /// The open job dialog inside `context`'s window, if any.
    static BookJobProgressDialog* find(QWidget* context);

public slots:
    void reject() override {}

private:
    QLabel* m_status = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_cancel = false;
};

/// " · 43 %" for 3 of 7 (half away from zero); empty for a total of 0.
QString jobProgressSuffix(int done, int total);
int jobProgressPercent(int done, int total);
/// "1024 KB" below 1 MB, "1,00 MB" (two decimals below 10 MB, one from 10 MB
/// on); a decimal comma in German, a point otherwise.
QString formatImageSize(qint64 bytes, bool german = true);
/// Whole minutes for `pictures` at 75 s each, two at a time, rounded up.
int printRenderMinutes(int pictures);
/// Width of the subject manager slide-in: the whole width below 600, two
/// thirds below 1000, half from 1000 on.
int managerSlideInWidth(int screenWidth);
