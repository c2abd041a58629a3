/*
 * Puts a dark overlay over the whole window that shows one subject's reference pictures and lets
 * the user page through, edit, crop, check, promote and delete them. The list, the shown index and
 * the id of the main picture are the overlay's state; actions change them and then call refresh(),
 * which derives the widgets' state from them and from the book. Edits, crops and deletions finish
 * later, so their continuations return to the application thread and check that the overlay still
 * exists before touching it. Dialogs and optional features come from the view context's hooks, and
 * the delete question and tray helpers work without the overlay.
 */
#include "screens/subject_manager/reference_lightbox.h"

#include "widgets/image_error_dialog.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "providers/settings_provider.h"
#include "services/prompts/prompt_builder.h"
#include "widgets/anatomy_check_flow.h"
#include "widgets/confirm_dialog.h"
#include "widgets/file_dialogs.h"
#include "widgets/image_file_actions.h"
#include "widgets/image_info_badge.h"
#include "widgets/snack_bar.h"
#include "widgets/text_fields.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// Pixels kept free on all four sides; relayout() shrinks the overlay's rectangle by this before
// placing anything.
constexpr int kRefLightboxEdge = 24;

// The text is a bare glyph, so the tip also serves as the accessible name. Without a focus policy
// a click leaves the keyboard focus where it was.
QToolButton* refLightboxButton(const QString& glyph, const QString& tip, QWidget* parent, int pixel = 20)
{
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: %1px; padding: 4px; border: none; }"
                                    "QToolButton:disabled { color: rgba(255,255,255,90); }")
                         .arg(pixel));
    return b;
}

// The caller sets the text, because the label of the main-picture button changes in refresh().
QPushButton* refLightboxTonal(QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,220); color: #222; border-radius: 18px;"
                                    " padding: 8px 16px; font-weight: 600; }"
                                    "QPushButton:disabled { background: rgba(255,255,255,150); color: #555; }"));
    return b;
}

} // namespace

// --- view context --------------------------------------------------------------

bool SubjectViewContext::aiAvailable() const
{
    // An access hook decides alone: if it says no, the settings are not asked. Without a hook,
    // missing settings count as unavailable.
    if (hooks.access)
        return hooks.access->aiAvailable();
    return settings && settings->aiAvailable();
}

// Missing settings count as off, so applyEdit() then shows the prompt for confirmation first.
bool SubjectViewContext::quickGenerate() const { return settings && settings->quickGenerate(); }

