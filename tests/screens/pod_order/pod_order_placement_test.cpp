/*
 * Runs print orders from the filled form to the stored record and checks that money, print job and
 * record stay in step when a stage fails, hangs or is repeated. The fixture answers the cost and
 * print-job calls in route(), plays the buyer and the payment dialogs with scripted classes, and
 * hands the committer a print layer that can hold or fail. Tests set flags or queue statuses
 * first, call order(), then compare PayPal's counters, the references sent, the journal and the
 * stored orders. Two further tests run the real PayPal wait dialog, and a plain test checks which
 * addresses may open.
 */
#include "pod_order_files_fixture.h"

#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "providers/project_list_provider.h"
#include "screens/pod_order/pod_order_preflight_card.h"
#include "services/payment/supabase_payment_service.h"
#include "services/pod/pod_function_call.h"
#include "services/pod/pod_order_committer.h"
#include "support/loopback_paypal.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "utils/user_error.h"

#include <QPromise>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

/// A paid Lulu order end to end: the book's files are built and uploaded,
/// the quote carries the backend's quote id, PayPal runs as the loopback
/// state machine and Lulu's print jobs are counted per external reference.
class PodPlacementTest : public PodFilesFixture {
public:
    /// The cart's books, loaded from the test library and kept to be disposed.
    class CartBooks : public PodCartBookLoader {
    public:
        explicit CartBooks(PodPlacementTest& test) : m_test(test) {}
        QFuture<BookEditorProvider::Ptr> loadCartBook(const QString& id) override
        {
            PodPlacementTest& t = m_test;
            // The continuation runs on the application's thread, so the list is changed there
            // alone. The extra pointer in cartBooks lets the destructor dispose of each book after
            // the screen has gone.
            return BookEditorProvider::load(t.repo, t.executor, nullptr, nullptr, id, {}, &t.timers)
                .then(QCoreApplication::instance(), [&t](BookEditorProvider::Ptr loaded) {
                    t.cartBooks << loaded;
                    return loaded;
                });
        }

    private:
        PodPlacementTest& m_test;
    };

    /// The buyer pays as soon as the PayPal page opens.
    class BuyerBrowser : public PodSystemDesktop {
    public:
        explicit BuyerBrowser(PodPlacementTest& test) : m_test(test) {}
        bool openUrl(const QUrl& url) override
        {
            m_test.opened << url;
            // Approves the newest checkout, so the checkout has to exist before the page is
            // opened. With buyerPays off the address is just noted and the payment stays
            // unapproved.
            if (m_test.buyerPays)
                m_test.paypal.approve(m_test.paypal.lastId());
            return true;
        }

    private:
        PodPlacementTest& m_test;
    };

    /// The wait asks for the capture; the questions answer from the fixture and are noted.
    class ScriptedPayment : public PodPaymentDialogs {
    public:
        explicit ScriptedPayment(PodPlacementTest& test) : m_test(test) {}
        QFuture<bool> awaitPayPal(const PaymentCheckout& c, const QString&, double) override
        {
            // Captures at once and shows no dialog, relying on the approval given in
            // BuyerBrowser::openUrl. The answer is the capture's own ok, so a refused capture
            // counts as not paid.
            return m_test.payment.capture(c.orderId).then([](PaymentResult r) { return r.ok; });
        }
        QFuture<bool> confirmOrder() override
        {
            ++m_test.confirmations;
            return QtFuture::makeReadyFuture(m_test.confirm);
        }
        QFuture<bool> askRefund(const QString& body) override
        {
            m_test.refundQuestions << body;
            return QtFuture::makeReadyFuture(m_test.wantRefund);
        }
        QFuture<void> showSuccess(const QString& title, const QString& text) override
        {
            m_test.successes << title + u"\n"_s + text;
            return QtFuture::makeReadyFuture();
        }

    private:
        PodPlacementTest& m_test;
    };

