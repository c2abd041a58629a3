/*
 * Keeps the rows of the scene list as finished card data built from the book state. refresh()
 * builds the wanted rows and compares their ids with the shown ones: other ids or another order
 * reset the model, otherwise takeRow replaces just the rows whose data differ. setFilter and
 * setDecorator merely store their value and need a refresh afterwards, while setWithheld refreshes
 * by itself. m_rowOfId mirrors m_rows and is rebuilt with each reset, so id lookups stay right
 * between resets.
 */
#include "screens/book_editor/scene_list_model.h"

#include "models/book_setup.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/book_editor/scene_list_view.h"

#include <QMimeData>

bool sceneMatchesListFilter(const Scene& scene, const QString& query, bool onlyMissing)
{
    if (onlyMissing && scene.imageFile.has_value())
        return false;
    const QString q = query.trimmed().toLower();
    // A blank query matches every scene that passed the image check. The model hands over a query
    // that is already trimmed and lower-cased; doing it again changes nothing.
    if (q.isEmpty())
        return true;
    return scene.title.toLower().contains(q) || scene.sceneText.toLower().contains(q);
}

SceneListModel::SceneListModel(BookEditorProvider& book, QObject* parent) : QAbstractListModel(parent), m_book(book)
{
}

int SceneListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SceneListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const SceneCardData& card = m_rows.at(std::size_t(index.row()));
    switch (role) {
    case SceneIdRole:
        return card.sceneId;
    case BookIndexRole:
        return card.position;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return scenecard::displayTitle(card);
    default:
        return {};
    }
}

Qt::ItemFlags SceneListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space outside the rows. It takes drops while dragging is
    // on; the rows themselves do not carry the drop flag.
    if (!index.isValid())
        return m_dragEnabled ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    // Rows are never selectable for Qt: the selection is a list of scene ids kept by the owner and
    // reaches the card through the decorator.
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (m_dragEnabled)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QString SceneListModel::sceneMimeType()
{
    return QStringLiteral("application/x-bilvaro-scene-id");
}

QStringList SceneListModel::mimeTypes() const
{
    return {sceneMimeType()};
}

QMimeData* SceneListModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    // One tile is dragged at a time, so the first index is enough. The id travels instead of the
    // row because rows may shift before the drop.
    mime->setData(sceneMimeType(), sceneIdAt(indexes.first().row()).toUtf8());
    return mime;
}

void SceneListModel::setFilter(const QString& query, bool onlyMissing)
{
    m_query = query.trimmed().toLower();
    m_onlyMissing = onlyMissing;
}

bool SceneListModel::isFiltered() const
{
    return !m_query.isEmpty() || m_onlyMissing;
}

void SceneListModel::setWithheld(const QSet<QString>& ids)
{
    // An unchanged set returns early and saves a rebuild of all rows.
    if (ids == m_withheld)
        return;
    m_withheld = ids;
    refresh();
}

void SceneListModel::setDecorator(CardDecorator decorator)
{
    m_decorator = std::move(decorator);
}

void SceneListModel::setDragEnabled(bool enabled)
{
    m_dragEnabled = enabled;
}

SceneListModel::SubjectLists SceneListModel::subjectLists() const
{
    return {m_book.characters(), m_book.places(), m_book.elements()};
}

// Fills a card from the scene, the book and the subject lists. bookIndex is the position to show,
// already corrected for withheld scenes by the caller.
SceneCardData SceneListModel::buildCard(const Scene& scene, int bookIndex, const SubjectLists& subjects) const
{
    SceneCardData card;
    card.sceneId = scene.id;
    card.position = bookIndex;
    card.title = scene.title;
    card.pageText = scene.sceneText;
    card.imageFile = m_book.sceneImage(scene);
    card.imageRevision = m_book.imageEpoch();
    card.styleReference = m_book.references().isStyleReference(scene.imageFile);
    const PageSizeMm page = bookPrintSizeMm(m_book);
    card.pageSizeMm = QSizeF(page.width, page.height);
    // The annotations are stored inside the scene's notes, so they are decoded here and the open
    // ones counted.
    int open = 0;
    for (const SceneAnnotation& a : SceneAnnotation::decode(scene.editorNotes))
        if (a.status == AnnotationStatus::open)
            ++open;
    card.openAnnotations = open;
    // References are strings such as "character:" followed by the id. Walking the subject lists
    // instead of the references gives a fixed order (characters, places, elements) and skips
    // references whose subject no longer exists.
    const QSet<QString> refs = m_book.sceneRefs(scene.id);
    if (!refs.isEmpty()) {
        for (const Character& c : subjects.characters)
            if (refs.contains(QStringLiteral("character:") + c.id))
                card.subjects.append({m_book.subjects().characterImage(c), QStringLiteral("👤"), c.name});
        for (const StoryEntity& e : subjects.places)
            if (refs.contains(QStringLiteral("place:") + e.id))
                card.subjects.append({m_book.subjects().entityImage(e), QStringLiteral("📍"), e.name});
        for (const StoryEntity& e : subjects.elements)
            if (refs.contains(QStringLiteral("element:") + e.id))
                card.subjects.append({m_book.subjects().entityImage(e), QStringLiteral("◆"), e.name});
    }
    card.reviewed = scene.reviewed;
    card.hidden = scene.hidden;
    // Runs last, so the decorator sees the filled card and has the final say on its fields. An
    // unset decorator is skipped.
    if (m_decorator)
        m_decorator(card);
    return card;
}