std::optional<QString> SubjectViewDialogs::pickImageFile(QWidget* parent, const QString& title)
{
    // An empty path stands for a cancelled choice and becomes nullopt, so callers need not test
    // for empty strings.
    const QString chosen = askOpenFileName(parent, title, uiTexts(parent).subjRefPickFilter());
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

QStringList SubjectViewDialogs::pickImageFiles(QWidget* parent, const QString& title)
{
    return askOpenFileNames(parent, title, uiTexts(parent).subjRefPickFilter());
}

std::optional<QByteArray> SubjectViewDialogs::readClipboard() { return readClipboardImage(); }

QFuture<std::optional<QString>> SubjectViewDialogs::confirmPrompt(QWidget* parent, const QString& prompt,
                                                                  const QString& title, PromptDialogOptions options)
{
    // The lambda captures by reference and moves the options out, so it may run only once and only
    // during this call.
    return answerLater<std::optional<QString>>(
        [&](auto give) { openPromptDialog(parent, prompt, title, std::move(options), parent, give); });
}

QFuture<bool> SubjectViewDialogs::confirm(QWidget* parent, LayoutPrefs* prefs, const QString& message,
                                          const QString& title, const ConfirmOptions& options)
{
    return confirmLater(parent, prefs, message, title, options);
}

void SubjectViewDialogs::showImageError(QWidget* parent, std::exception_ptr error, const QString& title)
{
    showImageErrorDialog(parent, error, title);
}

SubjectViewDialogs& SubjectViewDialogs::standard()
{
    // Created on the first call and then shared by all contexts that bring no dialogs of their
    // own.
    static SubjectViewDialogs dialogs;
    return dialogs;
}

SubjectViewDialogs& SubjectViewContext::dialogs() const
{
    return hooks.dialogs ? *hooks.dialogs : SubjectViewDialogs::standard();
}

QFuture<std::optional<QString>> SubjectViewContext::confirmPrompt(QWidget* parent, const QString& prompt,
                                                                  const QString& title,
                                                                  PromptDialogOptions options) const
{
    // Only fields the caller left empty are filled, so a caller can still pass different
    // preferences or another book. The options came in by value, so the caller's copy stays as it
    // was.
    if (!options.prefs)
        options.prefs = prefs;
    if (!options.book)
        options.book = book;
    return dialogs().confirmPrompt(parent, prompt, title, std::move(options));
}

std::optional<QByteArray> SubjectViewContext::readClipboard() const { return dialogs().readClipboard(); }

QFuture<bool> SubjectViewContext::confirm(QWidget* parent, const QString& message, const QString& title,
                                          const ConfirmOptions& options) const
{
    return dialogs().confirm(parent, prefs, message, title, options);
}

void SubjectViewContext::showImageError(QWidget* parent, std::exception_ptr error, const QString& title) const
{
    dialogs().showImageError(parent, error, title);
}

QFuture<void> copyImageToTrayReporting(QWidget* view, BookEditorProvider& book, const QString& path)
{
    // The copy can finish after the view is gone. The picture is then still stored, but no message
    // is shown.
    QPointer<QWidget> self(view);
    // Taking the future instead of its value makes this continuation run on failure too; result()
    // then rethrows into the catch below.
    return addTrayImageStored(book, path).then(qApp, [self](QFuture<bool> done) {
        try {
            const bool stored = done.result();
            if (!self)
                return;
            // False comes from addTrayImageStored() finding the book locked; other failures arrive
            // as exceptions.
            if (stored)
                showSnack(self, uiTexts(self).subjRefCopiedToTray(), SnackKind::success);
            else
                showErrorSnackBar(self, uiTexts(self).subjRefTrayNotStored());
        } catch (...) {
            if (self)
                showErrorSnackBar(self, std::current_exception());
        }
    });
}

// --- delete question -----------------------------------------------------------

DeleteReferenceDialog::DeleteReferenceDialog(QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& l = uiTexts(this);
    setWindowTitle(l.subjRefDeleteTitle());
    setModal(true);
    auto* col = new QVBoxLayout(this);
    auto* title = new QLabel(l.subjRefDeleteTitle(), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    col->addWidget(title);
    auto* text = new QLabel(l.subjRefDeleteText(), this);
    text->setWordWrap(true);
    col->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(l.sharedCancel(), this);
    m_cancel->setFlat(true);
    m_delete = new QPushButton(this);
    m_delete->setFlat(true);
    m_archive = new QPushButton(this);
    // As the default button, Enter picks the answer that keeps a copy in the tray.
    m_archive->setDefault(true);
    // The buttons carry their labels as mnemonic texts with the letter underlined.
    const auto labelled = [](QPushButton* b, const QString& label, QChar letter, const QString& glyph) {
        auto* inner = new QHBoxLayout(b);
        inner->setContentsMargins(12, 4, 12, 4);
        if (!glyph.isEmpty())
            inner->addWidget(new QLabel(glyph, b));
        auto* text = new MnemonicText(label, letter, b);
        // The label lies on top of the button and would otherwise take part in mouse handling;
        // this way clicks reach the button itself.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(text);
        // The button has no text of its own, only child labels, so a screen reader needs the name
        // set here.
        b->setAccessibleName(label);
        // A button computes its size hint from its own text, which is empty here, so the minimum
        // size has to come from the inner layout.
        b->setMinimumWidth(inner->sizeHint().width());
        b->setMinimumHeight(inner->sizeHint().height());
    };
    labelled(m_delete, l.subjRefDeleteOnly(), QLatin1Char('l'), {});
    labelled(m_archive, l.subjRefArchive(), QLatin1Char('v'), QStringLiteral("📥"));
    row->addWidget(m_cancel);
    row->addWidget(m_delete);
    row->addWidget(m_archive);
    col->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answerWith(DeleteReferenceAnswer::none); });
    connect(m_delete, &QPushButton::clicked, this, [this] { answerWith(DeleteReferenceAnswer::deleteOnly); });
    connect(m_archive, &QPushButton::clicked, this, [this] { answerWith(DeleteReferenceAnswer::archive); });
    // These letters must match those underlined above: l deletes only, v archives. The handler
    // treats whatever is not l as archive, so a further letter needs its own branch.
    auto* keys = new DialogMnemonics(QStringLiteral("lv"), this);
    connect(keys, &DialogMnemonics::triggered, this, [this](QChar letter) {
        answerWith(letter == QLatin1Char('l') ? DeleteReferenceAnswer::deleteOnly : DeleteReferenceAnswer::archive);
    });
}

