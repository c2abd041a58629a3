/*
 * Shows the characters, places or objects of a book as a searchable, sortable column of cards and
 * carries out the actions chosen on them. The functions in `subjectlists` turn records into
 * `SubjectRow` values and filter, sort and count them without touching a list widget.
 * `SubjectList::rebuild` is the centre: book changes, settings changes, the search and the sort
 * order all lead to it, and it reads the rows afresh and matches them with the existing cards.
 * Card signals come back through `connectCard` with the subject's id, and the handlers look the
 * record up again before acting. The list itself keeps only the query, the sort order and the
 * cards shown.
 */
#include "screens/subject_manager/subject_lists.h"

#include "widgets/dialog_answer.h"

#include "l10n/enum_labels.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/settings_provider.h"
#include "screens/subject_manager/reference_requests.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace subjectlists {

// Brings a character into the row form shared with places and objects, so one filter and one sort
// serve all kinds. The values are matched by position with the fields of `SubjectRow`.
SubjectRow rowOf(const Character& character)
{
    return {QStringLiteral("character"), character.id,          character.name,
            character.description,       character.aliases,     character.category,
            character.referenceImageFile, character.createdAt,  character.isProtagonist};
}

// The kind word comes from the record itself, and the protagonist flag is fixed to false, so these
// rows never get the badge.
SubjectRow rowOf(const StoryEntity& entity)
{
    return {entity.kind,     entity.id,       entity.name, entity.description, entity.aliases,
            entity.category, entity.referenceImageFile, entity.createdAt, false};
}

QString normalizedQuery(const QString& query) { return query.trimmed().toLower(); }

// `q` must already be normalized, as only the row's side is lowered here. Each field is searched
// on its own, so a query cannot match across the end of one field and the start of the next.
bool matches(const SubjectRow& row, const QString& q)
{
    if (q.isEmpty())
        return true;
    return row.name.toLower().contains(q) || row.description.toLower().contains(q) ||
           row.aliases.toLower().contains(q) || row.category.toLower().contains(q);
}

// Lowering both sides makes "anna" and "Anna" equal, and a stable sort then leaves them in book
// order. By code units "ärger" comes after "zorn".
bool nameLess(const SubjectRow& a, const SubjectRow& b)
{
    // QString's operator< compares UTF-16 code units, with no locale.
    return a.name.toLower() < b.name.toLower();
}

// Works on its own copy of the rows: filters first, so that `usage` is called only for rows that
// remain, then sorts. All three orders are stable, so ties keep the order of the input.
std::vector<SubjectRow> visibleRows(std::vector<SubjectRow> rows, const QString& query, SubjectSort sort,
                                    const std::function<int(const SubjectRow&)>& usage)
{
    const QString q = normalizedQuery(query);
    std::erase_if(rows, [&](const SubjectRow& r) { return !matches(r, q); });
    switch (sort) {
    case SubjectSort::nameAsc:
        std::stable_sort(rows.begin(), rows.end(), nameLess);
        break;
    case SubjectSort::newest:
        // Rows without a date go to the end. Two undated rows compare as equal, which the sort
        // needs for a consistent order and which keeps them in input order.
        std::stable_sort(rows.begin(), rows.end(), [](const SubjectRow& a, const SubjectRow& b) {
            if (!a.createdAt || !b.createdAt)
                return a.createdAt.has_value() && !b.createdAt.has_value();
            return a.createdAt->microsecondsSinceEpoch() > b.createdAt->microsecondsSinceEpoch();
        });
        break;
    case SubjectSort::usage: {
        // Each count is taken once before sorting, because a comparator calling `usage` would
        // repeat it for many comparisons. Counts of 1, 3, 3 end as 3, 3, 1 with the two threes in
        // their former order.
        std::vector<std::pair<int, SubjectRow>> counted;
        counted.reserve(rows.size());
        for (auto& r : rows)
            counted.emplace_back(usage ? usage(r) : 0, std::move(r));
        std::stable_sort(counted.begin(), counted.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        rows.clear();
        for (auto& [n, r] : counted)
            rows.push_back(std::move(r));
        break;
    }
    }
    return rows;
}

// Looks only at the stored file name, so a row with a name counts as having a reference even if no
// such file can be found.
int missingReferenceCount(const std::vector<SubjectRow>& rows)
{
    return int(std::count_if(rows.begin(), rows.end(),
                             [](const SubjectRow& r) { return !r.referenceImageFile.has_value(); }));
}

// The second text is empty when nothing is missing, which `rebuild` uses as the sign to hide its
// label.
std::pair<QString, QString> statusTexts(int total, int missing)
{
    const AppLocalizations& t = uiTexts(nullptr);
    return {t.subjectsEntryCount(total), missing > 0 ? t.subjectsMissingReference(missing) : QString()};
}

// Only a truly empty name is replaced; one made of spaces is shown as it is.
QString cardTitle(const QString& name) { return name.isEmpty() ? uiTexts(nullptr).subjListNoName() : name; }

QString cardDescription(const QString& description)
{
    return description.isEmpty() ? uiTexts(nullptr).subjListNoDescription() : description;
}

} // namespace subjectlists

