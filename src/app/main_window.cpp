#include "app/main_window.h"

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
    QWidget* old = takeCentralWidget();
    setCentralWidget(content);
    if (old)
        old->deleteLater();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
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
