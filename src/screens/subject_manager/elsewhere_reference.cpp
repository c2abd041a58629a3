/*
 * Stands in for a subject's gallery while the active image set has no picture of it: an add tile,
 * then either a label or the first picture found in another set, with buttons to copy it or have
 * it redrawn. A book change leads to reload() if the reference epoch moved on, else to rebuild();
 * reload() fetches the list asynchronously and ends in rebuild() as well, which makes the offer
 * anew from m_items, m_image and m_busy. adopt() and restyle() hold m_busy during their work,
 * which swaps the buttons for a progress row and blocks a second run. Continuations reach the
 * widget through a QPointer, as it may be deleted before they run.
 */
#include "screens/subject_manager/elsewhere_reference.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "screens/subject_manager/reference_gallery.h"
#include "widgets/confirm_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/hover_image_preview.h"
#include "widgets/image_cache.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kElsewherePictureSize = 80;
constexpr double kElsewhereFade = 0.45;

} // namespace

QString activeSetDisplayName(const BookEditorProvider& book)
{
    const std::optional<ImageSet> set = book.sets().activeImageSet();
    // Only the test trims: a name of two spaces gives the standard text, while " Ink " comes back
    // with its spaces.
    if (!set || set->name.trimmed().isEmpty())
        return uiTexts(nullptr).elsewhereStandard();
    return set->name;
}

ElsewhereReference::ElsewhereReference(const SubjectViewContext& context, const QString& kind, const QString& id,
                                       const QString& label, QWidget* parent)
    : QWidget(parent), m_context(context), m_kind(kind), m_id(id), m_label(label)
{
    setObjectName(QStringLiteral("elsewhereReference"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignTop);
    m_addTile = new AddReferenceTile(m_context, m_kind, m_id, this);
    m_addTile->setEnabled(!m_context.book->saving().isLocked());
    row->addWidget(m_addTile, 0, Qt::AlignTop);
    row->addSpacing(12);
    m_empty = new QLabel(m_label, this);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(m_empty).name()));
    row->addWidget(m_empty, 0, Qt::AlignVCenter);
    // This stretch must stay the last item of the row, because rebuild() inserts the offer
    // directly in front of it.
    row->addStretch(1);
    setMinimumHeight(ReferenceGallery::kStripHeight);

    // The comparison uses the requested epoch, not the loaded one, so changes that arrive during a
    // load don't start the same load again. Changes without a new epoch still need a rebuild,
    // since the lock, the running batch, the set's name and the progress text are read there.
    onBookChanged(m_context.book, this, BookChange::References | BookChange::Jobs | BookChange::Pictures | BookChange::ImageSets | BookChange::Details | BookChange::Scenes, [this] {
        if (m_context.book->references().referenceEpoch() != m_requestedEpoch)
            reload();
        else
            rebuild();
    });
    // Until the first answer arrives m_items is empty, so the label shows.
    reload();
}

QString ElsewhereReference::identity() const
{
    // The epoch is -1 until the first load has ended, so id "7" starts as "elsewhere-7--1".
    return QStringLiteral("elsewhere-") + m_id + QLatin1Char('-') + QString::number(m_loadedEpoch);
}

std::optional<ReferenceImage> ElsewhereReference::offered() const
{
    // The first entry is the offer; the ranking is left to referenceImagesElsewhere().
    if (m_items.empty())
        return std::nullopt;
    return m_items.front().ref;
}

QString ElsewhereReference::offeredSetName() const { return m_items.empty() ? QString() : m_items.front().setName; }

void ElsewhereReference::reload()
{
    BookEditorProvider& book = *m_context.book;
    const int epoch = book.references().referenceEpoch();
    m_requestedEpoch = epoch;
    QPointer<ElsewhereReference> self(this);
    QFuture<std::vector<BookTrayController::ReferenceElsewhere>> load;
    try {
        load = book.tray().referenceImagesElsewhere(m_id);
    } catch (...) {
        // An exception thrown by the call itself is turned into a failed future, so that both
        // kinds of failure end in the one continuation below.
        load = QtFuture::makeExceptionalFuture<std::vector<BookTrayController::ReferenceElsewhere>>(
            std::current_exception());
    }
    // The continuation takes the future, not its value, so it also runs after a failure; result()
    // then rethrows inside the try block.
    load.then(qApp, [self, epoch](QFuture<std::vector<BookTrayController::ReferenceElsewhere>> done) {
        // A newer revision asked again meanwhile; its answer counts.
        if (!self || epoch != self->m_requestedEpoch)
            return;
        try {
            self->m_items = done.result();
        } catch (...) {
            // An unreadable list shows as no picture elsewhere.
            self->m_items.clear();
        }
        // A failed load counts as loaded too. The book-change handler therefore doesn't repeat it
        // until the reference epoch changes.
        self->m_loadedEpoch = epoch;
        self->rebuild();
    });
}

