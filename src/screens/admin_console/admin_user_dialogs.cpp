/*
 * Builds the three account dialogs of an admin console: creating an account, editing its role and
 * flags, and viewing its daily usage. The free functions at the top hold the rules that need no
 * widget, such as password generation and usage scaling, and the dialogs call them. Creating and
 * editing follow one path: save() checks whether a request may start, runSave() locks the buttons
 * and awaits the service, then the dialog is accepted or stays open with an error message. The
 * history dialog instead starts loading at the end of its constructor and switches a page stack
 * between busy, error and result.
 */
#include "screens/admin_console/admin_user_dialogs.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "screens/admin_console/admin_console_format.h"
#include "screens/admin_console/admin_users_csv.h"
#include "screens/admin_console/admin_users_texts.h"
#include "services/cloud/admin_service.h"
#include "theme/material_icons.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace admin_users {

QString passwordAlphabet()
{
    return QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
}

// The eight characters match the minimum that AdminNewUserDialog::updateEnabled() demands, so a
// generated password leaves the create button governed by the email field alone. Shortening it
// here would lock the button until somebody typed more.
QString generatePassword(QRandomGenerator& random)
{
    const QString alphabet = passwordAlphabet();
    const quint32 n = quint32(alphabet.size());
    // Rejects the top remainder of the 32-bit range so every index is equally likely.
    const quint32 limit = quint32((quint64(1) << 32) / n * n - 1);
    QString out;
    // Counts accepted characters rather than draws, so a rejected value simply costs another turn
    // of the loop.
    while (out.size() < 8) {
        const quint32 value = random.generate();
        // With 56 characters the limit is 4294967263, so the top 32 values of the range are
        // dropped. Keeping them would give the first 32 characters of the alphabet one extra
        // chance each under the modulo.
        if (value > limit)
            continue;
        out += alphabet.at(int(value % n));
    }
    return out;
}

// Hands the shared system generator to the overload above. That generator cannot be seeded, so a
// caller needing repeatable output has to pass its own generator instead.
QString generatePassword()
{
    return generatePassword(*QRandomGenerator::system());
}

// Codes are compared exactly, including case. AdminNewUserDialog::runSave() also passes the
// readable text of a caught exception through here; it matches none of the codes and so takes the
// last branch.
QString createReasonText(const QString& code)
{
    if (code == QLatin1String("email_exists"))
        return AdminUsersTexts::reasonEmailExists();
    if (code == QLatin1String("invalid_email"))
        return AdminUsersTexts::reasonInvalidEmail();
    if (code == QLatin1String("weak_password"))
        return AdminUsersTexts::reasonWeakPassword();
    if (code == QLatin1String("forbidden"))
        return AdminUsersTexts::reasonForbidden();
    if (code == QLatin1String("not_deployed"))
        return AdminUsersTexts::reasonNotDeployed();
    // Anything unrecognised is placed inside the general failure message, so a new code from the
    // service still reaches the administrator. There is no widget at hand here, hence the null
    // argument.
    const AppLocalizations& t = uiTexts(nullptr);
    return t.adminConsoleNewUserFailed(code);
}

// Looks at the transition, not at the chosen role alone: autor to admin asks, while admin to admin
// and admin to autor do not.
bool needsRoleConfirm(UserRole original, UserRole chosen)
{
    return chosen == UserRole::admin && original != UserRole::admin;
}

// Returns an empty string when neither date is set; the edit dialog relies on that to hide the
// label and its spacing.
QString dateLine(const AdminUserInfo& user, const AppLocalizations& texts)
{
    QStringList parts;
    // Takes year, month and day just as they are stored, with no change of time zone, so the day
    // shown is the one in the record.
    const auto day = [](const DateTime& at) { return admin_console::fmtDate(QDate(at.year(), at.month(), at.day())); };
    if (user.createdAt)
        parts.append(texts.adminConsoleRegistered(day(*user.createdAt)));
    if (user.lastSignInAt)
        parts.append(texts.adminConsoleLastActive(day(*user.lastSignInAt)));
    return parts.join(QStringLiteral("  ·  "));
}

