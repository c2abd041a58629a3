#pragma once

#include "widgets/ai_availability.h"

#include <QByteArray>
#include <QFuture>
#include <QStringList>
#include <functional>
#include <vector>

class ImageViewerPeers;
class LayoutPrefs;
class PromptBlockGuides;
class SettingsProvider;
struct Project;
struct Scene;

/// What the cover, back-cover and spine design dialogs need of the app; each
/// part may be empty (no preferences, no publisher, no AI reading).
struct CoverDesignEnv {
    LayoutPrefs* prefs = nullptr;
    /// The views the image viewer of the picture history opens; none: left out.
    ImageViewerPeers* viewerPeers = nullptr;
    /// The picture guides of the image-mood rows; none: their help buttons are hidden.
    PromptBlockGuides* blockGuides = nullptr;
    /// Print-guide mode and the imprint's publisher name.
    const SettingsProvider* settings = nullptr;
    /// Reads the lettering of a picture (one line per text).
    std::function<QFuture<QStringList>(const QByteArray& image)> readImageTexts;
    /// Interior pages of the print PDF for the visible scenes; may throw.
    /// Empty: the scenes + 4 stand in.
    std::function<int(const Project& project, const std::vector<Scene>& scenes)> interiorPageCount;
    /// Whether AI may run now; the window's checks when none.
    const AiAccess* access = nullptr;
};
