#ifdef BILVARO_TEST_WIDGETS
#include <QApplication>
using BilvaroTestApplication = QApplication;
#else
#include <QGuiApplication>
using BilvaroTestApplication = QGuiApplication;
#endif
#include <QThreadPool>
#include <gtest/gtest.h>

// Tests run inside an application object (offscreen) so that image, font and
// event-loop code behaves as in the program. Core tests get a QGuiApplication,
// as the core library has no QtWidgets; UI tests a QApplication.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    BilvaroTestApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work still running on the pool may end in a continuation whose context
    // is the application object: let it end while that object lives.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return result;
}
