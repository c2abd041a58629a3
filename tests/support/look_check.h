#pragma once

// A check of a shown widget tree as a person sees it: text that does not fit
// its room, fields too short for a line, text too faint for its background,
// widgets outside the window, cut by their parent or lying over a sibling that is no overlay,
// toggles whose checked state looks like the unchecked one and icon buttons
// without a tooltip. What lies wholly under a veil (property "veil": a busy
// cover, a modal scrim) is dimmed on purpose and not read for contrast or
// its checked look. Screen tests build their
// view inside a `uicheck::ThemeScope` and call `expectUiClean` where they take
// their screenshot.

#include "providers/app_palettes.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "theme/font_sizes.h"
#include "widgets/image_cache.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace uicheck {

/// Relative luminance of `c` (WCAG 2).
inline double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

/// Contrast ratio of two opaque colours, 1 … 21.
inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// `over` laid over the opaque `under`.
inline QColor blended(const QColor& over, const QColor& under)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

/// The most frequent colour of `image` (4 bits a channel), as the background
/// a text or control is drawn on.
inline QColor dominantColour(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<quint32, int> counts;
    QHash<quint32, QRgb> sample;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            const quint32 key = ((qRed(p) >> 4) << 8) | ((qGreen(p) >> 4) << 4) | (qBlue(p) >> 4);
            ++counts[key];
            sample.insert(key, p);
        }
    }
    quint32 best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor(sample.value(best));
}

/// The application's look for the lifetime of the scope, as the program
/// shows it: the theme of a palette (light or dark) with the UI font. The
/// plain look comes back at the end, so later tests see what they expect.
class ThemeScope {
public:
    explicit ThemeScope(bool dark = false, QRgb seed = defaultPalette().seedColor)
        : m_palette(QApplication::palette()), m_font(QApplication::font()), m_scheme(activeAppScheme())
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        const std::optional<QString> family = uifont::uiFamily();
        applyAppTheme(*app, dark ? AppTheme::dark(seed, family) : AppTheme::light(seed, family));
    }
    ~ThemeScope()
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        clearAppTheme(*app);
        if (m_scheme) {
            setActiveAppScheme(m_scheme);
            app->setStyle(new AppStyle);
        }
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

private:
    QPalette m_palette;
    QFont m_font;
    std::optional<ColorScheme> m_scheme;
};

namespace detail {

inline QString describe(const QWidget* w)
{
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" „%1“").arg(text.left(60));
    return name;
}

/// Whether `w` lies in a scrolling viewport (it may leave the window there)
/// or is marked as an overlay on purpose.
inline bool scrolledOrOverlay(const QWidget* w, const QWidget* top)
{
    for (const QWidget* p = w; p && p != top; p = p->parentWidget()) {
        if (p->property("overlay").toBool())
            return true;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return true;
    }
    return false;
}

inline bool shownIn(const QWidget* w, const QWidget* top)
{
    return w->isVisibleTo(top) && w->width() > 0 && w->height() > 0 && !w->visibleRegion().isEmpty();
}

inline QRect rectIn(const QWidget* w, const QWidget* top)
{
    return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

inline void checkClipped(QWidget* w, QStringList& out)
{
    constexpr int slack = 1;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return;
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + slack)
                out << QStringLiteral("%1: the wrapped text needs %2 px height, has %3")
                           .arg(describe(w))
                           .arg(needed)
                           .arg(label->height());
            return;
        }
        const QSize needed = label->minimumSizeHint();
        if (needed.width() > label->width() + slack || needed.height() > label->height() + slack)
            out << QStringLiteral("%1: the text needs %2×%3 px, has %4×%5")
                       .arg(describe(w))
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(label->width())
                       .arg(label->height());
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return;
        if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        QSize needed = button->sizeHint();
        // A button laid out by a layout of wrapping texts needs the height
        // those texts take at its width, not their one-line height.
        if (button->hasHeightForWidth())
            needed.setHeight(button->heightForWidth(button->width()));
        if (needed.width() > button->width() + slack || needed.height() > button->height() + slack)
            out << QStringLiteral("%1: the label needs %2×%3 px, has %4×%5")
                       .arg(describe(w))
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(button->width())
                       .arg(button->height());
    }
}

