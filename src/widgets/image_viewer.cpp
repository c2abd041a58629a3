/*
 * Shows one picture file over its parent window, with zooming, panning, action buttons and an
 * optional refine bar, and asks for aspect ratios in a separate dialog. ImageViewerDialog builds
 * its parts once. After that, rebuild picks the file to show and the busy state, layoutParts
 * places the parts by hand, and buildActions fills the button row or its narrow menu.
 * ZoomPanImageView requests the pixels from ImageCache and drops answers to superseded requests.
 * The aspect dialog turns typed, picked or remembered sizes into a small whole-number ratio, and
 * its history and the refine bar's position are kept in LayoutPrefs. Results arriving later are
 * guarded by QPointer, since the viewer may be closed by then.
 */
#include "widgets/image_viewer.h"

#include "widgets/flow_layout.h"

#include "l10n/enum_labels.h"
#include "models/book_setup.h"
#include "services/settings/layout_prefs.h"
#include "utils/number_format.h"
#include "utils/worker_task.h"
#include "widgets/fade_in_image.h"
#include "widgets/image_cache.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_info_badge.h"
#include "widgets/status_views.h"
#include "widgets/text_fields.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <limits>

// Number rules ------------------------------------------------------------------

namespace aspectratio {

// Euclid's algorithm on the absolute values: gcd(2100, 2970) ends at 30. A zero on one side gives
// the other number, and two zeros give 0, which the caller must check before dividing.
qint64 gcd(qint64 a, qint64 b)
{
    a = std::llabs(a);
    b = std::llabs(b);
    while (b != 0) {
        const qint64 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Walks the continued fraction of w / h and stops at the first fraction within 0.3 % of it. For
// 210 × 297 the steps are 0/1, 1/1, 2/3, 5/7 and 12/17, and the last is off by about 0.17 %, so
// the result is 12 : 17. Small numbers are preferred over an exact ratio.
AspectRatio reduceRatio(double w, double h)
{
    const double c = w / h;
    double x = c;
    double pPrev = 0, p = 1; // numerators of the two steps before
    double qPrev = 1, q = 0; // denominators
    AspectRatio best{1, 1};
    double bestError = std::numeric_limits<double>::infinity();
    if (std::isfinite(c) && c > 0) {
        for (int i = 0; i < 20; ++i) {
            const double a = std::floor(x);
            const double qNext = a * q + qPrev;
            // The limits of 200 below and 600 above keep the ratio readable. The step that exceeds
            // one of them is discarded, and best still holds the closest fraction found before it.
            if (qNext > 200)
                break;
            const double pNext = a * p + pPrev;
            if (pNext > 600)
                break;
            const double error = std::abs(pNext / qNext - c) / c;
            if (error < bestError) {
                bestError = error;
                best = {static_cast<int>(pNext), static_cast<int>(qNext)};
            }
            // The second test catches a remainder of practically zero, which the next line would
            // otherwise divide by.
            if (error < 0.003 || x - a < 1e-9)
                break;
            x = 1 / (x - a);
            pPrev = p;
            p = pNext;
            qPrev = q;
            q = qNext;
        }
    }
    // Reached when the limits stopped the search too early or the quotient was unusable. 1000 × 1
    // breaks at the numerator 1000 with no candidate at all; the sizes in hundredths, 100000 and
    // 100, then reduce to 1000 : 1. The negated comparison also lets a NaN error end up here.
    if (!(bestError <= 0.003) || best.width < 1 || best.height < 1) {
        // std::llround rounds halves away from zero.
        qint64 pw = std::llround(w * 100);
        qint64 qh = std::llround(h * 100);
        const qint64 g = gcd(pw, qh);
        // Both hundredths can round to 0, and then the divisor is 0 too.
        if (g > 0) {
            pw /= g;
            qh /= g;
        }
        // Neither side may become 0: 0.001 × 5 gives 0 and 500 hundredths, reduces to 0 : 1 and is
        // raised to 1 : 1. The upper bound keeps the cast to int in range.
        best = {static_cast<int>(std::clamp<qint64>(pw, 1, std::numeric_limits<int>::max())),
                static_cast<int>(std::clamp<qint64>(qh, 1, std::numeric_limits<int>::max()))};
    }
    return best;
}

// Accepts comma or point as the decimal mark, so "29,7" and "29.7" both give 29.7. Thousands
// separators are not understood: "1.234,5" becomes "1.234.5" and is refused. Empty text, zero,
// negative and non-finite values give none as well, so callers can divide by the result.
std::optional<double> parseDecimal(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// Reads a history entry such as "21×29.7". It needs exactly one multiplication sign (not the
// letter x) and a positive number on both sides; spaces around the numbers are trimmed by
// parseDecimal.
std::optional<std::pair<double, double>> parseAspectCombo(const QString& text)
{
    const QStringList parts = text.split(QChar(0x00D7));
    if (parts.size() != 2)
        return std::nullopt;
    const auto w = parseDecimal(parts[0]);
    const auto h = parseDecimal(parts[1]);
    if (!w || !h)
        return std::nullopt;
    return std::make_pair(*w, *h);
}

// Whole numbers appear without decimals, others with two and a decimal comma: 210 gives "210",
// 215.9 gives "215,90". The 1e15 bound keeps the cast to qint64 in range. Since this rounds, text
// read back can differ slightly from the original value, which refresh allows for.
QString fmt(double value)
{
    QString out = value == std::floor(value) && std::abs(value) < 1e15 ? QString::number(static_cast<qint64>(value))
                                                                        : QString::number(value, 'f', 2);
    return out.replace(QLatin1Char('.'), QLatin1Char(','));
}

// The stored form, as opposed to the shown one from fmt: no spaces around the sign, and not cut to
// two decimals. parseAspectCombo reads it back, so the separator must be the same in both.
QString historyEntry(double width, double height)
{
    return numfmt::shortestDouble(width) + QChar(0x00D7) + numfmt::shortestDouble(height);
}

// Puts the entry in front and drops older copies of it, so picking a known size moves it up
// instead of listing it twice. With ten others stored, the last one falls off. Entries are
// compared as text, not as numbers.
QStringList updatedHistory(const QStringList& history, const QString& entry)
{
    QStringList out{entry};
    for (const QString& old : history) {
        if (old != entry)
            out << old;
    }
    return out.mid(0, 10);
}

} // namespace aspectratio

// Aspect dialog ---------------------------------------------------------------

namespace {

// The font and palette start from the label's own, so only the size and the text colour differ
// from the surroundings.
QLabel* aspectDialogText(const QString& text, QWidget* parent, bool small, bool muted)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (small) {
        QFont f = label->font();
        f = uifont::scaled(label->font(), 0.9);
        label->setFont(f);
    }
    if (muted) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, uicolor::muted(parent));
        label->setPalette(pal);
    }
    return label;
}

} // namespace

