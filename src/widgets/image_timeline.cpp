/*
 * Shows the stored picture versions of one scene as a scrollable row of tiles and lets the user
 * activate, inspect, enlarge, mark or delete them. The list comes from the book asynchronously:
 * reload() asks for it, and the answer is kept in m_versions before rebuild() makes all the tiles
 * anew. Tiles hold no book data of their own and report clicks by signals, which the strip turns
 * into calls on the book; a change notice from the book then leads back to reload(). Focus and
 * scroll position are kept in the layout preferences under keys that contain the scene id, so
 * m_sceneId must be set before either is read. While m_restoring is set, scroll changes are not
 * saved, so that filling or emptying the row cannot overwrite the stored position.
 */
#include "widgets/image_timeline.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "models/book_setup.h"
#include "models/enum_names.h"
#include "services/settings/layout_prefs.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fade_in_image.h"
#include "widgets/highlighting_text_controller.h"
#include "widgets/hover_image_preview.h"
#include "widgets/image_cache.h"
#include "widgets/image_info_badge.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "widgets/shared_icons.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <memory>
#include <cmath>

namespace {

// The style sheet's border radius of 11 px is half of this, which makes the button a circle;
// change both together.
constexpr int kTimelineCornerButton = 22;

/// The round black-on-picture button of a tile corner.
QToolButton* timelineCornerButton(QWidget* parent, const QString& glyph, const QString& tooltip, bool marked)
{
    auto* b = new QToolButton(parent);
    b->setProperty("overlay", true);
    b->setText(glyph);
    b->setToolTip(tooltip);
    b->setFixedSize(kTimelineCornerButton, kTimelineCornerButton);
    b->setCursor(Qt::PointingHandCursor);
    // A marked button takes the highlight colour, the others black at 115 of 255 (about 45 %). The
    // colour is written into the style sheet here, so a later palette change shows once the tile
    // is built again.
    const QString bg = marked ? parent->palette().color(QPalette::Highlight).name() : QStringLiteral("rgba(0,0,0,115)");
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:11px;background:%1;color:white;"
                                    "font-size:12px;padding:0;}")
                         .arg(bg));
    return b;
}

/// The framed picture: rounded border, thicker in the primary colour when
/// active, a soft ring when focused.
class TimelineTileFrame : public QWidget {
public:
    TimelineTileFrame(bool active, bool focused, QWidget* parent) : QWidget(parent), m_active(active), m_focused(focused)
    {
        setFixedSize(ImageTimeline::kTileSize, ImageTimeline::kTileSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = palette().color(QPalette::Highlight);
        if (m_focused) {
            QColor glow = primary;
            glow.setAlphaF(0.6);
            p.setPen(QPen(glow, 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        }
        const double w = m_active ? 3 : 1;
        p.setPen(QPen(m_active ? primary : palette().color(QPalette::Mid), w));
        p.setBrush(Qt::NoBrush);
        // Half the pen width keeps the whole line inside the widget. Focus adds 3 px: the ring
        // covers 0 to 2, one pixel stays free, and an active border of 3 px then has its centre at
        // 4.5 and covers 3 to 6. TimelineTile insets its picture by the same sums.
        const double inset = m_focused ? 3 + w / 2 : w / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
    }

private:
    bool m_active;
    bool m_focused;
};

/// The delete question: "Abbrechen", "Nur löschen" (L), "In Ablage verschieben" (V).
void askTimelineDelete(QWidget* parent, int number, std::function<void(std::optional<QString>)> done)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(t.imgTimelineDeleteTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.imgTimelineDeleteTitle(), dialog));
    auto* text = new QLabel(t.imgTimelineDeleteQuestion(number), dialog);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(360);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.sharedCancel(), dialog);
    cancel->setFlat(true);
    // Shared by both buttons, the letter keys and the finished handler. It stays empty until one
    // of them chooses, and is written before accept(), because accept() makes the finished handler
    // read it.
    const auto answer = std::make_shared<std::optional<QString>>();
    const auto mnemonicButton = [&](const QString& label, QChar letter, bool filled, const QString& value) {
        auto* b = new QPushButton(dialog);
        auto* inner = new QHBoxLayout(b);
        inner->setContentsMargins(12, 0, 12, 0);
        if (filled)
            inner->addWidget(new QLabel(QStringLiteral("📥"), b)); // inbox
        auto* caption = new MnemonicText(label, letter, b);
        // The caption lies on top of the button; letting mouse events through makes a click on the
        // text a click on the button.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(caption);
        // A QPushButton takes its size hint from its own text, which is empty here, and not from
        // the inner layout. The caption's width plus 28 covers the two 12 px margins with 4 to
        // spare; the filled button adds 20 for its icon.
        b->setMinimumWidth(caption->sizeHint().width() + (filled ? 48 : 28));
        b->setMinimumHeight(36);
        b->setFlat(!filled);
        // The button itself has no text, so a screen reader needs the name set here.
        b->setAccessibleName(label);
        QObject::connect(b, &QPushButton::clicked, dialog, [answer, dialog, value] {
            *answer = value;
            dialog->accept();
        });
        return b;
    };
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addWidget(mnemonicButton(t.imgTimelineDeleteOnly(), QLatin1Char('l'), false, QStringLiteral("delete")));
    QPushButton* archive =
        mnemonicButton(t.imgTimelineArchive(), QLatin1Char('v'), true, QStringLiteral("archive"));
    buttons->addWidget(archive);
    layout->addLayout(buttons);
    // Parented to the dialog: the letters work while it is open.
    auto* keys = new DialogMnemonics(QStringLiteral("lv"), dialog);
    QObject::connect(keys, &DialogMnemonics::triggered, dialog, [answer, dialog](QChar letter) {
        *answer = letter == QLatin1Char('l') ? QStringLiteral("delete") : QStringLiteral("archive");
        dialog->accept();
    });
    // Every way of closing ends in this signal, so `done` hears of a cancelled question too:
    // "Abbrechen" and Escape give nullopt, an accepted dialog gives "delete" or "archive".
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, done = std::move(done)](int code) {
        done(code == QDialog::Accepted ? *answer : std::nullopt);
    });
    // Returns at once; the answer arrives later through `done`, when the caller's widgets may
    // already be gone.
    dialog->open();
}

} // namespace

