#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class LayoutVisibilityProvider;
class QLabel;
class QVariantAnimation;
class TimerSource;
class Timer;

/// The panel shown where a list or page has nothing yet: a floating
/// illustration (the asset picture, or an icon medallion when there is none)
/// with three twinkles, a title and a message.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& iconText, const QString& title, const QString& message,
               const QString& imageAsset = {}, QWidget* parent = nullptr);

    /// Whether the medallion stands in for the picture.
    bool showsMedallion() const { return m_picture.isNull(); }
    /// Animation phase 0..1 (repeats every 4 s).
    void setPhase(double t);
    double phase() const { return m_t; }
    /// Vertical float of the cluster at `t`.
    static double floatOffset(double t);
    /// Scale and opacity of a twinkle with `phase` at `t`.
    static std::pair<double, double> twinklePulse(double t, double phase);
    /// Whether the float runs (only while shown: a page keeps its empty
    /// state built but hidden, and that must cost nothing).
    bool animating() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Cluster;
    Cluster* m_cluster;
    QPixmap m_picture;
    double m_t = 0;
    QVariantAnimation* m_anim;
};

/// An endless progress circle of `size` pixels with a stroke of `stroke`.
QWidget* createSpinnerArc(int size, double stroke, QWidget* parent);

/// Blocks the pointer (not the keys) over its child while a message is set:
/// a blurred, darkened cover with a card holding the spinner and the message.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget* child, QWidget* parent = nullptr);

    /// An empty message removes the cover.
    void setMessage(const QString& message, bool showMascot = false);
    bool isBusy() const;
    /// The cover with its card, made when the overlay is first busy; null before.
    QWidget* cover() const { return m_cover; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildCover();
    QWidget* m_child;
    QWidget* m_cover = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_mascot = nullptr;
};

/// A dismissable hint that exists only while help texts are on, the window is
/// at least 600 pixels wide and the hint was not dismissed.
class HelpText : public QWidget {
    Q_OBJECT
public:
    HelpText(const QString& text, const QString& hintId, LayoutVisibilityProvider* visibility,
             QWidget* parent = nullptr);
    bool isShown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    LayoutVisibilityProvider* m_visibility;
    QWidget* m_box;
    QWidget* m_window = nullptr;
    bool m_shown = false;
};

/// Shows its child only while help texts are switched on.
class HelpVisibility : public QWidget {
    Q_OBJECT
public:
    HelpVisibility(QWidget* child, LayoutVisibilityProvider* visibility, QWidget* parent = nullptr);
};

/// The title row of an editor section: a tinted icon box and the title on one line.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& iconText, const QString& title, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    /// Replaces the title (cut with an ellipsis to the width there is).
    void setTitle(const QString& title);
    QString title() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_title;
    QString m_full;
};

/// The notice that the view cannot be edited in review mode.
class ReadOnlyBanner : public QWidget {
    Q_OBJECT
public:
    explicit ReadOnlyBanner(QWidget* parent = nullptr);
};
