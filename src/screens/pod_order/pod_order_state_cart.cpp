// The cart of the print order screen: further books and repeats printed in
// the same job as the screen's own book and shipped with it.

#include "screens/pod_order/pod_order_state.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/pod_provider.h"
#include "providers/project_list_provider.h"
#include "screens/pod_order/pod_order_cart_card.h"
#include "services/pdf/pdf_interior_count.h"
#include "services/pod/lulu_package_ids.h"
#include "services/pod/lulu_pod_service.h"
#include "utils/future_task.h"
#include "widgets/snack_bar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <algorithm>

namespace {

/// A further book's page count raised to its binding's minimum and page multiple.
int podCartPrintedPages(int pages, const QString& productCode)
{
    const QString binding = luluBindingOf(productCode);
    // A multiple below 1 would divide by zero in the rounding below, so it counts as 1.
    const int multiple = std::max(1, luluPageMultiple(binding));
    const int raised = std::max(pages, luluMinPages(binding));
    // Integer division rounds up to the next multiple after the minimum has been applied. With a
    // minimum of 32 and a multiple of 4, 30 pages become 32 and 33 become (33 + 3) / 4 * 4 = 36.
    return (raised + multiple - 1) / multiple * multiple;
}

// Loads the book's editor, works out its product and page count and appends it as a cart line.
// Until the append this coroutine must dispose the editor itself; afterwards the cart line holds
// it and removeCartItem disposes it.
FutureTask<void> podCartAddBookRun(QPointer<PodOrderState> self, QString bookId)
{
    // The loader is held by its own shared pointer, so it stays alive during the wait even when
    // the screen and its services go.
    const std::shared_ptr<PodCartBookLoader> loader = self->services().cartBooks;
    self->update([&] { self->cart().addingToCart = true; });
    std::shared_ptr<BookEditorProvider> editor;
    bool added = false;
    try {
        // Awaited on the application, not the screen: a book that arrives
        // after the screen has gone must still be disposed here.
        editor = co_await awaitFuture(QCoreApplication::instance(), loader->loadCartBook(bookId));
        if (!self || self->isClosed()) {
            if (editor)
                editor->dispose();
            co_return;
        }
        // The throw lands in the catch block below, so a missing book is reported like a failed
        // load.
        if (!editor)
            throw std::runtime_error("no book");
        const std::vector<Scene> scenes = editor->bookScenes();
        InteriorCountOptions options;
        options.includeBackCover = false;
        const int laidOut = interiorPageCount(editor->project(), QList<Scene>(scenes.begin(), scenes.end()), options);
        PodCartItem item;
        item.productCode = self->cart().cartPackageId(*editor, laidOut);
        item.pageCount = podCartPrintedPages(laidOut, item.productCode);
        item.title = editor->project().title;
        item.bookId = editor->project().id;
        item.editor = editor;
        // The job now has one more line, so the earlier quote and tier prices no longer describe
        // it and are dropped in the same update.
        self->update([&] {
            self->cart().items.append(std::move(item));
            self->quote.reset();
            self->tiers.reset();
        });
        // From here on the cart line owns the editor, and the catch block must not dispose it.
        added = true;
    } catch (...) {
        if (editor && !added)
            editor->dispose();
        if (self && !self->isClosed())
            if (auto* view = qobject_cast<QWidget*>(self->parent()))
                showSnack(view, errorSnackText(std::current_exception()), SnackKind::error);
    }
    // Success and failure both pass here. While the flag stays set, addToCart and addBookToCart
    // return at once.
    if (self && !self->isClosed())
        self->update([&] { self->cart().addingToCart = false; });
}

} // namespace

PodLineItem PodCartItem::lineItem() const
{
    PodLineItem line;
    line.title = title;
    line.product.pageCount = pageCount;
    // Lulu prices a line item by its product code, which carries the real trim.
    line.product.trimSize = QStringLiteral("210x210");
    line.product.productCode = productCode;
    line.quantity = quantity;
    // A repeat hands over the printable id of its earlier order; for a line made from a book the
    // id is left unset here.
    if (repeatOf)
        line.printableId = repeatOf->printableId;
    return line;
}

// Hiding the cart does not empty it: the lines stay in items, while cartItems and orderCart return
// nothing until the provider is Lulu again and neither a proof nor a reprint is under way.
bool PodOrderCart::cartShown() const
{
    return m_state.activeKind() == PodProviderKind::lulu && !m_state.proof && !m_state.reprint();
}

QList<PodLineItem> PodOrderCart::cartItems() const
{
    QList<PodLineItem> lines;
    if (!cartShown())
        return lines;
    for (const PodCartItem& item : items)
        lines.append(item.lineItem());
    return lines;
}

QList<PodCartItem> PodOrderCart::orderCart() const { return cartShown() ? items : QList<PodCartItem>(); }

QString PodOrderCart::trimSizeOf(const BookEditorProvider& editor)
{
    const Project& project = editor.project();
    return podgeometry::trimSizeText(
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm));
}

