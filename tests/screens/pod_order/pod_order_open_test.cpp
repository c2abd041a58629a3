/*
 * Opens the order screen through showPodOrderScreen and showPodOrderScreenWith and checks what
 * goes in at opening and what remains after closing. Form values are put into the settings, or an
 * order record into the print holder, before the screen opens. openAndClose then runs the test's
 * look on the restored screen and presses its close button. Edits are read back from the settings
 * or from the book's podSku after the returned future has finished.
 */
#include "pod_order_screen_fixture.h"

#include "utils/async.h"
#include "widgets/modal_screen.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

class PodOrderOpenTest : public PodOrderScreenFixture {
protected:
    /// Runs `open` (which shows the screen over `window` and returns when it
    /// closed); once the form was restored, runs `look` on the screen and
    /// closes it with its button.
    void openAndClose(QWidget& window, const std::function<void(PodOrderScreen&)>& look,
                      const std::function<QFuture<void>()>& open)
    {
        bool looked = false;
        // Queued before open() is called, so the lambda starts when the event loop turns. It
        // captures locals by reference, which holds because this function then waits below for the
        // end. A failed ASSERT inside leaves just the lambda; looked then stays false and is
        // reported at the bottom.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                PodOrderScreen* shown = nullptr;
                ASSERT_TRUE(spinEventsUntil([&] {
                    shown = window.findChild<PodOrderScreen*>();
                    return shown && shown->state().isRestored();
                }));
                look(*shown);
                looked = true;
                shown->closeButton()->click();
            },
            Qt::QueuedConnection);
        bool finished = false;
        const QFuture<void> closed = open();
        onFinished(closed, nullptr, [&finished](const QFuture<void>&) { finished = true; });
        // The screen opens without waiting: the caller goes on at once and
        // hears of the end (writes included) through its future.
        EXPECT_FALSE(finished);
        ASSERT_TRUE(spinEventsUntil([&] { return finished; }));
        EXPECT_TRUE(looked);
    }
};

} // namespace

TEST_F(PodOrderOpenTest, OpensRestoresAndRemembersTheFormWhenClosed)
{
    openBook();
    useService(PodProviderKind::lulu);
    QMap<QString, Json> form;
    form.insert(u"quantity"_s, Json("6"));
    form.insert(u"name"_s, Json("Bea"));
    settings.setPodOrderForm(form);
    QWidget window;
    window.resize(1100, 950);
    window.show();
    openAndClose(
        window,
        [](PodOrderScreen& s) {
            EXPECT_EQ(s.state().qtyCtrl, u"6");
            EXPECT_EQ(s.state().delivery().nameCtrl, u"Bea");
            // Typed after the restore, so the city can reach the settings only through the save on
            // closing. The restored quantity 6 has to survive that same save.
            s.state().update([&] { s.state().delivery().cityCtrl = u"Ulm"_s; });
        },
        [&] { return showPodOrderScreenWith(&window, *book, services(), {}, {}); });
    EXPECT_EQ(json::asString(settings.getPodOrderForm().value(u"city"_s)), u"Ulm");
    EXPECT_EQ(json::asString(settings.getPodOrderForm().value(u"quantity"_s)), u"6");
    EXPECT_EQ(book->project().podSku, u"") << "the other services' close writes nothing to the book";
}

TEST_F(PodOrderOpenTest, ReturnsOnlyAfterTheEpubliSettingsWereWritten)
{
    openBook();
    useService(PodProviderKind::epubli);
    QWidget window;
    window.resize(1100, 950);
    window.show();
    openAndClose(
        window,
        [](PodOrderScreen& s) {
            s.state().update([&] {
                s.state().binding = BookBinding::hardcover;
                s.state().epubliPaper = EpubliPaper::white170;
                s.state().epubli().epubliCoverBleedCtrl = u"12,5"_s;
            });
        },
        [&] { return showPodOrderScreenWith(&window, *book, services(), {}, {}); });
    // The book holder may be disposed right after the return: the write has ended.
    const auto stored = PodSkuMap::decode(book->project().podSku);
    // podSku holds a map of encoded entries, so reading takes two steps: decode the map, then
    // decode the entry under epubliBookKey().
    const auto settingsRead = EpubliBookSettings::decode(stored.value(PodSkuMap::epubliBookKey()));
    ASSERT_TRUE(settingsRead);
    EXPECT_EQ(settingsRead->binding, BookBinding::hardcover);
    EXPECT_EQ(settingsRead->paper, EpubliPaper::white170);
    // The decimal comma is understood: the typed 12,5 is stored as 12.5. The interior bleed, which
    // the test leaves alone, is stored as 3.0.
    EXPECT_DOUBLE_EQ(settingsRead->bleedCover, 12.5);
    EXPECT_DOUBLE_EQ(settingsRead->bleedInterior, 3.0);
    // Loaded from the repository as well, since the book in memory could carry the value without
    // it having been written.
    EXPECT_EQ(repo.loadProject(book->project().id)->podSku, book->project().podSku);

    // The stored settings win over the remembered form on the next opening.
    QMap<QString, Json> form;
    form.insert(u"binding"_s, Json("coil"));
    settings.setPodOrderForm(form);
    openScreen();
    EXPECT_EQ(state().binding, BookBinding::hardcover);
    EXPECT_EQ(state().epubli().epubliCoverBleedCtrl, u"12,5");
}

TEST_F(PodOrderOpenTest, TheOrdersListRepeatsAStoredOrderByItsId)
{
    openBook();
    useService(PodProviderKind::lulu);
    PodOrderRecord record;
    record.id = u"L-77"_s;
    record.provider = PodProviderKind::lulu;
    record.printableId = 5;
    record.packageId = u"0850X0850.FC.PRE.PB.080CW444.GXX"_s;
    record.pageCount = 36;
    // Waited for, because the screen gets just the id L-77 and has to find the finished record by
    // it.
    podWait(pod->recordOrder(record, u"ext-1"_s));
    QWidget window;
    window.resize(1100, 950);
    window.show();
    // Copied out during the look, as the checks run after the screen has closed.
    std::optional<PodOrderRecord> repeated;
    QString quantity;
    openAndClose(
        window,
        [&](PodOrderScreen& s) {
            repeated = s.state().reprint();
            quantity = s.state().qtyCtrl;
        },
        [&] { return showPodOrderScreen(&window, *book, services(), 4, u"L-77"_s); });
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->id, u"L-77");
    EXPECT_EQ(quantity, u"4");
}
