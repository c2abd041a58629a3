#pragma once

#include <QString>
#include <exception>

class AppLocalizations;
class QDialog;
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

/// The German message of a print-service failure, the text of any other.
QString skuFailureText(const std::exception_ptr& error);
