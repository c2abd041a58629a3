/*
 * Builds the window's main content: a stack of routes with the shelf at the bottom behind the
 * presentation gate. RootView creates providers the context still lacks, runs the installers and
 * only then makes the shelf, whose host notes at construction which routes the navigator offers.
 * RouteHost wraps each page in a RouteFrame and keeps the proofreading banners of all frames in
 * the same state. Its pop leaves the bottom route in place, so pages come and go above the shelf.
 * Theme changes are applied to the whole application.
 */
#include "app/root_view.h"
#include "app/account_openers.h"
#include "app/annotation_list_opener.h"

#include "app/book_jobs_openers.h"

#include "app/new_book_wizard_launch.h"
#include "app/picture_guide_hooks.h"

#include "app/app_context.h"
#include "app/export_openers.h"
#include "app/pdf_preview_openers.h"
#include "app/image_viewer_hooks.h"
#include "app/image_set_openers.h"
#include "app/search_replace_openers.h"
#include "app/story_assistant_openers.h"
#include "app/publishing_openers.h"
#include "app/settings_openers.h"
#include "app/pod_order_openers.h"
#include "app/cover_design_openers.h"
#include "app/subject_manager_openers.h"
#include "app/cinema_openers.h"
#include "app/extra_pages_hooks.h"
#include "app/subject_check_openers.h"
#include "app/text_tools_openers.h"
#include "screens/proofread/lektorat_banner.h"
#include "app/designer_openers.h"
#include "app/pod_orders_openers.h"
#include "app/presentation_gate_env.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/open_book_registry.h"
#include "providers/cloud_provider.h"
#include "providers/feedback_badge_provider.h"
#include "providers/layout_visibility_provider.h"
#include "providers/pod_provider.h"
#include "providers/settings_provider.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/home/home_screen.h"
#include "screens/presentation_gate/presentation_gate.h"
#include "screens/presentation_gate/presentation_gate_screen.h"
#include "widgets/wheel_guard.h"
#include "services/openai/image_generation_service.h"
#include "services/openai/story_analysis_service.h"
#include "services/openai/story_tools_service.h"
#include "data/project_repository.h"
#include "providers/project_list_provider.h"
#include "providers/theme_provider.h"
#include "services/settings/layout_prefs.h"
#include "theme/app_theme.h"
#include "utils/timer_source.h"
#include "widgets/app_wordmark.h"
#include "widgets/screenshot_host.h"
#include "widgets/style_sample_generator.h"
#include "widgets/whats_new_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Makes the content a child of the frame, below the banner; the stretch of 1 gives it the height
// the banner leaves. Null content yields a frame with the banner alone.
RouteFrame::RouteFrame(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner = new LektoratBar(this);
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
    // Asks for the flag set above. isVisible would also be false while another route covers this
    // frame.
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
    // A new frame starts with its banner hidden, so it needs the session's state before it is
    // shown.
    frame->setProofreadingBanner(m_proofreading);
    addWidget(frame);
    setCurrentWidget(frame);
    // The first route appears without a transition, as there is nothing below it to come from.
    if (count() > 1)
        playRouteEnterTransition(frame);
}

void RouteHost::pop()
{
    // The bottom route stays, and an empty stack is left alone.
    if (count() <= 1)
        return;
    QWidget* top = widget(count() - 1);
    // removeWidget takes the page out of the stack without deleting it. The deletion is deferred
    // because the page may be the caller, as when a book editor's close request leads here.
    removeWidget(top);
    top->deleteLater();
    // With three routes the removed one had index 2; count() is now 2, so index 1 becomes current.
    setCurrentIndex(count() - 1);
}

