#pragma once

#include "screens/storybook_designer/page_flow.h"

#include <QHash>
#include <QWidget>

class DesignerContext;
class HorizontalScrollArea;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace designer {
/// The badge of a thumbnail: the scene's first page, or its position + 1 when it has no page.
int filmstripBadge(const PagingMap& paging, const QString& sceneId, int position);
/// Where the list scrolls for the scene at `index` of `count`: extent × index / (count − 1), within 0 .. extent.
double jumpOffset(int index, int count, double maxExtent);
} // namespace designer

/// The band of small thumbnails above the list, one per scene (hidden ones
/// too); a tap asks the list to scroll to that scene.
class Filmstrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 44;
    static constexpr int kDecodeWidth = 96;
    static constexpr int kBandHeight = 70;

    explicit Filmstrip(DesignerContext& context, QWidget* parent = nullptr);
    ~Filmstrip() override;

    /// Updates the thumbnails in place (keyed by scene id).
    void refresh(const designer::PagingMap& paging);
    /// The thumbnails in scene order.
    QList<QWidget*> thumbnails() const;

signals:
    /// A thumbnail was tapped: the scene at `index` is wanted in view.
    void jumpRequested(int index);

private:
    class Thumb;
    DesignerContext& m_context;
    HorizontalScrollArea* m_area = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QHash<QString, Thumb*> m_thumbs;
    QList<Thumb*> m_order;
};
