/*
 * Builds the screen that lists the shelf's books as tiles for the programme page, with an edit
 * side and a preview side in one stack. Data comes in through refresh(), which copies the shelf's
 * projects into m_books in programme order and feeds the previews and the tiles from that copy.
 * Edits go out through setListed, setFormat, setYear and moveBook, which hand the open book's
 * values to its editor and other books' values to the repository. The changed signals of the shelf
 * and the settings run refresh() again, so tiles are matched by book id and reused.
 */
#include "screens/publisher_programme/publisher_programme_screen.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/publisher_programme/programme_picture_section.h"
#include "screens/publisher_programme/programme_rules.h"
#include "screens/publisher_programme/publisher_page_preview.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/modal_screen.h"
#include "widgets/segmented_choice.h"
#include "widgets/screen_title_bar.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Key of the dynamic property that ties a widget to its book. The drag handle and the format field
// carry it because eventFilter() gets only the watched widget.
constexpr char kBookId[] = "bookId";

/// Ends when both writes have ended; the first failure is the answer.
FutureTask<void> bothWritten(QObject* context, QFuture<void> first, QFuture<void> second)
{
    // The caller has started both writes already, so awaiting them in turn does not make the
    // second one start later.
    std::exception_ptr failure;
    for (QFuture<void>* writing : {&first, &second}) {
        try {
            // Caught inside the loop, so that a failure of the first write does not skip the wait
            // for the second.
            co_await awaitFuture(context, *writing);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Thrown only after the loop, when neither write is still running. If both fail, the second
    // exception is dropped.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

// All widgets have to exist before the refresh() at the end, which uses the hint, the list and the
// preview without null checks. Only m_switch and m_picture may stay null.
PublisherProgrammeScreen::PublisherProgrammeScreen(PublisherProgrammeDeps deps,
                                                   PublisherProgrammeArgs args, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_args(std::move(args))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("publisherProgrammeScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QToolButton* closeButton = nullptr;
    QHBoxLayout* bar = screenTitleBar(this, t.pubProgTitle(), t.pubProgClose(), &closeButton);
    // The modal is looked up at click time, because showPublisherProgramme() builds the screen
    // first and puts it into its modal afterwards.
    connect(closeButton, &QToolButton::clicked, this, [this] {
        if (auto* modal = ModalScreen::of(this))
            modal->finish();
    });
    m_mode = new SegmentedChoice(
        {{QStringLiteral("edit"), t.pubProgEdit(), materialicons::icon(QStringLiteral("edit"), uicolor::text(this)), {}},
         {QStringLiteral("preview"), t.pubProgPreview(),
          materialicons::icon(QStringLiteral("visibility"), uicolor::text(this)), {}}},
        QStringLiteral("edit"), this);
    connect(m_mode, &SegmentedChoice::chosen, this,
            [this](const QString& value) { setPreviewMode(value == QLatin1String("preview")); });
    bar->addWidget(m_mode);
    outer->addLayout(bar);

    m_stack = new QStackedWidget(this);
    auto* edit = new QWidget(m_stack);
    auto* column = new QVBoxLayout(edit);
    column->setContentsMargins(16, 0, 16, 16);
    // The switch exists only when the arguments bring a callback for it; otherwise showSwitch()
    // stays null.
    if (m_args.onShowOnThisBook) {
        const QString bookTitle = m_args.bookTitle.trimmed();
        m_switch = new QCheckBox(bookTitle.isEmpty() ? t.pubProgShowPage() : t.publisherMgrShowOnBook(bookTitle), edit);
        m_switch->setChecked(m_args.showOnThisBook);
        // Connected after setChecked(), so the starting value is not reported as a change. The new
        // value is stored first because syncPictureSection() reads it from m_args.
        connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
            m_args.showOnThisBook = on;
            m_args.onShowOnThisBook(on);
            syncPictureSection();
        });
        column->addWidget(m_switch);
    }
    if (m_args.editor) {
        m_picture = new ProgrammePictureSection(*m_args.editor, m_deps.prefs, m_deps.pictureDialogs, edit);
        column->addWidget(m_picture);
        // The background picture and the page size follow the open book.
        onBookChanged(m_args.editor, this, BookChange::Details | BookChange::Covers | BookChange::Pictures, [this] {
            // Read through `this` when the book changes, since m_preview is still null at this
            // point and is assigned further down.
            showPage(m_preview);
            showPage(m_picture->resizablePreview()->preview());
        });
    }
    m_hint = new QLabel(t.pubProgHint(), edit);
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::muted(this).name()));
    column->addWidget(m_hint);
    m_noBooks = new QLabel(t.pubProgNoBooks(), edit);
    m_noBooks->setAlignment(Qt::AlignCenter);
    column->addWidget(m_noBooks, 1);
    auto* scroll = new QScrollArea(edit);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    // The stretch stays the last item, as tiles are inserted in front of it, and so keeps a short
    // list at the top.
    m_list->addStretch(1);
    scroll->setWidget(m_listHost);
    column->addWidget(scroll, 1);
    m_stack->addWidget(edit);
    m_preview = new PublisherPagePreview(m_stack);
    m_preview->setCoverResolver(m_deps.covers);
    m_stack->addWidget(m_preview);
    outer->addWidget(m_stack, 1);

    if (m_deps.shelf)
        connect(m_deps.shelf, &ProjectListProvider::changed, this, &PublisherProgrammeScreen::refresh);
    if (m_deps.settings)
        connect(m_deps.settings, &SettingsProvider::changed, this, &PublisherProgrammeScreen::refresh);
    refresh();
}