// Builds the dialog from top to bottom: format chips, the two free fields with the result line,
// then the recent sizes. All three inputs end in the two text fields, and refresh derives the
// result line, the checked chips and the apply button from their text. There is no separate state
// for a chosen chip.
AspectRatioDialog::AspectRatioDialog(const std::optional<Project>& project, const QStringList& history,
                                     QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.imgAspectTitle());
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(l.imgAspectTitle(), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(660);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 12, 0);
    column->addWidget(aspectDialogText(l.imgAspectExplain(), content, true, false));
    column->addSpacing(10);
    column->addWidget(aspectDialogText(l.imgAspectFormatsHeading(), content, false, false));

    // The book's own format first, then the fixed order without it.
    std::vector<PdfFormat> formats;
    std::optional<PdfFormat> own;
    std::optional<qint64> customW, customH;
    if (project) {
        own = enumFromName<PdfFormat>(project->pageFormat);
        customW = project->customWidthMm;
        customH = project->customHeightMm;
        formats.push_back(*own);
    }
    for (PdfFormat f : enumValues<PdfFormat>()) {
        if (own && f == *own)
            continue;
        // Without a project there are no custom measurements, so the custom format would have no
        // size to offer.
        if (!project && f == PdfFormat::custom)
            continue;
        formats.push_back(f);
    }
    auto* chipBox = new QWidget(content);
    auto* flow = new FlowLayout(chipBox, 6);
    for (PdfFormat f : formats) {
        const PageSizeMm size = sizeMm(f, customW, customH);
        QString label = PdfFormatL10n::displayLabelWithSize(f, l, customW, customH);
        if (own && f == *own)
            label += QStringLiteral(" · ") + l.imgAspectThisBook();
        auto* chip = new QToolButton(chipBox);
        chip->setText(label);
        chip->setCheckable(true);
        chip->setObjectName(QStringLiteral("aspectChip"));
        chip->setStyleSheet(QStringLiteral("QToolButton#aspectChip { border: 1px solid palette(mid); border-radius: 8px; "
                                           "padding: 4px 10px; } QToolButton#aspectChip:checked { background: palette(highlight);"
                                           " color: palette(highlighted-text); }"));
        // The size is captured by value because the loop variable is gone by the time of a click.
        connect(chip, &QToolButton::clicked, this, [this, size] { fill(size.width, size.height); });
        flow->addWidget(chip);
        // m_chips and m_chipSizes are parallel lists: refresh looks up a chip's size by the same
        // index, so they must be filled together.
        m_chips << chip;
        m_chipSizes << std::make_pair(size.width, size.height);
    }
    column->addWidget(chipBox);
    column->addSpacing(12);
    column->addWidget(aspectDialogText(l.imgAspectFreeHeading(), content, false, false));

    auto* fields = new QHBoxLayout;
    // Digits, point and comma only.
    auto* filter = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), this);
    m_w = new QLineEdit(content);
    m_w->setPlaceholderText(l.imgAspectWidth());
    m_w->setValidator(filter);
    m_w->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_h = new QLineEdit(content);
    m_h->setPlaceholderText(l.imgAspectHeight());
    m_h->setValidator(filter);
    m_h->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    fields->addWidget(m_w, 1);
    fields->addSpacing(8);
    fields->addWidget(new QLabel(QStringLiteral("×"), content));
    fields->addSpacing(8);
    fields->addWidget(m_h, 1);
    column->addLayout(fields);
    column->addSpacing(6);
    m_line = aspectDialogText({}, content, true, true);
    column->addWidget(m_line);

    // Entries that can't be read are skipped in both lists, so a menu index stands for the same
    // size in m_history and m_historyShown.
    for (const QString& entry : history) {
        if (const auto pair = aspectratio::parseAspectCombo(entry)) {
            m_history << *pair;
            m_historyShown << aspectratio::fmt(pair->first) + QStringLiteral(" × ") + aspectratio::fmt(pair->second);
        }
    }
    if (!history.isEmpty()) {
        auto* recent = new QToolButton(content);
        recent->setObjectName(QStringLiteral("aspectHistory"));
        recent->setText(l.imgAspectRecent());
        recent->setToolTip(l.imgAspectRecent());
        recent->setIcon(QIcon::fromTheme(QStringLiteral("document-open-recent")));
        recent->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        recent->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(recent);
        for (int i = 0; i < m_historyShown.size(); ++i)
            connect(menu->addAction(m_historyShown[i]), &QAction::triggered, this, [this, i] { pickHistory(i); });
        recent->setMenu(menu);
        column->addWidget(recent, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    scroll->setMinimumWidth(680);
    // The scroll area asks for as much height as its content needs, up to 520 pixels; beyond that
    // the content scrolls.
    scroll->setMinimumHeight(std::min(520, content->sizeHint().height() + 20));
    outer->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(l.sharedCancel(), QDialogButtonBox::RejectRole);
    m_apply = buttons->addButton(l.imgAspectApply(), QDialogButtonBox::AcceptRole);
    m_apply->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Reads the fields afresh and sets the result before accept(), because takeAspectAnswer looks
    // at it once the dialog has finished. The entered sizes are kept beside the reduced ratio: the
    // history needs 210 × 297, while the caller gets 12 : 17.
    connect(m_apply, &QPushButton::clicked, this, [this] {
        const auto w = aspectratio::parseDecimal(m_w->text());
        const auto h = aspectratio::parseDecimal(m_h->text());
        if (!w || !h)
            return;
        m_result = AspectResult{aspectratio::reduceRatio(*w, *h), *w, *h};
        accept();
    });
    outer->addWidget(buttons);
    connect(m_w, &QLineEdit::textChanged, this, &AspectRatioDialog::refresh);
    connect(m_h, &QLineEdit::textChanged, this, &AspectRatioDialog::refresh);
    m_w->setFocus();
    // Both fields are still empty here, so this first run disables the apply button and hides the
    // result line.
    refresh();
}

QStringList AspectRatioDialog::offeredHistory() const
{
    return m_historyShown;
}

// An index outside the list is ignored. The sizes come from the parsed values, not from the shown
// text, and go through the fields like typed ones.
void AspectRatioDialog::pickHistory(int index)
{
    if (index >= 0 && index < m_history.size())
        fill(m_history[index].first, m_history[index].second);
}

// refresh clears the text whenever a field can't be read, so the answer is then empty.
QString AspectRatioDialog::resultLine() const
{
    return m_line->isVisible() || !m_line->text().isEmpty() ? m_line->text() : QString();
}

// Each setText that changes a field triggers refresh, so it runs once with the new width beside
// the old height. The second call settles the state.
void AspectRatioDialog::fill(double width, double height)
{
    m_w->setText(aspectratio::fmt(width));
    m_h->setText(aspectratio::fmt(height));
}

// Brings everything that depends on the two fields up to date. It runs on each change of their
// text and must not write to them itself, or it would call itself again.
void AspectRatioDialog::refresh()
{
    const auto w = aspectratio::parseDecimal(m_w->text());
    const auto h = aspectratio::parseDecimal(m_h->text());
    m_apply->setEnabled(w && h);
    for (int i = 0; i < m_chips.size(); ++i) {
        // The tolerance of 0.01 covers the rounding in fmt, which is at most 0.005. Width and
        // height are compared in order, so 297 × 210 does not select a 210 × 297 chip, while
        // formats of equal size are checked together.
        const bool selected = w && h && std::abs(*w - m_chipSizes[i].first) < 0.01 &&
                              std::abs(*h - m_chipSizes[i].second) < 0.01;
        m_chips[i]->setChecked(selected);
    }
    if (!w || !h) {
        m_line->clear();
        m_line->hide();
        return;
    }
    const AspectRatio ratio = aspectratio::reduceRatio(*w, *h);
    // The quotient comes from the typed values, not from the reduced ratio: 210 / 297 is shown as
    // "0,71".
    const QString quotient = QString::number(*w / *h, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    m_line->setText(uiTexts(this).imgAspectResulting(QStringLiteral("%1 : %2").arg(ratio.width).arg(ratio.height),
                                                  quotient));
    m_line->show();
}

namespace {

// Preferences are optional; without them the dialog simply starts with no recent sizes.
QStringList aspectHistory(const LayoutPrefs* prefs)
{
    return prefs ? prefs->stringList(QStringLiteral("imgAspect.history")) : QStringList();
}

/// The answer of a closed aspect dialog; an applied one joins the history.
std::optional<AspectRatio> takeAspectAnswer(const AspectRatioDialog& dialog, int code, LayoutPrefs* prefs)
{
    // The dialog's own result() returns the optional sizes and hides QDialog::result(), which is
    // why the closing code arrives as a separate argument.
    if (code != QDialog::Accepted || !dialog.result())
        return std::nullopt;
    const AspectResult result = *dialog.result();
    if (prefs) {
        // Read again: the history may have grown while the dialog was open.
        prefs->setStringList(QStringLiteral("imgAspect.history"),
                             aspectratio::updatedHistory(aspectHistory(prefs),
                                                         aspectratio::historyEntry(result.width, result.height)));
    }
    return result.ratio;
}

} // namespace

// Opens the dialog and answers through the future: the reduced ratio, or none after a cancel.
// prefs is used again when the dialog finishes, so it must live at least that long.
QFuture<std::optional<AspectRatio>> askAspectRatio(QWidget* parent, const std::optional<Project>& project,
                                                   LayoutPrefs* prefs, QObject* guard)
{
    return dialogFinished<std::optional<AspectRatio>>(
        new AspectRatioDialog(project, aspectHistory(prefs), parent),
        [prefs](AspectRatioDialog& d) { return takeAspectAnswer(d, d.QDialog::result(), prefs); }, guard);
}

// Zoomable picture ------------------------------------------------------------

ZoomPanImageView::ZoomPanImageView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(false);
    setCursor(Qt::ArrowCursor);
}

// Requests a file from the cache. Another path resets zoom and pan, while reloading the same path
// keeps them; in both cases the old picture stays on screen until the answer arrives. A path that
// failed is not tried again until a different one was set in between. The ticket test lets the
// first call through even when the path equals the initial one.
void ZoomPanImageView::setFile(const QString& path)
{
    const bool same = path == m_path && m_ticket != 0;
    if (same) {
        const bool waiting = m_image.isNull() && !m_failed;
        const bool held = ImageCache::instance().cached(path, ImageViewerDialog::kDecodeWidth).has_value();
        // A file evicted from the cache was rewritten: read it again.
        if (waiting || m_failed || held)
            return;
    }
    m_path = path;
    if (!same)
        resetZoom();
    m_failed = false;
    // Each request gets a new number, and the callback compares it with the current one. If file B
    // is requested before A has answered, A's late picture is dropped instead of replacing B.
    const quint64 ticket = ++m_ticket;
    QPointer<ZoomPanImageView> self(this);
    ImageCache::instance().request(path, ImageViewerDialog::kDecodeWidth, this, [self, ticket](const QImage& image, QSize) {
        if (!self || self->m_ticket != ticket)
            return;
        self->m_image = image;
        self->m_failed = image.isNull();
        self->update();
        emit self->imageReady();
    });
}

// The picture's place at zoom 1: fitted whole into the widget. It is empty while no picture is
// loaded, and the other geometry methods build on it.
QRectF ZoomPanImageView::baseRect() const
{
    if (m_image.isNull())
        return {};
    return fittedImageRect(m_image.size(), rect(), ImageFit::contain);
}

// Scales the base size around the widget's centre and then shifts it by the pan, so m_pan is the
// distance in pixels between the two centres.
QRectF ZoomPanImageView::imageRect() const
{
    const QRectF base = baseRect();
    if (base.isNull())
        return {};
    const QPointF c = QRectF(rect()).center();
    QRectF r(0, 0, base.width() * m_zoom, base.height() * m_zoom);
    r.moveCenter(c + m_pan);
    return r;
}

// Keeps the picture from being dragged past its own edges. With a base of 1000 × 500 in a widget
// of 1000 × 800, zoom 2 gives 2000 × 1000, so the pan may reach 500 sideways and 100 up or down. A
// side that fits has a limit of 0 and stays centred, which also undoes the pan at zoom 1.
void ZoomPanImageView::clampPan()
{
    const QRectF base = baseRect();
    const double maxX = std::max(0.0, (base.width() * m_zoom - width()) / 2);
    const double maxY = std::max(0.0, (base.height() * m_zoom - height()) / 2);
    m_pan.setX(std::clamp(m_pan.x(), -maxX, maxX));
    m_pan.setY(std::clamp(m_pan.y(), -maxY, maxY));
}

// Multiplies the zoom, bounded by 1 and kMaxZoom; at a bound nothing changes, not even the pan.
void ZoomPanImageView::zoomBy(double factor, QPointF anchor)
{
    const double next = std::clamp(m_zoom * factor, 1.0, kMaxZoom);
    if (next == m_zoom)
        return;
    // The point under the anchor stays where it is.
    const QPointF c = QRectF(rect()).center();
    const QPointF fromCentre = anchor - c - m_pan;
    // Needs the old zoom, so m_zoom is set afterwards. An anchor 100 pixels right of the centre,
    // going from zoom 1 to 2, shifts the pan by 100 - 200 = -100; the point now lies 200 from the
    // picture's centre and so again 100 from the widget's. clampPan may still move it near an
    // edge.
    m_pan += fromCentre - fromCentre * (next / m_zoom);
    m_zoom = next;
    clampPan();
    update();
}

void ZoomPanImageView::resetZoom()
{
    m_zoom = 1;
    m_pan = {};
    update();
}

void ZoomPanImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_failed) {
        // The symbol takes half of the shorter side, at most 320 × 240: a widget of 1000 × 800
        // gives 400 and thus the full 320 × 240, one of 400 × 400 gives 200 × 200.
        const double side = std::min(width(), height()) * 0.5;
        QRectF box(0, 0, std::min(side, 320.0), std::min(side, 240.0));
        box.moveCenter(QRectF(rect()).center());
        paintBrokenImage(p, box, this);
        return;
    }
    if (m_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), m_image);
}

