#pragma once

#include "screens/storybook_designer/page_flow.h"

#include <QList>
#include <optional>

/// One double page of the spread view; an empty half is none.
struct SpreadPair {
    std::optional<designer::Leaf> left;
    std::optional<designer::Leaf> right;
};

/// The double pages of the printed book: [cover | dedication] (or
/// [cover | empty]) when covers are shown, an unnumbered blank in front of
/// the inner leaves when the first inner page is to be a right-hand page,
/// then the inner leaves in pairs; the back cover takes an empty right half
/// of the last pair, else a double page [empty | back cover] of its own.
QList<SpreadPair> pairSpreads(const designer::PageFlow& flow, bool showCovers, bool firstPageRight);

/// The leaves of the grid: the cover (when shown), the inner leaves, the back
/// cover (when shown and present); the right-hand start plays no part here.
QList<designer::Leaf> gridLeaves(const designer::PageFlow& flow, bool showCovers);