bool PublisherProgrammeScreen::isPreviewMode() const
{
    // Read from the stack rather than from a flag of its own, so the answer cannot drift from what
    // is shown.
    return m_stack->currentWidget() == m_preview;
}

void PublisherProgrammeScreen::setPreviewMode(bool preview)
{
    // The indexes follow the order of the addWidget() calls in the constructor: 0 is the edit
    // page, 1 the preview. The choice in the bar is set as well, so that a call from code shows
    // there too.
    m_stack->setCurrentIndex(preview ? 1 : 0);
    m_mode->setValue(preview ? QStringLiteral("preview") : QStringLiteral("edit"));
}

bool PublisherProgrammeScreen::isOpenBook(const QString& id) const
{
    return m_args.editor && m_args.editor->project().id == id;
}

void PublisherProgrammeScreen::showPage(PublisherPagePreview* preview)
{
    // Null without an open book; the page width is then worked out without a project.
    const Project* open = m_args.editor ? &m_args.editor->project() : nullptr;
    preview->setPage(m_args.pageAspect, programme::pageWidthPoints(open));
    // The open book's generated background, only while its page is a picture page.
    std::optional<QString> background;
    if (open && open->publisherUseImage)
        background = m_args.editor->covers().specialPageImage(SpecialPageKind::publisher);
    // Passed on even when empty, so that the preview also learns when the page stops being a
    // picture page.
    preview->setBackground(background);
}

void PublisherProgrammeScreen::syncPictureSection()
{
    if (m_picture)
        m_picture->setVisible(m_args.showOnThisBook);
}

void PublisherProgrammeScreen::refresh()
{
    // The projects are copied, so m_books can be changed locally by setFormat() and moveBook()
    // until the next refresh replaces it with the shelf's values.
    std::vector<Project> books;
    if (m_deps.shelf)
        for (const ProjectSummary& s : m_deps.shelf->projects())
            books.push_back(s.project);
    m_books = programme::programmeOrder(std::move(books));
    // Gathered before the tile loop, because syncTile() fills each format box from m_labels.
    m_labels = programme::knownFormatLabels(m_books);

    PublisherPagePreview::Look look;
    if (m_deps.settings) {
        look.heading = m_deps.settings->imprint().publisherHeading;
        look.showCovers = m_deps.settings->imprint().publisherShowCovers;
    }
    // The second entry is null without an open book, as the picture part is then not built.
    for (PublisherPagePreview* preview : {m_preview, m_picture ? m_picture->resizablePreview()->preview() : nullptr}) {
        if (!preview)
            continue;
        preview->setLook(look);
        preview->setBooks(m_books);
        showPage(preview);
    }
    if (m_picture)
        m_picture->resizablePreview()->setBookCount(int(m_books.size()));
    syncPictureSection();

    m_hint->setVisible(!m_books.empty());
    m_noBooks->setVisible(m_books.empty());
    // A scroll area puts its widget into a viewport, so the parent's parent of the list host is
    // the scroll area itself.
    m_listHost->parentWidget()->parentWidget()->setVisible(!m_books.empty());

    // Tiles keep their fields (and a focused field its typing) across refreshes.
    QHash<QString, QWidget*> kept;
    for (const Project& book : m_books) {
        // Taking the tile out of m_tiles leaves only those of vanished books behind. With tiles A,
        // B, C and books B, D, tile B is reused, D is made, and A and C remain to be removed.
        QWidget* tile = m_tiles.take(book.id);
        if (!tile)
            tile = makeTile(book);
        syncTile(tile, book);
        kept.insert(book.id, tile);
    }
    // Deleted later rather than here, so that a handler of one of the tile's own fields that is
    // still running keeps its widget.
    for (QWidget* gone : std::as_const(m_tiles))
        gone->deleteLater();
    m_tiles = kept;
    // Going upwards, places 0 to i-1 are already final when tile i goes in, and the stretch and
    // tiles awaiting deletion slide behind it.
    for (int i = 0; i < int(m_books.size()); ++i) {
        QWidget* tile = m_tiles.value(m_books[size_t(i)].id);
        m_list->removeWidget(tile);
        m_list->insertWidget(i, tile);
    }
}

