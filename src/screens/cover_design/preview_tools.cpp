/*
 * Builds three widgets for a cover design: a column of toggle buttons, a colour and grey pair of
 * small thumbnails, and a strip showing back cover, spine and front cover side by side. The
 * constructors do the work: they read their input, paint the pictures into images and place those
 * in child widgets, so changed settings show once a new widget is built. Free functions supply the
 * greyscale conversion and the strip's measurements. Pictures are painted with two image pixels
 * per logical pixel, and the device pixel ratio is set after painting. Button presses leave as
 * signals, and the receiver decides what changes.
 */
#include "screens/cover_design/preview_tools.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "screens/cover_design/cover_layout_preview.h"
#include "screens/cover_design/spine_design.h"
#include "services/pod/cover_page_size.h"
#include "theme/material_icons.h"
#include "utils/cover_color.h"
#include "widgets/hover_widget_zoom.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// Takes the current flags and shows them; it keeps no toggle state of its own. The order of the
// addTool calls fixes both the order on screen and the index of each button in m_buttons.
PreviewTools::PreviewTools(Input input, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("coverPreviewTools"));
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The texts tool has no label: its tooltip says what pressing does.
    addTool(input.overlays, input.overlays ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), QString(),
            input.overlays ? t.coverToolTextsHide() : t.coverToolTextsShow(), &PreviewTools::overlaysPressed);
    addTool(input.shopView, QStringLiteral("storefront"), t.coverToolShop(), QString(), &PreviewTools::shopViewPressed);
    addTool(input.guides, QStringLiteral("crop_free"), t.coverToolGuides(), QString(), &PreviewTools::guidesPressed);
    addTool(input.wrapView, QStringLiteral("menu_book"), t.coverToolWrap(), QString(), &PreviewTools::wrapViewPressed);
    // Matched to the buttons by index, so the names must stay in the order of the addTool calls
    // above. A further tool needs a further name here, or the loop reads past the end of the
    // array.
    static const char* const names[] = {"coverToolTexts", "coverToolShop", "coverToolGuides", "coverToolWrap"};
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
    // Taken after the last button is added, since the layout's hint depends on them: four buttons
    // of 34 px and three gaps of 4 px give 34 × 148.
    setFixedSize(sizeHint());
}

// An explicit tooltip wins; otherwise the label is put into the on or off wording. A tool without
// a label therefore has to bring its own tooltip.
QString PreviewTools::tooltipFor(const AppLocalizations& t, const QString& label, bool on, const QString& tooltip)
{
    if (!tooltip.isEmpty())
        return tooltip;
    return on ? t.designToolOn(label) : t.designToolOff(label);
}

QToolButton* PreviewTools::addTool(bool on, const QString& icon, const QString& label, const QString& tooltip,
                                   void (PreviewTools::*pressed)())
{
    const AppLocalizations& t = uiTexts(this);
    auto* b = new QToolButton(this);
    b->setFixedSize(34, 34);
    b->setIconSize(QSize(18, 18));
    b->setCheckable(true);
    b->setChecked(on);
    b->setToolTip(tooltipFor(t, label, on, tooltip));
    // A button without a label is announced by its tooltip, so it must be set after the tooltip.
    b->setAccessibleName(label.isEmpty() ? b->toolTip() : label);
    const QPalette pal = palette();
    const QColor primary = pal.color(QPalette::Highlight);
    const QColor onPrimary = pal.color(QPalette::HighlightedText);
    const QColor variant = pal.color(QPalette::PlaceholderText);
    QColor surface = pal.color(QPalette::Base);
    // The alpha survives into the style sheet because the colours are written as HexArgb; the
    // plain name() form would drop it.
    surface.setAlphaF(0.92f);
    const QColor outline = pal.color(QPalette::Mid);
    if (materialicons::available())
        b->setIcon(materialicons::icon(icon, on ? onPrimary : variant, 18));
    else
        b->setText(label.isEmpty() ? QStringLiteral("T") : label.left(1));
    // On (checked): a filled button; off: outlined on a nearly opaque surface.
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3;"
                                    " border-radius: 17px; padding: 0; }"
                                    "QToolButton:checked { background: %4; color: %5; border: none; }")
                         .arg(surface.name(QColor::HexArgb), variant.name(QColor::HexArgb),
                              outline.name(QColor::HexArgb), primary.name(QColor::HexArgb),
                              onPrimary.name(QColor::HexArgb)));
    // A checkable button has already flipped itself when clicked arrives, so setting it back to
    // the captured flag undoes that. setChecked does not emit clicked, so this cannot loop.
    connect(b, &QToolButton::clicked, this, [this, b, on, pressed] {
        // The dialog rebuilds with the flipped flag; until then the button keeps its state.
        b->setChecked(on);
        // `pressed` is a pointer to one of the class's signals, which lets one lambda serve all
        // four tools.
        emit(this->*pressed)();
    });
    layout()->addWidget(b);
    m_buttons << b;
    return b;
}

