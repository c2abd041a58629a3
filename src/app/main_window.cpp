#include "app/main_window.h"

#include "app/window_state_service.h"
#include "services/cinema/active_cinema_exit.h"

#include <QCloseEvent>
#include <QCoreApplication>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(WindowStateService::windowTitle);
}

void MainWindow::setContent(QWidget* content)
{
    QWidget* old = takeCentralWidget();
    setCentralWidget(content);
    if (old)
        old->deleteLater();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A running presentation is left instead of quitting the application.
    if (const std::function<void()> leaveCinema = activeCinemaExit()) {
        event->ignore();
        leaveCinema();
        return;
    }
    if (!m_closeHandler) {
        // Closed while start-up is still running: nothing to confirm.
        event->accept();
        QCoreApplication::quit();
        return;
    }
    if (m_closeHandler())
        event->accept();
    else
        event->ignore();
}
