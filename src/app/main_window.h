#pragma once

#include <QMainWindow>
#include <QPointer>

class ShutdownController;

/// The program's one window: it shows the splash first and the root view
/// afterwards. A close request goes to the shutdown, which decides whether
/// the window may close (and ends the program when it may).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    /// Replaces the shown content (the splash by the root view).
    void setContent(QWidget* content);
    /// Hands the close requests to `shutdown`; none: the window closes at once
    /// and ends the program (start-up is still running).
    void setShutdown(ShutdownController* shutdown);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<ShutdownController> m_shutdown;
};
