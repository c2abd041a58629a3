#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class LayoutPrefs;
class QLabel;
class QVBoxLayout;
class QScrollBar;
class QGraphicsOpacityEffect;
class QTabBar;
class QToolButton;
class QVariantAnimation;

/// Two panes side by side with a 10-pixel divider the user drags; the share
/// of the first pane is read once and stored (through the number store) when
/// a drag ends.
class ResizableSplit : public QWidget {
    Q_OBJECT
public:
    ResizableSplit(const QString& prefsKey, QWidget* first, QWidget* second, LayoutPrefs* prefs,
                   double initialFraction, double minFraction, double maxFraction, QWidget* parent = nullptr);

    double fraction() const { return m_fraction; }
    QWidget* divider() const { return m_divider; }
    /// A divider movement of `dx` pixels; the layout follows at once.
    void dragBy(double dx);
    void endDrag();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QString m_key;
    LayoutPrefs* m_prefs;
    QWidget* m_first;
    QWidget* m_second;
    QWidget* m_divider;
    double m_min, m_max, m_fraction;
};

/// A box whose height the user drags at a grab bar under it; read once,
/// stored when a drag ends.
class ResizableField : public QWidget {
    Q_OBJECT
public:
    ResizableField(QWidget* child, const QString& prefsKey, LayoutPrefs* prefs, double initialHeight,
                   double minHeight = 80, double maxHeight = 600, QWidget* parent = nullptr);
    /// A field whose child comes with setChild: made with the field as its
    /// parent, the child is not moved in (which under the application's
    /// style sheet styles it a second time).
    ResizableField(const QString& prefsKey, LayoutPrefs* prefs, double initialHeight, double minHeight = 80,
                   double maxHeight = 600, QWidget* parent = nullptr);
    void setChild(QWidget* child);

    double boxHeight() const { return m_height; }
    QWidget* grabBar() const { return m_bar; }
    void dragBy(double dy);
    void endDrag();

private:
    QString m_key;
    LayoutPrefs* m_prefs;
    QWidget* m_child = nullptr;
    QWidget* m_bar;
    double m_min, m_max, m_height;
};

/// A card that folds to its header; the open state is stored at once on
/// every toggle. The body is built only when first opened and then kept;
/// it fades in and out over 200 ms while its height eases out.
class CollapsibleCard : public QWidget {
    Q_OBJECT
public:
    using BodyBuilder = std::function<QWidget*()>;
    /// Builds the body in `host`, its place in the card. Under the
    /// application's style sheet a body built elsewhere and moved in is
    /// styled a second time.
    using HostedBodyBuilder = std::function<QWidget*(QWidget* host)>;

    CollapsibleCard(const QString& iconText, const QString& title, const QString& prefsKey, LayoutPrefs* prefs,
                    BodyBuilder body, bool initiallyExpanded = true, const QString& summary = {},
                    QWidget* trailing = nullptr, QWidget* parent = nullptr);
    CollapsibleCard(const QString& iconText, const QString& title, const QString& prefsKey, LayoutPrefs* prefs,
                    HostedBodyBuilder body, bool initiallyExpanded = true, const QString& summary = {},
                    QWidget* trailing = nullptr, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    /// Replaces the header's title.
    void setTitle(const QString& title);
    QString title() const;
    /// Replaces the one-line subtitle (hidden when empty; cut with an ellipsis).
    void setSummary(const QString& summary);
    QString summary() const { return m_summaryText; }
    /// The line under the title that a folded card shows its summary in;
    /// null until the card first has one.
    QLabel* summaryLine() const { return m_summary; }
    /// The built body, null until the card has been open once.
    QWidget* body() const { return m_body; }
    void toggle();

    /// The fold animation (time 0..200 ms); tests set its time by hand.
    QVariantAnimation* foldAnimation() const { return m_fold; }
    /// How far the body is shown: 1 open, 0 folded, the opacity in between.
    double reveal() const { return m_reveal; }
    /// The arrow's turn in degrees: 180 open (pointing up), 0 folded.
    double arrowAngle() const { return 180.0 * m_reveal; }
    QWidget* bodyHost() const { return m_bodyHost; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void step(double timeFraction);
    void drawArrow();
    void elideSummary();

    QString m_key;
    LayoutPrefs* m_prefs;
    HostedBodyBuilder m_builder;
    bool m_expanded;
    QWidget* m_body = nullptr;
    QWidget* m_bodyHost;
    QVBoxLayout* m_headerText = nullptr;
    /// Made with the first summary.
    QLabel* m_summary = nullptr;
    QString m_summaryText;
    QToolButton* m_arrow;
    QWidget* m_header;
    class SectionHeader* m_title = nullptr;
    QVariantAnimation* m_fold;
    QGraphicsOpacityEffect* m_fade;
    double m_reveal;
    double m_fromReveal = 0;
};

/// A horizontal strip (such as a film strip of page thumbnails) with one
/// scrollbar of its own: the mouse wheel scrolls it sideways, and dragging
/// with mouse or touch scrolls it too.
class HorizontalScrollArea : public QWidget {
    Q_OBJECT
public:
    /// Receives the area (as context) and its scroll controller and returns
    /// the content, which binds exactly one scrolling view to the controller
    /// through `attach`.
    using Builder = std::function<QWidget*(QWidget* context, QScrollBar* controller)>;

    explicit HorizontalScrollArea(const Builder& builder, QWidget* parent = nullptr);

    /// Binds `view` to `controller` (a controller of a `HorizontalScrollArea`):
    /// the view's own scrollbars are turned off, its sideways position follows
    /// the controller and the other way round.
    static void attach(QAbstractScrollArea* view, QScrollBar* controller);

    QScrollBar* controller() const { return m_controller; }
    /// The bound scrolling view, null while nothing is bound.
    QAbstractScrollArea* attachedView() const { return m_view; }
    QWidget* content() const { return m_content; }

    /// The sideways movement of one wheel signal: the vertical delta, or the
    /// horizontal one when the vertical is 0 (in pixels, positive = to the right).
    static int wheelDelta(const class QWheelEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind(QAbstractScrollArea* view);
    void dragPointer(QEvent* event);

    QScrollBar* m_controller;
    std::optional<QPointF> m_pressAt;
    QPointF m_lastAt;
    bool m_dragging = false;
    bool m_watchingPointer = false;
    QPointer<QAbstractScrollArea> m_view;
    QWidget* m_content = nullptr;
};

/// Makes `tabs` start on the tab stored under `key` (default 0, taken to the
/// nearest whole number and clamped to the tabs there are) and store every
/// later change of the tab through the number store.
void persistedTabController(const QString& key, QTabBar* tabs, LayoutPrefs* prefs);
/// The first tab for `length` tabs from the number stored under `key`.
int storedTabIndex(const QString& key, int length, const LayoutPrefs* prefs);
