#pragma once

#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

/// Small views the settings cards share.
namespace settingscards {

/// A wrapped plain-text label in the muted text colour of `theme`; `small`
/// makes it a tenth smaller (helper lines under fields and switches).
inline QLabel* mutedLabel(const QString& text, QWidget* parent, const QWidget* theme, bool small = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, uicolor::muted(theme));
    label->setPalette(palette);
    if (small) {
        QFont f = label->font();
        f = uifont::scaled(f, 0.9);
        label->setFont(f);
    }
    return label;
}

/// A full-width box tinted with the primary colour of `theme` (7 %), rounded by 10 px.
inline QWidget* tintedBox(const QString& name, QWidget* parent, const QWidget* theme)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    const QColor tint = uicolor::withAlpha(uicolor::primary(theme), 0.07);
    box->setStyleSheet(QStringLiteral("#%1 { background: rgba(%2, %3, %4, %5); border-radius: 10px; }")
                           .arg(name)
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue())
                           .arg(tint.alphaF()));
    return box;
}

/// A plain horizontal divider in the outline colour of `theme`.
inline QWidget* divider(QWidget* parent, const QWidget* theme)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(uicolor::outlineVariant(theme).name()));
    return line;
}

} // namespace settingscards
