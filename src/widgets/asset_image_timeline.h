#pragma once

#include "providers/book_editor/book_editor_provider.h"
#include "widgets/image_viewer.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class AiUsageProvider;
class CloudProvider;
class CollapsibleCard;
class LayoutPrefs;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QScrollBar;
class QVariantAnimation;
class SettingsProvider;
class TimelineArrows;
class TimelineTile;

/// What the cover-image flows need of the app; each may be null (no
/// preferences, AI counted as unavailable, nobody an administrator).
struct CoverActionEnv {
    LayoutPrefs* prefs = nullptr;
    /// The views the image viewer opens; none: their actions are left out.
    ImageViewerPeers* viewerPeers = nullptr;
    const SettingsProvider* settings = nullptr;
    const CloudProvider* cloud = nullptr;
    const AiUsageProvider* usage = nullptr;
};

/// "cover" is the front cover; every other slot text means the back cover.
bool isFrontCoverSlot(const QString& slot);

/// Edits the slot's current picture by the user's wish: the edit prompt is
/// shown in the prompt dialog ("Detail bearbeiten") unless quick generation
/// is on, then sent as a cover or back-cover edit. A failure shows a message
/// whose "Wiederholen" sends the same prompt again. Stops quietly once
/// `context` is gone. The future ends when the flow is over.
QFuture<void> refineCoverAsset(QWidget* context, BookEditorProvider& book, const QString& slot,
                               const QString& instruction, const CoverActionEnv& env);

/// The questions and openers of the strip: the program's own, unless a test
/// overrides them.
class AssetTimelineDialogs {
public:
    virtual ~AssetTimelineDialogs() = default;
    /// "Bildversion löschen?" for version v`number`; true deletes. It ends
    /// once the question closes (dismissing it is no), cancelled when the
    /// question goes unanswered.
    virtual QFuture<bool> askDelete(QWidget* parent, int number);
    /// Shows the viewer; the program's is `showImageViewer`.
    virtual void openViewer(QWidget* parent, const QString& file, ImageViewerOptions options);
    /// Failures of the book's operations; the program's hands them to the application.
    virtual void reportError(std::exception_ptr error);

    /// The program's own questions and openers.
    static AssetTimelineDialogs& standard();
};

/// The picture history of the front cover ("cover") or the back cover (any
/// other slot) as a collapsible, horizontally scrolling strip, newest first
/// and numbered from the count down. A tap makes a version current; the
/// corner buttons open the viewer, delete, mark the picture as a style
/// reference and pin it as the slot's content template. A current picture
/// that no version holds is filed as a version once per strip. The open
/// state is kept under "editor.assetTimeline.<slot>.expanded".
class AssetImageTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListHeight = 162;
    static constexpr int kTileSpacing = 10;
    static constexpr int kArrowsMinWidth = 230;
    static constexpr int kPageMs = 250;

    AssetImageTimeline(BookEditorProvider& book, const QString& slot, CoverActionEnv env,
                       AssetTimelineDialogs* dialogs = nullptr, QWidget* parent = nullptr);

    QString slot() const { return m_slot; }
    /// The loaded list; none until the first answer for the current image revision.
    const std::optional<std::vector<AssetImageVersion>>& versions() const { return m_versions; }
    int count() const { return m_versions ? int(m_versions->size()) : 0; }
    bool adoptionDone() const { return m_adopted; }

    CollapsibleCard* card() const { return m_card; }
    bool isExpanded() const;
    QLabel* countLabel() const { return m_count; }
    TimelineArrows* arrows() const { return m_arrows; }
    QLabel* emptyLabel() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QScrollBar* scrollBar() const;
    QVariantAnimation* scrollAnimation() const { return m_anim; }
    TimelineTile* tile(int index) const;

    /// Makes version `index` current unless it already is.
    void tapTile(int index);
    void deleteVersion(int index);
    void toggleStyleReference(int index);
    void toggleTemplate(int index);
    /// The viewer with the actions the version allows.
    void openViewer(int index);
    /// Pages the list by direction × 0.8 of the visible width.
    void page(int direction);
    /// The viewer options for version `index` (what openViewer passes).
    ImageViewerOptions viewerOptions(int index);

signals:
    /// A list answer arrived and the tiles were rebuilt.
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void rebuild();
    void updateHeader();
    void maybeAdopt();
    std::optional<QString> currentFileName() const;
    std::optional<QString> templateId() const;
    PageSizeMm pageSize() const;
    void report(std::exception_ptr error);

    BookEditorProvider& m_book;
    QString m_slot;
    CoverActionEnv m_env;
    /// Never null: the standard ones unless the constructor got others.
    AssetTimelineDialogs* m_dialogs;

    std::optional<std::vector<AssetImageVersion>> m_versions;
    int m_loadedEpoch = -1;
    quint64 m_ticket = 0;
    bool m_adopted = false;

    CollapsibleCard* m_card = nullptr;
    QLabel* m_count = nullptr;
    TimelineArrows* m_arrows = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QVariantAnimation* m_anim = nullptr;
    std::vector<TimelineTile*> m_tiles;
};
