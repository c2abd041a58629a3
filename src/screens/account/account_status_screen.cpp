/*
 * Shows the page that fits the state of the cloud account and runs the dialogs for signing out and
 * deleting the account. Each `changed` signal of the holder leads to `refresh`, which asks
 * `accountBodyFor` for the body, builds that page on first need and raises it in the stack. The
 * account card's requests start the coroutines `signOut` and `deleteAccount`; both pass their
 * dialog to `runDialog`, await the answer, and go on only if the screen still exists and is not
 * closing. `closeScreen` sets the `m_closing` flag that they test. The free functions turn the
 * holder's state into text and compare what was typed with what is expected.
 */
#include "screens/account/account_status_screen.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "screens/account/account_parts.h"
#include "theme/material_icons.h"
#include "utils/date_time.h"
#include "widgets/cloud_status.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// A page that scrolls its content, which fills the width up to 640 px and stays centred beyond.
QScrollArea* accountScrollingPage(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made without a parent because `setWidget` below hands it to the scroll area.
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    // With stretch 1 against 0 the content takes the full width until this maximum stops it, and
    // the two spacers share the rest: a 1000 px wide view leaves 180 px on each side.
    content->setMaximumWidth(AccountStatusScreen::kModalWidth);
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    scroll->setWidget(host);
    return scroll;
}

} // namespace

// --- texts -------------------------------------------------------------------------

AccountStatusScreen::Body accountBodyFor(const CloudProvider& cloud)
{
    using Body = AccountStatusScreen::Body;
    // `account` is reached only when the backend is ready and both user and profile are present.
    // `refresh` relies on this order when it reads the profile without a check.
    if (!cloud.backendReady())
        return Body::notAvailable;
    if (!cloud.user())
        return Body::signedOut;
    if (!cloud.profile())
        return Body::profileLoading;
    return Body::account;
}

namespace {

/// The date ("05.03.2026") and the time ("09:07") of `at` in local time.
std::pair<QString, QString> accountLocalDateAndTime(const QDateTime& at)
{
    // Converted once so that date and time belong to the same local moment. The date can move too:
    // 23:30 UTC is 00:30 on the next day at UTC+1.
    const QDateTime local = at.toLocalTime();
    return {formatDateDotted(DateTime::fromQDateTime(local).toLocal()), CloudStatus::clockText(local)};
}

} // namespace

QString accountDateTimeText(const QDateTime& at)
{
    const auto [date, time] = accountLocalDateAndTime(at);
    return date + QLatin1Char(' ') + time;
}

QString accountSyncStateText(const CloudProvider& cloud, const AppLocalizations& texts)
{
    // A running sync hides waiting changes, and waiting changes hide the last sync time, so no
    // time is shown while local changes are still to be sent.
    if (cloud.status() == SyncStatus::syncing)
        return texts.accountScreenSyncing();
    if (cloud.hasPendingChanges())
        return texts.accountScreenPending();
    const std::optional<QDateTime> last = cloud.lastSyncedAt();
    if (!last)
        return texts.accountScreenNeverSynced();
    const auto [date, time] = accountLocalDateAndTime(*last);
    return texts.accountSyncLastAt(date, time);
}

QString accountDeleteConfirmText(const QString& email, const AppLocalizations& texts)
{
    // An address made only of blanks becomes empty here and falls back to the word as well.
    const QString address = email.trimmed();
    return address.isEmpty() ? texts.accountScreenDeleteWord() : address;
}

bool accountDeleteConfirmed(const QString& typed, const QString& expected)
{
    // Both sides get the same trimming and lower-casing, so " löschen " matches "LÖSCHEN".
    const QString wanted = expected.trimmed().toLower();
    // Nothing to compare against never confirms.
    return !wanted.isEmpty() && typed.trimmed().toLower() == wanted;
}

// --- AccountStatusScreen -----------------------------------------------------------

