#pragma once

#include "utils/future_task.h"

#include <QDialog>

class CloudActionButton;
class CloudProvider;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

/// Resets a forgotten password: asks the cloud for a code by e-mail, then
/// sets the new password with that code, which also signs the user in.
/// Closes accepted after the new password was set, rejected by "Abbrechen".
/// Once the code was sent the address is fixed; requests that end after
/// the dialog closed are dropped without a message.
class PasswordResetDialog : public QDialog {
    Q_OBJECT
public:
    PasswordResetDialog(CloudProvider& cloud, const QString& initialEmail, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* codeField() const { return m_code; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* repeatField() const { return m_repeat; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* resendButton() const { return m_resend; }
    /// "Code senden" before the code was sent, "Passwort setzen" after.
    CloudActionButton* mainButton() const { return m_main; }
    bool codeSent() const { return m_codeSent; }
    bool inProgress() const { return m_inProgress; }
    bool passwordsHidden() const { return m_obscure; }
    QAction* eye() const { return m_eye; }

    /// The main button's step: requests the code, or sets the password.
    void submit();
    void sendCode();
    void apply();

    static constexpr int contentWidth = 420;

private:
    FutureTask<void> runSendCode(QString email);
    FutureTask<void> runApply(QString email, QString code, QString password);
    void setInProgress(bool on);
    void refresh();

    CloudProvider& m_cloud;
    QLineEdit* m_email;
    QWidget* m_codePart;
    QLineEdit* m_code;
    QLineEdit* m_password;
    QLineEdit* m_repeat;
    QAction* m_eye = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_resend;
    CloudActionButton* m_main;
    bool m_codeSent = false;
    bool m_inProgress = false;
    bool m_obscure = true;
};
