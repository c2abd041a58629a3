/*
 * Draws a small front-cover preview and offers a 5 × 5 button grid for placing the cover texts.
 * Millimetre values become fractions of the page width first, so painting needs only the pixel
 * size of the widget. The view paints from one input struct, and its setters change a field there
 * and ask for a repaint. The placer stores no positions: it reads and writes cells through its
 * callbacks and relabels its buttons after a choice or a tap. Both count cells row by row from 0
 * to 24, and -1 means hidden.
 */
#include "screens/cover_design/cover_preview.h"

#include "records/tables.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMap>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// Three cases: "pdf" with a usable bleed gets a frame and no cut strip, a missing width gets a
// fixed safe fraction, and everything else gets plain fractions of the full width.
CoverGuideValues coverGuideValues(double widthMm, double bleedMm, const QString& printGuideMode)
{
    CoverGuideValues v;
    v.guides.outerEdgeRight = true;
    const bool pdf = printGuideMode == QLatin1String("pdf");
    // A page no wider than its two bleeds falls through to the plain case, which keeps the divisor
    // below positive.
    if (pdf && bleedMm > 0 && widthMm > 2 * bleedMm) {
        v.frameFraction = bleedMm / widthMm;
        v.guides.pdfEdge = true;
        v.guides.cutFraction = 0;
        // The bleed already takes up part of the 5 mm, and the rest is measured against the width
        // without bleed. With a 216 mm page and 3 mm bleed this is 2 / 210, about 0.0095; from 5
        // mm of bleed on it is 0.
        v.guides.safeFraction = std::max(0.0, std::min(5.0, 5.0 - bleedMm)) / (widthMm - 2 * bleedMm);
        return v;
    }
    // Returns before the divisions by the width; the cut fraction keeps its default.
    if (widthMm <= 0) {
        v.guides.safeFraction = 0.025;
        return v;
    }
    // A 210 mm page gives 3 / 210, about 0.014, which is some 4.6 px of the 320 px preview.
    v.guides.cutFraction = pdf ? 0 : 3.0 / widthMm;
    v.guides.safeFraction = 5.0 / widthMm;
    return v;
}

double coverAspectOf(const Project& project)
{
    const PageSizeMm page =
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
    return page.height > 0 ? page.width / page.height : 1.0;
}

CoverPreviewView::CoverPreviewView(CoverPreviewInput input, QWidget* parent) : QWidget(parent), m_in(std::move(input))
{
    // Keeps the division sound for an aspect of 0 and bounds the height: 0.3 gives 1067 px, 3.0
    // gives 107 px.
    const double aspect = std::clamp(m_in.aspect, 0.3, 3.0);
    setFixedSize(kWidth, int(std::lround(kWidth / aspect)));
}

void CoverPreviewView::setLuminances(const std::optional<coverink::CellLuminances>& grid)
{
    m_in.luminances = grid;
    update();
}

void CoverPreviewView::setScrim(double scrim)
{
    m_in.scrim = std::clamp(scrim, 0.0, 0.8);
    update();
}

// The painter picks its ink through this same call, so the answer matches what is drawn.
bool CoverPreviewView::textIsDark(int cell) const
{
    return coverink::coverTextIsDark(m_in.textColor, m_in.luminances, cell);
}

namespace {

// Takes the larger scale, so the box is covered and the surplus hangs over evenly. A 100 × 100
// image in a 320 × 480 box is scaled by 4.8 to 480 × 480 and loses 80 px on the left and right.
QRectF coverPreviewFill(const QSizeF& image, const QRectF& box)
{
    if (image.isEmpty())
        return box;
    const double scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF s = image * scale;
    return {box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height()};
}

// Takes the smaller scale, so the whole image stays visible: the same 100 × 100 image becomes 320
// × 320 with 80 px free above and below.
QRectF coverPreviewFit(const QSizeF& image, const QRectF& box)
{
    if (image.isEmpty())
        return box;
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF s = image * scale;
    return {box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height()};
}

} // namespace

