#pragma once

#include "services/licenses/license_registry.h"

#include <QDialog>
#include <QString>

class QListWidget;
class QPlainTextEdit;

/// The licence page: the program's name and version, then every licence the
/// registry yields (the toolkit and the app font first), one package per row;
/// choosing a row shows its licence text.
class LicensePage : public QDialog {
    Q_OBJECT
public:
    LicensePage(const QString& applicationName, const QString& version, QWidget* parent = nullptr);

    /// The entries shown, in order.
    const QList<LicenseEntry>& entries() const { return m_entries; }
    QListWidget* list() const { return m_list; }
    QPlainTextEdit* textView() const { return m_text; }

private:
    void showEntry(int row);

    QList<LicenseEntry> m_entries;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

/// The licences of the toolkit and the app font, which the page always lists.
QList<LicenseEntry> builtInLicenseEntries();

/// Shows the licence page over `parent`; it deletes itself when closed.
QDialog* showLicensePage(QWidget* parent, const QString& applicationName, const QString& version);
