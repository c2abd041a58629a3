/*
 * Builds the ISBN pool screen: a title bar, a body with three pages (loading, empty, list) and an
 * add button. The pool, shelf and settings providers signal a change, refresh() regroups the
 * entries and rebuilds the rows, and a row's menu or a dialog starts a write on the pool. The code
 * that writes never edits rows itself; they change only through refresh(). Writes are futures
 * awaited in coroutines, which hold the screen in a QPointer because it may be destroyed while
 * they wait. When IsbnAdminAnswers is set, it replies in place of the opened dialogs, and both
 * ways lead into the same follow-up code.
 */
#include "screens/isbn_admin/isbn_admin_screen.h"

#include "l10n/app_localizations.h"
#include "providers/isbn_pool_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/isbn_admin/isbn_dialogs.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/async.h"
#include "utils/future_task.h"
#include "utils/isbn.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPromise>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// Without settings the prefix is empty. refresh() passes it to the grouping and addManually()
// starts its field with it, so both work from the same trimmed text.
QString prefixOf(const SettingsProvider* settings)
{
    return settings ? settings->imprint().publisherIsbn.trimmed() : QString();
}

/// Shows a failed write as an error message of the screen.
void showWriteFailure(QWidget* screen)
{
    // Has to run inside a catch block, because std::current_exception() is null once the handler
    // is left. The callers settle, settleVoid and runPhotoImport all call it from their handlers.
    showSnack(screen, uiTexts(screen).isbnAdmWriteFailed(errorSnackText(std::current_exception())),
              SnackKind::error);
}

// Awaits a pool write and hands its value to `done`, or shows the failure on the screen. The
// parameters are taken by value because the coroutine outlives the caller's statement, so a
// reference to a temporary future or callback would dangle. `T` must be named at the call when
// `done` is a lambda, since a lambda does not deduce a std::function.
template <class T>
FutureTask<void> settle(QWidget* screen, QFuture<T> writing, std::function<void(const T&)> done = {})
{
    // Taken before the first wait: afterwards the raw `screen` pointer may dangle, while the
    // QPointer turns null when the widget is destroyed.
    QPointer<QWidget> guard(screen);
    try {
        const T value = co_await awaitFuture(screen, writing);
        // `done` runs only while the screen lives, so a callback may capture the screen's `this`
        // without a guard of its own, as countUp() does.
        if (guard && done)
            done(value);
    } catch (const Cancelled&) {
    } catch (...) {
        // A cancelled write ends silently in the handler above; what arrives here is a real
        // failure, including an exception thrown by `done`.
        if (guard)
            showWriteFailure(guard);
    }
}

// The twin of settle for writes without a result, needed because a `const T value` cannot be
// declared for void. Success shows nothing here.
FutureTask<void> settleVoid(QWidget* screen, QFuture<void> writing)
{
    QPointer<QWidget> guard(screen);
    try {
        co_await awaitFuture(screen, writing);
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard)
            showWriteFailure(guard);
    }
}

/// A future that ends with `dialog`'s answer: the seam's at once, else the
/// dialog's once it closes. A dialog gone unanswered cancels the future.
template <typename T>
QFuture<T> dialogAnswer(QDialog* dialog, std::function<T(int code)> read)
{
    // The promise is shared because the connection keeps it after this function returns. When the
    // dialog is destroyed unanswered, the connection drops the last reference, and a QPromise
    // destroyed unfinished cancels its future.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // `read` still finds the dialog and its fields alive, because WA_DeleteOnClose deletes through
    // the event loop and not during this signal.
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, read = std::move(read)](int code) {
        promise->addResult(read(code));
        promise->finish();
    });
    // open() returns at once, so the caller gets the future while the dialog is still showing and
    // has to await it.
    dialog->open();
    return promise->future();
}