// Scales each day against the busiest one: counts of 2, 8 and 4 give a sum of 14 and fractions of
// 0.25, 1 and 0.5. The fractions keep the order and length of the input, which buildPage() needs
// because it indexes both lists together.
UsageSummary summarizeUsage(const QList<ImageUsageDay>& days)
{
    UsageSummary out;
    // Starting at 1 prevents a division by zero when the list holds only zero counts; the
    // fractions are then all 0.
    qint64 top = 1;
    for (const ImageUsageDay& d : days) {
        out.sum += d.count;
        top = std::max(top, d.count);
    }
    // Needs a second pass because the maximum is known only once the first has seen each day. The
    // clamp turns a negative count into an empty bar.
    for (const ImageUsageDay& d : days)
        out.fractions.append(std::clamp(double(d.count) / double(top), 0.0, 1.0));
    return out;
}

} // namespace admin_users

namespace {

// The position in this list is the index in the combo box: makeRoleBox() fills the box in this
// order and chosenRole() reads it back by position. Reordering is harmless as long as both keep
// using this one list.
const QList<UserRole> kRoles = {UserRole::autor, UserRole::lektorat, UserRole::kinomodus, UserRole::nurLesen,
                                UserRole::admin};

QComboBox* makeRoleBox(QWidget* parent, UserRole current)
{
    auto* box = new QComboBox(parent);
    box->setAccessibleName(AdminUsersTexts::roleLabel());
    const AppLocalizations& t = uiTexts(parent);
    for (UserRole role : kRoles)
        box->addItem(UserRoleL10n::displayLabel(role, t), int(role));
    // indexOf() gives -1 for a role that is not in the list, and the maximum turns that into the
    // first entry, so the box never starts without a selection.
    box->setCurrentIndex(std::max(0, int(kRoles.indexOf(current))));
    return box;
}

// Maps the box position back to a role. A box with no selection reports -1, which yields the
// fallback instead of an access outside the list.
UserRole chosenRole(const QComboBox* box, UserRole fallback)
{
    const int index = box->currentIndex();
    return index >= 0 && index < kRoles.size() ? kRoles.at(index) : fallback;
}

// A pixelSize of 0 means that the label keeps its inherited font size; only a positive value is
// applied, since a font needs a pixel size above zero.
QLabel* muted(const QString& text, QWidget* parent, int pixelSize = 0)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text makes markup characters in the string appear literally instead of being
    // interpreted as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(parent).name()));
    if (pixelSize > 0) {
        QFont f = label->font();
        f.setPixelSize(pixelSize);
        label->setFont(f);
    }
    return label;
}

QToolButton* smallIconButton(const QString& icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(materialicons::icon(icon, uicolor::text(parent), 18));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    // Without the icon font the button would be blank, so the tooltip text becomes its visible
    // label.
    if (!materialicons::available())
        button->setText(tip);
    return button;
}

} // namespace

// --- new user ---

