/*
 * Lets the user pick an art style from a scrolling list of pictures, names and prompts, and hands
 * the chosen prompt to a callback, or nothing when the dialog is cancelled. Favourites, list size
 * and row order are loaded before the rows are built; `rebuild` then makes every row anew after
 * each change of order, favourites or sample pictures. Row callbacks carry plain indexes into
 * `m_shown`, so `m_shown`, `m_rows` and `m_thumbs` must stay in step. Admin profiles see the
 * shared order and can drag rows and make samples, while others see their favourites first.
 * Handlers that rebuild from inside a row are queued, because a rebuild deletes that row.
 */
#include "widgets/style_picker.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "services/settings/layout_prefs.h"
#include "utils/json.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_cache.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// These keys are used for both reading and writing; changing one makes the dialog ignore what was
// stored under the old key.
const QString kFavoritesKey = QStringLiteral("stylePicker.favorites");
const QString kSizeKey = QStringLiteral("stylePicker.size");
constexpr int kThumbSide = 52;
// Sets both the width of the hover preview and, times the pixel ratio, the width at which sample
// pictures are requested.
constexpr int kPreviewWidth = 280;
constexpr double kMinListWidth = 380;
constexpr double kMinListHeight = 300;
const QColor kFavoriteAmber(0xFF, 0xB3, 0x00);

/// `image` scaled and centre-cropped to fill `size`.
QImage croppedToFill(const QImage& image, QSize size)
{
    // Expanding makes the scaled picture cover `size` on both axes, so the crop has no empty
    // edges. An 800x600 picture for 52x52 becomes 69x52, and the copy starts at x = (69 - 52) / 2
    // = 8.
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                       size.height());
}

