/*
 * Lists the saved versions of the open book in a modal screen and lets the user save the current
 * state, restore a version or delete one. Data flows one way: reload fetches the list into
 * m_versions, and rebuild turns it into tiles or picks the spinner or empty page. Each action
 * first asks through m_questions, then starts an asynchronous repository call whose continuations
 * update the screen. The screen can be destroyed while an answer is pending, so those callbacks
 * hold a QPointer and use the screen as their context object. Save and restore also hold the busy
 * flag and a progress dialog, which both their success and failure paths must clear.
 */
#include "screens/book_versions/book_versions_screen.h"

#include "l10n/app_localizations.h"
#include "providers/project_list_provider.h"
#include "utils/cancelled.h"
#include "utils/timer_source.h"
#include "widgets/archive_progress_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/collapsing_fab.h"
#include "widgets/modal_screen.h"
#include "widgets/screenshot_host.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "providers/book_editor/book_versions_controller.h"

#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The label dialog: one field, "Abbrechen" and "Sichern" (also Enter);
/// the answer is the label, none when cancelled.
QFuture<std::optional<QString>> askVersionLabelDialog(QWidget* parent, const QString& defaultLabel)
{
    // Builds the dialog on the heap because the answer arrives after this function has returned.
    // The future is settled from the dialog's result once it has finished.
    const AppLocalizations& t = uiTexts(parent);
    auto* dialogPtr = new QDialog(parent);
    QDialog& dialog = *dialogPtr;
    dialog.setWindowTitle(t.bookVersionsSaveCurrent());
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(t.bookVersionsSaveCurrent(), &dialog);
    QFont f = heading->font();
    f.setBold(true);
    f = uifont::scaled(f, 1.2);
    heading->setFont(f);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(t.bookVersionsLabelField(), &dialog));
    auto* field = new QLineEdit(defaultLabel, &dialog);
    field->setPlaceholderText(t.bookVersionsLabelHint());
    field->setMinimumWidth(420);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(t.bookVersionsSaveButton(), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    field->setFocus();
    // Selecting the suggested label lets typing replace it at once, while a plain Enter accepts it
    // as it stands.
    field->selectAll();
    // The text is read from a child of the dialog, so this must run while the dialog still exists.
    // Input of "  Draft 2 " answers "Draft 2". Input of spaces alone answers an empty string,
    // which still counts as a confirmed save; only a rejected dialog gives no value.
    return dialogFinished<std::optional<QString>>(dialogPtr, [field](QDialog& d) {
        return d.result() == QDialog::Accepted ? std::optional<QString>(field->text().trimmed()) : std::nullopt;
    });
}

// Day and month are padded to two digits, so 5 March 2024 becomes "05.03.2024".
QString versionDate(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

namespace {

// Keeps no state of its own. Both questions return a future instead of blocking, so the caller
// must expect its widgets to be gone when the answer comes.
class StandardBookVersionsQuestions final : public BookVersionsQuestions {
public:
    QFuture<std::optional<QString>> askLabel(QWidget* parent, const QString& defaultLabel) override
    {
        return askVersionLabelDialog(parent, defaultLabel);
    }
    QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                          const ConfirmOptions& options) override
    {
        // The outer lambda captures by reference, so it relies on being run before this call
        // returns. Only the moved answer callback is meant to live on until the user decides.
        return answerLater<bool>(
            [&](auto answer) { askConfirm(parent, nullptr, message, title, options, parent, std::move(answer)); });
    }
    // The pointer must not be null, since rethrowing a null one is undefined. The callers here
    // take it from std::current_exception() inside a failure handler, and the lambda's copy keeps
    // the exception alive after that handler has ended.
    void reportError(std::exception_ptr error) override
    {
        // Thrown from an event of its own, the error reaches the application's handler.
        QTimer::singleShot(0, [error] { std::rethrow_exception(error); });
    }
};

} // namespace

// Each call creates a new object, which the shared pointer keeps alive for as long as a screen
// uses it.
std::shared_ptr<BookVersionsQuestions> BookVersionsQuestions::standard()
{
    return std::make_shared<StandardBookVersionsQuestions>();
}

