/*
 * Searches the book's texts for a phrase and replaces every occurrence at once, through the texts
 * controller of a book the dialog holds only weakly. The three states of m_hits drive the window:
 * none means no valid search, empty means nothing found, filled means replacing is possible. Edits
 * of the search text or case flag clear the hits, and refresh() then derives the labels, the list
 * and the enabled buttons from that state. The replacement runs asynchronously, so its
 * continuation checks that dialog, opener and book still exist before touching them.
 * openSearchReplace() writes pending edits before it shows the dialog.
 */
#include "screens/search_replace/search_replace_dialog.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <chrono>

namespace {

constexpr int kSearchReplaceWidth = 520;
constexpr int kSearchReplaceHeight = 460;
// Passed with the messages that can carry the undo button, after a full and after a partly failed
// replacement.
constexpr std::chrono::seconds kSearchReplaceMessage{8};

/// One dense row of the hit list: the count in a small circle, the label and
/// the snippet below it.
QWidget* searchReplaceHitRow(const TextSearchHit& hit, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(10);
    auto* count = new QLabel(QString::number(hit.count), row);
    count->setObjectName(QStringLiteral("searchHitCount"));
    count->setAlignment(Qt::AlignCenter);
    // A radius of 13 px, half of the 26 px side, turns the square label into a circle.
    count->setFixedSize(26, 26);
    const QColor accent = uicolor::primary(row);
    count->setStyleSheet(QStringLiteral("#searchHitCount { border-radius: 13px; background: %1; color: white;"
                                        " font-size: 11px; font-weight: bold; }")
                             .arg(accent.name()));
    line->addWidget(count, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* label = new QLabel(hit.label, row);
    // The label and the snippet are shown as plain text, so markup-like characters in them appear
    // literally.
    label->setTextFormat(Qt::PlainText);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    texts->addWidget(label);
    if (!hit.snippet.isEmpty()) {
        auto* snippet = new QLabel(hit.snippet, row);
        snippet->setTextFormat(Qt::PlainText);
        snippet->setWordWrap(true);
        QPalette pal = snippet->palette();
        pal.setColor(QPalette::WindowText, uicolor::muted(row));
        snippet->setPalette(pal);
        texts->addWidget(snippet);
    }
    line->addLayout(texts, 1);
    return row;
}

} // namespace

// The book must already be owned by a shared_ptr: otherwise the weak pointer taken here is empty,
// every search ends without hits and a replacement does nothing.
SearchReplaceDialog::SearchReplaceDialog(BookEditorProvider& book, QWidget* parent)
    : QDialog(parent)
    , m_book(book.weak_from_this())
{
    const AppLocalizations& t = uiTexts(parent);
    setWindowTitle(t.searchReplTitle());
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);
    auto* title = new QLabel(t.searchReplTitle(), this);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::scaled(tf, 1.25);
    title->setFont(tf);
    col->addWidget(title);

    auto* body = new QWidget(this);
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    bodyCol->setSpacing(8);
    // Adds a caption and its line edit to the body. The edit is taken as a reference to the
    // pointer, so the call fills the member itself.
    auto field = [&](const QString& icon, const QString& label, QLineEdit*& edit, const char* name) {
        bodyCol->addWidget(new QLabel(icon + QStringLiteral("  ") + label, body));
        edit = new QLineEdit(body);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(label);
        edit->setPlaceholderText(label);
        bodyCol->addWidget(edit);
    };
    field(QStringLiteral("🔍"), t.searchReplSearchLabel(), m_search, "searchField");
    field(QStringLiteral("⇄"), t.searchReplReplaceLabel(), m_replacement, "replacementField");

    auto* optionRow = new QHBoxLayout;
    m_case = new QCheckBox(t.searchReplCaseSensitive(), body);
    optionRow->addWidget(m_case);
    optionRow->addStretch(1);
    m_find = new QPushButton(QStringLiteral("🔍 ") + t.searchReplFind(), body);
    m_find->setObjectName(QStringLiteral("searchFind"));
    // Auto-default is switched off for all three push buttons, because a QDialog would otherwise
    // click one of them when Enter is pressed in a field that is only meant to start the search.
    m_find->setAutoDefault(false);
    optionRow->addWidget(m_find);
    bodyCol->addLayout(optionRow);

    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    bodyCol->addWidget(divider);

