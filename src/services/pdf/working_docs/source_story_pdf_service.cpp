/*
 * Turns a book's stored story text into PDF bytes on a worker thread. buildPdf moves its three
 * strings into the task, loads the frame there and hands it to renderDocument together with the
 * blocks. storyBlocks walks the text line by line and lets the mark at the start of a line choose
 * the kind of block. storyInline then resolves bold and italic runs within that line.
 */
#include "services/pdf/working_docs/source_story_pdf_service.h"

#include "services/pdf/working_docs/working_doc_frame.h"
#include "utils/scene_markup.h"
#include "utils/worker_task.h"


using namespace pdf;

namespace {

/// The runs of one block at `size`: every run bold in a heading.
Paragraph storyInline(const QString& text, double size, bool heading, const workdoc::Faces& f)
{
    Paragraph p;
    for (const TextRun& run : parseInlineRuns(text))
        p.spans.append(workdoc::span(run.text, f.pick(heading || run.bold, run.italic), size, workdoc::ink(), 1.45,
                                     run.italic));
    // If the parser returns no runs, one empty span still gives the paragraph a font and a size.
    if (p.spans.isEmpty())
        p.spans.append(workdoc::span(QString(), f.regular, size, workdoc::ink(), 1.45));
    return p;
}

QList<FlowBlockPtr> storyBlocks(const QString& text, const workdoc::Faces& f)
{
    QList<FlowBlockPtr> blocks;
    if (text.trimmed().isEmpty()) {
        blocks << flowGap(30)
               << flowBlock(workdoc::line(QStringLiteral("Für dieses Buch ist keine Ursprungsgeschichte hinterlegt."),
                                          f.regular, 12, workdoc::muted()));
        return blocks;
    }
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& raw : normal.split(QLatin1Char('\n'))) {
        // Trimming first lets indented marks count. A mark with nothing behind it loses its space
        // here, so "# " becomes "#" and prints as ordinary text.
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            blocks << flowGap(8);
            continue;
        }
        // markLength covers the mark and its space: "## Kapitel" with 3 leaves "Kapitel".
        const auto heading = [&](int markLength, double size) {
            blocks << flowGap(8) << flowParagraph(storyInline(line.mid(markLength), size, true, f)) << flowGap(4);
        };
        // The space in each mark keeps the levels apart: "### x" does not start with "## ", and
        // four or more # signs match no level and print as a paragraph.
        if (line.startsWith(QLatin1String("### "))) {
            heading(4, 13);
        } else if (line.startsWith(QLatin1String("## "))) {
            heading(3, 15);
        } else if (line.startsWith(QLatin1String("# "))) {
            heading(2, 18);
        } else if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            const NodePtr bullet = workdoc::line(QStringLiteral("•  "), f.regular, 11.5, workdoc::ink());
            // Measured with the same string, face and size as the bullet node, because 6 +
            // bulletWidth must equal the width of the leading row for the text to start right
            // behind the bullet.
            const double bulletWidth = f.regular->advance(QStringLiteral("•  "), 11.5);
            FlowColumnPart part;
            part.paragraph = storyInline(line.mid(2), 11.5, false, f);
            const NodePtr leading = row({{sized(6, std::nullopt), 0}, {bullet, 0}}, 0, Align::start);
            blocks << flowColumn({part}, leading, 6 + bulletWidth) << flowGap(3);
        } else {
            blocks << flowParagraph(storyInline(line, 11.5, false, f)) << flowGap(4);
        }
    }
    return blocks;
}

} // namespace

QFuture<QByteArray> SourceStoryPdfService::buildPdf(QString author, QString title, QString text)
{
    return runWorkerTask([author = std::move(author), title = std::move(title), text = std::move(text)] {
        // loadFrame takes the title before the author, the reverse of this method's parameters;
        // both are strings, so a swap would compile.
        const workdoc::FrameInput frame =
            workdoc::loadFrame({QStringLiteral("Ursprungsgeschichte"), {48, 40, 48, 44}, true, 14, 8, 5}, title, author);
        return workdoc::renderDocument(frame, storyBlocks(text, frame.faces));
    });
}
