/*
 * Shows the console's overview: four counters as cards and a line chart of daily activity over 7,
 * 30 or 90 days. load() fetches counters and series together, while chooseDays() goes through
 * loadSeries() and replaces the series alone. Both store their outcome in the members and then
 * call rebuild(), which throws the visible content away and builds it anew from those members. A
 * change of state therefore shows only after a rebuild(), and the members have to be set before
 * it.
 */
#include "screens/admin_console/admin_dashboard_tab.h"

#include "screens/admin_console/admin_console_format.h"
#include "screens/admin_console/admin_console_texts.h"
#include "screens/admin_console/chart/admin_usage_chart.h"
#include "services/cloud/admin_service.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// Picks the distance between grid lines: a quarter of the maximum, rounded up to 1, 2, 5 or 10
// times a power of ten. For 130 the quarter is 32.5 and the power 10, so 10 and 20 are too small
// and 50 is taken; for 37 the quarter is 9.25 and the step becomes 10. Values up to 5, zero and
// negatives included, return early with 1, which also keeps the logarithm away from arguments that
// are not positive.
qint64 adminNiceStep(qint64 maximum)
{
    if (maximum <= 5)
        return 1;
    const double raw = double(maximum) / 4.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * p >= raw)
            return std::max<qint64>(1, qint64(std::llround(factor * p)));
    }
    // The quarter is mathematically below ten times `p`, so this line is reached only if
    // floating-point rounding made `p` come out too small.
    return qint64(std::llround(10 * p));
}

// Rounds the maximum up to a whole number of steps, so the highest grid line is the upper edge: 37
// gives 40 and 130 gives 150, while 40 is already a multiple and stays. A maximum of 0 counts as
// 1, so the scale never has a height of zero.
qint64 adminChartTop(qint64 maximum)
{
    const qint64 m = std::max<qint64>(maximum, 1);
    const qint64 step = adminNiceStep(m);
    return step * ((m + step - 1) / step);
}

// Day and month with two digits and no year, such as "05.03."; an invalid date gives an empty
// label.
QString adminAxisLabel(const QDate& day)
{
    if (!day.isValid())
        return {};
    return QStringLiteral("%1.%2.").arg(day.day(), 2, 10, QLatin1Char('0')).arg(day.month(), 2, 10, QLatin1Char('0'));
}

// The limit is inclusive: 520 gives three columns, 519 gives two.
int adminStatColumns(int windowWidth)
{
    return windowWidth >= 520 ? 3 : 2;
}

namespace {

// The date is read after the conversion to local time, so a point at 23:30 UTC belongs to the next
// day in a zone two hours ahead.
QDate dashboardLocalDay(const DateTime& at)
{
    const DateTime local = at.toLocal();
    return QDate(local.year(), local.month(), local.day());
}

QWidget* dashboardStatCard(const QString& label, qint64 value, const char* icon, const QColor& accent, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("adminStatCard"));
    auto rgba = [](QColor c, double a) {
        c.setAlphaF(a);
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(a);
    };
    // The id selector keeps border and gradient on the card. Without it the rules would reach the
    // labels inside as well.
    card->setStyleSheet(QStringLiteral("#adminStatCard { border-radius: 16px; border: 1px solid %1;"
                                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 %3); }")
                            .arg(rgba(accent, 0.35), rgba(accent, 0.20), rgba(accent, 0.06)));
    card->setMinimumHeight(64);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    auto* circle = new QLabel(card);
    circle->setFixedSize(36, 36);
    circle->setAlignment(Qt::AlignCenter);
    // A radius of half the fixed size of 36 turns the square label into a circle. It stays as a
    // plain coloured dot when the icon font is missing.
    circle->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px; border: none;").arg(accent.name()));
    if (materialicons::available())
        circle->setPixmap(materialicons::pixmap(QString::fromLatin1(icon), Qt::white, 20));
    row->addWidget(circle);
    row->addSpacing(10);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* number = new QLabel(QString::number(value), card);
    number->setObjectName(QStringLiteral("adminStatValue"));
    QFont big = number->font();
    big = uifont::scaled(big, 1.6);
    big.setWeight(QFont::ExtraBold);
    number->setFont(big);
    // On a dark surface the number takes the normal text colour; on a light one it keeps the
    // card's accent, adapted by readableOn() to the surface.
    const bool dark = uicolor::surface(parent).lightnessF() < 0.5;
    number->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                              .arg(dark ? uicolor::text(parent).name()
                                        : uicolor::readableOn(accent, uicolor::surface(parent)).name()));
    column->addWidget(number);
    auto* caption = new QLabel(label, card);
    caption->setObjectName(QStringLiteral("adminStatLabel"));
    caption->setWordWrap(true);
    QFont small = caption->font();
    small.setPixelSize(12);
    caption->setFont(small);
    caption->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                               .arg(uicolor::muted(parent).name()));
    column->addWidget(caption);
    row->addLayout(column, 1);
    return card;
}

} // namespace

