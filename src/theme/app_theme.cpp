/*
 * Turns one seed colour into a full set of colour roles, a palette and a font, and installs them
 * on the application. Each role is a tone: the seed's hue at a fixed perceived lightness, found by
 * bisection. `applyAppTheme` publishes the scheme before it installs the style that draws from it.
 * The platform's palette and font are kept in function statics filled on first use, so they have
 * to be read before a theme overwrites them. The page transition at the end is independent of the
 * theme.
 */
#include "theme/app_theme.h"
#include "theme/app_style.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// CIE lightness L* (0 … 100) of `c`, the perceived lightness a tone names.
double perceivedLightness(const QColor& c)
{
    // Undoes the sRGB transfer curve, since the luminance weights below hold for linear light
    // only. A channel of 0.5 becomes about 0.214, so a mid grey has a lightness near 53, not 50.
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double y = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    // The cube root and the straight line for very dark colours meet at a lightness of 8, so the
    // result has no jump that could mislead the search in `tone`.
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

// Tones are perceived lightness steps 0 (black) … 100 (white) at the seed's
// hue, as in the toolkit's tonal palettes: tone 40 of a cyan is as dark to
// the eye as tone 40 of a blue, so text on every primary stays readable.
QColor tone(float hue, float saturation, int level)
{
    const double wanted = std::clamp(level, 0, 100);
    float low = 0.0f, high = 1.0f;
    // Bisection works because, at a fixed hue and saturation, perceived lightness rises with HSL
    // lightness. 24 halvings narrow the range to about 6e-8, finer than a colour channel can
    // store. Level 0 drives `high` down to black, level 100 drives `low` up to white.
    for (int i = 0; i < 24; ++i) {
        const float mid = (low + high) / 2;
        if (perceivedLightness(QColor::fromHslF(hue, saturation, mid)) < wanted)
            low = mid;
        else
            high = mid;
    }
    return QColor::fromHslF(hue, saturation, (low + high) / 2);
}

// The application palette as it was at the first call; later calls return that same copy. The
// first call must therefore come before any `setPalette`, or a theme's colours would pass for the
// platform's.
QPalette initialPalette()
{
    static const QPalette palette = QGuiApplication::palette();
    return palette;
}

} // namespace

ColorScheme ColorScheme::fromSeed(QRgb seed, bool dark)
{
    const QColor seedColor = QColor::fromRgb(seed);
    // A grey seed has no hue and reports a negative one. Zero (red) stands in, and as the
    // saturation is raised to at least 0.35 below, a grey seed yields reddish accents.
    float hue = seedColor.hslHueF();
    if (hue < 0)
        hue = 0;
    // The clamp keeps accents recognisably coloured for dull seeds and short of garish for vivid
    // ones. A saturation of 1.0 becomes 0.9, and the secondary roles then get 0.315.
    const float chroma = std::clamp(seedColor.hslSaturationF(), 0.35f, 0.9f);
    const float secondaryChroma = chroma * 0.35f;
    constexpr float neutral = 0.05f;
    constexpr float neutralVariant = 0.1f;

    ColorScheme s;
    s.dark = dark;
    s.shadow = Qt::black;
    // Primary and the text on it lie 60 tones apart in both looks: 40 and 100 here, 80 and 20 in
    // the dark branch. Move such pairs together, or the text loses contrast. `inversePrimary`
    // takes the primary tone of the opposite look, because it sits on the inverse surface.
    if (!dark) {
        s.primary = tone(hue, chroma, 40);
        s.onPrimary = tone(hue, chroma, 100);
        s.primaryContainer = tone(hue, chroma, 90);
        s.onPrimaryContainer = tone(hue, chroma, 10);
        s.secondary = tone(hue, secondaryChroma, 40);
        s.onSecondary = tone(hue, secondaryChroma, 100);
        s.surface = tone(hue, neutral, 98);
        s.onSurface = tone(hue, neutral, 10);
        s.onSurfaceVariant = tone(hue, neutralVariant, 30);
        s.surfaceContainerLow = tone(hue, neutral, 96);
        s.surfaceContainerHighest = tone(hue, neutral, 90);
        s.outline = tone(hue, neutralVariant, 50);
        s.outlineVariant = tone(hue, neutralVariant, 80);
        s.inverseSurface = tone(hue, neutral, 20);
        s.onInverseSurface = tone(hue, neutral, 95);
        s.inversePrimary = tone(hue, chroma, 80);
        // The error colours are fixed and don't follow the seed, so an error looks the same under
        // any theme of this brightness.
        s.error = QColor(0xB3, 0x26, 0x1E);
        s.onError = Qt::white;
    } else {
        s.primary = tone(hue, chroma, 80);
        s.onPrimary = tone(hue, chroma, 20);
        s.primaryContainer = tone(hue, chroma, 30);
        s.onPrimaryContainer = tone(hue, chroma, 90);
        s.secondary = tone(hue, secondaryChroma, 80);
        s.onSecondary = tone(hue, secondaryChroma, 20);
        s.surface = tone(hue, neutral, 6);
        s.onSurface = tone(hue, neutral, 90);
        s.onSurfaceVariant = tone(hue, neutralVariant, 80);
        s.surfaceContainerLow = tone(hue, neutral, 10);
        s.surfaceContainerHighest = tone(hue, neutral, 22);
        s.outline = tone(hue, neutralVariant, 60);
        s.outlineVariant = tone(hue, neutralVariant, 30);
        s.inverseSurface = tone(hue, neutral, 90);
        s.onInverseSurface = tone(hue, neutral, 20);
        s.inversePrimary = tone(hue, chroma, 40);
        s.error = QColor(0xF2, 0xB8, 0xB5);
        s.onError = QColor(0x60, 0x14, 0x10);
    }
    return s;
}

