/*
 * Runs a two-step password reset in one modal dialog: the first step requests a code for an
 * address, the second sends that code with a new password. m_codeSent decides the step and
 * m_inProgress blocks a second request while one is running. submit() picks sendCode() or apply(),
 * which check the input and hand it to the coroutines that await the cloud. The coroutines change
 * the two flags and let refresh() bring the widgets in line, so a new piece of state should be
 * shown there as well.
 */
#include "screens/cloud_account/password_reset_dialog.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "screens/cloud_account/cloud_action_button.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

PasswordResetDialog::PasswordResetDialog(CloudProvider& cloud, const QString& initialEmail, QWidget* parent)
    : QDialog(parent)
    , m_cloud(cloud)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("passwordResetDialog"));
    // The native title bar is the handle the dialog is moved by.
    setWindowTitle(t.cloudResetTitle());
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(0);
    outer->addWidget(dialogHeading(t.cloudResetTitle(), this));
    outer->addSpacing(16);

    auto* content = new QWidget(this);
    // With the 24 pixel margins left and right, the 420 pixels make the dialog at least 468 wide.
    // The fixed width also settles where the intro text wraps.
    content->setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* intro = new QLabel(t.cloudResetIntro(), content);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(16);

    column->addWidget(cloudFieldLabel(t.cloudLoginEmail(), content));
    m_email = new QLineEdit(initialEmail, content);
    m_email->setObjectName(QStringLiteral("resetEmail"));
    m_email->setAccessibleName(t.cloudLoginEmail());
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    addFieldSymbol(m_email, QStringLiteral("alternate_email"));
    column->addWidget(m_email);
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        if (!m_codeSent)
            sendCode();
    });

    m_codePart = new QWidget(content);
    auto* codeColumn = new QVBoxLayout(m_codePart);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(0);
    // The code column has no spacing of its own, so the 12 pixels above each label come from here.
    // The label text doubles as the field's accessible name.
    const auto addField = [&](const QString& label, const QString& name, const QString& symbol) {
        codeColumn->addSpacing(12);
        codeColumn->addWidget(cloudFieldLabel(label, m_codePart));
        auto* field = new QLineEdit(m_codePart);
        field->setObjectName(name);
        field->setAccessibleName(label);
        addFieldSymbol(field, symbol);
        codeColumn->addWidget(field);
        return field;
    };
    m_code = addField(t.cloudResetCode(), QStringLiteral("resetCode"), QStringLiteral("pin"));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_password = addField(t.cloudResetNewPassword(), QStringLiteral("resetPassword"), QStringLiteral("lock"));
    m_repeat = addField(t.cloudResetRepeat(), QStringLiteral("resetRepeat"), QStringLiteral("lock"));
    m_eye = addPasswordEye(m_password, [this] {
        m_obscure = !m_obscure;
        refresh();
    });
    // Copied only after the eye was added, so both password fields carry the style sheet the first
    // one has by then.
    m_repeat->setStyleSheet(m_password->styleSheet());
    connect(m_repeat, &QLineEdit::returnPressed, this, &PasswordResetDialog::apply);
    column->addWidget(m_codePart);
    outer->addWidget(content);
    outer->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(t.sharedCancel(), this);
    m_cancel->setObjectName(QStringLiteral("resetCancel"));
    // QDialog makes its push buttons auto-default, so without this Enter in a field could press
    // Cancel. The resend button is kept out of it in the same way.
    m_cancel->setAutoDefault(false);
    m_resend = new QPushButton(t.cloudResetResend(), this);
    m_resend->setObjectName(QStringLiteral("resetResend"));
    m_resend->setAutoDefault(false);
    m_main = new CloudActionButton(QStringLiteral("send"), t.cloudResetSend(), true, this);
    m_main->setObjectName(QStringLiteral("resetMain"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_resend);
    buttons->addWidget(m_main);
    outer->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_resend, &QPushButton::clicked, this, &PasswordResetDialog::sendCode);
    connect(m_main, &QPushButton::clicked, this, &PasswordResetDialog::submit);

    // Has to come after all widgets exist, since refresh() touches the buttons and the eye. This
    // first call also hides the code fields.
    refresh();
    if (initialEmail.isEmpty())
        QTimer::singleShot(0, m_email, [email = m_email] { email->setFocus(); });
}

void PasswordResetDialog::submit()
{
    if (m_codeSent)
        apply();
    else
        sendCode();
}