// The layout must exist before load(), because rebuild() adds its content to it straight away.
AdminDashboardTab::AdminDashboardTab(const AdminConsoleEnv& env, QWidget* parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("adminDashboardTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_columns = adminStatColumns(window()->width());
    load();
}

// Reloads everything and replaces the whole tab with the busy bar meanwhile; the refresh button
// leads here too. Without a service the loading state ends at once, and the cards show zeros.
void AdminDashboardTab::load()
{
    m_loading = true;
    m_error.reset();
    rebuild();
    if (!m_env.admin) {
        m_loading = false;
        rebuild();
        return;
    }
    // Each load takes the next number, and an answer counts only while its number is still the
    // current one. If a second load starts while the first is running, the first finds 2 instead
    // of its own 1 and returns without touching the busy state, which now belongs to the second.
    const int ticket = ++*m_loadTicket;
    QFuture<AdminStats> statsFuture = m_env.admin->stats();
    QFuture<QList<UsageSeriesPoint>> seriesFuture = m_env.admin->usageSeries(m_days);
    // Both requests run at the same time; the tab shows them once both are in.
    [](QPointer<AdminDashboardTab> self, int ticket, QFuture<AdminStats> statsFuture,
       QFuture<QList<UsageSeriesPoint>> seriesFuture) -> FutureTask<void> {
        std::optional<QString> failure;
        AdminStats stats;
        QList<UsageSeriesPoint> series;
        // One try block covers both answers, so a failure of either discards both: the stored
        // counters and days stay as they were, and the tab shows the error text.
        try {
            stats = co_await awaitFuture(self.data(), statsFuture);
            series = co_await awaitFuture(self.data(), seriesFuture);
        } catch (...) {
            failure = errorSnackText(std::current_exception());
        }
        // The pointer is tested first, since the ticket is read through the tab, which may be gone
        // by now.
        if (!self || *self->m_loadTicket != ticket)
            co_return;
        if (failure) {
            self->m_error = failure;
        } else {
            self->m_stats = stats;
            self->m_series = series;
        }
        self->m_loading = false;
        self->rebuild();
    }(this, ticket, statsFuture, seriesFuture);
}

// A click on the range already chosen asks for nothing. The new value is stored first because
// loadSeries() reads it for its request.
void AdminDashboardTab::chooseDays(int days)
{
    if (days == m_days)
        return;
    m_days = days;
    loadSeries();
}

// Unlike load(), this leaves the cards and the old chart visible and only adds a small bar beside
// the activity heading.
void AdminDashboardTab::loadSeries()
{
    m_seriesLoading = true;
    rebuild();
    if (!m_env.admin) {
        m_seriesLoading = false;
        rebuild();
        return;
    }
    [](QPointer<AdminDashboardTab> self, QFuture<QList<UsageSeriesPoint>> future) -> FutureTask<void> {
        // Optional, so that a failed request can be told from a successful but empty one: the
        // latter does replace the old days.
        std::optional<QList<UsageSeriesPoint>> series;
        try {
            series = co_await awaitFuture(self.data(), future);
        } catch (...) {
            // The old days stay; only the small indicator ends.
        }
        if (!self)
            co_return;
        if (series)
            self->m_series = *series;
        self->m_seriesLoading = false;
        self->rebuild();
    }(this, m_env.admin->usageSeries(m_days));
}

void AdminDashboardTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width is that of the top-level window, which is the console dialog when the tab sits in
    // one, not of the tab itself.
    const int columns = adminStatColumns(window()->width());
    if (columns != m_columns) {
        m_columns = columns;
        // Rebuilding is limited to a change of the column count, not done for each pixel. While
        // the busy bar or an error is shown there is no grid to rearrange, and the next full
        // rebuild() measures the width again.
        if (!m_loading && !m_error)
            rebuild();
    }
}

