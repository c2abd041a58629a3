/*
 * Derives one set of figures from the open book and shows it twice: as the summary line of a
 * collapsible card and as chips, progress and a button in the card's body. A book change runs the
 * refresh, which recomputes the summary and then rebuilds the body from scratch, provided the body
 * has been built. The storage figure takes a slower path: it is requested asynchronously, and its
 * chip is relabelled in place when the answer arrives. Drawing the missing pictures goes through
 * the permission check and a confirmation before it reaches the book's image jobs.
 */
#include "screens/book_editor/book_info_card.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "screens/book_editor/illustration_progress.h"
#include "models/dedication.h"
#include "utils/storage_paths.h"
#include "widgets/ai_availability.h"
#include "widgets/flow_layout.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "widgets/shared_icons.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// A word is counted at each step from blank to non-blank, so repeated spaces add nothing: "Ein
// Haus" gives 2 and an empty text gives 0. A no-break space inside the text is not a separator
// here, so two words joined by one count as a single word.
int bookInfoWordCount(const QString& text)
{
    // The runs between ASCII white space (what a split at "\\s+" gives) in
    // the trimmed text, counted in one pass: the card counts every scene on
    // each refresh, and splitting each text cost the page a twentieth of its
    // opening.
    int words = 0;
    bool inWord = false;
    for (const QChar c : QStringView(text).trimmed()) {
        const char16_t u = c.unicode();
        // Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
        const bool blank = u == u' ' || (u >= 9 && u <= 13);
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    return words;
}

} // namespace

// Hidden scenes are skipped before anything is added, so their words and blank pages do not count
// either. The optional limits of the project shape both the labels and the warning flags; an unset
// limit never causes a warning.
BookInfoFigures BookInfoFigures::of(const BookEditorProvider& book)
{
    const AppLocalizations& t = uiTexts(nullptr);
    const Project& p = book.project();
    BookInfoFigures f;
    for (const Scene& scene : book.scenes()) {
        if (scene.hidden)
            continue;
        ++f.visible;
        if (scene.imageFile)
            ++f.illustrated;
        f.words += bookInfoWordCount(scene.sceneText);
        // A scene with a blank page on both sides adds 2.
        f.blankPages += (scene.blankBefore ? 1 : 0) + (scene.blankAfter ? 1 : 0);
    }
    f.hidden = book.hiddenSceneCount();
    f.missing = book.imageJobs().missingImageCount();
    const bool dedicationPage = dedication::hasDedicationPage(p);
    if (dedicationPage)
        f.specialPages << t.bookInfoDedication();
    if (p.showAuthorPage)
        f.specialPages << t.bookInfoAuthorPage();
    if (p.showImprint)
        f.specialPages << t.bookInfoImprint();
    if (f.blankPages > 0)
        f.specialPages << t.bookEditorBlankPages(f.blankPages);
    if (f.hidden > 0)
        f.specialPages << t.bookEditorHiddenScenes(f.hidden);
    // Hidden scenes are named in the list above but are not part of this sum, as they add no page.
    // With 2 blank pages, a dedication and an imprint but no author page, the count is 2 + 1 + 0 +
    // 1 = 4.
    f.specialPageCount = f.blankPages + (dedicationPage ? 1 : 0) + (p.showAuthorPage ? 1 : 0) + (p.showImprint ? 1 : 0);
    f.pagesShort = p.maxPages ? t.bookEditorPagesLabelMax(f.visible, static_cast<int>(*p.maxPages))
                              : t.bookInfoPages(f.visible);
    f.pagesLabel = f.specialPageCount > 0 ? t.bookEditorPagesPlusSpecial(f.pagesShort, f.specialPageCount) : f.pagesShort;
    // Only visible scenes are held against the limit, not the special pages: 24 scenes with a
    // limit of 24 and 4 special pages do not warn, while 25 scenes do.
    f.pagesOverLimit = p.maxPages && f.visible > *p.maxPages;
    // One limit is enough for the target form; the missing side then shows as an ellipsis.
    if (!p.minWords && !p.maxWords) {
        f.wordsLabel = t.bookInfoWords(f.words);
    } else {
        const QString ellipsis = QStringLiteral("…");
        f.wordsLabel = t.bookEditorWordsWithTarget(f.words, p.minWords ? QString::number(*p.minWords) : ellipsis,
                                                   p.maxWords ? QString::number(*p.maxWords) : ellipsis);
    }
    // Both limits are inclusive: with a target of 500 to 800 words, exactly 500 or 800 is on
    // target, while 499 or 801 is off.
    f.wordsOffTarget = (p.minWords && f.words < *p.minWords) || (p.maxWords && f.words > *p.maxWords);
    return f;
}

