/*
 * Shows a cloud sync either as a running bar with its step and percentage or, when no run is going
 * on, as a summary of the last result. Both halves are built once in the constructor, and
 * refresh() then switches between them and fills in their texts. The provider's changed signal
 * drives refresh(), which reads the state afresh. The only thing kept from it is m_empty, which
 * lets the widget take no room at all while there is nothing to show.
 */
#include "widgets/sync_progress.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSyncBarScale = 1000;

QFont syncSmallFont(const QWidget* w, bool semibold)
{
    QFont f = w->font();
    f = uifont::scaled(f, 0.9);
    if (semibold)
        f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

SyncProgress::SyncProgress(CloudProvider& cloud, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
{
    setObjectName(QStringLiteral("syncProgress"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);

    const QString mutedCss = QStringLiteral("color: %1;").arg(uicolor::muted(this).name(QColor::HexArgb));

    m_running = new QWidget(this);
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(6);
    m_bar = new QProgressBar(m_running);
    m_bar->setObjectName(QStringLiteral("syncProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 6px; background: %1; }"
                                        "QProgressBar::chunk { border-radius: 6px; background: %2; }")
                             .arg(uicolor::outlineVariant(this).name(QColor::HexArgb),
                                  uicolor::primary(this).name(QColor::HexArgb)));
    running->addWidget(m_bar);
    auto* labels = new QHBoxLayout;
    labels->setContentsMargins(0, 0, 0, 0);
    m_step = new QLabel(m_running);
    m_step->setFont(syncSmallFont(this, false));
    m_step->setStyleSheet(mutedCss);
    m_percent = new QLabel(m_running);
    m_percent->setFont(syncSmallFont(this, true));
    m_percent->setStyleSheet(mutedCss);
    labels->addWidget(m_step, 1);
    labels->addWidget(m_percent);
    running->addLayout(labels);
    column->addWidget(m_running);

    m_done = new QWidget(this);
    auto* done = new QHBoxLayout(m_done);
    done->setContentsMargins(0, 0, 0, 0);
    done->setSpacing(6);
    auto* check = new QLabel(m_done);
    check->setPixmap(materialicons::pixmap(QStringLiteral("check_circle"), uicolor::muted(this), 16));
    check->setFixedSize(16, 16);
    m_summary = new QLabel(m_done);
    m_summary->setObjectName(QStringLiteral("syncProgressSummary"));
    m_summary->setFont(syncSmallFont(this, false));
    m_summary->setStyleSheet(mutedCss);
    m_summary->setWordWrap(true);
    done->addWidget(check, 0, Qt::AlignTop);
    done->addWidget(m_summary, 1);
    column->addWidget(m_done);

    // The signal reports later changes only, so the first state is fetched by hand; without that
    // call both halves would appear together.
    connect(&m_cloud, &CloudProvider::changed, this, &SyncProgress::refresh);
    refresh();
}

int SyncProgress::percentOf(double progress) { return int(std::round(progress * 100.0)); }

void SyncProgress::refresh()
{
    const bool syncing = m_cloud.status() == SyncStatus::syncing;
    const std::optional<SyncResult> last = m_cloud.lastResult();
    m_empty = !syncing && !last;
    m_running->setVisible(syncing);
    m_done->setVisible(!syncing && last);
    if (syncing) {
        const double progress = std::clamp(m_cloud.syncProgress().value_or(0.0), 0.0, 1.0);
        // A missing value also arrives here as 0. The range 0 to 0 turns the bar into Qt's busy
        // indicator, and isIndeterminate() recognises that state by the maximum of 0.
        if (progress == 0.0) {
            m_bar->setRange(0, 0);
        } else {
            m_bar->setRange(0, kSyncBarScale);
            m_bar->setValue(int(std::lround(progress * kSyncBarScale)));
        }
        m_step->setText(m_cloud.progressLabel());
        m_percent->setText(uiTexts(this).cloudSyncPercent(percentOf(progress)));
    } else if (last) {
        m_summary->setText(uiTexts(this).syncProgressLastRun(last->pushed, last->pulled, last->conflicts));
    }
    if (m_empty)
        setFixedSize(0, 0);
    else {
        // The fixed size above pins both minimum and maximum to zero, so both have to be released
        // or the widget would stay invisible when a run begins.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // sizeHint() depends on m_empty, so the surrounding layout has to ask for it again.
    updateGeometry();
}

// isHidden() reflects what refresh() set; isVisible() would also be false while the window itself
// is not shown.
bool SyncProgress::showsBar() const { return !m_running->isHidden(); }
bool SyncProgress::isIndeterminate() const { return m_bar->maximum() == 0; }
QString SyncProgress::percentText() const { return m_percent->text(); }
QString SyncProgress::stepText() const { return m_step->text(); }
QString SyncProgress::summaryText() const { return m_summary->text(); }

QSize SyncProgress::sizeHint() const { return m_empty ? QSize(0, 0) : QWidget::sizeHint(); }

#include "moc_sync_progress.cpp"
