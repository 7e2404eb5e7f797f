// The fused node-scan aggregate gives the rows of the unfused MATCH ... RETURN, in the same group
// order, on every backend, sequentially and in parallel chunks, with and without streaming.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/fused_scan_aggregate.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "tests/engine/graph/cypher/exec/fused/fused_scan_test_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace fused_scan_differential_tests {
namespace {

using fused_test::Backend;
using fused_test::TestNode;
using run_test::error_text;

constexpr std::size_t kItems = 24'000;

// Integers at the edges of a remainder's range and of 32 bits, the extremes of 64 bits and many
// distinct integers (one Item in 16 has none); an Other's are integers and floats.
Value wide_value(std::int64_t n) {
  constexpr std::int64_t kTwo32 = std::int64_t{1} << 32;
  const std::int64_t edges[] = {0,
                                kTwo32 - 1,
                                kTwo32,
                                kTwo32 - 2,
                                -1,
                                -(kTwo32 - 1),
                                -kTwo32,
                                std::numeric_limits<std::int64_t>::max(),
                                std::numeric_limits<std::int64_t>::min(),
                                5999,
                                -5999,
                                6000,
                                -6000};
  const std::int64_t at = n % 16;
  if (at < 13) return Value::int64(edges[at]);
  return Value::int64(at == 14 ? -n * 7919 : n * 7919);
}

// Items with typed, mixed, missing, NaN and text values, with an Other node every 80 nodes.
std::vector<TestNode> generated_nodes() {
  std::vector<TestNode> nodes;
  std::size_t item = 0;
  for (std::size_t i = 0; item < kItems; ++i) {
    if (i % 80 == 79) {
      nodes.push_back({"Other",
                       Value::int64(static_cast<std::int64_t>(i)),
                       Value::string("o"),
                       {{"v", Value::int64(1'000'000)},
                        {"cat", Value::string("c1")},
                        {"wide", i % 160 == 79 ? Value::float64(2.5) : wide_value(i % 13)}}});
      continue;
    }
    const auto n = static_cast<std::int64_t>(item++);
    std::vector<std::pair<std::string, Value>> props;
    // Every big value lies in group c1 (n % 7 == 1), where they cancel out.
    const bool null_cat = n % 17 == 0 && n % 7 != 1;
    props.emplace_back("cat",
                       null_cat ? Value::null() : Value::string("c" + std::to_string(n % 7)));
    Value k = Value::int64(n % 4);
    if (n % 9 == 0) k = Value::float64(1.0);
    if (n % 23 == 0) k = Value::float64(std::nan(""));
    if (n % 31 == 0) k = Value::string("1");
    if (n % 37 == 0) k = Value::null();
    props.emplace_back("k", k);
    Value v = Value::int64((n * 37) % 1000 - 500);
    if (n % 11 == 0) v = Value::null();
    if (n % 97 == 0) v = Value::float64(0.5);
    if (n % 101 == 0) v = Value::string("12");
    props.emplace_back("v", v);
    props.emplace_back("w", n % 5003 == 4 ? Value::float64(std::nan(""))
                                          : Value::float64(static_cast<double>(n % 113) / 7.0));
    Value big = Value::int64(n % 3);
    // Two large values, then two of the opposite sign: the running sum leaves 64 bits.
    if (n % 7000 == 1 || n % 7000 == 8) big = Value::int64(9'000'000'000'000'000'000);
    if (n % 7000 == 15 || n % 7000 == 22) big = Value::int64(-9'000'000'000'000'000'000);
    props.emplace_back("big", big);
    if (n % 13 != 0)
      props.emplace_back("name", Value::string((n % 3 == 0 ? "a" : "b") + std::to_string(n % 40)));
    props.emplace_back("flag", Value::boolean(n % 2 == 0));
    if (n % 16 != 13) props.emplace_back("wide", wide_value(n));
    nodes.push_back(
        {"Item", Value::int64(n), Value::string("t" + std::to_string(n % 50)), std::move(props)});
  }
  return nodes;
}

const char* const kQueries[] = {
    "MATCH (n:Item) RETURN count(*) AS c, count(n.v) AS cv, sum(n.v) AS s, avg(n.v) AS a, "
    "min(n.v) AS lo, max(n.v) AS hi",
    "MATCH (n:Item) RETURN n.cat AS cat, count(*) AS c, sum(n.big) AS sb, max(n.name) AS mx",
    "MATCH (n:Item) WHERE n.v > 100 RETURN n.k AS k, count(n) AS c, sum(n.w) AS sw, avg(n.w) AS "
    "aw, min(n.flag) AS f",
    "MATCH (n:Item) WHERE n.name STARTS WITH 'a' OR n.cat = 'c3' RETURN n.cat AS cat, "
    "count(DISTINCT n.k) AS d, min(n.k) AS lo, max(n.k) AS hi",
    "MATCH (n:Item) WHERE toUpper(n.cat) = 'C1' RETURN n.name AS name, count(*) AS c, sum(n.v) "
    "AS s",
    "MATCH (n:Item) WHERE n.cat IN ['c1', 'c2', null] AND NOT n.flag RETURN n.type AS t, "
    "count(*) AS c, sum(n.v + 1) AS s, avg(-n.w) AS a",
    "MATCH (n:Item) RETURN n.cat AS cat, count(*) AS c HAVING count(*) > 3000",
    "MATCH (n) WHERE n.cat IN ['c1', 'c4'] OR n.k IN ['1', '[0]'] OR n.name IN ['[\"a3\"]'] RETURN "
    "n.cat AS cat, count(*) AS c",
    "MATCH (n:Item) RETURN DISTINCT n.flag AS f, count(*) AS c",
    "MATCH (n:Item) WHERE n.title = 't7' RETURN n.id % 2 AS parity, count(*) AS c",
    // Searched CASEs read on the scan: keys of mixed kinds, nulls and NaNs; a condition only the
    // general evaluator reads; no ELSE; CASEs inside aggregate arguments; a simple CASE.
    "MATCH (n:Item) RETURN CASE WHEN n.v >= 100 THEN 'big' WHEN n.v < 0 THEN n.cat ELSE n.k END "
    "AS bucket, count(*) AS c, sum(n.w) AS sw",
    "MATCH (n:Item) WHERE n.flag RETURN CASE WHEN toUpper(n.cat) = 'C1' THEN 1 WHEN n.name "
    "STARTS WITH 'a' THEN 2 END AS g, count(DISTINCT n.name) AS d, max(n.v) AS mx",
    "MATCH (n:Item) RETURN n.cat AS cat, sum(CASE WHEN n.v > 0 AND n.k = 1 THEN n.v ELSE 0 END) "
    "AS pos, count(CASE WHEN n.name IS NULL THEN 1 END) AS unnamed",
    "MATCH (n:Item) RETURN CASE n.k WHEN 1 THEN 'one' WHEN '1' THEN 'text' ELSE 'other' END AS "
    "kk, count(*) AS c",
    // CASEs of literals over integer comparisons, on cells of every kind (floats, texts, NaN).
    "MATCH (n:Item) RETURN CASE WHEN n.v >= 100 THEN 'big' WHEN n.v < 0 THEN 'neg' WHEN n.v = 7 "
    "THEN 'seven' WHEN n.v <> 8 THEN 'other' END AS b, count(*) AS c",
    "MATCH (n) RETURN CASE WHEN n.k <= 1 THEN 1 WHEN n.k > 2 THEN 1.0 WHEN n.v < 0 THEN 0 ELSE "
    "'rest' END AS b, count(*) AS c, count(DISTINCT n.cat) AS d",
    // Text tests on values of every kind, and the built-in fields and aliases in one CASE.
    "MATCH (n) WHERE n.k = '1' OR n.v STARTS WITH '1' OR n.cat >= 'c5' RETURN n.k AS k, "
    "count(*) AS c",
    "MATCH (n) RETURN CASE WHEN n.id % 3 = 0 THEN n.title WHEN n.id % 3 = 1 THEN n.type ELSE "
    "n.name END AS label, count(*) AS c",
    "MATCH (n) RETURN count(DISTINCT n.k) AS dk, count(DISTINCT n.cat) AS dc, count(DISTINCT "
    "n.v) AS dv",
    // Pieces of split texts as keys and compared values: missing names, numbers split as text.
    "MATCH (n) WHERE split(n.v, '0')[0] <> '1' RETURN split(n.name, '1')[0] AS stem, "
    "split(n.name, '1')[-1] AS tail, split(n.k, '.')[1] AS frac, count(*) AS c",
    // Counted parts of split texts: missing names, numbers and floats split as their text, empty
    // parts, each form of test on the part, and a test the scan cannot read.
    "MATCH (n) WHERE size([x IN split(n.name, '1') WHERE x = 'a']) > 0 OR size([x IN split(n.v, "
    "'0') WHERE '' = x]) = 1 RETURN size([x IN split(n.k, '.') WHERE x STARTS WITH '0']) AS z, "
    "size([x IN split(n.name, '3')]) AS parts, count(*) AS c",
    "MATCH (n) RETURN size([x IN split(n.name, '1') WHERE x < 'b']) AS lt, size([x IN "
    "split(n.cat, 'c') WHERE x ENDS WITH '3' OR x = n.cat]) AS mixed, size([x IN split(n.title, "
    "'t') WHERE x CONTAINS '1']) AS t1, size([x IN split(n.w, '.') WHERE x <> '1']) AS w, "
    "count(*) AS c",
};

struct Outcome {
  std::string error;
  QueryResult result;
};

Outcome run(const DirGraph& graph, const CypherQuery& query, bool streaming, bool parallel) {
  const QueryParams params;
  auto executor = new_cypher_executor(graph, params, Deadline::none());
  executor->streaming = streaming;
  executor->parallel = parallel;
  auto result = run_query(*executor, query, std::nullopt);
  if (!result) return {"error: " + error_text(result.error()), {}};
  return {"", std::move(*result)};
}

// Equal rows in equal order; floats within a relative 1e-9 when `loose`, else equal texts.
void expect_same(const Outcome& actual, const Outcome& expected, bool loose) {
  ASSERT_EQ(actual.error, expected.error);
  ASSERT_EQ(actual.result.columns, expected.result.columns);
  ASSERT_EQ(actual.result.rows.size(), expected.result.rows.size());
  for (std::size_t r = 0; r < actual.result.rows.size(); ++r) {
    const auto& a = actual.result.rows[r];
    const auto& e = expected.result.rows[r];
    ASSERT_EQ(a.size(), e.size());
    for (std::size_t c = 0; c < a.size(); ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + actual.result.columns[c]);
      if (loose && a[c].kind() == ValueKind::Float64 && e[c].kind() == ValueKind::Float64 &&
          std::isfinite(e[c].as_float64())) {
        const double x = a[c].as_float64();
        const double y = e[c].as_float64();
        EXPECT_LE(std::fabs(x - y), 1e-9 * std::max(1.0, std::fabs(y))) << x << " vs " << y;
      } else {
        EXPECT_EQ(debug_string(a[c]), debug_string(e[c]));
      }
    }
  }
}

