/*
 * Builds and paints a book page from its input: a paper card with picture, text and page number,
 * laid out in design units that scale with the widget's height. BookPage::rebuild creates the
 * child widgets for the leaf's layout and stores each with a function giving its place, which
 * place() applies again on resize. setInput rebuilds when the structure changes and otherwise
 * hands the reading state to the living text through refreshTextState. Intro clocks wait at 0
 * while the page is hidden, and showEvent starts them. BlankPage paints the same card without a
 * leaf.
 */
#include "screens/cinema/book_page.h"

#include "screens/cinema/adaptive_image.h"
#include "screens/cinema/before_after_image.h"
#include "screens/cinema/end_mark.h"
#include "screens/cinema/intro_effects.h"
#include "services/cinema/animation_clock.h"
#include "widgets/flourish/flourish.h"
#include "widgets/scene_page_preview.h"

#include <QAbstractTextDocumentLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace cinema_page {

void paintCard(QPainter& painter, const QRectF& rect, double unit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is one unit wide and centred on the path, so half a unit of inset keeps the border
    // inside the rect. At unit 2 the path moves in by 1 pixel and the 2-pixel pen just touches the
    // edge.
    const QRectF r = rect.adjusted(0.5 * unit, 0.5 * unit, -0.5 * unit, -0.5 * unit);
    painter.setPen(QPen(QColor::fromRgba(kCardBorder), unit));
    painter.setBrush(QColor::fromRgba(kPaper));
    painter.drawRoundedRect(r, 10 * unit, 10 * unit);
    painter.restore();
}

PageTextStyle pageNumberStyle(const QString& family)
{
    PageTextStyle s;
    s.family = family;
    s.size = 16;
    s.weight = 600;
    s.color = ink(0.6);
    s.lineHeight = 1.2;
    return s;
}

// The sum is 6 units above the number, a row of 16 * 1.2 = 19.2 and 10 below, 35.2 in all.
// BookPage::paintEvent places the row with the same 19.2 and 10, so these numbers must change
// together.
double footerHeight() { return 6 + 16 * 1.2 + 10; }

// Turns painting back on for direct children that have it switched off, provided the page itself
// may paint. It is called from paint handlers, so a held child is released once its parent really
// paints. Child windows are left alone.
void releaseHeldUpdates(QWidget& page)
{
    if (!page.updatesEnabled())
        return;
    for (QObject* child : page.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow() && !w->updatesEnabled())
            w->setUpdatesEnabled(true);
}

} // namespace cinema_page

namespace {

/// Draws a page number centred in `row` (design units, painter already scaled).
void paintBookPageNumber(QPainter& painter, const QRectF& row, int number, const QString& family)
{
    const PageTextStyle style = cinema_page::pageNumberStyle(family);
    painter.save();
    painter.setPen(style.color);
    painter.setFont(style.font());
    painter.drawText(row, Qt::AlignCenter, QString::number(number));
    painter.restore();
}

/// Rounded page clip shared by the page views (the children are clipped by a mask).
QRegion bookPageMask(const QSize& size, double unit)
{
    // The radius matches the one in paintCard; if they differed, children would stick out over the
    // card's corners or cut into its border. A region holds whole pixels, so this edge is not
    // smoothed.
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 10 * unit, 10 * unit);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Converts design units to pixels and rounds outwards, so no partly covered pixel is lost. At unit
// 1, x = 10.3 with width 5 becomes pixels 10 to 16, a width of 6. Neighbouring blocks may
// therefore overlap by a pixel.
QRect bookPagePixelRect(const QRectF& design, double unit)
{
    return QRectF(design.x() * unit, design.y() * unit, design.width() * unit, design.height() * unit)
        .toAlignedRect();
}

} // namespace

// ---------------------------------------------------------------------------

AutoFitText::AutoFitText(PageSpans shown, PageSpans measured, SceneTextAlign align, TimerSource& timers,
                         QWidget* parent)
    : QWidget(parent), m_shown(std::move(shown)), m_measured(std::move(measured)), m_align(align), m_timers(&timers)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const PageSpan& span : m_shown)
        if (span.goldenInitial) {
            // This font has no fit scale yet; placeGolden compares the pixel size later and
            // replaces the letter when it differs.
            QFont font = span.style.font(m_unit);
            m_golden = new GoldenInitial(span.text, font, *m_timers, this);
        }
}

void AutoFitText::setSpans(PageSpans shown)
{
    // Equal spans cause no repaint. The fit scale is left alone on purpose: it depends on
    // m_measured, so the letters keep their size while the shown spans change during typing or
    // highlighting.
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    update();
}

void AutoFitText::setUnitScale(double scale)
{
    // A scale of zero or less is refused because fitScale and the layouts divide by m_unit.
    if (scale <= 0 || scale == m_unit)
        return;
    m_unit = scale;
    // The unit changes the room in design units, so the cached scale is void even when the pixel
    // size stays the same. It must be dropped before fitScale is called for the new letter below.
    m_scale.reset();
    if (m_golden) {
        // The initial's view keeps its clock; it is made anew at the new size.
        const QString letter = m_golden->letter();
        PageTextStyle style;
        for (const PageSpan& span : m_shown)
            if (span.goldenInitial)
                style = span.style;
        delete m_golden;
        m_golden = new GoldenInitial(letter, style.font(m_unit * fitScale()), *m_timers, this);
        m_golden->show();
    }
    placeGolden();
    update();
}

// Returns the factor at which the measured text is fitted to the widget, and caches it for the
// current size. Comparing the size as well as clearing on resize covers a hidden widget, whose
// resize event Qt delivers late.
double AutoFitText::fitScale() const
{
    if (!m_scale || m_scaleFor != size()) {
        const double w = width() / m_unit;
        const double h = height() / m_unit;
        // A height of 0 counts as unlimited, so before the widget has a height the width alone
        // decides the fit.
        m_scale = autoFitScale(m_measured, w, h > 0 ? h : std::numeric_limits<double>::infinity(), m_align);
        m_scaleFor = size();
    }
    return *m_scale;
}

