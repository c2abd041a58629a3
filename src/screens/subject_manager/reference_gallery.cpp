/*
 * Shows a subject's pictures of the active image set as a scrolling row of thumbnails with an add
 * tile at its end. A new reference epoch makes the gallery fetch its rows asynchronously and
 * recreate the thumbnails; without rows it shows an ElsewhereReference instead. A thumbnail only
 * signals a tap or the end point of a drag, and the gallery turns that into an index, so m_thumbs
 * and m_refs must keep the same order. Edits go to the book's controllers and never into m_refs,
 * which changes only when a reload brings new rows. Actions that write test the saving lock again
 * when they run, as it may have changed since their control was built.
 */
#include "screens/subject_manager/reference_gallery.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "screens/subject_manager/elsewhere_reference.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/hover_image_preview.h"
#include "widgets/image_cache.h"
#include "widgets/image_file_actions.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The background goes into the style sheet as it stands, so both "#rrggbb" and "rgba(...)" work.
// The radius of 10 is half the fixed size of 20, which makes the badge a circle.
QToolButton* galleryBadgeButton(const QString& glyph, const QString& tip, const QString& background, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    // A click on a badge leaves the keyboard focus where it was, and the Tab key passes the badge
    // over.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 14px; background: %1; border: none;"
                                    " border-radius: 10px; padding: 0px; min-width: 20px; min-height: 20px; }")
                         .arg(background));
    b->setFixedSize(20, 20);
    return b;
}

// Shortest time in milliseconds that the button must be down before a move can become a drag.
constexpr qint64 kGalleryLongPressMs = 400;

} // namespace

// The image is neither copied nor owned. The pointer must not be null, as painting follows it
// unchecked, and the image must outlive the face; whoever replaces it has to call update().
RoundedThumbFace::RoundedThumbFace(const QImage* image, bool framed, QWidget* parent, int radius)
    : QWidget(parent), m_image(image), m_framed(framed), m_radius(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedThumbFace::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void RoundedThumbFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // The clip holds for the fill and the picture alike, so the corners stay unpainted and show
    // what lies behind.
    p.setClipPath(clip);
    p.setOpacity(m_opacity);
    // This colour is seen until the image has arrived, and through transparent parts of it
    // afterwards.
    p.fillRect(rect(), palette().color(QPalette::AlternateBase));
    if (!m_image->isNull()) {
        // Scales the picture to cover the whole face and centres it, cutting off what sticks out.
        // A 300 x 200 image on a 100 x 100 face becomes 150 x 100 and starts at x = -25, losing 25
        // on the left and on the right.
        const QSizeF target = QSizeF(m_image->size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF at((width() - target.width()) / 2, (height() - target.height()) / 2, target.width(),
                        target.height());
        p.drawImage(at, *m_image);
    }
    p.setClipping(false);
    // The frame is drawn at full strength even on a faded face.
    p.setOpacity(1);
    if (m_framed) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.setBrush(Qt::NoBrush);
        // The pen is 3 wide and centred on its path, so an inset of 1.5 keeps the whole stroke
        // inside: on a face 100 wide the path runs from 1.5 to 98.5 and the stroke from 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), m_radius, m_radius);
    }
}

// Returns a future that finishes normally even if the work failed, so callers may drop it. The
// continuation takes the future itself because one without that parameter would be skipped after a
// failure. If the widget is gone, the error is swallowed.
QFuture<void> reportReferenceFailure(QWidget* context, QFuture<void> work)
{
    QPointer<QWidget> view(context);
    return work.then(qApp, [view](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            if (view)
                showErrorSnackBar(view, std::current_exception());
        }
    });
}

// The target is the index in the finished list, since the entry is taken out before it is put
// back. Moving 0 to 2 in a, b, c, d leaves b, c, d and then gives b, c, a, d. An index out of
// range returns the list unchanged, which moveReference() treats as nothing to do.
QStringList reorderedReferenceIds(const QStringList& ids, int from, int to)
{
    if (from < 0 || from >= ids.size() || to < 0 || to >= ids.size())
        return ids;
    QStringList out = ids;
    const QString moved = out.takeAt(from);
    out.insert(to, moved);
    return out;
}

