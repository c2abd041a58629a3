/*
 * Checks the feedback board in layers: the plain functions that order, filter and label entries,
 * then the card and thread widgets alone, then the whole screen on a fake service. A screen test
 * builds a Board, which signs in, hands over its entries and waits for the first load; the test
 * then calls a screen method, runs the returned future to its end and compares entries, service
 * calls and messages. Questions to the user go through BoardDialogs, which takes its answers from
 * fields of the Board and records there what was asked, so an answer has to be set before the call
 * that needs it. The last test covers the home menu that leads to the board.
 */
#include "../home/home_fixture.h"
#include "screens/feedback/feedback_card.h"
#include "screens/feedback/feedback_rules.h"
#include "screens/feedback/feedback_screen.h"

#include "providers/cloud_provider.h"

#include "support/event_wait.h"
#include "support/fake_feedback_service.h"
#include "support/look_check.h"
#include "support/widget_shots.h"

#include <QLabel>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace feedback;

namespace {

// The title follows from the id, so entry("a") is called "Titel a". Fields not set here keep their
// defaults, and later tests rely on that, for example on a fresh entry having the status open.
FeedbackEntry entry(const QString& id, qint64 votes = 0, std::optional<DateTime> created = std::nullopt)
{
    FeedbackEntry e;
    e.id = id;
    e.title = QStringLiteral("Titel ") + id;
    e.votes = votes;
    e.createdAt = created;
    return e;
}

// Works on its own copy, so the entry passed in stays an ordinary one. The default original "x" is
// not an entry in these tests; a filled duplicateOf is enough to make the copy a duplicate.
FeedbackEntry duplicate(FeedbackEntry e, const QString& of = QStringLiteral("x"))
{
    e.duplicateOf = of;
    return e;
}

// Keeps the order of the list, so one comparison checks both which entries are there and how they
// are sorted.
QStringList ids(const QList<FeedbackEntry>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e.id;
    return out;
}

// Noon UTC on a day of March 2025, so d must lie between 1 and 31. The sort test needs just the
// order of the days.
DateTime day(int d)
{
    return DateTime::utc(2025, 3, d, 12);
}

// The manager gets the admin role without the tester flag, so what a manager may do in these tests
// rests on the role alone.
enum class Role { nobody, tester, manager };

void signIn(CloudProvider& cloud, Role role)
{
    // Leaves the provider as constructed, which stands for a user who is not signed in.
    if (role == Role::nobody)
        return;
    UserProfile p;
    p.tester = role == Role::tester;
    p.role = role == Role::manager ? UserRole::admin : UserRole::autor;
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("u1@example.org")}, p);
}

// Declared ahead because the two types need each other: BoardDialogs keeps a reference to the
// Board, and the Board creates the dialogs. The bodies that read Board fields therefore follow
// after its definition.
struct Board;

/// The board's questions answered from the fixture; the text question stays
/// the board's own with `realQuestions`.
class BoardDialogs : public FeedbackBoardDialogs {
public:
    BoardDialogs(Board& board, bool realQuestions)
        : FeedbackBoardDialogs(nullptr), m_board(board), m_realQuestions(realQuestions)
    {
    }
    QFuture<std::optional<QString>> askText(QWidget* over, const QString& title, const QString& hint,
                                            const QString& initial, int maxLines) override;
    QFuture<bool> confirmDelete(QWidget*, const QString&, const QString&) override;
    QFuture<std::optional<FeedbackEntry>> pickOriginal(QWidget*, const QList<FeedbackEntry>& candidates) override;
    void notify(QWidget*, const QString& text, SnackKind kind) override;

private:
    Board& m_board;
    // Looked at by askText alone; deletion, picking and messages are answered by the fixture in
    // either case.
    bool m_realQuestions;
};

