#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <optional>

/// One of the named colour palettes the user can choose; the whole interface
/// is derived from its seed colour.
struct AppPalette {
    QString id;    ///< stored in the settings
    QString name;  ///< shown to the user
    QRgb seedColor = 0;

    bool operator==(const AppPalette&) const = default;
};

/// The ten palettes, in the order they are offered.
const QList<AppPalette>& appPalettes();

/// The palette used when nothing (or something unknown) is stored: "solarized".
const AppPalette& defaultPalette();

/// The palette whose id equals `id` exactly (case matters); the default otherwise.
const AppPalette& paletteById(const std::optional<QString>& id);