// Needs a book in the dependencies, because the closing reload dereferences it. The projects
// pointer is first used when a version is restored.
BookVersionsScreen::BookVersionsScreen(Deps deps, std::shared_ptr<BookVersionsQuestions> questions, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_questions(std::move(questions))
{
    const AppLocalizations& t = uiTexts(this);
    setScreenTitle(this, t.bookVersionsTitle());
    // A null timer source selects the system one, so callers need to set it only to control time
    // themselves.
    TimerSource& timers = m_deps.timers ? *m_deps.timers : TimerSource::system();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.bookVersionsClose());
    connect(close, &QToolButton::clicked, this, &BookVersionsScreen::closeRequested);
    auto* title = new QLabel(t.bookVersionsTitle(), bar);
    QFont tf = title->font();
    tf = uifont::scaled(tf, 1.3);
    tf.setBold(true);
    title->setFont(tf);
    m_saveButton = new QToolButton(bar);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_saveButton->setToolTip(t.bookVersionsSaveCurrent());
    connect(m_saveButton, &QToolButton::clicked, this, &BookVersionsScreen::startSave);
    barLayout->addWidget(close);
    barLayout->addWidget(title, 1);
    barLayout->addWidget(m_saveButton);
    root->addWidget(bar);

    m_stack = new QStackedWidget(this);
    // The order in which pages are added fixes their index, and rebuild switches by number: 0 is
    // the spinner, 1 the empty state, 2 the list. A new page belongs at the end, or those numbers
    // must change too.
    m_stack->addWidget(createSpinnerArc(40, 4, nullptr));
    auto* empty = new EmptyState(QStringLiteral("↺"), t.bookVersionsEmptyTitle(), t.bookVersionsEmptyMessage(),
                                 QStringLiteral("assets/ui/leer-verlauf.webp"));
    empty->setObjectName(QStringLiteral("emptyState"));
    m_stack->addWidget(empty);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* listHost = new QWidget;
    auto* centre = new QHBoxLayout(listHost);
    auto* column = new QWidget(listHost);
    // Caps the tile column at the modal's own largest width, so tiles don't stretch further if the
    // screen is shown in something wider.
    column->setMaximumWidth(kMaxWidth);
    m_list = new QVBoxLayout(column);
    // The large bottom margin leaves room below the last tile for the floating button, which would
    // otherwise cover its menu even when scrolled to the end.
    m_list->setContentsMargins(16, 8, 16, 88);
    m_list->setSpacing(8);
    centre->addWidget(column);
    m_scroll->setWidget(listHost);
    m_stack->addWidget(m_scroll);
    root->addWidget(m_stack, 1);

    // Has to follow the scroll area, which it wraps, and precede the button, which takes it as an
    // argument.
    m_fabController = new FabExtendController(timers, this);
    m_fabController->wrap(m_scroll);
    // The button belongs to no layout. It is a direct child of the screen that floats above the
    // stack, and placeFab positions it on each resize.
    m_fab = new CollapsingFab(m_fabController, QIcon(), QStringLiteral("+  ") + t.bookVersionsFab(),
                              [this] { startSave(); }, this);
    m_fab->setObjectName(QStringLiteral("saveFab"));
    m_fab->raise();

    // Comes last because its continuations touch the list layout and the stack. Until they run,
    // the stack shows its first page, the spinner.
    reload();
}

BookVersionsScreen* BookVersionsScreen::open(QWidget* window, LayoutPrefs* prefs, Deps deps)
{
    // Created without a parent, and with the standard questions by default.
    auto* screen = new BookVersionsScreen(std::move(deps));
    QPointer<BookVersionsScreen> guard(screen);
    const auto finishModal = [guard] {
        // The parents are walked when a signal fires, not when the connection is made, because the
        // screen has no parent yet at that point. Without a ModalScreen above it, the call does
        // nothing.
        for (QWidget* w = guard; w; w = w->parentWidget())
            if (auto* modal = qobject_cast<ModalScreen*>(w)) {
                modal->finish();
                return;
            }
    };
    // Closing the screen ends the modal; after a restore the caller leaves the book.
    connect(screen, &BookVersionsScreen::closeRequested, screen, finishModal);
    connect(screen, &BookVersionsScreen::restored, screen, finishModal);
    openModalScreen(window, screen, QString::fromLatin1(kModalId), prefs, nullptr, {}, kMaxWidth, kMaxHeight);
    return screen;
}

void BookVersionsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

// Pins the button 24 px from the right and bottom edges at its preferred size. In a 720 x 820
// screen, a button of 160 x 48 lands at x = 720 - 160 - 24 = 536 and y = 820 - 48 - 24 = 748.
void BookVersionsScreen::placeFab()
{
    const QSize size = m_fab->sizeHint();
    m_fab->resize(size);
    m_fab->move(width() - size.width() - 24, height() - size.height() - 24);
    m_fab->raise();
}

// Both save controls change together with the flag, and startSave checks the flag as well, so a
// direct call is turned away too.
void BookVersionsScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_saveButton->setEnabled(!busy);
    m_fab->setEnabled(!busy);
}

