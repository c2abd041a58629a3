/*
 * Builds the block where a user switches a special page between text and image, chooses a template
 * picture and has a page image generated from it. User actions go to the book's covers controller,
 * and the click handlers leave the widgets alone: the change notification registered in the
 * constructor runs refresh(), which reads the state back from the book. File dialog, clipboard,
 * tray picker and error dialog are reached through a replaceable SpecialPageImageDialogs object.
 * The tray picker and the generation finish later, so their continuations check that the block
 * still exists before touching it.
 */
#include "widgets/extra_page_image_controls.h"
#include "widgets/shared_icons.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "widgets/ablage_image_picker.h"
#include "widgets/image_error_dialog.h"
#include "widgets/image_file_actions.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The picture scaled to cover `box`, with rounded corners.
QPixmap spCoverPixmap(const QString& path, QSize box, double radius)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid()) {
        // The target size is set before decoding, so no full-size image has to be kept. A 400 ×
        // 300 picture for a 64 × 84 box becomes 112 × 84: the height fits and the width overhangs.
        size.scale(box, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(size);
    }
    const QImage image = reader.read();
    QPixmap out(box);
    out.fill(Qt::transparent);
    // An unreadable file still gives a transparent pixmap of the full box size, not a null one.
    if (image.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), radius, radius);
    p.setClipPath(clip);
    // The offset goes negative where the picture overhangs, which cuts both sides equally: (64 -
    // 112) / 2 = -24 in the example above.
    p.drawImage(QPointF((box.width() - image.width()) / 2.0, (box.height() - image.height()) / 2.0), image);
    return out;
}

/// The picture scaled to fit `height` (and at most `maxWidth`), with rounded corners.
QPixmap spFitPixmap(const QString& path, int height, int maxWidth, double radius)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Without a known size there is nothing to scale, so the caller gets a null pixmap and the
    // label stays empty.
    if (!size.isValid())
        return {};
    // The tighter limit wins. With 420 × 260 allowed, a 1000 × 1500 picture becomes 173 × 260 and
    // a 1000 × 500 one 420 × 210.
    size.scale(QSize(maxWidth, height), Qt::KeepAspectRatio);
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // The pixmap takes the size of the decoded picture, not of the allowed area, so the rounded
    // corners sit on the picture's real edges.
    QPixmap out(image.size());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(out.rect()), radius, radius);
    p.setClipPath(clip);
    p.drawImage(0, 0, image);
    return out;
}

/// A 16 × 16 progress circle of stroke width 2.
QIcon spProgressIcon(const QColor& colour)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise. The arc
    // starts at twelve o'clock and covers 270 degrees, leaving the upper left quarter open. The
    // inset of 1.5 leaves room for the pen, which reaches 1 pixel beyond the 13-pixel circle.
    p.drawArc(QRectF(1.5, 1.5, 13, 13), 90 * 16, -270 * 16);
    return QIcon(pm);
}

/// A symbol of the emoji font as an 18 × 18 icon.
QIcon spGlyphIcon(const QString& glyph)
{
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = QApplication::font();
    f.setPixelSize(26);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, glyph);
    // The ratio is set only after drawing. Set earlier, the painter would count in logical units
    // and pm.rect() would be twice as large as the area it can paint. The 36 pixels then count as
    // 18, sharp on high-density screens.
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

QIcon spThemeIcon(const char* name)
{
    return sharedThemeIcon(QString::fromLatin1(name));
}

} // namespace

