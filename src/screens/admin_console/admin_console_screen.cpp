/*
 * Builds the administrators' console: a modal dialog laid over the calling window, holding an app
 * bar, five tabs and the page of the current tab. showAdminConsole creates the dialog, the dialog
 * creates the screen, and the screen builds a fresh page on each tab change. Counters take a
 * separate path: loadStats asks the service, and applyStats turns the answer into tab badges and
 * the banner, which leads through showIssues back to loadStats. The environment struct is copied
 * down to the screen, but its raw pointers are not owned, so the services behind them must outlive
 * the dialog.
 */
#include "screens/admin_console/admin_console_screen.h"
#include "screens/admin_console/admin_keys_tab.h"
#include "screens/admin_console/admin_print_tab.h"
#include "screens/admin_console/admin_users_tab.h"

#include "screens/admin_console/admin_ai_usage_tab.h"
#include "screens/admin_console/admin_console_texts.h"
#include "screens/admin_console/admin_dashboard_tab.h"
#include "screens/admin_console/admin_issues_dialog.h"
#include "services/cloud/admin_service.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/resizable_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// Gives coordinates relative to the window's own top left corner; relayout() moves them to the
// screen. A 1000x800 window yields x 24, y 24, 952x752, while 1600x900 hits the width cap and
// yields x 210, y 24, 1180x852. A narrow window of 400x700 yields 6, 6, 388x688. Sizes below the
// insets are clamped to zero so that the narrow branch and the height never turn negative.
QRect adminConsoleGeometry(QSize window)
{
    const int w = window.width();
    const int h = window.height();
    if (w < 600)
        return QRect(6, 6, std::max(0, w - 12), std::max(0, h - 12));
    const int width = std::min(w - 48, 1180);
    return QRect((w - width) / 2, 24, width, std::max(0, h - 48));
}

QString adminBadgeText(const std::optional<AdminStats>& stats, int tabIndex)
{
    if (!stats)
        return {};
    qint64 count = 0;
    // The case numbers are tab positions and must follow the order in createAdminConsolePage. The
    // overview (0) and the keys tab (4) have no counter and end in the default branch.
    switch (tabIndex) {
    case 1:
        count = stats->usersTotal;
        break;
    case 2:
        count = stats->images24h;
        break;
    case 3:
        count = stats->printsTotal;
        break;
    default:
        return {};
    }
    return count >= 1 ? QString::number(count) : QString();
}

// Hands the new page to `parent`, which owns it. An index outside 0..4 gives a blank widget rather
// than null, because showPage() uses the result without a check.
QWidget* createAdminConsolePage(int index, const AdminConsoleEnv& env, QWidget* parent)
{
    switch (index) {
    case 0:
        return new AdminDashboardTab(env, parent);
    case 1:
        return new AdminUsersTab(env, parent);
    case 2:
        return new AdminAiUsageTab(env, parent);
    case 3:
        return new PrintServiceTab(env, parent);
    case 4:
        return new OpenAiKeysTab(env, parent);
    default:
        return new QWidget(parent);
    }
}

