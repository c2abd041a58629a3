/*
 * Covers a window with a dark barrier and shows one version of a scene's picture at a time,
 * zoomable or as a before/after comparison with the version ahead of it. Navigation, the compare
 * toggle and book notifications change a little state (index, compare flag) or nothing at all,
 * then run refresh(), which derives the visible widgets from the version list and the book and
 * ends in relayout(). Pixels arrive later from the image cache, so the picture and the slider
 * check that an answer still belongs to the path they show. Slow actions run as futures that may
 * outlive the lightbox and therefore hold guarded pointers or copies. A separate dialog shows the
 * prompt and style of a version and copies them.
 */
#include "widgets/image_lightbox.h"

#include "models/user_profile.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/cloud_provider.h"
#include "theme/app_theme.h"
#include "utils/worker_task.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fade_in_image.h"
#include "widgets/highlighting_text_controller.h"
#include "widgets/image_cache.h"
#include "widgets/image_info_badge.h"
#include "widgets/image_timeline.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// The button refuses keyboard focus, so clicking it leaves the focus on the lightbox and the arrow
// keys keep working. The first "color:" entry of the style sheet is what refresh() rewrites to
// tint the compare button.
QToolButton* lightboxIconButton(QWidget* parent, const QString& glyph, const QString& tooltip, int pixel = 20)
{
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{color:white;font-size:%1px;border:none;padding:4px;}"
                                    "QToolButton:hover{background:rgba(255,255,255,40);border-radius:6px;}"
                                    "QToolButton::menu-indicator{image:none;}")
                         .arg(pixel));
    return b;
}

/// A label of white text on a translucent black chip.
QString lightboxChipStyle(int radius, int pixel)
{
    return QStringLiteral("background:rgba(0,0,0,138);color:white;border-radius:%1px;padding:4px 8px;font-size:%2px;")
        .arg(radius)
        .arg(pixel);
}

// Builds the scheme for the prompt highlighting from the widget's own palette: the highlight
// colour is the seed, and a window colour with a lightness below 128 (of 0 to 255) counts as dark.
ColorScheme lightboxScheme(const QWidget* w)
{
    const QPalette p = w->palette();
    return ColorScheme::fromSeed(p.color(QPalette::Highlight).rgb(), p.color(QPalette::Window).lightness() < 128);
}

} // namespace

// --- key rule ----------------------------------------------------------------

LightboxShortcuts::LightboxShortcuts(QWidget* host) : QObject(host)
{
    // The host must be able to hold the focus, because the filter sees just those key events that
    // are delivered to the host itself, directly or passed up by a child that left them unhandled.
    host->setFocusPolicy(Qt::StrongFocus);
    host->installEventFilter(this);
}

bool LightboxShortcuts::textInputFocused()
{
    return isTextInputWidget(QApplication::focusWidget());
}

// Returns true when the key was used, which makes the event filter swallow it. The order matters:
// Escape is tested before the text input check and so closes even while a text field has the
// focus, whereas Left and Right are left to the field for moving its cursor.
bool LightboxShortcuts::handleKey(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    if (event.key() == Qt::Key_Escape) {
        emit closeRequested();
        return true;
    }
    if (textInputFocused())
        return false;
    if (event.key() == Qt::Key_Left) {
        emit previousRequested();
        return true;
    }
    if (event.key() == Qt::Key_Right) {
        emit nextRequested();
        return true;
    }
    return false;
}

// Runs ahead of the host's own key handling. Key presses are decided by handleKey() alone; a false
// result lets them go on to the host as usual.
bool LightboxShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return handleKey(*static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

// --- before / after ----------------------------------------------------------

BeforeAfterSlider::BeforeAfterSlider(const QString& beforeFile, const QString& afterFile, const QString& beforeLabel,
                                     const QString& afterLabel, int revision, QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::SizeHorCursor);
    setFiles(beforeFile, afterFile, beforeLabel, afterLabel, revision);
}

// Turns a pointer x into the divider's share of the width, held within 0 to 1 so that a drag
// beyond the edge stops there: x 150 of 600 gives 0.25, x -20 gives 0. A widget without width yet
// yields the middle instead of a division by zero.
double BeforeAfterSlider::positionFor(double x, double width)
{
    return width <= 0 ? 0.5 : std::clamp(x / width, 0.0, 1.0);
}

