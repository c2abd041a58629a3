#pragma once

#include "data/project_repository.h"
#include "utils/future_task.h"
#include "utils/storage_paths.h"
#include "widgets/file_dialogs.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CollapsibleCard;
class LayoutPrefs;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RepositoryExecutor;
class SettingsService;

/// A byte count for the storage card: below 1024 "n B", else the value in
/// KB, MB, GB or TB (the unit grows only at a full 1024 of the next one,
/// never beyond TB), with one decimal below 100 and none from 100 on, and a
/// decimal comma: "1023 B", "1,5 KB", "100 KB", "1024 KB", "1,0 MB".
QString formatBytes(qint64 bytes);

/// One line of the usage panel: the title (one line, cut with an ellipsis)
/// and the size text, with a 6 px bar below whose filled part is `fraction`
/// held to 0…1.
class UsageRow : public QWidget {
    Q_OBJECT
public:
    UsageRow(const QString& title, double fraction, const QString& sizeText, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    double fraction() const { return m_fraction; }
    QString sizeText() const { return m_sizeText; }

protected:
    void paintEvent(class QPaintEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

private:
    QString m_title;
    double m_fraction;
    QString m_sizeText;
    QLabel* m_titleLabel;
};

/// What the storage card works with. The repository is only called on the
/// executor's worker (the disk walk and the move never block the UI thread).
struct StorageCardDeps {
    ProjectRepository* repository = nullptr;
    RepositoryExecutor* executor = nullptr;
    /// Keeps "images_root_path" for the next start.
    SettingsService* settings = nullptr;
    /// The card's open state ("settings.storageExpanded"); null: always open.
    LayoutPrefs* prefs = nullptr;
    /// The suggested folders; default StoragePaths::suggestions (run on the worker).
    std::function<QList<StoragePathOption>()> suggestions;
    /// The folder picker (`chooseFolder`, titled "Ordner für Bilder wählen"):
    /// answers the chosen folder, none when cancelled; throws when no picker
    /// is available.
    FileDialogs files = FileDialogs::standard();
};

/// "Speicherort der Bilder": where the book images live, how much each book
/// takes (computed on the worker; a failed computation keeps the figures shown
/// before), and the move of the images root to a suggested or chosen folder,
/// optionally with the book folders. A failed change keeps the chosen folder,
/// so "Übernehmen" can be pressed again and finishes the move.
class StorageCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kExpandedKey = "settings.storageExpanded";
    /// Rows shown before the rest is summed up as "Weitere Bücher".
    static constexpr int kShownRows = 5;

    explicit StorageCard(StorageCardDeps deps, QWidget* parent = nullptr);
    ~StorageCard() override;

    /// Reads the root in use and the suggestions (together).
    FutureTask<void> loadPaths();
    /// Computes the usage again ("Neu berechnen").
    FutureTask<void> loadUsage();
    /// Makes `path` the pending folder (a suggestion or a picked folder).
    void choose(const QString& path);
    /// "Ordner wählen …".
    void pickFolder();
    void setMoveExisting(bool move);
    /// "Übernehmen": moves (when asked) and switches the root, stores the
    /// path, reloads and says "Speicherort gespeichert."; a failure says
    /// "Fehler: …" and keeps the pending folder.
    FutureTask<void> apply();

    const std::optional<QString>& currentPath() const { return m_currentPath; }
    const std::optional<QString>& pendingPath() const { return m_pendingPath; }
    const QList<StoragePathOption>& suggestions() const { return m_suggestions; }
    bool moveExisting() const { return m_moveExisting; }
    bool isApplying() const { return m_applying; }
    bool isUsageLoading() const { return m_usageLoading; }
    const std::optional<ImageStorageUsage>& usage() const { return m_usage; }

    /// The card's title as shown ("Speicherort der Bilder · 12,0 MB").
    QString titleText() const;
    CollapsibleCard* card() const { return m_card; }
    /// The path box (pending, else current, else "Wird geladen…").
    QLabel* pathLabel() const { return m_path; }
    QLabel* usageHeading() const { return m_usageHeading; }
    /// "Noch keine Bilder gespeichert." (hidden unless the usage has no entries).
    QLabel* emptyLabel() const { return m_empty; }
    QList<UsageRow*> usageRows() const;
    QToolButton* refreshButton() const { return m_refresh; }
    QList<QPushButton*> suggestionButtons() const { return m_suggestionButtons; }
    QPushButton* pickButton() const { return m_pick; }
    /// Shown only while a folder is pending.
    QCheckBox* moveBox() const { return m_move; }
    QPushButton* applyButton() const { return m_apply; }

signals:
    /// The usage panel shows a newly computed usage (also when it is unchanged).
    void usageShown();

private:
    QWidget* buildBody();
    void refresh();
    void refreshUsage();
    void refreshSuggestions();

    StorageCardDeps m_deps;
    std::optional<QString> m_currentPath;
    std::optional<QString> m_pendingPath;
    QList<StoragePathOption> m_suggestions;
    bool m_moveExisting = true;
    bool m_applying = false;
    std::optional<ImageStorageUsage> m_usage;
    /// Usage loads under way; the flag shows while any runs.
    int m_usageLoads = 0;
    bool m_usageLoading = false;

    /// The body until the card first opens and adopts it.
    std::unique_ptr<QWidget> m_unadoptedBody;
    CollapsibleCard* m_card = nullptr;
    QLabel* m_path = nullptr;
    QLabel* m_usageHeading = nullptr;
    QWidget* m_usageSpinner = nullptr;
    QToolButton* m_refresh = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_suggestionHost = nullptr;
    QList<QPushButton*> m_suggestionButtons;
    QPushButton* m_pick = nullptr;
    QWidget* m_pendingRow = nullptr;
    QCheckBox* m_move = nullptr;
    QPushButton* m_apply = nullptr;
    QWidget* m_applySpinner = nullptr;
};
