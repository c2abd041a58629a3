#pragma once

#include <QString>
#include <functional>

class AdminService;
class CloudProvider;
class FxRateService;
class LayoutPrefs;
class PodProvider;
class QWidget;
class TimerSource;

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
    /// App-bar actions; a button stays hidden while its opener is empty.
    std::function<void(QWidget* context)> openMonitoring;
    std::function<void(QWidget* context)> openSentMails;
    std::function<void(QWidget* context)> openAppearance;
    /// Replaces the page of a tab (0..4) when set; tests use it to count rebuilds.
    std::function<QWidget*(int index, QWidget* parent)> createPage;
};