AdminNewUserDialog::AdminNewUserDialog(AdminService* admin, QWidget* parent) : QDialog(parent), m_admin(admin)
{
    setWindowTitle(AdminUsersTexts::newUser());
    setObjectName(QStringLiteral("adminNewUserDialog"));
    auto* column = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(materialicons::pixmap(QStringLiteral("person_add"), uicolor::primary(this), 28));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(dialogHeading(AdminUsersTexts::newUser(), this), 0, Qt::AlignHCenter);

    // Created without a parent because the scroll area takes ownership in setWidget() further
    // down.
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    form->addWidget(muted(AdminUsersTexts::newUserIntro(), body, 9));
    m_email = new QLineEdit(body);
    m_email->setPlaceholderText(AdminUsersTexts::emailLabel());
    m_email->setAccessibleName(AdminUsersTexts::emailLabel());
    m_email->addAction(materialicons::icon(QStringLiteral("mail"), uicolor::muted(this)), QLineEdit::LeadingPosition);
    form->addWidget(new QLabel(AdminUsersTexts::emailLabel(), body));
    form->addWidget(m_email);

    form->addWidget(new QLabel(AdminUsersTexts::passwordLabel(), body));
    auto* passwordRow = new QHBoxLayout;
    // Starts with a generated password already filled in, shown as readable text. The field stays
    // editable, which is why its length is checked again in updateEnabled().
    m_password = new QLineEdit(admin_users::generatePassword(), body);
    m_password->setAccessibleName(AdminUsersTexts::passwordLabel());
    m_password->addAction(materialicons::icon(QStringLiteral("key"), uicolor::muted(this)), QLineEdit::LeadingPosition);
    passwordRow->addWidget(m_password, 1);
    m_copy = smallIconButton(QStringLiteral("content_copy"), AdminUsersTexts::copy(), body);
    m_regenerate = smallIconButton(QStringLiteral("refresh"), AdminUsersTexts::newPassword(), body);
    passwordRow->addWidget(m_copy);
    passwordRow->addWidget(m_regenerate);
    form->addLayout(passwordRow);

    form->addWidget(new QLabel(AdminUsersTexts::roleLabel(), body));
    m_role = makeRoleBox(body, UserRole::autor);
    form->addWidget(m_role);

    // Only the form scrolls. The button row is added to the outer column, so it stays visible when
    // the window is too low for the whole form.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    applyDialogWidth(scroll, 460, parent);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(AdminUsersTexts::cancel(), this);
    m_cancel->setFlat(true);
    m_create = new QPushButton(AdminUsersTexts::create(), this);
    m_create->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    // Connected only after both buttons exist, because updateEnabled() uses m_create and m_cancel
    // without a null check.
    connect(m_email, &QLineEdit::textChanged, this, &AdminNewUserDialog::updateEnabled);
    connect(m_password, &QLineEdit::textChanged, this, &AdminNewUserDialog::updateEnabled);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &AdminNewUserDialog::save);
    // Reads the field at the moment of the click, so an edited password is copied as edited and
    // not as first generated.
    connect(m_copy, &QToolButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_password->text());
        showSnack(this, AdminUsersTexts::passwordCopied());
    });
    // setText() fires textChanged, so updateEnabled() runs again without being called here.
    connect(m_regenerate, &QToolButton::clicked, this,
            [this] { m_password->setText(admin_users::generatePassword()); });
    m_email->setFocus();
    // No field has changed since the connections were made, so the initial state has to be set by
    // hand. The empty email field leaves the create button disabled.
    updateEnabled();
}

// Derives the state of both buttons from m_busy and the two fields. It has to run after each
// change of m_busy, which has no signal of its own.
void AdminNewUserDialog::updateEnabled()
{
    // This is a rough check before sending: "a@" passes and is left for the service to judge,
    // which can answer with a code such as invalid_email. Spaces around the address are ignored as
    // in runSave(), whereas spaces in the password count towards its length.
    const bool ready = !m_busy && m_email->text().trimmed().contains(QLatin1Char('@')) && m_password->text().size() >= 8;
    m_create->setEnabled(ready);
    m_cancel->setEnabled(!m_busy);
    m_create->setText(m_busy ? QStringLiteral("…") : AdminUsersTexts::create());
}

// Public and therefore callable without a click, so it repeats the conditions that the button
// enforces. The enabled state of m_create stands for the field checks.
void AdminNewUserDialog::save()
{
    if (m_busy || !m_create->isEnabled())
        return;
    runSave();
}

FutureTask<void> AdminNewUserDialog::runSave()
{
    // Set before the first suspension, so a second save() arriving while the request is under way
    // returns at once.
    m_busy = true;
    updateEnabled();
    // Stays empty on success. A value means failure and holds either a reason code from the
    // service or the text of an exception.
    std::optional<QString> reason;
    try {
        reason = co_await awaitFuture(this, m_admin->createUser(m_email->text().trimmed(), m_password->text(),
                                                                wireName(chosenRole(m_role, UserRole::autor))));
    } catch (const Cancelled&) {
        // Leaves at once without touching the dialog: the busy state is not reset and saveSettled
        // is not emitted.
        co_return;
    } catch (...) {
        // The service answers reason codes; a transport fault is shown like one.
        reason = errorSnackText(std::current_exception());
    }
    // The busy state is cleared before the signal, so a receiver of saveSettled finds the dialog
    // idle. The signal comes for success and failure alike, and before accept() on success.
    m_busy = false;
    updateEnabled();
    emit saveSettled();
    if (!reason) {
        accept();
        co_return;
    }
    // The dialog stays open with its fields unchanged, so the administrator can correct the input
    // and try again.
    showSnack(this, admin_users::createReasonText(*reason), SnackKind::error);
}

