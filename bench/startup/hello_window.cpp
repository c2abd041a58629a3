// The anchor of the start-up measurement: the smallest Qt widget program.
// It prints the wall-clock time (ns since the epoch) once its window has
// been painted, and ends.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "startup/startup_marks.h"

namespace {

class HelloLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!m_told) {
            m_told = true;
            startupmarks::tellTime("splash");
            startupmarks::tellLibraries();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    bool m_told = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HelloLabel label(QStringLiteral("Hallo"));
    label.resize(400, 300);
    label.show();
    return app.exec();
}
