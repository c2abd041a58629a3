/*
 * Builds the edit dialogs for characters and for places or objects, and stores what they return.
 * `editCharacter` and `editEntity` create a dialog, hand it to `saveWhenAccepted` and return at
 * once. On acceptance the dialog's `fields()` are read as typed and passed to `saveCharacter` or
 * `saveEntity`, which trim them and choose between adding and updating. Those two functions touch
 * no widget, so the storing rules can be used without a dialog. Errors thrown while a save starts
 * are caught in `saveWhenAccepted`; errors that arrive later through the future go to
 * `reportSubjectSaveFailure`.
 */
#include "screens/subject_manager/subject_edit_dialogs.h"

#include "l10n/enum_labels.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "widgets/modal_screen.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "widgets/text_fields.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace subjectedit {

// Trimming comes before the duplicate check, so "Familie" and " Familie " give one entry, while
// "familie" stays a second one because the comparison is case-sensitive.
QStringList categorySuggestions(const std::vector<Character>& characters)
{
    QStringList out;
    for (const Character& c : characters) {
        const QString category = c.category.trimmed();
        if (!category.isEmpty() && !out.contains(category))
            out << category;
    }
    // QString's operator< compares UTF-16 code units.
    std::sort(out.begin(), out.end());
    return out;
}

// Runs as a chain: the add or update first, then `setProtagonist` in a continuation if it is
// needed. `unwrap` flattens the nested future, so the caller's future finishes after the second
// step and carries a failure of either one.
QFuture<void> saveCharacter(BookEditorProvider& book, const std::optional<Character>& existing,
                            CharacterFields f)
{
    f.name = f.name.trimmed();
    // Tested after trimming, so a name of spaces counts as blank; the finished future lets callers
    // treat this case like a completed save.
    if (f.name.isEmpty())
        return QtFuture::makeReadyFuture();
    f.description = f.description.trimmed();
    f.aliases = f.aliases.trimmed();
    f.category = f.category.trimmed();
    f.note = f.note.trimmed();
    // The continuations hold this pointer, so the provider outlives the first write even if its
    // other owners let go. It requires that `book` is already owned by a `shared_ptr`.
    std::shared_ptr<BookEditorProvider> holder = book.shared_from_this();
    if (!existing) {
        // Filled by position: the flag stands between description and aliases, and note comes
        // before category. Swapping two of the texts would still compile.
        CharacterDraft draft{f.name, f.description, f.protagonist, f.aliases, f.note, f.category};
        const bool ticked = f.protagonist;
        return book.subjects().addCharacter(draft)
            .then(qApp,
                  [holder, ticked]() -> QFuture<void> {
                      // Read again after the add has finished, because the id of the new character
                      // is not known before. The last element is taken as the new one, so this
                      // step depends on new characters standing at the end.
                      const std::vector<Character> all = holder->characters();
                      if (!ticked || all.empty())
                          return QtFuture::makeReadyFuture();
                      return holder->subjects().setProtagonist(all.back().id);
                  })
            .unwrap();
    }
    // True only for a change from unticked to ticked. A character who already is the protagonist
    // gives false whether the box is ticked or not, so the second write is left out.
    const bool makeProtagonist = f.protagonist && !existing->isProtagonist;
    // Copied because `existing` is only a reference and may be gone by the time the continuation
    // runs.
    const QString id = existing->id;
    return book.subjects().updateCharacterInfo(*existing, f.description, f.name, f.aliases, f.note, f.category)
        .then(qApp,
              [holder, makeProtagonist, id]() -> QFuture<void> {
                  if (!makeProtagonist)
                      return QtFuture::makeReadyFuture();
                  return holder->subjects().setProtagonist(id);
              })
        .unwrap();
}

// A single write in both branches, so no continuation and no extra hold on the provider is needed
// here. `kind` matters only for a new entry; an update passes the existing record instead.
QFuture<void> saveEntity(BookEditorProvider& book, EntityKind kind, const std::optional<StoryEntity>& existing,
                         EntityFields f)
{
    f.name = f.name.trimmed();
    if (f.name.isEmpty())
        return QtFuture::makeReadyFuture();
    // A text typed before the box was cleared is dropped.
    const QString text = f.containsText ? f.textContent.trimmed() : QString();
    if (!existing) {
        EntityOptions options;
        options.aliases = f.aliases.trimmed();
        options.category = f.category.trimmed();
        options.note = f.note.trimmed();
        options.textContent = text;
        options.containsText = f.containsText;
        return book.subjects().addEntity(kind, f.description.trimmed(), f.name, options);
    }
    // Fields are assigned by name here, while the description travels as its own argument and not
    // inside `info`.
    BookSubjectsController::EntityInfo info;
    info.name = f.name;
    info.containsText = f.containsText;
    info.textContent = text;
    info.aliases = f.aliases.trimmed();
    info.note = f.note.trimmed();
    info.category = f.category.trimmed();
    return book.subjects().updateEntityInfo(*existing, f.description.trimmed(), info);
}

} // namespace subjectedit

