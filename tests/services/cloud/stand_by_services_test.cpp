/*
 * Checks the services that take over when no cloud is set up. The pattern is the same for
 * accounts, payment and administration: reading gives an empty or neutral answer at once, while
 * actions that would change something are refused. The form of the refusal differs, from a failed
 * future with a German text to a plain false or an error code as the result, and callers depend on
 * which one they get.
 */
#include "services/cloud/admin_service.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/profile_service.h"
#include "services/payment/payment_service.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

template <class T>
QString failureText(QFuture<T> future)
{
    // This check does not stop the function: an open future is reported here, and the wait below
    // would then block.
    EXPECT_TRUE(future.isFinished());
    try {
        future.waitForFinished();
    } catch (const CloudTextException& e) {
        // A payment failure is one of these too.
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(kein Fehler)");
}

const QString kNotSetUp = QStringLiteral("Cloud-Synchronisierung ist noch nicht eingerichtet.");

TEST(StandByServicesTest, AccountActionsFailWithTheSetUpMessageAndNobodyIsSignedIn)
{
    UnavailableAuthService auth;
    // Watches for sign-in changes during the calls below; the count at the end proves that neither
    // the refused actions nor signOut announce one.
    QSignalSpy changes(&auth, &AuthService::authState);
    EXPECT_FALSE(auth.currentUser());
    EXPECT_EQ(failureText(auth.signIn(QStringLiteral("a@b.de"), QStringLiteral("x"))), kNotSetUp);
    EXPECT_EQ(failureText(auth.signUp(QStringLiteral("a@b.de"), QStringLiteral("x"))), kNotSetUp);
    EXPECT_EQ(failureText(auth.requestPasswordReset(QStringLiteral("a@b.de"))), kNotSetUp);
    EXPECT_EQ(failureText(auth.resetPassword(QStringLiteral("a@b.de"), QStringLiteral("1"), QStringLiteral("n"))),
              kNotSetUp);
    EXPECT_EQ(failureText(auth.deleteAccount()), kNotSetUp);
    // Signing out is the exception among the account actions: it succeeds, as there is no session
    // to end.
    EXPECT_NO_THROW(auth.signOut().waitForFinished());
    EXPECT_EQ(changes.count(), 0);

    UnavailableProfileService profiles;
    // result() would rethrow a stored exception, so this also shows that loading succeeds with no
    // profile.
    EXPECT_FALSE(profiles.loadProfile().result());
}

TEST(StandByServicesTest, PaymentAnswersNothingAndRefusesWhatWouldMoveMoney)
{
    UnavailablePaymentService payment;
    EXPECT_FALSE(payment.isAvailable());
    EXPECT_EQ(failureText(payment.createCheckout(QStringLiteral("Buchdruck: X"), false, QStringLiteral("q"),
                                                 QStringLiteral("b"))),
              QStringLiteral("Bezahlung ist nicht verfügbar – bitte die Cloud einrichten und anmelden."));
    EXPECT_EQ(failureText(payment.capture(QStringLiteral("o"))), QStringLiteral("Bezahlung ist nicht verfügbar."));
    EXPECT_EQ(failureText(payment.refund(QStringLiteral("o"), {})), QStringLiteral("Bezahlung ist nicht verfügbar."));
    // Queries about payments do not fail like the actions above; they report that nothing is
    // there.
    EXPECT_FALSE(payment.findOpen(false, QStringLiteral("q")).result());
    EXPECT_EQ(payment.status(QStringLiteral("o")).result(), PaymentResult{});
    EXPECT_TRUE(payment.openPayments().result().isEmpty());
}

TEST(StandByServicesTest, AdminQueriesAreEmptyAndEveryChangeIsRefused)
{
    UnavailableAdminService admin;
    EXPECT_EQ(admin.stats().result(), AdminStats{});
    EXPECT_TRUE(admin.listUsers(QString(), std::nullopt, QStringLiteral("email"), 50, 0).result().isEmpty());
    EXPECT_TRUE(admin.openIssues().result().isEmpty());
    EXPECT_TRUE(admin.listOpenAiKeys().result().isEmpty());
    EXPECT_TRUE(admin.podActiveServices().result().isEmpty());
    // The report keeps its 14 days although 7 are asked for, so the argument has no influence
    // here.
    EXPECT_EQ(admin.aiUsageReport(7).result().days, 14);
    const AiPricing pricing = admin.getAiPricing().result();
    // A factor of 1.0 leaves prices unchanged when multiplied; 0 would wipe them out.
    EXPECT_EQ(pricing.marginFactor, 1.0);
    EXPECT_EQ(pricing.currency, QStringLiteral("EUR"));
    // The refusal is the value of a successful future: a filled optional holds the error code, so
    // a caller that only catches exceptions would miss it.
    EXPECT_EQ(admin.createUser(QStringLiteral("a@b.de"), QStringLiteral("x"), QStringLiteral("autor")).result(),
              std::optional<QString>(QStringLiteral("cloud_unavailable")));
    EXPECT_FALSE(admin.updateUser(QStringLiteral("u"), QStringLiteral("autor"), false, false).result());
    EXPECT_FALSE(admin.resolveAudit(QStringLiteral("i")).result());
    // Unlike the changes above, this one fails the future, and its text is a code rather than a
    // German sentence.
    EXPECT_EQ(failureText(admin.testPaypal()), QStringLiteral("not_available"));
    const SentMailList mails = admin.listSentMails().result();
    EXPECT_TRUE(mails.first.isEmpty());
    EXPECT_FALSE(mails.second);
}

} // namespace