// Measures in design units at scale 1 and ignores the widget's own size. BookPageTextColumn needs
// this to choose a paragraph height before the paragraph has its geometry.
double AutoFitText::naturalHeight(double width) const
{
    return SpanLayout(m_measured, width, m_align).height();
}

void AutoFitText::resizeEvent(QResizeEvent*)
{
    m_scale.reset();
    placeGolden();
}

// Puts the golden letter's widget on the spot the layout keeps for it: lay out the shown spans,
// find the baseline of the golden span's first character, then move the widget there. It has to
// run after every change of size or unit, as the letter is a separate child.
void AutoFitText::placeGolden()
{
    if (!m_golden || width() <= 0)
        return;
    const double scale = fitScale();
    // Dividing by the scale makes up for the later scaling. A widget 400 pixels wide at unit 2 and
    // scale 0.8 gets a layout width of 250, and 250 * 2 * 0.8 is 400 again. paintEvent uses the
    // same formula, otherwise the letter and the text would break lines differently.
    const SpanLayout layout(m_shown, width() / m_unit / scale, m_align);
    int index = 0;
    for (const PageSpan& span : m_shown) {
        if (span.goldenInitial)
            break;
        // Spans are laid end to end, so the letter's position is the summed length of the spans
        // before it.
        index += int(span.text.size());
    }
    const QPointF base = layout.baselineOf(index) * scale * m_unit;
    QFont font = m_golden->textFont();
    PageTextStyle style;
    for (const PageSpan& span : m_shown)
        if (span.goldenInitial)
            style = span.style;
    // The size is rounded to whole pixels and kept at 1 or more. For example, 52 * 0.5 * 1.5 gives
    // 39. The letter is made anew when its pixel size differs; otherwise it is just moved and
    // keeps its widget.
    const int wanted = std::max(1, int(std::lround(style.size * scale * m_unit)));
    if (font.pixelSize() != wanted) {
        const QString letter = m_golden->letter();
        delete m_golden;
        m_golden = new GoldenInitial(letter, style.font(scale * m_unit), *m_timers, this);
        m_golden->show();
    }
    m_golden->resize(m_golden->sizeHint());
    // The widget's own baseline is subtracted so that both baselines meet: a text baseline at 60
    // and a letter baseline at 45 put the widget's top at 15.
    m_golden->move(QPoint(int(std::lround(base.x())), int(std::lround(base.y() - m_golden->baseline()))));
}