namespace {

QLabel* subjectFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f = uifont::scaled(f, 0.9);
    label->setFont(f);
    return label;
}

QPlainTextEdit* subjectMultiLine(const QString& text, const QString& hint, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setPlainText(text);
    edit->setPlaceholderText(hint);
    // Tab moves on to the next field; without this it would insert a tab character into the text.
    edit->setTabChangesFocus(true);
    return edit;
}

QLineEdit* subjectLine(const QString& text, const QString& hint, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(hint);
    return edit;
}

/// The dialog's column, headed by its title in a larger font.
QVBoxLayout* subjectDialogFrame(QDialog* dialog)
{
    auto* outer = new QVBoxLayout(dialog);
    // The heading is read from the window title once, so the constructors must call
    // `setWindowTitle` before they build this frame.
    auto* title = new QLabel(dialog->windowTitle(), dialog);
    QFont tf = title->font();
    tf = uifont::scaled(tf, 1.3);
    title->setFont(tf);
    outer->addWidget(title);
    return outer;
}

/// "Abbrechen" and "Speichern"; the save button follows the trimmed name.
QPushButton* subjectDialogButtons(QDialog* dialog, QVBoxLayout* layout, QLineEdit* name)
{
    const AppLocalizations& t = uiTexts(dialog);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(t.sharedCancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setFlat(true);
    auto* save = new QPushButton(t.subjEditSave(), dialog);
    save->setObjectName(QStringLiteral("save"));
    // As the default button it also answers Enter in the single-line fields; while it is disabled,
    // Enter does not save.
    save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(save);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    // A blank name would drop everything typed, so it cannot be saved.
    const auto follow = [save, name] { save->setEnabled(!name->text().trimmed().isEmpty()); };
    // The button is the context object, so the connection ends when the button is destroyed.
    QObject::connect(name, &QLineEdit::textChanged, save, follow);
    // `textChanged` reports only later edits, so the state for the initial name has to be set once
    // by hand.
    follow();
    return save;
}

} // namespace

// Lays the fields out in a scroll area inside a resizable box, with the buttons below it so that
// they stay in view while the fields scroll. A missing `character` leaves every text field empty.
CharacterEditDialog::CharacterEditDialog(const std::optional<Character>& character, bool protagonist,
                                         const QStringList& categories, LayoutPrefs* prefs, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(this);
    setWindowTitle(character ? t.subjEditCharacterTitle() : t.subjEditNewCharacter());
    QVBoxLayout* outer = subjectDialogFrame(this);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(12);

    // Each label and its field share a box with a spacing of 4, while the column keeps 12 between
    // the boxes, so a label visibly belongs to the field under it.
    const auto add = [&](const QString& label, QWidget* field) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(subjectFieldLabel(label, body));
        box->addWidget(field);
        column->addLayout(box);
    };
    m_name = subjectLine(character ? character->name : QString(), QString(), body);
    m_name->setObjectName(QStringLiteral("name"));
    add(t.subjEditName(), m_name);
    m_description = subjectMultiLine(character ? character->description : QString(), t.subjEditCharacterDescHint(), body);
    m_description->setObjectName(QStringLiteral("description"));
    add(t.subjEditCharacterDesc(),
        new ResizableField(m_description, QStringLiteral("field.characterDesc"), prefs, 120, 80, 480, body));
    m_aliases = subjectLine(character ? character->aliases : QString(), t.subjEditAliasesHint(), body);
    add(t.subjEditAliases(), m_aliases);
    m_category = subjectLine(character ? character->category : QString(), t.subjEditCategoryHint(), body);
    // The menu is only a shortcut: the category stays free text, and without suggestions the plain
    // field is added with no button.
    if (!categories.isEmpty()) {
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(m_category, 1);
        m_categoryButton = new QToolButton(row);
        m_categoryButton->setText(QStringLiteral("▾"));
        m_categoryButton->setToolTip(t.subjEditCategoryPick());
        m_categoryButton->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(m_categoryButton);
        // Picking an entry replaces the whole text of the field. Each action keeps its own copy of
        // the category, since `categories` belongs to the caller.
        for (const QString& c : categories)
            menu->addAction(c, this, [this, c] { m_category->setText(c); });
        m_categoryButton->setMenu(menu);
        h->addWidget(m_categoryButton);
        add(t.subjEditCategory(), row);
    } else {
        add(t.subjEditCategory(), m_category);
    }
    m_note = subjectMultiLine(character ? character->note : QString(), t.subjEditNoteHint(), body);
    m_note->setFixedHeight(multiLineFieldHeight(m_note, 2));
    add(t.subjEditNote(), m_note);
    m_protagonist = new QCheckBox(t.subjEditProtagonist(), body);
    m_protagonist->setObjectName(QStringLiteral("protagonist"));
    // Set from the argument and not from `character`, so the caller can tick the box for a
    // character that does not exist yet.
    m_protagonist->setChecked(protagonist);
    column->addWidget(m_protagonist);
    column->addStretch();
    scroll->setWidget(body);

    auto* sized = new ResizableDialogContent(QStringLiteral("dialog.characterEdit"), scroll, prefs, 460, 560, 320, 220,
                                             1000, 900, this);
    m_sizeBox = sized;
    outer->addWidget(sized, 1);
    // Must come after `m_name` is created, because the save button reads and watches that field.
    m_save = subjectDialogButtons(this, outer, m_name);
    m_name->setFocus();
}

