#pragma once

#include "models/book_setup.h"
#include "models/cinema_settings.h"
#include "records/tables.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class AppLocalizations;

/// One page of the presentation. Made only by the leaf builder, and once
/// as the blank page that every blank position shares.
struct CinemaLeaf {
    std::optional<QString> image;
    QString text;
    SceneLayout layout = SceneLayout::imageOnly;
    SceneTextAlign textAlign = SceneTextAlign::left;
    std::optional<QString> compareImage;
    IntroEffect imageEffect = IntroEffect::none;
    IntroEffect textEffect = IntroEffect::none;
    SceneSound sound = SceneSound::none;
    SceneParticle particle = SceneParticle::none;
    std::optional<QString> narration;
    NarrationSfx sfxBefore = NarrationSfx::none;
    NarrationSfx sfxAfter = NarrationSfx::none;
    QString presenterNote;
    QString findLabel;
    std::optional<double> findX;
    std::optional<double> findY;
    std::optional<double> findRadius;
    bool blank = true;

    bool hasFindGame() const { return !findLabel.trimmed().isEmpty() && findX && findY; }
};

using CinemaLeafPtr = std::shared_ptr<const CinemaLeaf>;

struct CinemaCoverView {
    bool withDedication = false;
};
/// One leaf, or two side by side; `page` is the 1-based leaf position of `left`.
struct CinemaSpreadView {
    CinemaLeafPtr left;
    CinemaLeafPtr right; ///< null when the spread has one leaf
    int page = 0;
};
struct CinemaImprintView {};
struct CinemaAuthorView {};
struct CinemaBackCoverView {};

using CinemaView = std::variant<CinemaCoverView, CinemaSpreadView, CinemaImprintView, CinemaAuthorView,
                                CinemaBackCoverView>;

/// What the page flow reads of the open book: a snapshot taken for one
/// derivation. File look-ups go through the book holder (its existence
/// test is cached), so deriving the views does no file input of its own.
struct CinemaBookState {
    Project project{};
    /// The visible scenes in book order.
    std::vector<Scene> scenes;
    /// Stored file name -> path in the book folder (none for none).
    std::function<std::optional<QString>(const std::optional<QString>&)> fileFor;
    /// Cached existence test of a path.
    std::function<bool(const QString&)> exists;
    /// Scene id -> file name of its original illustration, as far as known.
    QHash<QString, QString> originals;
    bool showOriginals = false;
    bool beforeAfterActive = false;
    bool firstPageRight = false;
};

/// How a book's scenes become the presentation's pages and views; all pure
/// functions of the book snapshot, derived afresh on every use.
namespace cinema_flow {

/// The one blank leaf.
const CinemaLeafPtr& blankLeaf();

std::vector<CinemaLeafPtr> leaves(const CinemaBookState& book);
/// A leaf that stands alone in its view: an image and a real text on one page.
bool isCombinedLeaf(const CinemaLeaf& leaf);
/// Groups of one or two leaf positions.
std::vector<std::vector<int>> groupLeaves(const std::vector<CinemaLeafPtr>& leaves);
/// Cover, one spread per group, then imprint, author page and back cover.
std::vector<CinemaView> buildViews(const CinemaBookState& book);
/// Not image-only and with a text.
bool isTextLeaf(const CinemaLeaf& leaf);
/// The non-blank leaves of a spread, left first; empty for other views.
std::vector<CinemaLeafPtr> spreadLeaves(const CinemaView& view);
/// The first non-blank leaf of the view at `index`; null outside or off a spread.
CinemaLeafPtr currentLeaf(const std::vector<CinemaView>& views, int index);
QString label(const CinemaView& view, const AppLocalizations& texts);
/// The plain text of a view: the coordinate system of the read-aloud highlight.
QString textOfView(const CinemaView& view);

/// Preference key of the remembered view of a book.
QString lastPageKey(const QString& bookId);
/// The view the presentation opens at. `remembered` is the stored view index
/// (used when no scene is given).
int initialIndex(const CinemaBookState& book, int viewCount, bool startAtCover,
                 const std::optional<QString>& initialSceneId, double remembered);

/// Seconds a page of `words` words stays up in auto-play: the base tempo plus
/// the per-word time, held within the base and 120 s.
double secondsForWords(int words, const CinemaSettings& settings);
/// Seconds a view stays up in auto-play (without the typewriter condition).
double viewSeconds(const CinemaView& view, const CinemaSettings& settings);
/// The auto-play delay of a view's trimmed text, in milliseconds.
int autoPlayDelayMs(const QString& text, const CinemaSettings& settings);
/// Whole seconds as "m:ss".
QString fmtTime(double seconds);
/// The word at character `p` of `text` as [start, end): the word p stands in,
/// or the next word when p stands on white space.
std::pair<int, int> wordRangeAt(const QString& text, int p);

} // namespace cinema_flow
