#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

class CloudProvider;
class QWidget;

/// The syncs at the edges of the program's life: a manual run when the app
/// is suspended or about to quit, an automatic one when it comes back from
/// hidden or suspended, and the last run when the window closes (the close
/// itself is ShutdownController's). It also shows the offline notice once
/// per run when the backend cannot be reached. UI thread only.
class SyncLifecycle : public QObject {
    Q_OBJECT
public:
    static constexpr int offlineNoticeMs = 8000;
    static inline const QString offlineText = QStringLiteral(
        "Der Server ist derzeit nicht erreichbar. Die App läuft offline; deine Änderungen werden synchronisiert, "
        "sobald wieder eine Verbindung besteht.");

    /// Follows the application's state and its end from here on.
    explicit SyncLifecycle(CloudProvider& cloud, QObject* parent = nullptr);

    /// Shows every notice as an error message at the foot of `window` for
    /// offlineNoticeMs (nothing once the window is gone).
    void showNoticesIn(QWidget* window);

    /// After the first frame: shows the offline notice if due, and again
    /// checks at every change of the holder.
    void start();
    /// The application's state changed.
    void handleApplicationState(Qt::ApplicationState state);
    /// The application is about to end.
    void handleDetached();
    /// A manual sync when signed in. Ends with that run, or with the run that
    /// was already under way; the caller bounds the wait.
    QFuture<void> syncIfNeeded();
    /// The window closes for good; the close runs the last sync itself.
    void setClosing() { m_closing = true; }
    bool closing() const { return m_closing; }

signals:
    /// The German notice to show as an error message (once per run while offline).
    void notice(const QString& text);

private:
    void maybeShowOffline();

    QPointer<CloudProvider> m_cloud;
    Qt::ApplicationState m_state = Qt::ApplicationActive;
    bool m_started = false;
    bool m_closing = false;
};
