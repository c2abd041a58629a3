/*
 * Lets the user list a book's characters, places and objects as editable cards. Three lists hold
 * the items, and the widgets themselves are the data: names, descriptions and the protagonist tick
 * are read from the fields on demand. Adding or removing changes a list first and then calls
 * rebuild(), which lays the column out again from the lists. AI suggestions end on the same path:
 * the story goes to the extractor, the finds are compared with names already on the cards, the
 * user picks, and the picks become cards. changed() announces that a search starts or ends, and
 * refresh() shows that state.
 */
#include "screens/wizard/wizard_subjects_page.h"

#include "l10n/app_localizations.h"
#include "screens/wizard/wizard_dialogs.h"
#include "widgets/dialog_answer.h"
#include "screens/wizard/wizard_parts.h"
#include "services/wizard/wizard_ai.h"
#include "utils/async.h"
#include "widgets/ai_availability.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFrame* wizardSubjectCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("wizardSubjectCard"));
    // The id selector keeps the border on the card itself; a bare rule would be inherited by the
    // labels and fields inside it.
    card->setStyleSheet(QStringLiteral("#wizardSubjectCard{border:1px solid %1;border-radius:12px;}")
                            .arg(uicolor::outlineVariant(parent).name()));
    return card;
}

/// The body both card kinds share: the name row with its remove button and
/// the description field; answers the card's column for further rows.
struct WizardSubjectCardParts {
    QFrame* card;
    QVBoxLayout* column;
    QLineEdit* name;
    QPlainTextEdit* description;
    QToolButton* remove;
};

// Builds the widgets without wiring them: the callers connect the remove button, because
// characters and entities are removed in different ways.
WizardSubjectCardParts wizardSubjectCardParts(QWidget* parent, const QString& name, const QString& description,
                                              const QString& removeTooltip)
{
    const AppLocalizations& l = uiTexts(parent);
    WizardSubjectCardParts parts{};
    parts.card = wizardSubjectCard(parent);
    parts.column = new QVBoxLayout(parts.card);
    parts.column->setContentsMargins(12, 12, 12, 12);
    auto* row = new QHBoxLayout;
    // Created without a parent on purpose: labelled() moves the field into its caption box, which
    // then owns it. The description field below is handled the same way.
    parts.name = new QLineEdit(name);
    row->addWidget(wizardui::labelled(l.wizardNameLabel(), parts.name, parts.card), 1);
    parts.remove = wizardui::iconButton(QStringLiteral("✕"), removeTooltip, parts.card);
    // Bottom alignment puts the button level with the field instead of the caption above it.
    row->addWidget(parts.remove, 0, Qt::AlignBottom);
    parts.column->addLayout(row);
    parts.description = wizardui::linesField(l.wizardDescriptionHint(), 2, nullptr);
    parts.description->setPlainText(description);
    parts.column->addWidget(wizardui::labelled(l.wizardDescriptionLabel(), parts.description, parts.card));
    return parts;
}