// Can be called on each refresh: the pictures are requested again only when a path or the revision
// differs, while new labels just need a repaint. The divider position is left alone, so it stays
// put when the user steps through versions.
void BeforeAfterSlider::setFiles(const QString& beforeFile, const QString& afterFile, const QString& beforeLabel,
                                 const QString& afterLabel, int revision)
{
    const bool reload = beforeFile != m_before || afterFile != m_after || revision != m_revision;
    m_before = beforeFile;
    m_after = afterFile;
    m_beforeLabel = beforeLabel;
    m_afterLabel = afterLabel;
    m_revision = revision;
    if (reload)
        load();
    update();
}

void BeforeAfterSlider::load()
{
    // Both old pictures go first, so the new labels are not shown over the previous pair while the
    // cache is working.
    m_beforeImage = {};
    m_afterImage = {};
    const QString before = m_before;
    const QString after = m_after;
    ImageCache::instance().request(before, kDecodeWidth, this, [this, before](const QImage& image, QSize) {
        // The answer may come after another setFiles(); comparing the captured path with the
        // current one drops such a late picture.
        if (before == m_before) {
            m_beforeImage = image;
            update();
        }
    });
    ImageCache::instance().request(after, kDecodeWidth, this, [this, after](const QImage& image, QSize) {
        if (after == m_after) {
            m_afterImage = image;
            update();
        }
    });
}

// The before picture is drawn whole and the after picture over it, clipped to the part right of
// the divider. With a width of 800 and a position of 0.25 the divider stands at x 200 and the
// after picture covers 200 to 800. A picture that has not arrived is skipped, while chips and
// divider are painted regardless.
void BeforeAfterSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const double w = box.width();
    const double x = m_position * w;
    if (!m_beforeImage.isNull())
        p.drawImage(fittedImageRect(m_beforeImage.size(), box, ImageFit::contain), m_beforeImage);
    if (!m_afterImage.isNull()) {
        p.save();
        // The clip sits between save() and restore(), as it would otherwise also cut off the left
        // chip and half of the divider drawn later.
        p.setClipRect(QRectF(x, 0, w - x, box.height()));
        p.drawImage(fittedImageRect(m_afterImage.size(), box, ImageFit::contain), m_afterImage);
        p.restore();
    }
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const QFontMetrics fm(f);
    // Paints a label 10 px from the bottom and from its side edge, with 8 px of room left and
    // right of the text and 4 px above and below it. It changes pen and brush, so the divider code
    // after it sets its own.
    const auto chip = [&](const QString& text, bool right) {
        const QRectF r(0, 0, fm.horizontalAdvance(text) + 16, fm.height() + 8);
        QRectF at = r.translated(right ? box.width() - r.width() - 10 : 10, box.height() - r.height() - 10);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 138));
        p.drawRoundedRect(at, 6, 6);
        p.setPen(Qt::white);
        p.drawText(at, Qt::AlignCenter, text);
    };
    chip(m_beforeLabel, false);
    chip(m_afterLabel, true);
    p.fillRect(QRectF(x - 1, 0, 2, box.height()), Qt::white);
    const QRectF handle(x - 16, box.height() / 2 - 16, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(handle);
    p.setPen(QColor(60, 60, 60));
    QFont hf = font();
    hf.setPixelSize(18);
    p.setFont(hf);
    p.drawText(handle, Qt::AlignCenter, QStringLiteral("⇔"));
}

// A press moves the divider there at once, without having to hit the handle. Accepting it keeps
// the press from travelling up to the lightbox, where a left press closes.
void BeforeAfterSlider::mousePressEvent(QMouseEvent* event)
{
    m_position = positionFor(event->position().x(), width());
    update();
    event->accept();
}

void BeforeAfterSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_position = positionFor(event->position().x(), width());
        update();
    }
    event->accept();
}

// --- the zoomable picture -----------------------------------------------------

LightboxPicture::LightboxPicture(QWidget* parent) : QWidget(parent) {}

