/*
 * Turns the JSON of one monitoring answer into a fixed list of sections, each with a summary,
 * tiles and tables, and shows them as cards on a modal screen. The helpers in the monitoring
 * namespace hold no state: they format numbers, choose colours and fill the sections from
 * AdminMonitoring. On the screen, load() asks the service and stores either the data or an error
 * text, and after each change of state it calls rebuild(), which throws the body away and makes a
 * new one. Loading comes before an error there and an error before data, so the flags must be set
 * before rebuild() runs.
 */
#include "screens/server_monitoring/server_monitoring_screen.h"

#include "services/cloud/admin_service.h"
#include "utils/json.h"
#include "utils/number_format.h"
#include "widgets/modal_screen.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "widgets/widget_texts.h"
#include "utils/user_error_text.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace monitoring {

namespace {

const QColor kIndigo(0x39, 0x49, 0xAB);
const QColor kBlue(0x1E, 0x88, 0xE5);
const QColor kBlueGrey(0x54, 0x6E, 0x7A);
const QColor kTeal(0x00, 0x89, 0x7B);
const QColor kCyan(0x00, 0xAC, 0xC1);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kDeepPurple(0x5E, 0x35, 0xB1);
const QColor kPurple(0x8E, 0x24, 0xAA);
const QColor kBrown(0x6D, 0x4C, 0x41);
const QColor kGreen(0x43, 0xA0, 0x47);
const QColor kOrange(0xFB, 0x8C, 0x00);
const QColor kRed(0xE5, 0x39, 0x35);

// Puts a dot after each group of three digits, working from the right so that the positions still
// to come stay valid: 1234567 becomes 1234.567 at i = 4, then 1.234.567 at i = 1. The loop stops
// at 0, so 123 gets no leading dot.
QString grouped(qint64 whole)
{
    const bool negative = whole < 0;
    // The sign is taken off before grouping and put back at the end; counted as a digit it would
    // turn -123 into "-.123".
    QString digits = QString::number(negative ? -whole : whole);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return negative ? QStringLiteral("-") + digits : digits;
}

QString pair(const Json& s, const char* a, const char* b)
{
    return n(AdminMonitoring::num(s, a)) + QStringLiteral(" / ") + n(AdminMonitoring::num(s, b));
}

QString triple(const Json& s, const char* a, const char* b, const char* c)
{
    return pair(s, a, b) + QStringLiteral(" / ") + n(AdminMonitoring::num(s, c));
}

bool flagOf(const Json& s, const char* key)
{
    return json::boolean(s, key).value_or(false);
}

/// Rows "key, count" of an object, in the order received.
QList<QStringList> countRows(const Json& object)
{
    // Anything but an object gives no rows, and the callers then leave out the whole table instead
    // of showing a bare header.
    QList<QStringList> rows;
    if (!object.is_object())
        return rows;
    // Counts go through cellNumber(), so a count sent as the text "12" is shown like the number
    // 12.
    for (auto it = object.begin(); it != object.end(); ++it)
        rows.append({json::toQ(it.key()), n(cellNumber(it.value()))});
    return rows;
}

} // namespace

// Shows a whole number with grouping and any other number with one decimal after a comma: 1200
// gives "1.200" and 1234.56 gives "1.234,6".
QString n(double x)
{
    // NaN and infinity have no integer value to convert to, so they are shown as 0 before any cast
    // is reached.
    if (!std::isfinite(x))
        return QStringLiteral("0");
    // Below 9e15 a double holds each integer exactly, so the cast to qint64 loses nothing.
    if (x == std::floor(x) && std::fabs(x) < 9e15)
        return grouped(static_cast<qint64>(x));
    // Rounding the value in tenths before splitting it lets a carry reach the whole part: 1.96
    // becomes 20 tenths and is shown as "2,0", not "1,10".
    const qint64 tenths = static_cast<qint64>(std::llround(x * 10));
    const qint64 whole = tenths / 10;
    // The remainder takes the sign of tenths, so its absolute value is needed; -3.4 would
    // otherwise end in ",-4".
    const qint64 frac = std::llabs(tenths % 10);
    // For -0.4 the whole part is 0 and has lost the sign, so it is added here. For -3.4 grouped()
    // already writes it, and a second one must not be added.
    QString sign = (tenths < 0 && whole == 0) ? QStringLiteral("-") : QString();
    return sign + grouped(whole) + QLatin1Char(',') + QString::number(frac);
}

