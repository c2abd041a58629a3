/*
 * Shows one illustration with its overlays, and below it a bar of buttons whose surplus goes into
 * a "more" menu. State comes in through setInputs and setActions; both end in applyInputs, which
 * updates the picture, the chip, the hint, the generating overlay and the bar from the stored
 * copies. Bar and menu are worked out by functions that take inputs, actions and widths, and
 * rebuildBar turns their answer into widgets. Bar buttons, menu entries and clipboard requests
 * travel as string keys through dispatch, which passes on just those with an action; generating,
 * opening, dropping and cancelling have signals of their own.
 */
#include "widgets/image_panel.h"

#include "services/settings/layout_prefs.h"
#include "utils/timer_source.h"
#include "utils/worker_task.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/fade_in_image.h"
#include "widgets/hover_image_preview.h"
#include "widgets/image_drop_zone.h"
#include "widgets/mascot_animation.h"
#include "widgets/resizable_views.h"
#include "widgets/shared_icons.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

// --- overlay texts -------------------------------------------------------------

QString imagePanelHintText(int seconds, bool retrying)
{
    // A retry outranks the clock. Otherwise the first matching range decides: 0 to 19 seconds
    // drawing, 60 and more almost done, and what is left, 20 to 59, slow.
    const AppLocalizations& t = uiTexts(nullptr);
    if (retrying)
        return t.imgPanelRetrying();
    if (seconds < 20)
        return t.imgPanelDrawing();
    if (seconds >= 60)
        return t.imgPanelAlmostDone();
    return t.imgPanelSlow();
}

// Under a minute the bare seconds are shown. Above that the remainder is padded to two digits, so
// 125 gives 2 minutes and "05". Minutes are not folded into hours: 3725 gives 62 and "05".
QString imagePanelElapsedText(int seconds)
{
    const AppLocalizations& t = uiTexts(nullptr);
    if (seconds < 60)
        return t.imgPanelSeconds(seconds);
    return t.imgPanelMinutes(seconds / 60, QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

// --- generating overlay ----------------------------------------------------------

ImageGeneratingOverlay::ImageGeneratingOverlay(bool retrying, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_retrying(retrying)
{
    // It dims the picture beneath while a new one is made.
    setProperty("overlay", true);
    setProperty("veil", true);
    auto* col = new QVBoxLayout(this);
    col->setAlignment(Qt::AlignCenter);
    col->setSpacing(8);
    auto* mascot = new MascotAnimation(QStringLiteral("zeichnen"), 150, new PencilLoader, this, &timers);
    col->addWidget(mascot, 0, Qt::AlignHCenter);
    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    // The hint texts differ in length; the minimum width keeps short ones from narrowing the
    // wrapped label below 380 pixels.
    m_hint->setMinimumWidth(380);
    m_hint->setStyleSheet(QStringLiteral("color:white;font-weight:600;"));
    col->addWidget(m_hint);
    m_time = new QLabel(this);
    m_time->setAlignment(Qt::AlignCenter);
    QFont f = m_time->font();
    f.setPixelSize(13);
    f.setStyleHint(QFont::Monospace);
    m_time->setFont(f);
    m_time->setStyleSheet(QStringLiteral("color:rgba(255,255,255,191);"));
    col->addWidget(m_time);
    m_cancel = new QPushButton(QStringLiteral("■  ") + uiTexts(this).sharedCancel(), this);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,60);color:white;border-radius:16px;"
                                           "padding:6px 16px;}"));
    connect(m_cancel, &QPushButton::clicked, this, &ImageGeneratingOverlay::cancelRequested);
    col->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // Counts the seconds this overlay has existed, not a time given from outside. The timers come
    // from the caller, so the same source drives both this count and the mascot.
    m_tick = timers.start(std::chrono::milliseconds(1000), true, [this] {
        ++m_seconds;
        update2();
    });
    // The first tick comes a second later; without this call both labels would be blank until
    // then.
    update2();
}

ImageGeneratingOverlay::~ImageGeneratingOverlay() = default;

// Changes just the hint. The elapsed seconds run on, so a retry is counted as part of the same
// wait.
void ImageGeneratingOverlay::setRetrying(bool retrying)
{
    m_retrying = retrying;
    update2();
}

QString ImageGeneratingOverlay::hint() const { return imagePanelHintText(m_seconds, m_retrying); }
QString ImageGeneratingOverlay::elapsed() const { return imagePanelElapsedText(m_seconds); }