void AutoFitText::paintEvent(QPaintEvent*)
{
    cinema_page::releaseHeldUpdates(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double scale = fitScale();
    // From here on the painter works in fitted text units, so the layout is drawn at the origin
    // without further conversion.
    painter.scale(m_unit * scale, m_unit * scale);
    const SpanLayout layout(m_shown, width() / m_unit / scale, m_align);
    layout.draw(painter, QPointF(0, 0));
}

// ---------------------------------------------------------------------------

namespace book_page {

// Picks pages whose layout mixes picture and text but whose text is missing. BookPage::rebuild
// then gives the picture the whole page and builds neither text nor footer.
bool imageAlone(const CinemaLeaf& leaf)
{
    return !page_text::hasText(leaf.text) && leaf.image && leaf.layout != SceneLayout::imageOnly
           && leaf.layout != SceneLayout::textOnly;
}

// Does not ask whether a picture exists. An image-only layout counts even when the leaf carries
// text. buildImage uses the answer to choose between a page-filling view and an inset one.
bool imageFullPage(const CinemaLeaf& leaf)
{
    return leaf.layout == SceneLayout::imageOnly
           || (!page_text::hasText(leaf.text) && leaf.layout != SceneLayout::textOnly);
}

// Tells whether the text may be seen now. With the typewriter on, a page with text holds it back
// until the page is active and no longer waits for the left one; in the other cases the answer is
// true. BookPage compares successive answers to start or reset the text intro.
bool textShowing(const BookPageInput& input)
{
    if (!input.leaf)
        return true;
    const CinemaLeaf& leaf = *input.leaf;
    if (leaf.layout == SceneLayout::imageOnly)
        return true;
    if (page_text::hasText(leaf.text) && input.settings.typewriter)
        return input.active && !input.waitForLeft;
    return true;
}

bool dropCapWanted(const QString& plain, bool allowDropCap, bool decoratedOrDropCap)
{
    return page_text::startsWithCapital(plain) && allowDropCap && decoratedOrDropCap;
}

} // namespace book_page

// ---------------------------------------------------------------------------

namespace {

/// The text block of a page: flourishes, the paragraph and (on text-only
/// pages) the page number, arranged by the block's options.
class BookPageTextColumn : public QWidget {
public:
    // Selects one of three arrangements in layOut. decorated wins over flourished when both are
    // set, and with neither the paragraph just gets side margins.
    struct Options {
        Qt::Alignment blockAlign = Qt::AlignTop;
        bool decorated = false;
        bool flourished = false;
    };

    BookPageTextColumn(const Options& options, const BookPageInput& input, double unit, QWidget* parent)
        : QWidget(parent), m_options(options), m_input(input), m_unit(unit)
    {
        const CinemaSettings& s = input.settings;
        // Both flourishes are created together, so a null m_top also tells layOut to reserve no
        // room for the lower one.
        if ((options.decorated || options.flourished) && s.showFlourish) {
            m_top = buildFlourish(s.flourish, s.eggColorful, input.pageNumber, 26 * unit, this);
            m_bottom = buildFlourish(s.flourish, s.eggColorful, input.pageNumber, 26 * unit, this);
        }
    }

    // paragraph is the widget that gets placed, while fit is the text inside it that can be
    // measured; they differ when a typewriter or an end story wraps the text. mark may be null and
    // just adds to the measured height.
    void setParagraph(QWidget* paragraph, AutoFitText* fit, QWidget* mark)
    {
        m_paragraph = paragraph;
        m_fit = fit;
        m_mark = mark;
        paragraph->setParent(this);
        layOut();
    }

protected:
    void resizeEvent(QResizeEvent*) override { layOut(); }

    void paintEvent(QPaintEvent*) override
    {
        // Decorated blocks draw the number themselves, in the row layOut stored. The other
        // arrangements leave it to the page's footer, so it is not drawn twice.
        if (!m_options.decorated || !m_input.settings.showPageNumber)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(m_unit, m_unit);
        paintBookPageNumber(painter, m_numberRow, m_input.pageNumber, m_input.fontFamily);
    }

private:
    double flourishHeight() const { return m_top ? 26 : 0; }

    double paragraphNatural(double width) const
    {
        double h = m_fit ? m_fit->naturalHeight(width) : 0;
        // The mark's size hint is in pixels and is converted to units, plus a gap of 20. A mark 60
        // pixels high at unit 2 adds 20 + 30 = 50.
        if (m_mark)
            h += 20 + m_mark->sizeHint().height() / m_unit;
        return h;
    }

    void layOut()
    {
        if (!m_paragraph || m_unit <= 0)
            return;
        const double W = width() / m_unit;
        const double H = height() / m_unit;
        const double margin = m_input.settings.textMargin;
        const double fh = flourishHeight();
        if (m_options.decorated) {
            // Works inwards from both ends and leaves the rest to the paragraph. With H = 600 the
            // inner box runs from 60 to 570 and the number row starts at 550.8. The flourishes
            // take 60 to 86 and 512.8 to 538.8, which leaves 108 to 490.8 for the text.
            const QRectF inner(margin, 60, std::max(0.0, W - 2 * margin), std::max(0.0, H - 90));
            double top = inner.top();
            double bottom = inner.bottom();
            const double numberH = 16 * 1.2;
            if (m_input.settings.showPageNumber) {
                m_numberRow = QRectF(inner.left(), bottom - numberH, inner.width(), numberH);
                bottom -= numberH + 12;
            }
            if (m_top) {
                m_top->setGeometry(bookPagePixelRect(QRectF(inner.left(), top, inner.width(), fh), m_unit));
                top += fh + 22;
                m_bottom->setGeometry(bookPagePixelRect(QRectF(inner.left(), bottom - fh, inner.width(), fh), m_unit));
                bottom -= fh + 22;
            }
            m_paragraph->setGeometry(bookPagePixelRect(QRectF(inner.left(), top, inner.width(), std::max(0.0, bottom - top)), m_unit));
            return;
        }
        if (m_options.flourished) {
            const QRectF inner(margin, 4, std::max(0.0, W - 2 * margin), std::max(0.0, H - 26));
            const double extra = m_top ? 2 * (fh + 8) : 0;
            // The paragraph takes its natural height or the room left, whichever is smaller, and
            // the column then moves as one block. With H = 240 the inner box runs from 4 to 218. A
            // text of 100 plus 68 for flourishes, aligned to the bottom, starts at 218 - 168 = 50.
            const double para = std::min(paragraphNatural(inner.width()), std::max(0.0, inner.height() - extra));
            const double column = para + extra;
            double y = inner.top();
            if (m_options.blockAlign & Qt::AlignBottom)
                y = inner.bottom() - column;
            else if (m_options.blockAlign & Qt::AlignVCenter)
                y = inner.top() + (inner.height() - column) / 2;
            if (m_top) {
                m_top->setGeometry(bookPagePixelRect(QRectF(inner.left(), y, inner.width(), fh), m_unit));
                y += fh + 8;
            }
            m_paragraph->setGeometry(bookPagePixelRect(QRectF(inner.left(), y, inner.width(), para), m_unit));
            y += para;
            if (m_bottom)
                m_bottom->setGeometry(bookPagePixelRect(QRectF(inner.left(), y + 8, inner.width(), fh), m_unit));
            return;
        }
        m_paragraph->setGeometry(bookPagePixelRect(QRectF(26, 0, std::max(0.0, W - 52), H), m_unit));
    }

    Options m_options;
    BookPageInput m_input;
    double m_unit;
    QWidget* m_top = nullptr;
    QWidget* m_bottom = nullptr;
    QWidget* m_paragraph = nullptr;
    AutoFitText* m_fit = nullptr;
    QWidget* m_mark = nullptr;
    QRectF m_numberRow;
};

/// The float layout: the text flows around a square picture floating at the
/// left or right of its first line and continues below it.
class BookPageFloatView : public QWidget {
public:
    BookPageFloatView(const BookPageInput& input, bool floatLeft, double unit, QWidget* parent)
        : QWidget(parent), m_input(input), m_floatLeft(floatLeft), m_unit(unit)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image = new PageImageView(input.leaf->image, cinema_image::kFloatWidth, PageImageView::Fit::cover, this);
        m_image->setCornerRadius(10);
        m_image->setUnitScale(unit);
        m_image->setKen(input.ken, input.motionIndex);
    }

    PageImageView* image() const { return m_image; }
    QTextDocument& document() { return m_doc; }

protected:
    // The whole document is built again on each resize, because the picture's size and the text
    // flow around it both follow from the width.
    void resizeEvent(QResizeEvent*) override { build(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The clip is set before the painter is scaled, hence the explicit m_unit factors. Text
        // running past the 14-unit margin is cut off there.
        painter.setClipRect(QRectF(14 * m_unit, 14 * m_unit, width() - 28 * m_unit, height() - 28 * m_unit));
        painter.scale(m_unit, m_unit);
        painter.translate(14, 14);
        m_doc.drawContents(&painter);
    }

private:
    void build()
    {
        const double W = std::max(1.0, width() / m_unit - 28);
        // The picture's side is 42 % of the text width. With W = 300 the side is 126 and the
        // floating frame 144 by 138.
        const double side = 0.42 * W;
        m_doc.clear();
        m_doc.setDocumentMargin(0);
        m_doc.setTextWidth(W);
        PageTextStyle base;
        base.family = m_input.fontFamily;
        base.size = 26;
        base.weight = 600;
        base.lineHeight = m_input.lineHeight;
        m_doc.setDefaultFont(base.font());
        QTextCursor cursor(&m_doc);
        QTextBlockFormat block;
        switch (m_input.leaf->textAlign) {
        case SceneTextAlign::center:
            block.setAlignment(Qt::AlignHCenter);
            break;
        case SceneTextAlign::right:
            block.setAlignment(Qt::AlignRight);
            break;
        case SceneTextAlign::justify:
            block.setAlignment(Qt::AlignJustify);
            break;
        default:
            block.setAlignment(Qt::AlignLeft);
        }
        block.setLineHeight(base.size * base.lineHeight, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(block);
        QTextFrameFormat frame;
        frame.setPosition(m_floatLeft ? QTextFrameFormat::FloatLeft : QTextFrameFormat::FloatRight);
        // The box holds the picture and the space beside (18) and below (12) it.
        frame.setWidth(side + 18);
        frame.setHeight(side + 12);
        frame.setBorder(0);
        frame.setPadding(0);
        frame.setMargin(0);
        QTextFrame* box = cursor.insertFrame(frame);
        // After insertFrame the cursor stands inside the frame. Moving it to the end of the root
        // frame makes the story text flow beside the box instead of into it.
        cursor = m_doc.rootFrame()->lastCursorPosition();
        cursor.setBlockFormat(block);
        QString text = m_input.leaf->text.trimmed();
        const QList<TextRun> runs = text.isEmpty() ? QList<TextRun>{TextRun{QString(QChar(0x2026)), false, false}}
                                                   : parseInlineRuns(stripBlockMarkers(text));
        for (const PageSpan& span : page_text::styledRunSpans(runs, base)) {
            QTextCharFormat format;
            format.setFont(span.style.font());
            format.setForeground(span.style.color);
            // Line breaks of the scene text become paragraphs of the document.
            const QStringList parts = span.text.split(QLatin1Char('\n'));
            for (int i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    cursor.insertBlock(block);
                cursor.insertText(parts[i], format);
            }
        }
        // The empty paragraph before the floating box takes no height.
        QTextCursor first(m_doc.firstBlock());
        QTextBlockFormat none = block;
        none.setLineHeight(0, QTextBlockFormat::FixedHeight);
        first.setBlockFormat(none);
        m_doc.documentLayout();
        // The frame's position is read after all text and the collapsed first block are in place,
        // since those edits can still move it.
        const QRectF r = m_doc.documentLayout()->frameBoundingRect(box);
        // The frame is 18 wider than the picture, and that spare strip must face the text. For a
        // right float from 156 to 300 with side 126, the picture therefore starts at 174, not at
        // the frame's left edge.
        const QRectF picture(m_floatLeft ? r.left() : r.right() - side, r.top(), side, side);
        // The shift by 14 repeats the painter's translate in paintEvent; without it the picture
        // would sit off the gap left in the text.
        m_image->setGeometry(bookPagePixelRect(picture.translated(14, 14), m_unit));
        update();
    }

    BookPageInput m_input;
    bool m_floatLeft;
    double m_unit;
    QTextDocument m_doc;
    PageImageView* m_image = nullptr;
};

/// The text band over the bottom of a picture: plain text on a gradient to black.
class BookPageOverlayBand : public QWidget {
public:
    BookPageOverlayBand(const BookPageInput& input, double unit, QWidget* parent)
        : QWidget(parent), m_input(input), m_unit(unit)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_style.family = input.fontFamily;
        m_style.size = 24;
        m_style.weight = 600;
        m_style.lineHeight = 1.35;
        m_style.color = Qt::white;
    }

    /// Band height for a page width (design units).
    double bandHeight(double pageWidth) const
    {
        // The text is measured with the same style, width and arguments that paintEvent draws
        // with, so the band fits it. The 44 is a margin of 22 on both sides: a text height of 65
        // gives a band of 109.
        return PlainTextBox(plain(), m_style, pageWidth - 44, alignment(), 4).height() + 44;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, int(0.87 * 255)));
        painter.fillRect(rect(), g);
        painter.scale(m_unit, m_unit);
        const double W = width() / m_unit;
        PlainTextBox(plain(), m_style, W - 44, alignment(), 4).draw(painter, QPointF(22, 22));
    }

private:
    QString plain() const { return markupToPlain(m_input.leaf->text); }
    Qt::Alignment alignment() const { return scenepage::pageTextAlignment(m_input.leaf->textAlign); }

    BookPageInput m_input;
    double m_unit;
    PageTextStyle m_style;
};

