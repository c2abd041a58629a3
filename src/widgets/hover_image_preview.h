#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class HoverOverlayEntry;

namespace hoverpreview {

/// Where the enlarged view goes: its left edge, above or below the thumbnail,
/// its height limit and its top edge once its height is known.
struct Placement {
    int left = 0;
    bool above = false;
    int heightLimit = 0;

    /// The top edge of an entry `height` high next to `thumb`.
    int topFor(const QRect& thumb, int height) const;
    bool operator==(const Placement&) const = default;
};

/// The placement for a preview `previewWidth` wide next to `thumb` (overlay
/// coordinates) in an overlay of `overlay`: centred on the thumbnail and kept
/// 8 from the edges; above when 1.3 × width fits there, else below, else on
/// the larger side at least 80 high.
Placement place(QSize overlay, const QRect& thumb, int previewWidth);
/// The scale at which an image of `image` pixels fits into `box`; 0 without a size.
double scaleIn(std::optional<QSize> image, QSizeF box);
/// Whether the preview would show the image larger than the thumbnail does
/// (true while the image size or the thumbnail size is unknown).
bool wouldBeLarger(std::optional<QSize> image, QSize thumbnail, int previewWidth);
/// "1536 × 1024 · 3:2" with the decimal separator of the interface language.
QString sizeLine(QSize image);

} // namespace hoverpreview

/// Wraps a thumbnail and, while the pointer rests on it, shows the image file
/// larger in the window's hover layer next to it, with an optional caption
/// (set name, pixel size, style), but only when that shows it larger. Pointer
/// events are observed through an event filter, never consumed, so the
/// thumbnail's own clicks keep working; the preview never takes the pointer.
class HoverImagePreview : public QWidget {
    Q_OBJECT
public:
    HoverImagePreview(QWidget* child, int previewWidth, QWidget* parent = nullptr);
    ~HoverImagePreview() override;

    /// The image; `revision` is the book's image revision (a new one reads the file again).
    void setFile(const QString& path, int revision = 0);
    void setStyleText(const QString& text) { m_styleText = text; }
    void setSetName(const QString& name) { m_setName = name; }
    void setPreviewWidth(int width) { m_previewWidth = width; }

    QWidget* child() const { return m_child; }
    std::optional<QSize> imageSize() const { return m_imageSize; }
    /// The shown preview, or none.
    QWidget* previewEntry() const;
    bool isPreviewShown() const { return previewEntry() != nullptr; }

    void showPreview();
    void removePreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void resolveImage();

    QWidget* m_child;
    int m_previewWidth;
    QString m_path;
    int m_revision = 0;
    QString m_styleText;
    QString m_setName;
    std::optional<QSize> m_imageSize;
    quint64 m_ticket = 0;
    QPointer<HoverOverlayEntry> m_entry;
};