QPushButton* wizardAddButton(const QString& glyph, const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(glyph + QStringLiteral("  ") + label, parent);
    // Maximum keeps the button at its natural width; otherwise it could be stretched across the
    // whole column.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

WizardSubjectsPage::WizardSubjectsPage(WizardSubjectsLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    const AppLocalizations& l = uiTexts(this);
    QWidget* page = this;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(wizardui::text(l.wizardCharactersIntro(), page, true), 1);
    m_subjectsButton = new QPushButton(page);
    m_subjectsButton->setObjectName(QStringLiteral("wizardSuggestSubjects"));
    connect(m_subjectsButton, &QPushButton::clicked, this, [this] { suggestSubjects(false); });
    m_subjectsButton->setText(QStringLiteral("✦  ") + l.wizardSuggestSubjects());
    header->addWidget(m_subjectsButton, 0, Qt::AlignTop);
    m_subjectsRing = createSpinnerArc(16, 2, page);
    m_subjectsRing->hide();
    header->addWidget(m_subjectsRing, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* content = new QWidget;
    // The layout is installed on the content widget, so m_characterList->parentWidget() is later
    // the parent for every card, heading and add button.
    m_characterList = new QVBoxLayout(content);
    m_characterList->setContentsMargins(0, 0, 8, 0);
    m_characterList->setSpacing(8);
    column->addWidget(wizardui::scrollPage(content, page), 1);
    // Must come last, since it needs m_characterList. With all lists still empty it produces the
    // three headings and their add buttons.
    rebuild();
}

// Empties the column and refills it from the three lists. Any widget in the layout that is no
// longer in a list is discarded, so a new item has to be in its list, and a removed one out of it,
// before this is called.
void WizardSubjectsPage::rebuild()
{
    const AppLocalizations& l = uiTexts(this);
    QWidget* host = m_characterList->parentWidget();
    // Cards belong to their items and are only taken out of the layout here;
    // headings and add buttons are made anew.
    QList<QWidget*> keep;
    for (const CharItem& c : m_characters)
        keep << c.card;
    for (const EntityItem& e : m_places)
        keep << e.card;
    for (const EntityItem& e : m_elements)
        keep << e.card;
    while (QLayoutItem* item = m_characterList->takeAt(0)) {
        // Spacers and the stretch have no widget, hence the null test. Discarding defers the
        // deletion, which matters because the add button being replaced here may be the one whose
        // click led to this call.
        if (QWidget* w = item->widget(); w && !keep.contains(w))
            wizardui::discard(w);
        // Deletes the layout's wrapper, not the widget, so kept cards survive and can be added
        // again below.
        delete item;
    }
    m_characterList->addWidget(wizardui::heading(QStringLiteral("☺  ") + l.wizardGroupCharacters(), host));
    for (const CharItem& c : m_characters)
        m_characterList->addWidget(c.card);
    auto* addCharacterButton = wizardAddButton(QStringLiteral("+"), l.wizardAddCharacter(), host);
    connect(addCharacterButton, &QPushButton::clicked, this, [this] { addCharacter(); });
    m_characterList->addWidget(addCharacterButton);
    m_characterList->addSpacing(8);
    m_characterList->addWidget(wizardui::heading(QStringLiteral("◉  ") + l.wizardGroupPlaces(), host));
    for (const EntityItem& e : m_places)
        m_characterList->addWidget(e.card);
    auto* addPlace = wizardAddButton(QStringLiteral("+"), l.wizardAddPlace(), host);
    connect(addPlace, &QPushButton::clicked, this, [this] { addEntity(EntityList::places); });
    m_characterList->addWidget(addPlace);
    m_characterList->addSpacing(8);
    m_characterList->addWidget(wizardui::heading(QStringLiteral("◆  ") + l.wizardGroupObjects(), host));
    for (const EntityItem& e : m_elements)
        m_characterList->addWidget(e.card);
    auto* addObject = wizardAddButton(QStringLiteral("+"), l.wizardAddObject(), host);
    connect(addObject, &QPushButton::clicked, this, [this] { addEntity(EntityList::objects); });
    m_characterList->addWidget(addObject);
    m_characterList->addStretch(1);
    // A child created under a parent that is already visible stays hidden until it is shown, so
    // new cards need this; for older cards it changes nothing.
    for (const CharItem& c : m_characters)
        c.card->show();
    for (const EntityItem& e : m_places)
        e.card->show();
    for (const EntityItem& e : m_elements)
        e.card->show();
}

// Creates the card and its connections but does not store it; the caller appends the item to
// m_characters and then calls rebuild().
WizardSubjectsPage::CharItem WizardSubjectsPage::makeCharacter(const QString& name, const QString& description,
                                                               bool protagonist)
{
    const AppLocalizations& l = uiTexts(this);
    const WizardSubjectCardParts parts =
        wizardSubjectCardParts(m_characterList->parentWidget(), name, description, l.wizardRemoveCharacter());
    CharItem item{parts.card, parts.name, parts.description, nullptr};
    QFrame* card = item.card;
    // Captures the card rather than an index, because indexes shift when an earlier character is
    // removed. The position is looked up at click time; a card not found gives -1, which
    // removeCharacter() ignores.
    connect(parts.remove, &QToolButton::clicked, this, [this, card] { removeCharacter(indexOfCharacter(card)); });
    item.protagonist = new QCheckBox(l.wizardProtagonist(), item.card);
    item.protagonist->setChecked(protagonist);
    // clicked fires for the user's action but not for setChecked(), so setProtagonist() and
    // removeCharacter() can set the boxes without calling back into this handler.
    connect(item.protagonist, &QCheckBox::clicked, this,
            [this, card](bool on) { setProtagonist(indexOfCharacter(card), on); });
    parts.column->addWidget(item.protagonist);
    return item;
}

// Like makeCharacter(), leaves storing the item to the caller. The list is captured along with the
// card, so the remove button knows where to search.
WizardSubjectsPage::EntityItem WizardSubjectsPage::makeEntity(EntityList list, const QString& name,
                                                              const QString& description)
{
    const WizardSubjectCardParts parts =
        wizardSubjectCardParts(m_characterList->parentWidget(), name, description, uiTexts(this).wizardRemoveEntry());
    EntityItem item{parts.card, parts.name, parts.description};
    QFrame* card = item.card;
    connect(parts.remove, &QToolButton::clicked, this, [this, list, card] {
        const QList<EntityItem>& items = entities(list);
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).card == card) {
                // removeEntity() changes the very list that items refers to, so the loop must end
                // right after it. The clicked button still exists at that point, because its card
                // is deleted later from the event loop.
                removeEntity(list, i);
                return;
            }
        }
    });
    return item;
}

