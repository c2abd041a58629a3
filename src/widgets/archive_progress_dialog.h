#pragma once

#include "data/archive_progress.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

/// Shows how far a book archive is written or read on a worker: a bar over
/// the bytes the worker has counted, and "Abbrechen", which asks the worker
/// to stop (it then ends with Cancelled). It appears only when the
/// work takes a moment; the caller deletes it once the work has ended.
class ArchiveProgressDialog : public QDialog {
    Q_OBJECT
public:
    ArchiveProgressDialog(const QString& text, std::shared_ptr<ArchiveProgress> progress, QWidget* parent);

    const std::shared_ptr<ArchiveProgress>& progress() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    /// Per mille shown on the bar.
    int shownPermille() const;

public slots:
    /// Escape and the window's close ask the worker to stop, like "Abbrechen".
    void reject() override;

private:
    void poll();

    std::shared_ptr<ArchiveProgress> m_progress;
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_poll = nullptr;
};
