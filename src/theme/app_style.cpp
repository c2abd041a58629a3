/*
 * Draws widgets in the colours of a ColorScheme on top of Qt's Fusion style, and leaves them to
 * Fusion while there is no scheme. polish gives a widget its font, palette and surface; the size,
 * rectangle and paint overrides then decide at each call, from the widget's type, properties and
 * state, which look applies. Measuring and painting share their numbers, buttonBox for buttons and
 * the constants for fields and list items, so a changed number has to suit both. The scheme is the
 * style's own fixed one or else the one in a slot shared by the whole program.
 */
#include "theme/app_style.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>

namespace {

// Holds the active scheme, empty until setActiveAppScheme fills it. Nothing locks it, so it
// belongs to the GUI thread like the painting that reads it.
std::optional<ColorScheme>& schemeSlot()
{
    static std::optional<ColorScheme> scheme;
    return scheme;
}

// Replaces the alpha instead of multiplying it, so a colour that is already translucent takes the
// given value.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// A rounded box: filled, then its border drawn inside the rectangle, as a
// style sheet's box with border-radius is. `rounded` names the sides whose
// corners are round (a segment of a joined row rounds its outer side only).
void drawBox(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
             qreal borderWidth, Qt::Edges rounded = Qt::LeftEdge | Qt::RightEdge)
{
    if (rect.isEmpty())
        return;
    // A corner cannot be rounder than half the shorter side: a box 20 high asked for 14 gets 10.
    radius = std::min({radius, rect.width() / 2, rect.height() / 2});
    const auto shape = [&](const QRectF& r, qreal rad) {
        QPainterPath path;
        path.addRoundedRect(r, rad, rad);
        // Uniting the rounded path with a plain rectangle over the left half fills in the two
        // corners there; the right half is handled alike. The result is one outline, so the border
        // shows no seam in the middle.
        if (!(rounded & Qt::LeftEdge)) {
            QPainterPath square;
            square.addRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()));
            path = path.united(square);
        }
        if (!(rounded & Qt::RightEdge)) {
            QPainterPath square;
            square.addRect(QRectF(r.center().x(), r.top(), r.width() / 2, r.height()));
            path = path.united(square);
        }
        return path;
    };
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Fully transparent colours skip their step, which is how callers ask for no fill or no
    // border.
    if (fill.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawPath(shape(rect, radius));
    }
    if (borderWidth > 0 && border.alpha() > 0) {
        // A pen is centred on its path, so half its width would fall outside the box. The path
        // moves in by that half and its radius shrinks with it: a border of 2 on radius 14 follows
        // a path of radius 13.
        const qreal half = borderWidth / 2;
        painter->setPen(QPen(border, borderWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape(rect.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half)));
    }
    painter->restore();
}

// --- push buttons ---------------------------------------------------------

enum class ButtonKind { filled, flat, outlined, chip };

const QPushButton* styledButton(const QWidget* widget)
{
    return qobject_cast<const QPushButton*>(widget);
}

ButtonKind buttonKind(const QPushButton* button)
{
    // Checkable wins over the other variants, outlined over flat.
    if (button->isCheckable())
        return ButtonKind::chip;
    if (button->property("outlined").toBool())
        return ButtonKind::outlined;
    if (button->isFlat())
        return ButtonKind::flat;
    return ButtonKind::filled;
}

// The outer sums are the distance from the button's edge to its contents on one side. They are
// what sizeFromContents adds and subElementRect takes off.
struct Box {
    int border;
    int padV;
    int padH;
    int radius;
    int outerV() const { return border + padV; }
    int outerH() const { return border + padH; }
};

// Where a chip stands in a joined row of segments (the dynamic property
// "segment": "first", "middle" or "last"); none for a chip of its own.
QString segmentOf(const QPushButton* button)
{
    return button->isCheckable() ? button->property("segment").toString() : QString();
}

// An absent or unknown segment value rounds both sides, as for a chip that stands alone. Sides
// that face a neighbour stay square so that the segments can meet flush.
Qt::Edges roundedSides(const QPushButton* button)
{
    const QString segment = segmentOf(button);
    if (segment == QLatin1String("first"))
        return Qt::LeftEdge;
    if (segment == QLatin1String("middle"))
        return {};
    if (segment == QLatin1String("last"))
        return Qt::RightEdge;
    return Qt::LeftEdge | Qt::RightEdge;
}

