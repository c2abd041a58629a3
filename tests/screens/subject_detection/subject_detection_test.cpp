/*
 * Checks how subjects suggested for a story are filtered against the names a book already has, and
 * how the dialog lets the user pick and create the rest. The rule tests call the pure functions
 * directly. The dialog tests open a fixture book, start the dialog with a scripted extraction,
 * answer or fail the pending request by hand, and then read widgets, the book and the snack bar.
 * Both requests and creation are asynchronous, so each step needs its settling or pumping before
 * the next check.
 */
#include "screens/subject_detection/subject_detection_dialog.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QCheckBox>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <memory>

namespace {

SubjectSuggestion detectSuggestion(const char* name, const char* description = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(description)};
}

QStringList detectNamesOf(const QList<SubjectSuggestion>& list)
{
    QStringList out;
    for (const SubjectSuggestion& s : list)
        out << s.name;
    return out;
}

/// An AI stand-in whose answers the test gives when it wants.
struct ScriptedExtraction {
    // Open requests in the order they were made. Holding the promises here keeps a request
    // unanswered for as long as a test needs the loading state.
    QList<std::shared_ptr<QPromise<ExtractedSubjects>>> pending;
    QList<std::pair<BookLanguage, QString>> asked;

    // The callback captures this, so the object has to stay in place for as long as the returned
    // environment can be called.
    SubjectDetectionEnv env()
    {
        SubjectDetectionEnv e;
        e.extract = [this](BookLanguage language, const QString& story) {
            asked.push_back({language, story});
            auto promise = std::make_shared<QPromise<ExtractedSubjects>>();
            // The future now counts as running and stays unfinished until answer() or fail() takes
            // the promise.
            promise->start();
            pending.push_back(promise);
            return promise->future();
        };
        return e;
    }
    // Answers the oldest open request. takeFirst() needs a non-empty list, so the dialog must have
    // asked before this is called.
    void answer(const ExtractedSubjects& subjects)
    {
        auto promise = pending.takeFirst();
        promise->addResult(subjects);
        promise->finish();
    }
    // Stores a UserError in the promise, so whoever reads the result of the future gets it thrown.
    // Like answer(), it uses up the oldest request.
    void fail(const char* text)
    {
        auto promise = pending.takeFirst();
        promise->setException(std::make_exception_ptr(UserError(QString::fromUtf8(text))));
        promise->finish();
    }
};

// Finds the nth box with a selection key, counting from 0, because equal names of one kind share a
// key. The counter moves only on a key match: for the keys Laterne, Mia, Mia and nth 1, the first
// Mia is passed over and the second returned. The result is null when there are too few matches.
QCheckBox* detectBoxOf(QWidget* dialog, const QString& key, int nth = 0)
{
    int seen = 0;
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        if (box->property("selectionKey").toString() == key && seen++ == nth)
            return box;
    return nullptr;
}