/// The prompt under a style's name: at most two lines, the rest cut with "…".
class StylePromptLabel : public QWidget {
public:
    StylePromptLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(text);
    }
    // The height is always two lines, even for a short prompt, so the text length does not change
    // the row height.
    QSize sizeHint() const override { return {200, 2 * fontMetrics().lineSpacing()}; }
    QSize minimumSizeHint() const override { return {40, 2 * fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(uicolor::muted(this));
        const QFontMetrics fm = fontMetrics();
        // The layout is used only to find where the first line breaks. The second line is drawn
        // from the remaining text, because `elidedText` needs it as one string to cut it at the
        // width.
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        QTextLine first = layout.createLine();
        if (!first.isValid()) {
            layout.endLayout();
            return;
        }
        // Setting the width is what breaks the text, so the line's start and length may be read
        // only after this.
        first.setLineWidth(width());
        const int secondStart = first.textStart() + first.textLength();
        layout.endLayout();
        // Trimming drops the space at the break, which would otherwise indent the second line.
        p.drawText(QPointF(0, fm.ascent()), m_text.mid(0, secondStart).trimmed());
        const QString rest = m_text.mid(secondStart).trimmed();
        if (!rest.isEmpty())
            p.drawText(QPointF(0, fm.lineSpacing() + fm.ascent()), fm.elidedText(rest, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

/// A whole row reacts to a click (buttons in it take their own clicks).
class StyleRowFrame : public QFrame {
public:
    // `onClick` runs on a left release inside the row, so pressing and then dragging off the row
    // cancels the click. The labels in the row do not handle presses themselves, so clicks on them
    // arrive here too.
    StyleRowFrame(std::function<void()> onClick, QWidget* parent) : QFrame(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

/// The row's own drag handle: pressing starts the drag at once; the drop
/// position follows the pointer over the list.
class StyleDragHandle : public QLabel {
public:
    StyleDragHandle(std::function<void(QPoint globalPos)> onDrop, QWidget* parent)
        : QLabel(QStringLiteral("⠿"), parent), m_onDrop(std::move(onDrop))
    {
        setCursor(Qt::OpenHandCursor);
        setAlignment(Qt::AlignCenter);
        setFixedSize(24, 32);
    }

protected:
    // The event stays accepted for every button, so a press on the handle does not pass to the row
    // below and choose the style.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    // Qt sends the release to the widget that was pressed, wherever the pointer is by then. The
    // position is therefore passed in global coordinates, for the receiver to map into the list.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_dragging || event->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        if (m_onDrop)
            m_onDrop(event->globalPosition().toPoint());
    }

private:
    std::function<void(QPoint)> m_onDrop;
    bool m_dragging = false;
};

/// The corner grip of the list area (expand symbol, diagonal resize pointer).
class StyleListGrip : public QWidget {
public:
    // `onMove` gets the distance since the previous mouse event, not since the press, so the
    // receiver must add the steps up. `onEnd` runs once per drag, which makes it the place to
    // store the result.
    StyleListGrip(std::function<void(QPointF)> onMove, std::function<void()> onEnd, QWidget* parent)
        : QWidget(parent), m_onMove(std::move(onMove)), m_onEnd(std::move(onEnd))
    {
        setFixedSize(16, 16);
        setCursor(Qt::SizeFDiagCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(0.8);
        p.setPen(QPen(uicolor::muted(this), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 14), QPointF(14, 4));
        p.drawLine(QPointF(9, 14), QPointF(14, 9));
        p.drawLine(QPointF(10, 14), QPointF(14, 14));
        p.drawLine(QPointF(14, 10), QPointF(14, 14));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_last = event->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_last)
            return;
        // Global coordinates are needed because the grip itself moves while the list is resized;
        // local ones would shift under the pointer.
        const QPointF now = event->globalPosition();
        if (m_onMove)
            m_onMove(now - *m_last);
        m_last = now;
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (!m_last)
            return;
        m_last.reset();
        if (m_onEnd)
            m_onEnd();
    }

private:
    std::function<void(QPointF)> m_onMove;
    std::function<void()> m_onEnd;
    // Also tells whether a drag is running: it is set by a left press and empty otherwise, so
    // moves with another button do nothing.
    std::optional<QPointF> m_last;
};

// Draws a brush leaning to the upper left, centred in `box`. Its size is fixed, from 13 units
// above the centre to 12 below before the rotation, so `box` only positions it. The painter's
// state is restored at the end.
void paintStyleBrushSymbol(QPainter& p, const QRectF& box, const QColor& colour, bool filled)
{
    p.save();
    p.translate(box.center());
    p.rotate(-45);
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(0, 12), QPointF(0, 2));
    QPainterPath tip;
    tip.moveTo(-4, 1);
    tip.lineTo(4, 1);
    tip.quadTo(4, -8, 0, -13);
    tip.quadTo(-4, -8, -4, 1);
    p.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
    p.drawPath(tip);
    p.restore();
}

// An element that is not a string becomes its JSON text, so 7 gives "7". Asking such an element
// for a string would throw.
QString jsonNameText(const Json& element)
{
    if (element.is_string())
        return QString::fromStdString(element.get<std::string>());
    return json::dump(element);
}

} // namespace

namespace stylepicker {

// Returns null when the text is not valid JSON or not an array, but an empty list for "[]".
// `_loadOrder` depends on that difference to decide whether to fall back.
std::optional<QStringList> _parseNames(const QByteArray& text)
{
    const auto parsed = json::tryParse(QString::fromUtf8(text));
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QStringList names;
    for (const Json& element : *parsed)
        names.append(jsonNameText(element));
    return names;
}

// Sorts the built-in styles by a stored list of names. Unknown names are skipped and styles the
// list lacks follow in their built-in order, so no style is lost when the stored list is out of
// date. With styles A, B, C and the order C, X, A the result is C, A, B.
QList<BookArtStyle> _baseOrder(const std::optional<QStringList>& order)
{
    const QList<BookArtStyle>& builtIn = AppConstants::bookArtStyles();
    if (!order || order->isEmpty())
        return builtIn;
    // Marks styles by position, not by name, so a name that is repeated in the order cannot add
    // the same style twice.
    QList<bool> taken(builtIn.size(), false);
    QList<BookArtStyle> result;
    for (const QString& name : *order) {
        for (qsizetype i = 0; i < builtIn.size(); ++i) {
            if (!taken[i] && builtIn[i].name == name) {
                taken[i] = true;
                result.append(builtIn[i]);
                break;
            }
        }
    }
    for (qsizetype i = 0; i < builtIn.size(); ++i)
        if (!taken[i])
            result.append(builtIn[i]);
    return result;
}

// Splits the list in two and keeps the given order within each part. The order in which favourites
// were added has no effect.
QList<BookArtStyle> _favoritesFirst(const QList<BookArtStyle>& styles, const QStringList& favorites)
{
    QList<BookArtStyle> first;
    QList<BookArtStyle> rest;
    for (const BookArtStyle& style : styles)
        (favorites.contains(style.name) ? first : rest).append(style);
    return first + rest;
}

// Without preferences, or with a stored value that cannot be parsed, there are no favourites.
// Duplicates are dropped because `toggleFavorite` removes only one occurrence, so a second one
// would keep the star lit.
QStringList _loadFavorites(const LayoutPrefs* prefs)
{
    if (!prefs)
        return {};
    QStringList favorites;
    for (const QString& name : _parseNames(prefs->string(kFavoritesKey, QStringLiteral("[]")).toUtf8()).value_or(QStringList()))
        if (!favorites.contains(name))
            favorites.append(name);
    return favorites;
}

// The user's own order file wins over the one among the assets. The fallback applies when the own
// file cannot be opened or holds no JSON array; an own file with an empty array still counts, and
// `_baseOrder` then gives the built-in order.
std::optional<QStringList> _loadOrder(const StyleServices& services)
{
    auto readNames = [](const QString& path) -> std::optional<QStringList> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return _parseNames(file.readAll());
    };
    if (std::optional<QStringList> own = readNames(stylesamples::orderFilePath(services)))
        return own;
    return readNames(stylesamples::assetOrderFilePath(services));
}

bool _saveOrder(const StyleServices& services, const QStringList& names)
{
    if (!QDir().mkpath(stylesamples::sampleFolder(services)))
        return false;
    Json array = Json::array();
    for (const QString& name : names)
        array.push_back(name.toStdString());
    const QByteArray text = QByteArray::fromStdString(json::dumpUtf8(array));
    // The text goes to a temporary file that replaces the real one only on `commit`, so a failed
    // or partial write leaves the earlier order in place.
    QSaveFile file(stylesamples::orderFilePath(services));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// Limits a size to what the screen has room for, leaving 80 pixels beside the list and 180 above
// and below. On a 1366x768 screen the largest list is 1286x588.
QSizeF shownListSize(QSizeF stored, QSize screen)
{
    // The maximum never drops below the minimum, since `std::clamp` needs ordered limits. A screen
    // 400 wide would give 320, so 380 is used and the list may be wider than the screen allows
    // for.
    const double maxW = std::max(kMinListWidth, double(screen.width()) - 80);
    const double maxH = std::max(kMinListHeight, double(screen.height()) - 180);
    return {std::clamp(stored.width(), kMinListWidth, maxW), std::clamp(stored.height(), kMinListHeight, maxH)};
}

} // namespace stylepicker

// ---- thumbnail ----

HoverStyleThumb::HoverStyleThumb(const QString& picturePath, bool selected, QWidget* parent)
    : QWidget(parent)
    , m_selected(selected)
{
    // An empty path leaves `m_image` null, and `paintEvent` then draws the brush symbol. The same
    // symbol shows until a requested picture arrives.
    setFixedSize(kThumbSide, kThumbSide);
    if (picturePath.isEmpty())
        return;
    // Decoded once at the preview's width; the thumbnail crops from it.
    const int width = int(std::ceil(kPreviewWidth * devicePixelRatioF()));
    ImageCache::instance().request(picturePath, width, this, [this](const QImage& image, QSize) {
        m_image = image;
        update();
    });
}

// The preview is a child of the window, not of the thumbnail, so it would stay on screen when a
// rebuild deletes the thumbnail under the pointer.
HoverStyleThumb::~HoverStyleThumb() { removePreview(); }

void HoverStyleThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel leaves room for the outline: the selected pen is 2 wide and centred
    // on the path, so it reaches exactly to the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    const QColor primary = uicolor::primary(this);
    if (m_image.isNull()) {
        p.fillPath(clip, palette().color(QPalette::AlternateBase).darker(104));
        paintStyleBrushSymbol(p, box, m_selected ? primary : uicolor::muted(this), m_selected);
    } else {
        p.save();
        p.setClipPath(clip);
        // The crop is made in device pixels and drawn into the logical rectangle, which keeps it
        // sharp on scaled screens. At a ratio of 2 the crop is 104x104 for a 52x52 thumbnail.
        p.drawImage(rect(), croppedToFill(m_image, size() * devicePixelRatioF()));
        p.restore();
    }
    p.setPen(QPen(m_selected ? primary : uicolor::outlineVariant(this), m_selected ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

void HoverStyleThumb::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    showPreview();
}

void HoverStyleThumb::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    removePreview();
}

// Does nothing while no picture is loaded or a preview already exists, so there is at most one per
// thumbnail.
void HoverStyleThumb::showPreview()
{
    if (!isLoaded() || m_preview || !window())
        return;
    // Keeps the picture's proportions: 800x600 gives 280 * 600 / 800 = 210. The minimum of 1
    // covers very flat pictures, whose height would round to 0 and give an empty image.
    const int height = std::max(1, int(std::lround(double(m_image.height()) * kPreviewWidth / m_image.width())));
    // As a child of the window the preview can extend past the scroll area, which would clip a
    // child of the row.
    auto* preview = new QLabel(window());
    preview->setObjectName(QStringLiteral("styleSamplePreview"));
    preview->setProperty("overlay", true);
    // Clicks and hovering pass through to the rows that the preview covers.
    preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    preview->setStyleSheet(QStringLiteral("#styleSamplePreview { background: palette(window); border: 1px solid "
                                          "palette(mid); border-radius: 14px; padding: 0px; }"));
    // The picture itself gets the rounded corners; the frame draws the outline.
    QImage rounded(QSize(kPreviewWidth, height) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    {
        // The painter must be finished before the image is converted, hence the inner block. It
        // works in device pixels because the pixel ratio is set only afterwards, so the corner
        // radius is multiplied by hand.
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rounded.rect()), 14 * devicePixelRatioF(), 14 * devicePixelRatioF());
        p.setClipPath(clip);
        p.drawImage(rounded.rect(), croppedToFill(m_image, rounded.size()));
    }
    rounded.setDevicePixelRatio(devicePixelRatioF());
    preview->setPixmap(QPixmap::fromImage(rounded));
    // The extra 2 pixels hold the one-pixel border on each side.
    preview->setFixedSize(kPreviewWidth + 2, height + 2);
    preview->setAlignment(Qt::AlignCenter);
    auto* shadow = new QGraphicsDropShadowEffect(preview);
    shadow->setColor(QColor(0, 0, 0, int(0.28 * 255)));
    shadow->setOffset(0, 8);
    shadow->setBlurRadius(20);
    preview->setGraphicsEffect(shadow);
    m_preview = preview;
    placePreview();
}

void HoverStyleThumb::removePreview()
{
    if (m_preview)
        delete m_preview.data();
}

// Puts the preview 12 pixels right of the thumbnail, with their middles level. It runs again
// whenever the list scrolls, and returns at once for thumbnails without a preview.
void HoverStyleThumb::placePreview()
{
    if (!m_preview)
        return;
    // A thumbnail scrolled out of the list has no visible region. Its preview is hidden, not
    // deleted, so it can return when the row scrolls back.
    if (visibleRegion().isEmpty() || !isVisible()) {
        m_preview->hide();
        return;
    }
    const QPoint rightMiddle = mapTo(window(), QPoint(width(), height() / 2));
    m_preview->move(rightMiddle.x() + 12, rightMiddle.y() - m_preview->height() / 2);
    m_preview->show();
    m_preview->raise();
}

// ---- dialog ----

StylePickerDialog::StylePickerDialog(const QString& current, QWidget* parent)
    : StylePickerDialog(current, appStyleServices(), parent)
{
}

// Settings and order are read first because the first `rebuild` needs them. That call comes last,
// as it uses the scroll area, the list frame and the buttons in `m_actions`.
StylePickerDialog::StylePickerDialog(const QString& current, StyleServices services, QWidget* parent)
    : QDialog(parent)
    , m_current(current)
    , m_services(std::move(services))
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.stylePickerTitle());
    // Without a cloud service the dialog behaves as for an ordinary profile.
    m_admin = m_services.cloud && m_services.cloud->isAdminProfile();
    m_favorites = stylepicker::_loadFavorites(m_services.prefs);
    if (m_services.prefs) {
        // The stored size is kept as it is in `m_w` and `m_h` and limited only for display, so
        // opening the dialog on a small screen does not overwrite a larger size.
        const QSizeF stored = parseModalSize(m_services.prefs->string(kSizeKey),
                                             {stylepicker::defaultWidth, stylepicker::defaultHeight});
        m_w = stored.width();
        m_h = stored.height();
    }
    // Two small local files: read before the first frame, so no loading state shows.
    m_order = stylepicker::_loadOrder(m_services);

    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(l.stylePickerTitle(), this));

    m_listFrame = new QWidget(this);
    auto* frameGrid = new QGridLayout(m_listFrame);
    frameGrid->setContentsMargins(0, 0, 0, 0);
    frameGrid->setVerticalSpacing(0);
    m_scroll = new QScrollArea(m_listFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frameGrid->addWidget(m_scroll, 0, 0);
    auto* grip = new StyleListGrip([this](QPointF delta) { resizeListBy(delta); }, [this] { finishListResize(); },
                                   m_listFrame);
    // Below the list's corner, not on it: over the list it would hide the
    // end of the scroll bar.
    frameGrid->addWidget(grip, 1, 0, Qt::AlignRight | Qt::AlignBottom);
    // Previews belong to the window and do not scroll with the rows, so they are moved by hand.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        for (HoverStyleThumb* thumb : m_thumbs)
            thumb->placePreview();
    });
    column->addWidget(m_listFrame, 0, Qt::AlignLeft);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    if (m_admin) {
        auto* makeAll = new QPushButton(QStringLiteral("▦  ") + l.stylePickerGenerateSamples(), this);
        makeAll->setObjectName(QStringLiteral("generateStyleSamples"));
        makeAll->setFlat(true);
        QPalette pal = makeAll->palette();
        pal.setColor(QPalette::ButtonText, uicolor::primary(this));
        makeAll->setPalette(pal);
        connect(makeAll, &QPushButton::clicked, this, &StylePickerDialog::generateAllSamples);
        actions->addWidget(makeAll);
        m_actions << makeAll;
    }
    auto* cancel = new QPushButton(l.sharedCancel(), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    m_actions << cancel;
    column->addLayout(actions);

    const QSize shown = shownListSize();
    // The fixed size covers the whole frame, so the strip with the grip is taken from the list's
    // height.
    m_listFrame->setFixedSize(shown);
    rebuild();
}

