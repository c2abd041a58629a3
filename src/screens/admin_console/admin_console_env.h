#pragma once

#include <QString>
#include <memory>

class AdminService;
class CloudProvider;
class FxRateService;
class LayoutPrefs;
class PodProvider;
class QWidget;
class TimerSource;

/// The screens the console's app bar opens; the app implements it once.
class AdminConsoleHost {
public:
    virtual ~AdminConsoleHost() = default;

    enum class Screen { monitoring, sentMails, appearance };
    /// A screen that is not offered keeps its button hidden.
    virtual bool offers(Screen screen) const = 0;
    virtual void open(Screen screen, QWidget* context) = 0;
};

/// Builds the console's tab pages in place of its own; tests hand one to
/// count rebuilds.
class AdminConsolePages {
public:
    virtual ~AdminConsolePages() = default;

    /// The page of tab `index` (0..4); null keeps the console's own.
    virtual QWidget* createPage(int index, QWidget* parent) = 0;
};

/// What the admin console and its tabs work with. Every pointer may be null in
/// tests that do not need it; the service calls are authorised by the backend,
/// the console only hides what a non-admin may not do.
struct AdminConsoleEnv {
    AdminService* admin = nullptr;
    LayoutPrefs* prefs = nullptr;
    CloudProvider* cloud = nullptr;
    FxRateService* fxRates = nullptr;
    PodProvider* pod = nullptr;
    /// Time-outs and polls; the process-wide Qt timers when null.
    TimerSource* timers = nullptr;
    /// App-bar actions; none hides their buttons.
    std::shared_ptr<AdminConsoleHost> host;
    /// None: the console's own pages.
    AdminConsolePages* pages = nullptr;
};
