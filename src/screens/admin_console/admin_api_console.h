#pragma once

#include "utils/json.h"

#include <QDate>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class LayoutPrefs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TimerSource;

/// One parameter of a fixed read command of a print service's API.
struct ApiParam {
    QString name;
    bool required = false;
    QString defaultValue;
    QString hint;
    /// The value replaces "{name}" in the path instead of going into the query.
    bool inPath = false;
};

/// A fixed read command; the console never builds any other request.
struct ApiCommand {
    QString name;
    QString path;
    QString description;
    QList<ApiParam> params;
    /// Also takes "startdate" and "enddate" with a range picker.
    bool dateRange = false;
};

/// The date ranges of the picker, in display order; the names are stored.
enum class ApiDateRange { all, thisYear, thisMonth, thisWeek, lastMonth, lastYear, custom };

using ApiQuery = QList<std::pair<QString, QString>>;

/// What one send would do: the first missing path value (nothing is sent
/// then), the path with its values encoded and the query in order.
struct ApiRequest {
    std::optional<QString> missing;
    QString path;
    ApiQuery query;
};

namespace apiconsole {

const QList<ApiCommand>& luluCommands();
const QList<ApiCommand>& exprestaCommands();

/// Builds the request from the field values (`value(fieldName)`, untrimmed).
/// Path values are encoded as one path component, so they cannot add
/// segments or a query.
ApiRequest buildRequest(const ApiCommand& command, const std::function<QString(const QString&)>& value);
/// The path, and "?" with key=value pairs as typed when there is a query.
QString previewUrl(const ApiRequest& request);

QString rangeName(ApiDateRange range);
/// None for an unknown name.
std::optional<ApiDateRange> rangeFromName(const QString& name);
QString rangeLabel(ApiDateRange range);
/// Start and end of the range for `today` as "yyyy-MM-dd"; empty for all/custom.
std::pair<QString, QString> rangeDates(ApiDateRange range, const QDate& today);

/// The list in an answer: the value itself, or the first present non-null
/// one of results/data/items when that is a list.
std::optional<Json> asList(const Json& value);
/// A cell's text: empty for null, compact JSON for objects/lists, else the value's text.
QString cellText(const Json& value);
/// The columns of a list of objects: keys in order of first appearance, at most 10.
QStringList tableColumns(const Json& list);

}  // namespace apiconsole

/// A small read-only console: pick a fixed command, fill its parameters, send
/// it through `fetch` and look at the answer as a table or as JSON. Every typed
/// value, the selection and the ranges are remembered under `prefsPrefix`.
class ApiConsole : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QFuture<Json>(const QString& path, const std::optional<ApiQuery>& query)>;

    ApiConsole(bool enabled, QList<ApiCommand> commands, Fetch fetch, QString prefsPrefix, LayoutPrefs* prefs,
               TimerSource* clock, QWidget* parent = nullptr);
    ~ApiConsole() override;

    /// Shows the full console (true) or only the hint to store credentials first.
    void setConsoleEnabled(bool enabled);

    // For the tab's tests and the screenshots.
    QString selectedName() const { return m_selected; }
    void selectCommand(const QString& name);
    QLineEdit* field(const QString& command, const QString& name) const;
    void chooseRange(const QString& command, ApiDateRange range);
    ApiDateRange range(const QString& command) const { return m_ranges.value(command, ApiDateRange::all); }
    QString requestLine() const;
    void send();
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    QString resultJson() const { return m_resultJson; }
    void setJsonView(bool json);

private:
    const ApiCommand& selected() const;
    QString pkey(const QString& command, const QString& field) const;
    void saveField(const QString& command, const QString& field, const QString& text);
    ApiRequest request(const ApiCommand& command) const;
    void onDateEdited(const QString& command, const QString& field, const QString& text);
    void rebuildForm();
    void refreshRequestLine();
    void rebuildResult();
    QWidget* tableView(const Json& value);

    QList<ApiCommand> m_commands;
    Fetch m_fetch;
    QString m_prefix;
    LayoutPrefs* m_prefs = nullptr;
    TimerSource* m_clock = nullptr;
    bool m_enabled = false;

    QString m_selected;
    QMap<QString, QMap<QString, QLineEdit*>> m_fields;
    QMap<QString, ApiDateRange> m_ranges;
    bool m_busy = false;
    std::optional<Json> m_result;
    QString m_resultJson;
    std::optional<QString> m_error;
    bool m_jsonView = false;
    bool m_settingRange = false;

    QWidget* m_hint = nullptr;
    QWidget* m_body = nullptr;
    QComboBox* m_commandBox = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_form = nullptr;
    QVBoxLayout* m_formLayout = nullptr;
    QLabel* m_requestLine = nullptr;
    QPushButton* m_send = nullptr;
    QWidget* m_resultArea = nullptr;
    QVBoxLayout* m_resultLayout = nullptr;
};
