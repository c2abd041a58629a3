/*
 * Shows a form for a print service's read calls, sends the chosen one as a GET and displays the
 * answer. The apiconsole functions hold the parts without widgets: the two command lists, building
 * a request from field values, date ranges, and turning JSON into lists, columns and cell texts.
 * ApiConsole builds one page of fields per command up front, remembers what is typed in
 * LayoutPrefs, and previews the same request that it later sends through the fetch function given
 * to it. An answer ends up either in m_result or in m_error, and the result area is redrawn from
 * those two.
 */
#include "screens/admin_console/admin_api_console.h"

#include "screens/admin_console/admin_print_tab.h"
#include "widgets/flow_layout.h"
#include "screens/admin_console/admin_print_texts.h"
#include "services/settings/layout_prefs.h"
#include "utils/async.h"
#include "utils/timer_source.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace apiconsole {

namespace {

// The argument order differs from the order of ApiParam's fields, where required comes second. The
// two flags are last so that the common case, an optional query parameter, can leave them out.
ApiParam param(const char* name, const char* defaultValue, const char* hint, bool required = false,
               bool inPath = false)
{
    return ApiParam{QString::fromUtf8(name), required, QString::fromUtf8(defaultValue), QString::fromUtf8(hint),
                    inPath};
}

// The command's own parameters come first and the paging pair limit and offset is appended to
// them, so paging stands last on the form and, in the query, directly before any dates.
ApiCommand expresta(const char* name, const char* path, const QString& description, bool dateRange,
                    QList<ApiParam> first = {})
{
    first.append(param("limit", "", "20"));
    first.append(param("offset", "", "0"));
    return ApiCommand{QString::fromUtf8(name), QString::fromUtf8(path), description, first,
                      dateRange};
}

QString isoDay(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

// Built on the first call and kept for the life of the program, so the descriptions stay in the
// language that uiTexts gave at that moment. Names must differ within a list, because fields and
// stored values are found by command name.
const QList<ApiCommand>& luluCommands()
{
    static const QList<ApiCommand> commands = [] {
        // Shared by the commands whose path contains {id}. It has no default, so sending before an
        // id is entered ends in the missing message; 123456 is only the placeholder hint.
        const ApiParam id = param("id", "", "123456", true, true);
        return QList<ApiCommand>{
            {QStringLiteral("GetPrintJobs"), QStringLiteral("/print-jobs/"), uiTexts(nullptr).adminPrintApiLuluPrintJobs(),
             {param("page", "", "1"), param("page_size", "", "20")}},
            {QStringLiteral("GetPrintJob"), QStringLiteral("/print-jobs/{id}/"),
             uiTexts(nullptr).adminPrintApiLuluPrintJob(), {id}},
            {QStringLiteral("GetPrintJobStatus"), QStringLiteral("/print-jobs/{id}/status/"),
             uiTexts(nullptr).adminPrintApiLuluPrintJobStatus(), {id}},
            {QStringLiteral("GetPrintJobCosts"), QStringLiteral("/print-jobs/{id}/costs/"),
             uiTexts(nullptr).adminPrintApiLuluPrintJobCosts(), {id}},
            {QStringLiteral("GetPrintJobStatistics"), QStringLiteral("/print-jobs/statistics/"),
             uiTexts(nullptr).adminPrintApiLuluStatistics(), {}},
            {QStringLiteral("GetShippingOptions"), QStringLiteral("/shipping-options/"),
             uiTexts(nullptr).adminPrintApiLuluShippingOptions(),
             {param("iso_country_code", "DE", "DE", true), param("currency", "EUR", "EUR"), param("quantity", "", "1"),
              param("page_count", "", "32"), param("pod_package_id", "", "0850X0850BWSTDPB060UW444MXX")}},
        };
    }();
    return commands;
}

// Two entries may share a path, as GetMyProducts and GetProducts do; the name keeps their fields
// and remembered values apart. The placeholder in the GetDeliveries path must match the parameter
// name iso_code exactly, or it would not be replaced.
const QList<ApiCommand>& exprestaCommands()
{
    static const QList<ApiCommand> commands = {
        expresta("GetMyProducts", "/data/products", uiTexts(nullptr).adminPrintApiExprestaProducts(), false),
        expresta("GetMyOrders", "/user/my-orders", uiTexts(nullptr).adminPrintApiExprestaOrders(), true),
        expresta("GetDeliveries", "/data/deliveries/{iso_code}",
                 uiTexts(nullptr).adminPrintApiExprestaDeliveries(), false,
                 {param("iso_code", "DE", "DE", true, true)}),
        expresta("GetPayments", "/data/payments", uiTexts(nullptr).adminPrintApiExprestaPayments(), true),
        expresta("GetProducts", "/data/products", uiTexts(nullptr).adminPrintApiExprestaCatalogue(), false),
        expresta("GetPapers", "/data/papers", uiTexts(nullptr).adminPrintApiExprestaPapers(), false),
        expresta("GetSizes", "/data/sizes", uiTexts(nullptr).adminPrintApiExprestaSizes(), false),
        expresta("GetFolds", "/data/folds", uiTexts(nullptr).adminPrintApiExprestaFolds(), false),
        expresta("GetBindings", "/data/bindings", uiTexts(nullptr).adminPrintApiExprestaBindings(), false),
    };
    return commands;
}

// Takes the values through a function, so it needs no widgets. Path parameters are put into the
// path first, then the filled query parameters follow in declared order, then the dates. With " 42
// " for id, "/print-jobs/{id}/" becomes "/print-jobs/42/".
ApiRequest buildRequest(const ApiCommand& command, const std::function<QString(const QString&)>& value)
{
    ApiRequest request;
    request.path = command.path;
    for (const ApiParam& p : command.params) {
        if (!p.inPath)
            continue;
        const QString v = value(p.name).trimmed();
        if (v.isEmpty()) {
            // Only the first empty path parameter is reported. Its placeholder stays in the path,
            // so the preview still shows where the value belongs, and send() refuses a request
            // with missing set.
            if (!request.missing)
                request.missing = p.name;
            continue;
        }
        // Nothing is kept unescaped but the unreserved characters, so "/" and "?"
        // cannot open a new segment or a query.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(v));
        // "a/b" goes in as "a%2Fb". Braces are escaped as well, so a value that contains "{name}"
        // cannot be taken for a placeholder by a later round of this loop.
        request.path.replace(QLatin1Char('{') + p.name + QLatin1Char('}'), encoded);
    }
    for (const ApiParam& p : command.params) {
        if (p.inPath)
            continue;
        const QString v = value(p.name).trimmed();
        // An empty optional value is left out altogether rather than sent as "page=".
        if (!v.isEmpty())
            request.query.append({p.name, v});
    }
    // The two dates are not in command.params. Their keys must match the names under which the
    // constructor registers the date fields, or the lookup would give empty text.
    if (command.dateRange) {
        for (const QString& key : {QStringLiteral("startdate"), QStringLiteral("enddate")}) {
            const QString v = value(key).trimmed();
            if (!v.isEmpty())
                request.query.append({key, v});
        }
    }
    return request;
}

// Meant for reading: query values are joined as typed, without escaping, so "a b" keeps its space.
// The fetch function gets the path and the pairs separately and not this text.
QString previewUrl(const ApiRequest& request)
{
    if (request.query.isEmpty())
        return request.path;
    QStringList pairs;
    for (const auto& [key, v] : request.query)
        pairs.append(key + QLatin1Char('=') + v);
    return request.path + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

namespace {
// The name is the form written to the preferences and must stay stable, or remembered choices are
// lost. The label is a function, so its text is looked up at each call instead of once at start.
struct RangeInfo {
    ApiDateRange range;
    const char* name;
    QString (*label)(const AppLocalizations&);
};
// The entries must stand in the order of the ApiDateRange values, because rangeName and rangeLabel
// use the value as an index. A new range needs its entry at the same position here.
const RangeInfo kRanges[] = {
    {ApiDateRange::all, "all", [](const AppLocalizations& t) { return t.adminPrintApiRangeAll(); }},
    {ApiDateRange::thisYear, "thisYear", [](const AppLocalizations& t) { return t.adminPrintApiRangeThisYear(); }},
    {ApiDateRange::thisMonth, "thisMonth", [](const AppLocalizations& t) { return t.adminPrintApiRangeThisMonth(); }},
    {ApiDateRange::thisWeek, "thisWeek", [](const AppLocalizations& t) { return t.adminPrintApiRangeThisWeek(); }},
    {ApiDateRange::lastMonth, "lastMonth", [](const AppLocalizations& t) { return t.adminPrintApiRangeLastMonth(); }},
    {ApiDateRange::lastYear, "lastYear", [](const AppLocalizations& t) { return t.adminPrintApiRangeLastYear(); }},
    {ApiDateRange::custom, "custom", [](const AppLocalizations& t) { return t.adminPrintApiRangeCustom(); }},
};
}  // namespace

QString rangeName(ApiDateRange range) { return QString::fromLatin1(kRanges[static_cast<int>(range)].name); }
QString rangeLabel(ApiDateRange range) { return kRanges[static_cast<int>(range)].label(uiTexts(nullptr)); }

// The reverse of rangeName. Text that matches no entry, including an empty one, gives nullopt,
// which the constructor turns into the range "all".
std::optional<ApiDateRange> rangeFromName(const QString& name)
{
    for (const RangeInfo& info : kRanges) {
        if (name == QLatin1String(info.name))
            return info.range;
    }
    return std::nullopt;
}

// Returns first and last day, both as yyyy-MM-dd. The ranges named "this" end today and not at the
// end of the period; the "last" ones cover the whole period. The caller passes today in, so the
// result depends on no hidden clock.
std::pair<QString, QString> rangeDates(ApiDateRange range, const QDate& today)
{
    switch (range) {
    case ApiDateRange::thisYear:
        return {isoDay(QDate(today.year(), 1, 1)), isoDay(today)};
    case ApiDateRange::thisMonth:
        return {isoDay(QDate(today.year(), today.month(), 1)), isoDay(today)};
    case ApiDateRange::thisWeek:
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so weeks start on Monday: on a
        // Wednesday the offset is 1 - 3 = -2, on a Monday it is 0.
        return {isoDay(today.addDays(1 - today.dayOfWeek())), isoDay(today)};
    case ApiDateRange::lastMonth: {
        // Going back from the first of the month avoids days that the earlier month does not have,
        // and in January it leads to December of the year before.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        // One month on and one day back is the month's last day, whatever its length: from 1
        // February to 1 March, then to 28 or 29 February.
        return {isoDay(first), isoDay(first.addMonths(1).addDays(-1))};
    }
    case ApiDateRange::lastYear:
        return {isoDay(QDate(today.year() - 1, 1, 1)), isoDay(QDate(today.year() - 1, 12, 31))};
    // Neither has fixed limits, so both give two empty texts. For "all" chooseRange writes these
    // into the fields, which removes the dates from the query; for "custom" it does not ask.
    case ApiDateRange::all:
    case ApiDateRange::custom:
        break;
    }
    return {};
}

// Finds the list in an answer: the value itself if it is an array, else the first of the three
// wrapper keys that is present and not null. Returns a copy; nullopt means the answer is to be
// shown as a single value.
std::optional<Json> asList(const Json& value)
{
    if (value.is_array())
        return value;
    if (!value.is_object())
        return std::nullopt;
    for (const char* key : {"results", "data", "items"}) {
        const auto it = value.find(key);
        if (it == value.end() || it->is_null())
            continue;
        if (it->is_array())
            return *it;
        // The first key with a value decides, even when a later one holds an array: {"data": {},
        // "items": [1]} is no list, while {"results": null, "items": [1]} gives [1].
        return std::nullopt;
    }
    return std::nullopt;
}

// Strings appear without JSON quotes and null as an empty cell. Nested objects and arrays are
// shown as JSON text in the one cell, and numbers and booleans in their JSON form.
QString cellText(const Json& value)
{
    if (value.is_null())
        return {};
    if (value.is_object() || value.is_array())
        return json::dump(value);
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return json::dump(value);
}

// The union of the keys of all objects, in the order they are first met, so a key absent from the
// first row still gets a column: rows with a, b and then b, c give a, b, c. Items that are not
// objects are skipped.
QStringList tableColumns(const Json& list)
{
    QStringList columns;
    for (const Json& item : list) {
        if (!item.is_object())
            continue;
        for (auto it = item.begin(); it != item.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!columns.contains(key))
                columns.append(key);
        }
    }
    // At most ten columns reach the table; further keys are visible in the JSON view only.
    return columns.mid(0, 10);
}

}  // namespace apiconsole


namespace {
QFont apiMonoFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}
QLabel* apiMutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(uicolor::muted(label).name()));
    return label;
}
}  // namespace