// Builds the widgets without values; syncTile() fills them and finds them by object name, so a
// name changed here has to change there and in eventFilter() too.
QWidget* PublisherProgrammeScreen::makeTile(const Project& book)
{
    const AppLocalizations& t = uiTexts(this);
    auto* tile = new QFrame(m_listHost);
    tile->setObjectName(QStringLiteral("programmeTile"));
    tile->setProperty(kBookId, book.id);
    tile->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 6, 8, 6);
    auto* first = new QHBoxLayout;
    auto* handle = new QLabel(tile);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setPixmap(materialicons::pixmap(QStringLiteral("drag_indicator"), uicolor::muted(this), 20));
    handle->setCursor(Qt::OpenHandCursor);
    handle->setProperty(kBookId, book.id);
    handle->installEventFilter(this);
    first->addWidget(handle);
    auto* listed = new QCheckBox(tile);
    listed->setObjectName(QStringLiteral("listed"));
    first->addWidget(listed);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(tile);
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    auto* author = new QLabel(tile);
    author->setObjectName(QStringLiteral("author"));
    author->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::muted(this).name()));
    texts->addWidget(author);
    first->addLayout(texts, 1);
    column->addLayout(first);

    auto* second = new QWidget(tile);
    second->setObjectName(QStringLiteral("details"));
    auto* row = new QHBoxLayout(second);
    row->setContentsMargins(56, 0, 0, 0);
    auto* format = new QComboBox(second);
    format->setObjectName(QStringLiteral("format"));
    format->setEditable(true);
    format->lineEdit()->setPlaceholderText(t.pubProgFormatHint());
    format->setToolTip(t.pubProgFormat());
    // Typed text does not become an entry by itself; the entries come from m_labels, which
    // refresh() collects anew.
    format->setInsertPolicy(QComboBox::NoInsert);
    // The completer exists only because setEditable(true) came before. Matching anywhere and
    // without case lets "back" find "Paperback".
    format->completer()->setFilterMode(Qt::MatchContains);
    format->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    row->addWidget(format, 3);
    auto* year = new QLineEdit(second);
    year->setObjectName(QStringLiteral("year"));
    year->setPlaceholderText(t.pubProgYear());
    year->setToolTip(t.pubProgYear());
    // Digits only, in any number; the empty text passes too, so a year can be cleared.
    year->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), year));
    row->addWidget(year, 2);
    column->addWidget(second);

    // The lambdas keep a copy of the id, not the book reference, because refresh() replaces the
    // elements of m_books while the tile lives on.
    const QString id = book.id;
    // clicked comes from the user only, so the setChecked() in syncTile() does not start a write.
    connect(listed, &QCheckBox::clicked, this, [this, id](bool on) { setListed(id, on); });
    // Covers picking an entry; freely typed text is taken over by eventFilter() when the field
    // loses the focus.
    connect(format, &QComboBox::activated, this, [this, id, format](int index) {
        setFormat(id, format->itemText(index).trimmed());
    });
    format->lineEdit()->installEventFilter(this);
    format->lineEdit()->setProperty(kBookId, id);
    // textEdited leaves out the setText() of syncTile(). Each keystroke is a change of its own:
    // typing 2024 passes on 2, 20, 202 and 2024.
    connect(year, &QLineEdit::textEdited, this, [this, id](const QString& text) { setYear(id, text); });
    return tile;
}