// Asks for the photo source and ends with "camera", "file" or nothing when dismissed.
// runPhotoImport compares these exact strings, and IsbnAdminAnswers::chooseSource replies with the
// same ones.
QFuture<std::optional<QString>> defaultChooseSource(QWidget* parent, bool withCamera)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialogPtr = new QDialog(parent);
    // The reference names the heap object, not a local, so the button handlers that capture it
    // stay valid after this function has returned.
    QDialog& dialog = *dialogPtr;
    dialog.setWindowTitle(t.isbnAdmSourceTitle());
    auto* column = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(t.isbnAdmSourceTitle(), &dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    // Shared between the buttons and the reader of the answer, both of which run after this
    // function's locals are gone.
    auto chosen = std::make_shared<QString>();
    auto option = [&](const QString& icon, const QString& label, const QString& value) {
        auto* button = new QPushButton(materialicons::icon(icon, uicolor::text(&dialog), 20), label, &dialog);
        button->setFlat(true);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, chosen, value] {
            *chosen = value;
            // Comes after the choice is stored, because accept() emits finished at once and the
            // reader looks at `chosen` during that signal.
            dialog.accept();
        });
        column->addWidget(button);
    };
    if (withCamera)
        option(QStringLiteral("photo_camera"), t.isbnAdmSourceCamera(), QStringLiteral("camera"));
    option(QStringLiteral("image"), t.isbnAdmSourceFile(), QStringLiteral("file"));
    return dialogAnswer<std::optional<QString>>(dialogPtr, [chosen](int code) -> std::optional<QString> {
        if (code != QDialog::Accepted || chosen->isEmpty())
            return std::nullopt;
        return *chosen;
    });
}

// Reports the picked row through `done` rather than a future. `done` is not called when the dialog
// is dismissed or there are no titles, so callers must not rely on it for clean-up. The row equals
// the index in `titles`, as the list keeps their order.
void defaultPickBook(QWidget* parent, const QStringList& titles, std::function<void(std::optional<int>)> done)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialogPtr = new QDialog(parent);
    dialogPtr->setAttribute(Qt::WA_DeleteOnClose);
    QDialog& dialog = *dialogPtr;
    dialog.setWindowTitle(t.isbnAdmPickBook());
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(t.isbnAdmPickBook(), &dialog));
    // With no books the dialog only says so. It has no list and no connection to `done`, and
    // leaves through the WA_DeleteOnClose set above.
    if (titles.isEmpty()) {
        column->addWidget(new QLabel(t.isbnAdmNoBooks(), &dialog));
        dialog.open();
        return;
    }
    auto* list = new QListWidget(&dialog);
    list->addItems(titles);
    column->addWidget(list);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    QObject::connect(list, &QListWidget::itemClicked, &dialog, &QDialog::accept);
    QObject::connect(&dialog, &QDialog::finished, &dialog, [list, done = std::move(done)](int code) {
        if (code == QDialog::Accepted && list->currentRow() >= 0)
            done(list->currentRow());
    });
    dialog.open();
}

} // namespace

