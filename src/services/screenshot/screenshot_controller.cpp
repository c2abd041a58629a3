/*
 * Holds the screenshot settings in memory, mirrors them to the layout preferences and works out
 * file names for the images. The constructor loads the stored values; later changes update the
 * member, write the preference and then emit changed(), except that the recording flag is not
 * stored. A hotkey is three modifier flags plus a LogicalKey, of which only the numeric id is
 * saved, so the label is rebuilt from the id on loading.
 */
#include "services/screenshot/screenshot_controller.h"

#include "services/settings/layout_prefs.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QRegularExpression>

namespace {

const QString kEnabledKey = QStringLiteral("screenshot.enabled");
const QString kDirKey = QStringLiteral("screenshot.dir");
const QString kModsKey = QStringLiteral("screenshot.hotMods");
const QString kHotKey = QStringLiteral("screenshot.hotKey");

} // namespace

LogicalKey LogicalKey::character(QChar c)
{
    // Lower-casing gives both cases of a letter one identity: 'S' and 's' both become id 115 with
    // label "s".
    const QChar lower = c.toLower();
    return {quint64(lower.unicode()), QString(lower)};
}

LogicalKey LogicalKey::fromId(quint64 id)
{
    if (id > 0x20 && id < 0xFFFF && QChar(char16_t(id)).isPrint())
        return {id, QString(QChar(char16_t(id)))};
    // A named key carries its Qt key code in the low 32 bits, as fromQtKey builds it, and may have
    // no bit set from bit 40 up. Portable text keeps the label independent of the system language,
    // for example "F5".
    if ((id & planeMask) == namedKeyPlane && (id >> 40) == 0) {
        const int qtKey = int(id & 0xFFFFFFFFULL);
        return {id, QKeySequence(qtKey).toString(QKeySequence::PortableText)};
    }
    // An unrecognised id is kept without a label; keyLabelOf then shows its fallback word.
    return {id, QString()};
}

LogicalKey LogicalKey::fromQtKey(int qtKey)
{
    // Qt reports letters as their upper-case code whatever Shift says, so the
    // lower-case character identifies the key as the stored ids expect.
    if (qtKey > 0x20 && qtKey < 0xFFFF && QChar(char16_t(qtKey)).isPrint())
        return character(QChar(char16_t(qtKey)));
    if (qtKey == Qt::Key_Space)
        return {0x20, QStringLiteral(" ")};
    // Going through quint32 prevents sign extension from spilling into the plane bits.
    return fromId(namedKeyPlane | quint64(quint32(qtKey)));
}

ScreenshotController::ScreenshotController(LayoutPrefs& prefs, QObject* parent) : QObject(parent), m_prefs(prefs)
{
    m_enabled = prefs.flag(kEnabledKey, false);
    const QString dir = prefs.string(kDirKey, QString());
    if (!dir.isEmpty())
        m_dir = dir;
    const QString mods = prefs.string(kModsKey, QStringLiteral("cs"));
    // Each letter is searched for on its own, so their order does not matter; the default "cs"
    // means Ctrl and Shift.
    m_ctrl = mods.contains(QLatin1Char('c'));
    m_alt = mods.contains(QLatin1Char('a'));
    m_shift = mods.contains(QLatin1Char('s'));
    bool ok = false;
    const quint64 id = prefs.string(kHotKey, QString()).toULongLong(&ok, 10);
    // Empty or non-decimal text leaves ok false, and m_key keeps its initial value.
    if (ok)
        m_key = LogicalKey::fromId(id);
}

void ScreenshotController::setEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    m_prefs.setFlag(kEnabledKey, value);
    emit changed();
}

void ScreenshotController::setDir(const QString& path)
{
    // An empty path means no folder is chosen. It is stored as an empty string, which the
    // constructor reads back as unset.
    const std::optional<QString> next = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    if (next == m_dir)
        return;
    m_dir = next;
    m_prefs.setString(kDirKey, next.value_or(QString()));
    emit changed();
}

void ScreenshotController::setHotkey(bool ctrl, bool alt, bool shift, const LogicalKey& key)
{
    m_ctrl = ctrl;
    m_alt = alt;
    m_shift = shift;
    m_key = key;
    QString mods;
    if (ctrl)
        mods += QLatin1Char('c');
    if (alt)
        mods += QLatin1Char('a');
    if (shift)
        mods += QLatin1Char('s');
    // Ctrl, Alt and the key S are stored as "ca" and "115". Unlike the other setters, this one
    // writes and emits even when nothing has changed.
    m_prefs.setString(kModsKey, mods);
    m_prefs.setString(kHotKey, QString::number(key.id));
    emit changed();
}

void ScreenshotController::setRecording(bool value)
{
    if (value == m_recording)
        return;
    m_recording = value;
    emit changed();
}

bool ScreenshotController::matches(bool ctrl, bool alt, bool shift, const LogicalKey& key) const
{
    // Modifiers must agree exactly, so an extra Alt prevents a match. The enabled and recording
    // flags are not consulted here.
    return ctrl == m_ctrl && alt == m_alt && shift == m_shift && key == m_key;
}

QString ScreenshotController::keyLabelOf(const LogicalKey& key)
{
    if (key.label.isEmpty())
        return QStringLiteral("Taste");
    if (key.label.size() == 1)
        return key.label.toUpper();
    return key.label;
}

QString ScreenshotController::hotkeyLabel() const
{
    return comboLabel(m_ctrl, m_alt, m_shift, m_key);
}

QString ScreenshotController::comboLabel(bool ctrl, bool alt, bool shift, const LogicalKey& key)
{
    QStringList parts;
    if (ctrl)
        parts << QStringLiteral("Ctrl");
    if (alt)
        parts << QStringLiteral("Alt");
    if (shift)
        parts << QStringLiteral("Shift");
    parts << keyLabelOf(key);
    return parts.join(QStringLiteral(" + "));
}

QString ScreenshotController::sanitize(const QString& name)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\r\\n\\t]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString out = name;
    // Forbidden characters become blanks rather than vanishing, so words stay apart; the next step
    // collapses the runs: "A/B: Test" ends as "A B Test".
    out.replace(unsafe, QStringLiteral(" "));
    out.replace(spaces, QStringLiteral(" "));
    out = out.trimmed();
    if (out.size() > 60)
        out = out.left(60).trimmed();
    return out;
}

QString ScreenshotController::uniqueFile(const QString& dir, const QString& name)
{
    QString base = sanitize(name);
    if (base.isEmpty())
        base = QStringLiteral("Screenshot");
    const QDir folder(dir);
    QString path = folder.filePath(base + QStringLiteral(".png"));
    // Numbering starts at 2 because the plain name counts as the first. The file is not created
    // here, so the path is free only at the moment of the check.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1 (%2).png").arg(base).arg(n));
    return path;
}

#include "moc_screenshot_controller.cpp"