void ImageGeneratingOverlay::update2()
{
    m_hint->setText(hint());
    m_time->setText(elapsed());
}

void ImageGeneratingOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Black at 72 %: over a white picture the elapsed time and the cancel
    // button's white label still read at 4.5:1.
    p.setBrush(QColor(0, 0, 0, 184));
    // The radius of 16 matches the rounded fill that ImagePanel::eventFilter paints for the box
    // beneath, so the veil leaves no dark corners outside it.
    p.drawRoundedRect(rect(), 16, 16);
}

// --- pencil loader ---------------------------------------------------------------

PencilLoader::PencilLoader(QWidget* parent) : QWidget(parent)
{
    setFixedSize(110, 44);
    m_anim = new QVariantAnimation(this);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(1600);
    // A loop count of -1 repeats without end. The value jumps from 1 back to 0 at each turn, which
    // does not show because progressAt gives 0 at both ends.
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setValue(v.toDouble()); });
    m_anim->start();
}

// Folds one run into there and back: 0.25 gives 0.5, 0.5 gives 1, and 0.75 gives 0.5 again. The
// line is drawn in the first half and taken back in the second.
double PencilLoader::progressAt(double t) { return t < 0.5 ? 2 * t : 2 * (1 - t); }

void PencilLoader::setValue(double t)
{
    if (t == m_t)
        return;
    m_t = t;
    update();
}

void PencilLoader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    // The guide line is a sine wave over the full width: 3π makes one and a half waves, 8 pixels
    // high, around 55 % of the height (24.2 of 44). It is approximated by 48 straight pieces.
    QPainterPath path(QPointF(0, 0.55 * h));
    for (int i = 1; i <= 48; ++i)
        path.lineTo(w * i / 48.0, 0.55 * h - 8 * std::sin(3 * M_PI * i / 48.0));
    const double progress = progressAt(m_t);
    const double length = path.length() * progress;
    QPainterPath drawn(path.pointAtPercent(0));
    const int steps = 96;
    QPointF end = path.pointAtPercent(0);
    // Rebuilds the part of the wave to be shown by walking it in 96 steps of equal length, as a
    // painter path cannot be cut at a length directly. The clamp keeps rounding from pushing the
    // last step past 1, which pointAtPercent does not accept. After the loop `end` is where the
    // pencil stands.
    for (int i = 1; i <= steps; ++i) {
        const double at = path.percentAtLength(length * i / steps);
        end = path.pointAtPercent(std::clamp(at, 0.0, 1.0));
        drawn.lineTo(end);
    }
    QPen pen(Qt::white, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (progress > 0)
        p.drawPath(drawn);
    // Moving comes before turning, so the pencil pivots around the end of the line and not around
    // the widget's corner. The turn is -0.5 radians, about 29 degrees counterclockwise. In the
    // turned system the body reaches up from the origin and the tip 6 pixels below it.
    p.translate(end);
    p.rotate(-0.5 * 180.0 / M_PI);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xC1, 0x07));
    p.drawRoundedRect(QRectF(-3, -16, 6, 16), 2, 2);
    p.setBrush(QColor(0x79, 0x55, 0x48));
    const QPointF tip[3] = {{-3, 0}, {3, 0}, {0, 6}};
    p.drawPolygon(tip, 3);
}

// --- low resolution ----------------------------------------------------------------

LowResHint::LowResHint(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    auto* icon = new EmojiLabel(QStringLiteral("⚠"), this);
    icon->setStyleSheet(QStringLiteral("color:white;font-size:16px;"));
    row->addWidget(icon);
    auto* text = new WrappedLabel(uiTexts(this).imgPanelLowRes(), this);
    text->setStyleSheet(QStringLiteral("color:white;font-size:12px;"));
    row->addWidget(text, 1);
    setAttribute(Qt::WA_StyledBackground);
    // A deep, nearly opaque amber: the white words read on any picture beneath.
    setStyleSheet(QStringLiteral("LowResHint{background:rgba(150,75,0,235);border-radius:8px;}"));
    hide();
}

// Judges by the longer side alone, so a long narrow picture is not called low. An invalid size, as
// for an empty path or a file the reader cannot make out, counts as not low and shows no warning.
bool LowResHint::isLowSize(QSize size) { return size.isValid() && std::max(size.width(), size.height()) < kMinLongSide; }

