/*
 * Loads feedback entries from the service, shows them as cards behind local filters, and carries
 * out votes, comments, status changes, notes, duplicate marks, deletions and new entries. The
 * entries, the filter, the open comment threads and the screenshots are kept as members, and
 * rebuild() discards the body and draws it again from them, so a change goes into that state first
 * and is then redrawn. Card signals pass an entry id to coroutines that wait for a dialog or the
 * service and look the entry up by id. Dialogs are reached through m_deps.dialogs and answer with
 * futures; the default implementation wraps non-blocking Qt dialogs this way. The constructor
 * draws once and then calls reload() for the first list.
 */
#include "screens/feedback/feedback_screen.h"
#include "utils/async.h"

#include "providers/cloud_provider.h"
#include "providers/feedback_badge_provider.h"
#include "services/cloud/feedback_service.h"
#include "utils/app_log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/screen_title_bar.h"
#include "widgets/segmented_choice.h"
#include "widgets/status_views.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

using namespace feedback;

namespace {

/// The one text question of the board: title, a field with a hint, Abbrechen / Speichern.
void askBoardText(QWidget* parent, const QString& title, const QString& hint, const QString& initial, int maxLines,
                  std::function<void(std::optional<QString>)> done)
{
    // The dialog lives on the heap because open() returns at once and the function ends while the
    // question is still on screen. It deletes itself when closed.
    auto* dialogPtr = new QDialog(parent);
    dialogPtr->setAttribute(Qt::WA_DeleteOnClose);
    QDialog& dialog = *dialogPtr;
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title, &dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
    QLineEdit* line = nullptr;
    QPlainTextEdit* multi = nullptr;
    // One line gets a QLineEdit, more lines get a plain text field. Exactly one of the two
    // pointers is set afterwards, and the finished handler relies on that to find the text.
    if (maxLines <= 1) {
        line = new QLineEdit(initial, &dialog);
        line->setPlaceholderText(hint);
        layout->addWidget(line);
        line->setFocus();
    } else {
        multi = new QPlainTextEdit(initial, &dialog);
        multi->setPlaceholderText(hint);
        // The height follows the font: with a line spacing of 16 px and four lines it is 16 * 4 +
        // 14 = 78 px.
        multi->setFixedHeight(multi->fontMetrics().lineSpacing() * maxLines + 14);
        layout->addWidget(multi);
        multi->setFocus();
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(Texts::cancel(), QDialogButtonBox::RejectRole);
    // As the default button, Save is also pressed by Enter in the single-line field; in the
    // multi-line field Enter starts a new line.
    buttons->addButton(Texts::save(), QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(460, dialog.sizeHint().height());
    // finished also arrives for Escape and the window's close button, so these count as
    // cancelling. Cancelling gives nullopt, while saving an emptied field gives an empty string;
    // callers depend on the difference, because an empty note is a valid answer.
    QObject::connect(&dialog, &QDialog::finished, &dialog, [line, multi, done = std::move(done)](int code) {
        if (code != QDialog::Accepted)
            done(std::nullopt);
        else
            done((line ? line->text() : multi->toPlainText()).trimmed());
    });
    dialog.open();
}

// Works on a copy, so the snapshot that toggleVote() keeps for undoing a failed vote stays
// unchanged.
FeedbackEntry withVote(FeedbackEntry entry, bool voted, qint64 votes)
{
    entry.voted = voted;
    entry.votes = votes;
    return entry;
}

} // namespace

QFuture<std::optional<QString>> FeedbackBoardDialogs::askText(QWidget* board, const QString& title,
                                                              const QString& hint, const QString& initial,
                                                              int maxLines)
{
    return answerLater<std::optional<QString>>([&](auto done) {
        askBoardText(board, title, hint, initial, maxLines, std::move(done));
    });
}

QFuture<bool> FeedbackBoardDialogs::confirmDelete(QWidget* board, const QString& title, const QString& message)
{
    return answerLater<bool>([&](auto done) { askConfirm(board, m_prefs, message, title, {}, board, std::move(done)); });
}

QFuture<std::optional<FeedbackEntry>> FeedbackBoardDialogs::pickOriginal(QWidget* board,
                                                                         const QList<FeedbackEntry>& candidates)
{
    return answerLater<std::optional<FeedbackEntry>>([&](auto done) {
        auto* dialog = new FeedbackPickOriginalDialog(candidates, board);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The picked entry is read while finished is being handled, when the dialog still exists;
        // WA_DeleteOnClose removes it later.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int code) {
            done(code == QDialog::Accepted ? dialog->picked() : std::nullopt);
        });
        dialog->open();
    });
}