void ZoomPanImageView::wheelEvent(QWheelEvent* event)
{
    // One notch of a usual wheel reports 120, and finer devices report fractions of it. As the
    // steps are an exponent, three notches up zoom by about 1.52 and three down cancel that again,
    // unless a bound was hit.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.15, steps), event->position());
    // Accepted even without a vertical step, so the event does not travel on to the parent.
    event->accept();
}

void ZoomPanImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragged = false;
    m_pressPos = event->position();
    m_lastPos = event->position();
}

void ZoomPanImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    // Once the pointer has gone far enough, the press stays a drag until release, even if it
    // returns to its start. This also holds at zoom 1, where nothing moves but the release must
    // not count as a click.
    if ((event->position() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        m_dragged = true;
    if (m_dragged && m_zoom > 1) {
        m_pan += event->position() - m_lastPos;
        clampPan();
        update();
    }
    // Updated on each move, also before the drag begins, so the picture does not jump by the whole
    // start distance once it does.
    m_lastPos = event->position();
}

// A press without a drag is a click, which the viewer takes as the wish to close. A release
// without a matching left press is passed on.
void ZoomPanImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (!m_dragged)
        emit clicked();
}

// Viewer ------------------------------------------------------------------------

namespace {

/// The busy layer: darkens everything, lets the pointer through.
class ViewerBusyLayer : public QWidget {
public:
    explicit ViewerBusyLayer(QWidget* parent)
        : QWidget(parent)
    {
        // Because of this the picture beneath can still be zoomed, moved or clicked to close while
        // work is running.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
};

// Tries the theme icon, then the style's icon, then the plain glyph; SP_CustomBase as fallback
// skips the middle step. The tooltip is more than a hint: buildActions and trigger find buttons by
// it.
QToolButton* viewerIconButton(QWidget* parent, const QString& themeIcon, QStyle::StandardPixmap fallback,
                              const QString& glyph, const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    QIcon icon = QIcon::fromTheme(themeIcon);
    if (icon.isNull() && fallback != QStyle::SP_CustomBase)
        icon = parent->style()->standardIcon(fallback);
    if (!icon.isNull())
        button->setIcon(icon);
    else
        button->setText(glyph);
    button->setIconSize({22, 22});
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 16px; font-weight: 600; padding: 6px; "
                                         "border-radius: 18px; } QToolButton:hover { background: rgba(255,255,255,40); }"
                                         "QToolButton:disabled { color: rgba(255,255,255,90); }"));
    return button;
}

} // namespace

