/*
 * Keeps the current look in three members and converts mode and font between their stored texts
 * and what the view uses. Until init() has run, the member defaults apply. Listeners that read
 * back during changed() already see the new value.
 */
#include "providers/theme_provider.h"

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    // Leaves the switch so that the return below also covers a value outside the enum.
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromName(const std::optional<QString>& name)
{
    // An empty optional equals no text, so a missing setting reaches system without a test of its
    // own.
    if (name == QStringLiteral("light"))
        return ThemeMode::light;
    if (name == QStringLiteral("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

ThemeProvider::ThemeProvider(ThemeSettings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

std::optional<QString> ThemeProvider::fontFamily() const
{
    if (m_uiFont == QStringLiteral("system"))
        return std::nullopt;
    return QStringLiteral("Nunito");
}

void ThemeProvider::init()
{
    m_palette = paletteById(m_settings.getPaletteId());
    m_mode = themeModeFromName(m_settings.getThemeMode());
    m_uiFont = m_settings.getUiFont();
    emit changed();
}

void ThemeProvider::setMode(ThemeMode mode)
{
    m_mode = mode;
    emit changed();
    m_settings.setThemeMode(themeModeName(mode));
}

void ThemeProvider::setPalette(const AppPalette& palette)
{
    m_palette = palette;
    emit changed();
    m_settings.setPaletteId(palette.id);
}

void ThemeProvider::setUiFont(const QString& font)
{
    m_uiFont = font;
    emit changed();
    m_settings.setUiFont(font);
}

#include "moc_theme_provider.cpp"