    PodPlacementTest()
    {
        // The handlers read the fixture's flags when they are called, not when they are installed.
        // A test can therefore change requirePayment or withQuoteId after construction and still
        // get the changed answer.
        backend->procedures[u"lulu_status"_s] = [this](const Json&) {
            return Json{{"configured", true}, {"sandbox", true}, {"require_payment", requirePayment}};
        };
        backend->lulu = [this](const QString& method, const QString& path, const Json& body) {
            return route(method, path, body);
        };
    }
    ~PodPlacementTest() override
    {
        // The screen goes before the payment and the committer it uses.
        screen.reset();
        for (const auto& loaded : cartBooks)
            if (loaded && !loaded->isDisposed())
                await(loaded->dispose());
        cartBooks.clear();
        shelf.reset();
        // The timer belongs to qApp, not to the fixture. Left running, it would go on pressing the
        // order button of low-resolution dialogs in later tests.
        if (lowResAnswer)
            delete lowResAnswer.data();
    }

    std::pair<int, Json> route(const QString& method, const QString& path, const Json& body)
    {
        if (method == u"POST"_s && path == u"/print-job-cost-calculations/"_s) {
            Json answer{{"total_cost_incl_tax", "19.90"}, {"currency", "EUR"}, {"total_tax", "3.18"}};
            // Counts up across the whole test: the first price calculation answers quote-1, the
            // second quote-2. Some tests create a checkout for quote-1 in advance and depend on
            // this numbering.
            if (withQuoteId)
                answer["_quote_id"] = "quote-" + std::to_string(++quotes);
            return {201, answer};
        }
        if (method == u"POST"_s && path == u"/print-jobs/"_s) {
            orderBodies << body;
            const QString ref = QString::fromStdString(body.value("external_id", ""));
            // Noted before the status is chosen, so refsSent holds refused attempts too, while
            // ordersByRef counts accepted ones. With the answers 400, 400 and then none queued,
            // three orders give three references sent and a count of 1.
            refsSent << ref;
            // Each print-job call uses up one queued status; an empty queue means success. A
            // queued 201 also falls through to the success answer.
            if (!orderAnswers.isEmpty()) {
                const int status = orderAnswers.takeFirst();
                if (status != 201)
                    return {status, Json{{"detail", "Abgelehnt (Test)"}}};
            }
            ++ordersByRef[ref];
            return {201, Json{{"id", 4711}, {"status", {{"name", "CREATED"}}}, {"external_id", ref.toStdString()}}};
        }
        return luluAnswer(method, path, body);
    }

    void openPaidScreen(std::optional<UserRole> role = std::nullopt, bool withCart = false)
    {
        makeBook(27, u"luluSquare85"_s);
        usePrintService(PodProviderKind::lulu);
        PodOrderScreenServices s = services();
        if (withCart) {
            // The library the cart offers, and its loader of further books.
            shelf = std::make_unique<ProjectListProvider>(repo, timers);
            ASSERT_TRUE(spinEventsUntil([this] { return !shelf->loading(); }));
            s.projects = shelf.get();
            s.cartBooks = std::make_shared<CartBooks>(*this);
        }
        // The screen gets luluClock, while the book loader gets the separate timers clock.
        // Advancing one does not move the other, so a test has to pick the clock its timeout or
        // poll hangs on.
        s.pdf = &pdf;
        s.upload = upload.get();
        s.timers = &luluClock;
        s.payment = &payment;
        s.committer = &committer;
        // Without a role the buyer has no profile (an author).
        std::optional<UserProfile> profile;
        if (role) {
            profile.emplace();
            profile->role = *role;
        }
        buyer.setSignedIn(AuthUser{u"u1"_s, u"ida@example.org"_s}, profile);
        s.cloud = &buyer;
        s.desktop = std::make_shared<BuyerBrowser>(*this);
        // Kept so that showScreen() can build another screen over the same services, the committer
        // with its running submission included.
        shown = s;
        showScreen();
    }

