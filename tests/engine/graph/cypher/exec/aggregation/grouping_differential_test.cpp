// Grouped aggregation over generated rows against a naive grouping written out here: keys of
// mixed kinds (Null, 1 and 1.0, NaN, -0.0 and 0.0, texts, Booleans, lists), one or two keys,
// keys that are properties of bound nodes (grouped by node, then merged in node order), collect,
// collect(DISTINCT), count(DISTINCT) of values and of nodes, with and without a group limit, in
// the input orders a sort before the clause would give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/exec/aggregation/materialized.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace grouping_differential_tests {
namespace {

using row_test::parse_return;
using row_test::render_rows;
using row_test::TestExecutor;

// The scan graph's id and age of nodes 0..4 (row_set_test_support.h).
constexpr std::int64_t kNodeIds[] = {7, 7, 8, 9, 3};
// Nodes 0 and 1 share id 7 but differ in age, and nodes 1 and 4 both lack an age. Grouping by
// either property therefore has to merge the rows of different nodes.
const std::optional<std::int64_t> kNodeAges[] = {36, std::nullopt, 20, 41, std::nullopt};

// The order matters: the second key column is drawn from the first four entries alone, which are
// null, 1, 1.0 and NaN. Moving entries changes which kinds the two-key shapes meet.
std::vector<Value> value_pool() {
  return {Value::null(),
          Value::int64(1),
          Value::float64(1.0),
          Value::float64(std::numeric_limits<double>::quiet_NaN()),
          Value::float64(-0.0),
          Value::float64(0.0),
          Value::string("a"),
          Value::string("b"),
          Value::boolean(true),
          Value::int64(2),
          Value::list({Value::int64(1)}),
          Value::list({Value::float64(1.0)})};
}

// The vectors run parallel to the rows and hold the same data. The naive grouping reads the
// vectors, while the engine gets the rows, so neither depends on the other's way of looking up a
// binding.
struct Generated {
  std::vector<ResultRow> rows;
  std::vector<Value> k, j, x;
  std::vector<std::uint32_t> n;
};

// Uses the raw generator output with a remainder instead of a standard distribution, whose results
// may differ between libraries. The order of the draws is part of the data: an added or moved draw
// changes the rows that follow.
Generated generate(std::mt19937& random, std::size_t count, std::size_t key_spread) {
  const std::vector<Value> pool = value_pool();
  Generated g;
  for (std::size_t r = 0; r < count; ++r) {
    // About one key in eight is an integer from 0 up to the spread, the rest come from the pool. A
    // spread of 3 gives 0, 1 or 2 and so collides with the pool's 1 and 2, while a spread of 400
    // adds many rare keys.
    g.k.push_back(random() % 8 == 0 ? Value::int64(static_cast<std::int64_t>(random() % key_spread))
                                    : pool[random() % pool.size()]);
    g.j.push_back(pool[random() % 4]);
    g.x.push_back(pool[random() % pool.size()]);
    // Five nodes over up to 3000 rows make nodes repeat, which the distinct node count and the
    // node-property keys need.
    g.n.push_back(static_cast<std::uint32_t>(random() % 5));
    ResultRow row;
    bindings_insert_node(row.node_bindings, "n", g.n.back());
    bindings_insert_value(row.projected, "k", g.k.back());
    bindings_insert_value(row.projected, "j", g.j.back());
    bindings_insert_value(row.projected, "x", g.x.back());
    g.rows.push_back(std::move(row));
  }
  return g;
}

// The enumerators index the table of expression texts in the engine function, so their order and
// that table must change together.
enum class Key { K, J, NodeId, NodeAge };

// The item names run parallel to the keys and serve both as aliases in the query and as column
// names in the expected rows.
struct Shape {
  const char* name;
  std::vector<Key> keys;
  std::vector<const char*> key_items;
};

// The value the key expression should have on that row. A node without an age yields null, and
// null is a key like any other, so nodes 1 and 4 fall into one age group.
Value key_value(const Generated& g, std::size_t r, Key key) {
  switch (key) {
    case Key::K:
      return g.k[r];
    case Key::J:
      return g.j[r];
    case Key::NodeId:
      return Value::int64(kNodeIds[g.n[r]]);
    case Key::NodeAge:
      return kNodeAges[g.n[r]] ? Value::int64(*kNodeAges[g.n[r]]) : Value::null();
  }
  return Value::null();
}

// Compares position by position over the length of the first key. The caller passes keys of one
// shape, so the lengths agree.
bool same_key(const std::vector<Value>& a, const std::vector<Value>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!value_eq(a[i], b[i])) return false;
  }
  return true;
}

