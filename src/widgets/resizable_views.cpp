#include "widgets/resizable_views.h"

#include "services/settings/layout_prefs.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace {

constexpr int splitDividerWidth = 10;

/// A bar that reports its drag movement along one axis.
class AxisDragBar : public QWidget {
public:
    AxisDragBar(Qt::Orientation axis, std::function<void(double)> onMove, std::function<void()> onEnd,
                QWidget* parent)
        : QWidget(parent)
        , m_axis(axis)
        , m_onMove(std::move(onMove))
        , m_onEnd(std::move(onEnd))
    {
        setCursor(axis == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor c = uicolor::outlineVariant(this);
        if (m_axis == Qt::Horizontal)
            p.fillRect(QRectF(width() / 2.0 - 1, 0, 2, height()), c);
        else
            p.fillRect(QRectF(width() / 2.0 - 20, height() / 2.0 - 2, 40, 4), c);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_last = e->globalPosition();
        m_pressed = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_pressed)
            return;
        const QPointF d = e->globalPosition() - m_last;
        m_last = e->globalPosition();
        m_onMove(m_axis == Qt::Horizontal ? d.x() : d.y());
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_pressed) {
            m_pressed = false;
            m_onEnd();
        }
    }

private:
    Qt::Orientation m_axis;
    std::function<void(double)> m_onMove;
    std::function<void()> m_onEnd;
    QPointF m_last;
    bool m_pressed = false;
};

double storedNumber(LayoutPrefs* prefs, const QString& key, double fallback)
{
    return prefs ? prefs->fraction(key, fallback) : fallback;
}

} // namespace

ResizableSplit::ResizableSplit(const QString& prefsKey, QWidget* first, QWidget* second, LayoutPrefs* prefs,
                               double initialFraction, double minFraction, double maxFraction, QWidget* parent)
    : QWidget(parent)
    , m_key(prefsKey)
    , m_prefs(prefs)
    , m_first(first)
    , m_second(second)
    , m_min(minFraction)
    , m_max(maxFraction)
    , m_fraction(std::clamp(storedNumber(prefs, prefsKey, initialFraction), minFraction, maxFraction))
{
    first->setParent(this);
    second->setParent(this);
    m_divider = new AxisDragBar(Qt::Horizontal, [this](double dx) { dragBy(dx); }, [this] { endDrag(); }, this);
    relayout();
}

void ResizableSplit::dragBy(double dx)
{
    const double available = std::max(1, width() - splitDividerWidth);
    m_fraction = std::clamp(m_fraction + dx / available, m_min, m_max);
    relayout();
}

void ResizableSplit::endDrag()
{
    if (m_prefs)
        m_prefs->setFraction(m_key, m_fraction);
}

void ResizableSplit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ResizableSplit::relayout()
{
    const double available = std::max(0, width() - splitDividerWidth);
    const int firstWidth =
        int(std::lround(std::clamp(m_fraction * available, m_min * available, m_max * available)));
    m_first->setGeometry(0, 0, firstWidth, height());
    m_divider->setGeometry(firstWidth, 0, splitDividerWidth, height());
    m_second->setGeometry(firstWidth + splitDividerWidth, 0,
                          std::max(0, width() - firstWidth - splitDividerWidth), height());
}

ResizableField::ResizableField(QWidget* child, const QString& prefsKey, LayoutPrefs* prefs, double initialHeight,
                               double minHeight, double maxHeight, QWidget* parent)
    : QWidget(parent)
    , m_key(prefsKey)
    , m_prefs(prefs)
    , m_child(child)
    , m_min(minHeight)
    , m_max(maxHeight)
    , m_height(std::clamp(storedNumber(prefs, prefsKey, initialHeight), minHeight, maxHeight))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    child->setParent(this);
    layout->addWidget(child);
    m_bar = new AxisDragBar(Qt::Vertical, [this](double dy) { dragBy(dy); }, [this] { endDrag(); }, this);
    m_bar->setFixedHeight(16);
    layout->addWidget(m_bar);
    child->setFixedHeight(int(std::lround(m_height)));
}

void ResizableField::dragBy(double dy)
{
    m_height = std::clamp(m_height + dy, m_min, m_max);
    m_child->setFixedHeight(int(std::lround(m_height)));
}

void ResizableField::endDrag()
{
    if (m_prefs)
        m_prefs->setFraction(m_key, m_height);
}

CollapsibleCard::CollapsibleCard(const QString& iconText, const QString& title, const QString& prefsKey,
                                 LayoutPrefs* prefs, BodyBuilder body, bool initiallyExpanded,
                                 const QString& summary, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_key(prefsKey)
    , m_prefs(prefs)
    , m_builder(std::move(body))
    , m_expanded(prefs ? prefs->flag(prefsKey, initiallyExpanded) : initiallyExpanded)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(this);
    header->setCursor(Qt::PointingHandCursor);
    auto* headerRow = new QHBoxLayout(header);
    auto* headerText = new QVBoxLayout;
    headerText->addWidget(new SectionHeader(iconText, title, header));
    if (!summary.isEmpty()) {
        m_summary = new QLabel(summary, header);
        m_summary->setTextFormat(Qt::PlainText);
        QPalette p = m_summary->palette();
        p.setColor(QPalette::WindowText, uicolor::muted(this));
        m_summary->setPalette(p);
        headerText->addSpacing(6);
        headerText->addWidget(m_summary);
    }
    headerRow->addLayout(headerText, 1);
    if (trailing) {
        trailing->setParent(header);
        headerRow->addWidget(trailing);
        headerRow->addSpacing(10);
    }
    m_arrow = new QToolButton(header);
    m_arrow->setObjectName(QStringLiteral("cardToggle"));
    m_arrow->setAutoRaise(true);
    headerRow->addWidget(m_arrow);
    layout->addWidget(header);
    m_bodyHost = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_bodyHost);
    bodyLayout->setContentsMargins(16, 8, 16, 16);
    layout->addWidget(m_bodyHost);
    connect(m_arrow, &QToolButton::clicked, this, &CollapsibleCard::toggle);
    apply();
}

void CollapsibleCard::toggle()
{
    m_expanded = !m_expanded;
    if (m_prefs)
        m_prefs->setFlag(m_key, m_expanded);
    apply();
}

void CollapsibleCard::apply()
{
    if (m_expanded && !m_body && m_builder) {
        m_body = m_builder();
        m_body->setParent(m_bodyHost);
        m_bodyHost->layout()->addWidget(m_body);
    }
    m_bodyHost->setVisible(m_expanded);
    if (m_summary)
        m_summary->setVisible(!m_expanded);
    m_arrow->setText(m_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
}
