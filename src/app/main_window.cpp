/*
 * Swaps the window's content and answers its close events.
 */
#include "app/main_window.h"

#include "app/shutdown_controller.h"
#include "app/window_state_service.h"

#include <QCloseEvent>
#include <QCoreApplication>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(WindowStateService::windowTitle);
}

void MainWindow::setContent(QWidget* content)
{
    // Taking the widget out makes this method its owner, so it has to be released here;
    // deleteLater lets a call still running inside it return first.
    QWidget* old = takeCentralWidget();
    setCentralWidget(content);
    if (old)
        old->deleteLater();
}

void MainWindow::setShutdown(ShutdownController* shutdown)
{
    m_shutdown = shutdown;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Also null once the controller has been destroyed.
    if (!m_shutdown) {
        // Closed while start-up is still running: nothing to confirm.
        event->accept();
        QCoreApplication::quit();
        return;
    }
    if (m_shutdown->handleCloseRequest())
        event->accept();
    else
        event->ignore();
}

#include "moc_main_window.cpp"