// Groups in the order of their earliest row; a group's rows ordered by the first row of their
// part (the node for node-property keys, the values for the others), then by row.
std::string naive(const Generated& g, const Shape& shape, std::optional<std::size_t> limit) {
  const std::size_t count = g.rows.size();
  bool node_keys = false;
  // One key that reads a node property is enough to make the node itself part of the first
  // grouping step.
  for (Key key : shape.keys) node_keys = node_keys || key == Key::NodeId || key == Key::NodeAge;
  // The part of each row: the earliest row with the same node (where a key reads the node) and
  // equal values of the other keys.
  std::vector<std::size_t> part(count);
  for (std::size_t r = 0; r < count; ++r) {
    // A row represents its own part until an earlier match is found. The scan runs upwards and
    // stops at the first match, so the stored number is the part's earliest row and can serve as
    // its sort key.
    part[r] = r;
    for (std::size_t e = 0; e < r; ++e) {
      // The node is compared by its index and not by the property. With n.id as key and rows on
      // nodes 0, 1, 0 the parts are 0, 1, 0, although all three rows have id 7.
      bool same = !node_keys || g.n[e] == g.n[r];
      for (Key key : shape.keys) {
        if (key == Key::K || key == Key::J) {
          same = same && value_eq(key_value(g, e, key), key_value(g, r, key));
        }
      }
      if (same) {
        part[r] = e;
        break;
      }
    }
  }
  std::vector<std::vector<Value>> keys;
  std::vector<std::vector<std::size_t>> members;
  for (std::size_t r = 0; r < count; ++r) {
    std::vector<Value> key;
    for (Key k : shape.keys) key.push_back(key_value(g, r, k));
    // The linear search keeps groups in the order their first row appears, and the key values
    // shown later are those of that first row.
    std::size_t group = 0;
    while (group < keys.size() && !same_key(keys[group], key)) ++group;
    if (group == keys.size()) {
      keys.push_back(key);
      members.emplace_back();
    }
    members[group].push_back(r);
  }
  std::vector<ResultRow> out;
  for (std::size_t group = 0; group < keys.size(); ++group) {
    // The limit cuts finished groups. The groups that stay hold all their rows, including rows
    // that come after the point where the limit was reached.
    if (limit && group >= *limit) break;
    std::vector<std::size_t> rows = members[group];
    // Rows are put in order of their part, and the stable sort keeps row order inside a part. For
    // nodes 0, 1, 0 with equal ids the rows become 0, 2, 1, which is the order collect must show.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::size_t a, std::size_t b) { return part[a] < part[b]; });
    std::vector<Value> all, distinct;
    std::vector<std::uint32_t> nodes;
    for (std::size_t r : rows) {
      // Nodes are counted before the null test below, because a row with a null x still binds its
      // node.
      if (std::find(nodes.begin(), nodes.end(), g.n[r]) == nodes.end()) nodes.push_back(g.n[r]);
      if (g.x[r].is_null()) continue;
      all.push_back(g.x[r]);
      bool seen = false;
      // The first of several equal values is the one kept, so the part order above also decides
      // which of them collect(DISTINCT) returns.
      for (const Value& v : distinct) seen = seen || value_eq(v, g.x[r]);
      if (!seen) distinct.push_back(g.x[r]);
    }
    ResultRow row;
    for (std::size_t k = 0; k < keys[group].size(); ++k) {
      bindings_insert_value(row.projected, shape.key_items[k], keys[group][k]);
    }
    const auto size = [](std::size_t n) { return Value::int64(static_cast<std::int64_t>(n)); };
    // The column names and their order repeat the RETURN text built for the engine, since the two
    // renderings are compared as whole strings.
    bindings_insert_value(row.projected, "xs", Value::list(all));
    bindings_insert_value(row.projected, "dx", Value::list(distinct));
    bindings_insert_value(row.projected, "cx", size(distinct.size()));
    bindings_insert_value(row.projected, "cn", size(nodes.size()));
    bindings_insert_value(row.projected, "c", size(rows.size()));
    out.push_back(std::move(row));
  }
  return render_rows(out);
}

// Runs the same data through a parsed RETURN clause. A failure comes back as text, so the
// comparison with the naive result shows the message instead of stopping here.
std::string engine(CypherExecutor& executor, const Generated& g, const Shape& shape,
                   std::optional<std::size_t> limit) {
  std::string text = "RETURN ";
  for (std::size_t k = 0; k < shape.keys.size(); ++k) {
    static const char* const kExpressions[] = {"k", "j", "n.id", "n.age"};
    text += std::string(kExpressions[static_cast<int>(shape.keys[k])]) + " AS " +
            shape.key_items[k] + ", ";
  }
  text +=
      "collect(x) AS xs, collect(DISTINCT x) AS dx, count(DISTINCT x) AS cx, "
      "count(DISTINCT n) AS cn, count(*) AS c";
  ReturnClause clause = parse_return(text);
  // The limit is set on the parsed clause as a hint and does not appear in the query text.
  clause.group_limit_hint = limit;
  RowSet input;
  // The rows are copied, because the same generated data is used again for other shapes, limits
  // and both build modes.
  input.rows = g.rows;
  auto result = aggregate_materialized(executor, clause, std::move(input));
  if (!result) return "error: " + row_test::error_text(result.error());
  return render_rows(result->rows);
}

