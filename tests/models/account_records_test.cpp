/*
 * Pins how account, admin, feedback and mail records are read from JSON and what is derived from
 * them. Most tests feed a small JSON object to a fromJson function and compare the resulting
 * fields, with missing or mistyped input as the main subject: numbers and dates tend to fall back
 * to a default or to no value, while a number in certain text fields throws ModelJsonError. The
 * derived rules are then checked on plain values or on the parsed records, covering session roles,
 * price formatting, activity dates and the grouping of mails by recipient. The tests share no
 * state and can run in any order.
 */
#include "models/admin_records.h"
#include "models/feedback_records.h"
#include "models/mail_log.h"
#include "models/user_profile.h"

#include <gtest/gtest.h>

TEST(UserRoles, WireNamesAndSessionRules)
{
    // A missing role, an unknown string and a non-string all end as autor. The second input is the
    // enumerator's spelling, which is not accepted; the wire name is nur_lesen.
    EXPECT_EQ(UserProfile::fromJson(Json::object()).role, UserRole::autor);
    EXPECT_EQ(UserProfile::fromJson(Json{{"role", "nurLesen"}}).role, UserRole::autor);
    EXPECT_EQ(UserProfile::fromJson(Json{{"role", "nur_lesen"}}).role, UserRole::nurLesen);
    EXPECT_EQ(UserProfile::fromJson(Json{{"role", 5}}).role, UserRole::autor);
    // Fixes the numeric value as well, so renumbering the enum in a way that moves admin fails
    // here.
    EXPECT_EQ(static_cast<int>(UserRole::admin), 5);

    using R = UserRole;
    struct Row {
        std::optional<R> profile;
        QList<R> allowed;
    };
    // The lists are compared in order, and the profile's own role comes first. A missing profile
    // behaves like autor, and admin may take on the autor roles but not nurLesen.
    const Row matrix[] = {
        {std::nullopt, {R::autor, R::lektorat, R::kinomodus}},
        {R::autor, {R::autor, R::lektorat, R::kinomodus}},
        {R::lektorat, {R::lektorat}},
        {R::kinomodus, {R::kinomodus}},
        {R::nurLesen, {R::nurLesen}},
        {R::admin, {R::admin, R::autor, R::lektorat, R::kinomodus}},
    };
    for (const Row& row : matrix)
        EXPECT_EQ(allowedSessionRoles(row.profile), row.allowed);

    // The first argument is the profile role, the second the requested one. A request counts if
    // allowedSessionRoles permits it: without a profile, lektorat is granted, whereas a kinomodus
    // profile asking for admin stays kinomodus.
    EXPECT_EQ(effectiveRole(std::nullopt, std::nullopt), R::autor);
    EXPECT_EQ(effectiveRole(std::nullopt, R::lektorat), R::lektorat);
    EXPECT_EQ(effectiveRole(R::kinomodus, R::admin), R::kinomodus);
    // With false as first argument both session checks are off for any role. The last line proves
    // that wire names survive a round trip.
    for (R role : allUserRoles()) {
        const bool readOnly = role == R::kinomodus || role == R::nurLesen;
        EXPECT_EQ(isReadOnlySession(true, role), readOnly);
        EXPECT_FALSE(isReadOnlySession(false, role));
        EXPECT_EQ(isLektoratSession(true, role), role == R::lektorat);
        EXPECT_FALSE(isLektoratSession(false, role));
        EXPECT_EQ(userRoleFromWire(wireName(role)), role);
    }
}

TEST(UserProfile, NumbersAreTruncatedAndStorageReplaced)
{
    // Fractions are cut, not rounded, so 12.9 gives 12. The quota is a string and is not parsed,
    // which leaves 0.
    const UserProfile p = UserProfile::fromJson(
        Json{{"role", "admin"}, {"storage_used_mb", 12.9}, {"storage_quota_mb", "100"}, {"blocked", true}});
    EXPECT_EQ(p.storageUsedMb, 12);
    EXPECT_EQ(p.storageQuotaMb, 0);
    EXPECT_TRUE(p.isTester());
    const UserProfile q = p.withStorage(40);
    EXPECT_EQ(q.storageUsedMb, 40);
    // Putting the old 12 back restores equality with p, so withStorage returns a changed copy and
    // keeps the other compared fields.
    EXPECT_EQ(q.withStorage(12), p);
}

