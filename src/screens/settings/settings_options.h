#pragma once

#include "widgets/file_dialogs.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class CloudProvider;
class LayoutPrefs;
class LayoutVisibilityProvider;
class ScreenshotController;
class SegmentedChoice;
class SettingSwitch;
class SettingsProvider;

/// What the option sections read and write; a null holder leaves its rows out.
struct SettingsOptionsDeps {
    SettingsProvider* settings = nullptr;
    LayoutPrefs* prefs = nullptr;
    LayoutVisibilityProvider* visibility = nullptr;
    CloudProvider* cloud = nullptr;
    ScreenshotController* screenshots = nullptr;
    /// The folder picker for the screenshot folder (`chooseFolder`; "" or none: cancelled).
    FileDialogs files = FileDialogs::standard();
    /// The grammar-check configuration shown below its switch while it is on;
    /// made anew each time the switch turns on. Empty: no tile.
    std::function<QWidget*(QWidget* parent)> makeGrammarTile;
};

/// The value a stored image quality selects: "medium" and "high" as stored,
/// anything else "low".
QString imageQualityChoice(const QString& stored);
/// "png" only for exactly "png", else "jpeg".
QString printImageFormatChoice(const QString& stored);
/// "pdf" only for exactly "pdf", else "order".
QString printGuideModeChoice(const QString& stored);

/// Base of the three option groups: rows that write through the holders at
/// once and are brought up to date by refresh() (values, and rows that
/// depend on another value shown or hidden; their stored values stay).
class SettingsOptionsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsOptionsSection(SettingsOptionsDeps deps, QWidget* parent = nullptr);

    /// Reads every value again from the holders.
    void refresh();
    /// Compact rows below 600 px, segments without icons below 400 px.
    void setWidthClass(int width);

    /// The switch row with that title, or null.
    SettingSwitch* switchRow(const QString& title) const;
    /// The choice control of the given settings key ("image_quality", …).
    SegmentedChoice* choice(const QString& key) const;

protected:
    SettingSwitch* addSwitch(const QString& title, const QString& description, std::function<bool()> read,
                             std::function<void(bool)> write, const QString& iconText = {}, int indent = 0,
                             std::function<bool()> shown = {});
    void addRefresher(std::function<void()> refresher) { m_refreshers.append(std::move(refresher)); }
    void addChoice(const QString& key, SegmentedChoice* control) { m_choices.append({key, control}); }
    void addIconSegments(SegmentedChoice* control) { m_iconSegments.append(control); }

    SettingsOptionsDeps m_deps;

private:
    QList<std::function<void()>> m_refreshers;
    QList<std::pair<QString, SegmentedChoice*>> m_choices;
    QList<SegmentedChoice*> m_iconSegments;
    QList<SettingSwitch*> m_switches;
    int m_width = 1000;
};

/// The image options of the "OpenAI" card below the key: quick mode,
/// quality, anatomy check, print image format and print guide mode.
class ImageOptionsSection : public SettingsOptionsSection {
    Q_OBJECT
public:
    explicit ImageOptionsSection(SettingsOptionsDeps deps, QWidget* parent = nullptr);
};

/// The card body "Hilfe & Spielereien": effects, tips, the admin-only
/// screenshot rows, help texts, greeting and battery saver.
class FunOptionsSection : public SettingsOptionsSection {
    Q_OBJECT
public:
    explicit FunOptionsSection(SettingsOptionsDeps deps, QWidget* parent = nullptr);
    /// The screenshot folder row (null without a screenshot controller).
    QWidget* screenshotDirRow() const { return m_dirRow; }
    void pickScreenshotDir();

private:
    QWidget* m_dirRow = nullptr;
};

/// The card body "Funktionen": the feature switches, the quit confirmation,
/// the grammar tile, the role chooser (only with a backend) and the four
/// feature modules.
class FeatureOptionsSection : public SettingsOptionsSection {
    Q_OBJECT
public:
    explicit FeatureOptionsSection(SettingsOptionsDeps deps, QWidget* parent = nullptr);
    /// The grammar tile while shown, else null.
    QWidget* grammarTile() const { return m_tile; }

private:
    void syncGrammarTile();

    QWidget* m_tileHost = nullptr;
    QWidget* m_tile = nullptr;
};