// Handling one event can queue another, such as a finished future that leads to a widget update,
// so a single pass is not enough. The fixed count makes this end even when nothing changes.
void detectSettle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(SubjectDetectionRules, NewSubjectsDropEveryKnownNameInEveryGroup)
{
    // The known names are handed over in lower case and without their kind, the same form
    // existingNames() gives.
    const QSet<QString> existing = {QStringLiteral("fuchs"), QStringLiteral("wald"), QStringLiteral("schatzkiste")};
    struct Case {
        const char* what;
        ExtractedSubjects found;
        QStringList characters, places, elements;
    };
    // FUCHS and fuchs both fold to the known fuchs, so only Mia is left of the first three. As the
    // set carries no kind, the known name also removes a place or an element. Rotpelz stays
    // because only names count.
    const Case cases[] = {
        {"letter case never matters",
         {{detectSuggestion("FUCHS"), detectSuggestion("fuchs"), detectSuggestion("Mia")}, {}, {}},
         {QStringLiteral("Mia")}, {}, {}},
        {"a known character hides a place and an element of its name",
         {{}, {detectSuggestion("Fuchs"), detectSuggestion("Berg")}, {detectSuggestion("FUCHS"), detectSuggestion("Laterne")}},
         {}, {QStringLiteral("Berg")}, {QStringLiteral("Laterne")}},
        {"a known place hides a character",
         {{detectSuggestion("Wald")}, {}, {}}, {}, {}, {}},
        {"an alias is no name",
         {{detectSuggestion("Rotpelz")}, {}, {}}, {QStringLiteral("Rotpelz")}, {}, {}},
        {"the service's order stays",
         {{detectSuggestion("Zora"), detectSuggestion("Anton"), detectSuggestion("Mia")}, {}, {}},
         {QStringLiteral("Zora"), QStringLiteral("Anton"), QStringLiteral("Mia")}, {}, {}},
    };
    for (const Case& c : cases) {
        const ExtractedSubjects out = subjectdetection::newSubjects(c.found, existing);
        EXPECT_EQ(detectNamesOf(out.characters), c.characters) << c.what;
        EXPECT_EQ(detectNamesOf(out.places), c.places) << c.what;
        EXPECT_EQ(detectNamesOf(out.elements), c.elements) << c.what;
    }
}

TEST(SubjectDetectionRules, KeysAndChoiceKeepKindAndNameAsReceived)
{
    // Three suggestions give two keys: the description is not part of a key, but the kind is, so
    // the place Mia has a key of its own.
    const ExtractedSubjects subjects{{detectSuggestion("Mia"), detectSuggestion("Mia", "zweite")}, {detectSuggestion("Mia")}, {}};
    EXPECT_EQ(subjectdetection::allKeys(subjects),
              (QSet<QString>{QStringLiteral("character:Mia"), QStringLiteral("place:Mia")}));
    const ExtractedSubjects picked = subjectdetection::chosen(subjects, {QStringLiteral("character:Mia")});
    // Equal names of one kind share one key: both come along.
    EXPECT_EQ(picked.characters.size(), 2);
    EXPECT_TRUE(picked.places.isEmpty());
}

class SubjectDetectionTest : public BookEditorFixture {
protected:
    // The rows are written to the repository before open(), so the opened book has the fox and the
    // forest from the start.
    void openFixtureBook()
    {
        const QString id = createBook();
        Project row = *repo.loadProject(id);
        row.sourceStory = QStringLiteral("Der Fuchs lief in den Wald.");
        repo.updateProject(row);
        CharacterDraft fox;
        // The spaces and the capital letter are deliberate: the name set must hold this as
        // "fuchs", while the stored name stays as it is.
        fox.name = QStringLiteral("  Fuchs ");
        fox.aliases = QStringLiteral("Rotpelz");
        repo.insertCharacter(id, fox);
        repo.insertEntity(id, EntityKind::place, QString(), QStringLiteral("Wald"));
        open(id);
        window.resize(900, 700);
        window.show();
    }
    QStringList characterNames() const
    {
        QStringList out;
        for (const Character& c : book->characters())
            out << c.name;
        return out;
    }
    SubjectDetectionDialog* dialog() { return window.findChild<SubjectDetectionDialog*>(); }
    // An empty text stands for no snack bar, so a test can pump until the text is no longer empty.
    QString snackText()
    {
        SnackBarView* snack = SnackHost::of(&window)->current();
        return snack ? snack->message() : QString();
    }

    QWidget window;
    // A member and not a local, because the environment's callback points back to it during the
    // whole test.
    ScriptedExtraction ai;
};

TEST_F(SubjectDetectionTest, TheNameSetIsBuiltOnceOverAllKinds)
{
    openFixtureBook();
    EXPECT_EQ(subjectdetection::existingNames(*book), (QSet<QString>{QStringLiteral("fuchs"), QStringLiteral("wald")}));
}

