#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

/// The round stop button of the narration recorder: red with a glow while
/// the microphone runs, dimmed and inert before.
class RecordStopButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RecordStopButton(QWidget* parent = nullptr);
    void setRecording(bool recording);
    bool recording() const { return m_recording; }
    QSize sizeHint() const override { return {84 + 52, 84 + 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_recording = false;
};

/// The layer over the presentation in recording mode: the status pill with
/// "Abbrechen" at the top, the stop button with its hint at the bottom.
class RecordingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit RecordingOverlay(QWidget* parent = nullptr);

    void setRecording(bool recording);
    bool recording() const { return m_recording; }
    QString statusText() const;
    RecordStopButton* stopButton() const { return m_stop; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    /// The stop button while recording.
    void stopRequested();
    void cancelRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    bool m_recording = false;
    QWidget* m_topPill;
    QLabel* m_status;
    QPushButton* m_cancel;
    RecordStopButton* m_stop;
    QWidget* m_hintPill;
};
