/*
 * Shows the book's style references in a collapsible card and lets the user add, generate, switch
 * off, remove or recompute them. Folded, the card shows a row of overlapping squares; unfolded, it
 * shows buttons and a scrolling strip of thumbnails. Actions only call the book's controllers; the
 * display catches up through the book's change notice, which leads to refresh(). That rebuilds the
 * folded preview each time, but the body only when a signature of its displayed state differs. The
 * actions test the book's lock again when they run, because a widget may have been built under an
 * older state.
 */
#include "screens/subject_manager/style_reference_tile.h"

#include "l10n/app_localizations.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "screens/subject_manager/reference_gallery.h"
#include "services/prompts/prompt_builder.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/flow_layout.h"
#include "widgets/hover_image_preview.h"
#include "widgets/image_cache.h"
#include "widgets/image_file_actions.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace {

QToolButton* styleTileRoundButton(const QString& glyph, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    // The label is a bare glyph, so the tip also serves as the name for screen readers.
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::NoFocus);
    // The radius of 11 in the style is half of this side and makes the button a circle; change
    // both together.
    b->setFixedSize(22, 22);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 14px; background: rgba(0,0,0,138);"
                                    " border: none; border-radius: 11px; padding: 0px; }"));
    return b;
}

/// Runs the adds one after another in the given order.
QFuture<void> addStyleFilesInOrder(std::shared_ptr<BookEditorProvider> book, QStringList paths)
{
    // Ends the recursion: [a, b, c] adds a, then calls itself with [b, c], then [c], then the
    // empty list. `paths` is a copy, so shortening it does not touch the caller's list.
    if (paths.isEmpty())
        return QtFuture::makeReadyFuture();
    const QString first = paths.takeFirst();
    // The next add starts only after this one has succeeded. If b fails, the continuation is
    // skipped, c is not added, a stays and the failure reaches the returned future.
    return book->references().addStyleReferenceFromFile(first)
        .then(qApp, [book, paths] { return addStyleFilesInOrder(book, paths); })
        .unwrap();
}

/// Passes a failure to the author instead of leaving it in the future.
QFuture<void> reportStyleFailure(QWidget* view, QFuture<void> work)
{
    // The view may be destroyed before the work ends; the failure is then dropped without a
    // message. The returned future succeeds either way, so callers cannot learn of a failure from
    // it.
    QPointer<QWidget> self(view);
    return work.then(qApp, [self](QFuture<void> done) {
        try {
            // Does not block, since the future has already finished; it is called because it
            // rethrows a stored exception.
            done.waitForFinished();
        } catch (...) {
            if (self)
                showErrorSnackBar(self, std::current_exception());
        }
    });
}

} // namespace

// --- staggered preview ----------------------------------------------------------

StaggeredStyleRefs::StaggeredStyleRefs(const std::vector<std::optional<QString>>& files, int imageRevision,
                                       QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(imageRevision);
    // Files beyond kShown get no square and are only counted: with kShown + 2 files, m_more is 2
    // and the label announces those two.
    const int shown = std::min<int>(kShown, int(files.size()));
    m_more = int(files.size()) - shown;
    m_images.resize(shown);
    for (int i = 0; i < shown; ++i) {
        // An entry left unset means that no file exists, and paintEvent marks it with a sign. The
        // null QImage set below means "still loading" and is painted as a plain square.
        if (!files[i])
            continue;
        m_images[i] = QImage();
        QPointer<StaggeredStyleRefs> self(this);
        ImageCache::instance().request(*files[i], kSquare * 2, this, [self, i](const QImage& image, QSize) {
            if (!self)
                return;
            // The index fits because m_images got its final size before the first request.
            self->m_images[i] = image;
            self->update();
        });
    }
    auto* row = new QHBoxLayout(this);
    // The squares are painted and not part of the layout, so the left margin reserves their width.
    // The label follows after a gap of 8 pixels.
    row->setContentsMargins(squaresWidth(shown) + (m_more > 0 ? 8 : 0), 0, 0, 0);
    row->setSpacing(0);
    if (m_more > 0) {
        m_moreLabel = new QLabel(moreText(), this);
        m_moreLabel->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: %1;").arg(uicolor::muted(m_moreLabel).name()));
        row->addWidget(m_moreLabel);
    }
    row->addStretch(1);
    setFixedHeight(kSquare);
}

