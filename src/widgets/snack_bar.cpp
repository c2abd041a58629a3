/*
 * Shows short floating messages at the foot of a window or screen. showSnack finds the host for a
 * widget, builds a description with that widget's colours and passes it to the host's show, which
 * dismisses the previous view, places the new one and starts its closing timer. The error
 * functions first turn an exception or a text into something to display and then take the same
 * path. A view is current only while m_current points to it; once dismissed it slides away and
 * deletes itself without the host. The timer source and the root host are shared through two
 * globals.
 */
#include "widgets/snack_bar.h"

#include "l10n/app_localizations.h"
#include "utils/user_error.h"
#include "utils/timer_source.h"
#include "widgets/widget_texts.h"
#include "utils/user_error_text.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSnackMaxWidth = 560;
constexpr int kSnackBottomGap = 16;
// Null selects the system timers. The pointer is not owned here, so a source that has been set
// must outlive its use or be replaced first.
TimerSource* g_snackTimers = nullptr;
// A QPointer, so root() gives null once that host has been destroyed instead of a dangling
// pointer.
QPointer<SnackHost> g_rootSnackHost;

TimerSource& snackTimers()
{
    return g_snackTimers ? *g_snackTimers : TimerSource::system();
}

/// The theme of `context` as its palette shows it.
ColorScheme snackSchemeOf(const QWidget* context)
{
    const QPalette p = context ? context->palette() : QPalette();
    // The theme is judged by contrast: a window colour of lightness 30 under text of lightness 220
    // counts as dark.
    const bool dark = p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
    ColorScheme scheme = ColorScheme::fromSeed(p.color(QPalette::Highlight).rgb(), dark);
    scheme.primary = p.color(QPalette::Highlight);
    return scheme;
}

/// The kind's icon, drawn white into a 30 px circle of white at 24 %.
class SnackIcon final : public QWidget {
public:
    SnackIcon(SnackKind kind, QWidget* parent) : QWidget(parent), m_kind(kind) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, qRound(255 * 0.24)));
        p.drawEllipse(rect());
        p.translate(6, 6); // the 18 px glyph area
        QPen pen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        switch (m_kind) {
        case SnackKind::info: { // sparkles: a four-pointed star and a small one
            QPainterPath star;
            star.moveTo(8, 1);
            star.quadTo(9, 7, 15, 8);
            star.quadTo(9, 9, 8, 15);
            star.quadTo(7, 9, 1, 8);
            star.quadTo(7, 7, 8, 1);
            p.setBrush(Qt::white);
            p.drawPath(star);
            p.drawEllipse(QPointF(15, 15), 1.8, 1.8);
            break;
        }
        case SnackKind::success: { // party popper: a cone with confetti
            QPainterPath cone;
            cone.moveTo(2, 16);
            cone.lineTo(6, 5);
            cone.lineTo(13, 12);
            cone.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(cone);
            p.drawEllipse(QPointF(12, 3), 1.5, 1.5);
            p.drawEllipse(QPointF(16, 7), 1.5, 1.5);
            p.drawEllipse(QPointF(15, 2), 1.0, 1.0);
            break;
        }
        case SnackKind::error: { // unhappy face
            p.setBrush(Qt::NoBrush);
            p.setPen(pen);
            p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(6.5, 7), 1.3, 1.3);
            p.drawEllipse(QPointF(11.5, 7), 1.3, 1.3);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. From 30° over 120° the arc crosses the top of its rectangle, so the corners
            // of the mouth point down.
            p.drawArc(QRectF(5, 11, 8, 5), 30 * 16, 120 * 16);
            break;
        }
        }
    }

private:
    SnackKind m_kind;
};

} // namespace

SnackStyle snackStyleFor(SnackKind kind, const ColorScheme& scheme)
{
    switch (kind) {
    case SnackKind::success:
        return {QColor::fromRgba(0xFF36B37E), QColor::fromRgba(0xFF2FA98C)};
    case SnackKind::error:
        return {QColor::fromRgba(0xFFF06548), QColor::fromRgba(0xFFE0457B)};
    case SnackKind::info:
        break;
    }
    return {scheme.primary, scheme.secondary};
}

// ---------------------------------------------------------------- view

