// The ISBN pool's rebuild (grouping the pool against the shelf and
// formatting every number), run on every change of the pool, the shelf or the
// settings, with 10,000 numbers and 1,000 shelf books; and one paint of the
// publisher programme page with 40 listed books. Each case prints its mean time.

#include "l10n/app_localizations.h"
#include "screens/isbn_admin/isbn_pool_rules.h"
#include "screens/publisher_programme/publisher_page_preview.h"
#include "utils/isbn.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times two jobs of the publishing tools on data built in memory: grouping an ISBN pool against a
// shelf, and painting one programme page into an image. Both benchmarks build their input before
// the timed loop, so the loops hold only the grouping call, or the painter's set-up and the paint.
// Pool and shelf draw their numbers from one helper, which joins five fixed digits, seven
// zero-padded digits and a closing 0 to 13 digits, then has the checksum recalculated; equal
// arguments therefore give equal numbers on both sides.
QString number(int i)
{
    return isbn::recalcIsbnChecksum(QStringLiteral("97838%1").arg(i, 7, 10, QLatin1Char('0')) + u'0');
}

void BM_IsbnPoolRebuild(benchmark::State& state)
{
    std::vector<IsbnPoolData> pool;
    for (int i = 0; i < 10000; ++i) {
        IsbnPoolData e;
        e.id = QString::number(i);
        // Every third number is stored formatted and the others as bare digits, so the pool mixes
        // both spellings.
        e.isbn = i % 3 == 0 ? isbn::formatIsbn(number(i)) : number(i);
        e.note = i % 5 == 0 ? QStringLiteral("Block %1").arg(i / 100) : QString();
        if (i % 7 == 0)
            e.assignedProjectId = QStringLiteral("b%1").arg(i);
        pool.push_back(e);
    }
    std::vector<ProjectSummary> shelf;
    for (int i = 0; i < 1000; ++i) {
        ProjectSummary s;
        s.project = Project::withDefaults();
        s.project.id = QStringLiteral("book-%1").arg(i);
        s.project.title = QStringLiteral("Buch %1").arg(i);
        // Even books take number(0), number(20) up to number(9980), which all lie within the
        // pool's range; 500 of the 1,000 books thus share a number with a pool entry.
        s.project.isbn = i % 2 == 0 ? number(i * 10) : QString();
        shelf.push_back(s);
    }
    QObject context;
    const AppLocalizations& t = uiTexts(&context);
    for (auto _ : state) {
        const isbnpool::PoolGroups groups = isbnpool::groupPool(pool, shelf, QStringLiteral("978-3-86680"), t);
        benchmark::DoNotOptimize(groups.assigned.size() + groups.free.size());
    }
}
BENCHMARK(BM_IsbnPoolRebuild)->Unit(benchmark::kMillisecond);

void BM_ProgrammePreviewPaint(benchmark::State& state)
{
    std::vector<Project> books;
    for (int i = 0; i < 40; ++i) {
        Project p = Project::withDefaults();
        p.id = QStringLiteral("b%1").arg(i);
        p.title = QStringLiteral("Die Reise von Igel %1").arg(i);
        p.author = QStringLiteral("Autorin %1").arg(i % 5);
        p.listedInPublisher = true;
        p.publisherOrder = i;
        p.publisherYear = QStringLiteral("2025");
        books.push_back(p);
    }
    PublisherPagePreview preview;
    preview.setBooks(books);
    // The first argument is the width-to-height ratio of an upright A4 sheet, about 0.707.
    preview.setPage(210.0 / 297.0, 595);
    QImage image(760, 820, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        preview.paintPage(painter, QSizeF(image.size()));
    }
}
BENCHMARK(BM_ProgrammePreviewPaint)->Unit(benchmark::kMillisecond);

} // namespace
