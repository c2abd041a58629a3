/*
 * Shows the sync switch as a row and keeps it in step with the CloudProvider. A user's click goes
 * first to the preferences, then to the provider; the provider's `changed` signal comes back
 * through refresh(), which sets the box. The state displayed is the provider's, not the stored
 * flag.
 */
#include "widgets/cloud_sync_toggle.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

CloudSyncToggle::CloudSyncToggle(CloudProvider& cloud, LayoutPrefs& prefs, QMargins padding, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("cloudSyncToggle"));
    const AppLocalizations& t = uiTexts(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(16);

    auto* icon = new QLabel(this);
    icon->setPixmap(materialicons::pixmap(QStringLiteral("sync"), uicolor::muted(this), 24));
    icon->setFixedSize(24, 24);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(t.cloudSyncToggleTitle(), this);
    auto* subtitle = new QLabel(t.cloudSyncToggleSubtitle(), this);
    subtitle->setWordWrap(true);
    // HexArgb keeps the colour's alpha, which the plain #RRGGBB name would lose.
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name(QColor::HexArgb)));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    m_switch = new QCheckBox(this);
    m_switch->setObjectName(QStringLiteral("cloudSyncSwitch"));
    m_switch->setAccessibleName(t.cloudSyncToggleTitle());
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        // Stored first, so the choice survives even if the sync start fails.
        m_prefs.setFlag(prefKey, on);
        m_cloud.setSyncEnabled(on);
    });

    connect(&m_cloud, &CloudProvider::changed, this, &CloudSyncToggle::refresh);
    refresh();
}

void CloudSyncToggle::refresh()
{
    // setChecked emits `toggled` when the state differs; unblocked, a change that came from the
    // provider would be stored and sent back to it as if the user had clicked.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_cloud.syncEnabled());
}

#include "moc_cloud_sync_toggle.cpp"
