// The fixed-layout pages rendered by a real browser engine (Chromium from
// Debian, headless): every picture and every text line must lie inside the
// page's viewport, since a reading system shows exactly that box and cuts
// the rest.

#include "records/tables.h"
#include "services/epub/epub_export_service.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <unistd.h>

namespace {

// A font that cannot be opened gives empty bytes and no failure at this point.
QByteArray fitFontBytes(const char* name)
{
    QFile f(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A picture with some structure, so that a cut edge would show.
QString fitPicture(const TestTempDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QPainter p(&image);
    // A pen 8 wide is drawn centred on its path, so the inset of 4 lets the yellow frame cover
    // exactly the outermost 8 pixels on each side.
    p.setPen(QPen(Qt::yellow, 8));
    p.drawRect(image.rect().adjusted(4, 4, -4, -4));
    p.end();
    const QString path = dir.filePath(name);
    image.save(path, "JPEG");
    return path;
}

/// German running text of about `chars` characters in paragraphs.
QString fitText(int chars)
{
    static const QString sentence = QStringLiteral(
        "Der kleine Igel lief über die Wiese, an der alten Scheune vorbei, bis zum Bach, wo die Frösche quakten. ");
    QString out;
    int n = 0;
    // Adds whole sentences until the length is reached and then cuts, so a text may end in the
    // middle of a word. The sentence has 104 characters and every third is followed by a blank
    // line: 60 characters stay within the first sentence, 474 contain one paragraph break and 1006
    // contain three. Trimming can make the result slightly shorter than asked.
    while (out.size() < chars) {
        out += sentence;
        if (++n % 3 == 0)
            out += QStringLiteral("\n\n");
    }
    return out.left(chars).trimmed();
}

/// Every layout with a short, a middle and a long text (the longest scene of
/// a real book has about a thousand characters), pictures of three shapes.
EpubBuildInput fitBook(const TestTempDir& dir, const QString& format, double customW, double customH)
{
    EpubBuildInput in;
    in.project = Project{};
    in.project.id = QStringLiteral("0b6f3a52-7d4e-4a8b-9c1d-2e3f4a5b6c7d");
    in.project.title = QStringLiteral("Der Igel am Bach");
    in.project.author = QStringLiteral("Mara Klee");
    in.project.isbn = QStringLiteral("978-3-16-148410-0");
    in.project.summary = fitText(500);
    in.project.pageFormat = format;
    in.project.customWidthMm = customW;
    in.project.customHeightMm = customH;
    // Dedication, imprint and author page are switched on so that they are measured along with the
    // scenes.
    in.project.showDedication = true;
    in.project.dedicationText = QStringLiteral("Für Lina");
    in.project.showImprint = true;
    in.project.showAuthorPage = true;
    in.project.authorBio = fitText(400);
    in.project.authorPhotoPosition = QStringLiteral("top");
    // Only fixed pages promise a size in pixels; reflowable text has no viewport it could stick
    // out of.
    in.layout = EpubLayout::fixed;
    const QStringList pictures{fitPicture(dir, QStringLiteral("square.jpg"), {1024, 1024}),
                               fitPicture(dir, QStringLiteral("wide.jpg"), {1600, 1000}),
                               fitPicture(dir, QStringLiteral("tall.jpg"), {800, 1200})};
    in.coverImage = pictures[1];
    in.backCoverImage = pictures[0];
    in.authorPhoto = pictures[2];
    const QStringList layouts{"imageTopTextBottom", "imageBottomTextTop", "imageLeftTextRight", "imageRightTextLeft",
                              "imageFloatLeft",     "imageFloatRight",    "textOverlay",        "imageOnly",
                              "textOnly"};
    // Nine layouts with three lengths each give 27 scenes.
    const int lengths[] = {60, 474, 1006};
    QHash<QString, QString> pictureOf;
    int k = 0;
    for (const QString& layout : layouts) {
        for (const int length : lengths) {
            Scene s{};
            s.id = QStringLiteral("s%1").arg(k);
            s.layout = layout;
            // Three scenes per layout is an odd number, so a given length changes its alignment
            // from one layout to the next and meets both.
            s.textAlign = k % 2 ? QStringLiteral("justify") : QStringLiteral("left");
            s.sceneText = layout == QLatin1String("imageOnly") ? QString() : fitText(length);
            // k % 3 moves in step with the length: 60 characters go with the square picture, 474
            // with the wide one and 1006 with the tall one.
            pictureOf.insert(s.id, pictures[k % 3]);
            in.scenes.push_back(s);
            ++k;
        }
    }
    // Copies the table into the function, because the returned input calls it after this
    // function's locals are gone.
    in.sceneImage = [pictureOf](const Scene& s) -> std::optional<QString> {
        // The table has a picture for these scenes too; it is held back here so that the page
        // really consists of text alone.
        if (s.layout == QLatin1String("textOnly"))
            return std::nullopt;
        return pictureOf.value(s.id);
    };
    // The book carries its own font, so line breaks do not depend on the browser's default font.
    in.bodyFontFamily = QStringLiteral("DejaVu Sans");
    in.bodyFont = EpubFont{fitFontBytes("DejaVuSans.ttf"), fitFontBytes("DejaVuSans-Bold.ttf")};
    return in;
}

/// Unpacks the archive into `folder`; the page documents in spine order.
QStringList fitUnpack(const QByteArray& epub, const QString& folder)
{
    // QBuffer needs an array it may modify, and that array must live as long as the archive reads
    // from it.
    QByteArray copy = epub;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    QStringList pages;
    // An archive that does not open gives an empty list, which the page count in the test then
    // catches.
    if (!zip.open(QuaZip::mdUnzip))
        return pages;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        const QString target = folder + QLatin1Char('/') + name;
        // QFile does not create missing folders, so entries such as OEBPS/css/style.css need
        // theirs made first.
        QDir().mkpath(QFileInfo(target).path());
        QFile out(target);
        if (out.open(QIODevice::WriteOnly))
            out.write(file.readAll());
        file.close();
        // The table of contents is not a page of fixed size and is left out. The prefix OEBPS/ is
        // cut off because the measuring page lies in that folder and loads the others by relative
        // name.
        if (name.endsWith(QLatin1String(".xhtml")) && !name.endsWith(QLatin1String("nav.xhtml")))
            pages << name.mid(QStringLiteral("OEBPS/").size());
    }
    return pages;
}

/// The measuring page: every page document in an iframe of the page's pixel
/// size; once the fonts and pictures are in, it writes one line per page with
/// the largest distance by which anything sticks out of the viewport or out
/// of a box that clips it.
QString fitIndexHtml(const QStringList& pages, int w, int h)
{
    // The comma after the last name is harmless, since a JavaScript array literal ignores it.
    QString list;
    for (const QString& p : pages)
        list += QStringLiteral("\"%1\",").arg(p);
    // Measuring waits for every frame and then for its fonts, since a fallback font would break
    // lines differently. An element whose right edge is at 803 in a page 800 wide counts as 3, and
    // only the largest value is kept, rounded, so less than half a pixel becomes 0. Parts inside
    // an SVG and elements without size are skipped. The list is the last argument filled in, so a
    // percent sign in a page name cannot be taken for a placeholder.
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="utf-8"/></head><body style="margin:0">
<pre id="out">pending</pre><div id="frames"></div>
<script>
const W = %1, H = %2, pages = [%3];
function measure(doc) {
  let worst = 0, what = "";
  const note = (v, e, kind) => {
    if (v > worst) { worst = v; what = kind + " <" + e.tagName + " class='" + (e.getAttribute("class") || "") + "'>"; }
  };
  const root = doc.documentElement;
  note(root.scrollWidth - W, root, "page-x");
  note(root.scrollHeight - H, root, "page-y");
  for (const e of doc.body.querySelectorAll("*")) {
    if (e.namespaceURI === "http://www.w3.org/2000/svg" && e.tagName.toLowerCase() !== "svg") continue;
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    note(r.right - W, e, "right"); note(-r.left, e, "left");
    note(r.bottom - H, e, "bottom"); note(-r.top, e, "top");
    const cs = doc.defaultView.getComputedStyle(e);
    if (cs.overflowX !== "visible" || cs.overflowY !== "visible") {
      note(e.scrollHeight - e.clientHeight, e, "clipped-y");
      note(e.scrollWidth - e.clientWidth, e, "clipped-x");
    }
  }
  return Math.round(worst) + " " + what;
}
async function run() {
  const frames = document.getElementById("frames");
  const loads = pages.map(p => new Promise(resolve => {
    const f = document.createElement("iframe");
    f.width = W; f.height = H; f.style.border = "0"; f.style.display = "block";
    f.onload = () => resolve(f);
    f.src = p;
    frames.appendChild(f);
  }));
  const loaded = await Promise.all(loads);
  const lines = [];
  for (let i = 0; i < loaded.length; ++i) {
    const doc = loaded[i].contentDocument;
    if (!doc || !doc.body) { lines.push(pages[i] + " unreadable"); continue; }
    await doc.fonts.ready;
    lines.push("PAGE " + pages[i] + " " + measure(doc));
  }
  document.getElementById("out").textContent = "DONE\n" + lines.join("\n") + "\nEND";
}
window.addEventListener("load", run);
</script></body></html>)")
        .arg(w)
        .arg(h)
        .arg(list);
}

/// Chromium's report for the pages, or an error text starting with "ERROR".
QString fitRender(const QString& chromium, const QString& folder, int w, int h)
{
    QProcess browser;
    // The measuring script reads the documents inside its frames, which Chromium forbids between
    // file URLs without --allow-file-access-from-files. The profile inside the test folder keeps
    // the run apart from a browser already in use. --dump-dom prints the page after its scripts
    // have run, within the virtual time budget.
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--disable-quic"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--disable-sync"),
                     QStringLiteral("--allow-file-access-from-files"),
                     QStringLiteral("--user-data-dir=") + folder + QStringLiteral("/profile"),
                     QStringLiteral("--window-size=%1,%2").arg(w).arg(h),
                     QStringLiteral("--virtual-time-budget=60000"),
                     QStringLiteral("--dump-dom"),
                     QUrl::fromLocalFile(folder + QStringLiteral("/OEBPS/measure.html")).toString()};
    // The browser's sandbox refuses to start as root; a normal user keeps it.
    if (::geteuid() == 0)
        args.insert(0, QStringLiteral("--no-sandbox"));
    browser.start(chromium, args);
    // Limits the run to three minutes of real time. The second wait collects the killed process
    // before the QProcess object is destroyed.
    if (!browser.waitForFinished(180000)) {
        browser.kill();
        browser.waitForFinished();
        return QStringLiteral("ERROR chromium did not finish");
    }
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    // The dump also contains the script's own source, but there the line break is written as a
    // backslash and an n. Searching with a real line break therefore finds only the finished
    // report and not the code that writes it.
    const qsizetype from = dom.indexOf(QLatin1String("DONE\n"));
    const qsizetype to = dom.indexOf(QLatin1String("\nEND"));
    if (from < 0 || to < from)
        return QStringLiteral("ERROR no measurement: ") + QString::fromUtf8(browser.readAllStandardError()).left(2000);
    // The 5 skips "DONE" and its line break, so that only the lines per page remain.
    return dom.mid(from + 5, to - from - 5);
}

} // namespace