void DeleteReferenceDialog::answerWith(DeleteReferenceAnswer answer)
{
    // Stored before the dialog closes, because confirmDeleteReference() reads the answer once it
    // has closed. Escape goes straight to reject() and leaves the stored answer untouched.
    m_answer = answer;
    if (answer == DeleteReferenceAnswer::none)
        reject();
    else
        accept();
}

// Resolves to true only after the tray has taken the picture, and to false when the book is
// locked. A failed copy skips the continuation and stays in the future as an exception, so callers
// must handle both outcomes.
QFuture<bool> addTrayImageStored(BookEditorProvider& book, const QString& path, const QString& group,
                                 const QString& title)
{
    if (book.saving().isLocked())
        return QtFuture::makeReadyFuture(false);
    return book.tray().addAssetImageFromFile(path, true, group, title).then([] { return true; });
}

QString referenceTrayTitle(const QString& subjectName)
{
    // Without a name the general title is used, which avoids a title with a gap in it. The texts
    // come from the application because no widget is at hand.
    return subjectName.isEmpty() ? uiTexts(qApp).subjRefTrayTitle()
                                 : uiTexts(qApp).subjectsReferenceImageNamed(subjectName);
}

// Resolves to true only after the reference has been deleted. A locked book, a cancelled question,
// a missing file or a copy that was not stored give false, and the reference stays.
QFuture<bool> confirmDeleteReference(QWidget* context, BookEditorProvider& book, const QString& kind,
                                     const ReferenceImage& reference, DeleteReferenceAsk ask)
{
    const AppLocalizations& l = uiTexts(context);
    // The book state deletes references even in a locked book; the lock must hold here.
    if (book.saving().isLocked()) {
        showSnack(context, l.subjRefLockedKept());
        return QtFuture::makeReadyFuture(false);
    }
    // Looked up before the question opens; the archive branch copies this very path.
    const std::optional<QString> file = book.references().referenceImageFile(reference);
    QPointer<QWidget> view(context);
    // Keeps the book alive while the dialog is open and the copy and deletion run. The book must
    // therefore be owned by a shared pointer.
    auto keep = book.shared_from_this();
    // The answer is read once the dialog has closed.
    const auto answered = [view, keep, kind, reference, file](DeleteReferenceDialog& dialog) -> QFuture<bool> {
        const DeleteReferenceAnswer answer = dialog.answer();
        if (answer == DeleteReferenceAnswer::none)
            return QtFuture::makeReadyFuture(false);
        // Holds copies of all it needs, because it may run long after this function has returned,
        // once the tray copy is done. The archived flag changes only the message, not the
        // deletion.
        const auto removeIt = [view, keep, kind, reference, archived = answer == DeleteReferenceAnswer::archive]() {
            return keep->references().deleteReference(kind, reference).then(qApp, [view, archived] {
                if (view)
                    showSnack(view, archived ? uiTexts(view).subjRefArchived() : uiTexts(view).subjRefDeleted());
                return true;
            });
        };
        if (answer == DeleteReferenceAnswer::deleteOnly)
            return removeIt();
        // Read while the reference still exists; the name serves as the tray group and as part of
        // the title.
        const QString name = keep->subjects().subjectName(kind, reference.ownerId);
        // With no file there is nothing to archive, so the reference is kept.
        if (!file)
            return QtFuture::makeReadyFuture(false);
        // Delete only once the copy really is in the tray.
        return addTrayImageStored(*keep, *file, name, referenceTrayTitle(name))
            .then(qApp,
                  [view, removeIt](bool stored) -> QFuture<bool> {
                      // The book can be locked while the question is open, which is how a copy
                      // ends up not stored. If the copy fails with an exception this lambda does
                      // not run at all, so nothing is deleted in that case either.
                      if (!stored) {
                          if (view)
                              showErrorSnackBar(view, uiTexts(view).subjRefNotArchived());
                          return QtFuture::makeReadyFuture(false);
                      }
                      return removeIt();
                  })
            .unwrap();
    };
    return answerDialog<bool>(new DeleteReferenceDialog(context), context, ask, answered);
}

