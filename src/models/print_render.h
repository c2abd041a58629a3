#pragma once

#include "models/enum_names.h"
#include "utils/date_time.h"

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// Records of "Druckqualität berechnen": re-rendering the illustrations whose
// resolution is too low for print.

/// What an item renders.
#define BILVARO_PRINT_RENDER_KIND_VALUES(X) X(scene) X(cover) X(back)
BILVARO_ENUM(PrintRenderKind, scene, BILVARO_PRINT_RENDER_KIND_VALUES)
#undef BILVARO_PRINT_RENDER_KIND_VALUES

#define BILVARO_PRINT_RENDER_STATUS_VALUES(X) X(pending) X(running) X(done) X(failed) X(cancelled) X(skipped)
BILVARO_ENUM(PrintRenderStatus, pending, BILVARO_PRINT_RENDER_STATUS_VALUES)
#undef BILVARO_PRINT_RENDER_STATUS_VALUES

/// Word of the status in the log ("OK", "FEHLER", …).
QString logWord(PrintRenderStatus status);

/// Resolution from which an image counts as fit for print.
inline constexpr int kPrintDpi = 300;

/// One image of a run; updated while the run is in progress.
struct PrintRenderItem {
    /// "cover", "back" or the scene's id.
    QString id;
    QString label;
    PrintRenderKind kind = PrintRenderKind::scene;
    /// Resolution at the book's page size when planned; absent when not available.
    std::optional<int> dpi;
    PrintRenderStatus status = PrintRenderStatus::pending;
    /// Failure message of a failed item.
    std::optional<QString> error;
    std::optional<DateTime> startedAt;
    std::optional<DateTime> finishedAt;

    /// "Seite <position>" and ": <title>" when the trimmed title is not empty.
    static QString sceneLabel(int position, const QString& title);
    static QString coverLabel() { return QStringLiteral("Cover"); }
    static QString backLabel() { return QStringLiteral("Rückseite"); }

    /// Whole seconds from start to finish; absent unless both are set.
    std::optional<qint64> seconds() const;
    bool operator==(const PrintRenderItem&) const = default;
};

/// An image the plan considers, in plan order (cover, scenes in book order, back cover).
struct PrintRenderCandidate {
    PrintRenderItem item;
    /// The image file exists.
    bool hasImage = false;
};

/// The images to re-render.
struct PrintRenderPlan {
    QList<PrintRenderItem> items;
    /// Images that already have the print resolution.
    int alreadyOk = 0;
    /// Scenes without an image file.
    int missing = 0;

    /// Includes every existing image below the print resolution or without a known one.
    static PrintRenderPlan fromCandidates(const QList<PrintRenderCandidate>& candidates);
};

/// The outcome of a run, with its copyable text log.
struct PrintRenderReport {
    QList<PrintRenderItem> items;
    std::chrono::milliseconds duration{0};
    bool cancelled = false;

    int done() const;
    int failed() const;
    /// Items still pending or cancelled.
    int notRun() const;
    QString log() const;
};
