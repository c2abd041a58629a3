#include "widgets/segmented_choice.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedChoice::SegmentedChoice(const QList<Segment>& segments, const QString& current, QWidget* parent)
    : QWidget(parent), m_value(current)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        const Segment& s = segments.at(i);
        auto* b = new QPushButton(s.icon, s.label, this);
        b->setCheckable(true);
        b->setChecked(s.value == current);
        b->setIconSize(QSize(18, 18));
        if (!s.tooltip.isEmpty())
            b->setToolTip(s.tooltip);
        b->setObjectName(QStringLiteral("segment_") + s.value);
        const QString radius = QStringLiteral("14px");
        QString corners;
        if (i == 0)
            corners += QStringLiteral("border-top-left-radius:%1;border-bottom-left-radius:%1;").arg(radius);
        if (i == segments.size() - 1)
            corners += QStringLiteral("border-top-right-radius:%1;border-bottom-right-radius:%1;").arg(radius);
        b->setStyleSheet(QStringLiteral("QPushButton{padding:5px 12px;border:1px solid palette(mid);%1}"
                                        "QPushButton:checked{background:palette(highlight);"
                                        "color:palette(highlighted-text);}")
                             .arg(corners));
        m_group->addButton(b, i);
        m_buttons << b;
        m_values << s.value;
        row->addWidget(b);
    }
    row->addStretch(1);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        m_value = m_values.value(id);
        emit chosen(m_value);
    });
}

void SegmentedChoice::setValue(const QString& value)
{
    m_value = value;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(m_values.at(i) == value);
}

QAbstractButton* SegmentedChoice::button(const QString& value) const
{
    const int i = m_values.indexOf(value);
    return i < 0 ? nullptr : m_buttons.at(i);
}

QList<QAbstractButton*> SegmentedChoice::buttons() const
{
    QList<QAbstractButton*> out;
    for (QPushButton* b : m_buttons)
        out << b;
    return out;
}
