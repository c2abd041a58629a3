/*
 * Builds the object graph that the settings screen tests run on, from an in-memory database and
 * secure store up to the service, provider and optional cloud holder. The deps builders hand out
 * raw pointers into this object, so it has to outlive the screens built from them. Members are
 * declared in order of dependence and are therefore destroyed users first.
 */
#pragma once

#include "data/app_database.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "providers/settings_provider.h"
#include "screens/settings/settings_screen.h"
#include "services/screenshot/screenshot_controller.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/manual_timers.h"
#include "support/scripted_cloud.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <memory>

/// The holders of the settings screen over an in-memory store; `restart()`
/// reads the same store again as a new run of the program would.
class SettingsScreenFixture {
public:
    SettingsScreenFixture() { restart(); }

    // The provider holds a reference to the service, so it goes before the service is replaced.
    // Deps taken earlier still point at the old pair; build them again after a restart.
    void restart()
    {
        provider.reset();
        service = std::make_unique<SettingsService>(*db, store);
        provider = std::make_unique<SettingsProvider>(*service);
        provider->init();
    }

    /// A cloud holder; with a backend it reports the backend client started.
    void makeCloud(bool backend)
    {
        CloudProvider::Setup setup;
        setup.auth = &auth;
        setup.backendReady = backend;
        setup.timers = &timers;
        cloud = std::make_unique<CloudProvider>(setup);
    }

    void signIn(UserRole role)
    {
        // An existing cloud holder is kept, so a test can choose its backend state before signing
        // in.
        if (!cloud)
            makeCloud(true);
        UserProfile profile;
        profile.role = role;
        cloud->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("a@b.de")}, profile);
    }

    SettingsOptionsDeps optionsDeps()
    {
        SettingsOptionsDeps deps;
        deps.settings = provider.get();
        deps.prefs = &prefs;
        deps.visibility = &visibility;
        // Null until `makeCloud()` or `signIn()` has run, so call those first.
        deps.cloud = cloud.get();
        deps.screenshots = &screenshots;
        return deps;
    }

    SettingsScreenDeps screenDeps()
    {
        SettingsScreenDeps deps;
        deps.options = optionsDeps();
        SettingsService* s = service.get();
        // The future is already finished when returned, yet the store is only read when the screen
        // asks.
        deps.readApiKey = [s] { return QtFuture::makeReadyFuture(s->getApiKey()); };
        return deps;
    }

    // Tells a missing key (`nullopt`) from one stored with an empty value.
    std::optional<QString> stored(const QString& key) const
    {
        const auto it = store.values().constFind(key);
        return it == store.values().constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    ManualTimerSource timers;
    std::shared_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    std::unique_ptr<SettingsService> service;
    std::unique_ptr<SettingsProvider> provider;
    LayoutPrefs prefs{timers};
    LayoutVisibilityProvider visibility{prefs};
    ScreenshotController screenshots{prefs};
    HeldAuthService auth;
    std::unique_ptr<CloudProvider> cloud;
};
