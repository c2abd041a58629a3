/*
 * Checks the feedback service from both ends: how replies become ids, counts, flags or failures,
 * and what is sent for each call. Reply shapes are tested with the scripted backend, whose futures
 * are read directly; uploads and the full submit body go through the loopback backend and need the
 * event loop. The same refusal is treated differently by different calls: submitting, commenting
 * and voting expect an ok object, the deleting and admin calls answer false, and lists and the new
 * count may stay quiet. A missing session is caught before anything is sent.
 */
#include "services/cloud/supabase_feedback_service.h"

#include "scripted_backend.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"
#include "utils/app_log.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// Returns the reason code of a refusal. Only FeedbackException is caught, so another kind of
// failure escapes and fails the test instead of passing as a reason.
QString feedbackReason(QFuture<QString> future)
{
    try {
        future.waitForFinished();
    } catch (const FeedbackException& e) {
        return e.reason();
    }
    return QStringLiteral("(kein Fehler)");
}

TEST(SupabaseFeedbackServiceTest, WritesFollowTheOkRule)
{
    struct Case {
        const char* name;
        Json reply;
        QString id;     // the result when accepted
        QString reason; // the refusal code, else "(kein Fehler)"
    };
    // Only the boolean true under ok is accepted. With ok as text the id "x" is ignored and the
    // reason is "failed", the same code as for a refusal that gives no reason.
    const std::vector<Case> cases = {
        {"accepted with id", Json{{"ok", true}, {"id", "f-9"}}, "f-9", "(kein Fehler)"},
        {"accepted without id", Json{{"ok", true}}, "", "(kein Fehler)"},
        {"refused with reason", Json{{"ok", false}, {"reason", "not_tester"}}, "", "not_tester"},
        {"refused without reason", Json{{"ok", false}}, "", "failed"},
        {"bare true is no object", Json(true), "", "failed"},
        {"ok as text", Json{{"ok", "true"}, {"id", "x"}}, "", "failed"},
    };
    for (const Case& c : cases) {
        ScriptedBackend backend;
        backend.procedures["feedback_submit"] = c.reply;
        backend.procedures["feedback_comment_add"] = c.reply;
        SupabaseFeedbackService service(backend);
        // The futures are kept because they are read twice. Copies of a QFuture share one result,
        // so passing one to feedbackReason leaves it readable afterwards.
        QFuture<QString> submitted = service.submit(FeedbackKind::bug, "Absturz", "Beim Export", FeedbackContext{}, "",
                                                    "0.9.4", "windows");
        QFuture<QString> commented = service.addComment("f-1", "Ich auch");
        EXPECT_EQ(feedbackReason(submitted), c.reason) << c.name;
        EXPECT_EQ(feedbackReason(commented), c.reason) << c.name;
        // For a refused write result() would rethrow the exception, so the id is compared only for
        // accepted ones.
        if (c.reason == "(kein Fehler)") {
            EXPECT_EQ(submitted.result(), c.id) << c.name;
            EXPECT_EQ(commented.result(), c.id) << c.name;
        }
    }
}

TEST(SupabaseFeedbackServiceTest, VoteCountsAndFlagResults)
{
    ScriptedBackend backend;
    SupabaseFeedbackService service(backend);
    // The count arrives as a floating-point number and must still come out as the integer 4.
    // Without a votes field the count is 0, although the vote itself was accepted.
    backend.procedures["feedback_vote"] = Json{{"ok", true}, {"votes", 4.0}};
    EXPECT_EQ(service.vote("f-1", true).result(), 4);
    backend.procedures["feedback_vote"] = Json{{"ok", true}};
    EXPECT_EQ(service.vote("f-1", false).result(), 0);
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_feedback_id", "f-1"}, {"p_vote", false}}));

    // delete, deleteComment, setStatus and setDuplicate answer false for a refusal.
    backend.procedures["feedback_delete"] = Json(true);
    EXPECT_FALSE(service.deleteEntry("f-1").result());
    backend.procedures["feedback_delete"] = Json{{"ok", true}};
    EXPECT_TRUE(service.deleteEntry("f-1").result());
    // The reason is dropped here: the caller gets false, where submit would fail with "not_owner".
    backend.procedures["feedback_comment_delete"] = Json{{"ok", false}, {"reason", "not_owner"}};
    EXPECT_FALSE(service.deleteComment("c-1").result());
    backend.procedures["admin_feedback_set_status"] = Json{{"ok", true}};
    // A note that was not given goes out as an explicit null and not as a missing key.
    EXPECT_TRUE(service.setStatus("f-1", FeedbackStatus::done, std::nullopt, QStringLiteral("0.9.5")).result());
    EXPECT_EQ(backend.calls.last().body,
              (Json{{"p_id", "f-1"}, {"p_status", "done"}, {"p_admin_note", nullptr}, {"p_done_version", "0.9.5"}}));
    backend.procedures["admin_feedback_set_duplicate"] = Json{{"ok", true}};
    EXPECT_TRUE(service.setDuplicate("f-2", std::nullopt).result());
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_id", "f-2"}, {"p_of", nullptr}}));
}