using namespace subjectlists;

// Builds both pages of the stack once; later changes only switch pages and exchange cards. The
// subscriptions and the first `rebuild` come last, because `rebuild` uses nearly all widgets
// created here.
SubjectList::SubjectList(BookEditorProvider& book, const QString& kindWord, SubjectListEnv env, QWidget* parent)
    : QWidget(parent), m_book(book), m_kind(kindWord), m_env(std::move(env))
{
    // Filled before the first `rebuild`, since every card receives this context when it is
    // created.
    m_view.book = &m_book;
    m_view.prefs = m_env.prefs;
    m_view.settings = m_env.settings;
    m_view.hooks = m_env.hooks;
    const AppLocalizations& t = uiTexts(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // No value stands for characters, here and in the other methods that branch on `entityKind`.
    const auto kind = entityKind();
    QString emptyTitle, emptyText, image, icon, hint;
    if (!kind) {
        emptyTitle = t.subjListEmptyCharacters();
        emptyText = t.subjListEmptyCharactersText();
        image = QStringLiteral(":/assets/ui/leer-figuren.webp");
        icon = QStringLiteral("👥");
        hint = t.subjListSearchCharacters();
    } else {
        const QString plural = EntityKindL10n::displayLabelPlural(*kind, t);
        emptyTitle = t.subjectsEmptyEntityTitle(plural);
        const bool place = *kind == EntityKind::place;
        emptyText = place ? t.subjListEmptyPlacesText() : t.subjListEmptyElementsText();
        image = place ? QStringLiteral(":/assets/ui/leer-orte.webp") : QStringLiteral(":/assets/ui/leer-gegenstaende.webp");
        icon = place ? QStringLiteral("📍") : QStringLiteral("🧱");
        hint = t.subjectsSearchEntities(plural);
    }
    // The empty page has to be added first: `rebuild` selects the list page by index 1.
    m_empty = new EmptyState(icon, emptyTitle, emptyText, image, m_stack);
    m_stack->addWidget(m_empty);

    auto* content = new QWidget(m_stack);
    content->setMaximumWidth(820);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(20, 12, 20, 4);
    controls->setSpacing(8);
    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("subjectSearch"));
    m_search->setPlaceholderText(hint);
    m_search->setClearButtonEnabled(true);
    // Typing and calls from code share `setQuery`, which recognises the signal caused by its own
    // `setText`.
    connect(m_search, &QLineEdit::textChanged, this, &SubjectList::setQuery);
    controls->addWidget(m_search, 1);
    m_sortButton = new QToolButton(content);
    m_sortButton->setObjectName(QStringLiteral("subjectSort"));
    m_sortButton->setText(QStringLiteral("⇅"));
    m_sortButton->setToolTip(t.subjListSortTooltip());
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_sortButton);
    const std::pair<SubjectSort, QString> sorts[] = {{SubjectSort::nameAsc, t.subjListSortName()},
                                                     {SubjectSort::newest, t.subjListSortNewest()},
                                                     {SubjectSort::usage, t.subjListSortUsage()}};
    for (const auto& [value, label] : sorts) {
        QAction* action = menu->addAction(label);
        action->setCheckable(true);
        // The sort value is kept in the action so that the menu can find the current entry without
        // comparing labels.
        action->setData(int(value));
        const SubjectSort v = value;
        connect(action, &QAction::triggered, this, [this, v] { setSort(v); });
    }
    // The check marks are set each time the menu opens. A click toggles the action it hits and
    // leaves the others alone, and `setSort` can also be called without the menu.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* a : menu->actions())
            a->setChecked(a->data().toInt() == int(m_sort));
    });
    m_sortButton->setMenu(menu);
    controls->addWidget(m_sortButton);
    column->addLayout(controls);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(22, 2, 22, 2);
    status->setSpacing(0);
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("subjectStatus"));
    // A label of its own, so that only the part about missing references is red.
    m_missing = new QLabel(content);
    m_missing->setObjectName(QStringLiteral("subjectMissing"));
    m_missing->setStyleSheet(QStringLiteral("color: #b3261e;"));
    QFont small = m_status->font();
    small = uifont::scaled(small, 0.9);
    m_status->setFont(small);
    m_missing->setFont(small);
    status->addWidget(m_status);
    status->addWidget(m_missing);
    status->addStretch();
    column->addLayout(status);

    m_noMatch = new QLabel(content);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setMargin(32);
    m_noMatch->setText(kind ? t.subjListNoMatchEntity() : t.subjListNoMatchCharacter());
    column->addWidget(m_noMatch);

    auto* scroll = new QScrollArea(content);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("subjectScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cardsHost = new QWidget(scroll);
    m_cards = new QVBoxLayout(m_cardsHost);
    // Room at the bottom for the floating button.
    m_cards->setContentsMargins(20, 4, 20, 96);
    m_cards->setSpacing(12);
    // The stretch stays the last item because `rebuild` inserts cards before it; it takes the
    // spare height and so keeps a short list at the top.
    m_cards->addStretch();
    scroll->setWidget(m_cardsHost);
    column->addWidget(scroll, 1);

    auto* centred = new QWidget(m_stack);
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    // At most 820 wide and centred: the side stretches take what is left.
    centring->addStretch(1);
    // In a width of 1400 the content stops at 820 and the remaining 580 are split into 290 on each
    // side.
    centring->addWidget(content, 1000);
    centring->addStretch(1);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_stack->addWidget(centred);

    // These kinds of change can alter what a card shows, such as its texts, its scenes or the
    // entries of its menu, so each leads to the same full `rebuild`.
    onBookChanged(&m_book, this, BookChange::References | BookChange::Jobs | BookChange::Pictures | BookChange::ImageSets | BookChange::Details | BookChange::Scenes, &SubjectList::rebuild);
    // "Bild erzeugen" follows whether AI is available.
    if (m_env.settings)
        connect(m_env.settings, &SettingsProvider::changed, this, &SubjectList::rebuild);
    rebuild();
}