QPalette AppThemeData::palette() const
{
    const ColorScheme& s = scheme;
    QPalette p;
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surfaceContainerHighest);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerLow);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surfaceContainerLow);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Shadow, s.shadow);
    // Setting a role without a group writes it for all groups, so the disabled variants have to
    // come after the calls above, which would otherwise overwrite them.
    QColor disabled = s.onSurface;
    disabled.setAlphaF(0.38f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

QFont AppThemeData::font(const QFont& platformFont) const
{
    QFont f = platformFont;
    // The platform's family stays second in the list, so text still has a usable font when the
    // wanted family isn't installed or lacks a character.
    if (fontFamily)
        f.setFamilies({*fontFamily, platformFont.family()});
    // The body text of the type scale, in logical pixels like every size.
    f.setPixelSize(uifont::kBodyPx);
    return f;
}

namespace {
AppThemeData themeFor(QRgb seed, bool dark, const std::optional<QString>& fontFamily)
{
    return AppThemeData{ColorScheme::fromSeed(seed, dark), fontFamily};
}
} // namespace

AppThemeData AppTheme::light(QRgb seedColor, const std::optional<QString>& fontFamily)
{
    return themeFor(seedColor, false, fontFamily);
}

AppThemeData AppTheme::dark(QRgb seedColor, const std::optional<QString>& fontFamily)
{
    return themeFor(seedColor, true, fontFamily);
}

bool platformPrefersDark()
{
    const QPalette p = initialPalette();
    // Window darker than its text means a dark look; equal lightness counts as light.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

void applyAppTheme(QApplication& app, const AppThemeData& theme)
{
    // Captured once, before the first `setFont` below. Later themes start from the platform's font
    // again instead of from the previous theme's.
    static const QFont platformFont = QApplication::font();
    // The result is dropped on purpose: the call stores the platform's palette before `setPalette`
    // replaces it, so `platformPrefersDark` still answers correctly afterwards.
    initialPalette();
    // Registration has to precede the `setFont` below. Its result isn't checked, as
    // `AppThemeData::font` names the platform's family as fallback.
    if (theme.fontFamily && *theme.fontFamily == uifont::uiFamily())
        uifont::registerUiFonts();
    // A style sheet, whatever its rules, would send every widget through the
    // toolkit's sheet machinery; the shapes are drawn by the style instead.
    if (!app.styleSheet().isEmpty())
        app.setStyleSheet(QString());
    // Must come before `setStyle`, whose polishing already reads the active scheme.
    setActiveAppScheme(theme.scheme);
    // A new style, even for the same shapes, polishes every widget again:
    // buttons, dialogs and lists take their colours when polished.
    app.setPalette(theme.palette());
    // The application takes ownership of the style and deletes the one it replaces.
    app.setStyle(new AppStyle);
    const QFont font = theme.font(platformFont);
    app.setFont(font);
    app.setFont(uifont::sized(font, 12), "QTipLabel");
    // The widgets learn of the new palette and font by posted events: taken
    // now, so what is built next derives its colours from the new palette.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
}

void clearAppTheme(QApplication& app)
{
    setActiveAppScheme(std::nullopt);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void playRouteEnterTransition(QWidget* page)
{
    if (!page)
        return;
    // The page owns its effect, and starts fully transparent so that it doesn't flash before the
    // first animation step.
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0.0);
    page->setGraphicsEffect(effect);

    auto* group = new QParallelAnimationGroup(page);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);

    // The page's current position is taken as its final one, so it must be laid out before the
    // call. A page 600 pixels high starts 21 pixels lower.
    const QPoint end = page->pos();
    auto* slide = new QPropertyAnimation(page, "pos", group);
    slide->setDuration(300);
    slide->setStartValue(end + QPoint(0, qRound(page->height() * 0.035)));
    slide->setEndValue(end);
    slide->setEasingCurve(QEasingCurve::OutCubic);

    // Removing the effect also deletes it, and spares the page from being painted through an
    // offscreen buffer for the rest of its life. With `page` as context, nothing runs once the
    // page is gone.
    QObject::connect(group, &QAbstractAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}