TEST_F(SubjectDetectionTest, TicksFollowKeysAndTheCreateButtonCountsThem)
{
    uicheck::ThemeScope look;
    openFixtureBook();
    showSubjectDetectionDialog(&window, *book, ai.env());
    SubjectDetectionDialog* d = dialog();
    ASSERT_TRUE(d);
    // Opening the dialog sends the first request by itself, without a click.
    ASSERT_EQ(ai.asked.size(), 1);
    EXPECT_EQ(ai.asked[0].second, book->project().sourceStory);
    EXPECT_TRUE(d->isLoading());
    EXPECT_FALSE(d->createButton()->isEnabled());

    // FUCHS is known from the fixture and drops out. Two Mias and Laterne remain, three entries
    // under two keys, which is why the button shows 2.
    ai.answer({{detectSuggestion("FUCHS"), detectSuggestion("Mia", "ein Mädchen"), detectSuggestion("Mia", "noch einmal")},
               {},
               {detectSuggestion("Laterne")}});
    detectSettle();
    EXPECT_FALSE(d->isLoading());
    EXPECT_EQ(d->createButton()->text(), QStringLiteral("Anlegen (2)"));
    EXPECT_TRUE(d->createButton()->isEnabled());
    saveWidgetShot(*d, "subject_detection");
    uicheck::expectUiClean(*d, "subject_detection");
    // Only filled groups are there.
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("detectGroup_character")));
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("detectGroup_place")));
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("detectGroup_element")));

    // Two equal names follow one tick.
    detectBoxOf(d, QStringLiteral("character:Mia"), 1)->setChecked(false);
    EXPECT_FALSE(detectBoxOf(d, QStringLiteral("character:Mia"), 0)->isChecked());
    detectBoxOf(d, QStringLiteral("element:Laterne"))->setChecked(false);
    EXPECT_EQ(d->createButton()->text(), QStringLiteral("Anlegen (0)"));
    EXPECT_FALSE(d->createButton()->isEnabled());
    // Ticking one Mia sets the shared key again, so the count is 1 although two characters will be
    // created from it.
    detectBoxOf(d, QStringLiteral("character:Mia"))->setChecked(true);
    EXPECT_EQ(d->createButton()->text(), QStringLiteral("Anlegen (1)"));
    EXPECT_TRUE(detectBoxOf(d, QStringLiteral("character:Mia"), 1)->isChecked());

    d->createButton()->click();
    // Creation runs step by step in the background; three characters are the fox and both Mias.
    pumpUntil([&] { return book->characters().size() == 3; });
    EXPECT_EQ(characterNames(), (QStringList{QStringLiteral("  Fuchs "), QStringLiteral("Mia"), QStringLiteral("Mia")}));
    EXPECT_FALSE(book->characters().back().isProtagonist);
    // The second Mia keeps her own description, so equal names are created as separate entries and
    // not merged.
    EXPECT_EQ(book->characters().back().description, QStringLiteral("noch einmal"));
    pumpUntil([&] { return !snackText().isEmpty(); });
    // The message counts created entries, so one ticked key reports 2 here.
    EXPECT_EQ(snackText(), QStringLiteral("2 Eintrag/Einträge angelegt."));
}

TEST_F(SubjectDetectionTest, CharactersThenPlacesThenElementsAreCreatedInOrder)
{
    openFixtureBook();
    showSubjectDetectionDialog(&window, *book, ai.env());
    ai.answer({{detectSuggestion("Mia"), detectSuggestion("Ole")}, {detectSuggestion("Berg", "hoch")}, {}});
    detectSettle();
    // Nothing was ticked by hand: all new suggestions start out selected, so one click creates all
    // three.
    dialog()->createButton()->click();
    pumpUntil([&] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("3 Eintrag/Einträge angelegt."));
    EXPECT_EQ(characterNames(), (QStringList{QStringLiteral("  Fuchs "), QStringLiteral("Mia"), QStringLiteral("Ole")}));
    // Wald comes from the fixture and Berg is new. The assertion stops the test before back()
    // could read a list of the wrong size.
    ASSERT_EQ(book->subjects().entitiesOf(EntityKind::place).size(), 2u);
    EXPECT_EQ(book->subjects().entitiesOf(EntityKind::place).back().name, QStringLiteral("Berg"));
    EXPECT_EQ(book->subjects().entitiesOf(EntityKind::place).back().description, QStringLiteral("hoch"));
}

