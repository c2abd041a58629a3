/*
 * Shrinks a floating button to its icon while a list scrolls down and extends it when scrolling
 * turns upwards, nears the top or ends. FabExtendController turns the scroll bar movements of the
 * wrapped lists into one extended flag, and CollapsingFab animates its label's width to follow it.
 * CollapsingFabScope creates the controller first and hands it to the builder, which can wrap its
 * lists with it and pass it to the button.
 */
#include "widgets/collapsing_fab.h"

#include "utils/timer_source.h"
#include "widgets/widget_texts.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVariantAnimation>
#include <memory>

namespace {
constexpr int fabTopSlackPx = 2;
constexpr int fabAnimationMs = 220;
} // namespace

FabExtendController::FabExtendController(TimerSource& timers, QObject* parent) : QObject(parent), m_timers(timers) {}

FabExtendController::~FabExtendController() = default;

// Emits only on a real change, so a long scroll in one direction starts one animation, not one per
// step.
void FabExtendController::setExtended(bool extended)
{
    if (m_extended == extended)
        return;
    m_extended = extended;
    emit changed(extended);
}

QAbstractScrollArea* FabExtendController::wrap(QAbstractScrollArea* list)
{
    QScrollBar* bar = list->verticalScrollBar();
    // Each wrapped list (one per tab, say) keeps its own last position for the direction.
    auto last = std::make_shared<int>(bar->value());
    connect(bar, &QScrollBar::valueChanged, this, [this, list, last](int value) {
        const int previous = *last;
        *last = value;
        onScrolled(list, previous, value);
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this, list] { onScrollEnd(list); });
    return list;
}

void FabExtendController::onScrolled(QAbstractScrollArea* list, int previous, int value)
{
    QScrollBar* bar = list->verticalScrollBar();
    // Within 2 pixels of the top the button is extended whatever the direction, and there is no
    // pause to wait for.
    if (value <= bar->minimum() + fabTopSlackPx) {
        m_pause.reset();
        setExtended(true);
        return;
    }
    // Moving from 260 to 300 collapses, from 300 to 260 extends.
    setExtended(value < previous);
    // A dragged handle ends with its release; any other movement ends with a pause.
    if (bar->isSliderDown()) {
        m_pause.reset();
        return;
    }
    // Each further step replaces the pause, so it is counted from the last movement.
    m_pause = m_timers.start(std::chrono::milliseconds(scrollPauseMs), false, [this, list] { onScrollEnd(list); });
}

void FabExtendController::onScrollEnd(QAbstractScrollArea* list)
{
    // The pause can end after its list has been deleted, so this pointer must not be dereferenced
    // here.
    Q_UNUSED(list);
    m_pause.reset();
    setExtended(true);
}

// ---------------------------------------------------------------------------

CollapsingFab::CollapsingFab(FabExtendController* controller, const QIcon& icon, const QString& label,
                             std::function<void()> onPressed, QWidget* parent)
    : QPushButton(parent)
{
    setToolTip(label);
    // Tested before the move below empties the function; without an action the button is disabled.
    setEnabled(bool(onPressed));
    if (onPressed)
        connect(this, &QPushButton::clicked, this, [cb = std::move(onPressed)] { cb(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon.pixmap(24, 24));
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel);
    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = m_label->font();
    f.setWeight(QFont::DemiBold);
    m_label->setFont(f);
    // Style and the heavier font must be in place before measuring, as m_full is taken just once.
    m_label->ensurePolished();
    m_full = m_label->sizeHint().width();
    row->addWidget(m_label);
    inkLabel();

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(fabAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_label->setFixedWidth(v.toInt());
        m_label->setVisible(v.toInt() > 0);
        updateGeometry();
    });

    const bool extended = controller ? controller->isExtended() : true;
    // The first width is set without animation; without a controller the label simply stays
    // extended.
    m_target = extended ? m_full : 0;
    m_label->setFixedWidth(m_target);
    m_label->setVisible(m_target > 0);
    if (controller)
        connect(controller, &FabExtendController::changed, this, &CollapsingFab::follow);
}

QSize CollapsingFab::sizeHint() const
{
    // Icon and text are child labels in a layout, so QPushButton's own hint would not count them.
    return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
}

QSize CollapsingFab::minimumSizeHint() const
{
    return sizeHint();
}

void CollapsingFab::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        inkLabel();
}

/// The label is a widget of its own, drawn in the window's text colour; on
/// the filled primary it takes a readable light ink, as the button text does.
void CollapsingFab::inkLabel()
{
    const QColor ink = uicolor::readableOn(QColor(Qt::white), uicolor::primary(this));
    const QString sheet = QStringLiteral("QLabel { color: %1; background: transparent; }").arg(ink.name());
    // Skips the restyling when a palette change leaves the ink as it was.
    if (m_label->styleSheet() == sheet)
        return;
    m_label->setStyleSheet(sheet);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, ink);
    m_label->setPalette(p);
}

int CollapsingFab::labelWidth() const
{
    // setFixedWidth sets the maximum too, so this is the animation's current width even while the
    // label is hidden.
    return m_label->maximumWidth();
}

void CollapsingFab::follow(bool extended)
{
    m_target = extended ? m_full : 0;
    m_animation->stop();
    // Starts from the width reached so far: turned back at 50 of 120, the label grows from 50
    // instead of jumping.
    m_animation->setStartValue(m_label->maximumWidth());
    m_animation->setEndValue(m_target);
    m_animation->start();
}

// ---------------------------------------------------------------------------

CollapsingFabScope::CollapsingFabScope(std::function<QWidget*(FabExtendController*)> builder, TimerSource& timers,
                                       QWidget* parent)
    : QWidget(parent), m_controller(new FabExtendController(timers, this))
{
    // A missing builder or a null screen leaves the scope empty.
    if (QWidget* screen = builder ? builder(m_controller) : nullptr)
        setSoleChild(this, screen);
}

#include "moc_collapsing_fab.cpp"
