/*
 * Draws a book's cover, back cover, dedication, imprint and author pages, laid out in design units
 * and scaled by the widget's height over the page height. Each page's refresh() runs at the end of
 * its constructor and again on book changes; it copies what it needs from the book, and painting
 * works from those copies. Texts travel as columns of CinemaTextItem, which one set of helpers
 * measures and another paints at the same width, so the two must stay in step. The two covers hand
 * picture and column to a CoverScaffold, while the other pages, and a back cover without a
 * picture, paint themselves.
 */
#include "screens/cinema/cinema_extra_pages.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/author_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/cinema/adaptive_image.h"
#include "screens/cinema/book_page.h"
#include "screens/storybook_designer/extra_page_dialogs.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "records/tables.h"
#include "models/back_cover_text.h"
#include "utils/constants_deployment.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr QRgb kScaffoldTop = 0xFF3A2A20;
constexpr QRgb kScaffoldBottom = 0xFF241813;

// Rounds outwards to whole pixels so that nothing of the design rectangle is cut off: at unit 0.5,
// a top of 101 and a height of 150 give 50.5 to 125.5, which becomes 50 to 126.
QRect specialPixelRect(const QRectF& design, double unit)
{
    return QRectF(design.x() * unit, design.y() * unit, design.width() * unit, design.height() * unit)
        .toAlignedRect();
}

// A meta row is one line whatever its text, since it is elided instead of wrapped; size 13 at line
// height 1.3 gives 16.9.
double spMetaHeight(const CinemaTextItem& item) { return item.style.size * item.style.lineHeight; }

double spItemHeight(const CinemaTextItem& item, double width)
{
    if (item.kind == CinemaTextItem::Kind::meta)
        return spMetaHeight(item);
    // Must be built with the same arguments as the box drawn in spPaintColumn, or the measured
    // height no longer fits the wrapped text.
    return PlainTextBox(item.text, item.style, width, item.align, item.maxLines).height();
}

// Counts the first entry's spaceBefore too, so builders set it to 0 where no gap is wanted at the
// top.
double spColumnHeight(const CinemaTextColumn& column, double width)
{
    double h = 0;
    for (const CinemaTextItem& item : column)
        h += item.spaceBefore + spItemHeight(item, width);
    return h;
}

double spColumnWidth(const CinemaTextColumn& column, double maxWidth)
{
    double w = 0;
    for (const CinemaTextItem& item : column) {
        // A meta row pins its right end to the right edge, so it claims the full width on offer
        // and the other entries no longer matter.
        if (item.kind == CinemaTextItem::Kind::meta)
            return maxWidth;
        w = std::max(w, PlainTextBox(item.text, item.style, maxWidth, item.align, item.maxLines).naturalWidth());
    }
    // The slack from rounding up plus one unit keeps text laid out again at this width from
    // wrapping earlier: a natural width of 200.3 gives 202, unless maxWidth is smaller.
    return std::min(maxWidth, std::ceil(w) + 1);
}

void spPaintMetaRow(QPainter& painter, const CinemaTextItem& item, const QRectF& row)
{
    painter.save();
    painter.setPen(item.style.color);
    const QFont font = item.style.font();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Stays 0 without a right end, and the left text then gets the whole row. With a right end 150
    // wide in a row of 400, the left text keeps 400 - 150 - 12 = 238.
    double rightWidth = 0;
    if (!item.right.isEmpty()) {
        rightWidth = metrics.horizontalAdvance(item.right);
        painter.drawText(row, int(Qt::AlignRight | Qt::AlignBottom), item.right);
    }
    // The web address yields its space to the ISBN.
    const double leftWidth = std::max(0.0, row.width() - rightWidth - (rightWidth > 0 ? 12 : 0));
    painter.drawText(QRectF(row.left(), row.top(), leftWidth, row.height()), int(Qt::AlignLeft | Qt::AlignBottom),
                     metrics.elidedText(item.text, Qt::ElideRight, leftWidth));
    painter.restore();
}