    /// The screen over the same book and services (again, after a close).
    void showScreen()
    {
        screen.reset();
        screen = std::make_unique<PodOrderScreen>(*book, shown, std::nullopt, std::nullopt);
        screen->resize(860, 1200);
        screen->show();
        // The form is filled after the restore has ended; values set earlier could be overwritten
        // by the remembered form.
        ASSERT_TRUE(spinEventsUntil([this] { return screen->state().isRestored(); }));
        PodOrderState& st = state();
        st.update([&] {
            st.productCodes().skuCtrl = QString::fromLatin1(kLuluCode);
            st.delivery().nameCtrl = u"Ida Imprint"_s;
            st.delivery().street1Ctrl = u"Hauptstraße 5"_s;
            st.delivery().postcodeCtrl = u"10115"_s;
            st.delivery().cityCtrl = u"Berlin"_s;
            st.delivery().countryCtrl = u"DE"_s;
            st.delivery().emailCtrl = u"ida@example.org"_s;
            st.delivery().phoneCtrl = u"+49 30 901820"_s;
        });
        // The street is known; no print check is installed here.
        st.delivery().streetCheck = StreetCheck{StreetCheckState::found, {}};
        st.previewParts().preflight.reset();
        // The dialogs belong to this screen's state, so each new screen needs its own scripted
        // set.
        st.billing().setDialogs(std::make_unique<ScriptedPayment>(*this));
        // The images of the test book are small: order anyway.
        delete lowResAnswer.data();
        // Polls every 10 ms because the dialog turns up in the middle of placeOrder(), where the
        // test has no step of its own. The previous timer is deleted first, so reopening the
        // screen does not leave two of them clicking.
        lowResAnswer = new QTimer(qApp);
        lowResAnswer->setInterval(10);
        QObject::connect(lowResAnswer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<PodLowResDialog*>(QApplication::activeModalWidget()))
                d->orderButton()->click();
        });
        lowResAnswer->start();
    }

    void order()
    {
        const QFuture<void> run = state().placement().placeOrder();
        ASSERT_TRUE(drive(run));
        // Waits for busy to clear as well as for the future, so that a following order() is not
        // turned away as still running. The ASSERTs leave just this helper; the caller's own
        // checks show the failure.
        ASSERT_TRUE(driveUntil([this] { return !state().busy; }));
    }

    /// PayPal calls of ordering (the open-payments list the screen loads is not one).
    qsizetype payCalls() const { return paypal.actions.size() - paypal.actions.count(u"open"_s); }

    QString snackText()
    {
        SnackHost* host = SnackHost::of(screen.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    /// The app's committer's print layer over this fixture's print holder.
    struct FixtureCommitLayer : PodCommitLayer {
        explicit FixtureCommitLayer(PodPlacementTest& fixture) : f(fixture) {}
        PodPlacementTest& f;

        QFuture<PodOrder> createOrder(PodOrderRequest r) override
        {
            if (f.orderOverBackend) {
                // The print call as a backend function on the loopback server.
                return invokePodFunction(f.client, u"print-order"_s,
                                         Json{{"external_id", r.externalId.value_or(QString()).toStdString()}},
                                         [](int status, const Json&, bool) {
                                             return PodException(u"HTTP %1"_s.arg(status), status);
                                         })
                    .then([](Json answer) {
                        PodOrder o;
                        o.id = json::stringOr(answer, "id");
                        return o;
                    });
            }
            if (!f.holdOrder)
                return f.pod->createOrder(std::move(r));
            // Held: the print service has not answered yet.
            auto answer = std::make_shared<QPromise<PodOrder>>();
            answer->start();
            PodPlacementTest* fixture = &f;
            f.heldOrder.future().then(QCoreApplication::instance(), [fixture, r, answer] {
                // Takes the future instead of its value, so it also runs when createOrder fails. A
                // continuation taking a PodOrder would be skipped on an exception, and the held
                // answer would never finish.
                fixture->pod->createOrder(r).then(QCoreApplication::instance(), [answer](QFuture<PodOrder> done) {
                    try {
                        answer->addResult(done.result());
                    } catch (...) {
                        answer->setException(std::current_exception());
                    }
                    answer->finish();
                });
            });
            return answer->future();
        }
        QFuture<void> recordOrder(PodOrderRecord r, QString ref) override
        {
            // By this point the print job exists, so the error leaves an order that was placed but
            // not stored.
            if (f.failRecord)
                return QtFuture::makeExceptionalFuture<void>(
                    std::make_exception_ptr(UserError(QStringLiteral("Datenbank gesperrt"))));
            return f.pod->recordOrder(std::move(r), std::move(ref));
        }
    };

    // Declaration order matters: the journal needs the directory's path, and the committer is
    // built from the journal and the layer. Destruction runs in reverse, so the committer goes
    // before both.
    TestTempDir journalDir;
    PodOrderJournal journal{journalDir.filePath(u"pod_order_journal.json"_s)};
    FixtureCommitLayer commitLayer{*this};
    PodOrderCommitter committer{journal, commitLayer};
    LoopbackPayPal paypal{storage, 23.88};
    SupabasePaymentService payment{*client};
    bool requirePayment = true;
    bool withQuoteId = true;
    bool buyerPays = true;
    bool confirm = true;
    bool wantRefund = false;
    bool failRecord = false;
    bool holdOrder = false;
    bool orderOverBackend = false;
    QPromise<void> heldOrder;
    PodOrderScreenServices shown;
    int quotes = 0;
    int confirmations = 0;
    QList<int> orderAnswers;
    QStringList refsSent;
    QMap<QString, int> ordersByRef;
    QList<QUrl> opened;
    QStringList refundQuestions;
    QStringList successes;
    QPointer<QTimer> lowResAnswer;
    std::unique_ptr<ProjectListProvider> shelf;
    QList<BookEditorProvider::Ptr> cartBooks;
    QList<Json> orderBodies;
    /// The signed-in buyer whose role the screen reads.
    CloudProvider buyer;
};

} // namespace

