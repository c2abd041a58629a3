#pragma once

#include "widgets/key_handlers.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QMimeData;
class QToolButton;

/// Which files of one drop a zone takes: none (not accepted), the first
/// one (a singular signal) or all of them (a plural signal).
enum class DropTake { none, first, all };

/// What an owner lets its drop zone do; what is not offered stays off.
struct ImageDropZoneOptions {
    /// Images: the first by imageDropped, all by imagesDropped.
    DropTake images = DropTake::none;
    /// Documents: the first by documentDropped, all by documentsDropped.
    DropTake documents = DropTake::none;
    /// Ctrl+V and the corner paste button: pasteRequested.
    bool paste = false;
    /// Ctrl+C and the corner copy button: copyRequested.
    bool copy = false;
    bool showCornerButtons = false;
    /// Corner radius of the drag highlight, matching the owner's shape.
    double borderRadius = 0;

    bool acceptsImages() const { return images != DropTake::none; }
    bool acceptsDocuments() const { return documents != DropTake::none; }
    bool hasClipboardActions() const { return paste || copy; }
};

namespace dropzone {

/// The lower-cased extension with its point (".png"); empty when the file
/// name has no point, or its only point is its first character (".png").
QString fileExtension(const QString& path);
bool isImageExtension(const QString& extension);
bool isDocumentExtension(const QString& extension);

struct DropSplit {
    QStringList images;
    QStringList documents;
};
/// The files of one drop, in their order, as images and documents; a file
/// the zone does not accept is left out.
DropSplit splitDroppedFiles(const QStringList& paths, bool acceptImages, bool acceptDocuments);
/// The local files among the URLs of `mime`, in their order.
QStringList localFilePaths(const QMimeData& mime);

} // namespace dropzone

/// Wraps `content` and makes it a target for files dragged in from the
/// system, signalling image and document paths to the owner (it never reads
/// a file itself); optionally Ctrl+V / Ctrl+C ask the owner to paste and copy
/// while the pointer rests on it.
class ImageDropZone : public QWidget {
    Q_OBJECT
public:
    ImageDropZone(QWidget* content, ImageDropZoneOptions options, QWidget* parent = nullptr);
    ~ImageDropZone() override;

    /// New actions (an owner offers copy only while it shows an image).
    void setOptions(ImageDropZoneOptions options);
    const ImageDropZoneOptions& options() const { return m_options; }
    QWidget* content() const { return m_content; }
    /// Puts `content` into a zone made without one; best made with the zone
    /// as its parent, so that it is not moved in.
    void setContent(QWidget* content);

    bool isDragging() const { return m_dragging; }
    bool isKeyHandlerActive() const { return m_keys != nullptr; }
    /// The highlight's text for the current options.
    QString highlightText() const;
    /// Hands the files of one drop to the owner, as a drop does.
    void handleDrop(const QStringList& paths);
    /// The key handler: answers whether it took the key.
    bool handleKey(const QKeyEvent& event);

signals:
    void imageDropped(const QString& path);
    void imagesDropped(const QStringList& paths);
    void documentDropped(const QString& path);
    void documentsDropped(const QStringList& paths);
    void pasteRequested();
    void copyRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool isActive() const;
    void setDragging(bool dragging);
    void activateKeyHandler();
    void deactivateKeyHandler();
    void refreshOverlay();

    QWidget* m_content;
    ImageDropZoneOptions m_options;
    QWidget* m_highlight = nullptr;
    QWidget* m_corner = nullptr;
    QToolButton* m_copyButton = nullptr;
    QToolButton* m_pasteButton = nullptr;
    bool m_dragging = false;
    std::unique_ptr<KeyHandlerRegistration> m_keys;
};
