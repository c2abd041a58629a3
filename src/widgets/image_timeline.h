#pragma once

#include "models/book_setup.h"
#include "providers/book_editor/book_editor_provider.h"
#include "widgets/image_lightbox.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class AppLocalizations;
class FadeInImageFile;
class ImageTimeline;
class LayoutPrefs;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QScrollBar;
class QTimer;
class QToolButton;
class QVariantAnimation;
class ScenePrintDpiBadge;
class HoverImagePreview;

/// Lets the embedding view page the strip it holds (the arrows in a card header).
class ImageTimelineController {
public:
    /// Page one step forward or back; nothing while no strip is attached.
    void next();
    void previous();
    ImageTimeline* attached() const { return m_attached; }

private:
    friend class ImageTimeline;
    QPointer<ImageTimeline> m_attached;
};

/// Two compact chevrons, "Zurückblättern" and "Weiterblättern".
class TimelineArrows : public QWidget {
    Q_OBJECT
public:
    explicit TimelineArrows(QWidget* parent = nullptr);
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }

signals:
    void previousRequested();
    void nextRequested();

private:
    QToolButton* m_previous;
    QToolButton* m_next;
};

/// The questions the strip asks; tests put scripted answers here.
struct ImageTimelineSeams {
    /// The delete question for version v`number`: "delete", "archive" or none.
    std::function<void(QWidget*, int number, std::function<void(std::optional<QString>)>)> askDelete;
    std::function<void(QWidget*, const ImageVersion&, int number)> showDetails;
    /// Failures of the book's operations; the standard hands them to the application.
    std::function<void(std::exception_ptr)> reportError;
    /// Opens the lightbox over the window; the standard shows `ImageLightbox`.
    std::function<void(QWidget*, BookEditorProvider&, const QString& sceneId, const std::vector<ImageVersion>&, int,
                       const LightboxHooks&)>
        openLightbox;

    static ImageTimelineSeams standard();
};

/// One tile of the strip: the framed picture with its corner buttons, the
/// version number and source, and the print resolution.
class TimelineTile : public QWidget {
    Q_OBJECT
public:
    struct Flags {
        bool active = false;
        bool original = false;
        bool templ = false;
        bool focused = false;
        bool locked = false;
    };
    TimelineTile(int index, const ImageVersion& version, const QString& file, int revision,
                 const std::optional<QString>& setLabel, const std::optional<QString>& setName, Flags flags,
                 PageSizeMm page, QWidget* parent);

    const Flags& flags() const { return m_flags; }
    QToolButton* enlargeButton() const { return m_enlarge; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* originalButton() const { return m_original; }
    QToolButton* templateButton() const { return m_template; }
    QLabel* setChip() const { return m_setChip; }
    QLabel* numberLabel() const { return m_number; }
    QLabel* sourceLabel() const { return m_source; }
    FadeInImageFile* image() const { return m_image; }
    ScenePrintDpiBadge* dpiBadge() const { return m_dpi; }
    HoverImagePreview* hover() const { return m_hover; }
    /// The framed picture's box inside the tile.
    QWidget* frame() const { return m_frame; }

signals:
    void tapped();
    void longPressed();
    void enlarge();
    void deleteRequested();
    void toggleOriginal();
    void toggleTemplate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Flags m_flags;
    QWidget* m_frame;
    FadeInImageFile* m_image;
    QToolButton* m_enlarge;
    QToolButton* m_delete = nullptr;
    QToolButton* m_original = nullptr;
    QToolButton* m_template = nullptr;
    QLabel* m_setChip = nullptr;
    QLabel* m_number;
    QLabel* m_source;
    ScenePrintDpiBadge* m_dpi;
    HoverImagePreview* m_hover;
    QTimer* m_hold;
    bool m_held = false;
};

/// The scene's picture history as a horizontal strip, oldest first (v1, v2 …):
/// a tap makes a version current, the corner buttons mark the original and the
/// content template, delete a version (or move it into the tray first) and
/// open the lightbox. The focused tile and the scroll offset are remembered per
/// scene under "timeline.<id>.focus" and "timeline.<id>.scroll".
class ImageTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 154;
    static constexpr int kTileSize = 86;
    static constexpr int kTileStep = 96;
    static constexpr int kEnsureVisibleMs = 200;
    static constexpr int kPageMs = 250;

    ImageTimeline(BookEditorProvider& book, const QString& sceneId, ImageTimelineController* controller,
                  LayoutPrefs* prefs, LightboxHooks hooks = {}, ImageTimelineSeams seams = ImageTimelineSeams::standard(),
                  QWidget* parent = nullptr);
    ~ImageTimeline() override;

    /// The embedding editor shows another scene: its own focus and offset come back.
    void setSceneId(const QString& sceneId);
    void setController(ImageTimelineController* controller);
    QString sceneId() const { return m_sceneId; }

    /// The loaded list; none while a load for the current identity is due.
    const std::optional<std::vector<ImageVersion>>& versions() const { return m_versions; }
    int count() const { return m_versions ? int(m_versions->size()) : 0; }
    /// The stored focused index and the one shown (clamped to the list).
    int storedFocus() const { return m_focus; }
    int shownFocus() const;

    void move(int delta);
    void setFocused(int index);
    /// Enter: activates the focused version, also when it is current already.
    void activateFocused();
    void tapTile(int index);
    void page(int direction);
    void ensureVisible(int index);
    /// The delete question and what follows it, for version `index`.
    void deleteVersion(int index);
    void openLightbox(int index);

    QScrollBar* scrollBar() const;
    QVariantAnimation* scrollAnimation() const { return m_anim; }
    QWidget* strip() const { return m_stripFocus; }
    QLabel* emptyLabel() const { return m_empty; }
    TimelineTile* tile(int index) const;
    int viewportWidth() const;

    /// "Bearbeitung", "Datei/Kamera", "Hochgerechnet", else "Generiert".
    static QString sourceLabel(const QString& source, const AppLocalizations& t);
    /// The image set's name when the version belongs to a named set other than the standard one.
    static std::optional<QString> setLabelFor(const ImageVersion& version, const std::vector<ImageSet>& sets);
    /// The scene name used for tray copies: the trimmed title, else "Szene {position + 1}".
    static QString sceneNameFor(const BookEditorProvider& book, const QString& sceneId, const AppLocalizations& t);
    /// "05.03.2025 09:07".
    static QString dateText(const DateTime& time);
    /// The details dialog of version v`number`.
    static void showDetails(QWidget* parent, const ImageVersion& version, int number);

signals:
    /// A load finished and the tiles were rebuilt.
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void rebuild();
    void restoreScroll();
    void animateTo(double target, int ms);
    bool isLaidOut() const;
    QString key(const char* suffix) const;
    void report(std::exception_ptr error);

    BookEditorProvider& m_book;
    QString m_sceneId;
    ImageTimelineController* m_controller = nullptr;
    LayoutPrefs* m_prefs;
    LightboxHooks m_hooks;
    ImageTimelineSeams m_seams;

    std::optional<std::vector<ImageVersion>> m_versions;
    QString m_loadedScene;
    int m_loadedEpoch = -1;
    quint64 m_ticket = 0;
    int m_focus = 0;
    /// Offset writes wait while a scene's list is being brought back.
    bool m_restoring = true;

    QWidget* m_stripFocus;
    QScrollArea* m_scroll;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QLabel* m_empty;
    QVariantAnimation* m_anim;
    std::vector<TimelineTile*> m_tiles;
};
