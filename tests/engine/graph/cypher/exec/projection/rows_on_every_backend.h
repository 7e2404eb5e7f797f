#pragma once
// Tables of queries with the rows each must give, run on the people-and-cities graph of every
// backend: as parsed, as optimised, and optimised in parallel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher::projection_test {

struct RowsCase {
  std::string name;
  std::string query;
  // The rows as `fused_test::run_text` writes them.
  std::string expected;
};

inline void expect_rows_on_every_backend(const std::vector<RowsCase>& cases) {
  for (const match_test::Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(match_test::people_and_cities(), backend, dir);
    for (const RowsCase& c : cases) {
      SCOPED_TRACE(c.name + " / " + match_test::backend_name(backend));
      const CypherQuery plan = fused_test::optimised(*graph, c.query);
      SCOPED_TRACE(render_clauses(plan.clauses));
      EXPECT_EQ(fused_test::run_text(*graph, run_test::parse(c.query)), c.expected);
      EXPECT_EQ(fused_test::run_text(*graph, plan), c.expected);
      EXPECT_EQ(fused_test::run_text(*graph, plan, fused_test::RunOptions{std::nullopt, true}),
                c.expected);
    }
  }
}

}  // namespace tarnel::engine::cypher::projection_test