// --- lightbox ------------------------------------------------------------------

ReferenceLightbox::ReferenceLightbox(SubjectViewContext context, const QString& kind,
                                     std::vector<ReferenceImage> references, int index, QWidget* window)
    : QWidget(window), m_context(std::move(context)), m_book(*m_context.book), m_kind(kind),
      m_refs(std::move(references)), m_window(window)
{
    setObjectName(QStringLiteral("referenceLightbox"));
    // Closing destroys the overlay, which is why continuations hold a QPointer to it instead of a
    // plain this.
    setAttribute(Qt::WA_DeleteOnClose);
    const AppLocalizations& l = uiTexts(this);
    // With three pictures an index of 7 becomes 2 and -1 becomes 0. The empty list is handled
    // apart, because clamping to an upper bound of -1 would be undefined.
    m_index = m_refs.empty() ? 0 : std::clamp(index, 0, int(m_refs.size()) - 1);
    // The main picture is remembered by id, since positions shift when pictures are removed. If
    // none is flagged, the first one counts as main.
    const auto primary = std::find_if(m_refs.begin(), m_refs.end(), [](const ReferenceImage& r) { return r.isPrimary; });
    if (primary != m_refs.end())
        m_primaryId = primary->id;
    else if (!m_refs.empty())
        m_primaryId = m_refs.front().id;

    m_picture = new LightboxPicture(this);
    connect(m_picture, &LightboxPicture::clicked, this, &ReferenceLightbox::closeBox);

    m_busy = new QWidget(this);
    m_busy->setAttribute(Qt::WA_StyledBackground);
    // Clicks during an edit pass through the veil to the picture, so the lightbox can still be
    // closed.
    m_busy->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_busy->setStyleSheet(QStringLiteral("background: rgba(0,0,0,120);"));
    auto* busyCol = new QVBoxLayout(m_busy);
    busyCol->addStretch(1);
    auto* spin = new QProgressBar(m_busy);
    // Equal limits make Qt show a moving bar without a percentage, as the duration is unknown.
    spin->setRange(0, 0);
    spin->setMaximumWidth(120);
    busyCol->addWidget(spin, 0, Qt::AlignHCenter);
    busyCol->addSpacing(12);
    m_busyText = new QLabel(m_busy);
    m_busyText->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: 600;"));
    busyCol->addWidget(m_busyText, 0, Qt::AlignHCenter);
    busyCol->addStretch(1);

    m_prev = refLightboxButton(QStringLiteral("‹"), l.sceneLbPrev(), this, 40);
    m_next = refLightboxButton(QStringLiteral("›"), l.sceneLbNext(), this, 40);
    connect(m_prev, &QToolButton::clicked, this, [this] { move(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { move(+1); });

    m_top = new QWidget(this);
    auto* top = new QHBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    m_counter = new QLabel(m_top);
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setStyleSheet(QStringLiteral("background: rgba(0,0,0,138); color: white; border-radius: 8px;"
                                            " padding: 4px 10px; margin: 8px;"));
    top->addWidget(m_counter);
    top->addStretch(1);
    m_describeButton = refLightboxButton(QStringLiteral("ℹ"), l.subjRefDescribeTip(), m_top);
    m_cropButton = refLightboxButton(QStringLiteral("⟲"), l.subjRefCropTip(), m_top);
    m_anatomyButton = refLightboxButton(QStringLiteral("🧍"), l.imgPanelAnatomy(), m_top);
    m_closeButton = refLightboxButton(QStringLiteral("✕"), l.sceneLbClose(), m_top);
    for (QToolButton* b : {m_describeButton, m_cropButton, m_anatomyButton, m_closeButton})
        top->addWidget(b);
    connect(m_describeButton, &QToolButton::clicked, this, &ReferenceLightbox::describe);
    connect(m_cropButton, &QToolButton::clicked, this, &ReferenceLightbox::cropImage);
    connect(m_anatomyButton, &QToolButton::clicked, this, [this] { checkAnatomy(); });
    connect(m_closeButton, &QToolButton::clicked, this, &ReferenceLightbox::closeBox);

    m_badge = new ImageInfoBadge(this);
    m_badge->setPageSize(std::nullopt, std::nullopt);

    m_bottom = new QWidget(this);
    auto* bottomCol = new QVBoxLayout(m_bottom);
    bottomCol->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_primaryButton = refLightboxTonal(m_bottom);
    m_deleteButton = refLightboxTonal(m_bottom);
    m_deleteButton->setText(QStringLiteral("🗑  ") + l.sharedDelete());
    buttons->addWidget(m_primaryButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch(1);
    bottomCol->addLayout(buttons);
    connect(m_primaryButton, &QPushButton::clicked, this, &ReferenceLightbox::makePrimary);
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteShown(); });
    m_bar = new RefineBar(l.refineHintReference(), RefineBar::NoParts, {}, m_bottom);
    connect(m_bar, &RefineBar::applyRequested, this, [this] { applyEdit(); });
    bottomCol->addWidget(m_bar);

    m_keys = new LightboxShortcuts(this);
    connect(m_keys, &LightboxShortcuts::previousRequested, this, [this] { move(-1); });
    connect(m_keys, &LightboxShortcuts::nextRequested, this, [this] { move(+1); });
    connect(m_keys, &LightboxShortcuts::closeRequested, this, [this] { closeBox(); });
    // The overlay is a plain child without a layout around it, so it has to take the window's size
    // now and follow later resizes through the event filter.
    if (m_window) {
        m_window->installEventFilter(this);
        setGeometry(m_window->rect());
    }
    // Stands after the widgets are built, because refresh() uses them without null checks. The
    // direct call that follows sets up the first picture.
    onBookChanged(&m_book, this, BookChange::References | BookChange::Jobs | BookChange::Pictures | BookChange::ImageSets | BookChange::Details | BookChange::Scenes, &ReferenceLightbox::refresh);
    refresh();
}

ReferenceLightbox::~ReferenceLightbox() = default;

// The box belongs to the window and deletes itself when closed, so callers should not hold the
// returned pointer beyond that. With a null context there is no parent and the box opens as a
// window of its own.
ReferenceLightbox* showReferenceLightbox(QWidget* context, const SubjectViewContext& view, const QString& kind,
                                         const std::vector<ReferenceImage>& references, int index)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* box = new ReferenceLightbox(view, kind, references, index, window);
    box->show();
    box->raise();
    box->setFocus(Qt::OtherFocusReason);
    return box;
}

