/*
 * Checks how a catalogue of node types becomes a drawable scene, with one node per type and links
 * between types. Most tests build a MetaGraphMeta by hand and pass it to meta_scene_from with
 * session totals and a canvas size; the last opens a real session and goes through meta_scene.
 * Canvas size sets how many types fit, the highest counts win the places, and links survive only
 * if both ends are drawn. Notes report what was drawn, while banners report what the catalogue
 * itself had already cut.
 */
#include "visual-core/render/meta_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/render/encoding.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace meta_scene_tests {
namespace {

using engine::Value;

// These totals feed only the expected notes line and need not agree with the types in the
// catalogue. The tier is left at its default, which the notes print as "tier full".
SessionInfo info_of(std::uint32_t nodes, std::uint32_t edges) {
  SessionInfo info;
  info.graph = "g.trn";
  info.stats.node_count = nodes;
  info.stats.edge_count = edges;
  return info;
}

MetaGraphNode type_of(std::uint32_t slot, std::string name, std::uint32_t count,
                      std::vector<std::string> capabilities = {}, bool supporting = false) {
  return MetaGraphNode{slot, std::move(name), count, std::move(capabilities), supporting};
}

// `n` types named T00, T01, ... with counts 1000 down to 1000 - n + 1, in slot order.
MetaGraphMeta many_types(std::uint32_t n) {
  MetaGraphMeta meta;
  for (std::uint32_t i = 0; i < n; ++i) {
    // The padding zero keeps names in slot order below 100 types, so ranking by count and ranking
    // by name agree.
    meta.nodes.push_back(type_of(i, (i < 10 ? "T0" : "T") + std::to_string(i), 1000 - i));
  }
  // The bound holds the number kept, the number that existed and whether anything was cut. Equal
  // numbers with false mean no banner.
  meta.node_bound = {n, n, false};
  return meta;
}

TEST(MetaScene, CapacityIsOneLabelPerThreeCellsBelowTheBand) {
  // Even 100 x 100 has room for one, so the smallest canvas tried still shows a type.
  const struct {
    std::uint32_t width, height;
    std::uint64_t capacity;
  } cases[] = {{200, 200, 1}, {800, 600, 32},  {100, 100, 1},
               {130, 150, 1}, {1300, 300, 20}, {2000, 1250, 185}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(meta_scene_capacity(c.width, c.height), c.capacity);
  }
}

TEST(MetaScene, TheCanvasSizeChoosesHowManyTypesAreDrawn) {
  // The two 800 x 600 cases with 40 and 32 types straddle the capacity of 32. Exactly 32 fit with
  // no extra note and no total; `types_total` is filled only when some types are left out.
  const struct {
    std::uint32_t width, height, types;
    std::size_t drawn;
    std::vector<std::string> extra_notes;
    std::optional<std::uint32_t> types_total;
  } cases[] = {
      {200, 200, 40, 1, {"top 1 of 40 types shown — render larger for all"}, 40},
      {800, 600, 40, 32, {"top 32 of 40 types shown — render larger for all"}, 40},
      {800, 600, 32, 32, {}, std::nullopt},
      {800, 600, 3, 3, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Scene scene = meta_scene_from(many_types(c.types), info_of(5, 6), c.width, c.height);
    // Stops the case on a wrong count, before the loop below compares nodes by index.
    ASSERT_EQ(scene.nodes.size(), c.drawn);
    std::vector<std::string> notes = {"g.trn", "tier full · 5 nodes / 6 edges",
                                      std::to_string(c.drawn) + " types / 0 links drawn"};
    notes.insert(notes.end(), c.extra_notes.begin(), c.extra_notes.end());
    EXPECT_EQ(scene.notes, notes);
    EXPECT_EQ(scene.types_total, c.types_total);
    EXPECT_TRUE(scene.place_all_labels);
    EXPECT_TRUE(scene.banners.empty());
    EXPECT_TRUE(scene.pinned.empty());
    EXPECT_TRUE(scene.legend.empty());
    // The largest types, drawn in catalogue order.
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) EXPECT_EQ(scene.nodes[i].slot, i);
  }
  // The note groups digits with a comma, 1,234, unlike the banners, which print 12000 plainly.
  const Scene thousands = meta_scene_from(many_types(1234), info_of(0, 0), 200, 200);
  EXPECT_EQ(thousands.notes.back(), "top 1 of 1,234 types shown — render larger for all");
}

TEST(MetaScene, TypeNodesCarryTheirCountsBadgesAndFills) {
  MetaGraphMeta meta;
  // Listed in slot order 3, 1, 0 on purpose: the scene keeps this catalogue order, so Alpha is
  // scene node 1 because it is listed second, not because its slot is 1.
  meta.nodes = {type_of(3, "Beta", 50), type_of(1, "Alpha", 50, {"ts", "geo"}),
                type_of(0, "Tag", 200, {}, true)};
  const Scene scene = meta_scene_from(meta, info_of(300, 0), 800, 600);
  ASSERT_EQ(scene.nodes.size(), 3u);
  const SceneNode& alpha = scene.nodes[1];
  EXPECT_EQ(alpha.title, "Alpha");
  EXPECT_EQ(alpha.node_type, "Alpha");
  EXPECT_EQ(alpha.badges, (std::vector<std::string>{"ts", "geo"}));
  EXPECT_EQ(alpha.weight, 50u);
  EXPECT_TRUE(alpha.is_type);
  EXPECT_FALSE(alpha.supporting);
  EXPECT_FALSE(alpha.coordinate.has_value());
  EXPECT_EQ(alpha.slot, 1u);
  // The second argument is the largest count in the catalogue. Here that is Tag's 200, so a
  // supporting type still sets the scale for the others.
  EXPECT_EQ(alpha.radius, type_radius(50, 200, false));
  // Alpha has capabilities and Beta has none. Their counts are equal, so the different fills below
  // do not come from size.
  EXPECT_EQ(alpha.color, (SceneColor{0.98, 0.75, 0.32, 0.92}));
  EXPECT_EQ(scene.nodes[0].color, (SceneColor{0.35, 0.65, 0.98, 0.92}));
  const SceneNode& tag = scene.nodes[2];
  EXPECT_TRUE(tag.supporting);
  EXPECT_EQ(tag.radius, type_radius(200, 200, true));
  // A supporting type is drawn fainter: 0.414 is 45% of the 0.92 opacity of the other two.
  EXPECT_DOUBLE_EQ(tag.color[3], 0.414);

  // Equal counts rank by name: Alpha before Beta when only one of them fits.
  MetaGraphMeta two;
  two.nodes = {type_of(0, "Beta", 7), type_of(1, "Alpha", 7)};
  // This canvas holds one type. Beta has the lower slot and comes first in the catalogue, so
  // picking Alpha proves that the name breaks the tie.
  const Scene one = meta_scene_from(two, info_of(14, 0), 200, 200);
  ASSERT_EQ(one.nodes.size(), 1u);
  EXPECT_EQ(one.nodes[0].title, "Alpha");
}

TEST(MetaScene, LinksShareTheSumOfTheirPair) {
  MetaGraphMeta meta;
  meta.nodes = {type_of(0, "A", 100), type_of(1, "B", 90), type_of(2, "C", 1)};
  // Widths use the sum over a pair of types in both directions: KNOWS 30 and LIKES 10 make 40 for
  // A and B. HIDDEN's 500 is the heaviest sum and becomes the scale for the rest.
  meta.edges = {
      {0, 1, "KNOWS", 30},   {1, 0, "LIKES", 10}, {0, 0, "SELF", 5},
      {2, 0, "HIDDEN", 500}, {1, 1, "NONE", 0},
  };
  // 200 x 200 holds one type; 800 x 600 all three.
  const Scene all = meta_scene_from(meta, info_of(191, 545), 800, 600);
  // One link per catalogue entry, not per pair, in the order listed above. The two A-B links share
  // a width but keep their own directions.
  ASSERT_EQ(all.links.size(), 5u);
  EXPECT_EQ(all.links[0], (SceneLink{0, 1, link_width(40, 500)}));
  EXPECT_EQ(all.links[1], (SceneLink{1, 0, link_width(40, 500)}));
  EXPECT_EQ(all.links[2], (SceneLink{0, 0, link_width(5, 500)}));
  // The heaviest pair gets the full width, and the entry with a count of 0 below still gets 0.5
  // rather than vanishing.
  EXPECT_EQ(all.links[3], (SceneLink{2, 0, kLinkMaxPx}));
  EXPECT_EQ(all.links[4], (SceneLink{1, 1, 0.5}));

  // Without C its pair still sets the heaviest sum, but draws nothing.
  MetaGraphMeta no_c = meta;
  // A count of 0 ranks C last, so the canvas for two types leaves it out. Its edge count stays at
  // 500.
  no_c.nodes[2].count = 0;
  const Scene two = meta_scene_from(no_c, info_of(190, 545), 260, 210);
  ASSERT_EQ(two.nodes.size(), 2u);
  // Five entries less HIDDEN, whose source C is not drawn. The self-loops remain in the list
  // although the note leaves them out.
  ASSERT_EQ(two.links.size(), 4u);
  EXPECT_EQ(two.links[0].width, link_width(40, 500));
  // The two self-loops (SELF and NONE) are not drawn, so they are not counted as drawn.
  EXPECT_EQ(two.notes[2], "2 types / 2 links drawn");
}

TEST(MetaScene, BannersSayWhatTheCatalogueCutInPlainDigits) {
  MetaGraphMeta meta = many_types(3);
  // The last case fixes the order when both were cut: types first, then relationships.
  const struct {
    BoundInfo types;
    BoundInfo relationships;
    std::vector<std::string> banners;
  } cases[] = {
      {{3, 3, false}, {0, 0, false}, {}},
      {{3, 12000, true}, {0, 0, false}, {"showing 3 of 12000 types"}},
      {{3, 3, false}, {4000, 4321, true}, {"showing 4000 of 4321 relationships"}},
      {{3, 7, true},
       {4000, 4321, true},
       {"showing 3 of 7 types", "showing 4000 of 4321 relationships"}},
  };
  // Only the bounds change. The catalogue keeps three types and no edges, so the 4000 and 4321
  // must come from the bounds rather than from counting entries.
  for (const auto& c : cases) {
    meta.node_bound = c.types;
    meta.edge_bound = c.relationships;
    EXPECT_EQ(meta_scene_from(meta, info_of(0, 0), 800, 600).banners, c.banners);
  }
}

TEST(MetaScene, NoTypesGiveAnEmptyScene) {
  // There is no largest count to scale by here. The result is an ordinary scene that still has its
  // notes, and no total because nothing was left out.
  const Scene scene = meta_scene_from(MetaGraphMeta{}, info_of(0, 0), 800, 600);
  EXPECT_TRUE(scene.nodes.empty());
  EXPECT_TRUE(scene.links.empty());
  EXPECT_EQ(scene.notes.back(), "0 types / 0 links drawn");
  EXPECT_FALSE(scene.types_total.has_value());
}

TEST(MetaScene, TheSessionsCatalogueMakesTheScene) {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 3; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::string("p" + std::to_string(i)), Value::string("P"), "Person", {}});
  }
  // Added after the three people, so it has index 3, the target of every edge below.
  g.nodes.push_back(fixtures::ContainerNode{Value::string("c"), Value::string("C"), "City", {}});
  for (std::uint32_t i = 0; i < 3; ++i)
    g.edges.push_back(fixtures::ContainerEdge{i, 3, "LIVES_IN", {}});
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "people.trn", std::nullopt, 30);
  ASSERT_TRUE(opened.has_value());
  const auto scene = meta_scene(**opened, 800, 600);
  ASSERT_TRUE(scene.has_value());
  ASSERT_EQ(scene->nodes.size(), 2u);
  const MetaGraphMeta& meta = (*opened)->catalogue()->meta;
  // Compared with the session's own catalogue, so the test does not depend on whether Person or
  // City comes first.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(scene->nodes[i].title, meta.nodes[i].name);
    EXPECT_EQ(scene->nodes[i].weight, meta.nodes[i].count);
  }
  EXPECT_EQ(scene->notes[0], "people.trn");
  EXPECT_EQ(scene->notes[1], "tier full · 4 nodes / 3 edges");
  // The three LIVES_IN edges join the same two types and collapse into one link. The wording has
  // no singular form.
  EXPECT_EQ(scene->notes[2], "2 types / 1 links drawn");
  ASSERT_EQ(scene->links.size(), 1u);
  // The only pair is also the heaviest, so it gets the full width.
  EXPECT_EQ(scene->links[0].width, kLinkMaxPx);
}

}  // namespace
}  // namespace meta_scene_tests
}  // namespace tarnel::visual