// --- controller and arrows ---------------------------------------------------

void ImageTimelineController::next()
{
    // Without an attached strip paging does nothing. The strip sets this pointer in
    // setController() and clears it in its destructor.
    if (m_attached)
        m_attached->page(+1);
}

void ImageTimelineController::previous()
{
    if (m_attached)
        m_attached->page(-1);
}

TimelineArrows::TimelineArrows(QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& t = uiTexts(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Connects the click straight to the given signal, so the arrows report the wish to page
    // without knowing a strip.
    const auto make = [&](const QString& glyph, const QString& tip, void (TimelineArrows::*requested)()) {
        auto* b = new QToolButton(this);
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setFixedSize(28, 28);
        QFont f = b->font();
        f.setPixelSize(20);
        b->setFont(f);
        connect(b, &QToolButton::clicked, this, requested);
        row->addWidget(b);
        return b;
    };
    m_previous = make(QStringLiteral("‹"), t.imgTimelinePageBack(), &TimelineArrows::previousRequested);
    m_next = make(QStringLiteral("›"), t.imgTimelinePageForward(), &TimelineArrows::nextRequested);
}

// --- seams -------------------------------------------------------------------

ImageTimelineSeams ImageTimelineSeams::standard()
{
    // The functions the strip calls for dialogs, errors and the lightbox. The strip tests each for
    // being empty before calling it, so a caller may replace or leave out single ones.
    ImageTimelineSeams s;
    s.askDelete = askTimelineDelete;
    s.showDetails = [](QWidget* parent, const ImageVersion& version, int number) {
        ImageTimeline::showDetails(parent, version, number);
    };
    s.reportError = [](std::exception_ptr error) {
        // Thrown from an event of its own, the error reaches the application's handler.
        QTimer::singleShot(0, [error] { std::rethrow_exception(error); });
    };
    s.openLightbox = [](QWidget* context, BookEditorProvider& book, const QString& sceneId,
                        const std::vector<ImageVersion>& versions, int index, const LightboxHooks& hooks) {
        ImageLightbox::open(context, book, sceneId, versions, index, hooks);
    };
    return s;
}

// --- one tile ----------------------------------------------------------------

TimelineTile::TimelineTile(int index, const ImageVersion& version, const QString& file, int revision,
                           const std::optional<QString>& setLabel, const std::optional<QString>& setName, Flags flags,
                           PageSizeMm page, QWidget* parent)
    : QWidget(parent), m_flags(flags)
{
    const AppLocalizations& t = uiTexts(parent);
    setFixedSize(ImageTimeline::kTileSize, ImageTimeline::kStripHeight);
    auto* frame = new TimelineTileFrame(flags.active, flags.focused, this);
    m_frame = frame;
    m_hover = new HoverImagePreview(frame, 440, this);
    m_hover->setGeometry(0, 0, ImageTimeline::kTileSize, ImageTimeline::kTileSize);
    m_hover->setFile(file, revision);
    if (setName)
        m_hover->setSetName(*setName);
    m_image = new FadeInImageFile(frame);
    m_image->setFit(ImageFit::cover);
    m_image->setDecodeWidth(180);
    // The width the frame's lines take up: 1 for a plain tile, 3 when active, 4 when focused, 6
    // when both. The picture is a child of the frame and paints over it, so a smaller value would
    // hide the border; keep this in step with TimelineTileFrame::paintEvent().
    const int border = (flags.focused ? 3 : 0) + (flags.active ? 3 : 1);
    m_image->setGeometry(frame->rect().adjusted(border, border, -border, -border));
    m_image->setImage(file, revision);
    // Taps and long presses are recognised in eventFilter() on the picture alone. The corner
    // buttons are its siblings, so a click on them does not also count as a tap on the tile.
    m_image->installEventFilter(this);
    m_image->setCursor(Qt::PointingHandCursor);

    if (setLabel) {
        m_setChip = new QLabel(frame);
        QFont f = m_setChip->font();
        f.setPixelSize(9);
        f.setWeight(QFont::DemiBold);
        m_setChip->setFont(f);
        m_setChip->setAlignment(Qt::AlignCenter);
        // Leaves 22 px free on the left and right for the upper corner buttons. Those are made
        // later and so lie above the chip where they meet its ends.
        const int w = ImageTimeline::kTileSize - 44;
        // Two pixels of air on either side of the text; a name cut short here can still be read in
        // full in the tooltip.
        m_setChip->setText(QFontMetrics(f).elidedText(*setLabel, Qt::ElideRight, w - 4));
        m_setChip->setToolTip(*setLabel);
        QColor bg = palette().color(QPalette::Link);
        m_setChip->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,230);color:white;border-radius:4px;")
                                     .arg(bg.red())
                                     .arg(bg.green())
                                     .arg(bg.blue()));
        m_setChip->setGeometry(22, 2, w, 14);
    }

    // The x or y of a button on the far side, leaving the same 4 px to the edge as on the near
    // side. One value serves both directions because the tile is square.
    const int edge = ImageTimeline::kTileSize - kTimelineCornerButton - 4;
    m_enlarge = timelineCornerButton(frame, QStringLiteral("⤢"), t.imgTimelineEnlarge(), false);
    m_enlarge->move(edge, 4);
    connect(m_enlarge, &QToolButton::clicked, this, &TimelineTile::enlarge);
    // On a locked book the three buttons that would change something are not made; enlarging stays
    // possible.
    if (!flags.locked) {
        m_delete = timelineCornerButton(frame, QStringLiteral("✕"), t.imgTimelineDeleteTooltip(), false);
        m_delete->move(4, 4);
        connect(m_delete, &QToolButton::clicked, this, &TimelineTile::deleteRequested);
        m_original = timelineCornerButton(frame, flags.original ? QStringLiteral("★") : QStringLiteral("☆"),
                                          flags.original ? t.imgTimelineIsOriginal() : t.imgTimelineMarkOriginal(),
                                          flags.original);
        m_original->move(edge, edge);
        connect(m_original, &QToolButton::clicked, this, &TimelineTile::toggleOriginal);
        m_template = timelineCornerButton(frame, flags.templ ? QStringLiteral("◉") : QStringLiteral("○"),
                                          flags.templ ? t.imgTimelineIsTemplate() : t.imgTimelinePinTemplate(),
                                          flags.templ);
        m_template->move(4, edge);
        connect(m_template, &QToolButton::clicked, this, &TimelineTile::toggleTemplate);
    }

    auto* below = new QWidget(this);
    below->setGeometry(0, ImageTimeline::kTileSize + 4, ImageTimeline::kTileSize,
                       ImageTimeline::kStripHeight - ImageTimeline::kTileSize - 4);
    auto* col = new QVBoxLayout(below);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    const QString src = version.source;
    // Any other source, an empty one included, gets the sign for a generated picture.
    // sourceLabel() falls back the same way, so a new source needs a case in both places.
    const QString icon = src == QLatin1String("edit")       ? QStringLiteral("✎")
                         : src == QLatin1String("import")  ? QStringLiteral("⇪")
                         : src == QLatin1String("upscale") ? QStringLiteral("HD")
                                                           : QStringLiteral("✦");
    auto* iconLabel = new QLabel(icon, below);
    QFont small = iconLabel->font();
    small.setPixelSize(10);
    iconLabel->setFont(small);
    iconLabel->setStyleSheet(QStringLiteral("color:%1").arg(uicolor::muted(this).name()));
    row->addWidget(iconLabel);
    m_number = new QLabel(t.imgTimelineNumber(index + 1), below);
    QFont bold = m_number->font();
    bold.setPixelSize(11);
    bold.setWeight(QFont::ExtraBold);
    m_number->setFont(bold);
    if (flags.active)
        m_number->setStyleSheet(QStringLiteral("color:%1").arg(uicolor::primary(this).name()));
    row->addWidget(m_number);
    if (flags.active) {
        auto* check = new QLabel(QStringLiteral("✔"), below);
        check->setFont(small);
        check->setStyleSheet(QStringLiteral("color:%1").arg(uicolor::primary(this).name()));
        row->addSpacing(1);
        row->addWidget(check);
    }
    row->addStretch(1);
    col->addLayout(row);
    m_source = new QLabel(ImageTimeline::sourceLabel(src, t), below);
    m_source->setFont(small);
    m_source->setStyleSheet(QStringLiteral("color:%1").arg(uicolor::muted(this).name()));
    col->addWidget(m_source);
    m_dpi = new ScenePrintDpiBadge(below);
    m_dpi->setPageSize(page.width, page.height);
    m_dpi->setCompact(false);
    m_dpi->setFile(file, revision);
    col->addWidget(m_dpi, 0, Qt::AlignLeft);
    col->addStretch(1);

    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    m_hold->setInterval(600);
    // Fires while the button is still down. m_held tells the release that follows that this press
    // has been used up.
    connect(m_hold, &QTimer::timeout, this, [this] {
        m_held = true;
        emit longPressed();
    });
}