// Shows one of three states, tested in this order: loading, error, content. The loading flag wins
// over an error, and each of the first two returns before the cards are built.
void AdminDashboardTab::rebuild()
{
    // Deletion is deferred because the refresh button lives inside this content and calls load()
    // directly; its click handler must return before the button goes. Hiding removes the old
    // content from view in the meantime.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_loading) {
        auto* busy = admin_console::busyBar(m_content, 160, QStringLiteral("adminDashboardBusy"));
        outer->addWidget(busy, 0, Qt::AlignCenter);
        m_content->show();
        return;
    }
    if (m_error) {
        auto* label = new QLabel(uiTexts(this).sceneEditorError(*m_error), m_content);
        label->setObjectName(QStringLiteral("adminDashboardError"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(24, 24, 24, 24);
        outer->addWidget(label, 0, Qt::AlignCenter);
        m_content->show();
        return;
    }

    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent yet: centredColumn() places it in a holder, and the scroll area takes over the
    // holder with everything in it.
    auto* column = new QWidget;
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);

    auto* headRow = new QHBoxLayout;
    auto* heading = new QLabel(AdminConsoleTexts::overviewHeading(), column);
    QFont headFont = heading->font();
    headFont = uifont::scaled(headFont, 1.25);
    headFont.setWeight(QFont::DemiBold);
    heading->setFont(headFont);
    headRow->addWidget(heading, 1);
    auto* refresh = new QToolButton(column);
    refresh->setObjectName(QStringLiteral("adminDashboardRefresh"));
    refresh->setToolTip(AdminConsoleTexts::refresh());
    refresh->setAutoRaise(true);
    if (materialicons::available())
        refresh->setIcon(materialicons::icon(QStringLiteral("refresh"), uicolor::text(this), 20));
    else
        refresh->setText(AdminConsoleTexts::refresh());
    connect(refresh, &QToolButton::clicked, this, &AdminDashboardTab::load);
    headRow->addWidget(refresh);
    list->addLayout(headRow);

    // Counters that were never loaded are shown as zeros.
    const AdminStats stats = m_stats.value_or(AdminStats{});
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    struct Card {
        QString label;
        qint64 value;
        const char* icon;
        QColor accent;
    };
    const Card cards[] = {
        {AdminConsoleTexts::statUsers(), stats.usersTotal, "people", QColor(0x15, 0x65, 0xC0)},
        {AdminConsoleTexts::statNewUsers(), stats.newUsers30d, "person_add", QColor(0x00, 0x83, 0x8F)},
        {AdminConsoleTexts::statImages(), stats.images30d, "image", QColor(0xEF, 0x6C, 0x00)},
        {AdminConsoleTexts::statExports(), stats.exports30d, "picture_as_pdf", QColor(0xC6, 0x28, 0x28)},
    };
    // Measured again here, so that resizeEvent() later compares against the layout that was really
    // built.
    m_columns = adminStatColumns(window()->width());
    // Fills row by row: with three columns the fourth card (i = 3) lands in row 1, column 0, with
    // two columns in row 1, column 1.
    for (int i = 0; i < 4; ++i)
        grid->addWidget(dashboardStatCard(cards[i].label, cards[i].value, cards[i].icon, cards[i].accent, column),
                        i / m_columns, i % m_columns);
    for (int c = 0; c < m_columns; ++c)
        grid->setColumnStretch(c, 1);
    list->addLayout(grid);

    auto* activityRow = new QHBoxLayout;
    auto* activity = new QLabel(AdminConsoleTexts::activity(), column);
    QFont subFont = activity->font();
    subFont.setWeight(QFont::DemiBold);
    activity->setFont(subFont);
    activityRow->addWidget(activity);
    if (m_seriesLoading) {
        auto* small = new QProgressBar(column);
        small->setObjectName(QStringLiteral("adminSeriesBusy"));
        small->setRange(0, 0);
        small->setTextVisible(false);
        small->setFixedSize(40, 14);
        activityRow->addWidget(small);
    }
    activityRow->addStretch(1);
    auto* group = new QButtonGroup(column);
    for (int d : {7, 30, 90}) {
        auto* choice = new QPushButton(AdminConsoleTexts::days(d), column);
        choice->setObjectName(QStringLiteral("adminDays%1").arg(d));
        choice->setCheckable(true);
        // Checking a button in code does not emit idClicked, so marking the current range during a
        // rebuild starts no request.
        choice->setChecked(d == m_days);
        group->addButton(choice, d);
        activityRow->addWidget(choice);
    }
    group->setExclusive(true);
    // The button's id is the number of days itself. The tab is the context of the queued call, so
    // the call is dropped if the tab is destroyed first.
    connect(group, &QButtonGroup::idClicked, this, [this](int d) {
        // Rebuilding inside the click handler would delete the clicked button.
        QMetaObject::invokeMethod(this, [this, d] { chooseDays(d); }, Qt::QueuedConnection);
    });
    list->addLayout(activityRow);
    list->addWidget(buildChartCard(column));
    list->addStretch(1);

    scroll->setWidget(admin_console::centredColumn(column, 760));
    outer->addWidget(scroll);
    m_content->show();
}