TEST(SupabaseFeedbackServiceTest, ListsSwallowOnlyTheBackendsRefusal)
{
    ScriptedBackend backend;
    SupabaseFeedbackService service(backend);
    // No procedure deployed: an empty board and one debug line.
    AppLog::install();
    // Clearing right before the call makes the count below cover this one list() only.
    AppLog::clear();
    EXPECT_TRUE(service.list().result().isEmpty());
    EXPECT_EQ(AppLog::lines().filter("feedback_list unavailable. (").size(), 1);
    // A lost connection is not a quiet empty board.
    backend.procedures["feedback_list"] = ScriptedBackend::dbError("", "Verbindung abgebrochen", 0);
    // Status 0 is the scripted form of a lost connection. It has to reach the caller with its own
    // text, whereas the missing procedure above gave an empty list.
    EXPECT_EQ(failureOf(service.list()), QStringLiteral("Verbindung abgebrochen"));

    backend.procedures["feedback_list"] = Json::array({Json{{"id", "f-1"}, {"title", "Idee"}, {"votes", 3}}});
    const auto entries = service.list().result();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id, "f-1");
    EXPECT_EQ(entries[0].votes, 3);
    // Listing without a kind still sends the key, with null.
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_kind", nullptr}}));

    // For comments null means none, but a single object in place of the array is a failure, not an
    // empty list.
    backend.procedures["feedback_comments_list"] = Json(nullptr);
    EXPECT_TRUE(service.comments("f-1").result().isEmpty());
    backend.procedures["feedback_comments_list"] = Json{{"id", "c"}};
    EXPECT_NE(failureOf(service.comments("f-1")), QStringLiteral("(kein Fehler)"));
}

TEST(SupabaseFeedbackServiceTest, NewCountIsQuietWithoutSessionOrProcedure)
{
    ScriptedBackend backend;
    SupabaseFeedbackService service(backend);
    // The fraction is cut off, not rounded: 2.7 gives 2.
    backend.procedures["feedback_new_count"] = Json(2.7);
    EXPECT_EQ(service.newCount(DateTime::local(2026, 12, 16, 10, 30)).result(), 2);
    // Sent as UTC text: 10:30 in Berlin in winter is 09:30 UTC.
    EXPECT_EQ(backend.calls.last().body, (Json{{"p_since", "2026-12-16T09:30:00.000Z"}}));
    // A number sent as text is not converted, so "5" counts as 0.
    backend.procedures["feedback_new_count"] = Json("5");
    EXPECT_EQ(service.newCount(DateTime::now()).result(), 0);
    backend.procedures.remove("feedback_new_count");
    EXPECT_EQ(service.newCount(DateTime::now()).result(), 0);

    backend.signedInAs.reset();
    // Remembers the number of calls so far. The three calls below run without a session, and the
    // unchanged number at the end shows that they were stopped before reaching the backend.
    const qsizetype calls = backend.calls.size();
    EXPECT_EQ(service.newCount(DateTime::now()).result(), 0);
    // Only the new count stays quiet when signed out; list and vote fail with the default message
    // of CloudUnavailableException.
    EXPECT_EQ(failureOf(service.list()), CloudUnavailableException().message());
    EXPECT_EQ(failureOf(service.vote("f", true)), CloudUnavailableException().message());
    EXPECT_EQ(backend.calls.size(), calls);
}

