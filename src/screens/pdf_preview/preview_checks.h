#pragma once

#include "screens/pdf_preview/preview_types.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct Scene;

namespace previewchecks {

/// Images below this resolution at the trim width are counted.
inline constexpr double kPrintDpi = 150;

/// The book title as a file name: < > : / \ | ? * and " become "_",
/// trimmed, "Kinderbuch" when nothing is left (without extension).
QString fileBaseFromTitle(const QString& title);
/// The name offered when saving: the caller's name (".pdf" added unless
/// there) or the title's; in cover mode "{base} – {part}.pdf".
QString previewFileName(PreviewMode mode, const std::optional<QString>& fileName, const QString& bookTitle,
                        const std::optional<QString>& coverFileBase, CoverSel selection);
/// The German name of a cover part ("Gesamtcover").
QString coverPartName(CoverSel selection);
/// `path` with ".pdf" unless it ends so (any letter case).
QString withPdfSuffix(const QString& path);

/// True when an image `pixelWidth` wide has less than 150 dpi on a page
/// `trimWidthMm` wide.
bool isLowResolution(int pixelWidth, double trimWidthMm);

/// The number of scenes whose image is below print resolution; scenes
/// without a readable image are skipped. `onProgress(i, n)` before each.
int countLowResolution(const QList<Scene>& scenes,
                       const std::function<std::optional<QString>(const std::optional<QString>&)>& fileForName,
                       double trimWidthMm, const std::function<void(int done, int total)>& onProgress = {});

} // namespace previewchecks