inline void checkFieldHeight(QWidget* w, QStringList& out)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) || qobject_cast<QComboBox*>(edit->parentWidget()))
            return;
        const int needed = edit->minimumSizeHint().height();
        if (edit->height() + 1 < needed)
            out << QStringLiteral("%1: a text field of %2 px height, one line needs %3")
                       .arg(describe(w))
                       .arg(edit->height())
                       .arg(needed);
        return;
    }
    QWidget* viewport = nullptr;
    double margin = 0;
    if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        viewport = edit->viewport();
        margin = edit->document()->documentMargin();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        viewport = plain->viewport();
        margin = plain->document()->documentMargin();
    }
    if (!viewport)
        return;
    const int needed = int(std::ceil(w->fontMetrics().lineSpacing() + 2 * margin));
    if (viewport->height() < needed)
        out << QStringLiteral("%1: a multi-line field shows %2 px of text, one line needs %3")
                   .arg(describe(w))
                   .arg(viewport->height())
                   .arg(needed);
}

/// The colour the text of a widget is painted in: its palette's colour when
/// that appears among `pixels`; otherwise (a style sheet colours the state
/// differently) the pixel that stands out most from the background.
inline QColor textColour(const QImage& pixels, const QColor& background, const QColor& paletteColour, int frame = 0)
{
    const QImage rgb = pixels.convertToFormat(QImage::Format_RGB32);
    QColor farthest = background;
    double best = 1;
    bool paletteSeen = false;
    // The frame of a button (a focus ring in the text colour, round corners
    // included) is no text: the palette's colour counts only inside it.
    if (rgb.width() <= 4 * frame || rgb.height() <= 4 * frame)
        frame = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c(line[x]);
            const bool inside = x >= frame && y >= frame && x < rgb.width() - frame && y < rgb.height() - frame;
            if (inside &&
                std::abs(c.red() - paletteColour.red()) + std::abs(c.green() - paletteColour.green()) +
                        std::abs(c.blue() - paletteColour.blue()) <=
                    24)
                paletteSeen = true;
            const double ratio = contrast(c, background);
            if (ratio > best) {
                best = ratio;
                farthest = c;
            }
        }
    }
    return paletteSeen ? paletteColour : farthest;
}

/// Whether `w` is dimmed on purpose (a done or inactive item under an
/// opacity effect), which, like a disabled control, needs no text contrast.
inline bool faded(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(p->graphicsEffect());
            effect && effect->isEnabled() && effect->opacity() < 1)
            return true;
    return false;
}

/// Whether `w` lies wholly under a shown veil painted over it (property
/// "veil": a busy cover, a modal scrim, a generating overlay). What a veil
/// covers is dimmed on purpose and not read; what lies on the veil is.
inline bool underVeil(const QWidget* w, const QWidget* top)
{
    const QRect own = rectIn(w, top);
    for (const QWidget* veil : top->findChildren<QWidget*>()) {
        if (!veil->property("veil").toBool() || veil->window() != top || veil == w || veil->isAncestorOf(w) ||
            w->isAncestorOf(veil) || !shownIn(veil, top) || !rectIn(veil, top).contains(own))
            continue;
        // The veil is painted later than `w` where their lines of parents meet.
        const QWidget* veilSide = veil;
        while (veilSide->parentWidget() && !veilSide->parentWidget()->isAncestorOf(w))
            veilSide = veilSide->parentWidget();
        const QWidget* meet = veilSide->parentWidget();
        if (!meet)
            continue;
        const QWidget* ownSide = w;
        while (ownSide->parentWidget() != meet)
            ownSide = ownSide->parentWidget();
        const QObjectList& order = meet->children();
        if (order.indexOf(const_cast<QWidget*>(veilSide)) > order.indexOf(const_cast<QWidget*>(ownSide)))
            return true;
    }
    return false;
}

/// The success and error messages have fixed colours with white text, as
/// their design gives them; they are left as they are.
inline bool fixedSnackColours(const QWidget* w)
{
    return w->objectName() == QLatin1String("snackMessage");
}