BookInfoCard::BookInfoCard(BookEditorProvider& book, BookInfoCardEnv env, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("bookInfoCard"));
    // From here on the confirm callback is used without a check, so an environment that brings
    // none gets the default.
    if (!m_env.confirm)
        m_env.confirm = defaultJobConfirm(m_env.prefs);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An open card calls the body builder from inside this constructor, before m_card is assigned.
    // Code reached from buildBody must therefore not use m_card; the summary, which does, is set
    // afterwards.
    m_card = new CollapsibleCard(QStringLiteral("ℹ"), uiTexts(this).bookInfoTitle(),
                                 QStringLiteral("editor.bookInfoExpanded"), m_env.prefs, CollapsibleCard::HostedBodyBuilder([this](QWidget* host) { return buildBody(host); }),
                                 true, QString(), nullptr, this);
    layout->addWidget(m_card);
    // Neither the image sets nor the print state are among its figures: the
    // sets' counts and the print scan that follow the opening build nothing again.
    onBookChanged(&m_book, this,
                  bookchanges::allBut(BookChange::Status | BookChange::Texts | BookChange::ImageSets | BookChange::Print),
                  &BookInfoCard::refresh);
    // The open card built its body already; the folded one waits for its first opening.
    refreshSummary();
}

// The body and its layout must be stored before rebuildBody runs, because that returns early while
// either is null.
QWidget* BookInfoCard::buildBody(QWidget* host)
{
    auto* body = new QWidget(host);
    m_body = body;
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(10);
    rebuildBody();
    return body;
}

// Empty until the body has been built for the first time.
QList<InfoChip*> BookInfoCard::chips() const
{
    return m_chipRow ? m_chipRow->findChildren<InfoChip*>(QString(), Qt::FindDirectChildrenOnly) : QList<InfoChip*>();
}

void BookInfoCard::refreshSummary()
{
    const BookInfoFigures f = BookInfoFigures::of(m_book);
    m_card->setSummary(uiTexts(this).bookEditorBookInfoSummary(f.illustrated, f.visible, f.pagesShort, f.words));
}

// On a card never opened, rebuildBody returns before asking for the storage size. The cleared flag
// then stays cleared, and the first opening makes the request.
void BookInfoCard::refresh()
{
    refreshSummary();
    // A change may have added pictures or recordings: ask again (the book keeps a 30 s cache).
    m_storageRequested = false;
    rebuildBody();
}

// Asks at most once until refresh clears the flag. The answer is queued to the event loop, so
// rebuildBody, which calls this first, has created the storage chip by the time the label is set.
void BookInfoCard::requestStorage()
{
    if (m_storageRequested)
        return;
    m_storageRequested = true;
    QPointer<BookInfoCard> self = this;
    QFuture<qint64> bytes = m_book.tray().storageBytes();
    // The continuation takes the future itself rather than its value, so it also runs after a
    // failure, and result() rethrows inside the try block. A failed request leaves the previous
    // text standing and is not repeated before the next refresh.
    bytes.then(QCoreApplication::instance(), [self](QFuture<qint64> done) {
        if (!self)
            return;
        QString text;
        try {
            text = formatMegabytes(done.result());
        } catch (...) {
            return;
        }
        // Delivered from the event loop even when the figure was cached.
        QMetaObject::invokeMethod(
            self.data(),
            [self, text] {
                // An unchanged figure ends here, so storageShown is not emitted for it.
                if (!self || self->m_storageText == text)
                    return;
                self->m_storageText = text;
                // Only the storage chip changes: the rest of the body stays as built.
                if (self->m_storageChip)
                    self->m_storageChip->setLabel(self->storageChipLabel());
                emit self->storageShown();
            },
            Qt::QueuedConnection);
    });
}

QString BookInfoCard::storageChipLabel() const
{
    // The ellipsis stands in until a first figure arrives; later rebuilds show the last known
    // figure while a new one is on its way.
    return uiTexts(this).bookEditorStorageSize(m_storageText.isEmpty() ? QStringLiteral("…") : m_storageText);
}

