/*
 * Checks how a layout structure (a hub, groups or flat) is chosen from the node count, the links
 * and the pinned nodes. auto_structure weighs pins, degrees and communities, while
 * structure_for_kernel lets the kernel settle which of these count. Groups come from communities
 * numbered by first appearance, so whole membership vectors can be compared. Links are pairs of
 * node indexes whose direction doesn't matter.
 */
#include "visual-core/render/structure.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel::visual {
namespace structure_tests {
namespace {

// Links each pair once, lower index first: count * (count - 1) / 2 links, so 45 for ten nodes,
// each of degree 9. A count of 0 or 1 gives none.
std::vector<LayoutLink> clique(std::size_t from, std::size_t count) {
  std::vector<LayoutLink> links;
  for (std::size_t a = from; a < from + count; ++a) {
    for (std::size_t b = a + 1; b < from + count; ++b) links.emplace_back(a, b);
  }
  return links;
}

// {4, 3} names the hub second and still counts: node 3 has degree 6, the others 1.
TEST(AutoStructure, SixSpokeStarIsItsHub) {
  const std::vector<LayoutLink> links = {{3, 0}, {3, 1}, {3, 2}, {4, 3}, {3, 5}, {3, 6}};
  EXPECT_EQ(auto_structure(7, links, {}), LayoutStructure(StructureHub{3}));
}

// Nodes 0 and 1 both have degree 6 and the others 2, so no single hub stands out; eight nodes are
// also too few for communities.
TEST(AutoStructure, TwoEqualHubsOverEightNodesAreFlat) {
  std::vector<LayoutLink> links;
  for (std::size_t v = 2; v < 8; ++v) {
    links.emplace_back(0, v);
    links.emplace_back(1, v);
  }
  EXPECT_EQ(auto_structure(8, links, {}), LayoutStructure(StructureFlat{}));
}

TEST(AutoStructure, ElevenNodesWithoutHubAreFlatWithoutDetection) {
  // Two 5-cliques and a node joining them (top degree 5): the community detection would split
  // them, but below 12 nodes it is not asked.
  std::vector<LayoutLink> links = clique(0, 5);
  for (const LayoutLink& l : clique(5, 5)) links.push_back(l);
  links.emplace_back(10, 0);
  links.emplace_back(10, 5);
  EXPECT_TRUE(std::holds_alternative<StructureGroups>(
      structure_for_kernel(LayoutKernel::Islands, 11, links, {})));
  EXPECT_EQ(auto_structure(11, links, {}), LayoutStructure(StructureFlat{}));
  // The same shape at 12 nodes is decided by the communities.
  std::vector<LayoutLink> twelve = clique(0, 6);
  for (const LayoutLink& l : clique(6, 6)) twelve.push_back(l);
  twelve.emplace_back(5, 6);
  EXPECT_TRUE(std::holds_alternative<StructureGroups>(auto_structure(12, twelve, {})));
}

// The ends of the joining link, 9 and 10, have degree 10 against 9 elsewhere. Neither counts as a
// hub, so the communities decide.
TEST(AutoStructure, TwoCliquesJoinedByOneLinkAreTwoGroups) {
  std::vector<LayoutLink> links = clique(0, 10);
  for (const LayoutLink& l : clique(10, 10)) links.push_back(l);
  links.emplace_back(9, 10);
  const LayoutStructure found = auto_structure(20, links, {});
  ASSERT_TRUE(std::holds_alternative<StructureGroups>(found));
  const auto& groups = std::get<StructureGroups>(found);
  EXPECT_EQ(groups.count, 2u);
  std::vector<std::uint32_t> expected(20, 0);
  for (std::size_t i = 10; i < 20; ++i) expected[i] = 1;
  EXPECT_EQ(groups.membership, expected);
}

TEST(AutoStructure, NineteenOfTwentyInOneCommunityIsFlat) {
  // A ring of 19 with chords is one community; node 19 hangs alone.
  std::vector<LayoutLink> links = clique(0, 19);
  // Checked first, so that the flat result below means that one community was too large and not
  // that only one was found.
  const std::vector<std::uint32_t> membership = louvain_communities(20, links);
  std::size_t in_first = 0;
  for (std::uint32_t c : membership) in_first += c == 0 ? 1 : 0;
  EXPECT_EQ(in_first, 19u);
  EXPECT_EQ(membership[19], 1u);
  EXPECT_EQ(auto_structure(20, links, {}), LayoutStructure(StructureFlat{}));
}

// A pin needs no links to win, but it must be an index below the node count: 3 among 3 nodes is
// ignored.
TEST(AutoStructure, OnePinnedNodeIsTheHub) {
  EXPECT_EQ(auto_structure(3, {}, std::vector<std::size_t>{2}), LayoutStructure(StructureHub{2}));
  EXPECT_EQ(auto_structure(3, {}, std::vector<std::size_t>{3}), LayoutStructure(StructureFlat{}));
  EXPECT_EQ(auto_structure(0, {}, {}), LayoutStructure(StructureFlat{}));
}

// Works in place and returns the number of distinct labels: 3 becomes 0, 1 stays 1 and 0 becomes
// 2.
TEST(RelabelDense, NumbersByFirstAppearance) {
  std::vector<std::uint32_t> labels = {3, 3, 1, 3, 0};
  EXPECT_EQ(relabel_dense(labels), 3u);
  EXPECT_EQ(labels, (std::vector<std::uint32_t>{0, 0, 1, 0, 2}));
}

TEST(LouvainCommunities, EmptyIsolatedAndIgnoredLinks) {
  EXPECT_TRUE(louvain_communities(0, {}).empty());
  // Self-links and links past n play no part: every node stays alone.
  const std::vector<LayoutLink> links = {{0, 0}, {1, 7}};
  EXPECT_EQ(louvain_communities(3, links), (std::vector<std::uint32_t>{0, 1, 2}));
}

// Radial gives a hub whenever there are nodes: the pin, else the top degree, else node 0 when
// there are no links.
TEST(StructureForKernel, ByKernel) {
  std::vector<LayoutLink> cliques = clique(0, 10);
  for (const LayoutLink& l : clique(10, 10)) cliques.push_back(l);
  cliques.emplace_back(9, 10);
  // Node 9 and node 10 have the top degree (10); 9 is the lower index.
  EXPECT_EQ(structure_for_kernel(LayoutKernel::Radial, 20, cliques, {}),
            LayoutStructure(StructureHub{9}));
  EXPECT_EQ(structure_for_kernel(LayoutKernel::Radial, 20, cliques, std::vector<std::size_t>{4}),
            LayoutStructure(StructureHub{4}));
  EXPECT_EQ(structure_for_kernel(LayoutKernel::Radial, 3, {}, {}),
            LayoutStructure(StructureHub{0}));
  EXPECT_EQ(structure_for_kernel(LayoutKernel::Radial, 0, {}, {}),
            LayoutStructure(StructureFlat{}));
  EXPECT_TRUE(std::holds_alternative<StructureGroups>(
      structure_for_kernel(LayoutKernel::Islands, 20, cliques, {})));
  // One community divides nothing, so Islands gives flat. Below, Force ignores the pin that makes
  // node 4 the hub under Auto.
  EXPECT_EQ(structure_for_kernel(LayoutKernel::Islands, 10, clique(0, 10), {}),
            LayoutStructure(StructureFlat{}));
  EXPECT_EQ(structure_for_kernel(LayoutKernel::Force, 20, cliques, std::vector<std::size_t>{4}),
            LayoutStructure(StructureFlat{}));
  EXPECT_EQ(structure_for_kernel(LayoutKernel::Auto, 20, cliques, std::vector<std::size_t>{4}),
            LayoutStructure(StructureHub{4}));
  EXPECT_EQ(structure_for_kernel(LayoutKernel::Geo, 20, cliques, {}),
            auto_structure(20, cliques, {}));
}

}  // namespace
}  // namespace structure_tests
}  // namespace tarnel::visual
