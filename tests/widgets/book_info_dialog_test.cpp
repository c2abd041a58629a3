/*
 * Drives the book info dialog with a scripted lookup, and for covers with a loopback HTTP server
 * and timers advanced by hand. The dependencies go in through BookInfoDialogDeps; a constructed
 * dialog starts its lookup by itself, and the tests then spin the event loop until it reports
 * finished or the wanted state appears. Results are read back from child widgets found by object
 * name, so those names are part of what is tested.
 */
#include "widgets/book_info_dialog.h"

#include "../support/loopback_http.h"
#include "../support/manual_timers.h"
#include "../support/widget_shots.h"
#include "support/look_check.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPromise>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Hands back a future that is already finished, so a lookup needs no thread or delay. finish() has
// to come before the promise goes out of scope, because a QPromise destroyed unfinished cancels
// its future. An empty optional stands for a lookup that found nothing.
QFuture<std::optional<BookInfo>> infoReady(std::optional<BookInfo> info)
{
    QPromise<std::optional<BookInfo>> promise;
    promise.start();
    promise.addResult(std::move(info));
    promise.finish();
    return promise.future();
}

BookInfo infoRecord()
{
    BookInfo info;
    info.title = u"Die kleine Raupe Nimmersatt"_s;
    info.subtitle = u"Ein Bilderbuch"_s;
    info.authors = u"Eric C."_s;
    // Blanks rather than an empty string, so the test shows that a publisher of nothing but spaces
    // gets no row either.
    info.publisher = u"   "_s;
    info.publishedDate = u"2004"_s;
    info.pageCount = 32;
    info.categories = u"Kinderbücher, Tiere"_s;
    info.description = u"Eine Raupe frisst sich durch die Woche."_s;
    info.source = u"Open Library"_s;
    return info;
}

QString infoLabel(const QDialog& dialog, const char* name)
{
    const QLabel* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : u"<none>"_s;
}

} // namespace

TEST(BookInfoDialog, LooksUpOnceAndShowsTheIsbnAsGiven)
{
    uicheck::ThemeScope look;
    int calls = 0;
    QString asked;
    BookInfoDialogDeps deps;
    deps.lookup = [&](const QString& isbn) {
        ++calls;
        asked = isbn;
        return infoReady(infoRecord());
    };
    // The leading space is deliberate: it must reach the lookup unchanged, and it gives the
    // expected title two spaces after the dot, one from the heading and one from the ISBN.
    BookInfoDialog dialog(u" 978-3-16-148410-0"_s, deps);
    ASSERT_TRUE(spinUntil([&] { return dialog.isFinished(); }));
    dialog.adjustSize();
    dialog.repaint();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(asked, u" 978-3-16-148410-0"_s);
    EXPECT_EQ(infoLabel(dialog, "bookInfoTitle"), u"Buchinfos ·  978-3-16-148410-0"_s);
    EXPECT_EQ(infoLabel(dialog, "bookInfoPublisher"), u"<none>"_s); // blank publisher: no row
    EXPECT_EQ(infoLabel(dialog, "bookInfoPages"), u"32"_s);
    EXPECT_EQ(infoLabel(dialog, "bookInfoYear"), u"2004"_s);
    EXPECT_EQ(infoLabel(dialog, "bookInfoSource"), u"Quelle: Open Library"_s);
    EXPECT_EQ(dialog.findChild<QLabel*>(u"bookInfoCover"_s), nullptr); // no address, no image
    saveWidgetShot(dialog, "book_info_dialog");
    uicheck::expectUiClean(dialog, "book_info_dialog");
}

TEST(BookInfoDialog, NothingFoundShowsTheTwoLines)
{
    uicheck::ThemeScope look;
    BookInfoDialogDeps deps;
    deps.lookup = [](const QString&) { return infoReady(std::nullopt); };
    BookInfoDialog dialog(u"123"_s, deps);
    ASSERT_TRUE(spinUntil([&] { return dialog.isFinished(); }));
    const QWidget* box = dialog.findChild<QWidget*>(u"bookInfoNotFound"_s);
    ASSERT_TRUE(box);
    // Only the first line is pinned, up to and including its line break; the wording of the second
    // line is free to change.
    EXPECT_TRUE(box->findChild<QLabel*>()->text().startsWith(u"Zu dieser ISBN wurden keine Buchinfos gefunden.\n"_s));
    saveWidgetShot(dialog, "book_info_dialog_none");
    uicheck::expectUiClean(dialog, "book_info_dialog_none");
}

