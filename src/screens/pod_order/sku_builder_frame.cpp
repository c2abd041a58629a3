/*
 * Builds what the product configurators have in common: a dialog frame with title, scrolling
 * column and two buttons, small labels, and the text for a failure. buildSkuDialogFrame() hands
 * back the inner widgets. The caller fills the column and connects the apply button itself, as
 * only cancel is connected here.
 */
#include "screens/pod_order/sku_builder_frame.h"

#include "l10n/app_localizations.h"
#include "services/pod/pod_models.h"
#include "utils/user_error.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "utils/user_error_text.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

SkuDialogFrame buildSkuDialogFrame(QDialog* dialog, const QString& title, int contentWidth, const AppLocalizations& t,
                                   const QWidget* window)
{
    dialog->setWindowTitle(title);
    auto* outer = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    QFont hf = heading->font();
    hf.setBold(true);
    hf = uifont::scaled(hf, 1.2);
    heading->setFont(hf);
    outer->addWidget(heading);

    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    // The width is set first because the scroll area's minimum below is worked out from
    // body->width(): a body of 500 px and a bar of 14 px give 518.
    applyDialogWidth(body, contentWidth, window);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 8, 0);
    content->setSpacing(8);
    // The scroll area takes ownership of the body, which was created without a parent.
    scroll->setWidget(body);
    // The column keeps its width; the dialog opens wide enough to show it
    // beside the scroll bar, and tall enough for most of the fields.
    scroll->setMinimumWidth(body->width() + scroll->verticalScrollBar()->sizeHint().width() + 4);
    scroll->setMinimumHeight(440);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(t.skuCancel(), dialog);
    auto* apply = new QPushButton(t.skuApply(), dialog);
    apply->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(apply);
    outer->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {body, content, cancel, apply};
}

QLabel* skuSmallLabel(const QString& text, QWidget* parent, bool muted)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps characters in a message from being read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f = uifont::scaled(f, 0.85);
    label->setFont(f);
    if (muted) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, uicolor::muted(parent));
        label->setPalette(p);
    }
    return label;
}

QString skuFailureText(const std::exception_ptr& error)
{
    return userErrorText(error, uiTexts(nullptr).uncaughtErrorSnack());
}

