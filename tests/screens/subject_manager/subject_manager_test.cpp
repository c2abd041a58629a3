/*
 * Checks the subject manager from its plain list rules up to the assembled screen. Rule tests feed
 * hand-made rows to the search, sort and text functions. The fixture tests work on an opened book:
 * they save through the subjectedit functions or the dialogs, drain the pending work, and then
 * read the book, the lists or the stored preferences. Questions to the user go to YesDialogs,
 * which agrees and logs them, so delete flows run without a window waiting for input.
 */
#include "screens/subject_manager/subject_edit_dialogs.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "screens/subject_manager/subject_lists.h"
#include "screens/subject_manager/subject_manager_screen.h"

#include "data/subject_recovery.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using namespace subjectlists;

namespace {

// The name doubles as the id, which is enough while names differ within a test. Without createdMs
// the creation time keeps its default, which the newest-first case uses as a missing time.
SubjectRow subjectRow(const QString& name, const QString& description = {}, const QString& aliases = {},
                      std::optional<qint64> createdMs = {})
{
    SubjectRow r;
    r.kindWord = QStringLiteral("character");
    r.id = name;
    r.name = name;
    r.description = description;
    r.aliases = aliases;
    if (createdMs)
        r.createdAt = DateTime::fromMillisecondsSinceEpoch(*createdMs);
    return r;
}

QStringList namesOf(const std::vector<SubjectRow>& rows)
{
    QStringList out;
    for (const SubjectRow& r : rows)
        out << r.name;
    return out;
}

} // namespace

TEST(SubjectListRules, SearchCoversNameDescriptionAliasesCategoryButNotNote)
{
    // Each row can match through a different field: Rudi by his description, Pelz by his aliases,
    // Mia by the category set below. The query "  FUCHS  " must therefore be trimmed and compared
    // without regard to case.
    std::vector<SubjectRow> rows = {subjectRow(QStringLiteral("Rudi"), QStringLiteral("ein kleiner fuchs")),
                                    subjectRow(QStringLiteral("Pelz"), {}, QStringLiteral("Fuchsi, Rotpelz")),
                                    subjectRow(QStringLiteral("Mia"), QStringLiteral("Mädchen"))};
    rows[2].category = QStringLiteral("Mensch");
    // The note is not part of a row at all, so it cannot match.
    EXPECT_EQ(namesOf(visibleRows(rows, QStringLiteral("  FUCHS  "), SubjectSort::nameAsc, {})),
              (QStringList{QStringLiteral("Pelz"), QStringLiteral("Rudi")}));
    EXPECT_EQ(namesOf(visibleRows(rows, QStringLiteral("mensch"), SubjectSort::nameAsc, {})),
              QStringList{QStringLiteral("Mia")});
    EXPECT_TRUE(visibleRows(rows, QStringLiteral("zebra"), SubjectSort::nameAsc, {}).empty());
}

