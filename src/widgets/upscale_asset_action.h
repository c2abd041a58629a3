#pragma once

#include "models/book_setup.h"
#include "providers/book_editor/book_editor_provider.h"
#include "widgets/ai_availability.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class LayoutPrefs;

/// After the confirmation "Auf 300 dpi hochrechnen?" (skipped once "Nicht
/// mehr fragen" was chosen, key "upscaleImage"), enlarges the slot's current
/// picture to 300 dpi at the book's page size as a new version and says how
/// it went; nothing is shown when the slot has no picture or `context` is gone.
QFuture<void> confirmAndUpscaleAsset(QWidget* context, BookEditorProvider& book, const QString& slot,
                                     LayoutPrefs* prefs);

/// Redraws the slot's current picture to the aspect `widthPart` : `heightPart`
/// by an AI edit that keeps its resolution; a failure shows a message without
/// retry while `context` lives.
QFuture<void> reformatAssetAspect(QWidget* context, BookEditorProvider& book, const QString& slot, int widthPart,
                                  int heightPart, const AiAccess* access = nullptr);

/// The pieces the cover-image flows share.
namespace coveraction {

/// The book's page size in millimetres (custom sizes included).
PageSizeMm pageSizeOf(const Project& project);

/// Sends one cover ("cover") or back-cover edit; a failure shows its message
/// while `context` lives, with "Wiederholen" sending the same edit again when
/// `withRetry`. The future ends when the edit is over, failed or not.
QFuture<void> runEdit(QPointer<QWidget> context, std::weak_ptr<BookEditorProvider> book, const QString& slot,
                      const QString& prompt, const AssetEditOptions& options, bool withRetry);

} // namespace coveraction
