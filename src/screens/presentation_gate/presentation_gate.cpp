/*
 * Decides after a cloud sign-in whether the user goes straight to the shelf or first picks a role,
 * and shows a splash in the meantime. Sign-in edges seen in onCloudChanged, plus one check queued
 * by the constructor, lead to maybeOpen, which waits for the profile if it is loading and then
 * hands over to decide. decide either sets the role and marks the gate ready, or opens the chooser
 * and leaves that to its closed signal. m_busy and m_awaitingProfile keep a second decision from
 * starting meanwhile, and rebuild picks the visible page from the sign-in state and m_ready.
 */
#include "screens/presentation_gate/presentation_gate.h"

#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

/// The empty page in the surface colour with a large book symbol.
QWidget* makeGateSplash(QWidget* parent)
{
    auto* splash = new QWidget(parent);
    splash->setObjectName(QStringLiteral("gateSplash"));
    // A plain child widget does not paint its palette's window colour unless auto-fill is on.
    splash->setAutoFillBackground(true);
    QPalette p = splash->palette();
    p.setColor(QPalette::Window, uicolor::surface(parent));
    splash->setPalette(p);
    auto* layout = new QVBoxLayout(splash);
    auto* icon = new QLabel(splash);
    icon->setAlignment(Qt::AlignCenter);
    if (materialicons::available())
        icon->setPixmap(materialicons::pixmap(QStringLiteral("menu_book"), uicolor::primary(parent), 72));
    layout->addWidget(icon);
    return splash;
}

// Kinomodus and an unset role do not settle the gate: a chooser closed in either state leaves the
// splash up.
bool gateSettlesRole(const std::optional<UserRole>& role)
{
    return role == UserRole::autor || role == UserRole::admin || role == UserRole::nurLesen
        || role == UserRole::lektorat;
}

} // namespace

PresentationGate::PresentationGate(QWidget* home, PresentationGateEnv env, QWidget* parent)
    : QStackedWidget(parent)
    , m_env(std::move(env))
    , m_home(home)
{
    setObjectName(QStringLiteral("presentationGate"));
    addWidget(m_home);
    // The splash must exist before setCloud runs, because that ends in rebuild, which may switch
    // to it.
    m_splash = makeGateSplash(this);
    addWidget(m_splash);
    setCloud(m_env.cloud);
    // Once only, after the first frame: a session that is already signed in is decided.
    m_firstCheck = true;
    // setCloud has already recorded an existing session in m_wasSignedIn, so onCloudChanged would
    // see no new sign-in for it; this queued check covers that case.
    QPointer<PresentationGate> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_cloud && self->m_cloud->isSignedIn())
                self->maybeOpen();
        },
        Qt::QueuedConnection);
}

PresentationGate::~PresentationGate()
{
    if (m_cloudSub)
        disconnect(m_cloudSub);
    // A chooser the gate opened goes with it.
    if (m_chooser)
        m_chooser->close();
}

void PresentationGate::setCloud(CloudProvider* cloud)
{
    if (m_cloudSub)
        disconnect(m_cloudSub);
    m_cloud = cloud;
    m_env.cloud = cloud;
    // The state found here is the starting point; only a later switch from signed out to signed in
    // counts as a sign-in.
    m_wasSignedIn = cloud && cloud->isSignedIn();
    if (cloud)
        m_cloudSub = connect(cloud, &CloudProvider::changed, this, &PresentationGate::onCloudChanged);
    rebuild();
}

void PresentationGate::onCloudChanged()
{
    const bool signedIn = m_cloud && m_cloud->isSignedIn();
    if (signedIn && !m_wasSignedIn) {
        QPointer<PresentationGate> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->maybeOpen();
            },
            Qt::QueuedConnection);
    } else if (!signedIn && m_wasSignedIn) {
        // The shelf still shows while nobody is signed in; clearing the flag makes the next
        // sign-in start behind the splash.
        setReady(false);
        // Nobody is signed in to choose a role for: the chooser goes with the session.
        if (m_chooser)
            m_chooser->close();
    }
    m_wasSignedIn = signedIn;
    // Waits for loading to end, not for a profile to arrive, so a failed load also leads to a
    // decision.
    if (m_awaitingProfile && m_cloud && !m_cloud->isProfileLoading()) {
        m_awaitingProfile = false;
        if (m_cloud->isSignedIn())
            decide();
    }
    rebuild();
}

void PresentationGate::maybeOpen()
{
    if (m_busy || m_awaitingProfile || !m_cloud || !m_cloud->isSignedIn())
        return;
    if (!m_cloud->profile()) {
        // The profile decides the role; without one (or when loading fails) it is `autor`.
        if (!m_cloud->isProfileLoading())
            m_cloud->refreshProfile();
        // Asked again because the refresh may have started a load. If none is running, the
        // decision is made at once without a profile.
        if (m_cloud->isProfileLoading()) {
            m_awaitingProfile = true;
            return;
        }
    }
    decide();
}

void PresentationGate::decide()
{
    if (m_busy || !m_cloud || !m_cloud->isSignedIn())
        return;
    const UserRole profileRole = m_cloud->profile() ? m_cloud->profile()->role : UserRole::autor;
    // Read before markSignedIn changes the answer. Missing settings count as a first sign-in, so
    // no chooser opens then.
    const bool firstSignIn = !m_env.settings || !m_env.settings->signedInBefore();
    if (m_env.settings)
        m_env.settings->markSignedIn();
    m_busy = true;
    const bool chooserAtStart = !m_env.settings || m_env.settings->roleChooserAtStart();
    // Example: an `autor` profile that has signed in before gets the chooser if the start setting
    // is on; a `nurLesen` profile goes straight to the shelf.
    if (profileRole == UserRole::kinomodus || profileRole == UserRole::nurLesen || firstSignIn || !chooserAtStart) {
        m_cloud->setSessionRole(profileRole);
        setReady(true);
        m_busy = false;
        return;
    }
    auto* chooser = new PresentationGateScreen(m_env, false, window());
    m_chooser = chooser;
    QPointer<PresentationGate> self(this);
    // m_busy stays set until the chooser closes, so further sign-in signals cannot open a second
    // one.
    connect(chooser, &PresentationGateScreen::closed, this, [self] {
        if (!self)
            return;
        // Closed by a role card: the shelf shows. Closed otherwise (for instance
        // "Abmelden"): the splash stays until the session changes.
        if (self->m_cloud && self->m_cloud->isSignedIn() && gateSettlesRole(self->m_cloud->sessionRole()))
            self->setReady(true);
        self->m_busy = false;
    });
    presentFullWindow(this, chooser);
}

void PresentationGate::setReady(bool ready)
{
    m_ready = ready;
    rebuild();
}

void PresentationGate::rebuild()
{
    // Signed in but not ready is the one combination that shows the splash.
    const bool signedIn = m_cloud && m_cloud->isSignedIn();
    setCurrentWidget(!signedIn || m_ready ? m_home : m_splash);
}

#include "moc_presentation_gate.cpp"
