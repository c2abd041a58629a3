#pragma once

#include "services/pod/print_preflight_service.h"

class LayoutPrefs;
class QWidget;

/// The body of the print-check screen ("Druckprüfung"): headline, one card
/// per check and the closing note; `onBack` is called by its back arrow.
QWidget* makePrintPreflightScreen(const PreflightReport& report, std::function<void()> onBack,
                                  QWidget* parent = nullptr);

/// Shows the report as the modal screen "printPreflight" (at most 640 × 680)
/// in the window of `context`; returns when it is closed.
void showPrintPreflightDialog(QWidget* context, const PreflightReport& report, LayoutPrefs* prefs);