// Paints from back to front: background, picture, texts, guides. Changing the order would hide one
// layer under another.
void CoverPreviewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF page(rect());
    p.fillRect(page, m_in.background);
    const bool framed = m_in.guidesShown && m_in.guides.frameFraction > 0;
    if (!m_in.picture.isNull()) {
        p.save();
        p.setClipRect(page);
        if (framed) {
            // The inset comes from the width on all four sides, so the frame is equally thick
            // everywhere.
            const double inset = m_in.guides.frameFraction * page.width();
            p.drawImage(coverPreviewFit(m_in.picture.size(), page.adjusted(inset, inset, -inset, -inset)),
                        m_in.picture);
        } else {
            p.drawImage(coverPreviewFill(m_in.picture.size(), page), m_in.picture);
        }
        p.restore();
    }

    if (m_in.showTexts) {
        // Texts that share a cell are stacked in list order; a cell outside 0 to 24 or an empty
        // text is skipped.
        QMap<int, QList<CoverPreviewText>> byCell;
        for (const CoverPreviewText& t : m_in.texts)
            if (t.cell >= 0 && t.cell <= 24 && !t.text.isEmpty())
                byCell[t.cell] << t;
        const double m = 10;
        const double cw = (page.width() - 2 * m) / 5;
        const double ch = (page.height() - 2 * m) / 5;
        for (auto it = byCell.cbegin(); it != byCell.cend(); ++it) {
            const int cell = it.key();
            // On a 320 × 480 page a cell is 60 × 92 px, so cell 7 (column 2, row 1) starts at x
            // 130, y 102.
            const QRectF box(m + (cell % 5) * cw, m + (cell / 5) * ch, cw, ch);
            QList<std::pair<QFont, QString>> lines;
            double total = 0;
            for (const CoverPreviewText& t : it.value()) {
                QFont f(m_in.fontFamily);
                f.setPixelSize(t.isTitle ? 18 : 11);
                f.setBold(t.isTitle);
                lines << std::pair{f, t.text};
                total += QFontMetricsF(f).height();
            }
            // A text cell may be wider than its grid cell: a title spans the page.
            const QRectF band(m, box.center().y() - total / 2, page.width() - 2 * m, total);
            int flags = Qt::AlignVCenter | Qt::TextSingleLine;
            QRectF textBox = band;
            if (m_in.align == QLatin1String("left")) {
                flags |= Qt::AlignLeft;
                textBox.setLeft(box.left());
            } else if (m_in.align == QLatin1String("right")) {
                flags |= Qt::AlignRight;
                textBox.setRight(box.right());
            } else {
                flags |= Qt::AlignHCenter;
                // Reaches only to the nearer margin, so the box stays centred on its cell. Column
                // 2 gets 150 px each way, column 0 only 30.
                const double half = std::min(box.center().x() - m, page.width() - m - box.center().x());
                textBox.setLeft(box.center().x() - half);
                textBox.setRight(box.center().x() + half);
            }
            if (m_in.scrim > 0)
                p.fillRect(textBox.adjusted(-4, -2, 4, 2), QColor(0, 0, 0, int(std::lround(m_in.scrim * 255))));
            const QColor ink = textIsDark(cell) ? QColor(0x3D, 0x2B, 0x1F) : QColor(Qt::white);
            double y = textBox.top();
            for (const auto& [font, text] : lines) {
                const double h = QFontMetricsF(font).height();
                const QRectF lineBox(textBox.left(), y, textBox.width(), h);
                p.setFont(font);
                const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, lineBox.width());
                if (m_in.shadow) {
                    p.setPen(QColor(0, 0, 0, 140));
                    p.drawText(lineBox.translated(1, 1), flags, shown);
                }
                p.setPen(ink);
                p.drawText(lineBox, flags, shown);
                y += h;
            }
        }
    }

    if (m_in.guidesShown) {
        const designframe::PrintGuides& g = m_in.guides.guides;
        const double c = g.cutFraction * page.width();
        if (c > 0) {
            // The strip the printer cuts off shows as a milky veil.
            const QColor veil(255, 255, 255, 120);
            // The side strip starts below the top one and ends above the bottom one, since
            // overlapping translucent veils would show brighter corners. The left edge gets no
            // strip.
            p.fillRect(QRectF(0, 0, page.width(), c), veil);
            p.fillRect(QRectF(0, page.height() - c, page.width(), c), veil);
            p.fillRect(QRectF(page.width() - c, c, c, page.height() - 2 * c), veil);
        }
        designframe::paintPrintGuides(p, g, page.size());
    }
}