// Turns mouse events on the picture into tapped() or longPressed(). A press released after 200 ms
// is a tap; one held for 700 ms reports longPressed() at 600 ms and nothing on release.
bool TimelineTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_image) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_held = false;
                m_hold->start();
                // Consumed here, so neither the picture nor the widgets around it act on the same
                // press.
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // Stopped before anything else, or a short tap would still be followed by a long
                // press.
                m_hold->stop();
                // Moving off the picture before letting go cancels the tap.
                if (!m_held && m_image->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                    emit tapped();
                // Runs after tapped(), whose handler may already have replaced this tile. That
                // works because rebuild() removes tiles with deleteLater() and not at once.
                m_held = false;
                return true;
            }
            break;
        // A right click or the menu key shows the same details as a long press.
        case QEvent::ContextMenu:
            emit longPressed();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the strip ---------------------------------------------------------------

ImageTimeline::ImageTimeline(BookEditorProvider& book, const QString& sceneId, ImageTimelineController* controller,
                             LayoutPrefs* prefs, LightboxHooks hooks, ImageTimelineSeams seams, QWidget* parent)
    : QWidget(parent), m_book(book), m_sceneId(sceneId), m_prefs(prefs), m_hooks(std::move(hooks)),
      m_seams(std::move(seams))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One widget takes the keyboard focus for the whole strip. Tiles are replaced on each
    // rebuild() and could not keep it, and the scroll area gets no focus so that it does not use
    // the arrow keys for scrolling.
    m_stripFocus = new QWidget(this);
    m_stripFocus->setFocusPolicy(Qt::StrongFocus);
    m_stripFocus->installEventFilter(this);
    auto* inner = new QVBoxLayout(m_stripFocus);
    inner->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_stripFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // rebuild() sizes the row by hand, and the scroll range follows from that size.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The extra 14 px leave room for the horizontal scroll bar, which takes its height from the
    // viewport.
    m_scroll->setFixedHeight(kStripHeight + 14);
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    // Makes tile i start at i * kTileStep, which ensureVisible() and the row width in rebuild()
    // count on.
    m_rowLayout->setSpacing(kTileStep - kTileSize);
    m_scroll->setWidget(m_row);
    inner->addWidget(m_scroll);
    m_empty = new WrappedLabel(uiTexts(this).imgTimelineEmpty(), m_stripFocus);
    QFont f = m_empty->font();
    f = uifont::scaled(f, 0.9);
    m_empty->setFont(f);
    inner->addWidget(m_empty);
    outer->addWidget(m_stripFocus);

    m_anim = new QVariantAnimation(this);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { scrollBar()->setValue(int(std::lround(v.toDouble()))); });

    // Saves the position in pixels, although the preference is called a fraction. Changes made
    // while restoring, hidden or empty are not the user's and would replace the stored value with
    // 0 or a clamped one.
    connect(scrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_restoring && isLaidOut() && count() > 0 && m_prefs)
            m_prefs->setFraction(key(".scroll"), value);
    });
    onBookChanged(&m_book, this, BookChange::Scenes | BookChange::Pictures | BookChange::Jobs | BookChange::ImageSets, &ImageTimeline::reload);
    // Rewritten files must not come back from the cache under their old picture.
    ImageCache::instance().followBook(m_book);

    // Not clamped here, since the number of versions is not known before the first answer;
    // shownFocus() does that when tiles are built.
    m_focus = m_prefs ? int(std::lround(m_prefs->fraction(key(".focus"), 0))) : 0;
    setController(controller);
    // Shows the empty state at once; reload() fills the strip when its answer comes.
    rebuild();
    reload();
}