// Replaces the whole content of the body, including the child pointers kept in members. Those
// point to widgets awaiting deletion until they are reassigned further down, so nothing in between
// may use them.
void BookInfoCard::rebuildBody()
{
    if (!m_body || !m_bodyLayout)
        return;
    requestStorage();
    const AppLocalizations& t = uiTexts(this);
    const BookInfoFigures f = BookInfoFigures::of(m_book);
    const Project& p = m_book.project();
    // Taking an item out of the layout passes its ownership to the caller, and deleting the item
    // does not delete its widget. Both have to be disposed of separately.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from the picture at once, deleted once the event loop is back.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_chipRow = new QWidget(m_body);
    m_chipRow->setObjectName(QStringLiteral("bookInfoChips"));
    auto* flow = new FlowLayout(m_chipRow, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto chip = [&](const QString& icon, const QString& label, const QString& tooltip, bool warn) {
        auto* made = new InfoChip(icon, label, tooltip, warn, m_chipRow);
        flow->addWidget(made);
        return made;
    };
    chip(QStringLiteral("🖼"), t.bookEditorScenesIllustrated(f.illustrated, f.visible), QString(), false);
    chip(QStringLiteral("📖"), f.pagesLabel,
         f.specialPages.isEmpty() ? QString() : t.bookEditorSpecialPagesTooltip(f.specialPages.join(QStringLiteral(", "))),
         f.pagesOverLimit);
    chip(QStringLiteral("▭"), label(enumFromName<ImageAspect>(p.imageAspect)), t.bookInfoAspectTooltip(), false);
    chip(QStringLiteral("📝"), f.wordsLabel, QString(), f.wordsOffTarget);
    if (!m_book.references().styleReferenceImages().isEmpty()) {
        const QStringList refs = m_book.references().styleReferenceImages();
        chip(QStringLiteral("🎨"), t.bookInfoStyleRefSet(), refs.first(), false);
    }
    m_storageChip = chip(QStringLiteral("💾"), storageChipLabel(), t.bookInfoStorageTooltip(), false);
    if (p.generatedImageCount > 0) {
        const int made = static_cast<int>(p.generatedImageCount);
        chip(QStringLiteral("💳"), t.bookEditorAiImageCount(made, approxCostLabel(m_env.usage, made)),
             t.bookEditorAiImageCountTooltip(static_cast<int>(p.generatedDraftCount),
                                             static_cast<int>(p.generatedStandardCount),
                                             static_cast<int>(p.generatedHighCount)),
             false);
    }
    m_bodyLayout->addWidget(m_chipRow);
    // A book without visible scenes gets no progress view, so the total passed to it is never
    // zero.
    if (f.visible > 0)
        m_bodyLayout->addWidget(new IllustrationProgressView(f.illustrated, f.visible, m_body));
    m_style = new WrappedLabel(p.stylePrompt.trimmed().isEmpty() ? t.bookInfoNoStylePrompt()
                                                                 : t.bookEditorStylePrompt(p.stylePrompt),
                               m_body);
    m_style->setObjectName(QStringLiteral("bookInfoStylePrompt"));
    // The prompt is free text; as plain text, any markup in it is shown literally instead of being
    // rendered.
    m_style->setTextFormat(Qt::PlainText);
    QFont small = m_style->font();
    small = uifont::scaled(small, 0.9);
    m_style->setFont(small);
    m_style->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(m_style).name()));
    // Caps the label at two lines plus 2 pixels: a line spacing of 16 gives 34. It is measured
    // with the reduced font, so the font has to be settled first.
    m_style->setMaximumHeight(QFontMetrics(small).lineSpacing() * 2 + 2);
    m_bodyLayout->addWidget(m_style);
    // The button exists only while pictures are missing. Without this reset, generateButton()
    // would keep returning the old one, which is about to be deleted.
    m_generate = nullptr;
    if (f.missing > 0) {
        m_generate = new QPushButton(QStringLiteral("🖼  ") + t.bookEditorGenerateAllMissing(f.missing), m_body);
        m_generate->setObjectName(QStringLiteral("bookInfoGenerateMissing"));
        m_generate->setEnabled(aiButtonsEnabled(m_env.access ? *m_env.access : aiAccessOf(this)));
        m_generate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_generate, &QPushButton::clicked, this, &BookInfoCard::generateMissing);
        m_bodyLayout->addWidget(m_generate);
    }
    // Parts made in a body already on screen show at once, not one frame
    // after the old ones went.
    if (m_body->isVisible())
        for (int i = 0; i < m_bodyLayout->count(); ++i)
            if (QWidget* w = m_bodyLayout->itemAt(i)->widget())
                w->show();
}

void BookInfoCard::generateMissing()
{
    QPointer<BookInfoCard> self = this;
    // The card may be gone once the permission check returns, so the guarded pointer is tested
    // before any member is touched.
    const bool allowed = ensureAiAllowed(this, m_env.access);
    if (!allowed || !self)
        return;
    // The question names these scenes; exactly these are drawn, never a hidden one.
    QSet<QString> confirmed;
    // The ids are collected before the question and passed by value to its callback. A scene added
    // while the question is open is therefore not drawn, and the number asked about matches the
    // set handed over.
    for (const Scene& scene : m_book.scenes())
        if (!scene.hidden && !scene.imageFile)
            confirmed.insert(scene.id);
    if (confirmed.isEmpty())
        return;
    const int count = static_cast<int>(confirmed.size());
    const AppLocalizations& t = uiTexts(this);
    ConfirmOptions options;
    options.confirmLabel = t.promptDlgConfirmDefault();
    options.destructive = false;
    m_env.confirm(this, t.bookEditorGenerateMissingMessage(count, approxCostLabel(m_env.usage, count)),
                  t.bookInfoMissingTitle(), options, [self, confirmed](bool yes) {
                      if (!yes || !self)
                          return;
                      // The job can outlast the card. Its outcome, either the number of pictures
                      // made or the error, is reported only if the card still exists.
                      self->m_book.imageJobs().generateImagesForScenes(confirmed).then(
                          QCoreApplication::instance(), [self](QFuture<int> done) {
                              int made = 0;
                              try {
                                  made = done.result();
                              } catch (...) {
                                  if (self)
                                      showErrorSnackBar(self, std::current_exception());
                                  return;
                              }
                              if (self)
                                  showSnack(self, uiTexts(self).bookEditorImagesGenerated(made));
                          });
                  });
}

#include "moc_book_info_card.cpp"