void SceneListModel::refresh()
{
    const std::vector<Scene> scenes = m_book.scenes();
    // One set of subject lists for every tile of this build.
    const SubjectLists subjects = subjectLists();
    std::vector<SceneCardData> rows;
    // With scenes A, B, C, D and B withheld, A keeps 0, C gets 2 - 1 = 1 and D gets 2. Scenes the
    // filter drops are not subtracted, so the shown ones keep their book position.
    int withheldBefore = 0;
    for (int i = 0; i < int(scenes.size()); ++i) {
        const Scene& scene = scenes[std::size_t(i)];
        if (m_withheld.contains(scene.id)) {
            ++withheldBefore;
            continue;
        }
        // Numbers and positions count the whole book; a deletion waiting for
        // its undo already counts as gone.
        if (!sceneMatchesListFilter(scene, m_query, m_onlyMissing))
            continue;
        rows.push_back(buildCard(scene, i - withheldBefore, subjects));
    }
    // True only for the same ids in the same order; the loop stops at the first difference.
    bool sameIds = rows.size() == m_rows.size();
    for (std::size_t i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows[i].sceneId == m_rows[i].sceneId;
    if (!sameIds) {
        beginResetModel();
        m_rows = std::move(rows);
        // The id lookup changes together with the rows and inside the reset, so a view that reacts
        // to the end of the reset finds both up to date.
        m_rowOfId.clear();
        for (int i = 0; i < int(m_rows.size()); ++i)
            m_rowOfId.insert(m_rows[std::size_t(i)].sceneId, i);
        endResetModel();
        return;
    }
    // Ids and order are unchanged here, so row i of the new data belongs to row i of the old and
    // m_rowOfId stays valid.
    for (int i = 0; i < int(rows.size()); ++i)
        takeRow(i, std::move(rows[std::size_t(i)]));
}

void SceneListModel::refreshScene(const QString& sceneId)
{
    if (sceneId.isEmpty())
        return;
    const int row = rowOf(sceneId);
    if (row < 0) {
        // An edit can move a scene into or out of the filter.
        if (isFiltered())
            refresh();
        return;
    }
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    // The scene is gone or no longer passes the filter, so the set of rows changes and one row's
    // update is not enough.
    if (!scene || !sceneMatchesListFilter(*scene, m_query, m_onlyMissing)) {
        refresh();
        return;
    }
    // The position is carried over from the old card: an edit to one scene does not move it in the
    // book.
    takeRow(row, buildCard(*scene, m_rows[std::size_t(row)].position, subjectLists()));
}

// Equal data returns without a signal, so an unchanged tile is not repainted. The new card must
// have the same id as the old one, since m_rowOfId is not touched.
void SceneListModel::takeRow(int row, SceneCardData card)
{
    if (m_rows[std::size_t(row)] == card)
        return;
    m_rows[std::size_t(row)] = std::move(card);
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
    emit rowRefreshed(row);
}

QString SceneListModel::sceneIdAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].sceneId : QString();
}

int SceneListModel::bookIndexAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].position : -1;
}

int SceneListModel::rowOf(const QString& sceneId) const
{
    return m_rowOfId.value(sceneId, -1);
}

QStringList SceneListModel::shownIds() const
{
    QStringList ids;
    for (const SceneCardData& card : m_rows)
        ids.append(card.sceneId);
    return ids;
}

#include "moc_scene_list_model.cpp"