// Creates the fields of all commands at once, so switching commands only changes the page and
// keeps what was typed. Without prefs nothing is remembered and the defaults apply; without a
// clock the system one is used. The slots listen to textEdited and activated, which the user
// triggers but setText and setCurrentIndex do not.
ApiConsole::ApiConsole(bool enabled, QList<ApiCommand> commands, Fetch fetch, QString prefsPrefix, LayoutPrefs* prefs,
                       TimerSource* clock, QWidget* parent)
    : QWidget(parent), m_commands(std::move(commands)), m_fetch(std::move(fetch)), m_prefix(std::move(prefsPrefix)),
      m_prefs(prefs), m_clock(clock ? clock : &TimerSource::system())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_hint = new QLabel(PrintAdminTexts::apiNeedsCredentials(), this);
    m_hint->setObjectName(QStringLiteral("apiConsoleHint"));
    outer->addWidget(m_hint);

    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);

    // Start values: what was remembered (an empty text counts), else the defaults.
    static const QString kUnset = QStringLiteral("\x01unset");
    // The marker given as the default comes back when nothing is stored under the key. This
    // separates a field never touched, which gets its default such as DE, from one the user
    // emptied, which stays empty.
    auto remembered = [this](const QString& key, const QString& fallback) {
        if (!m_prefs)
            return fallback;
        const QString stored = m_prefs->string(key, kUnset);
        return stored == kUnset ? fallback : stored;
    };

    auto* commandRow = new QFormLayout;
    m_commandBox = new QComboBox(m_body);
    m_commandBox->setObjectName(QStringLiteral("apiCommand"));
    for (const ApiCommand& c : m_commands)
        m_commandBox->addItem(c.name);
    commandRow->addRow(PrintAdminTexts::apiCommand(), m_commandBox);
    body->addLayout(commandRow);
    m_description = apiMutedLabel({}, m_body);
    body->addWidget(m_description);

    // Pages are added in the order of m_commands, as are the entries of the command box, so one
    // index serves both in rebuildForm.
    auto* pages = new QStackedWidget(m_body);
    pages->setObjectName(QStringLiteral("apiParamPages"));
    body->addWidget(pages);
    for (const ApiCommand& c : m_commands) {
        auto* page = new QWidget(pages);
        auto* grid = new FlowLayout(page, 10);
        grid->setContentsMargins(0, 0, 0, 0);
        // Puts a label above the input. The input is created without a parent and is handed over
        // to the box here, which then owns it.
        auto addBox = [&](const QString& label, QWidget* input) {
            auto* box = new QWidget(page);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            column->addWidget(new QLabel(label, box));
            input->setParent(box);
            column->addWidget(input);
            grid->addWidget(box);
        };
        // Also registers the field under command and name in m_fields, from where request() reads
        // it. The object name joins both, as in "GetPrintJob.id".
        auto addField = [&](const QString& name, const QString& label, const QString& value, const QString& hint,
                            int width) {
            auto* edit = new QLineEdit(value);
            edit->setObjectName(c.name + QLatin1Char('.') + name);
            edit->setPlaceholderText(hint);
            edit->setFixedWidth(width);
            addBox(label, edit);
            m_fields[c.name][name] = edit;
            return edit;
        };
        for (const ApiParam& p : c.params) {
            QLineEdit* edit = addField(p.name, p.required ? PrintAdminTexts::apiRequired(p.name) : p.name,
                                       remembered(pkey(c.name, p.name), p.defaultValue), p.hint,
                                       p.inPath ? 220 : 150);
            const QString command = c.name, name = p.name;
            connect(edit, &QLineEdit::textEdited, this, [this, command, name](const QString& text) {
                saveField(command, name, text);
                refreshRequestLine();
            });
        }
        if (c.dateRange) {
            auto* combo = new QComboBox;
            combo->setObjectName(c.name + QStringLiteral(".range"));
            combo->setFixedWidth(200);
            // Relies on the range values running without gaps from 0 to custom as the last one, so
            // that an entry's index can be cast to its range and back. A range added after custom
            // would not be offered.
            for (int r = 0; r <= static_cast<int>(ApiDateRange::custom); ++r)
                combo->addItem(apiconsole::rangeLabel(static_cast<ApiDateRange>(r)));
            addBox(PrintAdminTexts::apiPeriod(), combo);
            m_ranges[c.name] = apiconsole::rangeFromName(remembered(pkey(c.name, QStringLiteral("range")), {}))
                                   .value_or(ApiDateRange::all);
            combo->setCurrentIndex(static_cast<int>(m_ranges[c.name]));
            const QString command = c.name;
            connect(combo, &QComboBox::activated, this,
                    [this, command](int index) { chooseRange(command, static_cast<ApiDateRange>(index)); });
            for (const QString& key : {QStringLiteral("startdate"), QStringLiteral("enddate")}) {
                QLineEdit* edit = addField(key, key, remembered(pkey(c.name, key), {}), QStringLiteral("YYYY-MM-DD"), 150);
                // Only typing arrives here. When chooseRange fills in the dates with setText,
                // textEdited stays silent, so the chosen range does not flip to custom.
                connect(edit, &QLineEdit::textEdited, this,
                        [this, command, key](const QString& text) { onDateEdited(command, key, text); });
            }
        }
        pages->addWidget(page);
    }

    m_requestLine = new QLabel(m_body);
    m_requestLine->setObjectName(QStringLiteral("apiRequestLine"));
    m_requestLine->setFont(apiMonoFont());
    m_requestLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The line contains what the user typed, which must be shown as it is and not read as rich
    // text.
    m_requestLine->setTextFormat(Qt::PlainText);
    m_requestLine->setWordWrap(true);
    // Room for two lines of text plus the 6 px padding of the style sheet above and below, hence
    // 12.
    m_requestLine->setMaximumHeight(2 * QFontMetrics(apiMonoFont()).lineSpacing() + 12);
    m_requestLine->setStyleSheet(QStringLiteral("background: palette(alternate-base); padding: 6px;"));
    body->addWidget(m_requestLine);

    m_send = new QPushButton(PrintAdminTexts::apiSend(), m_body);
    m_send->setObjectName(QStringLiteral("apiSend"));
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(m_send);
    sendRow->addStretch(1);
    body->addLayout(sendRow);
    connect(m_send, &QPushButton::clicked, this, &ApiConsole::send);

    m_resultArea = new QWidget(m_body);
    m_resultLayout = new QVBoxLayout(m_resultArea);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_resultArea);
    body->addStretch(1);

    const QString stored = m_prefs ? m_prefs->string(m_prefix + QStringLiteral(".selected")) : QString();
    // The first command is the start value; the remembered one replaces it only if its name is
    // still in the list.
    m_selected = m_commands.isEmpty() ? QString() : m_commands.first().name;
    for (const ApiCommand& c : m_commands) {
        if (c.name == stored) {
            m_selected = c.name;
            break;
        }
    }
    connect(m_commandBox, &QComboBox::activated, this,
            [this](int index) { selectCommand(m_commands.value(index).name); });
    // Has to come after the widgets above are made, since it fills the command box, the
    // description, the request line and the result area.
    rebuildForm();
    setConsoleEnabled(enabled);
}