void spPaintColumn(QPainter& painter, const CinemaTextColumn& column, const QRectF& area)
{
    double y = area.top();
    for (const CinemaTextItem& item : column) {
        // Advances exactly as spColumnHeight adds up, so a column painted into an area of that
        // height ends at its bottom edge.
        y += item.spaceBefore;
        const double h = spItemHeight(item, area.width());
        if (item.kind == CinemaTextItem::Kind::meta)
            spPaintMetaRow(painter, item, QRectF(area.left(), y, area.width(), h));
        else
            PlainTextBox(item.text, item.style, area.width(), item.align, item.maxLines)
                .draw(painter, QPointF(area.left(), y));
        y += h;
    }
}

void spPaintScaffoldCard(QPainter& painter, const QRectF& rect, double unit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, QColor::fromRgba(kScaffoldTop));
    g.setColorAt(1, QColor::fromRgba(kScaffoldBottom));
    painter.setBrush(g);
    painter.setPen(QPen(QColor::fromRgba(cinema_page::kCardBorder), unit));
    // The pen is one unit wide and centred on the outline, so the inset of half a unit keeps the
    // whole border inside the rectangle. Coordinates are pixels here: callers paint the card
    // before scaling the painter.
    painter.drawRoundedRect(rect.adjusted(0.5 * unit, 0.5 * unit, -0.5 * unit, -0.5 * unit), 10 * unit, 10 * unit);
    painter.restore();
}

QRegion specialPageMask(const QSize& size, double unit)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 10 * unit, 10 * unit);
    // The outline is rounded to whole pixels, and a region either shows a pixel or hides it, so
    // the corners are cut without smoothing. The radius of 10 units matches the one in
    // spPaintScaffoldCard.
    return QRegion(path.toFillPolygon().toPolygon());
}

Qt::Alignment spAlignmentOfName(const QString& name)
{
    if (name == QLatin1String("left"))
        return Qt::AlignLeft;
    if (name == QLatin1String("right"))
        return Qt::AlignRight;
    // Any other name, the empty one included, centres the text.
    return Qt::AlignHCenter;
}

/// The text column over the scaffold's picture, with its scrim.
class ScaffoldTextOverlay : public QWidget {
public:
    explicit ScaffoldTextOverlay(CoverScaffold* card) : QWidget(card), m_card(card)
    {
        // The overlay covers the whole card, so without this it would take the clicks meant for
        // the widgets below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Empty when there is no text or the card has no height, so the scale below is not zero.
        const QRectF box = m_card->textBox();
        if (box.isEmpty())
            return;
        const double unit = height() / cinema_page::kPageHeight;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(unit, unit);
        if (m_card->scrim() > 0) {
            QColor scrim(0, 0, 0);
            scrim.setAlphaF(m_card->scrim());
            painter.setPen(Qt::NoPen);
            painter.setBrush(scrim);
            painter.drawRoundedRect(box, 16, 16);
        }
        // The padding must match textBox(), which adds 48 to the width and 36 to the height of the
        // text.
        spPaintColumn(painter, m_card->text(), box.adjusted(24, 18, -24, -18));
    }

private:
    CoverScaffold* m_card;
};

} // namespace

// ---------------------------------------------------------------------------

CinemaTextItem CinemaTextItem::of(const QString& text, const QString& family, double size, int weight,
                                  double lineHeight, const QColor& color, Qt::Alignment align, int maxLines)
{
    // Kind, spaceBefore and right keep their defaults (a plain text entry without a gap); callers
    // that need others set them on the result.
    CinemaTextItem item;
    item.text = text;
    item.style.family = family;
    item.style.size = size;
    item.style.weight = weight;
    item.style.lineHeight = lineHeight;
    item.style.color = color;
    item.align = align;
    item.maxLines = maxLines;
    return item;
}

