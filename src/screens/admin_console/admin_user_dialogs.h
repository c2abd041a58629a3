#pragma once

#include "models/admin_records.h"
#include "utils/future_task.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class AdminService;
class AppLocalizations;
class LayoutPrefs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRandomGenerator;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace admin_users {

/// The 56 characters of a generated password: no l, o, I, O, 0 or 1.
QString passwordAlphabet();
/// Eight characters drawn independently and uniformly from the alphabet.
QString generatePassword(QRandomGenerator& random);
/// A password from the system's cryptographically secure source.
QString generatePassword();
/// The German message for a reason code of the account creation.
QString createReasonText(const QString& code);
/// Only a change to admin is asked about.
bool needsRoleConfirm(UserRole original, UserRole chosen);
/// "Registriert: 05.03.2025  ·  Zuletzt aktiv: 06.03.2025", present dates only.
QString dateLine(const AdminUserInfo& user, const AppLocalizations& texts);

/// The header sum and the bar fill of one usage page.
struct UsageSummary {
    qint64 sum = 0;
    QList<double> fractions;
};
UsageSummary summarizeUsage(const QList<ImageUsageDay>& days);

} // namespace admin_users

/// Creates an account by hand (a demo account, say) with a generated
/// password that the administrator can copy. Accepted when created.
class AdminNewUserDialog : public QDialog {
    Q_OBJECT
public:
    AdminNewUserDialog(AdminService* admin, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QComboBox* roleBox() const { return m_role; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* regenerateButton() const { return m_regenerate; }
    bool isBusy() const { return m_busy; }
    void save();

signals:
    void saveSettled();

private:
    FutureTask<void> runSave();
    void updateEnabled();

    AdminService* m_admin;
    bool m_busy = false;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_role = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_cancel = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_regenerate = nullptr;
};

/// The console's yes/no questions: the shared dialog, each answering once
/// it closed; a test overrides what it scripts.
class AdminQuestions {
public:
    virtual ~AdminQuestions() = default;
    /// Before a delete: true to go on.
    virtual QFuture<bool> confirmDelete(QWidget* parent, const QString& message, const QString& title);
    /// Whether the role with this label may be given.
    virtual QFuture<bool> confirmRole(QWidget* parent, const QString& roleLabel);
};

/// Changes one account's role, blocked flag and tester flag on a working
/// copy; nothing is sent before "Speichern". Accepted when saved.
class AdminEditUserDialog : public QDialog {
    Q_OBJECT
public:
    AdminEditUserDialog(AdminService* admin, const AdminUserInfo& user, QWidget* parent = nullptr);

    /// The question before a role that needs one; none: the console's own.
    void setQuestions(std::shared_ptr<AdminQuestions> questions) { m_questions = std::move(questions); }
    QComboBox* roleBox() const { return m_role; }
    QCheckBox* blockedBox() const { return m_blocked; }
    QCheckBox* testerBox() const { return m_tester; }
    QLabel* avatar() const { return m_avatar; }
    QLabel* datesLabel() const { return m_dates; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool isBusy() const { return m_busy; }
    void save();

signals:
    void saveSettled();

private:
    FutureTask<void> runSave();
    void updateAvatar();
    void updateSize();

    AdminService* m_admin;
    AdminUserInfo m_user;
    std::shared_ptr<AdminQuestions> m_questions = std::make_shared<AdminQuestions>();
    bool m_busy = false;
    QLabel* m_avatar = nullptr;
    QLabel* m_dates = nullptr;
    QComboBox* m_role = nullptr;
    QCheckBox* m_blocked = nullptr;
    QCheckBox* m_tester = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// Day-by-day AI images and exports of one account in the last 60 days.
class AdminUserHistoryDialog : public QDialog {
    Q_OBJECT
public:
    AdminUserHistoryDialog(AdminService* admin, LayoutPrefs* prefs, const AdminUserInfo& user,
                           QWidget* parent = nullptr);

    QTabBar* tabs() const { return m_tabs; }
    /// The error text, null unless a load failed.
    QLabel* errorLabel() const { return m_error; }
    bool hasLoaded() const { return m_loaded; }
    /// The page of tab `index` (0 images, 1 exports), null before the load.
    QWidget* page(int index) const;

signals:
    void loadSettled();

private:
    FutureTask<void> runLoad();
    QWidget* buildPage(const QList<ImageUsageDay>& days, const QString& unit);

    AdminService* m_admin;
    LayoutPrefs* m_prefs;
    AdminUserInfo m_user;
    bool m_loaded = false;
    QStackedWidget* m_body = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_error = nullptr;
};