void LowResHint::setImage(const QString& path, int revision)
{
    // The revision is part of the comparison so that a file rewritten under the same path is read
    // again, while repeated applyInputs calls for an unchanged picture cost nothing.
    if (path == m_path && revision == m_revision)
        return;
    m_path = path;
    m_revision = revision;
    // Each request takes a new number and its result carries it along. If picture A is asked for,
    // then B, and A's header arrives last, A's number no longer matches and its answer is dropped.
    // The guard pointer is needed as well: the continuation is bound to the application object,
    // which can outlive this hint.
    const quint64 ticket = ++m_ticket;
    // The old result stays until the new header has been read.
    runWorkerTask([path] { return path.isEmpty() ? QSize() : QImageReader(path).size(); })
        .then(qApp, [guard = QPointer<LowResHint>(this), ticket](QSize size) {
            // Applied only while the hint is still shown and still asks for this file.
            if (!guard || ticket != guard->m_ticket)
                return;
            // Runs in the application object's thread, so the widget may be touched here, unlike
            // in the worker function above, which gets a copy of the path and nothing else.
            guard->m_low = isLowSize(size);
            guard->setVisible(guard->m_low);
            emit guard->checked();
        });
}

// --- the panel ------------------------------------------------------------------

ImagePanel::ImagePanel(ImagePanelActions actions, LayoutPrefs* prefs, TimerSource* timers, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_prefs(prefs), m_timers(timers ? *timers : TimerSource::system())
{
    const AppLocalizations& t = uiTexts(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The picture box is built inside the grab field and drop zone that hold
    // it: moved in later, its tree would be styled again on each move.
    m_field = new ResizableField(QStringLiteral("field.illustration"), prefs, kDefaultHeight, kMinHeight, kMaxHeight,
                                 this);
    m_drop = new ImageDropZone(nullptr, {}, m_field);
    m_box = new QWidget(m_drop);
    m_box->setObjectName(QStringLiteral("imagePanelBox"));
    // Its rounded fill is painted here (see eventFilter): a sheet of its own
    // would send the whole picture box through the style sheet machinery.
    m_box->installEventFilter(this);
    m_placeholder = new QLabel(m_box);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setTextFormat(Qt::RichText);
    m_placeholder->setText(QStringLiteral("<div style=\"font-size:64px\">🖼</div><div>%1</div>")
                               .arg(t.imgPanelNoImage().toHtmlEscaped()));
    // Placed by layoutBox. With a size of its own it is not measured on being
    // shown (the box has no layout), which would lay out its large sign for
    // a panel that gets its picture a moment later.
    m_placeholder->setGeometry(m_box->rect());
    m_image = new FadeInImageFile(m_box);
    m_image->setFit(ImageFit::contain);
    m_image->setDecodeWidth(kDecodeWidth);
    m_image->setDecodeToShownSize(true);
    m_image->setCursor(Qt::PointingHandCursor);
    // Clicks on the picture are caught in eventFilter, which turns a left release into
    // openRequested.
    m_image->installEventFilter(this);
    m_hover = new HoverImagePreview(m_image, 360, m_box);
    m_styleChip = new EmojiLabel(QStringLiteral("🎨 ") + t.imgPanelStyleRef(), m_box);
    m_styleChip->setProperty("overlay", true);
    m_styleChip->setStyleSheet(
        QStringLiteral("background:%1;color:white;border-radius:10px;padding:3px 8px;").arg(uicolor::primary(this).name()));
    m_lowRes = new LowResHint(m_box);
    m_lowRes->setProperty("overlay", true);
    // Drops, Ctrl+V and Ctrl+C over the picture area.
    m_drop->setContent(m_box);
    // From here the nesting is field, drop zone, box. The picture, chip, hint and overlay are
    // children of the box and are placed by hand in layoutBox.
    m_field->setChild(m_drop);
    connect(m_drop, &ImageDropZone::imageDropped, this, &ImagePanel::imageDropped);
    // Paste and copy take the same way as the bar buttons, so they do nothing when no action with
    // that key is present. A dropped picture is passed on directly, without that check.
    connect(m_drop, &ImageDropZone::pasteRequested, this, [this] { dispatch(QStringLiteral("paste")); });
    connect(m_drop, &ImageDropZone::copyRequested, this, [this] { dispatch(QStringLiteral("copy")); });
    col->addWidget(m_field);

    m_bar = new QWidget(this);
    m_barLayout = new QHBoxLayout(m_bar);
    m_barLayout->setContentsMargins(0, 12, 0, 0);
    m_barLayout->setSpacing(0);
    col->addWidget(m_bar);

    // The row that offers to set up AI comes under the bar when the given
    // inputs first say AI is missing (buildSetUpRow).
    col->addStretch(1);
    // Brings the widgets in line with the default inputs. m_inputsGiven is still false, so this
    // first pass cannot build the set-up row, whatever the defaults say about AI.
    applyInputs();
}

ImagePanel::~ImagePanel() = default;

// Called from applyInputs when AI is found missing and no row exists yet. The row is kept
// afterwards and merely shown or hidden, so m_setUpRow also serves as the mark that it was built.
void ImagePanel::buildSetUpRow()
{
    const AppLocalizations& t = uiTexts(this);
    m_setUpRow = new QWidget(this);
    auto* setUp = new QHBoxLayout(m_setUpRow);
    setUp->setContentsMargins(0, 8, 0, 0);
    auto* note = new QLabel(t.imgPanelNoKey(), m_setUpRow);
    QFont small = note->font();
    small = uifont::scaled(small, 0.9);
    note->setFont(small);
    note->setWordWrap(true);
    setUp->addWidget(note, 1);
    m_setUpButton = new QPushButton(t.imgPanelSetUp(), m_setUpRow);
    m_setUpButton->setFlat(true);
    connect(m_setUpButton, &QPushButton::clicked, this, &ImagePanel::setUpAiRequested);
    setUp->addWidget(m_setUpButton);
    // Under the action bar, above the closing stretch.
    auto* col = static_cast<QVBoxLayout*>(layout());
    // The position is looked up from the bar instead of being fixed, so it holds when further
    // items are put above. The cast relies on the constructor having set a QVBoxLayout on this
    // widget.
    col->insertWidget(col->indexOf(m_bar) + 1, m_setUpRow);
}

void ImagePanel::setInputs(const ImagePanelInputs& inputs)
{
    // Stores the whole set at once; fields are not merged with the earlier ones, so a caller must
    // fill in everything that should stay.
    m_inputs = inputs;
    m_inputsGiven = true;
    applyInputs();
}

void ImagePanel::setActions(ImagePanelActions actions)
{
    // The actions decide which entries exist and which are enabled, so the bar has to be worked
    // out again even though the inputs are the same.
    m_actions = std::move(actions);
    applyInputs();
}

// Ties the path to the revision, so the key changes when the file is replaced in place: "a.png" at
// revision 3 gives "panel-a.png-3". Without a picture it is empty.
QString ImagePanel::imageKey() const
{
    return m_inputs.image ? QStringLiteral("panel-%1-%2").arg(*m_inputs.image).arg(m_inputs.imageRevision) : QString();
}

// The limit of 600 for wide and narrow is measured on the window; the limit of 360 for compact
// buttons goes by the panel's own width. A slim panel in a large window can therefore be compact
// and still count as wide.
double ImagePanel::windowWidth() const { return window() ? window()->width() : width(); }

void ImagePanel::applyInputs()
{
    const bool hasImage = m_inputs.image.has_value();
    m_placeholder->setVisible(!hasImage);
    m_hover->setVisible(hasImage);
    // Picture and hover preview must get the same path and revision, or the enlarged view would
    // show another state than the panel.
    m_image->setImage(hasImage ? *m_inputs.image : QString(), m_inputs.imageRevision);
    m_hover->setFile(hasImage ? *m_inputs.image : QString(), m_inputs.imageRevision);
    applyDropOptions();
    m_styleChip->setVisible(hasImage && m_inputs.isStyleReference);
    if (hasImage)
        m_lowRes->setImage(*m_inputs.image, m_inputs.imageRevision);
    else {
        // The empty path also takes a new ticket, so a header still being read for the former
        // picture cannot bring the hint back. Hiding at once is needed because the answer for the
        // empty path arrives later.
        m_lowRes->setImage(QString(), m_inputs.imageRevision);
        m_lowRes->hide();
    }
    // The overlay lives exactly as long as `generating` stays true across calls. It is made on the
    // first such call, which starts its clock at the beginning, kept on further ones so the clock
    // runs on, and deleted on the first call without it. The pointer must be cleared then, as
    // layoutBox tests it.
    if (m_inputs.generating && !m_overlay) {
        m_overlay = new ImageGeneratingOverlay(m_inputs.retrying, m_timers, m_box);
        connect(m_overlay, &ImageGeneratingOverlay::cancelRequested, this, &ImagePanel::cancelRequested);
        m_overlay->show();
    } else if (!m_inputs.generating && m_overlay) {
        delete m_overlay;
        m_overlay = nullptr;
    } else if (m_overlay) {
        m_overlay->setRetrying(m_inputs.retrying);
    }
    if (!m_inputs.aiEnabled && m_inputsGiven && !m_setUpRow)
        buildSetUpRow();
    if (m_setUpRow)
        m_setUpRow->setVisible(!m_inputs.aiEnabled);
    m_bar->setVisible(m_inputs.showActions);
    rebuildBar();
    // Needed although the box has not been resized: a new overlay has no geometry yet, and a chip
    // that was hidden until now was left out of earlier passes.
    layoutBox();
}

void ImagePanel::applyDropOptions()
{
    ImageDropZoneOptions o;
    o.images = DropTake::first;
    o.paste = true;
    // Copy is offered only while a picture is shown.
    o.copy = m_inputs.image.has_value();
    o.showCornerButtons = false;
    o.borderRadius = 16;
    // The options are built afresh and replaced as a whole on each applyInputs, because whether
    // copying is offered depends on the current picture.
    m_drop->setOptions(std::move(o));
}

void ImagePanel::layoutBox()
{
    const QRect r = m_box->rect();
    m_placeholder->setGeometry(r);
    m_hover->setGeometry(r);
    // A hidden chip is not measured: its sign would be laid out for nothing
    // on every pass. Showing it comes with a pass of its own.
    if (!m_styleChip->isHidden()) {
        m_styleChip->adjustSize();
        m_styleChip->move(8, 8);
    }
    // The hint is placed even while hidden, because LowResHint shows itself once the header has
    // been read and no layout pass follows. It sits 8 pixels above the lower edge: a box of 300
    // and a hint of 32 give y = 260. The width is held at 0 or more for boxes narrower than the
    // two margins.
    const int hintHeight = m_lowRes->sizeHint().height();
    m_lowRes->setGeometry(8, r.height() - 8 - hintHeight, std::max(0, r.width() - 16), hintHeight);
    if (m_overlay) {
        m_overlay->setGeometry(r);
        m_overlay->raise();
    }
    // The order of these calls sets the stacking: chip and hint above the picture, then the
    // overlay above both, so that its veil covers them while a picture is being made.
    m_styleChip->raise();
    m_lowRes->raise();
    if (m_overlay)
        m_overlay->raise();
}

bool ImagePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box && event->type() == QEvent::Resize)
        layoutBox();
    if (watched == m_box && event->type() == QEvent::Paint) {
        // The painter works on the box, not on this panel, which is allowed because the box's own
        // paint event is being delivered. The event then goes on to the box, so whatever it draws
        // itself lands on top of this fill.
        QPainter painter(m_box);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window).darker(112));
        painter.drawRoundedRect(QRectF(m_box->rect()), 16, 16);
    }
    if (watched == m_image && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_actions.open) {
        // Reached only when an open action is given; otherwise the release goes on to the picture
        // widget as usual. Returning true keeps it from being handled there a second time.
        emit openRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ImagePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // How many buttons fit depends on the width, so each new width needs a new split between bar
    // and menu.
    rebuildBar();
}