namespace special_pages {

CoverPlacement coverPlacement(const Project& book)
{
    CoverPlacement out;
    const QString position = book.coverTitlePosition;
    // An unknown position falls back to the top.
    out.y = position == QLatin1String("center") ? 0 : position == QLatin1String("bottom") ? 1 : -1;
    // The alignment name moves the box as well as the lines in it, so left-aligned text also sits
    // at the left of the card.
    if (book.coverTitleAlign == QLatin1String("left")) {
        out.x = -1;
        out.textAlign = Qt::AlignLeft;
    } else if (book.coverTitleAlign == QLatin1String("right")) {
        out.x = 1;
        out.textAlign = Qt::AlignRight;
    } else {
        out.x = 0;
        out.textAlign = Qt::AlignHCenter;
    }
    return out;
}

// A stored 0.95 becomes 0.8, which lets a fifth of the picture show through the box.
double coverScrim(const Project& book) { return std::clamp(book.coverScrim, 0.0, 0.8); }

CinemaTextColumn coverText(const Project& book, bool withPicture)
{
    CinemaTextColumn column;
    // An empty column makes CoverScaffold::textBox() empty, so neither text nor scrim is painted
    // over the picture.
    if (book.coverTextInImage && withPicture)
        return column;
    const QString family = ::family(enumFromName<BookFont>(book.fontFamily));
    const Qt::Alignment align = coverPlacement(book).textAlign;
    const QString title = book.title.trimmed();
    const QString author = book.author.trimmed();
    if (book.coverShowTitle && !title.isEmpty()) {
        column.push_back(CinemaTextItem::of(title, family, 40, 800, 1.15, Qt::white, align, 3));
    }
    if (book.coverShowAuthor && !author.isEmpty()) {
        CinemaTextItem item =
            CinemaTextItem::of(author, family, 22, 600, 1.2, QColor(255, 255, 255, int(0.7 * 255)), align, 1);
        // The gap belongs between title and author; an author standing alone starts at the top of
        // the box.
        item.spaceBefore = column.isEmpty() ? 0 : 12;
        column.push_back(item);
    }
    return column;
}

QString websiteLine(const QString& address)
{
    // Compiled once for all calls. The match is case-sensitive and anchored, so only a lower-case
    // scheme at the very start is dropped.
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    return QString(address).remove(scheme);
}

BackCoverPlan backCoverPlan(const Project& book, bool pictureExists, const QString& website)
{
    BackCoverPlan plan;
    const BackCoverLayout layout = enumFromName<BackCoverLayout>(book.backCoverLayout);
    plan.text = effectiveBackCoverText(book);
    // Three things can each suppress the text: the layout, an empty text, and a picture that
    // already contains it.
    plan.showText = layout != BackCoverLayout::imageOnly && !plan.text.isEmpty() && !book.backCoverTextInImage;
    // The text-only layout wins over an existing picture, and the page then paints its own card.
    plan.showPicture = layout != BackCoverLayout::textOnly && pictureExists;
    plan.showMeta = book.backCoverShowMeta && !book.backCoverTextInImage;
    plan.website = websiteLine(website);
    // A blank ISBN leaves the line empty, and the meta row then gives its whole width to the web
    // address.
    if (!book.isbn.trimmed().isEmpty())
        plan.isbnLine = QStringLiteral("ISBN ") + book.isbn.trimmed();
    plan.boxAtBottom = layout == BackCoverLayout::imageTop;
    return plan;
}

QStringList imprintLines(const Project& book, const SpecialPagesEnv& env)
{
    // Without settings a default ImprintInfo is used, so the imprint can still be built from the
    // book.
    const ImprintInfo imprint = env.settings ? env.settings->imprint() : ImprintInfo{};
    // Empty strings are kept by the split; CinemaImprintPage::paintEvent turns them into vertical
    // gaps.
    return imprintPreviewText(book, imprint).split(QLatin1Char('\n'));
}

} // namespace special_pages

// ---------------------------------------------------------------------------

CoverScaffold::CoverScaffold(QWidget* parent)
    : QWidget(parent),
      m_image(new PageImageView(std::nullopt, cinema_image::kPageWidth, PageImageView::Fit::cover, this)),
      m_overlay(new ScaffoldTextOverlay(this))
{
    // Hidden until setContent() brings a picture, so that the gradient of the card shows.
    m_image->hide();
}

void CoverScaffold::setContent(std::optional<QString> image, int revision, CinemaTextColumn text, double scrim,
                               int alignX, int alignY, bool fullWidth)
{
    m_image->setVisible(image.has_value());
    if (image)
        m_image->setFile(image, revision);
    // The overlay reads text, scrim and box back from the card when it paints, so these fields are
    // stored before the repaints are requested.
    m_text = std::move(text);
    m_scrim = scrim;
    m_x = alignX;
    m_y = alignY;
    m_fullWidth = fullWidth;
    // Keeps the text above the picture, as both are children filling the same area.
    m_overlay->raise();
    update();
    m_overlay->update();
}

