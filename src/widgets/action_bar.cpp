/*
 * Shows a main widget on the left, as many action buttons as fit on the right, and a menu button
 * for whatever is left over. All of it is decided in relayout(), which runs at construction, on
 * each resize and when the disabled entries change. It first fits the main widget, then counts and
 * places the buttons, and finally refills the menu. Buttons and menu entries alike report their
 * value through the same signal.
 */
#include "widgets/action_bar.h"

#include "widgets/widget_texts.h"

#include <QMenu>
#include <QToolButton>
#include <cmath>

namespace {

constexpr double barButtonExtent = 48;
constexpr double barSpacing = 8;

} // namespace

int adaptiveVisibleCount(double areaWidth, int actionCount)
{
    // One button's width is set aside for the menu button, and each action needs 48 + 8. An area
    // of 300 gives 252 / 56 = 4.5, so 4 actions; areas that are too small go negative and are
    // clamped to 0.
    const int n = int(std::floor((areaWidth - barButtonExtent) / (barButtonExtent + barSpacing)));
    return std::clamp(n, 0, actionCount);
}

AdaptiveActionBar::AdaptiveActionBar(QWidget* primary, QList<AdaptiveAction> actions,
                                     QList<std::pair<QString, QString>> menuEntries, QWidget* parent)
    : QWidget(parent)
    , m_primary(primary)
    , m_actions(std::move(actions))
    , m_entries(std::move(menuEntries))
{
    // The main button is painted from a hidden frame so that it can be scaled as a whole.
    m_primaryFrame = new QWidget(this);
    primary->setParent(m_primaryFrame);
    // Kept so that relayout can append a font size to it and later restore it unchanged.
    m_primarySheet = primary->styleSheet();
    for (const AdaptiveAction& a : m_actions) {
        auto* b = new QToolButton(this);
        b->setIcon(a.icon);
        b->setToolTip(a.label);
        b->setFixedSize(int(barButtonExtent), int(barButtonExtent));
        b->setEnabled(a.enabled);
        connect(b, &QToolButton::clicked, this, [this, v = a.value] { emit triggered(v); });
        m_buttons.append(b);
    }
    m_more = new QToolButton(this);
    m_more->setText(QStringLiteral("⋮"));
    m_more->setToolTip(uiTexts(this).actionBarMore());
    m_more->setFixedSize(int(barButtonExtent), int(barButtonExtent));
    m_menu = new QMenu(this);
    m_more->setMenu(m_menu);
    m_more->setPopupMode(QToolButton::InstantPopup);
    setMinimumHeight(int(barButtonExtent));
    relayout();
}

void AdaptiveActionBar::setDisabledEntries(const QSet<QString>& values)
{
    // Affects the extra menu entries only; actions carry their own enabled flag.
    m_disabledEntries = values;
    relayout();
}

void AdaptiveActionBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AdaptiveActionBar::relayout()
{
    // The most the main widget may take: in a bar 360 wide, the menu button and a gap leave 304.
    const double limit = std::max(0.0, width() - barButtonExtent - barSpacing);
    // A sheet from an earlier shrink must go before measuring, or the size hint would be the
    // reduced one and the widget could never grow back.
    if (m_primaryShrunk) {
        m_primary->setStyleSheet(m_primarySheet);
        m_primaryShrunk = false;
    }
    // Measured in the font it is drawn in: a style sheet's font, else the inherited one.
    m_primary->ensurePolished();
    const QSize natural = m_primary->sizeHint().expandedTo(m_primary->minimumSize());
    m_scale = natural.width() > limit && natural.width() > 0 ? limit / natural.width() : 1.0;
    int shownW = int(std::floor(natural.width() * m_scale));
    int shownH = std::max(1, int(std::floor(natural.height() * m_scale)));
    if (m_scale < 1) {
        // Drawn smaller as a whole (its font shrinks with it), never clipped or
        // wrapped. A style sheet's font outranks setFont, so the smaller size
        // goes through the button's own sheet, until its text fits.
        const QFont drawn = m_primary->font();
        // A font set in points has no pixel size; the factor converts at 96 pixels per inch.
        double pixels = drawn.pixelSize() > 0 ? drawn.pixelSize() : drawn.pointSizeF() * 4.0 / 3.0;
        pixels = std::max(1.0, pixels * m_scale);
        QSize fitted = natural;
        // Text and padding do not shrink in exact proportion to the font, so the result is
        // measured and corrected, eight times at most.
        for (int attempt = 0; attempt < 8; ++attempt) {
            m_primary->setStyleSheet(m_primarySheet + QStringLiteral("\nQWidget { font-size: %1px; }")
                                                          .arg(std::max(1, int(std::floor(pixels)))));
            m_primaryShrunk = true;
            fitted = m_primary->sizeHint().expandedTo(m_primary->minimumSize());
            if (fitted.width() <= limit || pixels <= 1.0)
                break;
            // Falls by at least one pixel per round. With 12 pixels, a limit of 304 and a measured
            // width of 320, the ratio gives 11.4, so 11 is tried next.
            pixels = std::max(1.0, std::min(pixels - 1.0, pixels * limit / fitted.width()));
        }
        // Holds the limit even if the loop ended without a fit.
        shownW = std::min(fitted.width(), int(std::floor(limit)));
        shownH = std::max(1, std::min(fitted.height(), natural.height()));
    }
    m_primaryFrame->setGeometry(0, (height() - shownH) / 2, shownW, shownH);
    m_primary->setGeometry(0, 0, shownW, shownH);

    const double area = std::max(0.0, width() - shownW - barSpacing);
    m_visible = adaptiveVisibleCount(area, int(m_actions.size()));
    int x = width() - int(barButtonExtent);
    m_more->move(x, (height() - int(barButtonExtent)) / 2);
    for (int i = int(m_buttons.size()) - 1; i >= 0; --i) {
        const bool shown = i < m_visible;
        m_buttons[i]->setVisible(shown);
    }
    // Places from right to left, so the actions keep their order and the last visible one sits
    // beside the menu button. In a bar 600 wide the menu button is at 552 and that action at 496.
    for (int i = m_visible - 1; i >= 0; --i) {
        x -= int(barButtonExtent + barSpacing);
        m_buttons[i]->move(x, (height() - int(barButtonExtent)) / 2);
    }

    // Refilled from scratch, because the number of overflowing actions changes with the width.
    m_menu->clear();
    for (int i = m_visible; i < m_actions.size(); ++i) {
        const AdaptiveAction& a = m_actions[i];
        QAction* entry = m_menu->addAction(a.icon, a.label);
        entry->setEnabled(a.enabled);
        connect(entry, &QAction::triggered, this, [this, v = a.value] { emit triggered(v); });
    }
    // The separator appears only between two groups that both have entries.
    if (m_visible < m_actions.size() && !m_entries.isEmpty())
        m_menu->addSeparator();
    for (const auto& [value, label] : m_entries) {
        QAction* entry = m_menu->addAction(label);
        entry->setEnabled(!m_disabledEntries.contains(value));
        connect(entry, &QAction::triggered, this, [this, v = value] { emit triggered(v); });
    }
}

#include "moc_action_bar.cpp"