// --- edit user ---

QFuture<bool> AdminQuestions::confirmDelete(QWidget* parent, const QString& message, const QString& title)
{
    ConfirmOptions options;
    options.confirmLabel = AdminUsersTexts::deleteLabel();
    options.destructive = true;
    // answerLater() supplies the callback that completes the returned future, and askConfirm()
    // receives it. The lambda captures the local options by reference, so it must run before this
    // function returns; only the callback is moved onward to live longer.
    return answerLater<bool>(
        [&](auto answered) { askConfirm(parent, nullptr, message, title, options, parent, std::move(answered)); });
}

// Works like confirmDelete() but builds its own title and body around the role label, and it does
// not mark the action as destructive. AdminEditUserDialog::save() is its caller here.
QFuture<bool> AdminQuestions::confirmRole(QWidget* parent, const QString& roleLabel)
{
    ConfirmOptions options;
    options.confirmLabel = AdminUsersTexts::confirmRoleAction();
    options.destructive = false;
    return answerLater<bool>([&](auto answered) {
        askConfirm(parent, nullptr, AdminUsersTexts::confirmRoleBody(roleLabel), AdminUsersTexts::confirmRoleTitle(),
                   options, parent, std::move(answered));
    });
}

AdminEditUserDialog::AdminEditUserDialog(AdminService* admin, const AdminUserInfo& user, QWidget* parent)
    : QDialog(parent), m_admin(admin), m_user(user)
{
    setObjectName(QStringLiteral("adminEditUserDialog"));
    setWindowTitle(user.email.isEmpty() ? AdminUsersTexts::withoutEmail() : user.email);
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 4);
    m_avatar = new QLabel(this);
    m_avatar->setFixedSize(40, 40);
    m_avatar->setAlignment(Qt::AlignCenter);
    header->addWidget(m_avatar);
    auto* email = new QLabel(this);
    email->setTextFormat(Qt::PlainText);
    QFont bold = email->font();
    bold.setBold(true);
    email->setFont(bold);
    const QString shown = user.email.isEmpty() ? AdminUsersTexts::withoutEmail() : user.email;
    // Measured with the bold font set just above; measuring earlier would use narrower letters and
    // could let the text exceed 380 pixels. The tooltip keeps the full address.
    email->setText(email->fontMetrics().elidedText(shown, Qt::ElideRight, 380));
    email->setToolTip(shown);
    header->addWidget(email, 1);
    column->addLayout(header);

    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(24, 14, 24, 14);
    const QString dates = admin_users::dateLine(user, t);
    m_dates = muted(dates, body, 9);
    m_dates->setObjectName(QStringLiteral("adminEditUserDates"));
    // An account with neither date would otherwise leave an empty line above the role; the spacing
    // below collapses to 0 for the same reason.
    m_dates->setVisible(!dates.isEmpty());
    content->addWidget(m_dates);
    content->addSpacing(dates.isEmpty() ? 0 : 12);
    content->addWidget(new QLabel(AdminUsersTexts::roleLabel(), body));
    m_role = makeRoleBox(body, user.role);
    content->addWidget(m_role);

    // Builds one row of icon, checkbox and explanatory text, and returns the checkbox. iconOut may
    // be null; only the blocked row passes it, because only that icon changes later.
    const auto switchRow = [&](const QString& icon, const QString& title, const QString& subtitle, bool on,
                               QLabel** iconOut) {
        auto* row = new QHBoxLayout;
        auto* mark = new QLabel(body);
        mark->setPixmap(materialicons::pixmap(icon, uicolor::muted(this), 22));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* box = new QCheckBox(title, body);
        box->setChecked(on);
        texts->addWidget(box);
        texts->addWidget(muted(subtitle, body, 9));
        row->addLayout(texts, 1);
        content->addLayout(row);
        if (iconOut)
            *iconOut = mark;
        return box;
    };
    QLabel* blockIcon = nullptr;
    m_blocked = switchRow(QStringLiteral("lock_open"), AdminUsersTexts::blockedTitle(),
                          AdminUsersTexts::blockedSubtitle(), user.blocked, &blockIcon);
    m_tester = switchRow(QStringLiteral("science"), AdminUsersTexts::testerTitle(), AdminUsersTexts::testerSubtitle(),
                         user.tester, nullptr);
    // Captures the icon pointer by value because this lambda stays connected after the constructor
    // has returned, when a reference to the local variable would dangle.
    const auto paintBlocked = [this, blockIcon] {
        const bool on = m_blocked->isChecked();
        blockIcon->setPixmap(materialicons::pixmap(on ? QStringLiteral("block") : QStringLiteral("lock_open"),
                                                   on ? uicolor::error(this) : uicolor::muted(this), 22));
        m_blocked->setStyleSheet(on ? QStringLiteral("color: %1; font-weight: bold;").arg(uicolor::error(this).name())
                                    : QString());
        updateAvatar();
    };
    // switchRow() set the initial check state before this connection existed, so the first
    // painting has to be called directly. It also fills the avatar for the first time, which is
    // why m_avatar and m_blocked must be assigned by now.
    connect(m_blocked, &QCheckBox::toggled, this, paintBlocked);
    paintBlocked();

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 4, 16, 12);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(AdminUsersTexts::cancel(), this);
    m_cancel->setFlat(true);
    m_save = new QPushButton(AdminUsersTexts::save(), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &AdminEditUserDialog::save);
    updateSize();
}

