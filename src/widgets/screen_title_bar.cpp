/*
 * Builds a screen's top row from a close button and a stretching title, both children of the
 * screen, and returns a layout that has no owner until the caller places it.
 */
#include "widgets/screen_title_bar.h"

#include "widgets/modal_screen.h"

#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

// `closeButton` is written without a check, so it must not be null.
QHBoxLayout* screenTitleBar(QWidget* screen, const QString& title, const QString& closeTip,
                            QToolButton** closeButton)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    auto* close = new QToolButton(screen);
    close->setIcon(materialicons::icon(QStringLiteral("close"), uicolor::text(screen), 22));
    close->setToolTip(closeTip);
    close->setAutoRaise(true);
    *closeButton = close;
    markModalCloseButton(close);
    bar->addWidget(close);
    auto* label = new QLabel(title, screen);
    QFont font = label->font();
    // The app bar title: 21 pixels, extra-bold.
    font.setPixelSize(21);
    font.setWeight(QFont::ExtraBold);
    label->setFont(font);
    bar->addWidget(label, 1);
    return bar;
}
