/*
 * Keeps preferences in three JSON objects, one each for numbers, flags and strings, and writes
 * them together as one flat JSON object. load() sorts the file's members into these by JSON type,
 * and getters read only the object of their own kind. Flag and string setters save directly, while
 * setFraction() goes through a restartable timer. load() has to come before changes that should
 * reach the disk, because it sets the file path that save() needs.
 */
#include "services/settings/layout_prefs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

namespace {

const QString kFileName = QStringLiteral("layout.json");

std::string key8(const QString& key)
{
    return key.toStdString();
}

} // namespace

LayoutPrefs::LayoutPrefs(TimerSource& timers) : m_timers(timers) {}

LayoutPrefs::~LayoutPrefs() = default;

void LayoutPrefs::load()
{
    load(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void LayoutPrefs::load(const QString& folder)
{
    // Leaving here keeps m_filePath empty, so save() later returns without writing. A folder that
    // cannot be created ends the same way.
    if (folder.trimmed().isEmpty())
        return;
    if (!QDir().mkpath(folder))
        return;
    m_filePath = QDir(folder).filePath(kFileName);

    QFile file(m_filePath);
    if (!file.exists())
        return;
    // The file exists but cannot be read, so its content is unknown; the first save moves it aside
    // instead of replacing it.
    if (!file.open(QIODevice::ReadOnly)) {
        m_setAsideBeforeWrite = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    const auto parsed = json::tryParse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!parsed || !parsed->is_object()) {
        // Keep an unreadable file instead of overwriting it with the first
        // save: it may still hold templates the user wants back.
        m_setAsideBeforeWrite = true;
        return;
    }
    // Null, array and object members are not taken over. String lists survive because
    // setStringList() stores them as JSON text, which arrives here as a string.
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const auto& value = it.value();
        if (value.is_boolean())
            m_flags[it.key()] = value.get<bool>();
        else if (value.is_number())
            m_numbers[it.key()] = value.get<double>();
        else if (value.is_string())
            m_strings[it.key()] = value.get<std::string>();
    }
}

bool LayoutPrefs::flag(const QString& key, bool fallback) const
{
    const auto it = m_flags.find(key8(key));
    return it == m_flags.end() ? fallback : it->get<bool>();
}

void LayoutPrefs::setFlag(const QString& key, bool value)
{
    m_flags[key8(key)] = value;
    save();
}

QString LayoutPrefs::string(const QString& key, const QString& fallback) const
{
    const auto it = m_strings.find(key8(key));
    return it == m_strings.end() ? fallback : QString::fromStdString(it->get<std::string>());
}

void LayoutPrefs::setString(const QString& key, const QString& value)
{
    m_strings[key8(key)] = value.toStdString();
    save();
}

double LayoutPrefs::fraction(const QString& key, double fallback) const
{
    const auto it = m_numbers.find(key8(key));
    return it == m_numbers.end() ? fallback : it->get<double>();
}

void LayoutPrefs::setFraction(const QString& key, double value)
{
    m_numbers[key8(key)] = value;
    scheduleSave();
}

QStringList LayoutPrefs::stringList(const QString& key) const
{
    QStringList out;
    // The list is parsed out of a stored string. Elements that are not strings are skipped, so the
    // text ["a", 3, "b"] gives a and b; text that is not a JSON array gives an empty list.
    const auto parsed = json::tryParse(string(key));
    if (!parsed || !parsed->is_array())
        return out;
    for (const auto& element : *parsed) {
        if (element.is_string())
            out.append(QString::fromStdString(element.get<std::string>()));
    }
    return out;
}

void LayoutPrefs::setStringList(const QString& key, const QStringList& list)
{
    Json array = Json::array();
    for (const auto& item : list)
        array.push_back(item.toStdString());
    setString(key, json::dump(array));
}

// Only number changes can be waiting here, as flags and strings were already handed to save() when
// they were set.
void LayoutPrefs::flush()
{
    if (m_pending && m_pending->isActive())
        save();
}

// Restarts the delay on each call. Changes at 0 ms and 300 ms lead to one save at about 700 ms,
// which keeps a dragged splitter from writing the file at every step.
void LayoutPrefs::scheduleSave()
{
    if (m_pending)
        m_pending->cancel();
    m_pending = m_timers.start(std::chrono::milliseconds(numberSaveDelayMs), false, [this] { save(); });
}

void LayoutPrefs::save()
{
    // This save includes the current numbers, so a delayed one still waiting has nothing left to
    // add.
    if (m_pending)
        m_pending->cancel();

    // Numbers first, then flags, then strings: on a clash the later kind
    // wins while the key keeps the place of its first insertion.
    Json out = Json::object();
    for (auto it = m_numbers.begin(); it != m_numbers.end(); ++it) {
        const double number = it.value().get<double>();
        if (std::isfinite(number))  // JSON has no form for NaN or infinity
            out[it.key()] = number;
    }
    for (auto it = m_flags.begin(); it != m_flags.end(); ++it)
        out[it.key()] = it.value();
    for (auto it = m_strings.begin(); it != m_strings.end(); ++it)
        out[it.key()] = it.value();

    if (m_filePath.isEmpty())
        return;
    if (m_setAsideBeforeWrite) {
        const QString aside = m_filePath + QStringLiteral(".broken-")
                              + QString::number(QDateTime::currentMSecsSinceEpoch());
        // A failed rename stops the save only while the old file is still there. If it has
        // vanished in the meantime, nothing can be lost and writing goes on.
        if (!QFile::rename(m_filePath, aside) && QFile::exists(m_filePath))
            return;  // never overwrite what could not be kept aside
        m_setAsideBeforeWrite = false;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so an interrupted
    // write leaves the previous file in place.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray::fromStdString(json::dumpUtf8(out)));
    file.commit();
}