// Fixes the width and caps the height from the parent's window, or from 1000 by 800 without a
// parent. A window 1000 wide gives 620, one 500 wide gives 460, and one 400 wide gives 368 after
// two insets of 16. It runs once, from the constructor.
void AdminEditUserDialog::updateSize()
{
    const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    const int w = host ? host->width() : 1000;
    const int h = host ? host->height() : 800;
    const bool wide = w >= 720;
    const int inset = wide ? 40 : 16;
    // The lower bound of 200 keeps the width usable, even where a very narrow window leaves less
    // than that or a negative remainder.
    const int width = std::max(200, std::min(wide ? 620 : 460, w - 2 * inset));
    setMinimumWidth(width);
    setMaximumWidth(width);
    setMaximumHeight(std::max(200, h - 48));
}

// Follows the checkbox rather than m_user.blocked, so the avatar previews the unsaved choice.
void AdminEditUserDialog::updateAvatar()
{
    const bool blocked = m_blocked && m_blocked->isChecked();
    const QColor fill = blocked ? uicolor::error(this) : uicolor::primary(this);
    m_avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 20px; font-weight: bold;")
                                .arg(fill.name()));
    if (blocked) {
        // A QLabel shows either text or a pixmap, and setting one clears the other. The content to
        // be shown must therefore be set last, which is why the two branches use opposite orders.
        m_avatar->setText(QString());
        m_avatar->setPixmap(materialicons::pixmap(QStringLiteral("block"), uicolor::onError(this), 20));
        m_avatar->setProperty("blocked", true);
    } else {
        m_avatar->setPixmap(QPixmap());
        m_avatar->setText(admin_users::avatarLetter(m_user.email));
        m_avatar->setProperty("blocked", false);
    }
}

// Sends directly unless the account is about to become an admin; in that case the request waits
// for the answer to confirmRole().
void AdminEditUserDialog::save()
{
    if (m_busy)
        return;
    const UserRole role = chosenRole(m_role, m_user.role);
    if (admin_users::needsRoleConfirm(m_user.role, role)) {
        if (!m_questions)
            return;
        // The answer arrives later, when the dialog may already be gone. The guarded pointer then
        // reads as null and the callback does nothing.
        const QPointer<AdminEditUserDialog> guard(this);
        onAnswered(m_questions->confirmRole(this, UserRoleL10n::displayLabel(role, uiTexts(this))), this,
                   [guard](bool yes) {
                       // m_busy is not set while the question is open, so another save may have
                       // started meanwhile; checking it again prevents two requests at once.
                       if (guard && yes && !guard->m_busy)
                           guard->runSave();
                   });
        return;
    }
    runSave();
}

