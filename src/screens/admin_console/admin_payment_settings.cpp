/*
 * Builds the PayPal section and the Peecho page of the print tab and runs their credential saves
 * and connection tests. The build methods keep the widgets in members, so they must run before the
 * matching refresh method, which derives texts, colours and enabled states from member flags.
 * Switch handlers store the new mode and then call refresh(). Saves and tests set a busy flag,
 * start a future and pass both to a shared finishing helper. An exception thrown while starting a
 * call becomes a failed future, so it takes the same path as a later failure.
 */
#include "providers/pod_provider.h"
#include "utils/user_error.h"
#include "screens/admin_console/admin_print_tab.h"
#include "screens/admin_console/admin_print_texts.h"
#include "services/cloud/admin_service.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


// --- PayPal ----------------------------------------------------------------------

QWidget* PrintServiceTab::buildPaypalSection()
{
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(printadmin::divider(section));
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(printadmin::logo(QStringLiteral("paypal"), 20, section));
    top->addWidget(printadmin::heading(QStringLiteral("PayPal"), section), 1);
    layout->addLayout(top);

    // The two label members passed here are written later by refreshPaypal. The object name has to
    // stay "paypalCard", because the style sheets set there select the card by it.
    m_paypalCard = printadmin::statusCard(QStringLiteral("paypalCard"), m_paypalCardTitle, m_paypalCardSubtitle, section);
    layout->addWidget(m_paypalCard);

    m_paypalSandboxSwitch =
        printadmin::switchRow(layout, PrintAdminTexts::sandboxMode(), PrintAdminTexts::paypalSandboxHint(), QStringLiteral("paypalSandbox"), section);
    // clicked fires for user actions but not for setChecked, so refreshPaypal can set the box from
    // m_paypalSandbox without re-entering this handler.
    connect(m_paypalSandboxSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_paypalSandbox = on;
        refresh();
    });
    layout->addWidget(printadmin::muted(PrintAdminTexts::paypalHelp(), section));
    // The index order is shared by three methods: 0 and 1 are the sandbox ID and secret, 2 and 3
    // the live pair. refreshPaypal picks labels by index and savePaypal passes the texts on by
    // position, so reordering the names here alone would send values in the wrong slots.
    const QString names[4] = {QStringLiteral("paypalSandboxId"), QStringLiteral("paypalSandboxSecret"),
                              QStringLiteral("paypalLiveId"), QStringLiteral("paypalLiveSecret")};
    for (int i = 0; i < 4; ++i) {
        if (i == 0)
            layout->addWidget(printadmin::heading(PrintAdminTexts::paypalSandboxAccount(), section));
        if (i == 2)
            layout->addWidget(printadmin::heading(PrintAdminTexts::paypalLiveAccount(), section));
        // The flag is true for indexes 1 and 3, the two secrets, and false for the IDs.
        m_paypalFields[i] = printadmin::labelledField(layout, m_paypalLabels[i], names[i], i % 2 == 1, section);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_paypalTestButton = new QPushButton(PrintAdminTexts::testConnection(), section);
    m_paypalTestButton->setObjectName(QStringLiteral("paypalTest"));
    connect(m_paypalTestButton, &QPushButton::clicked, this, [this] { testPaypal(); });
    m_paypalSaveButton = new QPushButton(PrintAdminTexts::save(), section);
    m_paypalSaveButton->setObjectName(QStringLiteral("paypalSave"));
    connect(m_paypalSaveButton, &QPushButton::clicked, this, [this] { savePaypal(); });
    buttons->addWidget(m_paypalTestButton);
    buttons->addWidget(m_paypalSaveButton);
    layout->addLayout(buttons);
    return section;
}

void PrintServiceTab::refreshPaypal()
{
    // The card judges only the selected mode. With sandbox on and just the live pair configured,
    // it still shows the missing-credentials text and the warning look.
    const bool hasCredentials = m_paypalSandbox ? m_paypalSandboxConfigured : m_paypalLiveConfigured;
    m_paypalCardTitle->setText(m_paypalSandbox ? PrintAdminTexts::paypalSandboxTitle() : PrintAdminTexts::paypalLiveTitle());
    m_paypalCardSubtitle->setText(hasCredentials ? PrintAdminTexts::paypalHasCredentials() : PrintAdminTexts::paypalMissingCredentials());
    // Three looks: credentials missing (warning), sandbox, live.
    const QString look = !hasCredentials ? QStringLiteral("warning")
                         : m_paypalSandbox ? QStringLiteral("sandbox")
                                           : QStringLiteral("live");
    m_paypalCard->setProperty("look", look);
    // The ID selector limits the background to the card. QLabel derives from QFrame, so a plain
    // QFrame rule would also colour the labels inside it.
    m_paypalCard->setStyleSheet(look == QLatin1String("warning")
                                    ? QStringLiteral("QFrame#paypalCard { background: #fde7e9; border-radius: 8px; }")
                                : look == QLatin1String("sandbox")
                                    ? QStringLiteral("QFrame#paypalCard { background: #f3e5f5; border-radius: 8px; }")
                                    : QStringLiteral("QFrame#paypalCard { background: #e8f5e9; border-radius: 8px; }"));
    m_paypalSandboxSwitch->setChecked(m_paypalSandbox);
    // The mode is an argument of the running save, so it cannot be switched until that save has
    // ended.
    m_paypalSandboxSwitch->setEnabled(!m_paypalSaving);
    const QString labels[4] = {PrintAdminTexts::clientId(), PrintAdminTexts::secret(), PrintAdminTexts::clientId(), PrintAdminTexts::secret()};
    for (int i = 0; i < 4; ++i) {
        // Each pair follows its own flag, whichever mode is selected: i = 1 reads the sandbox
        // flag, i = 2 the live one. The suffix marks fields that may stay blank because a value is
        // already stored.
        const bool set = i < 2 ? m_paypalSandboxConfigured : m_paypalLiveConfigured;
        m_paypalLabels[i]->setText(set ? PrintAdminTexts::keepSuffix(labels[i]) : labels[i]);
    }
    // A test waits for a running save, but a running test does not block saving.
    m_paypalTestButton->setEnabled(!m_paypalTesting && !m_paypalSaving);
    m_paypalSaveButton->setEnabled(!m_paypalSaving);
}

