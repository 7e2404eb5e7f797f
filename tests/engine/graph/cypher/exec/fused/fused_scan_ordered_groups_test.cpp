// The fused node-scan aggregate over nodes sorted first (MATCH ... WITH n ORDER BY n.p, ... WITH
// keys, aggregates) and with bounded collects (collect(x)[a..b]) gives the rows of the unfused
// plan: the same groups in the same order, the lists in the sort's order with ties broken by the
// later keys and then by candidate order, nulls where the ORDER BY puts them, short groups and
// slices past either end, on every backend, sequentially and in parallel chunks, with and without
// streaming. Slices the scan cannot bound stay on the unfused plan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "tests/engine/graph/cypher/exec/fused/fused_scan_test_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace fused_scan_ordered_groups_tests {
namespace {

using fused_test::Backend;
using fused_test::TestNode;
using run_test::error_text;

constexpr std::size_t kItems = 24'000;

// Items whose sort keys tie often (size in 50 values), are missing (every 11th size, every 13th
// name), of mixed kinds (a float or a text now and then) or long texts alike in their first
// bytes, with an Other every 80 nodes.
std::vector<TestNode> generated_nodes() {
  std::vector<TestNode> nodes;
  std::size_t item = 0;
  for (std::size_t i = 0; item < kItems; ++i) {
    if (i % 80 == 79) {
      nodes.push_back({"Other",
                       Value::int64(static_cast<std::int64_t>(i)),
                       Value::string("o"),
                       {{"size", Value::int64(7)}, {"cat", Value::string("c1")}}});
      continue;
    }
    const auto n = static_cast<std::int64_t>(item++);
    std::vector<std::pair<std::string, Value>> props;
    props.emplace_back("cat",
                       n % 19 == 0 ? Value::null() : Value::string("c" + std::to_string(n % 7)));
    Value size = Value::int64((n * 37) % 50);
    if (n % 11 == 0) size = Value::null();
    props.emplace_back("size", size);
    Value mixed = size;
    if (n % 97 == 0) mixed = Value::float64(12.5);
    if (n % 101 == 0) mixed = Value::string("12");
    props.emplace_back("mixed", mixed);
    props.emplace_back("w", Value::float64(static_cast<double>(n % 113) / 7.0));
    // Texts that share their first eight bytes and differ after them.
    props.emplace_back("long", Value::string("longname-" + std::to_string((n * 7) % 300)));
    if (n % 13 != 0) {
      props.emplace_back("name", Value::string((n % 3 == 0 ? "a" : "b") + std::to_string(n % 40)));
    }
    nodes.push_back(
        {"Item", Value::int64(n), Value::string("t" + std::to_string(n % 50)), std::move(props)});
  }
  return nodes;
}

enum class Plan { Ordered, Fused, Unfused };

struct Case {
  const char* query;
  Plan plan;
};

const Case kCases[] = {
    // Two keys, ties broken by the second, the first key's nulls first (DESC).
    {"MATCH (n:Item) WHERE n.cat IS NOT NULL WITH n ORDER BY n.size DESC, n.name WITH n.cat AS "
     "cat, collect(n.name)[0..3] AS top RETURN cat, top ORDER BY cat",
     Plan::Ordered},
    // Without a final ORDER BY: the groups in the order of their first sorted node.
    {"MATCH (n:Item) WITH n ORDER BY n.size, n.id DESC WITH n.cat AS cat, collect(n.id)[0..4] AS "
     "ids RETURN cat, ids",
     Plan::Ordered},
    // A first key of long texts, descending, tied often.
    {"MATCH (n:Item) WITH n ORDER BY n.long DESC, n.size WITH n.cat AS cat, collect(n.long)[0..5] "
     "AS ls, collect(n.id)[0..5] AS ids RETURN cat, ls, ids ORDER BY cat",
     Plan::Ordered},
    // Keys of mixed kinds and nulls placed by NULLS FIRST / LAST.
    {"MATCH (n:Item) WITH n ORDER BY n.mixed NULLS FIRST, n.name DESC NULLS LAST WITH n.size % 5 "
     "AS b, collect(n.mixed)[0..6] AS ms, collect(n.name)[1..3] AS ns RETURN b, ms, ns",
     Plan::Ordered},
    // Groups shorter than the slice, a slice starting past them, empty and open-start slices.
    {"MATCH (n:Item) WHERE n.id < 60 WITH n ORDER BY n.name WITH n.cat AS cat, "
     "collect(n.id)[0..8] AS a, collect(n.id)[5..100000] AS b, collect(n.id)[4..2] AS c, "
     "collect(n.id)[..2] AS d, collect(n.id)[0..0] AS e RETURN cat, a, b, c, d, e",
     Plan::Ordered},
    // Other aggregates beside the lists follow the sorted order too; the whole list as well.
    {"MATCH (n) WHERE n.size > 10 WITH n ORDER BY n.title DESC, n.size WITH n.cat AS cat, "
     "count(*) AS c, sum(n.w) AS sw, min(n.mixed) AS lo, collect(n.name) AS names, "
     "collect(n.size)[1..4] AS s RETURN cat, c, sw, lo, size(names) AS n, names[0..5] AS head, s",
     Plan::Ordered},
    // A RETURN that aggregates right after the sort.
    {"MATCH (n:Item) WITH n ORDER BY n.name DESC RETURN n.size % 3 AS k, collect(n.id)[0..2] AS "
     "ids",
     Plan::Ordered},
    // Bounded lists without a sort: in candidate order.
    {"MATCH (n:Item) RETURN n.cat AS cat, collect(n.name)[1..3] AS names, count(*) AS c",
     Plan::Fused},
    // Slices the scan cannot bound: a negative or open end, a bound that is not a literal.
    {"MATCH (n:Item) WITH n ORDER BY n.size WITH n.cat AS cat, collect(n.id)[-3..] AS ids RETURN "
     "cat, ids",
     Plan::Unfused},
    {"MATCH (n:Item) WITH n ORDER BY n.size WITH n.cat AS cat, collect(n.id)[0..-2][0..3] AS ids "
     "RETURN cat, ids",
     Plan::Unfused},
    {"MATCH (n:Item) WITH n ORDER BY n.size WITH n.cat AS cat, collect(n.id)[0..toInteger('3')] AS "
     "ids RETURN cat, ids",
     Plan::Unfused},
    // A sort key that is not a property of the node.
    {"MATCH (n:Item) WITH n ORDER BY n.size + 1 WITH n.cat AS cat, collect(n.id)[0..3] AS ids "
     "RETURN cat, ids",
     Plan::Unfused},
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
      if (loose && a[c].kind() == ValueKind::Float64 && e[c].kind() == ValueKind::Float64) {
        const double x = a[c].as_float64();
        const double y = e[c].as_float64();
        EXPECT_LE(std::fabs(x - y), 1e-9 * std::max(1.0, std::fabs(y))) << x << " vs " << y;
      } else {
        EXPECT_EQ(debug_string(a[c]), debug_string(e[c]));
      }
    }
  }
}

