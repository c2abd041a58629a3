#pragma once

#include "models/admin_records.h"
#include "screens/admin_console/admin_console_env.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class AdminIssuesBanner;

/// Where the console sits in a window of `window` size: 6 px inset below a
/// width of 600, else 24 px with at most 1180 px width, centred.
QRect adminConsoleGeometry(QSize window);

/// A tab badge's text: the count in digits, or empty (no badge) while the
/// stats are missing or the count is below 1.
QString adminBadgeText(const std::optional<AdminStats>& stats, int tabIndex);

/// Builds the page of tab `index` (0..4) anew; the tabs of other features
/// are plain placeholders until they are wired in.
QWidget* createAdminConsolePage(int index, const AdminConsoleEnv& env, QWidget* parent);

/// The administrators' workspace: five tabs with count badges, a banner for
/// open issues and app-bar actions. Every visit of a tab builds its page anew.
class AdminConsoleScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;

    explicit AdminConsoleScreen(AdminConsoleEnv env, QWidget* parent = nullptr);

    QTabBar* tabs() const { return m_tabs; }
    QWidget* currentPage() const { return m_page; }
    /// The banner while it is shown, else null.
    AdminIssuesBanner* banner() const { return m_banner; }
    const std::optional<AdminStats>& stats() const { return m_stats; }
    /// Asks for the counters again; a failure keeps what is shown.
    void loadStats();
    /// Opens the issues dialog and reloads the counters when it closes.
    void showIssues();

signals:
    void closeRequested();

private:
    void applyStats();
    void showPage(int index);

    AdminConsoleEnv m_env;
    QTabBar* m_tabs = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_pageHost = nullptr;
    QPointer<QWidget> m_page;
    AdminIssuesBanner* m_banner = nullptr;
    QToolButton* m_monitoring = nullptr;
    QToolButton* m_sentMails = nullptr;
    QToolButton* m_appearance = nullptr;
    std::optional<AdminStats> m_stats;
    std::shared_ptr<int> m_statsTicket = std::make_shared<int>(0);
};

/// The modal frame of the console over `window`: a click beside it does
/// nothing, and its geometry follows the window's size.
class AdminConsoleDialog : public QDialog {
    Q_OBJECT
public:
    AdminConsoleDialog(QWidget* window, AdminConsoleEnv env);
    AdminConsoleScreen* screen() const { return m_screen; }
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    AdminConsoleScreen* m_screen;
};

/// Opens the console over the window of `context` and returns at once;
/// `closed` runs once it has closed, while `context` lives.
void showAdminConsole(QWidget* context, const AdminConsoleEnv& env, std::function<void()> closed = {});
