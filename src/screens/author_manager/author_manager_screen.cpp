/*
 * Shows the searchable author list and starts creating, editing and deleting from it. refresh() is
 * the centre: the constructor, each change of the search text and the provider's changed signal
 * all lead to it, and it rebuilds the rows from the filtered entries kept in m_shown. Rows and
 * avatars carry the author's id as a property, which eventFilter looks up in m_shown to open the
 * editor on a click or show a business card on hover. Deleting goes through a confirmation
 * callback and a coroutine that reports errors.
 */
#include "screens/author_manager/author_manager_screen.h"

#include "l10n/app_localizations.h"
#include "providers/author_list_provider.h"
#include "screens/author_manager/author_rules.h"
#include "theme/material_icons.h"
#include "models/author_summary.h"
#include "utils/future_task.h"
#include "widgets/author_avatar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/screen_title_bar.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kListRadius = 22;
constexpr int kCardRadius = 30;
// Links a widget to its author. eventFilter uses it to find the entry, and rows() uses it to tell
// rows from dividers.
constexpr char kAuthorIdProperty[] = "authorId";

/// The business card shown beside a hovered avatar; it lets the pointer through.
QFrame* makeBusinessCard(const Author& author, const std::optional<QString>& photo, int width, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("authorBusinessCard"));
    // Without this, a card lying under the pointer would take it from the avatar, whose Leave
    // event hides the card again, and the two would flicker.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setFixedWidth(width);
    card->setStyleSheet(QStringLiteral("#authorBusinessCard { background: palette(alternate-base); border-radius: 14px;"
                                       " border: 1px solid palette(mid); }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    auto* head = new QHBoxLayout;
    head->addWidget(new AuthorAvatar(photo.value_or(QString()), authorrules::avatarName(author), kCardRadius * 2, card));
    auto* name = new QLabel(authorDisplayName(author), card);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setWordWrap(true);
    head->addWidget(name, 1);
    column->addLayout(head);
    // Adds an icon and text row, or nothing for an empty text, so the card has no icons without
    // content.
    auto addLine = [&](const QString& icon, const QString& text) {
        if (text.isEmpty())
            return;
        auto* row = new QHBoxLayout;
        auto* glyph = new QLabel(card);
        glyph->setPixmap(materialicons::pixmap(icon, uicolor::muted(card), 16));
        row->addWidget(glyph);
        auto* label = new QLabel(text, card);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        column->addLayout(row);
    };
    addLine(QStringLiteral("cake"), authorrules::birthLine(author));
    addLine(QStringLiteral("home"), author.residence.trimmed());
    if (const QString bio = author.bio.trimmed(); !bio.isEmpty()) {
        auto* label = new QLabel(card);
        label->setObjectName(QStringLiteral("authorCardBio"));
        label->setWordWrap(true);
        // At most eight lines, the rest cut with an ellipsis.
        const QFontMetrics metrics(label->font());
        // The 28 is the column's margin of 14 on the left and right: a card 300 wide leaves 272
        // for the text.
        const int inner = width - 28;
        QString shown = bio;
        if (metrics.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, bio).height() >
            metrics.lineSpacing() * 8) {
            // Binary search for the longest beginning of the text that still fits in eight lines
            // together with the ellipsis. Everything up to `lo` is taken to fit and everything
            // beyond `hi` not to. `mid` is rounded up so that the loop ends: with lo = 4 and hi =
            // 5 it tries 5, whereas rounding down would try 4 again and again.
            qsizetype lo = 0, hi = bio.size();
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                const QString candidate = bio.left(mid) + QStringLiteral("…");
                if (metrics.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, candidate).height() <=
                    metrics.lineSpacing() * 8)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            shown = bio.left(lo) + QStringLiteral("…");
        }
        label->setText(shown);
        column->addWidget(label);
    }
    // The card is not in a layout of its parent, so it has to take the height its content needs by
    // itself.
    card->adjustSize();
    return card;
}