TEST_F(PodPlacementTest, APaidLuluOrderIsCapturedPlacedAndRecordedOnce)
{
    openPaidScreen();
    order();
    // successes joins title and text with a line break, which is why the expected start below
    // spans both.
    ASSERT_EQ(successes.size(), 1) << snackText().toStdString();
    EXPECT_TRUE(successes[0].startsWith(u"Druckauftrag 4711 wurde erstellt.\nAuftrag erstellt – Nr. 4711 (CREATED)."_s))
        << successes[0].toStdString();
    EXPECT_EQ(paypal.checkouts, 1);
    EXPECT_EQ(paypal.captures, 1);
    EXPECT_EQ(paypal.refunds, 0);
    ASSERT_EQ(ordersByRef.size(), 1);
    EXPECT_EQ(ordersByRef.first(), 1);
    EXPECT_TRUE(ordersByRef.firstKey().startsWith(book->project().id + u"-"_s));
    ASSERT_EQ(pod->orders().size(), 1);
    const PodOrderRecord record = pod->orders().first();
    EXPECT_EQ(record.id, u"4711"_s);
    EXPECT_EQ(record.paymentId, paypal.lastId());
    // Two amounts are kept apart in the record: the 23.88 charged through PayPal and the 19.90
    // that the cost calculation returned.
    EXPECT_EQ(record.paidAmount, 23.88);
    EXPECT_EQ(record.totalCost, 19.90);
    // An empty journal means nothing is left to recover, and the cleared reference means the next
    // order will not reuse this one's.
    EXPECT_TRUE(journal.entries().isEmpty());
    EXPECT_FALSE(state().placement().orderRef);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), u"www.sandbox.paypal.com"_s);
}

TEST_F(PodPlacementTest, APaidOrderWithACartBookIsPaidOncePlacedOnceWithBothBooks)
{
    openPaidScreen(std::nullopt, /*withCart=*/true);
    NewProject further;
    further.title = u"Die zweite Geschichte"_s;
    for (int i = 0; i < 20; ++i)
        further.drafts.push_back({u"S%1"_s.arg(i), u"Text %1"_s.arg(i), {}});
    Project p = repo.createProject(further);
    // Given the page format of the open book, so that both can go into one order.
    p.pageFormat = u"luluSquare85"_s;
    repo.updateProject(p);
    ASSERT_TRUE(drive(state().cart().addBookToCart(p.id)));
    ASSERT_EQ(state().cart().items.size(), 1) << snackText().toStdString();

    order();
    ASSERT_EQ(successes.size(), 1) << snackText().toStdString();
    EXPECT_TRUE(successes[0].startsWith(u"Druckauftrag 4711 wurde erstellt."_s)) << successes[0].toStdString();
    EXPECT_EQ(paypal.checkouts, 1);
    EXPECT_EQ(paypal.captures, 1);
    EXPECT_EQ(paypal.refunds, 0);
    ASSERT_EQ(orderBodies.size(), 1);
    const Json items = orderBodies[0].value("line_items", Json::array());
    ASSERT_EQ(items.size(), 2u);
    // Two line items alone would also be met by the same book listed twice; differing titles rule
    // that out.
    EXPECT_NE(items[0].value("title", ""), items[1].value("title", ""));
    ASSERT_EQ(ordersByRef.size(), 1);
    EXPECT_EQ(ordersByRef.first(), 1);
    ASSERT_EQ(pod->orders().size(), 1);
    EXPECT_TRUE(journal.entries().isEmpty());
}

