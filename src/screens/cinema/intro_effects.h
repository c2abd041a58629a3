#pragma once

#include "models/cinema_settings.h"
#include "utils/timer_source.h"

#include <QColor>
#include <QFont>
#include <QGraphicsEffect>
#include <QList>
#include <QTextObjectInterface>
#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AnimationClock;
class QPainter;

/// Font and colour of a text the effect views draw.
struct EffectTextStyle {
    QFont font;
    QColor color = QColor(0xFF3D2B1F);
    /// Line height as a multiple of the font size.
    double lineHeight = 1.0;
};

// ---------------------------------------------------------------------------
// One-shot poses (fade, slide up, slide from the side, zoom, pop)

/// How content looks at progress p of a one-shot intro: an opacity and a
/// transform in the content's own coordinates (scales are about its centre).
/// `posed` is false for effects without a pose: the content stays unchanged.
struct IntroPose {
    bool posed = false;
    double opacity = 1;
    QTransform transform;
};

/// The pose of `effect` at progress p (clamped to 0 … 1) for content of `size`.
IntroPose applyIntro(IntroEffect effect, double p, QSizeF size = {});
/// True for the effects that have a one-shot pose.
bool isIntroPose(IntroEffect effect);

/// Draws the widget it is set on through a one-shot pose; set the progress
/// from the page's 600 ms clock (or 0 for a page that has not started).
class IntroPoseEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit IntroPoseEffect(IntroEffect effect, double progress = 0, QObject* parent = nullptr);
    IntroEffect effect() const { return m_effect; }
    double progress() const { return m_progress; }
    void setProgress(double progress);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    IntroEffect m_effect;
    double m_progress;
};

// ---------------------------------------------------------------------------
// Looping effects

/// Paints one frame of the gold shimmer along `area` (t: turn of the sweep, 0 … 1).
void paintShimmerBorder(QPainter& painter, const QRectF& area, double t);

/// One sparkle of the star sparkle effect.
struct Spark {
    double x = 0;     ///< 0 … 1 of the width
    double y = 0;     ///< 0 … 1 of the height
    double phase = 0; ///< 0 … 1
    double size = 5;  ///< 5 … 14 pixels
    double speed = 1; ///< twinkles per clock cycle, 0.6 … 1.5
};

/// The fixed eight sparks (seed 7), the same in every sparkle view.
QList<Spark> makeSparks();
/// The twinkle of a spark at clock value t; the spark is skipped at 0.03 or less.
double sparkTwinkle(const Spark& spark, double t);
/// Paints the sparks over a layer of `size`; answers how many were drawn.
int paintSparkles(QPainter& painter, QSizeF size, const QList<Spark>& sparks, double t);

/// Paints the golden initial with its left end of the baseline at `baseline`;
/// t moves the pale highlight from left to right through the letter.
void paintGoldenInitial(QPainter& painter, QPointF baseline, const QString& letter, const QFont& font,
                        double t);

/// Where a looping effect's clock comes from: a clock of its own ticked by
/// `timers` (started when first shown, released with the view), or a clock
/// given from outside (the preview dialog drives all its effects with one).
struct EffectClock {
    EffectClock(TimerSource& timers) : timers(&timers) {}
    EffectClock(AnimationClock& external) : external(&external) {}
    TimerSource* timers = nullptr;
    AnimationClock* external = nullptr;
};

/// Base of the shimmer, sparkle and golden-initial views: the looping clock,
/// and the content view (if any), which fills the view.
class LoopingEffectView : public QWidget {
    Q_OBJECT
public:
    double clockValue() const;
    AnimationClock& clock() const;
    QWidget* content() const { return m_content; }

protected:
    LoopingEffectView(std::chrono::milliseconds period, EffectClock source, QWidget* content, QWidget* parent);
    ~LoopingEffectView() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// Called when the clock value moved; repaints by default.
    virtual void onClockValue();

private:
    std::unique_ptr<AnimationClock> m_own;
    QPointer<AnimationClock> m_clock;
    QWidget* m_content;
    double m_lastValue = -1;
};

