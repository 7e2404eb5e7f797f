// A MATCH or OPTIONAL MATCH that continues from the nodes an earlier clause bound gives the rows
// of its pattern joined to each incoming row, whichever end it is walked from: over generated
// graphs with hub packages, every two-clause spelling (MATCH then MATCH, through WITH, then
// OPTIONAL MATCH, each hop direction, a condition on the far end) gives the rows counted here
// from the edge list, as does the same chain written as one MATCH, on every backend. A clause
// whose far end is rare is walked once from there: a walk a row at a time from nodes with a large
// fan-out holds more walks than a small work budget allows, the walk from the far end does not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace bound_start_join_test {
namespace {

using match_test::Edge;
using match_test::Graph;
using match_test::Node;

enum class Way { Out, In, Both };

// Sections "s0" (nodes 0) and "s1" (node 1); packages "k0".. from node 2 on, each in one section,
// each depending on one to four others, half of them among three hubs; ages 0 to 9.
Graph package_graph(std::uint32_t seed, std::uint32_t packages) {
  std::mt19937 rng(seed);
  Graph g;
  g.nodes.push_back(Node{"Sec", "s0", 0});
  g.nodes.push_back(Node{"Sec", "s1", 0});
  for (std::uint32_t i = 0; i < packages; ++i) {
    g.nodes.push_back(Node{"Pkg", "k" + std::to_string(i), static_cast<std::int64_t>(rng() % 10)});
  }
  for (std::uint32_t i = 0; i < packages; ++i) {
    const std::uint32_t node = 2 + i;
    g.edges.push_back(Edge{node, rng() % 10 < 7 ? 0u : 1u, "IN", {}});
    const std::uint32_t deps = 1 + rng() % 4;
    for (std::uint32_t d = 0; d < deps; ++d) {
      const std::uint32_t target = 2 + (rng() % 2 == 0 ? rng() % 3 : rng() % packages);
      if (target != node) g.edges.push_back(Edge{node, target, "DEP", {}});
    }
  }
  return g;
}

std::string name_text(const Graph& g, std::optional<std::uint32_t> node) {
  return node ? debug_string(Value::string(g.nodes[*node].name)) : debug_string(Value::null());
}

// The other end of DEP edge `e` walked from `from` in `way`, if the edge can be walked so.
std::optional<std::uint32_t> walk(const Edge& e, std::uint32_t from, Way way) {
  if (e.type != "DEP") return std::nullopt;
  if (way != Way::In && e.source == from) return e.target;
  if (way != Way::Out && e.target == from) return e.source;
  return std::nullopt;
}

// The rows (a.name, b.name, c.name) of s0's packages a, walked a -hop1- b -hop2- c over distinct
// DEP edges with c of age 3; with `optional`, a package without any gives (a.name, null, null).
// With `one_hop`, the rows are (a.name, b.name) of a -hop1- b with b of age 3.
std::vector<std::string> counted_rows(const Graph& g, Way hop1, Way hop2, bool optional,
                                      bool one_hop) {
  std::vector<std::string> rows;
  for (const Edge& member : g.edges) {
    if (member.type != "IN" || member.target != 0) continue;
    const std::uint32_t a = member.source;
    std::size_t found = 0;
    for (std::size_t e1 = 0; e1 < g.edges.size(); ++e1) {
      const auto b = walk(g.edges[e1], a, hop1);
      if (!b || g.nodes[*b].type != "Pkg") continue;
      if (one_hop) {
        if (g.nodes[*b].age != 3) continue;
        rows.push_back(name_text(g, a) + " " + name_text(g, b) + " ");
        ++found;
        continue;
      }
      for (std::size_t e2 = 0; e2 < g.edges.size(); ++e2) {
        if (e2 == e1) continue;
        const auto c = walk(g.edges[e2], *b, hop2);
        if (!c || g.nodes[*c].type != "Pkg" || g.nodes[*c].age != 3) continue;
        rows.push_back(name_text(g, a) + " " + name_text(g, b) + " " + name_text(g, c) + " ");
        ++found;
      }
    }
    if (optional && found == 0) {
      rows.push_back(name_text(g, a) + " " + name_text(g, std::nullopt) + " " +
                     (one_hop ? "" : name_text(g, std::nullopt) + " "));
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> sorted_rows(const DirGraph& graph, const std::string& query) {
  std::vector<std::string> rows = run_test::read_row_texts(graph, query, nullptr, false);
  std::sort(rows.begin(), rows.end());
  return rows;
}

const char* arrow(Way way) {
  switch (way) {
    case Way::Out:
      return "-[:DEP]->";
    case Way::In:
      return "<-[:DEP]-";
    case Way::Both:
      return "-[:DEP]-";
  }
  return "";
}

TEST(BoundStartJoin, EverySpellingGivesTheRowsOfTheChain) {
  struct Shape {
    const char* name;
    Way hop1, hop2;
  };
  const Shape shapes[] = {
      {"out then in", Way::Out, Way::In},
      {"in then out", Way::In, Way::Out},
      {"out then either way", Way::Out, Way::Both},
      {"out then out", Way::Out, Way::Out},
  };
  const std::string members = "MATCH (s:Sec {name: 's0'})<-[:IN]-(a:Pkg) ";
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const Graph g = package_graph(seed, 150);
    for (const match_test::Backend backend : match_test::kBackends) {
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(g, backend, dir);
      for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::string(shape.name) + " / seed " + std::to_string(seed) + " / " +
                     match_test::backend_name(backend));
        const std::string chain =
            std::string("(a)") + arrow(shape.hop1) + "(b:Pkg)" + arrow(shape.hop2) + "(c:Pkg)";
        const std::string tail = " WHERE c.age = 3 RETURN a.name, b.name, c.name";
        const std::vector<std::string> expected =
            counted_rows(g, shape.hop1, shape.hop2, false, false);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(sorted_rows(*graph, members + "MATCH " + chain + tail), expected);
        EXPECT_EQ(sorted_rows(*graph, members + "WITH a MATCH " + chain + tail), expected);
        EXPECT_EQ(sorted_rows(*graph,
                              "MATCH (s:Sec {name: 's0'})<-[:IN]-(a:Pkg)" + chain.substr(3) + tail),
                  expected);
        EXPECT_EQ(sorted_rows(*graph, members + "OPTIONAL MATCH " + chain + tail),
                  counted_rows(g, shape.hop1, shape.hop2, true, false));
        EXPECT_EQ(sorted_rows(*graph, members + "OPTIONAL MATCH (a)" + arrow(shape.hop1) +
                                          "(b:Pkg {age: 3}) RETURN a.name, b.name"),
                  counted_rows(g, shape.hop1, shape.hop2, true, true));
      }
    }
  }
}

// Where an order is defined, the rows come in it.
TEST(BoundStartJoin, AnOrderedResultKeepsItsOrder) {
  const Graph g = package_graph(7, 150);
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(g, match_test::Backend::Mapped, dir);
  const std::string chain = "(a)-[:DEP]->(b:Pkg)<-[:DEP]-(c:Pkg) WHERE c.age = 3 ";
  const std::string order = "RETURN a.name, b.name, c.name ORDER BY a.name DESC, c.name, b.name";
  const auto one = run_test::read_row_texts(
      *graph,
      "MATCH (s:Sec {name: 's0'})<-[:IN]-(a:Pkg)-[:DEP]->(b:Pkg)<-[:DEP]-(c:Pkg) " +
          std::string("WHERE c.age = 3 ") + order,
      nullptr, false);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(run_test::read_row_texts(
                *graph, "MATCH (s:Sec {name: 's0'})<-[:IN]-(a:Pkg) MATCH " + chain + order, nullptr,
                false),
            one);
  EXPECT_EQ(run_test::read_row_texts(
                *graph, "MATCH (s:Sec {name: 's0'})<-[:IN]-(a:Pkg) WITH a MATCH " + chain + order,
                nullptr, false),
            one);
}

// Eight sources, each fanning out to 8 and then 64 nodes; one node two hops below the first
// source leads to the only target. Walked from each source, a row holds 64 walks at its widest;
// walked from the target, one.
Graph fan_graph() {
  Graph g;
  g.nodes.push_back(Node{"Tgt", "t", 1});
  for (std::uint32_t s = 0; s < 8; ++s) {
    const auto source = static_cast<std::uint32_t>(g.nodes.size());
    g.nodes.push_back(Node{"Src", "s" + std::to_string(s), 0});
    for (std::uint32_t i = 0; i < 8; ++i) {
      const auto middle = static_cast<std::uint32_t>(g.nodes.size());
      g.nodes.push_back(Node{"Mid", "m", 0});
      g.edges.push_back(Edge{source, middle, "R", {}});
      for (std::uint32_t j = 0; j < 8; ++j) {
        const auto leaf = static_cast<std::uint32_t>(g.nodes.size());
        g.nodes.push_back(Node{"Mid", "l", 0});
        g.edges.push_back(Edge{middle, leaf, "R", {}});
        if (s == 0 && i == 0 && j == 0) g.edges.push_back(Edge{leaf, 0, "R", {}});
      }
    }
  }
  return g;
}

TEST(BoundStartJoin, ARareFarEndIsWalkedOnceWithinASmallBudget) {
  const Graph g = fan_graph();
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    ExecuteOptions options;
    options.max_work_units = 40;
    for (const std::string& query : {
             std::string("MATCH (s:Src) MATCH (s)-[:R*1..3]->(t:Tgt) RETURN s.name, t.name"),
             std::string("MATCH (s:Src) WITH s MATCH (s)-[:R*1..3]->(t:Tgt) RETURN s.name, "
                         "t.name"),
         }) {
      SCOPED_TRACE(query);
      const auto result = execute_read(*graph, query, options);
      ASSERT_TRUE(result) << run_test::error_text(result.error());
      ASSERT_EQ(result->rows.size(), 1u);
      EXPECT_EQ(debug_string(result->rows[0][0]) + " " + debug_string(result->rows[0][1]),
                debug_string(Value::string("s0")) + " " + debug_string(Value::string("t")));
    }
    const std::string optional =
        "MATCH (s:Src) OPTIONAL MATCH (s)-[:R*1..3]->(t:Tgt) RETURN s.name, t.name";
    const auto result = execute_read(*graph, optional, options);
    ASSERT_TRUE(result) << run_test::error_text(result.error());
    ASSERT_EQ(result->rows.size(), 8u);
    std::size_t reached = 0;
    for (const auto& row : result->rows) reached += row[1].kind() == ValueKind::Null ? 0 : 1;
    EXPECT_EQ(reached, 1u);
  }
}

}  // namespace
}  // namespace bound_start_join_test
}  // namespace tarnel::engine::cypher
