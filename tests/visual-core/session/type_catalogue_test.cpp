/*
 * Checks how type_catalogue_build turns a graph into a catalogue of its node types and the
 * relationships between them. A test describes a graph as a GraphSpec, container_of lays it out as
 * nodes and edges, and open_spec writes that to bytes and opens it with the engine. The build
 * returns metadata, points and links and also fills the SlotTable passed in, so a fresh table goes
 * into each build and both results are compared. The table of cases covers order, tiers and cut
 * lists, while the later tests each look at a narrower rule.
 */
#include "visual-core/session/type_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/slots/spiral_positions.h"

namespace tarnel::visual {
namespace type_catalogue_tests {
namespace {

using engine::Value;
using fixtures::ContainerDescription;

struct TypeSpec {
  std::string name;
  std::uint32_t members = 1;
};

// `count` relationships named `name` from the first member of `source` to that of `target`.
struct EdgeSpec {
  std::string source;
  std::string name;
  std::string target;
  std::uint32_t count = 1;
};

struct GraphSpec {
  std::vector<TypeSpec> types;
  std::vector<EdgeSpec> edges = {};
  std::vector<std::string> supporting = {};  // recorded with a parent type
  // Each entry is the text of one JSON member, key and value without outer braces, such as
  // "timeseries_configs":{"Everything":{}}.
  std::vector<std::string> extra_metadata = {};
  std::vector<fixtures::EmbeddingStoreFixture> embeddings = {};
};

// Nodes are laid out type by type in the order of `types`, and a node's id equals its index. With
// {A, 3}, {B, 2}, {C, 1} the members of A are 0 to 2, those of B 3 and 4, and C is 5, so a test
// can refer to a node by number.
ContainerDescription container_of(const GraphSpec& spec) {
  ContainerDescription g;
  std::map<std::string, std::uint32_t> first;
  for (const TypeSpec& type : spec.types) {
    // The node count before a type's members are pushed is the index of its first member. emplace
    // keeps an existing entry, so a type listed twice would keep its earlier index.
    first.emplace(type.name, static_cast<std::uint32_t>(g.nodes.size()));
    for (std::uint32_t i = 0; i < type.members; ++i) {
      g.nodes.push_back(
          fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(g.nodes.size())),
                                  Value::string("n"),
                                  type.name,
                                  {}});
    }
  }
  for (const EdgeSpec& edge : spec.edges) {
    for (std::uint32_t i = 0; i < edge.count; ++i) {
      // at() throws for a type that is not in `types`, so a misspelt name fails the test instead
      // of dropping the edge. Repeats are parallel edges between the same two nodes.
      g.edges.push_back(
          fixtures::ContainerEdge{first.at(edge.source), first.at(edge.target), edge.name, {}});
    }
  }
  if (!spec.supporting.empty()) {
    std::string parents = "\"parent_types\":{";
    for (std::size_t i = 0; i < spec.supporting.size(); ++i) {
      // The comma goes before every entry but the first: Agent and Tool give
      // "parent_types":{"Agent":"Root","Tool":"Root"}. Names are not escaped, so they must not
      // contain quotes or backslashes.
      parents += (i == 0 ? "\"" : ",\"") + spec.supporting[i] + "\":\"Root\"";
    }
    g.extra_metadata.push_back(parents + "}");
  }
  for (const std::string& member : spec.extra_metadata) g.extra_metadata.push_back(member);
  g.embeddings = fixtures::embeddings_payload(spec.embeddings);
  return g;
}

std::shared_ptr<engine::DirGraph> open_spec(const GraphSpec& spec) {
  auto graph = engine::open_graph_bytes(
      fixtures::byte_span(fixtures::write_container(container_of(spec))), {});
  // ASSERT macros need a function returning void, so a failed open is recorded here with the
  // engine's message and the null result lets the caller's ASSERT_NE end the test.
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  return graph ? *graph : nullptr;
}

// Pads with zeros on the left, so 7 at width 4 becomes "0007". The digits must fit in `width`: the
// subtraction is unsigned and would wrap round for a longer number.
std::string zero_padded(std::size_t i, int width) {
  std::string digits = std::to_string(i);
  return std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
}

// Types with equal member counts are ordered by the bytes of their names, and the padding keeps
// that the same as numeric order: T0009 comes before T0010, where T9 would come after T10.
std::vector<TypeSpec> numbered_types(std::string_view prefix, std::size_t n,
                                     std::uint32_t members = 1) {
  std::vector<TypeSpec> types;
  for (std::size_t i = 0; i < n; ++i) {
    types.push_back({std::string(prefix) + zero_padded(i, 4), members});
  }
  return types;
}

std::vector<std::string> node_names(const MetaGraphMeta& meta) {
  std::vector<std::string> names;
  for (const MetaGraphNode& node : meta.nodes) names.push_back(node.name);
  return names;
}

struct CatalogueCase {
  std::string name;
  GraphSpec graph;
  DetailTier tier;
  // The values are nodes, edges, node types, relationship types and core types, in that order.
  MetaGraphStats stats;
  // Both bounds hold returned, total and truncated; `returned` is also the expected length of the
  // list.
  BoundInfo node_bound;
  BoundInfo edge_bound;
  // The first names of `nodes`, in order (all of them when the list is shorter).
  std::vector<std::string> first_names;
  // The first relationship names of `edges`, in order.
  std::vector<std::string> first_edges;
};

std::vector<CatalogueCase> catalogue_cases() {
  std::vector<CatalogueCase> cases;
  // Members of the two record types are left out of the node and type counts, yet the edge between
  // them still counts as one edge of one relationship type. As neither end is listed there is no
  // type pair, and an empty list with a total of 0 is not truncated.
  cases.push_back(
      {"only the engine's record types",
       {{{"TarnelRecipe", 2}, {"TarnelSkill", 3}}, {{"TarnelRecipe", "USES", "TarnelSkill", 1}}},
       DetailTier::Full,
       {0, 1, 0, 1, 0},
       {0, 0, false},
       {0, 0, false},
       {},
       {}});
  // The 7 nodes are 2 + 2 + 3, without TarnelSkill. c leads with three members; B and a tie at
  // two, and B (0x42) sorts before a (0x61), so an order that ignores case would fail here.
  cases.push_back({"equal counts ordered by bytes",
                   {{{"a", 2}, {"B", 2}, {"c", 3}, {"TarnelSkill", 1}}},
                   DetailTier::Full,
                   {7, 0, 3, 0, 3},
                   {3, 3, false},
                   {0, 0, false},
                   {"c", "B", "a"},
                   {}});
  {
    GraphSpec g;
    g.types = numbered_types("C", 180);
    for (const TypeSpec& t : numbered_types("S", 150)) {
      g.types.push_back(t);
      g.supporting.push_back(t.name);
    }
    // The tier follows the 180 core types, not all 330, which would give TopTypes. Supporting
    // types are still listed and counted as node types.
    cases.push_back({"180 core and 150 supporting types",
                     std::move(g),
                     DetailTier::Compact,
                     {330, 0, 330, 0, 180},
                     {330, 330, false},
                     {0, 0, false},
                     {"C0000", "C0001"},
                     {}});
  }
  {
    GraphSpec g;
    g.types = numbered_types("T", 300);
    // The last 50 types have the most members and are the ones shown.
    for (std::size_t i = 250; i < 300; ++i) g.types[i].members = 2;
    // Only KEPT joins two types that are shown. Both CUT_ONLY pairs touch T0000, which is cut, so
    // they are missing even from the total of the edge bound.
    g.edges = {{"T0299", "KEPT", "T0298", 3},
               {"T0000", "CUT_ONLY", "T0001", 1},
               {"T0299", "CUT_ONLY", "T0000", 1}};
    // There are 250 * 1 + 50 * 2 = 350 nodes. The stats cover the whole graph, with 3 + 1 + 1 = 5
    // edges, although the lists hold just 50 types and one pair.
    cases.push_back({"300 core types",
                     std::move(g),
                     DetailTier::TopTypes,
                     {350, 5, 300, 2, 300},
                     {50, 300, true},
                     {1, 1, false},
                     {"T0250", "T0251", "T0252"},
                     {"KEPT"}});
  }
  {
    GraphSpec g;
    g.types = numbered_types("T", 5001);
    g.edges = {{"T0000", "LINKS", "T0001", 2}};
    // One type above the TopTypes range, no type is listed at all. The node bound still reports
    // the total of 5001, while the pair total is 0 because no pair has listed ends.
    cases.push_back({"5001 core types",
                     std::move(g),
                     DetailTier::Summary,
                     {5001, 2, 5001, 1, 5001},
                     {0, 5001, true},
                     {0, 0, false},
                     {},
                     {}});
  }
  {
    const std::string huge(600'000, 'x');
    // The long name has more members, so it comes first and is returned even though it is beyond
    // the budget by itself; b is then cut. The pair SELF refers to its ends by slot, so the long
    // name does not count against the edge list.
    cases.push_back({"a name beyond the list budget",
                     {{{huge, 2}, {"b", 1}}, {{huge, "SELF", huge, 1}}},
                     DetailTier::Full,
                     {3, 1, 2, 1, 2},
                     {1, 2, true},
                     {1, 1, false},
                     {huge},
                     {"SELF"}});
  }
  {
    // Each of the 10 x 10 ordered type pairs with each of 50 relationship names: 5000 pairs.
    GraphSpec g;
    g.types = numbered_types("T", 10);
    for (const TypeSpec& source : g.types) {
      for (const TypeSpec& target : g.types) {
        for (std::size_t r = 0; r < 50; ++r) {
          g.edges.push_back({source.name, "R" + zero_padded(r, 2), target.name, 1});
        }
      }
    }
    // The pair list stops at 4000 of 5000. All counts are 1, so names decide the order, and the
    // 100 pairs named R00 come first.
    cases.push_back({"5000 short type pairs",
                     std::move(g),
                     DetailTier::Full,
                     {10, 5000, 10, 50, 10},
                     {10, 10, false},
                     {4000, 5000, true},
                     {"T0000"},
                     {"R00", "R00", "R00"}});
  }
  {
    // Pairs order by count, then name, then source and target slot.
    GraphSpec g;
    g.types = {{"A", 3}, {"B", 2}, {"C", 1}};
    g.edges = {{"C", "Z", "A", 1},
               {"A", "Y", "B", 1},
               {"B", "Y", "A", 1},
               {"A", "X", "C", 1},
               {"C", "W", "C", 4}};
    // W leads with a count of 4, then X, Y, Y and Z follow by name. The two Y pairs tie on count
    // and name, so A to B (slots 0, 1) precedes B to A (slots 1, 0).
    cases.push_back({"type pairs in order",
                     std::move(g),
                     DetailTier::Full,
                     {6, 8, 3, 4, 3},
                     {3, 3, false},
                     {5, 5, false},
                     {"A", "B", "C"},
                     {"W", "X", "Y", "Y", "Z"}});
  }
  return cases;
}

TEST(TypeCatalogue, ListsCutsAndCountsTheGraphsTypes) {
  for (const CatalogueCase& c : catalogue_cases()) {
    SCOPED_TRACE(c.name);
    const auto graph = open_spec(c.graph);
    ASSERT_NE(graph, nullptr);
    // The table must be new for each case, since the checks below expect slots to start at 0 and
    // the edge list to hold this graph's pairs alone.
    SlotTable slots;
    const auto built = type_catalogue_build(*graph, slots);
    ASSERT_TRUE(built.has_value()) << core_error_display(built.error());
    const MetaGraphMeta& meta = built->meta;
    EXPECT_EQ(meta.protocol_version, 10u);
    EXPECT_EQ(detail_tier_name(meta.tier), detail_tier_name(c.tier));
    EXPECT_EQ(meta.stats, c.stats);
    EXPECT_EQ(meta.node_bound, c.node_bound);
    EXPECT_EQ(meta.edge_bound, c.edge_bound);
    EXPECT_EQ(meta.nodes.size(), c.node_bound.returned);
    EXPECT_EQ(meta.edges.size(), c.edge_bound.returned);
    const std::vector<std::string> names = node_names(meta);
    // Checked with ASSERT because the iterator arithmetic below would run past the end of a
    // shorter list. The same holds for the edges further down.
    ASSERT_GE(names.size(), c.first_names.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + c.first_names.size()),
              c.first_names);
    ASSERT_GE(meta.edges.size(), c.first_edges.size());
    for (std::size_t i = 0; i < c.first_edges.size(); ++i) {
      EXPECT_EQ(meta.edges[i].name, c.first_edges[i]) << "edge " << i;
    }
    // Type slots 0 .. n - 1 in catalogue order, their first positions, one meta edge per pair.
    ASSERT_EQ(slots.next_slot, meta.nodes.size());
    for (std::size_t i = 0; i < meta.nodes.size(); ++i) {
      ASSERT_EQ(meta.nodes[i].slot, i);
      ASSERT_EQ(slots.entries[i], SlotEntry{SlotEntry::Type{meta.nodes[i].name}});
      ASSERT_EQ(slots.type_slots.at(meta.nodes[i].name), i);
    }
    EXPECT_EQ(built->points, spiral_slot_positions(0, meta.nodes.size()));
    // The links are a flat array with two floats for each pair, source slot and then target slot.
    ASSERT_EQ(built->links.size(), 2 * meta.edges.size());
    ASSERT_EQ(slots.edges.size(), meta.edges.size());
    for (std::size_t i = 0; i < meta.edges.size(); ++i) {
      const MetaGraphEdge& edge = meta.edges[i];
      ASSERT_EQ(built->links[2 * i], static_cast<float>(edge.source_slot));
      ASSERT_EQ(built->links[2 * i + 1], static_cast<float>(edge.target_slot));
      // A meta edge in the slot table has no edge id and its last field set to true; instance
      // edges have an id and false.
      ASSERT_EQ(slots.edges[i],
                (ViewEdge{std::nullopt, edge.source_slot, edge.target_slot, edge.name, true}));
    }
  }
}

TEST(TypeCatalogue, PairsCarryTheirSlotsAndCounts) {
  GraphSpec g;
  g.types = {{"A", 3}, {"B", 2}, {"C", 1}};
  g.edges = {{"C", "Z", "A", 1},
             {"A", "Y", "B", 1},
             {"B", "Y", "A", 1},
             {"A", "X", "C", 1},
             {"C", "W", "C", 4}};
  const auto graph = open_spec(g);
  ASSERT_NE(graph, nullptr);
  SlotTable slots;
  const auto built = type_catalogue_build(*graph, slots);
  ASSERT_TRUE(built.has_value());
  // The fields are source slot, target slot, name and count. A, B and C take slots 0, 1 and 2 by
  // falling member count, so C to A named Z becomes {2, 0, "Z", 1}.
  const std::vector<MetaGraphEdge> expected = {
      {2, 2, "W", 4}, {0, 2, "X", 1}, {0, 1, "Y", 1}, {1, 0, "Y", 1}, {2, 0, "Z", 1}};
  EXPECT_EQ(built->meta.edges, expected);
  EXPECT_EQ(built->links, (std::vector<float>{2, 2, 0, 2, 0, 1, 1, 0, 2, 0}));
}

TEST(TypeCatalogue, CapabilitiesFollowTheTypesConfigurationsAndStores) {
  GraphSpec g;
  g.types = {{"Everything", 3}, {"Place", 2}, {"Plain", 1}};
  g.extra_metadata = {R"("spatial_configs":{"Place":{"location":["lat","lon"]},)"
                      R"("Everything":{"location":["lat","lon"],"geometry":"wkt"}})",
                      R"("timeseries_configs":{"Everything":{}})"};
  // The last field names the nodes by number: 3 is the first Place, after the three members of
  // Everything, and 0 is the first Everything.
  g.embeddings = {{"Place", "embedding", 2, {1.0f, 0.0f}, {3}},
                  {"Everything", "embedding", 2, {0.0f, 1.0f}, {0}}};
  const auto graph = open_spec(g);
  ASSERT_NE(graph, nullptr);
  SlotTable slots;
  const auto built = type_catalogue_build(*graph, slots);
  ASSERT_TRUE(built.has_value());
  ASSERT_EQ(node_names(built->meta), (std::vector<std::string>{"Everything", "Place", "Plain"}));
  // The order of the labels is fixed and does not follow the metadata, where the spatial member
  // comes before the time series one. An empty time series configuration is enough for "ts".
  EXPECT_EQ(built->meta.nodes[0].capabilities,
            (std::vector<std::string>{"ts", "geo", "loc", "vec"}));
  EXPECT_EQ(built->meta.nodes[1].capabilities, (std::vector<std::string>{"loc", "vec"}));
  EXPECT_TRUE(built->meta.nodes[2].capabilities.empty());
}

TEST(TypeCatalogue, SupportingTypesAreFlagged) {
  GraphSpec g;
  g.types = {{"Agent", 2}, {"Person", 1}};
  g.supporting = {"Agent"};
  const auto graph = open_spec(g);
  ASSERT_NE(graph, nullptr);
  SlotTable slots;
  const auto built = type_catalogue_build(*graph, slots);
  ASSERT_TRUE(built.has_value());
  ASSERT_EQ(built->meta.nodes.size(), 2u);
  // Agent comes first because it has more members; being supporting changes neither its place nor
  // its listing, only the flag and the core type count.
  EXPECT_TRUE(built->meta.nodes[0].supporting);
  EXPECT_FALSE(built->meta.nodes[1].supporting);
  EXPECT_EQ(built->meta.stats.core_type_count, 1u);
}

TEST(TypeCatalogue, MetaEdgesAreInsertedOnceAndInstanceEdgesByTheirIds) {
  GraphSpec g;
  g.types = {{"A", 1}, {"B", 1}};
  g.edges = {{"A", "R", "B", 1}};
  const auto graph = open_spec(g);
  ASSERT_NE(graph, nullptr);
  SlotTable slots;
  ASSERT_TRUE(type_catalogue_build(*graph, slots).has_value());
  ASSERT_EQ(slots.edges.size(), 1u);
  // A meta edge has no id, so the one already built for the same slots, name and flag makes this a
  // duplicate.
  EXPECT_FALSE(view_edge_insert(slots, ViewEdge{std::nullopt, 0, 1, "R", true}));
  EXPECT_EQ(slots.edges.size(), 1u);
  // Instance edges are told apart by id, so 7 and 8 are both added although their ends and name
  // match each other and the meta edge.
  EXPECT_TRUE(view_edge_insert(slots, ViewEdge{7, 0, 1, "R", false}));
  EXPECT_TRUE(view_edge_insert(slots, ViewEdge{8, 0, 1, "R", false}));
  // Id 8 is taken, so the edge is refused even with other ends and another name. The table stays
  // at one meta edge and two instance edges.
  EXPECT_FALSE(view_edge_insert(slots, ViewEdge{8, 1, 0, "S", false}));
  EXPECT_EQ(slots.edges.size(), 3u);
}

TEST(DetailTierFor, ThresholdsOfCoreTypes) {
  // Both sides of each boundary are tested: 15 and 16, 200 and 201, 5000 and 5001.
  const std::pair<std::uint64_t, DetailTier> cases[] = {
      {0, DetailTier::Full},      {15, DetailTier::Full},      {16, DetailTier::Compact},
      {200, DetailTier::Compact}, {201, DetailTier::TopTypes}, {5000, DetailTier::TopTypes},
      {5001, DetailTier::Summary}};
  for (const auto& [count, tier] : cases) {
    SCOPED_TRACE(count);
    EXPECT_EQ(detail_tier_for(count), tier);
  }
}

}  // namespace
}  // namespace type_catalogue_tests
}  // namespace tarnel::visual