TEST(GroupingDifferential, GroupsAsTheNaiveGroupingDoes) {
  const Shape shapes[] = {
      {"one value key", {Key::K}, {"k"}},
      {"two value keys", {Key::K, Key::J}, {"k", "j"}},
      {"a node property", {Key::NodeId}, {"id"}},
      {"a node property with nulls", {Key::NodeAge}, {"age"}},
      {"a node property and a value", {Key::NodeAge, Key::J}, {"age", "j"}},
      {"a value and two node properties", {Key::J, Key::NodeId, Key::NodeAge}, {"j", "id", "age"}},
  };
  // A fixed seed makes each run see the same rounds, so a failing round number can be reproduced.
  std::mt19937 random(166);
  for (int round = 0; round < 60; ++round) {
    // The first round has no rows and the last has 3000; the others have 0 to 79, small enough to
    // read when one fails.
    const std::size_t count = round == 0 ? 0 : (round == 59 ? 3000 : random() % 80);
    // Even rounds use the narrow spread with many repeated keys, odd rounds the wide one, and the
    // 3000-row round is among the odd ones.
    const Generated g = generate(random, count, round % 2 == 0 ? 3 : 400);
    for (const Shape& shape : shapes) {
      for (const std::optional<std::size_t> limit :
           {std::optional<std::size_t>{}, std::optional<std::size_t>{2}}) {
        SCOPED_TRACE(std::string(shape.name) + ", round " + std::to_string(round) +
                     (limit ? ", limit 2" : ""));
        for (const bool parallel : {false, true}) {
          TestExecutor executor;
          executor->parallel = parallel;
          const std::string expected = naive(g, shape, limit);
          ASSERT_EQ(engine(*executor, g, shape, limit), expected);
          // Guards against two empty texts passing as equal: any row forms at least one group, so
          // the expected text cannot be empty then.
          if (count > 0) {
            ASSERT_FALSE(expected.empty());
          }
        }
      }
    }
  }
}

// A bare node key groups the rows that bind the node with the rows that carry an equal node value,
// and keeps apart a value of the node's id that differs from it; groups in the order first met.
TEST(GroupingDifferential, BareNodeKeysMergeOnlyEqualNodeValues) {
  TestExecutor executor;
  const auto node_value = [&](std::uint32_t node) {
    auto value = node_value_of_index(*executor, node);
    // The lambda returns a value, so a fatal assertion cannot be used in it. The expectation
    // records the failure and an empty node value is returned.
    EXPECT_TRUE(value && *value);
    return value && *value ? **value : NodeValue{};
  };
  const NodeValue first = node_value(0);
  NodeValue differing = first;
  // The copy keeps the id and differs only in its labels, so grouping by id alone would wrongly
  // join the two.
  differing.labels.push_back("Extra");
  // The test rests on this premise; if the values compared equal, the expected groups below would
  // be wrong.
  ASSERT_FALSE(value_eq(Value::node(first), Value::node(differing)));
  // Rows 0 and 4 bind node 0 and row 1 carries its equal value, which makes a group of 3. Row 2 is
  // alone with node 2, and rows 3 and 5 share the altered value.
  std::vector<ResultRow> rows(6);
  bindings_insert_node(rows[0].node_bindings, "n", 0);
  bindings_insert_value(rows[1].projected, "n", Value::node(first));
  bindings_insert_node(rows[2].node_bindings, "n", 2);
  bindings_insert_value(rows[3].projected, "n", Value::node(differing));
  bindings_insert_node(rows[4].node_bindings, "n", 0);
  bindings_insert_value(rows[5].projected, "n", Value::node(differing));

  std::vector<ResultRow> expected(3);
  const std::pair<NodeValue, std::int64_t> groups[] = {
      {first, 3}, {node_value(2), 1}, {differing, 2}};
  for (std::size_t g = 0; g < 3; ++g) {
    bindings_insert_value(expected[g].projected, "m", Value::node(groups[g].first));
    bindings_insert_value(expected[g].projected, "c", Value::int64(groups[g].second));
  }
  for (const bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "parallel" : "sequential");
    executor->parallel = parallel;
    RowSet input;
    input.rows = rows;
    auto result =
        aggregate_materialized(*executor, parse_return("RETURN n AS m, count(*) AS c"), input);
    ASSERT_TRUE(result) << row_test::error_text(result.error());
    EXPECT_EQ(render_rows(result->rows), render_rows(expected));
  }
}

}  // namespace
}  // namespace grouping_differential_tests
}  // namespace tarnel::engine::cypher
