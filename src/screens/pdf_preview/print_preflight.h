#pragma once

#include "records/tables.h"
#include "services/pdf/pdf_export_options.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <memory>

class QWidget;

/// The result of a print check; defined by the print check itself.
struct PreflightReport;

/// What a print check looks at.
struct PreflightRequest {
    bool isColouringBook = false;
    /// Called after each scene with (done, total).
    std::function<void(int done, int total)> onProgress;
    int pageCount = 0;
    Project project{};
    PdfFileForName fileForName;
    QList<Scene> scenes;
    double trimHeightMm = 0;
    double trimWidthMm = 0;
    double bleedMm = 0;
    bool forPrint = true;
    /// The scene pages of the interior whose text does not fit.
    QList<PdfTextCut> textCuts;
};

/// The print check of a book ("Druckprüfung"): runs the checks and shows
/// their report. The preview offers the check only while one is provided.
class PrintPreflight {
public:
    virtual ~PrintPreflight() = default;
    /// Checks every scene image and the cover for print.
    virtual QFuture<std::shared_ptr<const PreflightReport>> run(const PreflightRequest& request) = 0;
    /// Shows the report as the modal screen "printPreflight"; returns when it is closed.
    virtual void showPrintPreflightDialog(QWidget* context, const std::shared_ptr<const PreflightReport>& report) = 0;
};
