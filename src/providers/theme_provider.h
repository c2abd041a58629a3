#pragma once

#include "providers/app_palettes.h"

#include <QObject>
#include <QString>
#include <optional>

enum class ThemeMode { light, dark, system };

/// "light", "dark" or "system".
QString themeModeName(ThemeMode mode);
/// "light" and "dark" exactly; anything else (also "Dark") is system.
ThemeMode themeModeFromName(const std::optional<QString>& name);

/// The three settings the theme holder reads and writes. The settings store
/// answers them; tests use a map.
class ThemeSettings {
public:
    virtual ~ThemeSettings() = default;
    virtual std::optional<QString> getPaletteId() = 0;
    virtual std::optional<QString> getThemeMode() = 0;
    /// "nunito" when nothing is stored.
    virtual QString getUiFont() = 0;
    virtual void setPaletteId(const QString& id) = 0;
    virtual void setThemeMode(const QString& mode) = 0;
    virtual void setUiFont(const QString& font) = 0;
};

/// The user's look: palette, light/dark/system mode and UI font. Loads them
/// once from the settings and writes every change back after telling its
/// listeners, so the view changes before the write has finished.
class ThemeProvider : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultUiFont = QStringLiteral("nunito");

    explicit ThemeProvider(ThemeSettings& settings, QObject* parent = nullptr);

    const AppPalette& palette() const { return m_palette; }
    ThemeMode mode() const { return m_mode; }
    const QString& uiFont() const { return m_uiFont; }

    /// None (the platform font) for "system", else "Nunito".
    std::optional<QString> fontFamily() const;

    /// Reads the three settings, then notifies once.
    void init();

    /// Each sets its field, notifies, then writes the setting. A failing
    /// write is passed on; the new value stays in effect for this run.
    void setMode(ThemeMode mode);
    void setPalette(const AppPalette& palette);
    void setUiFont(const QString& font);

signals:
    void changed();

private:
    ThemeSettings& m_settings;
    AppPalette m_palette = defaultPalette();
    ThemeMode m_mode = ThemeMode::system;
    QString m_uiFont = defaultUiFont;
};
