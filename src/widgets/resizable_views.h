#pragma once

#include <QWidget>

class LayoutPrefs;
class QLabel;
class QToolButton;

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

    double boxHeight() const { return m_height; }
    QWidget* grabBar() const { return m_bar; }
    void dragBy(double dy);
    void endDrag();

private:
    QString m_key;
    LayoutPrefs* m_prefs;
    QWidget* m_child;
    QWidget* m_bar;
    double m_min, m_max, m_height;
};

/// A card that folds to its header; the open state is stored at once on
/// every toggle. The body is built only when first opened and then kept.
class CollapsibleCard : public QWidget {
    Q_OBJECT
public:
    using BodyBuilder = std::function<QWidget*()>;

    CollapsibleCard(const QString& iconText, const QString& title, const QString& prefsKey, LayoutPrefs* prefs,
                    BodyBuilder body, bool initiallyExpanded = true, const QString& summary = {},
                    QWidget* trailing = nullptr, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    /// The built body, null until the card has been open once.
    QWidget* body() const { return m_body; }
    void toggle();

private:
    void apply();

    QString m_key;
    LayoutPrefs* m_prefs;
    BodyBuilder m_builder;
    bool m_expanded;
    QWidget* m_body = nullptr;
    QWidget* m_bodyHost;
    QLabel* m_summary = nullptr;
    QToolButton* m_arrow;
};