// Each square but the last adds only its step, as the next one covers the rest: 3 squares need 2 ×
// kStep + kSquare.
int StaggeredStyleRefs::squaresWidth(int count) { return count <= 0 ? 0 : (count - 1) * kStep + kSquare; }

QString StaggeredStyleRefs::moreText() const
{
    return m_more > 0 ? uiTexts(this).styleTileMore(m_more) : QString();
}

QSize StaggeredStyleRefs::sizeHint() const
{
    // Repeats the gap of 8 from the constructor's margin; the two must stay equal or the label
    // gets too little or too much room.
    const int label = m_moreLabel ? 8 + m_moreLabel->sizeHint().width() : 0;
    return {squaresWidth(shownCount()) + label, kSquare};
}

void StaggeredStyleRefs::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted from left to right, so each square lies on top of the one before it. The 2-pixel rim
    // in the base colour separates them.
    for (int i = 0; i < shownCount(); ++i) {
        const QRectF outer(i * kStep, 0, kSquare, kSquare);
        QPainterPath border;
        border.addRoundedRect(outer, 6, 6);
        p.fillPath(border, palette().color(QPalette::Base));
        const QRectF inner = outer.adjusted(2, 2, -2, -2);
        QPainterPath clip;
        clip.addRoundedRect(inner, 5, 5);
        // The clip belongs to this square alone; without save and restore the next square would be
        // cut by it as well.
        p.save();
        p.setClipPath(clip);
        const std::optional<QImage>& image = m_images[i];
        if (image && !image->isNull()) {
            // Fills the square and crops the excess evenly. For an inner side of 40, a 200 × 100
            // picture is scaled to 80 × 40 and loses 20 pixels on the left and on the right.
            const QSizeF target = QSizeF(image->size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(inner.center().x() - target.width() / 2, inner.center().y() - target.height() / 2,
                               target.width(), target.height()),
                        *image);
        } else {
            p.fillRect(inner, palette().color(QPalette::AlternateBase));
            // Only a missing file gets the sign; a picture that is still loading or could not be
            // read keeps the plain background.
            if (!image) {
                QFont f = p.font();
                f.setPixelSize(16);
                p.setFont(f);
                p.setPen(palette().color(QPalette::Mid));
                p.drawText(inner, Qt::AlignCenter, QStringLiteral("⊘"));
            }
        }
        p.restore();
    }
}

// --- one reference ------------------------------------------------------------

StyleRefThumb::StyleRefThumb(const SubjectViewContext& context, const QString& name, std::optional<QString> file,
                             bool enabled, QWidget* parent)
    : QWidget(parent), m_context(context), m_name(name), m_file(std::move(file)), m_enabled(enabled),
      m_locked(context.book->saving().isLocked())
{
    // The lock and the enabled state are taken once, at construction. The thumb does not update
    // them itself: fillBody() builds new thumbs when either changes.
    const AppLocalizations& l = uiTexts(this);
    BookEditorProvider& book = *m_context.book;
    setObjectName(QStringLiteral("styleRef-") + name);
    setFixedSize(kSize, kSize);
    // The face draws from the address of m_image, so the loader below only has to assign the
    // picture and ask for a repaint.
    m_face = new RoundedThumbFace(&m_image, false, nullptr);
    m_face->setOpacity(m_enabled ? 1.0 : 0.4);
    m_hover = new HoverImagePreview(m_face, 220, this);
    m_hover->setGeometry(rect());
    m_hover->setStyleText(book.project().stylePrompt);
    if (m_file) {
        // The epoch goes along with the path because a redrawn picture can keep its file name.
        m_hover->setFile(*m_file, book.imageEpoch());
        QPointer<StyleRefThumb> self(this);
        ImageCache::instance().request(*m_file, 2 * kSize, this, [self](const QImage& image, QSize) {
            if (!self)
                return;
            self->m_image = image;
            self->m_face->update();
        });
    }
    if (!m_enabled) {
        m_badge = new QLabel(QStringLiteral("⊘ ") + l.styleTileDisabled(), this);
        m_badge->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 10px; background: rgba(0,0,0,138);"
                                              " border-radius: 6px; padding: 2px 5px; }"));
        // No layout manages the badge, so it needs its real size before it can be centred.
        m_badge->adjustSize();
        m_badge->move((kSize - m_badge->width()) / 2, (kSize - m_badge->height()) / 2);
        // Lets hovering and clicks through to the preview under the badge.
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A locked book gets no eye button, but still the menu, because copying a picture changes
    // nothing in the book.
    if (!m_locked) {
        m_eye = styleTileRoundButton(m_enabled ? QStringLiteral("👁") : QStringLiteral("🙈"),
                                     m_enabled ? l.styleTileDisableTip() : l.styleTileEnableTip(), this);
        m_eye->move(2, 2);
        connect(m_eye, &QToolButton::clicked, this, [this] {
            // Asks the book again, as the lock may have been set since the thumb was built. The
            // icon is not switched here; it changes with the thumb that replaces this one.
            if (!m_context.book->saving().isLocked())
                m_context.book->references().toggleStyleReferenceEnabled(m_name);
        });
    }
    m_menuButton = styleTileRoundButton(QStringLiteral("⋮"), l.homeCardOptions(), this);
    // The button is 22 wide, so 24 leaves a gap of 2 at the right edge, matching the eye button on
    // the left.
    m_menuButton->move(kSize - 24, 2);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        // Built anew for each click and run by value: the chosen entry's string goes to
        // runMenuValue().
        auto* menu = new ValueMenu(this);
        fillMenu(*menu);
        popUpMenuThen(menu, m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())), this,
                      [this](const QString& value) { runMenuValue(value); });
    });
}

