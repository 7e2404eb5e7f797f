/*
 * Checks how a subquery exchanges names with the query around it. One test copies imported names
 * from an outer row onto rows that stand for a subquery's output; the other expands `RETURN *`
 * into named items. Both call the helpers directly, without a graph or an executor.
 */
#include "engine/graph/cypher/exec/subquery/subquery_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace subquery_bindings_tests {
namespace {

TEST(ReattachImportedBindings, CopiesOnlyNamesTheRowDoesNotBind) {
  ResultRow outer;
  bindings_insert_node(outer.node_bindings, "n", 5);
  bindings_insert_edge(outer.edge_bindings, "r", EdgeBinding{1, 2, 3});
  bindings_insert_path(outer.path_bindings, "p", PathBinding{{}, 2, 1});
  bindings_insert_value(outer.projected, "k", Value::int64(7));
  // The outer row holds "n" both as a node and as a projected value. Where the name is free, as in
  // rows[1], the node is what gets copied; rows[0] projects its own "n" and so receives neither.
  bindings_insert_value(outer.projected, "n", Value::int64(8));
  std::vector<ResultRow> rows(2);
  bindings_insert_value(rows[0].projected, "n", Value::string("own"));
  const std::vector<std::string> names = {"n", "r", "p", "k", "z"};
  reattach_imported_bindings(rows, outer, names);

  EXPECT_EQ(rows[0].node_binding("n"), nullptr);
  EXPECT_EQ(rows[0].projected_value("n")->as_string(), "own");
  EXPECT_EQ(*rows[1].node_binding("n"), 5u);
  EXPECT_EQ(rows[1].projected_value("n"), nullptr);
  for (const ResultRow& row : rows) {
    EXPECT_EQ(*bindings_get_edge(row.edge_bindings, "r"), (EdgeBinding{1, 2, 3}));
    EXPECT_EQ(bindings_get_path(row.path_bindings, "p")->hops, 2u);
    EXPECT_EQ(row.projected_value("k")->as_int64(), 7);
    EXPECT_EQ(row.projected_value("z"), nullptr);
  }
}

TEST(SubqueryStarItems, NamesEveryColumnOfTheStar) {
  const CypherQuery q = run_test::parse("MATCH (b)-->(a) RETURN *");
  auto items = subquery_star_items(q.clauses, q.clauses.size(), {"x"}, {"i"});
  ASSERT_TRUE(items.has_value());
  std::vector<std::string> names;
  for (const ReturnItem& item : *items) {
    ASSERT_TRUE(item.alias.has_value());
    const auto* v = item.expression.as<Expression::Variable>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name, *item.alias);
    names.push_back(*item.alias);
  }
  // The third argument's name leads, then the pattern's variables in written order, b before a and
  // so unsorted; the fourth argument's "i" adds no column.
  EXPECT_EQ(names, (std::vector<std::string>{"x", "b", "a"}));
}

}  // namespace
}  // namespace subquery_bindings_tests
}  // namespace tarnel::engine::cypher