TEST(FusedScanDifferential, EqualsTheUnfusedPlanOnEveryBackend) {
  const std::vector<TestNode> nodes = generated_nodes();
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes);
    for (const char* text : kQueries) {
      SCOPED_TRACE(std::string(text) + " / " + scan_test::backend_name(backend));
      const CypherQuery unfused = run_test::parse(text);
      const CypherQuery fused = fused_test::fused_plan(text);
      ASSERT_TRUE(fused.clauses.front().is<Clause::FusedNodeScanAggregate>());
      const Outcome expected = run(*graph, unfused, false, false);
      ASSERT_EQ(expected.error, "");
      ASSERT_FALSE(expected.result.rows.empty());
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        const bool chunked = parallel && backend != Backend::Disk;
        expect_same(run(*graph, fused, true, parallel), expected, chunked);
        expect_same(run(*graph, unfused, true, parallel), expected, parallel);
      }
      // The read entry with the aggregate fusions switched off runs the unfused plan.
      ExecuteOptions options;
      options.disabled_passes = &aggregate_fusion_pass_names();
      auto entry = execute_read(*graph, text, options);
      ASSERT_TRUE(entry.has_value()) << error_text(entry.error());
      expect_same(Outcome{"", std::move(*entry)}, expected, false);
    }
  }
}

