/*
 * Shows the stored picture versions of one cover slot as a horizontal strip of tiles and passes
 * taps, deletes, stars and pins on to the book's controllers. The strip does not edit its own
 * list: a book change leads to reload(), which asks for the versions asynchronously, and the
 * answer replaces the list, rebuilds the tiles and may adopt a current picture that the list
 * lacks. Dialogs and error reports go through a replaceable AssetTimelineDialogs object. Since
 * answers can arrive after the widget or the book has gone, callbacks hold guarded or weak
 * pointers and check them first. Refining a cover by instruction is a free function that the
 * viewer's options use as well.
 */
#include "widgets/asset_image_timeline.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "models/book_setup.h"
#include "models/enum_names.h"
#include "providers/settings_provider.h"
#include "services/prompts/prompt_builder.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_cache.h"
#include "widgets/image_timeline.h"
#include "widgets/prompt_dialog.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/upscale_asset_action.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

bool isFrontCoverSlot(const QString& slot)
{
    // Callers treat any other slot name as the back cover, so a new slot would silently read and
    // write the back cover's fields.
    return slot == QLatin1String("cover");
}

// --- refining ----------------------------------------------------------------

QFuture<void> refineCoverAsset(QWidget* context, BookEditorProvider& book, const QString& slot,
                               const QString& instruction, const CoverActionEnv& env)
{
    const AppLocalizations& t = uiTexts(context);
    const PromptBuilder* builder = book.promptBuilder();
    // Without a prompt builder the bare instruction serves as the prompt.
    QString prompt = builder ? builder->editInstructionPrompt(instruction) : instruction;
    QPointer<QWidget> guard(context);
    // Quick generation skips the prompt dialog, so the returned future is then that of the edit
    // itself.
    if (env.settings && env.settings->quickGenerate())
        return guard ? coveraction::runEdit(guard, book.weak_from_this(), slot, prompt, {}, true)
                     : QtFuture::makeReadyFuture();
    PromptDialogOptions options;
    options.confirmLabel = t.editInstructionApply();
    options.prefs = env.prefs;
    options.cloud = env.cloud;
    // With the book given, administrators get the direct-call switch bound to its image service.
    options.book = &book;
    options.usage = env.usage;
    // The edit starts once the prompt is confirmed; the future ends with it, at
    // once when cancelled, and also when the asking widget goes meanwhile.
    auto edit = std::make_shared<QPromise<QFuture<void>>>();
    // The promise carries the future of the edit rather than a plain result, because the edit does
    // not exist until the dialog is answered.
    edit->start();
    const auto settle = [edit](QFuture<void> run) {
        // Two events can settle the promise, the dialog's answer and the end of the widget, and
        // the first one wins. If the edit has begun and the widget is then destroyed, the second
        // call returns here and the caller still waits for the real edit.
        if (edit->future().isFinished())
            return;
        edit->addResult(std::move(run));
        edit->finish();
    };
    std::weak_ptr<BookEditorProvider> weak = book.weak_from_this();
    openPromptDialog(context, prompt, t.assetRefineTitle(), options, context,
                     [guard, weak, slot, settle](std::optional<QString> edited) {
                         // A cancelled dialog delivers no text and settles with a finished future,
                         // so whoever waits on the refinement is released without an edit.
                         settle(edited && guard ? coveraction::runEdit(guard, weak, slot, *edited, {}, true)
                                                : QtFuture::makeReadyFuture());
                     });
    // The connection's context is qApp because the sender is the widget being destroyed. Without
    // this a dialog that goes down with its widget could leave the returned future pending for
    // good.
    if (context)
        QObject::connect(context, &QObject::destroyed, qApp, [settle] { settle(QtFuture::makeReadyFuture()); });
    // unwrap() turns the future of a future into a plain one that finishes when the inner edit
    // does, not when the dialog closes.
    return edit->future().unwrap();
}

// --- seams -------------------------------------------------------------------