    auto* resultHost = new QWidget(body);
    // The order of the pages matters: index 0 is the centred message, index 1 the heading with the
    // list. refresh() and resultText() rely on these numbers.
    m_result = new QStackedLayout(resultHost);
    m_centre = new QLabel(resultHost);
    m_centre->setAlignment(Qt::AlignCenter);
    m_centre->setWordWrap(true);
    m_centre->setTextFormat(Qt::PlainText);
    QPalette cp = m_centre->palette();
    cp.setColor(QPalette::WindowText, uicolor::muted(this));
    m_centre->setPalette(cp);
    m_result->addWidget(m_centre);
    auto* listPage = new QWidget(resultHost);
    auto* listCol = new QVBoxLayout(listPage);
    listCol->setContentsMargins(0, 0, 0, 0);
    m_heading = new QLabel(listPage);
    m_heading->setTextFormat(Qt::PlainText);
    QFont hf = m_heading->font();
    hf.setBold(true);
    m_heading->setFont(hf);
    listCol->addWidget(m_heading);
    m_list = new QListWidget(listPage);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // The rows are widgets of their own height: no item padding squeezes them.
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 0; }"));
    listCol->addWidget(m_list, 1);
    m_result->addWidget(listPage);
    bodyCol->addWidget(resultHost, 1);
    col->addWidget(body, 1);
    applyDialogWidth(body, kSearchReplaceWidth, parent, kSearchReplaceHeight);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_close = new QPushButton(t.searchReplClose(), this);
    m_close->setAutoDefault(false);
    actions->addWidget(m_close);
    m_replace = new QPushButton(this);
    m_replace->setObjectName(QStringLiteral("searchReplaceAll"));
    m_replace->setAutoDefault(false);
    m_replace->setStyleSheet(QStringLiteral("QPushButton:enabled { background: %1; color: white; border-radius: 6px;"
                                            " padding: 6px 14px; }")
                                 .arg(uicolor::primary(this).name()));
    actions->addWidget(m_replace);
    col->addLayout(actions);

    // Only the search text and the case flag invalidate the hits. The replacement field is left
    // unconnected, since changing it does not alter which places match.
    connect(m_search, &QLineEdit::textChanged, this, [this] { clearHits(); });
    connect(m_case, &QCheckBox::toggled, this, [this] { clearHits(); });
    // Enter searches even in a blank field ("Keine Treffer gefunden."); the
    // button itself needs a text.
    connect(m_search, &QLineEdit::returnPressed, this, &SearchReplaceDialog::runSearch);
    connect(m_find, &QPushButton::clicked, this, &SearchReplaceDialog::runSearch);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // The returned future can be dropped here, as runReplace() handles success and failure in its
    // own continuation.
    connect(m_replace, &QPushButton::clicked, this, [this] { runReplace(); });
    m_search->setFocus(Qt::OtherFocusReason);
    // Needed once at the end, when all widgets exist: it sets the hint and the replace button's
    // text and disables both the search and the replace button.
    refresh();
}

// Resets to "no search" rather than to an empty list, so the hint appears again instead of the
// message that nothing was found.
void SearchReplaceDialog::clearHits()
{
    m_hits.reset();
    refresh();
}

// Sums the occurrences, not the places: two hits with counts 3 and 2 give 5, while the number of
// places is 2. Without a search the sum is 0.
int SearchReplaceDialog::totalOccurrences() const
{
    int total = 0;
    if (m_hits)
        for (const TextSearchHit& hit : *m_hits)
            total += hit.count;
    return total;
}

void SearchReplaceDialog::runSearch()
{
    const std::shared_ptr<BookEditorProvider> book = m_book.lock();
    // If the book is gone, the result is an empty list and not "no search", so the user still gets
    // an answer.
    m_hits = book ? book->texts().findTextMatches(m_search->text(), m_case->isChecked()) : std::vector<TextSearchHit>{};
    refresh();
}

QString SearchReplaceDialog::resultText() const
{
    return m_result->currentIndex() == 0 ? m_centre->text() : m_heading->text();
}

// Brings all widgets in line with m_hits and m_replacing, and must therefore run after each change
// of either. It rebuilds the list from scratch.
void SearchReplaceDialog::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    m_find->setEnabled(!m_search->text().trimmed().isEmpty());
    m_list->clear();
    const int total = totalOccurrences();
    if (!m_hits) {
        m_centre->setText(t.searchReplHint());
        m_result->setCurrentIndex(0);
    } else if (m_hits->empty()) {
        m_centre->setText(t.searchReplNoHits());
        m_result->setCurrentIndex(0);
    } else {
        m_heading->setText(t.searchReplHeading(total, int(m_hits->size())));
        for (const TextSearchHit& hit : *m_hits) {
            auto* item = new QListWidgetItem(m_list);
            QWidget* row = searchReplaceHitRow(hit, m_list);
            // The item does not measure the widget placed on it, so it needs the row's size hint
            // to get the right height.
            item->setSizeHint(row->sizeHint());
            m_list->setItemWidget(item, row);
        }
        m_result->setCurrentIndex(1);
    }
    m_replace->setText(QStringLiteral("⇄ ") + (total > 0 ? t.searchReplReplaceAll(total) : t.searchReplReplace()));
    // Stays disabled while a replacement runs, even if the user searches again in the meantime.
    m_replace->setEnabled(m_hits && !m_hits->empty() && !m_replacing);
}