ImageTimeline::~ImageTimeline()
{
    // Another strip may have taken over the controller in the meantime; its attachment must stay.
    if (m_controller && m_controller->m_attached == this)
        m_controller->m_attached = nullptr;
}

// For a scene id "s1" and ".scroll" this gives "timeline.s1.scroll", so scenes do not share
// positions.
QString ImageTimeline::key(const char* suffix) const
{
    return QStringLiteral("timeline.") + m_sceneId + QLatin1String(suffix);
}

void ImageTimeline::setController(ImageTimelineController* controller)
{
    if (m_controller && m_controller->m_attached == this)
        m_controller->m_attached = nullptr;
    m_controller = controller;
    // The strip attached last gets the paging calls; one attached earlier is replaced without
    // notice.
    if (m_controller)
        m_controller->m_attached = this;
}

void ImageTimeline::setSceneId(const QString& sceneId)
{
    if (sceneId == m_sceneId)
        return;
    // A running animation would go on moving the bar, and its steps could be saved under the new
    // scene's key.
    m_anim->stop();
    m_sceneId = sceneId;
    // Read after m_sceneId has changed, because key() builds the name from it.
    m_focus = m_prefs ? int(std::lround(m_prefs->fraction(key(".focus"), 0))) : 0;
    // Set before rebuild() empties the row, so that the scroll bar's jump is not stored as the new
    // scene's position.
    m_restoring = true;
    m_versions.reset();
    rebuild();
    reload();
}

