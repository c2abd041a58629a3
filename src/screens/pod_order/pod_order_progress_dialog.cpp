/*
 * Shows the progress of a run in a modal dialog that keeps no progress data of its own. The
 * constructor builds the fixed widgets, connects the state's ticked signal to refresh() and draws
 * once; refresh() reads the run's progress and cancel flag and writes them into the widgets,
 * calling rebuildSteps() when the number of rows differs from the plan. The cancel button only
 * passes a request to the run. Closing is held back until finish() sets m_finishing, which
 * reject() and closeEvent() both check.
 */
#include "screens/pod_order/pod_order_progress_dialog.h"

#include "l10n/app_localizations.h"
#include "screens/pod_order/pod_order_state.h"
#include "theme/app_theme.h"
#include "theme/material_icons.h"
#include "utils/timer_source.h"
#include "widgets/mascot_animation.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Works on a copy of the widget's palette, so its other colours stay as they are. Both text roles
// are set because widgets differ in which one they draw with.
void setTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// Derives the colour from the widget's palette: the highlight colour is the seed, and a window
// lightness below 128 (of 255) selects the dark scheme.
QColor primaryContainer(const QWidget* w)
{
    const QPalette& p = w->palette();
    const bool dark = p.color(QPalette::Window).lightness() < 128;
    return ColorScheme::fromSeed(p.color(QPalette::Highlight).rgb(), dark).primaryContainer;
}

} // namespace

PodOrderProgressDialog::PodOrderProgressDialog(PodOrderState& state, QWidget* parent)
    : QDialog(parent), m_state(state)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("podOrderProgressDialog"));
    setModal(true);
    // No close button in the frame: only the run ends the dialog.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(t.podOrdValidateFiles());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    // The resizable scroll area stretches the content with the window, and this limit stops it at
    // 680 pixels. Rows that do not fit the height are reached by scrolling.
    content->setMaximumWidth(680);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("podProgressCard"));
    // The selector names the card, so the background does not spread to the widgets inside it.
    // HexArgb is needed to keep the 0.35 opacity, which the default name() format drops.
    card->setStyleSheet(QStringLiteral("QFrame#podProgressCard { background: %1; border-radius: 12px; }")
                            .arg(uicolor::withAlpha(primaryContainer(this), 0.35).name(QColor::HexArgb)));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 12, 14, 12);
    cardColumn->setSpacing(8);

    auto* head = new QHBoxLayout();
    auto* headText = new QVBoxLayout();
    m_title = new QLabel(card);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    headText->addWidget(m_title);
    m_bar = new QProgressBar(card);
    // refresh() multiplies the run's fraction by the same 1000, so both numbers must change
    // together.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    headText->addWidget(m_bar);
    m_times = new QLabel(card);
    QFont small = m_times->font();
    small = uifont::scaled(small, 0.9);
    m_times->setFont(small);
    setTextColor(m_times, uicolor::muted(this));
    headText->addWidget(m_times);
    headText->addStretch();
    head->addLayout(headText, 1);
    // Starts with the name that mascotForStep() returns while no step is running.
    m_mascot = new MascotAnimation(QStringLiteral("warten"), 110, nullptr, card);
    m_mascot->setFixedSize(110, 110);
    head->addWidget(m_mascot, 0, Qt::AlignTop);
    cardColumn->addLayout(head);

    // Stays empty here; rebuildSteps() fills it from refresh(), since the rows depend on the run's
    // plan.
    m_stepsColumn = new QVBoxLayout();
    m_stepsColumn->setSpacing(4);
    cardColumn->addLayout(m_stepsColumn);

    // Bar and line share one parent widget, so refresh() shows or hides both with a single call.
    m_uploadBox = new QWidget(card);
    auto* uploadColumn = new QVBoxLayout(m_uploadBox);
    uploadColumn->setContentsMargins(0, 4, 0, 0);
    m_uploadBar = new QProgressBar(m_uploadBox);
    m_uploadBar->setTextVisible(false);
    m_uploadBar->setFixedHeight(6);
    uploadColumn->addWidget(m_uploadBar);
    m_uploadLine = new QLabel(m_uploadBox);
    m_uploadLine->setFont(small);
    setTextColor(m_uploadLine, uicolor::muted(this));
    uploadColumn->addWidget(m_uploadLine);
    cardColumn->addWidget(m_uploadBox);
    column->addWidget(card);

    auto* footer = new QHBoxLayout();
    footer->addStretch();
    m_cancelling = new QWidget(content);
    auto* cancellingRow = new QHBoxLayout(m_cancelling);
    cancellingRow->setContentsMargins(0, 0, 0, 0);
    cancellingRow->addWidget(createSpinnerArc(16, 2, m_cancelling));
    auto* cancellingText = new QLabel(t.podFilesCancelling(), m_cancelling);
    cancellingText->setWordWrap(true);
    cancellingRow->addWidget(cancellingText);
    footer->addWidget(m_cancelling);
    m_cancel = new QPushButton(materialicons::icon(QStringLiteral("stop"), uicolor::primary(this), 18),
                               t.podFilesCancel(), content);
    // Buttons in a QDialog are auto-default, so without this the Enter key could cancel the run.
    m_cancel->setAutoDefault(false);
    footer->addWidget(m_cancel);
    column->addLayout(footer);
    column->addStretch();
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state.run().requestCancel(); });

    scroll->setWidget(content);
    outer->addWidget(scroll);
    resize(620, 520);

    connect(&m_state, &PodOrderState::ticked, this, &PodOrderProgressDialog::refresh);
    // Draws at once instead of leaving the labels empty until the first tick.
    refresh();
}