QRectF CoverScaffold::textBox() const
{
    // The height check also keeps the division by the unit below from dividing by zero.
    if (m_text.isEmpty() || height() <= 0)
        return {};
    const double unit = height() / cinema_page::kPageHeight;
    // On a page 720 by 720 the area is 672 square from (24, 24) and the text may be 624 wide. A
    // text measured at 301 by 100 gives a box of 349 by 136.
    const QRectF area(24, 24, width() / unit - 48, cinema_page::kPageHeight - 48);
    const double maxInner = std::max(0.0, area.width() - 48);
    const double inner = m_fullWidth ? maxInner : spColumnWidth(m_text, maxInner);
    const double w = inner + 48;
    const double h = spColumnHeight(m_text, inner) + 36;
    // The factor (m_x + 1) / 2 turns -1, 0 and 1 into none, half or all of the free space. The 349
    // by 136 box, centred at the bottom, lands at x = 24 + 323 / 2 = 185.5 and y = 24 + 536 = 560.
    const double x = area.left() + (area.width() - w) * (m_x + 1) / 2;
    const double y = area.top() + (area.height() - h) * (m_y + 1) / 2;
    return QRectF(x, y, w, h);
}

void CoverScaffold::resizeEvent(QResizeEvent*)
{
    const double unit = height() / cinema_page::kPageHeight;
    m_image->setGeometry(rect());
    m_image->setUnitScale(unit);
    m_overlay->setGeometry(rect());
    if (unit > 0)
        setMask(specialPageMask(size(), unit));
}

void CoverScaffold::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    spPaintScaffoldCard(painter, QRectF(rect()), height() / cinema_page::kPageHeight);
}

// ---------------------------------------------------------------------------

CinemaSpecialPage::CinemaSpecialPage(BookEditorProvider& book, QWidget* parent) : QWidget(parent), m_book(&book)
{
    // refresh() is still pure virtual while this constructor runs, so the first read is left to
    // the constructors of the derived pages. A derived page must call it after its own members are
    // set up.
    onBookChanged(&book, this, BookChange::Covers | BookChange::Details | BookChange::Pictures, [this] { refresh(); });
}

void CinemaSpecialPage::paintPaper(QPainter& painter) const
{
    const double unit = unitScale();
    // The card takes pixels and the unit, so it comes before the scaling; afterwards it would be
    // scaled twice. Callers must not scale the painter again.
    cinema_page::paintCard(painter, QRectF(rect()), unit);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(unit, unit);
}

// The view is passed by reference so that the one made here is stored in the caller's member and
// reused by later refreshes.
void CinemaSpecialPage::showPageImage(PageImageView*& view, const std::optional<QString>& file)
{
    if (!file) {
        if (view)
            view->hide();
        return;
    }
    if (!view) {
        view = new PageImageView(std::nullopt, cinema_image::kPageWidth, PageImageView::Fit::cover, this);
        view->setCornerRadius(10);
        // A view made after the page was last resized would otherwise keep its default geometry
        // until the next resize.
        view->setGeometry(rect());
    }
    view->setFile(file, m_book ? m_book->imageEpoch() : 0);
    view->setUnitScale(unitScale());
    view->show();
}

double CinemaSpecialPage::unitScale() const { return height() / cinema_page::kPageHeight; }

void CinemaSpecialPage::resizeEvent(QResizeEvent*)
{
    // Direct children only: a CoverScaffold places its own picture and overlay when it is resized
    // itself.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
    if (height() > 0)
        setMask(specialPageMask(size(), unitScale()));
}

// ---------------------------------------------------------------------------

CinemaCoverPage::CinemaCoverPage(BookEditorProvider& book, QWidget* parent)
    : CinemaSpecialPage(book, parent), m_card(new CoverScaffold(this))
{
    refresh();
}

