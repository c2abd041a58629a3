#pragma once

#include "models/pod_config.h"

#include <QDialog>
#include <QFrame>
#include <QStringList>

class PodOrderState;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// The card "Druckprüfung" of the order form: page count and minimum for the
/// binding, the blockers, the format mismatch and the warnings about the book,
/// with the button that runs the whole-book print check. Rebuilt from the
/// state on every `refresh`; it keeps nothing of its own.
class PodPreflightCard : public QFrame {
    Q_OBJECT
public:
    PodPreflightCard(PodOrderState& state, QWidget* parent = nullptr);

    void refresh(PodProviderKind kind);

    /// The shown lines from top to bottom (pages line, blockers, mismatch, warnings).
    QStringList lines() const;
    QPushButton* openButton() const { return m_open; }
    /// No blockers, no mismatch and none of the warnings about the book.
    bool isClean() const { return m_clean; }
    bool hasBlockers() const { return m_blocked; }

private:
    PodOrderState& m_state;
    QLabel* m_icon = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPushButton* m_open = nullptr;
    QStringList m_lines;
    bool m_clean = true;
    bool m_blocked = false;
};

/// The format-fit box: the fit line, or the mismatch with its hints and the
/// switch to the suggested page format; zero size when there is nothing to say.
class PodFormatFitBox : public QFrame {
    Q_OBJECT
public:
    PodFormatFitBox(PodOrderState& state, QWidget* parent = nullptr);

    void refresh(PodProviderKind kind);

    /// The fit or mismatch message shown; empty when hidden.
    QString message() const { return m_message; }
    QStringList hints() const { return m_hints; }
    /// "Buchformat auf … umstellen"; null without a suggested format.
    QPushButton* switchButton() const { return m_switch; }

private:
    PodOrderState& m_state;
    QVBoxLayout* m_layout = nullptr;
    QString m_message;
    QStringList m_hints;
    QPushButton* m_switch = nullptr;
};

/// "Bildauflösung prüfen": the images below 300 dpi (at most 12 listed) with
/// "Abbrechen" and "Trotzdem bestellen".
class PodLowResDialog : public QDialog {
    Q_OBJECT
public:
    PodLowResDialog(const QStringList& entries, QWidget* parent = nullptr);

    QPushButton* orderButton() const { return m_order; }
    QPushButton* cancelButton() const { return m_cancel; }
    /// The bullet lines and the "… und n weitere" line as shown.
    QStringList listed() const { return m_listed; }
    QString body() const { return m_body; }

private:
    QPushButton* m_order = nullptr;
    QPushButton* m_cancel = nullptr;
    QStringList m_listed;
    QString m_body;
};
