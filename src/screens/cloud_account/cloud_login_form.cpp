/*
 * Takes an e-mail and a password and turns them into sign-in or registration requests to the cloud
 * provider. Both the buttons and the Enter key lead to authenticate(), which checks the input, and
 * on to runAuthenticate(), which waits for the answer without blocking the window. The form keeps
 * no busy flag of its own: the provider's changed signal calls refresh(), which reads the state
 * anew. The password reset runs in its own dialog, and when accepted it ends as a sign-in does,
 * with an emptied password field and the succeeded signal.
 */
#include "screens/cloud_account/cloud_login_form.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "screens/cloud_account/cloud_action_button.h"
#include "screens/cloud_account/password_reset_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Keeps only a reference to the provider, which must outlive the form.
CloudLoginForm::CloudLoginForm(CloudProvider& cloud, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("cloudLoginForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(cloudFieldLabel(t.cloudLoginEmail(), this));
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("loginEmail"));
    m_email->setAccessibleName(t.cloudLoginEmail());
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    addFieldSymbol(m_email, QStringLiteral("alternate_email"));
    column->addWidget(m_email);
    column->addSpacing(12);

    column->addWidget(cloudFieldLabel(t.cloudLoginPassword(), this));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    m_password->setAccessibleName(t.cloudLoginPassword());
    addFieldSymbol(m_password, QStringLiteral("lock"));
    // Runs only on a press, by which time m_eye has been assigned. The flag is flipped first, then
    // field and eye are set to match it.
    m_eye = addPasswordEye(m_password, [this] {
        m_obscure = !m_obscure;
        setPasswordHidden(m_password, m_eye, m_obscure);
    });
    column->addWidget(m_password);
    // Enter in the field does not go through the buttons, so their disabled state cannot stop a
    // second request; the busy check here does.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (!m_cloud.isBusy())
            signIn();
    });

    auto* forgotRow = new QHBoxLayout;
    forgotRow->setContentsMargins(0, 0, 0, 0);
    forgotRow->addStretch(1);
    m_forgot = new QPushButton(t.cloudLoginForgot(), this);
    m_forgot->setObjectName(QStringLiteral("loginForgot"));
    m_forgot->setFlat(true);
    m_forgot->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 8px; border: none; color: %1; }")
                                .arg(uicolor::primary(this).name(QColor::HexArgb)));
    forgotRow->addWidget(m_forgot);
    column->addLayout(forgotRow);
    column->addSpacing(8);

    auto* actions = new QWidget(this);
    auto* flow = new FlowLayout(actions, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    m_signIn = new CloudActionButton(QStringLiteral("login"), t.cloudLoginSignIn(), true, actions);
    m_signIn->setObjectName(QStringLiteral("loginSignIn"));
    m_register = new CloudActionButton(QStringLiteral("person_add"), t.cloudLoginRegister(), false, actions);
    m_register->setObjectName(QStringLiteral("loginRegister"));
    flow->addWidget(m_signIn);
    flow->addWidget(m_register);
    column->addWidget(actions);

    connect(m_signIn, &QPushButton::clicked, this, &CloudLoginForm::signIn);
    connect(m_register, &QPushButton::clicked, this, &CloudLoginForm::registerAccount);
    connect(m_forgot, &QPushButton::clicked, this, &CloudLoginForm::forgotPassword);
    connect(&m_cloud, &CloudProvider::changed, this, &CloudLoginForm::refresh);
    // The provider may already be busy when the form is built, and no changed signal would report
    // that.
    refresh();
}

void CloudLoginForm::refresh()
{
    const bool busy = m_cloud.isBusy();
    m_forgot->setEnabled(!busy);
    m_signIn->setEnabled(!busy);
    m_register->setEnabled(!busy);
    // The circle appears on the sign-in button for any busy state, a running registration
    // included.
    m_signIn->setBusy(busy);
}

void CloudLoginForm::authenticate(bool registration)
{
    const QString email = m_email->text().trimmed();
    // The password goes as typed: a blank may be part of it.
    const QString password = m_password->text();
    // Because only the e-mail is trimmed, an e-mail of blanks counts as missing, while a password
    // of blanks is sent.
    if (email.isEmpty() || password.isEmpty()) {
        showSnack(this, uiTexts(this).cloudLoginMissing());
        return;
    }
    runAuthenticate(registration, email, password);
}

// The strings are taken by value so that the coroutine owns them: authenticate() returns at the
// first wait, and references to its locals would then dangle.
FutureTask<void> CloudLoginForm::runAuthenticate(bool registration, QString email, QString password)
{
    // Chosen before the wait: inside a co_await operand GCC 12 evaluates both arms of ?:.
    QFuture<void> pending;
    if (registration)
        pending = m_cloud.signUp(email, password);
    else
        pending = m_cloud.signIn(email, password);
    // A failed request throws at the wait. Both fields keep their text for another try, and
    // succeeded is not sent.
    try {
        co_await awaitFuture(this, pending);
    } catch (...) {
        showErrorSnackBar(this, std::current_exception());
        co_return;
    }
    m_password->clear();
    const AppLocalizations& t = uiTexts(this);
    showSnack(this, registration ? t.cloudLoginRegistered() : t.cloudLoginSignedIn());
    // Sent last, as a listener may close the form; nothing here touches the form afterwards.
    emit succeeded();
}

void CloudLoginForm::forgotPassword()
{
    // On the heap: the form may go while the dialog is open, taking its child along.
    auto* dialog = new PasswordResetDialog(m_cloud, m_email->text().trimmed(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Connected before the dialog is shown or handed to m_resetRun, which may finish it before
    // returning.
    connect(dialog, &QDialog::finished, this, [this, dialog](int code) {
        // Deletion waits for the event loop, because the dialog is still sending its own signal at
        // this point.
        dialog->deleteLater();
        // A cancelled reset leaves the form as it was.
        if (code != QDialog::Accepted)
            return;
        m_password->clear();
        emit succeeded();
    });
    // open() returns at once, so the outcome arrives only through the finished handler above.
    if (m_resetRun)
        m_resetRun(*dialog);
    else
        dialog->open();
}

#include "moc_cloud_login_form.cpp"
