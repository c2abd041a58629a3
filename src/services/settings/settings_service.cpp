/*
 * Turns typed settings into strings in the secure store and back, filling in defaults for values
 * that are absent or not understood. The small read, write and remove helpers carry the string
 * settings to the store, and readForUpdate adds a check for values that are changed and written
 * back whole. SettingsFlags does the same for on/off choices through its own reference to the same
 * store. Nothing is cached here, so a getter reflects what the store answers at that moment, and a
 * store failure passes through to the caller.
 */
#include "services/settings/settings_service.h"

#include "utils/constants_deployment.h"
#include "models/ai_records.h"

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

} // namespace

// The service and its flags keep references to the same store, so both the database and the store
// must outlive this object.
SettingsService::SettingsService(AppDatabase& database, SecureStore& store)
    : m_database(database), m_store(store), m_flags(store)
{
}

// A setting given a new key needs an entry here as well, since this list is what the store loads
// at start. The list is built on the first call and lives until the program ends, so the reference
// stays valid.
const QStringList& SettingsService::storeKeys()
{
    static const QStringList keys = {
        QStringLiteral("openai_api_key"), QStringLiteral("images_root_path"), QStringLiteral("supabase_url"),
        QStringLiteral("supabase_anon_key"), QStringLiteral("theme_palette"), QStringLiteral("theme_mode"),
        QStringLiteral("ui_font"), QStringLiteral("hiddenModules"), QStringLiteral("image_quality"),
        QStringLiteral("quick_generate"), QStringLiteral("playful_effects"), QStringLiteral("pum_tips"),
        QStringLiteral("show_home_greeting"), QStringLiteral("battery_saver"), QStringLiteral("use_voice_recordings"),
        QStringLiteral("tts_character_voices"), QStringLiteral("enhance_recordings"), QStringLiteral("use_find_game"),
        QStringLiteral("use_lektorat"), QStringLiteral("use_languagetool"), QStringLiteral("use_remote_control"),
        QStringLiteral("use_coloring_page"), QStringLiteral("print_image_format"), QStringLiteral("print_guide_mode"),
        QStringLiteral("auto_anatomy_check"), QStringLiteral("use_annotate_image"), QStringLiteral("sync_lock_check"),
        QStringLiteral("role_chooser_at_start"), QStringLiteral("signed_in_before"), QStringLiteral("export_ai_consent"),
        QStringLiteral("languagetool_url"), QStringLiteral("languagetool_username"),
        QStringLiteral("languagetool_api_key"), QStringLiteral("pod_config"), QStringLiteral("pod_orders"),
        QStringLiteral("pod_order_form"), QStringLiteral("pod_address_book"), QStringLiteral("imprint_info"),
    };
    return keys;
}

std::optional<QString> SettingsService::read(const char* key)
{
    return m_store.read(QString::fromLatin1(key));
}

std::optional<QString> SettingsService::readForUpdate(const char* key)
{
    // An unanswered key could otherwise read as absent, and the caller would write back a value
    // built from nothing over the stored one. The exception leaves before the caller has changed
    // anything.
    if (!m_store.isKnown(QString::fromLatin1(key)))
        throw SecureStoreException(QStringLiteral(
            "Die Einstellungen sind noch nicht aus dem Schlüsselbund geladen. Bitte versuche es gleich noch einmal."));
    return read(key);
}

void SettingsService::write(const char* key, const QString& value)
{
    m_store.write(QString::fromLatin1(key), value);
}

void SettingsService::remove(const char* key)
{
    m_store.remove(QString::fromLatin1(key));
}

// ---- Own AI key and images root ----

std::optional<QString> SettingsService::getApiKey()
{
    // A blank key counts as none, and hasApiKey relies on that. Trimming on reading also covers a
    // value stored with surrounding spaces.
    const auto stored = read("openai_api_key");
    if (!stored || stored->trimmed().isEmpty())
        return std::nullopt;
    return stored->trimmed();
}

