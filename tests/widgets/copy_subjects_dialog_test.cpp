/*
 * These tests drive a dialog that copies characters, places and elements from another book into
 * the open one. The fixture keeps two books, the open target and a source with one character, and
 * a project list that must be loaded before a dialog is built on it. Each copying test then
 * chooses the source, selects subjects, confirms and pumps the event loop until the result
 * arrives. Some tests pass their own copy function to see the arguments or force a failure; the
 * last one lets the dialog do the copying.
 */
#include "widgets/copy_subjects_dialog.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/project_list_provider.h"
#include "data/repository_exception.h"
#include "support/event_wait.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class CopySubjectsTest : public BookEditorFixture {
protected:
    void SetUp() override
    {
        targetId = createBook();
        NewProject args;
        // A title of two spaces counts as no title, which is what the first test reads back as
        // "Unbenannt".
        args.title = QStringLiteral("  ");
        sourceId = repo.createProject(args).id;
        mia = repo.insertCharacter(sourceId, CharacterDraft{QStringLiteral("Mia"), {}}).id;
        open(targetId);
    }
    void loadProjects()
    {
        projects = std::make_unique<ProjectListProvider>(repo, timers);
        // The list loads asynchronously, so this waits until loading has ended and a project is
        // there.
        ASSERT_TRUE(pumpUntil([&] { return !projects->loading() && projects->projects().size() >= 1; }));
    }

    QString targetId, sourceId, mia;
    std::unique_ptr<ProjectListProvider> projects;
};

} // namespace

TEST_F(CopySubjectsTest, TheOpenBookIsNeverOfferedAndAnUntitledBookReadsUnbenannt)
{
    loadProjects();
    CopySubjectsDialog dialog(*book, *projects);
    // Two books exist in the repository, but the target is open in the editor, so one remains to
    // be offered.
    ASSERT_EQ(dialog.offeredBooks().size(), 1u);
    EXPECT_EQ(dialog.offeredBooks()[0].first, sourceId);
    EXPECT_EQ(dialog.offeredBooks()[0].second, "Unbenannt");
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    EXPECT_TRUE(dialog.applyButton()->text().endsWith("Übernehmen (0)"));
}

TEST_F(CopySubjectsTest, IdsGoOutByKindInTheirOrderAndChoosingAnotherBookClearsTheSelection)
{
    const QString place = repo.insertEntity(sourceId, EntityKind::place, QString(), QStringLiteral("Wald")).id;
    const QString ball = repo.insertEntity(sourceId, EntityKind::element, QString(), QStringLiteral("Ball")).id;
    loadProjects();
    QStringList calls;
    CopySubjectsDialog dialog(*book, *projects,
                              [&](const QStringList& c, const QStringList& e, const QStringList& p, const QString& s) {
                                  // Each kind's ids are joined into one entry, so a call adds four
                                  // strings: characters, elements, places, source id. An id passed
                                  // in the wrong list would show up in the wrong position.
                                  calls << c.join(',') << e.join(',') << p.join(',') << s;
                                  return QtFuture::makeReadyFuture(3);
                              });
    pumpUntilFinished(dialog.chooseBook(sourceId));
    ASSERT_TRUE(dialog.subjects());
    ASSERT_EQ(dialog.subjects()->size(), 3u);
    // The offered order, characters before places, differs from the argument order of the copy
    // function, where elements come second.
    EXPECT_EQ(dialog.subjects()->at(0).kind, "character");
    EXPECT_EQ(dialog.subjects()->at(1).kind, "place");
    dialog.toggleKind("character");
    dialog.setSelected(place, true);
    dialog.setSelected(ball, true);
    // One character through its kind, plus one place and one element by id, makes 3.
    EXPECT_TRUE(dialog.applyButton()->text().endsWith("Übernehmen (3)"));
    // Choosing a book empties the selection even when it is the one already chosen, so everything
    // has to be selected again below.
    pumpUntilFinished(dialog.chooseBook(sourceId));
    EXPECT_TRUE(dialog.selection().isEmpty());
    dialog.toggleKind("character");
    dialog.toggleKind("place");
    dialog.toggleKind("element");
    dialog.confirm();
    ASSERT_TRUE(pumpUntil([&] { return dialog.copiedCount().has_value(); }));
    EXPECT_EQ(calls, (QStringList{mia, ball, place, sourceId}));
    EXPECT_EQ(dialog.copiedCount(), 3);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CopySubjectsTest, AFailedCopyEndsBusyAndShowsTheError)
{
    loadProjects();
    CopySubjectsDialog dialog(*book, *projects, [](const QStringList&, const QStringList&, const QStringList&,
                                                   const QString&) -> QFuture<int> {
        return QtFuture::makeExceptionalFuture<int>(
            std::make_exception_ptr(RepositoryException(QStringLiteral("Die Datenbank ist gesperrt."))));
    });
    pumpUntilFinished(dialog.chooseBook(sourceId));
    dialog.setSelected(mia, true);
    dialog.confirm();
    // A failed copy leaves the copied count empty, so the end of the busy state is what can be
    // waited for.
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isBusy(); }));
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());
    EXPECT_FALSE(dialog.errorLabel()->isHidden());
    EXPECT_TRUE(dialog.errorLabel()->text().contains("gesperrt"));
    EXPECT_FALSE(dialog.copiedCount());
}

TEST_F(CopySubjectsTest, TheRealCopyCreatesTheSubjectInTheOpenBook)
{
    loadProjects();
    CopySubjectsDialog dialog(*book, *projects);
    pumpUntilFinished(dialog.chooseBook(sourceId));
    dialog.setSelected(mia, true);
    dialog.confirm();
    ASSERT_TRUE(pumpUntil([&] { return dialog.copiedCount().has_value(); }));
    EXPECT_EQ(dialog.copiedCount(), 1);
    // The copy is visible in the open editor's own character list, not just in the repository.
    ASSERT_EQ(book->characters().size(), 1u);
    EXPECT_EQ(book->characters()[0].name, "Mia");
}