QFuture<std::optional<FeedbackDraft>> FeedbackBoardDialogs::newEntry(QWidget* board, FeedbackKind kind,
                                                                     const std::optional<FeedbackContext>& bookContext)
{
    return answerLater<std::optional<FeedbackDraft>>([&](auto done) {
        auto* dialog = new FeedbackNewDialog(kind, bookContext);
        // Shared by two callbacks: answered fills it and the closing callback of the modal screen
        // reads it. If the form is closed without an answer it still holds nullopt, which the
        // board treats as cancelled.
        auto answer = std::make_shared<std::optional<FeedbackDraft>>();
        // The form finishes its modal screen right after answering.
        QObject::connect(dialog, &FeedbackNewDialog::answered, dialog,
                         [answer](const std::optional<FeedbackDraft>& result) { *answer = result; });
        openModalScreen(
            board->window(), dialog, QString::fromLatin1(FeedbackNewDialog::kModalId), m_prefs, board,
            [answer, done = std::move(done)](std::optional<QVariant>) { done(*answer); },
            FeedbackNewDialog::kDefaultWidth, FeedbackNewDialog::kDefaultHeight);
    });
}

void FeedbackBoardDialogs::notify(QWidget* board, const QString& text, SnackKind kind)
{
    showSnack(board, text, kind);
}

QString FeedbackSystemSources::osVersion() const
{
    return QSysInfo::prettyProductName();
}

QString FeedbackSystemSources::logTail() const
{
    return AppLog::tail();
}