void SettingsService::setApiKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    // Saving a blank key deletes the entry, so clearing the input field has the same effect as
    // deleteApiKey.
    if (trimmed.isEmpty())
        remove("openai_api_key");
    else
        write("openai_api_key", trimmed);
}

void SettingsService::deleteApiKey()
{
    remove("openai_api_key");
}

bool SettingsService::hasApiKey()
{
    return getApiKey().has_value();
}

std::optional<QString> SettingsService::getImagesRootPath()
{
    const auto stored = read("images_root_path");
    // Trimming only serves the test for blank text; the path is returned as stored, since spaces
    // can belong to a folder name.
    if (!stored || stored->trimmed().isEmpty())
        return std::nullopt;
    return stored;
}

void SettingsService::setImagesRootPath(const QString& path)
{
    write("images_root_path", path);
}

CloudConfig SettingsService::getCloudConfig()
{
    // Address and key fall back independently: a stored address with a blank key is paired with
    // the deployment's key.
    const QString url = read("supabase_url").value_or(QString()).trimmed();
    const QString key = read("supabase_anon_key").value_or(QString()).trimmed();
    return CloudConfig{url.isEmpty() ? deployment::supabaseUrl() : url,
                       key.isEmpty() ? deployment::supabaseAnonKey() : key};
}

// ---- Theme ----

std::optional<QString> SettingsService::getPaletteId() { return read("theme_palette"); }
void SettingsService::setPaletteId(const QString& id) { write("theme_palette", id); }
// Palette and mode come back as stored or as none, so the caller picks the default and must cope
// with an unknown id.
std::optional<QString> SettingsService::getThemeMode() { return read("theme_mode"); }
void SettingsService::setThemeMode(const QString& mode) { write("theme_mode", mode); }
QString SettingsService::getUiFont() { return read("ui_font").value_or(QStringLiteral("nunito")); }
void SettingsService::setUiFont(const QString& font) { write("ui_font", font); }

// ---- Feature modules ----