TEST(AdminRecords, EmptyAnswersGiveDefaults)
{
    EXPECT_EQ(AdminStats::fromJson(Json::object()), AdminStats{});
    const AiUsageReport report = AiUsageReport::fromJson(Json{{"rows", "x"}});
    EXPECT_EQ(report.days, 14);
    EXPECT_TRUE(report.rows.isEmpty());
    // A point without a day gets the epoch as its date, unlike createdAt below, which is optional
    // and stays empty when the text is no date.
    EXPECT_EQ(UsageSeriesPoint::fromJson(Json::object()).day.microsecondsSinceEpoch(), 0);

    const AdminUserInfo user = AdminUserInfo::fromJson(
        Json{{"role", "lektorat"}, {"ai_tokens_used", "viele"}, {"created_at", "kaputt"}});
    EXPECT_EQ(user.role, UserRole::lektorat);
    EXPECT_EQ(user.aiTokensUsed, 0);
    EXPECT_EQ(user.createdAt, std::nullopt);

    // The string "true" does not count as a boolean, so the flag stays false.
    const AiConsumer consumer = AiConsumer::fromJson(Json{{"tokens_avg", 7.8}, {"anomaly", "true"}});
    EXPECT_EQ(consumer.tokensAvg, 7);
    EXPECT_FALSE(consumer.anomaly);
    // Text fields are stricter than the counters: a number as user_id throws instead of falling
    // back.
    EXPECT_THROW(AiConsumer::fromJson(Json{{"user_id", 4}}), ModelJsonError);

    AuditEntry audit = AuditEntry::fromJson(Json{{"action", "pod_order_stuck"}, {"detail", "x"}});
    EXPECT_EQ(audit.actionLabel(), "Druckauftrag hängt");
    EXPECT_EQ(audit.detail, Json::object());
    // The label follows the current action at the time of the call, and a code without a
    // translation is returned as it is.
    audit.action = "user_blocked";
    EXPECT_EQ(audit.actionLabel(), "user_blocked");
}

TEST(AdminMonitoring, TypedReaders)
{
    // Unlike the counters above, num() also parses numeric strings: "12.5" gives 12.5, while
    // unparsable text and a missing key give 0. Of the two array entries one survives list(), and
    // a section that is not an object reads as an empty one.
    const AdminMonitoring m = AdminMonitoring::fromJson(
        Json{{"ai", Json{{"calls", "12.5"}, {"bad", "zwölf"}, {"n", 3}, {"list", Json::array({1, Json::object()})}}},
             {"users", 5},
             {"generated_at", "2025-03-01T10:00:00Z"}});
    const Json ai = m.section("ai");
    EXPECT_EQ(AdminMonitoring::num(ai, "calls"), 12.5);
    EXPECT_EQ(AdminMonitoring::num(ai, "bad"), 0);
    EXPECT_EQ(AdminMonitoring::num(ai, "n"), 3);
    EXPECT_EQ(AdminMonitoring::num(ai, "missing"), 0);
    EXPECT_EQ(AdminMonitoring::list(ai, "list").size(), 1);
    EXPECT_EQ(m.section("users"), Json::object());
    ASSERT_TRUE(m.generatedAt().has_value());
    EXPECT_EQ(m.generatedAt()->toUtc(), DateTime::utc(2025, 3, 1, 10));
}

