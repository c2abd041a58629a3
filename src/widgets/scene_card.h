#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class ValueMenu;

/// One linked subject in a scene card's avatar row: its picture (when on
/// disk), the kind's icon glyph and its name.
struct SubjectAvatar {
    std::optional<QString> imageFile;
    QString icon;
    QString name;
    bool operator==(const SubjectAvatar&) const = default;
};

/// Everything a scene tile shows; the list fills it per scene.
struct SceneCardData {
    QString sceneId;
    /// Index of the scene in the whole book, from 0.
    int position = 0;
    QString title;
    QString pageText;
    /// Present only when the file exists.
    std::optional<QString> imageFile;
    /// The book's image-change counter: part of the thumbnail key.
    int imageRevision = 0;
    bool styleReference = false;
    QSizeF pageSizeMm{200, 200};
    bool current = false;
    bool selectionMode = false;
    bool selected = false;
    bool reorderable = false;
    bool menuShown = true;
    bool bookUnlocked = true;
    int openAnnotations = 0;
    QList<SubjectAvatar> subjects;
    bool reviewed = false;
    bool hidden = false;
    /// An image is being dragged over the tile.
    bool dropTarget = false;
    bool operator==(const SceneCardData&) const = default;
};

/// What a scene tile can do; which of them a tile offers its list decides.
enum class SceneCardAction {
    tap,
    longPress,
    rename,
    toggleReviewed,
    toggleHidden,
    generate,
    paste,
    copy,
    ablage,
    designer,
    duplicate,
    remove,
    insertBefore,
    insertAfter,
};

/// The actions a tile offers right now; one not offered is withheld (its
/// menu entry left out, its click doing nothing).
class SceneCardActions {
public:
    void offer(SceneCardAction action) { m_offered |= bit(action); }
    bool offers(SceneCardAction action) const { return (m_offered & bit(action)) != 0; }

private:
    static quint32 bit(SceneCardAction action) { return quint32(1) << static_cast<int>(action); }
    quint32 m_offered = 0;
};

/// The parts of a tile a pointer can hit.
enum class SceneCardPart { none, body, title, reviewedBadge, hiddenBadge, dragHandle, menuButton };

/// Where the parts of one tile lie inside its rectangle.
struct SceneCardGeometry {
    QRect card;
    QRect selectionMark;
    QRect thumbnail;
    QRect title;
    QRect styleMark;
    QRect annotationPill;
    QRect text;
    QRect statusBadge;
    QRect reviewedBadge;
    QRect hiddenBadge;
    QRect avatars;
    /// One circle per shown avatar, the "+" circle not included.
    QList<QRect> avatarCircles;
    QRect dragHandle;
    QRect menuButton;

    SceneCardPart partAt(const QPoint& p) const;
};

/// Painting and hit-testing of the scene tile, shared by the list's delegate
/// and the SceneCard widget so that both show the same tile.
namespace scenecard {
/// Height of one tile (the list adds its 10 px gap).
constexpr int kCardHeight = 104;
constexpr int kThumbSize = 76;
/// Thumbnails are decoded this wide.
constexpr int kThumbDecodeWidth = 160;

SceneCardGeometry layout(const QRect& rect, const SceneCardData& data, const QWidget* style);
/// `thumb`: the decoded picture, null while it loads (placeholder drawn);
/// `imagePixels`: the picture's original size, for the print-resolution badge.
void paint(QPainter& p, const QRect& rect, const SceneCardData& data, const QImage& thumb,
           std::optional<QSize> imagePixels, const QWidget* style, bool hovered);
/// The title as shown: the title, or "Szene <n>" when blank.
QString displayTitle(const SceneCardData& data);
/// The page text in one line, or "(noch kein Text)".
QString displayText(const SceneCardData& data);
/// The cache key of a thumbnail: "thumb-<path>-<revision>".
QString thumbKey(const QString& path, int revision);
/// Print resolution of a picture on the page (the smaller side), 0 when unknown.
int printDpi(const QSize& pixels, const QSizeF& pageMm);
/// The tooltip of the part under `p`, empty for none.
QString toolTipAt(const SceneCardGeometry& g, const SceneCardData& data, const QPoint& p, const QWidget* style);

/// Fills the tile's menu; answers whether any entry was added.
bool fillMenu(ValueMenu& menu, const SceneCardData& data, const SceneCardActions& actions);
/// The action of a chosen menu value; none for an unknown or withheld one.
std::optional<SceneCardAction> menuAction(const QString& value, const SceneCardActions& actions);
/// The tile's menu over `parent`, filled; null when it would be empty.
ValueMenu* makeMenu(QWidget* parent, const SceneCardData& data, const SceneCardActions& actions);

/// What a click on `part` does; none when the part does nothing or its action is withheld.
std::optional<SceneCardAction> click(SceneCardPart part, const SceneCardActions& actions);
} // namespace scenecard

/// The two forms of the overlapping subject avatar row: the scene editor's
/// header (30 px circles, 19 px step) and the scene card's (26 px, 17 px).
namespace staggeredavatars {
enum class Form { editor, sceneCard };
struct Metrics {
    int diameter;
    int step;
    int decodeWidth;
};
Metrics metrics(Form form);
/// At most this many circles before the "+" circle.
constexpr int kMaxShown = 5;
/// One diameter plus one step per further circle ("+" counted); 0 for none.
int width(int count, Form form);
/// "+<n>" for the items left out, empty when all fit.
QString moreLabel(int count);
/// Draws the row from `origin`; `images` decoded pictures per item (null: icon).
void paint(QPainter& p, const QPoint& origin, const QList<SubjectAvatar>& items, const QList<QImage>& images,
           Form form, const QWidget* style);
} // namespace staggeredavatars

/// Cover-cropped thumbnails of scene pictures over the shared ImageCache,
/// keyed by path and image revision. UI thread only; an answer arrives
/// while `receiver` lives.
namespace scenethumbs {
/// At the tile's decoding width (160 px).
std::optional<QImage> cached(const QString& path, int revision);
std::optional<QImage> cachedAt(const QString& path, int revision, int width);
void requestAt(const QString& path, int revision, int width, QObject* receiver,
               std::function<void(const QImage&, QSize originalSize)> done);
std::optional<QSize> originalSize(const QString& path);
void request(const QString& path, int revision, QObject* receiver,
             std::function<void(const QImage&, QSize originalSize)> done);
/// Forgets every decoded copy of `path`.
void evict(const QString& path);
} // namespace scenethumbs

/// The tile of one scene as a widget of its own: a pure view that owns no
/// state and performs no action itself; it signals each offered action.
class SceneCard : public QWidget {
    Q_OBJECT
public:
    explicit SceneCard(QWidget* parent = nullptr);

    void setData(const SceneCardData& data);
    const SceneCardData& data() const { return m_data; }
    void setActions(const SceneCardActions& actions) { m_actions = actions; }
    SceneCardGeometry geometryNow() const;
    /// The decoded thumbnail shown, null while none.
    const QImage& thumbnail() const { return m_thumb; }

    QSize sizeHint() const override;

signals:
    /// The author chose an offered action on the tile.
    void triggered(SceneCardAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void loadThumb();
    void popUpMenu(const QPoint& globalPos);

    SceneCardData m_data;
    SceneCardActions m_actions;
    QImage m_thumb;
    std::optional<QSize> m_pixels;
    QString m_thumbFor;
};
