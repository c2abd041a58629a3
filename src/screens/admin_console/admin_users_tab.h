#pragma once

#include "models/admin_records.h"
#include "screens/admin_console/admin_console_env.h"
#include "utils/future_task.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

/// What the users tab opens: the console's own dialogs and the desktop's
/// file chooser; a test overrides what it scripts.
class AdminUsersDialogs {
public:
    AdminUsersDialogs(AdminService* admin, LayoutPrefs* prefs) : m_admin(admin), m_prefs(prefs) {}
    virtual ~AdminUsersDialogs() = default;
    /// The new-account dialog; true once an account was created.
    virtual QFuture<bool> newUser(QWidget* parent);
    /// The account dialog; true once the account was saved.
    virtual QFuture<bool> editUser(QWidget* parent, const AdminUserInfo& user);
    virtual void history(QWidget* parent, const AdminUserInfo& user);
    /// The file to save the CSV to; none when cancelled.
    virtual std::optional<QString> csvPath(QWidget* parent);

private:
    AdminService* m_admin;
    LayoutPrefs* m_prefs;
};

/// The console's "Benutzer" tab: the accounts of the backend page by page
/// (searched, filtered by role and ordered by the backend), the CSV export of
/// the whole matching list, and the dialogs that create, edit and show the
/// history of an account. Nothing here is authorised by the client: a refused
/// call shows its failure and changes nothing.
class AdminUsersTab : public QWidget {
    Q_OBJECT
public:
    explicit AdminUsersTab(const AdminConsoleEnv& env, QWidget* parent = nullptr);

    /// What the tab opens; none: the console's own.
    void setDialogs(std::unique_ptr<AdminUsersDialogs> dialogs);

    /// Loads the first page again with the field's current text.
    void reload();
    /// Appends the next page; ignored while one loads or when none is left.
    void loadMore();
    /// Fetches every matching account and writes them to a chosen CSV file.
    void exportCsv();

    const QList<AdminUserInfo>& rows() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool isExporting() const { return m_exporting; }
    bool moreAvailable() const { return m_moreAvailable; }
    std::optional<QString> errorText() const { return m_error; }
    QString roleFilter() const { return m_role; }
    QString sortKey() const { return m_sort; }

    QLineEdit* searchField() const { return m_search; }
    QComboBox* roleBox() const { return m_roleBox; }
    QComboBox* sortBox() const { return m_sortBox; }
    QWidget* filterRow() const { return m_filterRow; }
    QToolButton* exportButton() const { return m_exportButton; }
    QToolButton* newUserButton() const { return m_newButton; }
    QToolButton* refreshButton() const { return m_refreshButton; }
    /// The "Mehr laden" button, null while it is not shown.
    QPushButton* moreButton() const { return m_moreButton; }
    /// The error or empty-list text, null while the list or the ring shows.
    QLabel* messageLabel() const;
    /// The account cards in list order.
    QList<QWidget*> cards() const { return m_cards; }
    /// The window is wide enough for the drop-downs and avatars.
    bool isWideLayout() const { return m_wide; }

signals:
    /// A first or next page load, or an export, has ended.
    void settled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FutureTask<void> runLoad();
    FutureTask<void> runLoadMore();
    FutureTask<void> runExport();
    void endExport();
    void savePrefs();
    void submitSearch();
    void rebuildList();
    void updateWidth();
    QWidget* buildCard(const AdminUserInfo& user);
    void openEdit(const AdminUserInfo& user);

    AdminConsoleEnv m_env;
    std::unique_ptr<AdminUsersDialogs> m_dialogs;
    QString m_role;
    QString m_sort = QStringLiteral("email");
    QList<AdminUserInfo> m_rows;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_moreAvailable = false;
    bool m_exporting = false;
    bool m_wide = true;
    std::optional<QString> m_error;

    QLineEdit* m_search = nullptr;
    QToolButton* m_exportButton = nullptr;
    QProgressBar* m_exportBusy = nullptr;
    QToolButton* m_newButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QWidget* m_filterRow = nullptr;
    QComboBox* m_roleBox = nullptr;
    QComboBox* m_sortBox = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QPushButton* m_moreButton = nullptr;
    QList<QWidget*> m_cards;
    QHash<QObject*, int> m_cardIndex;
};