QScrollBar* ImageTimeline::scrollBar() const { return m_scroll->horizontalScrollBar(); }

int ImageTimeline::viewportWidth() const { return m_scroll->viewport()->width(); }

// The scroll bar's range and the viewport's width mean something only when this holds; saving,
// restoring, paging and ensureVisible() all ask here first.
bool ImageTimeline::isLaidOut() const { return isVisible() && m_scroll->isVisible() && viewportWidth() > 0; }

// Limits the focus to the present list without changing m_focus. A stored focus of 7 with three
// versions shows tile 2, and 7 counts again once the list is long enough.
int ImageTimeline::shownFocus() const
{
    const int n = count();
    return n == 0 ? 0 : std::clamp(m_focus, 0, n - 1);
}

TimelineTile* ImageTimeline::tile(int index) const
{
    return index >= 0 && index < int(m_tiles.size()) ? m_tiles[size_t(index)] : nullptr;
}

void ImageTimeline::reload()
{
    const int epoch = m_book.imageEpoch();
    // With another scene or image epoch the old tiles go away at once. Otherwise they stay until
    // the new list arrives, so an ordinary change of the book does not make the strip flash empty.
    if (m_sceneId != m_loadedScene || epoch != m_loadedEpoch) {
        // A new identity: the old list no longer counts.
        if (m_versions) {
            m_versions.reset();
            m_restoring = true;
            rebuild();
        }
        m_loadedScene = m_sceneId;
        m_loadedEpoch = epoch;
    }
    // Answers may come back out of order. If request 5 starts while 4 is still running, the answer
    // to 4 no longer matches m_ticket and is dropped.
    const quint64 ticket = ++m_ticket;
    const QString scene = m_sceneId;
    QPointer<ImageTimeline> guard(this);
    const auto take = [guard, ticket, scene](std::vector<ImageVersion> list) {
        if (!guard || ticket != guard->m_ticket || scene != guard->m_sceneId)
            return;
        // An empty list now means the scene has no versions, while an unset m_versions means no
        // answer yet. rebuild() shows the same empty text for both.
        guard->m_versions = std::move(list);
        guard->rebuild();
        emit guard->loaded();
    };
    // The application is the context: the strip may be gone before the answer.
    m_book.sceneImages().sceneImageVersions(scene)
        .then(qApp, take)
        .onFailed(qApp, [take] { take({}); }); // a failed read shows the empty history
}

// Gives the chip its text. No chip appears for a version without a set, for a set that is no
// longer in the list, for the "standard" style or for a set without a name.
std::optional<QString> ImageTimeline::setLabelFor(const ImageVersion& version, const std::vector<ImageSet>& sets)
{
    if (!version.setId)
        return std::nullopt;
    for (const ImageSet& set : sets) {
        if (set.id != *version.setId)
            continue;
        if (set.styleLabel == QLatin1String("standard") || set.name.isEmpty())
            return std::nullopt;
        return set.name;
    }
    return std::nullopt;
}