QFuture<bool> AssetTimelineDialogs::askDelete(QWidget* parent, int number)
{
    const AppLocalizations& t = uiTexts(parent);
    ConfirmOptions options;
    options.confirmLabel = t.sharedDelete();
    options.destructive = false;
    auto* dialog = new ConfirmDialog(t.assetTimelineDeleteQuestion(number), t.imgTimelineDeleteTitle(), options, parent);
    QPushButton* yes = dialog->confirmButton();
    // "L" answers yes, as in the other delete questions; it lives as long as the dialog.
    auto* keys = new DialogMnemonics(QStringLiteral("l"), dialog);
    QObject::connect(keys, &DialogMnemonics::triggered, yes, &QPushButton::click);
    // A dialog that ends with any result other than Accepted counts as a no.
    return dialogFinished<bool>(dialog, [](ConfirmDialog& d) { return d.result() == QDialog::Accepted; });
}

void AssetTimelineDialogs::openViewer(QWidget* parent, const QString& file, ImageViewerOptions options)
{
    showImageViewer(parent, file, std::move(options));
}

void AssetTimelineDialogs::reportError(std::exception_ptr error)
{
    // Thrown from an event of its own, the error reaches the application's handler.
    QTimer::singleShot(0, [error] { std::rethrow_exception(error); });
}

AssetTimelineDialogs& AssetTimelineDialogs::standard()
{
    // Built on first use and shared by the strips that are given no dialogs object of their own,
    // so it must not hold state belonging to one strip.
    static AssetTimelineDialogs dialogs;
    return dialogs;
}

namespace {

/// The tile's source label: pasted and imported pictures share one.
QString assetSourceLabel(const QString& source, const AppLocalizations& t)
{
    if (source == QLatin1String("import") || source == QLatin1String("paste"))
        return t.assetTimelineSourceImport();
    return ImageTimeline::sourceLabel(source, t);
}

} // namespace

// --- the strip ---------------------------------------------------------------