// Sends role, blocked flag and tester flag together as the widgets show them, whether or not each
// was changed. m_user is left as it was, even after success.
FutureTask<void> AdminEditUserDialog::runSave()
{
    m_busy = true;
    m_save->setEnabled(false);
    m_cancel->setEnabled(false);
    m_save->setText(QStringLiteral("…"));
    // Starts as a refusal, so the dialog is accepted only after an explicit true from the service.
    bool ok = false;
    try {
        ok = co_await awaitFuture(this, m_admin->updateUser(m_user.userId, wireName(chosenRole(m_role, m_user.role)),
                                                            m_blocked->isChecked(), m_tester->isChecked()));
    } catch (const Cancelled&) {
        // As in the new user dialog, cancellation skips the reset below and the signal.
        co_return;
    } catch (...) {
        ok = false;  // a transport fault counts as a refusal
    }
    // Restores the buttons before the outcome is announced, so after a refusal the dialog can be
    // used again with the edited values still in place.
    m_busy = false;
    m_save->setEnabled(true);
    m_cancel->setEnabled(true);
    m_save->setText(AdminUsersTexts::save());
    emit saveSettled();
    if (ok) {
        accept();
        co_return;
    }
    showSnack(this, AdminUsersTexts::saveFailed(), SnackKind::error);
}

// --- history ---