inline void checkContrast(QWidget* w, QWidget* top, const QImage& shot, QStringList& out)
{
    if (faded(w) || fixedSnackColours(w) || underVeil(w, top))
        return;
    QString text;
    QPalette::ColorRole role = w->foregroundRole();
    if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        text = button->text();
        if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            text.clear();
    }
    // Emoji and symbols carry their own colours; only letters and digits are read.
    static const QRegularExpression readable(QStringLiteral("[\\p{L}\\p{N}]"));
    if (!text.contains(readable) || !w->isEnabled())
        return;
    // Only text in full sight: a half-scrolled one is read after scrolling.
    const QRect seen = w->visibleRegion().boundingRect();
    if (seen.height() < w->height() - 2)
        return;
    const QRect area = QRect(w->mapTo(top, seen.topLeft()), seen.size()).intersected(shot.rect());
    if (area.width() < 2 || area.height() < 2)
        return;
    const QImage pixels = shot.copy(area);
    const QColor background = dominantColour(pixels);
    const int frame = qobject_cast<QAbstractButton*>(w) ? 6 : 0;
    const QColor foreground =
        textColour(pixels, background, blended(w->palette().color(QPalette::Active, role), background), frame);
    const QFont f = w->font();
    const double px = uifont::pixelSize(f);
    const bool large = px >= 24 || (px >= 18 && f.weight() >= QFont::Bold);
    // One or two characters are a symbol (ℹ, Aa), read as a graphic: 3:1.
    const bool symbol = text.trimmed().size() <= 2;
    const double needed = large || symbol ? 3.0 : 4.5;
    const double ratio = contrast(foreground, background);
    if (ratio + 0.005 < needed)
        out << QStringLiteral("%1: text %2 on %3 has a contrast of %4:1, needs %5:1")
                   .arg(describe(w), foreground.name(), background.name())
                   .arg(ratio, 0, 'f', 2)
                   .arg(needed, 0, 'f', 1);
}

/// Share of the pixels of `a` and `b` (same size) that differ with a
/// contrast of at least 3:1.
inline double changedShare(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 0;
    qint64 changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (p[col] != q[col] && contrast(QColor(p[col]), QColor(q[col])) >= 3.0)
                ++changed;
    }
    return double(changed) / (qint64(x.width()) * x.height());
}

inline void checkCheckedLook(QAbstractButton* button, QWidget* top, QStringList& out)
{
    if (!button->isCheckable() || !button->isEnabled() || underVeil(button, top))
        return;
    if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
        return;
    const QRect seen = button->visibleRegion().boundingRect();
    if (seen.height() < button->height() / 2)
        return;
    const QRect area(button->mapTo(top, seen.topLeft()), seen.size());
    QButtonGroup* group = button->group();
    const bool exclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    const bool groupBlocked = group ? group->blockSignals(true) : false;
    const bool blocked = button->blockSignals(true);
    if (group)
        group->setExclusive(false);
    button->setAutoExclusive(false);
    const bool was = button->isChecked();
    const QImage before = top->grab(area).toImage();
    button->setChecked(!was);
    const QImage after = top->grab(area).toImage();
    button->setChecked(was);
    button->setAutoExclusive(autoExclusive);
    if (group)
        group->setExclusive(exclusive);
    button->blockSignals(blocked);
    if (group)
        group->blockSignals(groupBlocked);
    // A filled or tinted background changes most of the control, a check
    // mark or a frame at least a few per cent of it.
    const double share = changedShare(before, after);
    if (share < 0.03)
        out << QStringLiteral("%1: checked and unchecked look alike (%2 % of it changes by 3:1)")
                   .arg(describe(button))
                   .arg(share * 100, 0, 'f', 1);
}

inline void checkTooltip(QAbstractButton* button, QStringList& out)
{
    // Qt's own clear button inside a line edit speaks for itself.
    if (button->inherits("QLineEditIconButton"))
        return;
    const bool iconOnly = !button->icon().isNull() &&
                          (button->text().trimmed().isEmpty() ||
                           (qobject_cast<QToolButton*>(button) &&
                            static_cast<QToolButton*>(button)->toolButtonStyle() == Qt::ToolButtonIconOnly));
    if (iconOnly && button->toolTip().trimmed().isEmpty())
        out << QStringLiteral("%1: an icon button without a tooltip").arg(describe(button));
}