TEST(FusedScanDifferential, LargeScansRunInParallelChunksOutsideDisk) {
  const std::vector<TestNode> nodes = generated_nodes();
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes);
    const CypherQuery fused = fused_test::fused_plan(kQueries[2]);
    const auto& clause = std::get<Clause::FusedNodeScanAggregate>(fused.clauses.front().kind);
    const QueryParams params;
    auto executor = new_cypher_executor(*graph, params, Deadline::none());
    executor->parallel = true;
    FusedScanReport report;
    auto rows = execute_fused_node_scan_aggregate(
        *executor, clause.match_clause, clause.where_predicate, clause.return_clause, &report);
    ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
    EXPECT_EQ(report.candidates, kItems);
    EXPECT_EQ(report.parallel, backend != Backend::Disk);
    if (backend != Backend::Disk) {
      EXPECT_GT(report.chunks, 1u);
    } else {
      EXPECT_EQ(report.chunks, 1u);
    }
  }
}

// A computing WITH before the aggregating RETURN is written into it and the scan answers; the
// rows are the unfused plan's, over mixed kinds, nulls and missing values.
TEST(FusedScanDifferential, ComputingWithsGiveTheUnfusedRows) {
  const char* const queries[] = {
      "MATCH (n:Item) WITH CASE WHEN n.v >= 100 THEN 'big' WHEN n.v < 0 THEN n.cat ELSE n.k END "
      "AS bucket, n.name AS name RETURN bucket, count(DISTINCT name) AS d, count(*) AS c",
      "MATCH (n) WITH n.k AS k, n.w AS w RETURN k, avg(w) AS a",
      "MATCH (n:Item) WITH n.cat AS cat, n.big AS big RETURN cat, sum(big) AS sb",
      "MATCH (n) WITH split(n.name, '1')[0] AS stem, n.v AS v RETURN stem, count(DISTINCT v) AS d "
      "ORDER BY d DESC, stem LIMIT 5",
      "MATCH (n:Item) WITH n.k AS k RETURN count(DISTINCT k) AS d",
      "MATCH (n:Item) WITH CASE n.k WHEN 1 THEN 0 WHEN 2 THEN 0 WHEN 3 THEN 1.5 END AS g, n.flag "
      "AS f RETURN g, min(f) AS lo, count(*) AS c",
      // Only the groups an ORDER BY ... LIMIT keeps become rows.
      "MATCH (n) RETURN n.k AS k, n.cat AS cat, count(*) AS c, max(n.v) AS mx ORDER BY c, k DESC "
      "LIMIT 6",
      "MATCH (n) WITH n.name AS name RETURN name, count(*) AS c ORDER BY c DESC LIMIT 4",
      "MATCH (n:Item) RETURN n.v AS v, count(*) AS c ORDER BY v NULLS FIRST LIMIT 3",
  };
  const std::vector<TestNode> nodes = generated_nodes();
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes);
    for (const char* text : queries) {
      SCOPED_TRACE(std::string(text) + " / " + scan_test::backend_name(backend));
      CypherQuery plan = run_test::parse(text);
      optimize_query(plan, *graph, {}, empty_name_set());
      EXPECT_TRUE(plan.clauses.front().is<Clause::FusedNodeScanAggregate>());
      ExecuteOptions unfused;
      unfused.disabled_passes = &aggregate_fusion_pass_names();
      auto expected = execute_read(*graph, text, unfused);
      ASSERT_TRUE(expected.has_value()) << error_text(expected.error());
      ASSERT_FALSE(expected->rows.empty());
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        ExecuteOptions options;
        options.parallel = parallel;
        auto fused = execute_read(*graph, text, options);
        ASSERT_TRUE(fused.has_value()) << error_text(fused.error());
        expect_same(Outcome{"", std::move(*fused)}, Outcome{"", *expected},
                    parallel && backend != Backend::Disk);
      }
    }
  }
}