// Out-of-range positions give nothing, including position 0 of an empty list. cropImage() and
// describe() rely on this as their check before they go on.
std::optional<QString> ReferenceLightbox::fileAt(int index) const
{
    if (index < 0 || index >= count())
        return std::nullopt;
    return m_book.references().referenceImageFile(m_refs[std::size_t(index)]);
}

QString ReferenceLightbox::counterText() const
{
    if (m_refs.empty())
        return {};
    const AppLocalizations& l = uiTexts(this);
    // Compares ids instead of the isPrimary flag, because makePrimary() updates only the stored
    // id.
    const bool main = m_refs[std::size_t(m_index)].id == m_primaryId;
    return main ? l.subjRefCounterMain(m_index + 1, count()) : l.subjectsImageCounter(m_index + 1, count());
}

// Brings the widgets in line with the current state and may be called at any time. Code that
// changes the list, the index or the main picture has to call it afterwards.
void ReferenceLightbox::refresh()
{
    const AppLocalizations& l = uiTexts(this);
    const bool any = !m_refs.empty();
    for (QWidget* w : std::initializer_list<QWidget*>{m_picture, m_busy, m_prev, m_next, m_top, m_badge, m_bottom})
        w->setVisible(any);
    if (!any)
        return;
    // Needed after a deletion at the end: with three pictures and index 2, removing the last
    // leaves two, and the index falls to 1.
    if (m_index >= count())
        m_index = count() - 1;
    const ReferenceImage& ref = m_refs[std::size_t(m_index)];
    const std::optional<QString> file = fileAt(m_index);
    const bool main = ref.id == m_primaryId;
    // Asked per owner, not per picture, so while one picture is being edited the owner's other
    // pictures show the veil too.
    const bool busy = m_book.references().isGeneratingRef(ref.ownerId);
    const bool ai = m_context.aiAvailable();
    const bool locked = m_book.saving().isLocked();

    m_picture->setImage(file.value_or(QString()), m_book.imageEpoch());
    // Narrows the general setVisible() above, which has just shown the veil and both arrows along
    // with the rest.
    m_busy->setVisible(busy);
    m_busyText->setText(m_book.imageJobs().isRetryingAfterTimeout() ? l.sceneLbRetrying() : l.subjRefEditing());
    m_prev->setVisible(m_index >= 1);
    m_next->setVisible(m_index < count() - 1);
    m_counter->setText(counterText());
    m_describeButton->setVisible(bool(m_context.hooks.lightbox.describeImage));
    // Every change of a picture adds a reference, which a locked book must not get.
    m_cropButton->setVisible(bool(m_context.hooks.lightbox.openEditor));
    m_cropButton->setEnabled(!locked);
    m_anatomyButton->setVisible(bool(m_context.hooks.checkAnatomy));
    m_anatomyButton->setEnabled(!busy && !locked);
    m_badge->setFile(file, m_book.imageEpoch());
    m_primaryButton->setText(main ? QStringLiteral("★  ") + l.subjRefPrimary()
                                  : QStringLiteral("☆  ") + l.subjRefMakePrimary());
    m_primaryButton->setEnabled(!main && !locked);
    m_deleteButton->setEnabled(!locked);
    // The bar is hidden, not just disabled, when AI is unavailable or the book is locked; during
    // an edit it stays visible but disabled.
    m_bar->setVisible(ai && !locked);
    m_bar->setBusy(busy);
    m_bar->setEnabled(!busy);
    // The counter text and the hidden bar change size hints, so the positions must be computed
    // again.
    relayout();
}

