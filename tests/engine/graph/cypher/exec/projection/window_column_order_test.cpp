// An ORDER BY after a RETURN or WITH that holds a window function sorts by the window column's
// alias like any other column: ascending and descending, with SKIP and LIMIT, on every backend, as
// parsed and as optimised. People p0 to p6 are 20, 21, 20, 21, 20, 22 and 21 years old.

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/graph/cypher/exec/projection/rows_on_every_backend.h"

namespace tarnel::engine::cypher {
namespace window_column_order_test {
namespace {

using projection_test::expect_rows_on_every_backend;

TEST(WindowColumnOrder, SortsByTheWindowColumnsAlias) {
  expect_rows_on_every_backend({
      {"descending with LIMIT, the column beside it unaliased",
       "MATCH (n:Person) RETURN n.name, row_number() OVER (ORDER BY n.name) AS r "
       "ORDER BY r DESC LIMIT 3",
       "n.name, r: [String(\"p6\"), Int64(7)] [String(\"p5\"), Int64(6)] "
       "[String(\"p4\"), Int64(5)]"},
      {"ascending with LIMIT",
       "MATCH (n:Person) RETURN n.name AS name, row_number() OVER (ORDER BY n.name DESC) AS r "
       "ORDER BY r LIMIT 2",
       "name, r: [String(\"p6\"), Int64(1)] [String(\"p5\"), Int64(2)]"},
      {"descending, every row",
       "MATCH (n:Person) WHERE n.age > 20 RETURN n.name AS name, "
       "row_number() OVER (ORDER BY n.name) AS r ORDER BY r DESC",
       "name, r: [String(\"p6\"), Int64(4)] [String(\"p5\"), Int64(3)] "
       "[String(\"p3\"), Int64(2)] [String(\"p1\"), Int64(1)]"},
      {"with SKIP and LIMIT",
       "MATCH (n:Person) RETURN n.name AS name, row_number() OVER (ORDER BY n.name) AS r "
       "ORDER BY r SKIP 1 LIMIT 2",
       "name, r: [String(\"p1\"), Int64(2)] [String(\"p2\"), Int64(3)]"},
      {"ties broken by a second key",
       "MATCH (n:Person) RETURN n.name AS name, rank() OVER (ORDER BY n.age) AS r "
       "ORDER BY r DESC, name LIMIT 3",
       "name, r: [String(\"p5\"), Int64(7)] [String(\"p1\"), Int64(4)] "
       "[String(\"p3\"), Int64(4)]"},
      {"after a WITH",
       "MATCH (n:Person) WITH n.name AS name, dense_rank() OVER (ORDER BY n.age) AS r "
       "ORDER BY r DESC, name DESC LIMIT 2 RETURN name, r",
       "name, r: [String(\"p5\"), Int64(3)] [String(\"p6\"), Int64(2)]"},
  });
}

}  // namespace
}  // namespace window_column_order_test
}  // namespace tarnel::engine::cypher