// A scan's groups grouped again by the clause after it stream into that aggregation: the rows
// are the unfused plan's, with integer, mixed, null and NaN keys, ties under a LIMIT, aggregates
// the streaming form lacks (collect), a WITH's WHERE on either stage, and nothing to group.
TEST(FusedScanDifferential, GroupsGroupedAgainGiveTheUnfusedRows) {
  const char* const queries[] = {
      "MATCH (n:Item) WITH n.id % 600 AS b, count(*) AS c RETURN c AS size, count(*) AS groups "
      "ORDER BY groups DESC, size LIMIT 5",
      "MATCH (n:Item) WITH n.id % 600 AS b, count(*) AS c RETURN c, count(*) AS groups",
      "MATCH (n:Item) WITH n.id % 600 AS b, count(*) AS c RETURN c AS size, count(*) AS groups "
      "ORDER BY groups * 2 DESC, c SKIP 1 LIMIT 3",
      "MATCH (n:Item) WITH n.k AS k, count(*) AS c RETURN k, sum(c) AS s, min(c) AS lo, max(c) "
      "AS hi",
      "MATCH (n) WITH n.name AS name, count(*) AS c, max(n.v) AS mx RETURN mx, sum(c) AS s, "
      "count(name) AS named ORDER BY s DESC, mx LIMIT 4",
      "MATCH (n:Item) WITH n.cat AS cat, avg(n.w) AS a, count(*) AS c RETURN c, min(a) AS lo, "
      "collect(cat) AS cats",
      "MATCH (n:Item) WITH n.title AS t, sum(n.w) AS s, min(n.v) AS lo RETURN lo, max(s) AS hi, "
      "avg(s) AS mean, count(DISTINCT t) AS d",
      "MATCH (n:Item) WITH n.id % 600 AS b, count(*) AS c RETURN sum(c) AS total, count(*) AS "
      "groups, max(b) AS top",
      "MATCH (n:Item) WITH n.cat AS cat, count(*) AS c WHERE c > 3000 RETURN count(*) AS groups",
      "MATCH (n:Item) WITH n.id % 50 AS b, count(*) AS c WITH c, count(*) AS g WHERE g > 1 "
      "RETURN c, g ORDER BY c",
      "MATCH (n:Item) WHERE n.v > 1000000 WITH n.cat AS cat, count(*) AS c RETURN c, count(*) AS "
      "g",
      "MATCH (n:Item) WHERE n.v > 1000000 WITH n.cat AS cat, count(*) AS c RETURN count(*) AS g, "
      "sum(c) AS s",
      "MATCH (n:Item) WHERE n.v > 1000000 WITH count(*) AS c RETURN c, count(*) AS g",
  };
  const std::vector<TestNode> nodes = generated_nodes();
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes);
    for (const char* text : queries) {
      SCOPED_TRACE(std::string(text) + " / " + scan_test::backend_name(backend));
      CypherQuery plan = run_test::parse(text);
      optimize_query(plan, *graph, {}, empty_name_set());
      EXPECT_TRUE(plan.clauses.front().is<Clause::FusedNodeScanAggregate>());
      ExecuteOptions unfused;
      unfused.disabled_passes = &aggregate_fusion_pass_names();
      auto expected = execute_read(*graph, text, unfused);
      ASSERT_TRUE(expected.has_value()) << error_text(expected.error());
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        ExecuteOptions options;
        options.parallel = parallel;
        auto fused = execute_read(*graph, text, options);
        ASSERT_TRUE(fused.has_value()) << error_text(fused.error());
        expect_same(Outcome{"", std::move(*fused)}, Outcome{"", *expected},
                    parallel && backend != Backend::Disk);
      }
    }
  }
}