// --- thumbnail -------------------------------------------------------------------

GalleryThumb::GalleryThumb(const SubjectViewContext& context, const QString& kind, const ReferenceImage& reference,
                           std::optional<QString> file, QWidget* parent)
    : QWidget(parent), m_context(context), m_kind(kind), m_ref(reference), m_file(std::move(file))
{
    const AppLocalizations& l = uiTexts(this);
    BookEditorProvider& book = *m_context.book;
    setFixedSize(kSize, kSize);
    setToolTip(l.subjRefThumbTip());
    setCursor(Qt::PointingHandCursor);
    auto* face = new RoundedThumbFace(&m_image, m_ref.isPrimary, nullptr);
    m_face = face;
    m_hover = new HoverImagePreview(face, 220, this);
    // Placed by hand over the whole thumbnail, not by a layout. The two badges are created after
    // it and so lie on top.
    m_hover->setGeometry(rect());
    if (m_file) {
        m_hover->setFile(*m_file, book.imageEpoch());
        QPointer<GalleryThumb> self(this);
        // The image may arrive after a rebuild of the gallery has deleted this thumbnail, hence
        // the guard.
        ImageCache::instance().request(*m_file, kDecodeWidth, this, [self](const QImage& image, QSize) {
            if (!self)
                return;
            self->m_image = image;
            self->m_face->update();
        });
    }
    m_hover->setStyleText(m_ref.style);
    m_hover->setSetName(book.tray().imageSetName(m_ref.setId).value_or(QString()));

    const QString primary = palette().color(QPalette::Highlight).name();
    // The star reflects the state at construction. A change of the primary reference shows once
    // the gallery has built new thumbnails.
    m_star = m_ref.isPrimary ? galleryBadgeButton(QStringLiteral("★"), l.subjRefPrimaryTip(), primary, this)
                             : galleryBadgeButton(QStringLiteral("☆"), l.subjRefMakePrimaryTip(),
                                                  QStringLiteral("rgba(0,0,0,120)"), this);
    m_star->move(2, 2);
    m_star->setEnabled(!m_ref.isPrimary && !book.saving().isLocked());
    // Clicks on the filled star go to what lies beneath it instead of ending in the badge.
    if (m_ref.isPrimary)
        m_star->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_star, &QToolButton::clicked, this, [this] {
        BookEditorProvider& b = *m_context.book;
        if (m_ref.isPrimary || b.saving().isLocked())
            return;
        // The returned future can be dropped, because a failure has already been reported by then.
        reportReferenceFailure(this, b.references().setPrimaryReference(m_kind, m_ref.ownerId, m_ref.id));
    });
    m_menuButton = galleryBadgeButton(QStringLiteral("⋮"), l.homeCardOptions(), QStringLiteral("rgba(0,0,0,120)"), this);
    // The badge is 20 wide, so 22 from the right edge leaves a gap of 2, the same as the star has
    // on the left.
    m_menuButton->move(kSize - 22, 2);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        auto* menu = new ValueMenu(this);
        fillMenu(*menu);
        popUpMenuThen(menu, m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())), this,
                      [this](const QString& value) { runMenuValue(value); });
    });
}

