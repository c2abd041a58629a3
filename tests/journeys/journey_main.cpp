#include "app/bilvaro_application.h"

#include <QApplication>
#include <gtest/gtest.h>

// The journeys run inside the program's own application object, with its
// guard around every event and its German locale, as main sets them up.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    BilvaroApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bilvaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Bilvaro"));
    installGermanLocale(app);
    return RUN_ALL_TESTS();
}