// The focus frame of outlined buttons and chips is a thicker border with as
// much less padding, so the label stays where it is.
Box buttonBox(const QPushButton* button, ButtonKind kind, bool focus)
{
    // Joined chips are tighter than single ones. Both states add up to the same, 2 + 4 and 1 + 5
    // vertically, 2 + 11 and 1 + 12 horizontally, so focus moves nothing.
    if (kind == ButtonKind::chip && !segmentOf(button).isEmpty())
        return focus ? Box{2, 4, 11, 12} : Box{1, 5, 12, 12};
    switch (kind) {
    // Filled and flat buttons reserve a border of 2 in either state; buttonLook leaves it
    // transparent without focus, so `focus` needs no second box here.
    case ButtonKind::filled:
        return {2, 12, 18, 14};
    case ButtonKind::flat:
        return {2, 6, 10, 12};
    case ButtonKind::outlined:
        return focus ? Box{2, 12, 18, 14} : Box{1, 13, 19, 14};
    case ButtonKind::chip:
        return focus ? Box{2, 6, 12, 12} : Box{1, 7, 13, 12};
    }
    return {2, 12, 18, 14};
}

// Size and weight are replaced, the family stays. Applying it twice gives the same font, which
// sizeFromContents relies on when it compares the result with the button's own.
QFont buttonFont(QFont font, ButtonKind kind)
{
    font.setPixelSize(kind == ButtonKind::filled || kind == ButtonKind::outlined ? 15 : 14);
    font.setWeight(kind == ButtonKind::chip ? QFont::Bold : QFont::ExtraBold);
    return font;
}

// The returns in buttonLook fill this by position, so the order fill, ink, border has to stay.
struct ButtonLook {
    QColor fill, ink, border;
};

// What the label is drawn in when nobody asked for another colour.
QColor plainInk(const ColorScheme& s, ButtonKind kind, bool enabled)
{
    if (!enabled)
        return withAlpha(s.onSurface, 0.38);
    switch (kind) {
    case ButtonKind::filled:
        return s.onPrimary;
    case ButtonKind::flat:
    case ButtonKind::outlined:
        return s.primary;
    // The colour of an unchecked chip. A checked one needs onPrimary, which buttonLook supplies
    // while drawing, since a palette has no entry for that state.
    case ButtonKind::chip:
        return s.onSurface;
    }
    return s.onSurface;
}

// A fill or border with alpha 0 makes drawBox leave that part out. Disabled is decided before
// hover and focus, so neither shows on a disabled button.
ButtonLook buttonLook(const ColorScheme& s, ButtonKind kind, QStyle::State state)
{
    const bool enabled = state & QStyle::State_Enabled;
    const bool focus = enabled && (state & QStyle::State_HasFocus);
    const bool on = state & QStyle::State_On;
    const QColor none = Qt::transparent;
    const QColor dim = withAlpha(s.onSurface, 0.38);
    const QColor faint = withAlpha(s.onSurface, 0.12);
    switch (kind) {
    case ButtonKind::filled:
        if (!enabled)
            return {faint, dim, none};
        // The focus frame is onSurface because one in primary would vanish on the primary fill; a
        // checked chip does the same.
        return {s.primary, s.onPrimary, focus ? s.onSurface : none};
    case ButtonKind::flat:
        return {none, enabled ? s.primary : dim, focus ? s.primary : none};
    case ButtonKind::outlined:
        if (!enabled)
            return {none, dim, faint};
        return {none, s.primary, focus ? s.primary : withAlpha(s.outline, 0.6)};
    case ButtonKind::chip:
        // The faint fill keeps a checked chip recognisable while it is disabled.
        if (!enabled)
            return {on ? faint : none, dim, faint};
        if (on)
            return {s.primary, s.onPrimary, focus ? s.onSurface : s.primary};
        // Hover changes only an unchecked chip; a checked one keeps its solid fill.
        return {(state & QStyle::State_MouseOver) ? withAlpha(s.onSurface, 0.08) : none, s.onSurface,
                focus ? s.primary : withAlpha(s.outline, 0.7)};
    }
    return {s.primary, s.onPrimary, none};
}