namespace {

// Indexed by tab position, so the order has to match adminTabLabel(), adminBadgeText() and
// createAdminConsolePage(); moving a tab means changing all four.
const char* const kAdminTabIcons[AdminConsoleScreen::kTabCount] = {"insights", "people", "query_stats", "local_shipping",
                                                              "key"};

QString adminTabLabel(int index)
{
    switch (index) {
    case 0:
        return AdminConsoleTexts::tabOverview();
    case 1:
        return AdminConsoleTexts::tabUsers();
    case 2:
        return AdminConsoleTexts::tabAiUsage();
    case 3:
        return AdminConsoleTexts::tabPrint();
    default:
        return AdminConsoleTexts::tabKeys();
    }
}

/// The tab icon with the count drawn on its corner in the inverted theme colours.
QIcon adminBadgedIcon(const QWidget* w, const char* name, const QString& badge)
{
    const int size = 20;
    // The size is in device pixels: 64x40 at a ratio of 2 gives 32x20 logical pixels, the icon
    // size set on the tab bar. The ratio is set before the painter starts, so all drawing below
    // uses logical units.
    QPixmap base(2 * size + 24, 2 * size);
    base.fill(Qt::transparent);
    base.setDevicePixelRatio(2.0);
    QPainter p(&base);
    p.setRenderHint(QPainter::Antialiasing);
    if (materialicons::available())
        p.drawPixmap(0, 0, materialicons::pixmap(QString::fromLatin1(name), uicolor::text(w), size));
    if (!badge.isEmpty()) {
        QFont font = w->font();
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        const int textWidth = QFontMetrics(font).horizontalAdvance(badge);
        // The pill starts 6 px inside the icon's right edge, at x 14. One digit keeps the minimum
        // width of 12, which with radius 6 makes a circle; a text 10 px wide stretches it to 16.
        const QRectF pill(size - 6, 0, std::max(12, textWidth + 6), 12);
        p.setPen(Qt::NoPen);
        p.setBrush(uicolor::text(w));
        p.drawRoundedRect(pill, 6, 6);
        p.setPen(uicolor::surface(w));
        p.drawText(pill, Qt::AlignCenter, badge);
    }
    // Painting has to end before the pixmap is handed on, so that the icon receives the finished
    // picture.
    p.end();
    return QIcon(base);
}

// Without the icon font the button shows the first letter of its tooltip, so an empty tooltip
// would leave it blank. The icon colour is taken from the parent once, at creation.
QToolButton* adminAppBarButton(QWidget* parent, const char* icon, const QString& tooltip, const char* objectName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    if (materialicons::available())
        button->setIcon(materialicons::icon(QString::fromLatin1(icon), uicolor::text(parent), 22));
    else
        button->setText(tooltip.left(1));
    return button;
}

} // namespace