TEST_F(PodPlacementTest, RefusalsThenSuccessCostOneCheckoutAndPlaceOneOrder)
{
    openPaidScreen();
    // Two refusals, then success. Each refusal asks about a refund and gets no, so the captured
    // payment stays and pays for the third attempt. One reference covers all three, and only the
    // last one creates an order.
    orderAnswers = {400, 400};
    for (int attempt = 0; attempt < 3; ++attempt)
        order();
    EXPECT_EQ(refsSent.size(), 3);
    EXPECT_EQ(QSet<QString>(refsSent.begin(), refsSent.end()).size(), 1) << refsSent.join(u", "_s).toStdString();
    EXPECT_EQ(ordersByRef.value(refsSent.first()), 1);
    EXPECT_EQ(paypal.checkouts, 1);
    EXPECT_EQ(paypal.captures, 1);
    EXPECT_EQ(refundQuestions.size(), 2);
    EXPECT_EQ(pod->orders().size(), 1);
}

// Each case opens a new screen on the same fixture, arranges one payment situation and orders
// once. The expected checkouts count only what ordering itself started, so 0 means the buyer was
// not sent to pay, whether the order was placed or stopped.
TEST_F(PodPlacementTest, PaymentCasesNeverChargeTwice)
{
    struct Case {
        const char* name;
        std::function<void(PodPlacementTest&)> arrange;
        int checkouts;
        bool placed;
        QString snackStart;
    };
    const std::vector<Case> cases = {
        {"open payment found",
         [](PodPlacementTest& f) {
             // A payment of this quote is already captured on the backend.
             const PaymentCheckout c =
                 pumpUntilFinished(f.payment.createCheckout(u"x"_s, false, u"quote-1"_s, u"b"_s)).result();
             f.paypal.approve(c.orderId);
             pumpUntilFinished(f.payment.capture(c.orderId));
         },
         0, true, {}},
        {"find_open fails", [](PodPlacementTest& f) { f.paypal.failAction(u"find_open"_s, 500); }, 0, false,
         u"Ob diese Bestellung schon bezahlt ist, ließ sich nicht prüfen"_s},
        {"admin", [](PodPlacementTest&) {}, 0, true, {}},
        {"quote without backend id", [](PodPlacementTest& f) { f.withQuoteId = false; }, 0, false,
         u"Bitte den Preis neu berechnen, bevor bezahlt wird."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PodPlacementTest* f = this;
        f->openPaidScreen(std::string(c.name) == "admin" ? std::optional(UserRole::admin) : std::nullopt);
        c.arrange(*f);
        // Measured after arrange, so the checkout that the first case creates itself is left out
        // of the difference.
        const int before = paypal.checkouts;
        const qsizetype actionsBefore = payCalls();
        order();
        EXPECT_EQ(paypal.checkouts - before, c.checkouts);
        EXPECT_EQ(successes.size(), c.placed ? 1 : 0);
        if (!c.snackStart.isEmpty())
            EXPECT_TRUE(snackText().startsWith(c.snackStart)) << snackText().toStdString();
        // Compared as std::string, because == on two const char pointers would compare addresses.
        // An admin's order makes no PayPal call at all, not even the search for an open payment.
        if (std::string(c.name) == "admin")
            EXPECT_EQ(payCalls(), actionsBefore);
        // A quote without a backend id cannot be paid, so it is dropped and the next attempt has
        // to calculate the price again.
        if (std::string(c.name) == "quote without backend id")
            EXPECT_FALSE(state().quote);
        // A fresh screen, journal and backend for the next case.
        screen.reset();
        successes.clear();
        ordersByRef.clear();
        withQuoteId = true;
        for (const PodJournalEntry& e : journal.entries())
            journal.remove(e.bookId);
        // An ASSERT that fails in openPaidScreen() or order() returns from that helper only, so
        // the loop has to stop itself.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(PodPlacementTest, ARefusalWithRefundEndsWithTheRefundText)
{
    openPaidScreen();
    orderAnswers = {422};
    wantRefund = true;
    order();
    EXPECT_EQ(paypal.refunds, 1);
    EXPECT_TRUE(snackText().endsWith(u"\n\nDie Zahlung wurde über PayPal erstattet."_s)) << snackText().toStdString();
    EXPECT_TRUE(pod->orders().isEmpty());
    // The next attempt pays anew, under the same reference.
    orderAnswers.clear();
    order();
    // The first payment was returned, so it cannot cover the retry: two checkouts, yet still a
    // single reference for the print service.
    EXPECT_EQ(paypal.checkouts, 2);
    EXPECT_EQ(refsSent.size(), 2);
    EXPECT_EQ(refsSent[0], refsSent[1]);
}

TEST_F(PodPlacementTest, ALostAnswerRefundsNothingAndTheRetrySendsTheSameReference)
{
    openPaidScreen();
    // Unlike 400 or 422, a 504 leaves open whether the print service took the order. No refund is
    // offered, since the book may be printed after all.
    orderAnswers = {504};
    order();
    EXPECT_TRUE(refundQuestions.isEmpty());
    EXPECT_EQ(paypal.refunds, 0);
    ASSERT_TRUE(state().placement().pendingSubmission());
    // Until the user has checked, nothing is sent again.
    order();
    // Still 1: the second order() was held back by the pending submission. After the release the
    // third call sends again, which makes two references sent but still one checkout and one
    // capture.
    EXPECT_EQ(refsSent.size(), 1);
    state().placement().releasePendingSubmission();
    order();
    ASSERT_EQ(refsSent.size(), 2);
    EXPECT_EQ(refsSent[0], refsSent[1]);
    EXPECT_EQ(paypal.checkouts, 1);
    EXPECT_EQ(paypal.captures, 1);
    EXPECT_EQ(pod->orders().size(), 1);
}

TEST_F(PodPlacementTest, AScreenOpenedAgainShowsTheRunningSubmissionAndSendsNoSecond)
{
    openPaidScreen();
    holdOrder = true;
    heldOrder.start();
    const QString bookId = book->project().id;
    // The future is not kept, because this screen is destroyed while the order is running. The
    // submission continues in the committer, which belongs to the fixture.
    state().placement().placeOrder();
    ASSERT_TRUE(driveUntil([&] { return committer.isSubmitting(bookId); }));
    // Closed during "Auftrag wird übermittelt …" and opened again.
    showScreen();
    // The new screen has started nothing itself; it becomes busy because it picks up the
    // committer's running submission for this book.
    ASSERT_TRUE(driveUntil([this] { return state().busy; }));
    EXPECT_EQ(state().status, u"Auftrag wird übermittelt …"_s);
    // Another "Bestellen" goes nowhere.
    ASSERT_TRUE(drive(state().placement().placeOrder()));
    EXPECT_TRUE(snackText().startsWith(u"Die Bestellung dieses Buchs wird gerade übermittelt."_s))
        << snackText().toStdString();
    heldOrder.finish();
    ASSERT_TRUE(driveUntil([this] { return !state().busy; }));
    EXPECT_EQ(snackText(), u"Druckauftrag 4711 wurde erstellt."_s);
    // One reference after two calls of placeOrder() shows that the second screen attached itself
    // to the first submission and did not start another.
    EXPECT_EQ(refsSent.size(), 1);
    EXPECT_EQ(ordersByRef.first(), 1);
    EXPECT_EQ(paypal.checkouts, 1);
    EXPECT_EQ(paypal.captures, 1);
    EXPECT_EQ(pod->orders().size(), 1);
    EXPECT_TRUE(journal.entries().isEmpty());
}

TEST_F(PodPlacementTest, AnOrderCallWithoutAnswerTimesOutWithItsMessageAndRefundsNothing)
{
    openPaidScreen();
    orderOverBackend = true;
    LoopbackFault hang;
    hang.match = LoopbackFault::on("POST", "/functions/v1/print-order");
    hang.kind = LoopbackFault::Kind::hold;
    storage.addFault(hang);
    const QFuture<void> run = state().placement().placeOrder();
    // The clock may move only once the request is held at the server; advanced earlier, the
    // request's timeout might not be running yet. Using the client's own timeout value spares the
    // test the real wait.
    ASSERT_TRUE(driveUntil([this] { return storage.heldCount() == 1; }));
    timers.advance(HttpBackendClient::defaultFunctionTimeout.count());
    ASSERT_TRUE(drive(run));
    EXPECT_TRUE(snackText().contains(u"Zeitüberschreitung: Die Cloud hat nicht innerhalb von 30 Sekunden geantwortet."_s))
        << snackText().toStdString();
    // Unknown, not refused: the entry waits for the user, nothing is refunded or sent again.
    ASSERT_TRUE(journal.entry(book->project().id));
    EXPECT_EQ(journal.entry(book->project().id)->stage, PodJournalStage::submitting);
    EXPECT_TRUE(refundQuestions.isEmpty());
    EXPECT_EQ(paypal.refunds, 0);
    ASSERT_TRUE(drive(state().placement().placeOrder()));
    // The entry still at submitting blocks the second placeOrder(), so the server has seen exactly
    // one print-order request.
    EXPECT_EQ(storage.countRequests("POST", "/functions/v1/print-order"), 1);
}

TEST_F(PodPlacementTest, IHavePaidStaysLiveWhileAStatusPollHangs)
{
    openPaidScreen();
    const PaymentCheckout checkout =
        pumpUntilFinished(payment.createCheckout(u"Buchdruck"_s, false, u"quote-1"_s, book->project().id)).result();
    LoopbackFault hang;
    // Matches on the body too, because the PayPal calls share one path and differ in the action
    // they carry. Holding them all would also stop the capture that the button has to reach.
    hang.match = [](const RecordedHttpRequest& r) {
        return r.path.startsWith("/functions/v1/paypal") && r.body.contains("\"status\"");
    };
    hang.kind = LoopbackFault::Kind::hold;
    hang.times = -1;
    storage.addFault(hang);
    auto* clicker = new QTimer(qApp);
    clicker->setInterval(10);
    bool polled = false;
    // Works in steps, one per tick: wait for the dialog, move the clock so that a poll goes out,
    // wait until that poll hangs at the server, then approve and click. Clicking sooner would not
    // test the button against a hanging poll.
    QObject::connect(clicker, &QTimer::timeout, clicker, [&, clicker] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != u"podPayPalWaitDialog"_s)
            return;
        if (!polled) {
            luluClock.advance(3000);
            polled = true;
            return;
        }
        if (storage.heldCount() < 1)
            return;
        // Stopped before the click, since the click may run further events and a second tick would
        // press the button again.
        clicker->stop();
        clicker->deleteLater();
        paypal.approve(checkout.orderId);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == u"Ich habe bezahlt"_s)
                b->click();
    });
    clicker->start();
    // Calls the billing object's own wait, which shows the real dialog; the ScriptedPayment set in
    // showScreen() would capture without one.
    const QFuture<bool> paid = state().billing().awaitPayPal(checkout, u"EUR"_s, 23.88);
    ASSERT_TRUE(spinEventsUntil([&] { return paid.isFinished(); }));
    EXPECT_TRUE(paid.result());
    EXPECT_EQ(paypal.captures, 1);
    // Lets the held poll end after the result has been checked, so that it cannot have helped the
    // payment along.
    storage.releaseHeld();
}

