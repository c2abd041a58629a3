#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

/// Below this width the settings rows move their descriptions behind an
/// info icon and the sections move closer together.
inline constexpr int kSettingsCompactWidth = 600;
/// Below this width choice segments show only their texts.
inline constexpr int kSettingsSegmentIconWidth = 400;

/// "05.03.2025 09:07": day, month, hour and minute with two digits, the year
/// as a plain number without leading zeros.
QString settingsDateTimeText(const QDateTime& local);

/// A compact info icon whose text opens below it on a click (and only then)
/// and stays for 8 seconds.
class InfoHint : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kShowMs = 8000;

    explicit InfoHint(const QString& text, QWidget* parent = nullptr);

    QString hintText() const { return m_text; }
    void setHintText(const QString& text);
    /// Opens the text below the icon (what a click does).
    void open();

protected:
    bool event(QEvent* event) override;

private:
    QString m_text;
};

/// A switch row of the settings screen: an optional leading icon, the title,
/// the description (below the title, or behind an InfoHint in compact mode)
/// and the switch at the right. Without a change action the switch is
/// disabled. Setting the value from outside fires no change.
class SettingSwitch : public QWidget {
    Q_OBJECT
public:
    using OnChange = std::function<void(bool)>;

    SettingSwitch(const QString& title, const QString& description, bool value, OnChange onChange,
                  const QString& iconText = {}, int indent = 0, QWidget* parent = nullptr);

    bool value() const;
    /// Shows `value` without calling the change action.
    void setValue(bool value);
    void setOnChange(OnChange onChange);
    /// Compact: the description sits behind an info icon beside the title.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    /// Keeps the description below the title also in compact mode.
    void setAlwaysShowDescription(bool always);

    QCheckBox* toggle() const { return m_toggle; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }
    InfoHint* hint() const { return m_hint; }

private:
    void applyMode();

    QCheckBox* m_toggle;
    QLabel* m_title;
    QLabel* m_description;
    InfoHint* m_hint = nullptr;
    OnChange m_onChange;
    bool m_compact = false;
    bool m_alwaysDescription = false;
};

/// The heading above a choice control: the title with its description below
/// it, or in compact mode the title with an InfoHint beside it.
class SettingLabel : public QWidget {
    Q_OBJECT
public:
    SettingLabel(const QString& title, const QString& description, QWidget* parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }
    InfoHint* hint() const { return m_hint; }
    /// Adds a view at the right end of the title row (a help button).
    void addTrailing(QWidget* view);

private:
    QLabel* m_title;
    QLabel* m_description;
    InfoHint* m_hint;
    class QHBoxLayout* m_titleRow;
    bool m_compact = false;
};

/// The leading icon of a link card: the glyph in the primary colour on a
/// rounded square (radius 10) of the primary container colour at 60 %.
QWidget* settingsPanelIcon(const QString& iconText, QWidget* parent = nullptr);

/// A tappable card with the panel icon, a title, a subtitle and a chevron.
class SettingsLinkCard : public QWidget {
    Q_OBJECT
public:
    SettingsLinkCard(const QString& iconText, const QString& title, const QString& subtitle,
                     QWidget* parent = nullptr);

signals:
    void activated();

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;
};

/// Applies compact mode to every SettingSwitch and SettingLabel inside `root`.
void applySettingsCompact(QWidget* root, bool compact);