IsbnAdminScreen::IsbnAdminScreen(IsbnAdminDeps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("isbnAdminScreen"));
    // Read before the refresh() at the end, which already needs to know which groups are open.
    // Without a stored flag both groups start open.
    if (m_deps.prefs) {
        m_assignedOpen = m_deps.prefs->flag(QString::fromLatin1(kAssignedKey), true);
        m_freeOpen = m_deps.prefs->flag(QString::fromLatin1(kFreeKey), true);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 8);
    auto* title = new QLabel(t.isbnAdmTitle(), this);
    QFont titleFont = title->font();
    titleFont = uifont::scaled(titleFont, 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    bar->addWidget(title, 1);
    auto barButton = [&](const QString& icon, const QString& tip, auto slot) {
        auto* button = new QToolButton(this);
        button->setIcon(materialicons::icon(icon, uicolor::text(this), 22));
        button->setToolTip(tip);
        button->setAutoRaise(true);
        // With `this` as the context, the slot is disconnected when the screen goes.
        connect(button, &QToolButton::clicked, this, slot);
        bar->addWidget(button);
        return button;
    };
    barButton(QStringLiteral("info_outline"), t.isbnAdmStructureTitle(), [this] { showStructure(); });
    QToolButton* scan =
        barButton(QStringLiteral("document_scanner"), t.isbnAdmImportTooltip(), [this] { importFromPhoto(); });
    scan->setObjectName(QStringLiteral("isbnImportButton"));
    // Decided once, when the screen is built; a host that starts to read photos later does not
    // make the button appear. importFromPhoto() asks the host again on its own.
    scan->setVisible(m_deps.host && m_deps.host->readsPhotos());
    // The modal is looked up on the click, not here: showIsbnAdmin() constructs the screen before
    // openModalScreen() gets it. Outside a modal the button does nothing.
    markModalCloseButton(barButton(QStringLiteral("close"), t.isbnAdmClose(), [this] {
        if (auto* modal = ModalScreen::of(this))
            modal->finish();
    }));
    outer->addLayout(bar);

    // The order in which pages are added fixes their indexes: 0 loading, 1 empty, 2 list.
    // refresh() and bodyState() use these numbers, so a new page belongs at the end or needs both
    // adapted.
    m_stack = new QStackedWidget(this);
    auto* loadingHost = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loadingHost);
    auto* progress = new QProgressBar(loadingHost);
    // A range from 0 to 0 makes the bar a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_stack->addWidget(loadingHost);
    auto* emptyHost = new QWidget(m_stack);
    auto* emptyLayout = new QVBoxLayout(emptyHost);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(emptyHost);
    emptyIcon->setPixmap(materialicons::pixmap(QStringLiteral("qr_code_2"), uicolor::outlineVariant(this), 56));
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(t.isbnAdmEmpty(), emptyHost);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_stack->addWidget(emptyHost);
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(12, 12, 12, 88);
    m_list->setSpacing(0);
    scroll->setWidget(m_listHost);
    m_stack->addWidget(scroll);
    outer->addWidget(m_stack, 1);

    auto* fab = new QPushButton(materialicons::icon(QStringLiteral("add"), uicolor::text(this), 20), t.isbnAdmAdd(),
                                this);
    fab->setObjectName(QStringLiteral("isbnAddFab"));
    connect(fab, &QPushButton::clicked, this, &IsbnAdminScreen::addManually);
    auto* fabRow = new QHBoxLayout;
    fabRow->setContentsMargins(16, 0, 16, 16);
    fabRow->addStretch(1);
    fabRow->addWidget(fab);
    outer->addLayout(fabRow);

    if (m_deps.pool)
        connect(m_deps.pool, &IsbnPoolProvider::changed, this, &IsbnAdminScreen::refresh);
    if (m_deps.shelf)
        connect(m_deps.shelf, &ProjectListProvider::changed, this, &IsbnAdminScreen::refresh);
    if (m_deps.settings)
        connect(m_deps.settings, &SettingsProvider::changed, this, &IsbnAdminScreen::refresh);
    // The signals report only later changes, so a pool that is already loaded would stay on the
    // loading page without this call.
    refresh();
}

QString IsbnAdminScreen::bodyState() const
{
    // Indexed by the stack's page order; a page without a name here would read past the array.
    static const char* names[] = {"loading", "empty", "list"};
    return QString::fromLatin1(names[m_stack->currentIndex()]);
}

