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

/// The questions and messages of the feedback board. FeedbackBoardDialogs
/// are the board's own; a test hands scripted ones.
class FeedbackDialogs {
public:
    virtual ~FeedbackDialogs() = default;
    /// A one- or multi-line text question (title, hint, initial, max lines); none when cancelled.
    virtual QFuture<std::optional<QString>> askText(QWidget* board, const QString& title, const QString& hint,
                                                    const QString& initial, int maxLines) = 0;
    /// Yes/no before a delete.
    virtual QFuture<bool> confirmDelete(QWidget* board, const QString& title, const QString& message) = 0;
    /// The original of a duplicate among `candidates`; none when cancelled.
    virtual QFuture<std::optional<FeedbackEntry>> pickOriginal(QWidget* board,
                                                               const QList<FeedbackEntry>& candidates) = 0;
    /// The new-entry form; none when cancelled.
    virtual QFuture<std::optional<FeedbackDraft>> newEntry(QWidget* board, FeedbackKind kind,
                                                           const std::optional<FeedbackContext>& bookContext) = 0;
    virtual void notify(QWidget* board, const QString& text, SnackKind kind) = 0;
};

/// The board's own dialogs: the text question, the confirmation dialog,
/// FeedbackPickOriginalDialog, FeedbackNewDialog as modal "feedbackNew" and
/// the snack bar.
class FeedbackBoardDialogs : public FeedbackDialogs {
public:
    /// `prefs` remembers the size of the confirmation and the new-entry form.
    explicit FeedbackBoardDialogs(LayoutPrefs* prefs) : m_prefs(prefs) {}

    QFuture<std::optional<QString>> askText(QWidget* board, const QString& title, const QString& hint,
                                            const QString& initial, int maxLines) override;
    QFuture<bool> confirmDelete(QWidget* board, const QString& title, const QString& message) override;
    QFuture<std::optional<FeedbackEntry>> pickOriginal(QWidget* board, const QList<FeedbackEntry>& candidates) override;
    QFuture<std::optional<FeedbackDraft>> newEntry(QWidget* board, FeedbackKind kind,
                                                   const std::optional<FeedbackContext>& bookContext) override;
    void notify(QWidget* board, const QString& text, SnackKind kind) override;

private:
    LayoutPrefs* m_prefs;
};

/// What a new entry's context takes from the running program.
class FeedbackReportSources {
public:
    virtual ~FeedbackReportSources() = default;
    virtual QString osVersion() const = 0;
    /// The end of the program's log.
    virtual QString logTail() const = 0;
    /// The stored keys that must never leave the machine in a log excerpt.
    virtual QStringList secrets() const = 0;
};

/// The running system's sources: QSysInfo's pretty product name, AppLog's
/// tail and no stored keys.
class FeedbackSystemSources : public FeedbackReportSources {
public:
    QString osVersion() const override;
    QString logTail() const override;
    QStringList secrets() const override { return {}; }
};

/// What the feedback board needs.
struct FeedbackScreenDeps {
    FeedbackService* service = nullptr;
    /// Roles: manager = admin profile, tester = tester flag or admin.
    CloudProvider* cloud = nullptr;
    FeedbackBadgeProvider* badge = nullptr;
    LayoutPrefs* prefs = nullptr;
    std::optional<FeedbackContext> bookContext;
    /// Null: FeedbackSystemSources.
    std::shared_ptr<const FeedbackReportSources> sources;
    /// Null: FeedbackBoardDialogs.
    std::shared_ptr<FeedbackDialogs> dialogs;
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

signals:
    /// The title bar's close button.
    void closeRequested();

private:
    void rebuild();
    void replace(const FeedbackEntry& entry);
    std::optional<FeedbackEntry> find(const QString& id) const;
    void showError(std::exception_ptr error);
    std::optional<FeedbackShot> screenshot(const FeedbackEntry& entry);

    FeedbackScreenDeps m_deps;
    FeedbackFilter m_filter;
    QList<FeedbackEntry> m_entries;
    bool m_loading = true;
    bool m_failed = false;
    QMap<QString, QList<FeedbackComment>> m_comments;
    QHash<QString, FeedbackShot> m_shots;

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