void PrintServiceTab::savePaypal()
{
    if (m_paypalSaving)
        return;
    // The flag must be set before refresh(), which disables the button from it. The check above
    // also stops a second save that arrives by a direct call instead of the button.
    m_paypalSaving = true;
    refresh();
    // An empty text is sent as absent: the backend keeps what it stores.
    QString values[4];
    // All four fields are sent whichever mode is selected. A field without a usable credential
    // becomes a null string and keeps its position.
    for (int i = 0; i < 4; ++i)
        values[i] = printadmin::credential(m_paypalFields[i]->text()).value_or(QString());
    QFuture<bool> saved;
    try {
        saved = admin().setPaypalConfig(m_paypalSandbox, values[0], values[1], values[2], values[3]);
    } catch (...) {
        saved = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    // The busy flag goes along as a member pointer because this method returns while the save is
    // still running and does not clear it itself. The list holds the four edits whose texts were
    // sent.
    finishCredentialSave(saved, &PrintServiceTab::m_paypalSaving,
                         QList<QLineEdit*>(std::begin(m_paypalFields), std::end(m_paypalFields)),
                         PrintAdminTexts::paypalSaved());
}

void PrintServiceTab::testPaypal()
{
    if (m_paypalTesting)
        return;
    m_paypalTesting = true;
    refresh();
    QFuture<void> test;
    try {
        // No field text is passed, so credentials that are typed but not yet saved play no part in
        // the test.
        test = admin().testPaypal();
    } catch (...) {
        test = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    finishConnectionTest(test, &PrintServiceTab::m_paypalTesting);
}

// --- Peecho ----------------------------------------------------------------------

QWidget* PrintServiceTab::buildPeechoPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The card itself is not kept in a member. refreshPeecho reaches it as the parent of the title
    // label, so that label has to remain a direct child of the card.
    layout->addWidget(
        printadmin::statusCard(QStringLiteral("peechoStatusCard"), m_peechoCardTitle, m_peechoCardSubtitle, page));

    layout->addWidget(printadmin::heading(PrintAdminTexts::peechoCredentials(), page));
    layout->addWidget(printadmin::muted(PrintAdminTexts::peechoCredentialsHint(), page));
    m_peechoKey = printadmin::labelledField(layout, m_peechoKeyLabel, QStringLiteral("peechoKey"), false, page);
    m_peechoSecret = printadmin::labelledField(layout, m_peechoSecretLabel, QStringLiteral("peechoSecret"), true, page);
    m_peechoSandboxSwitch =
        printadmin::switchRow(layout, PrintAdminTexts::sandboxMode(), PrintAdminTexts::peechoSandboxHint(), QStringLiteral("peechoSandbox"), page);
    // As with PayPal, clicked ignores the setChecked in refreshPeecho. The new mode is only held
    // in the member until savePeecho sends it.
    connect(m_peechoSandboxSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_peechoSandbox = on;
        refresh();
    });
    layout->addWidget(printadmin::muted(PrintAdminTexts::sharedPricing(), page));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // The button starts without text because its caption depends on whether credentials are
    // stored; refreshPeecho supplies it.
    m_peechoTestButton = new QPushButton(page);
    m_peechoTestButton->setObjectName(QStringLiteral("peechoTest"));
    connect(m_peechoTestButton, &QPushButton::clicked, this, [this] { testPeecho(); });
    m_peechoSaveButton = new QPushButton(PrintAdminTexts::save(), page);
    m_peechoSaveButton->setObjectName(QStringLiteral("peechoSave"));
    connect(m_peechoSaveButton, &QPushButton::clicked, this, [this] { savePeecho(); });
    buttons->addWidget(m_peechoTestButton);
    buttons->addWidget(m_peechoSaveButton);
    layout->addLayout(buttons);

    layout->addWidget(printadmin::divider(page));
    layout->addWidget(printadmin::heading(PrintAdminTexts::peechoWebhookHeading(), page));
    layout->addWidget(printadmin::muted(PrintAdminTexts::peechoWebhookHint(), page));
    auto* hookRow = new QHBoxLayout;
    // The address is read once, so the label and the copy button use the same text.
    const QString address = printadmin::peechoWebhookTarget();
    auto* hook = new QLabel(address, page);
    hook->setObjectName(QStringLiteral("peechoWebhookAddress"));
    // Plain text keeps the label from interpreting characters of the address as rich text. Mouse
    // selection allows copying by hand as well.
    hook->setTextFormat(Qt::PlainText);
    hook->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hookRow->addWidget(hook, 1);
    auto* copy = new QPushButton(page);
    printadmin::setButtonIcon(copy, QStringLiteral("content_copy"), PrintAdminTexts::copyAddress());
    copy->setObjectName(QStringLiteral("peechoWebhookCopy"));
    copy->setToolTip(PrintAdminTexts::copyAddress());
    // The address is captured by value because the local variable is gone by the time the button
    // is clicked.
    connect(copy, &QPushButton::clicked, this, [this, address] {
        QApplication::clipboard()->setText(address);
        message(PrintAdminTexts::webhookCopied(), QStringLiteral("success"));
    });
    hookRow->addWidget(copy);
    layout->addLayout(hookRow);
    layout->addWidget(printadmin::divider(page));
    layout->addWidget(printadmin::heading(PrintAdminTexts::creditHeading(), page));
    layout->addWidget(printadmin::muted(PrintAdminTexts::creditHint(), page));
    layout->addStretch(1);
    return page;
}

