/*
 * Holds the view state of the designer for one book: filters, the cover and compact switches, and
 * how much text is cut off per scene. Page flow, paging and settings are not cached but worked out
 * from the book at each call. Book changes are passed on as `changed`, and those that can affect
 * the text also start a search for cuts, whose later answer may emit `changed` once more.
 */
#include "screens/storybook_designer/designer_context.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "services/settings/layout_prefs.h"
#include "screens/storybook_designer/extra_pages_env.h"

#include <QFutureWatcher>

namespace {
// Both switches are stored under these keys; a renamed key would lose the user's choice.
const QString kContextShowCoversKey = QStringLiteral("designer.showCovers");
const QString kContextCompactKey = QStringLiteral("designer.compact");
} // namespace

const SpecialPagesEnv& DesignerContext::specialPages() const
{
    return m_env.specialPages ? *m_env.specialPages : SpecialPagesEnv::none();
}

DesignerContext::DesignerContext(BookEditorProvider& book, DesignerEnv env, std::optional<QString> initialSceneId,
                                 QObject* parent)
    : QObject(parent)
    , m_book(&book)
    , m_env(std::move(env))
    , m_initialSceneId(std::move(initialSceneId))
{
    // Without prefs the switches keep their initial member values and are not remembered.
    if (m_env.prefs) {
        m_showCovers = m_env.prefs->flag(kContextShowCoversKey, true);
        m_compact = m_env.prefs->flag(kContextCompactKey, false);
    }
    onBookChanged(&book, this, bookchanges::allBut(BookChange::Status), &DesignerContext::changed);
    onBookChanged(&book, this, BookChange::Scenes | BookChange::Texts | BookChange::Details, &DesignerContext::refreshTextCuts);
    refreshTextCuts();
}

// Runs one search at a time. Three changes during a search only set the flag, and its end starts a
// single new search that covers them all.
void DesignerContext::refreshTextCuts()
{
    if (!m_env.offers(DesignerHost::Offer::textCuts))
        return;
    if (m_cutSearchRunning) {
        m_cutSearchAgain = true;
        return;
    }
    m_cutSearchRunning = true;
    QFuture<QList<PdfTextCut>> search;
    try {
        search = m_env.host->findTextCuts(*m_book);
    } catch (...) {
        // Reset here, or a failed start would block every later search.
        m_cutSearchRunning = false;
        return;
    }
    // A watcher owned by the context: when the designer closes while the
    // search runs, the answer is dropped with it (a continuation on a
    // destroyed context trips the toolkit).
    QPointer<DesignerContext> self(this);
    auto* watcher = new QFutureWatcher<QList<PdfTextCut>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher] {
        watcher->deleteLater();
        if (!self)
            return;
        const QFuture<QList<PdfTextCut>> done = watcher->future();
        // Must be cleared before the restart below, which would otherwise just set the flag again.
        self->m_cutSearchRunning = false;
        QHash<QString, int> leftOut;
        try {
            // Cuts add up per scene: two of 30 and 12 characters give 42. `result` rethrows an
            // error of the search, which the catch takes up.
            for (const PdfTextCut& cut : done.result())
                leftOut[cut.sceneId] += cut.leftOutChars();
        } catch (...) {
            leftOut = self->m_textLeftOut; // a failed search changes no mark
        }
        if (self->m_cutSearchAgain) {
            self->m_cutSearchAgain = false;
            self->refreshTextCuts();
        }
        // An unchanged result stays silent, sparing listeners a needless refresh.
        if (leftOut != self->m_textLeftOut) {
            self->m_textLeftOut = leftOut;
            emit self->changed();
        }
    });
    // Set after connecting, so that the end of an already finished search is not missed.
    watcher->setFuture(search);
}

bool DesignerContext::locked() const
{
    return m_book->saving().isLocked();
}

bool DesignerContext::hasPublisher() const
{
    if (!m_env.host)
        return false;
    return designer::designerHasPublisher(m_book->project(), m_env.host->shelfBooks());
}

designer::PageFlow DesignerContext::buildFlow() const
{
    return designer::buildFlow(*m_book, hasPublisher());
}

designer::PagingMap DesignerContext::pagingByScene() const
{
    return designer::pagingByScene(m_book->bookScenes());
}

// Works out the paging of the whole book for one scene; for many scenes, call `pagingByScene` once
// and look them up there.
designer::ScenePaging DesignerContext::pagingOf(const QString& sceneId) const
{
    return designer::pagingOf(pagingByScene(), sceneId);
}

CinemaSettings DesignerContext::cinemaSettings() const
{
    if (m_env.prefs)
        return m_book->details().effectiveCinemaSettings(*m_env.prefs);
    return m_book->details().bookCinemaSettings().value_or(CinemaSettings{});
}

void DesignerContext::setFilters(const DesignerFilters& filters)
{
    if (filters == m_filters)
        return;
    m_filters = filters;
    emit filtersChanged();
}

// The choice is written to the prefs even when it equals the current one; the signal is sent only
// on a real change, after the member is set, so receivers read the new value.
void DesignerContext::setShowCovers(bool on)
{
    if (m_env.prefs)
        m_env.prefs->setFlag(kContextShowCoversKey, on);
    if (on == m_showCovers)
        return;
    m_showCovers = on;
    emit showCoversChanged(on);
}

void DesignerContext::setCompact(bool on)
{
    if (m_env.prefs)
        m_env.prefs->setFlag(kContextCompactKey, on);
    if (on == m_compact)
        return;
    m_compact = on;
    emit compactChanged(on);
}

#include "moc_designer_context.cpp"