// Returns the texts untrimmed, as `saveCharacter` does the trimming. The values are matched by
// position, so this order must stay that of `CharacterFields`.
subjectedit::CharacterFields CharacterEditDialog::fields() const
{
    return {m_name->text(),     m_description->toPlainText(), m_aliases->text(),
            m_category->text(), m_note->toPlainText(),        m_protagonist->isChecked()};
}

// Differs from the character dialog in its fixed body width, which is worked out from the parent
// window, and in the text field that appears only while its box is ticked.
EntityEditDialog::EntityEditDialog(EntityKind kind, const std::optional<StoryEntity>& entity, LayoutPrefs* prefs,
                                   QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(this);
    const QString label = EntityKindL10n::displayLabel(kind, t);
    setWindowTitle(entity ? t.entitiesDialogEditTitle(label) : t.entitiesDialogNewTitle(label));
    QVBoxLayout* outer = subjectDialogFrame(this);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    int width = 460;
    // Keeps the body 80 narrower than the parent window, up to 460: a window 400 wide gives 320,
    // one 700 wide gives 460. Without a parent, or at a width of 80 or less, 460 stays.
    if (QWidget* w = parent ? parent->window() : nullptr; w && w->width() > 80)
        width = std::min(w->width() - 80, 460);
    body->setFixedWidth(width);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(0);
    // The column's own spacing is 0, so each field states the gap above it; 4 always separates a
    // label from its field.
    const auto add = [&](const QString& text, QWidget* field, int gap) {
        if (gap)
            column->addSpacing(gap);
        column->addWidget(subjectFieldLabel(text, body));
        column->addSpacing(4);
        column->addWidget(field);
    };
    m_name = subjectLine(entity ? entity->name : QString(),
                         kind == EntityKind::place ? t.subjEditPlaceHint() : t.subjEditElementHint(), body);
    m_name->setObjectName(QStringLiteral("name"));
    add(t.subjEditName(), m_name, 0);
    m_description = subjectMultiLine(entity ? entity->description : QString(), QString(), body);
    m_description->setObjectName(QStringLiteral("description"));
    add(t.subjEditEntityDesc(),
        new ResizableField(m_description, QStringLiteral("field.entityDesc"), prefs, 120, 80, 480, body), 12);
    m_containsText = new QCheckBox(t.subjEditContainsText(), body);
    m_containsText->setObjectName(QStringLiteral("containsText"));
    m_containsText->setChecked(entity && entity->containsText);
    column->addWidget(m_containsText);
    auto* sub = subjectFieldLabel(t.subjEditContainsTextSub(), body);
    sub->setEnabled(false);
    column->addWidget(sub);
    m_textContentLabel = subjectFieldLabel(t.subjEditTextContent(), body);
    column->addWidget(m_textContentLabel);
    m_textContent = subjectLine(entity ? entity->textContent : QString(), t.subjEditTextContentHint(), body);
    m_textContent->setObjectName(QStringLiteral("textContent"));
    column->addWidget(m_textContent);
    // Hiding leaves the typed text in the field, so ticking the box again brings it back. Only
    // `saveEntity` discards it, when the box is unticked on saving.
    const auto follow = [this] {
        m_textContentLabel->setVisible(m_containsText->isChecked());
        m_textContent->setVisible(m_containsText->isChecked());
    };
    connect(m_containsText, &QCheckBox::toggled, this, follow);
    // `toggled` was not connected when the box got its initial state, so the visibility is set
    // here once.
    follow();
    m_aliases = subjectLine(entity ? entity->aliases : QString(), t.subjEditAliasesHint(), body);
    add(t.subjEditAliasesOptional(), m_aliases, 12);
    m_category = subjectLine(entity ? entity->category : QString(), QString(), body);
    add(t.subjEditCategoryOptional(), m_category, 12);
    m_note = subjectMultiLine(entity ? entity->note : QString(), QString(), body);
    m_note->setFixedHeight(multiLineFieldHeight(m_note, 2));
    add(t.subjEditNoteOptional(), m_note, 12);
    column->addStretch();
    scroll->setWidget(body);
    // The body has a fixed width, so the area is kept 24 wider than it: 484 for a body of 460.
    scroll->setMinimumWidth(width + 24);
    outer->addWidget(scroll, 1);
    m_save = subjectDialogButtons(this, outer, m_name);
    m_name->setFocus();
}

