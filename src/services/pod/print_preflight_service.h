#pragma once

#include "records/tables.h"
#include "services/pdf/pdf_export_options.h"

#include <QFuture>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

/// How serious a finding of the print check is; declared from worst to best.
enum class PreflightSeverity { error, warning, ok };

/// One finding about one page or the cover.
struct PreflightItem {
    PreflightSeverity severity = PreflightSeverity::ok;
    QString text;
    bool operator==(const PreflightItem&) const = default;
};

/// One check of the report with its German title and summary.
struct PreflightCheck {
    QString title;
    PreflightSeverity severity = PreflightSeverity::ok;
    QString summary;
    QList<PreflightItem> items;
};

/// The checks of one print check, in their fixed order.
struct PreflightReport {
    QList<PreflightCheck> checks;

    /// Number of checks (not items) that are errors.
    int errorCount() const;
    /// Number of checks that are warnings.
    int warningCount() const;
    /// The worst severity of all checks.
    PreflightSeverity overall() const;
};

/// Pixel size from the encoded header only; nullopt when it cannot be read.
std::optional<QSize> preflightImageSize(const QString& path);
/// Whether the image looks coloured or grey rather than clean line art;
/// false whenever the image cannot be analysed.
bool preflightLooksNotLineArt(const QString& path);

/// Checks a book's images, pages and cover before it goes to print. The
/// files are read on a worker one after the other; the progress callback
/// and the result arrive on the thread that called `run`, which needs a
/// running event loop.
class PrintPreflightService {
public:
    QFuture<PreflightReport> run(bool isColouringBook, std::function<void(int done, int total)> onProgress,
                                 int pageCount, const Project& project, PdfFileForName fileForName,
                                 QList<Scene> scenes, double trimHeightMm, double trimWidthMm, double bleedMm = 0,
                                 bool forPrint = true);
};
