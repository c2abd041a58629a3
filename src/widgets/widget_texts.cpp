#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

const AppLocalizations& uiTexts(const QObject* object)
{
    // Parts are often made before they are placed under a scope: looked up
    // without an exception, which costs more than the walk itself.
    if (const AppLocalizations* found = AppLocalizations::find(object))
        return *found;
    static const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(QStringLiteral("de"));
    return *german;
}

namespace uicolor {

QColor primary(const QWidget* w)
{
    return w->palette().color(QPalette::Highlight);
}

QColor error(const QWidget* w)
{
    return w->palette().color(QPalette::BrightText);
}

QColor onError(const QWidget* w)
{
    return error(w).lightness() > 150 ? QColor(0x60, 0x14, 0x10) : QColor(Qt::white);
}

QColor muted(const QWidget* w)
{
    return w->palette().color(QPalette::PlaceholderText);
}

QColor outlineVariant(const QWidget* w)
{
    return w->palette().color(QPalette::Mid);
}

QColor surface(const QWidget* w)
{
    return w->palette().color(QPalette::Window);
}

QColor text(const QWidget* w)
{
    return w->palette().color(QPalette::WindowText);
}

QColor withAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

namespace {
double relativeLuminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastOf(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

QColor onto(const QColor& under, const QColor& over)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

QColor readableOn(const QColor& ink, const QColor& background, double ratio)
{
    const bool darken = relativeLuminance(background) > 0.18;
    QColor c = ink;
    c.setAlpha(255);
    for (int step = 0; step < 40 && contrastOf(c, background) < ratio; ++step)
        c = darken ? c.darker(106) : c.lighter(106);
    return c;
}

} // namespace uicolor

void tabAfter(QWidget* content, const QList<QWidget*>& last)
{
    // The last stop of the content in the chain as it runs now. Pages and
    // controls hidden on purpose (a stack's other pages, controls on their way
    // out) do not count; new ones a layout shows a moment later do.
    const auto hiddenOnPurpose = [content](const QWidget* w) {
        for (const QWidget* p = w; p && p != content; p = p->parentWidget())
            if (p->isHidden() && p->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return true;
        return false;
    };
    QWidget* previous = nullptr;
    QWidget* start = content->window();
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
            !hiddenOnPurpose(w) && !last.contains(w))
            previous = w;
    // Qt leaves an order alone when only widgets without Tab focus lie
    // between the two in the ring, and the window itself counts among them:
    // a button first after the window was taken as already following the
    // content's last stop and stayed before the content. While the window
    // takes Tab focus the ring is read from it, as the order is meant.
    const bool lend = !start->focusProxy() && !(start->focusPolicy() & Qt::TabFocus);
    const Qt::FocusPolicy own = start->focusPolicy();
    if (lend)
        start->setFocusPolicy(Qt::TabFocus);
    for (QWidget* w : last) {
        if (!w || w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    if (lend)
        start->setFocusPolicy(own);
}

void tabAfter(QWidget* content, const QDialogButtonBox* buttons)
{
    if (!buttons)
        return;
    // The box orders its buttons as the platform wants them; Tab follows
    // that row as it is seen, not the order they were added in.
    QList<QWidget*> last;
    const QLayout* row = buttons->layout();
    for (int i = 0; row && i < row->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(row->itemAt(i)->widget()))
            last << b;
    for (QAbstractButton* b : buttons->buttons())
        if (!last.contains(b))
            last << b;
    tabAfter(content, last);
}

void setSoleChild(QWidget* host, QWidget* child)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(host);
    layout->addWidget(child);
}

QLabel* dialogHeading(const QString& title, QWidget* parent)
{
    auto* heading = new QLabel(title, parent);
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    // The dialog title: 20 pixels, extra-bold.
    f.setPixelSize(20);
    f.setWeight(QFont::ExtraBold);
    heading->setFont(f);
    return heading;
}