// Keys that are an integer's remainder, found by a dense array of groups where the divisor bounds
// them and by hash elsewhere: the unfused rows (or error) at the range's edges, with Nulls, a
// float, overflowing dividends, 32-bit edges, negative and unit divisors, grouped again, in
// parallel chunks and over no node.
TEST(FusedScanDifferential, RemainderKeysGiveTheUnfusedRows) {
  const char* const queries[] = {
      "MATCH (n:Item) RETURN n.wide % 6000 AS r, count(*) AS c",
      "MATCH (n:Item) RETURN n.wide % -6000 AS r, count(*) AS c, sum(n.v) AS s, min(n.v) AS lo, "
      "max(n.name) AS mx, count(DISTINCT n.cat) AS d",
      "MATCH (n) RETURN n.wide % 6000 AS r, count(*) AS c, max(n.cat) AS mx",
      "MATCH (n) RETURN n.wide % 4294967295 AS r, count(*) AS c",
      "MATCH (n) RETURN n.wide % -4294967295 AS r, count(n) AS c, avg(n.w) AS a",
      "MATCH (n) RETURN n.wide % 4294967296 AS r, count(*) AS c",
      "MATCH (n:Item) RETURN n.wide % 1 AS r, count(*) AS c",
      "MATCH (n:Item) RETURN n.wide % -1 AS r, count(*) AS c",
      "MATCH (n:Item) RETURN n.wide % 0 AS r, count(*) AS c",
      "MATCH (n:Item) RETURN 7 % n.wide AS r, count(*) AS c",
      "MATCH (n:Item) RETURN (n.wide + 1) % 6000 AS r, count(*) AS c",
      "MATCH (n:Item) RETURN n.wide - 1 AS r, count(*) AS c",
      "MATCH (n:Item) RETURN n.v % 6000 AS r, count(*) AS c",
      "MATCH (n:Item) WHERE n.flag RETURN n.wide % 7 AS r, n.cat AS cat, count(*) AS c",
      "MATCH (n) RETURN n.id % 600 AS r, count(*) AS c, min(n.wide) AS lo",
      "MATCH (n) RETURN n.wide % 5 AS r, count(*) AS c ORDER BY c DESC, r LIMIT 3",
      "MATCH (n:Item) WITH n.wide % 6000 AS b, count(*) AS c RETURN c, count(*) AS g, min(b) AS "
      "lo, max(b) AS hi ORDER BY g DESC, c LIMIT 5",
      "MATCH (n:Item) WHERE n.v > 1000000 RETURN n.wide % 6000 AS r, count(*) AS c",
      "MATCH (n:Nothing) RETURN n.wide % 6000 AS r, count(*) AS c",
  };
  const std::vector<TestNode> nodes = generated_nodes();
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes);
    for (const char* text : queries) {
      SCOPED_TRACE(std::string(text) + " / " + scan_test::backend_name(backend));
      const CypherQuery unfused = run_test::parse(text);
      CypherQuery fused = run_test::parse(text);
      optimize_query(fused, *graph, {}, empty_name_set());
      EXPECT_TRUE(fused.clauses.front().is<Clause::FusedNodeScanAggregate>());
      const Outcome expected = run(*graph, unfused, false, false);
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        for (const bool streaming : {false, true}) {
          expect_same(run(*graph, fused, streaming, parallel), expected,
                      parallel && backend != Backend::Disk);
        }
      }
    }
  }
}