void PrintServiceTab::refreshPeecho()
{
    m_peechoCardTitle->setText((m_peechoConfigured ? QStringLiteral("✔ ") : QString())
                               + (m_peechoConfigured ? PrintAdminTexts::configured(QStringLiteral("Peecho"))
                                                     : PrintAdminTexts::notConfigured(QStringLiteral("Peecho"))));
    // The parent is the status card. The selector must match the object name given in
    // buildPeechoPage, otherwise the background is not applied.
    m_peechoCardTitle->parentWidget()->setStyleSheet(
        m_peechoConfigured ? QStringLiteral("QFrame#peechoStatusCard { background: #e8f5e9; border-radius: 8px; }")
                           : QStringLiteral("QFrame#peechoStatusCard { background: #f3e5f5; border-radius: 8px; }"));
    m_peechoCardSubtitle->setText(m_peechoSandbox ? PrintAdminTexts::sandboxMode() : PrintAdminTexts::productionMode());
    m_peechoKeyLabel->setText(m_peechoConfigured ? PrintAdminTexts::keepSuffix(PrintAdminTexts::merchantKey()) : PrintAdminTexts::merchantKey());
    m_peechoSecretLabel->setText(m_peechoConfigured ? PrintAdminTexts::keepSuffix(PrintAdminTexts::secretKey()) : PrintAdminTexts::secretKey());
    m_peechoSandboxSwitch->setChecked(m_peechoSandbox);
    // The caption explains the disabled state set next: without stored credentials there is
    // nothing to test, so it asks for a save first.
    m_peechoTestButton->setText(m_peechoConfigured ? PrintAdminTexts::testConnection() : PrintAdminTexts::saveFirst());
    m_peechoTestButton->setEnabled(m_peechoConfigured && !m_peechoTesting && !m_peechoSaving);
    m_peechoSaveButton->setEnabled(!m_peechoSaving);
}

void PrintServiceTab::savePeecho()
{
    if (m_peechoSaving)
        return;
    // Set before refresh() so that both the save and the test button are disabled while the
    // request runs.
    m_peechoSaving = true;
    refresh();
    // A field without a usable credential is sent as a null string, the same convention as in
    // savePaypal.
    const QString key = printadmin::credential(m_peechoKey->text()).value_or(QString());
    const QString secret = printadmin::credential(m_peechoSecret->text()).value_or(QString());
    QFuture<bool> saved;
    try {
        // The sandbox flag comes last here, whereas setPaypalConfig takes it first.
        saved = admin().setPeechoConfig(key, secret, m_peechoSandbox);
    } catch (...) {
        saved = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    finishCredentialSave(saved, &PrintServiceTab::m_peechoSaving, {m_peechoKey, m_peechoSecret},
                         PrintAdminTexts::peechoSaved());
}

void PrintServiceTab::testPeecho()
{
    if (m_peechoTesting)
        return;
    m_peechoTesting = true;
    refresh();
    QFuture<void> test;
    // The test runs through the pod provider, not the admin service, and the provider may be null.
    // That case becomes a failed future with "not_signed_in", so it is finished like a failed
    // request and needs no separate exit after the busy flag was set.
    if (!m_env.pod) {
        test = QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(UserError(QStringLiteral("not_signed_in"))));
    } else {
        try {
            test = m_env.pod->validatePeecho();
        } catch (...) {
            test = QtFuture::makeExceptionalFuture<void>(std::current_exception());
        }
    }
    // Every branch above has assigned a future by now, so the helper receives one along with the
    // flag that marks the test as running.
    finishConnectionTest(test, &PrintServiceTab::m_peechoTesting);
}