// Works on the dotted form of the id, which has six parts: part 0 is the trim and part 3 the
// binding. The other parts are taken over unchanged, so the further book matches the main one
// except where its size or length forbids it.
QString PodOrderCart::cartPackageId(const BookEditorProvider& editor, int pages) const
{
    // The further book inherits the main book's product and gets its own trim.
    const QString ownTrim = trimSizeOf(editor);
    const QString base = m_state.activeKind() == PodProviderKind::lulu ? LuluPodService::packageIdOf(m_state.geometry().printProduct())
                                                               : luluDefaultPackageId(pages, ownTrim);
    // An id that does not split into exactly six parts cannot be patched by position, so the
    // default id for this trim and page count is used.
    QStringList parts = luluDottedPackageId(base).split(QLatin1Char('.'));
    if (parts.size() != 6)
        return luluDefaultPackageId(pages, ownTrim);
    parts[0] = luluTrimForBook(ownTrim);
    // Saddle stitching holds at most 48 pages.
    if (parts[3] == QLatin1String("SS") && pages > 48)
        parts[3] = QStringLiteral("PB");
    return parts.join(QLatin1Char('.'));
}

// Collects what the picker may show: books not yet in the job, and earlier orders of the active
// provider that can be printed again.
PodCartOffer PodOrderCart::cartOffer() const
{
    QSet<QString> excludedBooks{m_state.book().project().id};
    QSet<QString> cartOrders;
    // A repeat gets no book id from addRepeatToCart, so it takes its order out of the offer but
    // not the book that order was for.
    for (const PodCartItem& item : items) {
        if (item.bookId)
            excludedBooks.insert(*item.bookId);
        if (item.repeatOf)
            cartOrders.insert(item.repeatOf->id);
    }
    PodCartOffer offer;
    if (m_state.services().projects && m_state.services().cartBooks) {
        for (const ProjectSummary& summary : m_state.services().projects->projects())
            if (!excludedBooks.contains(summary.project.id))
                offer.books.append(summary);
    }
    if (m_state.pod()) {
        const PodProviderKind kind = m_state.activeKind();
        for (const PodOrderRecord& order : m_state.pod()->orders()) {
            // A repeat is built from the stored record alone, so an order without printable id,
            // package id or page count cannot be offered.
            if (!order.printableId || !order.packageId || order.packageId->trimmed().isEmpty() || !order.pageCount)
                continue;
            if (order.provider != kind || cartOrders.contains(order.id))
                continue;
            offer.orders.append(order);
        }
    }
    return offer;
}

namespace {

// Shows the picker and passes the choice on: an order is added at once, a book id starts the
// slower load. Without a parent widget no picker opens and nothing is added.
FutureTask<void> podAddToCartRun(QPointer<PodOrderState> state, PodCartOffer offer)
{
    std::optional<PodCartChoice> choice;
    if (auto* view = qobject_cast<QWidget*>(state->parent()))
        choice = co_await awaitFuture(state.data(), showPodCartPicker(view, offer));
    // The user may have closed the screen while the picker was open, so the state is checked
    // before the choice is used.
    if (!state || state->isClosed() || !choice)
        co_return;
    if (const auto* order = std::get_if<PodOrderRecord>(&*choice)) {
        state->cart().addRepeatToCart(*order);
        co_return;
    }
    co_await awaitFuture(state.data(), state->cart().addBookToCart(std::get<QString>(*choice)));
}

} // namespace

QFuture<void> PodOrderCart::addToCart()
{
    if (m_state.isClosed() || m_state.busy || addingToCart)
        return QtFuture::makeReadyFuture();
    return podAddToCartRun(QPointer<PodOrderState>(&m_state), cartOffer());
}

QFuture<void> PodOrderCart::addBookToCart(const QString& bookId)
{
    // The coroutine uses the loader without testing it, so its absence has to be caught here.
    if (m_state.isClosed() || addingToCart || !m_state.services().cartBooks)
        return QtFuture::makeReadyFuture();
    return podCartAddBookRun(QPointer<PodOrderState>(&m_state), bookId);
}

void PodOrderCart::addRepeatToCart(const PodOrderRecord& order)
{
    PodCartItem item;
    item.title = order.title;
    item.pageCount = static_cast<int>(order.pageCount.value_or(0));
    item.productCode = order.packageId.value_or(QString());
    item.repeatOf = order;
    m_state.update([&] {
        items.append(std::move(item));
        m_state.quote.reset();
        m_state.tiers.reset();
    });
}

void PodOrderCart::changeCartQuantity(int index, int delta)
{
    if (index < 0 || index >= items.size())
        return;
    // The quantity stops at 1; taking a line out is left to removeCartItem. From 2, a delta of -5
    // gives 1, while -1 from 1 changes nothing and so keeps the current quote.
    const int next = std::max(1, items.at(index).quantity + delta);
    if (next == items.at(index).quantity)
        return;
    // The tier prices cover the main book alone and stay.
    m_state.update([&] {
        items[index].quantity = next;
        m_state.quote.reset();
    });
}

void PodOrderCart::removeCartItem(int index)
{
    if (m_state.isClosed() || index < 0 || index >= items.size())
        return;
    // The copy keeps the editor alive past removeAt. It is disposed only after the update, when
    // the list no longer holds the line.
    PodCartItem removed = items.at(index);
    m_state.update([&] {
        items.removeAt(index);
        m_state.quote.reset();
        m_state.tiers.reset();
    });
    if (removed.editor)
        removed.editor->dispose();
}