void ImageTimeline::rebuild()
{
    for (TimelineTile* t : m_tiles) {
        // The tile may be the one whose tap led here: it goes once the tap is over.
        m_rowLayout->removeWidget(t);
        t->hide();
        t->deleteLater();
    }
    m_tiles.clear();
    const bool empty = !m_versions || m_versions->empty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    if (empty) {
        // Keeps a row of no width, so nothing is left to scroll.
        m_row->resize(0, kStripHeight);
        return;
    }
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    const std::vector<ImageSet> sets = m_book.sets().imageSets();
    const int revision = m_book.imageEpoch();
    const bool locked = m_book.saving().isLocked();
    const int focused = shownFocus();
    const Project& project = m_book.project();
    const PageSizeMm page =
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
    for (int i = 0; i < count(); ++i) {
        const ImageVersion& v = (*m_versions)[size_t(i)];
        TimelineTile::Flags flags;
        // The active version is recognised by its file name, the original and the template by the
        // version id.
        flags.active = scene && scene->imageFile && *scene->imageFile == v.fileName;
        flags.original = scene && scene->originalImageVersionId && *scene->originalImageVersionId == v.id;
        flags.templ = scene && scene->contentTemplateVersionId && *scene->contentTemplateVersionId == v.id;
        flags.focused = i == focused;
        flags.locked = locked;
        // A file the book cannot resolve becomes an empty path; the tile is made all the same, so
        // indices and numbers stay unbroken.
        const QString file = m_book.fileForName(v.fileName).value_or(QString());
        auto* t = new TimelineTile(i, v, file, revision, setLabelFor(v, sets), m_book.tray().imageSetName(v.setId), flags,
                                  page, m_row);
        // The handlers hold the index, which fits m_versions for as long as this tile is shown: a
        // new list is followed by rebuild() at once.
        connect(t, &TimelineTile::tapped, this, [this, i] { tapTile(i); });
        connect(t, &TimelineTile::longPressed, this, [this, i] {
            if (m_versions && i < count() && m_seams.showDetails)
                m_seams.showDetails(this, (*m_versions)[size_t(i)], i + 1);
        });
        connect(t, &TimelineTile::enlarge, this, [this, i] { openLightbox(i); });
        connect(t, &TimelineTile::deleteRequested, this, [this, i] { deleteVersion(i); });
        // Captures the version and its state at the time of building. Clicking a filled star
        // passes nullopt and takes the mark away; an empty one passes this version. The template
        // button below works the same way.
        connect(t, &TimelineTile::toggleOriginal, this, [this, v, on = flags.original] {
            m_book.sceneImages().setSceneOriginal(m_sceneId, on ? std::nullopt : std::optional<ImageVersion>(v))
                .onFailed(qApp, [guard = QPointer<ImageTimeline>(this)] {
                    if (guard)
                        guard->report(std::current_exception());
                });
        });
        connect(t, &TimelineTile::toggleTemplate, this, [this, v, on = flags.templ] {
            m_book.sceneImages().setSceneContentTemplate(m_sceneId, on ? std::nullopt : std::optional<ImageVersion>(v))
                .onFailed(qApp, [guard = QPointer<ImageTimeline>(this)] {
                    if (guard)
                        guard->report(std::current_exception());
                });
        });
        m_rowLayout->addWidget(t);
        // A strip rebuilt while on screen would otherwise keep its new tiles
        // hidden until something shows the row again.
        t->show();
        m_tiles.push_back(t);
    }
    // The last tile has no gap after it: three tiles need three steps less one gap.
    m_row->resize(count() * kTileStep - (kTileStep - kTileSize), kStripHeight);
    // Put off to the event loop, since the scroll bar's range need not match the new row size yet.
    if (m_restoring)
        QTimer::singleShot(0, this, &ImageTimeline::restoreScroll);
}

void ImageTimeline::restoreScroll()
{
    if (!m_restoring || count() == 0)
        return;
    if (!isLaidOut())
        return; // tried again on the next resize
    const double stored = m_prefs ? m_prefs->fraction(key(".scroll"), 0) : 0;
    // The list may have become shorter: a stored 900 with a maximum of 500 scrolls to 500.
    // m_restoring is cleared after this line, so the clamped value does not replace the stored
    // one.
    scrollBar()->setValue(std::clamp(int(std::lround(stored)), 0, scrollBar()->maximum()));
    m_restoring = false;
}

void ImageTimeline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Also serves as the second try when restoreScroll() found the strip not laid out.
    if (m_restoring)
        QTimer::singleShot(0, this, &ImageTimeline::restoreScroll);
}

void ImageTimeline::report(std::exception_ptr error)
{
    if (m_seams.reportError)
        m_seams.reportError(error);
}

void ImageTimeline::move(int delta)
{
    const int n = count();
    if (n == 0)
        return;
    // At either end the clamped target equals m_focus and nothing is rebuilt.
    const int target = std::clamp(m_focus + delta, 0, n - 1);
    if (target != m_focus)
        setFocused(target);
}

void ImageTimeline::setFocused(int index)
{
    if (index != m_focus) {
        m_focus = index;
        if (m_prefs)
            m_prefs->setFraction(key(".focus"), index);
        // The focus ring is fixed when a tile is made, so moving it means building the tiles
        // again. This comes before ensureVisible(), which scrolls the new row.
        rebuild();
    }
    m_stripFocus->setFocus(Qt::OtherFocusReason);
    ensureVisible(index);
}

