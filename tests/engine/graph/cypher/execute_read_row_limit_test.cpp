/*
 * Checks that a row limit saves the work of building rows without changing what the user is told.
 * Each test runs a query twice on the same graph, once without a limit and once with 40 rows, and
 * compares the first rows, the reported total and any error. Two of the tests also measure
 * allocation, which shows whether the surplus rows or matches were really left unbuilt. One graph
 * has few edges but heavy nodes, the other light nodes and many edges, so that rows dominate the
 * cost in the first and matches in the second.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/base/engine_error.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/allocation_probe.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace execute_read_row_limit_tests {
namespace {

// The numbers k run from 0 to 1999, and several queries below name 1999 as the last node, so a
// change here has to be made in them too.
constexpr int kNodes = 2'000;
// Each node carries this much text, so a row that holds a node is costly to build.
constexpr std::size_t kTextBytes = 2'000;
// The allocation tests require totals above 20 times this, 800 rows, so that the surplus outweighs
// the fixed cost of a run.
constexpr std::uint64_t kRowLimit = 40;

// Nodes P 0..n-1, each with a long text and its number k; edges i -> i+1 and i -> i+2.
std::shared_ptr<DirGraph> chain_graph() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < kNodes; ++i) {
    // The letter changes with i and the number follows it, so no two nodes carry the same text.
    const std::string text =
        std::string(kTextBytes, static_cast<char>('a' + i % 26)) + std::to_string(i);
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(i),
                                Value::string("p" + std::to_string(i)),
                                "P",
                                {{"k", Value::int64(i)}, {"text", Value::string(text)}}});
  }
  for (int i = 0; i < kNodes; ++i) {
    for (int step = 1; step <= 2; ++step) {
      // The chain does not wrap: node 1998 gets one edge and node 1999 none, which makes 1,999 +
      // 1,998 = 3,997 edges in all.
      if (i + step >= kNodes) continue;
      g.edges.push_back(fixtures::ContainerEdge{
          static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + step), "NEXT", {}});
    }
  }
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

struct LimitedRun {
  // A Result needs a value or an error from the start; this empty error stands until run assigns
  // the real outcome.
  Result<QueryResult, EngineError> result = std::unexpected(EngineError{});
  std::size_t allocated = 0;
  std::size_t largest = 0;  // the largest single allocation
};

// Runs the query once and measures what it allocates. An empty row_limit asks for the whole
// answer, and an empty budget leaves max_work_units unset.
LimitedRun run(const DirGraph& graph, const std::string& text,
               std::optional<std::uint64_t> row_limit,
               std::optional<std::uint64_t> budget = std::nullopt) {
  ExecuteOptions options;
  options.row_limit = row_limit;
  options.announce_row_limit = false;
  options.max_work_units = budget;
  options.parallel = true;
  LimitedRun out;
  // The probes are made just before the query and read just after it, so the cost of building the
  // graph and the options stays out of the figures. Code put between these lines would be measured
  // too.
  const fixtures::AllocatedBytes probe;
  const fixtures::LargestAllocation largest;
  out.result = execute_read(graph, text, options);
  out.allocated = probe.bytes();
  out.largest = largest.bytes();
  return out;
}

// Empty on success, so both results can be streamed into a failure message without first asking
// which of them failed.
std::string error_text(const Result<QueryResult, EngineError>& result) {
  return result ? std::string() : fmt_engine_error(result.error());
}

// Queries whose closing RETURN gives a row per row: under a row limit the rows past it are
// counted, not built, so the run allocates far less than the unlimited one while showing the
// same first rows and the same total.
struct KeptCase {
  const char* name;
  const char* query;
};

// The total is what the query itself would return: the LIMIT 3000 case has 3,997 matches but must
// report 3,000, and the UNWIND case makes 2,000 * 2 = 4,000 rows.
const KeptCase kKeptCases[] = {
    {"one hop, nodes and relationship", "MATCH (a:P)-[r:NEXT]->(b) RETURN a, r, b"},
    {"a WHERE fused into the match", "MATCH (a:P)-[:NEXT]->(b) WHERE b.k > 10 RETURN a, b"},
    {"star", "MATCH (a:P)-[:NEXT]->(b) RETURN *"},
    {"a RETURN after UNWIND", "MATCH (a:P) UNWIND [1, 2] AS x RETURN a, x"},
    {"a LIMIT above the row limit", "MATCH (a:P)-[:NEXT]->(b) RETURN a, b LIMIT 3000"},
    {"a path", "MATCH p = (a:P)-[:NEXT]->(b) RETURN p"},
};

TEST(ExecuteReadRowLimit, RowsPastTheLimitAreCountedNotBuilt) {
  const auto graph = chain_graph();
  ASSERT_NE(graph, nullptr);
  for (const KeptCase& c : kKeptCases) {
    SCOPED_TRACE(c.name);
    const LimitedRun whole = run(*graph, c.query, std::nullopt);
    ASSERT_TRUE(whole.result.has_value()) << error_text(whole.result);
    const std::size_t total = whole.result->rows.size();
    ASSERT_GT(total, 20 * kRowLimit);

    const LimitedRun cut = run(*graph, c.query, kRowLimit);
    ASSERT_TRUE(cut.result.has_value()) << error_text(cut.result);
    const QueryResult& rows = *cut.result;
    EXPECT_EQ(rows.columns, whole.result->columns);
    ASSERT_EQ(rows.rows.size(), kRowLimit);
    // Compares by position, so the limited run must keep the very rows the whole run puts first,
    // in the same order, although both run with parallel set.
    for (std::size_t r = 0; r < kRowLimit; ++r) {
      ASSERT_EQ(rows.rows[r].size(), whole.result->rows[r].size());
      for (std::size_t v = 0; v < rows.rows[r].size(); ++v) {
        EXPECT_TRUE(value_eq(rows.rows[r][v], whole.result->rows[r][v])) << "row " << r;
      }
    }
    ASSERT_TRUE(rows.stats.has_value());
    EXPECT_EQ(rows.stats->truncated_from, total);
    // The whole list is compared, so a second warning would fail the test as well.
    EXPECT_EQ(rows.stats->warnings,
              std::vector<std::string>{fmt::format(
                  "Result truncated by row_limit: showing {} of {} rows. Raise row_limit, or add "
                  "ORDER BY/LIMIT so the rows you keep are the ones you meant to keep.",
                  kRowLimit, total)});
    // Building every row costs at least its nodes' texts; the cut run builds a few dozen.
    EXPECT_LT(cut.allocated, whole.allocated / 4)
        << "whole " << whole.allocated << ", cut " << cut.allocated;
  }
}

// Nodes D 0..n-1 without properties, each with an edge to the next `kDenseDegree` nodes (around
// the ring): matches far outnumber the nodes, so a list of every match outweighs all else a run
// of a small row limit builds.
constexpr int kDenseNodes = 1'000;
// Gives 1,000 * 60 = 60,000 edges. It has to stay well below half the number of nodes, or edges
// would start to run back between nodes that are already joined and the edge tests below would
// drop matches.
constexpr int kDenseDegree = 60;

std::shared_ptr<DirGraph> dense_graph() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < kDenseNodes; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i), Value::string("d" + std::to_string(i)), "D", {{"k", Value::int64(i)}}});
  }
  for (int i = 0; i < kDenseNodes; ++i) {
    // Even steps make LINK and odd ones TIE, so each node starts 30 of each. The remainder closes
    // the ring: from node 999, step 1 leads to node 0.
    for (int step = 1; step <= kDenseDegree; ++step) {
      g.edges.push_back(fixtures::ContainerEdge{static_cast<std::uint32_t>(i),
                                                static_cast<std::uint32_t>((i + step) % kDenseNodes),
                                                step % 2 == 0 ? "LINK" : "TIE",
                                                {}});
    }
  }
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

// A WHERE tests every match as a row, so such a run makes each row and drops it: what it holds at
// once, its largest block, stays small instead of what it requests in all.
struct MatchListCase {
  const char* name;
  const char* query;
  bool tests_each_row;
};

// The edge test drops nothing: going on from b to a takes at least 1000 - 60 = 940 steps, far
// beyond the longest edge. The undirected hop meets its 30,000 TIE edges from both ends, which
// makes 60,000 rows. The joined patterns give the smallest total, 30 * 60 = 1,800, still above the
// 800 asked for below.
const MatchListCase kMatchListCases[] = {
    {"one hop, nodes and relationship", "MATCH (a)-[r]->(b) RETURN a, r, b", false},
    {"one typed hop", "MATCH (a:D)-[r:LINK]->(b) RETURN a, r, b", false},
    {"an undirected hop", "MATCH (a)-[r:TIE]-(b) RETURN a.k AS k, r", false},
    {"an edge test between the pattern's nodes",
     "MATCH (a)-[:LINK]->(b) WHERE NOT EXISTS { (b)-[:TIE]->(a) } RETURN a, b", false},
    {"a path", "MATCH p = ()-[:LINK]->() RETURN p", false},
    {"a LIMIT above the row limit", "MATCH (a)-[r]->(b) RETURN a, r, b LIMIT 50000", false},
    {"a WHERE on the matched nodes", "MATCH (a)-[r]->(b) WHERE b.k % 3 = 0 RETURN a, r, b", true},
    {"a WHERE and an edge test",
     "MATCH (a)-[r:LINK]->(b) WHERE a.k < b.k AND NOT EXISTS { (b)-[:TIE]->(a) } RETURN r", true},
    {"a WHERE under a LIMIT", "MATCH (a)-[r]->(b) WHERE a.k <> b.k RETURN r LIMIT 50000", true},
    {"two joined patterns", "MATCH (a {k: 7})-[:LINK]->(b), (b)-[r]->(c) RETURN a.k, r, c", true},
    {"a cross product", "MATCH (a:D), (b:D {k: 7})-[:LINK]->(c) RETURN a, b.k, c", true},
};

TEST(ExecuteReadRowLimit, MatchesPastTheLimitAreCountedNotListed) {
  const auto graph = dense_graph();
  ASSERT_NE(graph, nullptr);
  // Widened before the multiplication, so the product is not computed as an int.
  const std::size_t edges = std::size_t{kDenseNodes} * kDenseDegree;
  for (const MatchListCase& c : kMatchListCases) {
    SCOPED_TRACE(c.name);
    const LimitedRun whole = run(*graph, c.query, std::nullopt);
    ASSERT_TRUE(whole.result.has_value()) << error_text(whole.result);
    const std::size_t total = whole.result->rows.size();
    ASSERT_GT(total, 20 * kRowLimit);

    const LimitedRun cut = run(*graph, c.query, kRowLimit);
    ASSERT_TRUE(cut.result.has_value()) << error_text(cut.result);
    ASSERT_EQ(cut.result->rows.size(), kRowLimit);
    for (std::size_t r = 0; r < kRowLimit; ++r) {
      ASSERT_EQ(cut.result->rows[r].size(), whole.result->rows[r].size());
      for (std::size_t v = 0; v < cut.result->rows[r].size(); ++v) {
        EXPECT_TRUE(value_eq(cut.result->rows[r][v], whole.result->rows[r][v])) << "row " << r;
      }
    }
    ASSERT_TRUE(cut.result->stats.has_value());
    EXPECT_EQ(cut.result->stats->truncated_from, total);
    // A list of the matches alone takes a PatternMatch per edge, before any binding it holds.
    const std::size_t list = edges * sizeof(PatternMatch);
    // The bound is the size of 15,000 matches. A typed hop has 30,000, so even a list of those
    // alone would take twice the bound. Where rows are made and dropped, the sum of the requests
    // grows with the matches, so only the largest block can show that no list was kept.
    if (c.tests_each_row) {
      EXPECT_LT(cut.largest, list / 4) << "whole " << whole.largest;
    } else {
      EXPECT_LT(cut.allocated, list / 4) << "whole " << whole.allocated;
    }
  }
}

// What the limit may not change: a failing item on a row past it, the row budget's refusal, and
// clauses whose rows depend on all of their input.
struct SameCase {
  const char* name;
  const char* query;
  std::optional<std::uint64_t> budget;
};

// The cases are chosen so that something happens after row 40. The item with 1 / 0 is reached only
// at k = 1999, the last node, and a budget of 1,000 is passed long after the limit, since the hop
// has 3,997 rows. DISTINCT and the aggregation have 100 and 50 result rows, so they are cut too,
// but only once their whole input has been read.
const SameCase kSameCases[] = {
    {"an item failing on the last row",
     "MATCH (a:P) RETURN a, CASE WHEN a.k = 1999 THEN 1 / 0 ELSE 1 END AS x", std::nullopt},
    {"an item failing past the limit after UNWIND",
     "MATCH (a:P) UNWIND [1] AS y RETURN a, CASE WHEN a.k = 1999 THEN 1 / 0 ELSE y END AS x",
     std::nullopt},
    {"the row budget", "MATCH (a:P)-[:NEXT]->(b) RETURN a, b", 1'000},
    {"the row budget under a LIMIT", "MATCH (a:P)-[r:NEXT]->(b) RETURN a, r LIMIT 3000", 1'000},
    {"the row budget of a node scan", "MATCH (a:P) RETURN a", 1'000},
    {"the row budget of a hop into a bound node",
     "MATCH (a:P)-[:NEXT]->(b) WHERE EXISTS { (a)-[:NEXT]->(b) } RETURN a, b", 1'000},
    {"a WHERE failing past the limit",
     "MATCH (a:P)-[:NEXT]->(b) WHERE CASE WHEN b.k = 1999 THEN 1 / 0 = 1 ELSE true END RETURN a, b",
     std::nullopt},
    {"a WHERE under a LIMIT", "MATCH (a:P)-[:NEXT]->(b) WHERE b.k % 2 = 0 RETURN a, b LIMIT 500",
     std::nullopt},
    {"a failing WHERE under a LIMIT of none",
     "MATCH (a:P)-[:NEXT]->(b) WHERE 1 / 0 = 1 RETURN a, b LIMIT 0", std::nullopt},
    {"the row budget with a WHERE", "MATCH (a:P)-[:NEXT]->(b) WHERE b.k > 5 RETURN a, b", 1'000},
    {"the row budget before a failing WHERE",
     "MATCH (a:P)-[:NEXT]->(b) WHERE 1 / 0 = b.k RETURN a, b", 1'000},
    {"an item failing past the limit of two patterns",
     "MATCH (a:P {k: 3}), (b:P) RETURN b, CASE WHEN b.k = 1999 THEN 1 / 0 ELSE 1 END AS x",
     std::nullopt},
    {"the row budget of two patterns", "MATCH (a:P {k: 3}), (b:P)-[r]->(c) RETURN b, r", 1'000},
    {"the row budget of a cross product", "MATCH (a:P), (b:P) RETURN a, b", 100'000},
    {"two patterns under a LIMIT", "MATCH (a:P {k: 3}), (b:P)-[r]->(c) RETURN b, r LIMIT 900",
     std::nullopt},
    {"a LIMIT below the total of a node scan", "MATCH (a:P) RETURN a LIMIT 700", std::nullopt},
    {"a LIMIT below the total of a hop", "MATCH (a:P)-[r:NEXT]->(b) RETURN r LIMIT 700",
     std::nullopt},
    {"a LIMIT below the budget of a node scan", "MATCH (a:P) RETURN a LIMIT 700", 1'000},
    {"DISTINCT", "MATCH (a:P)-[:NEXT]->(b) RETURN DISTINCT b.k % 100 AS m", std::nullopt},
    {"ORDER BY", "MATCH (a:P)-[:NEXT]->(b) RETURN a.k AS k ORDER BY k DESC", std::nullopt},
    {"a WHERE after WITH", "MATCH (a:P) WITH a WHERE a.k % 3 = 0 RETURN a.k AS k", std::nullopt},
    {"aggregation", "MATCH (a:P)-[:NEXT]->(b) RETURN b.k % 50 AS m, count(*) AS c", std::nullopt},
};

// Does not fix whether a query succeeds, only that both runs agree on it. A case that stopped
// failing in both would still pass.
TEST(ExecuteReadRowLimit, AnswersAndRefusalsStayTheSame) {
  const auto graph = chain_graph();
  ASSERT_NE(graph, nullptr);
  for (const SameCase& c : kSameCases) {
    SCOPED_TRACE(c.name);
    const LimitedRun whole = run(*graph, c.query, std::nullopt, c.budget);
    // The budget is the same in both runs, so the row limit is the one difference between them.
    const LimitedRun cut = run(*graph, c.query, kRowLimit, c.budget);
    ASSERT_EQ(whole.result.has_value(), cut.result.has_value())
        << error_text(whole.result) << error_text(cut.result);
    if (!whole.result) {
      // The full text is compared, including the row count in a budget refusal, so the limited run
      // must stop at the same count as the whole one.
      EXPECT_EQ(error_text(cut.result), error_text(whole.result));
      continue;
    }
    const std::size_t total = whole.result->rows.size();
    // An answer may be shorter than the limit, even empty under LIMIT 0, and is then expected
    // whole.
    const std::size_t kept = std::min<std::size_t>(total, kRowLimit);
    ASSERT_EQ(cut.result->rows.size(), kept);
    for (std::size_t r = 0; r < kept; ++r) {
      for (std::size_t v = 0; v < cut.result->rows[r].size(); ++v) {
        EXPECT_TRUE(value_eq(cut.result->rows[r][v], whole.result->rows[r][v])) << "row " << r;
      }
    }
    ASSERT_TRUE(cut.result->stats.has_value());
    // A total is reported only when rows were left out: 100 rows under the limit of 40 give 100,
    // while 40 rows or fewer give an empty optional.
    EXPECT_EQ(cut.result->stats->truncated_from,
              total > kRowLimit ? std::optional<std::uint64_t>(total) : std::nullopt);
  }
}

}  // namespace
}  // namespace execute_read_row_limit_tests
}  // namespace tarnel::engine::cypher
