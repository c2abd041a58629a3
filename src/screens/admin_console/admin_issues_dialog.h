#pragma once

#include "models/admin_records.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <optional>

class AdminService;
class QLabel;
class QVBoxLayout;

/// The address to contact for a case: detail "email" when present, else the target.
std::optional<QString> adminIssueContactEmail(const AuditEntry& entry);
/// The hint for a stuck print order by its upper-case status.
QString adminIssueStatusHint(const QString& status);
/// The subtitle of a case: contact address and, for a stuck print order, its details.
QString describeAdminIssue(const AuditEntry& entry);
/// The title of a case: its label and, when known, the local day.
QString adminIssueTitle(const AuditEntry& entry);

/// The strip above the console's tabs while cases are open.
class AdminIssuesBanner : public QFrame {
    Q_OBJECT
public:
    explicit AdminIssuesBanner(qint64 count, QWidget* parent = nullptr);
    QString text() const;

signals:
    /// "Anzeigen" was pressed.
    void showRequested();

private:
    QLabel* m_label;
};

/// Lists the open cases; a case can be copied (its e-mail) or marked done.
class AdminIssuesDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdminIssuesDialog(AdminService* admin, QWidget* parent = nullptr);

    const std::optional<QList<AuditEntry>>& entries() const { return m_entries; }
    const std::optional<QString>& error() const { return m_error; }
    void resolve(const QString& issueId);

private:
    void load();
    void rebuild();

    AdminService* m_admin;
    std::optional<QList<AuditEntry>> m_entries;
    std::optional<QString> m_error;
    QVBoxLayout* m_content;
    QWidget* m_body = nullptr;
};
