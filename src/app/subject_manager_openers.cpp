/*
 * Connects the subject manager, the image lightbox and the book tray to the app's story tools,
 * cloud and settings, and registers the route that slides the subject manager in at the right of a
 * window. Opening the route gathers the view hooks and a host in one environment; that host builds
 * the tray view and its own environment only when asked for it. The tools travel as raw pointers
 * taken from the app context, so the context has to outlive the views that use them.
 */
#include "app/subject_manager_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_tray_controller.h"
#include "providers/settings_provider.h"
#include "screens/book_jobs/book_job_support.h"
#include "screens/book_tray/book_assets_view.h"
#include "app/image_set_openers.h"
#include "screens/image_edit/image_edit_screen.h"
#include "screens/sketch/sketch_screen.h"
#include "utils/async.h"
#include "widgets/image_ai_actions.h"
#include "screens/subject_detection/subject_detection_dialog.h"
#include "services/openai/story_tools_service.h"
#include "widgets/describe_image_dialog.h"
#include "screens/subject_manager/subject_manager_screen.h"

#include <QEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <memory>

namespace {

/// Keeps the slide-in at the right edge and full height of its window.
class SubjectSlideInFollower : public QObject {
public:
    // The panel is the QObject parent, so this object, its event filter and its share of the book
    // go away with the panel.
    SubjectSlideInFollower(QWidget* window, QWidget* panel, std::shared_ptr<BookEditorProvider> book)
        : QObject(panel), m_window(window), m_panel(panel), m_book(std::move(book))
    {
        window->installEventFilter(this);
    }
    // The width comes from managerSlideInWidth, the height from the window. If that gives 400 for
    // a window 1200 wide, the panel rests at x = 800; with atRest false it sits at x = 1200, just
    // past the right edge, where the slide-in begins.
    void place(bool atRest = true)
    {
        const int w = managerSlideInWidth(m_window->width());
        m_panel->setGeometry(atRest ? m_window->width() - w : m_window->width(), 0, w, m_window->height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize)
            place();
        // The event is only observed; returning false lets the window handle its resize as usual.
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QWidget* m_panel;
    // The panel lives on the window, so it keeps the book state it shows alive.
    std::shared_ptr<BookEditorProvider> m_book;
};

} // namespace

SubjectViewHooks subjectViewHooksOf(AppContext& app)
{
    SubjectViewHooks hooks;
    SettingsProvider* settings = app.settingsProvider.get();
    // Without a settings provider the coloring pages stay off.
    hooks.coloringPages = settings && settings->useColoringPage();
    hooks.lightbox.cloud = app.cloud.get();
    hooks.lightbox.removeCloudImages = cloudImageRemoval(app);
    // The editor only gets the file, the texts and the caller's save function, so where the edited
    // bytes end up is decided by whoever opens it.
    hooks.lightbox.openEditor = [](QWidget* parent, const QString& file, const QString& saveLabel,
                                   const QString& savedMessage, std::function<QFuture<void>(const QByteArray&)> save) {
        ImageEditOptions options;
        options.file = file;
        options.saveLabel = saveLabel;
        options.savedMessage = savedMessage;
        options.onSave = std::move(save);
        showImageEditScreen(parent, std::move(options));
    };
    // The hooks in this block stay unset without the tools, while those above are filled either
    // way. The lambdas capture the tools pointer found now, so hooks must not be called after the
    // tools are gone.
    if (StoryToolsService* tools = app.storyTools.get()) {
        hooks.describer = tools;
        hooks.analyzeStyle = [tools](const QByteArray& image) { return tools->analyzeStyle(image); };
        hooks.checkAnatomy = [tools](const QByteArray& image, const QString& characters) {
            return tools->checkAnatomy(image, characters);
        };
        hooks.lightbox.describeImage = [tools](QWidget* parent, const QByteArray& bytes) {
            showDescribeImageDialog(parent, *tools, bytes);
        };
    }
    return hooks;
}

namespace {

/// The tray's sketch pad and AI actions; the tray view lives inside the open
/// book's page, so the book outlives it.
class AppBookTrayHost final : public BookTrayHost {
public:
    AppBookTrayHost(StoryToolsService* tools, BookEditorProvider& book) : m_tools(tools), m_book(book) {}
    QFuture<std::optional<QByteArray>> drawSketch(QWidget* parent) override
    {
        // The sketch screen answers through a callback, which answerLater turns into the returned
        // future. The lambda captures parent by reference, so it has to run before this method
        // returns.
        return answerLater<std::optional<QByteArray>>(
            [&](auto done) { showSketchScreen(parent, {}, {}, std::move(done)); });
    }
    bool offersImageAi() const override { return m_tools; }
    void describeImage(QWidget* parent, const QString& file) override
    {
        if (m_tools)
            imageai::describeImageFile(parent, m_book, *m_tools, file);
    }
    void analyzeStyle(QWidget* parent, const QString& file) override
    {
        // The local copy lets the lambda capture the tools alone, so the analysis does not depend
        // on this host still existing.
        if (StoryToolsService* tools = m_tools)
            imageai::analyzeImageStyleFile(
                parent, m_book, [tools](const QByteArray& image) { return tools->analyzeStyle(image); }, file);
    }

private:
    StoryToolsService* m_tools;
    BookEditorProvider& m_book;
};

} // namespace

BookAssetsEnv bookAssetsEnvOf(AppContext& app, BookEditorProvider& book)
{
    BookAssetsEnv env;
    env.prefs = app.prefs.get();
    env.viewerPeers = app.imageViewerPeers.get();
    // The host keeps a reference to the book, so the environment must not be used after the book
    // is gone.
    env.host = std::make_shared<AppBookTrayHost>(app.storyTools.get(), book);
    return env;
}

namespace {

/// The copy from another book through its route, the book's tray view and
/// the subject detection over the app's story tools.
class AppSubjectManagerHost final : public SubjectManagerHost {
public:
    explicit AppSubjectManagerHost(AppContext& app) : m_app(app) {}
    bool offersCopySubjects() const override { return m_app.navigator.offers<CopySubjectsRoute>(); }
    QFuture<std::optional<int>> copySubjects(QWidget* where, BookEditorProvider& book) override
    {
        return m_app.navigator.open(where, CopySubjectsRoute{&book});
    }
    QWidget* trayView(QWidget* parent, BookEditorProvider& book) override
    {
        // The assets are requested before the view is built on the same book.
        book.tray().ensureAssetsLoaded();
        return new BookAssetsView(book, bookAssetsEnvOf(m_app, book), parent);
    }
    bool offersSubjectDetection() const override { return true; }
    void detectSubjects(QWidget* parent, BookEditorProvider& book) override
    {
        SubjectDetectionEnv detection;
        // Without the tools extract stays empty, yet the dialog still opens, which is why
        // offersSubjectDetection is true in either case.
        if (StoryToolsService* tools = m_app.storyTools.get())
            detection.extract = [tools](BookLanguage language, const QString& story) {
                return tools->extractSubjects(language, story);
            };
        showSubjectDetectionDialog(parent, book, detection);
    }

private:
    AppContext& m_app;
};

} // namespace

SubjectManagerEnv subjectManagerEnvOf(AppContext& context)
{
    SubjectManagerEnv env;
    env.prefs = context.prefs.get();
    env.settings = context.settingsProvider.get();
    env.viewHooks = subjectViewHooksOf(context);
    // The host keeps the context and looks the story tools up at each call, unlike the view hooks
    // above, which hold the pointer found when they were built.
    env.host = std::make_shared<AppSubjectManagerHost>(context);
    return env;
}

void installSubjectManagerOpener(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<SubjectManagerRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book, std::optional<int> tab) {
        // The panel is laid over the whole top-level window, not just the widget that asked for
        // it; without such a widget there is nowhere to put it.
        QWidget* window = where ? where->window() : nullptr;
        if (!window)
            return;
        SubjectManagerEnv env = subjectManagerEnvOf(*app);
        auto* panel = new SubjectManagerScreen(book, tab, std::move(env), window);
        // Closing thereby deletes the panel, and with it the follower and the book reference it
        // holds.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        // shared_from_this requires the book to be owned by a shared_ptr already; otherwise it
        // throws.
        auto* follower = new SubjectSlideInFollower(window, panel, book.shared_from_this());
        // The panel belongs to the editor that opened it and goes with it.
        QObject::connect(where, &QObject::destroyed, panel, &QWidget::close);
        // Parked outside the right edge before show(), so the panel does not flash up at its
        // resting place. This also sets the width and the start position that the animation reads
        // below.
        follower->place(false);
        panel->show();
        panel->raise();
        panel->setFocus();
        // Slides in from the right edge.
        auto* slide = new QPropertyAnimation(panel, "pos", panel);
        slide->setDuration(220);
        slide->setStartValue(panel->pos());
        // The same spot as place() at rest: a panel 400 wide in a window 1200 wide moves from x =
        // 1200 to x = 800.
        slide->setEndValue(QPoint(window->width() - panel->width(), 0));
        slide->setEasingCurve(QEasingCurve::OutCubic);
        // The animation deletes itself when it stops; as a child of the panel it also goes if the
        // panel is closed midway.
        slide->start(QAbstractAnimation::DeleteWhenStopped);
        QObject::connect(panel, &SubjectManagerScreen::closeRequested, panel, &QWidget::close);
    });
}
