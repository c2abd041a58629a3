#pragma once

#include <QIcon>
#include <QString>
#include <QStyle>
#include <optional>

/// The style's standard icons, each made once and kept while the program
/// runs. A QIcon reads and decodes its picture files when it is first drawn
/// and keeps them, so pages that are built anew on every open draw the kept
/// icon instead of decoding the same files again. UI thread only.
QIcon sharedStandardIcon(QStyle::StandardPixmap which);

/// The same for an icon of the desktop theme; `fallback` (a standard icon)
/// stands in when the theme has none.
QIcon sharedThemeIcon(const QString& name, std::optional<QStyle::StandardPixmap> fallback = std::nullopt);
