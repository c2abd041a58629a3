/*
 * Builds a settings page where the user picks a print service, enters a contact address, and saves
 * or tests the result through the print state holder. The pending choice lives in m_kind, the
 * pending address in the line edit; both reach the holder when current() packs them for save() or
 * test(). Every change of the choice, of the test state or of the holder itself ends in refresh(),
 * which refills the service list and sets visibility, enabled states and the status line from
 * scratch. The constructor therefore creates all widgets first and calls refresh() last.
 */
#include "screens/pod_settings/pod_settings_screen.h"

#include "l10n/app_localizations.h"
#include "providers/pod_provider.h"
#include "screens/pod_orders/pod_orders_screen.h"
#include "services/pod/pod_bookkeeping.h"
#include "theme/material_icons.h"
#include "widgets/screenshot_host.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace {

// Plain text format keeps characters such as < in a translation from being read as markup. The
// colour is taken once, when the label is made, so an existing label does not follow a later theme
// change.
QLabel* podSettingsMuted(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, uicolor::muted(parent));
    label->setPalette(p);
    return label;
}

} // namespace

PodSettingsScreen::PodSettingsScreen(Deps deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(deps)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("podSettingsScreen"));
    setScreenTitle(this, t.podSettingsTitle());
    // The pending choice starts at the stored service. After this only choose() changes it, so a
    // change reported by the holder does not discard a selection that is not saved yet.
    if (m_deps.pod)
        m_kind = m_deps.pod->config().kind;

    QHBoxLayout* barLayout = podScreenAppBar(this, t.podSettingsTitle());
    QWidget* bar = barLayout->parentWidget();
    // The cast relies on podScreenAppBar() having just given this screen its column layout, so
    // that call has to come first.
    auto* root = static_cast<QVBoxLayout*>(layout());
    auto* orders = new QToolButton(bar);
    orders->setObjectName(QStringLiteral("podSettingsOrders"));
    orders->setAutoRaise(true);
    orders->setIcon(materialicons::icon(QStringLiteral("receipt_long"), uicolor::text(this), 22));
    orders->setIconSize(QSize(22, 22));
    orders->setToolTip(t.podOrdersTitle());
    connect(orders, &QToolButton::clicked, this, [this] {
        // onReorder stays unset, so the orders list opened from here offers no reordering.
        PodOrdersDeps d;
        d.pod = m_deps.pod;
        d.prefs = m_deps.prefs;
        d.timers = m_deps.timers;
        showPodOrdersScreen(this, std::move(d));
    });
    barLayout->addWidget(orders);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the host follow the viewport's width; the column then wraps its labels within
    // kContentWidth, with spare width left at both sides.
    scroll->setWidgetResizable(true);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    auto* host = new QWidget;
    auto* centre = new QHBoxLayout(host);
    auto* column = new QWidget(host);
    column->setMaximumWidth(kContentWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(podSettingsMuted(t.podSettingsIntro(), column));

    layout->addWidget(new QLabel(t.podSettingsService(), column));
    m_service = new QComboBox(column);
    m_service->setObjectName(QStringLiteral("podSettingsService"));
    // activated fires for a user's pick, not for index changes made in code, so refilling the list
    // from refresh() does not come back into choose(). An entry without data counts as no service.
    connect(m_service, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_service->itemData(index);
        choose(value.isValid() ? static_cast<PodProviderKind>(value.toInt()) : PodProviderKind::none);
    });
    layout->addWidget(m_service);

    // Holds the address and the status box together, so refresh() can hide both with one call when
    // no service is chosen.
    m_contactBlock = new QWidget(column);
    auto* contactLayout = new QVBoxLayout(m_contactBlock);
    contactLayout->setContentsMargins(0, 0, 0, 0);
    contactLayout->setSpacing(12);
    contactLayout->addWidget(new QLabel(t.podSettingsContact(), m_contactBlock));
    m_contact = new QLineEdit(m_deps.pod ? m_deps.pod->config().contactEmail : QString(), m_contactBlock);
    m_contact->setObjectName(QStringLiteral("podSettingsContact"));
    m_contact->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    contactLayout->addWidget(m_contact);

    m_status = new QFrame(m_contactBlock);
    // The style sheet in refreshStatus() selects the frame by this name; the two must stay the
    // same or the tinted background is lost.
    m_status->setObjectName(QStringLiteral("podSettingsStatus"));
    auto* statusLayout = new QHBoxLayout(m_status);
    statusLayout->setContentsMargins(12, 10, 12, 10);
    statusLayout->setSpacing(10);
    m_statusIcon = new QLabel(m_status);
    m_statusIcon->setFixedSize(22, 22);
    statusLayout->addWidget(m_statusIcon, 0, Qt::AlignTop);
    auto* statusText = new QVBoxLayout;
    statusText->setSpacing(4);
    m_statusLine = new QLabel(m_status);
    m_statusLine->setObjectName(QStringLiteral("podSettingsStatusLine"));
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setWordWrap(true);
    QFont semi = m_statusLine->font();
    semi.setWeight(QFont::DemiBold);
    m_statusLine->setFont(semi);
    statusText->addWidget(m_statusLine);
    auto* note = podSettingsMuted(t.podSettingsCentralNote(), m_status);
    QFont small = note->font();
    small = uifont::scaled(small, 0.9);
    note->setFont(small);
    statusText->addWidget(note);
    statusLayout->addLayout(statusText, 1);
    contactLayout->addWidget(m_status);
    layout->addWidget(m_contactBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_testSpinner = createSpinnerArc(18, 2, column);
    m_testSpinner->hide();
    m_test = new QPushButton(t.podSettingsTest(), column);
    m_test->setObjectName(QStringLiteral("podSettingsTest"));
    m_test->setIcon(materialicons::icon(QStringLiteral("settings_input_antenna"), uicolor::primary(this), 18));
    connect(m_test, &QPushButton::clicked, this, [this] { test(); });
    m_save = new QPushButton(t.podSettingsSave(), column);
    m_save->setObjectName(QStringLiteral("podSettingsSave"));
    m_save->setIcon(materialicons::icon(QStringLiteral("save"), uicolor::primary(this), 18));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_testSpinner);
    buttons->addWidget(m_test);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    centre->addWidget(column);
    scroll->setWidget(host);
    root->addWidget(scroll, 1);

    if (m_deps.pod) {
        connect(m_deps.pod, &PodProvider::changed, this, &PodSettingsScreen::refresh);
        // After the first frame: what the backend offers and reports now.
        QPointer<PodProvider> pod = m_deps.pod;
        // Queued, so it runs once control is back in the event loop. Qt drops the call if this
        // screen is gone by then, and the QPointer covers a holder destroyed in the meantime.
        QMetaObject::invokeMethod(
            this,
            [pod] {
                if (pod)
                    pod->refreshStatus();
            },
            Qt::QueuedConnection);
    }
    refresh();
}