ApiConsole::~ApiConsole() = default;

// Shows either the hint or the form. Fields, selection and result are only hidden, so they are
// still there when the console is enabled again.
void ApiConsole::setConsoleEnabled(bool enabled)
{
    m_enabled = enabled;
    m_hint->setVisible(!enabled);
    m_body->setVisible(enabled);
}

// Returns a reference into m_commands, and the first command when the selected name is not found.
const ApiCommand& ApiConsole::selected() const
{
    for (const ApiCommand& c : m_commands) {
        if (c.name == m_selected)
            return c;
    }
    return m_commands.first();
}

// Gives keys such as "<prefix>.GetPrintJob.id". The prefix keeps consoles apart that share the
// same preferences, so each needs its own.
QString ApiConsole::pkey(const QString& command, const QString& field) const
{
    return m_prefix + QLatin1Char('.') + command + QLatin1Char('.') + field;
}

// Stores the text trimmed, in line with buildRequest, which trims too. The field itself keeps the
// spaces, so typing is not disturbed.
void ApiConsole::saveField(const QString& command, const QString& field, const QString& text)
{
    if (m_prefs)
        m_prefs->setString(pkey(command, field), text.trimmed());
}

// The old answer belongs to another command and is dropped before the redraw. Typed values need no
// care, as each command has its own fields.
void ApiConsole::selectCommand(const QString& name)
{
    m_selected = name;
    m_result.reset();
    m_error.reset();
    if (m_prefs)
        m_prefs->setString(m_prefix + QStringLiteral(".selected"), name);
    rebuildForm();
}