struct Board {
    /// `realQuestions`: the text question is the board's own dialog.
    explicit Board(Role role, QList<FeedbackEntry> entries = {}, bool realQuestions = false)
    {
        // Account and entries must be in place before the screen is built, because the screen
        // starts its first load on construction.
        signIn(cloud, role);
        service.entries = std::move(entries);
        FeedbackScreenDeps deps;
        deps.service = &service;
        deps.cloud = &cloud;
        deps.dialogs = std::make_shared<BoardDialogs>(*this, realQuestions);
        screen = std::make_unique<FeedbackScreen>(std::move(deps));
        // A fatal ASSERT cannot be used in a constructor, so a load that does not end is recorded
        // as a failure and the test carries on.
        EXPECT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    }
    void run(QFuture<void> f) { pumpUntilFinished(f); }

    CloudProvider cloud;
    FakeFeedbackService service;
    // One item per message in the form kind:text, with the kind as its enum number, as in
    // "2:failed".
    QStringList messages;
    // One item per text question in the form title|initial text, recorded for cancelled questions
    // too.
    QStringList prompts;
    // Ids offered by the latest duplicate picker; each new question overwrites them.
    QStringList offered;
    // An empty optional means that the user cancels, which is also the default for tests that set
    // no answer.
    std::optional<QString> promptAnswer;
    bool confirmAnswer = true;
    // Declared last so that it is destroyed first: the screen was given plain pointers to the
    // service and the cloud provider, and its dialogs refer back to this Board.
    std::unique_ptr<FeedbackScreen> screen;
};

QFuture<std::optional<QString>> BoardDialogs::askText(QWidget* over, const QString& title, const QString& hint,
                                                      const QString& initial, int maxLines)
{
    if (m_realQuestions)
        return FeedbackBoardDialogs::askText(over, title, hint, initial, maxLines);
    m_board.prompts << title + QStringLiteral("|") + initial;
    // The future is already finished and carries the answer as it stands now, so changing
    // promptAnswer later does not affect this question.
    return QtFuture::makeReadyFuture(m_board.promptAnswer);
}

QFuture<bool> BoardDialogs::confirmDelete(QWidget*, const QString&, const QString&)
{
    return QtFuture::makeReadyFuture(m_board.confirmAnswer);
}

QFuture<std::optional<FeedbackEntry>> BoardDialogs::pickOriginal(QWidget*, const QList<FeedbackEntry>& candidates)
{
    m_board.offered = ids(candidates);
    // first() must not be called on an empty list, so having no candidates counts as picking
    // nothing.
    if (candidates.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<FeedbackEntry>());
    return QtFuture::makeReadyFuture(std::optional(candidates.first()));
}

void BoardDialogs::notify(QWidget*, const QString& text, SnackKind kind)
{
    // The number is filled in first and the text last, so a message that happens to contain a
    // place marker is not filled in again.
    m_board.messages << QStringLiteral("%1:%2").arg(int(kind)).arg(text);
}

} // namespace

TEST(FeedbackRules, VisibleOrderUnderEverySort)
{
    FeedbackEntry a = entry("a", 3, day(1));
    FeedbackEntry b = entry("b", 3, day(5));
    FeedbackEntry c = entry("c", 9, std::nullopt);
    // The most votes and the latest date of all five: d would lead by votes and by newest if being
    // a duplicate did not push it to the end.
    FeedbackEntry d = duplicate(entry("d", 50, day(9)));
    FeedbackEntry e = entry("e", 0, day(3));
    a.lastActivity = day(7);
    e.lastActivity = day(8);
    const QList<FeedbackEntry> all{a, b, c, d, e};
    struct Case {
        FeedbackSort sort;
        QStringList expected;
    };
    // By votes, c leads with 9; a and b tie at 3, and b comes first because day 5 is newer than
    // day 1; e has 0. By newest, the days run 5, 3, 1, and c without a date follows the dated
    // ones. By activity, e on day 8 precedes a on day 7.
    const Case cases[] = {
        {FeedbackSort::votes, {"c", "b", "a", "e", "d"}},
        {FeedbackSort::newest, {"b", "e", "a", "c", "d"}},
        {FeedbackSort::activity, {"e", "a"}},  // then b and c (no activity) in any order, d last
    };
    for (const Case& k : cases) {
        FeedbackFilter f;
        f.sort = k.sort;
        const QStringList got = ids(visibleEntries(all, f));
        ASSERT_EQ(got.size(), 5);
        // Compares only as many leading ids as the case lists, which leaves the order of b and c
        // open under activity.
        EXPECT_EQ(got.mid(0, k.expected.size()), k.expected) << int(k.sort);
        EXPECT_EQ(got.last(), "d") << "duplicates come last, whatever the order";
    }
}