QFont ImagePanel::labelLargeFont(const QFont& base)
{
    // Used for measuring in fitBar as well as for the buttons themselves; with two different fonts
    // the estimate would not match what is shown.
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    return f;
}

double ImagePanel::buttonWidth(const QString& label, const QFont& labelFont, bool compact)
{
    // Compact buttons show just a glyph and count as 48 wide. Otherwise 64 is added to the text
    // for glyph, padding and frame, so a label of 80 counts as 144.
    return compact ? 48.0 : QFontMetricsF(labelFont).horizontalAdvance(label) + 64.0;
}

std::vector<ImagePanel::BarAction> ImagePanel::secondaryActions(const ImagePanelInputs& in,
                                                                const ImagePanelActions& actions, double windowWidth)
{
    const AppLocalizations& t = uiTexts(nullptr);
    // The order of this list is the order of importance, as fitBar fills the bar from the front
    // and what is last goes into the menu first. In a narrow window redrawing and copying are left
    // out here, and menuEntries offers them instead.
    const bool wide = windowWidth >= 600;
    const bool hasImage = in.image.has_value();
    std::vector<BarAction> out;
    if (wide && actions.has(QStringLiteral("draftRedraw")))
        out.push_back({QStringLiteral("draftRedraw"), t.imgPanelDraftRedraw(), QStringLiteral("⚡"),
                       t.imgPanelDraftTip(), in.aiEnabled && !in.generating && hasImage});
    out.push_back({QStringLiteral("pick"), t.imgPanelPick(), QStringLiteral("📂"), {}, true});
    out.push_back({QStringLiteral("paste"), t.imgPanelPaste(), QStringLiteral("📋"), {}, true});
    if (wide && hasImage)
        out.push_back({QStringLiteral("copy"), t.imgPanelCopy(), QStringLiteral("❐"), {}, true});
    return out;
}

