/*
 * Paints a page that lists catalogue entries under a heading, with optional cover thumbnails and a
 * background image. The data arrives asynchronously: `reload` fetches the entries, `setEntries`
 * stores them and starts `loadCovers`, and each decoded cover is added to `m_covers` and triggers
 * a repaint. Two serial counters, one for the catalogue and one for the covers, let a callback
 * notice that a newer load has replaced its own. Painting uses whatever has arrived so far and
 * lays it out in page units that are scaled to the widget.
 */
#include "screens/storybook_designer/publisher_page.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "models/scene_paging.h"
#include "widgets/publisher_cover_thumb.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

// Fewer than six entries share one enlarged column. From six on there are two columns at normal
// size and the first takes the odd entry: 7 entries give (7 + 1) / 2 = 4 on the left and 3 on the
// right.
PublisherPageGeometry publisherPageGeometry(int entryCount)
{
    PublisherPageGeometry g;
    if (entryCount < 6) {
        g.scale = 1.6;
        g.columns = 1;
        g.firstColumnCount = std::max(0, entryCount);
    } else {
        g.scale = 1;
        g.columns = 2;
        g.firstColumnCount = (entryCount + 1) / 2;
    }
    return g;
}

DesignerPublisherPage::DesignerPublisherPage(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent)
    : QWidget(parent), m_book(book), m_env(env)
{
    setObjectName(QStringLiteral("designerPublisherPage"));
    // A book change only repaints; the catalogue entries are not fetched again.
    onBookChanged(&m_book, this, BookChange::Details | BookChange::Covers | BookChange::Pictures, qOverload<>(&QWidget::update));
    if (m_env.settings)
        connect(m_env.settings, &SettingsProvider::changed, this, [this] {
            // Switching the covers on in the imprint loads them.
            if (showsCovers() != m_coversOn)
                loadCovers();
            update();
        });
    reload();
}

void DesignerPublisherPage::reload()
{
    // The other books change rarely while the designer is open; read them once.
    const int serial = ++m_loadSerial;
    // The callback runs in the context of `qApp`, so it can fire after this widget is gone. The
    // guarded pointer catches that, and the serial drops the answer of an earlier `reload`.
    QPointer<DesignerPublisherPage> self(this);
    m_book.details().publisherCatalogue().then(qApp, [self, serial](const QList<PublisherEntry>& entries) {
        if (self && self->m_loadSerial == serial)
            self->setEntries(entries);
    });
}

void DesignerPublisherPage::setEntries(const QList<PublisherEntry>& entries)
{
    // Entries set directly also outdate a catalogue request still running, which would otherwise
    // overwrite them when it finishes.
    ++m_loadSerial;
    m_entries = entries;
    loadCovers();
    update();
}

bool DesignerPublisherPage::showsCovers() const
{
    return m_env.settings && m_env.settings->imprint().publisherShowCovers;
}

void DesignerPublisherPage::loadCovers()
{
    // Counted up before the early return, so that switching the covers off also discards those
    // still being decoded.
    const int serial = ++m_coverSerial;
    m_covers.clear();
    // Remembers the setting this load was made for; the settings handler compares against it to
    // load only when the switch has changed.
    m_coversOn = showsCovers();
    if (!m_coversOn)
        return;
    QPointer<DesignerPublisherPage> self(this);
    // The resolver holds the book by guarded pointer because it may be called later; once the book
    // is gone it answers with no file.
    QPointer<BookEditorProvider> book(&m_book);
    const PublisherCoverThumb::Resolver resolve = [book](const QString& id, const std::optional<QString>& name) {
        return book ? book->covers().resolveBookImage(id, name) : QtFuture::makeReadyFuture(std::optional<QString>());
    };
    for (const PublisherEntry& e : std::as_const(m_entries)) {
        // Decoded for the largest thumbnail the page draws (110 × 1.6 high on a page 1000 high).
        PublisherCoverThumb::loadCover(resolve, e.projectId, e.coverImageFile, QSize(528, 352))
            .then(qApp, [self, serial, id = e.projectId](const QImage& image) {
                // A cover that could not be loaded gets no entry in the map, so painting looks it
                // up as a null image.
                if (!self || self->m_coverSerial != serial || image.isNull())
                    return;
                self->m_covers.insert(id, image);
                self->update();
            });
    }
}

// A heading that is empty or only spaces falls back to the default one.
QString DesignerPublisherPage::heading() const
{
    const QString stored = m_env.settings ? m_env.settings->imprint().publisherHeading.trimmed() : QString();
    return stored.isEmpty() ? ImprintInfo::defaultPublisherHeading() : stored;
}

// Combines the image name with the book's image epoch, so the key changes with the epoch even when
// the name stays the same. It is empty when no image is used.
QString DesignerPublisherPage::backgroundIdentity() const
{
    if (!m_book.project().publisherUseImage)
        return {};
    const std::optional<QString> image = m_book.covers().specialPageImage(SpecialPageKind::publisher);
    if (!image)
        return {};
    return QStringLiteral("pub-bg-") + *image + QLatin1Char('-') + QString::number(m_book.imageEpoch());
}

// In page units, where the height is 1000: an aspect of 0.75 gives a width of 750.
double DesignerPublisherPage::pageWidth() const
{
    return 1000.0 * paging::pageAspectOf(m_book.project());
}