std::optional<EntityKind> SubjectList::entityKind() const
{
    if (m_kind == QLatin1String("character"))
        return std::nullopt;
    return enumFromName<EntityKind>(m_kind);
}

// Read from the book on every call and unfiltered; `rebuild` needs the complete set for its totals
// and for the choice of page.
std::vector<SubjectRow> SubjectList::allRows() const
{
    std::vector<SubjectRow> rows;
    if (const auto kind = entityKind()) {
        for (const StoryEntity& e : m_book.subjects().entitiesOf(*kind))
            rows.push_back(rowOf(e));
    } else {
        for (const Character& c : m_book.characters())
            rows.push_back(rowOf(c));
    }
    return rows;
}

// Decides whether a card offers the turnaround entry. An id that is no longer in the book gives
// false.
bool SubjectList::hasMainImageOnDisk(const QString& id) const
{
    if (entityKind()) {
        const auto e = m_book.subjects().entityById(id);
        return e && m_book.subjects().entityImage(*e).has_value();
    }
    const auto c = m_book.subjects().characterById(id);
    return c && m_book.subjects().characterImage(*c).has_value();
}

// `m_query` is set before the field is touched. For `setQuery("an")` from code, `setText` emits
// `textChanged`, the nested call finds "an" already stored and returns, and the list is rebuilt
// once.
void SubjectList::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    rebuild();
}