std::optional<QString> SpecialPageImageDialogs::pickImageFile(QWidget* parent, const QString& title)
{
    const QString chosen =
        askOpenFileName(parent, title, QStringLiteral("Bilder (*.png *.jpg *.jpeg *.webp *.gif *.bmp *.tif *.tiff)"));
    // A cancelled dialog returns an empty path, which becomes "none" here.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QByteArray> SpecialPageImageDialogs::readClipboardImage()
{
    // The leading colons are needed: without them the name would resolve to this method, which
    // would call itself without end.
    return ::readClipboardImage();
}

QFuture<std::optional<QString>> SpecialPageImageDialogs::pickFromAblage(QWidget* parent, BookEditorProvider& book)
{
    return pickAblageImageOrHint(parent, book);
}

void SpecialPageImageDialogs::showError(QWidget* parent, std::exception_ptr error, const QString& title)
{
    showImageErrorDialog(parent, error, title);
}

SpecialPageImageDialogs& SpecialPageImageDialogs::standard()
{
    // Created on first use and shared by the blocks that got no dialogs of their own. It lives
    // until the program ends, so the pointers they keep stay valid.
    static SpecialPageImageDialogs dialogs;
    return dialogs;
}

// Creates the widgets once; later changes only alter their state in refresh(). The book and any
// `dialogs` passed in are kept by reference and pointer, not owned, so both must outlive the
// block.
SpecialPageImageControls::SpecialPageImageControls(BookEditorProvider& book, SpecialPageKind kind,
                                                   const QString& hint, bool showPageImage,
                                                   SpecialPageImageDialogs* dialogs, QWidget* parent)
    : QWidget(parent), m_book(book), m_kind(kind), m_hintText(hint), m_showPageImage(showPageImage),
      m_dialogs(dialogs ? dialogs : &SpecialPageImageDialogs::standard())
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("specialPageImageControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // "off" is only a starting value; refresh() at the end of the constructor sets the mode the
    // book holds.
    auto* mode = new SegmentedChoice({{QStringLiteral("off"), t.spImgModeText(), spThemeIcon("text-x-generic"), {}},
                                      {QStringLiteral("on"), t.spImgModeImage(), spThemeIcon("image-x-generic"), {}}},
                                     QStringLiteral("off"), this);
    m_textMode = mode->button(QStringLiteral("off"));
    m_imageMode = mode->button(QStringLiteral("on"));
    connect(mode, &SegmentedChoice::chosen, this, [this](const QString& value) {
        m_book.covers().setSpecialPageUseImage(m_kind, value == QLatin1String("on"));
    });
    column->addWidget(mode, 0, Qt::AlignLeft);

    m_imagePart = new QWidget(this);
    auto* part = new QVBoxLayout(m_imagePart);
    part->setContentsMargins(0, 10, 0, 0);
    part->setSpacing(0);

    m_hintRow = new QWidget(m_imagePart);
    auto* hintRow = new QHBoxLayout(m_hintRow);
    hintRow->setContentsMargins(0, 0, 0, 8);
    hintRow->setSpacing(6);
    auto* info = new QLabel(QStringLiteral("ℹ"), m_hintRow);
    info->setStyleSheet(QStringLiteral("color:%1;font-size:15px;").arg(uicolor::muted(this).name()));
    hintRow->addWidget(info, 0, Qt::AlignTop);
    m_hint = new QLabel(hint, m_hintRow);
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("font-size:12px;"));
    hintRow->addWidget(m_hint, 1);
    // The whole row is hidden, not just the label, so that the info sign and the bottom margin
    // vanish too when there is no hint.
    m_hintRow->setVisible(!hint.isEmpty());
    part->addWidget(m_hintRow);

    auto* templateRow = new QHBoxLayout;
    templateRow->setSpacing(12);
    m_thumb = new QLabel(m_imagePart);
    m_thumb->setObjectName(QStringLiteral("specialPageThumb"));
    // Must match the box that refresh() passes to spCoverPixmap(), or the template no longer fills
    // the thumbnail exactly.
    m_thumb->setFixedSize(64, 84);
    m_thumb->setAlignment(Qt::AlignCenter);
    m_thumb->setText(QStringLiteral("🖼"));
    templateRow->addWidget(m_thumb);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_pick = new QPushButton(spThemeIcon("insert-image"), QString(), m_imagePart);
    m_pick->setIconSize(QSize(18, 18));
    connect(m_pick, &QPushButton::clicked, this, &SpecialPageImageControls::pick);
    buttons->addWidget(m_pick);
    m_paste = new QToolButton(m_imagePart);
    m_paste->setIcon(spThemeIcon("edit-paste"));
    // With the default button style the text shows only when the icon is null, so it stands in
    // where the icon theme lacks the symbol. The same goes for the tray button below.
    m_paste->setText(QStringLiteral("📋"));
    m_paste->setToolTip(t.spImgFromClipboard());
    connect(m_paste, &QToolButton::clicked, this, &SpecialPageImageControls::paste);
    buttons->addWidget(m_paste);
    m_ablage = new QToolButton(m_imagePart);
    m_ablage->setIcon(spThemeIcon("mail-inbox"));
    m_ablage->setText(QStringLiteral("📥"));
    m_ablage->setToolTip(t.spImgFromAblage());
    // The returned future is dropped here; that does not cancel the work, whose continuation still
    // stores the choice.
    connect(m_ablage, &QToolButton::clicked, this, [this] { fromAblage(); });
    buttons->addWidget(m_ablage);
    buttons->addStretch(1);
    templateRow->addLayout(buttons, 1);
    part->addLayout(templateRow);

    auto* generateRow = new QHBoxLayout;
    generateRow->setContentsMargins(0, 10, 0, 0);
    generateRow->setSpacing(8);
    m_generate = new QPushButton(m_imagePart);
    m_generate->setObjectName(QStringLiteral("specialPageGenerate"));
    m_generate->setIconSize(QSize(18, 18));
    connect(m_generate, &QPushButton::clicked, this, [this] { generate(); });
    generateRow->addWidget(m_generate);
    m_remove = new QPushButton(spThemeIcon("edit-delete"), t.spImgRemove(), m_imagePart);
    m_remove->setFlat(true);
    connect(m_remove, &QPushButton::clicked, this, [this] { m_book.covers().clearSpecialPageImage(m_kind); });
    generateRow->addWidget(m_remove);
    generateRow->addStretch(1);
    part->addLayout(generateRow);

    m_pageImage = new QLabel(m_imagePart);
    m_pageImage->setObjectName(QStringLiteral("specialPageImage"));
    m_pageImage->setAlignment(Qt::AlignCenter);
    m_pageImage->setContentsMargins(0, 10, 0, 0);
    part->addWidget(m_pageImage);

    column->addWidget(m_imagePart);
    // Subscribing comes after the last widget is created, because refresh() uses them all without
    // null checks. The direct call that follows fills the block before the first notification
    // arrives.
    onBookChanged(&m_book, this, BookChange::Covers | BookChange::Details | BookChange::Pictures | BookChange::Jobs, &SpecialPageImageControls::refresh);
    refresh();
}