void RouteHost::replaceTop(QWidget* content)
{
    // The bottom route is covered, not replaced: with one route the new content goes on top and
    // the count becomes 2.
    if (count() <= 1) {
        push(content);
        return;
    }
    // Read before the new frame is added, since that one then takes the last place: with two
    // routes the old top is index 1 and the new frame gets index 2.
    QWidget* top = widget(count() - 1);
    auto* frame = new RouteFrame(content ? content : new QWidget, this);
    frame->setProofreadingBanner(m_proofreading);
    addWidget(frame);
    // Made current before the old route is removed, so the route below does not show in between.
    setCurrentWidget(frame);
    // The old route may be the one asking (a signal of its own page): it goes
    // once that call has returned.
    removeWidget(top);
    top->deleteLater();
    playRouteEnterTransition(frame);
}

// Closes the route only if the page lies inside the current one; a request from a page further
// down changes nothing.
void RouteHost::closePage(QWidget* page)
{
    if (currentWidget() && currentWidget()->isAncestorOf(page))
        pop();
}

void RouteHost::replacePage(QWidget* page, QWidget* next)
{
    // If the page is no longer in the current route, the next one opens above whatever is shown,
    // and no other route is lost.
    if (currentWidget() && currentWidget()->isAncestorOf(page))
        replaceTop(next);
    else
        push(next);
}

QList<RouteFrame*> RouteHost::frames() const
{
    QList<RouteFrame*> out;
    // Goes from the bottom route to the top; the cast passes over a widget that was put into the
    // stack without a frame.
    for (int i = 0; i < count(); ++i) {
        if (auto* frame = qobject_cast<RouteFrame*>(widget(i)))
            out.append(frame);
    }
    return out;
}

void RouteHost::setProofreading(bool session)
{
    // Kept for routes pushed later; the loop brings the present ones up to date.
    m_proofreading = session;
    for (RouteFrame* frame : frames())
        frame->setProofreadingBanner(session);
}

namespace {

/// The shelf's further screens as the app offers them when the shelf is made.
class AppHomeHost : public HomeHost {
public:
    // The offers are noted once, here. An opener installed afterwards does not change what the
    // shelf is told about settings and account.
    explicit AppHomeHost(AppContext& context)
        : m_app(context)
        , m_settings(context.navigator.offers<SettingsRoute>())
        , m_account(context.navigator.offers<AccountStatusRoute>())
        , m_reorder(podReorderOpener(context))
        , m_feedback(context.feedback != nullptr)
    {
    }

    bool offers(Screen screen) const override
    {
        // There is no default case, so a compiler can warn when a new Screen value has no answer
        // here.
        switch (screen) {
        case Screen::settings:
            return m_settings;
        case Screen::reorder:
            return bool(m_reorder);
        case Screen::account:
            return m_account;
        case Screen::feedback:
            return m_feedback;
        case Screen::roleSwitch:
            return true;
        }
        return false;
    }
    void showSettings(QWidget* context) override
    {
        if (m_settings)
            m_app.navigator.open(context, SettingsRoute{});
    }
    void showAccountStatus(QWidget* context) override
    {
        if (m_account)
            m_app.navigator.open(context, AccountStatusRoute{});
    }
    // Read when chosen: the board's opener is installed after the shelf may be made.
    void showFeedback(QWidget* context) override
    {
        if (m_app.navigator.offers<FeedbackRoute>())
            m_app.navigator.open(context, FeedbackRoute{});
    }
    // The env is built anew for each switch, from the services the context holds then.
    void switchRole(QWidget* context) override { openRoleChooser(context, presentationGateEnvOf(m_app)); }
    void reorderPrintedBook(QWidget* context, BookEditorProvider& book, qint64 quantity,
                            const QString& reprintOf) override
    {
        if (m_reorder)
            m_reorder(context, book, quantity, reprintOf);
    }

private:
    AppContext& m_app;
    const bool m_settings;
    const bool m_account;
    const std::function<void(QWidget*, BookEditorProvider&, qint64, const QString&)> m_reorder;
    const bool m_feedback;
};

} // namespace