// Lists collected on the scan: the unfused plan's lists, their values in row order (nulls
// skipped, DISTINCT keeping the first of equal values, 1 and 1.0 apart), with mixed, NaN, map and
// list keys and values, one group, no group, a top-k, a list comprehension and a second grouping
// after, sequentially and in parallel chunks, with and without streaming.
const char* const kCollectQueries[] = {
    "MATCH (n:Item) RETURN n.cat AS cat, collect(n.v) AS vs",
    "MATCH (n:Item) RETURN n.k AS k, collect(DISTINCT n.v) AS vs, count(*) AS c",
    "MATCH (n) WHERE n.flag OR n.cat = 'c1' RETURN n.cat AS cat, collect(n.name) AS names, "
    "collect(DISTINCT n.k) AS ks, collect(n.wide) AS wides",
    "MATCH (n:Item) RETURN collect(n.wide) AS wides, collect(DISTINCT n.cat) AS cats",
    "MATCH (n:Item) WHERE n.v > 1000000 RETURN collect(n.v) AS none, count(*) AS c",
    "MATCH (n:Item) WHERE n.v > 1000000 RETURN n.cat AS cat, collect(n.v) AS none",
    "MATCH (n:Item) WITH n.cat AS cat, collect(n.v) AS vs RETURN cat, size([x IN vs WHERE x > "
    "100]) AS big, size(vs) AS n ORDER BY cat",
    "MATCH (n:Item) RETURN n.flag AS f, collect([n.k, n.cat]) AS pairs, collect(DISTINCT {k: "
    "n.k}) AS ks",
    "MATCH (n:Item) RETURN {c: n.cat} AS m, [n.id % 3, n.flag] AS l, collect(n.k) AS ks",
    "MATCH (n:Item) WHERE n.id < 60 RETURN n.cat AS cat, collect(n) AS ns",
    "MATCH (n:Item) RETURN n.cat AS cat, collect(n.title) AS ts ORDER BY cat DESC LIMIT 2",
    "MATCH (n:Item) WITH n.id % 40 AS b, collect(n.name) AS names RETURN size(names) AS s, "
    "count(*) AS c ORDER BY s",
    "MATCH (n:Item) RETURN n.cat AS cat, collect(DISTINCT n.name) AS names HAVING "
    "size(collect(DISTINCT n.name)) > 40",
};

