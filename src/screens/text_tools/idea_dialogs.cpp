/*
 * Two dialogs that ask the host for ideas, names for a figure, place or object and titles for the
 * book, and list the answers as rows with icon buttons. In both, run() goes busy, redraws, starts
 * the request and returns through a continuation that stores the list or an error text and redraws
 * again. redraw() rebuilds the whole body from the member fields, so whatever has to outlive it
 * belongs in a field and not in a widget. Only the titles dialog writes to the book, and it closes
 * once that write has succeeded.
 */
#include "screens/text_tools/idea_dialogs.h"

#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "screens/text_tools/text_tools_widgets.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The outer layout must stay a QHBoxLayout: the callers cast line->layout() back to it and append
// their buttons to the right of the texts. An empty sub adds no second label.
QWidget* proposalRow(const QString& head, const QString& sub, QWidget* parent, QColor muted)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ideaRow"));
    auto* h = new QHBoxLayout(row);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(head, row);
    // Both texts come from the host's answer. Plain text shows a title such as "<b>Nacht</b>"
    // literally, where the automatic format would read it as markup.
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    texts->addWidget(title);
    if (!sub.isEmpty()) {
        auto* note = new QLabel(sub, row);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color:%1;").arg(muted.name()));
        texts->addWidget(note);
    }
    h->addLayout(texts, 1);
    return row;
}

// The object name is shared by the same button of each row, so a lookup by name can match several
// widgets.
QToolButton* iconButton(const QString& symbol, const QString& tip, QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setText(symbol);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

void copyToolText(QWidget* context, const QString& text)
{
    QApplication::clipboard()->setText(text);
    showSnack(context, uiTexts(nullptr).aiToolsCopied(), SnackKind::success);
}

// The title is looked up through parent, because the base class is not yet constructed while its
// arguments are evaluated.
NamesDialog::NamesDialog(BookEditorProvider& book, TextToolsEnv env, QWidget* parent)
    : ToolScaffold(uiTexts(parent).aiToolsNamesTitle(), parent)
    , m_book(book)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("namesDialog"));
    setContentWidth(460);
    connect(this, &ToolScaffold::retryRequested, this, [this] { run(); });
    // m_hasRun is still false here, so the first body offers the inputs and the start button;
    // nothing is requested until run() is called.
    redraw();
}

// Sets only the field: an input line already on screen keeps its text until the next redraw, but
// run() sends the new wish.
void NamesDialog::setWish(const QString& wish)
{
    m_wish = wish;
}

void NamesDialog::run()
{
    m_busy = true;
    m_hasRun = true;
    m_error.reset();
    redraw();
    const Project& p = m_book.project();
    // A summary of blanks counts as missing and the source story is sent in its place.
    const QString context = p.summary.trimmed().isEmpty() ? p.sourceStory : p.summary;
    QFuture<QList<NameProposal>> request =
        m_env.host ? m_env.host->generateNames(context, m_wish, m_kind, enumFromName<BookLanguage>(p.language))
                            : texttools::failedRequest<QList<NameProposal>>();
    // The dialog may be destroyed while the request runs; the pointer is then null and the
    // continuation returns before it touches a member.
    QPointer<NamesDialog> self(this);
    // The context qApp brings the continuation to the thread of the widgets. It takes the future
    // and not the value, so it also runs after a failure; otherwise the dialog would stay busy.
    request.then(qApp, [self](QFuture<QList<NameProposal>> done) {
        if (!self || !self->isOpen())
            return;
        try {
            // result() rethrows a failure of the request, so m_names keeps the earlier list, which
            // buildBody() leaves out while m_error is set.
            self->m_names = done.result();
        } catch (...) {
            self->m_error = errorSnackText(std::current_exception());
        }
        self->m_busy = false;
        self->redraw();
    });
}

void NamesDialog::redraw()
{
    setState(m_busy, uiTexts(this).aiToolsNamesBusy(), m_error);
    setBody(buildBody());
}

