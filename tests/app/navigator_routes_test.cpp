// Every route of the program is registered by start-up as it composes the
// program: a route the registration misses fails here by name.
#include "app/app_context.h"
#include "app/root_view.h"
#include "widgets/navigation/navigator.h"
#include "widgets/snack_bar.h"
#include "running_app.h"

#include <QMutex>
#include <gtest/gtest.h>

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
    EXPECT_FALSE(navigator.open(nullptr, CoverDesignRoute{}));
    EXPECT_EQ(navigator.open(nullptr, CopySubjectsRoute{}), std::nullopt);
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