// An unchanged path and revision return early, which keeps zoom and pan when a book notification
// merely refreshes the lightbox. Anything else starts over at zoom 1, centred, and empty until the
// cache answers.
void LightboxPicture::setImage(const QString& path, int revision)
{
    if (path == m_path && revision == m_revision)
        return;
    m_path = path;
    m_revision = revision;
    m_image = {};
    m_zoom = 1;
    m_pan = {};
    // Large enough for a close look, bounded so one print file cannot empty the cache.
    ImageCache::instance().request(path, 4096, this, [this, path, revision](const QImage& image, QSize) {
        // The revision is compared too, since the same path can hold new content after an edit; an
        // answer to the older request is then ignored.
        if (path == m_path && revision == m_revision) {
            m_image = image;
            update();
        }
    });
    update();
}

// Multiplies the zoom, limited to 1 up to kMaxZoom, and shifts the pan to match. For a pointer 100
// px right of the centre, zoom 1 and no pan, a factor of 1.2 gives a pan of 100 - 100 * 1.2 = -20;
// the image point at 100 is then drawn at -20 + 120 = 100, where it was.
void LightboxPicture::zoomBy(double factor, QPointF at)
{
    const double next = std::clamp(m_zoom * factor, 1.0, kMaxZoom);
    // Uses next / m_zoom, the ratio after clamping, and not the factor asked for; at the zoom
    // limit the ratio is 1 and the pan stays as it is. It has to run before m_zoom is overwritten.
    const QPointF centre = QRectF(rect()).center();
    // Keep the point under the pointer where it is.
    m_pan = at - centre - (at - centre - m_pan) * (next / m_zoom);
    m_zoom = next;
    // At zoom 1 the picture fits the widget again, so a leftover pan would just leave it off
    // centre.
    if (m_zoom <= 1.0)
        m_pan = {};
    update();
}

void LightboxPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull())
        return;
    QRectF r = fittedImageRect(m_image.size(), rect(), ImageFit::contain);
    // For a decoded picture of 400 × 300 in a widget of 1000 × 900 the fit would be 1000 × 750;
    // instead it is placed at its own size with its top left corner at (300, 300). Zooming still
    // enlarges it from there.
    if (r.width() > m_image.width()) // never blown up past its decoded size
        r = QRectF(QPointF(0, 0), QSizeF(m_image.size())).translated(QRectF(rect()).center() -
                                                                       QPointF(m_image.width() / 2.0, m_image.height() / 2.0));
    const QPointF c = QRectF(rect()).center();
    // Together the three steps map a point p to c + m_pan + m_zoom * (p - c). zoomBy() computes
    // the pan from this same formula, so the two must change together.
    p.translate(c + m_pan);
    p.scale(m_zoom, m_zoom);
    p.translate(-c);
    p.drawImage(r, m_image);
}

void LightboxPicture::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 units for one notch of a common wheel. Two notches give 1.2² = 1.44, one
    // notch back gives 1 / 1.2, and a touchpad's fractions zoom proportionally. Purely horizontal
    // scrolling has a y of 0 and does nothing.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.2, steps), event->position());
    event->accept();
}

// Only records where the press began; whether it was a click or a drag is decided on release.
// Accepting it is needed, since the lightbox below closes on a left press that reaches it.
void LightboxPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressAt = event->position();
        m_last = event->position();
        m_dragged = false;
    }
    event->accept();
}

void LightboxPicture::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    // Once the pointer has gone the platform's drag distance from the press, the gesture stays a
    // drag even if it returns. This also holds at zoom 1, where nothing pans but the release must
    // not count as a click.
    if ((event->position() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance())
        m_dragged = true;
    if (m_dragged && m_zoom > 1.0) {
        m_pan += event->position() - m_last;
        update();
    }
    // Updated on moves below the threshold as well, so that panning begins with a small step and
    // not with a jump over the whole threshold distance.
    m_last = event->position();
}

// Emits clicked() for a left press released without a drag, which the lightbox takes as a request
// to close. The verdict is formed before m_pressAt is reset, because it depends on it.
void LightboxPicture::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressAt && !m_dragged && event->button() == Qt::LeftButton;
    m_pressAt.reset();
    if (click)
        emit clicked();
}

// --- the lightbox --------------------------------------------------------------