// The fallback of 1920x1080 is used only when Qt reports no screen at all.
QSize StylePickerDialog::screenSize() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(1920, 1080);
}

QSize StylePickerDialog::shownListSize() const
{
    return stylepicker::shownListSize({m_w, m_h}, screenSize()).toSize();
}

// Stores the limited size, so pulling past a limit builds up no hidden distance and the list
// reacts at once when the pointer turns back. At the maximum width of 1286 a step of +50 stays
// 1286, and a following -10 gives 1276.
void StylePickerDialog::resizeListBy(QPointF delta)
{
    const QSize screen = screenSize();
    const QSizeF next = stylepicker::shownListSize({m_w + delta.x(), m_h + delta.y()}, screen);
    m_w = next.width();
    m_h = next.height();
    m_listFrame->setFixedSize(shownListSize());
    adjustSize();
}

// Writes once at the end of a drag instead of on every mouse move.
void StylePickerDialog::finishListResize()
{
    if (m_services.prefs)
        m_services.prefs->setString(kSizeKey, formatModalSize({m_w, m_h}));
}

QWidget* StylePickerDialog::row(int index) const { return index >= 0 && index < m_rows.size() ? m_rows[index] : nullptr; }

HoverStyleThumb* StylePickerDialog::thumb(int index) const
{
    return index >= 0 && index < m_thumbs.size() ? m_thumbs[index] : nullptr;
}

