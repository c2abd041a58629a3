#pragma once

#include "screens/scene_editor/scene_image_tools.h"

#include <QFuture>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QWidget>
#include <optional>

class BookEditorProvider;
class ImageInfoBadge;
class LayoutPrefs;
class LightboxPicture;
class LightboxShortcuts;
class QLabel;
class QToolButton;
class RefineBar;
class SettingsProvider;

/// The history's preference key and length.
inline constexpr const char* kLightboxDetailHistoryKey = "lightbox.detailHistory";
inline constexpr int kLightboxDetailHistoryLimit = 20;

/// The instruction in front, every earlier different entry after it, at most 20.
QStringList rememberLightboxDetail(const QStringList& history, const QString& instruction);
/// The stored history: a JSON list whose non-blank strings are kept; anything else is empty.
QStringList parseLightboxDetailHistory(const QString& stored);
/// At least 300 dpi on both sides of the page; a side of 0 mm or less counts as 0 dpi.
bool isAtPrintQuality(QSize pixels, QSizeF pageMm);

/// A scene's illustration large over the darkened window: page through the
/// book's scenes, zoom, change a detail by a typed instruction, crop, change
/// the aspect (AI) and enlarge to print resolution. It follows the book live.
class SceneLightbox : public QWidget {
    Q_OBJECT
public:
    SceneLightbox(BookEditorProvider& book, const QString& sceneId, LayoutPrefs* prefs,
                  const SettingsProvider* settings, SceneImageHooks hooks, QWidget* window);
    ~SceneLightbox() override;

    static SceneLightbox* open(QWidget* context, BookEditorProvider& book, const QString& sceneId, LayoutPrefs* prefs,
                               const SettingsProvider* settings, const SceneImageHooks& hooks);

    int index() const { return m_index; }
    QString shownSceneId() const;
    void move(int delta);
    QFuture<void> applyEdit();
    QFuture<void> upscale();
    QFuture<void> reformatAspect();
    void cropImage();
    void closeBox();
    QStringList detailHistory() const { return m_history; }
    void rememberDetail(const QString& instruction);
    bool atPrintQuality() const;
    std::optional<QSize> measuredSize() const { return m_size; }
    /// The print page in millimetres of the book.
    QSizeF pageMm() const;

    // Parts, for tests.
    QLabel* titleLabel() const { return m_title; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* busyLayer() const { return m_busy; }
    QLabel* busyLabel() const { return m_busyText; }
    LightboxPicture* picture() const { return m_picture; }
    QToolButton* previousButton() const { return m_prev; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* promptButton() const { return m_promptButton; }
    QToolButton* describeButton() const { return m_describeButton; }
    QToolButton* cropButton() const { return m_cropButton; }
    QToolButton* aspectButton() const { return m_aspectButton; }
    QToolButton* upscaleButton() const { return m_upscaleButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    RefineBar* detailBar() const { return m_bar; }
    ImageInfoBadge* infoBadge() const { return m_badge; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void relayout();
    void ensureImageSize(const std::optional<QString>& file);
    QFuture<void> runEdit(const QString& sceneId, const QString& prompt);
    /// The enlargement once it was confirmed.
    QFuture<void> startUpscale(const QString& sceneId);
    QFuture<void> runAspect(const QString& sceneId, int width, int height);
    bool aiAvailable() const;
    bool quickGenerate() const;

    BookEditorProvider& m_book;
    LayoutPrefs* m_prefs;
    const SettingsProvider* m_settings;
    SceneImageHooks m_hooks;
    QPointer<QWidget> m_window;
    int m_index = 0;
    bool m_barAtTop = false;
    bool m_closing = false;
    QStringList m_history;
    QString m_measuredPath;
    std::optional<QSize> m_size;

    LightboxPicture* m_picture;
    QLabel* m_empty;
    QWidget* m_busy;
    QLabel* m_busyText;
    QToolButton* m_prev;
    QToolButton* m_next;
    QWidget* m_top;
    QLabel* m_title;
    QToolButton* m_promptButton;
    QToolButton* m_describeButton;
    QToolButton* m_cropButton;
    QToolButton* m_aspectButton;
    QToolButton* m_upscaleButton;
    QToolButton* m_closeButton;
    ImageInfoBadge* m_badge;
    RefineBar* m_bar;
    LightboxShortcuts* m_keys;
};
