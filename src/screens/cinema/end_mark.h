#pragma once

#include "screens/cinema/intro_effects.h"
#include "utils/timer_source.h"

#include <QWidget>
#include <functional>
#include <memory>

class AnimationClock;
class Timer;

/// The animated "– ENDE –" under the last text of a story: 700 ms after it
/// becomes visible it fades in while rising 12 pixels over 1100 ms; becoming
/// invisible cancels a pending start and resets it.
class EndMark : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStartDelay{700};
    static constexpr std::chrono::milliseconds kRise{1100};

    EndMark(bool visible, const EffectTextStyle& style, TimerSource& timers = TimerSource::system(),
            QWidget* parent = nullptr);
    ~EndMark() override;

    static QString text();
    void setMarkVisible(bool visible);
    bool markVisible() const { return m_visible; }
    /// The rise clock (0 … 1, before easing).
    double progress() const;
    /// Eased progress: the mark's opacity; it sits (1 - e) × 12 pixels lower.
    double eased() const;
    bool startPending() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void reset();

    bool m_visible;
    EffectTextStyle m_style;
    TimerSource& m_timers;
    std::unique_ptr<AnimationClock> m_ctrl;
    std::unique_ptr<Timer> m_startTimer;
};

/// The last text page's paragraph with the end mark below it; the mark shows
/// once the page is active and, with the typewriter, once typing is done.
class EndStory : public QWidget {
    Q_OBJECT
public:
    using TypingCallback = std::function<void(bool typing)>;
    /// Makes the paragraph view, handing it the callback its typewriter reports to.
    using ParagraphBuilder = std::function<QWidget*(TypingCallback onTyping, QWidget* parent)>;

    EndStory(ParagraphBuilder paragraph, const EffectTextStyle& markStyle, bool active, bool typewriter,
             TypingCallback onTyping, TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);

    void setActive(bool active);
    bool active() const { return m_active; }
    bool done() const { return m_done; }
    QWidget* paragraph() const { return m_paragraph; }
    EndMark* mark() const { return m_mark; }

private:
    void handleStatus(bool typing);
    void updateMark();

    bool m_active;
    bool m_typewriter;
    TypingCallback m_onTyping;
    bool m_done = false;
    QWidget* m_paragraph = nullptr;
    EndMark* m_mark = nullptr;
};