// Waits for a deletion and speaks up only if it fails. Success needs no step here, because the
// list is rebuilt through the provider's changed signal and not from this function. The guard
// covers a screen that was closed during the wait.
FutureTask<void> runDelete(QWidget* screen, QFuture<void> deleting)
{
    QPointer<QWidget> guard(screen);
    try {
        co_await awaitFuture(screen, deleting);
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard)
            showSnack(guard, uiTexts(guard).authMgrDeleteFailed(errorSnackText(std::current_exception())),
                      SnackKind::error);
    }
}

} // namespace

AuthorManagerScreen::AuthorManagerScreen(AuthorManagerDeps deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("authorManagerScreen"));
    // Used when the caller supplies no confirmation of its own. The lambda captures only the prefs
    // pointer, so it does not depend on this screen.
    if (!m_deps.confirmDelete) {
        LayoutPrefs* prefs = m_deps.edit.prefs;
        m_deps.confirmDelete = [prefs](QWidget* parent, const QString& message, std::function<void(bool)> answered) {
            ConfirmOptions options;
            options.confirmLabel = uiTexts(parent).authMgrDelete();
            askConfirm(parent, prefs, message, uiTexts(parent).authMgrDeleteTitle(), options, parent,
                       std::move(answered));
        };
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QToolButton* closeButton = nullptr;
    QHBoxLayout* bar = screenTitleBar(this, t.authMgrTitle(), t.authMgrClose(), &closeButton);
    // The screen does not close itself but asks the modal host around it to finish. Outside such a
    // host the button does nothing.
    connect(closeButton, &QToolButton::clicked, this, [this] {
        if (auto* modal = ModalScreen::of(this))
            modal->finish();
    });
    outer->addLayout(bar);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 0);
    m_search = new QLineEdit(content);
    m_search->setPlaceholderText(t.authMgrSearch());
    m_search->setAccessibleName(t.authMgrSearch());
    m_search->addAction(materialicons::icon(QStringLiteral("search"), uicolor::muted(this), 18),
                        QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &AuthorManagerScreen::refresh);

    m_stack = new QStackedWidget(content);
    auto* progress = new QProgressBar(m_stack);
    progress->setObjectName(QStringLiteral("authorListProgress"));
    // Equal limits of 0 make the bar a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    auto* progressHost = new QWidget(m_stack);
    auto* progressLayout = new QVBoxLayout(progressHost);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    // The order of the pages matters, since refresh() and showsProgress() address them by number:
    // 0 is the progress bar, 1 the empty message and 2 the list.
    m_stack->addWidget(progressHost);
    m_empty = new QLabel(m_stack);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::muted(this).name()));
    m_stack->addWidget(m_empty);
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 80);  // room below the last entry for the floating button
    m_list->setSpacing(0);
    // This stretch stays the last item for good and pushes the rows to the top. refresh() inserts
    // in front of it and leaves it in place when clearing.
    m_list->addStretch(1);
    scroll->setWidget(m_listHost);
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);
    // Centred, at most 760 wide, filling the width below that.
    auto* centre = new QHBoxLayout;
    content->setMaximumWidth(760);
    centre->addStretch(0);
    centre->addWidget(content, 1);
    centre->addStretch(0);
    outer->addLayout(centre, 1);

    auto* fab = new QPushButton(materialicons::icon(QStringLiteral("person_add"), uicolor::text(this), 20),
                                t.authMgrNewAuthor(), this);
    fab->setObjectName(QStringLiteral("authorManagerFab"));
    connect(fab, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    auto* fabRow = new QHBoxLayout;
    fabRow->setContentsMargins(16, 0, 16, 16);
    fabRow->addStretch(1);
    fabRow->addWidget(fab);
    outer->addLayout(fabRow);

    auto* find = new QShortcut(QKeySequence::Find, this);
    // Selecting the old search text lets the next typed character replace it.
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    setFocusPolicy(Qt::StrongFocus);

    if (AuthorListProvider* authors = m_deps.edit.authors)
        connect(authors, &AuthorListProvider::changed, this, &AuthorManagerScreen::refresh);
    // Fills the screen for the first time; entries that were loaded earlier would otherwise stay
    // unseen until the next signal.
    refresh();
}