void CinemaCoverPage::refresh()
{
    // The QPointer turns null when the provider is destroyed; the page then keeps what it last
    // showed.
    if (!m_book)
        return;
    const Project& p = m_book->project();
    const special_pages::CoverPlacement place = special_pages::coverPlacement(p);
    const std::optional<QString> picture = m_book->covers().coverImage();
    // fullWidth stays false, so the box shrinks to its text and the horizontal placement takes
    // effect.
    m_card->setContent(picture, m_book->imageEpoch(), special_pages::coverText(p, picture.has_value()),
                       special_pages::coverScrim(p), place.x, place.y);
}

// ---------------------------------------------------------------------------

CinemaBackCoverPage::CinemaBackCoverPage(BookEditorProvider& book, const QString& website, QWidget* parent)
    : CinemaSpecialPage(book, parent), m_website(website.isEmpty() ? deployment::makerWebsite() : website),
      m_card(new CoverScaffold(this))
{
    // m_website already holds the deployment's address if the argument was empty, so every refresh
    // can pass it on unchanged.
    refresh();
}

namespace {
// Used in two ways: with the meta row for the box over the picture, and without it where
// paintEvent() places text and meta apart.
CinemaTextColumn spBackCoverColumn(const special_pages::BackCoverPlan& plan, const Project& p, bool withMeta)
{
    CinemaTextColumn column;
    const QString family = ::family(enumFromName<BookFont>(p.fontFamily));
    if (plan.showText) {
        column.push_back(CinemaTextItem::of(plan.text, family, 20, 500, 1.4, Qt::white,
                                            spAlignmentOfName(p.backCoverTextAlign), 8));
    }
    if (withMeta && plan.showMeta) {
        CinemaTextItem meta =
            CinemaTextItem::of(plan.website, family, 13, 400, 1.3, QColor(255, 255, 255, int(0.7 * 255)), Qt::AlignLeft);
        // The kind makes the entry measure as a single row and claim the full width; the alignment
        // given above is not used for it.
        meta.kind = CinemaTextItem::Kind::meta;
        meta.right = plan.isbnLine;
        meta.spaceBefore = column.isEmpty() ? 0 : 14;
        column.push_back(meta);
    }
    return column;
}
} // namespace

void CinemaBackCoverPage::refresh()
{
    if (!m_book)
        return;
    const Project& p = m_book->project();
    const std::optional<QString> picture = m_book->covers().backCoverImage();
    m_plan = special_pages::backCoverPlan(p, picture.has_value(), m_website);
    // Hiding the card uncovers the page itself, whose paintEvent() then draws the version without
    // a picture.
    m_card->setVisible(m_plan.showPicture);
    if (m_plan.showPicture) {
        CinemaTextColumn column = spBackCoverColumn(m_plan, p, true);
        // Without any text the scrim is 0 as well, so the picture is left undimmed.
        const double scrim = column.isEmpty() ? 0 : 0.45;
        m_card->setContent(picture, m_book->imageEpoch(), column, scrim, 0, m_plan.boxAtBottom ? 1 : -1, true);
    }
    update();
}

void CinemaBackCoverPage::paintEvent(QPaintEvent*)
{
    if (m_plan.showPicture || !m_book)
        return;
    const double unit = unitScale();
    QPainter painter(this);
    spPaintScaffoldCard(painter, QRectF(rect()), unit);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(unit, unit);
    const QRectF inner(22, 22, width() / unit - 44, cinema_page::kPageHeight - 44);
    const Project& p = m_book->project();
    const CinemaTextColumn text = spBackCoverColumn(m_plan, p, false);
    // The plan is filled by position, so the order of the fields in BackCoverPlan matters here.
    // Text is switched off, which leaves a column with the meta row alone, or none.
    CinemaTextColumn meta = spBackCoverColumn(special_pages::BackCoverPlan{false, false, m_plan.showMeta, {},
                                                                         m_plan.website, m_plan.isbnLine, false},
                                            p, true);
    double bottom = inner.bottom();
    if (!meta.isEmpty()) {
        const double h = spColumnHeight(meta, inner.width());
        spPaintColumn(painter, meta, QRectF(inner.left(), bottom - h, inner.width(), h));
        // Reserves the meta row and a gap of 12 before the text is centred in what is left.
        bottom -= h + 12;
    }
    if (!text.isEmpty()) {
        const double h = spColumnHeight(text, inner.width());
        // On a page 720 high the inner area runs from 22 to 698. A meta row of 16.9 lowers the
        // bottom to 669.1, and a text 100 high starts at 22 + (647.1 - 100) / 2 = 295.55. Text too
        // tall for the space starts at the top margin instead of above it.
        const double top = inner.top() + std::max(0.0, (bottom - inner.top() - h) / 2);
        spPaintColumn(painter, text, QRectF(inner.left(), top, inner.width(), h));
    }
}