void PublisherProgrammeScreen::syncTile(QWidget* tile, const Project& book)
{
    const AppLocalizations& t = uiTexts(this);
    const QString title = book.title.trimmed();
    const QString author = book.author.trimmed();
    tile->findChild<QLabel*>(QStringLiteral("title"))->setText(title.isEmpty() ? t.pubProgUntitled() : title);
    tile->findChild<QLabel*>(QStringLiteral("author"))->setText(author.isEmpty() ? t.pubProgNoAuthor() : author);
    auto* listed = tile->findChild<QCheckBox*>(QStringLiteral("listed"));
    listed->setChecked(book.listedInPublisher);
    tile->findChild<QWidget*>(QStringLiteral("details"))->setVisible(book.listedInPublisher);
    auto* format = tile->findChild<QComboBox*>(QStringLiteral("format"));
    // A focused field is left alone, as a refresh set off by another change would otherwise
    // overwrite half-typed text.
    if (!format->lineEdit()->hasFocus()) {
        // Clearing and refilling the box changes its current entry and its text. The signals are
        // held back meanwhile, and the book's own label is set last so that it replaces the first
        // entry.
        const QSignalBlocker block(format);
        format->clear();
        format->addItems(m_labels);
        format->setEditText(book.publisherFormatLabel);
    }
    auto* year = tile->findChild<QLineEdit*>(QStringLiteral("year"));
    if (!year->hasFocus())
        year->setText(book.publisherYear);
}

// Watches two kinds of widgets, both carrying the book id: the drag handles, told by their object
// name, and the line edits of the format boxes.
bool PublisherProgrammeScreen::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    const QString id = widget ? widget->property(kBookId).toString() : QString();
    if (!id.isEmpty() && widget->objectName() == QLatin1String("dragHandle")) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Qt keeps sending mouse events to the pressed widget until release, so the release
            // arrives here even over another tile. The guarded pointer turns null if the tile is
            // deleted during the drag, and the release is then passed on.
            m_dragging = m_tiles.value(id);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
            // The event's own position is relative to the handle, while the tile geometries are in
            // the list host's coordinates.
            const QPoint at = m_listHost->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            int from = -1;
            int to = 0;
            // `to` counts the other tiles whose centre lies above the pointer. Dragging A in A, B,
            // C, D to between C and D gives from 0 and to 2, which moveBook() turns into B, C, A,
            // D.
            for (int i = 0; i < int(m_books.size()); ++i) {
                QWidget* tile = m_tiles.value(m_books[size_t(i)].id);
                if (m_books[size_t(i)].id == id)
                    from = i;
                else if (tile && at.y() > tile->geometry().center().y())
                    ++to;
            }
            m_dragging = nullptr;
            // Still -1 when the book has left m_books in the meantime.
            if (from >= 0)
                moveBook(from, to);
            return true;
        }
    } else if (!id.isEmpty() && event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            const QString text = edit->text().trimmed();
            // Compared with m_books, so leaving the field unchanged writes nothing.
            auto found = std::find_if(m_books.begin(), m_books.end(), [&](const Project& p) { return p.id == id; });
            if (found != m_books.end() && found->publisherFormatLabel != text)
                setFormat(id, text);
        }
    }
    // The focus event goes on to the line edit, which needs it for its own handling.
    return QWidget::eventFilter(watched, event);
}

// Takes the same change in two forms, one for a stored project and one for the editor, and uses
// just one of them; both must set the same field. When neither route is available the result is a
// finished future, so callers can wait on it either way.
QFuture<void> PublisherProgrammeScreen::write(const QString& id, std::function<void(Project&)> change,
                                              std::function<void(BookDetailsUpdate&)> forEditor)
{
    QFuture<void> writing;
    if (isOpenBook(id) && forEditor) {
        // The open book's state takes the value over, so its own later save keeps it.
        BookDetailsUpdate update;
        forEditor(update);
        writing = m_args.editor->details().updateBookDetails(update);
    } else if (m_deps.executor && m_deps.repository) {
        writing = programme::writeField(*m_deps.executor, *m_deps.repository, id, std::move(change));
    } else {
        return QtFuture::makeReadyFuture();
    }
    // Reported here because the signal handlers of the tiles drop the returned future.
    programme::reportWriteFailure(this, writing);
    return writing;
}

