#pragma once

#include "utils/future_task.h"

#include <QWidget>
#include <functional>

class CloudActionButton;
class CloudProvider;
class PasswordResetDialog;
class QAction;
class QLineEdit;
class QPushButton;

/// The sign-in form of the cloud account: e-mail, password, "Anmelden",
/// "Registrieren" and "Passwort vergessen?". Every action goes through the
/// cloud state holder; while it is busy the buttons are disabled. After a
/// successful sign-in, registration or reset the password field is emptied
/// and `succeeded` is sent. Results that end after the form is gone are dropped.
class CloudLoginForm : public QWidget {
    Q_OBJECT
public:
    /// Replaces showing the reset dialog modally (tests drive it instead).
    using ResetDialogRun = std::function<void(PasswordResetDialog&)>;

    explicit CloudLoginForm(CloudProvider& cloud, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QAction* eye() const { return m_eye; }
    CloudActionButton* signInButton() const { return m_signIn; }
    CloudActionButton* registerButton() const { return m_register; }
    QPushButton* forgotButton() const { return m_forgot; }
    bool passwordHidden() const { return m_obscure; }

    void signIn() { authenticate(false); }
    void registerAccount() { authenticate(true); }
    void forgotPassword();
    void setResetDialogRun(ResetDialogRun run) { m_resetRun = std::move(run); }

signals:
    /// A sign-in, registration or password reset went through.
    void succeeded();

private:
    void authenticate(bool registration);
    FutureTask<void> runAuthenticate(bool registration, QString email, QString password);
    void refresh();

    CloudProvider& m_cloud;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QAction* m_eye = nullptr;
    QPushButton* m_forgot;
    CloudActionButton* m_signIn;
    CloudActionButton* m_register;
    ResetDialogRun m_resetRun;
    bool m_obscure = true;
};