void PodOrderProgressDialog::finish()
{
    // Must be set before close(): the close event arrives during that call, and closeEvent() and
    // reject() turn it down while the flag is false.
    m_finishing = true;
    // Closing deletes the dialog later (it was opened with WA_DeleteOnClose).
    close();
}

void PodOrderProgressDialog::reject()
{
    // Escape and the window's close ask for reject(); the run decides the end.
    if (m_finishing)
        QDialog::reject();
}

void PodOrderProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Accepting the event ends it here, so neither QDialog nor a parent widget acts on Escape.
    // Other keys go on to the base class.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PodOrderProgressDialog::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open.
    if (!m_finishing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Needs a run with progress, which refresh() checks before calling. Rows are made from the step
// count alone; refresh() fills in icon, text and weight.
void PodOrderProgressDialog::rebuildSteps()
{
    // takeAt() hands the layout item to the caller, and the item does not own its widget, so both
    // are deleted. A row takes its icon and label with it, which is why the two lists must be
    // cleared as well.
    while (QLayoutItem* item = m_stepsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_stepIcons.clear();
    m_stepLabels.clear();
    const PodOrderProgress& p = *m_state.run().progress;
    for (int i = 0; i < p.stepCount(); ++i) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        icon->setFixedSize(20, 20);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* label = new QLabel(row);
        label->setWordWrap(true);
        // Labels and details are shown literally; markup characters in them are not interpreted.
        label->setTextFormat(Qt::PlainText);
        line->addWidget(label, 1);
        m_stepsColumn->addWidget(row);
        m_stepIcons.append(icon);
        m_stepLabels.append(label);
    }
}

void PodOrderProgressDialog::refresh()
{
    // Without a running progress the dialog keeps what it showed last.
    if (!m_state.run().progress)
        return;
    const AppLocalizations& t = uiTexts(this);
    const PodOrderProgress& p = *m_state.run().progress;
    const QDateTime now = m_state.run().timers().now();
    // index counts from 0 and the title from 1, so index 2 of 7 steps is passed on as 3 and 7.
    m_title->setText(t.podProgressTitle(p.index + 1, p.stepCount()));
    m_bar->setValue(int(std::lround(p.fraction() * 1000)));
    m_times->setText(t.podProgressTimes(podprogress::clockText(double(p.startedAt.msecsTo(now)) / 1000.0),
                                        podprogress::clockText(p.remainingSeconds(now))));
    const QString mascot = podprogress::mascotForStep(p, t);
    // Ticks within a step of the same kind leave the mascot untouched.
    if (m_mascot->name() != mascot)
        m_mascot->setName(mascot);

    // Rows survive from tick to tick and are made anew only when their number is off. The loop
    // below relies on one icon and one label for each step.
    if (m_stepLabels.size() != p.stepCount())
        rebuildSteps();
    for (int i = 0; i < p.stepCount(); ++i) {
        QLabel* icon = m_stepIcons[i];
        QLabel* label = m_stepLabels[i];
        const bool finished = i < p.index;
        const bool current = i == p.index;
        // A small arc for the running step, a check mark for finished ones, a circle for later ones.
        const QString iconName = finished ? QStringLiteral("check_circle")
                                          : (current ? QStringLiteral("autorenew") : QStringLiteral("radio_button_unchecked"));
        const QColor iconColor = finished || current ? uicolor::primary(this) : uicolor::outlineVariant(this);
        icon->setPixmap(materialicons::icon(iconName, iconColor, 18).pixmap(18, 18));
        QString text = p.labels[i];
        if (const auto detail = p.details.constFind(i); detail != p.details.cend())
            text += QStringLiteral(" · ") + *detail;
        // While a transfer is known, the upload box shows its own numbers, so the row leaves the
        // percentage out.
        if (current && p.stepFraction > 0 && !p.transfer)
            text += QStringLiteral("  ") + t.podFilesStepPercent(std::lround(p.stepFraction * 100));
        label->setText(text);
        QFont f = label->font();
        // Set on each redraw in both directions, so a step loses its heavier weight once it is
        // passed.
        f.setWeight(current ? QFont::DemiBold : QFont::Normal);
        label->setFont(f);
        setTextColor(label, i > p.index ? uicolor::muted(this) : uicolor::text(this));
    }

    m_uploadBox->setVisible(p.transfer.has_value());
    if (p.transfer) {
        const auto [sent, total] = *p.transfer;
        if (total < 1) {
            // Without a size the bar only shows that something moves.
            m_uploadBar->setRange(0, 0);
            m_uploadLine->setText(t.podFilesUploaded(podprogress::fmtMb(sent), podprogress::fmtMb(total)));
        } else {
            // Brings back a real range, since an earlier upload without a size may have left the
            // bar in its busy mode. 3 of 12 MB sent give 250; the clamp keeps the bar at 1000 if
            // more bytes are reported than expected.
            m_uploadBar->setRange(0, 1000);
            m_uploadBar->setValue(int(std::lround(std::clamp(double(sent) / double(total), 0.0, 1.0) * 1000)));
            m_uploadLine->setText(t.podFilesUploadedPercent(podprogress::fmtMb(sent), podprogress::fmtMb(total),
                                                            std::lround(double(sent) * 100.0 / double(total))));
        }
    }
    // The button gives way to the cancelling line once a request is in, so it cannot be clicked a
    // second time.
    m_cancel->setVisible(!m_state.run().cancelRequested);
    m_cancelling->setVisible(m_state.run().cancelRequested);
}

#include "moc_pod_order_progress_dialog.cpp"