// Passing the screen as context runs the continuations in its thread and drops them if it is
// destroyed first. The old tiles stay visible until the new list arrives, since nothing is reset
// here.
void BookVersionsScreen::reload()
{
    m_deps.book->versions().loadVersions()
        .then(this,
              [this](std::vector<BookVersion> list) {
                  // Must be stored before rebuild, which reads nothing but this member.
                  m_versions = std::move(list);
                  rebuild();
              })
        .onFailed(this, [this] {
            // The repository lists an unreadable index as empty; anything else shows the empty state too.
            m_versions = std::vector<BookVersion>{};
            rebuild();
        });
}

void BookVersionsScreen::rebuild()
{
    // takeAt hands over the layout item, and deleting an item does not delete its widget, so both
    // are freed. The trailing stretch has no widget, and deleting its null pointer is harmless.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // An unset list means no answer has arrived yet, which is different from a loaded list without
    // entries.
    if (!m_versions) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_versions->empty()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    for (const BookVersion& v : *m_versions)
        m_list->addWidget(buildTile(v));
    // Takes up the spare height so that a few tiles stay at the top instead of spreading out. The
    // loop above removes it again on the next run.
    m_list->addStretch(1);
    m_stack->setCurrentIndex(2);
}

// Being static, it has no widget from which to look up the texts and passes null instead.
QString BookVersionsScreen::tileTitle(const BookVersion& version)
{
    return version.label.isEmpty() ? uiTexts(nullptr).bookVersionsUnnamed() : version.label;
}

// The stored moment is converted to local time before formatting, which can move the date: 23:30
// UTC on 5 January 2024 reads "06.01.2024 00:30" at UTC+1.
QString BookVersionsScreen::tileSubtitle(const BookVersion& version) const
{
    const QDateTime local = version.createdAt.toLocal().toQDateTime();
    const QString when = versionDate(local.date()) + QLatin1Char(' ') + local.time().toString(QStringLiteral("HH:mm"));
    return uiTexts(this).bookVersionsSubtitle(when, version.sceneCount);
}

