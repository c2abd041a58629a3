/*
 * Checks how the order screen judges a book before printing: image resolution, page size against a
 * service's product, the summary card, and the full print check with its waiting dialog. The tests
 * prepare a book, choose a service, open the screen and then read the answers from its state or
 * widgets. Pictures are PNG headers without pixels, and a scripted print check hands out a future
 * that stays open until the test answers it, so the waiting time itself can be inspected. Order
 * matters: setting image names replaces the book object, so it comes before the screen is opened.
 */
#include "pod_order_screen_fixture.h"
#include "providers/book_editor/book_details_controller.h"

#include "screens/pdf_preview/print_preflight.h"
#include "screens/pod_order/pod_order_preflight_card.h"
#include "services/pod/print_preflight_service.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QFile>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

/// A PNG that holds only its signature and header chunk: its size can be
/// read, its pixels cannot (a reader that decodes fails on it).
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The bitwise CRC-32 that PNG requires for its chunks, starting from all ones and inverted at
    // the end. `0u - (crc & 1u)` is an all-ones mask when the low bit is set and 0 otherwise, so
    // the polynomial is applied without a branch.
    const auto crc32 = [](const QByteArray& data) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : data) {
            crc ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG stores its integers with the high byte first, whatever the byte order of the machine
    // running the test.
    const auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    // Name and data are kept together because the chunk's CRC covers both, but not the length
    // field in front of them.
    QByteArray chunk = "IHDR" + be32(width) + be32(height);
    // The explicit length is needed: without it the zero bytes would end the string after two
    // characters.
    chunk += QByteArray("\x08\x06\x00\x00\x00", 5);  // 8 bit RGBA, no interlace
    // An empty IDAT chunk after the header: the reader stops at its name, so
    // the size is known although no picture data follows.
    const QByteArray idat = "IDAT";
    // The 13 counts the header's data alone: 4 bytes width, 4 bytes height and the 5 bytes above,
    // without the name. The `be32(0)` after the header's CRC is the length of the empty IDAT
    // chunk.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(crc32(chunk)) + be32(0) + idat +
           be32(crc32(idat));
}

/// A print check whose answer the test gives.
class ScriptedPreflight : public PrintPreflight {
public:
    // Keeps the request and returns a future that stays pending until answer() or fail() is
    // called. Each run replaces the promise, so a run has to be answered before the next one
    // starts; destroying an unfinished QPromise cancels its future.
    QFuture<std::shared_ptr<const PreflightReport>> run(const PreflightRequest& request) override
    {
        requests.append(request);
        promise = std::make_shared<QPromise<std::shared_ptr<const PreflightReport>>>();
        promise->start();
        return promise->future();
    }
    // Collects the report instead of opening a window, so a test can count how often a result was
    // presented.
    void showPrintPreflightDialog(QWidget*, const std::shared_ptr<const PreflightReport>& report) override
    {
        shown.append(report);
    }
    // Ends the latest run with a report that holds one passed check. Needs a preceding run(),
    // since `promise` is null before it.
    void answer()
    {
        PreflightReport report;
        report.checks.append(PreflightCheck{u"Bilder"_s, PreflightSeverity::ok, u"ok"_s, {}});
        // The result goes in before finish(), because a finished promise takes no more results.
        promise->addResult(std::make_shared<const PreflightReport>(report));
        promise->finish();
    }
    // Ends the latest run with an exception, which reaches whoever waits on the future. Like
    // answer(), it needs a preceding run().
    void fail()
    {
        promise->setException(std::make_exception_ptr(UserError(QStringLiteral("kaputt"))));
        promise->finish();
    }

    QList<PreflightRequest> requests;
    QList<std::shared_ptr<const PreflightReport>> shown;
    std::shared_ptr<QPromise<std::shared_ptr<const PreflightReport>>> promise;
};

