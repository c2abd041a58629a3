#pragma once

#include <QDialog>
#include <QFuture>
#include <optional>

class QPushButton;

/// The go-ahead before the e-book export: what is about to happen, with
/// "Abbrechen" (false) and "Exportieren" (true). Escape or closing the
/// window leaves it without an answer.
class ExportOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportOptionsDialog(QWidget* parent);
    std::optional<bool> answer() const { return m_answer; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    std::optional<bool> m_answer;
    QPushButton* m_export;
    QPushButton* m_cancel;
};

/// Opens the dialog over `context`; completes with true on "Exportieren",
/// false on "Abbrechen" and none when it was dismissed otherwise. The caller
/// goes on only on true.
QFuture<std::optional<bool>> showExportOptionsDialog(QWidget* context);