AdminConsoleScreen::AdminConsoleScreen(AdminConsoleEnv env, QWidget* parent) : QWidget(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("adminConsoleScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 8, 0);
    auto* title = new QLabel(uiTexts(this).adminConsoleTitle(), bar);
    QFont titleFont = title->font();
    titleFont = uifont::scaled(titleFont, 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    barRow->addWidget(title, 1);
    m_monitoring = adminAppBarButton(bar, "monitor_heart", AdminConsoleTexts::monitoringTooltip(), "adminConsoleMonitoring");
    m_sentMails = adminAppBarButton(bar, "mark_email_read", AdminConsoleTexts::sentMailsTooltip(), "adminConsoleSentMails");
    m_appearance = adminAppBarButton(bar, "palette", AdminConsoleTexts::appearance(), "adminConsoleAppearance");
    auto* closeButton = adminAppBarButton(bar, "close", AdminConsoleTexts::close(), "adminConsoleClose");
    // Openers of screens that are not part of this program yet leave their buttons out.
    using Screen = AdminConsoleHost::Screen;
    const std::pair<QToolButton*, Screen> appBar[] = {
        {m_monitoring, Screen::monitoring}, {m_sentMails, Screen::sentMails}, {m_appearance, Screen::appearance}};
    // Visibility is decided once here, but the click asks the host again because the offer may
    // have changed since. The lambda keeps its own copy of `screen`, as the array ends with the
    // constructor.
    for (const auto& [button, screen] : appBar) {
        button->setVisible(m_env.host && m_env.host->offers(screen));
        connect(button, &QToolButton::clicked, this, [this, screen = screen] {
            if (m_env.host && m_env.host->offers(screen))
                m_env.host->open(screen, this);
        });
    }
    connect(closeButton, &QToolButton::clicked, this, &AdminConsoleScreen::closeRequested);
    barRow->addWidget(m_monitoring);
    barRow->addWidget(m_sentMails);
    barRow->addWidget(m_appearance);
    barRow->addWidget(closeButton);
    outer->addWidget(bar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("adminConsoleTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setIconSize(QSize(32, 20));
    for (int i = 0; i < kTabCount; ++i)
        m_tabs->addTab(adminBadgedIcon(this, kAdminTabIcons[i], {}), adminTabLabel(i));
    outer->addWidget(m_tabs);

    // A layout of its own for banner and page, so that applyStats() can insert the banner at
    // position 0, above the page host, which takes the remaining height.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    outer->addLayout(m_body, 1);
    m_pageHost = new QWidget(this);
    m_pageHost->setObjectName(QStringLiteral("adminConsolePageHost"));
    auto* hostLayout = new QVBoxLayout(m_pageHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_pageHost, 1);
    // The pages end above the console's foot, clear of the message area.
    outer->addSpacing(56);

    persistedTabController(QStringLiteral("adminConsole.tab.main"), m_tabs, m_env.prefs);
    // Connected only after the tab controller has been set up, so a tab change made during that
    // call builds no page; the direct showPage() call then builds the first page once, for
    // whichever tab is current.
    connect(m_tabs, &QTabBar::currentChanged, this, &AdminConsoleScreen::showPage);
    showPage(m_tabs->currentIndex());
    loadStats();
}

void AdminConsoleScreen::showPage(int index)
{
    // The old page is hidden at once but deleted later, since one of its own handlers may still be
    // running. m_page is a QPointer and turns null by itself if the page is destroyed elsewhere.
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    QWidget* page = m_env.pages ? m_env.pages->createPage(index, m_pageHost) : nullptr;
    if (!page)
        page = createAdminConsolePage(index, m_env, m_pageHost);
    m_page = page;
    m_pageHost->layout()->addWidget(page);
    page->show();
}

void AdminConsoleScreen::loadStats()
{
    if (!m_env.admin)
        return;
    // Overlapping loads: the answer that arrives last is shown.
    [](QPointer<AdminConsoleScreen> self, QFuture<AdminStats> future) -> FutureTask<void> {
        try {
            AdminStats stats = co_await awaitFuture(self.data(), future);
            // The screen may have been closed during the wait, so the pointer is tested before its
            // members are touched.
            if (!self)
                co_return;
            self->m_stats = stats;
            self->applyStats();
        } catch (...) {
            // Without counters the console stays usable, without badges and banner.
        }
    }(this, m_env.admin->stats());
}

void AdminConsoleScreen::applyStats()
{
    // Every icon is redrawn, not just those with a count, so that a counter that fell to zero
    // loses its badge.
    for (int i = 0; i < kTabCount; ++i)
        m_tabs->setTabIcon(i, adminBadgedIcon(this, kAdminTabIcons[i], adminBadgeText(m_stats, i)));
    const qint64 open = m_stats ? m_stats->issuesOpen : 0;
    // The banner is replaced instead of updated. Clearing the pointer keeps banner() from
    // returning a widget that is about to be deleted.
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (open > 0) {
        m_banner = new AdminIssuesBanner(open, this);
        connect(m_banner, &AdminIssuesBanner::showRequested, this, &AdminConsoleScreen::showIssues);
        m_body->insertWidget(0, m_banner);
    }
}

// The call returns while the dialog is still open. The counters are fetched again however the
// dialog was closed, which removes the banner once no issue is left open.
void AdminConsoleScreen::showIssues()
{
    QPointer<AdminConsoleScreen> self(this);
    auto* dialog = new AdminIssuesDialog(m_env.admin, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [self] {
        if (self)
            self->loadStats();
    });
    dialog->open();
}

AdminConsoleDialog::AdminConsoleDialog(QWidget* window, AdminConsoleEnv env)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint), m_window(window)
{
    setObjectName(QStringLiteral("adminConsoleDialog"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screen = new AdminConsoleScreen(std::move(env), this);
    layout->addWidget(m_screen);
    connect(m_screen, &AdminConsoleScreen::closeRequested, this, &QDialog::accept);
    // Watching the parent window is what keeps the frame in place: the dialog is a top-level
    // window and does not move or grow with its parent.
    if (m_window)
        m_window->installEventFilter(this);
    relayout();
}

// A dialog's geometry is in screen coordinates, hence the shift by the window's global origin. The
// mask starts at 0, 0 because it is relative to the dialog itself, and it must be rebuilt with
// each new size. Without a window the dialog keeps its own size and gets no mask.
void AdminConsoleDialog::relayout()
{
    if (!m_window)
        return;
    const QRect inner = adminConsoleGeometry(m_window->size());
    const QPoint origin = m_window->mapToGlobal(QPoint(0, 0));
    setGeometry(inner.translated(origin));
    // Clip to the rounded corners of the console's frame.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), 16, 16);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool AdminConsoleDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and then passed to the base class, so the window still handles
    // its own resize and move.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        relayout();
    return QDialog::eventFilter(watched, event);
}

void showAdminConsole(QWidget* context, const AdminConsoleEnv& env, std::function<void()> closed)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new AdminConsoleDialog(window, env);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With a context as receiver the connection ends when that widget is destroyed, so the
    // callback cannot run against a caller that is gone. Without one the dialog itself is the
    // receiver.
    if (closed)
        QObject::connect(dialog, &QDialog::finished, context ? static_cast<QObject*>(context) : dialog,
                         [closed = std::move(closed)] { closed(); });
    dialog->open();
}

#include "moc_admin_console_screen.cpp"
