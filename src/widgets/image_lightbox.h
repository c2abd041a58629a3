#pragma once

#include "providers/book_editor/book_editor_provider.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class CloudProvider;
class ImageInfoBadge;
class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;

/// What the lightbox borrows from other views; an empty entry leaves its button out.
struct LightboxHooks {
    /// Opens the image editor over `parent` for `file` with the given save
    /// button label and message; `save` records the edited PNG bytes.
    std::function<void(QWidget* parent, const QString& file, const QString& saveLabel, const QString& savedMessage,
                       std::function<QFuture<void>(const QByteArray&)> save)>
        openEditor;
    /// Opens the image description dialog on the picture's bytes.
    std::function<void(QWidget* parent, const QByteArray& bytes)> describeImage;
    /// Who is signed in; null: no administrator.
    CloudProvider* cloud = nullptr;
    /// Removes replaced files of the book from the cloud storage; empty: nothing to remove.
    std::function<QFuture<void>(const QString& projectId, const QStringList& fileNames)> removeCloudImages;
};

/// Left and right step, Escape closes: key-down and repeat only; arrows pass
/// on while a text field has the focus, Escape never does.
class LightboxShortcuts : public QObject {
    Q_OBJECT
public:
    explicit LightboxShortcuts(QWidget* host);
    /// The key rule itself; answers whether the key was taken.
    bool handleKey(const QKeyEvent& event);
    /// The focused widget is (inside) an editable text field.
    static bool textInputFocused();

signals:
    void previousRequested();
    void nextRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// Two pictures over each other: the before picture whole, the after picture
/// right of the divider. A press or a drag puts the divider at the pointer,
/// measured over the whole area.
class BeforeAfterSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDecodeWidth = 1600;

    BeforeAfterSlider(const QString& beforeFile, const QString& afterFile, const QString& beforeLabel,
                      const QString& afterLabel, int revision, QWidget* parent = nullptr);

    double position() const { return m_position; }
    /// Where a pointer at `x` puts the divider: clamp(x / width, 0, 1).
    static double positionFor(double x, double width);
    /// Swaps the pictures and labels (a move while comparing); the divider stays.
    void setFiles(const QString& beforeFile, const QString& afterFile, const QString& beforeLabel,
                  const QString& afterLabel, int revision);
    QString beforeLabel() const { return m_beforeLabel; }
    QString afterLabel() const { return m_afterLabel; }
    QString beforeFile() const { return m_before; }
    QString afterFile() const { return m_after; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void load();

    QString m_before, m_after, m_beforeLabel, m_afterLabel;
    int m_revision = 0;
    QImage m_beforeImage, m_afterImage;
    double m_position = 0.5;
};

/// The current picture of the lightbox: shown whole, zoomed by the wheel up
/// to five times and panned by dragging; a click without drag closes.
class LightboxPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxZoom = 5.0;
    explicit LightboxPicture(QWidget* parent = nullptr);
    void setImage(const QString& path, int revision);
    QString path() const { return m_path; }
    int revision() const { return m_revision; }
    double zoom() const { return m_zoom; }
    void zoomBy(double factor, QPointF at);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_path;
    int m_revision = -1;
    QImage m_image;
    double m_zoom = 1;
    QPointF m_pan;
    std::optional<QPointF> m_pressAt;
    QPointF m_last;
    bool m_dragged = false;
};

/// The versions of one scene picture, large, over the darkened window: step
/// through them, compare with the version before, restore one, read its
/// prompt, have it described, crop it into a new version, and (administrators)
/// store a PNG version as JPEG. The list is the one the strip had loaded when
/// it opened; only the current picture and the image revision follow the book.
class ImageLightbox : public QWidget {
    Q_OBJECT
public:
    ImageLightbox(BookEditorProvider& book, const QString& sceneId, std::vector<ImageVersion> versions, int index,
                  LightboxHooks hooks, QWidget* window);

    /// Opens the lightbox as a layer over `context`'s window.
    static ImageLightbox* open(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                               const std::vector<ImageVersion>& versions, int index, const LightboxHooks& hooks);

    int index() const { return m_index; }
    bool compareFlag() const { return m_compare; }
    /// Comparing: the flag is set and a version before exists.
    bool comparing() const;
    void move(int delta);
    void toggleCompare();
    void restore();
    void cropImage();
    void convertToJpg();
    void describe();
    void showPrompt();
    bool isClosing() const { return m_closing; }

    /// Under 1 MiB: whole KB; from 1 MiB: MB with one decimal and a point ("1.5 MB").
    static QString formatBytes(qint64 bytes);

    QString infoText() const;
    LightboxPicture* picture() const { return m_picture; }
    BeforeAfterSlider* slider() const { return m_slider; }
    QToolButton* previousButton() const { return m_prev; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* promptButton() const { return m_promptButton; }
    QToolButton* describeButton() const { return m_describeButton; }
    QToolButton* cropButton() const { return m_cropButton; }
    QToolButton* compareButton() const { return m_compareButton; }
    QToolButton* adminButton() const { return m_adminButton; }
    QAction* jpgAction() const { return m_jpgAction; }
    QToolButton* closeButton() const { return m_closeButton; }
    QLabel* activeChip() const { return m_activeChip; }
    QPushButton* restoreButton() const { return m_restoreButton; }
    ImageInfoBadge* infoBadge() const { return m_badge; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void relayout();
    void closeBox();
    std::optional<QString> fileAt(int index) const;

    BookEditorProvider& m_book;
    QString m_sceneId;
    std::vector<ImageVersion> m_versions;
    int m_index = 0;
    bool m_compare = false;
    bool m_closing = false;
    LightboxHooks m_hooks;
    QPointer<QWidget> m_window;

    LightboxPicture* m_picture;
    BeforeAfterSlider* m_slider = nullptr;
    QToolButton* m_prev;
    QToolButton* m_next;
    QLabel* m_info;
    QWidget* m_bar;
    QToolButton* m_promptButton;
    QToolButton* m_describeButton;
    QToolButton* m_cropButton;
    QToolButton* m_compareButton;
    QToolButton* m_adminButton;
    QAction* m_jpgAction;
    QToolButton* m_closeButton;
    QLabel* m_activeChip;
    QPushButton* m_restoreButton;
    ImageInfoBadge* m_badge;
    LightboxShortcuts* m_keys;
};

/// "Bild-Prompt": the prompt with its sections spaced and highlighted, the
/// style below it; "Kopieren" puts prompt and style on the clipboard.
void showImagePromptDialog(QWidget* parent, const QString& prompt, const QString& style);
/// The text "Kopieren" of the prompt dialog puts on the clipboard.
QString imagePromptClipboardText(const QString& prompt, const QString& style);
