// A hop under a match limit on the query pool against the same hop on the calling thread: the same
// matches in the same order, the same retry and the same failures, for limits at and around the
// number of matches and for the shapes whose lists the limit shapes (a core stopped at the limit
// left to it, the distinct-node filter, edge tests, variable-length hops, the materialisation
// ceiling). ctest runs this suite again under TARNEL_QUERY_THREADS=1 and =4.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/match_text.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace limited_parallel_hop_tests {
namespace {

using match_test::Backend;

constexpr std::uint32_t kNodes = 1'500;
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 40;

NodePattern node(const char* variable, std::optional<std::string> type = std::nullopt) {
  NodePattern n;
  if (variable != nullptr) n.variable = variable;
  n.node_type = std::move(type);
  return n;
}

EdgePattern edge(std::string type, PatternDirection direction,
                 std::optional<std::pair<std::uint64_t, std::uint64_t>> var_length = {}) {
  EdgePattern e;
  e.connection_type = std::move(type);
  e.direction = direction;
  e.var_length = var_length;
  return e;
}

constexpr auto kOut = PatternDirection::Outgoing;
constexpr auto kBoth = PatternDirection::Both;

// `nodes` nodes: an R edge from each to the next, an S edge to 7 i mod `nodes`, three T edges into
// 101 nodes (many pairs reaching the same ones), from every third node's successor a BACK edge
// closing a cycle with its R edge, and from every tenth node 50 F edges to the nodes after it
// (enough in a worker's share of a block for the block to stop once it has what the limit leaves).
match_test::Graph wide(std::uint32_t nodes = kNodes) {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < nodes; ++i) g.nodes.push_back({"N", "n", i});
  for (std::uint32_t i = 0; i < nodes; ++i) {
    g.edges.push_back({i, (i + 1) % nodes, "R", {}});
    g.edges.push_back({i, (7 * i) % nodes, "S", {}});
    g.edges.push_back({i, i % 97, "T", {}});
    g.edges.push_back({i, (i + 1) % 97, "T", {}});
    g.edges.push_back({i, (i + 5) % 101, "T", {}});
    if (i % 3 == 0) g.edges.push_back({(i + 1) % nodes, i, "BACK", {}});
    for (std::uint32_t k = 1; i % 10 == 0 && k <= 50; ++k) {
      g.edges.push_back({i, (i + k) % nodes, "F", {}});
    }
  }
  return g;
}

struct Case {
  const char* name;
  std::vector<PatternElement> elements;
  std::vector<std::uint64_t> limits;
  const char* distinct = nullptr;
  std::optional<std::uint64_t> ceiling;
};