namespace {

const QColor kPubInk(0x3D, 0x2B, 0x1F);
const QColor kPubLightInk(0x6B, 0x57, 0x47);

/// Draws `text` wrapped into the width at `y`; answers the height used.
double pubDrawText(QPainter& p, const QString& text, const QFont& font, const QColor& colour, double x, double y,
                   double width)
{
    p.setFont(font);
    p.setPen(colour);
    // The height is only a generous limit that keeps long text from being cut while it is
    // measured; the clip set by the caller ends it on the page.
    const QRectF area(x, y, width, 10000);
    const QRectF used = p.boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    p.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return used.height();
}

QFont pubFont(const QString& family, double size, int weight)
{
    QFont f(family);
    // Qt does not accept a pixel size of zero or less, hence the minimum of 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

void DesignerPublisherPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double pageW = pageWidth();
    const double pageH = 1000;
    // Drawn for a page 1000 high and scaled as a whole into the widget.
    const double s = std::min(width() / pageW, height() / pageH);
    // Centres the page. A 750 wide page in an 800 × 500 widget has s = 0.5, becomes 375 × 500 and
    // starts at x = 212.5.
    p.translate((width() - pageW * s) / 2, (height() - pageH * s) / 2);
    p.scale(s, s);
    const QRectF page(0, 0, pageW, pageH);
    p.setClipRect(page);

    QRectF content = page.adjusted(64, 64, -64, -64);
    const std::optional<QString> image =
        m_book.project().publisherUseImage ? m_book.covers().specialPageImage(SpecialPageKind::publisher) : std::nullopt;
    QImage background;
    if (image) {
        QImageReader reader(*image);
        reader.setAutoTransform(true);
        background = reader.read();
    }
    if (!background.isNull()) {
        // Fills the page and lets the excess hang over both sides: a 2000 × 1000 image on a 750
        // wide page starts at x = −625, and the clip cuts it.
        const QSizeF cover = QSizeF(background.size()).scaled(page.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(QPointF((pageW - cover.width()) / 2, (pageH - cover.height()) / 2), cover), background);
        const QRectF card = page.adjusted(40, 40, -40, -40);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 204));
        p.drawRoundedRect(card, 16, 16);
        content = card.adjusted(40, 40, -40, -40);
    } else {
        p.fillRect(page, Qt::white);
    }

    // The `::` is needed because the new variable already hides the function of the same name
    // here.
    const QString family = ::family(m_book.covers().specialPageFont());
    double y = content.top();
    y += pubDrawText(p, heading(), pubFont(family, 44, 800), kPubInk, content.left(), y, content.width());
    y += 40;
    // Replaces the page clip, so entries that do not fit are cut at the content's lower edge.
    p.setClipRect(QRectF(content.left(), y, content.width(), content.bottom() - y));

    const PublisherPageGeometry g = publisherPageGeometry(int(m_entries.size()));
    const bool covers = showsCovers();
    const double columnW = g.columns == 1 ? content.width() : (content.width() - 48) / 2;
    for (int column = 0; column < g.columns; ++column) {
        // With 7 entries the columns cover indices 0–3 and 4–6.
        const int from = column == 0 ? 0 : g.firstColumnCount;
        const int to = column == 0 ? g.firstColumnCount : int(m_entries.size());
        const double x = content.left() + column * (columnW + 48);
        double ey = y;
        for (int i = from; i < to; ++i) {
            const PublisherEntry& e = m_entries.at(i);
            // With covers an entry is a row: the thumbnail, 14 of space, the texts.
            const bool withCover = covers && e.coverImageFile && !e.coverImageFile->trimmed().isEmpty();
            const double thumbH = 110 * g.scale;
            const double textX = withCover ? x + PublisherCoverThumb::boxSize(thumbH).width() + 14 * g.scale : x;
            // Keeps the wrapping width positive when the thumbnail takes up the whole column.
            const double textW = std::max(1.0, columnW - (textX - x));
            const double top = ey;
            if (withCover)
                PublisherCoverThumb::paintCover(p, QRectF(QPointF(x, top), PublisherCoverThumb::boxSize(thumbH)),
                                                m_covers.value(e.projectId), 8);
            if (!e.author.trimmed().isEmpty())
                ey += pubDrawText(p, e.author, pubFont(family, 22 * g.scale, 400), kPubLightInk, textX, ey, textW);
            ey += pubDrawText(p, e.title, pubFont(family, 30 * g.scale, 700), kPubInk, textX, ey, textW);
            QStringList meta;
            if (!e.formatLabel.trimmed().isEmpty())
                meta << e.formatLabel.trimmed();
            if (!e.year.trimmed().isEmpty())
                meta << e.year.trimmed();
            if (!meta.isEmpty())
                ey += pubDrawText(p, meta.join(QStringLiteral(", ")), pubFont(family, 22 * g.scale, 400),
                                  kPubLightInk, textX, ey, textW);
            // Short text beside a cover must not pull the next entry up into the thumbnail.
            if (withCover)
                ey = std::max(ey, top + thumbH);
            ey += 26 * g.scale;
        }
    }
}

#include "moc_publisher_page.cpp"