Plan plan_of(const CypherQuery& query) {
  const auto* fused = query.clauses.front().as<Clause::FusedNodeScanAggregate>();
  if (fused == nullptr) return Plan::Unfused;
  return fused->input_order.empty() ? Plan::Fused : Plan::Ordered;
}

TEST(FusedScanOrderedGroups, EqualsTheUnfusedPlanOnEveryBackend) {
  const std::vector<TestNode> nodes = generated_nodes();
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.query) + " / " + scan_test::backend_name(backend));
      const CypherQuery unfused = run_test::parse(c.query);
      CypherQuery fused = run_test::parse(c.query);
      optimize_query(fused, *graph, {}, empty_name_set());
      EXPECT_EQ(plan_of(fused), c.plan);
      const Outcome expected = run(*graph, unfused, false, false);
      ASSERT_EQ(expected.error, "");
      ASSERT_FALSE(expected.result.rows.empty());
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        const bool chunked = parallel && backend != Backend::Disk;
        for (const bool streaming : {false, true}) {
          expect_same(run(*graph, fused, streaming, parallel), expected, chunked);
        }
      }
    }
  }
}

// A bounded list counts every value it collected against the budget, as the unfused plan's
// whole list does, and fails with the same text where that plan fails.
TEST(FusedScanOrderedGroups, BoundedListsChargeEveryCollectedValue) {
  const std::vector<TestNode> nodes = generated_nodes();
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, nodes);
  const char* const text =
      "MATCH (n:Item) RETURN n.cat AS cat, collect(n.id)[0..2] AS a, collect(n.title)[1..3] AS b";
  CypherQuery plan = run_test::parse(text);
  optimize_query(plan, *graph, {}, empty_name_set());
  EXPECT_EQ(plan_of(plan), Plan::Fused);
  const std::optional<std::uint64_t> budgets[] = {std::nullopt, 200'000, 60'000, 40'000};
  bool refused = false;
  for (const std::optional<std::uint64_t>& budget : budgets) {
    SCOPED_TRACE(budget ? std::to_string(*budget) : "none");
    ExecuteOptions unfused;
    unfused.disabled_passes = &aggregate_fusion_pass_names();
    unfused.max_work_units = budget;
    auto expected = execute_read(*graph, text, unfused);
    ExecuteOptions options;
    options.max_work_units = budget;
    auto fused = execute_read(*graph, text, options);
    ASSERT_EQ(fused.has_value(), expected.has_value());
    if (!expected) {
      EXPECT_EQ(error_text(fused.error()), error_text(expected.error()));
      refused = refused || error_text(expected.error()).find("collect()") != std::string::npos;
      continue;
    }
    expect_same(Outcome{"", std::move(*fused)}, Outcome{"", std::move(*expected)}, false);
  }
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace fused_scan_ordered_groups_tests
}  // namespace tarnel::engine::cypher