// The card is created without a parent and gets one when rebuild adds it to the list layout.
QWidget* BookVersionsScreen::buildTile(const BookVersion& version)
{
    const AppLocalizations& t = uiTexts(this);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("versionTile"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(card);
    auto* avatar = new QLabel(QStringLiteral("⚑"), card);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(40, 40);
    // A radius of half the fixed 40 px size turns the square label into a circle.
    avatar->setStyleSheet(QStringLiteral("border-radius: 20px; background: palette(alternate-base);"));
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(tileTitle(version), card);
    title->setObjectName(QStringLiteral("tileTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* subtitle = new QLabel(tileSubtitle(version), card);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    auto* menu = new QToolButton(card);
    menu->setObjectName(QStringLiteral("tileMenu"));
    menu->setText(QStringLiteral("⋮"));
    // The version is captured by value because a reload replaces m_versions, which would leave a
    // reference into the old vector dangling.
    connect(menu, &QToolButton::clicked, this, [this, menu, version] {
        auto* popup = new ValueMenu(menu);
        popup->addValueAction(QStringLiteral("restore"), QIcon(), uiTexts(this).bookVersionsRestoreAction());
        deletePopupMenuItem(popup);
        // Opens the menu at the lower left corner of its button. The choice arrives in the
        // callback, with no value when nothing was picked.
        popup->chooseThen(menu->mapToGlobal(QPoint(0, menu->height())), this,
                          [this, popup, version](std::optional<QString> choice) {
                              // Scheduled before the choice is checked, so a dismissed menu is
                              // freed as well. Deferring it keeps the menu alive while its own
                              // callback is still running.
                              popup->deleteLater();
                              if (!choice)
                                  return;
                              // Any value other than "restore" leads to the delete question, so a
                              // further menu entry needs its own branch here.
                              if (*choice == QLatin1String("restore"))
                                  startRestore(version);
                              else
                                  startDelete(version);
                          });
    });
    row->addWidget(avatar);
    row->addLayout(texts, 1);
    row->addWidget(menu);
    Q_UNUSED(t);
    return card;
}

// Asks for a label that suggests today's date, then packs the current state in the background. The
// outcome is a success message with a reloaded list, a cancel notice or a reported error.
void BookVersionsScreen::startSave()
{
    if (m_busy)
        return;
    const QString today = versionDate(QDate::currentDate());
    QPointer<BookVersionsScreen> guard(this);
    onAnswered(m_questions->askLabel(this, uiTexts(this).bookVersionsDefaultLabel(today)), this,
                 [guard](std::optional<QString> label) {
        if (!guard || !label)
            return;
        // Set only after the label was confirmed, so a cancelled question leaves nothing to undo.
        guard->setBusy(true);
        // The pictures are packed into the version's file on a worker; a big
        // book shows how far it got and can be cancelled.
        auto progress = std::make_shared<ArchiveProgress>();
        // The progress object is shared with the save call. The dialog is a child of the screen
        // and may already be gone when the save ends; the QPointer is then null and deleting it
        // does nothing.
        QPointer<ArchiveProgressDialog> dialog =
            new ArchiveProgressDialog(uiTexts(guard).bookVersionsSaveProgress(), progress, guard);
        guard->m_deps.book->versions().saveCurrentVersion(*label, progress)
            .then(guard.data(),
                  [guard, dialog](const BookVersion&) {
                      delete dialog.data();
                      guard->reload();
                      showSnack(guard, uiTexts(guard).bookVersionsSaved(), SnackKind::success);
                      guard->setBusy(false);
                  })
            .onFailed(guard.data(), [guard, dialog](const Cancelled&) {
                delete dialog.data();
                guard->setBusy(false);
                showSnack(guard, uiTexts(guard).bookVersionsSaveCancelled(), SnackKind::info);
            })
            .onFailed(guard.data(), [guard, dialog] {
                // Fetched first, while the exception is still being handled. This handler also
                // receives anything thrown by the success continuation above.
                const std::exception_ptr error = std::current_exception();
                delete dialog.data();
                guard->setBusy(false);
                guard->m_questions->reportError(error);
            });
    });
}

void BookVersionsScreen::startDelete(const BookVersion& version)
{
    const AppLocalizations& t = uiTexts(this);
    ConfirmOptions options;
    options.confirmLabel = t.sharedDelete();
    options.destructive = true;
    QPointer<BookVersionsScreen> guard(this);
    // The id is copied because the version is only a reference and may no longer exist once the
    // user answers.
    onAnswered(m_questions->confirm(this, t.bookVersionsDeleteMessage(version.label), t.bookVersionsDeleteTitle(),
                                      options),
                 this, [guard, id = version.id](bool confirmed) {
                        if (!guard || !confirmed)
                            return;
                        guard->m_deps.book->versions().deleteVersion(id)
                            .then(guard.data(), [guard] { guard->reload(); })
                            .onFailed(guard.data(), [guard] {
                const std::exception_ptr error = std::current_exception();
                                guard->m_questions->reportError(error);
                            });
                    });
}

// Works in two steps after the confirmation: it gets the path of the version's archive, then
// imports that archive as a project. The open book's content is not written to here.
void BookVersionsScreen::startRestore(const BookVersion& version)
{
    const AppLocalizations& t = uiTexts(this);
    ConfirmOptions options;
    options.confirmLabel = t.bookVersionsRestoreConfirm();
    options.destructive = false;
    QPointer<BookVersionsScreen> guard(this);
    onAnswered(m_questions->confirm(this, t.bookVersionsRestoreMessage(), t.bookVersionsRestoreTitle(), options),
                 this, [guard, id = version.id](bool confirmed) {
                        if (!guard || !confirmed)
                            return;
                        guard->setBusy(true);
                        // Imported entry by entry from the version's file, never whole in memory.
                        auto progress = std::make_shared<ArchiveProgress>();
                        QPointer<ArchiveProgressDialog> dialog = new ArchiveProgressDialog(
                            uiTexts(guard).bookVersionsRestoreProgress(), progress, guard);
                        guard->m_deps.book->versions().versionArchiveFile(id)
                            .then(guard.data(),
                                  [guard, progress](const QString& path) {
                                      // Returns a future itself, so the chain holds a future
                                      // within a future. The unwrap that follows flattens it, and
                                      // a failure in either step reaches the same handler at the
                                      // end.
                                      return guard->m_deps.projects->importArchiveFile(path, progress);
                                  })
                            .unwrap()
                            .then(guard.data(),
                                  [guard, dialog](const Project& restored) {
                                      delete dialog.data();
                                      showSnack(guard, uiTexts(guard).bookVersionsRestoredSnack(restored.title),
                                                SnackKind::success);
                                      guard->setBusy(false);
                                      // Emitted last because a listener may end the modal, and the
                                      // screen with it, so no further work on the screen should
                                      // follow.
                                      emit guard->restored();
                                  })
                            .onFailed(guard.data(), [guard, dialog] {
                const std::exception_ptr error = std::current_exception();
                                delete dialog.data();
                                // A failed restore is shown in the screen, which stays open for
                                // another try, whereas failed saves and deletes go to reportError.
                                showSnack(guard, uiTexts(guard).sceneEditorError(errorSnackText(error)), SnackKind::error);
                                guard->setBusy(false);
                            });
                    });
}

#include "moc_book_versions_screen.cpp"