// These effects move or fade the widget through a graphics effect, driven by a clock in wrapIntro.
bool bookPageIsPose(IntroEffect e)
{
    return e == IntroEffect::fade || e == IntroEffect::slideUp || e == IntroEffect::slideSide
           || e == IntroEffect::zoom || e == IntroEffect::pop;
}

// These effects put a new widget around the child, so they cannot be switched on for an existing
// block; setInput rebuilds the page when such a text starts or stops showing.
bool bookPageIsWrap(IntroEffect e) { return e == IntroEffect::starSparkle || e == IntroEffect::goldShimmer; }

} // namespace

// ---------------------------------------------------------------------------

struct BookPage::Parts {
    /// Child widgets with their place in design units for a page width.
    std::vector<std::pair<QPointer<QWidget>, std::function<QRectF(double W, double H)>>> placed;
    QWidget* band = nullptr;
    // The unit the children were made for. resizeEvent compares it with the current one, and 0
    // means that nothing has been built.
    double builtUnit = 0;
    // This and the fields after it up to typewriter are filled by buildText and read by
    // buildParagraph, shownSpans and refreshTextState.
    QString plain;
    QList<TextRun> runs;
    PageTextStyle base;
    PageTextStyle initial;
    bool dropCapShown = false;
    bool golden = false;
    bool typewriter = false;
    SceneLayout layout = SceneLayout::imageTopTextBottom;
    bool textDecoratedBlock = false;
};