/// Whether a child of `parent` is its own drawing or a part of a composite
/// Qt control (a scroll area's viewport and bars, a combo box's arrow), which
/// lay their parts over each other as they should.
inline bool partOfQtControl(const QWidget* child, const QWidget* parent)
{
    if (qobject_cast<const QAbstractScrollArea*>(parent) || qobject_cast<const QComboBox*>(parent) ||
        qobject_cast<const QAbstractSpinBox*>(parent))
        return true;
    return child->objectName().startsWith(QLatin1String("qt_")) || child->inherits("QFocusFrame") ||
           child->inherits("QRubberBand");
}

/// Whether `layout` (or one nested in it) places `w`.
inline bool placedBy(const QLayout* layout, const QWidget* w)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || placedBy(item->layout(), w))
            return true;
    }
    return false;
}

/// Visible children of `parent` that its layout lays over one another (more
/// than a hair): their room is smaller than they need. A child marked as an
/// overlay on purpose (property "overlay": a badge, a busy veil, a floating
/// button) is left out; so is one placed by hand over the others, which its
/// parent lays over the rest on purpose.
inline void checkSiblingOverlap(QWidget* parent, QWidget* top, QStringList& out)
{
    const QLayout* layout = parent->layout();
    if (!layout || qobject_cast<const QStackedLayout*>(layout))
        return;
    QList<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow() || !child->isVisibleTo(top) || child->width() <= 0 || child->height() <= 0)
            continue;
        if (child->property("overlay").toBool() || partOfQtControl(child, parent) || !placedBy(layout, child))
            continue;
        shown << child;
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j) {
            const QRect both = shown[i]->geometry().intersected(shown[j]->geometry());
            if (both.width() > 2 && both.height() > 2)
                out << QStringLiteral("%1 and %2 overlap by %3×%4 px in %5")
                           .arg(describe(shown[i]), describe(shown[j]))
                           .arg(both.width())
                           .arg(both.height())
                           .arg(describe(parent));
        }
}

/// A shown widget that reaches beyond its parent's edge is cut there: part
/// of it is never drawn (a fixed-size parent smaller than its layout needs,
/// a child built wider than the room it is given). A scroll area's content
/// and an overlay placed on purpose may reach out; parts of composite Qt
/// controls lie as their control puts them.
inline void checkCutByParent(QWidget* w, QWidget* top, QStringList& out)
{
    QWidget* parent = w->parentWidget();
    if (!parent || w == top || w->isWindow() || w->property("overlay").toBool() || partOfQtControl(w, parent))
        return;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()); area && area->viewport() == parent)
        return;
    const QRect room = parent->rect().adjusted(-1, -1, 1, 1);
    if (!room.contains(w->geometry()))
        out << QStringLiteral("%1: lies at %2,%3 %4×%5 in %6 of %7×%8, which cuts it")
                   .arg(describe(w))
                   .arg(w->x())
                   .arg(w->y())
                   .arg(w->width())
                   .arg(w->height())
                   .arg(describe(parent))
                   .arg(parent->width())
                   .arg(parent->height());
}

/// Whether Tab stops at `w`: shown, enabled, taking focus by Tab, its own
/// stop (no proxy, no part of a composite Qt control).
inline bool tabStop(QWidget* w, QWidget* top)
{
    return w->isVisibleTo(top) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
           w->parentWidget() && !partOfQtControl(w, w->parentWidget());
}