AdminUserHistoryDialog::AdminUserHistoryDialog(AdminService* admin, LayoutPrefs* prefs, const AdminUserInfo& user,
                                               QWidget* parent)
    : QDialog(parent), m_admin(admin), m_prefs(prefs), m_user(user)
{
    setObjectName(QStringLiteral("adminUserHistoryDialog"));
    const AppLocalizations& t = uiTexts(this);
    const QString title = t.adminConsoleHistoryTitle(user.email);
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    auto* heading = dialogHeading(title, this);
    // Only the heading is shortened; the window title above keeps the full text.
    heading->setText(heading->fontMetrics().elidedText(title, Qt::ElideRight, 460));
    column->addWidget(heading);

    m_body = new QStackedWidget(this);
    const QWidget* host = parent ? parent->window() : nullptr;
    const int w = host ? host->width() : 1000;
    const int h = host ? host->height() : 800;
    // The size is fixed so that switching from the busy page to the result does not resize the
    // dialog. A window of 1000 by 800 gives 480 by 460, and one 500 wide gives a width of 420.
    m_body->setFixedSize(std::max(160, std::min(w - 80, 480)), std::min(int(0.6 * h), 460));

    // The order in which pages are added matters: 0 is the busy bar, 1 the error label and 2 the
    // tabs. runLoad() switches by these numbers.
    auto* ringPage = new QWidget(m_body);
    auto* ringColumn = new QVBoxLayout(ringPage);
    auto* ring = admin_console::busyBar(ringPage, 72);
    ring->setFixedHeight(14);
    ringColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(ringPage);

    auto* errorPage = new QLabel(m_body);
    errorPage->setObjectName(QStringLiteral("adminHistoryError"));
    errorPage->setAlignment(Qt::AlignCenter);
    errorPage->setWordWrap(true);
    errorPage->setTextFormat(Qt::PlainText);
    m_body->addWidget(errorPage);
    // The label already exists, but m_error stays null until a load fails, because errorLabel()
    // tells callers about a failure by being non-null.
    m_error = nullptr;

    auto* tabsPage = new QWidget(m_body);
    auto* tabsColumn = new QVBoxLayout(tabsPage);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabBar(tabsPage);
    m_tabs->setExpanding(false);
    m_tabs->addTab(AdminUsersTexts::tabImages());
    m_tabs->addTab(AdminUsersTexts::tabExports());
    persistedTabController(QStringLiteral("adminConsole.tab.history"), m_tabs, m_prefs);
    m_pages = new QStackedWidget(tabsPage);
    tabsColumn->addWidget(m_tabs);
    tabsColumn->addWidget(m_pages, 1);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    m_body->addWidget(tabsPage);
    column->addWidget(m_body, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(AdminUsersTexts::close(), QDialogButtonBox::AcceptRole);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(buttons);

    // Must come last, since runLoad() works on m_body, m_tabs and m_pages.
    runLoad();
}

// Remains null after a failed load as well, because m_loaded is set only on success. Once loaded,
// an index outside the stack also gives null.
QWidget* AdminUserHistoryDialog::page(int index) const
{
    return m_loaded ? m_pages->widget(index) : nullptr;
}

FutureTask<void> AdminUserHistoryDialog::runLoad()
{
    // Both requests run together; either failing shows only the error.
    QFuture<QList<ImageUsageDay>> images = m_admin->listImageUsage(m_user.userId);
    QFuture<QList<ImageUsageDay>> exports = m_admin->listExportUsage(m_user.userId);
    QList<ImageUsageDay> imageDays;
    QList<ImageUsageDay> exportDays;
    try {
        // Both requests are already under way, so awaiting them in turn takes about as long as the
        // slower one. If the first fails, the second result is never read.
        imageDays = co_await awaitFuture(this, images);
        exportDays = co_await awaitFuture(this, exports);
    } catch (const Cancelled&) {
        // The busy page stays in front and loadSettled is not emitted.
        co_return;
    } catch (...) {
        // The cast holds because the constructor puts a QLabel at index 1; inserting a page before
        // it would break this.
        auto* label = static_cast<QLabel*>(m_body->widget(1));
        label->setText(AdminUsersTexts::errorPrefix(errorSnackText(std::current_exception())));
        m_error = label;
        m_body->setCurrentIndex(1);
        emit loadSettled();
        co_return;
    }
    // Images must be added before exports, because the tab index is used directly as the page
    // index.
    m_pages->addWidget(buildPage(imageDays, AdminUsersTexts::unitImages()));
    m_pages->addWidget(buildPage(exportDays, AdminUsersTexts::unitExports()));
    // The stack was empty during loading, so a tab selected before now had no page to switch to.
    // This brings the two back in step.
    m_pages->setCurrentIndex(m_tabs->currentIndex());
    // Set before loadSettled, so a receiver can already call page() and get a widget.
    m_loaded = true;
    m_body->setCurrentIndex(2);
    emit loadSettled();
}

// Returns a widget without a parent; adding it to m_pages in runLoad() hands over ownership. An
// empty list gives just a centred notice, with no sum and no rows.
QWidget* AdminUserHistoryDialog::buildPage(const QList<ImageUsageDay>& days, const QString& unit)
{
    const AppLocalizations& t = uiTexts(this);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    if (days.isEmpty()) {
        auto* empty = muted(AdminUsersTexts::noUsage(), page);
        empty->setObjectName(QStringLiteral("adminHistoryEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 24, 24, 24);
        column->addWidget(empty);
        return page;
    }
    const admin_users::UsageSummary summary = admin_users::summarizeUsage(days);
    auto* header = new QLabel(t.adminConsoleUsageSum60d(summary.sum, unit), page);
    header->setObjectName(QStringLiteral("adminHistorySum"));
    QFont semi = header->font();
    semi.setWeight(QFont::DemiBold);
    header->setFont(semi);
    header->setContentsMargins(0, 8, 0, 8);
    column->addWidget(header);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(0);
    for (int i = 0; i < days.size(); ++i) {
        // Draws a line between rows only, so there is none above the first: three days get two
        // dividers.
        if (i > 0) {
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            rows->addWidget(divider);
        }
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        auto* texts = new QVBoxLayout;
        const DateTime& at = days[i].day;
        texts->addWidget(new QLabel(admin_console::fmtDate(QDate(at.year(), at.month(), at.day())), row));
        auto* bar = new QProgressBar(row);
        bar->setObjectName(QStringLiteral("adminHistoryBar"));
        // A progress bar takes whole numbers, so fractions are shown in thousandths: 0.25 becomes
        // 250.
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(summary.fractions[i] * 1000)));
        bar->setTextVisible(false);
        bar->setFixedHeight(5);
        texts->addWidget(bar);
        line->addLayout(texts, 1);
        auto* count = new QLabel(QString::number(days[i].count), row);
        count->setFont(semi);
        line->addWidget(count);
        rows->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows
    // apart.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return page;
}

#include "moc_admin_user_dialogs.cpp"