FeedbackScreen::FeedbackScreen(FeedbackScreenDeps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    // Callers may leave dialogs and sources empty. The defaults must be in place before anything
    // else runs, because the rest of the class uses both pointers without a null check.
    if (!m_deps.dialogs)
        m_deps.dialogs = std::make_shared<FeedbackBoardDialogs>(m_deps.prefs);
    if (!m_deps.sources)
        m_deps.sources = std::make_shared<FeedbackSystemSources>();
    setObjectName(QStringLiteral("feedbackScreen"));
    auto* layout = new QVBoxLayout(this);
    QToolButton* closeButton = nullptr;
    QHBoxLayout* bar = screenTitleBar(this, Texts::title(), Texts::close(), &closeButton);
    connect(closeButton, &QToolButton::clicked, this, &FeedbackScreen::closeRequested);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("feedbackRefresh"));
    m_refresh->setText(QStringLiteral("⟳"));
    m_refresh->setToolTip(Texts::refresh());
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });
    bar->addWidget(m_refresh);
    layout->addLayout(bar);

    auto* intro = new QLabel(Texts::intro(), this);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: #5f6368;"));
    layout->addWidget(intro);

    auto* filters = new QHBoxLayout;
    // The segment values "idea" and "bug" must equal the enum names: enumFromName() parses them
    // here and rebuild() selects the segment through enumName().
    m_kind = new SegmentedChoice({{QStringLiteral("all"), Texts::kindAll(), {}, {}},
                                  {QStringLiteral("idea"), QStringLiteral("💡 ") + Texts::kindIdeas(), {}, {}},
                                  {QStringLiteral("bug"), QStringLiteral("🐞 ") + Texts::kindBugs(), {}, {}}},
                                 QStringLiteral("all"), this);
    connect(m_kind, &SegmentedChoice::chosen, this, [this](const QString& value) {
        FeedbackFilter f = m_filter;
        f.kind = value == QLatin1String("all") ? std::nullopt : std::optional(enumFromName<FeedbackKind>(value));
        setFilter(f);
    });
    filters->addWidget(m_kind);
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("feedbackStatusFilter"));
    // The empty value stands for no status filter and takes row 0, which moves every status down
    // by one row. rebuild() depends on this offset when it selects the row.
    m_status->addItem(Texts::statusAll(), QString());
    for (FeedbackStatus s : enumValues<FeedbackStatus>())
        m_status->addItem(feedbackStatusStyle(s).label, enumName(s));
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so rebuild() can
    // set the row without coming back into setFilter().
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        FeedbackFilter f = m_filter;
        const QString wire = m_status->itemData(index).toString();
        f.status = wire.isEmpty() ? std::nullopt : std::optional(enumFromName<FeedbackStatus>(wire));
        setFilter(f);
    });
    filters->addWidget(m_status);
    m_onlyMine = new QPushButton(Texts::onlyMine(), this);
    m_onlyMine->setObjectName(QStringLiteral("feedbackOnlyMine"));
    m_onlyMine->setCheckable(true);
    connect(m_onlyMine, &QPushButton::toggled, this, [this](bool on) {
        FeedbackFilter f = m_filter;
        f.onlyMine = on;
        setFilter(f);
    });
    filters->addWidget(m_onlyMine);
    m_sort = new QToolButton(this);
    m_sort->setObjectName(QStringLiteral("feedbackSort"));
    m_sort->setToolTip(Texts::sortTip());
    m_sort->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu is built anew on each click, so its check mark matches the current sort order.
    connect(m_sort, &QToolButton::clicked, this, [this] {
        auto* menu = new QMenu(this);
        // Deletion is deferred because the chosen action's triggered signal can arrive after
        // aboutToHide; deleting the menu at once would lose the choice.
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        for (FeedbackSort s : {FeedbackSort::votes, FeedbackSort::newest, FeedbackSort::activity}) {
            QAction* a = menu->addAction(sortLabel(s));
            a->setCheckable(true);
            a->setChecked(s == m_filter.sort);
            connect(a, &QAction::triggered, this, [this, s] {
                FeedbackFilter f = m_filter;
                f.sort = s;
                setFilter(f);
            });
        }
        menu->popup(m_sort->mapToGlobal(QPoint(0, m_sort->height())));
    });
    filters->addWidget(m_sort);
    filters->addStretch(1);
    layout->addLayout(filters);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);

    m_newEntry = new QPushButton(QStringLiteral("+ ") + Texts::newEntry(), this);
    m_newEntry->setObjectName(QStringLiteral("feedbackNewEntry"));
    m_newEntry->setVisible(isTester());
    connect(m_newEntry, &QPushButton::clicked, this, [this] { create(); });
    auto* fabRow = new QHBoxLayout;
    fabRow->addStretch(1);
    fabRow->addWidget(m_newEntry);
    layout->addLayout(fabRow);

    // rebuild() writes to the filter controls, the refresh button and the body layout, so it can
    // run only after all of them have been created.
    rebuild();
    reload();
}

FeedbackScreen::~FeedbackScreen() = default;

// Without a cloud provider this and isTester() both answer false, so the board then offers no
// manager actions and shows the tester text in its empty and failed panels.
bool FeedbackScreen::isManager() const
{
    return m_deps.cloud && m_deps.cloud->isAdminProfile();
}

bool FeedbackScreen::isTester() const
{
    return m_deps.cloud && m_deps.cloud->isTester();
}

