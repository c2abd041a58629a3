/*
 * Derives the presentation's views from a book snapshot, and the times and text positions used
 * while showing them. Scenes become leaves, leaves are grouped into ones and twos, and each group
 * becomes a spread between the cover and the closing views. The opening view is found through the
 * same leaf and group steps, so its index fits the list buildViews makes. Apart from the shared
 * blank leaf nothing is kept between calls.
 */
#include "services/cinema/cinema_page_flow.h"

#include "l10n/app_localizations.h"
#include "models/back_cover_text.h"
#include "models/dedication.h"
#include "utils/scene_markup.h"

#include <algorithm>
#include <cmath>

namespace cinema_flow {

namespace {

// Unknown or empty names fall back to left.
SceneTextAlign flowTextAlign(const QString& text)
{
    if (text == QLatin1String("center"))
        return SceneTextAlign::center;
    if (text == QLatin1String("right"))
        return SceneTextAlign::right;
    if (text == QLatin1String("justify"))
        return SceneTextAlign::justify;
    return SceneTextAlign::left;
}

/// The leaves plus, per scene id, the position of its first non-blank leaf.
std::vector<CinemaLeafPtr> flowLeaves(const CinemaBookState& book, QHash<QString, int>* firstLeafOfScene)
{
    std::vector<CinemaLeafPtr> out;
    // Room for two leaves per scene and the leading blank; blanks around scenes may still make the
    // vector grow.
    out.reserve(book.scenes.size() * 2 + 1);
    // The blank takes the first position, so a first leaf that can be paired lands on the right of
    // the opening spread.
    if (book.firstPageRight && !book.scenes.empty())
        out.push_back(blankLeaf());
    // A missing or empty name yields no path without asking the book, and so does a snapshot
    // without a look-up function.
    const auto fileFor = [&book](const std::optional<QString>& name) -> std::optional<QString> {
        if (!name || name->isEmpty() || !book.fileFor)
            return std::nullopt;
        return book.fileFor(name);
    };
    for (const Scene& scene : book.scenes) {
        // The current picture counts only when the existence test confirms it; without a test
        // function it counts as absent.
        std::optional<QString> current = fileFor(scene.imageFile);
        if (current && !(book.exists && book.exists(*current)))
            current.reset();
        // Needs the switch, a version id on the scene and a known file name; if one is missing,
        // the current picture is shown instead.
        std::optional<QString> original;
        if (book.showOriginals && scene.originalImageVersionId) {
            const auto found = book.originals.constFind(scene.id);
            if (found != book.originals.constEnd())
                original = fileFor(*found);
        }
        const std::optional<QString> shown = book.showOriginals && original ? original : current;
        // A comparison needs two different pictures; with equal paths there would be nothing to
        // compare.
        std::optional<QString> compare;
        if (book.showOriginals && book.beforeAfterActive && original && current && *original != *current)
            compare = current;

        const IntroEffect imageEffect = enumFromName<IntroEffect>(scene.imageEffect);
        const IntroEffect textEffect = enumFromName<IntroEffect>(scene.textEffect);
        // Both leaves of a split scene carry the same sound, particles, narration effects, note
        // and find game. `withAudio` is set for just one of them, so the narration belongs to one
        // leaf.
        const auto makeLeaf = [&](SceneLayout layout, IntroEffect image, IntroEffect text, bool withAudio) {
            auto leaf = std::make_shared<CinemaLeaf>();
            leaf->image = shown;
            leaf->text = scene.sceneText;
            leaf->layout = layout;
            leaf->textAlign = flowTextAlign(scene.textAlign);
            // A text-only leaf keeps `image` but gets no picture to compare.
            leaf->compareImage = layout == SceneLayout::textOnly ? std::nullopt : compare;
            leaf->imageEffect = image;
            leaf->textEffect = text;
            leaf->sound = enumFromName<SceneSound>(scene.soundEffect);
            leaf->particle = enumFromName<SceneParticle>(scene.particleEffect);
            if (withAudio)
                leaf->narration = fileFor(scene.audioFile);
            leaf->sfxBefore = narrationSfxFromKey(scene.narrationSfxBefore);
            leaf->sfxAfter = narrationSfxFromKey(scene.narrationSfxAfter);
            leaf->presenterNote = scene.presenterNote;
            leaf->findLabel = scene.findLabel;
            leaf->findX = scene.findX;
            leaf->findY = scene.findY;
            leaf->findRadius = scene.findRadius;
            leaf->blank = false;
            return CinemaLeafPtr(std::move(leaf));
        };

        if (scene.blankBefore)
            out.push_back(blankLeaf());
        // Noted after the blank is added, so the position is that of the scene's own leaf: with a
        // leading blank and a blank before the first scene it is 2. If an id occurs twice, the
        // first position stays.
        if (firstLeafOfScene && !firstLeafOfScene->contains(scene.id))
            firstLeafOfScene->insert(scene.id, int(out.size()));
        // A scene with text, or with no picture to show, follows its page mode. A picture without
        // text gets a single leaf, since a text leaf would be empty.
        if (!scene.sceneText.trimmed().isEmpty() || !shown) {
            const auto imageLeaf = [&] { return makeLeaf(SceneLayout::imageOnly, imageEffect, IntroEffect::none, false); };
            const auto textLeaf = [&] { return makeLeaf(SceneLayout::textOnly, IntroEffect::none, textEffect, true); };
            switch (enumFromName<ScenePageMode>(scene.pageMode)) {
            case ScenePageMode::imageThenText:
                out.push_back(imageLeaf());
                out.push_back(textLeaf());
                break;
            case ScenePageMode::textThenImage:
                out.push_back(textLeaf());
                out.push_back(imageLeaf());
                break;
            case ScenePageMode::combined:
                out.push_back(makeLeaf(enumFromName<SceneLayout>(scene.layout), imageEffect, textEffect, true));
                break;
            }
        } else {
            // There is no text leaf here, so the image leaf carries the narration.
            out.push_back(makeLeaf(SceneLayout::imageOnly, imageEffect, IntroEffect::none, true));
        }
        if (scene.blankAfter)
            out.push_back(blankLeaf());
    }
    return out;
}

std::vector<std::vector<int>> flowGroups(const std::vector<CinemaLeafPtr>& all)
{
    std::vector<std::vector<int>> groups;
    const int n = int(all.size());
    for (int i = 0; i < n;) {
        // A combined leaf stands alone, and so does the leaf before it, as it has no partner. With
        // only leaf 3 of five combined, the groups are {0,1}, {2}, {3}, {4}. The test for the last
        // leaf must come before the look at i + 1, which would read past the end.
        if (isCombinedLeaf(*all[size_t(i)]) || i == n - 1 || isCombinedLeaf(*all[size_t(i + 1)])) {
            groups.push_back({i});
            i += 1;
        } else {
            groups.push_back({i, i + 1});
            i += 2;
        }
    }
    return groups;
}

// Narrower than QChar::isSpace, which flowWordCount uses: a no-break space does not part words
// here.
bool flowIsBlank(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

} // namespace

const CinemaLeafPtr& blankLeaf()
{
    // A default CinemaLeaf is already blank; all blank positions share this one object.
    static const CinemaLeafPtr blank = std::make_shared<const CinemaLeaf>();
    return blank;
}

std::vector<CinemaLeafPtr> leaves(const CinemaBookState& book)
{
    return flowLeaves(book, nullptr);
}

bool isCombinedLeaf(const CinemaLeaf& leaf)
{
    if (leaf.blank || !leaf.image)
        return false;
    // A lone "…" counts as no text, so such a leaf can still be paired.
    const QString text = leaf.text.trimmed();
    if (text.isEmpty() || text == QStringLiteral("…"))
        return false;
    return leaf.layout != SceneLayout::imageOnly && leaf.layout != SceneLayout::textOnly;
}

std::vector<std::vector<int>> groupLeaves(const std::vector<CinemaLeafPtr>& all)
{
    return flowGroups(all);
}

std::vector<CinemaView> buildViews(const CinemaBookState& book)
{
    std::vector<CinemaView> views;
    // The cover is always view 0, so group g is view g + 1; initialIndex relies on this.
    views.push_back(CinemaCoverView{dedication::hasDedicationPage(book.project)});
    const std::vector<CinemaLeafPtr> all = leaves(book);
    for (const std::vector<int>& group : flowGroups(all)) {
        CinemaSpreadView spread;
        spread.left = all[size_t(group[0])];
        if (group.size() > 1)
            spread.right = all[size_t(group[1])];
        // Blank leaves are counted too: a group starting at leaf 2 has page 3.
        spread.page = group[0] + 1;
        views.emplace_back(std::move(spread));
    }
    if (book.project.showImprint)
        views.emplace_back(CinemaImprintView{});
    if (book.project.showAuthorPage)
        views.emplace_back(CinemaAuthorView{});
    // The back cover appears when its picture passes the existence test or its effective text is
    // not empty; either is enough.
    bool backImage = false;
    if (book.project.backCoverImageFile && !book.project.backCoverImageFile->isEmpty() && book.fileFor) {
        const std::optional<QString> path = book.fileFor(book.project.backCoverImageFile);
        backImage = path && book.exists && book.exists(*path);
    }
    if (backImage || !effectiveBackCoverText(book.project).isEmpty())
        views.emplace_back(CinemaBackCoverView{});
    return views;
}

bool isTextLeaf(const CinemaLeaf& leaf)
{
    return leaf.layout != SceneLayout::imageOnly && !leaf.text.trimmed().isEmpty();
}

std::vector<CinemaLeafPtr> spreadLeaves(const CinemaView& view)
{
    std::vector<CinemaLeafPtr> out;
    if (const auto* spread = std::get_if<CinemaSpreadView>(&view)) {
        if (spread->left && !spread->left->blank)
            out.push_back(spread->left);
        if (spread->right && !spread->right->blank)
            out.push_back(spread->right);
    }
    return out;
}

// A spread whose leaves are all blank gives null as well, so callers must expect null for a valid
// index too.
CinemaLeafPtr currentLeaf(const std::vector<CinemaView>& views, int index)
{
    if (index < 0 || index >= int(views.size()))
        return nullptr;
    const auto* spread = std::get_if<CinemaSpreadView>(&views[size_t(index)]);
    if (!spread)
        return nullptr;
    if (spread->left && !spread->left->blank)
        return spread->left;
    if (spread->right && !spread->right->blank)
        return spread->right;
    return nullptr;
}

QString label(const CinemaView& view, const AppLocalizations& texts)
{
    if (const auto* cover = std::get_if<CinemaCoverView>(&view))
        return cover->withDedication ? texts.cinemaViewCoverDedication() : texts.cinemaViewCover();
    // A blank right leaf still counts as a page, so a two-leaf spread at page 3 is labelled with 3
    // and 4.
    if (const auto* spread = std::get_if<CinemaSpreadView>(&view))
        return spread->right ? texts.cinemaPagesRange(spread->page, spread->page + 1)
                             : texts.cinemaPageSingle(spread->page);
    if (std::holds_alternative<CinemaImprintView>(view))
        return texts.cinemaViewImprint();
    if (std::holds_alternative<CinemaAuthorView>(view))
        return texts.cinemaViewAuthor();
    return texts.cinemaViewBackCover();
}

QString textOfView(const CinemaView& view)
{
    const auto* spread = std::get_if<CinemaSpreadView>(&view);
    if (!spread)
        return {};
    QString out;
    bool any = false;
    for (const CinemaLeafPtr& leaf : {spread->left, spread->right}) {
        if (!leaf || leaf->layout == SceneLayout::imageOnly || leaf->text.trimmed().isEmpty())
            continue;
        // The space goes in only between two texts, so text that stands on the right leaf alone
        // starts at offset 0. Changing this shifts the offsets of the second text.
        if (any)
            out += u' ';
        out += markupToPlain(leaf->text);
        any = true;
    }
    return out;
}

QString lastPageKey(const QString& bookId)
{
    return QStringLiteral("cinema.lastPage.") + bookId;
}

// startAtCover wins over a given scene, and a given scene wins over the remembered view.
int initialIndex(const CinemaBookState& book, int viewCount, bool startAtCover,
                 const std::optional<QString>& initialSceneId, double remembered)
{
    if (startAtCover)
        return 0;
    if (!initialSceneId) {
        // The stored number may be anything: NaN or infinity becomes 0, and clamping before the
        // cast keeps huge values from overflowing int. With 3 views, 2.6 rounds to 3 and is held
        // at 2.
        const double rounded = std::isfinite(remembered) ? std::round(remembered) : 0;
        return int(std::clamp(rounded, 0.0, double(std::max(0, viewCount - 1))));
    }
    QHash<QString, int> firstLeaf;
    const std::vector<CinemaLeafPtr> all = flowLeaves(book, &firstLeaf);
    const auto found = firstLeaf.constFind(*initialSceneId);
    // An id that is not among the visible scenes opens the cover.
    if (found == firstLeaf.constEnd())
        return 0;
    const std::vector<std::vector<int>> groups = flowGroups(all);
    for (size_t g = 0; g < groups.size(); ++g) {
        // The 1 stands for the cover: leaf 2 in the groups {0,1}, {2} is in group 1 and opens view
        // 2.
        if (std::find(groups[g].begin(), groups[g].end(), *found) != groups[g].end())
            return int(g) + 1;
    }
    return 0;
}

namespace {

int flowWordCount(const QString& text)
{
    int words = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool space = c.isSpace();
        // Counts the step from space to non-space, so runs of spaces and spaces at either end add
        // no words.
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

double flowSeconds(const QString& trimmed, const CinemaSettings& settings)
{
    // A view without text, such as the cover or a picture page, stays for the base time.
    if (trimmed.isEmpty())
        return settings.autoPlaySeconds;
    return secondsForWords(flowWordCount(trimmed), settings);
}

} // namespace

double secondsForWords(int words, const CinemaSettings& settings)
{
    const double base = settings.autoPlaySeconds;
    const double perWord = settings.autoPlaySecondsPerWord;
    if (perWord <= 0)
        return base;
    // With a base of 5 s and 0.5 s per word, 20 words give 15 s, while 300 words give 155 s and
    // are held at 120 s. A base above 120 s raises the upper limit to itself, as std::clamp needs
    // its bounds in order.
    return std::clamp(base + words * perWord, base, std::max(base, 120.0));
}

double viewSeconds(const CinemaView& view, const CinemaSettings& settings)
{
    return flowSeconds(textOfView(view).trimmed(), settings);
}

int autoPlayDelayMs(const QString& text, const CinemaSettings& settings)
{
    // With the typewriter on, the text's length is left out and the delay is the base time alone.
    const double seconds
        = settings.typewriter ? settings.autoPlaySeconds : flowSeconds(text.trimmed(), settings);
    return int(std::lround(seconds * 1000));
}

QString fmtTime(double seconds)
{
    // Rounds to the nearest second and shows negative times as 0:00. Minutes are not carried into
    // hours: 75.4 gives "1:15", 3661 gives "61:01".
    const qint64 total = std::max<qint64>(0, std::llround(seconds));
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

std::pair<int, int> wordRangeAt(const QString& text, int p)
{
    const int n = int(text.size());
    if (n == 0)
        return {0, 0};
    // p may lie outside the text; p == n is allowed, and the loops below test the bounds before
    // reading a character.
    p = std::clamp(p, 0, n);
    int start = p;
    while (start > 0 && !flowIsBlank(text[start - 1]))
        --start;
    int end = p;
    while (end < n && !flowIsBlank(text[end]))
        ++end;
    // Reached only when neither neighbour of p belongs to a word. In "ab  cd", p = 3 skips ahead
    // to {4, 6}, while p = 2, just behind "ab", has already found {0, 2}. With only blanks ahead
    // the result is the empty range {n, n}.
    if (start == end) {
        start = p;
        while (start < n && flowIsBlank(text[start]))
            ++start;
        end = start;
        while (end < n && !flowIsBlank(text[end]))
            ++end;
    }
    return {start, end};
}

} // namespace cinema_flow