// Decides both whether rebuild() creates the redraw button and whether restyle() goes ahead, so
// the two follow one rule.
bool ElsewhereReference::restyleOffered() const
{
    const BookEditorProvider& book = *m_context.book;
    const std::optional<ImageSet> set = book.sets().activeImageSet();
    // Without a describer the redraw cannot be made, so it is not offered.
    return set && !BookImageSetsController::isStandardSet(*set) && !book.saving().isLocked() && m_context.hooks.describer;
}

void ElsewhereReference::rebuild()
{
    const AppLocalizations& l = uiTexts(this);
    BookEditorProvider& book = *m_context.book;
    auto* row = static_cast<QHBoxLayout*>(layout());
    m_addTile->setEnabled(!book.saving().isLocked());
    const std::optional<ReferenceImage> ref = offered();
    m_empty->setVisible(!ref);
    // The old offer is deleted later, not at once, because rebuild() can run inside a click of one
    // of its buttons: adopt() calls setBusy(), which calls rebuild(). Hiding it keeps it from
    // showing beside the new offer until then.
    if (m_offer) {
        row->removeWidget(m_offer);
        m_offer->hide();
        m_offer->deleteLater();
        m_offer = nullptr;
        // These parts go away with the old offer. Clearing the pointers makes the accessors return
        // null instead of a deleted widget when no new part is made.
        m_face = nullptr;
        m_hover = nullptr;
        m_restyle = nullptr;
        m_adopt = nullptr;
        m_setLine = nullptr;
        m_busyText = nullptr;
        m_busyRow = nullptr;
    }
    if (!ref)
        return;

    m_offer = new QWidget(this);
    auto* offer = new QHBoxLayout(m_offer);
    offer->setContentsMargins(0, 0, 0, 0);
    offer->setSpacing(0);
    offer->setAlignment(Qt::AlignTop);
    // The face keeps a pointer to m_image, so the callback below only has to replace the image and
    // ask for a repaint.
    m_face = new RoundedThumbFace(&m_image, false, nullptr, 10);
    m_face->setOpacity(kElsewhereFade);
    m_hover = new HoverImagePreview(m_face, 220, m_offer);
    m_hover->setFixedSize(kElsewherePictureSize, kElsewherePictureSize);
    m_face->setFixedSize(kElsewherePictureSize, kElsewherePictureSize);
    m_hover->setStyleText(ref->style);
    m_hover->setSetName(offeredSetName());
    if (const std::optional<QString> file = book.references().referenceImageFile(*ref)) {
        m_hover->setFile(*file, book.imageEpoch());
        QPointer<ElsewhereReference> self(this);
        QPointer<RoundedThumbFace> face(m_face);
        // Asks for 160 where 80 are shown, which still fills every device pixel at a display scale
        // of 2. The face is guarded apart from the widget, since a rebuild may have replaced it
        // while the request ran; the new face reads the same m_image.
        ImageCache::instance().request(*file, kElsewherePictureSize * 2, this, [self, face](const QImage& image, QSize) {
            if (!self)
                return;
            self->m_image = image;
            if (face)
                face->update();
        });
    }
    offer->addWidget(m_hover, 0, Qt::AlignTop);
    offer->addSpacing(12);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_setLine = new QLabel(l.elsewhereOnlyInSet(offeredSetName()), m_offer);
    // The line contains a set name. As plain text, a name like "<b>Ink</b>" shows its characters
    // and isn't read as markup.
    m_setLine->setTextFormat(Qt::PlainText);
    m_setLine->setStyleSheet(QStringLiteral("font-size: 11px; font-style: italic; color: %1;").arg(uicolor::muted(m_setLine).name()));
    column->addWidget(m_setLine);
    column->addSpacing(6);
    if (m_busy) {
        m_busyRow = new QWidget(m_offer);
        auto* busy = new QHBoxLayout(m_busyRow);
        busy->setContentsMargins(0, 0, 0, 0);
        busy->setSpacing(8);
        auto* spin = new QProgressBar(m_busyRow);
        // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
        spin->setRange(0, 0);
        spin->setTextVisible(false);
        spin->setFixedSize(16, 16);
        busy->addWidget(spin);
        // Read again at each rebuild, so the text follows the stage as book changes come in. An
        // empty stage falls back to the text for copying.
        const QString stage = book.sets().restyleStage();
        m_busyText = new QLabel(stage.isEmpty() ? l.elsewhereAdopting() : stage, m_busyRow);
        busy->addWidget(m_busyText, 1);
        column->addWidget(m_busyRow);
    } else {
        auto* buttons = new QWidget(m_offer);
        auto* flow = new FlowLayout(buttons, 6);
        m_adopt = new QPushButton(QStringLiteral("⤓  ") + l.elsewhereAdopt(), buttons);
        m_adopt->setObjectName(QStringLiteral("elsewhereAdopt"));
        m_adopt->setEnabled(!book.saving().isLocked());
        connect(m_adopt, &QPushButton::clicked, this, [this] { adopt(); });
        flow->addWidget(m_adopt);
        if (restyleOffered()) {
            m_restyle = new QPushButton(QStringLiteral("🖌  ") + l.elsewhereRestyle(activeSetDisplayName(book)), buttons);
            m_restyle->setObjectName(QStringLiteral("elsewhereRestyle"));
            // During a running batch the button stays visible but disabled. Where the redraw isn't
            // offered at all, it isn't created and restyleButton() returns null.
            m_restyle->setEnabled(book.imageJobs().batchTotal() < 1);
            connect(m_restyle, &QPushButton::clicked, this, [this] { restyle(); });
            flow->addWidget(m_restyle);
        }
        column->addWidget(buttons);
    }
    column->addStretch(1);
    offer->addLayout(column, 1);
    // With the old offer removed, the row holds tile, gap, label and stretch, so count() is 4 and
    // the offer goes in at index 3, before the stretch. The hidden label still counts as an item.
    row->insertWidget(row->count() - 1, m_offer, 1);
}