void setInk(QPalette& palette, const QColor& ink)
{
    // The state was already considered when the ink was chosen, so all three groups get it and the
    // base style finds the same colour whichever group it reads.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::ButtonText, ink);
        palette.setColor(group, QPalette::WindowText, ink);
    }
}

// --- text fields, lists, cards --------------------------------------------

constexpr int kFieldBorder = 2;
constexpr int kFieldPadV = 12;
constexpr int kFieldPadH = 14;
constexpr int kFieldRadius = 14;

// Every line edit but the one inside a spin or combo box, which belongs to
// its box's look.
bool styledLineEdit(const QWidget* widget)
{
    const auto* edit = qobject_cast<const QLineEdit*>(widget);
    if (!edit)
        return false;
    // A line edit without a parent counts as styled, since qobject_cast of null gives null.
    const QWidget* parent = edit->parentWidget();
    return !qobject_cast<const QAbstractSpinBox*>(parent) && !qobject_cast<const QComboBox*>(parent);
}

bool styledTextArea(const QWidget* widget)
{
    return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

bool styledList(const QWidget* widget)
{
    return qobject_cast<const QListView*>(widget);
}

// The null test guards the property call; the casts in the functions above cope with null
// themselves. Text areas are frames too, so the places that treat the two differently ask for the
// text area first.
bool styledCard(const QWidget* widget)
{
    return widget && qobject_cast<const QFrame*>(widget) && widget->property("card").toBool();
}

// Takes off 2 + 12 = 14 above and below and 2 + 14 = 16 at the sides, the same as sizeFromContents
// adds for a line edit. The border's share is taken without focus too, so the text does not move
// when the frame appears.
QRect fieldContents(const QRect& rect)
{
    constexpr int v = kFieldBorder + kFieldPadV;
    constexpr int h = kFieldBorder + kFieldPadH;
    return rect.adjusted(h, v, -h, -v);
}

// Added around a list item in sizeFromContents and taken off again in CE_ItemViewItem. The two
// have to match, or the content no longer gets the room it asked for.
constexpr int kItemPadding = 8;
constexpr int kItemRadius = 14;
constexpr int kMenuPadding = 6;
constexpr int kMenuRadius = 14;
constexpr int kTipPadding = 6;
// Shared by the painted tip and its mask in styleHint, so that the window is cut along the drawn
// corners.
constexpr int kTipRadius = 10;
constexpr int kToolRadius = 8;

// Marks a widget whose surface colour this style set, as against its code.
constexpr const char* kThemedSurface = "themedSurface";

} // namespace

const std::optional<ColorScheme>& activeAppScheme()
{
    return schemeSlot();
}

// Only stores the scheme. Painting reads it at the next repaint, but the palettes and surfaces set
// in polish keep the old colours until the widgets are polished again.
void setActiveAppScheme(const std::optional<ColorScheme>& scheme)
{
    schemeSlot() = scheme;
}

// QProxyStyle takes ownership of the Fusion style created here.
AppStyle::AppStyle(std::optional<ColorScheme> fixed)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_fixed(std::move(fixed))
{
}

// Returns a reference to the member or the shared slot, so a style without a fixed scheme sees a
// change at its next call without being told.
const std::optional<ColorScheme>& AppStyle::colours() const
{
    return m_fixed ? m_fixed : activeAppScheme();
}

