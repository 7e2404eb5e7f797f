/*
 * Exercises a result row's four separate binding lists, for nodes, edges, paths and projected
 * values, each holding name/value pairs in insertion order. The tests fill rows through the insert
 * functions and read them back either by name or straight from the lists. The closing test moves
 * chosen names from one row to another, which involves three of the four lists.
 */
#include "engine/graph/cypher/exec/result_row.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/datatypes/value_compare.h"

namespace tarnel::engine::cypher {
namespace result_row_tests {
namespace {

TEST(Bindings, InsertingABoundNameReplacesInPlace) {
  ResultRow row;
  bindings_insert_node(row.node_bindings, "a", 1);
  bindings_insert_node(row.node_bindings, "b", 2);
  bindings_insert_node(row.node_bindings, "a", 7);
  // The size is asserted first because the next checks index into the list. Inserting "a" again
  // overwrites slot 0 (1 becomes 7) and leaves "b" in slot 1, so the first insertion fixes a
  // name's place.
  ASSERT_EQ(row.node_bindings.size(), 2u);
  EXPECT_EQ(row.node_bindings[0].first, "a");
  EXPECT_EQ(row.node_bindings[0].second, 7u);
  EXPECT_EQ(row.node_bindings[1].first, "b");
  EXPECT_EQ(*bindings_get_node(row.node_bindings, "a"), 7u);
  EXPECT_EQ(bindings_get_node(row.node_bindings, "c"), nullptr);
}

TEST(Bindings, EachKindKeepsItsOwnList) {
  ResultRow row;
  bindings_insert_node(row.node_bindings, "x", 3);
  bindings_insert_edge(row.edge_bindings, "x", EdgeBinding{3, 4, 9});
  // The initializer gives the steps, then the hop count, then the start node: one step, 1 hop,
  // starting at node 3.
  bindings_insert_path(row.path_bindings, "x", PathBinding{{{11, 4, 9}}, 1, 3});
  bindings_insert_value(row.projected, "x", Value::string("three"));
  EXPECT_EQ(*bindings_get_node(row.node_bindings, "x"), 3u);
  EXPECT_EQ(*bindings_get_edge(row.edge_bindings, "x"), (EdgeBinding{3, 4, 9}));
  EXPECT_EQ(bindings_get_path(row.path_bindings, "x")->steps.size(), 1u);
  EXPECT_TRUE(value_eq(*bindings_get_value(row.projected, "x"), Value::string("three")));
  EXPECT_EQ(row.node_binding("x"), bindings_get_node(row.node_bindings, "x"));
}

TEST(Bindings, ReplacingAPathOrValueDropsTheOldPayload) {
  ResultRow row;
  bindings_insert_path(row.path_bindings, "p", PathBinding{{{1, 2, 3}, {1, 4, 5}}, 2, 0});
  bindings_insert_value(row.projected, "v", Value::list({Value::int64(1), Value::int64(2)}));
  bindings_insert_path(row.path_bindings, "p", PathBinding{{}, 7, 9});
  bindings_insert_value(row.projected, "v", Value::null());
  const PathBinding* path = bindings_get_path(row.path_bindings, "p");
  EXPECT_TRUE(path->steps.empty());
  EXPECT_EQ(path->hops, 7u);
  EXPECT_EQ(path->start, 9u);
  EXPECT_TRUE(bindings_get_value(row.projected, "v")->is_null());
}

TEST(Bindings, NamesCompareAsExactBytes) {
  Bindings<Value> list;
  bindings_insert_value(list, "name", Value::int64(1));
  bindings_insert_value(list, "Name", Value::int64(2));
  // The explicit length 5 keeps the trailing NUL in the name. Without it the string would end at
  // "name", replace the first entry, and leave two entries instead of three.
  bindings_insert_value(list, std::string("name\0", 5), Value::int64(3));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_TRUE(value_eq(*bindings_get_value(list, "Name"), Value::int64(2)));
}

TEST(Bindings, ProjectedListReservesRoom) {
  const Bindings<Value> list = projected_with_capacity(12);
  EXPECT_TRUE(list.empty());
  // Only a lower bound is checked, since a vector may reserve more than it was asked for.
  EXPECT_GE(list.capacity(), 12u);
}

TEST(CopyNamedBindings, CopiesNodeEdgeAndPathBindingsOfTheNamesOnly) {
  ResultRow source;
  bindings_insert_node(source.node_bindings, "n", 4);
  bindings_insert_node(source.node_bindings, "m", 5);
  bindings_insert_edge(source.edge_bindings, "r", EdgeBinding{4, 5, 9});
  bindings_insert_path(source.path_bindings, "p", PathBinding{{PathStep{1, 5, 9}}, 1, 4});
  bindings_insert_value(source.projected, "v", Value::int64(1));
  ResultRow target;
  bindings_insert_node(target.node_bindings, "n", 0);
  // The target's "n" goes from 0 to 4 without a second entry, and "m" stays behind because it is
  // not listed. "v" exists only as a projected value, so listing it copies nothing, and "absent"
  // is skipped without an error.
  copy_named_bindings({"n", "r", "p", "v", "absent"}, source, target);
  ASSERT_EQ(target.node_bindings.size(), 1u);
  EXPECT_EQ(*target.node_binding("n"), 4u);
  EXPECT_EQ(*bindings_get_edge(target.edge_bindings, "r"), (EdgeBinding{4, 5, 9}));
  EXPECT_EQ(bindings_get_path(target.path_bindings, "p")->steps.size(), 1u);
  EXPECT_TRUE(target.projected.empty());
  ResultRow untouched;
  copy_named_bindings({}, source, untouched);
  EXPECT_TRUE(untouched.node_bindings.empty());
}

}  // namespace
}  // namespace result_row_tests
}  // namespace tarnel::engine::cypher