int WizardSubjectsPage::indexOfCharacter(const QFrame* card) const
{
    for (int i = 0; i < m_characters.size(); ++i) {
        if (m_characters.at(i).card == card)
            return i;
    }
    return -1;
}

// Maps EntityList::places to m_places and any other value to m_elements, the list shown under the
// objects heading.
QList<WizardSubjectsPage::EntityItem>& WizardSubjectsPage::entities(EntityList list)
{
    return list == EntityList::places ? m_places : m_elements;
}

const QList<WizardSubjectsPage::EntityItem>& WizardSubjectsPage::entities(EntityList list) const
{
    return list == EntityList::places ? m_places : m_elements;
}

void WizardSubjectsPage::addCharacter()
{
    // The first character starts as protagonist: isEmpty() is evaluated before the item is
    // appended, so it is true for the first card and false for the second.
    m_characters.push_back(makeCharacter(QString(), QString(), m_characters.isEmpty()));
    rebuild();
}

// Drops the card and lets wizard::removeCharacter() work out the protagonist flags of those who
// remain.
void WizardSubjectsPage::removeCharacter(int index)
{
    if (index < 0 || index >= m_characters.size())
        return;
    std::vector<bool> flags;
    for (const CharItem& c : m_characters)
        flags.push_back(c.protagonist->isChecked());
    // The flags are gathered before the item is taken out, because index refers to the old list.
    // With three characters and index 1, three flags go in and the two remaining cards read
    // entries 0 and 1 of the result; at() throws if the result is shorter than that.
    flags = wizard::removeCharacter(flags, index);
    wizardui::discard(m_characters.takeAt(index).card);
    for (int i = 0; i < m_characters.size(); ++i)
        m_characters.at(i).protagonist->setChecked(flags.at(static_cast<std::size_t>(i)));
    rebuild();
}

// Runs after the clicked box has already changed, so the gathered flags include its new state.
// markProtagonist() then decides the whole set, and every box is updated from its answer, which
// must hold one flag per character.
void WizardSubjectsPage::setProtagonist(int index, bool on)
{
    std::vector<bool> flags;
    for (const CharItem& c : m_characters)
        flags.push_back(c.protagonist->isChecked());
    flags = wizard::markProtagonist(flags, index, on);
    for (int i = 0; i < m_characters.size(); ++i)
        m_characters.at(i).protagonist->setChecked(flags.at(static_cast<std::size_t>(i)));
}