class PodOrderChecksTest : public PodOrderScreenFixture {
protected:
    /// The book's page size as a custom format.
    void setPageMm(qint64 width, qint64 height)
    {
        BookDetailsUpdate update;
        update.pageFormat = u"custom"_s;
        update.customWidthMm = std::optional<qint64>(width);
        update.customHeightMm = std::optional<qint64>(height);
        // Waiting here lets the caller compare sizes right after the call, without an update still
        // in flight.
        await(book->details().updateBookDetails(update));
    }
    /// Writes `bytes` as `name` into the book's images folder.
    void writeImage(const QString& name, const QByteArray& bytes)
    {
        // The images folder may not exist yet, and QFile does not create missing folders when it
        // opens a file.
        QDir().mkpath(book->imagesDir());
        QFile f(QDir(book->imagesDir()).filePath(name));
        // A failed ASSERT leaves this helper but not the calling test, which would go on without
        // the image. On success the file is flushed and closed when `f` goes out of scope.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    /// Sets the cover and scene image names in the stored book and reopens it.
    void setImageNames(std::optional<QString> cover, const std::vector<std::optional<QString>>& scenes)
    {
        // Copied, not referenced: the id is needed for open() after the book object is gone.
        const QString id = book->project().id;
        Project p = repo.loadProject(id).value();
        p.coverImageFile = cover;
        repo.updateProject(p);
        std::vector<Scene> stored = repo.loadScenes(id);
        // The shorter list sets the end, so scenes beyond the given names keep their image. A
        // nullopt entry removes the scene's image name.
        for (std::size_t i = 0; i < scenes.size() && i < stored.size(); ++i) {
            stored[i].imageFile = scenes[i];
            repo.updateScene(stored[i]);
        }
        // The names were written straight to the repository, past the open book, so it has to be
        // loaded again. The old book is disposed of and destroyed before open() creates its
        // successor; references to it do not survive this call.
        await(book->dispose());
        book.reset();
        open(id);
    }
    QStringList lowRes() { return await(state().lowResImages()).result(); }
    QString snackText()
    {
        // No message on display gives an empty string, which lets a test check that nothing was
        // reported.
        SnackBarView* snack = SnackHost::of(screen.get())->current();
        return snack ? snack->message() : QString();
    }
};

} // namespace

// The dpi value is the image's long side in pixels divided by the page's long side in inches. The
// cover gives 1000 / 7.874 = 127. Image b is portrait: its 2362 px count, while its 1200 px would
// give 152.
TEST_F(PodOrderChecksTest, LowResolutionComparesLongSidesAndReadsOnlyTheHeader)
{
    openBook();
    useService(PodProviderKind::lulu);
    // 200 mm = 7.874 in: 2048 px give 260 dpi, 2362 px 299.97 dpi, 2363 px 300.1 dpi.
    writeImage(u"cover.png"_s, pngHeaderOnly(1000, 500));
    writeImage(u"a.png"_s, pngHeaderOnly(2048, 2048));
    writeImage(u"b.png"_s, pngHeaderOnly(1200, 2362));
    writeImage(u"c.png"_s, pngHeaderOnly(2363, 2363));
    setImageNames(u"cover.png"_s, {u"a.png"_s, u"b.png"_s, u"c.png"_s});
    setPageMm(200, 200);
    openScreen();
    // The limit applies to the unrounded value: 299.97 dpi is listed although it is displayed as
    // 300, and 300.1 dpi is not listed.
    EXPECT_EQ(lowRes(), (QStringList{u"Cover – 127 dpi"_s, u"Seite 1 – 260 dpi"_s, u"Seite 2 – 300 dpi"_s}));
}

