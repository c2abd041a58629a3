#pragma once

#include "screens/pdf_preview/print_preflight.h"

class LayoutPrefs;

/// The print check the PDF preview offers: the preflight service's run and
/// its report screen.
class AppPrintPreflight : public PrintPreflight {
public:
    explicit AppPrintPreflight(LayoutPrefs* prefs) : m_prefs(prefs) {}
    QFuture<std::shared_ptr<const PreflightReport>> run(const PreflightRequest& request) override;
    void showPrintPreflightDialog(QWidget* context, const std::shared_ptr<const PreflightReport>& report) override;

private:
    LayoutPrefs* m_prefs;
};
