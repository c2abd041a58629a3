#pragma once

#include <QPushButton>
#include <functional>

class QLabel;

/// A button of the account forms whose symbol gives way to a 16 px progress
/// circle while its request runs. `filled` draws it in the primary colour.
class CloudActionButton : public QPushButton {
    Q_OBJECT
public:
    CloudActionButton(const QString& iconName, const QString& label, bool filled, QWidget* parent = nullptr);

    void setLabel(const QString& iconName, const QString& label);
    QString label() const;
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QLabel* m_icon;
    QWidget* m_spinner;
    QLabel* m_text;
    bool m_filled;
    bool m_busy = false;
};

class QLineEdit;

/// Adds the eye button to a password field: it shows the open eye with
/// "Anzeigen" while the text is hidden and the crossed-out eye with
/// "Verbergen" while shown; `toggle` is called when pressed.
QAction* addPasswordEye(QLineEdit* field, std::function<void()> toggle);
/// Hides or shows a password field's text and sets its eye to match.
void setPasswordHidden(QLineEdit* field, QAction* eye, bool hidden);
/// The small caption above a text field of the account forms.
QLabel* cloudFieldLabel(const QString& text, QWidget* parent);
/// A leading symbol in a text field.
void addFieldSymbol(QLineEdit* field, const QString& iconName);
