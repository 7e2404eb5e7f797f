#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/graph/storage/slot_graph.h"

namespace tarnel::engine {
namespace slot_graph_build_tests {
namespace {

using Graph = SlotGraph<std::string, int>;

// A graph's slots as a loader decodes them: every node and edge slot with its weight, vacant ones
// marked.
struct SlotPlan {
  std::vector<std::string> node_weights;
  std::vector<bool> node_live;
  std::vector<int> edge_weights;
  std::vector<std::optional<std::pair<std::uint32_t, std::uint32_t>>> edges;  // none: vacant
};

// Random slots with vacant nodes and edges, parallel edges (endpoints drawn from a few nodes)
// and self-loops (one edge in five).
SlotPlan random_plan(std::mt19937& random) {
  SlotPlan plan;
  const auto nodes = std::uniform_int_distribution<std::uint32_t>(0, 24)(random);
  std::vector<std::uint32_t> live;
  for (std::uint32_t n = 0; n < nodes; ++n) {
    const bool is_live = random() % 4 != 0;
    plan.node_weights.push_back("n" + std::to_string(n));
    plan.node_live.push_back(is_live);
    if (is_live) live.push_back(n);
  }
  const auto edges = std::uniform_int_distribution<std::uint32_t>(0, 60)(random);
  for (std::uint32_t e = 0; e < edges; ++e) {
    plan.edge_weights.push_back(static_cast<int>(e) + 1000);
    if (live.empty() || random() % 5 == 0) {
      plan.edges.emplace_back();
      continue;
    }
    const std::uint32_t source = live[random() % live.size()];
    const std::uint32_t target = random() % 5 == 0 ? source : live[random() % live.size()];
    plan.edges.emplace_back(std::pair{source, target});
  }
  return plan;
}

// The graph inserted one by one: every slot in ascending order (vacant edges hang on the first
// live node, or on a placeholder node when there is none), then the vacant edges and the vacant
// nodes removed in ascending order.
Graph insert_one_by_one(const SlotPlan& plan) {
  Graph g;
  for (const std::string& weight : plan.node_weights) g.add_node(weight);
  bool placeholder = false;
  std::uint32_t hook = 0;
  while (hook < plan.node_live.size() && !plan.node_live[hook]) ++hook;
  if (hook == plan.node_live.size() && !plan.edges.empty()) {
    // Every node slot is vacant, so every edge is: they hang on an extra node removed at the end.
    hook = g.add_node("placeholder");
    placeholder = true;
  }
  for (std::size_t e = 0; e < plan.edges.size(); ++e) {
    const auto ends = plan.edges[e].value_or(std::pair{hook, hook});
    EXPECT_TRUE(g.add_edge(ends.first, ends.second, plan.edge_weights[e]).has_value());
  }
  for (std::uint32_t e = 0; e < plan.edges.size(); ++e) {
    if (!plan.edges[e]) g.remove_edge(e);
  }
  for (std::uint32_t n = 0; n < plan.node_live.size(); ++n) {
    if (!plan.node_live[n]) g.remove_node(n);
  }
  if (placeholder) g.remove_node(hook);
  return g;
}

std::optional<Graph> build_in_bulk(const SlotPlan& plan, bool placeholder) {
  Graph::Slots slots;
  slots.node_weights = plan.node_weights;
  slots.node_live = plan.node_live;
  if (placeholder) {
    slots.node_weights.push_back("ignored");
    slots.node_live.push_back(false);
  }
  slots.edge_weights = plan.edge_weights;
  for (const auto& ends : plan.edges) {
    Graph::EdgeLinks links;
    if (ends) {
      links.source = ends->first;
      links.target = ends->second;
    }
    slots.edge_links.push_back(links);
  }
  return Graph::build(std::move(slots));
}

std::vector<std::uint32_t> list(const Graph& g, std::uint32_t n, Direction d) {
  std::vector<std::uint32_t> out;
  for (auto e = g.first_edge(n, d); e != kNoIndex; e = g.next_edge(e, d)) out.push_back(e);
  return out;
}

// Everything a user of the graph can see, free lists included: a copy is filled up until both
// free lists are used, and the indexes the insertions got are the free lists in order.
std::string describe(const Graph& g) {
  std::string out = "bounds " + std::to_string(g.node_bound()) + "/" +
                    std::to_string(g.edge_bound()) + " counts " + std::to_string(g.node_count()) +
                    "/" + std::to_string(g.edge_count()) + "\n";
  for (std::uint32_t n = 0; n < g.node_bound(); ++n) {
    const std::string* weight = g.node_weight(n);
    if (weight == nullptr) continue;
    out += "node " + std::to_string(n) + " " + *weight + " out";
    for (auto e : list(g, n, Direction::Outgoing)) out += " " + std::to_string(e);
    out += " in";
    for (auto e : list(g, n, Direction::Incoming)) out += " " + std::to_string(e);
    out += "\n";
  }
  for (std::uint32_t e = 0; e < g.edge_bound(); ++e) {
    const auto ends = g.edge_endpoints(e);
    if (!ends) continue;
    out += "edge " + std::to_string(e) + " " + std::to_string(*g.edge_weight(e)) + " " +
           std::to_string(ends->first) + "->" + std::to_string(ends->second) + "\n";
  }
  Graph filled = g;
  out += "free nodes";
  const std::uint32_t node_bound = g.node_bound();
  std::uint32_t n = 0;
  while ((n = filled.add_node("x")) < node_bound) out += " " + std::to_string(n);
  out += "\nfree edges";
  const std::uint32_t edge_bound = g.edge_bound();
  std::optional<std::uint32_t> e;
  while ((e = filled.add_edge(n, n, -1)) && *e < edge_bound) out += " " + std::to_string(*e);
  return out + "\n";
}

// The same writes on both graphs, drawn from one seed: insertions, removals, parallel edges and
// self-loops on whatever is live.
void apply_writes(Graph& g, std::uint32_t seed) {
  std::mt19937 random(seed);
  for (int step = 0; step < 40; ++step) {
    const std::uint32_t pick = random();
    switch (random() % 4) {
      case 0:
        g.add_node("w" + std::to_string(step));
        break;
      case 1:
        if (g.node_bound() > 0) g.remove_node(pick % g.node_bound());
        break;
      case 2:
        if (g.node_bound() > 0) {
          const std::uint32_t source = pick % g.node_bound();
          const std::uint32_t target = random() % 3 == 0 ? source : random() % g.node_bound();
          g.add_edge(source, target, step);
        }
        break;
      default:
        if (g.edge_bound() > 0) g.remove_edge(pick % g.edge_bound());
        break;
    }
  }
}

TEST(SlotGraphBuild, BulkLinkingGivesTheGraphOfOneByOneInsertion) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const SlotPlan plan = random_plan(random);
    bool all_vacant = true;
    for (bool live : plan.node_live) all_vacant = all_vacant && !live;
    const Graph expected = insert_one_by_one(plan);
    const std::optional<Graph> built = build_in_bulk(plan, all_vacant && !plan.edges.empty());
    ASSERT_TRUE(built.has_value());
    ASSERT_EQ(describe(*built), describe(expected));
    // Later writes see the same free lists and lists.
    Graph written_built = *built;
    Graph written_expected = expected;
    const std::uint32_t seed = random();
    apply_writes(written_built, seed);
    apply_writes(written_expected, seed);
    ASSERT_EQ(describe(written_built), describe(written_expected));
  }
}

TEST(SlotGraphBuild, RefusesEdgesOnVacantOrUnknownNodesAndArraysOfDifferentLengths) {
  struct Case {
    std::string name;
    std::vector<bool> node_live;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    std::size_t edge_weights;
  };
  const std::vector<Case> cases = {
      {"vacant source", {true, false}, {{1, 0}}, 1},
      {"vacant target", {true, false}, {{0, 1}}, 1},
      {"unknown target", {true, true}, {{0, 2}}, 1},
      {"more links than edge weights", {true}, {{0, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph::Slots slots;
    slots.node_weights.assign(c.node_live.size(), "n");
    slots.node_live = c.node_live;
    slots.edge_weights.assign(c.edge_weights, 1);
    for (const auto& [source, target] : c.edges) {
      Graph::EdgeLinks links;
      links.source = source;
      links.target = target;
      slots.edge_links.push_back(links);
    }
    EXPECT_FALSE(Graph::build(std::move(slots)).has_value());
  }
  Graph::Slots slots;
  slots.node_weights = {"a"};
  slots.node_live = {true, true};
  EXPECT_FALSE(Graph::build(std::move(slots)).has_value());
}

TEST(SlotGraphBuild, VacantSlotsAreEmptyAndRefilledFromTheFreeList) {
  Graph::Slots slots;
  slots.node_weights = {"a", "gone"};
  slots.node_live = {true, false};
  slots.edge_weights = {7, 8};
  slots.edge_links = {Graph::EdgeLinks{0, 0, {}}, Graph::EdgeLinks{}};
  const auto g = Graph::build(std::move(slots));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->node_weight(1), nullptr);
  EXPECT_EQ(g->edge_weight(1), nullptr);
  Graph refilled = *g;
  EXPECT_EQ(refilled.add_node("b"), 1u);
  EXPECT_EQ(*refilled.node_weight(1), "b");
  EXPECT_EQ(refilled.add_edge(1, 0, 9), 1u);
  EXPECT_EQ(list(refilled, 0, Direction::Incoming), (std::vector<std::uint32_t>{1, 0}));
}

}  // namespace
}  // namespace slot_graph_build_tests
}  // namespace tarnel::engine