void ImageTimeline::tapTile(int index)
{
    if (!m_versions || index < 0 || index >= count())
        return;
    const ImageVersion v = (*m_versions)[size_t(index)];
    setFocused(index);
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    // A tap on the picture already in use moves the focus and does not activate it again.
    if (scene && scene->imageFile && *scene->imageFile == v.fileName)
        return;
    m_book.sceneImages().activateImageVersion(m_sceneId, v).onFailed(qApp, [guard = QPointer<ImageTimeline>(this)] {
                    if (guard)
                        guard->report(std::current_exception());
                });
}

void ImageTimeline::activateFocused()
{
    if (!m_versions || m_versions->empty())
        return;
    // Uses the limited focus, as m_focus itself may lie beyond the end of the list.
    m_book.sceneImages().activateImageVersion(m_sceneId, (*m_versions)[size_t(shownFocus())])
        .onFailed(qApp, [guard = QPointer<ImageTimeline>(this)] {
                    if (guard)
                        guard->report(std::current_exception());
                });
}

void ImageTimeline::animateTo(double target, int ms)
{
    m_anim->stop();
    m_anim->setDuration(ms);
    // Starts from where the bar stands now, so a call during a running animation goes on without a
    // jump.
    m_anim->setStartValue(double(scrollBar()->value()));
    m_anim->setEndValue(target);
    m_anim->start();
}

// Scrolls just as far as needed to show the whole tile. A tile from 600 to 700 in a 500 px
// viewport at offset 0 gives a target of 200; one that is already fully visible leaves the target
// at the offset.
void ImageTimeline::ensureVisible(int index)
{
    if (!isLaidOut())
        return;
    const double left = index * kTileStep;
    const double right = left + kTileSize;
    const double offset = scrollBar()->value();
    const double viewport = viewportWidth();
    double target = offset;
    if (left < offset)
        target = left;
    else if (right > offset + viewport)
        target = right - viewport;
    target = std::clamp(target, 0.0, double(scrollBar()->maximum()));
    // Below half a pixel there is nothing to see, and no animation is started.
    if (std::abs(target - offset) > 0.5)
        animateTo(target, kEnsureVisibleMs);
}

void ImageTimeline::page(int direction)
{
    if (!isLaidOut() || count() == 0)
        return;
    // Moves by four fifths of the visible width, so a part of the old view stays as a landmark.
    // From 100 with a 500 px viewport, forward goes to 500 and back stops at the minimum. It
    // counts from the present value, even in the middle of an animation.
    const double target = std::clamp(scrollBar()->value() + direction * 0.8 * viewportWidth(),
                                     double(scrollBar()->minimum()), double(scrollBar()->maximum()));
    animateTo(target, kPageMs);
}

bool ImageTimeline::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stripFocus && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Left:
            move(-1);
            // Consumed even at the first tile, where move() does nothing, so the key does not
            // reach a surrounding widget.
            return true;
        case Qt::Key_Right:
            move(+1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            activateFocused();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString ImageTimeline::sourceLabel(const QString& source, const AppLocalizations& t)
{
    if (source == QLatin1String("edit"))
        return t.imgTimelineSourceEdit();
    if (source == QLatin1String("import"))
        return t.imgTimelineSourceImport();
    if (source == QLatin1String("upscale"))
        return t.imgTimelineSourceUpscale();
    return t.imgTimelineSourceGenerated();
}

// The trimmed title, or the scene's number if the title is blank. The third scene gives 3; an id
// not in the book leaves position at -1 and gives 0.
QString ImageTimeline::sceneNameFor(const BookEditorProvider& book, const QString& sceneId, const AppLocalizations& t)
{
    const std::optional<Scene> scene = book.sceneById(sceneId);
    if (scene && !scene->title.trimmed().isEmpty())
        return scene->title.trimmed();
    int position = -1;
    const std::vector<Scene> scenes = book.scenes();
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].id == sceneId)
            position = int(i);
    return t.sceneEditorSceneNumber(position + 1);
}