// Accepts any index and answers false when it is out of range, unlike characterName() and
// characterDescription(), whose callers must pass a valid one.
bool WizardSubjectsPage::isProtagonist(int index) const
{
    return index >= 0 && index < m_characters.size() && m_characters.at(index).protagonist->isChecked();
}

QLineEdit* WizardSubjectsPage::characterName(int index) const
{
    return m_characters.at(index).name;
}

QPlainTextEdit* WizardSubjectsPage::characterDescription(int index) const
{
    return m_characters.at(index).description;
}

void WizardSubjectsPage::addEntity(EntityList list)
{
    entities(list).push_back(makeEntity(list, QString(), QString()));
    rebuild();
}

void WizardSubjectsPage::removeEntity(EntityList list, int index)
{
    QList<EntityItem>& items = entities(list);
    if (index < 0 || index >= items.size())
        return;
    wizardui::discard(items.takeAt(index).card);
    rebuild();
}

int WizardSubjectsPage::entityCount(EntityList list) const
{
    return static_cast<int>(entities(list).size());
}

QLineEdit* WizardSubjectsPage::entityName(EntityList list, int index) const
{
    return entities(list).at(index).name;
}

QPlainTextEdit* WizardSubjectsPage::entityDescription(EntityList list, int index) const
{
    return entities(list).at(index).description;
}

// Pools all three lists in one set, trimmed and in lower case, so "  Anna " is stored as "anna". A
// card without a name adds an empty string.
QSet<QString> WizardSubjectsPage::knownSubjectNames() const
{
    QSet<QString> known;
    for (const CharItem& c : m_characters)
        known.insert(c.name->text().trimmed().toLower());
    for (const EntityItem& e : m_places)
        known.insert(e.name->text().trimmed().toLower());
    for (const EntityItem& e : m_elements)
        known.insert(e.name->text().trimmed().toLower());
    return known;
}

// Returns the raw field contents, blank entries included, so position i here is card i;
// characterDrafts() trims and skips instead.
QList<std::pair<QString, QString>> WizardSubjectsPage::characterPairs() const
{
    QList<std::pair<QString, QString>> pairs;
    for (const CharItem& c : m_characters)
        pairs.push_back({c.name->text(), c.description->toPlainText()});
    return pairs;
}

QList<std::pair<QString, QString>> WizardSubjectsPage::entityPairs(EntityList list) const
{
    QList<std::pair<QString, QString>> pairs;
    for (const EntityItem& e : entities(list))
        pairs.push_back({e.name->text(), e.description->toPlainText()});
    return pairs;
}