// Gives null for an unknown command or name, so callers check before they use it.
QLineEdit* ApiConsole::field(const QString& command, const QString& name) const
{
    return m_fields.value(command).value(name);
}

// Reads the fields as they are now, which makes the preview and the sent request agree. A name
// without a field counts as empty.
ApiRequest ApiConsole::request(const ApiCommand& command) const
{
    const auto fields = m_fields.value(command.name);
    return apiconsole::buildRequest(command, [&fields](const QString& name) {
        QLineEdit* edit = fields.value(name);
        return edit ? edit->text() : QString();
    });
}

QString ApiConsole::requestLine() const { return m_requestLine->text(); }

// Called by the period box and by onDateEdited. Any range but custom overwrites both dates; custom
// leaves them as they are for the user to change.
void ApiConsole::chooseRange(const QString& command, ApiDateRange range)
{
    m_ranges[command] = range;
    if (m_prefs)
        m_prefs->setString(pkey(command, QStringLiteral("range")), apiconsole::rangeName(range));
    // Needed when the change comes from typing a date rather than from the box. It does not emit
    // activated, so this method is not entered again.
    if (auto* combo = findChild<QComboBox*>(command + QStringLiteral(".range")))
        combo->setCurrentIndex(static_cast<int>(range));
    if (range != ApiDateRange::custom) {
        const auto [start, end] = apiconsole::rangeDates(range, m_clock->now().toLocalTime().date());
        if (QLineEdit* edit = field(command, QStringLiteral("startdate")))
            edit->setText(start);
        if (QLineEdit* edit = field(command, QStringLiteral("enddate")))
            edit->setText(end);
        // Saved by hand because setText does not trigger the slot that stores typed text.
        saveField(command, QStringLiteral("startdate"), start);
        saveField(command, QStringLiteral("enddate"), end);
    }
    refreshRequestLine();
}

