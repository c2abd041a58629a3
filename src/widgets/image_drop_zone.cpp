/*
 * Wraps a content widget and turns dropped files and Ctrl+C or Ctrl+V into signals for its owner.
 * A drop goes through localFilePaths and splitDroppedFiles, which sort by file extension, and
 * handleDrop then emits according to the options. Keys are handled while the pointer is over the
 * zone, through a registration that the enter, leave and hide events switch. The corner buttons
 * and the drag highlight are created on first need, and refreshOverlay brings them in line with
 * the options and the drag state.
 */
#include "widgets/image_drop_zone.h"
#include "widgets/shared_icons.h"

#include "widgets/widget_texts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

namespace dropzone {

// Gives the last extension in lower case with its point: "Cover.final.JPG" gives ".jpg". Working
// on the file name alone keeps a point in a folder name, as in "a.b/cover", from counting.
QString fileExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading point marks a hidden file, not an extension.
    if (dot <= 0)
        return {};
    return name.mid(dot).toLower();
}

// Compares exactly, so the argument must be in the form fileExtension() returns: lower case, with
// the leading point.
bool isImageExtension(const QString& extension)
{
    static const QStringList images{".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp", ".tif", ".tiff"};
    return images.contains(extension);
}

bool isDocumentExtension(const QString& extension)
{
    static const QStringList documents{".pdf", ".doc", ".docx", ".odt", ".rtf", ".txt"};
    return documents.contains(extension);
}

// Keeps the dropped order within both lists and leaves out what fits neither. With both kinds
// accepted, a.png, b.pdf and c.zip give one image and one document; with images refused, a.png is
// left out as well.
DropSplit splitDroppedFiles(const QStringList& paths, bool acceptImages, bool acceptDocuments)
{
    DropSplit out;
    for (const QString& path : paths) {
        const QString extension = fileExtension(path);
        if (acceptImages && isImageExtension(extension))
            out.images << path;
        else if (acceptDocuments && isDocumentExtension(extension))
            out.documents << path;
    }
    return out;
}

QStringList localFilePaths(const QMimeData& mime)
{
    QStringList out;
    for (const QUrl& url : mime.urls()) {
        // Web addresses dragged from a browser have no local path and are skipped.
        if (url.isLocalFile())
            out << url.toLocalFile();
    }
    return out;
}

} // namespace dropzone

namespace {

/// The drag highlight over the whole content: a tinted, framed box with a
/// download mark and the text.
class DropZoneHighlight : public QWidget {
public:
    explicit DropZoneHighlight(QWidget* parent)
        : QWidget(parent)
    {
        // The highlight lies over the content, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text;
    double radius = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = uicolor::primary(this);
        // The 3 pixel pen is centred on the outline, so an inset of half its width keeps the frame
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(primary, 3));
        p.setBrush(uicolor::withAlpha(primary, 0.18));
        p.drawRoundedRect(box, radius, radius);

        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        const double markSize = 40;
        // Mark, gap and text are centred as one block. With a text height of 16 the block is 64
        // high, so around a centre at 100 it starts at 68 and the text at 116.
        const double total = markSize + 8 + fm.height();
        const double top = box.center().y() - total / 2;
        const double cx = box.center().x();
        // A download arrow above a tray.
        QPen pen(primary, 3.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(cx, top + 5), QPointF(cx, top + 27));
        p.drawLine(QPointF(cx - 10, top + 17), QPointF(cx, top + 27));
        p.drawLine(QPointF(cx + 10, top + 17), QPointF(cx, top + 27));
        QPainterPath tray;
        tray.moveTo(cx - 16, top + 26);
        tray.lineTo(cx - 16, top + 35);
        tray.lineTo(cx + 16, top + 35);
        tray.lineTo(cx + 16, top + 26);
        p.drawPath(tray);
        p.setFont(bold);
        p.setPen(primary.darker(115));
        // The text box leaves 8 pixels at both sides, and the text is elided to that same width,
        // so a narrow zone shows a shortened line rather than an overflowing one.
        p.drawText(QRectF(box.left() + 8, top + markSize + 8, box.width() - 16, fm.height()),
                   Qt::AlignHCenter | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, int(box.width() - 16)));
    }
};