// Runs at each click, so the entries show the current lock. The value strings must match those
// compared in runMenuValue().
void GalleryThumb::fillMenu(ValueMenu& menu) const
{
    const AppLocalizations& l = uiTexts(this);
    const bool locked = m_context.book->saving().isLocked();
    const bool hasFile = m_file.has_value();
    const SubjectViewHooks& h = m_context.hooks;
    // The header and separator appear only if at least one of the three hooks is set. A missing
    // hook leaves its entry out, while a missing file only disables it.
    if (h.describer || h.analyzeStyle || h.coloringPages) {
        menuSectionHeader(&menu, l.trayMenuHeaderAi());
        if (h.describer)
            menu.addValueAction(QStringLiteral("describe"), {}, QStringLiteral("🔎  ") + l.imgLightboxDescribe(), hasFile);
        if (h.analyzeStyle)
            menu.addValueAction(QStringLiteral("analyzeStyle"), {}, QStringLiteral("🎨  ") + l.imgPanelAnalyzeStyle(),
                                hasFile);
        // Of the three, only this entry also depends on the saving lock.
        if (h.coloringPages)
            menu.addValueAction(QStringLiteral("coloring"), {}, QStringLiteral("✍  ") + l.imgPanelColoring(),
                                hasFile && !locked);
        menu.addSeparator();
    }
    menuSectionHeader(&menu, l.imageDefaultLabel());
    copyPopupMenuItem(&menu);
    menu.addValueAction(QStringLiteral("ablage"), {}, QStringLiteral("📥  ") + l.subjRefCopyToTray(), hasFile && !locked);
    menu.addSeparator();
    // Deleting needs no file, so a reference whose file is missing can still be removed.
    deletePopupMenuItem(&menu, !locked);
}

// Checks the conditions again, because file, hooks and lock were last looked at when the menu was
// filled. If one no longer holds, or the value is unknown, nothing happens.
void GalleryThumb::runMenuValue(const QString& value)
{
    BookEditorProvider& book = *m_context.book;
    const SubjectViewHooks& h = m_context.hooks;
    if (value == QLatin1String("describe") && m_file && h.describer)
        imageai::describeImageFile(this, book, *h.describer, *m_file, m_context.access());
    else if (value == QLatin1String("analyzeStyle") && m_file && h.analyzeStyle)
        imageai::analyzeImageStyleFile(this, book, h.analyzeStyle, *m_file, m_context.access());
    else if (value == QLatin1String("coloring") && m_file && h.coloringPages && !book.saving().isLocked())
        imageai::createColoringPageFromFile(this, book, *m_file, m_context.access());
    else if (value == QLatin1String("copy"))
        copyImageFileToClipboard(this, m_file);
    else if (value == QLatin1String("ablage"))
        copyToTray();
    else if (value == QLatin1String("delete") && !book.saving().isLocked())
        confirmDeleteReference(this, book, m_kind, m_ref, h.askDelete).onFailed(qApp, [view = QPointer<QWidget>(this)] {
            // The question and the deletion can outlast this thumbnail, which any rebuild of the
            // gallery replaces.
            if (view)
                showErrorSnackBar(view, std::current_exception());
            // The handler has to supply a value of the future's own type; false stands for a
            // reference that wasn't deleted.
            return false;
        });
}

void GalleryThumb::copyToTray()
{
    BookEditorProvider& book = *m_context.book;
    if (!m_file || book.saving().isLocked())
        return;
    copyImageToTrayReporting(this, book, *m_file);
}

// The picture, its frame and the badges are drawn by child widgets, so nothing is left to paint
// here.
void GalleryThumb::paintEvent(QPaintEvent*) {}

void GalleryThumb::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A set m_pressAt marks a press in progress; moves and releases without one are not treated as
    // part of a gesture. The base class isn't called for the left button, as its handler would
    // ignore the event and pass it to the parent.
    m_pressAt = event->globalPosition().toPoint();
    m_pressTime = QDateTime::currentMSecsSinceEpoch();
    m_dragging = false;
}