AssetImageTimeline::AssetImageTimeline(BookEditorProvider& book, const QString& slot, CoverActionEnv env,
                                       AssetTimelineDialogs* dialogs, QWidget* parent)
    : QWidget(parent), m_book(book), m_slot(slot), m_env(env), m_dialogs(dialogs ? dialogs : &AssetTimelineDialogs::standard())
{
    const AppLocalizations& t = uiTexts(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* trailing = new QWidget(this);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(6);
    m_count = new QLabel(trailing);
    QFont small = m_count->font();
    small.setPixelSize(12);
    m_count->setFont(small);
    m_count->setStyleSheet(QStringLiteral("color:%1").arg(uicolor::muted(this).name()));
    trailingRow->addWidget(m_count);
    m_arrows = new TimelineArrows(trailing);
    connect(m_arrows, &TimelineArrows::previousRequested, this, [this] { page(-1); });
    connect(m_arrows, &TimelineArrows::nextRequested, this, [this] { page(+1); });
    trailingRow->addWidget(m_arrows);

    // Made now and kept in a hidden holder until the card takes it on first opening.
    auto* holder = new QWidget(this);
    holder->hide();
    auto* body = new QWidget(holder);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(t.assetTimelineEmpty(), body);
    m_empty->setWordWrap(true);
    QFont emptyFont = m_empty->font();
    emptyFont = uifont::scaled(emptyFont, 0.9);
    m_empty->setFont(emptyFont);
    bodyLayout->addWidget(m_empty);
    m_scroll = new QScrollArea(body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area leaves the row's size alone, which is why rebuild() has to resize the row by
    // hand whenever the number of tiles changes.
    m_scroll->setWidgetResizable(false);
    // The horizontal bar is permanently on, so its height is added; otherwise it would cover the
    // lower part of the tiles.
    m_scroll->setFixedHeight(kListHeight + m_scroll->horizontalScrollBar()->sizeHint().height());
    // Wheel events over the tiles reach the viewport, not this widget, so they have to be caught
    // there by eventFilter().
    m_scroll->viewport()->installEventFilter(this);
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, kListHeight - ImageTimeline::kStripHeight);
    m_rowLayout->setSpacing(kTileSpacing);
    m_scroll->setWidget(m_row);
    bodyLayout->addWidget(m_scroll);

    // The key under which the card keeps its open state contains the slot, for example
    // "editor.assetTimeline.cover.expanded", so front and back strips open and close
    // independently.
    m_card = new CollapsibleCard(QStringLiteral("🕘"), t.assetTimelineTitle(),
                                 QStringLiteral("editor.assetTimeline.") + m_slot + QStringLiteral(".expanded"),
                                 m_env.prefs, [body] { return body; }, true, {}, trailing, this);
    outer->addWidget(m_card);

    m_anim = new QVariantAnimation(this);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs on doubles and the scroll bar takes whole numbers, so each step is
    // rounded to the nearest one.
    connect(m_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { scrollBar()->setValue(int(std::lround(v.toDouble()))); });

    onBookChanged(&m_book, this, BookChange::Covers | BookChange::Pictures | BookChange::Jobs | BookChange::ImageSets | BookChange::Details, &AssetImageTimeline::reload);
    // Rewritten files must not come back from the cache under their old picture.
    ImageCache::instance().followBook(m_book);
    // Puts the empty text and the header into a valid state at once, because the list that
    // reload() asks for arrives from the event loop later.
    rebuild();
    reload();
}

bool AssetImageTimeline::isExpanded() const { return m_card->isExpanded(); }

QScrollBar* AssetImageTimeline::scrollBar() const { return m_scroll->horizontalScrollBar(); }

TimelineTile* AssetImageTimeline::tile(int index) const
{
    // An index outside the present tiles gives null, which includes any index while no list has
    // arrived.
    return index >= 0 && index < int(m_tiles.size()) ? m_tiles[size_t(index)] : nullptr;
}

std::optional<QString> AssetImageTimeline::currentFileName() const
{
    const Project& p = m_book.project();
    return isFrontCoverSlot(m_slot) ? p.coverImageFile : p.backCoverImageFile;
}

std::optional<QString> AssetImageTimeline::templateId() const
{
    const Project& p = m_book.project();
    return isFrontCoverSlot(m_slot) ? p.coverTemplateVersionId : p.backTemplateVersionId;
}

PageSizeMm AssetImageTimeline::pageSize() const { return coveraction::pageSizeOf(m_book.project()); }

void AssetImageTimeline::report(std::exception_ptr error)
{
    m_dialogs->reportError(error);
}

void AssetImageTimeline::reload()
{
    // While the epoch stays the same, the old tiles remain on screen until the new list arrives,
    // so an ordinary book change does not make the strip flicker.
    const int epoch = m_book.imageEpoch();
    if (epoch != m_loadedEpoch) {
        // A new image revision starts a fresh list: nothing shows until it answers.
        m_loadedEpoch = epoch;
        if (m_versions) {
            m_versions.reset();
            rebuild();
        }
    }
    // Only the newest request may fill the strip. If requests 1 and 2 are under way and the answer
    // to 1 comes last, 1 no longer equals m_ticket and that answer is dropped.
    const quint64 ticket = ++m_ticket;
    QPointer<AssetImageTimeline> guard(this);
    const auto take = [guard, ticket](std::vector<AssetImageVersion> list) {
        if (!guard || ticket != guard->m_ticket)
            return;
        // The order matters: the tiles are rebuilt from the new list, maybeAdopt() then searches
        // that same list, and loaded() goes out last so that listeners find the tiles in place.
        guard->m_versions = std::move(list);
        guard->rebuild();
        guard->maybeAdopt();
        emit guard->loaded();
    };
    // The application is the context: the strip may be gone before the answer.
    // An answer that is ready at once still arrives from the event loop, so
    // the list never lands inside this call (a constructor's caller could not
    // have connected yet).
    const auto later = [take](std::vector<AssetImageVersion> list) {
        QMetaObject::invokeMethod(
            qApp, [take, list = std::move(list)]() mutable { take(std::move(list)); }, Qt::QueuedConnection);
    };
    // A failed query is delivered as an empty list, so the strip shows its empty text and loaded()
    // is still emitted.
    m_book.covers().assetImageVersions(m_slot).then(qApp, later).onFailed(qApp, [later] { later({}); });
}

void AssetImageTimeline::maybeAdopt()
{
    // Adoption needs an answered list, since before that it cannot be told whether the current
    // picture is missing. It is tried at most once in the life of this widget.
    if (m_adopted || !m_versions)
        return;
    const std::optional<QString> current = currentFileName();
    if (!current || current->isEmpty())
        return;
    for (const AssetImageVersion& v : *m_versions)
        if (v.fileName == *current)
            return;
    // Set before the attempt, not after it succeeds, so the reload that the adoption triggers, or
    // a failure, does not start another one.
    m_adopted = true;
    QPointer<AssetImageTimeline> guard(this);
    const std::weak_ptr<BookEditorProvider> weak = m_book.weak_from_this();
    const QString slot = m_slot;
    // After the current frame, so the change it causes does not land inside this build.
    QTimer::singleShot(0, this, [guard, weak, slot] {
        if (const std::shared_ptr<BookEditorProvider> book = weak.lock())
            book->covers().adoptCurrentAsset(slot).onFailed(qApp, [guard] {
                if (guard)
                    guard->report(std::current_exception());
            });
    });
}

void AssetImageTimeline::rebuild()
{
    // The tiles are made anew each time instead of being updated, so flags, numbers and the
    // indices bound to their signals match the list.
    for (TimelineTile* t : m_tiles) {
        // The tile may be the one whose tap led here: it goes once the tap is over.
        m_rowLayout->removeWidget(t);
        // deleteLater() leaves the old tile alive until control returns to the event loop, so it
        // is hidden here to keep it from showing among the new ones.
        t->hide();
        t->deleteLater();
    }
    m_tiles.clear();
    const bool empty = count() == 0;
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    if (!empty) {
        const AppLocalizations& t = uiTexts(this);
        const std::optional<QString> current = currentFileName();
        const std::optional<QString> pinned = templateId();
        const int revision = m_book.imageEpoch();
        const bool locked = m_book.saving().isLocked();
        const PageSizeMm page = pageSize();
        const int n = count();
        const int edge = ImageTimeline::kTileSize - 22 - 4;
        for (int i = 0; i < n; ++i) {
            const AssetImageVersion& v = (*m_versions)[size_t(i)];
            ImageVersion shown;
            shown.id = v.id;
            shown.fileName = v.fileName;
            shown.prompt = v.prompt;
            shown.style = v.style;
            // Pasted pictures carry the import icon.
            shown.source = v.source == QLatin1String("paste") ? QStringLiteral("import") : v.source;
            shown.createdAt = v.createdAt;
            shown.setId = v.setId;
            TimelineTile::Flags flags;
            flags.active = current && *current == v.fileName;
            flags.original = m_book.references().isStyleReference(v.fileName);
            flags.templ = pinned && *pinned == v.id;
            flags.locked = locked;
            // A version whose file cannot be resolved still gets a tile, with an empty path.
            const QString file = m_book.fileForName(v.fileName).value_or(QString());
            // Numbers count down along the strip: with n = 5 the first tile is 5 and the last is
            // 1. The tile takes it zero-based, here 4 to 0, and deleteVersion() computes the same
            // number for its question.
            const int number = n - i;
            auto* tile = new TimelineTile(number - 1, shown, file, revision, std::nullopt,
                                          m_book.tray().imageSetName(v.setId), flags, page, m_row);
            tile->sourceLabel()->setText(assetSourceLabel(v.source, t));
            if (QToolButton* del = tile->deleteButton())
                del->setToolTip(t.assetTimelineDeleteTooltip());
            if (QToolButton* star = tile->originalButton()) {
                // The star sits bottom left, the pin bottom right.
                star->move(4, edge);
                star->setToolTip(flags.original ? t.assetTimelineIsStyleRef() : t.assetTimelineMarkStyleRef());
            }
            if (QToolButton* pin = tile->templateButton())
                pin->move(edge, edge);
            // The lambdas remember the position, not the version. This holds because every change
            // of m_versions is followed by a rebuild; the handlers also check the range again.
            connect(tile, &TimelineTile::tapped, this, [this, i] { tapTile(i); });
            connect(tile, &TimelineTile::enlarge, this, [this, i] { openViewer(i); });
            connect(tile, &TimelineTile::deleteRequested, this, [this, i] { deleteVersion(i); });
            connect(tile, &TimelineTile::toggleOriginal, this, [this, i] { toggleStyleReference(i); });
            connect(tile, &TimelineTile::toggleTemplate, this, [this, i] { toggleTemplate(i); });
            m_rowLayout->addWidget(tile);
            m_tiles.push_back(tile);
        }
        // There is one gap fewer than there are tiles: three tiles need three tile widths and two
        // gaps, so the last spacing is taken off.
        m_row->resize(n * (ImageTimeline::kTileSize + kTileSpacing) - kTileSpacing, kListHeight);
    } else {
        m_row->resize(0, kListHeight);
    }
    updateHeader();
}

void AssetImageTimeline::updateHeader()
{
    const int n = count();
    m_count->setVisible(n > 0);
    m_count->setText(QString::number(n));
    // Depends on the width as well as the number of tiles, which is why resizeEvent() calls this
    // too.
    m_arrows->setVisible(n >= 2 && width() >= kArrowsMinWidth);
}

void AssetImageTimeline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateHeader();
}