// The answers path runs in one go, the other returns while the dialog is still open, so code after
// a call to run() must not expect an answer yet. Anything that depends on it belongs in
// `accepted`.
void IsbnAdminScreen::run(QDialog* dialog, std::function<void()> accepted)
{
    if (m_deps.answers) {
        // Both the screen and the dialog may be destroyed while runDialog() is working, hence the
        // two guards.
        QPointer<IsbnAdminScreen> self(this);
        QPointer<QDialog> kept(dialog);
        const bool yes = m_deps.answers->runDialog(dialog);
        if (self && yes && accepted)
            accepted();
        // Deleted only after `accepted`, whose callbacks read the dialog's field or plan. If the
        // dialog is already gone, the pointer is null and the delete does nothing.
        delete kept.data();
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The screen is the context, so `accepted` is not called once the screen has been destroyed.
    connect(dialog, &QDialog::finished, this, [accepted = std::move(accepted)](int code) {
        if (code == QDialog::Accepted && accepted)
            accepted();
    });
    dialog->open();
}

// Recomputes the groups and rebuilds the whole list instead of patching single rows. It runs on
// each provider signal and each toggle, so no pointer to a row or header may be kept across it.
void IsbnAdminScreen::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    // A missing pool looks like one that is still loading. The groups keep their previous content
    // in this case.
    if (!m_deps.pool || m_deps.pool->loading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    static const std::vector<ProjectSummary> noBooks;
    const std::vector<ProjectSummary>& shelf = m_deps.shelf ? m_deps.shelf->projects() : noBooks;
    // Assigned before the check for an empty pool, so groups() matches the pool on the empty page
    // too.
    m_groups = isbnpool::groupPool(m_deps.pool->entries(), shelf, prefixOf(m_deps.settings), t);
    if (m_deps.pool->entries().empty()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // takeAt() hands over the layout item, not its widget, so both are disposed of. The widget
        // goes through deleteLater() because this may run inside its own signal: a click on a
        // header leads over toggleGroup() to here. Spacings and stretches have no widget.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    auto addGroup = [&](bool assigned) {
        const std::vector<isbnpool::PoolRow>& rows = assigned ? m_groups.assigned : m_groups.free;
        m_list->addWidget(makeHeader(assigned, int(rows.size())));
        // A closed group keeps its header with the count, which is what the user clicks to open it
        // again.
        if (!(assigned ? m_assignedOpen : m_freeOpen))
            return;
        if (rows.empty()) {
            auto* none = new QLabel(assigned ? t.isbnAdmNoAssigned() : t.isbnAdmNoFree(), m_listHost);
            none->setContentsMargins(12, 6, 12, 6);
            none->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::muted(this).name()));
            m_list->addWidget(none);
        }
        for (const isbnpool::PoolRow& row : rows)
            m_list->addWidget(makeRow(row));
    };
    addGroup(true);
    m_list->addSpacing(12);
    addGroup(false);
    // Takes up the spare height, so that a short list stays at the top.
    m_list->addStretch(1);
    m_stack->setCurrentIndex(2);
}

// The arrow follows the stored open state when the header is built. It needs no update later,
// since a toggle rebuilds the header.
QWidget* IsbnAdminScreen::makeHeader(bool assigned, int count)
{
    const AppLocalizations& t = uiTexts(this);
    const bool open = assigned ? m_assignedOpen : m_freeOpen;
    const QColor color = assigned ? QColor(0xFF7D5260) : uicolor::primary(this);
    auto* header = new QPushButton(m_listHost);
    header->setObjectName(assigned ? QStringLiteral("isbnGroupAssigned") : QStringLiteral("isbnGroupFree"));
    header->setFlat(true);
    header->setIcon(materialicons::icon(open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), color,
                                        20));
    header->setText(t.isbnAdmGroupHeader(assigned ? t.isbnAdmAssigned() : t.isbnAdmFree(), count));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; border-radius: 8px;"
                                         " padding: 6px; }")
                              .arg(color.name()));
    connect(header, &QPushButton::clicked, this, [this, assigned] { toggleGroup(assigned); });
    return header;
}

void IsbnAdminScreen::toggleGroup(bool assigned)
{
    // A reference to the field itself, so the flip on the next line changes the screen's state and
    // the same value is then stored. Without prefs the state lasts as long as the screen.
    bool& open = assigned ? m_assignedOpen : m_freeOpen;
    open = !open;
    if (m_deps.prefs)
        m_deps.prefs->setFlag(QString::fromLatin1(assigned ? kAssignedKey : kFreeKey), open);
    refresh();
}

