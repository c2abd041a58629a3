#pragma once

#include <QMainWindow>
#include <functional>

/// The program's one window: it shows the splash first and the root view
/// afterwards. A close request goes to the handler, which decides whether
/// the window may close (and ends the program when it may).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    /// Replaces the shown content (the splash by the root view).
    void setContent(QWidget* content);
    void setCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> m_closeHandler;
};