void StyleRefThumb::fillMenu(ValueMenu& menu) const
{
    const AppLocalizations& l = uiTexts(this);
    copyPopupMenuItem(&menu);
    // The values of these entries must match the strings tested in runMenuValue(); an unknown one
    // does nothing there.
    if (!m_locked) {
        menu.addValueAction(QStringLiteral("ablage"), {}, QStringLiteral("📥  ") + l.subjRefCopyToTray());
        menu.addSeparator();
        deletePopupMenuItem(&menu);
    }
}

QStringList StyleRefThumb::menuValues() const
{
    // Fills an unshown menu the same way as the real one, so the list cannot drift from what the
    // user is offered. Separators and entries without a value are left out.
    ValueMenu menu;
    fillMenu(menu);
    QStringList values;
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && a->data().isValid())
            values << a->data().toString();
    return values;
}

QFuture<void> StyleRefThumb::runMenuValue(const QString& value)
{
    BookEditorProvider& book = *m_context.book;
    // Handled before the lock test because copying is allowed in a locked book.
    if (value == QLatin1String("copy")) {
        copyImageFileToClipboard(this, m_file);
        return QtFuture::makeReadyFuture();
    }
    // Either lock is enough to refuse: the one the thumb was built with or the one the book has
    // now.
    if (m_locked || book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    // Without a file this falls through to the finished future at the end.
    if (value == QLatin1String("ablage") && m_file)
        return copyImageToTrayReporting(this, book, *m_file);
    if (value == QLatin1String("delete"))
        return reportStyleFailure(this, book.references().removeStyleReference(m_name));
    return QtFuture::makeReadyFuture();
}

// --- the tile ------------------------------------------------------------------

StyleReferenceTile::StyleReferenceTile(const SubjectViewContext& context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    const AppLocalizations& l = uiTexts(this);
    setObjectName(QStringLiteral("styleReferenceTile"));
    // Made before the card, whose constructor takes it as the widget for the folded header.
    m_summaryHost = new QWidget;
    m_summaryRow = new QHBoxLayout(m_summaryHost);
    m_summaryRow->setContentsMargins(0, 0, 0, 0);
    m_card = new CollapsibleCard(QStringLiteral("🎨"), l.styleTileTitle(), QString::fromLatin1(kCollapseKey),
                                 m_context.prefs, [this] { return buildBody(); }, true, QString(), m_summaryHost,
                                 this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    // Showing or hiding the body host is how the tile notices that the card was folded or
    // unfolded.
    m_card->bodyHost()->installEventFilter(this);
    // The list is long because the body also depends on running jobs, the active set, the book's
    // prompt and its lock, not just on the references.
    onBookChanged(m_context.book, this, BookChange::References | BookChange::Jobs | BookChange::Pictures | BookChange::ImageSets | BookChange::Details | BookChange::Scenes, &StyleReferenceTile::refresh);
    refresh();
}

bool StyleReferenceTile::eventFilter(QObject* watched, QEvent* event)
{
    if (m_card && watched == m_card->bodyHost() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeSummary();
    // The event is only watched and not consumed, so the body host still handles it.
    return QWidget::eventFilter(watched, event);
}

void StyleReferenceTile::placeSummary()
{
    // The preview stands in for the body: only a folded card shows it.
    const bool hasRefs = !m_context.book->references().styleReferenceFileNames().isEmpty();
    // Depends on both the references and the fold state, so refresh() and the event filter each
    // call it. With no references the text summary set in refresh() takes its place.
    m_summaryHost->setVisible(hasRefs && !m_card->isExpanded());
}

QWidget* StyleReferenceTile::buildBody()
{
    auto* body = new QWidget;
    m_body = body;
    m_bodyColumn = new QVBoxLayout(body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(0);
    // The new body is empty. With the old signature left in place, fillBody() would see no
    // difference and return without filling it.
    m_shownSignature.clear();
    fillBody();
    return body;
}

void StyleReferenceTile::refresh()
{
    BookEditorProvider& book = *m_context.book;
    const QStringList names = book.references().styleReferenceFileNames();
    std::vector<std::optional<QString>> files;
    for (const QString& n : names)
        files.push_back(book.fileForName(n));
    // Replaced on every refresh, since the preview takes its files only in its constructor.
    // deleteLater() leaves it valid for any event still being handled.
    if (m_stagger) {
        m_summaryRow->removeWidget(m_stagger);
        m_stagger->deleteLater();
        m_stagger = nullptr;
    }
    if (!names.isEmpty()) {
        m_stagger = new StaggeredStyleRefs(files, book.imageEpoch(), m_summaryHost);
        m_summaryRow->addWidget(m_stagger);
        // Clears the text so that it does not stand next to the pictures.
        m_card->setSummary(QString());
    } else {
        m_card->setSummary(uiTexts(this).styleTileNone());
    }
    placeSummary();
    fillBody();
}

void StyleReferenceTile::fillBody()
{
    // Until buildBody() has run there is nothing to fill, and a refresh only updates the header.
    if (!m_body || !m_bodyColumn)
        return;
    const AppLocalizations& l = uiTexts(this);
    BookEditorProvider& book = *m_context.book;
    const QStringList names = book.references().styleReferenceFileNames();
    const bool locked = book.saving().isLocked();
    const bool generating = book.references().isGeneratingStyleReference();
    // Reduced to a yes or no, so that a batch's changing total does not alter the signature as
    // long as it stays at 1 or more.
    const bool batch = book.imageJobs().batchTotal() >= 1;
    const bool variant = book.tray().activeSetIsVariant();
    // Holds the state the body is drawn from; whatever the body newly depends on has to be added
    // here, or it stays stale. Two references with the second switched off, epoch 7, nothing
    // locked or running and a variant active end in "|1|0|0|0|0|1": two enabled flags, then lock,
    // generating, batch, variant.
    QStringList parts{names.join(QChar(0x1f)), QString::number(book.imageEpoch()), book.project().stylePrompt};
    for (const QString& n : names)
        parts << (book.references().isStyleReferenceEnabled(n) ? QStringLiteral("1") : QStringLiteral("0"));
    parts << QString::number(int(locked)) << QString::number(int(generating)) << QString::number(int(batch))
          << QString::number(int(variant));
    const QString signature = parts.join(QLatin1Char('|'));
    // Skipping an unchanged rebuild also keeps the scroll position and any open hover or menu of
    // the thumbs.
    if (signature == m_shownSignature)
        return;
    m_shownSignature = signature;

    // Emptied before the widgets go, so the list holds no pointers to thumbs awaiting deletion.
    m_thumbs.clear();
    // takeAt() hands over the layout item but not its widget, so both are released; spacers have
    // no widget. Hiding comes first because deleteLater() waits for the event loop and the old
    // widgets would show among the new ones. An immediate delete could hit a button whose click
    // led here.
    while (QLayoutItem* item = m_bodyColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_generate = nullptr;
    // Must be cleared, because the button is made again only for a variant set and the pointer
    // would otherwise refer to a deleted one.
    m_recompute = nullptr;

    if (names.isEmpty()) {
        const QPixmap picture(QStringLiteral(":/assets/ui/leer-stil.webp"));
        if (!picture.isNull()) {
            auto* image = new QLabel(m_body);
            image->setPixmap(picture.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            m_bodyColumn->addWidget(image);
            m_bodyColumn->addSpacing(12);
        }
    }
    m_hint = new QLabel(names.isEmpty() ? l.styleTileNone() : l.styleTileAll(), m_body);
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(uicolor::muted(m_hint).name()));
    m_bodyColumn->addWidget(m_hint);
    m_bodyColumn->addSpacing(8);

    auto* controls = new QWidget(m_body);
    auto* flow = new FlowLayout(controls, 8);
    m_generate = new QPushButton((generating ? QStringLiteral("⏳  ") : QStringLiteral("✨  ")) + l.styleTileGenerate(),
                                 controls);
    m_generate->setObjectName(QStringLiteral("styleGenerate"));
    // A confirmed prompt does nothing while a batch runs, so the button waits for it.
    m_generate->setEnabled(!locked && !generating && !batch);
    connect(m_generate, &QPushButton::clicked, this, [this] { generate(); });
    flow->addWidget(m_generate);
    m_pick = new QPushButton(QStringLiteral("🖼  ") + l.styleTilePick(), controls);
    m_pick->setFlat(true);
    // Unlike generating, picking, the tray and pasting need only an unlocked book and stay
    // available during a batch.
    m_pick->setEnabled(!locked);
    connect(m_pick, &QPushButton::clicked, this, [this] { pick(); });
    flow->addWidget(m_pick);
    m_tray = new QToolButton(controls);
    m_tray->setText(QStringLiteral("📥"));
    m_tray->setToolTip(l.subjRefFromTray());
    m_tray->setEnabled(!locked);
    connect(m_tray, &QToolButton::clicked, this, [this] { fromAblage(); });
    flow->addWidget(m_tray);
    m_paste = new QToolButton(controls);
    m_paste->setText(QStringLiteral("📋"));
    m_paste->setToolTip(l.styleTilePaste());
    m_paste->setEnabled(!locked);
    connect(m_paste, &QToolButton::clicked, this, [this] { paste(); });
    flow->addWidget(m_paste);
    m_bodyColumn->addWidget(controls);

    if (!names.isEmpty()) {
        m_bodyColumn->addSpacing(8);
        auto* scroll = new QScrollArea(m_body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFixedHeight(88 + 12);
        // The strip scrolls sideways only; the resizable widget setting lets it stretch when the
        // thumbs need less than the full width.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        auto* strip = new QWidget(scroll);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(10);
        for (const QString& name : names) {
            // The file may be unset here; the thumb then stays without a picture but can still be
            // removed.
            auto* thumb = new StyleRefThumb(m_context, name, book.fileForName(name),
                                            book.references().isStyleReferenceEnabled(name), strip);
            m_thumbs << thumb;
            row->addWidget(thumb);
        }
        row->addStretch(1);
        scroll->setWidget(strip);
        m_bodyColumn->addWidget(scroll);
    }
    // Recomputing draws into a variant set, so the button is left out while none is active.
    if (variant) {
        m_bodyColumn->addSpacing(8);
        m_recompute = new QPushButton((batch ? QStringLiteral("⏳  ") : QStringLiteral("🖌  ")) + l.styleTileRecompute(),
                                      m_body);
        m_recompute->setObjectName(QStringLiteral("styleRecompute"));
        m_recompute->setEnabled(!locked && !batch);
        connect(m_recompute, &QPushButton::clicked, this, [this] { recomputeForSet(); });
        m_bodyColumn->addWidget(m_recompute, 0, Qt::AlignLeft);
    }
}

QFuture<void> StyleReferenceTile::generate()
{
    BookEditorProvider& book = *m_context.book;
    const PromptBuilder* builder = book.promptBuilder();
    // Repeats the button's conditions, because the method can be called without it and the state
    // may have moved on. A missing prompt builder also ends it quietly.
    if (!builder || book.saving().isLocked() || book.references().isGeneratingStyleReference() || book.imageJobs().batchTotal() >= 1)
        return QtFuture::makeReadyFuture();
    const QString style = book.project().stylePrompt;
    const QString first = builder->styleReferencePrompt(book.colorMode(), style);
    auto keep = book.shared_from_this();
    PromptDialogOptions options;
    PromptComposer composer;
    // Called when the dialog needs the prompt put together again; a style that was not chosen
    // there falls back to the book's. The captured shared pointer keeps the book alive while the
    // dialog is open.
    composer.compose = [builder, keep, style](const PromptChoices& choices) {
        return builder->styleReferencePrompt(keep->colorMode(), choices.style ? *choices.style : style);
    };
    // Empty choices leave the style unset, so composing gives the same text as `first` as long as
    // the colour mode stays the same.
    composer.initialChoices = PromptChoices{};
    composer.visibleBlocks = {PromptBlock::style};
    options.composer = composer;
    options.resolution = enumFromName<ImageResolution>(book.project().imageResolution);
    // The chosen quality is the book's at once, whatever the dialog's outcome.
    options.onResolutionChanged = [keep](ImageResolution resolution) {
        BookDetailsUpdate update;
        update.imageResolution = resolution;
        // A failure to store the quality is dropped here and does not disturb the prompt dialog.
        keep->details().updateBookDetails(update).onFailed(qApp, [] {});
    };
    return afterAnswer(m_context.confirmPrompt(this, first, uiTexts(this).styleTileGenerateTitle(), std::move(options)),
                       this, [this](const std::optional<QString>& prompt) {
                           // No prompt means the dialog was left without confirming; nothing is
                           // generated then.
                           return prompt ? startGeneration(*prompt) : QtFuture::makeReadyFuture();
                       });
}

QFuture<void> StyleReferenceTile::startGeneration(const QString& prompt)
{
    auto keep = m_context.book->shared_from_this();
    QPointer<StyleReferenceTile> self(this);
    QFuture<void> run;
    try {
        // An exception thrown by the call itself becomes a failed future, so the step below
        // handles early and late failures alike.
        run = keep->references().generateStyleReferenceFromPrompt(prompt);
    } catch (...) {
        run = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    // Capturing `keep` holds the book until the run has ended, even if the tile is gone by then.
    return run.then(qApp, [self, prompt, keep](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (const std::exception&) {
            // The message offers a retry with the same prompt, so edits made in the dialog are not
            // lost. The future returned here does not wait for that retry.
            if (self)
                showErrorSnackBar(self, std::current_exception(), [self, prompt] {
                    if (self)
                        self->startGeneration(prompt);
                });
        }
    });
}

QFuture<void> StyleReferenceTile::pick()
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    const AppLocalizations& l = uiTexts(this);
    const QStringList files = m_context.dialogs().pickImageFiles(this, l.styleTilePickTitle());
    QStringList paths;
    // Empty entries are dropped; if nothing remains, the choice counts as cancelled.
    for (const QString& f : files)
        if (!f.isEmpty())
            paths << f;
    if (paths.isEmpty())
        return QtFuture::makeReadyFuture();
    // The whole chain is reported once: the first file that fails ends it and gives a single
    // message.
    return reportStyleFailure(this, addStyleFilesInOrder(book.shared_from_this(), paths));
}

QFuture<void> StyleReferenceTile::fromAblage()
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    QPointer<StyleReferenceTile> self(this);
    auto keep = book.shared_from_this();
    return pickAblageImageOrHint(this, book, m_context.hooks.ablageRun)
        .then(qApp,
              [self, keep](const std::optional<QString>& path) -> QFuture<void> {
                  // No path means nothing was picked. The tile may also have been closed while the
                  // picker was open, and then nothing is added.
                  if (!path || !self)
                      return QtFuture::makeReadyFuture();
                  return reportStyleFailure(self, keep->references().addStyleReferenceFromFile(*path));
              })
        .unwrap();
}

QFuture<void> StyleReferenceTile::paste()
{
    BookEditorProvider& book = *m_context.book;
    if (book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    const std::optional<QByteArray> bytes = m_context.readClipboard();
    // A clipboard without an image and one that yields zero bytes get the same message.
    if (!bytes || bytes->isEmpty()) {
        showErrorSnackBar(this, uiTexts(this).trayViewClipboardEmpty());
        return QtFuture::makeReadyFuture();
    }
    return reportStyleFailure(this, book.references().addStyleReferenceFromBytes(*bytes));
}

QFuture<void> StyleReferenceTile::recomputeForSet()
{
    BookEditorProvider& book = *m_context.book;
    // The same conditions as on the button, tested again at the moment of the call.
    if (book.saving().isLocked() || book.imageJobs().batchTotal() >= 1 || !book.tray().activeSetIsVariant())
        return QtFuture::makeReadyFuture();
    // The run shows the error of a single picture itself and passes on only the failure of the
    // whole run, which is reported here.
    return reportStyleFailure(this, runStyleRefRecompute(this, m_context, m_context.hooks.describer, m_recomputeRun));
}

#include "moc_style_reference_tile.cpp"