TEST_F(PodPlacementTest, AFailedRecordShowsTheOrderAndRefundsNothing)
{
    openPaidScreen();
    failRecord = true;
    order();
    ASSERT_EQ(successes.size(), 1);
    EXPECT_TRUE(successes[0].contains(u"Auftrag 4711 wurde beim Druckdienst angelegt, aber nicht gespeichert"_s));
    EXPECT_TRUE(refundQuestions.isEmpty());
    EXPECT_EQ(paypal.refunds, 0);
    ASSERT_TRUE(journal.entry(book->project().id));
    // placed, in contrast to submitting, says the print job is known to exist and just the record
    // is missing. Recovery can therefore write the record without ordering again, and the order
    // count stays at 1.
    EXPECT_EQ(journal.entry(book->project().id)->stage, PodJournalStage::placed);
    // Opening the screen again writes the record.
    failRecord = false;
    const QFuture<void> recovered = state().placement().recoverOrder();
    ASSERT_TRUE(drive(recovered));
    EXPECT_EQ(pod->orders().size(), 1);
    EXPECT_EQ(snackText(), u"Auftrag 4711 wurde nachgetragen."_s);
    EXPECT_EQ(ordersByRef.first(), 1);
}

TEST_F(PodPlacementTest, DecliningTheConfirmationRemovesThisAttemptsUploads)
{
    openPaidScreen();
    confirm = false;
    order();
    // Shows that the run got as far as the question. The counts below then prove that no PayPal
    // call and no print job come before the buyer's yes.
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(storedFiles().isEmpty()) << storedFiles().join(u", "_s).toStdString();
    EXPECT_EQ(payCalls(), 0);
    EXPECT_TRUE(refsSent.isEmpty());
}