TEST_F(PodOrderChecksTest, UnreadableMissingAndAbsentImagesAreLeftOut)
{
    openBook();
    useService(PodProviderKind::lulu);
    writeImage(u"junk.png"_s, "not an image");
    writeImage(u"small.png"_s, pngHeaderOnly(1200, 2400));
    // The cover's name is set but its file is gone; scene 1 is unreadable,
    // scene 2 has no image, scene 3 is a portrait image on an A5 page.
    setImageNames(u"gone.png"_s, {u"junk.png"_s, std::nullopt, u"small.png"_s});
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.pageFormat = u"a5"_s;
        return u;
    }()));
    openScreen();
    // The long side of A5 is 210 mm = 8.268 in, so 2400 px give 290 dpi. The missing cover and the
    // unreadable first scene yield no entry instead of an error.
    EXPECT_EQ(lowRes(), QStringList{u"Seite 3 – 290 dpi"_s});
    // The cover file is missing, but a cover is set: no warning about it.
    const QStringList warnings = state().preflightWarnings();
    EXPECT_FALSE(warnings.contains(u"Kein Titelbild gesetzt – das Cover bleibt leer."_s));
    // One scene, not two: the unreadable picture still has a name and so does not count as absent.
    EXPECT_TRUE(warnings.contains(u"1 Szene ohne Bild wird als leere Fläche gedruckt."_s));
}

TEST_F(PodOrderChecksTest, FormatFitTable)
{
    // `verdict` tells whether formatFit() returns anything at all; in rows where it is false the
    // fields after it are not compared. A `hints` of -1 leaves the number of hints unchecked.
    struct Case {
        const char* name;
        PodProviderKind kind;
        qint64 width, height;
        QString code;
        bool verdict;
        bool fits;
        QString message;  // contained in the fit or mismatch message
        std::optional<PdfFormat> suggested;
        int hints;
    };
    // The Expresta rows pin the tolerance at 1.5 mm a side, limit included: 201.5 × 198.5 fits a
    // 200 mm book, 201.6 does not. Turning comes first: 210 × 297 becomes 297 × 210 for the 300 ×
    // 200 book, which still misses by 10 mm in height. For Lulu, 8.5 in are 215.9 mm, so a 217 mm
    // book is 1.1 mm off and fits, while a 200 mm book is 15.9 mm off.
    const Case cases[] = {
        {"no service, nothing to say", PodProviderKind::none, 200, 200, {}, false, false, {}, {}, 0},
        {"1.5 mm off on each side fits", PodProviderKind::expresta, 200, 200,
         uR"({"product_type_id": 4, "size_w": 201.5, "size_h": 198.5})"_s, true, true,
         u"entspricht dem Expresta-Format"_s, {}, 0},
        {"1.6 mm off on one side does not", PodProviderKind::expresta, 200, 200,
         uR"({"product_type_id": 4, "size_w": 201.6, "size_h": 200})"_s, true, false,
         u"passt nicht zur gewählten Expresta-Größe"_s, {}, 0},
        {"the portrait product is turned to the landscape book", PodProviderKind::expresta, 297, 210,
         uR"({"product_type_id": 4, "size_w": 210, "size_h": 297, "size_name": " A4 "})"_s, true, true,
         u"Das Buchformat (29,7 × 21 cm) entspricht dem Expresta-Format A4."_s, {}, 0},
        {"a turned size that does not fit suggests the turned format", PodProviderKind::expresta, 300, 200,
         uR"({"product_type_id": 4, "size_w": 210, "size_h": 297})"_s, true, false, u"(29,7 × 21 cm)"_s,
         PdfFormat::a4Landscape, 0},
        {"the book's own size always fits", PodProviderKind::expresta, 190, 230,
         uR"({"product_type_id": 4, "custom_size": true})"_s, true, true,
         u"Das Buchformat (19 × 23 cm) entspricht dem Expresta-Format 19 × 23 cm."_s, {}, 0},
        {"no product, no verdict", PodProviderKind::expresta, 200, 200, uR"({"size_w": 200, "size_h": 200})"_s,
         false, false, {}, {}, 0},
        {"no number, no verdict", PodProviderKind::expresta, 200, 200,
         uR"({"product_type_id": 4, "size_w": "200", "size_h": 200})"_s, false, false, {}, {}, 0},
        {"not JSON, no verdict", PodProviderKind::expresta, 200, 200, u"12345"_s, false, false, {}, {}, 0},
        {"epubli A5", PodProviderKind::epubli, 148, 210, {}, true, true,
         u"entspricht dem epubli-Format A5 Hochformat."_s, {}, 0},
        {"epubli square book", PodProviderKind::epubli, 200, 200, {}, true, false,
         u"Das nächstgelegene epubli-Format ist Quadrat (20,5 × 20,5 cm)."_s, PdfFormat::epubliSquare, 1},
        {"epubli Taschenbuch has no page format to switch to", PodProviderKind::epubli, 130, 195, {}, true, false,
         u"Taschenbuch"_s, {}, 1},
        {"Lulu 8.5 in square on a 217 mm book fits", PodProviderKind::lulu, 217, 217,
         u"0850X0850FCPREPB080CW444GXX"_s, true, true, u"entspricht dem Lulu-Format"_s, {}, 0},
        {"Lulu 8.5 in square on a 200 mm book", PodProviderKind::lulu, 200, 200, u"0850X0850FCPREPB080CW444GXX"_s,
         true, false, u"passt nicht zum gewählten Lulu-Format (21,6 × 21,6 cm)"_s, PdfFormat::luluSquare85, -1},
    };
    openBook();
    // The chosen service stays Lulu for the whole table; formatFit() is given the service of each
    // row as its argument.
    useService(PodProviderKind::lulu);
    openScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPageMm(c.width, c.height);
        state().productCodes().skuCtrl = c.code;
        const std::optional<PodFormatVerdict> v = state().formatFit(c.kind);
        // A wrong presence ends the whole test, not just the row, so the lines below can rely on
        // `v` matching the table.
        ASSERT_EQ(v.has_value(), c.verdict);
        if (!v)
            continue;
        EXPECT_EQ(v->fit.has_value(), c.fits);
        // Comparing the two flags for inequality demands that exactly one of the messages is set,
        // never both or neither.
        EXPECT_NE(v->fit.has_value(), v->mismatch.has_value());
        const QString message = v->fit.value_or(v->mismatch.value_or(QString()));
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        // A mismatch may come without a suggestion, as when no page format of the app matches the
        // product, so both sides are optionals.
        EXPECT_EQ(v->suggested, c.suggested);
        if (c.hints >= 0) {
            EXPECT_EQ(v->hints.size(), c.hints);
        }
    }
}

