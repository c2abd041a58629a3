/*
 * Shows the backend's accounts as cards and drives searching, filtering, paging, editing and CSV
 * export. A submitted search or a new filter is saved by savePrefs and leads through reload to
 * runLoad, which awaits listUsers and stores rows or an error; rebuildList then turns that state
 * into the ring, a message or the cards. loadMore and exportCsv refuse to start while their own
 * flag is set, and their coroutines clear it again at the end. Dialogs go through the replaceable
 * m_dialogs, and an accepted create or edit dialog leads back to reload. Each ended load or export
 * emits settled.
 */
#include "screens/admin_console/admin_users_tab.h"
#include "screens/admin_console/admin_console_format.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "screens/admin_console/admin_user_dialogs.h"
#include "screens/admin_console/admin_users_csv.h"
#include "screens/admin_console/admin_users_texts.h"
#include "services/cloud/admin_service.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/async.h"
#include "widgets/dialog_answer.h"
#include "widgets/file_dialogs.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Preference keys shared by the constructor, which reads them, and savePrefs, which writes them.
// Renaming one drops the choice a user has already stored.
const QString kSearchKey = QStringLiteral("adminConsole.users.search");
const QString kRoleKey = QStringLiteral("adminConsole.users.role");
const QString kSortKey = QStringLiteral("adminConsole.users.sort");
// Window width, not tab width, from which the wide layout applies: 600 is wide, 599 is narrow.
constexpr int kWideFrom = 600;

// Despite its name this is a flat bar, three times as wide as `size` and half as high plus 2: size
// 20 gives 60 x 12, size 24 gives 72 x 14.
QProgressBar* busyRing(int size, QWidget* parent)
{
    QProgressBar* ring = admin_console::busyBar(parent, size * 3);
    ring->setFixedSize(size * 3, size / 2 + 2);
    return ring;
}