// Matched by position with `EntityFields`, where the box and its text come before aliases,
// category and note.
subjectedit::EntityFields EntityEditDialog::fields() const
{
    return {m_name->text(),    m_description->toPlainText(), m_containsText->isChecked(), m_textContent->text(),
            m_aliases->text(), m_category->text(),           m_note->toPlainText()};
}

namespace {

// The save may finish after the widget is gone, so the handler goes through a `QPointer` and drops
// the message in that case. `current_exception` has to be read inside the handler, while the
// exception is being handled.
void reportSubjectSaveFailure(QWidget* parent, QFuture<void> job)
{
    QPointer<QWidget> guard(parent);
    job.onFailed(qApp, [guard](const std::exception&) {
        if (guard)
            showErrorSnackBar(guard, std::current_exception());
    });
}

/// Opens `dialog` window-modal and runs `save` on "Speichern" while `parent`
/// (which holds the book) lives; a failure to start the save is shown.
template <class Dialog, class Save>
void saveWhenAccepted(Dialog* dialog, QWidget* parent, Save save)
{
    // The dialog frees itself after closing. That deletion is deferred, so `save` can still read
    // the fields while `accepted` is being delivered.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With `parent` as context the connection goes away when it is destroyed, so `save` cannot run
    // afterwards with a dangling pointer; without a parent the dialog takes that role.
    QObject::connect(dialog, &QDialog::accepted, parent ? static_cast<QObject*>(parent) : dialog,
                     [dialog, parent, save = std::move(save)] {
                         try {
                             save(*dialog);
                         } catch (const std::exception&) {
                             showErrorSnackBar(parent, std::current_exception());
                         }
                     });
    // `open` does not wait for the answer, so everything `save` needs must be captured by value or
    // outlive this call.
    dialog->open();
}

} // namespace

void editCharacter(QWidget* parent, BookEditorProvider& book, LayoutPrefs* prefs,
                   const std::optional<Character>& character)
{
    // The first character of an empty book starts out ticked as protagonist; later new ones start
    // unticked.
    const bool ticked = character ? character->isProtagonist : book.characters().empty();
    auto* dialog =
        new CharacterEditDialog(character, ticked, subjectedit::categorySuggestions(book.characters()), prefs, parent);
    // `character` is copied into the handler, because the caller's reference may be gone when the
    // dialog is accepted. An empty copy still means that a new character is added.
    saveWhenAccepted(dialog, parent, [parent, target = &book, character](const CharacterEditDialog& d) {
        reportSubjectSaveFailure(parent, subjectedit::saveCharacter(*target, character, d.fields()));
    });
}

// Works as `editCharacter` does, but `kind` is captured as well, since a new entry has no record
// to take it from.
void editEntity(QWidget* parent, BookEditorProvider& book, LayoutPrefs* prefs, EntityKind kind,
                const std::optional<StoryEntity>& entity)
{
    auto* dialog = new EntityEditDialog(kind, entity, prefs, parent);
    saveWhenAccepted(dialog, parent, [parent, target = &book, kind, entity](const EntityEditDialog& d) {
        reportSubjectSaveFailure(parent, subjectedit::saveEntity(*target, kind, entity, d.fields()));
    });
}

#include "moc_subject_edit_dialogs.cpp"
