#pragma once

#include "data/project_repository.h"

#include <QFuture>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class RepositoryExecutor;

/// Order, labels, writes and page geometry of the publisher programme.
namespace programme {

/// By `publisherOrder`, then by the lower-cased title.
std::vector<Project> programmeOrder(std::vector<Project> books);

struct OrderWrite {
    QString id;
    qint64 order = 0;
};
/// Moves the book at `from` to `to` (a position in the list without it) and
/// answers the books whose stored order is not their new position.
std::vector<OrderWrite> reorderWrites(const std::vector<Project>& ordered, int from, int to);

/// "Pappbuch", "Bilderbuch", "Hörspiel" and every used label, trimmed, once, sorted.
QStringList knownFormatLabels(const std::vector<Project>& books);

/// The page width in points: the book's page format, else 595 (A4).
double pageWidthPoints(const Project* book);

/// The preview height within 120 .. 60 % of the window (that limit itself within 120 .. 2000).
double clampPreviewHeight(double height, double windowHeight);

/// Where the programme page sits and how its entries are laid out.
struct PreviewLayout {
    int listed = 0;
    int columns = 1;
    double scale = 1.6;
    /// Entries in the left column.
    int leftCount = 0;
    /// The page box inside the available space, in pixels.
    QRectF box;
    /// The page at its true size, in points.
    QSizeF page;
    /// Pixels per point.
    double pageScale = 1;
};
inline constexpr double kPageMarginPt = 42.51968503937008;
inline constexpr double kColumnGapPt = 28;
PreviewLayout previewLayout(int listed, double aspect, double pageWidth, QSizeF available);

/// One field of a book's stored row, changed on the repository's worker
/// from the row as it is stored now (not from a copy the caller holds), so
/// quick edits of different fields of one book keep each other.
QFuture<void> writeField(RepositoryExecutor& executor, ProjectRepository& repository, const QString& id,
                         std::function<void(Project&)> change);
/// The order writes one after another, each waiting for the one before.
QFuture<void> writeOrders(RepositoryExecutor& executor, ProjectRepository& repository,
                          std::vector<OrderWrite> writes);

} // namespace programme