// Limits at and around each shape's number of matches (on `wide()`), and some far below it.
std::vector<Case> cases() {
  const auto around = [](std::uint64_t count) {
    return std::vector<std::uint64_t>{64, 700, count - 1, count, count + 1, kNoLimit};
  };
  return {
      {"one hop", {node("a"), edge("R", kOut), node("b")}, around(1'500), nullptr, std::nullopt},
      {"three results a pair",
       {node("a"), edge("T", kOut), node("c")},
       around(4'500),
       nullptr,
       std::nullopt},
      {"fifty from every tenth",
       {node("a"), edge("F", kOut), node("b")},
       around(7'500),
       nullptr,
       std::nullopt},
      // Six nodes have an S self-loop, which an undirected hop reports once.
      {"two hops",
       {node("a"), edge("R", kOut), node("b"), edge("S", kBoth), node("c")},
       around(2'994),
       nullptr,
       std::nullopt},
      // From 64 on the first hop stops at 3,200 of its 4,500 matches: the run asks for a retry.
      {"fan-out then a hop",
       {node("a"), edge("T", kOut), node("c"), edge("R", kOut), node("d")},
       around(4'500),
       nullptr,
       std::nullopt},
      {"closing a cycle",
       {node("a"), edge("R", kOut), node("b"), edge("BACK", kOut), node("a")},
       around(500),
       nullptr,
       std::nullopt},
      {"variable length",
       {node("a"), edge("R", kOut, std::pair{1, 3}), node("b")},
       around(4'500),
       nullptr,
       std::nullopt},
      {"distinct targets",
       {node("a"), edge("T", kOut), node("c")},
       {64, 100, 101, 102, kNoLimit},
       "c",
       std::nullopt},
      // Five lists reach each node: a block's lists hold far more than the matches they give.
      {"distinct over fifty",
       {node("a"), edge("F", kOut), node("b")},
       {64, 700, 1'500, 1'501, kNoLimit},
       "b",
       std::nullopt},
      {"distinct after a hop",
       {node("a"), edge("R", kOut), node("b"), edge("T", kOut), node("c")},
       {64, 100, 101, 102, kNoLimit},
       "c",
       std::nullopt},
      {"past the ceiling", {node("a"), edge("T", kOut), node("c")}, {kNoLimit}, nullptr, 4'000},
      {"at the ceiling", {node("a"), edge("T", kOut), node("c")}, {kNoLimit}, nullptr, 4'500},
  };
}

// The matches as texts, or the failure; and whether the limited run asked for a retry.
struct Outcome {
  std::vector<std::string> matches;
  std::string error;
  bool retry = false;
};

Outcome run(const DirGraph& graph, const Case& c, std::uint64_t limit, std::size_t pool_from,
            const std::unordered_set<std::uint32_t>* excluded) {
  PatternExecutor executor;
  executor.graph = &graph;
  executor.node_refs_only = true;
  executor.max_matches = limit;
  executor.parallel_hop_frontier = pool_from;
  if (c.distinct != nullptr) executor.distinct_node_var = c.distinct;
  executor.exclude_nodes = excluded;
  if (c.ceiling) executor.ceiling = MaterializationCeiling{"MATCH", *c.ceiling};
  Outcome out;
  auto limited = run_pattern(executor, c.elements, PatternRunMode::Limited);
  out.retry = executor.retry_needed.load();
  if (!limited) out.error = "limited: " + limited.error();
  auto matches = execute_pattern_with_fallback(executor, c.elements);
  if (!matches) {
    out.error += " full: " + matches.error();
  } else {
    out.matches = match_test::match_texts(*matches);
  }
  return out;
}

TEST(LimitedParallelHop, GivesTheSequentialMatchesAtAndAroundTheLimit) {
  const std::unordered_set<std::uint32_t> excluded{3, 50, 96};
  for (const Backend backend : {Backend::Memory, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(wide(), backend, dir);
    for (const Case& c : cases()) {
      for (const std::uint64_t limit : c.limits) {
        for (const auto* skip :
             {static_cast<const std::unordered_set<std::uint32_t>*>(nullptr), &excluded}) {
          if (skip != nullptr && c.distinct == nullptr) continue;
          const Outcome alone =
              run(*graph, c, limit, std::numeric_limits<std::size_t>::max(), skip);
          // Blocks from 64 pairs put many block ends and limits inside a block; from 700 pairs
          // the first block holds about half the pairs.
          for (const std::size_t pool_from : {std::size_t{64}, std::size_t{700}}) {
            SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name +
                         ", limit " + std::to_string(limit) + ", blocks from " +
                         std::to_string(pool_from) + (skip != nullptr ? ", excluding" : ""));
            const Outcome pooled = run(*graph, c, limit, pool_from, skip);
            EXPECT_EQ(pooled.error, alone.error);
            EXPECT_EQ(pooled.retry, alone.retry);
            EXPECT_EQ(pooled.matches.size(), alone.matches.size());
            EXPECT_TRUE(pooled.matches == alone.matches);
          }
        }
      }
    }
  }
}

TEST(LimitedParallelHop, CasesReachTheirLimitsAndCeilings) {
  // Guards the table above: each shape meets what it is there for on the sequential hop.
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(wide(), Backend::Memory, dir);
  const std::size_t alone = std::numeric_limits<std::size_t>::max();
  const std::vector<Case> table = cases();
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const Outcome all = run(*graph, c, kNoLimit, alone, nullptr);
    if (c.ceiling) {
      EXPECT_EQ(all.error.empty(), *c.ceiling >= 4'500) << all.error;
      continue;
    }
    EXPECT_EQ(all.error, "");
    // The count is the fourth limit of `around` and the third of the distinct tables.
    EXPECT_EQ(all.matches.size(), c.limits[c.distinct != nullptr ? 2 : 3]);
    EXPECT_EQ(run(*graph, c, 64, alone, nullptr).matches.size(), 64u);
  }
  EXPECT_FALSE(run(*graph, table[3], 64, alone, nullptr).retry);
  EXPECT_TRUE(run(*graph, table[4], 64, alone, nullptr).retry);
}

// A query under a work budget at, below and above its number of matches, where its hop runs on
// the pool: the rows of the unbudgeted run, or the budget's refusal.
TEST(LimitedParallelHop, WorkBudgetRefusesAtTheSameCount) {
  fixtures::FixtureDir dir;
  // 9,000 pairs: more than a hop needs to run on the pool by default.
  const auto graph = match_test::make_graph(wide(9'000), Backend::Memory, dir);
  const std::string query = "MATCH (a)-[:T]->(c) RETURN id(a) AS a, id(c) AS c";
  const auto rows = [&](std::optional<std::uint64_t> budget) -> std::string {
    ExecuteOptions options;
    options.max_work_units = budget;
    auto result = execute_read(*graph, query, options);
    if (!result) return "error: " + run_test::error_text(result.error());
    std::string text;
    for (const auto& row : result->rows) {
      for (const auto& value : row) text += debug_string(value) + " ";
      text += "|";
    }
    return text;
  };
  const std::string free = rows(std::nullopt);
  ASSERT_FALSE(free.starts_with("error: "));
  EXPECT_EQ(rows(27'000), free);
  EXPECT_EQ(rows(27'001), free);
  const std::string refused = rows(26'999);
  EXPECT_TRUE(refused.starts_with("error: ")) << refused.substr(0, 200);
  EXPECT_NE(refused.find("26999"), std::string::npos) << refused;
}

}  // namespace
}  // namespace limited_parallel_hop_tests
}  // namespace tarnel::engine::cypher
