#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class BookEditorProvider;
class DesignerContext;
class HoverOverlayEntry;
namespace designer {
struct Leaf;
enum class LeafKind;
}

/// Size of the enlarged page shown while the mouse rests on a tile of
/// `tile` size in a window of `window` size: twice the tile, at most 90 % of
/// the window's width and then of its height, keeping the tile's aspect.
QSizeF leafHoverPreviewSize(QSizeF tile, QSizeF window);

/// Moves the scene `draggedId` to the place of `targetId` among all scenes
/// (hidden ones included): behind a later page, in front of an earlier one.
/// False (and nothing changes) when either id is missing or both are equal.
bool reorderByScene(BookEditorProvider& book, const QString& draggedId, const QString& targetId);

/// Identity of a leaf across redraws (kind, scene id, page number), so that
/// views update the tile they have instead of making a new one.
QString leafTileKey(const designer::Leaf& leaf);

/// The small picture of one leaf of the page flow with its label below: a
/// cover, a special page, a blank or a scene page. A click opens what the
/// leaf stands for, the mouse resting on it shows the page enlarged, and a
/// scene page can be dragged onto another to reorder the scenes. The tile
/// reads the book when its leaf is set, and can be given a new leaf in place.
class LeafTile : public QWidget {
    Q_OBJECT
public:
    LeafTile(DesignerContext& context, const designer::Leaf& leaf, QWidget* parent = nullptr);
    ~LeafTile() override;

    /// Shows `leaf` (the same tile may show another page after a change of the book).
    void setLeaf(const designer::Leaf& leaf);
    const designer::Leaf& leaf() const;
    /// The one-line label below the miniature.
    QString label() const;
    /// The scene id of a scene page; empty for every other kind.
    QString sceneId() const;
    /// Whether the tile takes part in drag and drop (scene page of an unlocked book).
    bool isReorderable() const;
    /// The enlarged page in the window's hover layer (none before the first hover).
    QWidget* hoverPreview() const;
    bool isHoverPreviewShown() const;
    /// An acceptable scene page hovers over the tile while dragging.
    bool hasDropHighlight() const;
    /// Runs the click action (none for a blank or a cover without picture).
    bool hasClickAction() const;

signals:
    /// Reports the drop that reorderByScene carried out (tests, views).
    void reordered(const QString& draggedId, const QString& targetId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void openCoverViewer(bool front);
    std::function<void()> specialPageClick(designer::LeafKind kind);
    void showHoverPreview();
    void hideHoverPreview();

    struct Impl;
    std::unique_ptr<Impl> d;
};

/// The tiles a view holds, keyed by leafTileKey: take() hands out the tile
/// of a key (updated to the leaf) or a new one; sweep() deletes the tiles
/// that were not taken since the last sweep.
class LeafTilePool {
public:
    LeafTilePool(DesignerContext& context, QWidget* parent);
    LeafTile* take(const designer::Leaf& leaf);
    void sweep();
    int size() const;

private:
    DesignerContext& m_context;
    QWidget* m_parent;
    QHash<QString, QPointer<LeafTile>> m_tiles;
    QSet<QString> m_taken;
};