// QString::number() writes a point whatever the system locale, and the point is swapped for a
// comma. Unlike n() this adds no thousands dots: 1234.5 with two decimals gives "1234,50".
QString fixed(double x, int decimals)
{
    return QString::number(x, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The input is in megabytes. From 1024 on it changes to gigabytes with two decimals, so 1536 gives
// "1,50 GB", while 512 stays "512 MB".
QString mb(double x)
{
    if (x >= 1024)
        return fixed(x / 1024, 2) + QStringLiteral(" GB");
    return n(x) + QStringLiteral(" MB");
}

// Adds three 30-day amounts in US dollars: a price per image and two prices per million tokens.
// With 100 images, 2,000,000 text tokens and 500,000 speech tokens that is 1.30 + 0.75 + 6.00 =
// 8.05.
double costEstimateUsd(const Json& ai)
{
    return AdminMonitoring::num(ai, "images_30d") * 0.013 +
           AdminMonitoring::num(ai, "text_tokens_30d") / 1e6 * 0.75 / 2 +
           AdminMonitoring::num(ai, "tts_tokens_30d") / 1e6 * 12;
}

// One column per full 250 pixels, from 1 to 4: a width of 740 gives 2 and 1200 gives 4. The lower
// limit matters because tileWidth() and place() divide by the result.
int gridColumns(int width)
{
    return std::clamp(width / 250, 1, 4);
}

// The gaps between columns are taken off before dividing; the 10 must match the spacing set in
// MonitoringTileGrid. A width of 740 has 2 columns and one gap, so each tile gets 365.
double tileWidth(int width)
{
    const int columns = gridColumns(width);
    return (width - (columns - 1) * 10.0) / columns;
}

// Zero and negative counts keep the neutral blue-grey, so the warning colour appears only when
// there is something to look at.
QColor alert(double x, QColor warn)
{
    return x > 0 ? warn : kBlueGrey;
}

// Accepts numbers and numeric text, with spaces around the text ignored. Null, booleans,
// containers and text that doesn't parse all count as 0, so one odd value cannot break a table.
// The text needs a decimal point: "1,5" gives 0.
double cellNumber(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double d = json::toQ(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return 0;
}

QString standLine(const AdminMonitoring& data)
{
    const std::optional<DateTime> at = data.generatedAt();
    // The time is converted to local time for display; an answer without one shows a dash and
    // keeps the rest of the line.
    const QString when = at ? at->toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("–");
    return uiTexts(nullptr).serverMonitoringAsOf() + when +
           uiTexts(nullptr).serverMonitoringSourceNote();
}

Section supabaseSection(const AdminMonitoring& data)
{
    const Json s = data.section("supabase");
    auto v = [&](const char* k) { return AdminMonitoring::num(s, k); };
    // The third text is the key under which the card gets its preferences in rebuild(), so it has
    // to differ between sections.
    Section sec{QStringLiteral("🗄"), QStringLiteral("Supabase"), QStringLiteral("collapse.monitoring.supabase"), {}, {}, {}, {}};
    sec.summary = uiTexts(nullptr).serverMonitoringDatabaseSummary()
                      .arg(mb(v("db_mb")), mb(v("storage_mb")), n(v("storage_files")), n(v("projects")),
                           n(v("synced_users_24h")));
    sec.tiles = {
        {uiTexts(nullptr).serverMonitoringDatabase(), mb(v("db_mb")), QStringLiteral("🗄"), kIndigo},
        {QStringLiteral("Storage"), mb(v("storage_mb")), QStringLiteral("☁"), kBlue},
        {uiTexts(nullptr).serverMonitoringStorageFiles(), n(v("storage_files")), QStringLiteral("📄"), kBlueGrey},
        {uiTexts(nullptr).serverMonitoringSyncedBooks(), n(v("projects")), QStringLiteral("📚"), kTeal},
        {uiTexts(nullptr).serverMonitoringScenes(), n(v("scenes")), QStringLiteral("🎬"), kTeal},
        {uiTexts(nullptr).serverMonitoringImageVersions(), n(v("image_versions")), QStringLiteral("🖼"), kTeal},
        {uiTexts(nullptr).serverMonitoringSyncUsers(), pair(s, "synced_users_24h", "synced_users_7d"), QStringLiteral("⟳"), kCyan},
        {uiTexts(nullptr).serverMonitoringSyncLocks(), n(v("sync_locks_active")), QStringLiteral("🔒"), kCyan},
        {QStringLiteral("Tombstones"), n(v("tombstones")), QStringLiteral("✝"), kGrey},
    };
    // Says how one JSON list becomes a table: the list's key, the titles, and the keys for the
    // name and count columns. The third column needs no entry because each of these lists gives
    // its size under "mb".
    struct ListTable {
        const char* key;
        QString title;
        QString first;
        const char* nameKey;
        QString countTitle;
        const char* countKey;
    };
    const AppLocalizations& tx = uiTexts(nullptr);
    const ListTable lists[] = {
        {"buckets", tx.serverMonitoringBuckets(), tx.serverMonitoringBucket(), "bucket", tx.serverMonitoringFiles(), "files"},
        {"top_users", tx.serverMonitoringTopUsers(), tx.serverMonitoringAccount(), "email", tx.serverMonitoringFiles(), "files"},
        {"tables", tx.serverMonitoringTopTables(), tx.serverMonitoringTable(), "table", tx.serverMonitoringRows(), "rows"},
    };
    for (const ListTable& lt : lists) {
        const QList<Json> items = AdminMonitoring::list(s, lt.key);
        // An empty list adds no table, so the section shows between zero and three of them.
        if (items.isEmpty())
            continue;
        Table t{lt.title, {lt.first, lt.countTitle, uiTexts(nullptr).serverMonitoringSize()}, {}};
        for (const Json& item : items)
            t.rows.append({json::stringOr(item, lt.nameKey), n(AdminMonitoring::num(item, lt.countKey)),
                           mb(AdminMonitoring::num(item, "mb"))});
        sec.tables.append(t);
    }
    return sec;
}

Section usersSection(const AdminMonitoring& data)
{
    const Json s = data.section("users");
    auto v = [&](const char* k) { return AdminMonitoring::num(s, k); };
    Section sec{QStringLiteral("👥"), uiTexts(nullptr).serverMonitoringUsers(), QStringLiteral("collapse.monitoring.users"), {}, {}, {}, {}};
    sec.summary = uiTexts(nullptr).serverMonitoringUsersSummary().arg(n(v("total")), n(v("new_30d")), n(v("active_7d")));
    // Pairs and triples put several time spans on one tile, shortest first, so the order of the
    // keys must match the order named in the tile's label.
    sec.tiles = {
        {uiTexts(nullptr).serverMonitoringAccountsTotal(), n(v("total")), QStringLiteral("👥"), kDeepPurple},
        {uiTexts(nullptr).serverMonitoringAccountsNew(), pair(s, "new_7d", "new_30d"), QStringLiteral("+"), kDeepPurple},
        {uiTexts(nullptr).serverMonitoringAccountsActive(), triple(s, "active_24h", "active_7d", "active_30d"), QStringLiteral("⚡"), kPurple},
        {QStringLiteral("Tester"), n(v("testers")), QStringLiteral("⚗"), kTeal},
        {uiTexts(nullptr).serverMonitoringBlocked(), n(v("blocked")), QStringLiteral("⛔"), alert(v("blocked"))},
    };
    // The roles are not fixed here: each key in the object becomes a row, so a new role appears
    // without a change to this code.
    const QList<QStringList> roles = countRows(AdminMonitoring::map(s, "roles"));
    if (!roles.isEmpty())
        sec.tables.append({uiTexts(nullptr).serverMonitoringRoles(), {uiTexts(nullptr).serverMonitoringRole(), uiTexts(nullptr).serverMonitoringAccounts()}, roles});
    return sec;
}

Section aiSection(const AdminMonitoring& data)
{
    const Json s = data.section("ai");
    auto v = [&](const char* k) { return AdminMonitoring::num(s, k); };
    const double cost = costEstimateUsd(s);
    const double rate = v("usd_rate");
    // A currency that is blank after trimming falls back to EUR, which both the cost tile and the
    // rate tile then use.
    QString currency = json::stringOr(s, "currency").trimmed();
    if (currency.isEmpty())
        currency = QStringLiteral("EUR");
    Section sec{QStringLiteral("✨"), QStringLiteral("KI-Verbrauch (OpenAI)"), QStringLiteral("collapse.monitoring.ai"), {}, {}, {}, {}};
    sec.summary = uiTexts(nullptr).serverMonitoringAiSummary()
                      .arg(n(v("images_24h")), n(v("images_30d")), n(v("text_tokens_30d")), fixed(cost));
    QString costText = fixed(cost) + QStringLiteral(" USD");
    // The converted amount is added only for a positive rate other than 1; at rate 1 it would
    // repeat the dollar figure. A cost of 10 at a rate of 0.92 adds 9.2 in the chosen currency.
    // Both places are filled by one arg() call, so a percent sign in the currency text is not
    // taken for a placeholder.
    if (rate > 0 && rate != 1)
        costText += QStringLiteral(" ≈ %1 %2").arg(fixed(cost * rate), currency);
    // The last value of the cost tile is its emphasis flag, which tileView() turns into a stronger
    // tint; the tiles without it keep the normal one.
    sec.tiles = {
        {uiTexts(nullptr).serverMonitoringImages(), triple(s, "images_24h", "images_7d", "images_30d"), QStringLiteral("🖼"), kIndigo},
        {uiTexts(nullptr).serverMonitoringImagesTotal(), n(v("images_total")), QStringLiteral("🖼"), kIndigo},
        {uiTexts(nullptr).serverMonitoringImagesNewEdit(), pair(s, "images_generate_30d", "images_edit_30d"), QStringLiteral("✎"), kIndigo},
        {uiTexts(nullptr).serverMonitoringTextTokens(), pair(s, "text_tokens_7d", "text_tokens_30d"), QStringLiteral("✍"), kBlue},
        {uiTexts(nullptr).serverMonitoringSpeechTokens(), pair(s, "tts_tokens_7d", "tts_tokens_30d"), QStringLiteral("🔊"), kBlue},
        {uiTexts(nullptr).serverMonitoringTextCalls(), pair(s, "text_calls_30d", "tts_calls_30d"), QStringLiteral("☎"), kBlue},
        {uiTexts(nullptr).serverMonitoringEstimatedCost(), costText, QStringLiteral("$"), kBlueGrey, true},
        {uiTexts(nullptr).serverMonitoringCentralKeys(), n(v("keys_configured")), QStringLiteral("🔑"), kBlueGrey},
        {uiTexts(nullptr).serverMonitoringMarginRate(),
         QStringLiteral("×%1 · %2 %3/USD").arg(numfmt::shortestDouble(v("margin_factor")), fixed(rate, 3), currency),
         QStringLiteral("%"), kBlueGrey},
    };
    const QList<Json> top = AdminMonitoring::list(s, "top_users_30d");
    if (!top.isEmpty()) {
        Table t{uiTexts(nullptr).serverMonitoringTopImages(), {uiTexts(nullptr).serverMonitoringAccount(), uiTexts(nullptr).serverMonitoringImagesColumn()}, {}};
        for (const Json& item : top)
            t.rows.append({json::stringOr(item, "email"), n(AdminMonitoring::num(item, "images"))});
        sec.tables.append(t);
    }
    sec.note = uiTexts(nullptr).serverMonitoringCostNote();
    return sec;
}

Section exportsAndPrintSection(const AdminMonitoring& data)
{
    const Json e = data.section("exports");
    const Json p = data.section("print");
    const bool configured = flagOf(p, "lulu_configured");
    // The sandbox flag counts only when the service is configured. That leaves three cases for
    // text and colour: sandbox in blue-grey, live in green and not configured in orange, even if
    // the sandbox flag is set alone.
    const bool sandbox = configured && flagOf(p, "lulu_sandbox");
    const QString lulu = sandbox ? QStringLiteral("Sandbox") : configured ? QStringLiteral("Live") : uiTexts(nullptr).serverMonitoringNotConfigured();
    const QColor luluColor = sandbox ? kBlueGrey : configured ? kGreen : kOrange;
    // Read once because the number drives the summary, the tile's colour and its emphasis, which
    // must agree.
    const double issues = AdminMonitoring::num(p, "issues_open");
    Section sec{QStringLiteral("🖨"), uiTexts(nullptr).serverMonitoringExportPrint(), QStringLiteral("collapse.monitoring.print"), {}, {}, {}, {}};
    sec.summary = uiTexts(nullptr).serverMonitoringExportSummary()
                      .arg(n(AdminMonitoring::num(e, "exports_30d")), n(AdminMonitoring::num(p, "orders_30d")), n(issues), lulu);
    sec.tiles = {
        {uiTexts(nullptr).serverMonitoringExports(), pair(e, "exports_30d", "exports_total"), QStringLiteral("⇩"), kTeal},
        {uiTexts(nullptr).serverMonitoringPrintOrders(), pair(p, "orders_30d", "orders_total"), QStringLiteral("🖨"), kBrown},
        {uiTexts(nullptr).serverMonitoringOpenIssues(), n(issues), QStringLiteral("⚠"), alert(issues), issues > 0},
        {QStringLiteral("Lulu"), lulu, QStringLiteral("📖"), luluColor},
    };
    const QList<QStringList> kinds = countRows(AdminMonitoring::map(e, "by_kind_30d"));
    if (!kinds.isEmpty())
        sec.tables.append({uiTexts(nullptr).serverMonitoringExportsByKind(), {uiTexts(nullptr).serverMonitoringKind(), uiTexts(nullptr).serverMonitoringCount()}, kinds});
    const QList<QStringList> statuses = countRows(AdminMonitoring::map(p, "by_status"));
    if (!statuses.isEmpty())
        sec.tables.append({uiTexts(nullptr).serverMonitoringOrdersByStatus(), {QStringLiteral("Status"), uiTexts(nullptr).serverMonitoringCount()}, statuses});
    return sec;
}

Section feedbackSection(const AdminMonitoring& data)
{
    const Json s = data.section("feedback");
    auto v = [&](const char* k) { return AdminMonitoring::num(s, k); };
    Section sec{QStringLiteral("💬"), uiTexts(nullptr).serverMonitoringFeedback(), QStringLiteral("collapse.monitoring.feedback"), {}, {}, {}, {}};
    sec.summary = uiTexts(nullptr).serverMonitoringFeedbackSummary()
                      .arg(n(v("open")), n(v("bugs_open")), n(v("ideas_open")), n(v("planned")), n(v("done")), n(v("votes")));
    // The first tile shows open bugs and ideas together, but only the bugs set its colour: 0 bugs
    // and 5 ideas stay blue-grey.
    sec.tiles = {
        {uiTexts(nullptr).serverMonitoringFeedbackOpen(), pair(s, "bugs_open", "ideas_open"), QStringLiteral("🐞"), alert(v("bugs_open"))},
        {uiTexts(nullptr).serverMonitoringFeedbackPlanned(), n(v("planned")), QStringLiteral("📅"), kBlue},
        {uiTexts(nullptr).serverMonitoringFeedbackDone(), n(v("done")), QStringLiteral("✔"), kGreen},
        {uiTexts(nullptr).serverMonitoringFeedbackRejected(), n(v("rejected")), QStringLiteral("✖"), kGrey},
        {uiTexts(nullptr).serverMonitoringFeedbackVotes(), n(v("votes")), QStringLiteral("👍"), kTeal},
        {uiTexts(nullptr).serverMonitoringFeedbackComments(), n(v("comments")), QStringLiteral("💬"), kTeal},
    };
    return sec;
}

// The order here is the order of the cards on the screen.
QList<Section> sections(const AdminMonitoring& data)
{
    return {supabaseSection(data), usersSection(data), aiSection(data), exportsAndPrintSection(data),
            feedbackSection(data)};
}

} // namespace monitoring

using namespace monitoring;

namespace {

QLabel* monitorLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // A QLabel guesses by default whether its text is rich text. Names and error texts come from
    // outside, so plain text is forced and any markup in them is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget* tileView(const Tile& tile, QWidget* parent)
{
    auto* w = new QFrame(parent);
    // The style rule below selects by this name; without it the border and gradient would also
    // apply to the labels inside the tile.
    w->setObjectName(QStringLiteral("monitoringTile"));
    const double a1 = tile.emphasised ? 0.35 : 0.20;
    const double a2 = tile.emphasised ? 0.16 : 0.06;
    const QColor c = tile.color;
    // Each arg() call fills the lowest number still open, in all its places, so the three colour
    // parts reach the border and both gradient stops. The calls must stay in this order.
    w->setStyleSheet(QStringLiteral("#monitoringTile { border: 1px solid rgba(%1,%2,%3,0.35); border-radius: 12px; "
                                    "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(%1,%2,%3,%4), "
                                    "stop:1 rgba(%1,%2,%3,%5)); }")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(a1)
                         .arg(a2));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(10, 8, 10, 8);
    auto* icon = new QLabel(tile.icon, w);
    // The radius of 17 in the style is half of this size, which makes the icon's background a
    // circle.
    icon->setFixedSize(34, 34);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 17px; font-size: 16px;").arg(c.name()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* value = new QLabel(tile.value, w);
    value->setObjectName(QStringLiteral("monitoringTileValue"));
    value->setTextFormat(Qt::PlainText);
    // The tile's hue, deep enough to read on its tint.
    value->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 800;")
                             .arg(uicolor::readableOn(c.darker(115), uicolor::surface(parent)).name()));
    texts->addWidget(value);
    auto* label = monitorLabel(tile.label, w);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(uicolor::muted(parent).name()));
    texts->addWidget(label);
    row->addLayout(texts, 1);
    return w;
}

QWidget* tableView(const Table& table, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setMaximumWidth(560);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(4);
    auto* title = monitorLabel(table.title, w);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    layout->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(2);
    for (int c = 0; c < table.header.size(); ++c) {
        auto* h = new QLabel(table.header[c], w);
        h->setTextFormat(Qt::PlainText);
        h->setStyleSheet(QStringLiteral("color: #5f6368; font-size: 12px; font-weight: 600;"));
        // The first column holds names and is aligned left; the others hold figures and are
        // aligned right, in the header as in the rows below.
        grid->addWidget(h, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    for (int r = 0; r < table.rows.size(); ++r)
        for (int c = 0; c < table.rows[r].size(); ++c) {
            auto* cell = new QLabel(table.rows[r][c], w);
            cell->setTextFormat(Qt::PlainText);
            cell->setStyleSheet(QStringLiteral("font-size: 13px;"));
            // The name column gets a minimum width so that short names don't pull the figures
            // close, and a maximum so that a long address can't push them away.
            if (c == 0) {
                cell->setMinimumWidth(180);
                cell->setMaximumWidth(320);
            }
            // Row 0 belongs to the header, so data row r goes to grid row r + 1.
            grid->addWidget(cell, r + 1, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        }
    layout->addLayout(grid);
    return w;
}

} // namespace

MonitoringTileGrid::MonitoringTileGrid(const QList<Tile>& tiles, QWidget* parent) : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(10);
    // The tile widgets are made once here; place() only moves them between cells when the width
    // changes.
    for (const Tile& t : tiles)
        m_tiles.append(tileView(t, this));
    // Without a usable width the tiles start in the two columns that fit 740 pixels, and
    // resizeEvent() corrects this later.
    place(width() > 0 ? width() : 740);
}

void MonitoringTileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Tiles are placed again only when the column count changes: going from 600 to 740 keeps two
    // columns and needs nothing, while 760 needs three.
    if (gridColumns(event->size().width()) != m_columns)
        place(event->size().width());
}

void MonitoringTileGrid::place(int width)
{
    m_columns = gridColumns(width);
    // Taking a widget out of the layout does not delete it, so the same tiles can be added again
    // at their new cells.
    for (QWidget* t : m_tiles)
        m_grid->removeWidget(t);
    // Fills row by row: with 3 columns, tile 4 goes to row 1, column 1.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], i / m_columns, i % m_columns);
    // The grid remembers stretch for columns that are now empty. All four possible columns are
    // set, or a change from 4 to 2 would leave half the width unused. The 4 must match the upper
    // limit in gridColumns().
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
}

ServerMonitoringScreen::ServerMonitoringScreen(AdminService& service, Deps deps, QWidget* parent)
    : QWidget(parent), m_service(service), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("serverMonitoringScreen"));
    // An address given by the caller wins; the environment variable is read only when there is
    // none.
    if (m_deps.dashboardUrl.isEmpty())
        m_deps.dashboardUrl = qEnvironmentVariable("BILVARO_SUPABASE_DASHBOARD_URL");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* title = monitorLabel(uiTexts(this).serverMonitoringTitle(), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::scaled(tf, 1.3);
    title->setFont(tf);
    bar->addWidget(title, 1);
    m_dashboard = new QToolButton(this);
    m_dashboard->setObjectName(QStringLiteral("monitoringDashboard"));
    m_dashboard->setText(QStringLiteral("↗"));
    m_dashboard->setAutoRaise(true);
    m_dashboard->setToolTip(uiTexts(this).serverMonitoringDashboardTip());
    const QUrl url(m_deps.dashboardUrl);
    // Only web addresses enable the button. An empty address is not valid, so without a setting
    // the button stays visible but disabled.
    const bool usable = url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    m_dashboard->setEnabled(usable);
    // The address is copied into the handler, so a later change to m_deps.dashboardUrl would not
    // reach it. The openUrl callback is looked up at each click and takes the place of the
    // desktop's browser when set.
    connect(m_dashboard, &QToolButton::clicked, this, [this, url] {
        if (m_deps.openUrl)
            m_deps.openUrl(url);
        else
            QDesktopServices::openUrl(url);
    });
    bar->addWidget(m_dashboard);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("monitoringRefresh"));
    m_refresh->setText(QStringLiteral("⟳"));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(uiTexts(this).serverMonitoringRefresh());
    connect(m_refresh, &QToolButton::clicked, this, &ServerMonitoringScreen::load);
    bar->addWidget(m_refresh);
    auto* closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setAutoRaise(true);
    closeButton->setToolTip(uiTexts(this).serverMonitoringClose());
    connect(closeButton, &QToolButton::clicked, this, [this] {
        // Outside a modal frame there is nothing to finish, and the click does nothing.
        if (auto* modal = ModalScreen::of(this))
            modal->finish();
    });
    bar->addWidget(closeButton);
    markModalCloseButton(closeButton);
    layout->addLayout(bar);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);
    // Loading comes last because it calls rebuild(), which needs the refresh button and the body
    // layout to exist.
    load();
}