TEST_F(PodOrderChecksTest, TheEpubliListNamesAllElevenFormats)
{
    openBook();
    useService(PodProviderKind::lulu);
    openScreen();
    setPageMm(200, 200);
    const std::optional<PodFormatVerdict> v = state().formatFit(PodProviderKind::epubli);
    // The `&&` keeps an empty verdict from being dereferenced, and the size check protects
    // `hints[0]` below. The hint comes with a mismatch, which is why the book is 200 mm square.
    ASSERT_TRUE(v && v->hints.size() == 1);
    EXPECT_TRUE(v->hints[0].startsWith(u"epubli-Formate: A4 Hochformat (21 × 29,7 cm) · "_s)) << v->hints[0].toStdString();
    // Ten separators stand between eleven names.
    EXPECT_EQ(v->hints[0].count(u" · "_s), 10);
}

TEST_F(PodOrderChecksTest, TheCardNamesTheBindingOfTheProductCode)
{
    struct Case {
        const char* code;
        const char* binding;
    };
    // The codes differ in the two letters before `080`. Every code also contains `CW` further on,
    // in `080CW444`, so a search for those letters anywhere would take the softcover for a
    // hardcover; the position decides.
    const Case cases[] = {{"0850X0850FCPREPB080CW444GXX", "Softcover"},
                          {"0850X0850FCPRECW080CW444GXX", "Hardcover"},
                          {"0850X0850FCPRELW080CW444GXX", "Hardcover"},
                          {"0850X0850FCPRECO080CW444GXX", "Ringbindung"},
                          {"0850X0850FCPRESS080CW444GXX", "Heftbindung"}};
    openBook();
    useService(PodProviderKind::lulu);
    PodOrderScreen& s = openScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The form's own binding stays at paperback for Lulu; the card must not name it.
        state().update([&] { state().productCodes().skuCtrl = QString::fromLatin1(c.code); });
        // value(0) gives an empty string when the card has no lines, so the checks below fail with
        // a message instead of reading out of range.
        const QString line = s.preflightCard()->lines().value(0);
        EXPECT_TRUE(line.endsWith(u"für "_s + QString::fromLatin1(c.binding) + u"."_s)) << line.toStdString();
        // Both numbers come from the geometry, so the test holds for whatever page count the
        // sample book has.
        EXPECT_TRUE(line.startsWith(u"Innenteil: %1 Seiten (gerade) · Mindestens %2"_s.arg(state().geometry().pageCount())
                                        .arg(state().geometry().minPages())))
            << line.toStdString();
    }
}