// The host has to be the allowed name itself or end in a dot followed by it. The rows include a
// name that merely starts with it and one that ends in it without the dot. Plain http and a user
// part before the host are refused even on a matching host.
TEST(PodPayPalAddress, OnlyHttpsOnPayPalHostsOpens)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://www.paypal.com/checkoutnow?token=1", true},
        {"https://paypal.com/x", true},
        {"https://www.sandbox.paypal.com/checkoutnow", true},
        {"http://www.paypal.com/checkoutnow", false},
        {"https://paypal.com.evil.example/checkoutnow", false},
        {"https://evilpaypal.com/", false},
        {"https://user@www.paypal.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    const QStringList hosts{u"paypal.com"_s};
    for (const Case& c : cases)
        EXPECT_EQ(PodOrderPayment::allowedPayPalUrl(QUrl(QString::fromLatin1(c.url)), hosts), c.allowed) << c.url;
}

namespace {

/// Grabs the next modal dialog named `name` into the shot folder, then lets
/// `close` end it.
void shootNextDialog(const QString& name, const char* file, std::function<void(QDialog*)> close)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, file, close] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != name)
            return;
        // Ends the polling before close runs, so a dialog that stays open for a moment is not shot
        // and closed twice.
        timer->stop();
        timer->deleteLater();
        saveWidgetShot(*dialog, file);
        uicheck::expectUiClean(*dialog, file);
        close(dialog);
    });
    timer->start();
}

} // namespace