QStringList SettingsService::getHiddenModules()
{
    const auto stored = read("hiddenModules");
    QStringList keys;
    if (!stored || stored->trimmed().isEmpty())
        return keys;
    // Blank parts and repeats are dropped while the first order is kept: "a, b,,a" gives "a" and
    // "b".
    for (const auto& part : stored->split(QLatin1Char(','))) {
        const QString key = part.trimmed();
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

void SettingsService::setHiddenModules(const QStringList& keys)
{
    // The names are joined with commas and split at them again on reading, so a module key must
    // not contain one. An empty list removes the entry, which reads back as nothing hidden.
    if (keys.isEmpty())
        remove("hiddenModules");
    else
        write("hiddenModules", keys.join(QLatin1Char(',')));
}

// ---- Choices ----

QString SettingsService::getImageQuality()
{
    // An absent value equals neither text, so it ends at "low" like any unknown one. The setter
    // stores its argument unchecked, which makes this the place where the range is enforced.
    const auto stored = read("image_quality");
    if (stored == QLatin1String("medium") || stored == QLatin1String("high"))
        return *stored;
    return QStringLiteral("low");
}

void SettingsService::setImageQuality(const QString& quality) { write("image_quality", quality); }

QString SettingsService::getPrintImageFormat()
{
    return read("print_image_format") == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpeg");
}

void SettingsService::setPrintImageFormat(const QString& format)
{
    // The choice is narrowed on writing as well as on reading: anything but "png" is stored as
    // "jpeg".
    write("print_image_format", format == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpeg"));
}

QString SettingsService::getPrintGuideMode()
{
    // Only the exact text "pdf" selects it; an absent or unknown value means "order".
    return read("print_guide_mode") == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("order");
}

void SettingsService::setPrintGuideMode(const QString& mode)
{
    write("print_guide_mode", mode == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("order"));
}

// ---- Flags ----

SettingsFlags::SettingsFlags(SecureStore& store) : m_store(store) {}

// Only the exact text "false" switches the choice off. An absent value differs from it and
// therefore reads as on, and so does any unexpected text.
bool SettingsFlags::flagOn(const char* key)
{
    return m_store.read(QString::fromLatin1(key)) != kFalse;
}

// The mirror case: only the exact text "true" switches the choice on, so an absent or unexpected
// value reads as off.
bool SettingsFlags::flagOff(const char* key)
{
    return m_store.read(QString::fromLatin1(key)) == kTrue;
}

void SettingsFlags::write(const char* key, bool on)
{
    m_store.write(QString::fromLatin1(key), on ? kTrue : kFalse);
}

// Defines one getter and setter pair. The third argument is the reader and thereby decides the
// default, while the setter is the same for both kinds.
#define BILVARO_FLAG(Name, key, reader)                                                            \
    bool SettingsFlags::get##Name() { return reader(key); }                                        \
    void SettingsFlags::set##Name(bool on) { write(key, on); }

// A new line here also needs its two declarations in the class and its key in storeKeys().
// Swapping the reader changes the result for users who never stored a choice, not for those with
// "true" or "false" stored.
BILVARO_FLAG(QuickGenerate, "quick_generate", flagOff)
BILVARO_FLAG(PlayfulEffects, "playful_effects", flagOn)
BILVARO_FLAG(PumTips, "pum_tips", flagOn)
BILVARO_FLAG(ShowGreeting, "show_home_greeting", flagOn)
BILVARO_FLAG(BatterySaver, "battery_saver", flagOff)
BILVARO_FLAG(UseVoiceRecordings, "use_voice_recordings", flagOn)
BILVARO_FLAG(CharacterVoices, "tts_character_voices", flagOff)
BILVARO_FLAG(EnhanceRecordings, "enhance_recordings", flagOn)
BILVARO_FLAG(UseFindGame, "use_find_game", flagOn)
BILVARO_FLAG(UseLektorat, "use_lektorat", flagOn)
BILVARO_FLAG(UseLanguageTool, "use_languagetool", flagOff)
BILVARO_FLAG(UseRemoteControl, "use_remote_control", flagOn)
BILVARO_FLAG(UseColoringPage, "use_coloring_page", flagOn)
BILVARO_FLAG(AutoAnatomyCheck, "auto_anatomy_check", flagOff)
BILVARO_FLAG(UseAnnotateImage, "use_annotate_image", flagOn)
BILVARO_FLAG(SyncLockCheck, "sync_lock_check", flagOn)
BILVARO_FLAG(RoleChooserAtStart, "role_chooser_at_start", flagOn)

#undef BILVARO_FLAG

bool SettingsFlags::getSignedInBefore() { return flagOff("signed_in_before"); }
// Takes no argument because this mark is only ever set here, as is the export consent below.
void SettingsFlags::setSignedInBefore() { write("signed_in_before", true); }
bool SettingsFlags::getExportAiConsent() { return flagOff("export_ai_consent"); }
void SettingsFlags::setExportAiConsent() { write("export_ai_consent", true); }

// ---- Grammar-check account ----

LanguageToolConfig SettingsService::getLanguageToolConfig()
{
    LanguageToolConfig config;
    // An absent value becomes an empty string, so callers cannot tell it from one saved empty.
    config.url = read("languagetool_url").value_or(QString()).trimmed();
    config.username = read("languagetool_username").value_or(QString()).trimmed();
    config.apiKey = read("languagetool_api_key").value_or(QString()).trimmed();
    return config;
}

void SettingsService::setLanguageToolConfig(const LanguageToolConfig& config)
{
    // Blank fields are stored as empty strings, not removed. The three writes are separate, so a
    // throw from a later one leaves the earlier values already replaced.
    write("languagetool_url", config.url.trimmed());
    write("languagetool_username", config.username.trimmed());
    write("languagetool_api_key", config.apiKey.trimmed());
}
