/*
 * Shows a list of values as one row of exclusive buttons and keeps the chosen value beside them.
 * Buttons, values and icons sit in parallel lists, and a segment's index is also its button's id
 * in the group, so the lists must keep the same order. Clicks update the value and fire the
 * signal, while any change of the checked state only refreshes the icons.
 */
#include "widgets/segmented_choice.h"

#include "theme/material_icons.h"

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
        // Joined segments: only the outer corners are round; the style draws
        // the colours, the checked fill and the focus frame.
        const bool first = i == 0, last = i == segments.size() - 1;
        // A lone segment is both first and last and becomes "single"; three segments become
        // "first", "middle" and "last".
        b->setProperty("segment", first && last ? QStringLiteral("single")
                                  : first       ? QStringLiteral("first")
                                  : last        ? QStringLiteral("last")
                                                : QStringLiteral("middle"));
        m_group->addButton(b, i);
        connect(b, &QAbstractButton::toggled, this, [this] {
            if (m_checkMarks)
                showMarks();
        });
        m_icons << s.icon;
        m_buttons << b;
        m_values << s.value;
        row->addWidget(b);
    }
    row->addStretch(1);
    // The initial setChecked() ran before `toggled` was connected, so the first check mark has to
    // be set here.
    showMarks();
    // idClicked comes from clicks and not from setChecked(), which keeps setValue() silent.
    // Clicking the segment already chosen fires `chosen` again with the same value.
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

void SegmentedChoice::setCheckMarks(bool on)
{
    m_checkMarks = on;
    showMarks();
}

void SegmentedChoice::showMarks()
{
    const QColor onChosen = palette().color(QPalette::HighlightedText);
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton* b = m_buttons.at(i);
        const bool mark = m_checkMarks && b->isChecked();
        // The segment's own icon is restored from `m_icons`, since the check mark replaces it on
        // the button.
        b->setIcon(mark ? materialicons::icon(QStringLiteral("check"), onChosen, 18) : m_icons.value(i));
    }
}

#include "moc_segmented_choice.cpp"