// ---------------------------------------------------------------------------

CinemaDedicationPage::CinemaDedicationPage(BookEditorProvider& book, QWidget* parent) : CinemaSpecialPage(book, parent)
{
    refresh();
}

void CinemaDedicationPage::refresh()
{
    if (!m_book)
        return;
    const Project& p = m_book->project();
    // Without the image option no file is passed, which hides a view left from an earlier refresh.
    showPageImage(m_image, p.dedicationUseImage ? m_book->covers().specialPageImage(SpecialPageKind::dedication)
                                                : std::nullopt);
    // refresh() runs repeatedly, so the old entries must go before new ones are added.
    m_column.clear();
    const QString family = ::family(m_book->covers().specialPageFont());
    const QString symbol = p.dedicationSymbol.trimmed();
    if (!symbol.isEmpty()) {
        m_column.push_back(CinemaTextItem::of(symbol, family, 52, 400, 1.2, cinema_page::ink(), Qt::AlignHCenter));
    }
    CinemaTextItem text =
        CinemaTextItem::of(p.dedicationText.trimmed(), family, 22, 400, 1.5, cinema_page::ink(), Qt::AlignHCenter);
    text.style.italic = true;
    // The 20 units separate the text from the symbol and fall away when there is none.
    text.spaceBefore = m_column.isEmpty() ? 0 : 20;
    if (!text.text.isEmpty())
        m_column.push_back(text);
    update();
}

void CinemaDedicationPage::paintEvent(QPaintEvent*)
{
    // The page image fills the page, so paper and text would be hidden behind it.
    if (m_image && m_image->isVisible())
        return;
    const double unit = unitScale();
    QPainter painter(this);
    paintPaper(painter);
    const double W = width() / unit - 80;
    const double h = spColumnHeight(m_column, W);
    // Centres the column vertically: with a height of 200 on a page of 720 it starts at 260.
    spPaintColumn(painter, m_column, QRectF(40, (cinema_page::kPageHeight - h) / 2, W, h));
}

// ---------------------------------------------------------------------------

CinemaImprintPage::CinemaImprintPage(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent)
    : CinemaSpecialPage(book, parent), m_env(env)
{
    // m_env is kept as a reference and read on each refresh, so the environment must outlive the
    // page.
    refresh();
}

void CinemaImprintPage::refresh()
{
    if (!m_book)
        return;
    const Project& p = m_book->project();
    m_lines = special_pages::imprintLines(p, m_env);
    // The font set for special pages comes first; the book's own font is the fallback when none is
    // set.
    m_family = ::family(enumFromName<BookFont>(p.specialPageFontFamily.isEmpty() ? p.fontFamily
                                                                                  : p.specialPageFontFamily));
    update();
}

void CinemaImprintPage::paintEvent(QPaintEvent*)
{
    const double unit = unitScale();
    QPainter painter(this);
    paintPaper(painter);
    const double W = width() / unit - 72;
    CinemaTextColumn column;
    double gap = 0;
    for (const QString& line : m_lines) {
        if (line.isEmpty()) {
            // Consecutive empty lines add up, so two of them put 20 units above the next line of
            // text.
            gap += 10;
            continue;
        }
        CinemaTextItem item = CinemaTextItem::of(line, m_family, 14, 400, 1.4, cinema_page::ink(), Qt::AlignLeft);
        item.spaceBefore = gap;
        gap = 0;
        column.push_back(item);
    }
    // Gaps before a line are already in the column; the rest of gap comes from empty lines at the
    // end, which would otherwise be lost.
    const double h = spColumnHeight(column, W) + gap;
    // The block is anchored to the bottom margin of 36. One empty line at the end lifts the last
    // text line to 46 units above the page's edge.
    spPaintColumn(painter, column, QRectF(36, cinema_page::kPageHeight - 36 - h, W, h));
}