TEST_F(PodOrderChecksTest, TheCardSumsUpBlockersMismatchAndWarnings)
{
    openBook();
    useService(PodProviderKind::lulu);
    setPageMm(200, 200);
    PodOrderScreen& s = openScreen();
    PodPreflightCard* card = s.preflightCard();
    state().update([&] { state().productCodes().skuCtrl = u"0850X0850FCPREPB080CW444GXX"_s; });
    // Three scenes without images, no cover, no back content, a 200 mm book on 8.5 in.
    const QStringList lines = card->lines();
    // Protects `lines[1]` below: the card has the pages line, the mismatch and four more lines
    // here.
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[1].startsWith(u"Das Buchformat (20 × 20 cm) passt nicht"_s)) << lines[1].toStdString();
    // Comparing the whole remainder fixes the order of the warnings and fails on any additional
    // line.
    EXPECT_EQ(lines.mid(2), (QStringList{u"3 Szenen ohne Bild werden als leere Flächen gedruckt."_s,
                                         u"Kein Titelbild gesetzt – das Cover bleibt leer."_s,
                                         u"Die Rückseite ist leer (kein Bild und kein Klappentext)."_s,
                                         u"Für besten Druck sollten alle Bilder ~300 dpi haben und randlose Motive "
                                         u"etwas über den Rand laufen (Beschnitt)."_s}));
    // Warnings and a format mismatch make the card not clean, but they are no blockers, and the
    // print check can still be opened.
    EXPECT_FALSE(card->isClean());
    EXPECT_FALSE(card->hasBlockers());
    EXPECT_TRUE(card->openButton()->isEnabled());
    // A quantity of 0 blocks the order: its message is listed under the pages line.
    state().update([&] { state().qtyCtrl = u"0"_s; });
    EXPECT_TRUE(card->hasBlockers());
    // Index 1 held the format mismatch before; a blocker moves ahead of it.
    EXPECT_EQ(card->lines().value(1), u"Bitte eine Menge von mindestens 1 angeben."_s);
}

TEST_F(PodOrderChecksTest, WithoutScenesTheCheckCannotBeOpened)
{
    // A book created from an empty scene list, so there is nothing to check.
    open(createBook({}));
    useService(PodProviderKind::lulu);
    PodOrderScreen& s = openScreen();
    EXPECT_FALSE(s.preflightCard()->openButton()->isEnabled());
}