// A typed date no longer fits a named range: editing the start under "thisYear" switches the
// period to custom and keeps the other date.
void ApiConsole::onDateEdited(const QString& command, const QString& fieldName, const QString& text)
{
    saveField(command, fieldName, text);
    if (m_ranges.value(command) != ApiDateRange::custom)
        chooseRange(command, ApiDateRange::custom);
    // Still needed when the range already was custom, because chooseRange is not called then.
    refreshRequestLine();
}

// Brings the box, the description, the page, the preview and the result in line with m_selected.
// Setting the index does not emit activated, so it does not lead back into selectCommand.
void ApiConsole::rebuildForm()
{
    int index = 0;
    for (int i = 0; i < m_commands.size(); ++i) {
        if (m_commands[i].name == m_selected)
            index = i;
    }
    m_commandBox->setCurrentIndex(index);
    m_description->setText(selected().description);
    if (auto* pages = findChild<QStackedWidget*>(QStringLiteral("apiParamPages"))) {
        pages->setCurrentIndex(index);
        // A command with neither parameters nor dates, such as GetPrintJobStatistics, has an empty
        // page, which is hidden to leave no gap.
        pages->setVisible(!selected().params.isEmpty() || selected().dateRange);
    }
    refreshRequestLine();
    rebuildResult();
}