void ElsewhereReference::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    rebuild();
}

QFuture<void> ElsewhereReference::adopt()
{
    BookEditorProvider& book = *m_context.book;
    // This is a copy, so a reload() that replaces m_items during the work doesn't affect it.
    const std::optional<ReferenceImage> ref = offered();
    if (!ref || m_busy || book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    setBusy(true);
    QPointer<ElsewhereReference> self(this);
    // Keeps the book alive until the work has ended, even if this widget and its context are gone
    // by then.
    auto keep = book.shared_from_this();
    QFuture<void> run;
    try {
        run = keep->sets().adoptReferenceIntoActiveSet(m_kind, m_id, *ref);
    } catch (...) {
        run = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return run.then(qApp, [self, keep](QFuture<void> done) {
        // Busy ends before the result is looked at, so the buttons return after a failure too. The
        // future has already finished, so waitForFinished() doesn't block and only rethrows a
        // stored exception.
        if (self)
            self->setBusy(false);
        try {
            done.waitForFinished();
        } catch (const std::exception&) {
            // A failed copy must reach the author, never end in a slot.
            if (self)
                showErrorSnackBar(self, std::current_exception());
        }
    });
}

QFuture<void> ElsewhereReference::restyle()
{
    const AppLocalizations& l = uiTexts(this);
    BookEditorProvider& book = *m_context.book;
    const std::optional<ReferenceImage> ref = offered();
    if (!ref || m_busy || !restyleOffered())
        return QtFuture::makeReadyFuture();
    const QString setName = activeSetDisplayName(book);
    ConfirmOptions options;
    options.confirmLabel = l.elsewhereRestyleConfirm();
    options.destructive = false;
    return afterAnswer(
        m_context.confirm(this, l.elsewhereRestyleMessage(setName), l.elsewhereRestyleTitle(setName), options), this,
        [this](bool yes) {
            // Asked again: the reference or the set may have changed while the question was open.
            const std::optional<ReferenceImage> now = offered();
            // The redraw takes the picture offered now, not the one offered when the question
            // opened. If any condition no longer holds, the call ends quietly with a finished
            // future.
            return yes && now && !m_busy && restyleOffered() ? startRestyle(*now) : QtFuture::makeReadyFuture();
        });
}

QFuture<void> ElsewhereReference::startRestyle(const ReferenceImage& offeredRef)
{
    BookEditorProvider& book = *m_context.book;
    const std::optional<ReferenceImage> ref = offeredRef;
    QPointer<ElsewhereReference> self(this);
    setBusy(true);
    auto keep = book.shared_from_this();
    // The continuation gets its own copy of the context, which doesn't depend on how long the
    // widget lives.
    const SubjectViewContext context = m_context;
    QFuture<bool> run;
    try {
        // The describer is set here, because restyle() has just checked restyleOffered().
        run = keep->sets().restyleReferenceIntoActiveSet(m_kind, m_id, *ref, m_context.hooks.describer);
    } catch (...) {
        run = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    return run.then(qApp, [self, keep, context](QFuture<bool> done) {
        std::exception_ptr failure;
        bool made = false;
        try {
            made = done.result();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            return;
        const QString title = uiTexts(self).elsewhereRestyleFailed();
        const std::exception_ptr recorded = keep->imageJobs().takeLastBatchError();
        self->setBusy(false);
        // There are three unsuccessful endings: a thrown error is shown first of all, a result of
        // false shows the error recorded by the batch, and false without a recorded error shows
        // nothing.
        if (failure)
            context.showImageError(self, failure, title);
        else if (!made && recorded)
            context.showImageError(self, recorded, title);
    });
}

#include "moc_elsewhere_reference.cpp"
