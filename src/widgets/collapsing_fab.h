#pragma once

#include <QIcon>
#include <QPushButton>
#include <functional>
#include <memory>

class QAbstractScrollArea;
class QLabel;
class QVariantAnimation;
class Timer;
class TimerSource;

/// Whether a floating action button is extended (icon and label) or shrunk
/// to its icon; it collapses while the user scrolls a list towards its end
/// and extends when the scrolling stops, turns back or reaches the top.
/// Qt reports no end of a scroll, so a released scroll bar handle and a
/// short pause after any other scroll movement (wheel, keys) count as one.
class FabExtendController : public QObject {
    Q_OBJECT
public:
    static constexpr int scrollPauseMs = 150;

    explicit FabExtendController(TimerSource& timers, QObject* parent = nullptr);
    ~FabExtendController() override;

    bool isExtended() const { return m_extended; }
    /// Sets the flag; `changed` fires only when it differs.
    void setExtended(bool extended);

    /// Follows the vertical scrolling of `list` (its own scroll bar only, so
    /// scrollables nested inside it change nothing); returns `list`.
    QAbstractScrollArea* wrap(QAbstractScrollArea* list);

signals:
    void changed(bool extended);

private:
    void onScrolled(QAbstractScrollArea* list, int previous, int value);
    void onScrollEnd(QAbstractScrollArea* list);

    TimerSource& m_timers;
    bool m_extended = true;
    std::unique_ptr<Timer> m_pause;
};

/// An extended floating action button whose label clips to zero width while
/// its controller is collapsed (animated over 220 ms); always enabled while
/// it has a callback.
class CollapsingFab : public QPushButton {
    Q_OBJECT
public:
    CollapsingFab(FabExtendController* controller, const QIcon& icon, const QString& label,
                  std::function<void()> onPressed, QWidget* parent = nullptr);

    /// Width the label is shown at now (the animation's current value).
    int labelWidth() const;
    /// The width the label is heading to: full when extended, 0 when collapsed.
    int labelTargetWidth() const { return m_target; }

    /// Icon and label as they are laid out now (the button follows its content).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow(bool extended);
    void inkLabel();

    QLabel* m_label;
    QVariantAnimation* m_animation;
    int m_full = 0;
    int m_target = 0;
};

/// Holds the one `FabExtendController` of a screen; it starts extended each
/// time the scope is created and is handed to the screen's builder.
class CollapsingFabScope : public QWidget {
    Q_OBJECT
public:
    CollapsingFabScope(std::function<QWidget*(FabExtendController*)> builder, TimerSource& timers,
                       QWidget* parent = nullptr);

    FabExtendController* controller() const { return m_controller; }

private:
    FabExtendController* m_controller;
};