// Creates the parts without a layout of their own, because they overlap; layoutParts positions
// them. The refine bar exists only when its hook is set, so m_refine has to be checked for null
// elsewhere. The final rebuild fills in the file, the busy state and the actions.
ImageViewerDialog::ImageViewerDialog(QWidget* parent, const QString& file, ImageViewerOptions options)
    : QDialog(parent ? parent->window() : nullptr, Qt::FramelessWindowHint | Qt::Dialog)
    , m_file(file)
    , m_options(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    if (m_options.prefs)
        m_refineAtTop = m_options.prefs->flag(QStringLiteral("imageViewer.refineAtTop"), false);

    m_image = new ZoomPanImageView(this);
    connect(m_image, &ZoomPanImageView::clicked, this, &QDialog::reject);

    m_busyLayer = new ViewerBusyLayer(this);
    m_busyLayer->setProperty("overlay", true);
    auto* busyColumn = new QVBoxLayout(m_busyLayer);
    busyColumn->addStretch(1);
    busyColumn->addWidget(createSpinnerArc(40, 3.5, m_busyLayer), 0, Qt::AlignHCenter);
    busyColumn->addSpacing(12);
    m_busyText = new QLabel(m_options.busyLabel, m_busyLayer);
    m_busyText->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    m_busyText->setVisible(!m_options.busyLabel.isEmpty());
    busyColumn->addWidget(m_busyText, 0, Qt::AlignHCenter);
    busyColumn->addStretch(1);
    m_busyLayer->hide();

    m_topBar = new QWidget(this);
    m_topBar->setProperty("overlay", true);
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(m_topBar);
    m_title->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,138); border-radius: 8px; padding: 6px 12px;"));
    const QString title = m_options.title.trimmed();
    m_title->setVisible(!title.isEmpty());
    m_title->setText(title);
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    bar->addWidget(m_title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    bar->addStretch(1);
    m_actions = new QWidget(m_topBar);
    auto* actionRow = new QHBoxLayout(m_actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    bar->addWidget(m_actions, 0, Qt::AlignRight | Qt::AlignVCenter);

    m_badge = new ImageInfoBadge(this);
    if (m_options.printWidthMm && m_options.printHeightMm)
        m_badge->setPageSize(m_options.printWidthMm, m_options.printHeightMm);
    connect(m_badge, &ImageInfoBadge::contentChanged, this, &ImageViewerDialog::layoutParts);

    if (m_options.onRefine) {
        m_refine = new RefineBar({}, RefineBar::PositionToggle, {}, this);
        connect(m_refine, &RefineBar::applyRequested, this, &ImageViewerDialog::applyRefine);
        connect(m_refine, &RefineBar::positionToggleRequested, this, &ImageViewerDialog::toggleRefinePosition);
        m_refine->setProperty("overlay", true);
    }

    // The signal is given as text and looked up at run time; a name the object doesn't have yields
    // -1 and no connection is made. rebuild must remain a slot without parameters, or its lookup
    // fails just as quietly.
    if (m_options.busyListenable) {
        const QMetaObject* meta = m_options.busyListenable->metaObject();
        const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(m_options.busySignal.constData()));
        const int slot = metaObject()->indexOfSlot("rebuild()");
        if (index >= 0 && slot >= 0)
            connect(m_options.busyListenable, meta->method(index), this, metaObject()->method(slot));
    }
    if (parent)
        setGeometry(parent->window()->geometry());
    else
        resize(1100, 800);
    rebuild();
}

