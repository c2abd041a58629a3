#pragma once

#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QMenu;
class QToolButton;

/// One icon action of an `AdaptiveActionBar`, reported by its `value`.
struct AdaptiveAction {
    QIcon icon;
    QString label;
    QString value;
    bool enabled = true;
};

/// How many icon actions fit into an action area `areaWidth` wide:
/// floor((R − 48) / 56), at least 0 and at most `actionCount`.
int adaptiveVisibleCount(double areaWidth, int actionCount);

/// A main button on the left and as many icon actions on the right as fit;
/// the others go into the "Mehr" menu above the caller's further entries.
class AdaptiveActionBar : public QWidget {
    Q_OBJECT
public:
    AdaptiveActionBar(QWidget* primary, QList<AdaptiveAction> actions, QList<std::pair<QString, QString>> menuEntries,
                      QWidget* parent = nullptr);

    int visibleCount() const { return m_visible; }
    /// Menu entries (by value) shown but greyed out, such as an AI entry while AI is busy.
    void setDisabledEntries(const QSet<QString>& values);
    /// The overflow menu as it is now (actions that did not fit, divider, entries).
    QMenu* overflowMenu() const { return m_menu; }
    /// The scale the main button is drawn at (1 when it fits).
    double primaryScale() const { return m_scale; }

signals:
    /// An icon action or a menu entry was chosen: its value.
    void triggered(const QString& value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QWidget* m_primary;
    /// The main button's own style sheet, before any shrinking.
    QString m_primarySheet;
    bool m_primaryShrunk = false;
    QWidget* m_primaryFrame;
    QList<AdaptiveAction> m_actions;
    QList<std::pair<QString, QString>> m_entries;
    QSet<QString> m_disabledEntries;
    QList<QToolButton*> m_buttons;
    QToolButton* m_more;
    QMenu* m_menu;
    int m_visible = 0;
    double m_scale = 1;
};