void ApiConsole::refreshRequestLine()
{
    if (m_commands.isEmpty())
        return;
    m_requestLine->setText(QStringLiteral("GET ") + apiconsole::previewUrl(request(selected())));
}

// One request runs at a time: m_busy and the disabled button are set before the fetch and cleared
// when it ends, after success and failure alike. A missing path value is reported without calling
// the fetch function.
void ApiConsole::send()
{
    if (m_busy || m_commands.isEmpty())
        return;
    const ApiRequest req = request(selected());
    if (req.missing) {
        m_error = PrintAdminTexts::apiMissing(*req.missing);
        m_result.reset();
        rebuildResult();
        return;
    }
    m_busy = true;
    m_send->setEnabled(false);
    QFuture<Json> answer;
    try {
        // A request without query pairs passes nullopt and not an empty list.
        answer = m_fetch(req.path, req.query.isEmpty() ? std::nullopt : std::optional<ApiQuery>(req.query));
    } catch (...) {
        // A fetch that throws at once becomes a failed future, so this error takes the same path
        // below as one that arrives later and the button is enabled again.
        answer = QtFuture::makeExceptionalFuture<Json>(std::current_exception());
    }
    onFinished(answer, this, [this](QFuture<Json> done) {
        try {
            Json value = endedResult(done);
            // The text must be made before the value is moved into m_result. It serves both the
            // JSON view and the copy button.
            m_resultJson = json::dumpPretty(value);
            m_result = std::move(value);
            m_error.reset();
        } catch (...) {
            // An answer and an error exclude each other; rebuildResult would show the error if
            // both were set.
            m_result.reset();
            m_error = errorSnackText(std::current_exception());
        }
        m_busy = false;
        m_send->setEnabled(true);
        rebuildResult();
    });
}