TEST(FeedbackRules, FiltersKindStatusAndOwn)
{
    FeedbackEntry a = entry("a");
    a.kind = FeedbackKind::bug;
    FeedbackEntry b = entry("b");
    b.status = FeedbackStatus::done;
    b.mine = true;
    const QList<FeedbackEntry> all{a, b};
    FeedbackFilter f;
    f.kind = FeedbackKind::bug;
    EXPECT_EQ(ids(visibleEntries(all, f)), QStringList{"a"});
    // Each reset drops the condition before it; with the bug filter still set, the done entry b
    // would not show up.
    f = {};
    f.status = FeedbackStatus::done;
    EXPECT_EQ(ids(visibleEntries(all, f)), QStringList{"b"});
    f = {};
    f.onlyMine = true;
    EXPECT_EQ(ids(visibleEntries(all, f)), QStringList{"b"});
    // Set without a reset, so both conditions apply together: a is a bug but not the user's own, b
    // is the user's own but no bug, and nothing remains.
    f.kind = FeedbackKind::bug;
    EXPECT_TRUE(visibleEntries(all, f).isEmpty());
}

TEST(FeedbackRules, PickerCandidatesAndSearch)
{
    FeedbackEntry a = entry("a");
    a.title = QStringLiteral("Export hängt");
    FeedbackEntry b = duplicate(entry("b"));
    FeedbackEntry c = entry("c");
    c.title = QStringLiteral("Dunkles Thema");
    // Looking for an original of c leaves out c itself and also b, which is a duplicate already
    // and cannot serve as an original.
    const QList<FeedbackEntry> cands = originalCandidates({a, b, c}, "c");
    EXPECT_EQ(ids(cands), QStringList{"a"});
    EXPECT_EQ(ids(originalCandidates({a, b, c}, "b")), (QStringList{"a", "c"}));
    // The search ignores case and surrounding blanks, and a search of blanks alone keeps the full
    // list.
    EXPECT_EQ(ids(filterCandidates({a, c}, "  EXPORT ")), QStringList{"a"});
    EXPECT_EQ(ids(filterCandidates({a, c}, "  ")), (QStringList{"a", "c"}));
    FeedbackPickOriginalDialog dialog({a, c});
    dialog.search()->setText(QStringLiteral("thema"));
    ASSERT_EQ(dialog.shown().size(), 1);
    // The index counts within the filtered list. After the search for "thema" only c is shown, so
    // 0 means c, although a was first in the list passed in.
    dialog.pick(0);
    ASSERT_TRUE(dialog.picked());
    EXPECT_EQ(dialog.picked()->id, "c");
}