TEST(EpubBrowserFit, EveryFixedPageFitsItsViewportInChromium)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    // A missing browser is a failure here and not a skip, so the check cannot drop out unnoticed.
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not on PATH: scripts/install-deps.sh installs it";
    // Width and height are the custom size in millimetres; the named formats leave them at 0.
    struct Format {
        const char* name;
        double w, h;
    };
    for (const Format& f : {Format{"custom", 210, 210}, Format{"a4", 0, 0}, Format{"a4Landscape", 0, 0}}) {
        SCOPED_TRACE(f.name);
        TestTempDir dir;
        const EpubBuildInput in = fitBook(dir, QString::fromLatin1(f.name), f.w, f.h);
        const QStringList pages = fitUnpack(EpubExportService().build(in), dir.filePath(QStringLiteral("book")));
        // The scenes alone make 27 pages, and cover, dedication, imprint, author page and back
        // cover come on top. An archive that did not unpack stops here instead of passing with
        // nothing measured.
        ASSERT_GE(pages.size(), 30);
        const QByteArray css = readFileBytes(dir.filePath(QStringLiteral("book/OEBPS/css/style.css")));
        const QByteArray page = readFileBytes(dir.filePath(QStringLiteral("book/OEBPS/sec_00.xhtml")));
        // The frame size comes from the first scene page's own viewport line, so the pages are
        // measured against what the book declares and not against a size computed again here.
        const QRegularExpressionMatch vp =
            QRegularExpression(QStringLiteral("width=(\\d+), height=(\\d+)")).match(QString::fromUtf8(page));
        ASSERT_TRUE(vp.hasMatch());
        const int w = vp.captured(1).toInt(), h = vp.captured(2).toInt();
        ASSERT_FALSE(css.isEmpty());
        // Lies beside the pages so that their relative names resolve, and is closed before the
        // browser starts so that its content is on disk.
        QFile index(dir.filePath(QStringLiteral("book/OEBPS/measure.html")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write(fitIndexHtml(pages, w, h).toUtf8());
        index.close();
        const QString report = fitRender(chromium, dir.filePath(QStringLiteral("book")), w, h);
        ASSERT_FALSE(report.startsWith(QLatin1String("ERROR"))) << report.toStdString();
        const QStringList lines = report.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line per page is expected, so a page that dropped out of the report is noticed.
        EXPECT_EQ(lines.size(), pages.size()) << report.toStdString();
        for (const QString& line : lines) {
            // A line reads "PAGE sec_00.xhtml 0" with the worst element behind it, which makes the
            // third word the distance in pixels. An unreadable page gives only two words and fails
            // the size check.
            const QStringList parts = line.split(QLatin1Char(' '));
            ASSERT_GE(parts.size(), 3) << line.toStdString();
            EXPECT_EQ(parts[2].toInt(), 0) << "sticks out by px: " << line.toStdString();
        }
    }
}