// Entries differ only in the fourth value: an assigned number offers "unassign", a free one
// "assign". These strings are the keys of the label table in makeRow() and of the branches in
// runMenuAction(), so a new value needs all three.
QStringList IsbnAdminScreen::menuValues(bool assigned)
{
    return {QStringLiteral("info"), QStringLiteral("countup"), QStringLiteral("note"),
            assigned ? QStringLiteral("unassign") : QStringLiteral("assign"), QStringLiteral("copy"),
            QStringLiteral("delete")};
}

QWidget* IsbnAdminScreen::makeRow(const isbnpool::PoolRow& row)
{
    const AppLocalizations& t = uiTexts(this);
    auto* card = new QFrame(m_listHost);
    card->setObjectName(QStringLiteral("isbnRow"));
    // The #isbnRow selector keeps the background off the labels inside the card. HexArgb is needed
    // for the 0.25 opacity, as the default name() leaves the alpha out.
    card->setStyleSheet(QStringLiteral("#isbnRow { background: %1; border-radius: 12px; }")
                            .arg(uicolor::withAlpha(uicolor::outlineVariant(this), 0.25).name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 8, 8, 8);
    auto* icon = new QLabel(card);
    icon->setPixmap(materialicons::pixmap(row.assigned ? QStringLiteral("menu_book") : QStringLiteral("qr_code_2"),
                                          row.valid ? uicolor::primary(this) : uicolor::error(this), 24));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(row.title, card);
    title->setObjectName(QStringLiteral("isbnTitle"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    title->setFont(mono);
    texts->addWidget(title);
    if (!row.subtitle.isEmpty()) {
        auto* subtitle = new QLabel(row.subtitle, card);
        subtitle->setObjectName(QStringLiteral("isbnSubtitle"));
        subtitle->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::muted(this).name()));
        texts->addWidget(subtitle);
    }
    layout->addLayout(texts, 1);
    auto* menuButton = new QToolButton(card);
    menuButton->setIcon(materialicons::icon(QStringLiteral("more_vert"), uicolor::text(this), 20));
    menuButton->setToolTip(t.homeMore());
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menuButton);
    const QHash<QString, QString> labels = {
        {QStringLiteral("info"), t.isbnAdmMenuInfo()},         {QStringLiteral("countup"), t.isbnAdmMenuCountUp()},
        {QStringLiteral("note"), t.isbnAdmMenuNote()},         {QStringLiteral("assign"), t.isbnAdmMenuAssign()},
        {QStringLiteral("unassign"), t.isbnAdmMenuUnassign()}, {QStringLiteral("copy"), t.isbnAdmMenuCopy()},
        {QStringLiteral("delete"), t.isbnAdmMenuDelete()}};
    // Copied because `row` refers into m_groups, which the next refresh() replaces, while the menu
    // handlers run at any time after that.
    const IsbnPoolData entry = row.entry;
    for (const QString& value : menuValues(row.assigned)) {
        QAction* action = menu->addAction(labels.value(value));
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, entry, value] { runMenuAction(entry, value); });
    }
    // setMenu() does not take ownership; the menu is freed because the button is its parent.
    menuButton->setMenu(menu);
    layout->addWidget(menuButton);
    // The wrapper supplies the gap between cards, as the list itself has no spacing: 4 below one
    // card and 4 above the next give 8.
    auto* wrap = new QWidget(m_listHost);
    auto* margin = new QVBoxLayout(wrap);
    margin->setContentsMargins(0, 4, 0, 4);
    margin->addWidget(card);
    return wrap;
}

