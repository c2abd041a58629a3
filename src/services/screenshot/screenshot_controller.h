#pragma once

#include <QObject>
#include <QString>

#include <optional>

class LayoutPrefs;

/// A layout-independent key: the id (a printable key's id is the code point
/// of its lower-case character) and a display label.
struct LogicalKey {
    quint64 id = 0;
    QString label;
    bool operator==(const LogicalKey& other) const { return id == other.id; }
    /// The key of a printable character, e.g. 's' (id 115, label "s").
    static LogicalKey character(QChar c);
    /// The key of a stored id; printable ids get their character as label,
    /// other keys their name (F12, Esc).
    static LogicalKey fromId(quint64 id);
    /// The key of a Qt key code: a printable key by its lower-case
    /// character, any other key in a plane of its own above the code points.
    static LogicalKey fromQtKey(int qtKey);
    /// Where keys without a character live: this plane plus the Qt key code
    /// (a plane of its own, clear of the keyboard layer's numbered planes).
    static constexpr quint64 namedKeyPlane = 0x5100000000ULL;
    static constexpr quint64 planeMask = 0xFF00000000ULL;
};

/// The screenshot mode's switch, target folder and hotkey, kept in four
/// layout preference entries. UI thread only.
class ScreenshotController : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotController(LayoutPrefs& prefs, QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    const std::optional<QString>& dir() const { return m_dir; }
    bool ctrl() const { return m_ctrl; }
    bool alt() const { return m_alt; }
    bool shift() const { return m_shift; }
    const LogicalKey& key() const { return m_key; }
    bool recording() const { return m_recording; }
    /// Switched on and a folder chosen.
    bool ready() const { return m_enabled && m_dir && !m_dir->isEmpty(); }

    void setEnabled(bool value);
    void setDir(const QString& path);
    void setHotkey(bool ctrl, bool alt, bool shift, const LogicalKey& key);
    void setRecording(bool value);

    /// Every modifier exactly as stored, and the same key.
    bool matches(bool ctrl, bool alt, bool shift, const LogicalKey& key) const;
    /// "Ctrl + Shift + S".
    QString hotkeyLabel() const;
    /// The words of the held modifiers, then the key's label, joined by " + ".
    static QString comboLabel(bool ctrl, bool alt, bool shift, const LogicalKey& key);
    /// The label, "Taste" when empty, a single character in upper case.
    static QString keyLabelOf(const LogicalKey& key);

    /// The file name rule: path characters and breaks become spaces, runs
    /// of white space one space, at most 60 characters.
    static QString sanitize(const QString& name);
    /// "<name>.png", else "<name> (2).png", … in `dir`; never an existing file.
    static QString uniqueFile(const QString& dir, const QString& name);

signals:
    void changed();

private:
    LayoutPrefs& m_prefs;
    bool m_enabled = false;
    std::optional<QString> m_dir;
    bool m_ctrl = true;
    bool m_alt = false;
    bool m_shift = true;
    LogicalKey m_key = LogicalKey::character(QLatin1Char('s'));
    bool m_recording = false;
};
