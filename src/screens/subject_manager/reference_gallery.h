#pragma once

#include "records/tables.h"
#include "screens/subject_manager/reference_lightbox.h"

#include <QFuture>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <vector>

class ElsewhereReference;
class HoverImagePreview;
class QHBoxLayout;
class QLabel;
class QScrollArea;

class ValueMenu;

/// Passes `work` through; a failure becomes an error message in `context` (when still shown).
QFuture<void> reportReferenceFailure(QWidget* context, QFuture<void> work);

/// The new order of reference ids after the one at `from` was dropped at `to`
/// (its position in the new order); out-of-range positions change nothing.
QStringList reorderedReferenceIds(const QStringList& ids, int from, int to);

/// A picture cropped to fill the widget, with rounded corners, optionally
/// framed in the primary colour and faded; clicks pass through to the parent.
class RoundedThumbFace : public QWidget {
public:
    RoundedThumbFace(const QImage* image, bool framed, QWidget* parent, int radius = 12);
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* m_image;
    bool m_framed;
    int m_radius;
    double m_opacity = 1.0;
};

/// One reference picture of the strip: 84 px square, decoded at 168 px, the
/// main picture framed; a star to make it the main picture and a menu.
class GalleryThumb : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 84;
    static constexpr int kDecodeWidth = 168;

    GalleryThumb(const SubjectViewContext& context, const QString& kind, const ReferenceImage& reference,
                 std::optional<QString> file, QWidget* parent = nullptr);

    const ReferenceImage& reference() const { return m_ref; }
    std::optional<QString> file() const { return m_file; }
    bool isPrimary() const { return m_ref.isPrimary; }
    /// Whether the image was decoded (at most 168 px wide).
    QSize decodedSize() const { return m_image.size(); }
    QToolButton* starButton() const { return m_star; }
    QToolButton* menuButton() const { return m_menuButton; }
    HoverImagePreview* hoverPreview() const { return m_hover; }
    /// Builds the thumbnail menu (entries enabled for the book's lock state).
    void fillMenu(ValueMenu& menu) const;
    /// Runs one value of the thumbnail menu.
    void runMenuValue(const QString& value);

signals:
    void tapped();
    /// A drag that began with a long press, let go at `globalPos`.
    void dragReleased(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void copyToTray();

    SubjectViewContext m_context;
    QString m_kind;
    ReferenceImage m_ref;
    std::optional<QString> m_file;
    QImage m_image;
    QWidget* m_face = nullptr;
    HoverImagePreview* m_hover = nullptr;
    QToolButton* m_star = nullptr;
    QToolButton* m_menuButton = nullptr;
    std::optional<QPoint> m_pressAt;
    qint64 m_pressTime = 0;
    bool m_dragging = false;
};

/// The tile after the strip that adds a picture: from a file, the tray or the clipboard.
class AddReferenceTile : public QToolButton {
    Q_OBJECT
public:
    AddReferenceTile(const SubjectViewContext& context, const QString& kind, const QString& id,
                     QWidget* parent = nullptr);

    QFuture<void> pickFile();
    QFuture<void> fromAblage();
    QFuture<void> paste();
    /// Runs one value of the tile's menu.
    void runMenuValue(const QString& value);

private:
    SubjectViewContext m_context;
    QString m_kind;
    QString m_id;
};

/// The subject's reference pictures of the active image set as a horizontal
/// strip (reordered by dragging after a long press) with the add tile; for
/// none the text "Noch keine Bilder" and the add tile. Reloads whenever the
/// book's reference revision moves.
class ReferenceGallery : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 92;

    ReferenceGallery(const SubjectViewContext& context, const QString& kind, const QString& id,
                     QWidget* parent = nullptr);

    QString kind() const { return m_kind; }
    QString subjectId() const { return m_id; }
    /// "gallery-" + subject id + "-" + reference revision of the shown list.
    QString identity() const;
    const std::vector<ReferenceImage>& references() const { return m_refs; }
    QList<GalleryThumb*> thumbs() const { return m_thumbs; }
    /// The add tile shown: the strip's, or that of the view of other image sets.
    AddReferenceTile* addTile() const;
    /// "Noch keine Bilder" of the view of other image sets; null while the strip is shown.
    QLabel* emptyLabel() const;
    /// Shown instead of the strip while the active set holds none of the subject's pictures.
    ElsewhereReference* elsewhere() const { return m_elsewhere; }

    /// Moves the reference at `from` to `to` and stores the new order.
    QFuture<void> moveReference(int from, int to);
    /// Opens the lightbox on the thumbnail at `index`.
    void openLightbox(int index);
    /// Loads the list again (also on a new reference revision).
    void reload();

private:
    void rebuild();
    void dropThumb(GalleryThumb* thumb, QPoint globalPos);

    SubjectViewContext m_context;
    QString m_kind;
    QString m_id;
    int m_loadedEpoch = -1;
    int m_shownImageEpoch = -1;
    bool m_locked = false;
    std::vector<ReferenceImage> m_refs;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_row = nullptr;
    QList<GalleryThumb*> m_thumbs;
    AddReferenceTile* m_addTile = nullptr;
    ElsewhereReference* m_elsewhere = nullptr;
};
