#pragma once

#include <QDialog>
#include <QString>
#include <exception>

class QPushButton;
class QToolButton;
class QWidget;

/// A failed image job, classified for the user: a short message and the
/// technical details, one "Key: value" line each.
struct ImageErrorInfo {
    QString message;
    QString details;
};

/// Classifies any error; an unexpected type falls into the plain row.
ImageErrorInfo describeImageError(std::exception_ptr error);
/// The details, or `extra`, an empty line and the details.
QString imageErrorCopyText(const ImageErrorInfo& info, const QString& extra);

/// Reports a failed image job: title, optional extra paragraph, the message
/// and the collapsed "Technische Details"; "Kopieren" keeps it open.
class ImageErrorDialog : public QDialog {
    Q_OBJECT
public:
    ImageErrorDialog(std::exception_ptr error, const QString& title, const QString& extra = {},
                     QWidget* parent = nullptr);

    const ImageErrorInfo& info() const { return m_info; }
    QString copyText() const { return m_copyText; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeButton() const { return m_close; }
    QToolButton* detailsToggle() const { return m_toggle; }
    QWidget* detailsBox() const { return m_details; }

private:
    ImageErrorInfo m_info;
    QString m_copyText;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
    QToolButton* m_toggle = nullptr;
    QWidget* m_details = nullptr;
};

/// Shows the dialog modally; returns when it is closed.
void showImageErrorDialog(QWidget* context, std::exception_ptr error, const QString& title,
                          const QString& extra = {});
