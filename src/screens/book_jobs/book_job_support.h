#pragma once

#include "utils/async.h"
#include "widgets/confirm_dialog.h"

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// Whole-book jobs are FutureTask coroutines: each step is awaited with
// awaitFuture(guard, step), so the progress dialog stays live and "Abbrechen"
// can be pressed while the program's own event loop runs, and the next step
// starts only once the previous one has ended.

void showJobError(QWidget* view, std::exception_ptr error);

/// `co_await jobStepOrError(view, step)`: the step's result, or none after
/// its failure, whose error text then shows in `view`. The job is dropped
/// when `view` has gone by the time the step ends.
template <class T>
class JobStepAwaiter : public FutureAwaiter<T> {
public:
    JobStepAwaiter(QWidget* view, QFuture<T> future) : FutureAwaiter<T>(view, std::move(future)), m_view(view) {}

    std::optional<T> await_resume()
    {
        try {
            return FutureAwaiter<T>::await_resume();
        } catch (...) {
            showJobError(m_view, std::current_exception());
            return std::nullopt;
        }
    }

private:
    QPointer<QWidget> m_view;
};

template <class T>
JobStepAwaiter<T> jobStepOrError(QWidget* view, QFuture<T> future)
{
    return JobStepAwaiter<T>(view, std::move(future));
}

/// Opens a job's choice dialog (modal to its window, deleted once closed)
/// and answers `answer()` when it is accepted; none when it is cancelled or
/// goes with its window unanswered. Await it with awaitFuture(view, …).
template <class R, class Answer>
QFuture<std::optional<R>> openJobChoice(QDialog* dialog, Answer answer)
{
    auto promise = std::make_shared<QPromise<std::optional<R>>>();
    promise->start();
    auto answerOnce = [promise](std::optional<R> choice) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(choice));
        promise->finish();
    };
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [answerOnce, answer = std::move(answer)](int result) {
        answerOnce(result == QDialog::Accepted ? std::optional<R>(answer()) : std::optional<R>());
    });
    QObject::connect(dialog, &QObject::destroyed, [answerOnce] { answerOnce(std::nullopt); });
    dialog->open();
    return promise->future();
}

/// The bold title row of a job's choice dialog, added to `layout`.
void addJobDialogHeading(QVBoxLayout* layout, const QString& text, QWidget* dialog);
/// "Abbrechen" (rejects) and the confirming button (accepts), right-aligned; answers the confirming one.
QPushButton* addJobDialogButtons(QVBoxLayout* layout, const QString& confirmText, QDialog* dialog);

/// The question before a job, answered through `answered` (true: go on);
/// tests answer it without a dialog.
using JobConfirm = std::function<void(QWidget* parent, const QString& message, const QString& title,
                                      const ConfirmOptions& options, std::function<void(bool)> answered)>;
/// The program's confirmation over `prefs` (the skip flags live there).
JobConfirm defaultJobConfirm(LayoutPrefs* prefs);
/// The answer of a job's question for its coroutine to await: the job goes
/// on at once when the question answered at once (a test's answer, a
/// question skipped by its flag), else from the event loop once it is
/// answered, while `parent` lives. A question dropped unanswered (its window
/// gone) answers false.
class JobConfirmAnswer {
public:
    JobConfirmAnswer(QObject* context, QFuture<bool> answer) : m_context(context), m_answer(std::move(answer)) {}
    bool await_ready() const noexcept { return m_answer.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) { FutureAwaiter<bool>(m_context, m_answer).await_suspend(handle); }
    bool await_resume() const { return m_answer.resultCount() > 0 && m_answer.result(); }

private:
    QObject* m_context;
    QFuture<bool> m_answer;
};
/// Asks `confirm`; `co_await` the result for the answer.
JobConfirmAnswer askJobConfirm(const JobConfirm& confirm, QWidget* parent, const QString& message,
                               const QString& title, const ConfirmOptions& options);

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

/// The progress dialog of one running job, held in the job's coroutine: it
/// closes when the job ends however it ends (also when the coroutine is
/// dropped because its view or book went away), and it is simply gone when
/// its window closed first.
class JobProgress {
public:
    JobProgress() = default;
    JobProgress(const JobProgress&) = delete;
    JobProgress& operator=(const JobProgress&) = delete;
    ~JobProgress() { finish(); }

    void open(const QString& title, const QString& status, QWidget* parent)
    {
        finish();
        m_dialog = new BookJobProgressDialog(title, status, parent);
    }
    void finish()
    {
        if (m_dialog)
            m_dialog->finish();
        m_dialog = nullptr;
    }
    bool cancelRequested() const { return m_dialog && m_dialog->cancelRequested(); }
    void setStatus(const QString& status)
    {
        if (m_dialog)
            m_dialog->setStatus(status);
    }
    QPointer<BookJobProgressDialog> dialog() const { return m_dialog; }

private:
    QPointer<BookJobProgressDialog> m_dialog;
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