// Starts the replacement and finishes its future only after the continuation has updated the
// dialog or shown the result. Because edits clear the hits, existing hits guarantee that the text
// and flag read here are those of the last search.
QFuture<void> SearchReplaceDialog::runReplace()
{
    const std::shared_ptr<BookEditorProvider> book = m_book.lock();
    if (!book || !m_hits || m_hits->empty() || m_replacing)
        return QtFuture::makeReadyFuture();
    // Set before the asynchronous call, so that a second click or call is turned away by the check
    // above.
    m_replacing = true;
    refresh();
    QPointer<SearchReplaceDialog> self(this);
    // The message shows where the dialog was opened from, as the dialog closes.
    QPointer<QWidget> origin = parentWidget();
    // The undo action may outlive the dialog inside the message. A weak pointer keeps it from
    // prolonging the life of the book.
    std::weak_ptr<BookEditorProvider> weak = book;
    // The continuation takes the future itself and not its value, so it also runs on failure. The
    // application object as context puts it on the main thread and keeps it independent of the
    // dialog's lifetime.
    return book->texts().replaceInAllTexts(m_search->text(), m_replacement->text(), m_case->isChecked())
        .then(QCoreApplication::instance(), [self, origin, weak](QFuture<int> done) {
            const AppLocalizations& t = uiTexts(origin);
            auto undo = [weak] {
                if (const std::shared_ptr<BookEditorProvider> b = weak.lock())
                    b->texts().undoLastTextEdit().then(QCoreApplication::instance(), [](QFuture<void> undone) {
                        try {
                            undone.waitForFinished();
                        } catch (...) {
                            // The book state keeps the texts it could not write back.
                        }
                    });
            };
            int count = 0;
            try {
                // Rethrows the exception of a failed replacement, which the handlers below sort
                // out.
                count = done.result();
            } catch (const TextReplaceError& e) {
                // The dialog stays open: the author sees why and may take
                // back the texts already replaced.
                if (!self)
                    return;
                self->m_replacing = false;
                // Some texts may have changed already, so the listed places and counts no longer
                // hold and a new search is required.
                self->m_hits.reset();
                self->refresh();
                const std::shared_ptr<BookEditorProvider> b = weak.lock();
                // Undo is offered only if at least one text was replaced and the book still has an
                // edit to take back. Without it the plain error message is shown.
                const bool canUndo = e.replacedTexts() > 0 && b && b->texts().canUndoTextEdit();
                const QString message =
                    canUndo ? t.searchReplFailedPartly(e.userMessage(), e.replacedTexts()) : e.userMessage();
                showSnack(self, message, SnackKind::error, kSearchReplaceMessage,
                          canUndo ? t.searchReplUndo() : QString(), canUndo ? std::function<void()>(undo) : nullptr);
                return;
            } catch (...) {
                if (!self)
                    return;
                // Unlike the case above, the hits stay, so the replace button is enabled again and
                // the user can retry directly.
                self->m_replacing = false;
                self->refresh();
                showErrorSnackBar(self, std::current_exception());
                return;
            }
            if (!self)
                return;
            // Closes the dialog before the message is shown, which is why the message goes to the
            // opener and not to this window.
            self->accept();
            const std::shared_ptr<BookEditorProvider> b = weak.lock();
            // With a count of 0 there is nothing to take back, so the message comes without the
            // undo button.
            const bool canUndo = count > 0 && b && b->texts().canUndoTextEdit();
            if (origin)
                showSnack(origin, t.searchReplDone(count), SnackKind::info, kSearchReplaceMessage,
                          canUndo ? t.searchReplUndo() : QString(), canUndo ? std::function<void()>(undo) : nullptr);
        });
}

// The lock is checked before anything is written. The context is used for the message, and later
// as the parent of the dialog.
QFuture<void> openSearchReplace(QWidget* context, BookEditorProvider& book)
{
    if (book.saving().isLocked()) {
        showSnack(context, uiTexts(context).searchReplLocked());
        return QtFuture::makeReadyFuture();
    }
    QPointer<QWidget> view = context;
    std::weak_ptr<BookEditorProvider> weak = book.weak_from_this();
    return book.saving().flushPendingSaves().then(QCoreApplication::instance(), [view, weak](QFuture<void> flushed) {
        try {
            flushed.waitForFinished();
        } catch (...) {
            // Unwritten edits stay marked in the book state; the search reads memory anyway.
        }
        const std::shared_ptr<BookEditorProvider> b = weak.lock();
        // Saving takes time: by now the editor may be destroyed or hidden or the book closed, and
        // then no dialog may appear.
        if (!view || !view->isVisible() || !b)
            return;
        auto* dialog = new SearchReplaceDialog(*b, view);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        // open() returns at once, so the dialog has to live on the heap and delete itself on
        // closing.
        dialog->open();
        dialog->searchField()->setFocus(Qt::OtherFocusReason);
    });
}

#include "moc_search_replace_dialog.cpp"
