/*
 * Checks the report that is made before a book goes to print: image density, missing and empty
 * pages, cover, page count, safe zone and line art. PreflightFixture builds a small book with real
 * image files, and its report() runs PrintPreflightService and pumps the event loop until the
 * future is finished. The tests then find a check by its title with checkOf() and compare
 * severity, summary and item texts. Some call preflightImageSize() and preflightLooksNotLineArt()
 * directly, and the last ones look at progress and failure of the run itself.
 */
#include "services/pod/print_preflight_service.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// A book folder in a temporary directory with images made on demand.
struct PreflightFixture {
    TestTempDir dir;
    Project book{};
    QList<Scene> scenes;
    bool colouring = false;
    // Even, so a test that does not care about the page count gets no warning from it.
    int pageCount = 32;
    double trimW = 150;
    double trimH = 150;
    double bleed = 0;
    bool forPrint = true;

    // Writes the file and returns just the name, so that the call can be passed straight to
    // scene().
    QString image(const QString& name, int w, int h, QColor fill = Qt::white, const char* format = "PNG")
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(fill);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(img.save(dir.filePath(name), format));
        return name;
    }
    // The reference points into the list and holds until the next append, so callers use it in the
    // same statement. The default has text but no image, which makes a missing image but not an
    // empty page.
    Scene& scene(const QString& imageFile = {}, const QString& layout = u"imageTopTextBottom"_s,
                 const QString& pageType = u"normal"_s, const QString& text = u"Es war einmal."_s)
    {
        Scene s{};
        s.layout = layout;
        s.pageType = pageType;
        s.pageMode = u"combined"_s;
        s.sceneText = text;
        // An empty name leaves imageFile unset, which is different from naming a file that does
        // not exist.
        if (!imageFile.isEmpty())
            s.imageFile = imageFile;
        scenes.append(s);
        return scenes.last();
    }
    PdfFileForName resolver() const
    {
        // Copied into the lambda, so the resolver does not depend on the fixture.
        const QString root = dir.path();
        return [root](const std::optional<QString>& name) -> std::optional<QString> {
            if (!name || name->trimmed().isEmpty())
                return std::nullopt;
            // Does not look whether the file exists, so a missing image gets a path and the
            // service has to find out for itself.
            return root + u'/' + name->trimmed();
        };
    }
    QFuture<PreflightReport> start(std::function<void(int, int)> progress = {}) const
    {
        // The height comes before the width, which is easy to swap as both are plain numbers. The
        // service is a temporary that is gone when this returns, so the run must not depend on it.
        return PrintPreflightService().run(colouring, std::move(progress), pageCount, book, resolver(), scenes,
                                           trimH, trimW, bleed, forPrint);
    }
    PreflightReport report() const
    {
        QFuture<PreflightReport> f = pumpUntilFinished(start());
        return f.result();
    }
};

// The pointer leads into the report passed in, so that report must stay alive while it is used. A
// null result means that the check is absent, which is not the same as a check that is ok.
const PreflightCheck* checkOf(const PreflightReport& r, const QString& title)
{
    for (const PreflightCheck& c : r.checks)
        if (c.title == title)
            return &c;
    return nullptr;
}

QStringList titlesOf(const PreflightReport& r)
{
    QStringList out;
    for (const PreflightCheck& c : r.checks)
        out << c.title;
    return out;
}

// Gives an empty list for a null check, so a missing check shows as a failed comparison and not as
// a crash.
QStringList textsOf(const PreflightCheck* c)
{
    QStringList out;
    if (c)
        for (const PreflightItem& i : c->items)
            out << i.text;
    return out;
}

} // namespace

