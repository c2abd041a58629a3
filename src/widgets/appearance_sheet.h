#pragma once

#include <QDialog>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class ThemeProvider;

/// "Darstellung": colour scheme, light or dark mode and the interface font.
/// Every choice goes straight to the theme holder (which re-themes the
/// program and stores it); the sheet follows the holder's changes and has
/// no confirm button.
class AppearanceSheet : public QDialog {
    Q_OBJECT
public:
    AppearanceSheet(ThemeProvider& theme, QWidget* parent = nullptr);

    /// The chip of a palette id, the segment of a mode ("system", "light",
    /// "dark") or of a font ("nunito", "system"); null when there is none.
    QAbstractButton* paletteChip(const QString& id) const;
    QAbstractButton* modeSegment(const QString& mode) const;
    QAbstractButton* fontSegment(const QString& font) const;

    /// Marks the current palette, mode and font as selected.
    void syncFromTheme();

private:
    ThemeProvider& m_theme;
    QButtonGroup* m_palettes = nullptr;
    QButtonGroup* m_modes = nullptr;
    QButtonGroup* m_fonts = nullptr;
};

/// Shows the appearance sheet at the bottom of `parent`'s window; it deletes
/// itself when closed.
void showAppearanceSheet(QWidget* parent, ThemeProvider& theme);