// No children are made here because the unit depends on the height. They come with the first
// resize event that finds a height, or with setInput.
BookPage::BookPage(BookPageInput input, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_input(std::move(input)), m_timers(timers), m_parts(std::make_unique<Parts>())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_textWasShowing = book_page::textShowing(m_input);
}

BookPage::~BookPage() = default;

double BookPage::unitScale() const { return height() / cinema_page::kPageHeight; }

void BookPage::setInput(BookPageInput input)
{
    const BookPageInput old = m_input;
    m_input = std::move(input);
    // Lists the inputs that are baked into the child widgets. The active, paused, waiting and
    // reading values are left out because refreshTextState can pass them to living widgets, so a
    // running typewriter survives such a change.
    const auto structural = [](const BookPageInput& a, const BookPageInput& b) {
        return a.leaf != b.leaf || !(a.settings == b.settings) || a.fontFamily != b.fontFamily
               || a.lineHeight != b.lineHeight || a.allowDropCap != b.allowDropCap || a.hyphenate != b.hyphenate
               || a.pageNumber != b.pageNumber || a.motionIndex != b.motionIndex
               || a.isLastTextPage != b.isLastTextPage || a.ken != b.ken;
    };
    const bool showing = book_page::textShowing(m_input);
    const bool wrapFlip = m_input.leaf && bookPageIsWrap(m_input.leaf->textEffect) && showing != m_textWasShowing;
    if (structural(old, m_input) || wrapFlip || !m_textBlock) {
        // Stored before the rebuild, which starts the intro itself; the next refresh then sees no
        // false change from hidden to showing.
        m_textWasShowing = showing;
        rebuild();
        return;
    }
    refreshTextState();
}

void BookPage::refreshTextState()
{
    // With a typewriter, the spans belong to its callback, so the page passes inputs to it and
    // does not set spans directly.
    if (m_typewriter) {
        TypewriterInputs in;
        in.active = m_input.active;
        in.paused = m_input.paused;
        in.held = m_input.waitForLeft;
        in.revealCount = page_text::revealCount(m_input.reading, m_parts->typewriter, int(m_parts->plain.size()));
        m_typewriter->setInputs(in);
    } else if (m_fit) {
        m_fit->setSpans(shownSpans());
    }
    if (m_endStory)
        m_endStory->setActive(m_input.active);
    const bool showing = book_page::textShowing(m_input);
    // The intro runs on the change from hidden to showing. On the way back, clock and pose return
    // to 0, so that the next appearance starts from the beginning.
    if (showing && !m_textWasShowing)
        startTextIntro();
    else if (!showing && m_textIntro) {
        m_textIntro->setValue(0);
        if (m_textPose)
            m_textPose->setProgress(0);
    }
    m_textWasShowing = showing;
}

void BookPage::startTextIntro()
{
    // A hidden page does not start its intro here; the clock stays where it is and showEvent can
    // start it later.
    if (m_textIntro && isVisible()) {
        m_textIntro->setValue(0);
        m_textIntro->forward();
    }
}

PageSpans BookPage::shownSpans() const
{
    const Parts& p = *m_parts;
    PageSpans shown = p.dropCapShown ? page_text::dropCapSpans(p.plain, p.runs, p.base, p.initial, p.golden)
                                     : page_text::styledRunSpans(p.runs, p.base);
    const QString ellipsis(QChar(0x2026));
    const std::pair<int, int> range = page_text::wordRange(m_input.reading);
    const int length = int(p.plain.size());
    // Word highlighting is left out while typing, for the lone ellipsis and beside a golden
    // initial. highlightSpans works on the plain text and receives neither the styled runs nor the
    // golden flag. The clamps keep both ends inside the text: an end of 40 in a text of 30
    // characters becomes 30.
    if (!p.typewriter && p.plain != ellipsis && !(p.dropCapShown && p.golden)
        && page_text::highlights(range, length))
        shown = page_text::highlightSpans(p.plain, p.base, p.initial, p.dropCapShown,
                                          std::clamp(range.first, 0, length), std::clamp(range.second, 0, length));
    return shown;
}

// Returns the widget the caller must place: the child itself for pose effects, a new widget around
// it for sparkle and shimmer, or the bare child when no effect applies. pose and clock are filled
// for pose effects alone.
QWidget* BookPage::wrapIntro(IntroEffect effect, QWidget* child, bool started, IntroPoseEffect** pose,
                             std::unique_ptr<AnimationClock>& clock)
{
    if (bookPageIsPose(effect)) {
        auto* e = new IntroPoseEffect(effect, 0, child);
        // The child now owns the effect, while the page owns the clock, so the effect may die
        // first. The guarded pointer in the callback covers that case.
        child->setGraphicsEffect(e);
        clock = std::make_unique<AnimationClock>(std::chrono::milliseconds(kIntroMs), m_timers);
        QPointer<IntroPoseEffect> guard(e);
        connect(clock.get(), &AnimationClock::valueChanged, child, [guard](double v) {
            if (guard)
                guard->setProgress(cinema_easing::easeOut().valueForProgress(v));
        });
        *pose = e;
        // On a hidden page the clock waits at 0, which showEvent recognises as not yet started.
        if (started && isVisible())
            clock->forward();
        return child;
    }
    // Before the text may show, the bare child is returned; the rebuild in setInput adds the
    // wrapper when it does.
    if (started && effect == IntroEffect::starSparkle)
        return new StarSparkle(child, m_timers);
    if (started && effect == IntroEffect::goldShimmer)
        return new ShimmerBorder(child, m_timers);
    return child;
}

