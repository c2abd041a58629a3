/*
 * Shows the cloud account and the sync switches in a collapsible settings card. The constructor
 * builds the badge and the body, then refresh() copies the state of the provider and the settings
 * into the widgets. The same refresh() runs on each changed signal of either, after a Wi-Fi choice
 * and when compact mode flips. It rebuilds the account part only when the sign-in state differs
 * from the one that part was built for, so some widget pointers are null in one of the two states.
 * An event filter on the window turns its width into compact mode.
 */
#include "screens/settings/settings_cloud_card.h"

#include "screens/settings/settings_card_parts.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "screens/cloud_account/cloud_action_button.h"
#include "screens/cloud_account/cloud_login_form.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "widgets/cloud_sync_toggle.h"
#include "widgets/flow_layout.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/sync_progress.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Pads with zeros to at least two digits in base 10: 7 gives "07", 12 stays "12".
QString cloudTwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

/// "05.03.2025 09:07": the year as a plain number.
QString cloudDateTimeText(const QDateTime& local)
{
    // Date and time are read as the value holds them, with no time zone conversion here, so the
    // value must already be in local time.
    const QDate d = local.date();
    const QTime t = local.time();
    return cloudTwoDigits(d.day()) + u'.' + cloudTwoDigits(d.month()) + u'.' + QString::number(d.year()) + u' '
           + cloudTwoDigits(t.hour()) + u':' + cloudTwoDigits(t.minute());
}

/// A switch row like the sync toggle's: title, description (below it, or
/// behind an info icon in compact mode) and the switch at the right.
struct CloudSwitchRow {
    // The row is the Qt parent of the other three widgets, so deleting it deletes them too.
    QWidget* row = nullptr;
    QCheckBox* toggle = nullptr;
    QLabel* description = nullptr;
    QToolButton* info = nullptr;
};

// Builds the row under `parent` but puts it in no layout and connects no handler to the switch;
// both are left to the caller. `name` becomes the switch's object name and, with "Row" added, that
// of the row: "cloudWifiOnly" and "cloudWifiOnlyRow".
CloudSwitchRow makeCloudSwitchRow(const QString& title, const QString& description, const char* name, QWidget* parent,
                        const QWidget* theme)
{
    CloudSwitchRow r;
    r.row = new QWidget(parent);
    r.row->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
    auto* line = new QHBoxLayout(r.row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(4);
    auto* titleLabel = new QLabel(title, r.row);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    // Stretch 1 gives the title the spare width, which keeps the icon at the far end of the line.
    titleLine->addWidget(titleLabel, 1);
    r.info = new QToolButton(r.row);
    r.info->setAutoRaise(true);
    r.info->setIcon(materialicons::icon(QStringLiteral("info_outline"), uicolor::muted(theme), 18));
    r.info->setIconSize(QSize(18, 18));
    // The button has an icon but no text, so a screen reader needs the description as its name.
    r.info->setAccessibleName(description);
    // Pointer and text are captured by copy because `r` is a local that is gone by the time of the
    // click.
    QObject::connect(r.info, &QToolButton::clicked, r.info, [info = r.info, description] {
        // Opened only by this click, below the icon, for 8 seconds.
        QToolTip::showText(info->mapToGlobal(QPoint(0, info->height())), description, info, QRect(), 8000);
    });
    // Starts as in the wide layout, with the icon hidden and the description showing; refresh()
    // later shows one of the two.
    r.info->hide();
    titleLine->addWidget(r.info);
    texts->addLayout(titleLine);
    r.description = settingscards::mutedLabel(description, r.row, theme, true);
    texts->addWidget(r.description);
    line->addLayout(texts, 1);
    r.toggle = new QCheckBox(r.row);
    r.toggle->setObjectName(QString::fromLatin1(name));
    // The check box carries no text of its own, as the title is a separate label.
    r.toggle->setAccessibleName(title);
    line->addWidget(r.toggle, 0, Qt::AlignVCenter);
    return r;
}

} // namespace

