/*
 * Lays out a story bible as a flat list of blocks and renders it on a worker thread. bibleContent
 * fixes the order of the sections and tests each for content before bibleSection writes a heading,
 * so an empty part leaves no trace. The small helpers each return or append finished blocks and
 * share nothing but the faces passed in. buildPdf loads the frame, completes it with its own
 * first-page lines and passes both to renderDocument.
 */
#include "services/pdf/working_docs/story_bible_pdf_service.h"

#include "services/pdf/working_docs/working_doc_frame.h"
#include "utils/worker_task.h"


using namespace pdf;

namespace {

// Writes the heading and the hairline below it unconditionally, so callers test for content before
// they call.
void bibleSection(QList<FlowBlockPtr>& blocks, const QString& heading, const workdoc::Faces& f)
{
    blocks << flowGap(16) << flowBlock(workdoc::line(heading, f.bold, 14, workdoc::accent())) << flowGap(4)
           << flowBlock(sized(std::nullopt, 0.8, filledRect(workdoc::hair())), true) << flowGap(6);
}

/// "Label: text" with the label and colon bold.
FlowBlockPtr bibleLabelLine(const QString& label, const QString& text, const workdoc::Faces& f)
{
    Paragraph p;
    p.spans = {workdoc::span(label + QStringLiteral(": "), f.bold, 11, workdoc::ink()),
               workdoc::span(text, f.regular, 11, workdoc::ink())};
    return flowParagraph(p);
}

FlowBlockPtr bibleText(const QString& text, const workdoc::Faces& f)
{
    Paragraph p;
    p.spans = {workdoc::span(text, f.regular, 11, workdoc::ink())};
    return flowParagraph(p);
}

// Works for any entry type with `name` and `description`. An entry without a description still
// prints its name and the colon.
template <class Entry>
void bibleNameDesc(QList<FlowBlockPtr>& blocks, const QString& heading, const QList<Entry>& entries,
                   const workdoc::Faces& f)
{
    if (entries.isEmpty())
        return;
    bibleSection(blocks, heading, f);
    for (const Entry& e : entries)
        blocks << flowGap(3 + 2) << bibleLabelLine(e.name, e.description, f);
}

QList<FlowBlockPtr> bibleContent(const StoryBible& bible, const workdoc::Faces& f)
{
    QList<FlowBlockPtr> blocks;
    // The test is for an empty string without trimming, so a tone of spaces alone still opens the
    // section.
    if (!bible.tone.isEmpty()) {
        bibleSection(blocks, QStringLiteral("Ton & Stil"), f);
        // Drawn in the document's default colour, as the tone always was.
        Paragraph p;
        p.spans = {workdoc::span(bible.tone, f.regular, 11.5, Qt::black, 1.4)};
        blocks << flowParagraph(p);
    }
    if (!bible.characters.isEmpty()) {
        bibleSection(blocks, QStringLiteral("Figuren"), f);
        for (const BibleCharacter& c : bible.characters) {
            blocks << flowGap(8) << flowParagraph([&] {
                Paragraph p;
                p.spans = {workdoc::span(c.name, f.extra, 12, workdoc::ink())};
                return p;
            }());
            // The order here is the printed order. Empty fields are skipped one by one, while the
            // name above is printed even when all four are empty.
            const QList<QPair<QString, QString>> lines{{QStringLiteral("Aussehen"), c.appearance},
                                                       {QStringLiteral("Wesen"), c.personality},
                                                       {QStringLiteral("Beziehungen"), c.relationships},
                                                       {QStringLiteral("Notizen"), c.notes}};
            for (const auto& [label, text] : lines)
                if (!text.isEmpty())
                    blocks << flowGap(2) << bibleLabelLine(label, text, f);
        }
    }
    bibleNameDesc(blocks, QStringLiteral("Orte"), bible.places, f);
    bibleNameDesc(blocks, QStringLiteral("Gegenstände"), bible.items, f);
    if (!bible.timeline.isEmpty()) {
        bibleSection(blocks, QStringLiteral("Handlungsverlauf"), f);
        // Numbers start at 1: the entry "Ankunft" at index 0 prints as "1. Ankunft". The entry
        // text goes in with the last arg(), so a "%1" inside it stays as written.
        for (int i = 0; i < bible.timeline.size(); ++i)
            blocks << flowGap(3) << bibleText(QStringLiteral("%1. %2").arg(i + 1).arg(bible.timeline[i]), f);
    }
    if (!bible.canon.isEmpty()) {
        bibleSection(blocks, QStringLiteral("Kanon (feste Fakten)"), f);
        for (const QString& fact : bible.canon)
            blocks << flowGap(3) << bibleText(QStringLiteral("•  ") + fact, f);
    }
    return blocks;
}

} // namespace

QFuture<QByteArray> StoryBiblePdfService::buildPdf(StoryBible bible, QString title)
{
    return runWorkerTask([bible = std::move(bible), title = std::move(title)] {
        // The `false` selects the first-page header, so later pages carry no header. The author is
        // passed as empty because this document has none to show.
        workdoc::FrameInput frame =
            workdoc::loadFrame({QStringLiteral("Konsistenz-Bibel"), {48, 42, 48, 46}, false, 14, 10, 6}, title, {});
        // Makes renderDocument leave the author field of the document information unset instead of
        // writing an empty one.
        frame.authorInInfo = false;
        // Has to be set before renderDocument, which builds the header from the frame.
        // firstPageHeader draws neither title nor author itself, so this line is where the book
        // title reaches the page.
        frame.firstPageLines =
            column({{sized(std::nullopt, 8), 0},
                    {workdoc::line(QStringLiteral("Konsistenz-Bibel: ") + title, frame.faces.bold, 15, workdoc::ink()), 0},
                    {sized(std::nullopt, 8), 0}});
        return workdoc::renderDocument(frame, bibleContent(bible, frame.faces));
    });
}
