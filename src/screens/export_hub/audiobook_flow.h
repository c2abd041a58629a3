#pragma once

#include "screens/export_hub/export_hub.h"

#include <QFuture>
#include <QString>
#include <QStringList>

class BookEditorProvider;
class QWidget;

/// The narration files of the book's visible scenes, in scene order, each
/// only when its file exists on disk.
QStringList audiobookRecordings(const BookEditorProvider& book);
/// Bytes as megabytes with one decimal and a point ("3.5").
QString audiobookMegabytes(qint64 bytes);

namespace exporthub {

/// The audiobook flow: recordings, target folder, progress and the result.
QFuture<void> exportAudiobook(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps);

} // namespace exporthub