// The controls copy m_filter, change one field and pass the copy here; rebuild() then writes the
// result back into them. The list is not fetched again, since filtering works on the loaded
// entries.
void FeedbackScreen::setFilter(const FeedbackFilter& filter)
{
    m_filter = filter;
    rebuild();
}

// Null when the entry is filtered out, or while the spinner or a panel is shown. The pointer is
// good only until the next rebuild(), which replaces all cards, so don't keep it across a wait.
FeedbackCard* FeedbackScreen::card(const QString& entryId) const
{
    return m_cards.value(entryId, nullptr);
}

QString FeedbackScreen::panelTitle() const
{
    return m_panelTitle;
}

QString FeedbackScreen::panelText() const
{
    return m_panelText;
}

// Returns a copy rather than a pointer into m_entries, so a coroutine can hold it across a wait
// while a reload replaces the list.
std::optional<FeedbackEntry> FeedbackScreen::find(const QString& id) const
{
    for (const FeedbackEntry& e : m_entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

// Puts the given entry in the place of the one with the same id and keeps the order. An id that is
// no longer loaded leaves the list as it was; nothing is added, but the board is still redrawn.
void FeedbackScreen::replace(const FeedbackEntry& entry)
{
    QList<FeedbackEntry> next;
    next.reserve(m_entries.size());
    for (const FeedbackEntry& e : m_entries)
        next.append(e.id == entry.id ? entry : e);
    m_entries = std::move(next);
    rebuild();
}

// Rethrows the stored exception to sort it by type: a FeedbackException gives the tester text or
// its own reason, everything else goes through errorSnackText(). The pointer must not be null, so
// callers come here only after a catch block has filled it.
void FeedbackScreen::showError(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const FeedbackException& e) {
        text = e.notTester() ? Texts::testerText() : e.reason();
    } catch (...) {
        text = errorSnackText(std::current_exception());
    }
    m_deps.dialogs->notify(this, text, SnackKind::error);
}

// Returns what is known about the picture right now and starts the download on the first request
// for a path. rebuild() calls this for every card shown, so the answer has to come from m_shots
// after that first time.
std::optional<FeedbackShot> FeedbackScreen::screenshot(const FeedbackEntry& entry)
{
    if (!entry.hasScreenshot() || !m_deps.service)
        return std::nullopt;
    const QString path = entry.screenshotPath;
    auto it = m_shots.find(path);
    if (it != m_shots.end())
        return *it;
    // Stored before the request starts, so redraws during the download find this placeholder and
    // don't request the same picture again.
    m_shots.insert(path, FeedbackShot{});
    QPointer<FeedbackScreen> guard(this);
    m_deps.service->downloadScreenshot(path)
        .then(this,
              [guard, path](const QByteArray& bytes) {
                  if (!guard)
                      return;
                  // Bytes that arrive but can't be decoded count as failed, just like a failed
                  // download.
                  FeedbackShot shot;
                  shot.image = decodeImageLimited(bytes);
                  shot.state = shot.image.isNull() ? FeedbackShot::State::failed : FeedbackShot::State::done;
                  guard->m_shots.insert(path, shot);
                  guard->rebuild();
              })
        .onFailed(this, [guard, path] {
            if (!guard)
                return;
            // The failure is kept too; without it, the redraw that follows would find no record
            // and start the download again, over and over.
            guard->m_shots.insert(path, FeedbackShot{FeedbackShot::State::failed, {}});
            guard->rebuild();
        });
    return FeedbackShot{};
}

// Brings the controls in line with m_filter and then draws exactly one view, checked in this
// order: spinner while loading, failure panel, empty panel, card list. Loading comes first, so a
// filter change during a reload just redraws the spinner.
void FeedbackScreen::rebuild()
{
    m_kind->setValue(m_filter.kind ? enumName(*m_filter.kind) : QStringLiteral("all"));
    // Row 0 is the entry for all statuses, so a status with enum index 2 is selected at row 3.
    m_status->setCurrentIndex(m_filter.status ? enumIndex(*m_filter.status) + 1 : 0);
    {
        // Unlike activated on the combo box, toggled also fires for setChecked(). Unblocked, a
        // changed state would call setFilter() and enter rebuild() a second time from inside
        // itself.
        const QSignalBlocker block(m_onlyMine);
        m_onlyMine->setChecked(m_filter.onlyMine);
    }
    m_sort->setText(QStringLiteral("⇅ ") + sortLabel(m_filter.sort));
    m_refresh->setEnabled(!m_loading);

    // Old views go later: a card may be running the handler that led here.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        // Hidden at once so that old and new views are not visible together until the deferred
        // deletion runs. The layout item is separate from its widget and has to be deleted as
        // well.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old cards are about to be deleted, so their pointers must leave the map even when the
    // code below returns before creating new ones.
    m_cards.clear();
    m_panelTitle.clear();
    m_panelText.clear();
    const QString testerText = isTester() ? QString() : Texts::testerText();
    if (m_loading) {
        auto* ring = new QWidget(m_body);
        auto* l = new QVBoxLayout(ring);
        l->addWidget(createSpinnerArc(36, 3, ring), 0, Qt::AlignCenter);
        m_bodyLayout->addWidget(ring, 1);
        return;
    }
    if (m_failed) {
        m_panelTitle = Texts::loadFailed();
        m_panelText = testerText;
        m_bodyLayout->addWidget(new EmptyState(QStringLiteral("☁"), m_panelTitle, m_panelText, {}, m_body), 1);
        return;
    }
    const QList<FeedbackEntry> shown = visible();
    if (shown.isEmpty()) {
        m_panelTitle = Texts::empty();
        m_panelText = testerText;
        m_bodyLayout->addWidget(new EmptyState(QStringLiteral("⚗"), m_panelTitle, m_panelText, {}, m_body), 1);
        return;
    }
    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    const bool manager = isManager();
    for (const FeedbackEntry& e : shown) {
        // The handlers capture the id by value because the entry belongs to a local list that is
        // gone when a signal arrives. They look the entry up again, so they act on its current
        // state.
        const QString id = e.id;
        const auto threadIt = m_comments.constFind(id);
        // nullopt means the thread is closed, while an empty list means it is open and has no
        // comments. constFind() keeps the two apart, since it adds nothing to the map.
        const std::optional<QList<FeedbackComment>> thread =
            threadIt == m_comments.constEnd() ? std::nullopt : std::optional(*threadIt);
        auto* c = new FeedbackCard(e, manager, thread, screenshot(e), cardActions(e, manager), list);
        connect(c, &FeedbackCard::voteClicked, this, [this, id] { toggleVote(id); });
        connect(c, &FeedbackCard::commentsToggled, this, [this, id] { toggleComments(id); });
        connect(c, &FeedbackCard::commentAdded, this, [this, id](const QString& text) { addComment(id, text); });
        connect(c, &FeedbackCard::commentDeleted, this,
                [this, id](const FeedbackComment& comment) { deleteComment(id, comment); });
        connect(c, &FeedbackCard::deleteChosen, this, [this, id] { deleteEntry(id); });
        connect(c, &FeedbackCard::statusChosen, this, [this, id](FeedbackStatus s) { setStatus(id, s); });
        connect(c, &FeedbackCard::noteChosen, this, [this, id] { editNote(id); });
        connect(c, &FeedbackCard::markDuplicateChosen, this, [this, id] { markDuplicate(id); });
        connect(c, &FeedbackCard::clearDuplicateChosen, this, [this, id] { clearDuplicate(id); });
        m_cards.insert(id, c);
        listLayout->addWidget(c);
    }
    listLayout->addSpacing(88);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    m_bodyLayout->addWidget(scroll, 1);
}

// Fetches the whole list and shows the spinner meanwhile. A failed request ends in the failure
// panel instead of an exception, so coroutines that await a reload carry on normally. Open threads
// stay in m_comments and reappear with the comments loaded earlier.
FutureTask<void> FeedbackScreen::reload()
{
    m_loading = true;
    m_failed = false;
    rebuild();
    std::exception_ptr error;
    try {
        QList<FeedbackEntry> loaded = co_await awaitFuture(this, m_deps.service->list());
        m_entries = std::move(loaded);
        // Must be cleared before rebuild(), which would otherwise draw the spinner again.
        m_loading = false;
        rebuild();
        // Reached only after the list has loaded, so a failed load doesn't mark anything as seen.
        // The badge is optional.
        if (m_deps.badge)
            m_deps.badge->markSeen();
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    // The previous entries stay in m_entries, but m_failed hides them until another reload clears
    // it.
    m_loading = false;
    m_failed = true;
    rebuild();
}

// Shows the vote at once and corrects it when the service answers. From 5 votes without an own
// vote the card goes to 6; if the service reports 8, it shows 8, and on an error it returns to 5
// and a message appears. The id is taken by value so that the coroutine owns it across its waits.
FutureTask<void> FeedbackScreen::toggleVote(QString id)
{
    const std::optional<FeedbackEntry> before = find(id);
    if (!before)
        co_return;
    const bool value = !before->voted;
    replace(withVote(*before, value, before->votes + (value ? 1 : -1)));
    std::exception_ptr error;
    try {
        const int count = co_await awaitFuture(this, m_deps.service->vote(id, value));
        // For a duplicate the returned count is not written to this entry; the whole board is
        // loaded again instead.
        if (before->isDuplicate()) {
            co_await awaitFuture(this, QFuture<void>(reload()));
        } else {
            replace(withVote(*before, value, count));
        }
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    replace(*before);
    showError(error);
}

// Presence in m_comments is what makes a thread open. Closing discards the loaded list, so opening
// it again fetches fresh comments; if that fails, the thread stays closed and the error is shown.
FutureTask<void> FeedbackScreen::toggleComments(QString id)
{
    if (m_comments.contains(id)) {
        m_comments.remove(id);
        rebuild();
        co_return;
    }
    std::exception_ptr error;
    try {
        QList<FeedbackComment> list = co_await awaitFuture(this, m_deps.service->comments(id));
        m_comments.insert(id, std::move(list));
        rebuild();
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    showError(error);
}

// Fetches the thread again after posting and takes the count from it. If the card said 3 and
// somebody else has commented too, the list has 5 and the card shows 5.
FutureTask<void> FeedbackScreen::addComment(QString id, QString text)
{
    std::exception_ptr error;
    try {
        co_await awaitFuture(this, m_deps.service->addComment(id, text));
        QList<FeedbackComment> list = co_await awaitFuture(this, m_deps.service->comments(id));
        const qint64 count = list.size();
        // Has to happen before replace(), because that redraws the cards and reads the thread from
        // this map.
        m_comments.insert(id, std::move(list));
        if (const auto e = find(id))
            replace(e->copyWith({.commentCount = count}));
        else
            rebuild();
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    showError(error);
}

// The comment is taken by value because the card that emitted it may be deleted by a redraw while
// the coroutine waits.
FutureTask<void> FeedbackScreen::deleteComment(QString id, FeedbackComment comment)
{
    try {
        const bool ok = co_await awaitFuture(this, m_deps.service->deleteComment(comment.id));
        if (!ok)
            co_return;
        QList<FeedbackComment> list = co_await awaitFuture(this, m_deps.service->comments(id));
        const qint64 count = list.size();
        m_comments.insert(id, std::move(list));
        if (const auto e = find(id))
            replace(e->copyWith({.commentCount = count}));
    } catch (...) {
        // A refused or failed delete leaves the thread as it was.
    }
}

// Done is the one status that asks for a version first, and cancelling that question drops the
// status change as well. The board changes only after the service has accepted.
FutureTask<void> FeedbackScreen::setStatus(QString id, FeedbackStatus status)
{
    const std::optional<FeedbackEntry> entry = find(id);
    if (!entry)
        co_return;
    std::optional<QString> version;
    if (status == FeedbackStatus::done) {
        QPointer<FeedbackScreen> guard(this);
        // Chosen before the wait: inside a co_await operand GCC 12 evaluates both arms of ?:.
        const QString suggested = entry->doneVersion.isEmpty() ? QString::fromLatin1(kAppVersion) : entry->doneVersion;
        const QFuture<std::optional<QString>> asked =
            m_deps.dialogs->askText(this, Texts::doneVersionTitle(), Texts::doneVersionHint(), suggested, 1);
        version = co_await awaitFuture(this, asked);
        // The screen can be closed while the question is open, so the guard is tested before any
        // member is used.
        if (!guard || !version)
            co_return;
    }
    try {
        const bool ok = co_await awaitFuture(this, m_deps.service->setStatus(id, status, std::nullopt, version));
        if (!ok)
            co_return;
        // Looked up again because the list may have changed during the waits; writing back the
        // copy from the start would overwrite newer data. For a status other than done, version is
        // empty and the stored doneVersion stays.
        if (const auto current = find(id)) {
            FeedbackEntry next = *current;
            next.status = status;
            if (version)
                next.doneVersion = *version;
            replace(next);
        }
        m_deps.dialogs->notify(this, Texts::saved(), SnackKind::success);
    } catch (...) {
        // The backend refused: the board stays as it was.
    }
}

// Uses the same service call as setStatus(), so the entry's status is sent along with the new
// note. Saving an empty text goes through and empties the note; only cancelling stops here.
FutureTask<void> FeedbackScreen::editNote(QString id)
{
    const std::optional<FeedbackEntry> entry = find(id);
    if (!entry)
        co_return;
    QPointer<FeedbackScreen> guard(this);
    const QFuture<std::optional<QString>> asked =
        m_deps.dialogs->askText(this, Texts::note(), Texts::noteHint(), entry->adminNote, 4);
    const std::optional<QString> note = co_await awaitFuture(this, asked);
    if (!guard || !note)
        co_return;
    try {
        const bool ok = co_await awaitFuture(this, m_deps.service->setStatus(id, entry->status, *note, std::nullopt));
        if (!ok)
            co_return;
        if (const auto current = find(id))
            replace(current->copyWith({.adminNote = *note}));
        m_deps.dialogs->notify(this, Texts::saved(), SnackKind::success);
    } catch (...) {
        // The backend refused: the board stays as it was.
    }
}

// The candidates come from all loaded entries, not the filtered view, so an original hidden by the
// current filter can still be picked. The entry itself and other duplicates are left out, which
// prevents choosing itself or building a chain.
FutureTask<void> FeedbackScreen::markDuplicate(QString id)
{
    const QList<FeedbackEntry> candidates = originalCandidates(m_entries, id);
    QPointer<FeedbackScreen> guard(this);
    const QFuture<std::optional<FeedbackEntry>> asked = m_deps.dialogs->pickOriginal(this, candidates);
    const std::optional<FeedbackEntry> original = co_await awaitFuture(this, asked);
    if (!guard || !original)
        co_return;
    try {
        const bool ok = co_await awaitFuture(this, m_deps.service->setDuplicate(id, original->id));
        // The change is not patched into m_entries; the board is loaded again and shows what the
        // service now returns.
        if (ok)
            co_await awaitFuture(this, QFuture<void>(reload()));
    } catch (...) {
        // The backend refused: the board stays as it was.
    }
}

// Passing no original removes the link. This runs without a question, unlike deleteEntry().
FutureTask<void> FeedbackScreen::clearDuplicate(QString id)
{
    try {
        const bool ok = co_await awaitFuture(this, m_deps.service->setDuplicate(id, std::nullopt));
        if (ok)
            co_await awaitFuture(this, QFuture<void>(reload()));
    } catch (...) {
        // The backend refused: the board stays as it was.
    }
}

FutureTask<void> FeedbackScreen::deleteEntry(QString id)
{
    QPointer<FeedbackScreen> guard(this);
    const QFuture<bool> asked = m_deps.dialogs->confirmDelete(this, Texts::deleteTitle(), Texts::deleteMessage());
    const bool yes = co_await awaitFuture(this, asked);
    if (!guard || !yes)
        co_return;
    try {
        const bool ok = co_await awaitFuture(this, m_deps.service->deleteEntry(id));
        if (!ok)
            co_return;
        // Removed locally without a reload, and only after the service has confirmed, so a refused
        // delete leaves the card in place.
        m_entries.removeIf([&](const FeedbackEntry& e) { return e.id == id; });
        rebuild();
    } catch (...) {
        // The backend refused: the board stays as it was.
    }
}

// Asks for a draft, uploads its picture, submits the entry and reloads the board. The form starts
// with the filtered kind: with the bug filter on it opens as a bug, without a kind filter as an
// idea.
FutureTask<void> FeedbackScreen::create()
{
    const FeedbackKind initial = m_filter.kind.value_or(FeedbackKind::idea);
    QPointer<FeedbackScreen> guard(this);
    const QFuture<std::optional<FeedbackDraft>> asked = m_deps.dialogs->newEntry(this, initial, m_deps.bookContext);
    const std::optional<FeedbackDraft> draft = co_await awaitFuture(this, asked);
    if (!guard || !draft)
        co_return;
    std::exception_ptr error;
    try {
        // Read after the form has closed, so the log tail also covers the time spent filling it
        // in. The secrets are passed along for the redaction in submitContext().
        const QString os = m_deps.sources->osVersion();
        const QString log = m_deps.sources->logTail();
        const QStringList secrets = m_deps.sources->secrets();
        const FeedbackContext context =
            submitContext(m_deps.bookContext, draft->attachContext, draft->kind, os, log, secrets);
        // The upload comes first because submit() needs the stored path. Without a picture the
        // path stays empty, and if the upload fails the exception skips submit(), so no entry is
        // created without its picture.
        QString path;
        if (draft->screenshot)
            path = co_await awaitFuture(this, m_deps.service->uploadScreenshot(*draft->screenshot));
        co_await awaitFuture(this, m_deps.service->submit(draft->kind, draft->title, draft->body, context, path,
                                                          QString::fromLatin1(kAppVersion), runningPlatform()));
        // Shown before the reload, so the user learns that the entry was accepted even if loading
        // the board then fails.
        m_deps.dialogs->notify(this, Texts::thanks(), SnackKind::success);
        co_await awaitFuture(this, QFuture<void>(reload()));
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    showError(error);
}

void showFeedbackScreen(QWidget* context, FeedbackScreenDeps deps)
{
    if (!context)
        return;
    // Read before deps is moved into the screen, because openModalScreen() needs it afterwards.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new FeedbackScreen(std::move(deps));
    QPointer<FeedbackScreen> guard(screen);
    // The screen only asks to be closed; the modal around it is looked up at that moment and
    // finished. If there is none, the request does nothing.
    QObject::connect(screen, &FeedbackScreen::closeRequested, screen, [guard] {
        if (auto* modal = guard ? ModalScreen::of(guard) : nullptr)
            modal->finish();
    });
    openModalScreen(context->window(), screen, QString::fromLatin1(FeedbackScreen::kModalId), prefs, nullptr, {},
                    FeedbackScreen::kDefaultWidth, FeedbackScreen::kDefaultHeight);
}

#include "moc_feedback_screen.cpp"