// The tip doubles as the accessible name, because a button that shows just an icon has no text for
// a screen reader to announce.
QToolButton* iconButton(const QString& icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(materialicons::icon(icon, uicolor::text(parent), 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    // Without the icon font the button would have nothing to show, so the tip becomes its visible
    // text.
    if (!materialicons::available())
        button->setText(tip);
    return button;
}

// Turns the "all roles" entry, whose item data is an empty string, into no value, so that
// listUsers gets an absent filter and not a role with an empty name.
std::optional<QString> roleParam(const QString& role)
{
    if (role.isEmpty())
        return std::nullopt;
    return role;
}

} // namespace

namespace {

/// Opens `dialog` without waiting for it; it deletes itself once closed, and
/// the answer is whether it was accepted.
QFuture<bool> accepted(QDialog* dialog)
{
    // The result is read when the dialog has finished; cancelling or closing it leaves a result
    // other than Accepted and so answers false.
    return dialogFinished<bool>(dialog, [](QDialog& d) { return d.result() == QDialog::Accepted; });
}

} // namespace

QFuture<bool> AdminUsersDialogs::newUser(QWidget* parent)
{
    return accepted(new AdminNewUserDialog(m_admin, parent));
}

QFuture<bool> AdminUsersDialogs::editUser(QWidget* parent, const AdminUserInfo& user)
{
    return accepted(new AdminEditUserDialog(m_admin, user, parent));
}

// There is no answer to wait for, since nothing in the tab depends on the history. open() returns
// at once, so the dialog has to delete itself when it closes.
void AdminUsersDialogs::history(QWidget* parent, const AdminUserInfo& user)
{
    auto* dialog = new AdminUserHistoryDialog(m_admin, m_prefs, user, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Answers directly and not through a future like the account dialogs, so runExport gets the path
// in the same step. The suggested name is only a default; runExport adds a missing ".csv" later.
std::optional<QString> AdminUsersDialogs::csvPath(QWidget* parent)
{
    return FileDialogs::standard().saveFile(parent, AdminUsersTexts::csvDialogTitle(), QStringLiteral("benutzer.csv"),
                                            AdminUsersTexts::csvFilter());
}

// Restores the stored filters first, then builds the widgets from them, and starts the first load
// last, because runLoad reads the search field and rebuildList needs the stack and its pages.
AdminUsersTab::AdminUsersTab(const AdminConsoleEnv& env, QWidget* parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("adminUsersTab"));
    // The tab itself must be able to hold the focus: the find shortcut below works only while the
    // focus is on the tab or one of its children.
    setFocusPolicy(Qt::StrongFocus);
    const AppLocalizations& t = uiTexts(this);

    m_dialogs = std::make_unique<AdminUsersDialogs>(m_env.admin, m_env.prefs);

    // Preferences are optional. Without them the tab starts with no role filter, sorted by e-mail,
    // and savePrefs does nothing.
    if (m_env.prefs) {
        m_role = m_env.prefs->string(kRoleKey);
        m_sort = m_env.prefs->string(kSortKey, QStringLiteral("email"));
        // The default above covers a missing key; this covers a key that was stored with an empty
        // value.
        if (m_sort.isEmpty())
            m_sort = QStringLiteral("email");
    }

    auto* body = new QWidget;
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 0, 12, 0);
    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("adminUsersSearch"));
    m_search->setPlaceholderText(AdminUsersTexts::searchLabel());
    m_search->setAccessibleName(AdminUsersTexts::searchLabel());
    m_search->addAction(materialicons::icon(QStringLiteral("search"), uicolor::muted(this)), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    if (m_env.prefs)
        m_search->setText(m_env.prefs->string(kSearchKey));
    // Typing alone loads nothing. Enter saves the text and reloads; the refresh button also uses
    // the current text but does not save it.
    connect(m_search, &QLineEdit::returnPressed, this, &AdminUsersTab::submitSearch);
    top->addWidget(m_search, 1);

    m_exportButton = iconButton(QStringLiteral("download"), AdminUsersTexts::exportTooltip(), body);
    m_exportButton->setObjectName(QStringLiteral("adminUsersExport"));
    connect(m_exportButton, &QToolButton::clicked, this, &AdminUsersTab::exportCsv);
    top->addWidget(m_exportButton);
    m_exportBusy = busyRing(20, body);
    m_exportBusy->hide();
    top->addWidget(m_exportBusy);
    m_newButton = iconButton(QStringLiteral("person_add"), AdminUsersTexts::newUser(), body);
    connect(m_newButton, &QToolButton::clicked, this, [this] {
        // The dialog is answered later, and the tab may be gone by then; the QPointer turns null
        // in that case and the answer is dropped.
        QPointer<AdminUsersTab> self(this);
        onAnswered(m_dialogs->newUser(this), this, [self](bool created) {
            if (self && created)
                self->reload();
        });
    });
    top->addWidget(m_newButton);
    m_refreshButton = iconButton(QStringLiteral("refresh"), AdminUsersTexts::refresh(), body);
    connect(m_refreshButton, &QToolButton::clicked, this, &AdminUsersTab::reload);
    top->addWidget(m_refreshButton);
    column->addLayout(top);

    // The drop-downs sit in a widget of their own so that updateWidth can hide them as a whole.
    // Their values keep applying to requests while hidden.
    m_filterRow = new QWidget(body);
    auto* filters = new QHBoxLayout(m_filterRow);
    filters->setContentsMargins(12, 4, 12, 4);
    // Takes the member pointer by reference and fills it, so m_roleBox and m_sortBox are valid
    // only after their call. The buddy link ties the caption to its box.
    const auto addChoice = [&](const QString& label, QComboBox*& box) {
        auto* cell = new QVBoxLayout;
        auto* caption = new QLabel(label, m_filterRow);
        box = new QComboBox(m_filterRow);
        box->setAccessibleName(label);
        caption->setBuddy(box);
        cell->addWidget(caption);
        cell->addWidget(box);
        filters->addLayout(cell, 1);
    };
    addChoice(AdminUsersTexts::roleLabel(), m_roleBox);
    m_roleBox->addItem(AdminUsersTexts::allRoles(), QString());
    // The visible label is translated while the item data holds the wire name. Filter, preference
    // and request all use the wire name, so a change of language does not affect them.
    for (UserRole role : {UserRole::autor, UserRole::lektorat, UserRole::kinomodus, UserRole::nurLesen, UserRole::admin})
        m_roleBox->addItem(UserRoleL10n::displayLabel(role, t), wireName(role));
    // findData returns -1 for a value the box does not hold; max turns that into 0, the first
    // entry.
    m_roleBox->setCurrentIndex(std::max(0, m_roleBox->findData(m_role)));
    addChoice(AdminUsersTexts::sortLabel(), m_sortBox);
    m_sortBox->addItem(AdminUsersTexts::sortEmail(), QStringLiteral("email"));
    m_sortBox->addItem(AdminUsersTexts::sortCreated(), QStringLiteral("created"));
    m_sortBox->addItem(AdminUsersTexts::sortLastSeen(), QStringLiteral("lastseen"));
    m_sortBox->addItem(AdminUsersTexts::sortUsage(), QStringLiteral("usage"));
    m_sortBox->setCurrentIndex(std::max(0, m_sortBox->findData(m_sort)));
    // activated fires only for a choice made by the user, so setting the index from code, as
    // above, does not start a load.
    connect(m_roleBox, &QComboBox::activated, this, [this] {
        m_role = m_roleBox->currentData().toString();
        savePrefs();
        reload();
    });
    connect(m_sortBox, &QComboBox::activated, this, [this] {
        m_sort = m_sortBox->currentData().toString();
        if (m_sort.isEmpty())
            m_sort = QStringLiteral("email");
        savePrefs();
        reload();
    });
    column->addWidget(m_filterRow);

    // The order of the pages matters: rebuildList selects the ring as index 0 and the list as
    // index 2, with the message between them.
    m_stack = new QStackedWidget(body);
    auto* ringPage = new QWidget(m_stack);
    auto* ringColumn = new QVBoxLayout(ringPage);
    ringColumn->addWidget(busyRing(24, ringPage), 0, Qt::AlignCenter);
    m_stack->addWidget(ringPage);
    m_message = new QLabel(m_stack);
    m_message->setObjectName(QStringLiteral("adminUsersMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // The message can contain error text from elsewhere; plain text keeps any markup in it from
    // being rendered.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setContentsMargins(24, 24, 24, 24);
    m_stack->addWidget(m_message);
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHost = new QWidget;
    m_listColumn = new QVBoxLayout(m_listHost);
    m_listColumn->setContentsMargins(12, 0, 12, 16);
    // 4 above and below each card.
    m_listColumn->setSpacing(8);
    scroll->setWidget(m_listHost);
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);

    // Centred, as wide as the window allows up to 760.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body->setMaximumWidth(760);
    outer->addStretch(0);
    outer->addWidget(body, 1);
    outer->addStretch(0);

    // Limited to the tab and its children, so the same key combination stays free for other parts
    // of the window. Selecting everything lets the next keystroke replace the old search.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });

    // m_loading starts as true, so this call sets the layout flag and the filter row without
    // building a list. Show and resize events measure the window again later.
    updateWidth();
    setFocus(Qt::OtherFocusReason);
    reload();
}

// Passing null restores the console's own dialogs, so m_dialogs is never null and its callers need
// no check.
void AdminUsersTab::setDialogs(std::unique_ptr<AdminUsersDialogs> dialogs)
{
    m_dialogs = dialogs ? std::move(dialogs) : std::make_unique<AdminUsersDialogs>(m_env.admin, m_env.prefs);
}

// Asks the stack which page is showing, because the label exists all the time and keeps its old
// text while hidden.
QLabel* AdminUsersTab::messageLabel() const
{
    return m_stack->currentWidget() == m_message ? m_message : nullptr;
}

// Writes all three values together, so choosing a role or an order also stores the search text as
// it stands in the field, trimmed.
void AdminUsersTab::savePrefs()
{
    if (!m_env.prefs)
        return;
    m_env.prefs->setString(kSearchKey, m_search->text().trimmed());
    m_env.prefs->setString(kRoleKey, m_role);
    m_env.prefs->setString(kSortKey, m_sort);
}

void AdminUsersTab::submitSearch()
{
    savePrefs();
    reload();
}

void AdminUsersTab::reload()
{
    runLoad();
}

void AdminUsersTab::loadMore()
{
    if (m_loadingMore || !m_moreAvailable)
        return;
    runLoadMore();
}

void AdminUsersTab::exportCsv()
{
    if (m_exporting)
        return;
    runExport();
}

// Loads from offset 0 and replaces the rows. The ring shows while the request runs, and both
// outcomes meet at the end, where the flag is cleared before rebuildList, which would otherwise
// keep showing the ring.
FutureTask<void> AdminUsersTab::runLoad()
{
    m_loading = true;
    m_error.reset();
    rebuildList();
    try {
        // Thrown inside the try block, so a missing service ends as an error message in the tab
        // like any failed request.
        if (!m_env.admin)
            throw std::runtime_error("admin service missing");
        const QList<AdminUserInfo> page = co_await awaitFuture(
            this, m_env.admin->listUsers(m_search->text().trimmed(), roleParam(m_role), m_sort,
                                         admin_users::listPageSize, 0));
        m_rows = page;
        // A full page is the only hint that more may follow. With exactly 100 accounts the button
        // appears once, the next page comes back empty and the button goes away.
        m_moreAvailable = page.size() == admin_users::listPageSize;
    } catch (...) {
        // The rows of the last successful load stay in m_rows; rebuildList shows the error in
        // their place because it checks m_error first.
        m_error = errorSnackText(std::current_exception());
    }
    m_loading = false;
    rebuildList();
    emit settled();
}

// Uses the number of rows already held as the offset: after one full page it asks from 100 on,
// after two from 200. The first rebuild swaps the button for a busy bar, the second adds the new
// cards.
FutureTask<void> AdminUsersTab::runLoadMore()
{
    m_loadingMore = true;
    rebuildList();
    try {
        const QList<AdminUserInfo> page = co_await awaitFuture(
            this, m_env.admin->listUsers(m_search->text().trimmed(), roleParam(m_role), m_sort,
                                         admin_users::listPageSize, int(m_rows.size())));
        m_rows += page;
        m_moreAvailable = page.size() == admin_users::listPageSize;
    } catch (...) {
        // A further page fails quietly; the button comes back.
    }
    m_loadingMore = false;
    rebuildList();
    emit settled();
}

FutureTask<void> AdminUsersTab::runExport()
{
    m_exporting = true;
    m_exportButton->setEnabled(false);
    m_exportBusy->show();
    const AppLocalizations& t = uiTexts(this);
    QList<AdminUserInfo> all;
    try {
        // Search, role and order are copied once, so a filter changed between two requests cannot
        // mix accounts of different queries in one file.
        const QString search = m_search->text().trimmed();
        const std::optional<QString> role = roleParam(m_role);
        const QString sort = m_sort;
        while (true) {
            const QList<AdminUserInfo> page = co_await awaitFuture(
                this, m_env.admin->listUsers(search, role, sort, admin_users::exportPageSize, int(all.size())));
            all += page;
            // A short page ends the loop. 1200 accounts take requests at offsets 0, 500 and 1000,
            // the last returning 200; with exactly 1000 the third request returns an empty page
            // and ends it.
            if (page.size() != admin_users::exportPageSize)
                break;
        }
    } catch (...) {
        const QString reason = errorSnackText(std::current_exception());
        endExport();
        showSnack(this, t.adminConsoleExportFailed(reason), SnackKind::error);
        co_return;
    }
    const QByteArray bytes = admin_users::usersCsv(all);
    const std::optional<QString> chosen = m_dialogs->csvPath(this);
    // A cancelled file dialog is no failure: the export ends without a message and nothing is
    // written.
    if (!chosen || chosen->isEmpty()) {
        endExport();
        co_return;
    }
    const QString path = admin_users::csvTargetPath(*chosen);
    // A failed write must not leave the export running.
    const std::optional<QString> failure = writeFileSafely(path, bytes);
    endExport();
    // A present value means the write failed. It may be an empty string, and then a general text
    // stands in for the reason.
    if (failure)
        showSnack(this, t.adminConsoleExportFailed(failure->isEmpty() ? AdminUsersTexts::fileNotWritable() : *failure),
                  SnackKind::error);
    else
        showSnack(this, t.adminConsoleAccountsSaved(all.size(), path), SnackKind::success);
}

// Shared by every way out of runExport. A path that skipped it would leave the button disabled and
// make exportCsv ignore further calls.
void AdminUsersTab::endExport()
{
    m_exporting = false;
    m_exportButton->setEnabled(true);
    m_exportBusy->hide();
    emit settled();
}

// The order of the checks is the priority: loading hides an error, and an error hides old rows.
// Only the last case rebuilds the cards, from scratch.
void AdminUsersTab::rebuildList()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        m_message->setText(AdminUsersTexts::errorPrefix(*m_error));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    if (m_rows.isEmpty()) {
        m_message->setText(AdminUsersTexts::noUsers());
        m_stack->setCurrentWidget(m_message);
        return;
    }
    // Taking an item out of the layout passes its ownership to this loop, while the widget belongs
    // to its parent. deleteLater lets a button whose click is still being handled live until
    // control is back in the event loop.
    while (QLayoutItem* item = m_listColumn->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Old cards may exist a little longer than this, so the index is emptied as well; eventFilter
    // then finds no row for them.
    m_cards.clear();
    m_cardIndex.clear();
    m_moreButton = nullptr;
    for (const AdminUserInfo& user : m_rows) {
        QWidget* card = buildCard(user);
        m_cardIndex.insert(card, int(m_cards.size()));
        m_cards.append(card);
        m_listColumn->addWidget(card);
    }
    if (m_moreAvailable) {
        auto* row = new QWidget(m_listHost);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        if (m_loadingMore) {
            line->addWidget(busyRing(22, row), 0, Qt::AlignCenter);
        } else {
            m_moreButton = new QPushButton(materialicons::icon(QStringLiteral("expand_more"), uicolor::primary(this)),
                                           AdminUsersTexts::loadMore(), row);
            m_moreButton->setObjectName(QStringLiteral("adminUsersMore"));
            connect(m_moreButton, &QPushButton::clicked, this, &AdminUsersTab::loadMore);
            line->addWidget(m_moreButton, 0, Qt::AlignCenter);
        }
        m_listColumn->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top and its cards are not pulled
    // apart.
    m_listColumn->addStretch(1);
    m_stack->setCurrentIndex(2);
}

QWidget* AdminUsersTab::buildCard(const AdminUserInfo& user)
{
    const AppLocalizations& t = uiTexts(this);
    auto* card = new QFrame(m_listHost);
    card->setObjectName(QStringLiteral("adminUserCard"));
    card->setCursor(Qt::PointingHandCursor);
    // The tint is nearly transparent, so the colour is written as HexArgb; the plain form of
    // name() would drop the alpha. The object name in the selector keeps the style off the labels
    // inside, which are QFrames too.
    const QColor surface = uicolor::withAlpha(uicolor::text(this), 0.05);
    card->setStyleSheet(QStringLiteral("QFrame#adminUserCard { background: %1; border-radius: 12px; }")
                            .arg(surface.name(QColor::HexArgb)));
    // A QFrame has no click signal, so the tab watches the card's events and opens the edit dialog
    // from eventFilter.
    card->installEventFilter(this);
    auto* row = new QHBoxLayout(card);
    if (m_wide)
        row->setContentsMargins(12, 4, 12, 4);
    else
        row->setContentsMargins(8, 0, 8, 0);

    // Narrow windows have no avatar; a blocked account is still marked there by the subtitle's
    // text and error colour.
    if (m_wide) {
        auto* avatar = new QLabel(card);
        avatar->setObjectName(QStringLiteral("adminUserAvatar"));
        // A side of 40 with the corner radius of 20 below makes the square a circle.
        avatar->setFixedSize(40, 40);
        avatar->setAlignment(Qt::AlignCenter);
        const QColor fill = user.blocked ? uicolor::error(this) : uicolor::primary(this);
        avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 20px; font-weight: bold;")
                                  .arg(fill.name()));
        if (user.blocked) {
            avatar->setPixmap(materialicons::pixmap(QStringLiteral("block"), uicolor::onError(this), 22));
            avatar->setToolTip(AdminUsersTexts::accountBlocked());
        } else {
            avatar->setText(admin_users::avatarLetter(user.email));
        }
        row->addWidget(avatar);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(m_wide ? 2 : 0);
    auto* title = new QLabel(user.email.isEmpty() ? AdminUsersTexts::withoutEmail() : user.email, card);
    title->setObjectName(QStringLiteral("adminUserTitle"));
    title->setTextFormat(Qt::PlainText);
    auto* subtitle = new QLabel(admin_users::tileSubtitle(user, t), card);
    subtitle->setObjectName(QStringLiteral("adminUserSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    const QColor subColour = user.blocked ? uicolor::error(this) : uicolor::muted(this);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(subColour.name()));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    auto* history = iconButton(QStringLiteral("history"), AdminUsersTexts::historyTooltip(), card);
    history->setObjectName(QStringLiteral("adminUserHistory"));
    // `user` refers to an entry of m_rows, which a reload replaces; the click handler therefore
    // keeps its own copy.
    const AdminUserInfo copy = user;
    connect(history, &QToolButton::clicked, this, [this, copy] {
        m_dialogs->history(this, copy);
    });
    row->addWidget(history);
    auto* pencil = new QLabel(card);
    pencil->setPixmap(materialicons::pixmap(QStringLiteral("edit"), uicolor::muted(this), 20));
    row->addWidget(pencil);

    return card;
}

// Clicks on a card's labels arrive here because labels pass mouse events on to their parent,
// whereas the history button handles its own. Only a left release on a known card is consumed.
bool AdminUsersTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto it = m_cardIndex.constFind(watched);
        // An empty or failed load returns before the old cards are cleared, so a card's index is
        // checked against the current rows before it is used.
        if (mouse->button() == Qt::LeftButton && it != m_cardIndex.constEnd() && *it < m_rows.size()) {
            const AdminUserInfo user = m_rows.at(*it);
            // Queued with a copy of the account, so the dialog opens after the mouse event is
            // finished and does not depend on the card or row still existing.
            QMetaObject::invokeMethod(this, [this, user] { openEdit(user); }, Qt::QueuedConnection);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AdminUsersTab::openEdit(const AdminUserInfo& user)
{
    QPointer<AdminUsersTab> self(this);
    onAnswered(m_dialogs->editUser(this, user), this, [self](bool saved) {
        if (self && saved)
            self->reload();
    });
}

// Cards differ between the layouts in margins and avatar, so crossing the threshold rebuilds them.
// Ring and message look the same in both and are left alone; a load in progress picks up the new
// layout when it ends.
void AdminUsersTab::updateWidth()
{
    const bool wide = window()->width() >= kWideFrom;
    m_filterRow->setVisible(wide);
    if (wide != m_wide) {
        m_wide = wide;
        if (!m_loading && !m_error && !m_rows.isEmpty())
            rebuildList();
    }
}

void AdminUsersTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateWidth();
}

// The tab may be built before it sits in its final window, so the width is measured again once it
// is shown.
void AdminUsersTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateWidth();
}

#include "moc_admin_users_tab.cpp"
