#pragma once

#include "models/book_setup.h"
#include "records/tables.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

class AppLocalizations;
class BookEditorProvider;

/// The sequence of a book's leaves and the page numbers of its scenes,
/// derived afresh from the book on every drawing, so that every view of the
/// designer numbers the pages alike.
namespace designer {

/// The kinds of leaf, in the order a book shows them.
enum class LeafKind { cover, dedication, blank, page, imprint, authorPage, publisherPage, backCover };

/// One leaf of the flow.
struct Leaf {
    LeafKind kind = LeafKind::cover;
    /// The scene of a `page` leaf; none for every other kind.
    std::optional<Scene> scene;
    /// How a `page` leaf is drawn; `imageOnly` for every other kind.
    SceneLayout layout = SceneLayout::imageOnly;
    /// Book page number of a scene page and of a blank that belongs to a scene.
    std::optional<int> pageNumber;
};

/// The front cover, the inner leaves and the back cover (when there is one).
struct PageFlow {
    Leaf cover;
    std::vector<Leaf> leaves;
    std::optional<Leaf> backCover;

    /// Inner leaves + the front cover + the back cover when there is one.
    int pageCount() const { return int(leaves.size()) + 1 + (backCover ? 1 : 0); }
};

/// The page numbers of one scene.
struct ScenePaging {
    int firstPage = 0;
    /// 0 only for the placeholder of a hidden scene.
    int pageCount = 0;
    std::optional<int> blankBeforePage;
    std::optional<int> blankAfterPage;

    /// "Unsichtbar", "Seite 3" or "Seiten 3–4".
    QString label(const AppLocalizations& texts) const;
    bool operator==(const ScenePaging&) const = default;
};

/// The paging of a scene the numbering does not contain (a hidden scene).
inline constexpr ScenePaging kHiddenScenePaging{};

using PagingMap = QHash<QString, ScenePaging>;

/// The flow of a book: `scenes` are all of its scenes in book order (hidden
/// ones are left out here); `backCoverImageExists` tells whether the back
/// cover's file is on disk; `withPublisher` allows the publisher page.
PageFlow buildFlow(const Project& book, const std::vector<Scene>& scenes, bool backCoverImageExists,
                   bool withPublisher);
/// The same over the open book.
PageFlow buildFlow(BookEditorProvider& book, bool withPublisher);

/// True when the book shows its publisher page and another book of the shelf
/// is listed in the publisher programme.
bool designerHasPublisher(const Project& book, const std::vector<Project>& shelf);

/// Page numbers of the given scenes, counted in the order given.
PagingMap pagingByScene(const std::vector<Scene>& scenes);
/// The entry of `sceneId`, else the hidden placeholder.
ScenePaging pagingOf(const PagingMap& paging, const QString& sceneId);

/// The layout a scene's single page is drawn in: the collapsed layout of a
/// two-page mode that lacks text or image, else the scene's own.
SceneLayout singlePageLayout(const Scene& scene);

/// The scene lacks a picture its layout shows, or a text its layout shows.
bool sceneHasIssue(const Scene& scene);

} // namespace designer
