#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QPushButton;

/// A single-choice row of joined buttons, each for one value; the chosen one
/// is filled and carries a check mark in place of its icon. `chosen` fires
/// only on a user's choice.
class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString value;
        QString label;
        QIcon icon;
        /// Shown instead of a label on icon-only segments.
        QString tooltip;
    };

    SegmentedChoice(const QList<Segment>& segments, const QString& current, QWidget* parent = nullptr);

    QString value() const { return m_value; }
    /// Shows `value` as chosen without firing `chosen`.
    void setValue(const QString& value);
    QAbstractButton* button(const QString& value) const;
    QList<QAbstractButton*> buttons() const;
    /// Whether the chosen segment shows the check mark (on by default); off
    /// for owners that mark the choice themselves.
    void setCheckMarks(bool on);

signals:
    void chosen(const QString& value);

private:
    void showMarks();

    QButtonGroup* m_group = nullptr;
    QList<QIcon> m_icons;
    bool m_checkMarks = true;
    QList<QPushButton*> m_buttons;
    QStringList m_values;
    QString m_value;
};
