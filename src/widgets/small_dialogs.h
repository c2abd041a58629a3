#pragma once

#include <QDialog>
#include <QFuture>
#include <optional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

/// Asks in one free sentence what should change in an existing image.
class EditInstructionDialog : public QDialog {
    Q_OBJECT
public:
    explicit EditInstructionDialog(const QString& title, QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return m_field; }
    QPushButton* applyButton() const { return m_apply; }
    /// The trimmed instruction once submitted.
    QString instruction() const { return m_instruction; }
    /// Closes with the trimmed text when something remains; otherwise stays open.
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_field;
    QPushButton* m_apply;
    QString m_instruction;
};

/// Opens the dialog window-modal and returns at once; the future ends with
/// the trimmed instruction, or none when the user cancels, once it closed;
/// it is cancelled when the dialog or `guard` goes first.
QFuture<std::optional<QString>> openEditInstructionDialog(QWidget* parent, const QString& title, QObject* guard);

/// The two options of the printable scene list.
struct SceneListOptions {
    bool includeImageIdeas = false;
    bool compact = false;
    bool operator==(const SceneListOptions&) const = default;
};

/// The options dialog of the scene list; both boxes start unticked.
class SceneListOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SceneListOptionsDialog(QWidget* parent = nullptr);
    QCheckBox* imageIdeasBox() const { return m_ideas; }
    QCheckBox* compactBox() const { return m_compact; }
    QPushButton* printButton() const { return m_print; }
    SceneListOptions options() const;

private:
    QCheckBox* m_ideas;
    QCheckBox* m_compact;
    QPushButton* m_print;
};

/// Opens the options window-modal and returns at once: the future ends with
/// the chosen options, or none when the user cancels, once the dialog
/// closed; it is cancelled when the dialog or `guard` goes first.
QFuture<std::optional<SceneListOptions>> openSceneListOptionsDialog(QWidget* parent, QObject* guard);