// Returns the message only while its page is showing. The label keeps its last text when the list
// comes back, so reading it alone would give a stale answer.
QString AuthorManagerScreen::emptyText() const
{
    return m_stack->currentWidget() == m_empty ? m_empty->text() : QString();
}

bool AuthorManagerScreen::showsProgress() const
{
    return m_stack->currentIndex() == 0;
}

// Collects the author rows in display order. Dividers lack the id property and the closing stretch
// has no widget, so both drop out. Avatars have the property too, but they sit inside a row and
// are not items of this layout.
QList<QWidget*> AuthorManagerScreen::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* w = m_list->itemAt(i)->widget(); w && w->property(kAuthorIdProperty).isValid())
            out << w;
    return out;
}

// Picks the page to show and rebuilds the list from scratch. A missing provider is treated like
// one that is still loading. In that case m_shown and the old rows stay untouched behind the
// progress page.
void AuthorManagerScreen::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    AuthorListProvider* authors = m_deps.edit.authors;
    // The card belongs to an avatar that may be about to go, and its Leave event can't be relied
    // on to hide the card then.
    hideHoverCard();
    if (!authors || authors->loading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_shown = authorrules::filterAuthors(authors->entries(), m_search->text());
    // Stops at one item to spare the stretch. The widgets go through deleteLater, so a row whose
    // own event led to this call is not destroyed while it is still handling it.
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_shown.empty()) {
        // An empty result has two causes: there are no authors at all, or the search text matches
        // none of them.
        m_empty->setText(authors->entries().empty() ? t.authMgrEmpty() : t.authMgrNoMatch());
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    int index = 0;
    for (const Author& author : m_shown) {
        if (index > 0) {
            auto* line = new QFrame(m_listHost);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::outlineVariant(this).name()));
            // Inserting at count - 1 puts each widget just before the stretch. Three authors give
            // row, line, row, line, row, stretch, with no line above the first or below the last.
            m_list->insertWidget(m_list->count() - 1, line);
        }
        m_list->insertWidget(m_list->count() - 1, makeRow(author));
        ++index;
    }
    m_stack->setCurrentIndex(2);
}

// Builds one list entry. The row and its avatar both carry the id and both send their events to
// eventFilter, which tells them apart by object name: the row reacts to clicks, the avatar to
// hovering.
QWidget* AuthorManagerScreen::makeRow(const Author& author)
{
    const AppLocalizations& t = uiTexts(this);
    auto* row = new QWidget(m_listHost);
    row->setProperty(kAuthorIdProperty, author.id);
    row->setCursor(Qt::PointingHandCursor);
    row->installEventFilter(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    // The provider is used without a check because refresh(), which calls this, returns early when
    // there is none.
    const std::optional<QString> photo = m_deps.edit.authors->resolvePhoto(author.photoFile);
    auto* avatar = new AuthorAvatar(photo.value_or(QString()), authorrules::avatarName(author), kListRadius * 2, row);
    avatar->setObjectName(QStringLiteral("authorAvatar"));
    avatar->setProperty(kAuthorIdProperty, author.id);
    avatar->setAttribute(Qt::WA_Hover);
    avatar->installEventFilter(this);
    layout->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(authorDisplayName(author), row);
    name->setObjectName(QStringLiteral("authorTitle"));
    texts->addWidget(name);
    if (const QString sub = authorrules::listSubtitle(author); !sub.isEmpty()) {
        auto* subtitle = new QLabel(sub, row);
        subtitle->setObjectName(QStringLiteral("authorSubtitle"));
        subtitle->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::muted(this).name()));
        texts->addWidget(subtitle);
    }
    layout->addLayout(texts, 1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("authorDelete"));
    remove->setIcon(materialicons::icon(QStringLiteral("delete_outline"), uicolor::text(this), 20));
    remove->setToolTip(t.authMgrDelete());
    remove->setAutoRaise(true);
    // Captures a copy of the author, as the entries in m_shown are replaced on every rebuild.
    connect(remove, &QToolButton::clicked, this, [this, author] { deleteAuthor(author); });
    layout->addWidget(remove);
    return row;
}