TEST_F(PodPlacementTest, ConfirmationAndWaitDialogsShowTheirTexts)
{
    uicheck::ThemeScope look;
    openPaidScreen();
    PodQuote quote;
    quote.total = 19.9;
    quote.currency = u"EUR"_s;
    // Set by hand, so the confirmation has a price to show without a cost calculation.
    state().quote = quote;
    QStringList confirmTexts;
    shootNextDialog(u"podConfirmDialog"_s, "pod_confirm_order", [&](QDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>())
            confirmTexts << l->text();
        d->reject();
    });
    // The rejected dialog has to come back as false, the answer that stops an order before
    // payment.
    EXPECT_FALSE(pumpUntilFinished(state().placement().confirmOrder()).result());
    const QString all = confirmTexts.join(u"\n"_s);
    EXPECT_TRUE(all.contains(u"Bestellung prüfen"_s));
    EXPECT_TRUE(all.contains(u"Vor dem Druck wird der Verkaufspreis per PayPal eingezogen."_s));
    EXPECT_TRUE(all.contains(u"Testmodus: Es entsteht KEIN echter, kostenpflichtiger Auftrag."_s));
    // The product row describes the code, not the form's binding choice.
    EXPECT_TRUE(all.contains(state().placement().codeDescription(PodProviderKind::lulu, QString::fromLatin1(kLuluCode))
                                  .value().split(u'\n').constFirst()));

    // Made up here and never created at the loopback PayPal, so no approval can end this wait; it
    // has to end through the button.
    PaymentCheckout checkout{u"PP-9"_s, u"https://www.sandbox.paypal.com/checkoutnow?token=PP-9"_s, 23.88,
                             u"EUR"_s, true};
    QStringList waitTexts;
    shootNextDialog(u"podPayPalWaitDialog"_s, "pod_paypal_wait", [&](QDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>())
            waitTexts << l->text();
        // Escape does not end the wait; "Abbrechen" does.
        d->reject();
        EXPECT_TRUE(d->isVisible());
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == u"Abbrechen"_s)
                b->click();
    });
    const QFuture<bool> paid = state().billing().awaitPayPal(checkout, u"EUR"_s, 23.88);
    ASSERT_TRUE(spinEventsUntil([&] { return paid.isFinished(); }));
    EXPECT_FALSE(paid.result());
    const QString wait = waitTexts.join(u"\n"_s);
    EXPECT_TRUE(wait.contains(u"Bitte bezahle 23.88 EUR im PayPal-Fenster."_s)) << wait.toStdString();
    EXPECT_TRUE(wait.contains(u"Testmodus (PayPal-Sandbox): Es wird kein echtes Geld abgebucht."_s));
}