// Builds the card from m_series alone: chart or empty text, the first and last day, and a legend
// with totals. It reads the series and changes no state.
QWidget* AdminDashboardTab::buildChartCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("adminChartCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    const QColor muted = uicolor::muted(this);

    // The member pointer names which count of a point the line draws, so a single loop collects
    // all three series.
    struct Line {
        QString label;
        QColor color;
        qint64 UsageSeriesPoint::*field;
    };
    const Line lines[] = {
        {AdminConsoleTexts::seriesImages(), uicolor::primary(this), &UsageSeriesPoint::images},
        {AdminConsoleTexts::seriesExports(), QColor(0x7D, 0x52, 0x60), &UsageSeriesPoint::exports},
        {AdminConsoleTexts::seriesNewUsers(), QColor(0x62, 0x5B, 0x71), &UsageSeriesPoint::newUsers},
    };
    QList<AdminChartLine> chartLines;
    // One maximum for all three lines, so they share a scale and their heights can be compared.
    qint64 maximum = 0;
    for (const Line& line : lines) {
        AdminChartLine chartLine{line.label, line.color, {}};
        for (const UsageSeriesPoint& point : m_series) {
            chartLine.values.append(point.*(line.field));
            maximum = std::max(maximum, point.*(line.field));
        }
        chartLines.append(chartLine);
    }

    // A line needs at least two points; a single day is treated like an empty answer.
    if (m_series.size() > 1) {
        const qint64 top = adminChartTop(maximum);
        // The step is taken from the same lower bound of 1 that adminChartTop() uses, so the top
        // is a whole multiple of it.
        QWidget* chart = createAdminUsageChart(chartLines, top, adminNiceStep(std::max<qint64>(maximum, 1)),
                                               uicolor::outlineVariant(this), muted, card);
        chart->setFixedHeight(180);
        layout->addWidget(chart);
    } else {
        auto* empty = new QLabel(AdminConsoleTexts::chartEmpty(), card);
        empty->setObjectName(QStringLiteral("adminChartEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        // As high as the chart, so the card keeps its size when the two change places.
        empty->setFixedHeight(180);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        layout->addWidget(empty);
    }

    auto* dates = new QHBoxLayout;
    auto dateLabel = [&](const QString& text, const char* name) {
        auto* label = new QLabel(text, card);
        label->setObjectName(QString::fromLatin1(name));
        QFont f = label->font();
        f.setPixelSize(11);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        return label;
    };
    // The labels take the first and last entry without sorting, so they depend on the order in
    // which the service delivers the days. An empty series leaves both blank.
    const QString first = m_series.isEmpty() ? QString() : adminAxisLabel(dashboardLocalDay(m_series.first().day));
    const QString last = m_series.isEmpty() ? QString() : adminAxisLabel(dashboardLocalDay(m_series.last().day));
    dates->addWidget(dateLabel(first, "adminChartFirstDay"));
    dates->addStretch(1);
    dates->addWidget(dateLabel(last, "adminChartLastDay"));
    layout->addLayout(dates);

    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    // The totals are summed from the plotted values, so they cover the loaded days only: daily
    // values of 2, 0 and 5 give 7. The legend also appears under the empty text, with 0 for an
    // empty series.
    for (const AdminChartLine& line : chartLines) {
        qint64 total = 0;
        for (qint64 v : line.values)
            total += v;
        auto* item = new QHBoxLayout;
        item->setSpacing(6);
        auto* bar = new QFrame(card);
        bar->setFixedSize(14, 4);
        bar->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(line.color.name()));
        item->addWidget(bar, 0, Qt::AlignVCenter);
        auto* text = new QLabel(line.label + QStringLiteral(": ") + QString::number(total), card);
        text->setObjectName(QStringLiteral("adminLegendItem"));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        item->addWidget(text);
        legend->addLayout(item);
    }
    legend->addStretch(1);
    layout->addLayout(legend);
    return card;
}

#include "moc_admin_dashboard_tab.cpp"