// Rebuilds even if the order is the current one; unchanged cards are kept, so little is redone.
void SubjectList::setSort(SubjectSort sort)
{
    m_sort = sort;
    rebuild();
}

bool SubjectList::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

// `m_cardViews` is filled in display order, so the ids come out as the cards stand on screen,
// without the filtered ones.
QStringList SubjectList::shownIds() const
{
    QStringList ids;
    for (const SubjectCard* c : m_cardViews)
        ids << c->inputs().id;
    return ids;
}

// Null for a subject the search hides, so callers need a fallback.
SubjectCard* SubjectList::card(const QString& id) const
{
    for (SubjectCard* c : m_cardViews)
        if (c->inputs().id == id)
            return c;
    return nullptr;
}

// The separator is already part of the text of `m_missing`, so the two texts are simply joined.
QString SubjectList::statusText() const
{
    return m_missing->text().isEmpty() ? m_status->text() : m_status->text() + m_missing->text();
}

QString SubjectList::noMatchText() const { return m_noMatch->text(); }

// Asks for the explicit hidden flag, because `isVisible` would also be false whenever the list
// itself is not on screen.
bool SubjectList::showsNoMatch() const { return !m_noMatch->isHidden(); }

namespace {

/// What a card shows; a card whose inputs are unchanged is kept, so its
/// gallery keeps its decoded thumbnails across rebuilds of the list.
QString subjectCardSignature(const SubjectCardInputs& in)
{
    // Whatever `rebuild` varies on a card has to be part of this text, otherwise a kept card would
    // go on showing the old value. The id is not included, as it is compared separately.
    QStringList parts{in.title, in.description, in.badge, in.generationAvailable ? QStringLiteral("1") : QString()};
    for (int n : in.usedIn)
        parts << QString::number(n);
    // Separates scene numbers from menu keys: scenes 2 and 5 with the turnaround entry end in 2,
    // 5, |, turnaround, joined by the unit separator character.
    parts << QStringLiteral("|");
    for (const SubjectCardMenuEntry& e : in.extraEntries)
        parts << e.key;
    return parts.join(QChar(0x1f));
}

} // namespace

