#pragma once

#include "models/book_setup.h"
#include "screens/subject_manager/reference_lightbox.h"

#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class BookEditorProvider;
class ImageDescriber;
class QLabel;
class QProgressBar;
class QPushButton;
class Timer;
class TimerSource;

/// The texts of the recompute that need no widget.
namespace stylerecompute {

/// "m:ss": whole minutes, then the seconds of the minute in two digits (3725 → "62:05").
QString clockText(qint64 seconds);
/// "Bisher m:ss", and while the total is at least 1 " · noch etwa m:ss": 90 s
/// per reference until one is done, then the elapsed time per done one.
QString timeText(qint64 elapsedSeconds, int total, int done);
/// The set's name, or its style label when the name is blank.
QString displayName(const ImageSet& set);
/// The set's style label, or its style prompt when the label is blank.
QString styleText(const ImageSet& set);
/// The six points of the question, without their bullets.
QStringList confirmPoints(int sourceCount, const QString& styleText, ImageResolution resolution);
/// The closing message for `made` new references (none with an error).
QString resultMessage(int made, const QString& displayName);

} // namespace stylerecompute

/// "Stil-Referenz für „…“ neu berechnen?": what the recompute does, with
/// "Abbrechen" and "Neu berechnen"; a click beside it is no answer.
class StyleRefConfirmDialog : public QDialog {
    Q_OBJECT
public:
    StyleRefConfirmDialog(const QString& displayName, const QStringList& points, QWidget* parent = nullptr);
    QString title() const;
    QStringList points() const { return m_points; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_title = nullptr;
    QStringList m_points;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// The progress of the running recompute, drawn from the book's batch fields
/// on every change and once a second; closed only by the code that started
/// the run (Escape and clicks beside it do nothing). "Abbrechen" lets the
/// running picture finish.
class StyleRefProgressDialog : public QDialog {
    Q_OBJECT
public:
    StyleRefProgressDialog(BookEditorProvider& book, const QString& displayName, TimerSource& timers,
                           QWidget* parent = nullptr);
    ~StyleRefProgressDialog() override;

    QString titleText() const;
    QString countText() const;
    QString itemText() const;
    QString stageText() const;
    QString timeText() const;
    bool showsRetry() const;
    bool showsLastDone() const;
    bool showsCancelling() const;
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    /// Closes it for good.
    void finishRun();
    void reject() override;
    void refresh();

private:
    BookEditorProvider& m_book;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_tick;
    qint64 m_openedAt = 0;
    bool m_finishing = false;
    QString m_lastShown;
    QImage m_lastImage;
    QLabel* m_title = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_itemRow = nullptr;
    QLabel* m_item = nullptr;
    QLabel* m_stage = nullptr;
    QLabel* m_retry = nullptr;
    QLabel* m_time = nullptr;
    QWidget* m_lastBox = nullptr;
    QLabel* m_lastPicture = nullptr;
    QWidget* m_cancelRow = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// How a recompute is run; every entry may be empty (tests answer the
/// question and watch the progress).
struct StyleRefRecomputeRun {
    /// Answers the question: true for "Neu berechnen"; empty: modally.
    std::function<bool(StyleRefConfirmDialog& dialog)> ask;
    /// Called once the progress dialog is open.
    std::function<void(StyleRefProgressDialog& dialog)> onProgress;
    /// The clock of the progress dialog; null: the system's.
    TimerSource* timers = nullptr;
};

/// Redraws the standard set's style references into the active variant set
/// after a confirmation, behind the progress dialog, then reports the count
/// or the last failed picture. A failure of the whole run is passed on.
QFuture<void> runStyleRefRecompute(QWidget* context, const SubjectViewContext& view, const ImageDescriber* describer,
                                   StyleRefRecomputeRun run = {});