// Checks the address rule by itself first, then runs four dialogs against it: an image within the
// cap, one above the cap, one that never arrives and one with a file address.
TEST(BookInfoDialog, CoverOnlyOverHttpWithinTheCaps)
{
    EXPECT_TRUE(BookInfoDialog::isLoadableCoverUrl(QUrl(u"https://covers.example/m.jpg"_s)));
    EXPECT_TRUE(BookInfoDialog::isLoadableCoverUrl(QUrl(u"http://covers.example/m.jpg"_s)));
    EXPECT_FALSE(BookInfoDialog::isLoadableCoverUrl(QUrl(u"file:///etc/passwd"_s)));
    EXPECT_FALSE(BookInfoDialog::isLoadableCoverUrl(QUrl(u"qrc:/cover.png"_s)));
    EXPECT_FALSE(BookInfoDialog::isLoadableCoverUrl(QUrl(u"data:image/png;base64,AAAA"_s)));

    LoopbackHttpServer server;
    QImage image(60, 90, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The encoded size matters below: the byte cap is set against these PNG bytes, not against the
    // 60 by 90 pixels.
    const QByteArray png = pngBytes(image);
    server.setHandler([png](const RecordedHttpRequest& r, QTcpSocket* socket) {
        if (r.path == "/slow.png")
            return; // never answers
        LoopbackHttpServer::answer(socket, 200, png, "image/png");
    });
    // The dialogs get plain pointers to both objects, so these are declared first and outlive the
    // dialogs, which end with their blocks.
    QNetworkAccessManager http;
    ManualTimerSource timers;
    auto open = [&](const QString& address, qint64 cap) {
        BookInfo info = infoRecord();
        info.coverUrl = address;
        BookInfoDialogDeps deps;
        // Captures the record by value, since the lookup may still be called after this helper has
        // returned.
        deps.lookup = [info](const QString&) { return infoReady(info); };
        deps.http = &http;
        deps.timers = &timers;
        deps.coverMaxBytes = cap;
        return std::make_unique<BookInfoDialog>(u"9783161484100"_s, deps);
    };
    {
        auto dialog = open(server.baseUrl().toString() + u"/cover.png"_s, 1 << 20);
        // The label is tested for null before its pixmap is read, because it can be missing in the
        // first turns while the lookup is still being handled.
        ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QLabel*>(u"bookInfoCover"_s)
                                        && !dialog->findChild<QLabel*>(u"bookInfoCover"_s)->pixmap().isNull(); }));
    }
    {
        // A cap of one byte less than the image is the tightest case that must be refused.
        auto dialog = open(server.baseUrl().toString() + u"/big.png"_s, png.size() - 1);
        const qsizetype before = server.requests().size();
        ASSERT_TRUE(spinUntil([&] { return server.requests().size() > before; }));
        // A refused image gives no signal to wait for, so the answer gets twenty turns of up to 5
        // ms, about 100 ms at most, to arrive before the label is checked.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(dialog->findChild<QLabel*>(u"bookInfoCover"_s)->pixmap().isNull());
    }
    {
        auto dialog = open(server.baseUrl().toString() + u"/slow.png"_s, 1 << 20);
        // last() needs a non-empty list, which the requests of the two blocks above guarantee.
        ASSERT_TRUE(spinUntil([&] { return server.requests().last().path == "/slow.png"; }));
        // Moves the manual clock by 15 seconds without waiting. Afterwards no timer may be pending
        // and the label must still be there without a picture.
        timers.advance(15'000);
        QCoreApplication::processEvents();
        EXPECT_EQ(timers.pending(), 0);
        EXPECT_TRUE(dialog->findChild<QLabel*>(u"bookInfoCover"_s)->pixmap().isNull());
    }
    {
        // Counted before the dialog opens, so even a request sent straight from the constructor
        // would show up in the comparison.
        const qsizetype before = server.requests().size();
        auto dialog = open(u"file:///etc/hostname"_s, 1 << 20);
        ASSERT_TRUE(spinUntil([&] { return dialog->isFinished(); }));
        EXPECT_EQ(dialog->findChild<QLabel*>(u"bookInfoCover"_s), nullptr);
        EXPECT_EQ(server.requests().size(), before);
    }
}