TEST_F(PodOrderChecksTest, TheSwitchGoesThroughTheBookAndFollowsOnTheNextBuild)
{
    openBook();
    useService(PodProviderKind::lulu);
    setPageMm(200, 200);
    PodOrderScreen& s = openScreen();
    QStringList asked;
    bool answer = false;
    // Takes the place of the confirmation box. It captures `answer` by reference, so changing the
    // variable later changes the reply to the next question.
    scriptedPreview().confirmBy = [&](QWidget*, const QString& title, const QString& message, const QString& yes) {
        asked << title << message << yes;
        return QtFuture::makeReadyFuture(answer);
    };
    // The Expresta code is set although Lulu is the active service; the verdicts below name
    // Expresta explicitly.
    state().update([&] {
        state().productCodes().skuCtrl = uR"({"product_type_id": 4, "size_w": 210, "size_h": 297, "size_name": "A4"})"_s;
    });
    // The Expresta code names A4, the book is 20 × 20 cm: the box offers A4.
    ASSERT_EQ(state().formatFit(PodProviderKind::expresta)->suggested, PdfFormat::a4);
    // Cancelled: nothing changes.
    await(state().switchBookFormat(PdfFormat::a4, screen.get()));
    // Each question adds three strings, so three means it was asked exactly once, and the indexes
    // below are valid.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], u"Buchformat ändern?"_s);
    EXPECT_TRUE(asked[1].startsWith(u"Das Seitenformat des Buchs wird von "_s));
    EXPECT_EQ(asked[2], u"Umstellen"_s);
    EXPECT_EQ(book->project().pageFormat, u"custom"_s);
    answer = true;
    await(state().switchBookFormat(PdfFormat::a4, screen.get()));
    EXPECT_EQ(book->project().pageFormat, u"a4"_s);
    // The stored book has it, and the custom size stays as it was.
    const Project stored = repo.loadProject(book->project().id).value();
    EXPECT_EQ(stored.pageFormat, u"a4"_s);
    // The switch changes the format's name and leaves the custom width in place, so 200 is still
    // stored beside `a4`.
    EXPECT_EQ(stored.customWidthMm, std::optional<qint64>(200));
    EXPECT_TRUE(snackText().startsWith(u"Buchformat auf "_s)) << snackText().toStdString();
    // The code is unchanged; the book is now 210 × 297 mm itself, so the same product turns from
    // mismatch to fit.
    EXPECT_TRUE(state().formatFit(PodProviderKind::expresta)->fit.has_value());
    Q_UNUSED(s);
}

TEST_F(PodOrderChecksTest, TheEpubliBoxOffersTheSquareAndSwitchesOnClick)
{
    openBook();
    useService(PodProviderKind::lulu);
    setPageMm(200, 200);
    PodOrderScreen& s = openScreen();
    scriptedPreview().confirmBy = [](QWidget*, const QString&, const QString&, const QString&) {
        return QtFuture::makeReadyFuture(true);
    };
    PodFormatFitBox box(state());
    // The box stands outside the screen here, so the test calls refresh() itself after every
    // change of book or service.
    box.refresh(PodProviderKind::epubli);
    ASSERT_TRUE(box.switchButton());
    EXPECT_TRUE(box.switchButton()->text().startsWith(u"Buchformat auf "_s));
    box.switchButton()->click();
    // The click merely starts the switch. Its confirmation and update finish asynchronously, so
    // the event loop has to run until the book shows the new format.
    ASSERT_TRUE(pumpUntil([&] { return book->project().pageFormat == u"epubliSquare"_s; }));
    box.refresh(PodProviderKind::epubli);
    EXPECT_EQ(box.switchButton(), nullptr);
    EXPECT_TRUE(box.message().contains(u"entspricht dem epubli-Format Quadrat"_s)) << box.message().toStdString();
    // The Taschenbuch size has no page format: no switch.
    setPageMm(130, 195);
    box.refresh(PodProviderKind::epubli);
    EXPECT_TRUE(box.message().contains(u"Taschenbuch"_s));
    EXPECT_EQ(box.switchButton(), nullptr);
    // Without a service there is no verdict, and the message of the previous refresh has to
    // disappear.
    box.refresh(PodProviderKind::none);
    EXPECT_TRUE(box.message().isEmpty());
    EXPECT_TRUE(box.isHidden());
    Q_UNUSED(s);
}