// Weights the channels by their share of perceived brightness and keeps alpha. The weights add up
// to 1, so white stays 255, while pure green gives 0.7152 × 255 = 182 and pure red 54. A null
// image comes back null.
QImage rec709Greyscale(const QImage& image)
{
    // Non-premultiplied 32-bit pixels are needed twice over: the cast to QRgb below relies on the
    // layout, and premultiplied channels would make translucent pixels count as darker than their
    // colour.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const int v = std::clamp(
                int(std::lround(0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c))), 0, 255);
            line[x] = qRgba(v, v, v, qAlpha(c));
        }
    }
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

// Lays the preview out at its natural size and shrinks it through the painter, so text and
// proportions match the large preview instead of being laid out anew for a narrow width. A preview
// exactly kLayoutWidth wide gives an image of 2 × `width` pixels that displays `width` wide. No
// preview gives a null image.
QImage ShopThumbnails::renderScaled(QWidget* preview, int width)
{
    if (!preview)
        return {};
    // A widget that was never shown has not been sized to its content yet, so this must come
    // before its size is read.
    preview->adjustSize();
    const QSize laid(std::max(1, preview->width()), std::max(1, preview->height()));
    const double scale = double(width) / coverpreview::kLayoutWidth;
    constexpr double dpr = 2;
    QImage image(QSize(int(std::ceil(laid.width() * scale * dpr)), int(std::ceil(laid.height() * scale * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale * dpr, scale * dpr);
        // DrawChildren alone leaves out the window background, so areas the preview does not paint
        // stay transparent.
        preview->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // Set only after painting: a painter opened on an image that already has ratio 2 would scale
    // by it as well, doubling the explicit factor above.
    image.setDevicePixelRatio(dpr);
    return image;
}

// Without a builder both images stay null, and the two captions appear under empty pictures.
ShopThumbnails::ShopThumbnails(std::function<QWidget*()> buildBare, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("coverShopThumbnails"));
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    auto* hint = new QLabel(t.coverShopHint(), this);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small = uifont::scaled(small, 0.9);
    hint->setFont(small);
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    hint->setPalette(pal);
    column->addWidget(hint);
    column->addSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto thumb = [&](const QImage& image, const QString& caption, const QString& name) {
        auto* box = new QWidget(this);
        box->setObjectName(name);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        auto* picture = new QLabel(box);
        picture->setPixmap(QPixmap::fromImage(image));
        v->addWidget(picture, 0, Qt::AlignLeft);
        auto* label = new QLabel(caption, box);
        label->setFont(small);
        v->addWidget(label, 0, Qt::AlignLeft);
        row->addWidget(box, 0, Qt::AlignTop);
        row->addSpacing(12);
    };
    if (buildBare) {
        // Each picture gets its own fresh preview, as the dialog builds it now.
        std::unique_ptr<QWidget> colour(buildBare());
        m_colour = renderScaled(colour.get(), kThumbWidth);
        std::unique_ptr<QWidget> grey(buildBare());
        m_grey = rec709Greyscale(renderScaled(grey.get(), kThumbWidth));
    }
    thumb(m_colour, t.coverShopColor(), QStringLiteral("coverShopColour"));
    thumb(m_grey, t.coverShopGray(), QStringLiteral("coverShopGrey"));
    row->addStretch();
    column->addLayout(row);
}

// Converts millimetres to strip pixels by fitting the page height to kHeight. On a 200 mm high
// page a 10 mm spine becomes 5 % of kHeight. Without a usable page height it falls back to a
// square page and the narrowest spine, which avoids the division by zero.
WrapPanelGeometry wrapPanelGeometry(double pageWidthMm, double pageHeightMm, double spineMm)
{
    WrapPanelGeometry g;
    const double h = WrapPreviewPanel::kHeight;
    if (pageHeightMm <= 0) {
        g.pageWidth = h;
        g.spineWidth = 3;
        return g;
    }
    g.pageWidth = pageWidthMm * h / pageHeightMm;
    // At least 3 px, so that a very thin book still shows a spine; the strip is then not quite to
    // scale.
    g.spineWidth = std::max(3.0, h * spineMm / pageHeightMm);
    // A spine under 12 px gets size 0, which means no title. From there the size grows with the
    // spine, 7.2 at 12 px, until it is capped at 11 from about 18.3 px on.
    g.titleSize = g.spineWidth >= 12 ? std::min(0.6 * g.spineWidth, 11.0) : 0;
    return g;
}

QString wrapPanelHint(const AppLocalizations& t, double spineMm)
{
    // A decimal point whatever the locale, as the print service writes it.
    return t.coverDesignWrapHint(QString::number(spineMm, 'f', 1));
}

namespace {

/// The wrap row, scaled down (never up) to the width it gets, anchored left.
class WrapRowView : public QWidget {
public:
    // `size` is the logical size of the strip, while `row` may hold more pixels; the layout and
    // painting use `size`.
    WrapRowView(QImage row, QSizeF size, QWidget* parent) : QWidget(parent), m_row(std::move(row)), m_size(size)
    {
        setObjectName(QStringLiteral("coverWrapRow"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // A 400 px strip given 200 px yields 0.5, and given 800 px it stays at 1.0. heightForWidth and
    // paintEvent both use this factor, so the reserved height fits the painted picture.
    double factor(int width) const { return m_size.width() > 0 ? std::min(1.0, width / m_size.width()) : 1.0; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(m_size.height() * factor(width))); }
    QSize sizeHint() const override { return m_size.toSize(); }
    // A minimum width of 1 lets the layout squeeze the strip, instead of the strip forcing its
    // full width on the panel.
    QSize minimumSizeHint() const override { return {1, heightForWidth(1)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double f = factor(width());
        p.drawImage(QRectF(0, 0, m_size.width() * f, m_size.height() * f), m_row);
    }

private:
    QImage m_row;
    QSizeF m_size;
};

// Fills the box completely, trimming what sticks out; without an image it paints the plain cover
// colour.
void paintWrapPage(QPainter& p, const QRectF& box, const QImage& image, const QColor& colour)
{
    if (image.isNull()) {
        p.fillRect(box, colour);
        return;
    }
    p.save();
    p.setClipRect(box);
    // The larger ratio covers the box in both directions. A 400 × 400 image in a 100 × 150 box
    // takes 0.375, becomes 150 × 150 and loses 25 px on the left and on the right to the clip.
    const double s = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF size = QSizeF(image.size()) * s;
    p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                       size.height()),
                image);
    // Lifts the clip again, as the spine and the other page are painted outside this box with the
    // same painter.
    p.restore();
}

} // namespace

// Without a provider the panel works from a default project with no scenes and no saved images.
// The steps build on each other: the page size and spine thickness give the geometry, and the
// geometry gives the strip's size and the place of each part.
WrapPreviewPanel::WrapPreviewPanel(Input input, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("coverWrapPanel"));
    const AppLocalizations& t = uiTexts(this);
    Project project{};
    std::optional<QString> frontFile, backFile;
    std::vector<Scene> scenes;
    if (input.provider) {
        project = input.provider->project();
        frontFile = input.provider->covers().coverImage();
        backFile = input.provider->covers().backCoverImage();
        scenes = input.provider->bookScenes();
    }
    const PageSizeMm page = coverPageMm(project);
    m_spineMm = spinedesign::spineMm(project, scenes, input.interiorPageCount);
    m_geometry = wrapPanelGeometry(page.width, page.height, m_spineMm);
    const QColor colour = covercolor::coverColorOf(input.colorHex);

    // A sample takes precedence over the saved file, and there is no fallback to the file when a
    // sample is set. With neither, the null image makes paintWrapPage fill the page with the cover
    // colour.
    auto pageImage = [](const std::optional<QByteArray>& sample, const std::optional<QString>& file) {
        if (sample)
            return coverpreview::imageFromBytes(*sample, kMaxDecodeWidth);
        if (file)
            return coverpreview::imageFromFile(*file, kMaxDecodeWidth);
        return QImage();
    };
    const QImage back = pageImage(input.backSample, backFile);
    const QImage front = pageImage(input.frontSample, frontFile);

    // Left to right: back, spine, front, as the outside of a cover lies when it is opened flat.
    const QSizeF rowSize(2 * m_geometry.pageWidth + m_geometry.spineWidth, kHeight);
    constexpr double dpr = 2;
    m_row = QImage((rowSize * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_row.fill(Qt::transparent);
    {
        QPainter p(&m_row);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(dpr, dpr);
        paintWrapPage(p, QRectF(0, 0, m_geometry.pageWidth, kHeight), back, colour);
        const QRectF spine(m_geometry.pageWidth, 0, m_geometry.spineWidth, kHeight);
        p.fillRect(spine, colour);
        if (m_geometry.titleSize > 0) {
            QFont f;
            f = uifont::sized(f, m_geometry.titleSize);
            f.setWeight(QFont::Bold);
            p.setFont(f);
            p.setPen(QColor(covercolor::readableInkFor(input.colorHex)));
            // Shortened to the spine's length less 8 px, because after the rotation the text runs
            // along the height of the strip.
            const QString title = QFontMetricsF(f).elidedText(project.title.trimmed(), Qt::ElideRight, kHeight - 8);
            p.save();
            // Moving the origin to the middle of the spine before turning makes the title rotate
            // in place and read from top to bottom. The text box below is therefore centred on 0,
            // with kHeight as its width and the spine's width as its height.
            p.translate(spine.center());
            p.rotate(90);
            p.drawText(QRectF(-kHeight / 2.0, -spine.width() / 2, kHeight, spine.width()), Qt::AlignCenter, title);
            p.restore();
        }
        paintWrapPage(p, QRectF(m_geometry.pageWidth + m_geometry.spineWidth, 0, m_geometry.pageWidth, kHeight), front,
                      colour);
    }
    m_row.setDevicePixelRatio(dpr);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    auto* hint = new QLabel(wrapPanelHint(t, m_spineMm), this);
    hint->setObjectName(QStringLiteral("coverWrapHint"));
    hint->setWordWrap(true);
    QFont small = hint->font();
    small = uifont::scaled(small, 0.9);
    hint->setFont(small);
    column->addWidget(hint);
    column->addSpacing(6);
    auto* row = new WrapRowView(m_row, rowSize, nullptr);
    auto* zoom = new HoverWidgetZoom(row, 2, this);
    zoom->setEnabledZoom(true);
    column->addWidget(zoom, 0, Qt::AlignLeft);
    column->addSpacing(8);
    m_panorama = new QPushButton(t.coverPanoramaButton(), this);
    m_panorama->setObjectName(QStringLiteral("coverWrapPanorama"));
    if (materialicons::available())
        m_panorama->setIcon(materialicons::icon(QStringLiteral("panorama"), palette().color(QPalette::ButtonText), 18));
    m_panorama->setIconSize(QSize(18, 18));
    // Locked while the input reports work in progress; a click is merely passed on as
    // panoramaRequested.
    m_panorama->setEnabled(!input.busy);
    connect(m_panorama, &QPushButton::clicked, this, &WrapPreviewPanel::panoramaRequested);
    column->addWidget(m_panorama, 0, Qt::AlignLeft);
}

#include "moc_preview_tools.cpp"