ImageLightbox::ImageLightbox(BookEditorProvider& book, const QString& sceneId, std::vector<ImageVersion> versions,
                             int index, LightboxHooks hooks, QWidget* window)
    : QWidget(window), m_book(book), m_sceneId(sceneId), m_versions(std::move(versions)), m_hooks(std::move(hooks)),
      m_window(window)
{
    const AppLocalizations& t = uiTexts(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The empty list is handled apart because std::clamp needs an upper bound that is not below
    // the lower one. With three versions an index of 7 becomes 2, so m_index is valid whenever
    // there are versions.
    m_index = m_versions.empty() ? 0 : std::clamp(index, 0, int(m_versions.size()) - 1);

    m_picture = new LightboxPicture(this);
    connect(m_picture, &LightboxPicture::clicked, this, &ImageLightbox::closeBox);

    m_prev = lightboxIconButton(this, QStringLiteral("‹"), t.imgLightboxPrevious(), 40);
    connect(m_prev, &QToolButton::clicked, this, [this] { move(-1); });
    m_next = lightboxIconButton(this, QStringLiteral("›"), t.imgLightboxNext(), 40);
    connect(m_next, &QToolButton::clicked, this, [this] { move(+1); });

    m_bar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_info = new QLabel(m_bar);
    m_info->setStyleSheet(lightboxChipStyle(8, 13));
    m_info->setTextFormat(Qt::PlainText);
    bar->addWidget(m_info);
    bar->addStretch(1);
    m_promptButton = lightboxIconButton(m_bar, QStringLiteral("🗒"), t.imgLightboxShowPrompt());
    connect(m_promptButton, &QToolButton::clicked, this, &ImageLightbox::showPrompt);
    m_describeButton = lightboxIconButton(m_bar, QStringLiteral("ℹ"), t.imgLightboxDescribe());
    connect(m_describeButton, &QToolButton::clicked, this, &ImageLightbox::describe);
    m_cropButton = lightboxIconButton(m_bar, QStringLiteral("⟲"), t.imgLightboxCrop());
    connect(m_cropButton, &QToolButton::clicked, this, &ImageLightbox::cropImage);
    m_compareButton = lightboxIconButton(m_bar, QStringLiteral("◧"), t.imgLightboxCompare());
    connect(m_compareButton, &QToolButton::clicked, this, &ImageLightbox::toggleCompare);
    m_adminButton = lightboxIconButton(m_bar, QStringLiteral("⋮"), QString());
    m_adminButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_adminButton);
    m_jpgAction = menu->addAction(QStringLiteral("⇲  ") + t.imgLightboxToJpg());
    connect(m_jpgAction, &QAction::triggered, this, &ImageLightbox::convertToJpg);
    m_adminButton->setMenu(menu);
    m_closeButton = lightboxIconButton(m_bar, QStringLiteral("✕"), t.imgTimelineClose());
    connect(m_closeButton, &QToolButton::clicked, this, &ImageLightbox::closeBox);
    for (QToolButton* b : {m_promptButton, m_describeButton, m_cropButton, m_compareButton, m_adminButton,
                           m_closeButton})
        bar->addWidget(b);

    m_activeChip = new QLabel(QStringLiteral("✔  ") + t.imgLightboxActive(), this);
    m_activeChip->setStyleSheet(lightboxChipStyle(12, 14));
    m_restoreButton = new QPushButton(QStringLiteral("⟲  ") + t.imgLightboxRestore(), this);
    m_restoreButton->setFocusPolicy(Qt::NoFocus);
    // The lightbox is no dialog, and the shortcuts filter does not handle Return, so this mark
    // does not bind a key by itself.
    m_restoreButton->setDefault(true);
    m_restoreButton->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border-radius:18px;padding:8px 18px;font-weight:600;}")
            .arg(palette().color(QPalette::Highlight).name()));
    connect(m_restoreButton, &QPushButton::clicked, this, &ImageLightbox::restore);

    m_badge = new ImageInfoBadge(this);
    // Without a page size the badge leaves out the print resolution.
    m_badge->setPageSize(std::nullopt, std::nullopt);

    m_keys = new LightboxShortcuts(this);
    connect(m_keys, &LightboxShortcuts::previousRequested, this, [this] { move(-1); });
    connect(m_keys, &LightboxShortcuts::nextRequested, this, [this] { move(+1); });
    connect(m_keys, &LightboxShortcuts::closeRequested, this, [this] { closeBox(); });

    // Edits made elsewhere reach the lightbox through this subscription; the actions below rely on
    // it and do not refresh after changing the book.
    onBookChanged(&m_book, this, BookChange::Scenes | BookChange::Pictures | BookChange::Covers | BookChange::Details | BookChange::Jobs | BookChange::ImageSets | BookChange::Tray, &ImageLightbox::refresh);
    ImageCache::instance().followBook(m_book);
    // The lightbox lies in no layout, so it takes the window's size here and follows later resizes
    // through the event filter.
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    // Comes last, since it touches nearly all the widgets created above. The slider is the
    // exception: it is made on first use.
    refresh();
}