void ReferenceLightbox::relayout()
{
    // For an overlay of 1000 by 800 this gives 952 by 752 starting at (24, 24), with right() at
    // 975 and bottom() at 775. A bottom block 100 high then starts at 675.
    const QRect area = rect().adjusted(kRefLightboxEdge, kRefLightboxEdge, -kRefLightboxEdge, -kRefLightboxEdge);
    m_picture->setGeometry(area);
    m_busy->setGeometry(area);
    const QSize chevron = m_prev->sizeHint();
    m_prev->setGeometry(area.left() + 4, area.center().y() - chevron.height() / 2, chevron.width(), chevron.height());
    m_next->setGeometry(area.right() - 4 - chevron.width(), area.center().y() - chevron.height() / 2, chevron.width(),
                        chevron.height());
    m_top->setGeometry(area.left(), area.top(), area.width(), m_top->sizeHint().height());
    m_badge->adjustSize();
    m_badge->move(area.left() + 8, area.top() + 46);
    const int bottomH = m_bottom->sizeHint().height();
    m_bottom->setGeometry(area.left(), area.bottom() - bottomH, area.width(), bottomH);
    // Each raise() puts the widget above those before it, so the veil ends up over the picture but
    // below the arrows, buttons and bar, which stay reachable during an edit.
    for (QWidget* w : std::initializer_list<QWidget*>{m_busy, m_prev, m_next, m_top, m_badge, m_bottom})
        w->raise();
}

void ReferenceLightbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 222)); // 87 % black
}

void ReferenceLightbox::mousePressEvent(QMouseEvent* event)
{
    // Besides the margin this also gets presses that child widgets ignore, such as those on empty
    // space between the buttons. Other mouse buttons end here without effect and do not reach the
    // window.
    if (event->button() == Qt::LeftButton)
        closeBox();
}

void ReferenceLightbox::resizeEvent(QResizeEvent*) { relayout(); }

bool ReferenceLightbox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        setGeometry(m_window->rect());
    // The resize is only observed; the window still handles its own event.
    return QWidget::eventFilter(watched, event);
}

void ReferenceLightbox::closeBox()
{
    // Several paths lead here, such as the picture, the keys and the last deletion. The flag keeps
    // closed() to one emission and is set first, so code run by the signal already sees it.
    if (m_closing)
        return;
    m_closing = true;
    emit closed();
    close();
}

void ReferenceLightbox::move(int step)
{
    const int to = m_index + step;
    // Paging stops at both ends without wrapping round: a step of -1 from index 0 changes nothing.
    if (to < 0 || to >= count())
        return;
    m_index = to;
    refresh();
}