// Compares prompts, since the caller passes a prompt and not a name. Returns -1 when the current
// prompt belongs to no listed style.
int StylePickerDialog::selectedRow() const
{
    for (int i = 0; i < m_shown.size(); ++i)
        if (m_shown[i].prompt == m_current)
            return i;
    return -1;
}

void StylePickerDialog::chooseRow(int index)
{
    if (index < 0 || index >= m_shown.size())
        return;
    // Must be set before `accept`, because `openStylePicker` reads the chosen prompt once the
    // dialog has finished.
    m_chosen = m_shown[index].prompt;
    accept();
}

// `removeOne` reports whether the name was there, so one call both tests and removes it. Must not
// be called directly from a star's click, since `rebuild` deletes that star. Without preferences
// the change lasts only as long as the dialog.
void StylePickerDialog::toggleFavorite(const QString& name)
{
    if (!m_favorites.removeOne(name))
        m_favorites.append(name);
    rebuild();
    if (m_services.prefs) {
        Json array = Json::array();
        for (const QString& favorite : m_favorites)
            array.push_back(favorite.toStdString());
        m_services.prefs->setString(kFavoritesKey, json::dump(array));
    }
}

// Both indexes are positions in the base order. They match the row indexes only because `rebuild`
// shows admins that order without moving favourites up. `to` is the position after the row has
// been taken out, as `QList::move` expects.
void StylePickerDialog::moveRow(int from, int to)
{
    if (!m_admin)
        return;
    QStringList names;
    for (const BookArtStyle& style : baseOrder())
        names.append(style.name);
    if (from < 0 || from >= names.size() || to < 0 || to >= names.size() || from == to)
        return;
    names.move(from, to);
    m_order = names;
    rebuild();
    stylepicker::_saveOrder(m_services, names); // a failure leaves the order in this dialog only
}