/// A dialog's Tab chain reads as its texts do: down the page, left to right
/// in a row, a further column after the one before. A step that goes back up
/// into the same or an earlier column, or leftwards within a row, is a fault
/// (the step from the last stop round to the first is not).
inline void checkTabOrder(QWidget& root, QWidget* top, QStringList& out)
{
    if (!qobject_cast<QDialog*>(top))
        return;
    QList<QWidget*> chain;
    QWidget* w = top;
    for (int guard = 0; guard < 5000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == top)
            break;
        if ((w == &root || root.isAncestorOf(w)) && tabStop(w, top) && !chain.contains(w))
            chain << w;
    }
    // What lies in a scroll area reads as the area's place on the page: its
    // content scrolled out of sight below is still read before what follows.
    const auto scrollAreas = [top](const QWidget* w) {
        QList<const QWidget*> areas;
        for (const QWidget* p = w; p && p != top; p = p->parentWidget())
            if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
                areas.prepend(area);
        return areas;
    };
    const auto placeOf = [&](const QWidget* w, const QList<const QWidget*>& other) {
        for (const QWidget* area : scrollAreas(w))
            if (!other.contains(area))
                return rectIn(area, top);
        return rectIn(w, top);
    };
    constexpr int slack = 4;
    for (int i = 0; i + 1 < chain.size(); ++i) {
        const QRect a = placeOf(chain[i], scrollAreas(chain[i + 1]));
        const QRect b = placeOf(chain[i + 1], scrollAreas(chain[i]));
        const bool upInColumn = b.bottom() < a.top() - slack && b.left() < a.left() + slack;
        const int shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
        const bool leftInRow = shared > std::min(a.height(), b.height()) / 2 && b.right() < a.left() + slack;
        if (upInColumn || leftInRow)
            out << QStringLiteral("Tab goes back from %1 (%2,%3) to %4 (%5,%6)")
                       .arg(describe(chain[i]))
                       .arg(a.x())
                       .arg(a.y())
                       .arg(describe(chain[i + 1]))
                       .arg(b.x())
                       .arg(b.y());
    }
}

} // namespace detail

/// Everything wrong with the shown tree under `root` (in its window).
inline QStringList problems(QWidget& root)
{
    QWidget* top = root.window();
    // A first picture lets pending layouts settle; the second is what is seen.
    QApplication::processEvents();
    top->grab();
    QApplication::processEvents();
    const QImage shot = top->grab().toImage();
    QStringList out;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* w : widgets) {
        if (w->isWindow() && w != &root)
            continue;
        if (!detail::shownIn(w, top))
            continue;
        if (!detail::scrolledOrOverlay(w, top) && w != top) {
            const QRect r = detail::rectIn(w, top);
            if (!top->rect().adjusted(-1, -1, 1, 1).contains(r))
                out << QStringLiteral("%1: lies at %2,%3 %4×%5, outside the window of %6×%7")
                           .arg(detail::describe(w))
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(top->width())
                           .arg(top->height());
        }
        detail::checkSiblingOverlap(w, top, out);
        detail::checkCutByParent(w, top, out);
        detail::checkClipped(w, out);
        detail::checkFieldHeight(w, out);
        detail::checkContrast(w, top, shot, out);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            detail::checkCheckedLook(button, top, out);
            detail::checkTooltip(button, out);
        }
    }
    detail::checkTabOrder(root, top, out);
    out.removeDuplicates();
    return out;
}

/// Desktop window sizes every screen is checked at.
inline const QList<QSize>& desktopSizes()
{
    static const QList<QSize> sizes{QSize(1280, 800), QSize(1600, 1000)};
    return sizes;
}

/// Shows `w`'s window at the size it was given and at each desktop size (a
/// dialog keeps its own size; a view laid freely on its window fills it) and
/// fails the test for every problem found; saves each look as
/// `name`_WxH.png into BILVARO_SHOT_DIR when that is set.
inline void expectUiClean(QWidget& w, const char* name)
{
    QWidget* top = w.window();
    const bool ownSize = qobject_cast<QDialog*>(top) || top->minimumSize() == top->maximumSize();
    QList<QSize> sizes{top->size()};
    if (!ownSize)
        for (const QSize& s : desktopSizes())
            if (!sizes.contains(s))
                sizes << s;
    const bool fill = &w != top && w.parentWidget() == top && !top->layout();
    for (const QSize& size : sizes) {
        top->resize(size);
        if (fill)
            w.setGeometry(top->rect());
        top->show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        const QStringList found = problems(w);
        const QByteArray dir = qgetenv("BILVARO_SHOT_DIR");
        if (!dir.isEmpty())
            top->grab().toImage().save(QStringLiteral("%1/%2_%3x%4.png")
                                           .arg(QString::fromUtf8(dir), QString::fromLatin1(name))
                                           .arg(top->width())
                                           .arg(top->height()));
        EXPECT_TRUE(found.isEmpty()) << name << " at " << top->width() << "×" << top->height() << ":\n"
                                     << found.join(u'\n').toStdString();
    }
    // The larger windows may have started picture loads: they end while the
    // views that wait for them still exist.
    ImageCache::instance().waitForIdle();
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
}

} // namespace uicheck