void ReferenceLightbox::makePrimary()
{
    if (m_refs.empty() || m_book.saving().isLocked())
        return;
    // A copy, so the id stays valid whatever happens to the list during the calls below.
    const ReferenceImage ref = m_refs[std::size_t(m_index)];
    m_book.references().setPrimaryReference(m_kind, ref.ownerId, ref.id).onFailed(qApp, [] {});
    // The star moves at once without waiting for the store. The isPrimary flags in the list keep
    // their old values, so this id is what counts from here on.
    m_primaryId = ref.id;
    refresh();
}

void ReferenceLightbox::addResult(const ReferenceImage& row)
{
    // After closeBox() the object can live on until Qt deletes it, so a valid pointer alone does
    // not mean the overlay is still in use.
    if (m_closing)
        return;
    m_refs.push_back(row);
    // The new picture is appended and shown at once, even if the user has paged elsewhere
    // meanwhile: the fifth picture gets index 4.
    m_index = count() - 1;
    refresh();
}

QFuture<void> ReferenceLightbox::applyEdit()
{
    const QString instruction = m_bar->text().trimmed();
    if (instruction.isEmpty() || m_refs.empty())
        return QtFuture::makeReadyFuture();
    // Fixed now, so paging while the prompt dialog is open does not change which picture is
    // edited.
    const ReferenceImage ref = m_refs[std::size_t(m_index)];
    const PromptBuilder* builder = m_book.promptBuilder();
    // Without a prompt builder the typed instruction is used as it stands.
    QString prompt = builder ? builder->editInstructionPrompt(instruction) : instruction;
    const auto go = [this, ref](const QString& chosen) {
        // The field is emptied only when the edit really starts, so cancelling the dialog keeps
        // the typed text.
        m_bar->setText(QString());
        return runEdit(ref, chosen);
    };
    if (m_context.quickGenerate())
        return go(prompt);
    const AppLocalizations& l = uiTexts(this);
    PromptDialogOptions options;
    options.confirmLabel = l.editInstructionApply();
    // The lightbox may be closing by the time the prompt is confirmed.
    return afterAnswer(m_context.confirmPrompt(this, prompt, l.subjRefEditTitle(), options), this,
                       [this, go](const std::optional<QString>& chosen) {
                           return chosen && !m_closing ? go(*chosen) : QtFuture::makeReadyFuture();
                       });
}

QFuture<void> ReferenceLightbox::runEdit(const ReferenceImage& row, const QString& prompt)
{
    QPointer<ReferenceLightbox> self(this);
    QFuture<std::optional<ReferenceImage>> edit;
    // A call that throws at once is turned into a failed future, so both kinds of failure reach
    // the same handler and its retry.
    try {
        edit = m_book.references().editReference(m_kind, row, prompt);
    } catch (...) {
        edit = QtFuture::makeExceptionalFuture<std::optional<ReferenceImage>>(std::current_exception());
    }
    return edit.then(qApp, [self, row, prompt](QFuture<std::optional<ReferenceImage>> done) {
        try {
            const std::optional<ReferenceImage> result = done.result();
            // An empty result means there is no picture to add, and the list stays unchanged.
            if (result && self)
                self->addResult(*result);
        } catch (const std::exception&) {
            if (self && !self->m_closing) {
                // The message goes on the window where there is one, so it does not depend on the
                // overlay. It can therefore outlast it, which is why the retry checks the pointer
                // again; it repeats the same picture and prompt even after paging.
                QWidget* host = self->m_window ? self->m_window.data() : self.data();
                showErrorSnackBar(host, std::current_exception(), [self, row, prompt] {
                    if (self)
                        self->runEdit(row, prompt);
                });
            }
        }
    });
}