// ---------------------------------------------------------------------------

CinemaAuthorPage::CinemaAuthorPage(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent)
    : CinemaSpecialPage(book, parent), m_env(env)
{
    // The page also shows data of the linked author, so it follows the author list as well as the
    // book. The list may be null.
    if (env.authors)
        connect(env.authors, &AuthorListProvider::changed, this, [this] { refresh(); });
    refresh();
}

QStringList CinemaAuthorPage::shownTexts() const
{
    QStringList out{m_heading};
    for (const QString& s : {m_name, m_details, m_bio})
        if (!s.isEmpty())
            out << s;
    return out;
}

void CinemaAuthorPage::refresh()
{
    if (!m_book)
        return;
    const Project& p = m_book->project();
    const std::optional<QString> pageImage =
        p.authorUseImage ? m_book->covers().specialPageImage(SpecialPageKind::author) : std::nullopt;
    showPageImage(m_pageImage, pageImage);
    const AuthorPageTexts texts = authorPageTexts(p, linkedAuthor(p, m_env));
    m_heading = texts.heading;
    m_name = texts.name;
    m_details = texts.details;
    m_bio = texts.bio;
    m_bioAlign = authorBioAlignment(p.authorBioAlign);
    // Anything but "top" or "right" counts as "left", so arrange() has just three cases to handle.
    m_position = p.authorPhotoPosition == QLatin1String("top") || p.authorPhotoPosition == QLatin1String("right")
                     ? p.authorPhotoPosition
                     : QStringLiteral("left");
    // Needs m_position as settled above, not the raw name from the book.
    m_nameAlign = authorNameAlignment(p.authorBioAlign, m_position);
    m_family = ::family(m_book->covers().specialPageFont());
    // A page image replaces the whole layout, so no photo is loaded beside it.
    const std::optional<QString> photo = pageImage ? std::nullopt : m_book->covers().authorPhotoImage();
    if (photo) {
        if (!m_photo) {
            m_photo = new PageImageView(std::nullopt, 300, PageImageView::Fit::cover, this);
            // Half of the 150 unit box in arrange(), which makes the photo a circle; change both
            // together.
            m_photo->setCornerRadius(75);
        }
        m_photo->setFile(photo, m_book->imageEpoch());
        m_photo->show();
    } else if (m_photo) {
        m_photo->hide();
    }
    // New texts or a photo shown or hidden move the layout without any change of size, so the
    // photo is placed again here. This must follow show() and hide(), which arrange() looks at;
    // the handler does not use its event, so null is fine.
    resizeEvent(nullptr);
    update();
}

