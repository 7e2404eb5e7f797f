/*
 * Checks the copying of carried names from one seed row into a batch of rows. The seed holds a
 * node, an edge, a path and values, and the batch mixes a row that already has some of the names
 * with one that has almost none. Afterwards both rows must hold the seed's bindings without
 * sharing storage with it.
 */
#include "engine/graph/cypher/exec/match/seed_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::engine::cypher {
namespace seed_bindings_tests {
namespace {

ResultRow seed_row() {
  ResultRow seed;
  bindings_insert_node(seed.node_bindings, "a", 3);
  bindings_insert_node(seed.node_bindings, "hidden", 9);
  bindings_insert_edge(seed.edge_bindings, "r", EdgeBinding{3, 4, 7});
  bindings_insert_path(seed.path_bindings, "p", PathBinding{{PathStep{1, 4, 7}}, 1, 3});
  bindings_insert_value(seed.projected, "x", Value::list({Value::int64(1), Value::int64(2)}));
  return seed;
}

TEST(CopySeedBindings, OverwritesOrAppendsTheCarriedNamesInEveryRow) {
  std::vector<ResultRow> batch(2);
  bindings_insert_value(batch[0].projected, "line", Value::int64(0));
  // Row 0 already holds x, a and p, so these must be overwritten. Row 1 has only "line", so there
  // they are appended.
  bindings_insert_value(batch[0].projected, "x", Value::string("old"));
  bindings_insert_node(batch[0].node_bindings, "a", 1);
  bindings_insert_path(batch[0].path_bindings, "p", PathBinding{{}, 0, 8});
  bindings_insert_value(batch[1].projected, "line", Value::int64(1));

  const ResultRow seed = seed_row();
  // "hidden" is in the seed but not listed, so it stays behind. "missing" is listed but not in the
  // seed, and is skipped without an error.
  copy_seed_bindings(batch, seed, {"a", "r", "p", "x", "missing"});

  for (const ResultRow& row : batch) {
    EXPECT_EQ(*row.node_binding("a"), 3u);
    EXPECT_EQ(row.node_binding("hidden"), nullptr) << "not carried";
    EXPECT_EQ(*bindings_get_edge(row.edge_bindings, "r"), (EdgeBinding{3, 4, 7}));
    EXPECT_EQ(*bindings_get_path(row.path_bindings, "p"),
              *bindings_get_path(seed.path_bindings, "p"));
    ASSERT_NE(row.projected_value("x"), nullptr);
    EXPECT_EQ(row.projected_value("x")->as_list().size(), 2u);
    EXPECT_EQ(row.node_bindings.size(), 1u);
    EXPECT_EQ(row.path_bindings.size(), 1u);
    EXPECT_EQ(row.projected.size(), 2u) << "overwritten in place, not appended twice";
  }
  // Overwriting keeps the existing order of the projected values.
  EXPECT_EQ(batch[0].projected.front().first, "line");
  EXPECT_EQ(batch[0].projected.back().first, "x");

  // The rows share nothing with the seed or each other.
  batch[0].path_bindings.front().second.steps.clear();
  // Clearing the first row's steps leaves one step in the other row and in the seed, so each holds
  // its own copy.
  EXPECT_EQ(bindings_get_path(batch[1].path_bindings, "p")->steps.size(), 1u);
  EXPECT_EQ(bindings_get_path(seed.path_bindings, "p")->steps.size(), 1u);
}

}  // namespace
}  // namespace seed_bindings_tests
}  // namespace tarnel::engine::cypher
