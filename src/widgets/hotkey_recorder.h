#pragma once

#include "services/screenshot/screenshot_controller.h"
#include "widgets/key_handlers.h"

#include <QDialog>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

/// Records a new screenshot hotkey: the next key pressed with the modifiers
/// held at that moment. Modifier keys alone are never recorded.
class HotkeyRecorderDialog : public QDialog {
    Q_OBJECT
public:
    explicit HotkeyRecorderDialog(ScreenshotController& controller, QWidget* parent = nullptr);

    /// Takes every key press while open; answers whether the key was taken.
    bool handleKey(QKeyEvent& event);

    const std::optional<LogicalKey>& candidate() const { return m_candidate; }
    /// "Ctrl + Shift + S"; empty without a candidate.
    QString label() const;
    /// Keys with a one-character label need a modifier.
    bool bareAllowed() const;
    bool canSave() const;
    /// Stores the recorded hotkey and closes; nothing without `canSave`.
    void save();

    QLabel* display() const { return m_display; }
    QLabel* hint() const { return m_hint; }
    QPushButton* saveButton() const { return m_save; }

    /// The modifier keys that are never recorded on their own.
    static bool isModifierKey(int qtKey);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void refresh();

    ScreenshotController& m_controller;
    std::optional<KeyHandlerRegistration> m_keys;
    bool m_ctrl = false;
    bool m_alt = false;
    bool m_shift = false;
    std::optional<LogicalKey> m_candidate;
    QLabel* m_display;
    QLabel* m_hint;
    QPushButton* m_save;
};

/// Opens the recorder over `parent`; the hotkey never captures meanwhile.
void recordScreenshotHotkey(QWidget* parent, ScreenshotController& controller);

/// The settings row of the hotkey: the current combination and "Ändern".
class ScreenshotHotkeyField : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotHotkeyField(ScreenshotController& controller, QWidget* parent = nullptr);

    QLabel* valueLabel() const { return m_value; }
    QPushButton* changeButton() const { return m_change; }

private:
    ScreenshotController& m_controller;
    QLabel* m_value;
    QPushButton* m_change;
};
