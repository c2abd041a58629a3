/*
 * Lays out small books as double pages and as a flat grid and compares each layout with a short
 * text. Test data goes from the leaf builders into a PageFlow, through pairSpreads or gridLeaves,
 * and back through pairingShape into letters. The whole layout is one string, so a failed case
 * prints the complete expected and actual order.
 */
#include "screens/storybook_designer/spread_pairing.h"

#include <gtest/gtest.h>

using namespace designer;

namespace {

Leaf pairingLeaf(LeafKind kind, std::optional<int> number = std::nullopt)
{
    Leaf leaf;
    leaf.kind = kind;
    leaf.pageNumber = number;
    return leaf;
}

/// "C" cover, "D" dedication, "b" blank (with number when it has one),
/// "p<n>" page, "I" imprint, "B" back cover, "_" an empty half.
QString pairingShape(const std::optional<Leaf>& leaf)
{
    if (!leaf)
        return QStringLiteral("_");
    // There is no default label, so a compiler that checks enum switches can warn here when
    // LeafKind grows. A value outside the cases falls through to the null string below.
    switch (leaf->kind) {
    case LeafKind::cover: return QStringLiteral("C");
    case LeafKind::dedication: return QStringLiteral("D");
    case LeafKind::blank: return QStringLiteral("b") + (leaf->pageNumber ? QString::number(*leaf->pageNumber) : QString());
    // A page that lost its number prints as p0 and fails the comparison, where value() would
    // throw.
    case LeafKind::page: return QStringLiteral("p%1").arg(leaf->pageNumber.value_or(0));
    case LeafKind::imprint: return QStringLiteral("I");
    case LeafKind::authorPage: return QStringLiteral("A");
    case LeafKind::publisherPage: return QStringLiteral("P");
    case LeafKind::backCover: return QStringLiteral("B");
    }
    return {};
}

// Each pair becomes left|right and pairs are joined by one space. An empty list gives an empty
// string, which the case with hidden covers and no leaves expects.
QString pairingShape(const QList<SpreadPair>& pairs)
{
    QStringList out;
    for (const SpreadPair& p : pairs)
        out << pairingShape(p.left) + QLatin1Char('|') + pairingShape(p.right);
    return out.join(QLatin1Char(' '));
}

PageFlow pairingFlow(std::vector<Leaf> inner, bool back)
{
    PageFlow flow;
    flow.cover = pairingLeaf(LeafKind::cover);
    flow.leaves = std::move(inner);
    if (back)
        flow.backCover = pairingLeaf(LeafKind::backCover);
    return flow;
}

std::vector<Leaf> pages(int count)
{
    std::vector<Leaf> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(pairingLeaf(LeafKind::page, i));
    return out;
}

TEST(SpreadPairing, DoublePagesOfTheBook)
{
    std::vector<Leaf> withDedication = {pairingLeaf(LeafKind::dedication)};
    for (const Leaf& l : pages(3))
        withDedication.push_back(l);
    // The blank without a number takes the first place and pushes the dedication to the second, so
    // the two form b|D and the dedication must not move up beside the cover.
    std::vector<Leaf> evenDedication = {pairingLeaf(LeafKind::blank), pairingLeaf(LeafKind::dedication)};
    for (const Leaf& l : pages(2))
        evenDedication.push_back(l);

    struct Case {
        const char* name;
        PageFlow flow;
        bool covers;
        bool firstRight;
        const char* expected;
    };
    // With three pages p1|p2 is full and p3 leaves a free right half, which the back cover takes.
    // Four pages fill both pairs, so the back cover needs the extra pair _|B.
    const std::vector<Case> cases = {
        {"three pages with back cover", pairingFlow(pages(3), true), true, false, "C|_ p1|p2 p3|B"},
        {"three pages without back cover", pairingFlow(pages(3), false), true, false, "C|_ p1|p2 p3|_"},
        {"even count: back cover on a page of its own", pairingFlow(pages(4), true), true, false,
         "C|_ p1|p2 p3|p4 _|B"},
        {"dedication beside the cover, right-hand start", pairingFlow(withDedication, true), true, true,
         "C|D b|p1 p2|p3 _|B"},
        {"covers hidden: the dedication pairs like any leaf", pairingFlow(withDedication, true), false, false,
         "D|p1 p2|p3"},
        {"covers hidden, right-hand start: blank in front of the dedication", pairingFlow(withDedication, true),
         false, true, "b|D p1|p2 p3|_"},
        {"dedication on the even side is not beside the cover", pairingFlow(evenDedication, false), true, false,
         "C|_ b|D p1|p2"},
        {"no inner leaves", pairingFlow({}, true), true, false, "C|_ _|B"},
        {"no inner leaves, no back cover", pairingFlow({}, false), true, false, "C|_"},
        {"no inner leaves, covers hidden", pairingFlow({}, true), false, false, ""},
        {"covers hidden ignore the back cover", pairingFlow(pages(1), true), false, false, "p1|_"},
        {"right-hand start with covers and one page", pairingFlow(pages(1), true), true, true, "C|_ b|p1 _|B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pairingShape(pairSpreads(c.flow, c.covers, c.firstRight)), QString::fromLatin1(c.expected)) << c.name;
}

TEST(SpreadPairing, GridLeavesIgnoreTheRightHandStart)
{
    auto shape = [](const QList<Leaf>& leaves) {
        QStringList out;
        for (const Leaf& l : leaves)
            out << pairingShape(std::optional<Leaf>(l));
        return out.join(' ');
    };
    // A grid has no halves to fill, so no blank and no "_" is expected; the flag only adds or
    // drops the two covers.
    EXPECT_EQ(shape(gridLeaves(pairingFlow(pages(2), true), true)), "C p1 p2 B");
    EXPECT_EQ(shape(gridLeaves(pairingFlow(pages(2), true), false)), "p1 p2");
    EXPECT_EQ(shape(gridLeaves(pairingFlow({}, true), true)), "C B");
    EXPECT_EQ(shape(gridLeaves(pairingFlow(pages(1), false), true)), "C p1");
}

} // namespace
