#pragma once

#include <QMargins>
#include <QWidget>

class CloudProvider;
class LayoutPrefs;
class QCheckBox;

/// The switch that turns synchronisation on or off. The choice is stored at
/// once as "sync.enabled" (read again at the next start), then handed to the
/// cloud state holder, which starts a sync when it is switched on while
/// signed in.
class CloudSyncToggle : public QWidget {
    Q_OBJECT
public:
    CloudSyncToggle(CloudProvider& cloud, LayoutPrefs& prefs, QMargins padding = {}, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return m_switch; }

    static inline const QString prefKey = QStringLiteral("sync.enabled");

private:
    void refresh();

    CloudProvider& m_cloud;
    LayoutPrefs& m_prefs;
    QCheckBox* m_switch;
};
