/*
 * Arranges the leaves of a page flow, once as facing halves and once as a flat list. Both
 * functions copy what they place and leave the flow as it was.
 */
#include "screens/storybook_designer/spread_pairing.h"

using designer::Leaf;
using designer::LeafKind;
using designer::PageFlow;

QList<SpreadPair> pairSpreads(const PageFlow& flow, bool showCovers, bool firstPageRight)
{
    QList<SpreadPair> spreads;
    QList<Leaf> inner(flow.leaves.begin(), flow.leaves.end());
    const bool dedicationBesideCover = !inner.isEmpty() && inner.first().kind == LeafKind::dedication;
    if (showCovers) {
        SpreadPair first;
        first.left = flow.cover;
        if (dedicationBesideCover) {
            first.right = inner.first();
            inner.removeFirst();
        }
        spreads.append(first);
    }
    // Goes in after the dedication has moved beside the cover; with covers hidden, the dedication
    // is still in the list and the blank precedes it.
    if (firstPageRight) {
        Leaf blank;
        blank.kind = LeafKind::blank;
        inner.prepend(blank);
    }
    const qsizetype innerStart = spreads.size();
    for (qsizetype i = 0; i < inner.size(); i += 2) {
        SpreadPair pair;
        pair.left = inner[i];
        if (i + 1 < inner.size())
            pair.right = inner[i + 1];
        spreads.append(pair);
    }
    // The back cover never joins the cover's own pair. For a dedication and leaves A, B, C: [cover
    // | dedication], [A | B], [C | back cover].
    if (showCovers && flow.backCover) {
        if (spreads.size() > innerStart && !spreads.last().right)
            spreads.last().right = *flow.backCover;
        else
            spreads.append(SpreadPair{std::nullopt, *flow.backCover});
    }
    return spreads;
}

QList<Leaf> gridLeaves(const PageFlow& flow, bool showCovers)
{
    QList<Leaf> leaves;
    if (showCovers)
        leaves.append(flow.cover);
    for (const Leaf& leaf : flow.leaves)
        leaves.append(leaf);
    if (showCovers && flow.backCover)
        leaves.append(*flow.backCover);
    return leaves;
}