TEST(FeedbackRules, CardMenuAndLogByRole)
{
    FeedbackEntry own = entry("o");
    own.mine = true;
    own.context.logTail = QStringLiteral("12:00:00 boom");
    const FeedbackEntry other = entry("t");
    const FeedbackEntry dup = duplicate(entry("d"));
    // The order matters, since the menus are compared item by item; "-" is the separator before
    // the delete item.
    const QStringList managerMenu{"status:open", "status:planned", "status:done", "status:rejected", "note", "dup", "-",
                                  "delete"};
    struct Case {
        FeedbackEntry e;
        bool manager;
        QStringList menu;
        bool log;
    };
    QStringList dupMenu = managerMenu;
    // Index 5 is "dup", counted from 0. An entry that is a duplicate already offers the way back
    // in the same place.
    dupMenu[5] = "undup";
    // The entry o has a log, yet its own author gets no excerpt while a manager does. The
    // duplicate d has no log, so even a manager sees none. Someone else's entry gives a tester an
    // empty menu.
    const Case cases[] = {
        {own, false, {"delete"}, false},
        {other, false, {}, false},
        {own, true, managerMenu, true},
        {dup, true, dupMenu, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(cardMenuValues(k.e, k.manager), k.menu) << k.e.id.toStdString() << k.manager;
        EXPECT_EQ(showsLogExcerpt(k.e, k.manager), k.log);
    }
}

TEST(FeedbackRules, TextsOfCardParts)
{
    // Zero is treated differently by the two labels: the comments label drops the number, while
    // the votes label keeps it.
    EXPECT_EQ(commentsLabel(0), "Kommentare");
    EXPECT_EQ(commentsLabel(1), "1 Kommentar");
    EXPECT_EQ(commentsLabel(7), "7 Kommentare");
    EXPECT_EQ(votesLabel(0), "0 Stimmen");
    EXPECT_EQ(votesLabel(1), "1 Stimme");
    // Built in local time so that the expected day does not depend on the time zone of the
    // machine.
    EXPECT_EQ(shortDate(DateTime::local(2025, 3, 5, 10)), "5.3.2025");
    FeedbackEntry e = entry("e");
    e.status = FeedbackStatus::done;
    EXPECT_EQ(statusPillText(e), "Erledigt");
    // The pill names a version only once one is set; the status done alone gives the bare word.
    e.doneVersion = QStringLiteral("0.9.2");
    EXPECT_EQ(statusPillText(e), "Erledigt in 0.9.2");
    // Fields left unset, such as the ids and the log, add no part to the list.
    FeedbackContext c;
    c.bookTitle = QStringLiteral("Mia");
    c.sceneNumber = 3;
    c.osVersion = QStringLiteral("Debian 12");
    EXPECT_EQ(contextParts(c), (QStringList{"Buch: Mia", "Szene 3: ", "System: Debian 12"}));
    // Carries all three marks, own, address and administration, and must still read "Du": being
    // the user's own comment wins. The next three drop the marks one by one, down to the plain
    // "Tester".
    FeedbackComment mine{QStringLiteral("1"), QStringLiteral("x"), {}, true, QStringLiteral("a@b.c"), true};
    FeedbackComment mail{QStringLiteral("2"), QStringLiteral("x"), {}, false, QStringLiteral("a@b.c"), false};
    FeedbackComment admin{QStringLiteral("3"), QStringLiteral("x"), {}, false, std::nullopt, true};
    FeedbackComment tester{QStringLiteral("4"), QStringLiteral("x"), {}, false, std::nullopt, false};
    EXPECT_EQ(commentAuthor(mine), "Du");
    EXPECT_EQ(commentAuthor(mail), "a@b.c");
    EXPECT_EQ(commentAuthor(admin), "Verwaltung");
    EXPECT_EQ(commentAuthor(tester), "Tester");
}

TEST(FeedbackCardView, ShowsRichLookingTextsPlainAndFadesDuplicates)
{
    FeedbackEntry e = duplicate(entry("e"));
    // A QLabel guesses the format by default and would show this title in bold. The card has to
    // set plain text, so that users see the characters they typed.
    e.title = QStringLiteral("<b>fett</b>");
    e.body = QStringLiteral("  ");
    e.adminNote = QStringLiteral(" ");
    FeedbackCard card(e, false, std::nullopt, std::nullopt, {});
    EXPECT_DOUBLE_EQ(card.opacity(), 0.6);
    auto* title = card.findChild<QLabel*>(QStringLiteral("feedbackTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // Body and note hold nothing but blanks, so the card is expected to create no label for them,
    // not merely an empty one.
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("feedbackBody")), nullptr);
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("feedbackNote")), nullptr);
    // The entry is not the user's own and the viewer is no manager, which leaves the menu without
    // items and the card without its button.
    EXPECT_EQ(card.menuButton(), nullptr);
    EXPECT_EQ(card.commentsButton()->text(), QStringLiteral("💬 Kommentare"));
}

