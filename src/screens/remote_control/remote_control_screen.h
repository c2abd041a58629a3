#pragma once

#include "services/remote/remote_control_service.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class RealtimeClient;

/// What the phone remote reaches outside itself.
struct RemoteControlScreenOptions {
    /// Opens the QR scanner, which answers `done` with its text (none when
    /// left); the camera scan screen when empty.
    std::function<void(QWidget* parent, std::function<void(std::optional<QString>)> done)> scan;
    /// The app's realtime client; without one the screen says the remote
    /// control is not available.
    std::shared_ptr<RealtimeClient> client;
};

/// "Fernsteuerung": turns this device into the remote of a presentation on
/// another one. The code form (typed or scanned pairing code) gives way to
/// a panel with the presentation's current page, the next one, the
/// presenter note and large command buttons.
class RemoteControlScreen : public QWidget {
    Q_OBJECT
public:
    explicit RemoteControlScreen(RemoteControlScreenOptions options = {}, QWidget* parent = nullptr);
    ~RemoteControlScreen() override;

    /// Connects with `text` (the code field's text when none): normalised,
    /// refused with a snack when shorter than 4 characters.
    void connectWith(std::optional<QString> text = std::nullopt);
    /// Opens the scanner and connects with its text.
    void scan();
    /// Sends the command when connected; does nothing otherwise.
    void send(RemoteAction action);
    /// "Trennen": leaves the channel and shows the form again (the code stays).
    void disconnectRemote();

    bool isConnected() const { return m_connection != nullptr; }
    RemoteControlService* connection() const { return m_connection.get(); }
    const std::optional<RemoteState>& lastState() const { return m_state; }
    /// "unavailable", "form" or "panel".
    QString bodyKind() const;

    QLineEdit* codeField() const { return m_codeField; }
    QPushButton* connectButton() const { return m_connectButton; }
    QPushButton* scanButton() const { return m_scanButton; }
    QToolButton* disconnectButton() const { return m_disconnect; }
    QToolButton* backButton() const { return m_back; }
    QLabel* headline() const { return m_headline; }
    QLabel* pageLine() const { return m_pageLine; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* nextLine() const { return m_nextLine; }
    QLabel* noteBox() const { return m_noteBox; }
    /// The tile that sends `action` now (the auto-play tile for
    /// toggleAutoplay or togglePause, whichever it sends at the moment).
    QToolButton* tileFor(RemoteAction action) const;
    /// The auto-play tile.
    QToolButton* autoTile() const { return m_autoTile; }
    /// The icon name the auto-play tile shows ("slideshow", "pause", "play_arrow").
    QString autoTileIcon() const { return m_autoIcon; }

signals:
    /// The back action.
    void closeRequested();

private:
    void buildForm(QWidget* page);
    void buildPanel(QWidget* page);
    void refresh();
    QToolButton* makeTile(const QString& text, const QString& icon, QWidget* parent);
    void styleTile(QToolButton* tile, const QString& icon, bool active);
    std::shared_ptr<RealtimeClient> client() const;

    RemoteControlScreenOptions m_options;
    std::unique_ptr<RemoteControlService> m_connection;
    std::optional<RemoteState> m_state;

    QToolButton* m_back = nullptr;
    QToolButton* m_disconnect = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_unavailablePage = nullptr;
    QWidget* m_formPage = nullptr;
    QWidget* m_panelPage = nullptr;
    QLineEdit* m_codeField = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_scanButton = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_pageLine = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_nextLine = nullptr;
    QLabel* m_noteBox = nullptr;
    QToolButton* m_firstTile = nullptr;
    QToolButton* m_prevTile = nullptr;
    QToolButton* m_nextTile = nullptr;
    QToolButton* m_autoTile = nullptr;
    QToolButton* m_readTile = nullptr;
    QToolButton* m_restartTile = nullptr;
    QString m_autoIcon;
};

/// Opens the phone remote as a full-window screen over `parent` and returns
/// at once; it goes when it is left (the back action or closing it).
void showRemoteControlScreen(QWidget* parent, RemoteControlScreenOptions options = {});
