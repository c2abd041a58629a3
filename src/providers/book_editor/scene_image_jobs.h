#pragma once

// Pure helpers of the scene image jobs (generation, batches, edits): their
// fixed prompt texts, the hole mask of a find-me edit and the scheduler that
// runs a batch on a few workers. No state of the open book.

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>

namespace sceneimagejobs {

/// Requests of one batch that run at the same time.
constexpr int kBatchWorkers = 3;

QString coloringPagePrompt();
/// The note is trimmed; a blank note adds nothing.
QString hideCharacterPrompt(const QString& characterName, const QString& note);
/// The description is trimmed; a blank one adds no description sentence.
QString matchReferencePrompt(const QString& characterName, const QString& description);

/// Shortest and longest radius of the mask's circle, as shares of the shorter edge.
constexpr double kMinHoleRadius = 0.03;
constexpr double kMaxHoleRadius = 0.5;

/// A PNG of width × height pixels, opaque black except one fully transparent
/// circle around (x·width, y·height) with the radius
/// clamp(radius, 0.03, 0.5) × the shorter edge. The transparent area is what
/// the image service may change. Empty for a size that is not positive.
QByteArray holeMaskPng(int width, int height, double x, double y, double radius);

/// One batch item: true when it produced a picture. A failed future is an
/// unexpected fault outside the item's own error handling.
using ScheduleJob = std::function<QFuture<bool>(int index)>;

/// Runs `job` for the indices 0 … count − 1 on at most kBatchWorkers workers
/// that share one cursor, so items start in index order. With `firstAlone`,
/// item 0 runs by itself first and the workers start after it. A worker takes
/// no further item once `stopRequested` answers true. `afterEach` runs after
/// every item. Continuations run on `context`'s thread. The result is the
/// number of items that answered true; an unexpected fault stops further items
/// and, once the running ones have ended, fails the result with it.
QFuture<int> runSchedule(QObject* context, int count, bool firstAlone, std::function<bool()> stopRequested,
                         ScheduleJob job, std::function<void()> afterEach);

} // namespace sceneimagejobs