TEST_F(SubjectDetectionTest, EverythingKnownLeavesNothingToCreate)
{
    openFixtureBook();
    showSubjectDetectionDialog(&window, *book, ai.env());
    ai.answer({{detectSuggestion("fuchs")}, {detectSuggestion("WALD")}, {}});
    detectSettle();
    ASSERT_TRUE(dialog()->findChild<QLabel*>(QStringLiteral("detectEmpty")));
    EXPECT_EQ(dialog()->findChild<QLabel*>(QStringLiteral("detectEmpty"))->text(),
              QStringLiteral("Keine neuen Figuren, Orte oder Gegenstände gefunden."));
    EXPECT_EQ(dialog()->createButton()->text(), QStringLiteral("Anlegen (0)"));
    EXPECT_FALSE(dialog()->createButton()->isEnabled());
}

TEST_F(SubjectDetectionTest, AFailureShowsItsTextAndRetryAsksAgain)
{
    openFixtureBook();
    showSubjectDetectionDialog(&window, *book, ai.env());
    ai.fail("Zeitüberschreitung der Anfrage");
    detectSettle();
    auto* error = dialog()->findChild<QLabel*>(QStringLiteral("detectError"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Zeitüberschreitung der Anfrage"));
    // The click sends the new request at once, so the second entry in asked is there without
    // settling.
    dialog()->findChild<QPushButton*>(QStringLiteral("detectRetry"))->click();
    ASSERT_EQ(ai.asked.size(), 2);
    EXPECT_TRUE(dialog()->isLoading());
    ai.answer({{detectSuggestion("Mia")}, {}, {}});
    detectSettle();
    EXPECT_EQ(dialog()->createButton()->text(), QStringLiteral("Anlegen (1)"));
}

TEST_F(SubjectDetectionTest, AClosedDialogDropsTheAnswer)
{
    openFixtureBook();
    showSubjectDetectionDialog(&window, *book, ai.env());
    // The request is still open here. The promise lives on in the script, so its answer can arrive
    // after the dialog was rejected and must change nothing.
    dialog()->reject();
    detectSettle();
    ai.answer({{detectSuggestion("Mia")}, {}, {}});
    detectSettle();
    drain();
    EXPECT_EQ(book->characters().size(), 1u);
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(SubjectDetectionTest, AFailingCreationSaysHowManyWereMade)
{
    openFixtureBook();
    // The counter is set to zero after the fixture has inserted its fox, so the limit of 1 applies
    // to the dialog's inserts: Mia is saved, Ole fails, and Pia and Berg are not tried.
    repo.characterInserts = 0;
    repo.failCharacterInsertsAfter = 1;
    showSubjectDetectionDialog(&window, *book, ai.env());
    ai.answer({{detectSuggestion("Mia"), detectSuggestion("Ole"), detectSuggestion("Pia")}, {detectSuggestion("Berg")}, {}});
    detectSettle();
    dialog()->createButton()->click();
    pumpUntil([&] { return !snackText().isEmpty(); });
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Nach 1 angelegten Einträgen abgebrochen: "))) << snackText().toStdString();
    EXPECT_TRUE(snackText().contains(QStringLiteral("Figur nicht gespeichert")));
    // The entries before the failure stay; nothing after it is made.
    EXPECT_EQ(characterNames(), (QStringList{QStringLiteral("  Fuchs "), QStringLiteral("Mia")}));
    EXPECT_EQ(book->subjects().entitiesOf(EntityKind::place).size(), 1u);
}