// Needs both the object to listen to and the question itself; with either one missing the viewer
// counts as not busy.
bool ImageViewerDialog::isBusy() const
{
    return m_options.busyListenable && m_options.isBusy && m_options.isBusy();
}

// Brings the viewer in line with the current file and busy state; it can run as often as the
// watched object signals. An absent or empty answer from currentFile falls back to the file given
// at construction.
void ImageViewerDialog::rebuild()
{
    QString shown = m_file;
    if (m_options.currentFile) {
        if (const auto current = m_options.currentFile(); current && !current->isEmpty())
            shown = *current;
    }
    // The same file gone from the cache was rewritten: the badge reads it again too.
    if (shown == m_shown && m_badge->pixelSize() && !ImageCache::instance().originalSize(shown))
        ++m_badgeRevision;
    // Set after the comparison above, which needs the previous path. describe later reads the file
    // from here.
    m_shown = shown;
    m_image->setFile(shown);
    m_badge->setFile(shown, m_badgeRevision);
    const bool busy = isBusy();
    m_busyLayer->setVisible(busy);
    if (m_refine)
        m_refine->setBusy(busy);
    buildActions();
    layoutParts();
}

// Fills the row with the actions whose hooks or peers are present, followed by the close button.
// Which entries appear is settled when the row is built; later calls at the same width class
// update only the reformat entry.
void ImageViewerDialog::buildActions()
{
    const AppLocalizations& l = uiTexts(this);
    const bool narrow = isNarrow();
    const bool busy = isBusy();
    // Keeping the widgets also matters when an action changes the busy state: the signal leads
    // back here during the button's own click, and deleting that button then would pull it away
    // under its handler.
    if (m_actionsBuilt && narrow == m_narrowBuilt) {
        for (QToolButton* b : actionButtons()) {
            if (b->toolTip() == l.imgViewerReformat())
                b->setEnabled(!busy);
        }
        if (auto* more = m_actions->findChild<QToolButton*>(QStringLiteral("viewerMenu")); more && more->menu()) {
            for (QAction* a : more->menu()->actions()) {
                if (a->text() == l.imgViewerReformat())
                    a->setEnabled(!busy);
            }
        }
        return;
    }
    m_actionsBuilt = true;
    m_narrowBuilt = narrow;
    // Deleted at once rather than later, so that the lookups by object name and tooltip can't find
    // leftovers of the previous row.
    qDeleteAll(m_actions->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* row = static_cast<QHBoxLayout*>(m_actions->layout());

    struct Entry {
        QString tooltip;
        QString themeIcon;
        QString glyph;
        std::function<void()> run;
        bool disabled = false;
    };
    std::vector<Entry> entries;
    ImageViewerPeers* peers = m_options.peers;
    if (!m_options.prompt.trimmed().isEmpty() && peers)
        entries.push_back({l.imgViewerShowPrompt(), QStringLiteral("document-properties"), QStringLiteral("¶"),
                           [this, peers] { peers->showPrompt(this, m_options.prompt, m_options.style); }});
    if (peers && peers->canDescribe())
        entries.push_back({l.imgViewerDescribe(), QStringLiteral("dialog-information"), QStringLiteral("i"),
                           [this] { describe(); }});
    if (m_options.onEdit)
        entries.push_back({l.imgViewerEdit(), QStringLiteral("transform-crop"), QStringLiteral("✂"), [this] {
                               // Copied first, because reject() closes the viewer and may lead to
                               // its deletion, and m_options would go with it.
                               const auto edit = m_options.onEdit;
                               reject();
                               edit();
                           }});
    if (m_options.onReformat)
        entries.push_back({l.imgViewerReformat(), QStringLiteral("zoom-fit-best"), QStringLiteral("⇔"),
                           [this] { reformat(); }, busy});
    if (m_options.onUpscale)
        entries.push_back({l.imgViewerUpscale(), QStringLiteral("zoom-in"), QStringLiteral("HD"), [this] {
                               if (m_options.onUpscale)
                                   m_options.onUpscale();
                           }});

    // With no entries there is no menu button either, just the close button.
    if (narrow && !entries.empty()) {
        auto* more = viewerIconButton(m_actions, QStringLiteral("overflow-menu"), QStyle::SP_CustomBase,
                                      QStringLiteral("⋮"), QString());
        more->setObjectName(QStringLiteral("viewerMenu"));
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        for (const Entry& e : entries) {
            QAction* a = menu->addAction(e.tooltip);
            a->setEnabled(!e.disabled);
            connect(a, &QAction::triggered, this, e.run);
        }
        more->setMenu(menu);
        row->addWidget(more);
    } else {
        for (const Entry& e : entries) {
            auto* b = viewerIconButton(m_actions, e.themeIcon, QStyle::SP_CustomBase, e.glyph, e.tooltip);
            b->setEnabled(!e.disabled);
            connect(b, &QToolButton::clicked, this, e.run);
            row->addWidget(b);
        }
    }
    // Kept out of the entries, so it is visible in the narrow form too and stays usable while
    // busy.
    auto* close = viewerIconButton(m_actions, QStringLiteral("window-close"), QStyle::SP_CustomBase,
                                   QStringLiteral("✕"), l.imgViewerClose());
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
}

// The close button is included, the overflow button is not. In the narrow form the list therefore
// holds just the close button.
QList<QToolButton*> ImageViewerDialog::actionButtons() const
{
    QList<QToolButton*> out;
    for (QToolButton* b : m_actions->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (b->objectName() != QStringLiteral("viewerMenu"))
            out << b;
    }
    return out;
}

QStringList ImageViewerDialog::menuEntries() const
{
    QStringList out;
    if (auto* more = m_actions->findChild<QToolButton*>(QStringLiteral("viewerMenu")); more && more->menu()) {
        for (QAction* a : more->menu()->actions())
            out << a->text();
    }
    return out;
}

// Runs an action by its label, wherever the current width has put it: first among the buttons,
// then in the menu. Unknown labels and disabled actions do nothing.
void ImageViewerDialog::trigger(const QString& tooltip)
{
    for (QToolButton* b : actionButtons()) {
        if (b->toolTip() == tooltip && b->isEnabled()) {
            b->click();
            return;
        }
    }
    if (auto* more = m_actions->findChild<QToolButton*>(QStringLiteral("viewerMenu")); more && more->menu()) {
        for (QAction* a : more->menu()->actions()) {
            if (a->text() == tooltip && a->isEnabled()) {
                a->trigger();
                return;
            }
        }
    }
}

// Places everything inside a margin of 24 pixels; a viewer of 1100 × 800 leaves 1052 × 752 for the
// picture. It runs on resizing, after rebuild, when the badge's content changes and when the
// refine bar changes sides.
void ImageViewerDialog::layoutParts()
{
    const QRect inner = rect().adjusted(24, 24, -24, -24);
    m_image->setGeometry(inner);
    // One line, cut with an ellipsis, leaving room for the actions.
    const int titleRoom = std::max(60, inner.width() - m_actions->sizeHint().width() - 40);
    m_title->setText(m_title->fontMetrics().elidedText(m_options.title.trimmed(), Qt::ElideRight, titleRoom));
    m_busyLayer->setGeometry(rect());
    m_topBar->setGeometry(inner.left(), inner.top(), inner.width(), std::max(44, m_topBar->sizeHint().height()));
    const int refineHeight = m_refine ? m_refine->sizeHint().height() : 0;
    if (m_refine) {
        // At the top the bar starts 64 pixels down, clear of a title bar of the minimum height 44.
        // At the bottom, the + 1 is needed because QRect::bottom() is the last row inside: with a
        // height of 800 it is 775, so a bar 60 high starts at 716.
        const int y = m_refineAtTop ? inner.top() + 64 : inner.bottom() + 1 - refineHeight;
        m_refine->setGeometry(inner.left(), y, inner.width(), refineHeight);
    }
    const bool refineBelow = m_refine && !m_refineAtTop;
    const int fromBottom = refineBelow ? 78 : 8;
    // Must come before the move, whose y position depends on the badge's new height.
    m_badge->adjustSize();
    m_badge->move(inner.left() + 8, inner.bottom() + 1 - fromBottom - m_badge->height());
    // Back to front: picture, busy layer, bars.
    m_image->lower();
    m_busyLayer->raise();
    m_topBar->raise();
    m_badge->raise();
    if (m_refine)
        m_refine->raise();
    // The new size may call for the other form of the action row. If it doesn't, this merely
    // refreshes the enabled state.
    buildActions();
}

void ImageViewerDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutParts();
}

void ImageViewerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Keyboard focus starts on the picture, not in the refine bar's text.
    m_image->setFocus();
}

void ImageViewerDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The window itself is translucent, so this fill at about 87 % is what darkens the application
    // behind it.
    p.fillRect(rect(), QColor(0, 0, 0, 222));
}

// The choice is stored right away, and the next viewer with the same preferences starts with it.
void ImageViewerDialog::toggleRefinePosition()
{
    m_refineAtTop = !m_refineAtTop;
    if (m_options.prefs)
        m_options.prefs->setFlag(QStringLiteral("imageViewer.refineAtTop"), m_refineAtTop);
    layoutParts();
}

// Hands the trimmed text to the hook and empties the field only after success. On failure or
// cancellation the text stays, and blank text never reaches the hook.
void ImageViewerDialog::applyRefine()
{
    if (!m_refine || !m_options.onRefine)
        return;
    const QString text = m_refine->text().trimmed();
    if (text.isEmpty())
        return;
    QPointer<ImageViewerDialog> self(this);
    // The application as context: a context gone before the future ends trips Qt 6.4.
    m_options.onRefine(text).then(QCoreApplication::instance(), [self](QFuture<void> done) {
        try {
            // The continuation receives the finished future itself, so it also runs after a
            // failure; this call does not block then but rethrows the stored exception.
            done.waitForFinished();
        } catch (...) {
            return; // the caller reports it; the text stays for another try
        }
        if (done.isCanceled())
            return;
        if (self && self->isVisible() && self->m_refine)
            self->m_refine->setText({});
    });
}

