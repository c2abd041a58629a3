/*
 * Turns an order log into a dialog in one pass. The constructor reads the counts, the entries and
 * the plain text and keeps no reference to the log, so later changes to the log don't show and the
 * log needn't outlive the constructor. Each entry becomes a row through podLogEntryRow, which
 * takes icon and colour from podLogLevelLook and its selectable labels from podLogSelectable. The
 * scroll area is sized last, once all rows are in, because its height follows from them.
 */
#include "widgets/pod_order_log_dialog.h"

#include "l10n/app_localizations.h"
#include "services/pod/pod_order_log.h"
#include "theme/material_icons.h"
#include "widgets/mascot_animation.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

struct PodLogLevelLook {
    QString icon;
    QColor colour;
};

// The info level leaves the switch and shares the final return, so a value outside the enum also
// gets a valid look. With no default label, compilers can warn when a new level isn't handled.
PodLogLevelLook podLogLevelLook(PodLogLevel level, const QWidget* w)
{
    switch (level) {
    case PodLogLevel::error:
        return {QStringLiteral("error_outline"), uicolor::error(w)};
    case PodLogLevel::warn:
        return {QStringLiteral("warning"), QColor(0xEF, 0x6C, 0x00)};
    case PodLogLevel::info:
        break;
    }
    return {QStringLiteral("check_circle_outline"), QColor(0x2E, 0x7D, 0x32)};
}

QLabel* podLogSelectable(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Log text may hold characters such as < or &; as plain text they show as written instead of
    // being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The row belongs to `parent`, which also serves as the widget for the colour lookups. The caller
// still has to add the row to a layout.
QWidget* podLogEntryRow(const PodLogEntry& entry, const AppLocalizations& t, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("podLogEntry"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const PodLogLevelLook look = podLogLevelLook(entry.level, parent);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("podLogEntryIcon"));
    icon->setFixedSize(18, 18);
    icon->setPixmap(materialicons::pixmap(look.icon, look.colour, 18));
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QString head = entry.time.toString(QStringLiteral("HH:mm:ss"));
    // An entry at 14:05:09 with the step "upload" gives "14:05:09 · upload"; without a step no
    // separator is left dangling.
    if (!entry.step.isEmpty())
        head += QStringLiteral(" · ") + entry.step;
    auto* time = new QLabel(head, row);
    time->setObjectName(QStringLiteral("podLogEntryTime"));
    time->setTextFormat(Qt::PlainText);
    QFont small = time->font();
    small = uifont::scaled(small, 0.85);
    time->setFont(small);
    QPalette muted = time->palette();
    muted.setColor(QPalette::WindowText, uicolor::muted(parent));
    time->setPalette(muted);
    column->addWidget(time);

    auto* message = podLogSelectable(entry.message, row);
    message->setObjectName(QStringLiteral("podLogEntryMessage"));
    if (entry.level == PodLogLevel::error) {
        QFont semi = message->font();
        semi.setWeight(QFont::DemiBold);
        message->setFont(semi);
    }
    column->addWidget(message);

    // Unset advice and empty advice are treated alike: no box and no extra spacing.
    if (entry.advice && !entry.advice->isEmpty()) {
        auto* box = new QFrame(row);
        box->setObjectName(QStringLiteral("podLogAdvice"));
        // The selector names the frame, so the labels inside it, which are QFrames too, don't get
        // the background and the rounding.
        box->setStyleSheet(QStringLiteral("QFrame#podLogAdvice { background: rgba(255, 179, 0, 0.14); "
                                          "border-radius: 8px; }"));
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(10, 8, 10, 8);
        boxLayout->setSpacing(8);
        auto* bulb = new QLabel(box);
        bulb->setFixedSize(18, 18);
        bulb->setPixmap(materialicons::pixmap(QStringLiteral("lightbulb_outline"), QColor(0xF9, 0xA8, 0x25), 18));
        boxLayout->addWidget(bulb, 0, Qt::AlignTop);
        auto* advice = podLogSelectable(t.podLogDlgAdvice() + QStringLiteral(" ") + *entry.advice, box);
        advice->setObjectName(QStringLiteral("podLogAdviceText"));
        boxLayout->addWidget(advice, 1);
        column->addSpacing(4);
        column->addWidget(box);
    }
    layout->addLayout(column, 1);
    return row;
}

} // namespace

