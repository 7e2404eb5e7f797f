// An ORDER BY after a grouping or DISTINCT projection may name a grouping key by the expression
// it projects rather than by its alias (`n AS k ... ORDER BY n`, `p.age AS a ... ORDER BY p.age`):
// it sorts by that key, after RETURN and WITH, ascending and descending, with SKIP and LIMIT; so
// does a larger sort key over such expressions or over a grouped variable (`-n`, `toUpper(p.x)`,
// `p.name` after `p AS who`). A projected name that means something else now is the projected
// column, and what binding would change stays as written. Each query runs as
// parsed and as optimised (where the scan aggregate and top-k fusions take it), serially and in
// parallel, on every backend, and gives the rows written beside it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/projection/rows_on_every_backend.h"

namespace tarnel::engine::cypher {
namespace order_by_grouping_key_test {
namespace {

using projection_test::expect_rows_on_every_backend;
using Case = projection_test::RowsCase;

// People's ages: 20 three times, 21 three times, 22 once.
std::vector<Case> cases() {
  return {
      {"RETURN, the key's variable descending",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n AS k, count(*) AS c ORDER BY n DESC",
       "k, c: [Int64(3), Int64(3)] [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
      {"RETURN, the key's variable ascending",
       "UNWIND [3, 3, 3, 1, 2, 2] AS n RETURN n AS k, count(*) AS c ORDER BY n",
       "k, c: [Int64(1), Int64(1)] [Int64(2), Int64(2)] [Int64(3), Int64(3)]"},
      {"RETURN, with SKIP and LIMIT",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n AS k, count(*) AS c ORDER BY n DESC SKIP 1 "
       "LIMIT 2",
       "k, c: [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
      {"RETURN, the key's variable beside an aggregate key",
       "UNWIND [1, 4, 4, 3, 3, 3, 2, 2] AS n RETURN n AS k, count(*) AS c ORDER BY c DESC, n",
       "k, c: [Int64(3), Int64(3)] [Int64(2), Int64(2)] [Int64(4), Int64(2)] "
       "[Int64(1), Int64(1)]"},
      {"WITH, the key's variable descending",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n WITH n AS k, count(*) AS c ORDER BY n DESC RETURN k, c",
       "k, c: [Int64(3), Int64(3)] [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
      {"WITH, with LIMIT",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n WITH n AS k, count(*) AS c ORDER BY n DESC LIMIT 2 "
       "RETURN k, c",
       "k, c: [Int64(3), Int64(3)] [Int64(2), Int64(2)]"},
      {"RETURN DISTINCT", "UNWIND [2, 1, 3, 1] AS n RETURN DISTINCT n AS k ORDER BY n DESC",
       "k: [Int64(3)] [Int64(2)] [Int64(1)]"},
      {"WITH DISTINCT", "UNWIND [2, 1, 3, 1] AS n WITH DISTINCT n AS k ORDER BY n RETURN k",
       "k: [Int64(1)] [Int64(2)] [Int64(3)]"},
      {"RETURN, a property key descending",
       "MATCH (p:Person) RETURN p.age AS a, count(*) AS c ORDER BY p.age DESC",
       "a, c: [Int64(22), Int64(1)] [Int64(21), Int64(3)] [Int64(20), Int64(3)]"},
      {"RETURN, a property key with LIMIT",
       "MATCH (p:Person) RETURN p.age AS a, count(*) AS c ORDER BY p.age DESC LIMIT 2",
       "a, c: [Int64(22), Int64(1)] [Int64(21), Int64(3)]"},
      {"RETURN, a property key with SKIP",
       "MATCH (p:Person) RETURN p.age AS a, count(*) AS c ORDER BY p.age SKIP 1",
       "a, c: [Int64(21), Int64(3)] [Int64(22), Int64(1)]"},
      {"WITH, a property key with LIMIT",
       "MATCH (p:Person) WITH p.age AS a, count(*) AS c ORDER BY p.age DESC LIMIT 2 "
       "RETURN a, c",
       "a, c: [Int64(22), Int64(1)] [Int64(21), Int64(3)]"},
      {"RETURN DISTINCT, a property key",
       "MATCH (p:Person) RETURN DISTINCT p.age AS a ORDER BY p.age DESC",
       "a: [Int64(22)] [Int64(21)] [Int64(20)]"},
      {"a grouping RETURN over a grouping WITH",
       "MATCH (p:Person) WITH p.age % 2 AS bucket, count(*) AS n "
       "RETURN n AS people, count(*) AS buckets ORDER BY n",
       "people, buckets: [Int64(3), Int64(1)] [Int64(4), Int64(1)]"},
      {"a grouping RETURN over a grouping WITH, with LIMIT",
       "MATCH (p:Person) WITH p.age % 2 AS bucket, count(*) AS n "
       "RETURN n AS people, count(*) AS buckets ORDER BY n LIMIT 1",
       "people, buckets: [Int64(3), Int64(1)]"},
      {"a projected name that means something else is the projected column",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n AS k, -n AS n, count(*) AS c ORDER BY n",
       "k, n, c: [Int64(3), Int64(-3), Int64(3)] [Int64(2), Int64(-2), Int64(2)] "
       "[Int64(1), Int64(-1), Int64(1)]"},
      {"the alias itself",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n AS k, count(*) AS c ORDER BY k DESC",
       "k, c: [Int64(3), Int64(3)] [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
      {"no aggregation keeps the variable's rows",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n AS k ORDER BY n DESC",
       "k: [Int64(3)] [Int64(3)] [Int64(3)] [Int64(2)] [Int64(2)] [Int64(1)]"},
  };
}

TEST(OrderByGroupingKey, SortsByTheKeyItsExpressionNames) { expect_rows_on_every_backend(cases()); }

// The groups come out of the projection in the order their first rows arrive; each sort key here
// orders them otherwise. People know others: p0 four times, p1, p2 and p6 once each; p1 and p2
// live in c7, p3 in c8.
TEST(OrderByGroupingKey, SortsByExpressionsOverTheKeys) {
  expect_rows_on_every_backend({
      {"RETURN, a negated key",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n AS k, count(*) AS c ORDER BY -n",
       "k, c: [Int64(3), Int64(3)] [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
      {"WITH, a negated key",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n WITH n AS k, count(*) AS c ORDER BY -n RETURN k, c",
       "k, c: [Int64(3), Int64(3)] [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
      {"WITH, arithmetic over a property key",
       "MATCH (p:Person) WITH p.age AS a, count(*) AS c ORDER BY -p.age RETURN a, c",
       "a, c: [Int64(22), Int64(1)] [Int64(21), Int64(3)] [Int64(20), Int64(3)]"},
      {"RETURN, a function of a key, with LIMIT",
       "UNWIND ['a', 'b', 'b', 'c'] AS s RETURN s AS t, count(*) AS c ORDER BY toUpper(s) DESC "
       "LIMIT 2",
       "t, c: [String(\"c\"), Int64(1)] [String(\"b\"), Int64(2)]"},
      {"WITH, two keys inside one sort key",
       "MATCH (p:Person) WITH p.age AS a, p.age % 2 AS odd, count(*) AS c "
       "ORDER BY p.age % 2 * 100 - p.age RETURN a, odd, c",
       "a, odd, c: [Int64(22), Int64(0), Int64(1)] [Int64(20), Int64(0), Int64(3)] "
       "[Int64(21), Int64(1), Int64(3)]"},
      {"WITH, a property of a grouped node",
       "MATCH (p:Person)-[:KNOWS]->() WITH p AS who, count(*) AS c ORDER BY p.name DESC "
       "RETURN who.name AS n, c",
       "n, c: [String(\"p6\"), Int64(1)] [String(\"p2\"), Int64(1)] [String(\"p1\"), Int64(1)] "
       "[String(\"p0\"), Int64(4)]"},
      {"WITH, a map projection of a grouped node",
       "MATCH (:Person)-[:LIVES_IN]->(c) WITH c AS city, count(*) AS n "
       "ORDER BY c{.name}.name DESC RETURN city.name AS name, n",
       "name, n: [String(\"c8\"), Int64(1)] [String(\"c7\"), Int64(2)]"},
      {"WITH DISTINCT, arithmetic over a key",
       "UNWIND [1, 2, 2, 3] AS n WITH DISTINCT n AS k ORDER BY n * -1 RETURN k",
       "k: [Int64(3)] [Int64(2)] [Int64(1)]"},
      {"a key inside a list comprehension",
       "UNWIND [1, 2, 2, 3] AS n RETURN n AS k, count(*) AS c ORDER BY [x IN [1] | x - n][0]",
       "k, c: [Int64(3), Int64(1)] [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
      {"RETURN, a value variable only a larger key mentions",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n + 1 AS k, count(*) AS c ORDER BY n DESC",
       "k, c: [Int64(4), Int64(3)] [Int64(3), Int64(2)] [Int64(2), Int64(1)]"},
      {"RETURN, a value variable only a larger key mentions, with LIMIT",
       "MATCH (p:Person) WITH p.age AS a RETURN a * 10 AS t, count(*) AS c ORDER BY a DESC "
       "LIMIT 2",
       "t, c: [Int64(220), Int64(1)] [Int64(210), Int64(3)]"},
      {"RETURN, a value variable beside an aggregate sort key",
       "UNWIND ['b', 'a', 'a', 'c'] AS s RETURN s + '!' AS t, count(*) AS c ORDER BY c, s DESC",
       "t, c: [String(\"c!\"), Int64(1)] [String(\"b!\"), Int64(1)] [String(\"a!\"), Int64(2)]"},
      {"a key beside a comprehension whose element hides it",
       "UNWIND [1, 2, 2, 3] AS n RETURN n AS k, count(*) AS c ORDER BY [n IN [0] | n][0] - n",
       "k, c: [Int64(3), Int64(1)] [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
  });
}

// Binding must not change what a part of a sort key means: a projected name that no longer means
// the variable, and an aggregate call, which the ORDER BY finds by its text.
TEST(OrderByGroupingKey, LeavesWhatBindingWouldChange) {
  expect_rows_on_every_backend({
      {"a projected name that means something else inside a larger key",
       "UNWIND [3, 3, 3, 2, 2, 1] AS n RETURN n AS k, -n AS n, count(*) AS c ORDER BY -n",
       "k, n, c: [Int64(1), Int64(-1), Int64(1)] [Int64(2), Int64(-2), Int64(2)] "
       "[Int64(3), Int64(-3), Int64(3)]"},
      {"an aggregate over a key's variable",
       "UNWIND [1, 2, 2, 3, 3, 3] AS n RETURN n AS k, count(n) ORDER BY count(n) DESC",
       "k, count(n): [Int64(3), Int64(3)] [Int64(2), Int64(2)] [Int64(1), Int64(1)]"},
  });
}

}  // namespace
}  // namespace order_by_grouping_key_test
}  // namespace tarnel::engine::cypher