// Takes all cards out of the layout, then walks the wanted rows and puts back a matching card or
// creates a new one. Whatever is left in `old` at the end is no longer needed and is dropped.
void SubjectList::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    const std::vector<SubjectRow> rows = allRows();
    std::vector<SubjectCard*> old = std::move(m_cardViews);
    m_cardViews.clear();
    // This only takes the card out of the layout; it remains a child of `m_cardsHost` and can be
    // inserted again.
    for (SubjectCard* c : old)
        m_cards->removeWidget(c);
    // `deleteLater` rather than `delete`, so a card whose own signal led to this rebuild is not
    // destroyed while its code is still running. Hiding it first keeps it from showing until then.
    const auto dropOld = [&old] {
        for (SubjectCard* c : old) {
            c->hide();
            c->deleteLater();
        }
        old.clear();
    };
    // Tests the unfiltered rows: the empty page means that the book has no entry of this kind. A
    // search without hits stays on the list page and shows `m_noMatch`.
    if (rows.empty()) {
        dropOld();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_stack->setCurrentIndex(1);
    const auto usage = [this](const SubjectRow& r) {
        return int(m_book.subjects().scenesIncludingSubject(r.kindWord, r.id).size());
    };
    const std::vector<SubjectRow> shown = visibleRows(rows, m_query, m_sort, usage);
    // Counted over all rows, not the shown ones: with 12 entries and a search that matches 3, the
    // status still speaks of 12.
    const auto [total, missing] = statusTexts(int(rows.size()), missingReferenceCount(rows));
    m_status->setText(total);
    m_missing->setText(missing.isEmpty() ? QString() : QStringLiteral(" · ") + missing);
    m_missing->setVisible(!missing.isEmpty());
    m_noMatch->setVisible(shown.empty());
    // Hidden together with the cards, so that the no-match text has the space to itself.
    m_scroll->setVisible(!shown.empty());

    const bool isCharacter = !entityKind();
    const bool ai = m_view.aiAvailable();
    int position = 0;
    for (const SubjectRow& row : shown) {
        const QString id = row.id;
        SubjectCardInputs in;
        in.kind = row.kindWord;
        in.id = id;
        in.title = cardTitle(row.name);
        in.description = cardDescription(row.description);
        in.generationAvailable = ai;
        in.usedIn = m_book.subjects().scenesIncludingSubject(row.kindWord, id);
        in.badge = row.isProtagonist ? t.subjListProtagonistBadge() : QString();
        // Offered only where it would change something, so neither the present protagonist nor a
        // place or object gets it.
        if (isCharacter && !row.isProtagonist)
            in.extraEntries.push_back({QStringLiteral("protagonist"), t.subjListMakeProtagonist()});
        // The entry needs an existing main image and disappears while a sheet is being generated
        // for the same subject.
        if (hasMainImageOnDisk(id) && !m_book.references().isGeneratingSheet(id))
            in.extraEntries.push_back({QStringLiteral("turnaround"), t.subjListTurnaround()});
        // Taken before `in` is moved into a new card below.
        const QString signature = subjectCardSignature(in);
        SubjectCard* card = nullptr;
        // Both must agree: the id, because the card's connections are bound to it, and the
        // signature, because a kept card is not given the new inputs.
        const auto kept = std::find_if(old.begin(), old.end(), [&](SubjectCard* c) {
            return c->inputs().id == id && c->property("signature").toString() == signature;
        });
        if (kept != old.end()) {
            card = *kept;
            // Taken out of `old` so that `dropOld` does not delete a card that is still in use.
            old.erase(kept);
        } else {
            card = new SubjectCard(m_view, std::move(in), m_cardsHost);
            card->setProperty("signature", signature);
            // Only new cards are connected. A kept card still has its connections, and a second
            // set would run every action twice.
            connectCard(card, id);
        }
        // Counting up from 0 moves kept cards to their new place and leaves the trailing stretch
        // behind them.
        m_cards->insertWidget(position++, card);
        card->show();
        m_cardViews.push_back(card);
    }
    dropOld();
}

// The handlers capture the id and not the record, so they act on the data as it is at the moment
// of the click. If the subject is gone by then, an edit request does nothing.
void SubjectList::connectCard(SubjectCard* card, const QString& id)
{
    connect(card, &SubjectCard::editRequested, this, [this, id] {
        if (const auto kind = entityKind()) {
            if (const auto e = m_book.subjects().entityById(id))
                emit editEntityRequested(*kind, *e);
        } else if (const auto c = m_book.subjects().characterById(id)) {
            emit editCharacterRequested(*c);
        }
    });
    connect(card, &SubjectCard::duplicateRequested, this, [this, id] { duplicateSubject(id); });
    connect(card, &SubjectCard::deleteRequested, this, [this, id] { deleteSubject(id); });
    connect(card, &SubjectCard::generateRequested, this, [this, id] { generateReference(id); });
    // The keys must be the ones `rebuild` puts into `extraEntries`; any other key is ignored.
    connect(card, &SubjectCard::entryChosen, this, [this, id](const QString& key) {
        if (key == QLatin1String("protagonist"))
            makeProtagonist(id);
        else if (key == QLatin1String("turnaround"))
            generateTurnaround(id);
    });
}

// Covers failures that arrive through the future. Exceptions thrown before a future exists are
// caught by the callers, which is why they wrap their calls in `try`. The `QPointer` drops the
// message if the list is gone by then.
void SubjectList::reportFailure(QFuture<void> job)
{
    QPointer<SubjectList> self(this);
    // A failed write must reach the author, never end as an uncaught error.
    job.onFailed(qApp, [self](const std::exception&) {
        if (self)
            showErrorSnackBar(self, std::current_exception());
    });
}

