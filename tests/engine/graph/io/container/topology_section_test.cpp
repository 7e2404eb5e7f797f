#include "engine/graph/io/container/topology_section.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/container_writer.h"

namespace tarnel::engine {
namespace {

using fixtures::ContainerDescription;
using fixtures::ContainerEdge;
using fixtures::ContainerNode;

// Node slots with vacant ones among them, parallel edges between few nodes, self-loops and
// vacant edge slots; no column sections, so the records stay as decoded.
ContainerDescription random_topology(std::mt19937& random) {
  ContainerDescription g;
  const std::uint32_t slots = random() % 30;
  std::vector<std::uint32_t> live;
  for (std::uint32_t n = 0; n < slots; ++n) {
    if (random() % 4 == 0) {
      g.nodes.emplace_back();
      continue;
    }
    live.push_back(n);
    g.nodes.push_back(ContainerNode{Value::int64(n),
                                    Value::string("t" + std::to_string(n)),
                                    random() % 2 == 0 ? "Person" : "City",
                                    {}});
  }
  const std::uint32_t edges = random() % 80;
  for (std::uint32_t e = 0; e < edges; ++e) {
    if (live.empty() || random() % 5 == 0) {
      g.edges.emplace_back();
      continue;
    }
    const std::uint32_t source = live[random() % live.size()];
    const std::uint32_t target = random() % 4 == 0 ? source : live[random() % live.size()];
    g.edges.push_back(ContainerEdge{source, target, random() % 2 == 0 ? "KNOWS" : "LIKES", {}});
  }
  return g;
}

// What inserting the description's slots one by one gives: every node slot in order (vacant
// ones as placeholders), every edge slot in order (vacant ones as placeholder edges), then the
// vacant edges and the vacant nodes removed in ascending order.
StableGraph inserted_one_by_one(const ContainerDescription& d) {
  StableGraph g;
  for (const auto& node : d.nodes) {
    NodeRecord record;
    if (node) record.node_type = InternedKey::of(node->type);
    g.add_node(std::move(record));
  }
  const bool anchor = d.nodes.empty() && !d.edges.empty();
  if (anchor) g.add_node(NodeRecord{});
  for (const auto& edge : d.edges) {
    EdgeRecord record;
    if (edge) record.connection_type = InternedKey::of(edge->type);
    EXPECT_TRUE(g.add_edge(edge ? edge->source : 0, edge ? edge->target : 0, std::move(record)));
  }
  for (std::uint32_t e = 0; e < d.edges.size(); ++e) {
    if (!d.edges[e]) g.remove_edge(e);
  }
  for (std::uint32_t n = 0; n < d.nodes.size(); ++n) {
    if (!d.nodes[n]) g.remove_node(n);
  }
  if (anchor) g.remove_node(0);
  return g;
}

std::string lists(const StableGraph& g, std::uint32_t n, Direction d) {
  std::string out;
  for (auto e = g.first_edge(n, d); e != kNoIndex; e = g.next_edge(e, d)) {
    out += " " + std::to_string(e);
  }
  return out;
}

// Slots, types, lists and both free lists (read by filling a copy until the arrays grow).
std::string describe(const StableGraph& g) {
  std::string out =
      "bounds " + std::to_string(g.node_bound()) + "/" + std::to_string(g.edge_bound()) + "\n";
  for (std::uint32_t n = 0; n < g.node_bound(); ++n) {
    const NodeRecord* record = g.node_weight(n);
    if (record == nullptr) continue;
    out += "node " + std::to_string(n) + " type " + std::to_string(record->node_type.value()) +
           " out" + lists(g, n, Direction::Outgoing) + " in" + lists(g, n, Direction::Incoming) +
           "\n";
  }
  for (std::uint32_t e = 0; e < g.edge_bound(); ++e) {
    const auto ends = g.edge_endpoints(e);
    if (!ends) continue;
    out += "edge " + std::to_string(e) + " " + std::to_string(ends->first) + "->" +
           std::to_string(ends->second) + " type " +
           std::to_string(g.edge_weight(e)->connection_type.value()) + "\n";
  }
  StableGraph filled = g;
  out += "free nodes";
  std::uint32_t n = 0;
  while ((n = filled.add_node(NodeRecord{})) < g.node_bound()) out += " " + std::to_string(n);
  out += "\nfree edges";
  std::optional<std::uint32_t> e;
  while ((e = filled.add_edge(n, n, EdgeRecord{})) && *e < g.edge_bound()) {
    out += " " + std::to_string(*e);
  }
  return out + "\n";
}

TEST(TopologySection, DecodesTheSlotsOneByOneInsertionWouldBuild) {
  std::mt19937 random(34);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const ContainerDescription description = random_topology(random);
    const std::string file = fixtures::write_container(description);
    auto loaded = open_graph_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), {});
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto* memory = std::get_if<MemoryGraphHandle>(&(*loaded)->backend.handle);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(describe((*memory)->graph), describe(inserted_one_by_one(description)));
  }
}

}  // namespace
}  // namespace tarnel::engine
