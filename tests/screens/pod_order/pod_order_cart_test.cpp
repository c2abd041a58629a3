/*
 * Tests the cart of the print order screen, in which further library books and reprints of earlier
 * Lulu orders join the main book. openCart() sets up product code, service, library list and
 * screen in that order; add() then runs a book through the cart's loader, and the checks read both
 * state().cart() and the widgets of the cart card. The tests follow an item through product code,
 * page count, quantity and price, and through the ownership of its loaded book, which ends with
 * removal or with the close of the screen. Dialogs are answered by a timer that must be armed
 * before the dialog opens.
 */
#include "pod_order_screen_fixture.h"

#include "providers/project_list_provider.h"
#include "screens/pod_order/pod_order_cart_card.h"
#include "screens/pod_order/pod_order_quote_card.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

/// A saddle-stitched Lulu product, the main book's code in most cases.
constexpr const char* kPodCartSaddleCode = "0850X0850FCSTDSS080CW444MXX";
// Differs from the saddle code in the binding, PB for SS, and in the ending, GXX for MXX.
constexpr const char* kPodCartGluedCode = "0850X0850FCSTDPB080CW444GXX";

/// The print order screen over a library of further books, with Lulu as
/// the active service and the cart's book loader counting its loads.
class PodOrderCartTest : public PodOrderScreenFixture {
protected:
    /// The cart's books from the test library; a held promise answers instead while set.
    class CartBooks : public PodCartBookLoader {
    public:
        // Keeps only a reference to the test, so the fixture must outlive the loader and the loads
        // it has started.
        explicit CartBooks(PodOrderCartTest& test) : m_test(test) {}
        QFuture<BookEditorProvider::Ptr> loadCartBook(const QString& id) override
        {
            PodOrderCartTest& t = m_test;
            ++t.loads;
            // With a promise set, the test decides when the load ends and with which book.
            if (t.held)
                return t.held->future();
            auto loading = BookEditorProvider::load(t.repo, t.executor, nullptr, nullptr, id, {}, &t.timers);
            // The continuation runs in the thread of the application object, so loadedBooks is
            // changed there and not in a worker.
            return loading.then(QCoreApplication::instance(), [&t](BookEditorProvider::Ptr loaded) {
                t.loadedBooks << loaded;
                return loaded;
            });
        }

    private:
        PodOrderCartTest& m_test;
    };

    ~PodOrderCartTest() override
    {
        // The order matters. The screen goes first because it holds a raw pointer to the shelf and
        // uses the books. An open promise is finished so that nothing keeps waiting on its future,
        // then the shelf goes, and last the loaded books.
        screen.reset();
        if (held) {
            held->finish();
            held.reset();
        }
        shelf.reset();
        for (const auto& loaded : loadedBooks)
            if (loaded && !loaded->isDisposed())
                await(loaded->dispose());
        loadedBooks.clear();
    }

    /// A further book of the library in `format` with `scenes` scenes.
    QString libraryBook(const QString& title, PdfFormat format, int scenes = 3)
    {
        NewProject args;
        args.title = title;
        for (int i = 0; i < scenes; ++i)
            args.drafts.push_back({u"S%1"_s.arg(i), u"Text %1"_s.arg(i), {}});
        Project p = repo.createProject(args);
        // The page format is not among the arguments used to create the project, so it is stored
        // by its enum name in a second write.
        p.pageFormat = enumName(format);
        repo.updateProject(p);
        return p.id;
    }

    void openCart(const QString& mainCode = QString::fromLatin1(kPodCartSaddleCode),
                  PodProviderKind kind = PodProviderKind::lulu)
    {
        // Tests that create library books first have opened the main book already; it must not be
        // opened twice.
        if (!book)
            openBook();
        setPodSku(mainCode);
        useService(kind);
        shelf = std::make_unique<ProjectListProvider>(repo, timers);
        // The list must have finished loading before the screen gets it, or the cart would have no
        // books to offer.
        ASSERT_TRUE(pumpUntil([&] { return !shelf->loading(); }));
        PodOrderScreenServices s = services();
        // A plain pointer: the shelf belongs to the fixture and has to live longer than the
        // screen.
        s.projects = shelf.get();
        s.cartBooks = std::make_shared<CartBooks>(*this);
        screen = std::make_unique<PodOrderScreen>(*book, s, std::nullopt, std::nullopt);
        screen->resize(860, 1500);
        screen->show();
        // Without this wait a test could change the state while the screen is still restoring its
        // own.
        ASSERT_TRUE(spinEventsUntil([this] { return screen->state().isRestored(); }));
    }