// Copies the context's pointers as they are now. The block guides, the layout visibility and the
// cloud provider therefore have to be in the context before this is called.
HomeDeps homeDepsOf(AppContext& context)
{
    HomeDeps deps;
    deps.projects = context.projectList.get();
    deps.prefs = context.prefs.get();
    deps.settings = context.settingsProvider.get();
    deps.cloud = context.cloud.get();
    deps.pod = context.podProvider();
    deps.feedbackBadge = context.feedbackBadge.get();
    deps.aiUsage = context.aiUsage.get();
    deps.storyTools = context.storyTools.get();
    deps.storyAnalysis = context.storyAnalysis.get();
    deps.theme = context.theme.get();
    deps.repository = context.projectRepository();
    deps.executor = context.executor.get();
    deps.images = context.imageGeneration.get();
    deps.openBooks = context.openBooks.get();
    deps.cloudConfigured = context.cloudConfig.isComplete();
    deps.bookEditor.visibility = context.layoutVisibility.get();
    deps.bookEditor.navigator = context.navigator;
    deps.bookEditor.viewerPeers = context.imageViewerPeers.get();
    deps.bookEditor.blockGuides = context.blockGuides.get();
    deps.bookEditor.bookDesign = context.bookDesign.get();
    deps.bookEditor.tts = context.tts();
    deps.bookEditor.languageTool = context.languageTool.get();
    deps.bookEditor.authors = context.authorList.get();
    deps.bookEditor.isbnPool = context.isbnPool.get();
    deps.host = std::make_shared<AppHomeHost>(context);
    return deps;
}