void GalleryThumb::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || m_dragging)
        return;
    // A drag starts only after a long press, so the strip still scrolls and taps stay taps.
    const bool held = QDateTime::currentMSecsSinceEpoch() - m_pressTime >= kGalleryLongPressMs;
    // Time and distance are tested at each move and both must hold. A pointer that is already far
    // enough away after 200 ms starts no drag yet, but the next move after 400 ms does. A long
    // press without enough movement still ends as a tap.
    const bool moved = (event->globalPosition().toPoint() - *m_pressAt).manhattanLength() >=
                       QApplication::startDragDistance();
    if (held && moved && !m_context.book->saving().isLocked()) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void GalleryThumb::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return QWidget::mouseReleaseEvent(event);
    // The state is saved and reset before a signal goes out, because the receivers may open a
    // lightbox or start a reorder. Nothing here touches the object after that.
    const bool dragged = m_dragging;
    m_pressAt.reset();
    m_dragging = false;
    setCursor(Qt::PointingHandCursor);
    if (dragged)
        emit dragReleased(event->globalPosition().toPoint());
    else if (rect().contains(event->position().toPoint()))
        emit tapped();
}

// --- add tile --------------------------------------------------------------------

AddReferenceTile::AddReferenceTile(const SubjectViewContext& context, const QString& kind, const QString& id,
                                   QWidget* parent)
    : QToolButton(parent), m_context(context), m_kind(kind), m_id(id)
{
    const AppLocalizations& l = uiTexts(this);
    setFixedSize(GalleryThumb::kSize, GalleryThumb::kSize);
    setToolTip(l.subjRefAddTip());
    setAccessibleName(l.subjRefAddTip());
    setText(QStringLiteral("🖼\n") + l.imageDefaultLabel());
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: 1.5px solid palette(mid); border-radius: 12px;"
                                 " background: rgba(127,127,127,20); font-size: 11px; }"
                                 "QToolButton:disabled { color: palette(mid); }"));
    connect(this, &QToolButton::clicked, this, [this] {
        const AppLocalizations& t = uiTexts(this);
        auto* menu = new ValueMenu(this);
        menu->addValueAction(QStringLiteral("file"), {}, QStringLiteral("📁  ") + t.imgPanelPick());
        menu->addValueAction(QStringLiteral("ablage"), {}, QStringLiteral("📥  ") + t.subjRefFromTray());
        menu->addValueAction(QStringLiteral("paste"), {}, QStringLiteral("📋  ") + t.subjRefPaste());
        popUpMenuThen(menu, mapToGlobal(QPoint(0, height())), this,
                      [this](const QString& value) { runMenuValue(value); });
    });
}

void AddReferenceTile::runMenuValue(const QString& value)
{
    if (value == QLatin1String("file"))
        pickFile();
    else if (value == QLatin1String("ablage"))
        fromAblage();
    else if (value == QLatin1String("paste"))
        paste();
}

QFuture<void> AddReferenceTile::pickFile()
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    const AppLocalizations& l = uiTexts(this);
    const std::optional<QString> path = m_context.dialogs().pickImageFile(this, l.subjRefPickTitle());
    // A cancelled choice is no failure, so it ends without a message.
    if (!path)
        return QtFuture::makeReadyFuture();
    return reportReferenceFailure(this, book.references().addReferenceFromFile(m_kind, m_id, *path));
}

QFuture<void> AddReferenceTile::fromAblage()
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    QPointer<AddReferenceTile> self(this);
    auto keep = book.shared_from_this();
    // The continuation returns a future of its own. unwrap() flattens the two, so the caller's
    // future finishes only when the picture has been added, not when it has been chosen.
    return pickAblageImageOrHint(this, book, m_context.hooks.ablageRun)
        .then(qApp,
              [self, keep](const std::optional<QString>& file) -> QFuture<void> {
                  // Choosing takes time, so the tile may be gone or the book locked by now. The
                  // captured book pointer keeps the book itself alive.
                  if (!file || !self || keep->saving().isLocked())
                      return QtFuture::makeReadyFuture();
                  return reportReferenceFailure(self, keep->references().addReferenceFromFile(self->m_kind, self->m_id, *file));
              })
        .unwrap();
}