// Builds the picture for the leaf: a placeholder without an image, a wiping pair when there is a
// second one, a filling view for full-page pictures, otherwise a contained view with an inset. The
// result has no parent yet; add() in rebuild supplies it.
QWidget* BookPage::buildImage(Qt::Alignment align, bool withIntro)
{
    const CinemaLeaf& leaf = *m_input.leaf;
    const double unit = unitScale();
    QWidget* view = nullptr;
    if (!leaf.image) {
        auto* placeholder = new PageImageView(std::nullopt, cinema_image::kPageWidth, PageImageView::Fit::contain);
        placeholder->setUnitScale(unit);
        view = placeholder;
    } else if (leaf.compareImage) {
        // The before/after view plays once per pair and has no Ken Burns motion.
        const bool full = book_page::imageFullPage(leaf);
        auto* pair = new BeforeAfterImage(*leaf.image, *leaf.compareImage, full ? ImageFit::cover : ImageFit::contain,
                                          m_timers);
        pair->setObjectName(QStringLiteral("ba-") + *leaf.image + QLatin1Char('-') + *leaf.compareImage);
        if (full) {
            view = pair;
        } else {
            // The pair gets its margin from an outer widget with a layout. Layout margins are
            // whole pixels, so 14 units at unit 1.5 become 21.
            auto* inset = new QWidget;
            auto* box = new QVBoxLayout(inset);
            const int margin = int(std::lround(14 * unit));
            box->setContentsMargins(margin, margin, margin, margin);
            box->addWidget(pair);
            view = inset;
        }
    } else if (book_page::imageFullPage(leaf)) {
        auto* adaptive = new AdaptiveImage(leaf.image, m_timers);
        adaptive->setUnitScale(unit);
        adaptive->setKen(leaf.compareImage ? nullptr : m_input.ken.data(), m_input.motionIndex);
        view = adaptive;
    } else {
        auto* image = new PageImageView(leaf.image, cinema_image::kPageWidth, PageImageView::Fit::contain);
        image->setUnitScale(unit);
        image->setInset(14);
        image->setAlignment(align);
        image->setKen(leaf.compareImage ? nullptr : m_input.ken.data(), m_input.motionIndex);
        view = image;
    }
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!withIntro)
        return view;
    // Pictures pass true because they do not wait for the text to be released.
    return wrapIntro(leaf.imageEffect, view, true, &m_imagePose, m_imageIntro);
}

QWidget* BookPage::buildParagraph(std::function<void(bool)> onStatus, QWidget* parent)
{
    Parts& p = *m_parts;
    const CinemaLeaf& leaf = *m_input.leaf;
    // A golden initial is measured as an ordinary drop cap, with the golden flag off. In the other
    // cases the text is measured just as it is shown.
    const PageSpans measured = p.dropCapShown && p.golden
                                   ? page_text::dropCapSpans(p.plain, p.runs, p.base, p.initial, false)
                                   : shownSpans();
    if (p.typewriter) {
        const QString plain = p.plain;
        const PageTextStyle base = p.base;
        const PageTextStyle initial = p.initial;
        const bool withInitial = p.dropCapShown;
        // Shown and measured spans both cover the whole text, so the letter size is settled for
        // the complete paragraph. The typewriter's callback then swaps in the spans for n
        // characters.
        auto* fit = new AutoFitText(page_text::typeSpans(plain, base, initial, withInitial, int(plain.size())),
                                    measured, leaf.textAlign, m_timers);
        fit->setUnitScale(unitScale());
        QPointer<AutoFitText> guard(fit);
        TypewriterInputs in;
        in.active = m_input.active;
        in.paused = m_input.paused;
        in.held = m_input.waitForLeft;
        in.revealCount = page_text::revealCount(m_input.reading, true, int(plain.size()));
        auto* tw = new Typewriter(
            int(plain.size()),
            [guard, plain, base, initial, withInitial](int n) {
                if (guard)
                    guard->setSpans(page_text::typeSpans(plain, base, initial, withInitial, n));
            },
            in, std::move(onStatus), m_timers, parent);
        tw->setContent(fit);
        m_typewriter = tw;
        // m_fit points to the inner text although the typewriter is returned: the column places
        // the one and measures the other.
        m_fit = fit;
        return tw;
    }
    auto* fit = new AutoFitText(shownSpans(), measured, leaf.textAlign, m_timers, parent);
    fit->setUnitScale(unitScale());
    m_fit = fit;
    return fit;
}

// Fills the text fields of Parts first and creates widgets afterwards, as buildParagraph and
// shownSpans read those fields. The effect is applied last, around the whole column, so the
// flourishes move with the text.
QWidget* BookPage::buildText(const TextOptions& options)
{
    Parts& p = *m_parts;
    const CinemaLeaf& leaf = *m_input.leaf;
    const QString ellipsis(QChar(0x2026));
    p.plain = page_text::plainOf(leaf.text);
    p.runs = page_text::runsOf(leaf.text, m_input.hyphenate);
    p.base = PageTextStyle{};
    p.base.family = m_input.fontFamily;
    p.base.size = options.large ? 30 : 26;
    p.base.weight = 600;
    p.base.lineHeight = m_input.lineHeight;
    p.initial = p.base;
    // The initial is twice the body size: 52 for the normal 26, 60 for the large 30.
    p.initial.size = 2 * p.base.size;
    p.initial.weight = 800;
    p.initial.lineHeight = 1.0;
    const bool wanted =
        book_page::dropCapWanted(p.plain, m_input.allowDropCap, options.decorated || options.dropCap);
    // A text that is just an ellipsis gets no drop cap, golden letter or typing.
    p.dropCapShown = wanted && p.plain != ellipsis;
    p.golden = leaf.textEffect == IntroEffect::goldenInitial && p.plain != ellipsis;
    p.typewriter = m_input.settings.typewriter && p.plain != ellipsis;

    const double unit = unitScale();
    auto* column = new BookPageTextColumn({options.blockAlign, options.decorated, options.flourished}, m_input,
                                          unit, nullptr);
    QWidget* paragraph = nullptr;
    QWidget* mark = nullptr;
    if (m_input.isLastTextPage && m_input.settings.showEndMark) {
        EffectTextStyle markStyle;
        PageTextStyle ms = p.base;
        ms.color = cinema_page::ink(0.7);
        ms.size = 1.25 * p.base.size;
        ms.weight = 700;
        ms.letterSpacing = 3;
        markStyle.font = ms.font(unit);
        markStyle.color = ms.color;
        QPointer<BookPage> self(this);
        // EndStory takes a function that makes the paragraph, so typing reports go to the story
        // first, and the story receives the page's own status callback. Without an end mark the
        // paragraph reports to that callback directly.
        auto* story = new EndStory(
            [self](EndStory::TypingCallback onTyping, QWidget* parent) -> QWidget* {
                return self ? self->buildParagraph(std::move(onTyping), parent) : new QWidget(parent);
            },
            markStyle, m_input.active, p.typewriter, m_input.onTypewriterStatus, m_timers, column);
        m_endStory = story;
        paragraph = story;
        mark = story->mark();
    } else {
        paragraph = buildParagraph(m_input.onTypewriterStatus, column);
    }
    // m_fit is set inside buildParagraph, so it must be read after the paragraph or story has been
    // created.
    column->setParagraph(paragraph, m_fit, mark);
    return wrapIntro(leaf.textEffect, column, book_page::textShowing(m_input), &m_textPose, m_textIntro);
}