// Fixes the order of the service list. A kind left out here is never listed, even when it is
// chosen, stored or active.
QList<PodProviderKind> PodSettingsScreen::allKinds()
{
    return {PodProviderKind::none, PodProviderKind::lulu, PodProviderKind::expresta, PodProviderKind::epubli,
            PodProviderKind::peecho};
}

// Keeps the pending and the stored service in the list even if they are not active, so neither
// vanishes while the user compares. With lulu stored, epubli picked and peecho active, the result
// is none, lulu, epubli, peecho.
QList<PodProviderKind> PodSettingsScreen::listedKinds() const
{
    QList<PodProviderKind> out;
    const PodProviderKind stored = m_deps.pod ? m_deps.pod->config().kind : PodProviderKind::none;
    for (PodProviderKind kind : allKinds()) {
        if (kind == PodProviderKind::none || kind == m_kind || kind == stored
            || (m_deps.pod && m_deps.pod->isServiceActive(kind)))
            out.append(kind);
    }
    return out;
}

void PodSettingsScreen::choose(PodProviderKind kind)
{
    m_kind = kind;
    refresh();
}

// Only the service and the trimmed address come from the form. The other fields are set to fixed
// values here, so nothing from the stored configuration is carried over into the one being saved.
PodConfig PodSettingsScreen::current() const
{
    PodConfig config;
    config.kind = m_kind;
    config.contactEmail = m_contact->text().trimmed();
    config.sandbox = true;
    config.luluClientKey.clear();
    config.luluClientSecret.clear();
    config.exprestaApiKey.clear();
    config.exprestaBaseUrl.clear();
    config.marginPercent = 0;
    config.marginFixed = 0;
    config.requirePayment = false;
    return config;
}