QList<CinemaAuthorPage::Placed> CinemaAuthorPage::arrange(QRectF* photoRect) const
{
    const double unit = unitScale();
    const double W = (unit > 0 ? width() / unit : 0) - 80;
    // Asks whether the photo would be visible once the page is, so the layout is also right before
    // the page is first shown.
    const bool photo = m_photo && m_photo->isVisibleTo(this);
    const auto item = [this](const QString& text, double size, int weight, bool italic, double lh,
                             Qt::Alignment align) {
        CinemaTextItem i = CinemaTextItem::of(text, m_family, size, weight, lh, cinema_page::ink(), align);
        i.style.italic = italic;
        return i;
    };
    QList<Placed> placed;
    double y = 0;
    // Places one entry and moves `at` below it. It does not add spaceBefore; the callers advance
    // the position for gaps themselves.
    const auto stack = [&](const CinemaTextItem& it, double x, double width, double& at) {
        const double h = spItemHeight(it, width);
        placed.push_back({QRectF(x, at, width, h), it});
        at += h;
    };
    stack(item(m_heading, 22, 700, false, 1.3, Qt::AlignHCenter), 0, W, y);
    QRectF photoBox;
    const bool side = photo && m_position != QLatin1String("top");
    // Without a photo the stacked layout is used whatever the position says.
    if (!side) {
        y += 20;
        if (photo) {
            photoBox = QRectF((W - 150) / 2, y, 150, 150);
            y += 150 + 16;
        }
        // Tracks whether something stands above, so that the gaps before details and biography
        // appear only between texts.
        bool any = false;
        if (!m_name.isEmpty()) {
            stack(item(m_name, 18, 700, false, 1.3, m_nameAlign), 0, W, y);
            any = true;
        }
        if (!m_details.isEmpty()) {
            y += any ? 6 : 0;
            stack(item(m_details, 13, 400, true, 1.3, m_nameAlign), 0, W, y);
            any = true;
        }
        if (!m_bio.isEmpty()) {
            y += any ? 12 : 0;
            stack(item(m_bio, 15, 400, false, 1.5, m_bioAlign), 0, W, y);
        }
    } else {
        y += 24;
        // With W = 480 the text gets 480 - 150 - 28 = 302. A photo on the right starts at 330 and
        // ends at 480; one on the left moves the text to 178.
        const double colW = std::max(0.0, W - 150 - 28);
        const double colX = m_position == QLatin1String("right") ? 0 : 150 + 28;
        const double photoX = m_position == QLatin1String("right") ? colW + 28 : 0;
        // Collected first and placed later, because the height of the whole column decides where
        // it and the photo start.
        QList<CinemaTextItem> col;
        if (!m_name.isEmpty())
            col << item(m_name, 18, 700, false, 1.3, m_nameAlign);
        if (!m_details.isEmpty()) {
            col << item(m_details, 13, 400, true, 1.3, m_nameAlign);
            if (col.size() > 1)
                col.back().spaceBefore = 6;
        }
        if (!m_bio.isEmpty()) {
            col << item(m_bio, 15, 400, false, 1.5, m_bioAlign);
            if (col.size() > 1)
                col.back().spaceBefore = 12;
        }
        const double colH = spColumnHeight(col, colW);
        // The shorter of photo and text is centred against the taller: text 90 high starts 30
        // below the top of the row, while text 250 high pushes the photo down by 50.
        const double rowH = std::max(150.0, colH);
        photoBox = QRectF(photoX, y + (rowH - 150) / 2, 150, 150);
        double cy = y + (rowH - colH) / 2;
        for (const CinemaTextItem& it : col) {
            cy += it.spaceBefore;
            stack(it, colX, colW, cy);
        }
        y += rowH;
    }
    // The whole column is centred on the page (40 at the sides, 32 above and below).
    const double top = 32 + std::max(0.0, (cinema_page::kPageHeight - 64 - y) / 2);
    // Positions so far count from the corner of the content. Content 456 high on a page of 720
    // moves down by 32 + (656 - 456) / 2 = 132; content taller than 656 starts at 32. The photo
    // gets the same shift below.
    for (Placed& p : placed)
        p.rect.translate(40, top);
    if (photoRect)
        *photoRect = photoBox.isNull() ? QRectF() : photoBox.translated(40, top);
    return placed;
}

void CinemaAuthorPage::resizeEvent(QResizeEvent*)
{
    // The base handler is not called on purpose of layout: it would stretch the photo over the
    // whole page along with the other children.
    if (m_pageImage)
        m_pageImage->setGeometry(rect());
    if (height() > 0)
        setMask(specialPageMask(size(), unitScale()));
    if (m_photo && height() > 0) {
        QRectF box;
        arrange(&box);
        m_photo->setUnitScale(unitScale());
        // The box from arrange() is in design units and the widget needs pixels. Both this and
        // paintEvent() take their positions from arrange(), which keeps photo and text aligned.
        m_photo->setGeometry(specialPixelRect(box, unitScale()));
    }
}

void CinemaAuthorPage::paintEvent(QPaintEvent*)
{
    if (m_pageImage && m_pageImage->isVisible())
        return;
    QPainter painter(this);
    paintPaper(painter);
    // Worked out anew at each paint from the current size and texts, so no placed rectangles can
    // go stale.
    for (const Placed& p : arrange(nullptr)) {
        PlainTextBox(p.item.text, p.item.style, p.rect.width(), p.item.align, p.item.maxLines)
            .draw(painter, p.rect.topLeft());
    }
}

#include "moc_cinema_extra_pages.cpp"