QString SpecialPageImageControls::templateIdentity(const QString& path, int imageRevision)
{
    // The revision is part of the identity so that a file replaced under the same path counts as a
    // new picture. Path "/b/t.png" with revision 3 gives "spref-/b/t.png-3".
    return QStringLiteral("spref-") + path + QLatin1Char('-') + QString::number(imageRevision);
}

QString SpecialPageImageControls::pageImageIdentity(SpecialPageKind kind, const QString& path, int imageRevision)
{
    return QStringLiteral("sp-") + key(kind) + QLatin1Char('-') + path + QLatin1Char('-') +
           QString::number(imageRevision);
}

// Derives the whole visible state from the book, so it may run any number of times and in any
// order with the actions.
void SpecialPageImageControls::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const Project& p = m_book.project();
    // A kind that is neither publisher nor author is treated as the dedication.
    const bool imageMode = m_kind == SpecialPageKind::publisher ? p.publisherUseImage
                           : m_kind == SpecialPageKind::author  ? p.authorUseImage
                                                                : p.dedicationUseImage;
    const std::optional<QString> templ = m_book.covers().specialPageStyleRef(m_kind);
    const std::optional<QString> page = m_book.covers().specialPageImage(m_kind);
    // Asked without a kind, so a run started for another special page also shows progress and
    // blocks generating here.
    const bool generating = m_book.covers().isGeneratingSpecialPage();
    const bool locked = m_book.saving().isLocked();
    const int revision = m_book.imageEpoch();

    m_textMode->setChecked(!imageMode);
    m_imageMode->setChecked(imageMode);
    m_textMode->setEnabled(!locked);
    m_imageMode->setEnabled(!locked);
    m_imagePart->setVisible(imageMode);

    // Thumbnail: the template filling the box, else the image symbol.
    const QString thumbId = templ ? templateIdentity(*templ, revision) : QString();
    // This method runs on every notification, so the file is decoded again only when path or
    // revision changed. No template gives an empty identity, which equals the initial one; the
    // symbol set in the constructor then simply stays.
    if (thumbId != m_thumbId) {
        m_thumbId = thumbId;
        if (templ) {
            m_thumb->setPixmap(spCoverPixmap(*templ, QSize(64, 84), 8));
            m_thumb->setText(QString());
        } else {
            m_thumb->setPixmap(QPixmap());
            m_thumb->setText(QStringLiteral("🖼"));
        }
    }
    m_thumb->setStyleSheet(QStringLiteral("QLabel{border:1px solid %1;border-radius:8px;background:%2;color:%3;"
                                          "font-size:22px;}")
                               .arg(uicolor::outlineVariant(this).name(),
                                    uicolor::surface(this).darker(106).name(), uicolor::muted(this).name()));

    m_pick->setText(templ ? t.spImgOtherTemplate() : t.spImgPickTemplate());
    m_pick->setEnabled(!locked);
    m_paste->setEnabled(!locked);
    m_ablage->setEnabled(!locked);

    m_generate->setText(page ? t.spImgRegenerate() : t.spImgGenerate());
    m_showsProgress = generating;
    m_generate->setIcon(generating ? spProgressIcon(uicolor::primary(this)) : spGlyphIcon(QStringLiteral("✨")));
    // Generating needs a template, no run in progress and an unlocked book.
    m_generate->setEnabled(templ.has_value() && !generating && !locked);
    m_remove->setVisible(page.has_value() && !generating);
    m_remove->setEnabled(!locked);

    const bool showPage = page.has_value() && m_showPageImage;
    m_pageImage->setVisible(showPage);
    // The identity is empty while no page image is to be shown, so removing the image counts as a
    // change and clears the pixmap.
    const QString pageId = showPage ? pageImageIdentity(m_kind, *page, revision) : QString();
    if (pageId != m_pageImageId) {
        // Stored before decoding and whatever its result, so an unreadable file is not tried again
        // until its path or revision changes.
        m_pageImageId = pageId;
        m_pageImage->setPixmap(showPage ? spFitPixmap(*page, 260, 420, 10) : QPixmap());
    }
}