TEST(FeedbackCardView, ThreadSendTrimsAndEmptiesAtOnce)
{
    QStringList sent;
    FeedbackCommentThread thread({}, false);
    // The thread stands alone here. It reports a comment by signal, and the test collects the
    // texts in place of the screen.
    QObject::connect(&thread, &FeedbackCommentThread::commentAdded, [&](const QString& t) { sent << t; });
    thread.input()->setPlainText(QStringLiteral("   "));
    thread.send();
    EXPECT_TRUE(sent.isEmpty());
    thread.input()->setPlainText(QStringLiteral("  Wann kommt das?  "));
    thread.sendButton()->click();
    EXPECT_EQ(sent, QStringList{"Wann kommt das?"});
    // Nobody has answered the signal, so the field is emptied on sending and does not wait for the
    // comment to be stored.
    EXPECT_TRUE(thread.input()->toPlainText().isEmpty());
}

TEST(FeedbackBoard, LoadMarksSeenAndPanelsFollowTheTesterRule)
{
    {
        Board board(Role::nobody);
        // The screen is never shown, so isVisible would be false for every child. isVisibleTo asks
        // whether the button would appear if the screen did.
        EXPECT_FALSE(board.screen->newEntryButton()->isVisibleTo(board.screen.get()));
        EXPECT_EQ(board.screen->panelTitle(), Texts::empty());
        EXPECT_EQ(board.screen->panelText(), Texts::testerText());
    }
    {
        Board board(Role::tester);
        EXPECT_TRUE(board.screen->newEntryButton()->isVisibleTo(board.screen.get()));
        EXPECT_TRUE(board.screen->panelText().isEmpty());
        // Replaced after the Board has finished its first load, so the reload is the call that
        // fails.
        board.service.onList = [] { return FakeFeedbackService::fail<QList<FeedbackEntry>>(FeedbackException("failed")); };
        board.run(board.screen->reload());
        EXPECT_TRUE(board.screen->hasFailed());
        EXPECT_EQ(board.screen->panelTitle(), Texts::loadFailed());
        EXPECT_TRUE(board.messages.isEmpty()) << "a failed load shows the panel, no message";
    }
}

TEST(FeedbackBoard, VoteShowsAtOnceTakesServerCountAndRollsBack)
{
    Board board(Role::tester, {entry("a", 4)});
    // Holds the server's answer back, so the test can look at the entry between the click and the
    // reply.
    QPromise<int> answer;
    board.service.onVote = [&](const QString&, bool) { return answer.future(); };
    answer.start();
    QFuture<void> f = board.screen->toggleVote("a");
    // The screen adds the vote itself, 4 + 1 = 5, while the service has not yet answered.
    EXPECT_EQ(board.screen->entries()[0].votes, 5);
    EXPECT_TRUE(board.screen->entries()[0].voted);
    answer.addResult(9);
    answer.finish();
    board.run(f);
    // The count from the server replaces the guess of 5, as others may have voted in the meantime.
    EXPECT_EQ(board.screen->entries()[0].votes, 9);

    // The entry is voted by now, so this toggle would take the vote back. The refusal has to
    // restore both the count of 9 and the voted mark.
    board.service.onVote = [](const QString&, bool) { return FakeFeedbackService::fail<int>(FeedbackException("not_tester")); };
    board.run(board.screen->toggleVote("a"));
    EXPECT_EQ(board.screen->entries()[0].votes, 9);
    EXPECT_TRUE(board.screen->entries()[0].voted);
    ASSERT_EQ(board.messages.size(), 1);
    // The error code not_tester becomes a readable text for the user; other codes, such as failed
    // further below, appear as they are.
    EXPECT_EQ(board.messages[0], QStringLiteral("2:") + Texts::testerText());
}

TEST(FeedbackBoard, VoteOnDuplicateReloads)
{
    Board board(Role::tester, {duplicate(entry("d", 1))});
    // The first load has called list already, so the test compares with this starting value
    // instead of a fixed number.
    const int lists = board.service.count("list");
    board.service.voteCount = 2;
    board.run(board.screen->toggleVote("d"));
    EXPECT_EQ(board.service.count("list"), lists + 1);
}

