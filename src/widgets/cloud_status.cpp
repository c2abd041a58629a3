/*
 * Maps the CloudProvider's state to one of five displays. refresh() runs at the end of the
 * constructor, once both child widgets exist, and again on each `changed` signal; it picks the
 * case, then sets up the spinner or the button and the widget's size. The text shown is kept in
 * the two tooltips, from which tip() reads it back. A press only goes to the provider; the display
 * follows when `changed` arrives.
 */
#include "widgets/cloud_status.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "theme/material_icons.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

constexpr int kCloudSpinnerSize = 18;
constexpr double kCloudSpinnerStroke = 2.4;
constexpr int kCloudSpinnerPad = 14;
constexpr int kCloudIconSize = 22;

// Pads with a zero: 7 becomes "07".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

CloudStatus::CloudStatus(CloudProvider& cloud, QWidget* parent)
    : QWidget(parent)
    , m_cloud(cloud)
{
    setObjectName(QStringLiteral("cloudStatus"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_spinnerBox = new QWidget(this);
    auto* spinnerLayout = new QHBoxLayout(m_spinnerBox);
    spinnerLayout->setContentsMargins(kCloudSpinnerPad, kCloudSpinnerPad, kCloudSpinnerPad, kCloudSpinnerPad);
    spinnerLayout->addWidget(createSpinnerArc(kCloudSpinnerSize, kCloudSpinnerStroke, m_spinnerBox));
    layout->addWidget(m_spinnerBox);

    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("cloudStatusButton"));
    m_button->setAutoRaise(true);
    m_button->setIconSize(QSize(kCloudIconSize, kCloudIconSize));
    layout->addWidget(m_button);
    // A manual run; the holder starts it only when it can.
    connect(m_button, &QToolButton::clicked, this, [this] { m_cloud.syncNow(); });

    connect(&m_cloud, &CloudProvider::changed, this, &CloudStatus::refresh);
    refresh();
}

QString CloudStatus::clockText(const QDateTime& at)
{
    // Converted to local time first, so 22:05 UTC reads "00:05" in a zone two hours ahead.
    const QTime time = at.toLocalTime().time();
    return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

void CloudStatus::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    QString icon;
    QString tip;
    // The first matching case wins, so being signed out hides even a running or failed sync.
    if (!m_cloud.isSignedIn()) {
        m_shown = Shown::nothing;
    } else if (m_cloud.status() == SyncStatus::syncing) {
        // The spinner needs no symbol colour, so iconColor() keeps that of the last cloud shown.
        m_shown = Shown::syncing;
        tip = m_cloud.progressLabel().isEmpty() ? t.cloudStatusSyncing() : m_cloud.progressLabel();
    } else if (m_cloud.status() == SyncStatus::error) {
        // A failure outranks pending changes: the next press retries both.
        m_shown = Shown::failed;
        icon = QStringLiteral("cloud_off");
        m_iconColor = uicolor::error(this);
        tip = m_cloud.lastSyncError().isEmpty() ? t.cloudStatusFailed() : m_cloud.lastSyncError();
    } else if (m_cloud.hasPendingChanges()) {
        m_shown = Shown::pending;
        icon = QStringLiteral("cloud_upload");
        m_iconColor = uicolor::error(this);
        tip = t.cloudStatusPending();
    } else {
        m_shown = Shown::synced;
        icon = QStringLiteral("cloud_done");
        m_iconColor = uicolor::withAlpha(uicolor::muted(this), 0.7);
        const auto last = m_cloud.lastSyncedAt();
        tip = last ? t.cloudStatusLastAt(clockText(*last)) : t.cloudStatusNever();
    }

    m_spinnerBox->setVisible(m_shown == Shown::syncing);
    m_spinnerBox->setToolTip(tip);
    const bool button = m_shown == Shown::failed || m_shown == Shown::pending || m_shown == Shown::synced;
    m_button->setVisible(button);
    if (button) {
        m_button->setIcon(materialicons::icon(icon, m_iconColor, kCloudIconSize));
        // Without the icon font the button still shows a cloud.
        m_button->setText(materialicons::available() ? QString() : QStringLiteral("☁"));
        m_button->setToolTip(tip);
        // The button normally has no text to read out, so the tip doubles as its accessible name.
        m_button->setAccessibleName(tip);
    }
    if (m_shown == Shown::nothing)
        setFixedSize(0, 0);
    else {
        // setFixedSize(0, 0) pinned both limits; unless they are lifted, the widget would keep its
        // zero size after the next sign-in.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // Makes the parent layout ask sizeHint() again, which depends on m_shown.
    updateGeometry();
}

QString CloudStatus::tip() const
{
    switch (m_shown) {
    case Shown::nothing:
        return {};
    case Shown::syncing:
        return m_spinnerBox->toolTip();
    // The three cloud cases share the button and its tooltip.
    default:
        return m_button->toolTip();
    }
}

QSize CloudStatus::sizeHint() const
{
    if (m_shown == Shown::nothing)
        return {0, 0};
    return QWidget::sizeHint();
}

#include "moc_cloud_status.cpp"