// `chosen` is held by reference and must outlive the placer. The callbacks already run during
// construction, for the labels and the first refresh, so what they read must be ready by then.
CoverGridPlacer::CoverGridPlacer(std::function<int(CoverElement)> cellOf, std::function<void(CoverElement, int)> setCell,
                                 std::function<QString(CoverElement)> labelOf, const QString& offLabel,
                                 CoverElement& chosen, QWidget* parent)
    : QWidget(parent), m_cellOf(std::move(cellOf)), m_setCell(std::move(setCell)), m_labelOf(std::move(labelOf)),
      m_chosen(chosen)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* chips = new QHBoxLayout;
    for (CoverElement e : kCoverElements) {
        auto* b = new QPushButton(m_labelOf(e), this);
        b->setCheckable(true);
        // A click toggles a checkable button by itself; the refresh in `choose` checks the active
        // chip again when it is clicked twice.
        connect(b, &QPushButton::clicked, this, [this, e] { choose(e); });
        chips->addWidget(b);
        m_chips << b;
    }
    auto* off = new QPushButton(offLabel, this);
    off->setObjectName(QStringLiteral("coverGridOff"));
    connect(off, &QPushButton::clicked, this, [this] { m_setCell(m_chosen, -1); });
    chips->addWidget(off);
    m_off = off;
    chips->addStretch();
    column->addLayout(chips);
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    for (int cell = 0; cell < 25; ++cell) {
        auto* b = new QPushButton(this);
        b->setObjectName(QStringLiteral("coverGridCell%1").arg(cell));
        b->setFixedSize(54, 30);
        connect(b, &QPushButton::clicked, this, [this, cell] { tapCell(cell); });
        grid->addWidget(b, cell / 5, cell % 5);
        m_cells << b;
    }
    column->addLayout(grid);
    refresh();
}

void CoverGridPlacer::choose(CoverElement element)
{
    m_chosen = element;
    refresh();
}

void CoverGridPlacer::tapCell(int cell)
{
    // Tapping the cell the chosen text already occupies hides the text; another cell moves it
    // there. Other texts in that cell stay.
    m_setCell(m_chosen, m_cellOf(m_chosen) == cell ? -1 : cell);
    refresh();
}

void CoverGridPlacer::refresh()
{
    // The chips were added in the order of `kCoverElements`, so the same index fits both.
    for (int i = 0; i < m_chips.size(); ++i)
        static_cast<QPushButton*>(m_chips[i])->setChecked(kCoverElements[i] == m_chosen);
    for (int cell = 0; cell < m_cells.size(); ++cell) {
        QStringList codes;
        for (CoverElement e : kCoverElements)
            if (m_cellOf(e) == cell)
                codes << m_labelOf(e).left(2);
        auto* b = static_cast<QPushButton*>(m_cells[cell]);
        b->setText(codes.join(QLatin1Char(' ')));
        b->setStyleSheet(m_cellOf(m_chosen) == cell ? QStringLiteral("font-weight:700;") : QString());
    }
    m_off->setEnabled(m_cellOf(m_chosen) >= 0);
}
