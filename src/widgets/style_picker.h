#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QListWidget;

/// The art-style picker: the 22 presets by name (their prompt as a second
/// line); the preset whose prompt is the current style starts selected.
class StylePickerDialog : public QDialog {
    Q_OBJECT
public:
    StylePickerDialog(const QString& current, QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }
    /// The prompt of the selected preset, or none.
    std::optional<QString> chosenPrompt() const;

private:
    QListWidget* m_list;
};

/// Shows the picker; the chosen preset's prompt text, or none when closed
/// without a choice.
std::optional<QString> showStylePicker(QWidget* parent, const QString& current);