void BookPage::rebuild()
{
    // Old parts go first, so that a typewriter reports its end before the new one starts.
    for (auto& [w, _] : m_parts->placed)
        delete w.data();
    // The member pointers below refer to widgets inside the deleted blocks, so they are cleared
    // together with the parts. The clocks go after the widgets they drive.
    m_parts = std::make_unique<Parts>();
    m_imageBlock = m_textBlock = nullptr;
    m_fit = nullptr;
    m_typewriter = nullptr;
    m_endStory = nullptr;
    m_textPose = m_imagePose = nullptr;
    m_imageIntro.reset();
    m_textIntro.reset();
    m_footer = false;
    // Without a leaf or a height the page stays a plain card. With no blocks set, a later resize
    // event tries again.
    if (!m_input.leaf || height() <= 0)
        return;
    Parts& p = *m_parts;
    p.builtUnit = unitScale();
    const CinemaLeaf& leaf = *m_input.leaf;
    p.layout = leaf.layout;
    const bool numbers = m_input.settings.showPageNumber;
    const double footer = cinema_page::footerHeight();
    const auto add = [this](QWidget* w, std::function<QRectF(double, double)> place) {
        // setParent hides a widget in Qt, so show() has to come after it.
        w->setParent(this);
        w->show();
        m_parts->placed.emplace_back(QPointer<QWidget>(w), std::move(place));
    };
    if (book_page::imageAlone(leaf)) {
        m_imageBlock = buildImage(Qt::AlignCenter);
        add(m_imageBlock, [](double W, double H) { return QRectF(0, 0, W, H); });
        place();
        return;
    }
    // Height left for the blocks: with page numbers on, the footer's 35.2 units are taken off,
    // otherwise the full height is used.
    const auto avail = [numbers, footer](double H) { return H - (numbers ? footer : 0); };
    switch (leaf.layout) {
    case SceneLayout::imageTopTextBottom:
    case SceneLayout::imageBottomTextTop: {
        const bool top = leaf.layout == SceneLayout::imageTopTextBottom;
        m_footer = numbers;
        // The picture and the text are both aligned towards the gap between them, so spare space
        // collects at the outer edges of the page.
        m_imageBlock = buildImage((top ? Qt::AlignBottom : Qt::AlignTop) | Qt::AlignHCenter);
        m_textBlock = buildText({top ? Qt::AlignTop : Qt::AlignBottom, false, true, true, false});
        add(m_imageBlock, [avail, top](double W, double H) {
            // The height is split 6 to 4 with a gap of 4. With 504 available a part is 50: a
            // picture on top takes 0 to 300 and the text 304 to 504. With the text on top, it
            // takes 0 to 200 and the picture starts at 204. The text block's function repeats this
            // split and must match it.
            const double part = (avail(H) - 4) / 10;
            return QRectF(0, top ? 0 : 4 * part + 4, W, 6 * part);
        });
        add(m_textBlock, [avail, top](double W, double H) {
            const double part = (avail(H) - 4) / 10;
            return QRectF(0, top ? 6 * part + 4 : 0, W, 4 * part);
        });
        break;
    }
    case SceneLayout::imageLeftTextRight:
    case SceneLayout::imageRightTextLeft: {
        const bool left = leaf.layout == SceneLayout::imageLeftTextRight;
        m_footer = numbers;
        m_imageBlock = buildImage(Qt::AlignCenter);
        m_textBlock = buildText({Qt::AlignTop, false, true, true, false});
        add(m_imageBlock, [avail, left](double W, double H) { return QRectF(left ? 0 : W / 2, 0, W / 2, avail(H)); });
        add(m_textBlock, [avail, left](double W, double H) { return QRectF(left ? W / 2 : 0, 0, W / 2, avail(H)); });
        break;
    }
    case SceneLayout::imageFloatLeft:
    case SceneLayout::imageFloatRight: {
        // With nothing to float, the text becomes a plain block over the whole page, and m_footer
        // stays false.
        if (!leaf.image) {
            m_textBlock = buildText({});
            add(m_textBlock, [](double W, double H) { return QRectF(0, 0, W, H); });
            break;
        }
        m_footer = numbers;
        auto* view = new BookPageFloatView(m_input, leaf.layout == SceneLayout::imageFloatLeft, p.builtUnit, nullptr);
        m_textBlock = view;
        add(view, [avail](double W, double H) { return QRectF(0, 0, W, avail(H)); });
        break;
    }
    case SceneLayout::textOverlay: {
        // The overlay page enters without intro effects.
        m_imageBlock = buildImage(Qt::AlignCenter, false);
        add(m_imageBlock, [](double W, double H) { return QRectF(0, 0, W, H); });
        auto* band = new BookPageOverlayBand(m_input, p.builtUnit, nullptr);
        p.band = band;
        m_textBlock = band;
        add(band, [band](double W, double H) {
            // The band's height follows from its text at the current width and is capped at the
            // page height. On a page of 500, a band of 120 starts at 380.
            const double h = std::min(H, band->bandHeight(W));
            return QRectF(0, H - h, W, h);
        });
        break;
    }
    case SceneLayout::imageOnly:
        m_imageBlock = buildImage(Qt::AlignCenter);
        add(m_imageBlock, [](double W, double H) { return QRectF(0, 0, W, H); });
        break;
    case SceneLayout::textOnly:
        // m_footer stays false here because the decorated column reserves and draws its own number
        // row.
        m_textBlock = buildText({Qt::AlignTop, true, false, false, true});
        add(m_textBlock, [](double W, double H) { return QRectF(0, 0, W, H); });
        break;
    }
    place();
    if (m_textIntro && book_page::textShowing(m_input) && isVisible())
        m_textIntro->forward();
}