TEST(FeedbackBoard, CommentsFetchedOnEveryOpeningAndCountUpdated)
{
    Board board(Role::tester, {entry("a")});
    board.run(board.screen->toggleComments("a"));
    EXPECT_TRUE(board.screen->openThreads().contains("a"));
    board.run(board.screen->toggleComments("a"));
    EXPECT_FALSE(board.screen->openThreads().contains("a"));
    board.run(board.screen->toggleComments("a"));
    // Opened, closed and opened again: two openings make two fetches, and closing makes none.
    EXPECT_EQ(board.service.count("comments:a"), 2);

    board.run(board.screen->addComment("a", QStringLiteral("Hallo")));
    EXPECT_EQ(board.screen->entries()[0].commentCount, 1);
    board.run(board.screen->reload());
    EXPECT_TRUE(board.screen->openThreads().contains("a")) << "threads survive a reload";
    ASSERT_NE(board.screen->card("a"), nullptr);
    ASSERT_NE(board.screen->card("a")->thread(), nullptr);

    // The comment added above is now the first one in the fake's list, and deleting it takes the
    // count from 1 back to 0.
    board.run(board.screen->deleteComment("a", board.service.commentList[0]));
    EXPECT_EQ(board.screen->entries()[0].commentCount, 0);

    board.service.onComments = [](const QString&) {
        return FakeFeedbackService::fail<QList<FeedbackComment>>(FeedbackException("failed"));
    };
    // The thread is still open at this point, so the first toggle closes it and the second one
    // runs into the failure. The thread must not stay open without its comments.
    board.run(board.screen->toggleComments("a"));
    board.run(board.screen->toggleComments("a"));
    EXPECT_FALSE(board.screen->openThreads().contains("a"));
    EXPECT_EQ(board.messages.last(), "2:failed");
}

TEST(FeedbackBoard, DoneAsksTheVersionPrefilled)
{
    FeedbackEntry withVersion = entry("v");
    withVersion.doneVersion = QStringLiteral("0.9.3");
    Board board(Role::manager, {entry("a"), withVersion});

    board.promptAnswer = std::nullopt;
    board.run(board.screen->setStatus("a", FeedbackStatus::done));
    // An entry without a version is offered 0.9.4; the entry v, which has one, is offered its own
    // 0.9.3 further below. Comparing the whole list also proves that a single question was asked.
    EXPECT_EQ(board.prompts, QStringList{"Erledigt in Version|0.9.4"});
    EXPECT_EQ(board.service.count("setStatus"), 0) << "cancelled: no change";
    EXPECT_EQ(board.screen->entries()[0].status, FeedbackStatus::open);

    board.promptAnswer = QStringLiteral("0.9.5");
    board.run(board.screen->setStatus("v", FeedbackStatus::done));
    EXPECT_EQ(board.prompts.last(), "Erledigt in Version|0.9.3");
    EXPECT_EQ(board.service.calls.last(), "setStatus:v,done,<none>,0.9.5");
    EXPECT_EQ(board.screen->entries()[1].status, FeedbackStatus::done);
    EXPECT_EQ(board.screen->entries()[1].doneVersion, "0.9.5");
    EXPECT_EQ(board.messages.last(), "1:Gespeichert.");

    board.run(board.screen->setStatus("a", FeedbackStatus::planned));
    // The prepared answer is still 0.9.5, yet no version is sent: it belongs to the status done
    // only.
    EXPECT_EQ(board.service.calls.last(), "setStatus:a,planned,<none>,<none>");

    // The service now answers without an error but says no. The entry keeps its planned status,
    // and no message appears, neither success nor failure.
    board.service.writeAnswer = false;
    const int shown = board.messages.size();
    board.run(board.screen->setStatus("a", FeedbackStatus::rejected));
    EXPECT_EQ(board.screen->entries()[0].status, FeedbackStatus::planned) << "refused: board unchanged";
    EXPECT_EQ(board.messages.size(), shown);
}