AccountStatusScreen::AccountStatusScreen(AccountScreenEnv env, QWidget* parent)
    : QWidget(parent)
    , m_env(std::move(env))
    , m_cloud(*m_env.cloud)
{
    // The initialiser list has already dereferenced `m_env.cloud`, so a null pointer has to be
    // stopped by the caller, as `showAccountStatus` does. `m_env` must stay declared before
    // `m_cloud`, which is bound through it.
    setObjectName(QStringLiteral("accountStatusScreen"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("accountAppBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 12, 8);
    barLayout->setSpacing(8);
    m_close = new QToolButton(bar);
    m_close->setObjectName(QStringLiteral("accountClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(materialicons::icon(QStringLiteral("close"), uicolor::text(this), 22));
    m_close->setIconSize(QSize(22, 22));
    m_close->setToolTip(t.accountScreenClose());
    m_close->setAccessibleName(t.accountScreenClose());
    connect(m_close, &QToolButton::clicked, this, &AccountStatusScreen::closeScreen);
    markModalCloseButton(m_close);
    barLayout->addWidget(m_close);
    auto* title = new QLabel(t.accountScreenTitle(), bar);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont = uifont::scaled(titleFont, 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    barLayout->addWidget(title, 1);
    m_refresh = new AccountRefreshButton(m_cloud, bar);
    barLayout->addWidget(m_refresh);
    root->addWidget(bar);

    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack, 1);

    // The stack and the refresh button must exist by now, since `refresh` uses both unchecked. The
    // direct call after this picks the first body, because the signal reports only later changes.
    connect(&m_cloud, &CloudProvider::changed, this, &AccountStatusScreen::refresh);
    refresh();
}

AccountStatusScreen::~AccountStatusScreen() = default;

// Runs on every notification, so it has to be repeatable: a page that already exists is only
// raised again, never rebuilt.
void AccountStatusScreen::refresh()
{
    m_body = accountBodyFor(m_cloud);
    // Stays visible while the profile loads, because a user is present then too. A backend that is
    // not ready hides it even if a user is set.
    m_refresh->setVisible(m_body != Body::notAvailable && m_cloud.user().has_value());
    switch (m_body) {
    case Body::notAvailable:
        if (!m_empty) {
            m_empty = new AccountEmptyWithSettings(bool(m_env.showSettings), m_stack);
            connect(m_empty, &AccountEmptyWithSettings::settingsRequested, this, [this] {
                // Tested again because calling an empty `std::function` throws.
                if (m_env.showSettings)
                    m_env.showSettings(m_empty);
            });
            m_stack->addWidget(m_empty);
        }
        m_stack->setCurrentWidget(m_empty);
        break;
    case Body::signedOut:
        // Kept once made: a notification while the user types (or while the
        // sign-in runs) must not throw the form and its answer away.
        if (!m_signedOutPage) {
            // Has no parent yet; the layout inside `accountScrollingPage` makes it part of the
            // page.
            m_signedOut = new AccountSignedOutView(m_cloud, m_env.prefs);
            m_signedOutPage = accountScrollingPage(m_signedOut, m_stack);
            m_stack->addWidget(m_signedOutPage);
        }
        m_stack->setCurrentWidget(m_signedOutPage);
        break;
    case Body::profileLoading:
        if (!m_loadingPage) {
            m_loadingPage = new QWidget(m_stack);
            m_loadingPage->setObjectName(QStringLiteral("accountLoading"));
            auto* centre = new QVBoxLayout(m_loadingPage);
            centre->addStretch(1);
            centre->addWidget(createSpinnerArc(36, 3, m_loadingPage), 0, Qt::AlignHCenter);
            centre->addStretch(1);
            m_stack->addWidget(m_loadingPage);
        }
        m_stack->setCurrentWidget(m_loadingPage);
        break;
    case Body::account:
        if (!m_accountPage) {
            auto* content = new QWidget;
            auto* list = new QVBoxLayout(content);
            list->setContentsMargins(16, 16, 16, 16);
            list->setSpacing(12);
            m_blocked = new AccountBlockedBanner(content);
            list->addWidget(m_blocked);
            m_card = new AccountActionsCard(m_cloud, m_env.prefs, content);
            connect(m_card, &AccountActionsCard::signOutRequested, this, [this] { signOut(); });
            connect(m_card, &AccountActionsCard::deleteRequested, this, [this] { deleteAccount(); });
            list->addWidget(m_card);
            list->addStretch(1);
            m_accountPage = accountScrollingPage(content, m_stack);
            m_stack->addWidget(m_accountPage);
        }
        // Set on every notification and not just when the page is made, so a change of the flag
        // shows at once. The profile is present here because `accountBodyFor` tested it.
        m_blocked->setVisible(m_cloud.profile()->blocked);
        m_stack->setCurrentWidget(m_accountPage);
        break;
    }
}

// Gives both callers one way to await a dialog. With a runner in the environment the code is known
// on return and the future is already finished; otherwise the dialog opens without blocking and
// its `finished` signal supplies the code.
QFuture<int> AccountStatusScreen::runDialog(QDialog& dialog)
{
    if (m_env.runDialog)
        return QtFuture::makeReadyFuture(m_env.runDialog(dialog));
    // A dialog gone unanswered drops the promise, which cancels the future.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    // The captured pointer keeps the promise alive after this function returns. The dialog is also
    // the connection's context, so deleting the dialog releases the promise.
    connect(&dialog, &QDialog::finished, &dialog, [promise](int code) {
        promise->addResult(code);
        promise->finish();
    });
    dialog.open();
    return promise->future();
}

FutureTask<void> AccountStatusScreen::signOut()
{
    const AppLocalizations& t = uiTexts(this);
    // Goes null if the screen is destroyed while the question is open, which is why it is tested
    // before any member is used after the await.
    QPointer<AccountStatusScreen> self(this);
    ConfirmOptions options;
    options.confirmLabel = t.accountScreenSignOut();
    options.destructive = false;
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(t.accountScreenSignOutText(), t.accountScreenSignOutTitle(),
                                                       options, this);
    dialog->confirmButton()->setObjectName(QStringLiteral("accountSignOutConfirm"));
    dialog->confirmButton()->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px; padding: 8px 20px; }")
            .arg(uicolor::primary(this).name(), uicolor::surface(this).name()));
    const QFuture<int> answered = runDialog(*dialog);
    const bool yes = co_await awaitFuture(this, answered) == QDialog::Accepted;
    // The dialog is a child of the screen and may already be gone with it; the pointer is then
    // null and the delete does nothing.
    delete dialog.data();
    // `self` comes first because `stillShown` reads a member. The second test covers a screen that
    // still exists but has started to close.
    if (!self || !stillShown() || !yes)
        co_return;
    // The body follows the holder's notification; nothing else to say.
    try {
        co_await awaitFuture(this, m_cloud.signOut());
    } catch (...) {
    }
}

FutureTask<void> AccountStatusScreen::deleteAccount()
{
    QPointer<AccountStatusScreen> self(this);
    // Copied before the await, since the holder's user can change while the dialog is open.
    // Without a user the address is empty.
    const QString email = m_cloud.user() ? m_cloud.user()->email : QString();
    QPointer<AccountDeleteDialog> dialog = new AccountDeleteDialog(email, this);
    const QFuture<int> answered = runDialog(*dialog);
    const bool yes = co_await awaitFuture(this, answered) == QDialog::Accepted;
    delete dialog.data();
    if (!self || !stillShown() || !yes)
        co_return;
    try {
        co_await awaitFuture(this, m_cloud.deleteAccount());
    } catch (...) {
        // The await resumes only while the screen exists; closing it meanwhile drops the outcome too.
        if (!stillShown())
            co_return;
        // After a failure the screen stays open and shows the message itself; the return keeps
        // this path away from the success message and the closing below.
        showSnack(this, uiTexts(this).accountDeleteFailed(errorSnackText(std::current_exception())),
                  SnackKind::error);
        co_return;
    }
    if (!stillShown())
        co_return;
    // Said where it outlives the screen, which closes now.
    QWidget* where = m_messageContext ? m_messageContext.data() : this;
    // Comes before `closeScreen`, as the text is still looked up through this screen.
    showSnack(where, uiTexts(this).accountScreenDeleted(), SnackKind::success);
    closeScreen();
}

void AccountStatusScreen::closeScreen()
{
    if (m_closing)
        return;
    // Set before the modal is finished and the signal is sent, so a handler that calls back into
    // this method returns at once and `closed` is emitted a single time.
    m_closing = true;
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish();
    emit closed();
}

void showAccountStatus(QWidget* context, AccountScreenEnv env)
{
    // Without a cloud holder nothing opens, because the constructor would dereference the null
    // pointer.
    if (!context || !env.cloud)
        return;
    QWidget* window = context->window();
    // Read before `env` is moved into the screen; after the move its contents can no longer be
    // relied on.
    LayoutPrefs* prefs = env.prefs;
    auto* screen = new AccountStatusScreen(std::move(env));
    screen->setMessageContext(window);
    openModalScreen(window, screen, QString::fromLatin1(AccountStatusScreen::kModalId), prefs, nullptr, {},
                    AccountStatusScreen::kModalWidth, AccountStatusScreen::kModalHeight);
}

#include "moc_account_status_screen.cpp"