// Redraws the answer already held without sending again. The choice also applies to later answers.
void ApiConsole::setJsonView(bool json)
{
    m_jsonView = json;
    rebuildResult();
}

void ApiConsole::rebuildResult()
{
    while (QLayoutItem* item = m_resultLayout->takeAt(0)) {
        // Deletion is put off because the rebuild can start from a click on a button in this very
        // header, through setJsonView. Deleting that button at once would destroy it while its
        // signal is still being handled.
        if (QWidget* w = item->widget())
            w->deleteLater();
        if (QLayout* l = item->layout())
            delete l;
        delete item;
    }
    // Nothing has been sent yet, or another command was chosen, so the whole area disappears.
    if (!m_result && !m_error) {
        m_resultArea->hide();
        return;
    }
    m_resultArea->show();
    auto* header = new QWidget(m_resultArea);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    QString title;
    if (m_error) {
        title = QStringLiteral("⚠ ") + PrintAdminTexts::apiError();
    } else {
        title = QStringLiteral("✓ ") + PrintAdminTexts::apiResult();
        // The count appears for lists only, such as " (20)", and counts the items received in this
        // answer, not a total the service may report.
        if (const auto list = apiconsole::asList(*m_result))
            title += QStringLiteral(" (%1)").arg(list->size());
    }
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("apiResultTitle"));
    row->addWidget(titleLabel);
    row->addStretch(1);
    if (!m_error) {
        auto* table = new QPushButton(PrintAdminTexts::apiTable(), header);
        auto* jsonButton = new QPushButton(PrintAdminTexts::apiJson(), header);
        jsonButton->setObjectName(QStringLiteral("apiJsonView"));
        table->setCheckable(true);
        jsonButton->setCheckable(true);
        // Clicking a checkable button toggles it by itself, but the click also rebuilds the
        // header, so the checked state always comes from m_jsonView.
        table->setChecked(!m_jsonView);
        jsonButton->setChecked(m_jsonView);
        connect(table, &QPushButton::clicked, this, [this] { setJsonView(false); });
        connect(jsonButton, &QPushButton::clicked, this, [this] { setJsonView(true); });
        row->addWidget(table);
        row->addWidget(jsonButton);
    }
    auto* copy = new QPushButton(header);
    printadmin::setButtonIcon(copy, QStringLiteral("content_copy"), PrintAdminTexts::apiCopy());
    copy->setObjectName(QStringLiteral("apiCopy"));
    copy->setToolTip(PrintAdminTexts::apiCopy());
    connect(copy, &QPushButton::clicked, this, [this] {
        // Copies the full JSON even while the table is shown, so shortened cells and left-out
        // columns are included.
        QApplication::clipboard()->setText(m_error ? *m_error : m_resultJson);
        showSnack(this, PrintAdminTexts::apiCopied(), SnackKind::success);
    });
    row->addWidget(copy);
    m_resultLayout->addWidget(header);

    QWidget* content = nullptr;
    if (m_error || m_jsonView) {
        auto* text = new QPlainTextEdit(m_error ? *m_error : m_resultJson, m_resultArea);
        text->setObjectName(QStringLiteral("apiResultText"));
        text->setReadOnly(true);
        text->setFont(apiMonoFont());
        if (m_error)
            text->setStyleSheet(QStringLiteral("background: #fde7e9;"));
        content = text;
    } else {
        content = tableView(*m_result);
    }
    // Long answers scroll inside their view instead of stretching the console.
    content->setMaximumHeight(360);
    m_resultLayout->addWidget(content);
}