// The density is pixels divided by inches: 50.8 mm are 2 inches, so 600 px give 300 dpi, and 1024
// px on 150 mm give 173. Normally the larger axis counts; a full-bleed image fills the page, so
// the smaller one does: 600×300 gives 300 or 150. The bleed itself is not added to the size. 299
// px give 149.5, which is shown as 150 but is still an error, because the limit is applied before
// rounding.
TEST(PrintPreflightService, ResolutionByDensityAndBleed)
{
    struct Case {
        const char* name;
        int w, h;
        double trim;
        const char* layout;
        const char* mode;
        double bleed;
        // Empty when the image reaches 300 dpi and no item is expected.
        std::optional<PreflightSeverity> severity;
        const char* text;
    };
    using S = PreflightSeverity;
    const Case cases[] = {
        {"typical", 1024, 1024, 150, "imageTopTextBottom", "combined", 0, S::warning,
         "Szene 1: 1024×1024 px → 173 dpi bei 150 × 150 mm"},
        {"exactly 300", 600, 600, 50.8, "imageTopTextBottom", "combined", 0, std::nullopt, ""},
        {"exactly 150", 300, 300, 50.8, "imageTopTextBottom", "combined", 0, S::warning,
         "Szene 1: 300×300 px → 150 dpi bei 50,8 × 50,8 mm"},
        {"just below 150 rounds half up", 299, 299, 50.8, "imageTopTextBottom", "combined", 0, S::error,
         "Szene 1: 299×299 px → 150 dpi bei 50,8 × 50,8 mm"},
        {"combined takes the larger axis", 600, 300, 50.8, "imageTopTextBottom", "combined", 3, std::nullopt, ""},
        {"image-only bleed takes the smaller", 600, 300, 50.8, "imageOnly", "combined", 3, S::warning,
         "Szene 1: 600×300 px → 150 dpi bei 50,8 × 50,8 mm (randabfallend)"},
        {"own image page with bleed", 600, 300, 50.8, "imageTopTextBottom", "textThenImage", 3, S::warning,
         "Szene 1: 600×300 px → 150 dpi bei 50,8 × 50,8 mm (randabfallend)"},
        {"image-only without bleed is not full-bleed", 600, 300, 50.8, "imageOnly", "combined", 0, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreflightFixture f;
        f.trimW = f.trimH = c.trim;
        f.bleed = c.bleed;
        f.scene(f.image(u"a.png"_s, c.w, c.h), QString::fromLatin1(c.layout)).pageMode = QString::fromLatin1(c.mode);
        const PreflightReport r = f.report();
        const PreflightCheck* res = checkOf(r, u"Bildauflösung"_s);
        ASSERT_TRUE(res);
        if (!c.severity) {
            // The check stays in the report without findings, with its own summary.
            EXPECT_TRUE(res->items.isEmpty());
            EXPECT_EQ(res->severity, S::ok);
            EXPECT_EQ(res->summary, u"Alle 1 Bilder erreichen mind. 300 dpi."_s);
        } else {
            ASSERT_EQ(res->items.size(), 1);
            EXPECT_EQ(res->items[0].severity, *c.severity);
            EXPECT_EQ(res->items[0].text, QString::fromUtf8(c.text));
            EXPECT_EQ(res->severity, *c.severity);
        }
        const PreflightCheck* zone = checkOf(r, u"Sicherheitszone"_s);
        // The safe zone depends on the bleed and not on the layout, so it is also there for pages
        // whose image is not full-bleed.
        EXPECT_EQ(zone != nullptr, c.bleed > 0);
    }
}

TEST(PrintPreflightService, JpegSizeAndWarningSummary)
{
    PreflightFixture f;
    f.scene(f.image(u"a.jpg"_s, 1024, 1024, Qt::white, "JPEG"));
    // 2000 px on 150 mm give about 339 dpi, so this image is not listed and not counted in the
    // summary.
    f.scene(f.image(u"b.jpg"_s, 2000, 2000, Qt::white, "JPEG"));
    const PreflightReport r = f.report();
    const PreflightCheck* res = checkOf(r, u"Bildauflösung"_s);
    ASSERT_TRUE(res);
    EXPECT_EQ(textsOf(res), QStringList{u"Szene 1: 1024×1024 px → 173 dpi bei 150 × 150 mm"_s});
    EXPECT_EQ(res->summary,
              u"1 Bild(er) unter 300 dpi bei der Druckgröße – grenzwertig für den Druck (Details aufklappen)."_s);
}

TEST(PrintPreflightService, SizeComesFromTheHeaderAlone)
{
    TestTempDir dir;
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString path = dir.filePath(u"cut.png"_s);
    ASSERT_TRUE(img.save(path, "PNG"));
    // The chunks before the pixel data stay, the pixel data is cut short:
    // nothing left to decode, the size still readable.
    const qsizetype pixels = readFileBytes(path).indexOf("IDAT");
    // indexOf() gives −1 if the marker is not found, and the resize below would then cut at the
    // wrong place.
    ASSERT_GT(pixels, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Keeps the four letters of the chunk type and four bytes of its data.
    ASSERT_TRUE(file.resize(pixels + 8));
    file.close();
    // Proves that the file can no longer be decoded, so the size below cannot come from a full
    // load.
    EXPECT_TRUE(QImage(path).isNull());
    EXPECT_EQ(preflightImageSize(path), QSize(640, 480));
    EXPECT_EQ(preflightImageSize(dir.filePath(u"none.png"_s)), std::nullopt);
    QFile junk(dir.filePath(u"junk.png"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    EXPECT_EQ(preflightImageSize(junk.fileName()), std::nullopt);
}

// Four page types, dedication, imprint, authorBio and publisherProgram, are exempt from both
// checks, and chapter from the one for empty pages. An imageOnly page without its image is
// reported as missing but not as empty as well. Unknown layouts and page types are treated like a
// normal page with image and text.
TEST(PrintPreflightService, MissingAndEmptyPagesByPageType)
{
    struct Case {
        const char* layout;
        const char* pageType;
        const char* text;
        bool missing;
        bool empty;
    };
    const Case cases[] = {
        {"imageTopTextBottom", "normal", "Text", true, false},
        {"imageTopTextBottom", "normal", "  ", true, true},
        {"imageOnly", "normal", "", true, false},
        {"textOnly", "normal", "", false, true},
        {"textOnly", "normal", "Text", false, false},
        {"imageTopTextBottom", "dedication", "", false, false},
        {"imageTopTextBottom", "imprint", "", false, false},
        {"imageTopTextBottom", "authorBio", "", false, false},
        {"imageTopTextBottom", "publisherProgram", "", false, false},
        {"imageTopTextBottom", "chapter", "", true, false},
        {"unbekannt", "unbekannt", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "/" + c.pageType + "/" + c.text);
        PreflightFixture f;
        // A named image that is not on disk counts as no image.
        f.scene(u"fehlt.png"_s, QString::fromLatin1(c.layout), QString::fromLatin1(c.pageType),
                QString::fromLatin1(c.text))
            .title = u"  Wald  "_s;
        const PreflightReport r = f.report();
        const PreflightCheck* missing = checkOf(r, u"Fehlende Bilder"_s);
        const PreflightCheck* empty = checkOf(r, u"Leere Seiten"_s);
        // Both checks are in the report even without findings, so the pointers may be used below.
        ASSERT_TRUE(missing && empty);
        // The title is stored with spaces around it and has to appear trimmed in the label.
        EXPECT_EQ(textsOf(missing), c.missing ? QStringList{u"Szene 1 „Wald\": kein Bild hinterlegt"_s} : QStringList{});
        EXPECT_EQ(missing->severity, c.missing ? PreflightSeverity::error : PreflightSeverity::ok);
        EXPECT_EQ(textsOf(empty), c.empty ? QStringList{u"Szene 1 „Wald\": weder Text noch Bild"_s} : QStringList{});
        EXPECT_EQ(empty->severity, c.empty ? PreflightSeverity::warning : PreflightSeverity::ok);
        EXPECT_EQ(checkOf(r, u"Bildauflösung"_s)->summary, u"Keine Szenenbilder zum Prüfen."_s);
    }
}

// The cover is cropped to fill the page, so its tighter side sets the density: 1000 px on 100 mm
// give 254 dpi. For 1500×1000 on a square page a third of the width is lost, 1 − 1/1.5 = 33 %.
// 4000×6000 loses the same share of its height but still has 1016 dpi, so just the format is
// reported.
TEST(PrintPreflightService, CoverDensityAndAspect)
{
    struct Case {
        int w, h;
        // Compared as a list, so the order of the checks counts, and a cover check without
        // findings must be absent.
        QStringList titles;
        const char* coverSummary;
        const char* formatSummary;
        const char* ratio;
    };
    const QStringList base{u"Bildauflösung"_s, u"Fehlende Bilder"_s, u"Leere Seiten"_s};
    const Case cases[] = {
        // q exactly 1.12 passes; the 1000 px side gives 254 dpi on 100 mm.
        {1120, 1000, base + QStringList{u"Titelbild-Auflösung"_s, u"Seitenanzahl"_s},
         "Das Titelbild liegt bei dieser Druckgröße unter 300 dpi.", nullptr, nullptr},
        {1500, 1000,
         base + QStringList{u"Titelbild-Auflösung"_s, u"Titelbild-Format"_s, u"Seitenanzahl"_s},
         "Das Titelbild liegt bei dieser Druckgröße unter 300 dpi, weil es auf das Seitenformat beschnitten und "
         "dabei vergrößert wird (siehe „Titelbild-Format“).",
         "Das Titelbild (Querformat, 1500×1000 px) passt nicht zum Seitenformat 100 × 100 mm (quadratisch): es "
         "wird links und rechts 33 % beschnitten. Meist ist das falsche Druckformat gewählt – im Produktcode einen "
         "Trim im Buchformat nehmen (z. B. 9 × 7 in für Querformat, 8,5 × 8,5 in für quadratisch, A5/A4 für "
         "Hochformat).",
         "Bildseitenverhältnis 1.50 : 1, Seite 1.00 : 1"},
        {4000, 6000, base + QStringList{u"Titelbild-Format"_s, u"Seitenanzahl"_s}, nullptr,
         "Das Titelbild (Hochformat, 4000×6000 px) passt nicht zum Seitenformat 100 × 100 mm (quadratisch): es "
         "wird oben und unten 33 % beschnitten. Meist ist das falsche Druckformat gewählt – im Produktcode einen "
         "Trim im Buchformat nehmen (z. B. 9 × 7 in für Querformat, 8,5 × 8,5 in für quadratisch, A5/A4 für "
         "Hochformat).",
         "Bildseitenverhältnis 0.67 : 1, Seite 1.00 : 1"},
        {500, 500, base + QStringList{u"Titelbild-Auflösung"_s, u"Seitenanzahl"_s},
         "Das Titelbild ist für den Druck zu niedrig aufgelöst.", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        PreflightFixture f;
        f.trimW = f.trimH = 100;
        f.book.coverImageFile = f.image(u"cover.png"_s, c.w, c.h);
        const PreflightReport r = f.report();
        EXPECT_EQ(titlesOf(r), c.titles);
        // The title comparison above does not stop the test, so a missing check would be
        // dereferenced as null here.
        if (c.coverSummary)
            EXPECT_EQ(checkOf(r, u"Titelbild-Auflösung"_s)->summary, QString::fromUtf8(c.coverSummary));
        if (c.formatSummary) {
            const PreflightCheck* format = checkOf(r, u"Titelbild-Format"_s);
            EXPECT_EQ(format->severity, PreflightSeverity::warning);
            EXPECT_EQ(format->summary, QString::fromUtf8(c.formatSummary));
            EXPECT_EQ(textsOf(format), QStringList{QString::fromUtf8(c.ratio)});
        }
    }
    PreflightFixture f;
    f.trimW = f.trimH = 100;
    f.book.coverImageFile = f.image(u"cover.png"_s, 1500, 1000);
    // The temporary report lives until the end of this statement, and textsOf() copies the texts
    // out of it.
    EXPECT_EQ(textsOf(checkOf(f.report(), u"Titelbild-Auflösung"_s)),
              QStringList{u"Titelbild: 1500×1000 px → 254 dpi bei 100 × 100 mm"_s});
}

TEST(PrintPreflightService, SafeZoneCountsANamedMissingCover)
{
    PreflightFixture f;
    f.bleed = 3.175;
    // The spaces must be trimmed. The file does not exist, so density and format cannot be judged,
    // but a named cover still counts as a full-bleed page.
    f.book.coverImageFile = u" fehlt.png "_s;
    f.scene(f.image(u"a.png"_s, 4000, 4000), u"imageOnly"_s).title = u"Meer"_s;
    // Same image with the default layout, which is not full-bleed, so this scene must not be
    // listed.
    f.scene(f.image(u"b.png"_s, 4000, 4000));
    const PreflightReport r = f.report();
    EXPECT_FALSE(checkOf(r, u"Titelbild-Auflösung"_s));
    EXPECT_FALSE(checkOf(r, u"Titelbild-Format"_s));
    const PreflightCheck* zone = checkOf(r, u"Sicherheitszone"_s);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->severity, PreflightSeverity::warning);
    EXPECT_EQ(textsOf(zone), (QStringList{u"Titelbild (Cover)"_s, u"Szene 1 „Meer\": ganzseitiges Bild"_s}));
    // The bleed of 3.175 mm and the safe zone of about 6.3 mm add up to the 9,5 mm in the text.
    EXPECT_EQ(zone->summary,
              u"2 randabfallende Seite(n): Die äußeren 9,5 mm jedes Bildes werden beschnitten bzw. liegen in der "
              "Sicherheitszone – dort dürfen keine Gesichter, Texte oder wichtigen Details sitzen. Bitte in der "
              "Innenteil-Vorschau mit eingeblendeter Sicherheitszone prüfen."_s);
    EXPECT_EQ(r.checks.last().title, u"Sicherheitszone"_s);
}

// A page count of 0 means unknown and gives no warning. With forPrint off, neither check appears,
// although 31 pages and a bleed of 3 would otherwise bring both.
TEST(PrintPreflightService, PageCountAndSafeZoneOnlyForPrint)
{
    struct Case {
        int pages;
        bool forPrint;
        double bleed;
        std::optional<PreflightSeverity> severity;
        const char* summary;
        const char* zone;
    };
    using S = PreflightSeverity;
    const char* clean = "Keine randabfallenden Seiten – Texte liegen innerhalb der Sicherheitszone (6,3 mm).";
    const Case cases[] = {
        {0, true, 0, S::ok, "Seitenanzahl nicht ermittelbar.", nullptr},
        {31, true, 0, S::warning,
         "31 Seiten (ungerade). Buchbindung braucht eine gerade Seitenzahl – ggf. eine Leerseite ergänzen.", nullptr},
        {32, true, 2, S::ok, "32 Seiten (gerade) – passt für die Bindung.", clean},
        {31, false, 3, std::nullopt, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        PreflightFixture f;
        f.pageCount = c.pages;
        f.forPrint = c.forPrint;
        f.bleed = c.bleed;
        f.scene(f.image(u"a.png"_s, 4000, 4000));
        const PreflightReport r = f.report();
        const PreflightCheck* pages = checkOf(r, u"Seitenanzahl"_s);
        // Stops the test on a mismatch, so the optional may be read whenever the check is there.
        ASSERT_EQ(pages != nullptr, c.severity.has_value());
        if (pages) {
            EXPECT_EQ(pages->severity, *c.severity);
            EXPECT_EQ(pages->summary, QString::fromUtf8(c.summary));
            EXPECT_TRUE(pages->items.isEmpty());
        }
        const PreflightCheck* zone = checkOf(r, u"Sicherheitszone"_s);
        ASSERT_EQ(zone != nullptr, c.zone != nullptr);
        if (zone) {
            EXPECT_EQ(zone->severity, S::ok);
            EXPECT_EQ(zone->summary, QString::fromUtf8(c.zone));
        }
    }
}

TEST(PrintPreflightService, CountsChecksNotItems)
{
    PreflightFixture f;
    // 100 and 200 px on 150 mm give about 17 and 34 dpi: two items, but one check with an error.
    // The two scenes without an image make the second error, and the odd page count the one
    // warning.
    f.scene(f.image(u"a.png"_s, 100, 100));
    f.scene(f.image(u"b.png"_s, 200, 200));
    f.scene();
    f.scene();
    f.pageCount = 31;
    const PreflightReport r = f.report();
    EXPECT_EQ(r.errorCount(), 2);
    EXPECT_EQ(r.warningCount(), 1);
    EXPECT_EQ(r.overall(), PreflightSeverity::error);
    EXPECT_EQ(checkOf(r, u"Bildauflösung"_s)->summary,
              u"2 Bild(er) unter 150 dpi – für den Druck zu grob. Empfohlen: 300 dpi bei der gewählten Buchgröße."_s);
    EXPECT_EQ(checkOf(r, u"Fehlende Bilder"_s)->summary, u"2 Seite(n) mit Bild-Layout, aber ohne Bild."_s);

    PreflightFixture clean;
    clean.scene(clean.image(u"a.png"_s, 4000, 4000));
    const PreflightReport ok = clean.report();
    EXPECT_EQ(ok.overall(), PreflightSeverity::ok);
    EXPECT_EQ(ok.errorCount() + ok.warningCount(), 0);
}

TEST(PrintPreflightService, LineArtOnColouringBooks)
{
    PreflightFixture f;
    f.colouring = true;
    f.image(u"colour.png"_s, 200, 100, QColor(200, 40, 40));
    f.image(u"grey.png"_s, 200, 100, QColor(128, 128, 128));
    // Clean line art: white paper with black strokes.
    QImage lines(200, 100, QImage::Format_RGB32);
    lines.fill(Qt::white);
    {
        // The painter must be destroyed before the image is saved, hence the inner block.
        QPainter p(&lines);
        p.setPen(QPen(Qt::black, 3));
        p.drawEllipse(20, 10, 160, 80);
        p.drawLine(0, 50, 200, 50);
    }
    ASSERT_TRUE(lines.save(f.dir.filePath(u"lines.png"_s)));
    QFile junk(f.dir.filePath(u"junk.png"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("kein Bild");
    junk.close();
    // A file that cannot be read is not called unsuitable, so junk.png gives false like the clean
    // drawing.
    for (const auto& [name, notLineArt] : {std::pair{"colour.png", true}, std::pair{"grey.png", true},
                                           std::pair{"lines.png", false}, std::pair{"junk.png", false}})
        EXPECT_EQ(preflightLooksNotLineArt(f.dir.filePath(QString::fromLatin1(name))), notLineArt) << name;

    for (const char* name : {"colour.png", "grey.png", "lines.png", "junk.png"})
        f.scene(QString::fromLatin1(name));
    const PreflightReport r = f.report();
    const PreflightCheck* art = checkOf(r, u"Ausmalseiten"_s);
    ASSERT_TRUE(art);
    EXPECT_EQ(art->severity, PreflightSeverity::warning);
    EXPECT_EQ(textsOf(art), (QStringList{u"Szene 1: wirkt nicht wie reine Strichzeichnung"_s,
                                         u"Szene 2: wirkt nicht wie reine Strichzeichnung"_s}));

    // The scenes stay the same, so the check vanishes because of the book type alone.
    f.colouring = false;
    EXPECT_FALSE(checkOf(f.report(), u"Ausmalseiten"_s));
}

TEST(PrintPreflightService, ProgressOnTheCallersThread)
{
    PreflightFixture f;
    f.scene(f.image(u"a.png"_s, 400, 400));
    f.scene();
    QList<std::pair<int, int>> calls;
    bool elsewhere = false;
    QThread* const self = QThread::currentThread();
    QFuture<PreflightReport> run = f.start([&](int done, int total) {
        // Uses |= so that one call on another thread stays recorded whatever follows.
        elsewhere |= QThread::currentThread() != self;
        calls.append({done, total});
    });
    pumpUntilFinished(run);
    // The total is one more than the two scenes, and the count starts at 1, so the last call
    // reports completion.
    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(run.resultCount(), 1);
}

TEST(PrintPreflightService, ResolverFailureEndsTheRunWithoutReport)
{
    PreflightFixture f;
    f.scene(u"a.png"_s);
    QFuture<PreflightReport> run =
        PrintPreflightService().run(false, {}, 2, f.book,
                                    [](const std::optional<QString>&) -> std::optional<QString> {
                                        throw std::runtime_error("Ordner nicht lesbar");
                                    },
                                    f.scenes, 100, 100);
    pumpUntilFinished(run);
    // The exception is kept in the future and rethrown by result() with its type unchanged, so
    // callers must be ready for it there and not at run().
    EXPECT_THROW(run.result(), std::runtime_error);
}
