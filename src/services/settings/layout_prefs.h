#pragma once

#include "utils/json.h"
#include "utils/timer_source.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

/// App-wide store of small UI preferences (split fractions, collapsed cards,
/// remembered choices, running totals), kept in `layout.json` in the
/// application support folder. Reads are in memory; flags and strings are
/// written at once, numbers 400 ms after the last change. UI thread only.
class LayoutPrefs {
public:
    static constexpr int numberSaveDelayMs = 400;

    explicit LayoutPrefs(TimerSource& timers = TimerSource::system());
    ~LayoutPrefs();
    LayoutPrefs(const LayoutPrefs&) = delete;
    LayoutPrefs& operator=(const LayoutPrefs&) = delete;

    /// Reads `layout.json` from the application support folder; never fails.
    void load();
    /// Reads `layout.json` from `folder`; an empty folder keeps the store in memory.
    void load(const QString& folder);

    bool flag(const QString& key, bool fallback) const;
    void setFlag(const QString& key, bool value);

    QString string(const QString& key, const QString& fallback = {}) const;
    void setString(const QString& key, const QString& value);

    /// Any stored number (fractions, heights, counters) as a double.
    double fraction(const QString& key, double fallback) const;
    void setFraction(const QString& key, double value);

    /// The string elements of the JSON array stored as text under `key`.
    QStringList stringList(const QString& key) const;
    void setStringList(const QString& key, const QStringList& list);

    /// Writes a pending number change now (called at shutdown).
    void flush();

    /// Path of the file written, empty when the store works in memory.
    QString filePath() const { return m_filePath; }

private:
    void save();
    void scheduleSave();

    TimerSource& m_timers;
    Json m_numbers = Json::object();
    Json m_flags = Json::object();
    Json m_strings = Json::object();
    QString m_filePath;
    bool m_setAsideBeforeWrite = false;
    std::unique_ptr<Timer> m_pending;
};