ImagePanel::BarFit ImagePanel::fitBar(double barWidth, const QString& primaryLabel,
                                      const std::vector<BarAction>& secondaries, const QFont& labelFont)
{
    BarFit fit;
    fit.compact = barWidth < 360;
    // Starts with what is always present: the main button, a gap of 8 and 48 for the menu button.
    // With a bar of 400 and a main label of 86 that is 150 + 56 = 206. A second label of 60 brings
    // it to 206 + 124 + 8 = 338 and is placed; another of the same size would make 470 and ends
    // the loop.
    double used = buttonWidth(primaryLabel, labelFont, fit.compact) + 8 + 48;
    for (const BarAction& a : secondaries) {
        const double w = buttonWidth(a.label, labelFont, fit.compact);
        if (used + w + 8 > barWidth)
            break;
        // Stopping at the first button that does not fit, even if a later one would, keeps the
        // placed ones a leading run of the list; rebuildBar splits the list at that count.
        used = used + w + 8;
        ++fit.placed;
    }
    return fit;
}

std::vector<ImagePanel::MenuEntry> ImagePanel::menuEntries(const ImagePanelInputs& in, const ImagePanelActions& a,
                                                           double windowWidth, const std::vector<BarAction>& overflow)
{
    const AppLocalizations& t = uiTexts(nullptr);
    // Must stay the exact opposite of `wide` in secondaryActions. If the two limits drifted apart,
    // redrawing and copying would appear twice at some widths or not at all.
    const bool narrow = windowWidth < 600;
    const bool img = in.image.has_value();
    const bool aiFree = in.aiEnabled && !in.generating;
    std::vector<MenuEntry> out;
    const auto item = [&](const char* key, const QString& label, const char* icon, bool enabled) {
        out.push_back({MenuEntry::item, QString::fromLatin1(key), label, QString::fromUtf8(icon), enabled});
    };
    const auto header = [&](const QString& label) { out.push_back({MenuEntry::header, {}, label, {}, false}); };
    const auto divider = [&] { out.push_back({MenuEntry::divider, {}, {}, {}, false}); };
    // What the bar had no room for comes first, with its enabled state kept. The divider after it
    // is added only if there was such an entry, so the menu does not open with a separator.
    for (const BarAction& b : overflow)
        out.push_back({MenuEntry::item, b.key, b.label, b.icon, b.enabled});
    if (!overflow.empty())
        divider();
    header(t.imgPanelEditHeader());
    if (in.cameraAvailable)
        item("camera", t.imgPanelCamera(), "📷", true);
    if (a.has(QStringLiteral("ablage")))
        item("ablage", t.imgPanelFromTray(), "📥", true);
    if (narrow && a.has(QStringLiteral("draftRedraw")) && img)
        item("draftRedraw", t.imgPanelDraftRedraw(), "⚡", aiFree);
    item("undo", t.imgPanelUndo(), "↶", true);
    // Two kinds of condition are at work here: a show flag removes the entry altogether, while a
    // missing picture or action leaves it visible but greyed out.
    if (in.showAnnotate)
        item("annotate", t.imgPanelAnnotate(), "✎", img && a.has(QStringLiteral("annotate")));
    if (in.showHideCharacter)
        item("hideCharacter", t.imgPanelHideCharacter(), "🔍", img && a.has(QStringLiteral("hideCharacter")));
    // Also waits for AI to be enabled and idle, unlike the neighbouring entries, which stay usable
    // while a picture is being made.
    item("anatomy", t.imgPanelAnatomy(), "🧍", img && a.has(QStringLiteral("anatomy")) && aiFree);
    if (in.showColoringPage)
        item("coloring", t.imgPanelColoring(), "✍", img && a.has(QStringLiteral("coloring")));
    divider();
    header(t.imgPanelStyleHeader());
    item("analyzeStyle", t.imgPanelAnalyzeStyle(), "🖌", img && a.has(QStringLiteral("analyzeStyle")));
    item("styleRef", t.imgPanelUseStyleRef(), "🎨", img && !in.isStyleReference);
    divider();
    header(t.imgPanelExportHeader());
    item("describe", t.imgPanelDescribe(), "🔎", img && a.has(QStringLiteral("describe")));
    if (narrow)
        item("copy", t.imgPanelCopyClipboard(), "❐", img);
    item("export", t.imgPanelSaveAs(), "⤓", img);
    divider();
    out.push_back({MenuEntry::destructive, QStringLiteral("delete"), t.imgPanelDelete(), {}, img});
    return out;
}