TEST(SubjectListRules, SortOrders)
{
    struct Case {
        const char* what;
        std::vector<SubjectRow> rows;
        SubjectSort sort;
        QStringList expected;
    };
    const std::map<QString, int> uses = {{QStringLiteral("Zwei"), 2}, {QStringLiteral("Fuenf"), 5}};
    // A name without an entry counts as 0 uses, which places Keine behind Zwei and Fuenf.
    const auto usage = [&](const SubjectRow& r) { return uses.count(r.name) ? uses.at(r.name) : 0; };
    // Names are compared in lower case by code unit. The ä is 0xE4 and z is 0x7A, so Zora comes
    // before Ärger. Without lower-casing, B (0x42) would come before a (0x61) and Bert would
    // wrongly lead anton.
    const Case cases[] = {
        {"code units, no collation", {subjectRow(QStringLiteral("Ärger")), subjectRow(QStringLiteral("Zora"))},
         SubjectSort::nameAsc, {QStringLiteral("Zora"), QStringLiteral("Ärger")}},
        {"lower-cased", {subjectRow(QStringLiteral("Bert")), subjectRow(QStringLiteral("anton"))}, SubjectSort::nameAsc,
         {QStringLiteral("anton"), QStringLiteral("Bert")}},
        {"newest, missing time last",
         {subjectRow(QStringLiteral("Ohne")), subjectRow(QStringLiteral("Alt"), {}, {}, 1000),
          subjectRow(QStringLiteral("Neu"), {}, {}, 5000)},
         SubjectSort::newest,
         {QStringLiteral("Neu"), QStringLiteral("Alt"), QStringLiteral("Ohne")}},
        {"usage, most first",
         {subjectRow(QStringLiteral("Zwei")), subjectRow(QStringLiteral("Keine")), subjectRow(QStringLiteral("Fuenf"))},
         SubjectSort::usage,
         {QStringLiteral("Fuenf"), QStringLiteral("Zwei"), QStringLiteral("Keine")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(visibleRows(c.rows, {}, c.sort, usage)), c.expected) << c.what;
}

TEST(SubjectListRules, StatusLineCountsUnsetReferenceFiles)
{
    std::vector<SubjectRow> rows = {subjectRow(QStringLiteral("a")), subjectRow(QStringLiteral("b")),
                                    subjectRow(QStringLiteral("c"))};
    // Only the file name in the row matters, not whether the file exists: one of three rows has a
    // name, so two count as missing.
    rows[0].referenceImageFile = QStringLiteral("missing-on-disk.png");
    EXPECT_EQ(missingReferenceCount(rows), 2);
    EXPECT_EQ(statusTexts(3, 2), std::make_pair(QStringLiteral("3 Einträge"), QStringLiteral("2 ohne Referenzbild")));
    // With nothing missing the second text is empty, so there is no "0 ohne Referenzbild".
    EXPECT_EQ(statusTexts(3, 0), std::make_pair(QStringLiteral("3 Einträge"), QString()));
    EXPECT_EQ(statusTexts(1, 0).first, QStringLiteral("1 Einträge"));
    EXPECT_EQ(cardTitle({}), QStringLiteral("(ohne Name)"));
    EXPECT_EQ(cardDescription({}), QStringLiteral("Keine Beschreibung."));
}

TEST(SubjectEditRules, CategorySuggestionsTrimmedUniqueInCodeUnitOrder)
{
    std::vector<Character> characters;
    // "Tier " is trimmed to a duplicate of "Tier" and the blank entry is dropped. "tier" stays
    // separate because case counts, and M, T, t is their code unit order.
    for (const char* c : {"Tier", "Mensch", "tier", "Tier ", "  "}) {
        Character ch = Character::withDefaults();
        ch.category = QString::fromUtf8(c);
        characters.push_back(ch);
    }
    EXPECT_EQ(subjectedit::categorySuggestions(characters),
              (QStringList{QStringLiteral("Mensch"), QStringLiteral("Tier"), QStringLiteral("tier")}));
    EXPECT_TRUE(subjectedit::categorySuggestions({}).isEmpty());
}

TEST(SubjectManagerRules, RecoveryMessageIgnoresLinksAlone)
{
    // Starts as true so that the first call has to write false for the check to pass.
    bool found = true;
    EXPECT_EQ(subjectmanager::recoveryMessage({0, 0, 0}, &found),
              QStringLiteral("Keine fehlenden Einträge in der Sicherung gefunden."));
    EXPECT_FALSE(found);
    // Restored pictures alone are enough to count as found, even with no figure and no place or
    // object.
    EXPECT_EQ(subjectmanager::recoveryMessage({0, 0, 3}, &found),
              QStringLiteral("Wiederhergestellt: 0 Figuren, 0 Orte/Gegenstände, 3 Referenzbilder."));
    EXPECT_TRUE(found);
}

/// The manager, its lists and dialogs over a real book state.
/// Says yes to every question and logs its title and "Nicht mehr fragen" key.
class YesDialogs : public SubjectViewDialogs {
public:
    // Keeps a reference to the log, so the list must outlive each view that holds these dialogs.
    explicit YesDialogs(QStringList& log) : m_log(log) {}
    QFuture<bool> confirm(QWidget*, LayoutPrefs*, const QString&, const QString& title,
                          const ConfirmOptions& o) override
    {
        // Title and key are joined by "|", so one comparison checks both the wording and which
        // "don't ask again" setting is used.
        m_log << title + QStringLiteral("|") + o.dontAskAgainKey;
        // The future is already finished, so the caller can go on without user input.
        return QtFuture::makeReadyFuture(true);
    }

private:
    QStringList& m_log;
};

/// Copies two subjects from another book; no tray view, no detection.
class CopyingHost : public SubjectManagerHost {
public:
    bool offersCopySubjects() const override { return true; }
    QFuture<std::optional<int>> copySubjects(QWidget*, BookEditorProvider&) override
    {
        // Reports a count of 2 and leaves the book untouched.
        return QtFuture::makeReadyFuture(std::optional<int>(2));
    }
    QWidget* trayView(QWidget*, BookEditorProvider&) override { return nullptr; }
    bool offersSubjectDetection() const override { return false; }
    void detectSubjects(QWidget*, BookEditorProvider&) override {}
};

class SubjectManagerTest : public BookEditorFixture {
protected:
    SubjectManagerTest() : prefs(timers)
    {
        prefs.load(QString());
        // This is static state of SnackHost, shared beyond this fixture, so the destructor has to
        // clear it again.
        SnackHost::setTimerSource(&timers);
    }
    // The screen goes first because it works with the book and the preferences, and its dialogs
    // refer to confirmations. That list is declared after screen and would otherwise be destroyed
    // before it.
    ~SubjectManagerTest() override
    {
        screen.reset();
        SnackHost::setTimerSource(nullptr);
    }
    void SetUp() override { openBook(); }

    // Saves through the same function as the edit dialog; std::nullopt means a new character.
    // Waiting and draining make sure the book already shows the result when this returns.
    void addCharacter(const QString& name, bool protagonist, const QString& description = {})
    {
        subjectedit::CharacterFields f;
        f.name = name;
        f.description = description;
        f.protagonist = protagonist;
        await(subjectedit::saveCharacter(*book, std::nullopt, f));
        drain();
    }
    QStringList protagonists() const
    {
        QStringList out;
        for (const Character& c : book->characters())
            if (c.isProtagonist)
                out << c.name;
        return out;
    }
    // Without a tab the screen opens on the stored one; a given tab takes precedence over it.
    void makeScreen(std::optional<int> tab = std::nullopt)
    {
        SubjectManagerEnv env;
        env.prefs = &prefs;
        env.viewHooks.dialogs = std::make_shared<YesDialogs>(confirmations);
        env.host = std::make_shared<CopyingHost>();
        // The new screen is built completely before the assignment destroys the previous one, so
        // for a moment both exist.
        screen = std::make_unique<SubjectManagerScreen>(*book, tab, std::move(env));
        screen->resize(900, 700);
    }

    LayoutPrefs prefs;
    std::unique_ptr<SubjectManagerScreen> screen;
    QStringList confirmations;
};

TEST_F(SubjectManagerTest, ProtagonistFlows)
{
    addCharacter(QStringLiteral("  Lumo  "), true);
    EXPECT_EQ(protagonists(), QStringList{QStringLiteral("Lumo")}) << "the first ticked one, saved trimmed";
    addCharacter(QStringLiteral("Pia"), true);
    EXPECT_EQ(protagonists(), QStringList{QStringLiteral("Pia")}) << "a ticked newcomer takes over";
    const std::vector<Character> all = book->characters();
    // Passing the stored character to saveCharacter makes the call an edit of Pia and not a second
    // insert.
    const Character pia = *std::find_if(all.begin(), all.end(),
                                        [](const Character& c) { return c.name == QLatin1String("Pia"); });
    // The last value is the protagonist tick, here taken off. The description changes, but the
    // book must not end up without its main character.
    subjectedit::CharacterFields f{pia.name, QStringLiteral("neu"), {}, {}, {}, false};
    await(subjectedit::saveCharacter(*book, pia, f));
    drain();
    EXPECT_EQ(protagonists(), QStringList{QStringLiteral("Pia")}) << "unticking keeps the flag";
    addCharacter(QStringLiteral("   "), true);
    EXPECT_EQ(book->characters().size(), 2u) << "a blank name saves nothing";
}

TEST_F(SubjectManagerTest, TheCharacterDialogSavesOnlyOnSaveAndNotForAGoneParent)
{
    auto parent = std::make_unique<QWidget>();
    parent->show();
    // editCharacter() returns while its dialog is still open, so the dialog has to be looked up as
    // the active modal widget. The cast gives null when no such dialog is showing, hence the
    // assertion after each call.
    const auto openDialog = [&] {
        editCharacter(parent.get(), *book, &prefs, std::nullopt);
        return qobject_cast<CharacterEditDialog*>(QApplication::activeModalWidget());
    };
    CharacterEditDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->nameField()->setText(QStringLiteral("Lumo"));
    dialog->reject(); // "Abbrechen"
    drain();
    EXPECT_TRUE(book->characters().empty());

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->nameField()->setText(QStringLiteral("Lumo"));
    // From here on the old dialog pointer must not be used, since the dialog may have gone with
    // its parent. It is assigned anew before the next access.
    parent.reset(); // the list goes while the dialog is open
    drain();
    EXPECT_TRUE(book->characters().empty());

    parent = std::make_unique<QWidget>();
    parent->show();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->nameField()->setText(QStringLiteral("Lumo"));
    dialog->saveButton()->click();
    drain();
    ASSERT_EQ(book->characters().size(), 1u);
    EXPECT_EQ(book->characters().front().name, QStringLiteral("Lumo"));
}

TEST_F(SubjectManagerTest, UntickedTextBoxStoresEmptyText)
{
    subjectedit::EntityFields f;
    f.name = QStringLiteral("Schild");
    // The text is filled in although the box is off, so the save itself has to drop it.
    f.containsText = false;
    f.textContent = QStringLiteral("Zum Wunderwald");
    await(subjectedit::saveEntity(*book, EntityKind::element, std::nullopt, f));
    drain();
    ASSERT_EQ(book->subjects().entitiesOf(EntityKind::element).size(), 1u);
    const StoryEntity e = book->subjects().entitiesOf(EntityKind::element).front();
    EXPECT_FALSE(e.containsText);
    EXPECT_TRUE(e.textContent.isEmpty());
}

TEST_F(SubjectManagerTest, SaveStaysOffWhileNameIsBlank)
{
    // std::nullopt opens the dialog for a new character, which also decides its title. The empty
    // category list leaves out the category menu.
    CharacterEditDialog dialog(std::nullopt, true, {}, &prefs);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Neue Figur"));
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    dialog.nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // A leading space does no harm: the button depends on whether anything is left after trimming,
    // so "   " keeps it off and " Lumo" turns it on.
    dialog.nameField()->setText(QStringLiteral(" Lumo"));
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    EXPECT_EQ(dialog.categoryButton(), nullptr) << "no categories, no menu";
    // Passing an entity, even one with only default values, selects the edit title; std::nullopt
    // below selects the title for a new entry.
    EntityEditDialog place(EntityKind::place, StoryEntity::withDefaults(), &prefs);
    EXPECT_EQ(place.windowTitle(), QStringLiteral("Ort bearbeiten"));
    EntityEditDialog object(EntityKind::element, std::nullopt, &prefs);
    EXPECT_EQ(object.windowTitle(), QStringLiteral("Neuer Eintrag: Geschichtselement"));
}

TEST_F(SubjectManagerTest, TabClampingAndWriting)
{
    struct Case {
        double stored;
        int expected;
    };
    // Tabs run from 0 to 4 and the preference is a double, so stored values are rounded and
    // clamped: 7 becomes 4, -2 becomes 0 and 2.5 becomes 3.
    for (const Case c : {Case{7, 4}, Case{-2, 0}, Case{2.5, 3}, Case{1, 1}}) {
        prefs.setFraction(QStringLiteral("subjects.activeTab"), c.stored);
        makeScreen();
        EXPECT_EQ(screen->currentTab(), c.expected) << c.stored;
    }
    prefs.setFraction(QStringLiteral("subjects.activeTab"), 1);
    makeScreen(3);
    EXPECT_EQ(screen->currentTab(), 3);
    // The fallback of -1 would show a missing entry, so 1 proves that the stored value is still
    // there.
    EXPECT_EQ(prefs.fraction(QStringLiteral("subjects.activeTab"), -1), 1) << "initialTab is never written";
    EXPECT_EQ(screen->floatingButton(), nullptr) << "no floating button on Ablage";
    screen->setCurrentTab(1);
    EXPECT_EQ(prefs.fraction(QStringLiteral("subjects.activeTab"), -1), 1);
    ASSERT_NE(screen->floatingButton(), nullptr);
    EXPECT_EQ(screen->floatingButton()->toolTip(), QStringLiteral("Ort"));
    // The stored value was already 1 before the previous switch, so this move to 4 is what shows
    // that switching tabs writes the preference.
    screen->setCurrentTab(4);
    EXPECT_EQ(prefs.fraction(QStringLiteral("subjects.activeTab"), -1), 4);
    EXPECT_EQ(screen->floatingButton(), nullptr);
}

TEST_F(SubjectManagerTest, LockedBookDisablesCopyAndRecoveryButNotTheStory)
{
    lock();
    makeScreen();
    EXPECT_FALSE(screen->copyButton()->isEnabled());
    EXPECT_FALSE(screen->recoverButton()->isEnabled());
    // The story button follows the text alone: it is on when the source story has more than white
    // space, whether or not the book is locked.
    EXPECT_EQ(screen->storyButton()->isEnabled(), !book->project().sourceStory.trimmed().isEmpty());
    EXPECT_FALSE(screen->detectButton()->isEnabled());
}

TEST_F(SubjectManagerTest, ListsShowEmptyStateSearchAndSharedDeleteKey)
{
    makeScreen(0);
    // The same list object is used throughout, so the later checks also show that it updates
    // itself when the book changes.
    SubjectList* list = screen->list(0);
    EXPECT_TRUE(list->showsEmptyState());
    addCharacter(QStringLiteral("Lumo"), true, QStringLiteral("kleiner Fuchs"));
    addCharacter(QStringLiteral("Bert"), false);
    EXPECT_FALSE(list->showsEmptyState());
    EXPECT_EQ(list->shownIds().size(), 2);
    EXPECT_EQ(list->statusText(), QStringLiteral("2 Einträge · 2 ohne Referenzbild"));
    list->setQuery(QStringLiteral("zebra"));
    EXPECT_TRUE(list->showsNoMatch());
    EXPECT_EQ(list->noMatchText(), QStringLiteral("Keine Figur passt zur Suche."));
    // The status line still counts the whole list while the search hides each entry.
    EXPECT_EQ(list->statusText(), QStringLiteral("2 Einträge · 2 ohne Referenzbild"));
    list->setQuery({});
    const QString lumo = book->characters().front().id;
    // Lumo already is the main character, so her menu does not offer to make her one.
    EXPECT_FALSE(list->card(lumo)->menuValues().contains(QStringLiteral("protagonist")));
    list->duplicateSubject(lumo);
    drain();
    EXPECT_EQ(list->shownIds().size(), 3);

    subjectedit::EntityFields place;
    place.name = QStringLiteral("Wald");
    await(subjectedit::saveEntity(*book, EntityKind::place, std::nullopt, place));
    drain();
    // The delete asks first. YesDialogs agrees at once and logs the question, which the last check
    // reads.
    screen->list(1)->deleteSubject(book->subjects().entitiesOf(EntityKind::place).front().id);
    drain();
    EXPECT_TRUE(book->subjects().entitiesOf(EntityKind::place).empty());
    EXPECT_EQ(confirmations.back(), QStringLiteral("Ort löschen?|deleteEntity"));
}

TEST_F(SubjectManagerTest, ScreenshotOfTheCharactersTab)
{
    addCharacter(QStringLiteral("Lumo"), true, QStringLiteral("kleiner roter Fuchs mit blauem Schal"));
    addCharacter(QStringLiteral("Pia Marlen"), false, QStringLiteral("neugieriges Mädchen mit Zöpfen"));
    addCharacter(QStringLiteral("Opa Knut"), false, {});
    // Pictures for the first two, so the strips and the main-picture frame show.
    const std::vector<Character> all = book->characters();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i) {
            QImage image(64, 64, QImage::Format_RGB32);
            // The hue is (c * 3 + i) * 40, from 0 for the first picture to (1 * 3 + 2) * 40 = 200
            // for the last. The six pictures differ visibly and stay within the hue range of 0 to
            // 359.
            image.fill(QColor::fromHsv((c * 3 + i) * 40, 160, 230));
            await(book->references().addReferenceFromBytes(QStringLiteral("character"), all[c].id, pngBytes(image)));
        }
    drain();
    // Set up before the screen is built, so that its widgets are created under this theme.
    uicheck::ThemeScope theme;
    makeScreen(0);
    screen->resize(640, 720);
    // Loading the pictures and redrawing the cards take turns between the event queue and the
    // drained work, so both are run in several rounds before the shot.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        drain();
    }
    saveWidgetShot(*screen, "subject_manager_characters");
    uicheck::expectUiClean(*screen, "subject_manager_characters");
}
