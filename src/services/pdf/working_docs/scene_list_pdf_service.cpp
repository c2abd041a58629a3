/*
 * Builds a scene list as a PDF, with covers, a summary and one row for each scene, detailed or
 * compact. The work has two stages: the calling thread asks for the image paths, reads the files
 * and counts them, then a worker shrinks the pictures and writes the pages. One data struct
 * carries everything between the stages, so the worker does not go back to the files or the
 * caller's callback. A picture that is missing or cannot be decoded becomes a null image, which
 * the layout replaces or leaves out. Word count and status line are public helpers that the rows
 * use too.
 */
#include "services/pdf/working_docs/scene_list_pdf_service.h"

#include "models/book_setup.h"
#include "services/pdf/working_docs/working_doc_frame.h"
#include "utils/hyphenation.h"
#include "utils/image_codec.h"
#include "utils/scene_markup.h"
#include "utils/worker_task.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

using namespace pdf;

namespace {

const QColor kSceneListSummaryFill(0xF5, 0xF0, 0xEA);
const QColor kSceneListEmptyThumb(0xEF, 0xE9, 0xE2);
constexpr double kSceneListThumbPt = 72;
// Sets both the drawn height of a cover and the pixel size it is shrunk to, so the two stay
// matched.
constexpr double kSceneListCoverBoxHeightPt = 200;
/// Half of an A4 page inside its margins, the most a cover cell gets.
constexpr double kSceneListCoverBoxWidthPt = 260;

// False for no path, a missing file and a folder alike.
bool sceneListFileExists(const std::optional<QString>& path) { return path && QFileInfo(*path).isFile(); }

// A file that exists but cannot be opened gives none, the same as a missing one. An empty file
// gives empty bytes, which are sorted out when the image is made.
std::optional<QByteArray> sceneListReadFile(const std::optional<QString>& path)
{
    if (!sceneListFileExists(path))
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

/// Bytes the writer can embed, or none (a file that is no picture).
ImageRef sceneListImageOf(const std::optional<QByteArray>& bytes, const QString& id)
{
    if (!bytes || bytes->isEmpty())
        return nullptr;
    // One bad picture must not fail the whole document, so the exception ends here and the picture
    // counts as absent.
    try {
        return PdfImage::fromBytes(*bytes, id);
    } catch (const std::exception&) {
        return nullptr;
    }
}

/// Everything the layout needs, read before it starts.
struct SceneListData {
    SceneListPdfInput input;
    std::optional<QByteArray> cover;
    std::optional<QByteArray> back;
    // Keyed by scene id. A scene whose file is missing or unreadable has no entry.
    QHash<QString, QByteArray> images;
    // Counts files that exist, whether or not they can be decoded later.
    int withImage = 0;
    // Scenes with a text-only layout are not counted here, so both counts together may be less
    // than the number of scenes.
    int missingImage = 0;
};

/// The pictures at the size they are shown, at 200 dpi: a working document
/// needs no print resolution, and originals of many megapixels would make
/// it hundreds of megabytes. Covers stand in a box 200 pt high and half the
/// page wide, thumbnails fill 72 pt squares. A JPEG already that small
/// stays as it is.
void sceneListShrinkPictures(SceneListData& d)
{
    constexpr double kDpi = 200;
    const auto longEdgeFor = [](const QByteArray& bytes, double boxW, double boxH, bool cover) {
        const auto size = imagecodec::imageHeaderSize(bytes);
        // Without a usable size the longest side of the box decides: 260 points give 723 pixels,
        // 72 points give 200.
        if (!size || size->first <= 0 || size->second <= 0)
            return int(std::ceil(std::max(boxW, boxH) / 72.0 * kDpi));
        const double sx = boxW / size->first, sy = boxH / size->second;
        // Here cover means filling the box, not a book cover. Filling takes the larger scale so
        // that both sides reach the edge; fitting takes the smaller so that neither goes past it.
        const double scale = cover ? std::max(sx, sy) : std::min(sx, sy);
        // Scale is in points per pixel, and 72 points are an inch. A 2000 by 3000 book cover is
        // limited by its height, 200 points, and gets 556 pixels. A 3000 by 1900 thumbnail fills
        // 72 points with its short side, so its long side needs 316.
        return std::max(1, int(std::ceil(std::max(size->first, size->second) * scale / 72.0 * kDpi)));
    };
    const auto shrink = [&](QByteArray& bytes, double boxW, double boxH, bool cover) {
        bytes = imagecodec::resampleForPrintSync(bytes, longEdgeFor(bytes, boxW, boxH, cover), 95);
    };
    // Goes through pointers to the two optionals so that the smaller bytes replace the originals
    // in the struct.
    for (std::optional<QByteArray>* cover : {&d.cover, &d.back})
        if (*cover)
            shrink(**cover, kSceneListCoverBoxWidthPt, kSceneListCoverBoxHeightPt, false);
    for (auto it = d.images.begin(); it != d.images.end(); ++it)
        shrink(it.value(), kSceneListThumbPt, kSceneListThumbPt, true);
}

NodePtr sceneListGap(double h) { return sized(std::nullopt, h); }

NodePtr sceneListRule(double thickness, const QColor& c) { return sized(std::nullopt, thickness, filledRect(c)); }

// The picture box has a fixed height whatever the picture's shape, so the captions of both covers
// stand on one line.
NodePtr sceneListCoverCell(const ImageRef& img, const QString& caption, const workdoc::Faces& f)
{
    return column({{sized(std::nullopt, kSceneListCoverBoxHeightPt, image(img, ImageFit::contain, 6)), 0},
                   {sceneListGap(5), 0},
                   {workdoc::line(caption, f.regular, 9, workdoc::muted(), 0, TextAlign::center), 0}});
}

Paragraph sceneTextParagraph(const Scene& scene, const workdoc::Faces& f, bool hyphenate)
{
    Paragraph p;
    // Tested on the plain text, so a scene that holds nothing but markup also gets the note.
    if (markupToPlain(scene.sceneText).trimmed().isEmpty()) {
        p.spans = {workdoc::span(QStringLiteral("(kein Text)"), f.regular, 11, workdoc::muted())};
        return p;
    }
    // Block markers are removed before the inline runs are parsed; each run then becomes a span
    // with the face for its bold and italic flags.
    for (const TextRun& run : parseInlineRuns(stripBlockMarkers(scene.sceneText)))
        p.spans.append(workdoc::span(run.text, f.pick(run.bold, run.italic), 11, workdoc::ink(), 1.4, run.italic));
    if (hyphenate)
        p.splitWord = [](const QString& word) { return hyphenation::germanHyphenate(word); };
    return p;
}

// The fixed width makes the content of all rows start at the same place, whatever the number of
// digits.
NodePtr sceneListNumber(int n, const workdoc::Faces& f)
{
    return sized(30, std::nullopt, workdoc::line(QString::number(n), f.extra, 15, workdoc::accent(), 1));
}

NodePtr sceneListThumb(const ImageRef& img, const workdoc::Faces& f)
{
    if (img)
        return sized(kSceneListThumbPt, kSceneListThumbPt, image(img, ImageFit::cover, 6));
    // The same size as a real thumbnail, so rows with and without a picture line up.
    return sized(72, 72,
                 background(kSceneListEmptyThumb,
                            align(Align::center, Align::center,
                                  workdoc::line(QStringLiteral("kein Bild"), f.regular, 8, workdoc::muted(), 1)),
                            6));
}

// Title and status line are fixed nodes, while the scene text and the picture idea are paragraphs
// that may break across pages. Number and thumbnail are the leading cells, so they are not
// repeated on the parts carried over.
FlowBlockPtr sceneRowDetailed(const Scene& scene, int n, const ImageRef& img, const SceneListPdfInput& in,
                              const workdoc::Faces& f)
{
    QList<FlowColumnPart> parts;
    const QString title = scene.title.trimmed();
    if (!title.isEmpty()) {
        parts.append({workdoc::line(title, f.bold, 11.5, workdoc::ink()), std::nullopt, 0});
        parts.append({sceneListGap(2), std::nullopt, 0});
    }
    parts.append({workdoc::line(sceneStatusLine(scene), f.regular, 8.5, workdoc::muted()), std::nullopt, 0});
    parts.append({sceneListGap(4), std::nullopt, 0});
    FlowColumnPart textPart;
    textPart.paragraph = sceneTextParagraph(scene, f, in.hyphenate);
    parts.append(textPart);
    const QString idea = scene.illustrationIdea.trimmed();
    // The idea needs both the option and some text; otherwise its gap is left out too.
    if (in.withIdea && !idea.isEmpty()) {
        parts.append({sceneListGap(4), std::nullopt, 0});
        FlowColumnPart ideaPart;
        Paragraph p;
        p.spans = {workdoc::span(QStringLiteral("Bildidee: "), f.bold, 10, workdoc::accent()),
                   workdoc::span(idea, f.regular, 10, workdoc::muted())};
        ideaPart.paragraph = p;
        parts.append(ideaPart);
    }
    const NodePtr leading = row({{sceneListNumber(n, f), 0}, {sceneListThumb(img, f), 0}, {sized(12, std::nullopt), 0}},
                                0, Align::start);
    // The width is the sum of the cells above: 30 for the number, 72 for the thumbnail and 12 for
    // the space, 114 in all. The last 72 matches the thumbnail's height. Change them together.
    return flowColumn(parts, leading, 30 + 72 + 12, 72);
}

FlowBlockPtr sceneRowCompact(const Scene& scene, int n, bool hasImage, const workdoc::Faces& f)
{
    QList<FlexItem> top;
    const QString title = scene.title.trimmed();
    if (!title.isEmpty()) {
        top.append({workdoc::line(title, f.bold, 10.5, workdoc::ink(), 1), 0});
        top.append({sized(8, std::nullopt), 0});
    }
    // The status takes the width left over and so pushes the picture note to the right edge.
    top.append({workdoc::line(sceneStatusLine(scene), f.regular, 8.5, workdoc::muted(), 1), 1});
    top.append({hasImage ? workdoc::line(QStringLiteral("Bild ✓"), f.regular, 8.5, workdoc::muted(), 1)
                         : workdoc::line(QStringLiteral("kein Bild"), f.regular, 8.5, workdoc::accent(), 1),
                0});
    QString plain = markupToPlain(scene.sceneText).trimmed();
    // The pair of carriage return and line feed stands first in the pattern, so it becomes one
    // space and not two.
    plain.replace(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")), QStringLiteral(" "));
    const NodePtr body = plain.isEmpty() ? workdoc::line(QStringLiteral("(kein Text)"), f.regular, 9.5, workdoc::muted())
                                         : workdoc::line(plain, f.regular, 9.5, workdoc::ink(), 2);
    const NodePtr content = column({{row(top, 0, Align::center), 0}, {sceneListGap(2), 0}, {body, 0}});
    const NodePtr rowNode = row({{sceneListNumber(n, f), 0}, {content, 1}}, 0, Align::start);
    // The row has no split function and moves to the next page whole, together with the rule and
    // space below it.
    return flowBlock(column({{rowNode, 0},
                             {sceneListGap(5), 0},
                             {sceneListRule(0.5, workdoc::hair()), 0},
                             {sceneListGap(6), 0}}),
                     true);
}

FlowBlockPtr sceneListChapterHeading(const Scene& scene, const workdoc::Faces& f)
{
    const QString text = scene.title.trimmed().isEmpty() ? QStringLiteral("Kapitel") : scene.title.trimmed();
    // Measured with the same face and size as the heading line, so the rule is as long as the
    // text. A change to one has to be made to the other.
    const double width = f.extra->advance(text, 13);
    const NodePtr heading = column({{workdoc::line(text, f.extra, 13, workdoc::accent()), 0},
                                    {sceneListGap(4), 0},
                                    {sized(width, 1, filledRect(workdoc::accent())), 0}},
                                   0, Align::start);
    return flowBlock(column({{sceneListGap(6), 0}, {heading, 0}, {sceneListGap(10), 0}}, 0, Align::start), true);
}

QString sceneListSummaryText(const SceneListData& d)
{
    const QList<Scene>& scenes = d.input.scenes;
    int words = 0, reviewed = 0, hidden = 0;
    for (const Scene& s : scenes) {
        // Hidden scenes count towards the words as well.
        words += sceneWordCount(s.sceneText);
        reviewed += s.reviewed ? 1 : 0;
        hidden += s.hidden ? 1 : 0;
    }
    QStringList parts{QStringLiteral("%1 Szenen").arg(scenes.size()), QStringLiteral("%1 mit Bild").arg(d.withImage)};
    // Zero counts are left out of the line. Twelve scenes, nine of them with a picture and three
    // text-only, show no entry for missing pictures.
    if (d.missingImage > 0)
        parts << QStringLiteral("%1 ohne Bild").arg(d.missingImage);
    parts << QStringLiteral("%1 Wörter").arg(words) << QStringLiteral("%1 erledigt").arg(reviewed);
    if (hidden > 0)
        parts << QStringLiteral("%1 ausgeblendet").arg(hidden);
    return parts.join(QStringLiteral("   ·   "));
}

QByteArray sceneListWrite(const SceneListData& d)
{
    const workdoc::FrameInput frame = workdoc::loadFrame(
        {QStringLiteral("Szenenliste"), {44, 40, 44, 44}, true, 12, 8, 5}, d.input.title, d.input.author);
    const workdoc::Faces& f = frame.faces;

    QList<FlowBlockPtr> blocks;
    const ImageRef cover = sceneListImageOf(d.cover, QStringLiteral("cover"));
    const ImageRef back = sceneListImageOf(d.back, QStringLiteral("back"));
    // The rule and the gaps belong to the covers, so without a usable cover the list starts at the
    // top.
    if (cover || back) {
        QList<FlexItem> cells;
        if (cover)
            cells.append({sceneListCoverCell(cover, QStringLiteral("Vorderseite"), f), 1});
        if (back)
            cells.append({sceneListCoverCell(back, QStringLiteral("Rückseite"), f), 1});
        blocks << flowBlock(row(cells, 16, Align::start), true) << flowGap(12)
               << flowBlock(sceneListRule(1, workdoc::hair()), true) << flowGap(16);
    }
    // An empty list ends here with a short note and no summary; covers are still shown above it.
    if (d.input.scenes.isEmpty()) {
        blocks << flowGap(40)
               << flowBlock(workdoc::line(QStringLiteral("Dieses Buch enthält noch keine Szenen."), f.regular, 12,
                                          workdoc::muted()));
        return workdoc::renderDocument(frame, blocks);
    }
    Paragraph summary;
    summary.spans = {workdoc::span(sceneListSummaryText(d), f.bold, 10, workdoc::muted())};
    blocks << flowBlock(background(kSceneListSummaryFill, inset({12, 8, 12, 8}, text(summary)), 8)) << flowGap(16);
    int n = 0;
    for (const Scene& scene : d.input.scenes) {
        // Every scene takes a number, hidden ones and chapters included, so the number is the
        // scene's place in the input.
        ++n;
        // The heading comes in addition to the scene's own row, not in its place.
        if (enumFromName<ScenePageType>(scene.pageType) == ScenePageType::chapter)
            blocks << sceneListChapterHeading(scene, f);
        const auto it = d.images.constFind(scene.id);
        // The prefix keeps the ids of scene pictures apart from those of the two covers, even if a
        // scene's id were "cover".
        const ImageRef img = it == d.images.cend() ? nullptr : sceneListImageOf(*it, QStringLiteral("scene:") + scene.id);
        if (d.input.compact) {
            blocks << sceneRowCompact(scene, n, img != nullptr, f);
        } else {
            // Detailed rows need a gap after them; compact ones bring their own space and rule.
            blocks << sceneRowDetailed(scene, n, img, d.input, f) << flowGap(14);
        }
    }
    return workdoc::renderDocument(frame, blocks);
}

} // namespace

// Counts pieces between white space, so a dash standing alone counts as a word: "Hund - Katze"
// gives 3.
int sceneWordCount(const QString& sceneText)
{
    const QString plain = markupToPlain(sceneText).trimmed();
    if (plain.isEmpty())
        return 0;
    return int(plain.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

QString sceneStatusLine(const Scene& scene)
{
    QStringList parts;
    const ScenePageType type = enumFromName<ScenePageType>(scene.pageType);
    // A normal page is the usual case and is not named; the layout and the word count are shown
    // for every scene.
    if (type != ScenePageType::normal)
        parts << label(type);
    parts << label(enumFromName<SceneLayout>(scene.layout));
    parts << QStringLiteral("%1 Wörter").arg(sceneWordCount(scene.sceneText));
    if (scene.reviewed)
        parts << QStringLiteral("✓ erledigt");
    if (scene.hidden)
        parts << QStringLiteral("ausgeblendet (nicht im Buchblock)");
    return parts.join(QStringLiteral("  ·  "));
}

QFuture<QByteArray> SceneListPdfService::buildPdf(SceneListPdfInput input)
{
    // Files are tested and read here, one after the other, before the layout.
    SceneListData d;
    d.cover = sceneListReadFile(input.coverImage);
    d.back = sceneListReadFile(input.backCoverImage);
    for (const Scene& scene : input.scenes) {
        // The callback may be unset, which means no pictures. It runs here on the calling thread,
        // not on the worker.
        const std::optional<QString> file = input.sceneImageOf ? input.sceneImageOf(scene) : std::nullopt;
        const bool exists = sceneListFileExists(file);
        if (exists) {
            ++d.withImage;
            // A file that exists but cannot be read stays in the count, yet its row is drawn
            // without a picture.
            if (const std::optional<QByteArray> bytes = sceneListReadFile(file))
                d.images.insert(scene.id, *bytes);
        } else if (enumFromName<SceneLayout>(scene.layout) != SceneLayout::textOnly) {
            // Only a scene whose layout has room for a picture counts as lacking one.
            ++d.missingImage;
        }
    }
    // Dropped before the hand-over, so the worker does not keep alive what the callback has
    // captured.
    input.sceneImageOf = {};
    // The move has to follow the loop, which still reads the scenes from the input.
    d.input = std::move(input);
    // Mutable because shrinking replaces the captured bytes in place. It runs before the writing,
    // which embeds whatever bytes it finds.
    return runWorkerTask([d = std::move(d)]() mutable {
        sceneListShrinkPictures(d);
        return sceneListWrite(d);
    });
}
