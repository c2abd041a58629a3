#pragma once

#include "records/tables.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

/// What the scene list is made of.
struct SceneListPdfInput {
    /// The book title and author as stored (may be empty).
    QString title;
    QString author;
    /// All scenes in book order, hidden ones included.
    QList<Scene> scenes;
    std::optional<QString> coverImage;
    std::optional<QString> backCoverImage;
    /// Compact rows instead of detailed ones ("Kompakte Ansicht").
    bool compact = false;
    /// The image idea as a briefing line; detailed rows only.
    bool withIdea = false;
    /// German hyphenation of the scene texts of detailed rows.
    bool hyphenate = false;
    /// The scene's current image file.
    std::function<std::optional<QString>(const Scene&)> sceneImageOf;
};

/// The scene list working document ("Szenenliste"): cover and back cover,
/// a summary and one row per scene in book order. A new service object per
/// build; fonts, logo and images are loaded afresh every time.
class SceneListPdfService {
public:
    /// The PDF bytes; a font that cannot be loaded fails the future. Images
    /// are read on the calling thread, the layout runs on a worker.
    QFuture<QByteArray> buildPdf(SceneListPdfInput input);
};

/// The number of words of a scene text (plain, trimmed, split at white space).
int sceneWordCount(const QString& sceneText);
/// The status line of a scene: page type (unless normal), layout, words,
/// "✓ erledigt", "ausgeblendet (nicht im Buchblock)", joined by "  ·  ".
QString sceneStatusLine(const Scene& scene);