// Carries out one of the values from menuValues(); an unknown value does nothing. `entry` is the
// state from when the row was built. Without a pool no action runs, not even "info" or "copy",
// which do not write.
void IsbnAdminScreen::runMenuAction(const IsbnPoolData& entry, const QString& value)
{
    const AppLocalizations& t = uiTexts(this);
    IsbnPoolProvider* pool = m_deps.pool;
    if (!pool)
        return;
    if (value == QLatin1String("info")) {
        if (m_deps.host)
            m_deps.host->showBookInfo(this, entry.isbn);
    } else if (value == QLatin1String("countup")) {
        countUp(entry);
    } else if (value == QLatin1String("note")) {
        auto* prompt = new IsbnTextPrompt(t.isbnAdmNoteTitle(), t.isbnAdmNoteHint(), entry.note, false, this);
        // The callback checks the pool through m_deps again and takes `entry` by copy, since it
        // may run long after this method has returned. An emptied note is accepted and stored as
        // an empty text.
        run(prompt, [this, prompt, entry] {
            if (!m_deps.pool)
                return;
            IsbnPoolData changed = entry;
            changed.note = prompt->text().trimmed();
            settleVoid(this, m_deps.pool->update(changed));
        });
    } else if (value == QLatin1String("assign")) {
        static const std::vector<ProjectSummary> noBooks;
        // A copy, so that the chosen index still means the same book if the shelf changes while
        // the list is open.
        const std::vector<ProjectSummary> books = m_deps.shelf ? m_deps.shelf->projects() : noBooks;
        QStringList titles;
        // Untitled books get a substitute label instead of being skipped, which keeps rows and
        // books in step: with titles A, blank and C, row 1 is books[1]. The label is for display
        // only; the assignment stores the book's own title.
        for (const ProjectSummary& s : books)
            titles << (s.project.title.trimmed().isEmpty() ? t.isbnAdmUntitled() : s.project.title);
        QPointer<IsbnAdminScreen> guard(this);
        auto chosenBook = [guard, books, entry](std::optional<int> chosen) {
            // Covers a destroyed screen, a dismissed choice and an index outside the list, for the
            // scripted answer as well as the dialog.
            if (!guard || !guard->m_deps.pool || !chosen || *chosen < 0 || size_t(*chosen) >= books.size())
                return;
            const Project& book = books[size_t(*chosen)].project;
            settleVoid(guard, guard->m_deps.pool->assign(entry, book.id, book.title));
        };
        if (m_deps.answers)
            chosenBook(m_deps.answers->pickBook(this, titles));
        else
            defaultPickBook(this, titles, chosenBook);
    } else if (value == QLatin1String("unassign")) {
        // No book id means the number is released; "assign" uses the same call with an id and a
        // title.
        settleVoid(this, pool->assign(entry, std::nullopt));
    } else if (value == QLatin1String("copy")) {
        if (m_deps.answers)
            m_deps.answers->copyText(entry.isbn);
        else
            QApplication::clipboard()->setText(entry.isbn);
        showSnack(this, t.isbnAdmCopied(), SnackKind::info);
    } else if (value == QLatin1String("delete")) {
        settleVoid(this, pool->remove(entry.id));
    }
}

// Asks for one number, with the publisher's prefix already typed: a prefix of 978-3-12345 starts
// the field as 978-3-12345-. An empty prefix leaves the field empty, without a lone hyphen.
void IsbnAdminScreen::addManually()
{
    const AppLocalizations& t = uiTexts(this);
    if (!m_deps.pool)
        return;
    const QString prefix = prefixOf(m_deps.settings);
    auto* prompt = new IsbnTextPrompt(t.isbnAdmAdd(), t.isbnAdmAddHint(), prefix.isEmpty() ? QString() : prefix + u'-',
                                      true, this);
    run(prompt, [this, prompt] {
        const QString text = prompt->text().trimmed();
        // Checked again although the prompt disables its OK button for an invalid number, because
        // a scripted answer can accept the dialog without using that button.
        if (!m_deps.pool || text.isEmpty() || !isbn::isValidIsbn(text))
            return;
        settle<IsbnPoolData>(this, m_deps.pool->add(text));
    });
}