void SpecialPageImageControls::pick()
{
    const AppLocalizations& t = uiTexts(this);
    const std::optional<QString> path = m_dialogs->pickImageFile(this, t.spImgPickTemplate());
    // Cancelling leaves the present template as it is.
    if (path && !path->isEmpty())
        m_book.covers().setSpecialPageStyleRefFromFile(m_kind, *path);
}

void SpecialPageImageControls::paste()
{
    const std::optional<QByteArray> bytes = m_dialogs->readClipboardImage();
    // No data and empty data are treated alike: the template stays and the user is told that the
    // clipboard holds no image.
    if (bytes && !bytes->isEmpty()) {
        m_book.covers().setSpecialPageStyleRefFromBytes(m_kind, *bytes);
        return;
    }
    showSnack(this, uiTexts(this).spImgNoClipboardImage(), SnackKind::error);
}

QFuture<void> SpecialPageImageControls::fromAblage()
{
    // The dialogs that hold this block have no book state of their own; the
    // picker gets this block's.
    QFuture<std::optional<QString>> picked = m_dialogs->pickFromAblage(this, m_book);
    // The block may be closed while the picker is open. The choice is then dropped, and m_book is
    // reached only through the living block.
    QPointer<SpecialPageImageControls> self(this);
    // Passing qApp makes the continuation run in the main thread, where widgets and book may be
    // touched.
    return picked.then(qApp, [self](const std::optional<QString>& file) {
        if (self && file)
            self->m_book.covers().setSpecialPageStyleRefFromFile(self->m_kind, *file);
    });
}

QFuture<void> SpecialPageImageControls::generate()
{
    QPointer<SpecialPageImageControls> self(this);
    BookEditorProvider* book = &m_book;
    const SpecialPageKind kind = m_kind;
    QFuture<bool> run = m_book.covers().generateSpecialPageImage(kind);
    // Handles both outcomes. After a failure a stored error gets the dialog; without one, a
    // missing template gets a hint, and a run cancelled with a template present ends silently. The
    // book pointer is used only after the check that the block still exists.
    auto answer = [self, book, kind](bool ok) {
        // A block closed meanwhile says nothing; the page is stored anyway.
        if (!self)
            return;
        const AppLocalizations& t = uiTexts(self.data());
        if (ok) {
            showSnack(self, t.spImgPageMade(), SnackKind::success);
            return;
        }
        const std::exception_ptr error = book->imageJobs().takeLastBatchError();
        if (error) {
            self->m_dialogs->showError(self, error, t.spImgGenerateFailedTitle());
            return;
        }
        // A cancelled run keeps no error; only a missing template is worth a word.
        if (!book->covers().specialPageStyleRef(kind))
            showSnack(self, t.spImgPickTemplateFirst(), SnackKind::info);
    };
    return run
        .then(qApp,
              [answer](bool ok) {
                  // Hop once through the event loop: a finished future runs this at once.
                  QMetaObject::invokeMethod(qApp, [answer, ok] { answer(ok); }, Qt::QueuedConnection);
              })
        .onFailed(qApp, [answer](const std::exception&) {
            // An exception from the run takes the same path as a plain failure. The caught
            // exception itself is not shown; the answer asks the image jobs for their stored
            // error.
            QMetaObject::invokeMethod(qApp, [answer] { answer(false); }, Qt::QueuedConnection);
        });
}

#include "moc_extra_page_image_controls.cpp"