TEST(SupabaseFeedbackServiceTest, ScreenshotsGetNewPathsAndNeverReplaceAnother)
{
    LoopbackBackend backend;
    const QString uid = backend.addUser("tester@example.org", "geheim1");
    ManualTimerSource timers;
    auto client = backend.signedInClient(uid, timers);
    SupabaseFeedbackService service(*client);

    // Both uploads are under way before either is awaited, so their paths must differ without one
    // knowing of the other.
    QFuture<QString> first = service.uploadScreenshot("PNG-1");
    QFuture<QString> second = service.uploadScreenshot("PNG-2");
    ASSERT_TRUE(spinEventsUntil([&] { return first.isFinished() && second.isFinished(); }));
    // The path is the user id as folder, then a random UUID of version 4: the third group starts
    // with 4, the fourth with 8, 9, a or b.
    const QRegularExpression shape(QStringLiteral(
        "^%1/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png$").arg(uid));
    EXPECT_TRUE(shape.match(first.result()).hasMatch()) << first.result().toStdString();
    EXPECT_NE(first.result(), second.result());
    const auto stored = backend.object("feedback", first.result());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bytes, QByteArray("PNG-1"));
    EXPECT_EQ(stored->contentType, QByteArray("image/png"));

    // Fetching the second file shows that it was stored beside the first and did not overwrite it.
    QFuture<QByteArray> download = service.downloadScreenshot(second.result());
    ASSERT_TRUE(spinEventsUntil([&] { return download.isFinished(); }));
    EXPECT_EQ(download.result(), QByteArray("PNG-2"));

    // The upload asks the backend not to overwrite.
    ScriptedBackend scripted;
    SupabaseFeedbackService offline(scripted);
    offline.uploadScreenshot("x").waitForFinished();
    ASSERT_EQ(scripted.uploads.size(), 1);
    // With upsert off, a path that is already taken is not to be replaced.
    EXPECT_FALSE(scripted.uploads[0].options.upsert);
    EXPECT_EQ(scripted.uploads[0].options.cacheControl, "3600");
    EXPECT_EQ(scripted.uploads[0].bucket, "feedback");
}

TEST(SupabaseFeedbackServiceTest, SubmitSendsTheDocumentedKeysToTheBackend)
{
    LoopbackBackend backend;
    const QString uid = backend.addUser("tester@example.org", "geheim1");
    ManualTimerSource timers;
    auto client = backend.signedInClient(uid, timers);
    // Filled by the handler through a reference, so it may be read only after the call has
    // finished.
    Json seen;
    backend.setRpc("feedback_submit", [&](const QString&, const Json& params) {
        seen = params;
        return LoopbackReply::json(Json{{"ok", true}, {"id", "f-77"}});
    });
    SupabaseFeedbackService service(*client);
    // Only two fields are set, and the sent p_context must hold exactly those two keys; unset
    // fields are left out instead of being sent as null.
    FeedbackContext context;
    context.bookId = QStringLiteral("b-1");
    context.bookTitle = QStringLiteral("Rasko");
    QFuture<QString> id = service.submit(FeedbackKind::idea, "Mehr Farben", "Bitte", context, uid + "/s.png", "0.9.4",
                                         "windows");
    // The handler runs and its answer arrives while events are processed, so both id and seen are
    // ready only after this wait.
    ASSERT_TRUE(spinEventsUntil([&] { return id.isFinished(); }));
    EXPECT_EQ(id.result(), "f-77");
    EXPECT_EQ(seen, (Json{{"p_kind", "idea"},
                          {"p_title", "Mehr Farben"},
                          {"p_body", "Bitte"},
                          {"p_app_version", "0.9.4"},
                          {"p_platform", "windows"},
                          {"p_context", {{"book_id", "b-1"}, {"book_title", "Rasko"}}},
                          {"p_screenshot_path", QString(uid + "/s.png").toStdString()}}));
}

} // namespace