// The box deletes itself after closing, so a caller should keep the returned pointer guarded.
// Focus is set explicitly because the shortcuts listen on the box itself. With no context there is
// no window and the box becomes a top-level widget.
ImageLightbox* ImageLightbox::open(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                                   const std::vector<ImageVersion>& versions, int index, const LightboxHooks& hooks)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* box = new ImageLightbox(book, sceneId, versions, index, hooks, window);
    box->show();
    box->raise();
    box->setFocus(Qt::OtherFocusReason);
    return box;
}

// Empty for an index outside the list as well as for a version whose file the book cannot name, so
// callers may treat both as nothing to show.
std::optional<QString> ImageLightbox::fileAt(int index) const
{
    if (index < 0 || index >= int(m_versions.size()))
        return std::nullopt;
    return m_book.fileForName(m_versions[size_t(index)].fileName);
}

// m_compare is the user's wish, this is whether it can be met now. On the first version, or when
// the version before has no file, the single picture is shown while the wish is kept for the next
// step.
bool ImageLightbox::comparing() const { return m_compare && m_index >= 1 && fileAt(m_index - 1).has_value(); }

QString ImageLightbox::infoText() const
{
    if (m_versions.empty())
        return {};
    const ImageVersion& v = m_versions[size_t(m_index)];
    const AppLocalizations& t = uiTexts(this);
    return t.imgLightboxInfo(m_index + 1, int(m_versions.size()), ImageTimeline::sourceLabel(v.source, t),
                             ImageTimeline::dateText(v.createdAt));
}