TEST(FusedScanDifferential, CollectedListsGiveTheUnfusedRows) {
  const std::vector<TestNode> nodes = generated_nodes();
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes);
    for (const char* text : kCollectQueries) {
      SCOPED_TRACE(std::string(text) + " / " + scan_test::backend_name(backend));
      const CypherQuery unfused = run_test::parse(text);
      CypherQuery fused = run_test::parse(text);
      optimize_query(fused, *graph, {}, empty_name_set());
      EXPECT_TRUE(fused.clauses.front().is<Clause::FusedNodeScanAggregate>());
      const Outcome expected = run(*graph, unfused, false, false);
      ASSERT_EQ(expected.error, "");
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        for (const bool streaming : {false, true}) {
          expect_same(run(*graph, fused, streaming, parallel), expected, false);
        }
      }
    }
  }
}

// Under budgets the collected items pass, the scan fails as the unfused plan fails, with its
// text, and within them gives its rows.
TEST(FusedScanDifferential, CollectedItemsCountAgainstTheBudget) {
  const std::vector<TestNode> nodes = generated_nodes();
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, nodes);
  const char* const queries[] = {
      "MATCH (n:Item) RETURN n.cat AS cat, collect(n.id) AS a, collect(n.title) AS b",
      "MATCH (n:Item) RETURN n.k AS k, collect(DISTINCT n.wide) AS a, collect(n.id) AS b",
  };
  const std::optional<std::uint64_t> budgets[] = {std::nullopt, 200'000, 60'000, 25'000};
  for (const char* text : queries) {
    for (const std::optional<std::uint64_t>& budget : budgets) {
      SCOPED_TRACE(std::string(text) + " / " + (budget ? std::to_string(*budget) : "none"));
      ExecuteOptions unfused;
      unfused.disabled_passes = &aggregate_fusion_pass_names();
      unfused.max_work_units = budget;
      auto expected = execute_read(*graph, text, unfused);
      ExecuteOptions options;
      options.max_work_units = budget;
      auto fused = execute_read(*graph, text, options);
      // The lists pass the smallest budget, the node count does not.
      EXPECT_EQ(expected.has_value(), budget != 25'000u);
      ASSERT_EQ(fused.has_value(), expected.has_value());
      if (!expected) {
        EXPECT_EQ(error_text(fused.error()), error_text(expected.error()));
        EXPECT_NE(error_text(expected.error()).find("collect()"), std::string::npos);
        continue;
      }
      expect_same(Outcome{"", std::move(*fused)}, Outcome{"", std::move(*expected)}, false);
    }
  }
}

// An aggregate that fails in a group the LIMIT drops still fails the query.
TEST(FusedScanDifferential, AFailingGroupFailsUnderALimit) {
  const std::vector<TestNode> nodes = generated_nodes();
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, nodes);
  const char* const text =
      "MATCH (n:Item) RETURN n.v AS v, sum(n.big) AS s ORDER BY v DESC LIMIT 1";
  ExecuteOptions unfused;
  unfused.disabled_passes = &aggregate_fusion_pass_names();
  auto expected = execute_read(*graph, text, unfused);
  auto fused = execute_read(*graph, text, ExecuteOptions{});
  ASSERT_FALSE(expected.has_value());
  ASSERT_FALSE(fused.has_value());
  EXPECT_EQ(error_text(fused.error()), error_text(expected.error()));
}

}  // namespace
}  // namespace fused_scan_differential_tests
}  // namespace tarnel::engine::cypher