// Offers to add further numbers of the block that `entry` belongs to. The pool must be set, since
// it is read here without a check; runMenuAction() makes sure of that before it calls.
void IsbnAdminScreen::countUp(const IsbnPoolData& entry)
{
    const AppLocalizations& t = uiTexts(this);
    const std::optional<isbnpool::CountUpBase> base = isbnpool::countUpBase(entry.isbn);
    if (!base) {
        showSnack(this, t.isbnAdmCountUpOnly(), SnackKind::error);
        return;
    }
    static const std::vector<ProjectSummary> noBooks;
    // A snapshot of the numbers in the pool and on the shelf at this moment. The dialog plans
    // against it and does not see later additions.
    const QSet<QString> known =
        isbnpool::knownIsbns(m_deps.pool->entries(), m_deps.shelf ? m_deps.shelf->projects() : noBooks);
    auto* dialog = new IsbnCountUpDialog(entry.isbn, *base, known, this);
    run(dialog, [this, dialog, entry] {
        // The plan is read at acceptance, so it reflects the last text typed. An invalid plan
        // counts as an empty one and nothing is written.
        const QStringList fresh = dialog->plan().valid ? dialog->plan().fresh : QStringList();
        if (fresh.isEmpty() || !m_deps.pool)
            return;
        std::vector<QString> numbers(fresh.begin(), fresh.end());
        // The new numbers inherit the note of the entry they were counted up from. The message
        // shows the count that the pool returns, not the size of the list.
        settle<int>(this, m_deps.pool->addMany(numbers, entry.note), [this](const int& added) {
            showSnack(this, uiTexts(this).isbnAdmAdded(added), SnackKind::success);
        });
    });
}

