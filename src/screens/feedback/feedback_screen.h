#pragma once

#include "models/feedback_records.h"
#include "screens/feedback/feedback_card.h"
#include "screens/feedback/feedback_new_dialog.h"
#include "screens/feedback/feedback_rules.h"
#include "utils/future_task.h"
#include "widgets/snack_bar.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CloudProvider;
class FeedbackBadgeProvider;
class FeedbackService;
class LayoutPrefs;
class QComboBox;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class SegmentedChoice;

/// What the feedback board needs; the dialogs can be replaced (tests).
struct FeedbackScreenDeps {
    FeedbackService* service = nullptr;
    /// Roles: manager = admin profile, tester = tester flag or admin.
    CloudProvider* cloud = nullptr;
    FeedbackBadgeProvider* badge = nullptr;
    LayoutPrefs* prefs = nullptr;
    std::optional<FeedbackContext> bookContext;
    /// The stored keys that must never leave the machine in a log excerpt.
    std::function<QStringList()> secrets;
    /// Empty: QSysInfo's pretty product name.
    std::function<QString()> osVersion;
    /// Empty: AppLog::tail.
    std::function<QString()> logTail;
    /// A one- or multi-line text question (title, hint, initial, max lines); none when cancelled.
    std::function<std::optional<QString>(QWidget*, const QString&, const QString&, const QString&, int)> promptText;
    /// Yes/no before a delete; empty: the confirmation dialog.
    std::function<bool(QWidget*, const QString& title, const QString& message)> confirm;
    /// The original of a duplicate; empty: FeedbackPickOriginalDialog.
    std::function<std::optional<FeedbackEntry>(QWidget*, const QList<FeedbackEntry>&)> pickOriginal;
    /// The new-entry dialog; empty: FeedbackNewDialog as modal "feedbackNew".
    std::function<std::optional<FeedbackDraft>(QWidget*, FeedbackKind, const std::optional<FeedbackContext>&)> newEntry;
    /// Messages; empty: showSnack.
    std::function<void(const QString&, SnackKind)> notify;
};

/// The tester feedback board: filters, votes, comment threads, manager
/// actions and new entries. Keeps only what it loaded until it is closed.
class FeedbackScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "feedback";
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 840;

    explicit FeedbackScreen(FeedbackScreenDeps deps, QWidget* parent = nullptr);
    ~FeedbackScreen() override;

    void setCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

    bool isManager() const;
    bool isTester() const;
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    const QList<FeedbackEntry>& entries() const { return m_entries; }
    const FeedbackFilter& filter() const { return m_filter; }
    void setFilter(const FeedbackFilter& filter);
    QList<FeedbackEntry> visible() const { return feedback::visibleEntries(m_entries, m_filter); }
    const QMap<QString, QList<FeedbackComment>>& openThreads() const { return m_comments; }
    /// The card shown for an entry, null when hidden.
    FeedbackCard* card(const QString& entryId) const;
    QPushButton* newEntryButton() const { return m_newEntry; }
    QToolButton* refreshButton() const { return m_refresh; }
    /// The title of the shown empty or error panel; empty when a list or the ring shows.
    QString panelTitle() const;
    QString panelText() const;

    FutureTask<void> reload();
    FutureTask<void> toggleVote(QString id);
    FutureTask<void> toggleComments(QString id);
    FutureTask<void> addComment(QString id, QString text);
    FutureTask<void> deleteComment(QString id, FeedbackComment comment);
    FutureTask<void> setStatus(QString id, FeedbackStatus status);
    FutureTask<void> editNote(QString id);
    FutureTask<void> markDuplicate(QString id);
    FutureTask<void> clearDuplicate(QString id);
    FutureTask<void> deleteEntry(QString id);
    FutureTask<void> create();

private:
    void rebuild();
    void replace(const FeedbackEntry& entry);
    std::optional<FeedbackEntry> find(const QString& id) const;
    void showError(std::exception_ptr error);
    std::optional<FeedbackShot> screenshot(const FeedbackEntry& entry);
    QFuture<std::optional<QString>> prompt(const QString& title, const QString& hint, const QString& initial,
                                           int maxLines);

    FeedbackScreenDeps m_deps;
    FeedbackFilter m_filter;
    QList<FeedbackEntry> m_entries;
    bool m_loading = true;
    bool m_failed = false;
    QMap<QString, QList<FeedbackComment>> m_comments;
    QHash<QString, FeedbackShot> m_shots;
    std::function<void()> m_onClose;

    SegmentedChoice* m_kind = nullptr;
    QComboBox* m_status = nullptr;
    QPushButton* m_onlyMine = nullptr;
    QToolButton* m_sort = nullptr;
    QToolButton* m_refresh = nullptr;
    QPushButton* m_newEntry = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QString m_panelTitle;
    QString m_panelText;
    QHash<QString, FeedbackCard*> m_cards;
};

/// Opens the board as the modal "feedback" (800 × 840) and returns at once.
void showFeedbackScreen(QWidget* context, FeedbackScreenDeps deps);
