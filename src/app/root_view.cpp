#include "app/root_view.h"

#include "app/app_context.h"
#include "data/project_repository.h"
#include "providers/project_list_provider.h"
#include "providers/theme_provider.h"
#include "services/settings/layout_prefs.h"
#include "theme/app_theme.h"
#include "utils/timer_source.h"
#include "widgets/app_wordmark.h"
#include "widgets/screenshot_host.h"
#include "widgets/whats_new_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

RouteFrame::RouteFrame(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner = new QLabel(QStringLiteral("Lektoratsmodus – nur Buchtexte bearbeitbar"), this);
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setStyleSheet(QStringLiteral("background: #6A1B9A; color: white; font-weight: 700; padding: 6px;"));
    m_banner->hide();
    layout->addWidget(m_banner);
    if (m_content) {
        m_content->setParent(this);
        layout->addWidget(m_content, 1);
    }
}

void RouteFrame::setProofreadingBanner(bool shown)
{
    m_banner->setHidden(!shown);
}

bool RouteFrame::showsProofreadingBanner() const
{
    return !m_banner->isHidden();
}

RouteHost::RouteHost(QWidget* parent)
    : QStackedWidget(parent)
{
}

void RouteHost::push(QWidget* content)
{
    // A route without content is an empty box.
    auto* frame = new RouteFrame(content ? content : new QWidget, this);
    frame->setProofreadingBanner(m_isProofreading && m_isProofreading());
    addWidget(frame);
    setCurrentWidget(frame);
    if (count() > 1)
        playRouteEnterTransition(frame);
}

void RouteHost::pop()
{
    if (count() <= 1)
        return;
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
}

QList<RouteFrame*> RouteHost::frames() const
{
    QList<RouteFrame*> out;
    for (int i = 0; i < count(); ++i) {
        if (auto* frame = qobject_cast<RouteFrame*>(widget(i)))
            out.append(frame);
    }
    return out;
}

void RouteHost::setProofreadingCheck(std::function<bool()> check)
{
    m_isProofreading = std::move(check);
    refreshWrappers();
}

void RouteHost::refreshWrappers()
{
    const bool shown = m_isProofreading && m_isProofreading();
    for (RouteFrame* frame : frames())
        frame->setProofreadingBanner(shown);
}

BookListHome::BookListHome(ProjectListProvider* projects, LayoutPrefs* prefs, QWidget* parent)
    : QWidget(parent)
    , m_projects(projects)
    , m_prefs(prefs)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* head = new QHBoxLayout;
    head->addWidget(new AppWordmark(28, std::nullopt, std::nullopt, false, this));
    head->addStretch(1);
    if (hasWhatsNew()) {
        auto* news = new QPushButton(QStringLiteral("Neuigkeiten"), this);
        news->setFlat(true);
        connect(news, &QPushButton::clicked, this, [this] { showWhatsNewDialog(this); });
        head->addWidget(news);
    }
    layout->addLayout(head);

    auto* heading = new QLabel(QStringLiteral("Meine Bücher"), this);
    setScreenTitle(this, heading->text());
    heading->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: 800;"));
    layout->addWidget(heading);
    m_status = new QLabel(this);
    layout->addWidget(m_status);
    m_list = new QListWidget(this);
    layout->addWidget(m_list, 1);

    if (m_projects)
        connect(m_projects, &ProjectListProvider::changed, this, &BookListHome::refill);
    refill();
}

QStringList BookListHome::titles() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out.append(m_list->item(i)->text());
    return out;
}

void BookListHome::refill()
{
    m_list->clear();
    if (!m_projects) {
        m_status->setText(QStringLiteral("Die Bücherliste ist nicht verfügbar."));
        return;
    }
    for (const ProjectSummary& summary : m_projects->projects()) {
        const QString title = summary.project.title.trimmed().isEmpty() ? QStringLiteral("Ohne Titel")
                                                                        : summary.project.title;
        m_list->addItem(title);
    }
    if (m_projects->error())
        m_status->setText(QStringLiteral("Die Bücher konnten nicht geladen werden: %1").arg(*m_projects->error()));
    else if (m_projects->loading())
        m_status->setText(QStringLiteral("Bücher werden geladen …"));
    else if (m_list->count() == 0)
        m_status->setText(QStringLiteral("Noch keine Bücher."));
    else
        m_status->clear();
}

void BookListHome::runStartupDialogs()
{
    if (!m_prefs)
        return;
    // The welcome dialog of a first start belongs to the book shelf; until it
    // exists a first start only marks the notes as seen.
    const bool firstStart = !m_prefs->flag(QStringLiteral("seen.welcome"), false);
    if (const auto since = takeWhatsNewOffer(*m_prefs, firstStart))
        showWhatsNewDialog(this, *since);
}

RootView::RootView(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_routes = new RouteHost(this);
    // No cloud session exists yet, so the session is never a proofreading one.
    m_routes->setProofreadingCheck([] { return false; });
    // Every screen and dialog lies inside the host, so the hotkey sees them all.
    if (context.screenshots)
        layout->addWidget(new ScreenshotHost(*context.screenshots, m_routes, TimerSource::system(), this));
    else
        layout->addWidget(m_routes);
    m_home = new BookListHome(context.projectList.get(), context.prefs.get());
    m_routes->push(m_home);

    if (context.theme)
        connect(context.theme.get(), &ThemeProvider::changed, this, &RootView::applyTheme);
    applyTheme();
}

void RootView::applyTheme()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const ThemeProvider* theme = m_context.theme.get();
    const QRgb seed = theme ? theme->palette().seedColor : defaultPalette().seedColor;
    const std::optional<QString> font = theme ? theme->fontFamily() : std::optional<QString>(QStringLiteral("Nunito"));
    const ThemeMode mode = theme ? theme->mode() : ThemeMode::system;
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && platformPrefersDark());
    applyAppTheme(*app, dark ? AppTheme::dark(seed, font) : AppTheme::light(seed, font));
}