QFuture<void> AddReferenceTile::paste()
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    const std::optional<QByteArray> bytes = m_context.readClipboard();
    // Clipboard content that is missing and content of zero bytes get the same hint.
    if (!bytes || bytes->isEmpty()) {
        showSnack(this, uiTexts(this).trayViewClipboardEmpty());
        return QtFuture::makeReadyFuture();
    }
    return reportReferenceFailure(this, book.references().addReferenceFromBytes(m_kind, m_id, *bytes));
}

// --- gallery ---------------------------------------------------------------------

ReferenceGallery::ReferenceGallery(const SubjectViewContext& context, const QString& kind, const QString& id,
                                   QWidget* parent)
    : QWidget(parent), m_context(context), m_kind(kind), m_id(id)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The extra 8 make room for the row's margins of 4 above and 4 below.
    m_scroll->setFixedHeight(kStripHeight + 8);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip grow to the width of the view, so the stretch at the end of the row can keep
    // a short row to the left.
    m_scroll->setWidgetResizable(true);
    m_strip = new QWidget(m_scroll);
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(0, 4, 0, 4);
    m_row->setSpacing(10);
    m_scroll->setWidget(m_strip);
    col->addWidget(m_scroll);
    ImageCache::instance().followBook(*m_context.book);
    // A built row depends on the lock and the image epoch besides its rows. Other changes leave
    // the thumbnails alone, so they don't cut off a running drag.
    onBookChanged(m_context.book, this, BookChange::References | BookChange::Jobs | BookChange::Pictures | BookChange::ImageSets | BookChange::Details | BookChange::Scenes, [this] {
        BookEditorProvider& b = *m_context.book;
        if (b.references().referenceEpoch() != m_loadedEpoch)
            reload();
        else if (b.saving().isLocked() != m_locked || b.imageEpoch() != m_shownImageEpoch)
            rebuild();
    });
    // With m_refs still empty, this shows the ElsewhereReference until the first rows arrive. It
    // also records the lock and image epoch that later changes are compared with.
    rebuild();
    reload();
}

QString ReferenceGallery::identity() const
{
    // The number changes as soon as a load starts, before its rows are shown.
    return QStringLiteral("gallery-%1-%2").arg(m_id).arg(m_loadedEpoch);
}

void ReferenceGallery::reload()
{
    BookEditorProvider& book = *m_context.book;
    const int epoch = book.references().referenceEpoch();
    // Set before the answer arrives, so further changes with the same epoch don't start a second
    // load.
    m_loadedEpoch = epoch;
    QPointer<ReferenceGallery> self(this);
    book.references().activeReferenceImages(m_id)
        .then(qApp,
              [self, epoch](const std::vector<ReferenceImage>& rows) {
                  // A later revision has started its own load; this answer is stale.
                  if (!self || self->m_loadedEpoch != epoch)
                      return;
                  self->m_refs = rows;
                  self->rebuild();
              })
        .onFailed(qApp, [self] {
            // The previous rows stay on screen after a failure. As the epoch already counts as
            // loaded, the next attempt comes with the next epoch.
            if (self)
                showErrorSnackBar(self, std::current_exception());
        });
}

