// Every route of the program is registered by start-up as it composes the
// program: a route the registration misses fails here by name.
#include "app/app_context.h"
#include "app/root_view.h"
#include "widgets/navigation/navigator.h"
#include "widgets/snack_bar.h"
#include "running_app.h"

#include "screens/cinema/cinema_screen.h"
#include "widgets/modal_screen.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMutex>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>

namespace {

QMutex routeLogLock;
QStringList* routeLog = nullptr;
QtMessageHandler previousRouteHandler = nullptr;

void collectRouteWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&routeLogLock);
        if (routeLog && QByteArray(context.category ? context.category : "") == "bilvaro.navigator")
            routeLog->append(message);
    }
    if (previousRouteHandler)
        previousRouteHandler(type, context, message);
}

/// Collects the navigator's warnings while it lives.
class RouteWarnings {
public:
    RouteWarnings()
    {
        {
            QMutexLocker lock(&routeLogLock);
            routeLog = &m_warnings;
        }
        previousRouteHandler = qInstallMessageHandler(collectRouteWarnings);
    }
    ~RouteWarnings()
    {
        qInstallMessageHandler(previousRouteHandler);
        QMutexLocker lock(&routeLogLock);
        routeLog = nullptr;
    }
    QStringList taken()
    {
        QMutexLocker lock(&routeLogLock);
        return std::exchange(m_warnings, {});
    }

private:
    QStringList m_warnings;
};

/// Closes whatever a route opens over the program as soon as it shows:
/// modal screens, modal dialogs, menus and further windows. It polls, so a
/// route that waits in its own event loop is answered from inside it.
class OpenedViewCloser {
public:
    explicit OpenedViewCloser(QWidget* mainWindow) : m_main(mainWindow)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { closeAll(); });
        m_timer.start();
    }
    void closeAll()
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* modal = qobject_cast<ModalScreen*>(w); modal && modal->isVisible())
                modal->finish();
        // The cinema lies over the window, not in a window of its own; the
        // author leaves it with Escape.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* cinema = qobject_cast<CinemaScreen*>(w); cinema && cinema->isVisible() && !cinema->isClosed()) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(cinema, &escape);
            }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != m_main && w->isVisible())
                w->close();
    }

private:
    QWidget* m_main;
    QTimer m_timer;
};

/// The route `R` for the open book and its scene, every other field left as it starts.
template <class R>
R routeFor(BookEditorProvider* book, const QString& sceneId)
{
    R route{};
    if constexpr (requires { route.book; })
        route.book = book;
    if constexpr (requires { route.sceneId = sceneId; })
        route.sceneId = sceneId;
    if constexpr (requires { route.bookId; })
        route.bookId = book->project().id;
    return route;
}

template <std::size_t... I>
std::vector<Route> everyRoute(BookEditorProvider* book, const QString& sceneId, std::index_sequence<I...>)
{
    return {Route{routeFor<std::variant_alternative_t<I, Route>>(book, sceneId)}...};
}

} // namespace

TEST(NavigatorRoutes, TheComposedProgramRegistersEveryRoute)
{
    RunningApp app;
    ASSERT_TRUE(app.running());
    const Navigator& navigator = app.context().navigator;
    for (std::size_t i = 0; i < routeCount; ++i)
        EXPECT_TRUE(navigator.offers(i)) << routeName(i) << " has no registration";
    EXPECT_EQ(navigator.pages(), app.startup->rootView()->routes());
}

TEST(NavigatorRoutes, AnUnregisteredRouteIsLoggedAndToldAndAnswersEmpty)
{
    Navigator navigator;
    QWidget window;
    window.resize(600, 400);
    window.show();
    QStringList warnings;
    {
        QMutexLocker lock(&routeLogLock);
        routeLog = &warnings;
    }
    previousRouteHandler = qInstallMessageHandler(collectRouteWarnings);
    QFuture<bool> design = navigator.open(nullptr, CoverDesignRoute{});
    EXPECT_TRUE(design.isFinished());
    EXPECT_FALSE(design.result());
    QFuture<std::optional<int>> copied = navigator.open(nullptr, CopySubjectsRoute{});
    EXPECT_TRUE(copied.isFinished());
    EXPECT_EQ(copied.result(), std::nullopt);
    QFuture<bool> consent = navigator.open(nullptr, ExportConsentRoute{});
    EXPECT_TRUE(consent.isFinished());
    EXPECT_FALSE(consent.result());
    navigator.open(&window, Route{PdfPreviewRoute{}});
    qInstallMessageHandler(previousRouteHandler);
    {
        QMutexLocker lock(&routeLogLock);
        routeLog = nullptr;
    }
    ASSERT_EQ(warnings.size(), 4);
    EXPECT_TRUE(warnings[0].contains(QLatin1String("CoverDesignRoute"))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[3].contains(QLatin1String("PdfPreviewRoute"))) << warnings[3].toStdString();
    // Over a screen the user is told in German.
    SnackBarView* snack = SnackHost::of(&window)->current();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message(), QStringLiteral("Diese Ansicht ist in dieser Ausgabe des Programms nicht verfügbar."));

    // A copy shares the one table: a later registration reaches it.
    const Navigator copy = navigator;
    EXPECT_FALSE(copy.offers<SettingsRoute>());
    int opened = 0;
    navigator.add<SettingsRoute>([&opened](QWidget*, const SettingsRoute&) { ++opened; });
    copy.open(nullptr, Route{SettingsRoute{}});
    EXPECT_EQ(opened, 1);
    navigator.add<SettingsRoute>({});
    EXPECT_FALSE(copy.offers<SettingsRoute>()) << "an empty handler takes the route away";
}

TEST(NavigatorRoutes, EveryRouteOpensThroughTheComposedProgram)
{
    RunningApp app;
    ASSERT_TRUE(app.running());
    app.window.resize(1400, 900);
    app.window.show();
    const QString bookId = app.createBook(QStringLiteral("Alle Wege"));
    ASSERT_FALSE(bookId.isEmpty());
    BookEditorProvider::Ptr book = app.openBook(bookId);
    ASSERT_TRUE(book);
    QFuture<QString> scene = book->sceneList().insertEmptySceneAt(0);
    ASSERT_TRUE(RunningApp::pumpUntil([&] { return scene.isFinished(); }));
    const QString sceneId = scene.result();

    RouteHost* routes = app.startup->rootView()->routes();
    const int shelfDepth = routes->count();
    const Navigator& navigator = app.context().navigator;
    RouteWarnings warnings;
    const std::vector<Route> all = everyRoute(book.get(), sceneId, std::make_index_sequence<routeCount>());
    ASSERT_EQ(all.size(), routeCount);
    {
        OpenedViewCloser closer(&app.window);
        for (const Route& route : all) {
            const char* name = routeName(route.index());
            navigator.open(routes, route);
            // What a route starts after it returned (a later dialog, a page) is shown and closed here.
            for (int round = 0; round < 20; ++round)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            closer.closeAll();
            while (routes->count() > shelfDepth)
                routes->pop();
            EXPECT_TRUE(warnings.taken().isEmpty()) << name << " did not open";
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFuture<void> saved = book->saving().flushPendingSaves();
    EXPECT_TRUE(RunningApp::pumpUntil([&] { return saved.isFinished(); }));
}