// Brings all widgets in line with the index, the compare flag and the book. It may be run at any
// time and repeatedly; the picture, slider and badge receive path and revision each time.
void ImageLightbox::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const bool empty = m_versions.empty();
    // First switches the whole set on or off; for a non-empty list the code below then hides what
    // does not apply to this version.
    for (QWidget* w : std::initializer_list<QWidget*>{m_picture, m_prev, m_next, m_bar, m_activeChip, m_restoreButton,
                                                      m_badge})
        w->setVisible(!empty);
    if (empty) {
        if (m_slider)
            m_slider->hide();
        // Must return here, as everything below reads m_versions at m_index.
        return;
    }
    const ImageVersion& v = m_versions[size_t(m_index)];
    const QString file = fileAt(m_index).value_or(QString());
    const int revision = m_book.imageEpoch();
    const bool cmp = comparing();
    if (cmp) {
        const QString before = fileAt(m_index - 1).value_or(QString());
        if (!m_slider) {
            // The labels count from one: at index 2 the before picture is number 2 and the after
            // picture number 3.
            m_slider = new BeforeAfterSlider(before, file, t.imgTimelineBefore(m_index), t.imgTimelineAfter(m_index + 1),
                                             revision, this);
            m_slider->lower();
        } else {
            m_slider->setFiles(before, file, t.imgTimelineBefore(m_index), t.imgTimelineAfter(m_index + 1), revision);
        }
        m_slider->show();
        m_picture->hide();
    } else {
        // Turning the comparison off and on again starts the divider in the middle.
        if (m_slider && !m_compare) {
            m_slider->deleteLater();
            m_slider = nullptr;
        }
        // Still present here means the comparison is wanted but not possible for this version; the
        // slider is hidden and kept, and so is its divider position.
        if (m_slider)
            m_slider->hide();
        m_picture->setImage(file, revision);
        m_picture->show();
    }
    m_badge->setFile(file, revision);
    m_badge->setVisible(!cmp);
    m_prev->setVisible(m_index > 0);
    m_next->setVisible(m_index < int(m_versions.size()) - 1);
    m_info->setText(infoText());
    m_promptButton->setVisible(!v.prompt.trimmed().isEmpty());
    m_describeButton->setVisible(bool(m_hooks.describeImage));
    m_cropButton->setVisible(!cmp && bool(m_hooks.openEditor));
    const bool hasPrevious = m_index >= 1 && fileAt(m_index - 1).has_value();
    m_compareButton->setVisible(hasPrevious);
    m_compareButton->setToolTip(cmp ? t.imgLightboxCompareEnd() : t.imgLightboxCompare());
    m_compareButton->setText(cmp ? QStringLiteral("◨") : QStringLiteral("◧"));
    // Replaces the text colour inside the existing style sheet. The pattern matches each
    // "color:…;", and the hover rule escapes it because it says "background:"; writing it as
    // "background-color:" would have it rewritten too.
    m_compareButton->setStyleSheet(m_compareButton->styleSheet().replace(
        QRegularExpression(QStringLiteral("color:[^;]+;")),
        QStringLiteral("color:%1;").arg(cmp ? palette().color(QPalette::Highlight).name() : QStringLiteral("white"))));
    // Without a cloud provider nobody counts as admin, so the menu stays hidden.
    const bool admin = m_hooks.cloud && m_hooks.cloud->effectiveRole() == UserRole::admin;
    m_adminButton->setVisible(admin);
    m_jpgAction->setEnabled(QFileInfo(v.fileName).suffix().toLower() == QLatin1String("png"));
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    // A scene that is gone or has no picture makes no version active, and the restore button is
    // then offered. Chip and button exclude each other, which lets relayout() put both in the same
    // place.
    const bool active = scene && scene->imageFile && *scene->imageFile == v.fileName;
    m_activeChip->setVisible(active);
    m_restoreButton->setVisible(!active);
    // Needed after each change of content, since the sizes of chip, button, bar and badge follow
    // from their texts.
    relayout();
}

// Places all children by hand inside a margin of 24 px and may run before a slider exists. In a
// lightbox of 1000 × 800 the picture gets 952 × 752, and the slider 856 × 640 at (72, 80), leaving
// the arrows and the top bar free.
void ImageLightbox::relayout()
{
    const QRect area = rect().adjusted(24, 24, -24, -24);
    m_picture->setGeometry(area);
    if (m_slider)
        m_slider->setGeometry(area.adjusted(48, 56, -48, -56));
    const QSize arrow = m_prev->sizeHint();
    m_prev->setGeometry(area.left() + 4, area.center().y() - arrow.height() / 2, arrow.width(), arrow.height());
    m_next->setGeometry(area.right() - 4 - arrow.width(), area.center().y() - arrow.height() / 2, arrow.width(),
                        arrow.height());
    m_bar->setGeometry(area.left(), area.top(), area.width(), std::max(40, m_bar->sizeHint().height()));
    for (QWidget* bottom : std::initializer_list<QWidget*>{m_activeChip, m_restoreButton}) {
        const QSize s = bottom->sizeHint();
        bottom->setGeometry(area.center().x() - s.width() / 2, area.bottom() - 12 - s.height(), s.width(), s.height());
    }
    m_badge->adjustSize();
    m_badge->move(area.left() + 8, area.top() + 46);
    // The stacking order is set anew each time, so the controls stay above the picture and a
    // slider created later.
    m_bar->raise();
    m_badge->raise();
    m_prev->raise();
    m_next->raise();
    m_activeChip->raise();
    m_restoreButton->raise();
}

void ImageLightbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 222));
}

// Picture and slider accept their own presses, so this gets presses on the bare barrier and those
// a child has passed up unhandled.
void ImageLightbox::mousePressEvent(QMouseEvent* event)
{
    // A tap on the barrier closes.
    if (event->button() == Qt::LeftButton)
        closeBox();
}

// Only observes the window: the event is passed on, so the window still handles its own resize.
// The children are placed after the new geometry is set, because relayout() measures from rect().
bool ImageLightbox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

