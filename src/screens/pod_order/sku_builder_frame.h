#pragma once

#include "widgets/dialog_answer.h"

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <exception>
#include <optional>

class AppLocalizations;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

/// The frame the product configurators share: a bold title, a scrolling
/// content column of the given width, and "Abbrechen" / "Anwenden" at the
/// bottom ("Abbrechen" rejects the dialog).
struct SkuDialogFrame {
    QWidget* body = nullptr;
    QVBoxLayout* content = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* apply = nullptr;
};
SkuDialogFrame buildSkuDialogFrame(QDialog* dialog, const QString& title, int contentWidth, const AppLocalizations& t,
                                   const QWidget* window);

/// A word-wrapped plain-text label in small type, muted when asked.
QLabel* skuSmallLabel(const QString& text, QWidget* parent, bool muted);

/// A configurator's answer (its `result()`, none when cancelled) once it closes.
template <class Dialog>
QFuture<std::optional<QString>> podDialogCode(Dialog* dialog)
{
    QPointer<Dialog> alive(dialog);
    return dialogResultCode(dialog).then(
        [alive](int) { return alive ? alive->result() : std::optional<QString>(); });
}

/// The German message of a print-service failure, the text of any other.
QString skuFailureText(const std::exception_ptr& error);
