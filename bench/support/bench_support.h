#pragma once

/// Peak resident memory of this process, in MiB: since the start, or since
/// the last reset of the high-water mark through /proc/self/clear_refs.
double peakRssMegabytes();

/// Resets the high-water mark that peakRssMegabytes() reads, so the next
/// figure counts only what follows.
void resetPeakRss();

#include <QByteArray>

/// A photo-like PNG: a smooth gradient with light grain, so that neither PNG
/// nor JPEG finds it trivially small (an illustration's texture).
QByteArray grainyPng(int width, int height, quint32 seed = 42);
