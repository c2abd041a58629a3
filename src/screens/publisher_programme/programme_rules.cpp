/*
 * Holds the rules behind the publisher programme: sorting books, finding the order values that a
 * move changes, collecting format labels and computing the preview's geometry. Those functions
 * store nothing; writeField() and writeOrders() do, as tasks on the repository executor. A move
 * uses both halves, since reorderWrites() returns the list that writeOrders() takes.
 */
#include "screens/publisher_programme/programme_rules.h"

#include "data/repository_executor.h"
#include "models/book_setup.h"
#include "models/enum_names.h"
#include "widgets/widget_texts.h"

#include <QSet>
#include <algorithm>

namespace programme {

std::vector<Project> programmeOrder(std::vector<Project> books)
{
    // Books with equal order and title keep their incoming sequence, so repeated sorting does not
    // swap them.
    std::stable_sort(books.begin(), books.end(), [](const Project& a, const Project& b) {
        if (a.publisherOrder != b.publisherOrder)
            return a.publisherOrder < b.publisherOrder;
        return a.title.toLower() < b.title.toLower();
    });
    return books;
}

std::vector<OrderWrite> reorderWrites(const std::vector<Project>& ordered, int from, int to)
{
    std::vector<const Project*> list;
    for (const Project& p : ordered)
        list.push_back(&p);
    if (from >= 0 && size_t(from) < list.size()) {
        const Project* moved = list[size_t(from)];
        list.erase(list.begin() + from);
        // The list is one shorter here, so `to` equal to its size means the end. With A0, B1, C2,
        // D3, moving 0 to 1 gives B, A, C, D, and only B and A are written.
        to = std::clamp(to, 0, int(list.size()));
        list.insert(list.begin() + to, moved);
    }
    // Also runs when `from` is out of range, so gaps and duplicates in the stored orders are
    // evened out.
    std::vector<OrderWrite> writes;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->publisherOrder != qint64(i))
            writes.push_back({list[i]->id, qint64(i)});
    return writes;
}

QStringList knownFormatLabels(const std::vector<Project>& books)
{
    const AppLocalizations& t = uiTexts(nullptr);
    QSet<QString> labels = {t.pubFormatBoardBook(), t.pubFormatPictureBook(), t.pubFormatAudioPlay()};
    for (const Project& p : books)
        if (const QString label = p.publisherFormatLabel.trimmed(); !label.isEmpty())
            labels.insert(label);
    QStringList sorted(labels.begin(), labels.end());
    // A QSet has no fixed sequence, so the labels need sorting.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

double pageWidthPoints(const Project* book)
{
    if (!book)
        return 595;
    const PageSizeMm size = sizeMm(enumFromName<PdfFormat>(book->pageFormat), book->customWidthMm, book->customHeightMm);
    // Millimetres to points: 210 mm gives about 595.28.
    return size.width * 72.0 / 25.4;
}

double clampPreviewHeight(double height, double windowHeight)
{
    // Keeps the upper limit from falling below the lower one, as std::clamp requires: a 150 pixel
    // window gives 90, raised to 120.
    const double maximum = std::clamp(windowHeight * 0.6, 120.0, 2000.0);
    return std::clamp(height, 120.0, maximum);
}

PreviewLayout previewLayout(int listed, double aspect, double pageWidth, QSizeF available)
{
    PreviewLayout layout;
    layout.listed = listed;
    if (listed >= 6) {
        layout.columns = 2;
        layout.scale = 1.0;
        // An odd entry goes left: 7 entries split into 4 and 3.
        layout.leftCount = (listed + 1) / 2;
    } else {
        layout.columns = 1;
        layout.scale = 1.6;
        layout.leftCount = listed;
    }
    const double a = aspect > 0 ? aspect : 1.0;
    const QSizeF space(std::max(0.0, available.width() - 40), std::max(0.0, available.height() - 40));
    double w = space.width();
    double h = w / a;
    // Too tall at full width, so the height decides. Space 400 x 300 with aspect 0.8 gives 400 x
    // 500, then 240 x 300.
    if (h > space.height()) {
        h = space.height();
        w = h * a;
    }
    layout.box = QRectF(20 + (space.width() - w) / 2, 20 + (space.height() - h) / 2, w, h);
    layout.page = QSizeF(pageWidth, pageWidth / a);
    layout.pageScale = pageWidth > 0 ? w / pageWidth : 1;
    return layout;
}

QFuture<void> writeField(RepositoryExecutor& executor, ProjectRepository& repository, const QString& id,
                         std::function<void(Project&)> change)
{
    ProjectRepository* repo = &repository;
    // The task may outlive this call, so `id` and `change` are copied; the repository is only
    // pointed to and must live on.
    return executor.run([repo, id, change] {
        std::optional<Project> stored = repo->loadProject(id);
        if (!stored)
            return;
        change(*stored);
        repo->updateProject(*stored);
    });
}

QFuture<void> writeOrders(RepositoryExecutor& executor, ProjectRepository& repository, std::vector<OrderWrite> writes)
{
    // One task on the serial worker: each write starts after the one before has finished.
    ProjectRepository* repo = &repository;
    return executor.run([repo, writes] {
        for (const OrderWrite& w : writes) {
            std::optional<Project> stored = repo->loadProject(w.id);
            if (!stored)
                continue;
            stored->publisherOrder = w.order;
            repo->updateProject(*stored);
        }
    });
}

} // namespace programme