std::vector<ImagePanel::MenuEntry> ImagePanel::currentMenu() const
{
    // Uses the overflow left by the last rebuildBar, so the menu holds exactly what the present
    // bar does not show.
    return menuEntries(m_inputs, m_actions, windowWidth(), m_overflow);
}

void ImagePanel::dispatch(const QString& key)
{
    // Common gate for keys from the bar, the menu and the clipboard requests. A key without an
    // action is dropped silently, so callers need not check first.
    if (m_actions.has(key))
        emit actionRequested(key);
}

bool ImagePanel::primaryEnabled() const
{
    return m_inputs.aiEnabled && !m_inputs.generating && m_inputs.canGenerate;
}

QString ImagePanel::primaryTooltip() const
{
    // Gives a reason only when the missing text is the one thing in the way. Without AI the set-up
    // row explains it, and during generation the overlay does.
    return m_inputs.aiEnabled && !m_inputs.generating && !m_inputs.canGenerate ? uiTexts(this).imgPanelNeedText()
                                                                               : QString();
}

void ImagePanel::rebuildBar()
{
    // While the actions are hidden no buttons are made. Turning them on goes through applyInputs,
    // which comes here again.
    if (!m_inputs.showActions)
        return;
    const double w = width();
    const double win = windowWidth();
    const std::vector<BarAction> all = secondaryActions(m_inputs, m_actions, win);
    // The buttons look up their actions when clicked; new inputs that show
    // the same entries keep them. Every rebuild measures each glyph again.
    QString builtFor = QStringLiteral("%1|%2|%3|%4").arg(w).arg(win).arg(primaryEnabled()).arg(primaryTooltip());
    // Whatever changes the look or state of a button has to be part of this string, otherwise the
    // old bar would stay. The enabled flags count too, since m_overflow passes them on to the
    // menu.
    for (const BarAction& a : all)
        builtFor += QLatin1Char('\n') + a.key + QLatin1Char('\t') + a.label + QLatin1Char('\t') + a.icon +
                    QLatin1Char('\t') + a.tooltip + QLatin1Char('\t') + QLatin1Char(a.enabled ? '1' : '0');
    if (builtFor == m_barFor && m_primary)
        return;
    m_barFor = builtFor;
    while (QLayoutItem* item = m_barLayout->takeAt(0)) {
        // A button may be the one whose click led here: it goes once the click is over.
        if (QWidget* w = item->widget()) {
            // deleteLater leaves the button alive until control is back in the event loop. Without
            // hiding it, the old button would remain visible in the bar, outside the layout,
            // beside its successor.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller, so it has to be deleted here; deleting it
        // does not delete the widget it holds.
        delete item;
    }
    const AppLocalizations& t = uiTexts(this);
    const QFont labelFont = labelLargeFont(font());
    const BarFit fit = fitBar(w, t.imgPanelGenerate(), all, labelFont);
    m_compact = fit.compact;
    m_placed.assign(all.begin(), all.begin() + fit.placed);
    m_overflow.assign(all.begin() + fit.placed, all.end());

    m_primary = new QPushButton(m_bar);
    m_primary->setObjectName(QStringLiteral("imagePanelGenerate"));
    m_primary->setText(fit.compact ? QStringLiteral("✦") : QStringLiteral("✦  ") + t.imgPanelGenerate());
    m_primary->setDefault(true);
    m_primary->setEnabled(primaryEnabled());
    const QString tip = primaryTooltip();
    // A compact button has no label, so the tooltip names it, unless there is a reason for its
    // being disabled, which goes first.
    m_primary->setToolTip(fit.compact && tip.isEmpty() ? t.imgPanelGenerate() : tip);
    m_primary->setFont(labelFont);
    m_primary->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border-radius:18px;padding:8px 16px;}"
                       "QPushButton:disabled{background:rgba(128,128,128,70);color:rgba(0,0,0,110);}")
            .arg(uicolor::primary(this).name()));
    // A disabled button still shows why it cannot be pressed.
    m_primary->setAttribute(Qt::WA_AlwaysShowToolTips);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        // Asks again at the moment of the click instead of relying on the state the button was
        // built with.
        if (primaryEnabled())
            emit generateRequested();
    });
    m_barLayout->addWidget(m_primary);
    for (const BarAction& a : m_placed) {
        m_barLayout->addSpacing(8);
        auto* b = new QPushButton(m_bar);
        b->setObjectName(QStringLiteral("imagePanel_") + a.key);
        b->setText(fit.compact ? a.icon : a.icon + QStringLiteral("  ") + a.label);
        b->setToolTip(fit.compact ? a.label : a.tooltip);
        b->setFont(labelFont);
        b->setEnabled(a.enabled);
        // Beside the filled main button the others are outlined.
        b->setProperty("outlined", true);
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:18px;padding:8px 14px;}")
                             .arg(uicolor::outlineVariant(this).name()));
        // The key is captured by value because `a` refers to an element of m_placed, which is
        // shortened below and refilled on the next rebuild, while the button may be clicked much
        // later.
        connect(b, &QPushButton::clicked, this, [this, key = a.key] { dispatch(key); });
        m_barLayout->addWidget(b);
    }
    m_barLayout->addStretch(1);
    m_barLayout->addSpacing(8);
    m_menuButton = new QToolButton(m_bar);
    m_menuButton->setText(QStringLiteral("⋮"));
    m_menuButton->setToolTip(t.imgPanelMore());
    m_menuButton->setAutoRaise(true);
    m_menuButton->setFixedSize(40, 40);
    connect(m_menuButton, &QToolButton::clicked, this, &ImagePanel::openMenu);
    m_barLayout->addWidget(m_menuButton);
    // The estimate goes by the label's width; the styled buttons (glyph,
    // padding, frame) may need more. What does not fit moves into the menu,
    // rather than being cut at the pane's edge.
    while (!m_placed.empty() && m_barLayout->minimumSize().width() > w) {
        // The main button is item 0, and each placed action adds a gap and a button, so with three
        // placed the last button is item 6 and its gap item 5. The higher index is taken first, as
        // removing the gap would shift the button. The main button and the menu button are not
        // touched; the loop ends at the latest when no action is left.
        const int index = 2 * int(m_placed.size());
        for (int i : {index, index - 1})
            if (QLayoutItem* item = m_barLayout->takeAt(i)) {
                if (QWidget* button = item->widget()) {
                    button->hide();
                    button->deleteLater();
                }
                delete item;
            }
        // Inserted at the front because the removed button came just before the present overflow.
        // If "copy" is there already and "paste" follows, the menu still lists paste before copy.
        m_overflow.insert(m_overflow.begin(), m_placed.back());
        m_placed.pop_back();
    }
}

void ImagePanel::openMenu()
{
    auto* menu = new ValueMenu(this);
    // The entries are worked out on each opening, so they follow the latest inputs without the
    // menu having to be kept up to date.
    for (const MenuEntry& e : currentMenu()) {
        switch (e.kind) {
        case MenuEntry::item:
            menu->addValueAction(e.key, QIcon(), e.icon + QStringLiteral("  ") + e.label, e.enabled);
            break;
        case MenuEntry::header:
            menuSectionHeader(menu, e.label);
            break;
        case MenuEntry::divider:
            menu->addSeparator();
            break;
        case MenuEntry::destructive:
            deletePopupMenuItem(menu, e.enabled, e.label);
            break;
        }
    }
    // Opens at the lower left corner of the menu button. The chosen value goes through dispatch,
    // so an entry acts just like the bar button with the same key.
    popUpMenuThen(menu, m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())), this,
                  [this](const QString& value) { dispatch(value); });
}

#include "moc_image_panel.cpp"