// Asks for a ratio and passes on its two whole numbers; the sizes typed go no further than the
// history. The busy state is checked here, before the question is asked.
void ImageViewerDialog::reformat()
{
    if (!m_options.onReformat || isBusy())
        return;
    QPointer<ImageViewerDialog> self(this);
    askAspectRatio(this, m_options.project, m_options.prefs, this).then([self](std::optional<AspectRatio> ratio) {
        // The viewer may have been hidden, or its reformat hook taken, while the dialog was open.
        if (!self || !ratio || !self->isVisible() || !self->m_options.onReformat)
            return;
        self->m_options.onReformat(ratio->width, ratio->height);
    });
}

// Reads the shown file in a worker task and hands its bytes to the peers. The path is copied at
// the start, so a change of picture meanwhile doesn't affect which file is read. canDescribe is
// asked again afterwards, as its answer may have changed during the reading.
void ImageViewerDialog::describe()
{
    QPointer<ImageViewerDialog> self(this);
    runWorkerTask([path = m_shown]() -> QByteArray {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }).then(QCoreApplication::instance(), [self](const QByteArray& bytes) {
        // A missing file gives nothing to describe.
        if (!self || !self->isVisible() || bytes.isEmpty())
            return;
        if (ImageViewerPeers* peers = self->m_options.peers; peers && peers->canDescribe())
            peers->describe(self, bytes);
    });
}

// Returns at once, since open() does not wait for the dialog. The dialog deletes itself on
// closing, so callers get no pointer to keep.
void showImageViewer(QWidget* parent, const QString& file, ImageViewerOptions options)
{
    auto* dialog = new ImageViewerDialog(parent, file, std::move(options));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Returns false when there are no peers to open the editor, and onSave is then dropped unused.
// True means that the request was handed over, not that anything was saved.
bool showImageCropEditor(QWidget* parent, ImageViewerPeers* peers, const QString& file,
                         std::function<QFuture<void>(const QByteArray& pngBytes)> onSave)
{
    if (!peers)
        return false;
    const AppLocalizations& l = uiTexts(parent);
    peers->openCropEditor(parent,
                          ImageCropEditorRequest{file, l.imgCropSaveLabel(), l.imgCropSaved(), std::move(onSave)});
    return true;
}

#include "moc_image_viewer.cpp"
