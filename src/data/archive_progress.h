#pragma once

#include "utils/cancelled.h"
#include "data/repository_exception.h"

#include <QtGlobal>
#include <atomic>

/// How far the writing or reading of a book archive has got, shared between
/// the worker that does it and the UI that shows it: the worker counts the
/// bytes, the UI polls them and may ask it to stop. Plain atomics, so neither
/// side waits for the other.
struct ArchiveProgress {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic_bool cancelRequested{false};

    void add(qint64 bytes) { done.fetch_add(bytes, std::memory_order_relaxed); }
    /// Per mille of the total done (0 while the total is not known yet).
    int permille() const
    {
        const qint64 t = total.load(std::memory_order_relaxed);
        return t <= 0 ? 0 : int(qMin<qint64>(1000, done.load(std::memory_order_relaxed) * 1000 / t));
    }
    /// Throws Cancelled once the UI asked to stop.
    void checkCancelled() const;
};

inline void ArchiveProgress::checkCancelled() const
{
    if (cancelRequested.load(std::memory_order_relaxed))
        throw Cancelled();
}