QToolButton* dropZoneCornerButton(QWidget* parent, const QString& themeIcon, QStyle::StandardPixmap fallback,
                                  const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setIcon(sharedThemeIcon(themeIcon, fallback));
    button->setIconSize({16, 16});
    // The style sheet's corner radius of 14 is half this fixed size, which makes the button round;
    // change the two together.
    button->setFixedSize(28, 28);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    const QColor surface = uicolor::withAlpha(uicolor::surface(parent), 0.85);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 14px; background: rgba(%1,%2,%3,%4); }"
                                         "QToolButton:hover { background: palette(midlight); }")
                              .arg(surface.red())
                              .arg(surface.green())
                              .arg(surface.blue())
                              .arg(surface.alpha()));
    return button;
}

} // namespace

// The content may be null here and be given later through setContent(). The options go through
// setOptions(), so construction and later changes follow the same path.
ImageDropZone::ImageDropZone(QWidget* content, ImageDropZoneOptions options, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_content)
        layout->addWidget(m_content);
    setOptions(std::move(options));
}

void ImageDropZone::setContent(QWidget* content)
{
    // The first content stays for good: a second one, or a null, is ignored and not taken over.
    if (m_content || !content)
        return;
    m_content = content;
    layout()->addWidget(content);
}

ImageDropZone::~ImageDropZone()
{
    // The registered callback calls handleKey on this object, so the registration ends before the
    // members are torn down.
    deactivateKeyHandler();
}

bool ImageDropZone::isActive() const
{
    return m_options.acceptsImages() || m_options.acceptsDocuments() || m_options.hasClipboardActions();
}

void ImageDropZone::setOptions(ImageDropZoneOptions options)
{
    m_options = std::move(options);
    setAcceptDrops(m_options.acceptsImages() || m_options.acceptsDocuments());
    // When clipboard actions are switched on with the pointer already inside, no enter event
    // follows, so the handler is activated here.
    if (!m_options.hasClipboardActions())
        deactivateKeyHandler();
    else if (underMouse())
        activateKeyHandler();
    if (!isActive())
        setDragging(false);
    // Needed even after setDragging(), which returns early when the drag state hasn't changed.
    refreshOverlay();
}

QString ImageDropZone::highlightText() const
{
    const AppLocalizations& l = uiTexts(this);
    return m_options.acceptsDocuments() ? l.imgDropHereImageOrDocument() : l.imgDropHereImage();
}

// Can be called at any time and as often as needed: it creates missing parts once, then sets
// visibility, place and stacking again from the current state.
void ImageDropZone::refreshOverlay()
{
    const AppLocalizations& l = uiTexts(this);
    // The corner buttons give way to the highlight while a drag is over the zone.
    const bool corner = isActive() && m_options.showCornerButtons && m_options.hasClipboardActions() && !m_dragging;
    if (corner && !m_corner) {
        m_corner = new QWidget(this);
        auto* row = new QHBoxLayout(m_corner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        m_copyButton = dropZoneCornerButton(m_corner, QStringLiteral("edit-copy"), QStyle::SP_FileIcon,
                                            l.imgDropCopyTooltip());
        m_pasteButton = dropZoneCornerButton(m_corner, QStringLiteral("edit-paste"), QStyle::SP_DialogOpenButton,
                                             l.imgDropPasteTooltip());
        row->addWidget(m_copyButton);
        row->addWidget(m_pasteButton);
        // The option is tested on the click too, because the button outlives later option changes.
        connect(m_copyButton, &QToolButton::clicked, this, [this] {
            if (m_options.copy)
                emit copyRequested();
        });
        connect(m_pasteButton, &QToolButton::clicked, this, [this] {
            if (m_options.paste)
                emit pasteRequested();
        });
    }
    if (m_corner) {
        m_copyButton->setVisible(m_options.copy);
        m_pasteButton->setVisible(m_options.paste);
        // The size must be settled before the move, which reckons from the right edge. With both
        // buttons shown the corner is 28 + 6 + 28 = 62 wide, so in a zone 300 wide it sits at x =
        // 232.
        m_corner->adjustSize();
        m_corner->move(width() - m_corner->width() - 6, 6);
        m_corner->setVisible(corner);
        if (corner)
            m_corner->raise();
    }
    if (m_dragging && !m_highlight)
        m_highlight = new DropZoneHighlight(this);
    if (m_highlight) {
        auto* highlight = static_cast<DropZoneHighlight*>(m_highlight);
        highlight->text = highlightText();
        highlight->radius = m_options.borderRadius;
        highlight->setGeometry(rect());
        highlight->setVisible(m_dragging);
        // Raised after the corner and above the content, so nothing covers the highlight.
        if (m_dragging)
            highlight->raise();
        highlight->update();
    }
}

void ImageDropZone::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    refreshOverlay();
}