// Looks the record up, asks, and deletes only after a yes. An id that is no longer in the book
// ends the call without a question.
void SubjectList::deleteSubject(const QString& id)
{
    const AppLocalizations& t = uiTexts(this);
    const auto kind = entityKind();
    QString name;
    std::optional<Character> character;
    std::optional<StoryEntity> entity;
    if (kind) {
        entity = m_book.subjects().entityById(id);
        if (!entity)
            return;
        name = entity->name;
    } else {
        character = m_book.subjects().characterById(id);
        if (!character)
            return;
        name = character->name;
    }
    ConfirmOptions options;
    // Characters have their own key, while places and objects share one, so the choice not to be
    // asked again is kept apart for these two groups.
    options.dontAskAgainKey = kind ? QStringLiteral("deleteEntity") : QStringLiteral("deleteCharacter");
    const QString title =
        kind ? t.subjectsDeleteEntityTitle(EntityKindL10n::displayLabel(*kind, t)) : t.subjListDeleteCharacterTitle();
    const QString message = t.subjectsWillBeRemoved(name);
    // Holds copies of the records, because the locals of this method are gone when the answer
    // arrives. Exactly one of the two optionals is filled, the one that `kind` selects.
    const auto remove = [this, kind, entity, character] {
        try {
            reportFailure(kind ? m_book.subjects().deleteEntity(*entity) : m_book.subjects().deleteCharacter(*character));
        } catch (const std::exception&) {
            showErrorSnackBar(this, std::current_exception());
        }
    };
    onAnswered(m_view.confirm(this, message, title, options), this, [remove](bool yes) {
        if (yes)
            remove();
    });
}

// The duplicating calls return futures that are converted to `QFuture<void>`: the result is not
// needed, but a failure still reaches `reportFailure`.
void SubjectList::duplicateSubject(const QString& id)
{
    try {
        if (entityKind()) {
            if (const auto e = m_book.subjects().entityById(id))
                reportFailure(QFuture<void>(m_book.subjects().duplicateEntity(*e)));
        } else if (const auto c = m_book.subjects().characterById(id)) {
            reportFailure(QFuture<void>(m_book.subjects().duplicateCharacter(*c)));
        }
    } catch (const std::exception&) {
        showErrorSnackBar(this, std::current_exception());
    }
}

void SubjectList::generateReference(const QString& id)
{
    // The request is given the subject's card as its widget, or the whole list if the search
    // currently hides that card.
    QWidget* view = card(id);
    if (!view)
        view = this;
    try {
        if (entityKind()) {
            if (const auto e = m_book.subjects().entityById(id))
                requestEntityReference(view, m_view, *e);
        } else if (const auto c = m_book.subjects().characterById(id)) {
            requestCharacterReference(view, m_view, *c);
        }
    } catch (const std::exception&) {
        showErrorSnackBar(this, std::current_exception());
    }
}

// Looks the name up before the request, so a subject that has been removed ends the call quietly.
// One call serves all kinds, as the kind word is passed along.
void SubjectList::generateTurnaround(const QString& id)
{
    QWidget* view = card(id);
    if (!view)
        view = this;
    QString name;
    if (entityKind()) {
        const auto e = m_book.subjects().entityById(id);
        if (!e)
            return;
        name = e->name;
    } else {
        const auto c = m_book.subjects().characterById(id);
        if (!c)
            return;
        name = c->name;
    }
    try {
        requestTurnaround(view, m_view, m_kind, id, name);
    } catch (const std::exception&) {
        showErrorSnackBar(this, std::current_exception());
    }
}

// Does not touch the cards itself; the badge and the menu entry follow when a book change triggers
// `rebuild`.
void SubjectList::makeProtagonist(const QString& id)
{
    try {
        reportFailure(m_book.subjects().setProtagonist(id));
    } catch (const std::exception&) {
        showErrorSnackBar(this, std::current_exception());
    }
}

#include "moc_subject_lists.cpp"