// Emits closed() once, however often it is called; a conversion finishing later may call it again.
// Deletion is deferred because the call often comes from a signal of a child button or of the
// picture, which must survive until that signal has returned.
void ImageLightbox::closeBox()
{
    if (m_closing)
        return;
    m_closing = true;
    emit closed();
    hide();
    deleteLater();
}

// Does not wrap around. The check is needed although the arrows are hidden at both ends, because
// the keys call this too; with an empty list it refuses both directions.
void ImageLightbox::move(int delta)
{
    const int next = m_index + delta;
    if (next < 0 || next >= int(m_versions.size()))
        return;
    m_index = next;
    refresh();
}

void ImageLightbox::toggleCompare()
{
    m_compare = !m_compare;
    refresh();
}

void ImageLightbox::restore()
{
    if (m_versions.empty())
        return;
    // A refusal (locked book) changes nothing; the next notification shows the same state.
    m_book.sceneImages().activateImageVersion(m_sceneId, m_versions[size_t(m_index)]).onFailed(qApp, [] {});
}

void ImageLightbox::showPrompt()
{
    if (m_versions.empty())
        return;
    const ImageVersion& v = m_versions[size_t(m_index)];
    showImagePromptDialog(this, v.prompt, v.style);
}

// Reads the file on a worker and hands the bytes to the hook. The task captures just the path,
// never the lightbox, and the continuation runs in the thread of qApp, where widgets may be used.
// An unreadable file throws, ends in onFailed and is dropped silently.
void ImageLightbox::describe()
{
    const std::optional<QString> file = fileAt(m_index);
    if (!file || !m_hooks.describeImage)
        return;
    QPointer<ImageLightbox> guard(this);
    const QString path = *file;
    runWorkerTask([path]() -> QByteArray {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        return f.readAll();
    }).then(qApp, [guard](const QByteArray& bytes) {
          // Both checks are needed: the guard covers a deleted lightbox, m_closing one that is
          // hidden but still waiting for its deletion.
          if (guard && !guard->m_closing)
              guard->m_hooks.describeImage(guard, bytes);
      }).onFailed(qApp, [] {});
}

void ImageLightbox::cropImage()
{
    const std::optional<QString> file = fileAt(m_index);
    if (!file || !m_hooks.openEditor)
        return;
    const AppLocalizations& t = uiTexts(this);
    BookEditorProvider* book = &m_book;
    const QString sceneId = m_sceneId;
    m_hooks.openEditor(this, *file, t.imgLightboxCropSave(), t.imgLightboxCropSaved(),
                       [book, sceneId](const QByteArray& bytes) {
                           return book->sceneImages().setSceneImageFromBytes(sceneId, bytes, QStringLiteral("crop"));
                       });
}

// Converts the shown version and reports the saving. Version, project id, old name and removal
// hook are copied up front, since the lightbox may be gone when the result arrives. No result
// means no saving: the user is told and the lightbox stays open.
void ImageLightbox::convertToJpg()
{
    if (m_versions.empty())
        return;
    const ImageVersion version = m_versions[size_t(m_index)];
    const QString projectId = m_book.project().id;
    const QString oldName = version.fileName;
    QPointer<ImageLightbox> guard(this);
    QPointer<QWidget> window = m_window;
    auto removeCloud = m_hooks.removeCloudImages;
    m_book.print().convertVersionToJpg(m_sceneId, version)
        .then(qApp,
              [guard, window, projectId, oldName, removeCloud](const std::optional<std::pair<qint64, qint64>>& result) {
                  if (!result) {
                      if (guard)
                          showSnack(guard, uiTexts(guard).imgLightboxNoSaving(), SnackKind::info);
                      return;
                  }
                  // The result holds the sizes before and after: 3000000 and 600000 bytes leave
                  // 2400000, reported as "2.3 MB".
                  const qint64 saved = result->first - result->second;
                  // The replaced file leaves the server whether or not the lightbox is still shown.
                  QFuture<void> removal = removeCloud ? removeCloud(projectId, {oldName}) : QFuture<void>();
                  // Closes the lightbox and shows the message on the window, as a message on the
                  // lightbox would vanish with it. Each part is skipped if its widget no longer
                  // exists.
                  const auto finish = [guard, window, saved] {
                      if (guard)
                          guard->closeBox();
                      if (window)
                          showSnack(window, uiTexts(window).imgTimelineConvertJpgDone(formatBytes(saved)),
                                    SnackKind::success);
                  };
                  // Without the hook the future above is a default one, which counts as cancelled
                  // and would never run a continuation, so finish() is called directly.
                  if (!removeCloud) {
                      finish();
                      return;
                  }
                  // A failed removal is dropped; the conversion still counts as done.
                  removal.then(qApp, finish).onFailed(qApp, finish);
              })
        .onFailed(qApp, [] {});
}