QFuture<void> ReferenceLightbox::checkAnatomy()
{
    if (!m_context.hooks.checkAnatomy || m_refs.empty() || m_book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    QPointer<ReferenceLightbox> self(this);
    AnatomyCheckRun run;
    run.check = m_context.hooks.checkAnatomy;
    run.characters = m_book.characters();
    // The picture at the moment the check asks: a re-check examines the fixed picture.
    run.loadImage = [self]() -> QFuture<std::optional<QByteArray>> {
        if (!self || self->m_refs.empty())
            return QtFuture::makeReadyFuture(std::optional<QByteArray>());
        // Reads the index when called, not when the check began. After a fix addResult() has moved
        // the index to the new picture, so the next look sees the result.
        return loadImageFileBytes(self->fileAt(self->m_index));
    };
    // With its own hold on the book and a copy of the kind, a fix that has started can finish
    // after the overlay is gone; its result is then just not shown.
    auto keep = m_book.shared_from_this();
    const QString kind = m_kind;
    run.applyFix = [self, keep, kind](const QString& instruction) -> QFuture<void> {
        if (!self || self->m_refs.empty())
            return QtFuture::makeReadyFuture();
        const ReferenceImage ref = self->m_refs[std::size_t(self->m_index)];
        // This continuation takes the value, not the future, so a failed edit skips it and is
        // passed on to the anatomy check.
        return keep->references().editReference(kind, ref, instruction).then(qApp, [self](const std::optional<ReferenceImage>& r) {
            if (r && self)
                self->addResult(*r);
        });
    };
    return runAnatomyCheck(this, std::move(run), m_context.access());
}

void ReferenceLightbox::cropImage()
{
    // Also covers the empty list, so the access to the list below stays in range.
    const std::optional<QString> file = fileAt(m_index);
    if (!file || !m_context.hooks.lightbox.openEditor || m_book.saving().isLocked())
        return;
    const ReferenceImage ref = m_refs[std::size_t(m_index)];
    const AppLocalizations& l = uiTexts(this);
    QPointer<ReferenceLightbox> self(this);
    auto keep = m_book.shared_from_this();
    const QString kind = m_kind;
    m_context.hooks.lightbox.openEditor(
        this, *file, l.subjRefCropSave(), l.subjRefCropSaved(), [self, keep, kind, ref](const QByteArray& bytes) {
            // The cropped bytes become a new reference; the original is not replaced. Then the
            // owner's whole list is read again, and unwrap() waits for that inner future before
            // the rows are used.
            return keep->references().addReferenceFromBytes(kind, ref.ownerId, bytes)
                .then(qApp, [keep, ownerId = ref.ownerId] { return keep->references().activeReferenceImages(ownerId); })
                .unwrap()
                .then(qApp, [self](const std::vector<ReferenceImage>& rows) {
                    // An empty list is ignored, so the pictures shown so far stay. Otherwise the
                    // last row is shown, taken to be the one just added.
                    if (!self || self->m_closing || rows.empty())
                        return;
                    self->m_refs = rows;
                    self->m_index = self->count() - 1;
                    self->refresh();
                });
        });
}

QFuture<void> ReferenceLightbox::deleteShown()
{
    if (m_refs.empty() || m_book.saving().isLocked())
        return QtFuture::makeReadyFuture();
    const ReferenceImage ref = m_refs[std::size_t(m_index)];
    QPointer<ReferenceLightbox> self(this);
    // The question and its messages hang on the window where there is one, so they survive the
    // lightbox closing.
    QWidget* host = m_window ? m_window.data() : this;
    return confirmDeleteReference(host, m_book, m_kind, ref, m_context.hooks.askDelete)
        .then(qApp, [self, id = ref.id](bool deleted) {
            if (!deleted || !self || self->m_closing)
                return;
            // Searched by id because the list may have grown or been replaced while the question
            // was open, which would make a remembered index wrong.
            const auto at = std::find_if(self->m_refs.begin(), self->m_refs.end(),
                                         [&id](const ReferenceImage& r) { return r.id == id; });
            if (at != self->m_refs.end())
                self->m_refs.erase(at);
            if (self->m_refs.empty()) {
                self->closeBox();
                return;
            }
            // The index stays as it is, so deleting the second of five shows the former third;
            // refresh() lowers it only when it lies past the end.
            self->refresh();
        });
}

void ReferenceLightbox::describe()
{
    const std::optional<QString> file = fileAt(m_index);
    if (!file || !m_context.hooks.lightbox.describeImage)
        return;
    QPointer<ReferenceLightbox> self(this);
    // The file is read in the background. The overlay is checked again before the hook gets the
    // bytes, and a failed read ends in the empty handler without a message.
    imageai::readImageFileBytes(*file)
        .then(qApp,
              [self](const QByteArray& bytes) {
                  if (self && !self->m_closing)
                      self->m_context.hooks.lightbox.describeImage(self, bytes);
              })
        .onFailed(qApp, [] {});
}

#include "moc_reference_lightbox.cpp"