TEST(FeedbackBoard, TheNoteQuestionOpensWithoutWaitingAndCancelChangesNothing)
{
    // The last argument brings in the real text dialog, so the test has to find it as a child of
    // the screen and operate it by hand.
    Board board(Role::manager, {entry("a")}, true);
    QFuture<void> cancelled = board.screen->editNote("a");
    auto* dialog = board.screen->findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr) << "the call returns with the question open";
    EXPECT_FALSE(cancelled.isFinished());
    dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("verworfen"));
    dialog->reject();
    board.run(cancelled);
    EXPECT_EQ(board.service.count("setStatus"), 0) << "cancelled: no change";

    // A closed dialog may still be a child of the screen while it waits for its deferred deletion.
    // Carrying that out now makes sure that the next findChild returns the new dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFuture<void> saved = board.screen->editNote("a");
    dialog = board.screen->findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral(" Notiz "));
    dialog->accept();
    board.run(saved);
    ASSERT_EQ(board.service.count("setStatus"), 1);
    // The note travels as the middle value of a setStatus call, and the blanks around it have been
    // cut off.
    EXPECT_TRUE(board.service.calls.last().contains(QStringLiteral(",Notiz,"))) << board.service.calls.last().toStdString();
    EXPECT_EQ(board.screen->entries()[0].adminNote, QStringLiteral("Notiz"));

    // The board closing while the question is open ends the question with it.
    board.screen->editNote("a");
    ASSERT_NE(board.screen->findChild<QDialog*>(), nullptr);
    board.screen.reset();
    // Gives anything still queued from the unanswered question a chance to run. The count stays at
    // the 1 from the saved note.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(board.service.count("setStatus"), 1);
}

TEST(FeedbackBoard, NoteDuplicateAndDelete)
{
    Board board(Role::manager, {entry("a"), entry("b"), duplicate(entry("c"))});
    board.promptAnswer = QStringLiteral("Kommt in 1.0");
    board.run(board.screen->editNote("a"));
    // A note is saved through the same call as a status, so the current status open goes along
    // unchanged.
    EXPECT_EQ(board.service.calls.last(), "setStatus:a,open,Kommt in 1.0,<none>");
    EXPECT_EQ(board.screen->entries()[0].adminNote, "Kommt in 1.0");

    const int lists = board.service.count("list");
    board.run(board.screen->markDuplicate("a"));
    // The entry a cannot be its own original, and c is a duplicate already, which leaves b.
    EXPECT_EQ(board.offered, QStringList{"b"});
    // The last call is the reload's list, so the marking is the one before it.
    EXPECT_EQ(board.service.calls[board.service.calls.size() - 2], "setDuplicate:a,b");
    EXPECT_EQ(board.service.count("list"), lists + 1);
    board.run(board.screen->clearDuplicate("c"));
    EXPECT_TRUE(board.service.calls.contains("setDuplicate:c,<none>"));

    // Refused first and confirmed afterwards, so that the same call is seen both to stop and to go
    // through.
    board.confirmAnswer = false;
    board.run(board.screen->deleteEntry("b"));
    EXPECT_EQ(board.service.count("delete:"), 0);
    board.confirmAnswer = true;
    board.run(board.screen->deleteEntry("b"));
    EXPECT_EQ(ids(board.screen->entries()), (QStringList{"a", "c"}));
}

TEST(FeedbackBoard, CardsGetActionsByRoleAndOneDownloadPerPath)
{
    FeedbackEntry own = entry("o");
    own.mine = true;
    own.screenshotPath = QStringLiteral("u/1.png");
    FeedbackEntry other = entry("t");
    // The same path as the first entry. Two cards and one more reload must still share a single
    // download.
    other.screenshotPath = QStringLiteral("u/1.png");
    Board board(Role::tester, {own, other});
    EXPECT_EQ(board.screen->card("o")->menuValues(), QStringList{"delete"});
    EXPECT_EQ(board.screen->card("t")->menuButton(), nullptr);
    board.run(board.screen->reload());
    // Lets a further download that might be queued start before the calls are counted.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(board.service.count("download:"), 1);
}

