#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class MascotAnimation;
class PodOrderState;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

/// The progress of a running order, file check or export: the numbered
/// steps with the current one marked, a bar over the whole run, elapsed and
/// remaining time, the mascot at work, the file sizes, the upload's bytes
/// and the cancel button. Neither Escape nor a click beside it closes it;
/// only the run ends it (`PodOrderRunProgress::endProgress`). Redrawn on every
/// tick of the state.
class PodOrderProgressDialog : public QDialog {
    Q_OBJECT
public:
    PodOrderProgressDialog(PodOrderState& state, QWidget* parent = nullptr);

    /// Closes the dialog for the run's end (the only way it closes).
    void finish();

    // What tests reach.
    QLabel* titleLabel() const { return m_title; }
    QProgressBar* overallBar() const { return m_bar; }
    QLabel* timesLabel() const { return m_times; }
    MascotAnimation* mascot() const { return m_mascot; }
    /// One row per step: its label line (with detail and percentage).
    QList<QLabel*> stepLabels() const { return m_stepLabels; }
    QList<QLabel*> stepIcons() const { return m_stepIcons; }
    QProgressBar* uploadBar() const { return m_uploadBar; }
    QLabel* uploadLabel() const { return m_uploadLine; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* cancellingLine() const { return m_cancelling; }

    /// Redraws from the state's progress.
    void refresh();
    /// Ignored while the run goes on (Escape, the window's close).
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuildSteps();

    PodOrderState& m_state;
    bool m_finishing = false;
    QLabel* m_title = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_times = nullptr;
    MascotAnimation* m_mascot = nullptr;
    QVBoxLayout* m_stepsColumn = nullptr;
    QList<QLabel*> m_stepIcons;
    QList<QLabel*> m_stepLabels;
    QWidget* m_uploadBox = nullptr;
    QProgressBar* m_uploadBar = nullptr;
    QLabel* m_uploadLine = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_cancelling = nullptr;
};