void AppStyle::polish(QWidget* widget)
{
    // Fusion goes first, so that its own settings do not override those made below.
    QProxyStyle::polish(widget);
    const std::optional<ColorScheme>& scheme = colours();
    if (!scheme || !widget)
        return;
    const ColorScheme& s = *scheme;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        const ButtonKind kind = buttonKind(button);
        button->setFont(buttonFont(button->font(), kind));
        QPalette palette = button->palette();
        // The disabled ink differs, so that group is set separately; setColor without a group
        // would write the same colour to all three.
        for (auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::ButtonText, plainInk(s, kind, true));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, plainInk(s, kind, false));
        button->setPalette(palette);
        // A chip changes its fill under the mouse, and WA_Hover makes Qt repaint it on entering
        // and leaving.
        if (kind == ButtonKind::chip)
            button->setAttribute(Qt::WA_Hover);
        return;
    }
    // A surface the widget was given by its code stays; one this style gave
    // it follows the next theme.
    const auto ownColour = [widget](QPalette::ColorRole role) {
        // WA_SetPalette tells that a palette was set on the widget, the brush test that it names
        // this role, and the missing mark that giveSurface did not set it. Without the mark, the
        // first theme's surface would pass for the code's own and stay through every later theme.
        return widget->testAttribute(Qt::WA_SetPalette) && widget->palette().isBrushSet(QPalette::Active, role) &&
               !widget->property(kThemedSurface).toBool();
    };
    const auto giveSurface = [widget](std::initializer_list<QPalette::ColorRole> roles, const QColor& colour) {
        QPalette palette = widget->palette();
        for (QPalette::ColorRole role : roles)
            palette.setColor(role, colour);
        widget->setPalette(palette);
        widget->setProperty(kThemedSurface, true);
    };
    if (qobject_cast<QMenu*>(widget) && !ownColour(QPalette::Window)) {
        giveSurface({QPalette::Window, QPalette::Base}, s.surfaceContainerLow);
        return;
    }
    if (qobject_cast<QDialog*>(widget) && !ownColour(QPalette::Window)) {
        giveSurface({QPalette::Window}, s.surfaceContainerLow);
        return;
    }
    // No return here, as a list is a frame as well and still has to be measured below.
    if (styledList(widget) && !ownColour(QPalette::Base))
        giveSurface({QPalette::Base}, s.surface);
    // Frames measure their border when their style is set, which for a text
    // area or a list happens before it is one: measured again here.
    if (styledList(widget) || styledTextArea(widget) || styledCard(widget)) {
        // The cast holds in each case: QListView, QTextEdit and QPlainTextEdit derive from QFrame,
        // and styledCard tests for it. Setting the same frame style once more is enough to make
        // the frame measure itself.
        auto* frame = static_cast<QFrame*>(widget);
        frame->setFrameStyle(frame->frameStyle());
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const std::optional<ColorScheme>& scheme = colours();
    if (!scheme) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const ColorScheme& s = *scheme;
    switch (element) {
    case PE_FrameFocusRect:
        // Buttons show the focus in their own border.
        if (styledButton(widget) || qobject_cast<const QToolButton*>(widget))
            return;
        break;
    case PE_PanelLineEdit:
        if (styledLineEdit(widget)) {
            const bool focus = option->state & State_HasFocus;
            // The fill comes from the option's palette, so a Base colour set on a single field
            // shows.
            drawBox(painter, option->rect, kFieldRadius, option->palette.color(QPalette::Base),
                    focus ? s.primary : QColor(Qt::transparent), kFieldBorder);
            return;
        }
        break;
    // Nothing is left to draw, as PE_PanelLineEdit has painted the border together with the fill.
    case PE_FrameLineEdit:
        if (styledLineEdit(widget))
            return;
        break;
    case PE_PanelMenu:
        drawBox(painter, option->rect, kMenuRadius, s.surfaceContainerLow, Qt::transparent, 0);
        return;
    // Menus have no frame, in line with the panel width of 0 in pixelMetric.
    case PE_FrameMenu:
        return;
    case PE_PanelTipLabel:
        drawBox(painter, option->rect, kTipRadius, s.inverseSurface, Qt::transparent, 0);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    const std::optional<ColorScheme>& scheme = colours();
    const QPushButton* button = styledButton(widget);
    if (!scheme) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const ColorScheme& s = *scheme;
    switch (element) {
    case CE_PushButton:
        // The variant is read from the widget, so without a push button there Fusion draws. The
        // parts go through proxy(), so that a style wrapped around this one gets to draw them too.
        if (const auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option); opt && button) {
            proxy()->drawControl(CE_PushButtonBevel, opt, painter, widget);
            QStyleOptionButton label = *opt;
            label.rect = proxy()->subElementRect(SE_PushButtonContents, opt, widget);
            proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
            return;
        }
        break;
    case CE_PushButtonBevel:
        if (const auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option); opt && button) {
            const ButtonKind kind = buttonKind(button);
            ButtonLook look = buttonLook(s, kind, opt->state);
            // A background from the button's own sheet (which draws through
            // this style and hands it over as the palette's button colour)
            // fills the box instead.
            const QColor own = opt->palette.color(QPalette::Button);
            // A sheet gives the button a style object of its own, hence the comparison with
            // `this`. A colour equal to the application's button colour counts as not given, and
            // the variant's fill stays.
            if (button->style() != this &&
                own != QApplication::palette().color(opt->palette.currentColorGroup(), QPalette::Button))
                look.fill = own;
            const Box box = buttonBox(button, kind, opt->state & State_HasFocus);
            drawBox(painter, opt->rect, box.radius, look.fill, look.border, box.border, roundedSides(button));
            if (opt->features & QStyleOptionButton::HasMenu) {
                const int size = proxy()->pixelMetric(PM_MenuButtonIndicator, opt, widget);
                const QRect inside = opt->rect.adjusted(box.outerH(), box.outerV(), -box.outerH(), -box.outerV());
                QStyleOptionButton arrow = *opt;
                // QRect::right() is the last column inside, so + 1 sets the arrow flush: with
                // right at 99 and a size of 12 it covers 88 to 99.
                arrow.rect = QRect(inside.right() - size + 1, inside.center().y() - size / 2, size, size);
                setInk(arrow.palette, look.ink);
                proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
            }
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (const auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option); opt && button) {
            // A button whose own sheet gives a colour draws its label through
            // the sheet; here the label follows the variant and state.
            QStyleOptionButton label = *opt;
            // Overrides the palette set in polish, which does not know the checked state: a
            // checked chip gets onPrimary here.
            setInk(label.palette, buttonLook(s, buttonKind(button), opt->state).ink);
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    case CE_ShapedFrame:
        if (styledTextArea(widget)) {
            const bool focus = option->state & State_HasFocus;
            drawBox(painter, option->rect, kFieldRadius, option->palette.color(QPalette::Base),
                    focus ? s.primary : QColor(Qt::transparent), kFieldBorder);
            return;
        }
        if (styledCard(widget)) {
            // The border of 1 is what subElementRect takes off a card's contents.
            drawBox(painter, option->rect, 20, s.surfaceContainerLow, withAlpha(s.outlineVariant, 0.4), 1);
            return;
        }
        // A list gets no frame; accordingly its contents take the whole rectangle in
        // subElementRect.
        if (styledList(widget))
            return;
        break;
    case CE_ItemViewItem:
        if (const auto* opt = qstyleoption_cast<const QStyleOptionViewItem*>(option); opt && styledList(widget)) {
            // The item's box is rounded and padded: its background and the
            // selection fill the whole box, the content sits inside.
            if (opt->backgroundBrush.style() != Qt::NoBrush)
                drawBox(painter, opt->rect, kItemRadius, opt->backgroundBrush.color(), Qt::transparent, 0);
            // Fusion gets a copy that holds only the content in the smaller rectangle. With the
            // background or selection left in, it would paint a square block inside the rounded
            // one.
            QStyleOptionViewItem inner = *opt;
            inner.rect = opt->rect.adjusted(kItemPadding, kItemPadding, -kItemPadding, -kItemPadding);
            inner.backgroundBrush = Qt::NoBrush;
            if (opt->state & State_Selected) {
                // Disabled is asked first, then the active window gives Normal and any other
                // Inactive, so a selection looks different in a window without focus if the
                // palette says so.
                const QPalette::ColorGroup group = !(opt->state & State_Enabled) ? QPalette::Disabled
                                                   : (opt->state & State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
                // Painted after the item's own background, so the selection lies on top of it.
                drawBox(painter, opt->rect, kItemRadius, opt->palette.color(group, QPalette::Highlight),
                        Qt::transparent, 0);
                // Without State_Selected Fusion no longer takes the text colour from
                // HighlightedText, so that colour is copied into the roles it reads instead.
                inner.state &= ~State_Selected;
                const QColor text = opt->palette.color(group, QPalette::HighlightedText);
                inner.palette.setColor(QPalette::Text, text);
                inner.palette.setColor(QPalette::WindowText, text);
            }
            QProxyStyle::drawControl(element, &inner, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const std::optional<ColorScheme>& scheme = colours();
    const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    // Other complex controls, such as spin boxes and combo boxes, are left to Fusion here.
    if (!scheme || control != CC_ToolButton || !tool) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const ColorScheme& s = *scheme;
    const auto* button = qobject_cast<const QToolButton*>(widget);
    // State_On counts only on a checkable button; on another one it brings neither tint nor frame.
    const bool checkedFrame = button && button->isCheckable() && (tool->state & State_On);
    const bool focus = tool->state & State_HasFocus;
    if (!checkedFrame && !focus) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Checkable icon buttons draw their icons in the text colour, so checked
    // they are tinted and framed rather than filled; the focus frame alone
    // looks like the checked frame, so checked and focused it is thicker.
    // A raised button keeps its pressed panel under the tint, an icon button
    // (auto-raise) lies on the tint alone.
    QStyleOptionToolButton plain = *tool;
    // Taken out of the copy so that the base style adds no focus mark of its own to the frame
    // drawn at the end.
    plain.state &= ~State_HasFocus;
    const bool raised = !(tool->state & State_AutoRaise);
    if (checkedFrame && !raised) {
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
        drawBox(painter, tool->rect, kToolRadius, withAlpha(s.primary, 0.22), Qt::transparent, 0);
    } else {
        if (checkedFrame) {
            drawBox(painter, tool->rect, kToolRadius, withAlpha(s.primary, 0.22), Qt::transparent, 0);
            plain.state &= ~(State_On | State_Sunken);
            plain.activeSubControls = SC_None;
        }
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
    }
    // Drawn last, so that neither panel nor icon covers it. It is 3 wide for checked and focused
    // together, 2 for either alone.
    drawBox(painter, tool->rect, kToolRadius, Qt::transparent, s.primary, checkedFrame && focus ? 3 : 2);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const
{
    if (colours()) {
        switch (type) {
        case CT_PushButton:
            if (const QPushButton* button = styledButton(widget)) {
                const ButtonKind kind = buttonKind(button);
                // Made flat or checkable after it was polished: the variant's
                // font, which is measured again once set. A sheet's font stays.
                const QFont font = buttonFont(button->font(), kind);
                // Comparing first ends the round: setFont makes the button ask for its size again,
                // and the second time the fonts are equal.
                if (button->style() == this && font != button->font())
                    const_cast<QPushButton*>(button)->setFont(font);
                // Focus can be passed as false, because a variant's outer sums are the same in
                // both states. A filled button grows by 2 * 20 in width and 2 * 14 in height.
                const Box box = buttonBox(button, kind, false);
                return size + QSize(2 * box.outerH(), 2 * box.outerV());
            }
            break;
        case CT_LineEdit:
            if (styledLineEdit(widget))
                return size + QSize(2 * (kFieldBorder + kFieldPadH), 2 * (kFieldBorder + kFieldPadV));
            break;
        case CT_ItemViewItem:
            if (styledList(widget))
                return QProxyStyle::sizeFromContents(type, option, size, widget) +
                       QSize(2 * kItemPadding, 2 * kItemPadding);
            break;
        default:
            break;
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    if (colours()) {
        switch (element) {
        case SE_PushButtonContents:
            if (const QPushButton* button = styledButton(widget)) {
                // Takes off exactly what CT_PushButton added, so the label gets the size it was
                // measured with.
                const Box box = buttonBox(button, buttonKind(button), false);
                return option->rect.adjusted(box.outerH(), box.outerV(), -box.outerH(), -box.outerV());
            }
            break;
        case SE_LineEditContents:
            if (styledLineEdit(widget))
                return fieldContents(option->rect);
            break;
        case SE_ShapedFrameContents:
        case SE_FrameContents:
            if (styledTextArea(widget))
                return fieldContents(option->rect);
            if (styledCard(widget))
                return option->rect.adjusted(1, 1, -1, -1);
            if (styledList(widget))
                return option->rect;
            break;
        default:
            break;
        }
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (colours()) {
        switch (metric) {
        case PM_MenuPanelWidth:
            return 0;
        // With the panel width at 0, these margins alone keep the entries off the menu's rounded
        // corners.
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return kMenuPadding;
        case PM_ToolTipLabelFrameWidth:
            return kTipPadding;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    if (colours() && hint == SH_ToolTip_Mask && option) {
        // Tests the type and also covers a missing returnData; in both cases Fusion answers.
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(option->rect), kTipRadius, kTipRadius);
            // A region consists of whole pixels, so the curve is turned into a polygon with
            // integer points. Returning 1 tells the caller that the mask was filled.
            mask->region = QRegion(path.toFillPolygon().toPolygon());
            return 1;
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
