/*
 * Supplies a fixed list of colour palettes and looks one up by its id, falling back to a default.
 * The list is built once on first use and lives until the program ends, so the references handed
 * out by all three functions stay valid.
 */
#include "providers/app_palettes.h"

const QList<AppPalette>& appPalettes()
{
    // Seed colours are written as 0xAARRGGBB; the leading FF makes each opaque.
    static const QList<AppPalette> palettes{
        {QStringLiteral("mandarine"), QStringLiteral("Mandarine"), 0xFFE8743B},
        {QStringLiteral("indigo"), QStringLiteral("Indigo"), 0xFF3F51B5},
        {QStringLiteral("nord"), QStringLiteral("Nord"), 0xFF5E81AC},
        {QStringLiteral("dracula"), QStringLiteral("Dracula"), 0xFFBD93F9},
        {QStringLiteral("solarized"), QStringLiteral("Solarized"), 0xFF268BD2},
        {QStringLiteral("gruvbox"), QStringLiteral("Gruvbox"), 0xFFD65D0E},
        {QStringLiteral("forest"), QStringLiteral("Forest"), 0xFF2E7D32},
        {QStringLiteral("ocean"), QStringLiteral("Ocean"), 0xFF0097A7},
        {QStringLiteral("rose"), QStringLiteral("Rosé Pine"), 0xFFEB6F92},
        {QStringLiteral("tokyonight"), QStringLiteral("Tokyo Night"), 0xFF7AA2F7},
    };
    return palettes;
}

const AppPalette& defaultPalette()
{
    // Position 4, counted from 0, is "solarized"; inserting or moving a row above it changes the
    // default.
    return appPalettes()[4];
}

const AppPalette& paletteById(const std::optional<QString>& id)
{
    if (id) {
        for (const AppPalette& p : appPalettes()) {
            if (p.id == *id)
                return p;
        }
    }
    return defaultPalette();
}