void PasswordResetDialog::sendCode()
{
    // Covers the ways in besides the buttons, such as Enter in the address field.
    if (m_inProgress)
        return;
    // A resend reads the same field, which is locked by then, so it goes to the address of the
    // first request.
    const QString email = m_email->text().trimmed();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        showSnack(this, uiTexts(this).cloudResetInvalidEmail());
        return;
    }
    runSendCode(email);
}

// The address is taken by value because the coroutine can still be suspended after the caller's
// local string is gone.
FutureTask<void> PasswordResetDialog::runSendCode(QString email)
{
    setInProgress(true);
    try {
        co_await awaitFuture(this, m_cloud.requestPasswordReset(email));
        // Remembered before the flag is set: only the first code moves the focus, so a resend does
        // not pull the cursor out of a field being filled in.
        const bool first = !m_codeSent;
        m_codeSent = true;
        refresh();
        if (first)
            QTimer::singleShot(0, m_code, [code = m_code] { code->setFocus(); });
        showSnack(this, uiTexts(this).settingsCloudResetCodeSent(email));
    } catch (...) {
        // A failed first request leaves m_codeSent false and the address editable. A failed resend
        // keeps the code fields open.
        showErrorSnackBar(this, std::current_exception());
    }
    setInProgress(false);
}

void PasswordResetDialog::apply()
{
    if (m_inProgress)
        return;
    const AppLocalizations& t = uiTexts(this);
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        showSnack(this, t.cloudResetMissingCode());
        return;
    }
    // Unlike the code and the address, the password is not trimmed, so spaces at its ends count.
    // Five characters are refused, six pass.
    const QString password = m_password->text();
    if (password.size() < 6) {
        showSnack(this, t.cloudResetTooShort());
        return;
    }
    if (m_repeat->text() != password) {
        showSnack(this, t.cloudResetMismatch());
        return;
    }
    runApply(m_email->text().trimmed(), code, password);
}

FutureTask<void> PasswordResetDialog::runApply(QString email, QString code, QString password)
{
    setInProgress(true);
    try {
        co_await awaitFuture(this, m_cloud.resetPassword(email, code, password));
        // The dialog is about to close, so the message goes to the parent where there is one.
        showSnack(parentWidget() ? parentWidget() : this, uiTexts(this).cloudResetDone());
        // The early return skips the reset at the end of the function, so the busy state is
        // cleared here, before the dialog closes.
        setInProgress(false);
        accept();
        co_return;
    } catch (...) {
        // The fields keep their contents, so the code can be corrected.
        showErrorSnackBar(this, std::current_exception());
    }
    setInProgress(false);
}

void PasswordResetDialog::setInProgress(bool on)
{
    m_inProgress = on;
    refresh();
}

// Derives the look of the widgets from the three flags and may be called at any time. m_codeSent
// never goes back to false, so the steps only move forward.
void PasswordResetDialog::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    m_email->setEnabled(!m_codeSent);
    // True just once, at the first refresh after the code was sent. Later calls find the part
    // shown and leave the dialog's size alone.
    if (m_codeSent && m_codePart->isHidden()) {
        m_codePart->show();
        // The wrapped intro takes more height at the dialog's width than a
        // window's minimum allows for: once the new fields are laid out, the
        // dialog grows to what its texts need, so no field is squeezed.
        QTimer::singleShot(0, this, [this] {
            // Showing the fields only queued a new layout. Activating it now makes the height
            // measured next include them.
            layout()->activate();
            const int needed = layout()->totalHeightForWidth(width());
            if (height() < needed)
                resize(width(), needed);
        });
    } else if (!m_codeSent) {
        m_codePart->hide();
    }
    m_resend->setVisible(m_codeSent);
    if (m_codeSent)
        m_main->setLabel(QStringLiteral("check"), t.cloudResetApply());
    m_main->setBusy(m_inProgress);
    // The list needs one common pointer type, hence the cast of the main button.
    for (QPushButton* button : {static_cast<QPushButton*>(m_cancel), m_resend, static_cast<QPushButton*>(m_main)})
        button->setEnabled(!m_inProgress);
    setPasswordHidden(m_password, m_eye, m_obscure);
    m_repeat->setEchoMode(m_obscure ? QLineEdit::Password : QLineEdit::Normal);
}

#include "moc_password_reset_dialog.cpp"
