/*
 * Turns a marketing kit into the list of flow blocks for a working document and renders it on a
 * worker. The build first loads the frame, whose font faces the content needs, then collects the
 * blocks and passes both on for rendering. The section helpers append to one shared list, so the
 * order of their calls is the order on paper. Each checks its content before it adds a heading,
 * which is why an empty section leaves no trace.
 */
#include "services/pdf/working_docs/marketing_pdf_service.h"

#include "services/pdf/working_docs/working_doc_frame.h"
#include "utils/worker_task.h"


using namespace pdf;

namespace {

// Used for the rules under the headings and for the frame, so a change reaches both.
constexpr double kMarketingHair = 0.35;
const QColor kMarketingPillFill(0xF3, 0xEC, 0xE4);
const QColor kMarketingTagFill(0xFB, 0xF1, 0xE9);

NodePtr marketingPill(const QString& text, const workdoc::Faces& f)
{
    return background(kMarketingPillFill, inset({9, 3, 9, 3}, workdoc::line(text, f.regular, 9.5, workdoc::muted(), 1)),
                      10);
}

NodePtr marketingTag(const QString& text, const workdoc::Faces& f)
{
    // The outline: the accent shape with the fill inset by its width.
    const NodePtr inner = background(kMarketingTagFill, inset({10, 4, 10, 4}, workdoc::line(text, f.regular, 10.5, workdoc::ink(), 1)),
                                     12 - 0.6);
    // The inner corner radius is 12 - 0.6 = 11.4, which keeps the outline equally thick around the
    // corners.
    return background(workdoc::accent(), inset(Insets::all(0.6), inner), 12);
}

// The space above belongs to the heading, so a section that is left out leaves no hole. The
// heading is as wide as its text, while the rule runs across the full width.
void marketingSectionHeader(QList<FlowBlockPtr>& blocks, const QString& heading, const workdoc::Faces& f)
{
    blocks << flowGap(16) << flowBlock(workdoc::line(heading, f.bold, 14, workdoc::accent())) << flowGap(4)
           << flowBlock(sized(std::nullopt, 0.8, filledRect(workdoc::hair(kMarketingHair))), true) << flowGap(7);
}

void marketingText(QList<FlowBlockPtr>& blocks, const QString& heading, const QString& text, const workdoc::Faces& f)
{
    // Text of nothing but spaces counts as empty; the test has to come before the heading is
    // added.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    marketingSectionHeader(blocks, heading, f);
    Paragraph p;
    p.spans = {workdoc::span(trimmed, f.regular, 11.5, workdoc::ink(), 1.45)};
    p.align = TextAlign::justify;
    blocks << flowParagraph(p) << flowGap(mmToPt(5));
}

void marketingList(QList<FlowBlockPtr>& blocks, const QString& heading, const QStringList& entries,
                   const workdoc::Faces& f)
{
    if (entries.isEmpty())
        return;
    marketingSectionHeader(blocks, heading, f);
    for (const QString& entry : entries) {
        FlowColumnPart part;
        Paragraph p;
        p.spans = {workdoc::span(entry.trimmed(), f.regular, 11.5, workdoc::ink(), 1.4)};
        part.paragraph = p;
        // Five empty points push the dot down beside the first line of text; dot and space
        // together are 10 points high.
        const NodePtr dot = column({{sized(std::nullopt, 5), 0}, {sized(5, 5, filledEllipse(workdoc::accent())), 0}},
                                   0, Align::start);
        // The leading width of 13 is the 5 points of the dot plus the 8 of the gap, and the last
        // 10 is the height of the dot column. Change these together with the dot, or the text no
        // longer starts where the leading cells end.
        blocks << flowColumn({part}, row({{dot, 0}, {sized(8, std::nullopt), 0}}, 0, Align::start), 13, 10)
               << flowGap(7);
    }
}

void marketingTags(QList<FlowBlockPtr>& blocks, const QString& heading, const QStringList& entries,
                   const workdoc::Faces& f)
{
    if (entries.isEmpty())
        return;
    marketingSectionHeader(blocks, heading, f);
    QList<NodePtr> chips;
    for (const QString& entry : entries)
        chips.append(marketingTag(entry.trimmed(), f));
    // The tags form one block without a split function, so they move to the next page together.
    blocks << flowBlock(wrapRow(chips, 7, 7), true);
}

QList<FlowBlockPtr> marketingContent(const QString& author, const QString& title, const MarketingKit& kit,
                                     BookLanguage language, MarketingPlatform platform, MarketingTone tone,
                                     const workdoc::Faces& f)
{
    QList<FlowBlockPtr> blocks;
    // A blank title falls back to a general word, so the large title line is not empty.
    const QString shownTitle = title.trimmed().isEmpty() ? QStringLiteral("Buch") : title.trimmed();
    blocks << flowBlock(workdoc::line(QStringLiteral("Marketing-Kit"), f.bold, 13, workdoc::accent())) << flowGap(2);
    Paragraph big;
    big.spans = {workdoc::span(shownTitle, f.extra, 26, workdoc::ink())};
    blocks << flowParagraph(big);
    // The gap hangs on the author as well, so without a name the pills move up.
    if (!author.trimmed().isEmpty())
        blocks << flowGap(4)
               << flowBlock(workdoc::line(QStringLiteral("von ") + author.trimmed(), f.regular, 13, workdoc::muted()));
    // The pills wrap onto further lines when the labels are too long for one.
    blocks << flowGap(10)
           << flowBlock(wrapRow({marketingPill(QStringLiteral("Plattform: ") + label(platform), f),
                                 marketingPill(QStringLiteral("Ton: ") + label(tone), f),
                                 marketingPill(QStringLiteral("Sprache: ") + label(language), f)},
                                8, 6),
                        true)
           << flowGap(18);
    // The order of the sections is set here alone, and each call decides for itself whether its
    // section appears.
    marketingText(blocks, QStringLiteral("Slogan"), kit.tagline, f);
    marketingList(blocks, QStringLiteral("Klappentexte"), kit.blurbs, f);
    marketingList(blocks, QStringLiteral("Verkaufsargumente"), kit.usps, f);
    marketingList(blocks, QStringLiteral("Social-Media-Posts"), kit.socialPosts, f);
    marketingText(blocks, QStringLiteral("Autoren-Bio"), kit.authorBio, f);
    marketingText(blocks, QStringLiteral("Pressetext"), kit.pressText, f);
    marketingText(blocks, QStringLiteral("Reel-/Vorlese-Teaser"), kit.videoScript, f);
    marketingTags(blocks, QStringLiteral("Keywords"), kit.keywords, f);
    marketingTags(blocks, QStringLiteral("Kategorien"), kit.categories, f);
    return blocks;
}

} // namespace

QFuture<QByteArray> MarketingPdfService::buildPdf(QString author, QString title, MarketingKit kit,
                                                  BookLanguage language, MarketingPlatform platform, MarketingTone tone)
{
    // The task works on copies of the arguments and uses nothing of the service object, so neither
    // the caller's values nor the service need to live until it ends.
    return runWorkerTask([=] {
        workdoc::FrameInput frame = workdoc::loadFrame(
            {QStringLiteral("Marketing-Kit"), {48, 42, 48, 46}, false, 14, 10, 6, kMarketingHair}, title, author);
        // Puts 10 points of empty space here, since the content below brings its own title and
        // author lines.
        frame.firstPageLines = sized(std::nullopt, 10);
        return workdoc::renderDocument(frame, marketingContent(author, title, kit, language, platform, tone, frame.faces));
    });
}
