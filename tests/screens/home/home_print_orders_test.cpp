/*
 * Checks that the orders entry in the menu follows the print holder's state, and that a stored
 * order can be ordered again. The fixture adds a print holder and a recording host to the screen's
 * deps before it starts. A reorder then runs from the screen through loading the book to the host,
 * or ends in a message when the book can't be loaded.
 */
#include "home_fixture.h"

#include "providers/pod_provider.h"
#include "models/pod_order_record.h"

#include <gtest/gtest.h>

/// The shelf's way to the print orders: the menu entry and the reorder of a
/// stored order, over a print holder pinned to "set up".
class HomePrintOrdersTest : public HomeFixture {
protected:
    PodProvider pod;
    struct Reorder {
        QString bookId;
        qint64 quantity;
        QString reprintOf;
    };
    QList<Reorder> reorders;

    // Members of this class are destroyed before the base destructor runs, so the screen must go
    // here, while `pod` and `reorders` still exist.
    ~HomePrintOrdersTest() override { home.reset(); }

    void startWithPod()
    {
        /// Offers the reorder and notes each one.
        class ReorderHost : public NoHomeHost {
        public:
            explicit ReorderHost(QList<Reorder>& reorders) : m_reorders(reorders) {}
            bool offers(Screen screen) const override { return screen == Screen::reorder; }
            void reorderPrintedBook(QWidget*, BookEditorProvider& book, qint64 quantity, const QString& id) override
            {
                // The id comes from the loaded book, not from the order, so a match shows that the
                // right book was loaded.
                m_reorders.append({book.project().id, quantity, id});
            }

        private:
            QList<Reorder>& m_reorders;
        };
        // Must be set before `start()`, which calls it while it puts the deps together.
        extraDeps = [this](HomeDeps& deps) {
            deps.pod = &pod;
            deps.host = std::make_shared<ReorderHost>(reorders);
        };
        start();
    }
};

TEST_F(HomePrintOrdersTest, TheOrdersEntryComesFirstWhilePrintingIsSetUp)
{
    pod.setState(false, 0);
    startWithPod();
    EXPECT_FALSE(home->menuValues(false).contains(QStringLiteral("orders")));
    // The same screen is asked again without a restart, so the menu has to read the current state.
    pod.setState(true, 2);
    // `value(0)` gives an empty string for an empty list, so a missing entry fails the check
    // instead of crashing.
    EXPECT_EQ(home->menuValues(false).value(0), QStringLiteral("orders"));
    EXPECT_EQ(home->menuValues(true).value(0), QStringLiteral("orders"));
}

TEST_F(HomePrintOrdersTest, AReorderLoadsTheBookAndAMissingOneIsReported)
{
    const Project book = addBook(QStringLiteral("Rasko druckt"));
    startWithPod();
    PodOrderRecord record;
    record.id = QStringLiteral("LU-42");
    record.projectId = book.id;
    record.quantity = 3;
    home->reorder(record);
    ASSERT_TRUE(waitUntil([&] { return !reorders.isEmpty(); }));
    EXPECT_EQ(reorders[0].bookId, book.id);
    EXPECT_EQ(reorders[0].quantity, 3);
    EXPECT_EQ(reorders[0].reprintOf, QStringLiteral("LU-42"));

    // No book has this id, so loading fails before the host is reached and the list stays at one
    // entry.
    record.projectId = QStringLiteral("gone");
    home->reorder(record);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Buch konnte nicht geladen werden: "))) << snackText().toStdString();
    EXPECT_EQ(reorders.size(), 1);
}