// Starts a request for the first display, the refresh button and the retry button. Earlier data is
// kept in m_data meanwhile but is hidden by the spinner, and after a failure by the error panel.
void ServerMonitoringScreen::load()
{
    m_loading = true;
    // An old error has to go now, because rebuild() would show it ahead of the data of a later
    // success.
    m_error.reset();
    rebuild();
    // The answer can arrive after the screen is gone. The guard becomes null then, and both
    // callbacks check it before they touch a member.
    QPointer<ServerMonitoringScreen> guard(this);
    m_service.monitoring()
        .then(this,
              [guard](const AdminMonitoring& data) {
                  if (!guard)
                      return;
                  guard->m_data = data;
                  guard->m_loading = false;
                  guard->rebuild();
              })
        .onFailed(this, [guard](const std::exception& e) {
            // This handler follows then(), so it also receives a std::exception thrown while the
            // data was being stored or shown, not just one from the request.
            if (!guard)
                return;
            guard->m_error = userErrorText(e, uiTexts(guard).uncaughtErrorSnack());
            guard->m_loading = false;
            guard->rebuild();
        });
}

void ServerMonitoringScreen::rebuild()
{
    // The button is disabled while a request is running, so a second click cannot start another.
    m_refresh->setEnabled(!m_loading);
    // Taking an item out hands it to this loop, which has to delete it; the widget inside is
    // separate. The widget is deleted later because the call may come from a click on the retry
    // button in this very body, which must outlive its own signal. Hiding it keeps the old body
    // from showing until then.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_loading) {
        auto* ring = new QWidget(m_body);
        auto* l = new QVBoxLayout(ring);
        l->addWidget(createSpinnerArc(36, 3, ring), 0, Qt::AlignCenter);
        m_bodyLayout->addWidget(ring, 1);
        return;
    }
    if (m_error) {
        auto* panel = new QWidget(m_body);
        panel->setObjectName(QStringLiteral("monitoringError"));
        auto* l = new QVBoxLayout(panel);
        l->addStretch(1);
        auto* icon = monitorLabel(QStringLiteral("⚠"), panel);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("color: #b3261e; font-size: 36px;"));
        l->addWidget(icon);
        auto* text = monitorLabel(uiTexts(this).serverMonitoringLoadFailed() + *m_error, panel);
        text->setObjectName(QStringLiteral("monitoringErrorText"));
        text->setAlignment(Qt::AlignCenter);
        // The error text can be selected, so that it can be copied for a report.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(text);
        auto* retry = new QPushButton(uiTexts(this).serverMonitoringReload(), panel);
        connect(retry, &QPushButton::clicked, this, &ServerMonitoringScreen::load);
        l->addWidget(retry, 0, Qt::AlignCenter);
        l->addStretch(1);
        m_bodyLayout->addWidget(panel, 1);
        return;
    }
    if (!m_data)
        return;
    auto* scroll = new QScrollArea(m_body);
    // The list follows the width of the viewport, which is what gives the tile grids the resize
    // events they use to change columns.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* l = new QVBoxLayout(list);
    l->setContentsMargins(16, 12, 16, 24);
    l->setSpacing(12);
    auto* stand = monitorLabel(standLine(*m_data), list);
    stand->setObjectName(QStringLiteral("monitoringStand"));
    stand->setStyleSheet(QStringLiteral("color: #5f6368; font-size: 11px;"));
    l->addWidget(stand);
    for (const Section& s : sections(*m_data)) {
        auto* card = new CollapsibleCard(
            s.icon, s.title, s.prefsKey, m_deps.prefs,
            [s] {
                auto* body = new QWidget;
                auto* bl = new QVBoxLayout(body);
                bl->setContentsMargins(0, 0, 0, 0);
                bl->addWidget(new MonitoringTileGrid(s.tiles, body));
                for (const Table& t : s.tables)
                    bl->addWidget(tableView(t, body));
                if (!s.note.isEmpty()) {
                    auto* note = monitorLabel(s.note, body);
                    note->setStyleSheet(QStringLiteral("color: #5f6368; font-size: 12px;"));
                    bl->addWidget(note);
                }
                return body;
            },
            true, s.summary, nullptr, list);
        card->setObjectName(QStringLiteral("monitoringSection"));
        l->addWidget(card);
    }
    // The stretch takes up the spare height, so collapsed cards stay at the top and are not spread
    // out.
    l->addStretch(1);
    scroll->setWidget(list);
    m_bodyLayout->addWidget(scroll, 1);
}

void showServerMonitoring(QWidget* context, AdminService& service, LayoutPrefs* prefs)
{
    // Without a context there is no window to open over, so it returns before a screen is made and
    // a request is sent.
    if (!context)
        return;
    // The two empty values leave the constructor to read the dashboard address from the
    // environment, and clicks on it to the desktop's browser.
    auto* screen = new ServerMonitoringScreen(service, {prefs, {}, {}});
    openModalScreen(context->window(), screen, QString::fromLatin1(ServerMonitoringScreen::kModalId), prefs, nullptr,
                    {}, ServerMonitoringScreen::kDefaultWidth, ServerMonitoringScreen::kDefaultHeight);
}

#include "moc_server_monitoring_screen.cpp"