// Counts in steps of 1024, with whole KB below 1048576 bytes and one decimal from there on: 1500
// gives "1 KB", 1048576 gives "1.0 MB". QString::number writes a point in every locale.
QString ImageLightbox::formatBytes(qint64 bytes)
{
    if (bytes < 1048576)
        return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// --- prompt dialog -----------------------------------------------------------

QString imagePromptClipboardText(const QString& prompt, const QString& style)
{
    QString text = prompt.trimmed();
    if (!style.trimmed().isEmpty())
        text += QStringLiteral("\n\nStil: ") + style.trimmed();
    return text;
}

// Opens the dialog without blocking and returns at once; the dialog deletes itself when closed. An
// empty prompt shows just a notice, with neither style nor copy button, even if there is a style.
void showImagePromptDialog(QWidget* parent, const QString& rawPrompt, const QString& rawStyle)
{
    const QString prompt = rawPrompt.trimmed();
    const QString style = rawStyle.trimmed();
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(t.imgPromptTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(QStringLiteral("🗒  ") + t.imgPromptTitle(), dialog));
    const int screenWidth = parent && parent->screen() ? parent->screen()->availableGeometry().width() : 1280;
    // At most 460 px, less on narrow screens to leave 80 px free: a screen of 500 gives 420. A
    // reported width below 80 would turn negative and falls back to 460.
    const int width = screenWidth < 80 ? 460 : std::min(460, screenWidth - 80);
    const ColorScheme scheme = lightboxScheme(parent ? parent : dialog);
    const auto selectable = [&](const QString& text) {
        auto* view = new QTextBrowser(dialog);
        view->setFrameShape(QFrame::NoFrame);
        // Set as plain text, so that angle brackets in a prompt appear as typed and are not read
        // as markup.
        view->setPlainText(text);
        new PromptHighlighter(view->document(), scheme);
        view->setFixedWidth(width);
        view->setMinimumHeight(80);
        return view;
    };
    if (prompt.isEmpty()) {
        auto* none = new QLabel(t.imgPromptNone(), dialog);
        none->setStyleSheet(QStringLiteral("color:%1").arg(uicolor::muted(dialog).name()));
        none->setFixedWidth(width);
        none->setWordWrap(true);
        layout->addWidget(none);
    } else {
        layout->addWidget(selectable(spacedPromptSections(prompt)), 1);
        if (!style.isEmpty()) {
            layout->addSpacing(16);
            auto* heading = new QLabel(t.imgPromptStyle(), dialog);
            heading->setStyleSheet(QStringLiteral("color:%1;font-weight:700").arg(uicolor::muted(dialog).name()));
            layout->addWidget(heading);
            layout->addSpacing(4);
            layout->addWidget(selectable(style));
        }
    }
    auto* buttons = new QHBoxLayout;
    if (!prompt.isEmpty()) {
        auto* copy = new QPushButton(QStringLiteral("❐  ") + t.imgPromptCopy(), dialog);
        copy->setFlat(true);
        copy->setObjectName(QStringLiteral("promptCopy"));
        QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, prompt, style] {
            // Copies the trimmed prompt itself, not the version with spaced sections that the view
            // displays.
            QApplication::clipboard()->setText(imagePromptClipboardText(prompt, style));
            showSnack(dialog, uiTexts(dialog).imgPromptCopied(), SnackKind::success);
        });
        buttons->addWidget(copy);
    }
    buttons->addStretch(1);
    auto* close = new QPushButton(t.imgTimelineClose(), dialog);
    close->setObjectName(QStringLiteral("promptClose"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog->open();
}

#include "moc_image_lightbox.cpp"