    void add(const QString& id)
    {
        pumpUntilFinished(state().cart().addBookToCart(id));
        drain();
    }

    QString snackText()
    {
        // Gives an empty text both when there is no host and when no message is showing.
        SnackHost* host = SnackHost::of(screen.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    // By default a record that can be ordered again: a Lulu order with a printable id and a page
    // count. Tests take one of these away to make it unfit for the cart.
    PodOrderRecord luluOrder(const QString& id, std::optional<qint64> printable = 7)
    {
        PodOrderRecord r;
        r.id = id;
        r.provider = PodProviderKind::lulu;
        r.title = u"Früher "_s + id;
        r.createdAt = DateTime::local(2026, 2, 3, 9);
        r.printableId = printable;
        r.packageId = u"0850X0850.FC.STD.PB.080CW444.GXX"_s;
        r.pageCount = 36;
        return r;
    }

    /// Stores the order records the print holder reads.
    void storeOrders(const QList<PodOrderRecord>& orders)
    {
        // Records from back to front, so the first entry of the list is the last one written.
        for (auto it = orders.crbegin(); it != orders.crend(); ++it)
            podWait(pod->recordOrder(*it, it->id));
    }

    std::unique_ptr<ProjectListProvider> shelf;
    // While set, it takes the place of the library in loadCartBook().
    std::shared_ptr<QPromise<BookEditorProvider::Ptr>> held;
    // Holds a further pointer to each loaded book, so the destructor can dispose those the cart
    // did not.
    QList<BookEditorProvider::Ptr> loadedBooks;
    int loads = 0;
};

/// Answers the next modal dialog with `act` once it is shown.
void podCartOnNextDialog(std::function<void(QDialog*)> act)
{
    // The timer fires once the event loop turns, which happens while the caller waits for the
    // dialog's answer. It looks up to 400 times, with at most about 5 ms of events in between, and
    // reports a failure if no modal dialog appears.
    QTimer::singleShot(0, [act = std::move(act)] {
        for (int i = 0; i < 400; ++i) {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                act(dialog);
                return;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ADD_FAILURE() << "no dialog";
    });
}

} // namespace

TEST_F(PodOrderCartTest, FurtherBooksKeepTheMainProductWithTheirOwnTrim)
{
    struct Case {
        const char* name;
        QString mainCode;
        PdfFormat format;
        int pages;
        QString expected;
    };
    // The further book keeps colour, quality, paper and finish of the main product and brings its
    // own trim: A4 gives 0827X1169 and landscape swaps the sides. Saddle stitching holds up to 48
    // pages, so 50 pages turn SS into PB. A code that cannot be split into six parts is no model
    // to follow, and the book then gets a default product for its own format.
    const Case cases[] = {
        {"saddle above 48 pages", QString::fromLatin1(kPodCartSaddleCode), PdfFormat::a4, 50, u"0827X1169.FC.STD.PB.080CW444.MXX"_s},
        {"saddle at 48 pages", QString::fromLatin1(kPodCartSaddleCode), PdfFormat::a4, 48, u"0827X1169.FC.STD.SS.080CW444.MXX"_s},
        {"own landscape trim", QString::fromLatin1(kPodCartGluedCode), PdfFormat::a4Landscape, 40,
         u"1169X0827.FC.STD.PB.080CW444.GXX"_s},
        {"same format", u"0850X0850.BW.PRE.CO.060UW444.MXX"_s, PdfFormat::luluSquare85, 30,
         u"0850X0850.BW.PRE.CO.060UW444.MXX"_s},
        {"no six-part code", u"SONDERDRUCK"_s, PdfFormat::a4, 40, u"0827X1169FCPREPB080CW444GXX"_s},
    };
    openBook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = libraryBook(u"Weiteres"_s, c.format);
        openCart(c.mainCode);
        // This book is loaded outside the cart, so no item owns it and the test has to dispose it
        // itself.
        auto further = pumpUntilFinished(BookEditorProvider::load(repo, executor, nullptr, nullptr, id, {}, &timers))
                           .result();
        EXPECT_EQ(state().cart().cartPackageId(*further, c.pages), c.expected);
        await(further->dispose());
        // The next round replaces the shelf, to which this screen still points, so the screen must
        // be gone by then.
        screen.reset();
    }

    // Without Lulu active, the further book starts from Lulu's default for itself.
    const QString id = libraryBook(u"Weiteres"_s, PdfFormat::a4);
    openCart(u"12345"_s, PodProviderKind::peecho);
    auto further =
        pumpUntilFinished(BookEditorProvider::load(repo, executor, nullptr, nullptr, id, {}, &timers)).result();
    // The code "12345" plays no part here. The default also depends on the pages: 20 give SS,
    // while 40 gave PB above.
    EXPECT_EQ(state().cart().cartPackageId(*further, 20), u"0827X1169.FC.PRE.SS.080CW444.GXX");
    await(further->dispose());
}

TEST_F(PodOrderCartTest, AddedBooksAreCountedRaisedToTheirBindingAndOwnedByTheirItem)
{
    openBook();
    const QString glued = libraryBook(u"Gebunden"_s, PdfFormat::square);
    openCart(QString::fromLatin1(kPodCartGluedCode));
    EXPECT_TRUE(screen->cartCard()->isVisible());
    add(glued);
    ASSERT_EQ(state().cart().items.size(), 1);
    // A reference into the cart's list, valid only until the list changes.
    const PodCartItem& item = state().cart().items.first();
    EXPECT_EQ(item.title, u"Gebunden");
    EXPECT_EQ(item.bookId, glued);
    EXPECT_EQ(item.pageCount, 32) << "perfect binding needs at least 32 pages";
    EXPECT_EQ(item.productCode, u"0750X0750.FC.STD.PB.080CW444.GXX");
    ASSERT_TRUE(item.editor);
    EXPECT_FALSE(state().cart().addingToCart);
    ASSERT_EQ(screen->cartCard()->entries().size(), 1);
    EXPECT_EQ(screen->cartCard()->entries().first().subtitle->text(), u"32 Seiten · 0750X0750.FC.STD.PB.080CW444.GXX");
    EXPECT_EQ(screen->cartCard()->entries().first().quantity->text(), u"1 Exemplar");

    // Removing the item disposes its book.
    const BookEditorProvider::Ptr editor = item.editor;
    screen->cartCard()->entries().first().remove->click();
    EXPECT_TRUE(state().cart().items.isEmpty());
    EXPECT_TRUE(editor->isDisposed());

    // The screen's close disposes the books still in the cart.
    add(glued);
    ASSERT_EQ(state().cart().items.size(), 1);
    // Kept for the same reason: after the close the cart can no longer be asked for its book.
    const BookEditorProvider::Ptr kept = state().cart().items.first().editor;
    pumpUntilFinished(state().dispose());
    EXPECT_TRUE(kept->isDisposed());
    EXPECT_FALSE(book->isDisposed()) << "the screen's own book is never disposed";
}

TEST_F(PodOrderCartTest, ABookThatLoadsAfterTheCloseIsDisposedAtOnce)
{
    openBook();
    const QString id = libraryBook(u"Spät"_s, PdfFormat::square);
    openCart();
    held = std::make_shared<QPromise<BookEditorProvider::Ptr>>();
    // A QPromise must be started before it can deliver a result to the waiting future.
    held->start();
    // The returned future is not waited for, since it cannot end before the promise below is
    // answered.
    state().cart().addBookToCart(id);
    EXPECT_TRUE(state().cart().addingToCart);
    EXPECT_FALSE(screen->cartCard()->addButton()->isVisible()) << "a progress ring stands in for the button";
    // Closes the screen while the load is still open.
    screen.reset();
    // Loaded directly and not through CartBooks, so it is missing from loadedBooks and the
    // destructor would not dispose it. The code behind the closed cart has to do that.
    auto late = pumpUntilFinished(BookEditorProvider::load(repo, executor, nullptr, nullptr, id, {}, &timers)).result();
    held->addResult(late);
    held->finish();
    // Cleared so that the destructor does not finish the promise a second time.
    held.reset();
    ASSERT_TRUE(pumpUntil([&] { return late->isDisposed(); }));
    drain();
}

TEST_F(PodOrderCartTest, AFailedLoadAddsNothingAndSaysWhy)
{
    openCart();
    // No project has this id, so the load itself fails. The adding flag must fall on this path
    // too, or the cart would stay locked in its adding state.
    add(u"gibt-es-nicht"_s);
    EXPECT_TRUE(state().cart().items.isEmpty());
    EXPECT_FALSE(state().cart().addingToCart);
    EXPECT_EQ(snackText(), u"Projekt nicht gefunden: gibt-es-nicht");
}

TEST_F(PodOrderCartTest, QuantityStepsDropTheQuoteAndAddingOrRemovingDropsTheTiersToo)
{
    openBook();
    const QString id = libraryBook(u"Zwei"_s, PdfFormat::square);
    openCart();
    // Puts a price and tier prices in place, so that each step below shows which of them it drops.
    const auto priced = [&] {
        state().update([&] {
            state().quote = PodQuote{};
            state().tiers = QMap<int, PodQuote>{{1, PodQuote{}}};
        });
    };
    priced();
    add(id);
    EXPECT_FALSE(state().quote);
    EXPECT_FALSE(state().tiers);

    priced();
    // The row is fetched again after each change, so the checks read the widgets the card shows
    // now and not those of an earlier state.
    PodCartCard::Entry entry = screen->cartCard()->entries().first();
    EXPECT_FALSE(entry.minus->isEnabled()) << "never below one copy";
    entry.plus->click();
    EXPECT_EQ(state().cart().items.first().quantity, 2);
    EXPECT_EQ(screen->cartCard()->entries().first().quantity->text(), u"2 Exemplare");
    EXPECT_FALSE(state().quote);
    EXPECT_TRUE(state().tiers) << "the tier prices cover the main book alone";
    EXPECT_TRUE(screen->cartCard()->entries().first().minus->isEnabled());
    screen->cartCard()->entries().first().minus->click();
    EXPECT_EQ(state().cart().items.first().quantity, 1);
    // The lower limit of one copy is held by the method itself, not just by the disabled minus
    // button.
    state().cart().changeCartQuantity(0, -1);
    EXPECT_EQ(state().cart().items.first().quantity, 1);

    state().update([&] { state().busy = true; });
    entry = screen->cartCard()->entries().first();
    EXPECT_FALSE(entry.plus->isEnabled());
    EXPECT_FALSE(entry.remove->isEnabled());
    EXPECT_FALSE(screen->cartCard()->addButton()->isEnabled());
    // Must be lifted before the removal below, as click() does nothing on a disabled button.
    state().update([&] { state().busy = false; });

    priced();
    EXPECT_TRUE(screen->quoteCard()->isVisible());
    screen->cartCard()->entries().first().remove->click();
    EXPECT_FALSE(state().quote);
    EXPECT_FALSE(state().tiers);
    EXPECT_FALSE(screen->quoteCard()->isVisible()) << "the price card goes until the price is asked again";
}

TEST_F(PodOrderCartTest, TheDialogOffersOnlyWhatCanStillBeAdded)
{
    uicheck::ThemeScope look;
    openBook();
    const QString first = libraryBook(u"Erstes"_s, PdfFormat::square);
    const QString second = libraryBook(u"Zweites"_s, PdfFormat::square, 1);
    openCart();
    // Three of the five records miss one condition each: another service, no printable id, no page
    // count. Of the remaining two, o-2 goes into the cart below, which leaves o-1 as the only
    // order to offer.
    PodOrderRecord other = luluOrder(u"o-peecho"_s);
    other.provider = PodProviderKind::peecho;
    PodOrderRecord noPrintable = luluOrder(u"o-none"_s, std::nullopt);
    PodOrderRecord noPages = luluOrder(u"o-pages"_s);
    noPages.pageCount.reset();
    storeOrders({luluOrder(u"o-1"_s), other, noPrintable, noPages, luluOrder(u"o-2"_s)});
    add(first);
    state().cart().addRepeatToCart(luluOrder(u"o-2"_s));

    const PodCartOffer offer = state().cart().cartOffer();
    QStringList books;
    for (const ProjectSummary& s : offer.books)
        books << s.project.id;
    EXPECT_EQ(books, QStringList{second}) << "neither the main book nor one in the cart";
    ASSERT_EQ(offer.orders.size(), 1);
    EXPECT_EQ(offer.orders.first().id, u"o-1");

    // The dialog lists both groups and answers the tapped order.
    QStringList shown;
    // Armed before addToCart(), which opens the dialog and does not finish until it is answered.
    podCartOnNextDialog([&](QDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>();
        ASSERT_TRUE(list);
        // The group headings are rows of the same list, so they are collected along with the books
        // and orders.
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        saveWidgetShot(*dialog, "pod_order_cart_picker");
        uicheck::expectUiClean(*dialog, "pod_order_cart_picker");
        // Orders come after the books, so the last row is o-1. The signal is emitted directly in
        // place of a mouse click.
        QListWidgetItem* order = list->item(list->count() - 1);
        emit list->itemClicked(order);
    });
    pumpUntilFinished(state().cart().addToCart());
    EXPECT_EQ(shown.value(0), u"Aus der Bibliothek (Druckdateien werden neu erstellt)");
    EXPECT_EQ(shown.value(1), u"Zweites\n1 Szene");
    EXPECT_TRUE(shown.contains(u"Nachdruck früherer Aufträge (bei Lulu gespeicherte Druckdateien)"_s));
    EXPECT_EQ(shown.constLast(), u"Früher o-1\nNr. o-1 · 03.02.2026 · 36 Seiten · 0850X0850.FC.STD.PB.080CW444.GXX");
    // The book added first, the repeat of o-2 and now o-1, which is appended at the end.
    ASSERT_EQ(state().cart().items.size(), 3);
    const PodCartItem& repeat = state().cart().items.last();
    EXPECT_TRUE(repeat.isRepeat());
    EXPECT_EQ(repeat.pageCount, 36);
    // A repeat is ordered by the id of the stored print file, so it has no editor and nothing to
    // dispose on removal.
    EXPECT_EQ(repeat.lineItem().printableId, 7);
    EXPECT_EQ(repeat.lineItem().product.trimSize, u"210x210");
    EXPECT_FALSE(repeat.editor);
}

TEST_F(PodOrderCartTest, WithNothingToOfferTheDialogSaysSo)
{
    // The library holds just the main book and no order is stored, so both groups of the offer are
    // empty.
    openCart();
    QString text;
    // Starts as true, so the check below also fails if the dialog never appeared.
    bool hasList = true;
    podCartOnNextDialog([&](QDialog* dialog) {
        hasList = dialog->findChild<QListWidget*>() != nullptr;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            text += label->text() + u"\n"_s;
        QStringList buttons;
        for (const QPushButton* b : dialog->findChildren<QPushButton*>())
            buttons << b->text();
        EXPECT_EQ(buttons, QStringList{u"Abbrechen"_s});
        // Closing the dialog without a choice lets addToCart() finish, and the cart must stay
        // empty.
        dialog->reject();
    });
    pumpUntilFinished(state().cart().addToCart());
    EXPECT_FALSE(hasList);
    EXPECT_TRUE(text.contains(u"Keine weiteren Bücher und keine nachdruckbaren Aufträge vorhanden."_s)) << text.toStdString();
    EXPECT_TRUE(state().cart().items.isEmpty());
}

TEST_F(PodOrderCartTest, AQuoteWithTwoCartBooksCountsAllCopiesAndAHiddenCartStaysOut)
{
    QList<Json> bodies;
    // Plays Lulu's price service: 4.00 for each copy plus 5.00 shipping, so six copies cost 29.00.
    // Other requests get a 404 and are not stored, so `bodies` counts price requests alone.
    backend->lulu = [&](const QString& method, const QString& path, const Json& body) -> std::pair<int, Json> {
        if (method != u"POST" || path != u"/print-job-cost-calculations/")
            return {404, Json{{"detail", "unknown"}}};
        bodies.append(body);
        double print = 0;
        for (const Json& item : body.at("line_items"))
            print += 4.0 * item.at("quantity").get<int>();
        return {200, Json{{"line_item_costs", Json::array()},
                          {"shipping_cost", Json{{"total_cost_incl_tax", 5.0}}},
                          {"total_tax", 0.0},
                          {"total_cost_incl_tax", print + 5.0},
                          {"currency", "EUR"}}};
    };
    openBook();
    const QString a = libraryBook(u"Anna"_s, PdfFormat::a4);
    const QString b = libraryBook(u"Ben"_s, PdfFormat::square);
    openCart(QString::fromLatin1(kPodCartGluedCode));
    state().update([&] {
        state().delivery().nameCtrl = u"Ida Imprint"_s;
        state().delivery().street1Ctrl = u"Hauptstraße 5"_s;
        state().delivery().postcodeCtrl = u"10115"_s;
        state().delivery().cityCtrl = u"Berlin"_s;
        state().delivery().phoneCtrl = u"+49 30 901820"_s;
        state().qtyCtrl = u"2"_s;
        // Known options: the quote does not ask for them first.
        state().shippingOptions = QList<PodShippingOption>{};
    });
    add(a);
    add(b);
    ASSERT_EQ(state().cart().items.size(), 2);
    // Two steps take Anna from one copy to three, giving the books different quantities that
    // cannot be mixed up in the request.
    state().cart().changeCartQuantity(0, 1);
    state().cart().changeCartQuantity(0, 1);

    pumpUntilFinished(state().getQuote());
    ASSERT_TRUE(state().quote) << snackText().toStdString();
    // Two copies of the main book, three of Anna and one of Ben.
    EXPECT_EQ(state().quote->quantity, 6);
    ASSERT_TRUE(screen->quoteCard()->card());
    const QList<QLabel*> labels = screen->quoteCard()->card()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel* l) { return l->text() == u"Preis (6 Exemplare)"; }));
    ASSERT_EQ(bodies.size(), 1);
    const Json& items = bodies.last().at("line_items");
    // The main book comes first and the cart's books follow in the order they were added. Each has
    // its own trim but the binding, paper and finish of the main product.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items.at(0).at("quantity").get<int>(), 2);
    EXPECT_EQ(items.at(1).at("quantity").get<int>(), 3);
    EXPECT_EQ(items.at(1).at("pod_package_id").get<std::string>(), "0827X1169.FC.STD.PB.080CW444.GXX");
    EXPECT_EQ(items.at(2).at("pod_package_id").get<std::string>(), "0750X0750.FC.STD.PB.080CW444.GXX");
    // The request carries the page count raised to the 32 pages of perfect binding, not the count
    // of the short book.
    EXPECT_EQ(items.at(2).at("page_count").get<int>(), 32);

    // Proof mode hides the card: the cart stays but no longer goes with a quote.
    screen->proofButton()->click();
    EXPECT_FALSE(screen->cartCard()->isVisible());
    // cartItems() and orderCart() give what goes along with an order and are empty while the card
    // is hidden; `items` still holds both books.
    EXPECT_TRUE(state().cart().cartItems().isEmpty());
    EXPECT_TRUE(state().cart().orderCart().isEmpty());
    pumpUntilFinished(state().getQuote());
    ASSERT_EQ(bodies.size(), 2);
    // Only the main book is left in the request, so the quantity falls from six to its own two
    // copies.
    EXPECT_EQ(bodies.last().at("line_items").size(), 1u);
    EXPECT_EQ(state().quote->quantity, 2);
    EXPECT_EQ(state().cart().items.size(), 2);

    // Back out of proof mode, the items go along again.
    screen->proofButton()->click();
    EXPECT_TRUE(screen->cartCard()->isVisible());
    EXPECT_EQ(state().cart().cartItems().size(), 2);
    EXPECT_EQ(state().cart().orderCart().size(), 2);
    saveWidgetShot(*screen, "pod_order_cart");
}
