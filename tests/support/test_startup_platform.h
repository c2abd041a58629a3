#pragma once

#include "app/app_startup.h"
#include "services/cinema/audio_recorder.h"
#include "services/settings/secure_store.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QStringList>
#include <functional>
#include <memory>

/// The world outside a tested start-up: an empty in-memory secure store and
/// plain HTTP clients unless a test hands its own makers; failures and exit
/// codes are collected instead of shown, and nothing ends the test program.
class TestStartupPlatform : public StartupPlatform {
public:
    struct Notice {
        QString title, message;
    };

    /// Empty: an empty InMemorySecureStore. Called on the store's own thread.
    std::function<std::unique_ptr<SecureStore>()> secureStore;
    /// Empty: the program's microphone.
    std::function<std::unique_ptr<AudioRecorder>()> audioRecorder;
    /// Empty: the program's own database opening.
    std::function<QFuture<std::shared_ptr<AppDatabase>>(const DatabaseOpenOptions&)> database;
    /// Notices are collected in `notices` instead of shown.
    bool collectNotices = false;

    QStringList errors;
    QList<int> exitCodes;
    QList<Notice> notices;
    int httpClients = 0;

    std::unique_ptr<SecureStore> makeSecureStore(const QString&) override
    {
        return secureStore ? secureStore() : std::make_unique<InMemorySecureStore>();
    }
    std::unique_ptr<QNetworkAccessManager> makeHttpClient() override
    {
        ++httpClients;
        return std::make_unique<QNetworkAccessManager>();
    }
    std::unique_ptr<AudioRecorder> makeAudioRecorder() override
    {
        return audioRecorder ? audioRecorder() : StartupPlatform::makeAudioRecorder();
    }
    QFuture<std::shared_ptr<AppDatabase>> openDatabase(const DatabaseOpenOptions& options) override
    {
        return database ? database(options) : StartupPlatform::openDatabase(options);
    }
    void showError(const QString& message) override { errors << message; }
    void showNotice(QWidget* parent, const QString& title, const QString& message) override
    {
        if (!collectNotices) {
            StartupPlatform::showNotice(parent, title, message);
            return;
        }
        notices << Notice{title, message};
    }
    void quit(int exitCode) override { exitCodes << exitCode; }
};
