#pragma once

#include <QWidget>

class CloudProvider;
class QLabel;
class QProgressBar;

/// The sync's progress bar with its step and percentage while a run goes
/// on, and the summary of the last run afterwards; no space before the
/// first run of this program run. Follows the cloud state holder.
class SyncProgress : public QWidget {
    Q_OBJECT
public:
    explicit SyncProgress(CloudProvider& cloud, QWidget* parent = nullptr);

    /// Neither a run nor a summary to show.
    bool isEmpty() const { return m_empty; }
    bool showsBar() const;
    /// The bar moves without a value (the run has not measured any progress yet).
    bool isIndeterminate() const;
    QString percentText() const;
    QString stepText() const;
    QString summaryText() const;
    QProgressBar* bar() const { return m_bar; }

    /// `progress` (0 … 1) as a whole percentage, halves away from zero.
    static int percentOf(double progress);

    QSize sizeHint() const override;

private:
    void refresh();

    CloudProvider& m_cloud;
    QWidget* m_running;
    QWidget* m_done;
    QProgressBar* m_bar;
    QLabel* m_step;
    QLabel* m_percent;
    QLabel* m_summary;
    bool m_empty = true;
};