TEST_F(PodOrderChecksTest, TheLowResolutionDialogListsTwelveAndCountsTheRest)
{
    openBook();
    QStringList entries;
    // Thirteen is one more than the dialog lists singly, the smallest number that needs the
    // closing line.
    for (int i = 1; i <= 13; ++i)
        entries << u"Seite %1 – 200 dpi"_s.arg(i);
    PodLowResDialog many(entries);
    EXPECT_TRUE(many.body().contains(u"Bei 13 Bildern liegt die Auflösung darunter"_s));
    // Twelve entries plus the line that counts the rest; that this equals the 13 inputs is a
    // coincidence.
    ASSERT_EQ(many.listed().size(), 13);
    EXPECT_EQ(many.listed().first(), u"• Seite 1 – 200 dpi"_s);
    EXPECT_EQ(many.listed()[11], u"• Seite 12 – 200 dpi"_s);
    EXPECT_EQ(many.listed().last(), u"… und 1 weitere"_s);
    EXPECT_EQ(many.orderButton()->text(), u"Trotzdem bestellen"_s);
    PodLowResDialog one({u"Cover – 120 dpi"_s});
    EXPECT_TRUE(one.body().contains(u"Bei 1 Bild liegt"_s));
    EXPECT_EQ(one.listed(), QStringList{u"• Cover – 120 dpi"_s});
}

TEST_F(PodOrderChecksTest, ThePrintCheckShowsItsReportOrItsFailure)
{
    openBook();
    useService(PodProviderKind::expresta);
    setPageMm(200, 200);
    PodOrderScreen& s = openScreen();
    auto preflight = std::make_shared<ScriptedPreflight>();
    // Replaced before the first run, so both runs below reach the scripted check.
    state().previewParts().preflight = preflight;

    // The request arrives during the call itself, so it can be examined at once while the future
    // is still pending.
    QFuture<void> opened = state().openPreflight(&s);
    ASSERT_EQ(preflight->requests.size(), 1);
    // A reference into the list of requests: the second run appends to that list and may move its
    // elements, so `r` must not be used after it.
    const PreflightRequest& r = preflight->requests[0];
    EXPECT_EQ(r.trimWidthMm, 200);  // no print trim yet: the book's page
    EXPECT_EQ(r.scenes.size(), 3);
    EXPECT_EQ(r.pageCount, state().geometry().pageCount());
    EXPECT_TRUE(r.forPrint);
    // The waiting dialog is up because the check has not been answered yet.
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_TRUE(dialog);
    // Escape does not close it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    preflight->answer();
    await(opened);
    EXPECT_EQ(preflight->shown.size(), 1);
    // The dialog may close after the future has finished, so the test waits for it instead of
    // looking once.
    EXPECT_TRUE(pumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));

    QFuture<std::shared_ptr<const PreflightReport>> failed = state().runPreflight(&s);
    preflight->fail();
    // The exception does not reach the caller: it becomes a null report and a fixed message, in
    // which the error's own text `kaputt` does not appear.
    EXPECT_EQ(await(failed).result(), nullptr);
    EXPECT_EQ(snackText(), u"Druckprüfung fehlgeschlagen."_s);
    EXPECT_TRUE(pumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}

TEST_F(PodOrderChecksTest, ACheckThatReturnsAfterTheCloseGivesNothing)
{
    openBook();
    useService(PodProviderKind::lulu);
    PodOrderScreen& s = openScreen();
    auto preflight = std::make_shared<ScriptedPreflight>();
    state().previewParts().preflight = preflight;
    QFuture<std::shared_ptr<const PreflightReport>> run = state().runPreflight(&s);
    // Disposing comes while the check is still running. The answer that follows is a valid report,
    // so the null result below stems from the closed state and not from a failure.
    await(state().dispose());
    preflight->answer();
    EXPECT_EQ(await(run).result(), nullptr);
    EXPECT_TRUE(snackText().isEmpty());
    // The dialog that nothing else could close is gone too.
    EXPECT_TRUE(pumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}