// Counts the other rows whose middle lies above the pointer. Leaving out the dragged row makes the
// result its final position: dragging row 0 to just below the middle of row 2 counts rows 1 and 2
// and gives 2. The result always lies between 0 and the last row.
int StylePickerDialog::dropPosition(int from, double yInList) const
{
    int position = 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (i != from && m_rows[i]->geometry().center().y() < yInList)
            ++position;
    return position;
}

void StylePickerDialog::generateAllSamples()
{
    // The dialog may be closed and deleted before the work ends, so the continuation holds a
    // guarded pointer and checks it first.
    generateStyleSamples(this, m_services).then([self = QPointer<StylePickerDialog>(this)] {
        if (!self)
            return;
        ++self->m_generation;
        // A thumbnail requests its picture only in its constructor, so new samples appear only
        // through new rows.
        self->rebuild();
    });
}

void StylePickerDialog::regenerateSample(int index)
{
    if (index < 0 || index >= m_shown.size())
        return;
    regenerateStyleSample(this, m_services, m_shown[index]).then([self = QPointer<StylePickerDialog>(this)](bool written) {
        // When nothing was written the old picture is still right, and the rows stay as they are.
        if (!self || !written)
            return;
        ++self->m_generation;
        self->rebuild();
    });
}

// The scroll position is read before the rows are replaced and set again afterwards, so a star
// click or a move does not throw the list back to the top.
void StylePickerDialog::rebuild()
{
    const int scroll = m_scroll->verticalScrollBar()->value();
    m_shown = m_admin ? baseOrder() : stylepicker::_favoritesFirst(baseOrder(), m_favorites);
    // Both lists hold plain pointers. They are refilled before `setWidget` deletes the old rows,
    // so a scroll signal during the exchange reaches only the new thumbnails.
    m_rows.clear();
    m_thumbs.clear();
    // Has no parent until `setWidget` takes ownership of it.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < m_shown.size(); ++i) {
        if (i > 0 && !m_admin) {
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: palette(mid); border: none;"));
            layout->addWidget(divider);
        }
        layout->addWidget(makeRow(m_shown[i], i));
    }
    layout->addStretch(1);
    m_scroll->setWidget(content); // deletes the old rows (and their previews)
    m_scroll->verticalScrollBar()->setValue(scroll);
    // The rows are made again after the buttons below them: Tab reads them first.
    tabAfter(m_listFrame, m_actions);
}