QWidget* NamesDialog::buildBody()
{
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    auto* row = new QHBoxLayout;
    auto* kinds = new QComboBox(body);
    kinds->addItem(uiTexts(this).aiToolsNamesKindCharacter(), QStringLiteral("character"));
    kinds->addItem(uiTexts(this).aiToolsNamesKindPlace(), QStringLiteral("place"));
    kinds->addItem(uiTexts(this).aiToolsNamesKindElement(), QStringLiteral("element"));
    // The lookup goes by the stored key and not by the translated label. A kind that is not among
    // the three gives -1 and leaves the box without a selection.
    kinds->setCurrentIndex(kinds->findData(m_kind));
    connect(kinds, &QComboBox::activated, this, [this, kinds](int i) { m_kind = kinds->itemData(i).toString(); });
    row->addWidget(kinds);
    row->addSpacing(12);
    auto* wish = new QLineEdit(m_wish, body);
    wish->setObjectName(QStringLiteral("namesWish"));
    wish->setPlaceholderText(uiTexts(this).aiToolsNamesWishHint());
    // Each keystroke reaches m_wish, so the rebuild at the start of run() does not lose what was
    // typed.
    connect(wish, &QLineEdit::textChanged, this, [this](const QString& t) { m_wish = t; });
    connect(wish, &QLineEdit::returnPressed, this, &NamesDialog::run);
    row->addWidget(wish, 1);
    v->addLayout(row);
    auto* start = new QPushButton(QStringLiteral("✨  ") + (m_hasRun ? uiTexts(this).aiToolsNamesAgain()
                                                                      : uiTexts(this).aiToolsNamesStart()),
                                  body);
    start->setObjectName(QStringLiteral("namesRun"));
    connect(start, &QPushButton::clicked, this, &NamesDialog::run);
    v->addWidget(start, 0, Qt::AlignLeft);
    // An empty list means "no suggestions" only after a run that ended without an error, not
    // before the first run or during one.
    if (m_hasRun && !m_busy && !m_error) {
        if (m_names.isEmpty())
            v->addWidget(new QLabel(uiTexts(this).aiToolsNoSuggestions(), body));
        for (const NameProposal& n : m_names) {
            QWidget* line = proposalRow(n.name, n.note, body, uicolor::muted(this));
            auto* copy = iconButton(QStringLiteral("❐"), uiTexts(this).aiToolsNamesCopy(), line, "namesCopy");
            // The name is captured by value, since m_names is replaced by the next run while n
            // only refers into it.
            connect(copy, &QToolButton::clicked, this, [this, name = n.name] { copyToolText(this, name); });
            static_cast<QHBoxLayout*>(line->layout())->addWidget(copy);
            v->addWidget(line);
        }
    }
    v->addStretch(1);
    return body;
}

TitlesDialog::TitlesDialog(BookEditorProvider& book, TextToolsEnv env, QWidget* parent)
    : ToolScaffold(uiTexts(parent).aiToolsTitlesTitle(), parent)
    , m_book(book)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("titlesDialog"));
    setLeading(QStringLiteral("T"));
    setContentWidth(460);
    connect(this, &ToolScaffold::retryRequested, this, [this] { run(); });
    redraw();
}

// Asked twice: when the rows are built, to enable the apply button, and again in apply(), because
// the state may have changed in between.
bool TitlesDialog::canChangeBook() const
{
    return !m_book.saving().isLocked() && m_env.canEdit();
}

void TitlesDialog::run()
{
    m_busy = true;
    m_hasRun = true;
    m_error.reset();
    redraw();
    QStringList names;
    // Characters named Mia and Ben are sent as "Mia, Ben"; a book without characters sends an
    // empty string.
    for (const Character& c : m_book.characters())
        names << c.name;
    const Project& p = m_book.project();
    QFuture<QList<TitleProposal>> request =
        m_env.host ? m_env.host->suggestTitles(names.join(QStringLiteral(", ")),
                                                  enumFromName<BookLanguage>(p.language), p.sourceStory, p.summary)
                            : texttools::failedRequest<QList<TitleProposal>>();
    QPointer<TitlesDialog> self(this);
    request.then(qApp, [self](QFuture<QList<TitleProposal>> done) {
        if (!self || !self->isOpen())
            return;
        try {
            self->m_titles = done.result();
        } catch (...) {
            self->m_error = errorSnackText(std::current_exception());
        }
        self->m_busy = false;
        self->redraw();
    });
}

