#pragma once

#include "services/pod/print_preflight_service.h"

class LayoutPrefs;
class QToolButton;
class QWidget;

/// The body of the print-check screen ("Druckprüfung"): headline, one card
/// per check and the closing note; its back arrow is handed out through
/// `backButton` for the caller to connect.
QWidget* makePrintPreflightScreen(const PreflightReport& report, QToolButton** backButton, QWidget* parent = nullptr);

/// Shows the report as the modal screen "printPreflight" (at most 640 × 680)
/// in the window of `context`; returns when it is closed.
void showPrintPreflightDialog(QWidget* context, const PreflightReport& report, LayoutPrefs* prefs);