// The three services are kept as references and must outlive the card. The Wi-Fi choice falls back
// to false when reading the flag.
CloudAccountCard::CloudAccountCard(CloudProvider& cloud, SettingsProvider& settings, LayoutPrefs& prefs,
                                   QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
    , m_settings(settings)
    , m_prefs(prefs)
    , m_wifiOnly(prefs.flag(kWifiOnlyKey, false))
{
    setObjectName(QStringLiteral("settingsCloudCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_badge = new QWidget;
    m_badge->setObjectName(QStringLiteral("cloudBadge"));
    // Lets a plain QWidget paint the border that refresh() sets through the style sheet.
    m_badge->setAttribute(Qt::WA_StyledBackground);
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(8, 2, 10, 2);
    badgeRow->setSpacing(6);
    m_badgeIcon = new QLabel(m_badge);
    badgeRow->addWidget(m_badgeIcon);
    m_badgeText = new QLabel(m_badge);
    m_badgeText->setTextFormat(Qt::PlainText);
    badgeRow->addWidget(m_badgeText);

    // Built here and not inside the callback, because refresh() writes to the switches and the
    // account host even if the card has never been opened.
    m_unadoptedBody.reset(buildBody());
    // The callback gives up ownership with release(), so it can deliver the body once; a second
    // call would return null.
    m_card = new CollapsibleCard(QStringLiteral("👤"), uiTexts(this).settingsCardsCloudTitle(),
                                 QString::fromLatin1(kExpandedKey), &m_prefs,
                                 [this] { return m_unadoptedBody.release(); }, true, QString(), m_badge, this);
    layout->addWidget(m_card);

    // refresh() uses the card, the badge and the switches without null checks, so the connections
    // and the first call come after all of them are made.
    connect(&m_cloud, &CloudProvider::changed, this, &CloudAccountCard::refresh);
    connect(&m_settings, &SettingsProvider::changed, this, &CloudAccountCard::refresh);
    refresh();
}

// Destroying the members deletes a body that was never handed over; after release() the pointer is
// empty and nothing is deleted twice.
CloudAccountCard::~CloudAccountCard() = default;

// Returns a widget without a parent, which the caller must own. Call it once: it appends to
// m_descriptions and overwrites the switch pointers. The account host stays empty until refresh()
// calls rebuildAccount().
QWidget* CloudAccountCard::buildBody()
{
    const AppLocalizations& t = uiTexts(this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // A lasting container, so the account part can be swapped without moving the divider and the
    // switches below it.
    m_accountHost = new QWidget(body);
    auto* hostLayout = new QVBoxLayout(m_accountHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_accountHost);

    column->addWidget(settingscards::divider(body, this));

    // Stores "sync.enabled" first, then hands the choice to the holder.
    m_syncToggle = new CloudSyncToggle(m_cloud, m_prefs, QMargins(0, 4, 0, 4), body);
    column->addWidget(m_syncToggle);

    CloudSwitchRow wifi = makeCloudSwitchRow(t.settingsCardsCloudWifiTitle(), t.settingsCardsCloudWifiHint(), "cloudWifiOnly",
                                   body, this);
    m_wifi = wifi.toggle;
    // refresh() sets this switch with its signals blocked, so that update does not come back here
    // as a user's choice.
    connect(m_wifi, &QCheckBox::toggled, this, &CloudAccountCard::setWifiOnly);
    column->addWidget(wifi.row);
    m_descriptions.append({wifi.description, wifi.info});

    CloudSwitchRow lock = makeCloudSwitchRow(t.settingsCardsCloudLockTitle(), t.settingsCardsCloudLockHint(), "cloudLockCheck",
                                   body, this);
    m_lock = lock.toggle;
    connect(m_lock, &QCheckBox::toggled, this, [this](bool on) {
        // Qt does not support exceptions thrown out of a slot, so a failed store is caught here
        // and shown as a message.
        try {
            m_settings.setSyncLockCheck(on);
        } catch (...) {
            showSnack(this, uiTexts(this).settingsCardsError(errorSnackText(std::current_exception())),
                      SnackKind::error);
            // The click has already flipped the switch; this sets it back to what the settings
            // report.
            refresh();
        }
    });
    column->addWidget(lock.row);
    m_descriptions.append({lock.description, lock.info});
    return body;
}

// Replaces the account part with the login form or the signed-in view. Texts, error visibility and
// button states are left for refresh() to fill in.
void CloudAccountCard::rebuildAccount()
{
    const AppLocalizations& t = uiTexts(this);
    if (m_account) {
        // Later: the old part may hold the button whose click led here.
        m_account->hide();
        // Deletion waits for the event loop, so the old part leaves the layout now and takes no
        // room beside the new one.
        m_accountHost->layout()->removeWidget(m_account);
        m_account->deleteLater();
    }
    // Each branch below sets only its own widgets. Without this reset the pointers of the other
    // state would dangle once the old part is deleted.
    m_login = nullptr;
    m_email = nullptr;
    m_status = nullptr;
    m_error = nullptr;
    m_progress = nullptr;
    m_syncNow = nullptr;
    m_signOut = nullptr;
    m_account = new QWidget(m_accountHost);
    m_accountHost->layout()->addWidget(m_account);
    auto* column = new QVBoxLayout(m_account);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Recorded before the early return, so the signed-out view also counts as built and the next
    // refresh() keeps it, along with what was typed.
    m_builtSignedIn = m_cloud.isSignedIn();
    m_accountBuilt = true;
    if (!m_builtSignedIn) {
        column->addWidget(settingscards::mutedLabel(t.settingsCardsCloudIntro(), m_account, this));
        m_login = new CloudLoginForm(m_cloud, m_account);
        column->addWidget(m_login);
        return;
    }

    auto* who = new QHBoxLayout;
    who->setSpacing(12);
    auto* avatar = new QLabel(m_account);
    avatar->setObjectName(QStringLiteral("cloudAvatar"));
    // A 40 px square with the 20 px corner radius set below makes a circle.
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(materialicons::pixmap(QStringLiteral("person"), uicolor::primary(this), 22));
    // lighter(175) multiplies the brightness by 1.75; the result is then drawn at 60 % opacity.
    const QColor container = uicolor::withAlpha(uicolor::primary(this).lighter(175), 0.6);
    avatar->setStyleSheet(QStringLiteral("#cloudAvatar { background: rgba(%1, %2, %3, %4); border-radius: 20px; }")
                              .arg(container.red())
                              .arg(container.green())
                              .arg(container.blue())
                              .arg(container.alphaF()));
    who->addWidget(avatar, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_email = new QLabel(m_account);
    m_email->setObjectName(QStringLiteral("cloudEmail"));
    m_email->setTextFormat(Qt::PlainText);
    m_email->setWordWrap(true);
    lines->addWidget(m_email);
    m_status = settingscards::mutedLabel(QString(), m_account, this, true);
    m_status->setObjectName(QStringLiteral("cloudStatusLine"));
    lines->addWidget(m_status);
    who->addLayout(lines, 1);
    column->addLayout(who);

    m_progress = new SyncProgress(m_cloud, m_account);
    column->addWidget(m_progress);

    m_error = new QLabel(m_account);
    m_error->setObjectName(QStringLiteral("cloudSyncError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QFont small = m_error->font();
    small = uifont::scaled(small, 0.9);
    m_error->setFont(small);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, uicolor::error(this));
    m_error->setPalette(errorPalette);
    column->addWidget(m_error);

    auto* actions = new QWidget(m_account);
    auto* flow = new FlowLayout(actions, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    m_syncNow = new CloudActionButton(QStringLiteral("sync"), t.settingsCardsCloudSyncNow(), true, actions);
    m_syncNow->setObjectName(QStringLiteral("cloudSyncNow"));
    connect(m_syncNow, &QPushButton::clicked, this, [this] {
        // Outcomes land in the holder's status, which this card shows.
        m_cloud.syncNow().onFailed(this, [] {});
    });
    flow->addWidget(m_syncNow);
    m_signOut = new CloudActionButton(QStringLiteral("logout"), t.settingsCardsCloudSignOut(), false, actions);
    m_signOut->setObjectName(QStringLiteral("cloudSignOut"));
    // The failure arrives later. The QPointer turns null if the card is deleted meanwhile, and
    // then no message is shown.
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        QPointer<CloudAccountCard> self(this);
        m_cloud.signOut().onFailed(this, [self](const std::exception& e) {
            if (self)
                showSnack(self, uiTexts(self).settingsCardsError(errorSnackText(QString::fromUtf8(e.what()))),
                          SnackKind::error);
        });
    });
    flow->addWidget(m_signOut);
    column->addWidget(actions);
}

// The date does not depend on the sign-in state: it appears whenever the provider reports a last
// sync.
QString CloudAccountCard::titleText() const
{
    const AppLocalizations& t = uiTexts(this);
    const std::optional<QDateTime> last = m_cloud.lastSyncedAt();
    return last ? t.settingsCloudAccountTitleWithDate(cloudDateTimeText(*last)) : t.settingsCardsCloudTitle();
}

// A running sync takes precedence over the last time. An error status has no text here, since
// m_error shows it.
QString CloudAccountCard::statusLineText() const
{
    const AppLocalizations& t = uiTexts(this);
    if (m_cloud.status() == SyncStatus::syncing)
        return t.settingsCardsCloudSyncing();
    const std::optional<QDateTime> last = m_cloud.lastSyncedAt();
    if (!last)
        return t.settingsCardsCloudNeverSynced();
    return t.settingsCloudLastSyncedAt(cloudTwoDigits(last->time().hour()) + u':' + cloudTwoDigits(last->time().minute()));
}

QCheckBox* CloudAccountCard::syncSwitch() const { return m_syncToggle->toggle(); }

// Writes the preference only on a real change but refreshes regardless, so a call from code also
// moves the switch. With false stored, setWifiOnly(true) saves true, then refresh() ticks the box
// silently.
void CloudAccountCard::setWifiOnly(bool on)
{
    if (m_wifiOnly != on) {
        m_wifiOnly = on;
        m_prefs.setFlag(kWifiOnlyKey, on);
    }
    refresh();
}

// The early return keeps a window drag cheap: going from 800 to 700 px does nothing, while
// reaching 599 refreshes once. Exactly 600 still counts as wide.
void CloudAccountCard::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    refresh();
}

// The card may have been put into another window since it was last shown, so the filter is
// installed on the present one and its width is applied at once, without waiting for a resize. A
// card that is itself the window gets no filter.
void CloudAccountCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* w = window(); w && w != this) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
        setCompact(w->width() < kCompactWidth);
    }
}

// Comparing with window() ignores a window the card has since left. The event is passed on, not
// consumed, so the window still handles its own resize.
bool CloudAccountCard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == window())
        setCompact(window()->width() < kCompactWidth);
    return QWidget::eventFilter(watched, event);
}