RootView::RootView(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    // The wheel guard is installed on the application object, so it is left out when there is no
    // QApplication.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        installWheelGuard(*app);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_routes = new RouteHost(this);
    // Every screen and dialog lies inside the host, so the hotkey sees them all.
    if (context.screenshots)
        layout->addWidget(new ScreenshotHost(*context.screenshots, m_routes, TimerSource::system(), this));
    else
        layout->addWidget(m_routes);
    // A provider already in the context is kept. From here on one exists, which the unchecked use
    // for the proofreading state relies on.
    if (!context.cloud)
        context.cloud = std::make_unique<CloudProvider>();
    // Called once the cloud provider exists and before the installers ask for it; the result is
    // not needed here.
    context.podProvider();
    // Every route shows the proofreading banner while the session is one.
    QPointer<CloudProvider> cloud = context.cloud.get();
    m_routes->setProofreading(cloud->isLektoratSession());
    // The style picker is opened from several screens; they all share these.
    StyleServices styleServices;
    styleServices.prefs = context.prefs.get();
    styleServices.cloud = context.cloud.get();
    styleServices.images = context.imageGeneration.get();
    setAppStyleServices(std::move(styleServices));
    // Has to run before homeDepsOf, which copies the pointer to the guides made here. Passing this
    // view as owner makes the guides stop using the prefs once the view is gone.
    installPictureGuides(context, this);
    installImageViewerHooks(context);
    installBookJobOpeners(context);
    // Takes the shared PDF preview deps before installPdfPreviewOpeners has filled them; that
    // works because the later call assigns into the same object.
    installPodOrderOpener(context);
    installExportOpeners(context);
    installImageSetOpeners(context);
    installAnnotationListOpener(context);
    installSearchReplaceOpener(context);
    installStoryAssistantOpener(context);
    installCoverDesignOpeners(context);
    installSubjectManagerOpener(context);
    installSpecialPagesHooks(context);
    installSubjectCheckOpeners(context);
    installTextToolsOpeners(context);
    installDesignerOpeners(context);
    installCinemaOpeners(context);
    installAccountOpeners(context);
    // With the route host as receiver the connection ends when the host is destroyed. A provider
    // that is gone counts as no session.
    connect(cloud.data(), &CloudProvider::changed, m_routes,
            [routes = m_routes, cloud] { routes->setProofreading(cloud && cloud->isLektoratSession()); });
    // Must precede installPdfPreviewOpeners and homeDepsOf, which both copy this pointer. Without
    // prefs it stays null.
    if (!context.layoutVisibility && context.prefs)
        context.layoutVisibility = std::make_unique<LayoutVisibilityProvider>(*context.prefs);
    installPdfPreviewOpeners(context);
    installPodOrderOpeners(context);
    installSettingsOpeners(context);
    installPublishingOpeners(context);
    RouteHost* routes = m_routes;
    // Pages set by someone else are kept; the destructor makes the same distinction.
    if (!context.navigator.pages())
        context.navigator.setPages(m_routes);
    // Made without a parent and handed to the presentation gate below.
    m_home = new HomeScreen(homeDepsOf(context));
    // The close request pops whichever route is on top, so an editor has to send it while it is
    // the top route itself.
    connect(m_home, &HomeScreen::pageOpened, routes, [routes](BookEditorScreen* book) {
        QObject::connect(book, &BookEditorScreen::closeRequested, routes, [routes] { routes->pop(); });
        routes->push(book);
    });
    // The callbacks below may run after the shelf or the stack is gone, so they hold guarded
    // pointers and check them.
    QPointer<HomeScreen> home = m_home;
    QPointer<RouteHost> routeStack = m_routes;
    AppContext* appContext = &context;
    connect(m_home, &HomeScreen::wizardRequested, m_home,
            [appContext, home, routeStack](const std::optional<QString>& bookId) {
        // An id means an existing book is edited. With shelf, editor and one more page the stack
        // is popped from 3 to 1 before the book opens again; after a new book is made the stack is
        // left as it is.
        const bool editing = bookId.has_value();
        showNewBookWizard(home ? home->window() : nullptr, *appContext, bookId,
                          [home, routeStack, editing](const QString& readyId) {
                              // An edited book reopens fresh: the pages above the shelf show its old state.
                              if (editing && routeStack)
                                  while (routeStack->count() > 1)
                                      routeStack->pop();
                              if (home)
                                  home->openBookById(readyId);
                          });
    });
    // The next book of a presentation takes the place of the pages of the one before.
    installCinemaNextBook(context, m_home, [home, routeStack](const QString& bookId) {
        if (!home || !routeStack)
            return;
        // Ends because pop takes the route out of the stack at once and defers only its deletion.
        while (routeStack->count() > 1)
            routeStack->pop();
        // Only the id is set; the rest of the summary keeps its defaults.
        ProjectSummary next;
        next.project.id = bookId;
        home->openCinema(next);
    });
    // The shelf sits behind the presentation gate, which settles a signed-in session's role first.
    m_routes->push(new PresentationGate(m_home, presentationGateEnvOf(context)));

    if (context.theme)
        connect(context.theme.get(), &ThemeProvider::changed, this, &RootView::applyTheme);
    // Applied once directly, because the signal tells only of later changes.
    applyTheme();
}

RootView::~RootView()
{
    // Cleared only if the pages are this view's own host, which is about to be destroyed and would
    // leave the navigator with a dangling pointer.
    if (m_context.navigator.pages() == m_routes)
        m_context.navigator.setPages(nullptr);
    clearImageViewerHooks(m_context);
}

void RootView::applyTheme()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const ThemeProvider* theme = m_context.theme.get();
    // Without a theme provider the default palette's seed, the Nunito font and the system mode
    // apply.
    const QRgb seed = theme ? theme->palette().seedColor : defaultPalette().seedColor;
    const std::optional<QString> font = theme ? theme->fontFamily() : std::optional<QString>(QStringLiteral("Nunito"));
    const ThemeMode mode = theme ? theme->mode() : ThemeMode::system;
    // The platform is asked only in system mode: on a dark platform, system gives dark while a
    // chosen light mode stays light.
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && platformPrefersDark());
    applyAppTheme(*app, dark ? AppTheme::dark(seed, font) : AppTheme::light(seed, font));
}

#include "moc_root_view.cpp"