void BookPage::place()
{
    const double unit = unitScale();
    if (unit <= 0)
        return;
    const double W = width() / unit;
    const double H = cinema_page::kPageHeight;
    // Widgets are held by guarded pointers, so one deleted elsewhere is skipped.
    for (auto& [w, where] : m_parts->placed)
        if (w)
            w->setGeometry(bookPagePixelRect(where(W, H), unit));
    setMask(bookPageMask(size(), unit));
    update();
}

void BookPage::resizeEvent(QResizeEvent*)
{
    // The unit comes from the height alone. A change of width just moves the blocks, while a new
    // height rebuilds them, because fonts and insets were made for the old unit.
    if (m_parts->builtUnit != unitScale() || (!m_imageBlock && !m_textBlock))
        rebuild();
    else
        place();
}

void BookPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    // The first showing alone starts the intros; hiding and showing the page again does not replay
    // them. The test for 0 leaves alone a clock that has already moved.
    m_shown = true;
    if (m_imageIntro && m_imageIntro->value() == 0)
        m_imageIntro->forward();
    // Text that is still held back is skipped here; refreshTextState starts its intro once it may
    // show.
    if (m_textIntro && m_textIntro->value() == 0 && book_page::textShowing(m_input))
        m_textIntro->forward();
}

void BookPage::paintEvent(QPaintEvent*)
{
    cinema_page::releaseHeldUpdates(*this);
    QPainter painter(this);
    const double unit = unitScale();
    cinema_page::paintCard(painter, QRectF(rect()), unit);
    if (!m_footer || !m_input.leaf)
        return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(unit, unit);
    const double W = width() / unit;
    const double H = cinema_page::kPageHeight;
    const double row = 16 * 1.2;
    // The row ends 10 units above the page's lower edge, inside the strip that avail() in rebuild
    // kept free.
    paintBookPageNumber(painter, QRectF(0, H - 10 - row, W, row), m_input.pageNumber, m_input.fontFamily);
}

// ---------------------------------------------------------------------------

BlankPage::BlankPage(std::optional<int> pageNumber, QString fontFamily, std::optional<CinemaSettings> settings,
                     QWidget* parent)
    : QWidget(parent), m_pageNumber(pageNumber), m_fontFamily(std::move(fontFamily)), m_settings(std::move(settings))
{
}

void BlankPage::resizeEvent(QResizeEvent*)
{
    const double unit = height() / cinema_page::kPageHeight;
    // Flourishes are built for a fixed pixel height, so they are made anew on each resize. The
    // pointers are cleared before the early return, so a page that no longer wants flourishes
    // keeps no stale ones.
    delete m_top;
    delete m_bottom;
    m_top = m_bottom = nullptr;
    if (!m_pageNumber || !m_settings || unit <= 0 || !m_settings->showFlourish)
        return;
    const CinemaSettings& s = *m_settings;
    m_top = buildFlourish(s.flourish, s.eggColorful, *m_pageNumber, 26 * unit, this);
    m_bottom = buildFlourish(s.flourish, s.eggColorful, *m_pageNumber, 26 * unit, this);
    const double W = width() / unit;
    const double inner = std::max(0.0, W - 2 * s.textMargin);
    // The lower flourish ends 18 units above the page's edge, or 18 + 31.2 = 49.2 when a number
    // row and its gap of 12 lie below it.
    double bottom = cinema_page::kPageHeight - 18;
    if (s.showPageNumber)
        bottom -= 16 * 1.2 + 12;
    m_top->setGeometry(bookPagePixelRect(QRectF(s.textMargin, 60, inner, 26), unit));
    m_bottom->setGeometry(bookPagePixelRect(QRectF(s.textMargin, bottom - 26, inner, 26), unit));
    // Children created under a parent that is already visible stay hidden until they are shown
    // explicitly.
    m_top->show();
    m_bottom->show();
}

void BlankPage::paintEvent(QPaintEvent*)
{
    cinema_page::releaseHeldUpdates(*this);
    QPainter painter(this);
    const double unit = height() / cinema_page::kPageHeight;
    cinema_page::paintCard(painter, QRectF(rect()), unit);
    if (!m_pageNumber || !m_settings || !m_settings->showPageNumber)
        return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(unit, unit);
    const double W = width() / unit;
    const double row = 16 * 1.2;
    // The row sits on the same 18-unit margin that resizeEvent uses, which leaves 12 units between
    // the number and the lower flourish.
    const QRectF area(m_settings->textMargin, cinema_page::kPageHeight - 18 - row,
                      std::max(0.0, W - 2 * m_settings->textMargin), row);
    paintBookPageNumber(painter, area, *m_pageNumber, m_fontFamily);
}

#include "moc_book_page.cpp"
