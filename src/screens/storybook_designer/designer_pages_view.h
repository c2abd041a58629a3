#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class DesignerContext;
class DesignerPageControls;
class LeafTilePool;
class QScrollArea;

/// What the spreads and the grid share: the covers toggle and zoom above a
/// scroll area whose tiles follow the viewport's width, the tile pool kept
/// across changes of the book, and the zoom stored under the view's own key.
class DesignerPagesView : public QWidget {
    Q_OBJECT
public:
    ~DesignerPagesView() override;

    /// 0 large, 1 medium, 2 small.
    int zoom() const { return m_zoom; }
    void setZoom(int zoom);
    bool showCovers() const;
    /// Stored under "designer.showCovers" (shared by both views).
    void setShowCovers(bool show);
    DesignerPageControls* controls() const { return m_controls; }
    /// Takes the tiles from the book again (every change of the book calls it).
    virtual void refresh() = 0;

protected:
    DesignerPagesView(DesignerContext& context, const QString& objectName, const QString& contentName,
                      const QString& zoomKey, int defaultZoom, QWidget* parent);
    /// Stops the viewport and the book from reaching a view that is being
    /// destroyed (its derived part is gone first); every view's destructor calls it.
    void detach();
    /// Places the tiles for the current viewport width.
    virtual void layoutTiles() = 0;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    DesignerContext& m_context;
    DesignerPageControls* m_controls = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    std::unique_ptr<LeafTilePool> m_pool;

private:
    QString m_zoomKey;
    int m_zoom = 0;
    bool m_detached = false;
};
