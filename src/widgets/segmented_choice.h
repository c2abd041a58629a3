#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QPushButton;

/// A single-choice row of joined buttons without check marks, each for one
/// value; `chosen` fires only on a user's choice.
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

signals:
    void chosen(const QString& value);

private:
    QButtonGroup* m_group = nullptr;
    QList<QPushButton*> m_buttons;
    QStringList m_values;
    QString m_value;
};
