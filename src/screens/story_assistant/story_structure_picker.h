#pragma once

#include "models/plot_structure.h"

#include <QDialog>
#include <QList>
#include <optional>

class LayoutPrefs;
class QAbstractButton;
class QCheckBox;
class QPushButton;
class QVBoxLayout;

/// Preference: the picker lists only the templates for young children (default on).
inline constexpr const char* kStructuresYoungOnlyKey = "storyAssist.structuresYoungOnly";

/// The dialog "Erzählstruktur wählen": the catalogue of story structure
/// templates, filtered by the switch "Nur Kinderbuch" (remembered in the UI
/// preferences). Accepted with a template by clicking a row, or by
/// "Struktur verwenden" in a template's information dialog.
class StoryStructurePicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    StoryStructurePicker(LayoutPrefs& prefs, QWidget* parent = nullptr);

    /// The chosen template once accepted.
    const std::optional<StoryStructure>& chosen() const { return m_chosen; }
    /// The templates listed now, in catalogue order.
    QList<StoryStructure> listed() const;

    QCheckBox* youngOnlySwitch() const { return m_youngOnly; }
    /// The row of listed template `index` (click = choose) and its info button.
    QAbstractButton* row(int index) const;
    QAbstractButton* infoButton(int index) const;

    /// Closes the picker with `structure`.
    void choose(const StoryStructure& structure);
    /// Opens the information dialog of `structure` (modal, on top of the picker).
    void showInfo(const StoryStructure& structure);

signals:
    /// The information dialog has just been shown (tests click in it).
    void infoShown(QDialog* info);

private:
    void rebuildList();

    LayoutPrefs& m_prefs;
    QCheckBox* m_youngOnly = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<QAbstractButton*> m_rows;
    QPushButton* m_cancel = nullptr;
    QList<QAbstractButton*> m_infos;
    std::optional<StoryStructure> m_chosen;
};

/// The information dialog of one template: icon and name, the "for young
/// children" line when it applies, the explanation and the template text;
/// "Schließen" rejects, "Struktur verwenden" accepts.
class StoryStructureInfoDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    explicit StoryStructureInfoDialog(const StoryStructure& structure, QWidget* parent = nullptr);

    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* useButton() const { return m_use; }

private:
    QAbstractButton* m_close = nullptr;
    QAbstractButton* m_use = nullptr;
};