void ImageTimeline::deleteVersion(int index)
{
    if (!m_versions || index < 0 || index >= count() || !m_seams.askDelete)
        return;
    // Copied, because the list can be reloaded while the question is open and the index may then
    // mean another version.
    const ImageVersion version = (*m_versions)[size_t(index)];
    const int number = index + 1;
    QPointer<ImageTimeline> guard(this);
    // The answer comes much later than this call; a weak pointer neither keeps the book alive
    // until then nor reaches into one that is gone.
    const std::weak_ptr<BookEditorProvider> weak = m_book.weak_from_this();
    auto report = [guard](std::exception_ptr e) {
        if (guard)
            guard->report(e);
    };
    m_seams.askDelete(this, number, [guard, weak, version, number, report](std::optional<QString> answer) {
        const std::shared_ptr<BookEditorProvider> book = weak.lock();
        if (!guard || !answer || !book)
            return;
        // Needs the book but not the strip, so a deletion after archiving goes through even if the
        // strip has closed by then. It uses the version's own scene id, since the strip may have
        // moved on to another scene.
        const auto erase = [weak, version, report] {
            if (const std::shared_ptr<BookEditorProvider> b = weak.lock())
                b->sceneImages().deleteImageVersion(version.sceneId, version).onFailed(qApp, [report] {
                    report(std::current_exception());
                });
        };
        if (*answer == QLatin1String("archive")) {
            const AppLocalizations& t = uiTexts(guard);
            const QString name = sceneNameFor(*book, version.sceneId, t);
            const QString path = book->fileForName(version.fileName).value_or(QString());
            // The version goes only once its tray copy exists.
            book->tray().addAssetImageFromFile(path, true, name, t.imgTimelineIllustrationTitle(name, number))
                .then(qApp, [erase] { erase(); })
                .onFailed(qApp, [report] { report(std::current_exception()); });
        } else if (*answer == QLatin1String("delete")) {
            erase();
        }
    });
}

void ImageTimeline::openLightbox(int index)
{
    if (!m_versions || m_versions->empty() || !m_seams.openLightbox)
        return;
    m_seams.openLightbox(this, m_book, m_sceneId, *m_versions, index, m_hooks);
}

// Day first with a 24-hour clock in local time; the fixed pattern looks the same in every language
// of the interface.
QString ImageTimeline::dateText(const DateTime& time)
{
    return time.toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

void ImageTimeline::showDetails(QWidget* parent, const ImageVersion& version, int number)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(t.imgTimelineVersionTitle(number));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.imgTimelineVersionTitle(number), dialog));
    const int screenWidth = parent && parent->screen() ? parent->screen()->availableGeometry().width() : 1280;
    // Leaves 80 px of the screen free: 1280 gives 480, 400 gives 320. On a screen reported as
    // narrower than 80 the difference would be negative, so the full 480 is used.
    const int width = screenWidth < 80 ? 480 : std::min(480, screenWidth - 80);
    auto* body = new QWidget;
    body->setFixedWidth(width);
    auto* grid = new QGridLayout(body);
    const auto row = [&](int r, const QString& label, const QString& value) {
        auto* l = new QLabel(label, body);
        l->setFixedWidth(80);
        l->setStyleSheet(QStringLiteral("color:%1").arg(uicolor::muted(parent ? parent : body).name()));
        auto* v = new QLabel(value, body);
        // Shows the value as it is, without reading it as markup.
        v->setTextFormat(Qt::PlainText);
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r, 1);
    };
    row(0, t.imgTimelineCreated(), sourceLabel(version.source, t));
    row(1, t.imgTimelineDate(), dateText(version.createdAt));
    grid->setRowMinimumHeight(2, 8);
    // Takes up two grid rows, the heading in r and the text in r + 1. The prompt therefore uses 3
    // and 4, row 5 is a gap, and the style uses 6 and 7.
    const auto block = [&](int r, const QString& heading, const QString& value, const QString& none, bool highlight) {
        auto* h = new QLabel(heading, body);
        QFont f = h->font();
        f.setWeight(QFont::DemiBold);
        h->setFont(f);
        grid->addWidget(h, r, 0, 1, 2);
        auto* text = new QTextBrowser(body);
        text->setFrameShape(QFrame::NoFrame);
        text->setPlainText(value.isEmpty() ? none : value);
        // The text standing in for a missing value is not a prompt and stays uncoloured.
        if (highlight && !value.isEmpty()) {
            const QPalette p = body->palette();
            // Builds the colours from the highlight colour; a window colour with a lightness under
            // 128 counts as dark.
            new PromptHighlighter(text->document(),
                                  ColorScheme::fromSeed(p.color(QPalette::Highlight).rgb(),
                                                        p.color(QPalette::Window).lightness() < 128));
        }
        // One line is enough for the notice that nothing is stored; a real text gets room for
        // several and scrolls beyond that.
        text->setMinimumHeight(value.isEmpty() ? 28 : 120);
        grid->addWidget(text, r + 1, 0, 1, 2);
    };
    block(3, t.imgTimelinePrompt(), version.prompt, t.imgTimelineNoPrompt(), true);
    grid->setRowMinimumHeight(5, 12);
    block(6, t.imgTimelineStyle(), version.style, t.imgTimelineNoStyle(), false);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Wider than the body by 20 px, so a vertical scroll bar does not force sideways scrolling.
    scroll->setMinimumWidth(width + 20);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(t.imgTimelineClose(), QDialogButtonBox::AcceptRole);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Does not block; the dialog deletes itself on closing, so no pointer to it is kept.
    dialog->open();
}

#include "moc_image_timeline.cpp"