TEST(FeedbackBoard, ShotManagerWithOpenThread)
{
    // Declared before the board, so it is destroyed after the widgets drawn under it.
    uicheck::ThemeScope look;
    FeedbackEntry bug = entry("a", 7, DateTime::local(2025, 3, 5, 10));
    bug.kind = FeedbackKind::bug;
    bug.title = QStringLiteral("Export bricht bei Szene 3 ab");
    bug.body = QStringLiteral("Beim PDF-Export bleibt der Fortschritt bei 40 % stehen.");
    bug.status = FeedbackStatus::planned;
    bug.adminNote = QStringLiteral("Wird mit 0.9.5 behoben.");
    bug.appVersion = QStringLiteral("0.9.4");
    bug.platform = QStringLiteral("linux");
    bug.authorEmail = QStringLiteral("tester@example.org");
    bug.commentCount = 2;
    bug.context.bookTitle = QStringLiteral("Mia und der Mond");
    bug.context.sceneNumber = 3;
    bug.context.sceneTitle = QStringLiteral("Die Brücke");
    bug.context.osVersion = QStringLiteral("Debian GNU/Linux 12");
    bug.context.logTail = QStringLiteral("10:00:01 export started\n10:00:09 page 12 failed");
    FeedbackEntry idea = entry("b", 3, DateTime::local(2025, 3, 2, 10));
    idea.title = QStringLiteral("Dunkles Thema für den Editor");
    idea.status = FeedbackStatus::done;
    idea.doneVersion = QStringLiteral("0.9.3");
    idea.mine = true;
    idea.voted = true;
    FeedbackEntry dup = duplicate(entry("c", 1, DateTime::local(2025, 3, 1, 10)));
    dup.title = QStringLiteral("PDF hängt");
    dup.duplicateOfTitle = bug.title;
    // The three entries together bring a planned bug with context and note, a finished idea of the
    // user's own, and a duplicate into one picture.
    Board board(Role::manager, {bug, idea, dup});
    // Setting the comments after the Board is built is early enough, since they are fetched when a
    // thread is opened.
    board.service.commentList = {
        FeedbackComment{QStringLiteral("c1"), QStringLiteral("Tritt das auch mit kleinen Büchern auf?"),
                        DateTime::local(2025, 3, 6, 9), false, std::nullopt, true},
        FeedbackComment{QStringLiteral("c2"), QStringLiteral("Ja, schon ab 10 Seiten."), DateTime::local(2025, 3, 6, 11),
                        false, QStringLiteral("tester@example.org"), false}};
    board.run(board.screen->toggleComments("a"));
    board.screen->resize(800, 840);
    saveWidgetShot(*board.screen, "feedback_board_manager");
    uicheck::expectUiClean(*board.screen, "feedback_board_manager");
}

/// The shelf's menu offers the board to testers once its opener exists.
class FeedbackHomeMenuTest : public HomeFixture {};

TEST_F(FeedbackHomeMenuTest, OfferedToTestersOnly)
{
    /// Offers the board and counts its openings.
    class FeedbackHost : public NoHomeHost {
    public:
        // The host offers the board whoever is signed in, so the menu item's absence further below
        // must come from the account.
        bool offers(Screen screen) const override { return screen == Screen::feedback; }
        void showFeedback(QWidget*) override { ++opened; }
        int opened = 0;
    };
    auto host = std::make_shared<FeedbackHost>();
    const int& opened = host->opened;
    // Has to be set before start(), which builds the home screen from these dependencies.
    extraDeps = [&](HomeDeps& deps) { deps.host = host; };
    start();
    EXPECT_FALSE(home->menuValues(false).contains(QStringLiteral("feedback")));
    UserProfile profile;
    profile.tester = true;
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("u1@example.org")}, profile);
    // The sign-in came after the screen was built, so the menu has to look at the account each
    // time it is asked.
    EXPECT_TRUE(home->menuValues(false).contains(QStringLiteral("feedback")));
    home->runMenuValue(QStringLiteral("feedback"));
    EXPECT_EQ(opened, 1);
}
