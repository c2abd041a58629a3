#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>
#include <optional>

struct Project;

/// A saved cover and back-cover design that the other books of a series can
/// take over. Templates are global, kept as one JSON array in the UI
/// preference store under "coverDesign.seriesTemplates".
struct SeriesTemplate {
    static constexpr const char* prefsKey = "coverDesign.seriesTemplates";

    /// The template's name and identity.
    QString name;
    /// Cover snapshot (object).
    Json cover = Json::object();
    /// Back-cover snapshot (object).
    Json back = Json::object();

    /// Absent unless `value` is an object with a text `name` and object `cover` and `back`.
    static std::optional<SeriesTemplate> fromJson(const Json& value);
    Json toJson() const;

    /// The cover design of a book; hidden title, author and publisher give cell -1.
    static Json coverOf(const Project& book);
    /// The back-cover design of a book.
    static Json backOf(const Project& book);

    /// Templates from the stored text, sorted by lower-cased name; damaged text gives none.
    static QList<SeriesTemplate> parseAll(const QString& stored);
    /// The stored text of a list of templates.
    static QString serialiseAll(const QList<SeriesTemplate>& templates);

    /// All templates of the store (any type with `string(key, fallback)`).
    template <class Prefs>
    static QList<SeriesTemplate> readAll(const Prefs& prefs)
    {
        return parseAll(prefs.string(QLatin1String(prefsKey), QString()));
    }
    /// Stores the template, replacing one of exactly the same name.
    template <class Prefs>
    static void save(Prefs& prefs, const SeriesTemplate& added)
    {
        QList<SeriesTemplate> list = readAll(prefs);
        list.removeIf([&](const SeriesTemplate& t) { return t.name == added.name; });
        list << added;
        prefs.setString(QLatin1String(prefsKey), serialiseAll(list));
    }
    /// Removes the templates of exactly that name.
    template <class Prefs>
    static void remove(Prefs& prefs, const QString& name)
    {
        QList<SeriesTemplate> list = readAll(prefs);
        list.removeIf([&](const SeriesTemplate& t) { return t.name == name; });
        prefs.setString(QLatin1String(prefsKey), serialiseAll(list));
    }

    bool operator==(const SeriesTemplate&) const = default;
};

/// Readers of a snapshot map used when a template is applied; each gives
/// `fallback` when the value has another type.
namespace SeriesTemplateRead {
bool flag(const Json& map, const char* key, bool fallback);
QString str(const Json& map, const char* key, const QString& fallback);
/// A number truncated toward zero.
qint64 cell(const Json& map, const char* key, qint64 fallback);
double number(const Json& map, const char* key, double fallback);
} // namespace SeriesTemplateRead