// Asks the AI for subjects in the story and offers the new ones. With automatic set, a short
// story, an error or an empty result passes silently; after a button click each of these shows a
// snack.
void WizardSubjectsPage::suggestSubjects(bool automatic)
{
    const AppLocalizations& l = uiTexts(this);
    const QString story = m_links.source->story().trimmed();
    // Counted after trimming: a story of 19 characters stops here, one of 20 goes on.
    if (story.size() < 20) {
        if (!automatic)
            showSnack(m_links.host, l.wizardNoNewSubjects());
        return;
    }
    if (!m_links.source->aiAvailable() || m_suggestingSubjects)
        return;
    // Blocks a second search while one runs. Set before changed() is emitted, so that a slot
    // calling refresh() already sees the running state.
    m_suggestingSubjects = true;
    emit changed();
    onFinished(m_links.ai->extractSubjects(m_links.source->language(), story), this,
               [this, automatic](QFuture<ExtractedSubjects> done) {
                   if (cancelledWithoutFailure(done))
                       return;
                   const AppLocalizations& texts = uiTexts(this);
                   // Cleared before the result is read, because result() rethrows a failure; this
                   // way the button also comes back after an error.
                   m_suggestingSubjects = false;
                   emit changed();
                   ExtractedSubjects found;
                   try {
                       found = done.result();
                   } catch (...) {
                       if (!automatic)
                           showSnack(m_links.host, errorSnackText(std::current_exception()), SnackKind::error);
                       return;
                   }
                   // Names typed while the AI read the story count as known
                   // too.
                   const QList<WizardSuggestion> offer = wizard::newSuggestions(found, knownSubjectNames());
                   if (offer.isEmpty()) {
                       if (!automatic)
                           showSnack(m_links.host, texts.wizardNoNewSubjects());
                       return;
                   }
                   // The answer may arrive after the page is gone, since the wait on the dialog is
                   // tied to the host and not to this page. The guarded pointer turns null in that
                   // case and the answer is dropped.
                   QPointer<WizardSubjectsPage> self(this);
                   auto take = [self](const std::optional<QList<WizardSuggestion>>& chosen) {
                       // No value means the choice was cancelled; an empty list means nothing was
                       // picked. Both leave the cards untouched.
                       if (!self || !chosen || chosen->isEmpty())
                           return;
                       for (const WizardSuggestion& s : *chosen) {
                           switch (s.kind) {
                           case WizardSubjectKind::character:
                               // isEmpty() is asked anew for each pick, so if two characters are
                               // accepted into an empty list, the first becomes protagonist and
                               // the second does not.
                               self->m_characters.push_back(
                                   self->makeCharacter(s.name, s.description, self->m_characters.isEmpty()));
                               break;
                           case WizardSubjectKind::place:
                               self->m_places.push_back(
                                   self->makeEntity(EntityList::places, s.name, s.description));
                               break;
                           case WizardSubjectKind::element:
                               self->m_elements.push_back(
                                   self->makeEntity(EntityList::objects, s.name, s.description));
                               break;
                           }
                       }
                       // One rebuild after the loop is enough, as the new cards are already in
                       // their lists.
                       self->rebuild();
                   };
                   // When a questions object is supplied it answers on the spot; otherwise the
                   // dialog opens and take runs once it is answered.
                   if (m_links.questions)
                       take(m_links.questions->chooseSubjects(m_links.host, offer));
                   else
                       onAnswered(showSubjectSuggestionsDialog(m_links.host, offer), m_links.host, take);
               });
}

void WizardSubjectsPage::suggestOnFirstVisit()
{
    if (m_subjectsSuggested)
        return;
    // Set before the attempt, so a first visit with a story that is too short uses up the
    // automatic search; later searches come from the button.
    m_subjectsSuggested = true;
    suggestSubjects(true);
}

// Turns the cards into trimmed drafts in list order. A card without a name is left out even if it
// has a description, so draft positions can differ from card positions.
QList<CharacterDraft> WizardSubjectsPage::characterDrafts() const
{
    QList<CharacterDraft> drafts;
    for (const CharItem& c : m_characters) {
        const QString name = c.name->text().trimmed();
        if (name.isEmpty())
            continue;
        CharacterDraft draft;
        draft.name = name;
        draft.description = c.description->toPlainText().trimmed();
        draft.isProtagonist = c.protagonist->isChecked();
        drafts.push_back(draft);
    }
    return drafts;
}

// Uses the same order and the same blank-name rule as characterDrafts(), so the two results line
// up entry by entry.
QStringList WizardSubjectsPage::characterNames() const
{
    QStringList names;
    for (const CharItem& c : m_characters) {
        if (!c.name->text().trimmed().isEmpty())
            names << c.name->text().trimmed();
    }
    return names;
}

void WizardSubjectsPage::refresh(bool aiAvailable)
{
    setAiControlEnabled(m_subjectsButton, aiAvailable, !m_suggestingSubjects);
    // Button and spinner swap places: exactly one of them is set visible, depending on whether a
    // search is running.
    m_subjectsButton->setVisible(!m_suggestingSubjects);
    m_subjectsRing->setVisible(m_suggestingSubjects);
}