void ImageDropZone::handleDrop(const QStringList& paths)
{
    // Qt sends no leave event after a drop, so the highlight is taken down here.
    setDragging(false);
    const dropzone::DropSplit split =
        dropzone::splitDroppedFiles(paths, m_options.acceptsImages(), m_options.acceptsDocuments());
    // Decided before the first signal: an owner's slot may change the options,
    // or end the zone.
    const DropTake images = split.images.isEmpty() ? DropTake::none : m_options.images;
    const DropTake documents = split.documents.isEmpty() ? DropTake::none : m_options.documents;
    QPointer<ImageDropZone> self(this);
    // With `first`, a drop of three images reports one and ignores the other two; with `all`, the
    // list arrives in a single signal.
    if (images == DropTake::all)
        emit imagesDropped(split.images);
    else if (images == DropTake::first)
        emit imageDropped(split.images.first());
    // The slot just run may have deleted the zone; the locals are still valid then, but emitting
    // from it would not be.
    if (!self)
        return;
    if (documents == DropTake::all)
        emit documentsDropped(split.documents);
    else if (documents == DropTake::first)
        emit documentDropped(split.documents.first());
}

// Returns true when the key was used. Repeats are refused, so holding Ctrl+V pastes once. Ctrl is
// tested as one flag among others, so Ctrl+Shift+V counts too.
bool ImageDropZone::handleKey(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    if (!event.modifiers().testFlag(Qt::ControlModifier))
        return false;
    if (event.key() == Qt::Key_V && m_options.paste) {
        emit pasteRequested();
        return true;
    }
    if (event.key() == Qt::Key_C && m_options.copy) {
        emit copyRequested();
        return true;
    }
    return false;
}

void ImageDropZone::activateKeyHandler()
{
    // An existing registration is kept, so the calls from enterEvent and setOptions can't register
    // twice.
    if (m_keys || !m_options.hasClipboardActions())
        return;
    m_keys = std::make_unique<KeyHandlerRegistration>([this](QKeyEvent& event) { return handleKey(event); });
}

void ImageDropZone::deactivateKeyHandler()
{
    m_keys.reset();
}

void ImageDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag with URLs is accepted here; extensions are examined at the drop, in handleDrop. An
    // ignored drag can go on to a parent widget.
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragging(true);
}

void ImageDropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ImageDropZone::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDragging(false);
    QWidget::dragLeaveEvent(event);
}

void ImageDropZone::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    handleDrop(dropzone::localFilePaths(*event->mimeData()));
}

void ImageDropZone::enterEvent(QEnterEvent* event)
{
    activateKeyHandler();
    QWidget::enterEvent(event);
}

void ImageDropZone::leaveEvent(QEvent* event)
{
    deactivateKeyHandler();
    QWidget::leaveEvent(event);
}

void ImageDropZone::hideEvent(QHideEvent* event)
{
    // A zone taken off the screen never handles keys.
    deactivateKeyHandler();
    // Hiding may come in the middle of a drag, and the zone must not show a stale highlight when
    // it returns.
    setDragging(false);
    QWidget::hideEvent(event);
}

void ImageDropZone::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The corner and the highlight lie outside the layout, so they have to be placed again by hand
    // after a resize.
    refreshOverlay();
}

#include "moc_image_drop_zone.cpp"