void ReferenceGallery::rebuild()
{
    BookEditorProvider& book = *m_context.book;
    m_locked = book.saving().isLocked();
    m_shownImageEpoch = book.imageEpoch();
    // Deletion waits for the event loop, since a rebuild may be running within a signal of one of
    // these thumbnails. They are hidden at once so that they don't show among the new ones.
    for (GalleryThumb* t : std::as_const(m_thumbs)) {
        t->hide();
        t->deleteLater();
    }
    m_thumbs.clear();
    // takeAt() hands the item over, and deleting it doesn't delete its widget, so that is done
    // separately. The add tile is spared and used again; for the thumbnails a second deleteLater()
    // has no further effect.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != m_addTile)
            w->deleteLater();
        delete item;
    }
    if (!m_addTile)
        m_addTile = new AddReferenceTile(m_context, m_kind, m_id, m_strip);
    // None in the active set: the subject's pictures of other sets, or the add tile and the label.
    if (m_refs.empty()) {
        m_scroll->hide();
        // An existing one is kept, as it follows book changes itself and a new one would lose the
        // busy state of a running copy or redraw.
        if (!m_elsewhere) {
            m_elsewhere = new ElsewhereReference(m_context, m_kind, m_id, uiTexts(this).subjRefNoImages(), this);
            layout()->addWidget(m_elsewhere);
        }
        m_elsewhere->show();
        return;
    }
    // Rows have arrived, perhaps through a copy started in this very widget. Its pending
    // continuations check their QPointer, so they can finish after it is gone.
    if (m_elsewhere) {
        layout()->removeWidget(m_elsewhere);
        m_elsewhere->hide();
        m_elsewhere->deleteLater();
        m_elsewhere = nullptr;
    }
    m_scroll->show();
    for (std::size_t i = 0; i < m_refs.size(); ++i) {
        auto* thumb = new GalleryThumb(m_context, m_kind, m_refs[i], book.references().referenceImageFile(m_refs[i]), m_strip);
        thumb->setObjectName(m_refs[i].id);
        // The index is looked up when the signal comes. A thumbnail already replaced by a rebuild
        // gives -1, which openLightbox() and dropThumb() both turn away.
        connect(thumb, &GalleryThumb::tapped, this, [this, thumb] { openLightbox(int(m_thumbs.indexOf(thumb))); });
        connect(thumb, &GalleryThumb::dragReleased, this, [this, thumb](QPoint at) { dropThumb(thumb, at); });
        m_thumbs << thumb;
        m_row->addWidget(thumb);
    }
    m_row->addSpacing(10);
    m_row->addWidget(m_addTile);
    m_row->addStretch(1);
    m_addTile->setEnabled(!m_locked);
}

AddReferenceTile* ReferenceGallery::addTile() const
{
    // Two add tiles can exist at once. Without rows the gallery's own tile is hidden along with
    // the scroll area, so the one on show is returned.
    return m_elsewhere && m_refs.empty() ? m_elsewhere->addTile() : m_addTile;
}

QLabel* ReferenceGallery::emptyLabel() const
{
    return m_elsewhere && m_refs.empty() ? m_elsewhere->emptyLabel() : nullptr;
}

void ReferenceGallery::dropThumb(GalleryThumb* thumb, QPoint globalPos)
{
    const int from = int(m_thumbs.indexOf(thumb));
    if (from < 0)
        return;
    // Mapping into the strip, not the visible area, takes the scroll position into account.
    const int x = m_strip->mapFromGlobal(globalPos).x();
    // Counts the other thumbnails whose centre lies left of the drop point. Leaving out the
    // dragged one gives its index in the finished list, as reorderedReferenceIds() expects: with
    // centres at 50, 150, 250 and 350, dropping the first at 260 counts two and gives 2. The
    // result can't exceed the last index.
    int to = 0;
    for (int i = 0; i < m_thumbs.size(); ++i)
        if (i != from && m_thumbs[i]->geometry().center().x() < x)
            ++to;
    moveReference(from, to);
}

QFuture<void> ReferenceGallery::moveReference(int from, int to)
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked() || from == to)
        return QtFuture::makeReadyFuture();
    QStringList ids;
    for (const ReferenceImage& r : m_refs)
        ids << r.id;
    const QStringList order = reorderedReferenceIds(ids, from, to);
    // Also catches indexes out of range, for which the list comes back unchanged.
    if (order == ids)
        return QtFuture::makeReadyFuture();
    return reportReferenceFailure(this, book.references().reorderReferences(m_id, order));
}

void ReferenceGallery::openLightbox(int index)
{
    // A rebuild can leave a late tap with index -1, which ends here.
    if (index < 0 || index >= int(m_refs.size()))
        return;
    showReferenceLightbox(this, m_context, m_kind, m_refs, index);
}

#include "moc_reference_gallery.cpp"