SnackBarView::SnackBarView(const SnackDescription& description, QWidget* parent)
    : QWidget(parent), m_description(description)
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(new SnackIcon(description.kind, this), 0, Qt::AlignVCenter);

    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("snackMessage"));
    // Plain text, so that angle brackets or other markup in a message appear literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(description.message);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    row->addWidget(label, 1);

    if (!description.actionLabel.isEmpty()) {
        m_button = new QPushButton(description.actionLabel, this);
        m_button->setObjectName(QStringLiteral("snackAction"));
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; font-weight: 700; background: rgba(255,255,255,56);"
            " border: none; border-radius: 10px; padding: 6px 12px; }"
            "QPushButton:hover { background: rgba(255,255,255,80); }"));
        row->addWidget(m_button, 0, Qt::AlignVCenter);
        connect(m_button, &QPushButton::clicked, this, &SnackBarView::actionPressed);
    }

    const SnackStyle style = snackStyleFor(description.kind, description.scheme);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    QColor shadowColour = style.to;
    shadowColour.setAlphaF(0.4);
    shadow->setColor(shadowColour);
    shadow->setOffset(0, 5);
    shadow->setBlurRadius(14);
    setGraphicsEffect(shadow);
}

void SnackBarView::paintEvent(QPaintEvent*)
{
    // The style comes from the description stored at construction, so a theme change does not
    // recolour a message already on display.
    const SnackStyle style = snackStyleFor(m_description.kind, m_description.scheme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, style.from);
    gradient.setColorAt(1, style.to);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 18, 18);
    p.fillPath(box, gradient);
}

