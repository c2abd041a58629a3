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

#include "services/pdf/pdf_export_service.h"

/// A square picture book of `scenes` pages with 2048² JPEG pictures written
/// into `folder`, every other page with text under the picture: the book the
/// preview and film benchmarks print.
PdfBuildArgs squarePictureBook(const QString& folder, int scenes);
