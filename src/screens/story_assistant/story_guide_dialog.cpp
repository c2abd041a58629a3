/*
 * Builds a help dialog that walks the reader through the writing assistant. The constructor makes
 * all widgets in one pass: a heading that stays in place, a scroll area with the intro, the
 * numbered steps and the tip, and a close button below it. The texts are read from the
 * localizations at that moment, and the dialog keeps no state of its own afterwards.
 */
#include "screens/story_assistant/story_guide_dialog.h"

#include "l10n/app_localizations.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/pum_mascot.h"
#include "widgets/widget_texts.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The order here sets the numbering, because the dialog numbers the steps by their position in
// this list.
QStringList StoryGuideDialog::stepTexts(const AppLocalizations& t)
{
    return {t.storyAssistantGuideStep1(), t.storyAssistantGuideStep2(), t.storyAssistantGuideStep3(),
            t.storyAssistantGuideStep4(), t.storyAssistantGuideStep5(), t.storyAssistantGuideStep6(),
            t.storyAssistantGuideStep7()};
}

StoryGuideDialog::StoryGuideDialog(QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("storyGuideDialog"));
    setWindowTitle(t.storyAssistantGuideTitle());
    auto* column = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(new PumMascot(26, this));
    head->addWidget(dialogHeading(t.storyAssistantGuideTitle(), this), 1);
    column->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* body = new QVBoxLayout(content);
    auto* intro = new QLabel(t.storyAssistantGuideIntro(), content);
    intro->setWordWrap(true);
    body->addWidget(intro);
    const QColor primary = uicolor::primary(this);
    const QStringList steps = stepTexts(t);
    for (int i = 0; i < steps.size(); ++i) {
        auto* row = new QHBoxLayout;
        auto* number = new QLabel(QString::number(i + 1), content);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(22, 22);
        // The radius of 11 is half the fixed size of 22, which turns the label into a circle.
        number->setStyleSheet(QStringLiteral("QLabel{border-radius:11px;background:%1;color:white;font-weight:bold;}")
                                  .arg(primary.name()));
        row->addWidget(number, 0, Qt::AlignTop);
        auto* text = new QLabel(steps[i], content);
        text->setObjectName(QStringLiteral("storyGuideStep"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        body->addLayout(row);
    }
    auto* tip = new QFrame(content);
    tip->setObjectName(QStringLiteral("storyGuideTip"));
    // The id selector keeps the background off the labels inside the frame, since a QLabel is a
    // QFrame too. HexArgb is needed because the plain colour name drops the alpha, and the tint
    // would come out opaque.
    tip->setStyleSheet(QStringLiteral("#storyGuideTip{border-radius:8px;background:%1;}")
                           .arg(uicolor::withAlpha(primary, 0.1).name(QColor::HexArgb)));
    auto* tipRow = new QHBoxLayout(tip);
    auto* bulb = new QLabel(tip);
    bulb->setPixmap(materialicons::pixmap(QStringLiteral("lightbulb"), primary, 20));
    tipRow->addWidget(bulb, 0, Qt::AlignTop);
    auto* tipText = new QLabel(t.storyAssistantGuideTip(), tip);
    tipText->setWordWrap(true);
    tipRow->addWidget(tipText, 1);
    body->addWidget(tip);
    // Takes up spare height, so that the rows stay together at the top when the viewport is taller
    // than the text.
    body->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(t.storyAssistantClose(), QDialogButtonBox::RejectRole);
    // The box's own rejected signal is not connected, so this connection is what makes the button
    // close the dialog.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(buttons);
    applyDialogWidth(this, 520, parent ? parent->window() : this, 560);
}

#include "moc_story_guide_dialog.cpp"