void SnackBarView::leave()
{
    // A second call must not start another slide from a position already on the way out.
    if (m_leaving)
        return;
    m_leaving = true;
    // The shadow effect occupies this widget, so the fade is a slide-down out of view.
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(180);
    slide->setStartValue(pos());
    // A view 50 px high in an area of 600 sits at y = 600 - 50 - 16 = 534; moving it by 50 + 16
    // puts its top at 600, just past the edge, where the parent clips it.
    slide->setEndValue(pos() + QPoint(0, height() + kSnackBottomGap));
    slide->setEasingCurve(QEasingCurve::InCubic);
    connect(slide, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------- host

SnackHost::SnackHost(QWidget* owner, QWidget* area) : QObject(owner), m_window(area)
{
    setObjectName(QStringLiteral("snackHost"));
    // The filter reports the area's resizes, which is how a shown message stays centred at the
    // foot.
    area->installEventFilter(this);
}

// Out of line: the timer's type is complete only here.
SnackHost::~SnackHost() = default;

SnackHost* SnackHost::of(QWidget* context)
{
    // Without a context only the root host can serve, and the result is null when none is set.
    if (!context)
        return root();
    // A host is a direct child of the widget it serves; the window ends the walk.
    QWidget* window = context->window();
    for (QWidget* w = context; w; w = w->parentWidget()) {
        // Matched by type and by the object name set in the constructor, so the two names must
        // stay the same. The limit to direct children keeps out a host deeper in the tree that
        // serves a screen `context` is not part of.
        if (auto* host = w->findChild<SnackHost*>(QStringLiteral("snackHost"), Qt::FindDirectChildrenOnly))
            return host;
        if (w == window)
            break;
    }
    return new SnackHost(window, window);
}

SnackHost* SnackHost::install(QWidget* owner, QWidget* area)
{
    // An owner that already has a host keeps it, and `area` is then ignored.
    if (auto* host = owner->findChild<SnackHost*>(QStringLiteral("snackHost"), Qt::FindDirectChildrenOnly))
        return host;
    return new SnackHost(owner, area);
}

SnackHost* SnackHost::root()
{
    return g_rootSnackHost.data();
}

void SnackHost::setRoot(SnackHost* host)
{
    g_rootSnackHost = host;
}

void SnackHost::setTimerSource(TimerSource* timers)
{
    g_snackTimers = timers;
}

void SnackHost::show(const SnackDescription& description)
{
    // The area may be destroyed before the host, which belongs to the owner; the QPointer is null
    // from then on.
    if (!m_window)
        return;
    // This also drops the old timer, so it cannot close the new message early.
    hideCurrent();
    auto* view = new SnackBarView(description, m_window);
    m_current = view;
    // The callbacks below may run after this view has been replaced. They compare it with
    // m_current so that a late click or timeout does not close a newer message.
    QPointer<SnackBarView> guarded = view;
    auto onAction = description.onAction;
    connect(view, &SnackBarView::actionPressed, this, [this, guarded, onAction] {
        // The message closes first, then the action runs.
        if (guarded && guarded == m_current)
            hideCurrent();
        if (onAction)
            onAction();
    });
    place();
    view->show();
    view->raise();
    m_closeTimer = snackTimers().start(description.duration, false, [this, guarded] {
        if (guarded && guarded == m_current)
            hideCurrent();
    });
}

void SnackHost::hideCurrent()
{
    m_closeTimer.reset();
    if (SnackBarView* view = m_current.data()) {
        // Cleared before leave: place() then finds no current view, and a resize during the slide
        // does not pull the message back up.
        m_current.clear();
        view->leave();
    }
}

void SnackHost::place()
{
    SnackBarView* view = m_current.data();
    if (!view || !m_window)
        return;
    // An area 400 px wide allows 400 - 2 * 16 = 368; one of 1000 px allows 560, and a box that
    // wide starts at x = 220. Below 152 px the floor of 120 applies.
    const int available = std::max(120, m_window->width() - 2 * kSnackBottomGap);
    const int maxWidth = std::min(kSnackMaxWidth, available);
    view->setMaximumWidth(maxWidth);
    // Hug the text: as wide as it wants up to the limit, then wrap.
    const int width = std::min(view->sizeHint().width(), maxWidth);
    // The message wraps, so the height depends on the width chosen above; the plain size hint
    // assumes a width of its own and could be too low.
    const int height = view->layout()->hasHeightForWidth() ? view->layout()->totalHeightForWidth(width)
                                                           : view->sizeHint().height();
    view->setGeometry((m_window->width() - width) / 2, m_window->height() - height - kSnackBottomGap, width, height);
}

bool SnackHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- operations

SnackDescription huggingSnackBar(QWidget* context, const QString& message, std::chrono::milliseconds duration,
                                 const QString& actionLabel, SnackKind kind, std::function<void()> onAction)
{
    SnackDescription d;
    d.message = message;
    d.duration = duration;
    d.kind = kind;
    d.actionLabel = actionLabel;
    d.onAction = std::move(onAction);
    d.scheme = snackSchemeOf(context);
    return d;
}

void showSnack(QWidget* context, const QString& message, SnackKind kind, std::chrono::milliseconds duration,
               const QString& actionLabel, std::function<void()> onAction)
{
    SnackHost* host = SnackHost::of(context);
    if (!host)
        return;
    host->show(huggingSnackBar(context ? context : host->window(), message, duration, actionLabel, kind,
                               std::move(onAction)));
}

QString errorSnackText(const QString& errorText)
{
    static const QString marker = QStringLiteral("Exception: ");
    QString text = errorText;
    const qsizetype at = text.indexOf(marker);
    // Only the first marker goes: "Exception: no network" becomes "no network". Text without it is
    // returned unchanged.
    if (at >= 0)
        text.remove(at, marker.size());
    return text;
}

QString errorSnackText(std::exception_ptr error)
{
    // rethrow_exception requires a non-null pointer, so a null one ends here with an empty text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception&) {
        // A UserError's detail is for the log, never for the user; any other
        // error's text goes to the log, and the author reads that the action
        // did not happen.
        return userErrorText(error, uiTexts(nullptr).uncaughtErrorSnack());
    } catch (const QString& text) {
        return errorSnackText(text);
    } catch (...) {
        return uiTexts(nullptr).snackUnknownError();
    }
}

void showErrorSnackBar(QWidget* context, const QString& errorText, std::function<void()> onRetry)
{
    // Decided before onRetry is moved from below. An empty label means no button, so a call
    // without onRetry offers nothing to press.
    const QString retry = onRetry ? uiTexts(context).snackRetry() : QString();
    showSnack(context, errorSnackText(errorText), SnackKind::error, std::chrono::seconds(8), retry,
              std::move(onRetry));
}

void showErrorSnackBar(QWidget* context, std::exception_ptr error, std::function<void()> onRetry)
{
    const QString retry = onRetry ? uiTexts(context).snackRetry() : QString();
    showSnack(context, errorSnackText(error), SnackKind::error, std::chrono::seconds(8), retry, std::move(onRetry));
}

#include "moc_snack_bar.cpp"