// Picks the display by shape: a single value becomes a label, an object a table of keys and
// values, an empty list a note, a list of plain values bullet lines, and a list of objects a table
// with a column per key.
QWidget* ApiConsole::tableView(const Json& value)
{
    const auto list = apiconsole::asList(value);
    if (!list) {
        if (!value.is_object()) {
            auto* label = new QLabel(apiconsole::cellText(value), m_resultArea);
            // Text from the service is shown literally, so tags in it are not rendered.
            label->setTextFormat(Qt::PlainText);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            return label;
        }
        auto* model = new QStandardItemModel(0, 2, m_resultArea);
        for (auto it = value.begin(); it != value.end(); ++it) {
            auto* key = new QStandardItem(QString::fromStdString(it.key()));
            QFont bold = key->font();
            bold.setBold(true);
            key->setFont(bold);
            model->appendRow({key, new QStandardItem(apiconsole::cellText(it.value()))});
        }
        auto* view = new QTableView(m_resultArea);
        view->setObjectName(QStringLiteral("apiTable"));
        view->setModel(model);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        view->setColumnWidth(0, 150);
        view->horizontalHeader()->setStretchLastSection(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return view;
    }
    if (list->empty())
        return new QLabel(PrintAdminTexts::apiEmpty(), m_resultArea);
    // The first item decides for the whole list. If it is not an object, later objects appear as
    // JSON text in their bullet line.
    if (!list->front().is_object()) {
        QStringList lines;
        for (const Json& item : *list)
            lines.append(QStringLiteral("• ") + apiconsole::cellText(item));
        auto* label = new QLabel(lines.join(QLatin1Char('\n')), m_resultArea);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    }
    const QStringList columns = apiconsole::tableColumns(*list);
    auto* model = new QStandardItemModel(0, static_cast<int>(columns.size()), m_resultArea);
    model->setHorizontalHeaderLabels(columns);
    for (const Json& item : *list) {
        QList<QStandardItem*> row;
        // Each row gets a cell for each column, empty if the item lacks the key or is no object,
        // so that values stay under their own header.
        for (const QString& column : columns) {
            QString text;
            if (item.is_object()) {
                const auto it = item.find(column.toStdString());
                if (it != item.end())
                    text = apiconsole::cellText(*it);
            }
            auto* cell = new QStandardItem(text);
            // Columns are at most 240 px wide and cut long text with an ellipsis, so the tooltip
            // is where the whole value can be read.
            cell->setToolTip(text);
            row.append(cell);
        }
        model->appendRow(row);
    }
    auto* view = new QTableView(m_resultArea);
    view->setObjectName(QStringLiteral("apiTable"));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTextElideMode(Qt::ElideRight);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setMaximumSectionSize(240);
    QFont headerFont = view->horizontalHeader()->font();
    headerFont.setBold(true);
    headerFont.setPixelSize(12);
    view->horizontalHeader()->setFont(headerFont);
    view->horizontalHeader()->setFixedHeight(34);
    // Comes after the model, the header font and the width limit are set, since the widths are
    // worked out from them once and do not follow later changes.
    view->resizeColumnsToContents();
    return view;
}

#include "moc_admin_api_console.cpp"
