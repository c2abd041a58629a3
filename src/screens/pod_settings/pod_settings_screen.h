#pragma once

#include "models/pod_config.h"
#include "utils/future_task.h"

#include <QList>
#include <QWidget>

class LayoutPrefs;
class PodProvider;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TimerSource;

/// "Buch drucken lassen": the choice of the print service and the contact
/// e-mail for order news, saved and tested here. Access data, sale price and
/// the payment rule live centrally on the backend and only show as a status.
/// Redraws whenever the print state holder changes.
class PodSettingsScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        PodProvider* pod = nullptr;
        LayoutPrefs* prefs = nullptr;
        /// The clock the orders list opened from here uses; null: the system's.
        TimerSource* timers = nullptr;
    };

    static constexpr int kContentWidth = 640;

    explicit PodSettingsScreen(Deps deps, QWidget* parent = nullptr);

    /// Every service in the order of the drop-down.
    static QList<PodProviderKind> allKinds();
    /// The services the drop-down offers: "Kein Dienst", the chosen and the
    /// stored one, and every service the backend offers.
    QList<PodProviderKind> listedKinds() const;
    PodProviderKind chosenKind() const { return m_kind; }
    void choose(PodProviderKind kind);
    /// What saving stores: the chosen service, the trimmed contact e-mail, the
    /// test mode on, and no local credentials or margins.
    PodConfig current() const;
    bool isTesting() const { return m_testing; }

    FutureTask<void> save();
    FutureTask<void> test();

    QComboBox* serviceBox() const { return m_service; }
    QLineEdit* contactField() const { return m_contact; }
    QWidget* statusBox() const { return m_status; }
    QLabel* statusLine() const { return m_statusLine; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* saveButton() const { return m_save; }

private:
    void refresh();
    void fillServices();
    void refreshStatus();

    Deps m_deps;
    PodProviderKind m_kind = PodProviderKind::none;
    bool m_testing = false;
    QComboBox* m_service = nullptr;
    QWidget* m_contactBlock = nullptr;
    QLineEdit* m_contact = nullptr;
    QWidget* m_status = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusLine = nullptr;
    QPushButton* m_test = nullptr;
    QWidget* m_testSpinner = nullptr;
    QPushButton* m_save = nullptr;
};
