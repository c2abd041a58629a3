#pragma once

#include "theme/app_theme.h"

#include <QProxyStyle>
#include <optional>

/// The program's shapes of the standard controls, drawn by a style over
/// Fusion rather than by an application style sheet: a sheet, whatever its
/// rules, routes every widget of every page through the toolkit's style
/// sheet machinery, which makes each page about a third slower to show.
///
/// The colours are those of the theme applied last (`applyAppTheme`); with
/// no theme applied the style draws as plain Fusion.
///
/// - Push buttons are filled with the primary colour; `flat` ones are text
///   buttons, the dynamic property "outlined" gives an outlined button, and
///   checkable ones are chips: outlined unchecked, filled when checked. A
///   chip in a joined row of segments carries the dynamic property "segment"
///   ("first", "middle", "last" or "single") and rounds its outer corners
///   only.
/// - The keyboard focus is a frame in the box's own border, so it never
///   moves a label; checked checkable tool buttons are tinted and framed.
/// - Text fields are rounded and padded, cards (the dynamic property "card"
///   on a QFrame) rounded with a thin border, list views flat with rounded,
///   padded items; menus, dialogs and tool tips take the theme's surfaces.
///
/// A widget's own style sheet still applies on top, as the toolkit's sheets
/// do over any style.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// Draws in `fixed` when given, else in the colours of the theme applied
    /// last: a part of a window that keeps another look (a dark sheet over a
    /// light window) gives its widgets a style of its own.
    explicit AppStyle(std::optional<ColorScheme> fixed = std::nullopt);

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    const std::optional<ColorScheme>& colours() const;

    std::optional<ColorScheme> m_fixed;
};

/// The colours of the theme applied last; none before the first theme, or
/// after `clearAppTheme`.
const std::optional<ColorScheme>& activeAppScheme();
/// Sets what `activeAppScheme` returns; `applyAppTheme` and `clearAppTheme` do.
void setActiveAppScheme(const std::optional<ColorScheme>& scheme);
