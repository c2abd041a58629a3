#pragma once

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_tray_controller.h"
#include "widgets/confirm_dialog.h"

#include <QFuture>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class BusyOverlay;
class LayoutPrefs;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

/// "0,0 KB" … "1024 KB", "1,00 MB" … "2048,0 MB"; a decimal comma for German.
QString cleanupFormatSize(qint64 bytes, bool german = true);

/// Columns and width of the tile grid for an available width.
struct CleanupGridGeometry {
    int columns = 1;
    int gridWidth = 0;
    int tileWidth = 160;
    int tileHeight = 195;
};
CleanupGridGeometry cleanupGridGeometry(int availableWidth);

/// One group of listed images: its key, title, the items' indexes and their bytes.
struct CleanupGroup {
    QString key;
    QString title;
    std::vector<int> items;
    qint64 bytes = 0;
};
/// Source (enum order), then scene number, then file name.
void sortCleanupImages(std::vector<BookTrayController::CleanupImage>& items);
/// "source" groups by where the images come from; anything else by scene.
std::vector<CleanupGroup> groupCleanupImages(const std::vector<BookTrayController::CleanupImage>& items,
                                             const QString& mode);

/// "Speicher aufräumen": the stored images of the book nothing uses any more,
/// by group, to be selected and deleted from the book and its cloud storage.
class ImageCleanupScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        BookEditorProvider::Ptr book;
        LayoutPrefs* prefs = nullptr;
        /// Removes the named files of the book from its cloud storage; may be empty.
        std::function<QFuture<void>(const QString& bookId, const QStringList& fileNames)> removeCloudImages;
        /// The yes/no question, answered through the callback; default askConfirm.
        std::function<void(QWidget*, const QString& message, const QString& title, const ConfirmOptions&,
                           std::function<void(bool)> answered)>
            confirm;
    };
    static constexpr const char* kModalId = "imageCleanup";

    explicit ImageCleanupScreen(Deps deps, QWidget* parent = nullptr);

    const std::optional<std::vector<BookTrayController::CleanupImage>>& items() const { return m_items; }
    const QSet<QString>& selection() const { return m_selection; }
    QString groupMode() const { return m_mode; }
    bool isBusy() const { return m_busy; }
    qint64 totalBytes() const { return m_total; }
    qint64 selectedBytes() const;
    std::vector<CleanupGroup> groups() const;

    void toggle(const QString& key);
    void toggleGroup(const QString& groupKey);
    void toggleAll();
    void setGroupMode(const QString& mode);
    /// Asks, then deletes the selection one by one.
    void cleanUp();
    /// Loads the total and the list anew.
    QFuture<void> reload();

    QPushButton* cleanButton() const { return m_clean; }
    QPushButton* allButton() const { return m_all; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* totalLabel() const { return m_totalLabel; }
    /// Number of tiles built so far (tiles are built as their group comes into view).
    int builtTileCount() const;
    QWidget* gridContent() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend void showImageCleanup(QWidget* window, ImageCleanupScreen::Deps deps);
    void rebuild();
    void layoutGrid();
    void buildVisibleTiles();
    void refreshSelection();
    void setBusy(bool busy);
    /// Deletes the confirmed images (of `size` in all) and reloads.
    void deleteChosen(const std::vector<BookTrayController::CleanupImage>& chosen, const QString& size);

    Deps m_deps;
    std::optional<std::vector<BookTrayController::CleanupImage>> m_items;
    QSet<QString> m_selection;
    QString m_mode;
    bool m_busy = false;
    qint64 m_total = 0;
    double m_pageWidthMm = 0;
    double m_pageHeightMm = 0;

    struct GroupView {
        CleanupGroup group;
        QWidget* header = nullptr;
        QWidget* tiles = nullptr;
        bool built = false;
    };
    std::vector<GroupView> m_groupViews;
    BusyOverlay* m_overlay = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_clean = nullptr;
    QAbstractButton* m_byScene = nullptr;
    QAbstractButton* m_bySource = nullptr;
};

/// Opens the clean-up as the modal "imageCleanup" (at most 1000 × 820) of `window`.
void showImageCleanup(QWidget* window, ImageCleanupScreen::Deps deps);
