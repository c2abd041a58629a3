#pragma once

#include "screens/presentation_gate/presentation_gate_screen.h"

#include <QMetaObject>
#include <QPointer>
#include <QStackedWidget>

/// Sits between the root view and the shelf: after each cloud sign-in it
/// settles the session role, opens the role chooser when one is to be asked,
/// and holds the shelf back behind a splash until the role is settled.
/// Nobody signed in: the shelf shows at once.
class PresentationGate : public QStackedWidget {
    Q_OBJECT
public:
    /// `home` becomes the gate's child.
    PresentationGate(QWidget* home, PresentationGateEnv env, QWidget* parent = nullptr);
    ~PresentationGate() override;

    /// Switches to another session holder (stops listening to the old one).
    void setCloud(CloudProvider* cloud);

    QWidget* home() const { return m_home; }
    QWidget* splash() const { return m_splash; }
    bool isReady() const { return m_ready; }
    bool isBusy() const { return m_busy; }
    /// The chooser the gate opened after sign-in, while it is open.
    PresentationGateScreen* chooser() const { return m_chooser; }
    /// Whether the shelf (not the splash) is shown.
    bool showsHome() const { return currentWidget() == m_home; }

    /// The decision after a sign-in.
    void maybeOpen();

private:
    void onCloudChanged();
    void decide();
    void setReady(bool ready);
    void rebuild();

    PresentationGateEnv m_env;
    QPointer<CloudProvider> m_cloud;
    QMetaObject::Connection m_cloudSub;
    QWidget* m_home;
    QWidget* m_splash;
    QPointer<PresentationGateScreen> m_chooser;
    bool m_wasSignedIn = false;
    bool m_busy = false;
    bool m_firstCheck = false;
    bool m_ready = false;
    /// A decision waits for the profile to load.
    bool m_awaitingProfile = false;
};
