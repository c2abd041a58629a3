#pragma once

#include "utils/timer_source.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

class AnimationClock;
class QGraphicsOpacityEffect;

/// Seek rule of the progress bar: the view nearest to `fraction` (clamped
/// to 0 … 1) of the bar for `views` views.
int cinemaSeekTarget(double fraction, int views);
/// Whole seconds left of an auto-play step of `durationMs` at `progress`
/// (0 … 1); none when there is no duration.
std::optional<int> cinemaSecondsLeft(int durationMs, double progress);

/// A full-screen layer that fades in and out (250 ms) with the controls'
/// visibility; only its visible children take pointer input, and none while
/// it is hidden.
class CinemaFadeLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 250;

    CinemaFadeLayer(TimerSource& timers, QWidget* parent = nullptr);
    ~CinemaFadeLayer() override;

    void setShown(bool shown);
    bool shown() const { return m_shown; }
    double opacity() const;
    /// Lets input reach exactly the visible children (call after placing them).
    void updateMask();

private:
    void apply();

    std::unique_ptr<AnimationClock> m_clock;
    QGraphicsOpacityEffect* m_effect;
    bool m_shown = true;
};

/// A round icon button of the presentation: white icon, bright when on, else
/// dimmed to 70 % (or always bright).
class CinemaIconButton : public QToolButton {
    Q_OBJECT
public:
    CinemaIconButton(const QString& objectName, QWidget* parent = nullptr);
    /// Icon (Material name and a fallback glyph), tooltip, bright or dimmed, an own colour.
    void setLook(const QString& icon, const QString& glyph, const QString& tooltip, bool bright,
                 std::optional<QColor> colour = std::nullopt);
    void setIconPixels(int pixels);
    /// The large round side arrows: black at 35 %, at least 80 × 80.
    void setNavStyle();
    /// White on black at 55 % (the pause button).
    void setFloatingStyle();
    bool bright() const { return m_bright; }
    QString iconName() const { return m_icon; }

private:
    int m_pixels = 24;
    bool m_bright = false;
    QString m_icon;
};

/// A row of a panel or sheet of the presentation: the whole row is the
/// button, its children lay it out and take no input; it lights up under
/// the pointer.
class CinemaSheetRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit CinemaSheetRow(QColor hover, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_hover;
};

/// A dark pill (black at 45 %, radius 20) with text in 70 % white, semi-bold.
class CinemaPillLabel : public QLabel {
    Q_OBJECT
public:
    CinemaPillLabel(const QString& objectName, int pixelSize, QWidget* parent = nullptr);
};

/// The progress bar along the top: 4 units in 70 % white on 12 % white, with
/// a touch band below it; a tap or a horizontal drag reports the fraction.
class CinemaProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 4;
    static constexpr int kTouchBand = 10;

    explicit CinemaProgressBar(QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }

signals:
    /// A tap or drag at `fraction` (0 … 1) of the bar's width.
    void seekRequested(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double m_value = 0;
};

/// The dark pill at the end of the book: "— ENDE —", "Von vorn" and a close button.
class CinemaEndPanel : public QWidget {
    Q_OBJECT
public:
    explicit CinemaEndPanel(QWidget* parent = nullptr);
    QAbstractButton* restartButton() const { return m_restart; }
    QAbstractButton* closeButton() const { return m_close; }

signals:
    void restartRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* m_restart;
    QAbstractButton* m_close;
};

/// The notice of a book with nothing to present.
class CinemaEmptyNotice : public QWidget {
    Q_OBJECT
public:
    explicit CinemaEmptyNotice(QWidget* parent = nullptr);
    QAbstractButton* closeButton() const { return m_close; }

signals:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* m_close;
};

/// The auto-play ring: a dark circle with the step's progress and the seconds
/// left (a play icon while paused); a tap toggles pause.
class CinemaAutoPlayRing : public QWidget {
    Q_OBJECT
public:
    explicit CinemaAutoPlayRing(QWidget* parent = nullptr);
    void setState(double progress, int durationMs, bool paused);
    /// The text in the middle ("" while paused: the play icon).
    QString centreText() const;
    bool paused() const { return m_paused; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double m_progress = 0;
    int m_durationMs = 0;
    bool m_paused = false;
};

/// The vignette over the whole screen; takes no input.
class CinemaVignette : public QWidget {
    Q_OBJECT
public:
    explicit CinemaVignette(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A flat tint over the whole screen (the night mode); takes no input.
class CinemaTint : public QWidget {
    Q_OBJECT
public:
    CinemaTint(QColor colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};