TEST(AiPricing, ReadingRulesAndMoneyFormat)
{
    // Zero, a negative rate and a blank currency are all rejected in favour of the defaults, so
    // the result equals an untouched AiPricing.
    const AiPricing odd = AiPricing::fromJson(Json{{"margin_factor", 0}, {"usd_rate", -2}, {"currency", "  "}});
    EXPECT_EQ(odd, AiPricing{});
    EXPECT_FALSE(AiPricing::fromJson(Json{{"rate_auto", 1}}).rateAuto);

    const AiPricing euro{2.0, "EUR", 0.9, false};
    struct Case {
        AiPricing pricing;
        double usd;
        const char* expected;
    };
    // The amount is multiplied by both factors: 0.0123 × 2.0 × 0.9 = 0.02214, shown as 0,0221.
    // Amounts below 1 get four decimals and larger ones two; the sign is ignored for this, as -1.0
    // shows. Currency codes are trimmed and matched in any case, and one without a symbol is
    // printed in capitals.
    const Case cases[] = {
        {euro, 0.0123, "0,0221 €"},
        {AiPricing{}, 1.5, "1,50 €"},
        {AiPricing{}, 0.9999, "0,9999 €"},
        {AiPricing{}, -1.0, "-1,00 €"},
        {AiPricing{1, "usd", 1, false}, 2, "2,00 $"},
        {AiPricing{1, "chf", 1, false}, 2, "2,00 CHF"},
        {AiPricing{1, "sek", 1, false}, 2, "2,00 SEK"},
        {AiPricing::fromJson(Json{{"currency", " gbp "}}), 3, "3,00 £"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pricing.format(c.usd), c.expected) << c.expected;
    EXPECT_EQ(euro.copyWith(1.1), (AiPricing{2.0, "EUR", 1.1, false}));
}

TEST(FeedbackEntry, WireNamesContextAndActivity)
{
    // Unrecognised kind and status texts fall back to idea and open, a context that is no object
    // becomes empty, and an empty duplicate_of does not mark a duplicate.
    const FeedbackEntry e = FeedbackEntry::fromJson(Json{{"kind", "Bug"},
                                                         {"status", "closed"},
                                                         {"context", "text"},
                                                         {"duplicate_of", ""},
                                                         {"comment_count", 2.6},
                                                         {"votes", "3"}});
    EXPECT_EQ(e.kind, FeedbackKind::idea);
    EXPECT_EQ(e.status, FeedbackStatus::open);
    EXPECT_EQ(e.context.toJson(), Json::object());
    EXPECT_FALSE(e.isDuplicate());
    EXPECT_EQ(e.commentCount, 2);
    EXPECT_EQ(e.votes, 0);
    EXPECT_THROW(FeedbackEntry::fromJson(Json{{"title", 4}}), ModelJsonError);

    const DateTime activity = DateTime::utc(2025, 3, 2, 8);
    const DateTime updated = DateTime::utc(2025, 3, 1, 8);
    struct Case {
        Json json;
        std::optional<DateTime> expected;
    };
    // last_activity wins when it parses. If it is missing, unreadable or not a string, updated_at
    // takes its place, and with neither the field stays empty.
    const Case cases[] = {
        {Json{{"last_activity", "2025-03-02T08:00:00Z"}, {"updated_at", "2025-03-01T08:00:00Z"}}, activity},
        {Json{{"last_activity", "gestern"}, {"updated_at", "2025-03-01T08:00:00Z"}}, updated},
        {Json{{"last_activity", 5}, {"updated_at", "2025-03-01T08:00:00Z"}}, updated},
        {Json{{"updated_at", "2025-03-01T08:00:00Z"}}, updated},
        {Json::object(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = FeedbackEntry::fromJson(c.json).lastActivity;
        // Must be an ASSERT: it guarantees that both optionals agree before the expected one is
        // dereferenced.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.json.dump();
        if (read) {
            // The parsed time is not in UTC while the expected one is, so the instants are
            // compared as microseconds.
            EXPECT_EQ(read->microsecondsSinceEpoch(), c.expected->microsecondsSinceEpoch());
            EXPECT_FALSE(read->isUtc());
        }
    }

    // An explicit zero must count as set, otherwise copyWith would keep the 4 votes.
    const FeedbackEntry voted = FeedbackEntry::fromJson(Json{{"votes", 4}, {"title", "T"}}).copyWith({.votes = qint64(0)});
    EXPECT_EQ(voted.votes, 0);
    EXPECT_EQ(voted.title, "T");
}

TEST(FeedbackContext, WritesOnlyWhatIsSet)
{
    // Empty strings count as unset and the scene number is not parsed from text, so toJson()
    // writes back just two of the five keys.
    const FeedbackContext c = FeedbackContext::fromJson(
        Json{{"book_id", "b1"}, {"scene_id", ""}, {"scene_number", "3"}, {"book_title", ""}, {"log_tail", "…"}});
    EXPECT_TRUE(c.hasBook());
    EXPECT_FALSE(c.hasScene());
    EXPECT_EQ(c.sceneNumber, std::nullopt);
    EXPECT_EQ(c.toJson(), (Json{{"book_id", "b1"}, {"log_tail", "…"}}));
    EXPECT_EQ(FeedbackContext::fromJson(std::nullopt).toJson(), Json::object());
    const FeedbackContext d = c.copyWith({.osVersion = std::optional<QString>("Windows 11")});
    EXPECT_EQ(d.osVersion, "Windows 11");
    EXPECT_EQ(d.logTail, c.logTail);
}

TEST(SentMails, ReadingAndGrouping)
{
    // A null date leaves the key out altogether, which keeps a missing date (mail 5) apart from an
    // unreadable one (mail 4).
    const auto mail = [](Json to, const char* created, const char* id) {
        Json o{{"id", id}, {"to", std::move(to)}};
        if (created)
            o["created_at"] = created;
        return SentMail::fromJson(o);
    };
    const QList<SentMail> mails = {
        mail("Anna@Example.org", "2025-03-01 10:00:00Z", "1"),
        mail(Json::array({"anna@example.org", "ANNA@example.org", "bert@example.org"}), "2025-03-03T10:00:00Z", "2"),
        mail(Json::array(), "2025-03-02T10:00:00Z", "3"),
        mail("bert@example.org", "kein Datum", "4"),
        mail(nullptr, nullptr, "5"),
    };
    // A space in place of the T is accepted between date and time.
    ASSERT_TRUE(mails[0].createdAt.has_value());
    EXPECT_EQ(mails[0].createdAt->toUtc(), DateTime::utc(2025, 3, 1, 10));
    // A single address becomes a one-element list and keeps its capitals; lower-casing happens in
    // the group key.
    EXPECT_EQ(mails[0].to, QStringList{"Anna@Example.org"});

    const QList<SentMailGroup> groups = groupSentMails(mails);
    QStringList keys;
    for (const auto& g : groups)
        keys << g.recipient;
    // Mails without a recipient share one group under a placeholder key, which comes last here.
    EXPECT_EQ(keys, (QStringList{"anna@example.org", "bert@example.org", "(ohne empfänger)"}));
    const auto ids = [](const SentMailGroup& g) {
        QStringList out;
        for (const auto& m : g.mails)
            out << m.id;
        return out;
    };
    // Newest comes first within a group. Mail 2 names this address twice in different case but is
    // listed once, and it also appears in the second group.
    EXPECT_EQ(ids(groups[0]), (QStringList{"2", "1"}));
    // The mail with the unreadable date is kept and sorted behind the dated one.
    EXPECT_EQ(ids(groups[1]), (QStringList{"2", "4"}));
    EXPECT_EQ(ids(groups[2]), (QStringList{"3", "5"}));
    EXPECT_EQ(groups[2].recipient, noRecipientKey());

    EXPECT_TRUE(SentMail::fromJson(Json{{"last_event", "Bounced"}}).failed());
    EXPECT_FALSE(SentMail::fromJson(Json{{"last_event", "delivered"}}).failed());
    // A numeric id is turned into text, whereas a numeric feedback title throws.
    EXPECT_EQ(SentMail::fromJson(Json{{"id", 17}}).id, "17");
}