PodOrderLogDialog::PodOrderLogDialog(const PodOrderLog& log, QWidget* parent)
    : QDialog(parent)
    , m_copyText(log.text())
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("podOrderLogDialog"));
    setWindowTitle(t.podLogDlgTitle());
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(t.podLogDlgTitle(), this);
    QFont hf = heading->font();
    hf.setBold(true);
    hf = uifont::scaled(hf, 1.2);
    heading->setFont(hf);
    layout->addWidget(heading);

    // Made without a parent; setWidget further down hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 12, 0);
    body->setSpacing(8);
    // Without errors m_mascot stays null, and mascot() passes that null on.
    if (log.hasErrors()) {
        m_mascot = new MascotAnimation(QStringLiteral("hoppla"), 100, nullptr, content);
        body->addWidget(m_mascot, 0, Qt::AlignHCenter);
    }
    m_summary = new QLabel(log.hasErrors() ? t.podLogSummaryErrors(log.errorCount(), log.warnCount())
                                           : t.podLogSummaryOk(log.warnCount()),
                           content);
    m_summary->setObjectName(QStringLiteral("podLogSummary"));
    m_summary->setWordWrap(true);
    QFont semi = m_summary->font();
    semi.setWeight(QFont::DemiBold);
    m_summary->setFont(semi);
    if (log.hasErrors()) {
        QPalette p = m_summary->palette();
        p.setColor(QPalette::WindowText, uicolor::error(this));
        m_summary->setPalette(p);
    }
    body->addWidget(m_summary);
    // The note joins the summary rather than replacing it, so an empty log still shows both.
    if (log.entries().isEmpty()) {
        m_empty = new QLabel(t.podLogDlgEmpty(), content);
        m_empty->setObjectName(QStringLiteral("podLogEmpty"));
        body->addWidget(m_empty);
    }
    for (const PodLogEntry& entry : log.entries()) {
        QWidget* row = podLogEntryRow(entry, t, content);
        m_rows.append(row);
        body->addWidget(row);
    }
    body->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("podLogScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    // The width comes before the height, since wrapped messages get taller as the space gets
    // narrower.
    applyDialogWidth(m_scroll, contentWidth, parent);
    // As high as the content needs, at most the window's share; longer logs scroll.
    const QWidget* window = parent ? parent->window() : nullptr;
    // A window 800 high gives a cap of 520; without a parent there is no window to measure and 600
    // applies.
    const int cap = window ? int(window->height() * maxHeightShare) : 600;
    content->setFixedWidth(m_scroll->width());
    content->adjustSize();
    // std::clamp needs its upper bound to be no less than the lower one. A window 80 high gives a
    // cap of 52, which the inner max lifts to 60. With a cap of 520, content 1000 high is cut to
    // 520 and scrolls.
    m_scroll->setFixedHeight(std::clamp(content->sizeHint().height(), 60, std::max(60, cap)));
    layout->addWidget(m_scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_copy = new QPushButton(t.podLogDlgCopy(), this);
    m_copy->setIcon(materialicons::icon(QStringLiteral("content_copy"), uicolor::primary(this), 18));
    // Push buttons in a dialog are auto-default in Qt, so Enter would trigger Copy while it has
    // the focus. Turning that off leaves Enter to the Close button.
    m_copy->setAutoDefault(false);
    m_close = new QPushButton(t.podLogDlgClose(), this);
    m_close->setDefault(true);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_copy, &QPushButton::clicked, this, &PodOrderLogDialog::copyLog);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

void PodOrderLogDialog::copyLog()
{
    // Uses the text stored at construction, so copying works even if the log is gone by then.
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(m_copyText);
    showSnack(this, uiTexts(this).podLogDlgCopied(), SnackKind::success);
}

// open() makes the dialog window-modal and returns at once, without waiting for the user. The
// dialog deletes itself on closing, so a caller has nothing to free and gets no pointer to hold on
// to.
void showPodOrderLogDialog(QWidget* context, const PodOrderLog& log)
{
    auto* dialog = new PodOrderLogDialog(log, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

#include "moc_pod_order_log_dialog.cpp"