bool AssetImageTimeline::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        // A vertical wheel moves the strip sideways.
        const QPoint angle = static_cast<QWheelEvent*>(event)->angleDelta();
        // The sign is turned so that rolling down moves right: a usual notch down reports -120 and
        // becomes +120. The sideways angle counts only when there is no vertical one.
        const int delta = -(angle.y() != 0 ? angle.y() : angle.x());
        QScrollBar* bar = scrollBar();
        // A running page animation would set its own value on the next step and undo the wheel
        // movement.
        m_anim->stop();
        bar->setValue(std::clamp(bar->value() + delta, bar->minimum(), bar->maximum()));
        // Consumes the event so that the scroll area does not scroll for it a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AssetImageTimeline::page(int direction)
{
    if (count() == 0)
        return;
    QScrollBar* bar = scrollBar();
    // Pages by 80 percent of the visible width, so part of the old view stays in sight. From 100
    // with a viewport of 500, a step forward aims at 500; if the bar ends at 450, the target is
    // 450.
    const double target = std::clamp(bar->value() + direction * 0.8 * m_scroll->viewport()->width(),
                                     double(bar->minimum()), double(bar->maximum()));
    m_anim->stop();
    m_anim->setDuration(kPageMs);
    // Starts from where the bar is now, so a click during a running animation continues from there
    // without a jump.
    m_anim->setStartValue(double(bar->value()));
    m_anim->setEndValue(target);
    m_anim->start();
}