// Handles the events of rows and avatars. A widget without an id, or with one that is no longer in
// m_shown, gets the default treatment; this covers rows that are waiting for their deferred
// deletion.
bool AuthorManagerScreen::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    const QVariant id = widget ? widget->property(kAuthorIdProperty) : QVariant();
    if (id.isValid()) {
        auto found = std::find_if(m_shown.begin(), m_shown.end(),
                                  [&](const Author& a) { return a.id == id.toString(); });
        if (found != m_shown.end()) {
            const bool isAvatar = widget->objectName() == QLatin1String("authorAvatar");
            if (isAvatar && event->type() == QEvent::Enter)
                showHoverCard(widget, *found);
            else if (isAvatar && event->type() == QEvent::Leave)
                hideHoverCard();
            else if (!isAvatar && event->type() == QEvent::MouseButtonRelease &&
                     static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // Copied because a refresh can replace m_shown, which would leave the iterator and
                // its entry dangling while the editor is being opened.
                const Author author = *found;
                openEditor(author);
                // Marks the click as handled. The hover events above fall through instead, so the
                // avatar still receives them.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the card 12 px to the right of the avatar, level with its top edge. The card is a child of
// the window and not of the row, so the scroll area does not clip it, and the avatar's position
// has to be mapped into window coordinates. Any earlier card goes first, so there is one at most.
void AuthorManagerScreen::showHoverCard(QWidget* avatar, const Author& author)
{
    hideHoverCard();
    QWidget* host = window();
    const std::optional<QString> photo =
        m_deps.edit.authors ? m_deps.edit.authors->resolvePhoto(author.photoFile) : std::nullopt;
    QFrame* card = makeBusinessCard(author, photo, authorrules::hoverCardWidth(host->width()), host);
    const QPoint topRight = avatar->mapTo(host, QPoint(avatar->width(), 0));
    card->move(topRight + QPoint(12, 0));
    card->raise();
    card->show();
    m_card = card;
}

void AuthorManagerScreen::hideHoverCard()
{
    if (m_card)
        m_card->deleteLater();
    // Cleared at once, since the deletion itself waits for the event loop; a second call then
    // finds nothing to hide.
    m_card = nullptr;
}

// Opens the dialog for the given author, or for a new one if there is none. open() returns
// immediately, so nothing here waits for the result, and the dialog deletes itself when it is
// closed.
void AuthorManagerScreen::openEditor(const std::optional<Author>& author)
{
    hideHoverCard();
    auto* dialog = new AuthorEditDialog(m_deps.edit, author, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Asks first and deletes only on a yes. The answer may arrive after this call has returned, so the
// callback keeps its own copy of the id and checks that the screen and the provider are still
// there.
void AuthorManagerScreen::deleteAuthor(const Author& author)
{
    QPointer<AuthorManagerScreen> guard(this);
    const QString id = author.id;
    m_deps.confirmDelete(this, uiTexts(this).authorMgrDeleteConfirm(authorDisplayName(author)), [guard, id](bool yes) {
        if (!yes || !guard || !guard->m_deps.edit.authors)
            return;
        runDelete(guard, guard->m_deps.edit.authors->remove(id));
    });
}

// Opens the manager in a modal screen over the context's window, or does nothing without a
// context. The screen is created without a parent and handed to openModalScreen, whose host the
// close button later looks up.
void showAuthorManager(QWidget* context, AuthorManagerDeps deps, LayoutPrefs* prefs)
{
    if (!context)
        return;
    auto* screen = new AuthorManagerScreen(std::move(deps));
    openModalScreen(context->window(), screen, QString::fromLatin1(AuthorManagerScreen::kModalId), prefs, nullptr, {},
                    AuthorManagerScreen::kDefaultWidth, AuthorManagerScreen::kDefaultHeight);
}

#include "moc_author_manager_screen.cpp"
