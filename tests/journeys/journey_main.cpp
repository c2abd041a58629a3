#include "app/bilvaro_application.h"
#include "services/audio/app_audio_player.h"
#include "widgets/mascot_animation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

// The journeys run inside the program's own application object, with its
// guard around every event and its German locale, as main sets them up.
int main(int argc, char** argv)
{
    // Without a display the journeys run on an offscreen screen of a desktop
    // size, so a maximized window is what an author at 1600 × 1000 sees.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString config = QDir::temp().filePath(QStringLiteral("bilvaro-journey-screen-%1.json")
                                                         .arg(QCoreApplication::applicationPid()));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(R"({"screens":[{"name":"Journey","x":0,"y":0,"width":1600,"height":1000,)"
                       R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    BilvaroApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bilvaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Bilvaro"));
    installGermanLocale(app);
    // The sounds, music and mascot frames the build made lie beside the
    // program, not beside this test binary.
    AppAudioPlayer::setAssetRoot(QStringLiteral(BILVARO_BINARY_DIR));
    MascotAnimationLibrary::setAssetRoot(QStringLiteral(BILVARO_BINARY_DIR));
    // Sound plays in real time on no device, as it would on a machine
    // without speakers.
    AppAudioPlayer::setAudioOutput(QStringLiteral("null"));
    const int result = RUN_ALL_TESTS();
    // Work still running on the pool may end in a continuation whose context
    // is the application object: let it end while that object lives.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return result;
}