void AssetImageTimeline::tapTile(int index)
{
    if (index < 0 || index >= count())
        return;
    const AssetImageVersion v = (*m_versions)[size_t(index)];
    const std::optional<QString> current = currentFileName();
    // Tapping the picture already in use does nothing. Otherwise the highlight moves once the book
    // reports the change and the list has been loaded again.
    if (current && *current == v.fileName)
        return;
    m_book.covers().activateAssetVersion(m_slot, v).onFailed(qApp, [guard = QPointer<AssetImageTimeline>(this)] {
        if (guard)
            guard->report(std::current_exception());
    });
}

void AssetImageTimeline::deleteVersion(int index)
{
    if (index < 0 || index >= count())
        return;
    // Copied before the question opens: the list may be replaced while it is up, and the index
    // could then mean another version.
    const AssetImageVersion v = (*m_versions)[size_t(index)];
    QPointer<AssetImageTimeline> guard(this);
    const std::weak_ptr<BookEditorProvider> weak = m_book.weak_from_this();
    const QString slot = m_slot;
    onAnswered(m_dialogs->askDelete(this, count() - index), this, [guard, weak, slot, v](bool yes) {
        // The strip or the book may have gone while the question was open.
        if (!yes || !guard)
            return;
        if (const std::shared_ptr<BookEditorProvider> book = weak.lock())
            book->covers().deleteAssetVersion(slot, v).onFailed(qApp, [guard] {
                if (guard)
                    guard->report(std::current_exception());
            });
    });
}

void AssetImageTimeline::toggleStyleReference(int index)
{
    if (index < 0 || index >= count())
        return;
    // Style references go by file name, whereas the template pin below goes by version id.
    m_book.references().toggleStyleReference((*m_versions)[size_t(index)].fileName)
        .onFailed(qApp, [guard = QPointer<AssetImageTimeline>(this)] {
            if (guard)
                guard->report(std::current_exception());
        });
}