// Must be called in the order of `m_shown`, because it appends to `m_rows` and `m_thumbs` and
// `index` has to match the position there. The index held by the callbacks is valid until the next
// rebuild, which replaces the whole row.
QWidget* StylePickerDialog::makeRow(const BookArtStyle& style, int index)
{
    const AppLocalizations& l = uiTexts(this);
    const bool selected = style.prompt == m_current;
    auto* row = new StyleRowFrame([this, index] { chooseRow(index); }, nullptr);
    row->setObjectName(QStringLiteral("style-") + style.name);
    if (selected) {
        // Without this Qt does not paint the `Window` colour of a child widget, and the tint would
        // not show.
        row->setAutoFillBackground(true);
        QPalette pal = row->palette();
        pal.setColor(QPalette::Window, uicolor::withAlpha(uicolor::primary(this), 0.12));
        row->setPalette(pal);
    }
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(12);
    auto* thumb = new HoverStyleThumb(stylesamples::samplePicturePath(m_services, style), selected, row);
    // The generation number changes after new samples are made, so the new thumbnail's name
    // differs from that of the one it replaces.
    thumb->setObjectName(style.sampleFileName() + QLatin1Char('-') + QString::number(m_generation));
    layout->addWidget(thumb, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(style.name, row);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    texts->addWidget(new StylePromptLabel(style.prompt, row));
    layout->addLayout(texts, 1);

    if (m_admin) {
        auto* again = new QToolButton(row);
        again->setText(QStringLiteral("⟳"));
        again->setToolTip(l.stylePickerRegenerateSample());
        again->setAutoRaise(true);
        connect(again, &QToolButton::clicked, this, [this, index] { regenerateSample(index); });
        layout->addWidget(again);
    }
    const bool favorite = m_favorites.contains(style.name);
    auto* star = new QToolButton(row);
    star->setObjectName(QStringLiteral("favorite"));
    star->setText(favorite ? QStringLiteral("★") : QStringLiteral("☆"));
    star->setToolTip(favorite ? l.stylePickerFavoriteRemove() : l.stylePickerFavoriteAdd());
    star->setAutoRaise(true);
    QPalette starPalette = star->palette();
    starPalette.setColor(QPalette::ButtonText, favorite ? kFavoriteAmber : uicolor::muted(this));
    star->setPalette(starPalette);
    QFont starFont = star->font();
    starFont = uifont::scaled(starFont, 1.3);
    star->setFont(starFont);
    // The star remembers the name instead of the index, as favourites are stored by name.
    const QString styleName = style.name;
    // Deferred: the toggle rebuilds the rows, this button among them.
    connect(star, &QToolButton::clicked, this, [this, styleName] {
        QMetaObject::invokeMethod(this, [this, styleName] { toggleFavorite(styleName); }, Qt::QueuedConnection);
    });
    layout->addWidget(star);
    if (m_admin) {
        auto* handle = new StyleDragHandle(
            [this, index](QPoint globalPos) {
                QWidget* content = m_scroll->widget();
                // The target is worked out now, while the rows still lie where the user dropped.
                // Only the move is queued, because it rebuilds the list and would delete this
                // handle during its own mouse event.
                const int to = dropPosition(index, content->mapFromGlobal(globalPos).y());
                QMetaObject::invokeMethod(this, [this, index, to] { moveRow(index, to); }, Qt::QueuedConnection);
            },
            row);
        handle->setToolTip(l.stylePickerDragHandle());
        layout->addWidget(handle);
    }
    m_rows.append(row);
    m_thumbs.append(thumb);
    return row;
}

void openStylePicker(QWidget* parent, const QString& current, QObject* guard, StylePicked done)
{
    openStylePicker(parent, current, appStyleServices(), guard, std::move(done));
}

// `done` gets the chosen prompt only after an accepted dialog and an empty value otherwise, so a
// caller can tell cancelling from picking a style. An empty `done` is allowed and skipped.
void openStylePicker(QWidget* parent, const QString& current, const StyleServices& services, QObject* guard,
                     StylePicked done)
{
    openDialogThen(new StylePickerDialog(current, services, parent), guard,
                   [done = std::move(done)](StylePickerDialog& dialog) {
                       if (done)
                           done(dialog.result() == QDialog::Accepted ? dialog.chosenPrompt() : std::nullopt);
                   });
}

#include "moc_style_picker.cpp"