void TitlesDialog::apply(const TitleProposal& proposal)
{
    // Returns silently, as the enabled state of the button dates from the last redraw.
    if (!canChangeBook())
        return;
    BookDetailsUpdate update;
    update.title = proposal.title;
    update.subtitle = proposal.subtitle;
    QPointer<TitlesDialog> self(this);
    m_book.details().updateBookDetails(update).then(qApp, [self, title = proposal.title](QFuture<void> done) {
        if (!self || !self->isOpen())
            return;
        try {
            // The future is already finished here, so this waits for nothing; it rethrows the
            // exception of a failed write. The dialog then stays open with its list.
            done.waitForFinished();
        } catch (...) {
            showSnack(self, errorSnackText(std::current_exception()), SnackKind::error);
            return;
        }
        // The message goes to the parent where there is one, because the dialog itself closes
        // right after.
        showSnack(self->parentWidget() ? self->parentWidget() : self.data(), uiTexts(self).aiToolsTitleApplied(title),
                  SnackKind::success);
        self->accept();
    });
}

void TitlesDialog::redraw()
{
    setState(m_busy, uiTexts(this).aiToolsTitlesBusy(), m_error);
    setBody(buildBody());
    QList<QWidget*> actions;
    if (m_hasRun && !m_busy && !m_error) {
        auto* again = new QPushButton(uiTexts(this).aiToolsTitlesAgain(), this);
        again->setFlat(true);
        connect(again, &QPushButton::clicked, this, &TitlesDialog::run);
        actions << again;
    }
    setActions(actions);
}

QWidget* TitlesDialog::buildBody()
{
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    // Before the first run the body holds only the start button; later the repeat button comes
    // from redraw(), in the action row.
    if (!m_hasRun) {
        auto* text = new QLabel(uiTexts(this).aiToolsTitlesBusy(), body);
        text->setAlignment(Qt::AlignCenter);
        v->addWidget(text);
        v->addSpacing(14);
        auto* start = new QPushButton(uiTexts(this).aiToolsTitlesStart(), body);
        start->setObjectName(QStringLiteral("titlesRun"));
        connect(start, &QPushButton::clicked, this, &TitlesDialog::run);
        v->addWidget(start, 0, Qt::AlignHCenter);
    } else {
        if (m_titles.isEmpty())
            v->addWidget(new QLabel(uiTexts(this).aiToolsNoSuggestions(), body));
        for (const TitleProposal& t : m_titles) {
            QWidget* line = proposalRow(t.title, t.subtitle, body, uicolor::muted(this));
            auto* copy = iconButton(QStringLiteral("❐"), uiTexts(this).aiToolsCopy(), line, "titlesCopy");
            // "Nordlicht" with the subtitle "Eine Reise" is copied as "Nordlicht – Eine Reise";
            // without a subtitle no dash is left over.
            const QString copied = t.subtitle.isEmpty() ? t.title : t.title + QStringLiteral(" – ") + t.subtitle;
            connect(copy, &QToolButton::clicked, this, [this, copied] { copyToolText(this, copied); });
            auto* take = iconButton(QStringLiteral("✔"), uiTexts(this).aiToolsTitlesApply(), line, "titlesApply");
            take->setEnabled(canChangeBook());
            connect(take, &QToolButton::clicked, this, [this, t] { apply(t); });
            static_cast<QHBoxLayout*>(line->layout())->addWidget(copy);
            static_cast<QHBoxLayout*>(line->layout())->addWidget(take);
            v->addWidget(line);
        }
    }
    v->addStretch(1);
    return body;
}

// The context becomes the parent of the dialog, and env, taken by value, is moved on into it.
void showNameGeneratorDialog(QWidget* context, BookEditorProvider& book, TextToolsEnv env)
{
    openToolDialog(new NamesDialog(book, std::move(env), context));
}

void showTitleSuggestionsDialog(QWidget* context, BookEditorProvider& book, TextToolsEnv env)
{
    openToolDialog(new TitlesDialog(book, std::move(env), context));
}

#include "moc_idea_dialogs.cpp"