void AssetImageTimeline::toggleTemplate(int index)
{
    if (index < 0 || index >= count())
        return;
    const AssetImageVersion v = (*m_versions)[size_t(index)];
    const std::optional<QString> pinned = templateId();
    // Tapping the pinned version passes no version and so removes the pin; tapping another one
    // passes that version. The slot has a single template id, so a new pin takes the place of the
    // old.
    const bool isPinned = pinned && *pinned == v.id;
    m_book.covers().setAssetContentTemplate(m_slot, isPinned ? std::nullopt : std::optional<AssetImageVersion>(v))
        .onFailed(qApp, [guard = QPointer<AssetImageTimeline>(this)] {
            if (guard)
                guard->report(std::current_exception());
        });
}

ImageViewerOptions AssetImageTimeline::viewerOptions(int index)
{
    ImageViewerOptions o;
    o.peers = m_env.viewerPeers;
    // An index out of range still yields usable options, holding just the peers.
    if (index < 0 || index >= count())
        return o;
    const AssetImageVersion v = (*m_versions)[size_t(index)];
    const std::weak_ptr<BookEditorProvider> weak = m_book.weak_from_this();
    const QString slot = m_slot;
    const bool front = isFrontCoverSlot(slot);
    o.prompt = v.prompt;
    o.style = v.style;
    o.busyListenable = &m_book;
    // This and currentFile look the book up on each call, so an open viewer sees the present
    // state. With the book gone they answer "not busy" and no file.
    o.isBusy = [weak, front] {
        const std::shared_ptr<BookEditorProvider> book = weak.lock();
        return book && (front ? book->covers().isGeneratingCover() : book->covers().isGeneratingBackCover());
    };
    o.busyLabel = uiTexts(this).assetTimelineBusy();
    o.currentFile = [weak, front]() -> std::optional<QString> {
        const std::shared_ptr<BookEditorProvider> book = weak.lock();
        if (!book)
            return std::nullopt;
        const Project& p = book->project();
        return book->fileForName(front ? p.coverImageFile : p.backCoverImageFile);
    };
    const PageSizeMm page = pageSize();
    o.printWidthMm = page.width;
    o.printHeightMm = page.height;
    o.project = m_book.project();
    o.prefs = m_env.prefs;
    const std::optional<QString> current = currentFileName();
    // Upscaling, refining and reformatting are given the slot and no version, so they are offered
    // just for the version the slot currently uses.
    if (!current || *current != v.fileName)
        return o; // an older version is only looked at
    QPointer<AssetImageTimeline> guard(this);
    o.onUpscale = [guard, weak, slot] {
        const std::shared_ptr<BookEditorProvider> book = weak.lock();
        if (guard && book)
            confirmAndUpscaleAsset(guard, *book, slot, guard->m_env.prefs);
    };
    const bool aiAvailable = m_env.settings && m_env.settings->aiAvailable();
    // Refining and reformatting require available AI and an unlocked book, while upscaling above
    // is offered without either condition. The lock is read once, when the options are built.
    if (aiAvailable && !m_book.saving().isLocked()) {
        // The environment is copied into the callback, so the callback does not read it through
        // the strip.
        const CoverActionEnv env = m_env;
        o.onRefine = [guard, weak, slot, env](const QString& instruction) {
            const std::shared_ptr<BookEditorProvider> book = weak.lock();
            if (!guard || !book)
                return QtFuture::makeReadyFuture();
            return refineCoverAsset(guard, *book, slot, instruction, env);
        };
        o.onReformat = [guard, weak, slot](int widthPart, int heightPart) {
            const std::shared_ptr<BookEditorProvider> book = weak.lock();
            if (!guard || !book)
                return QtFuture::makeReadyFuture();
            return reformatAssetAspect(guard, *book, slot, widthPart, heightPart);
        };
    }
    return o;
}

void AssetImageTimeline::openViewer(int index)
{
    if (index < 0 || index >= count())
        return;
    // An unresolved file name is passed on as an empty path; the viewer is opened all the same.
    const QString file = m_book.fileForName((*m_versions)[size_t(index)].fileName).value_or(QString());
    m_dialogs->openViewer(this, file, viewerOptions(index));
}

#include "moc_asset_image_timeline.cpp"