QFuture<void> PublisherProgrammeScreen::setListed(const QString& id, bool listed)
{
    // The details row follows at once instead of waiting for the shelf's refresh.
    if (QWidget* tile = m_tiles.value(id))
        tile->findChild<QWidget*>(QStringLiteral("details"))->setVisible(listed);
    return write(
        id, [listed](Project& p) { p.listedInPublisher = listed; },
        [listed](BookDetailsUpdate& u) { u.listedInPublisher = listed; });
}

QFuture<void> PublisherProgrammeScreen::setFormat(const QString& id, const QString& label)
{
    // The local copy is changed before the write, so that picking an entry and then leaving the
    // field does not write the same label a second time.
    for (Project& p : m_books)
        if (p.id == id)
            p.publisherFormatLabel = label;
    return write(
        id, [label](Project& p) { p.publisherFormatLabel = label; },
        [label](BookDetailsUpdate& u) { u.publisherFormatLabel = label; });
}

QFuture<void> PublisherProgrammeScreen::setYear(const QString& id, const QString& year)
{
    return write(
        id, [year](Project& p) { p.publisherYear = year; }, [year](BookDetailsUpdate& u) { u.publisherYear = year; });
}

QFuture<void> PublisherProgrammeScreen::moveBook(int from, int to)
{
    // Worked out from the old order, so this has to come before m_books is rearranged.
    const std::vector<programme::OrderWrite> writes = programme::reorderWrites(m_books, from, to);
    if (writes.empty() || !m_deps.executor || !m_deps.repository)
        return QtFuture::makeReadyFuture();
    // Show the new order at once; the shelf confirms it after its delay.
    if (from >= 0 && size_t(from) < m_books.size()) {
        // Copied before the erase, which destroys the element. The target is clamped to the
        // shortened list: with four books and to 9, the book goes to index 3, the end.
        Project moved = m_books[size_t(from)];
        m_books.erase(m_books.begin() + from);
        m_books.insert(m_books.begin() + std::clamp(to, 0, int(m_books.size())), moved);
        for (int i = 0; i < int(m_books.size()); ++i) {
            // Numbered from 0 without gaps, to match the places shown, until the next refresh
            // brings the shelf's values.
            m_books[size_t(i)].publisherOrder = i;
            QWidget* tile = m_tiles.value(m_books[size_t(i)].id);
            m_list->removeWidget(tile);
            m_list->insertWidget(i, tile);
        }
    }
    // The open book's new place goes through its editor state too, so that the
    // editor's own later save of the book row keeps it.
    std::vector<programme::OrderWrite> others;
    std::optional<qint64> openOrder;
    for (const programme::OrderWrite& w : writes) {
        if (isOpenBook(w.id))
            openOrder = w.order;
        else
            others.push_back(w);
    }
    QFuture<void> writing = programme::writeOrders(*m_deps.executor, *m_deps.repository, std::move(others));
    if (openOrder) {
        BookDetailsUpdate update;
        update.publisherOrder = *openOrder;
        // The two routes end independently, so they are joined into one future that fails if
        // either does.
        writing = bothWritten(this, writing, m_args.editor->details().updateBookDetails(update));
    }
    programme::reportWriteFailure(this, writing);
    return writing;
}

void showPublisherProgramme(QWidget* context, PublisherProgrammeDeps deps,
                            const PublisherProgrammeArgs& args)
{
    if (!context)
        return;
    // Read before deps is moved into the screen on the next line.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new PublisherProgrammeScreen(std::move(deps), args);
    openModalScreen(context->window(), screen, QString::fromLatin1(PublisherProgrammeScreen::kModalId), prefs, nullptr,
                    {}, PublisherProgrammeScreen::kDefaultWidth, PublisherProgrammeScreen::kDefaultHeight);
}

#include "moc_publisher_programme_screen.cpp"
