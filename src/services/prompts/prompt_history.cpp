/*
 * Turns the prompt dialog's history, last blocks and templates into JSON text in the preferences
 * and back. Both lists are read through storedList; nothing is cached between calls, so
 * saveTemplate and deleteTemplate read the stored templates, change them and write the whole list
 * again. rememberPrompt builds on the history its caller passes in, not on what is stored at that
 * moment.
 */
#include "services/prompts/prompt_history.h"

#include "services/settings/layout_prefs.h"
#include "utils/json.h"

namespace {

const QString kHistoryKey = QStringLiteral("promptDialog.history");
const QString kLastBlocksKey = QStringLiteral("promptDialog.lastBlocks");
const QString kTemplatesKey = QStringLiteral("promptDialog.blockTemplates");
const QString kUnreadableTemplatesKey = QStringLiteral("promptDialog.blockTemplates.unreadable");

// The default "[]" lets a key without a value read as an empty list. Text that does not parse, or
// parses to something else such as an object, gives nullopt; writeTemplates relies on that
// difference.
std::optional<Json> storedList(const LayoutPrefs& prefs, const QString& key)
{
    const auto parsed = json::tryParse(prefs.string(key, QStringLiteral("[]")));
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    return parsed;
}

} // namespace

namespace prompthistory {

QStringList readHistory(const LayoutPrefs& prefs)
{
    QStringList out;
    const auto list = storedList(prefs, kHistoryKey);
    if (!list)
        return out;
    for (const Json& element : *list) {
        if (!element.is_string())
            continue;
        const QString entry = QString::fromStdString(element.get<std::string>());
        if (!entry.trimmed().isEmpty())
            out.append(entry);
    }
    return out;
}

void rememberPrompt(LayoutPrefs& prefs, const QStringList& history, const QString& prompt)
{
    Json list = Json::array();
    list.push_back(prompt.toStdString());
    // The new prompt already counts as one entry. With 15 old entries and no duplicate, the first
    // 14 follow it; a prompt that was third in the list moves to the head and leaves its old
    // place.
    for (const QString& entry : history) {
        if (int(list.size()) >= maxEntries)
            break;
        if (entry != prompt)
            list.push_back(entry.toStdString());
    }
    prefs.setString(kHistoryKey, json::dump(list));
}

std::optional<PromptChoices> readLastBlocks(const LayoutPrefs& prefs)
{
    return PromptChoices::tryDecode(prefs.string(kLastBlocksKey));
}

void writeLastBlocks(LayoutPrefs& prefs, const PromptChoices& choices)
{
    prefs.setString(kLastBlocksKey, json::dump(choices.toJson()));
}

QList<BlockTemplate> readTemplates(const LayoutPrefs& prefs)
{
    QList<BlockTemplate> out;
    const auto list = storedList(prefs, kTemplatesKey);
    if (!list)
        return out;
    for (const Json& element : *list) {
        // One bad element is skipped on its own: dropping the whole list here
        // would let the next save overwrite every template.
        if (!element.is_object())
            continue;
        const auto name = element.find("name");
        // get<std::string>() throws on other types, so the type is checked first. A missing name
        // passes here and is dropped below as empty.
        if (name != element.end() && !name->is_string())
            continue;
        const auto blocks = element.find("blocks");
        if (blocks != element.end() && !blocks->is_object())
            continue;
        const QString trimmed =
            name == element.end() ? QString() : QString::fromStdString(name->get<std::string>()).trimmed();
        if (trimmed.isEmpty())
            continue;
        // Missing blocks are read as an empty object, so the template still appears under its
        // name.
        out.append({trimmed, PromptChoices::fromJson(blocks == element.end() ? Json::object() : *blocks)});
    }
    return out;
}

void writeTemplates(LayoutPrefs& prefs, const QList<BlockTemplate>& templates)
{
    const QString stored = prefs.string(kTemplatesKey);
    // Must run before the key is overwritten below. A copy kept earlier is not replaced, so the
    // first unreadable text stays.
    if (!stored.isEmpty() && !storedList(prefs, kTemplatesKey) && prefs.string(kUnreadableTemplatesKey).isEmpty())
        prefs.setString(kUnreadableTemplatesKey, stored);
    Json list = Json::array();
    for (const BlockTemplate& t : templates) {
        Json object = Json::object();
        object["name"] = t.name.toStdString();
        object["blocks"] = t.blocks.toJson();
        list.push_back(std::move(object));
    }
    prefs.setString(kTemplatesKey, json::dump(list));
}

void saveTemplate(LayoutPrefs& prefs, const QString& name, const PromptChoices& blocks)
{
    const QString lower = name.toLower();
    QList<BlockTemplate> templates = readTemplates(prefs);
    templates.removeIf([&](const BlockTemplate& t) { return t.name.toLower() == lower; });
    templates.append({name, blocks});
    writeTemplates(prefs, templates);
}

// Unlike saveTemplate this respects case: deleting "winter" leaves "Winter". Names are compared as
// readTemplates returns them, that is trimmed.
void deleteTemplate(LayoutPrefs& prefs, const QString& name)
{
    QList<BlockTemplate> templates = readTemplates(prefs);
    templates.removeIf([&](const BlockTemplate& t) { return t.name == name; });
    writeTemplates(prefs, templates);
}

} // namespace prompthistory
