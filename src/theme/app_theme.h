#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRgb>
#include <QString>
#include <optional>

class QApplication;
class QWidget;

/// The colour roles the interface uses, derived from one seed colour.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLow, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, error, onError;

    /// Tonal roles for `brightness` from the seed's hue and colourfulness:
    /// light themes take dark accents on bright surfaces, dark themes the reverse.
    static ColorScheme fromSeed(QRgb seed, bool dark);
};

/// One complete look of the widgets: colours, font and component shapes.
struct AppThemeData {
    ColorScheme scheme;
    /// None: the platform's default font.
    std::optional<QString> fontFamily;

    QPalette palette() const;
    QFont font(const QFont& platformFont) const;
};

/// The light and the dark look of one palette and font.
class AppTheme {
public:
    static AppThemeData light(QRgb seedColor, const std::optional<QString>& fontFamily);
    static AppThemeData dark(QRgb seedColor, const std::optional<QString>& fontFamily);
};

/// Whether the desktop asked for a dark look before the program set its own
/// palette (read once, at the first call).
bool platformPrefersDark();

/// Applies `theme` to the whole application: its palette, font and the
/// program's style (`AppStyle`), which draws the controls' shapes.
void applyAppTheme(QApplication& app, const AppThemeData& theme);
/// The plain Fusion look again, as before any theme.
void clearAppTheme(QApplication& app);

/// Lets a newly shown page fade in while it slides up by 3.5 % of its height
/// (ease-out cubic); the page underneath does not move.
void playRouteEnterTransition(QWidget* page);