// Brings every part in line with the current state and can be called repeatedly. The account part
// comes first because the lines below write to widgets that exist only in the matching view.
void CloudAccountCard::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    // m_builtSignedIn starts as false, which equals a signed-out provider; without m_accountBuilt
    // the first login form would never be built.
    if (!m_accountBuilt || m_builtSignedIn != m_cloud.isSignedIn())
        rebuildAccount();
    m_card->setTitle(titleText());

    const bool signedIn = m_cloud.isSignedIn();
    const QColor badgeColour = signedIn ? QColor(0xFF2E7D32) : uicolor::outlineVariant(this);
    m_badgeIcon->setPixmap(materialicons::pixmap(signedIn ? QStringLiteral("check_circle")
                                                          : QStringLiteral("person_off"),
                                                 badgeColour, 16));
    m_badgeText->setText(signedIn ? t.settingsCardsCloudSignedIn() : t.settingsCardsCloudSignedOut());
    m_badgeText->setVisible(!m_compact);
    // Set in both modes, so hovering still reveals the words when compact mode hides the label.
    m_badge->setToolTip(m_badgeText->text());
    m_badge->setStyleSheet(m_compact ? QString()
                                     : QStringLiteral("#cloudBadge { border: 1px solid %1; border-radius: 12px; }")
                                           .arg(uicolor::outlineVariant(this).name()));

    if (signedIn) {
        // The user is checked separately, so a signed-in state without a user record gives an
        // empty line.
        m_email->setText(m_cloud.user() ? m_cloud.user()->email : QString());
        m_status->setText(statusLineText());
        const QString error = m_cloud.lastSyncError();
        // Both conditions are needed: an error text under another status stays hidden, and an
        // error without text leaves no blank line.
        const bool showError = m_cloud.status() == SyncStatus::error && !error.isEmpty();
        m_error->setText(showError ? t.settingsCloudSyncError(error) : QString());
        m_error->setVisible(showError);
        // Both buttons are locked while the provider is busy, so neither a second sync nor a
        // sign-out can be started from here.
        const bool busy = m_cloud.isBusy();
        m_syncNow->setEnabled(!busy);
        m_syncNow->setBusy(busy);
        m_signOut->setEnabled(!busy);
    }

    const bool syncOn = m_cloud.syncEnabled();
    {
        // setChecked() emits toggled on a change. Unblocked, that would call setWifiOnly() and so
        // refresh() again, or write the lock setting back.
        const QSignalBlocker quietWifi(m_wifi);
        m_wifi->setChecked(m_wifiOnly);
        const QSignalBlocker quietLock(m_lock);
        m_lock->setChecked(m_settings.syncLockCheck());
    }
    // Off: the dependent switches keep showing their values but cannot change.
    m_wifi->setEnabled(syncOn);
    m_lock->setEnabled(syncOn);
    // as_const keeps the loop from detaching the shared list; exactly one widget of each pair is
    // made visible.
    for (const Description& d : std::as_const(m_descriptions)) {
        d.text->setVisible(!m_compact);
        d.info->setVisible(m_compact);
    }
}

#include "moc_settings_cloud_card.cpp"