/// A shimmering gold border over its content (6 s per turn).
class ShimmerBorder : public LoopingEffectView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPeriod{6000};
    explicit ShimmerBorder(QWidget* content, EffectClock clock = TimerSource::system(), QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void onClockValue() override;

private:
    QWidget* m_overlay = nullptr;
};

/// Twinkling stars under its content, showing through its transparent parts (4 s per cycle).
class StarSparkle : public LoopingEffectView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPeriod{4000};
    explicit StarSparkle(QWidget* content, EffectClock clock = TimerSource::system(), QWidget* parent = nullptr);
    const QList<Spark>& sparks() const { return m_sparks; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Spark> m_sparks;
};

/// A first letter in gold with a dark outline and a highlight sweeping through it (3 s).
class GoldenInitial : public LoopingEffectView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPeriod{3000};
    GoldenInitial(const QString& letter, const QFont& font, EffectClock clock = TimerSource::system(),
                  QWidget* parent = nullptr);
    const QString& letter() const { return m_letter; }
    const QFont& textFont() const { return m_font; }
    /// Distance from the widget's top to the letter's baseline.
    int baseline() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_letter;
    QFont m_font;
};

/// Golden initials standing inside a text document: registered once on a
/// document with the source of the clock value, then inserted at a cursor.
class GoldenInitialTextObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kObjectType = QTextFormat::UserObject + 17;

    /// Registers the handler on `document` (it becomes the handler's parent).
    static GoldenInitialTextObject* registerOn(QTextDocument* document, std::function<double()> clockValue);
    /// Inserts `letter` as a golden initial in `font`; `centred` centres it on its
    /// line, otherwise it stands on the baseline.
    static void insert(QTextCursor& cursor, const QString& letter, const QFont& font, bool centred);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    GoldenInitialTextObject(std::function<double()> clockValue, QObject* parent);
    std::function<double()> m_clockValue;
};

// ---------------------------------------------------------------------------
// Typewriter

/// What the page tells its typewriter; compared old against new on every change.
struct TypewriterInputs {
    /// The page is the current page and the countdown is over.
    bool active = false;
    /// The presentation is paused.
    bool paused = false;
    /// Typing must wait (the right page of a spread while the left one types).
    bool held = false;
    /// Characters already spoken by the narration; drives the text instead of the clock.
    std::optional<int> revealCount;

    bool operator==(const TypewriterInputs&) const = default;
};

/// Time to type `characterCount` characters: 40 ms each, within 700 … 12 000 ms.
std::chrono::milliseconds typewriterDuration(int characterCount);

/// Types a paragraph character by character. The page gives the content view
/// (its auto-fitting text) and a function that shows the first n characters
/// in it (the rest stays in place but transparent); the typewriter calls that
/// function whenever the number of visible characters changes, and reports
/// through the typing callback: true while it types or waits, false once done,
/// switched off or destroyed. Reports come after the current frame.
class Typewriter : public QWidget {
    Q_OBJECT
public:
    using ShowCharacters = std::function<void(int shown)>;
    using TypingCallback = std::function<void(bool typing)>;

    Typewriter(int characterCount, ShowCharacters show, const TypewriterInputs& inputs,
               TypingCallback onTyping = {}, TimerSource& timers = TimerSource::system(),
               QWidget* parent = nullptr);
    ~Typewriter() override;

    /// The view that shows the text; it fills the typewriter.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    /// Applies changed inputs by the rules of the typewriter.
    void setInputs(const TypewriterInputs& inputs);
    const TypewriterInputs& inputs() const { return m_inputs; }

    int characterCount() const { return m_count; }
    /// Characters visible now.
    int shownCharacters() const { return m_shown; }
    /// The last reported typing value.
    bool typing() const { return m_reported; }
    AnimationClock& clock() const { return *m_clock; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void report(bool typing);
    void syncExternalStatus();
    void start();

    int m_count;
    ShowCharacters m_show;
    TypewriterInputs m_inputs;
    TypingCallback m_onTyping;
    std::unique_ptr<AnimationClock> m_clock;
    QWidget* m_content = nullptr;
    bool m_reported = false;
    int m_shown = -1;
};