// Rebuilds the entries with signals blocked until the function returns, since clearing and adding
// would otherwise report index changes. Each kind is stored as an int, the form the activated
// handler reads back.
void PodSettingsScreen::fillServices()
{
    const QSignalBlocker block(m_service);
    m_service->clear();
    for (PodProviderKind kind : listedKinds())
        m_service->addItem(podkind::label(kind), int(kind));
    // findData() gives -1 for a kind that is not listed, which max() turns into the first entry.
    // With none, lulu, expresta listed and expresta pending, the index is 2.
    m_service->setCurrentIndex(std::max(0, m_service->findData(int(m_kind))));
}

void PodSettingsScreen::refreshStatus()
{
    const AppLocalizations& t = uiTexts(this);
    QString icon;
    QColor colour;
    QString line;
    // Sign-in is checked first, so the configured state is asked only for a signed-in user; a
    // missing holder reads as signed out.
    if (!m_deps.pod || !m_deps.pod->signedIn()) {
        icon = QStringLiteral("cloud_off");
        colour = uicolor::outlineVariant(this);
        line = t.podSettingsSignIn();
    } else if (m_deps.pod->managedConfigured()) {
        icon = QStringLiteral("check_circle");
        colour = QColor(0xFF2E7D32);
        line = t.podSettingsActive();
        // The suffix follows what the holder reports, not the sandbox value that current() writes.
        if (m_deps.pod->sandbox())
            line += QStringLiteral(" (") + t.podSettingsSandbox() + u')';
        line += u'.';
    } else {
        icon = QStringLiteral("info");
        colour = QColor(0xFF7D5260);
        line = t.podSettingsNotSetUp();
    }
    m_statusIcon->setPixmap(materialicons::pixmap(icon, colour, 22));
    m_statusLine->setText(line);
    // QLabel derives from QFrame, so without the name in the selector the labels inside would get
    // the background too. For the active state the numbers are 46, 125, 50.
    m_status->setStyleSheet(QStringLiteral("QFrame#podSettingsStatus { background: rgba(%1, %2, %3, 0.10); "
                                           "border-radius: 10px; }")
                                .arg(colour.red())
                                .arg(colour.green())
                                .arg(colour.blue()));
}

// Leaves the address field alone, so text being typed survives a change of the holder.
void PodSettingsScreen::refresh()
{
    fillServices();
    const bool service = m_kind != PodProviderKind::none;
    m_contactBlock->setVisible(service);
    // Button and spinner take turns: a running test shows the spinner in the button's place, and
    // with no service chosen neither is visible.
    m_test->setVisible(service && !m_testing);
    m_testSpinner->setVisible(service && m_testing);
    m_test->setEnabled(!m_testing);
    // save() does not look at m_testing itself; disabling its button is what keeps a click from
    // saving in the middle of a test.
    m_save->setEnabled(!m_testing);
    refreshStatus();
}

FutureTask<void> PodSettingsScreen::save()
{
    if (!m_deps.pod)
        co_return;
    // Kept beyond the catch block so that success and failure are both reported at one place after
    // the wait.
    std::exception_ptr failure;
    try {
        co_await awaitFuture(this, m_deps.pod->save(current()));
    } catch (...) {
        failure = std::current_exception();
    }
    const AppLocalizations& t = uiTexts(this);
    if (failure)
        showSnack(this, t.podSaveFailed(podorderview::failureText(failure)), SnackKind::error);
    else
        showSnack(this, t.podSettingsSaved(), SnackKind::success);
}

// Saves first because validate() takes no configuration of its own. The form's values therefore
// stay saved even when the validation then fails. m_testing turns away a second start while one is
// running.
FutureTask<void> PodSettingsScreen::test()
{
    if (!m_deps.pod || m_testing)
        co_return;
    m_testing = true;
    refresh();
    const AppLocalizations& t = uiTexts(this);
    std::optional<QString> failure;
    bool saved = false;
    try {
        co_await awaitFuture(this, m_deps.pod->save(current()));
        saved = true;
    } catch (...) {
        // A failed save gets the save wording and skips the validation; a failed validation below
        // shows its own text unwrapped.
        failure = t.podSaveFailed(podorderview::failureText(std::current_exception()));
    }
    if (saved) {
        try {
            co_await awaitFuture(this, m_deps.pod->validate());
        } catch (...) {
            failure = podorderview::failureText(std::current_exception());
        }
    }
    // Reached after success and after either failure, since both catches fall through; otherwise
    // the buttons would stay disabled.
    m_testing = false;
    refresh();
    if (!failure)
        showSnack(this, t.podSettingsTestOk(), SnackKind::success);
    else
        showSnack(this, *failure, SnackKind::error);
}

#include "moc_pod_settings_screen.cpp"