namespace {

/// A progress dialog that neither Escape nor the window's close button ends.
class BusyDialog : public QDialog {
public:
    explicit BusyDialog(QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
    }
    // Escape and closing a dialog both end in reject(), so doing nothing here keeps it open.
    // runPhotoImport takes it down by deleting it.
    void reject() override {}
};

// `ok` tells an unreadable file from an empty one, as both give empty bytes. An empty file that
// opens counts as readable.
QByteArray readAll(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// Runs the import in steps: choose a source, get a photo, read its bytes, recognise the numbers,
// let the user check them, write them to the pool. `deps` is a copy, so the host stays alive
// during the waits even if the screen goes. `deps.host` must be set, which importFromPhoto()
// checks. After a wait the guard is tested before the screen is used again.
FutureTask<void> runPhotoImport(IsbnAdminScreen* screen, IsbnAdminDeps deps)
{
    QPointer<IsbnAdminScreen> guard(screen);
    const AppLocalizations& t = uiTexts(screen);
    bool camera = false;
    try {
        camera = deps.host->cameraAvailable();
    } catch (...) {
        // A failed camera query counts as having no camera, so the file choice remains available.
        camera = false;
    }
    std::optional<QString> source;
    if (deps.answers) {
        source = deps.answers->chooseSource(screen, camera);
    } else {
        const QFuture<std::optional<QString>> asked = defaultChooseSource(screen, camera);
        source = co_await awaitFuture(screen, asked);
    }
    if (!guard || !source)
        co_return;
    std::optional<QString> path;
    if (*source == QLatin1String("camera")) {
        const QFuture<std::optional<QString>> taken = deps.host->capturePhoto(screen);
        try {
            path = co_await awaitFuture(screen, taken);
        } catch (const Cancelled&) {
            co_return;
        }
    } else if (deps.files.openFile)
        path = deps.files.openFile(screen, t.isbnAdmSourceFile(),
                                   QStringLiteral("Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic)"));
    // An empty path covers a photo not taken, a file dialog dismissed and no file dialog being
    // set; all end without a message.
    if (!guard || !path)
        co_return;
    bool readable = false;
    const QByteArray bytes = readAll(*path, &readable);
    if (!readable) {
        showSnack(screen, t.isbnAdmReadFailed(), SnackKind::error);
        co_return;
    }

    // Recognition may take a while; the user cannot dismiss its progress.
    auto* progress = new BusyDialog(screen);
    progress->setObjectName(QStringLiteral("isbnRecognising"));
    progress->setModal(true);
    auto* row = new QHBoxLayout(progress);
    auto* spinner = new QProgressBar(progress);
    spinner->setRange(0, 0);
    spinner->setFixedWidth(60);
    row->addWidget(spinner);
    row->addSpacing(18);
    row->addWidget(new QLabel(t.isbnAdmRecognising(), progress));
    progress->show();
    // The progress dialog is a child of the screen and dies with it. The guard then reads null, so
    // the deletes below do nothing instead of freeing it twice.
    QPointer<QDialog> progressGuard(progress);
    QStringList lines;
    try {
        QFuture<QStringList> reading = deps.host->extractIsbns(bytes);
        lines = co_await awaitFuture(screen, reading);
    } catch (const Cancelled&) {
        delete progressGuard.data();
        co_return;
    } catch (...) {
        delete progressGuard.data();
        if (guard)
            showSnack(guard, uiTexts(guard).isbnAdmRecogniseFailed(errorSnackText(std::current_exception())),
                      SnackKind::error);
        co_return;
    }
    // Has to go before a message or the next dialog appears, because it is modal and cannot be
    // dismissed by the user. The two handlers above delete it for the same reason.
    delete progressGuard.data();
    if (!guard)
        co_return;
    // Lines of only whitespace are dropped, the others keep their text unchanged. If nothing is
    // left, that is reported as information and not as an error.
    QStringList nonBlank;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            nonBlank << line;
    if (nonBlank.isEmpty()) {
        showSnack(screen, t.isbnAdmNoneRecognised(), SnackKind::info);
        co_return;
    }
    auto* review = new IsbnReviewDialog(isbnpool::recognisedRows(nonBlank), screen);
    QStringList chosen;
    if (deps.answers) {
        QPointer<QDialog> kept(review);
        // The rows are read before the dialog is deleted, and only while the screen lives, because
        // the dialog is its child.
        if (deps.answers->runDialog(review) && guard)
            chosen = review->importable();
        delete kept.data();
    } else {
        const QFuture<QStringList> asked = dialogAnswer<QStringList>(review, [review](int code) {
            return code == QDialog::Accepted ? review->importable() : QStringList();
        });
        chosen = co_await awaitFuture(screen, asked);
    }
    if (!guard)
        co_return;
    // A cancelled dialog and one without usable rows both arrive as an empty list and end here
    // without a message.
    if (chosen.isEmpty() || !deps.pool)
        co_return;
    try {
        // Imported numbers start with an empty note, unlike counted-up ones, which take over the
        // note of their base.
        QFuture<int> adding = deps.pool->addMany(std::vector<QString>(chosen.begin(), chosen.end()), QString());
        const int added = co_await awaitFuture(screen, adding);
        if (guard)
            showSnack(guard, uiTexts(guard).isbnAdmImported(added), SnackKind::success);
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard)
            showWriteFailure(guard);
    }
}

} // namespace

// The check for the host is what lets the coroutine use it without testing it again.
void IsbnAdminScreen::importFromPhoto()
{
    if (!m_deps.host || !m_deps.host->readsPhotos())
        return;
    runPhotoImport(this, m_deps);
}

void IsbnAdminScreen::showStructure()
{
    run(new IsbnStructureDialog(this));
}

void showIsbnAdmin(QWidget* context, IsbnAdminDeps deps)
{
    if (!context)
        return;
    // Fetched before `deps` is moved into the screen; the modal needs the same prefs, under the
    // screen's id.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new IsbnAdminScreen(std::move(deps));
    openModalScreen(context->window(), screen, QString::fromLatin1(IsbnAdminScreen::kModalId), prefs, nullptr, {},
                    IsbnAdminScreen::kDefaultWidth, IsbnAdminScreen::kDefaultHeight);
}

#include "moc_isbn_admin_screen.cpp"
