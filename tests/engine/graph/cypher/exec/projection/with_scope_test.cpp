// A WITH ends the scope of every variable it does not project: a later MATCH, OPTIONAL MATCH,
// UNWIND or CALL { } that names the same variable binds it afresh, whatever it was before, while
// WITH * keeps every variable bound. Each query runs as parsed and as optimised, serially and in
// parallel, on every backend, and gives the rows written beside it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/optimizer.h"
#include "tests/engine/graph/cypher/exec/projection/rows_on_every_backend.h"

namespace tarnel::engine::cypher {
namespace with_scope_test {
namespace {

using projection_test::expect_rows_on_every_backend;
using Case = projection_test::RowsCase;

// Each entry is a case name, a query and the expected text: the column names, then one bracket per
// row. In the first case the Persons fall into ages 20, 21 and 22 with counts 3, 3 and 1, and the
// two cities c7 and c8 turn those 3 groups into 6 rows. Had p stayed bound to a Person, MATCH
// (p:City) could match nothing; the case of WITH * beside a new column expects just that, a header
// with no rows. A case that expects several rows fixes their order by an ORDER BY, in its last
// RETURN or in the WITH before it.
std::vector<Case> cases() {
  // The ORDER BY cases pin down when a hidden name ends: the sort of a plain WITH may still read
  // p.age, but the name is gone once SKIP and LIMIT are done. With SKIP 1 LIMIT 1 the sort puts p5
  // (age 22) first and p1 (age 21) second, so p1 is left and p is free to match city c8. RETURN *
  // after such a sort lists y alone, so the x it read must not leak into the columns. In the
  // OPTIONAL MATCH case nobody aged 22 lives in a city, so that group keeps its row with two
  // Nulls.
  return {
      {"a grouping WITH hides the node from a later MATCH of the same name",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n MATCH (p:City) "
       "RETURN age, n, p.name AS city ORDER BY age, city",
       "age, n, city: [Int64(20), Int64(3), String(\"c7\")] [Int64(20), Int64(3), String(\"c8\")] "
       "[Int64(21), Int64(3), String(\"c7\")] [Int64(21), Int64(3), String(\"c8\")] "
       "[Int64(22), Int64(1), String(\"c7\")] [Int64(22), Int64(1), String(\"c8\")]"},
      {"a grouping WITH of a collected list hides the node as well",
       "MATCH (p:Person) WITH p.age AS age, collect(p.name) AS names "
       "MATCH (p:City {name: 'c8'}) RETURN age, size(names) AS n, p.name AS city ORDER BY age",
       "age, n, city: [Int64(20), Int64(3), String(\"c8\")] [Int64(21), Int64(3), String(\"c8\")] "
       "[Int64(22), Int64(1), String(\"c8\")]"},
      {"a plain WITH hides the node",
       "MATCH (p:Person) WHERE p.age = 22 WITH p.name AS who MATCH (p:City) "
       "RETURN who, p.name AS city ORDER BY city",
       "who, city: [String(\"p5\"), String(\"c7\")] [String(\"p5\"), String(\"c8\")]"},
      {"a WITH DISTINCT hides the node",
       "MATCH (p:Person) WITH DISTINCT p.age AS age MATCH (p:City) WHERE p.name = 'c8' "
       "RETURN age, p.name AS city ORDER BY age",
       "age, city: [Int64(20), String(\"c8\")] [Int64(21), String(\"c8\")] "
       "[Int64(22), String(\"c8\")]"},
      {"a WITH with ORDER BY and LIMIT hides the node",
       "MATCH (p:Person) WITH p.name AS who ORDER BY who LIMIT 2 MATCH (p:City) "
       "RETURN who, p.name AS city ORDER BY who, city",
       "who, city: [String(\"p0\"), String(\"c7\")] [String(\"p0\"), String(\"c8\")] "
       "[String(\"p1\"), String(\"c7\")] [String(\"p1\"), String(\"c8\")]"},
      {"a grouping WITH with ORDER BY and LIMIT hides the node",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n ORDER BY n, age LIMIT 2 "
       "MATCH (p:City {name: 'c7'}) RETURN age, n, p.name AS city ORDER BY age",
       "age, n, city: [Int64(20), Int64(3), String(\"c7\")] [Int64(22), Int64(1), String(\"c7\")]"},
      {"a node name reused for relationships after a grouping WITH",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n MATCH ()-[p:LIVES_IN]->(c) "
       "RETURN age, n, type(p) AS t, c.name AS city ORDER BY age, city",
       "age, n, t, city: "
       "[Int64(20), Int64(3), String(\"LIVES_IN\"), String(\"c7\")] "
       "[Int64(20), Int64(3), String(\"LIVES_IN\"), String(\"c7\")] "
       "[Int64(20), Int64(3), String(\"LIVES_IN\"), String(\"c8\")] "
       "[Int64(21), Int64(3), String(\"LIVES_IN\"), String(\"c7\")] "
       "[Int64(21), Int64(3), String(\"LIVES_IN\"), String(\"c7\")] "
       "[Int64(21), Int64(3), String(\"LIVES_IN\"), String(\"c8\")] "
       "[Int64(22), Int64(1), String(\"LIVES_IN\"), String(\"c7\")] "
       "[Int64(22), Int64(1), String(\"LIVES_IN\"), String(\"c7\")] "
       "[Int64(22), Int64(1), String(\"LIVES_IN\"), String(\"c8\")]"},
      {"a node name reused for relationships after a plain WITH",
       "MATCH (p:Person {name: 'p1'}) WITH p.age AS age MATCH ()-[p:KNOWS]->() "
       "RETURN age, type(p) AS t, count(*) AS n",
       "age, t, n: [Int64(21), String(\"KNOWS\"), Int64(7)]"},
      {"an UNWIND binds a hidden node's name to values",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n UNWIND [n, age] AS p "
       "RETURN age, p ORDER BY age, p",
       "age, p: [Int64(20), Int64(3)] [Int64(20), Int64(20)] [Int64(21), Int64(3)] "
       "[Int64(21), Int64(21)] [Int64(22), Int64(1)] [Int64(22), Int64(22)]"},
      {"an OPTIONAL MATCH binds a hidden node's name afresh",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n "
       "OPTIONAL MATCH (p:City)<-[:LIVES_IN]-(q:Person) WHERE q.age = age "
       "RETURN age, n, p.name AS city, q.name AS who ORDER BY age, who",
       "age, n, city, who: [Int64(20), Int64(3), String(\"c7\"), String(\"p2\")] "
       "[Int64(21), Int64(3), String(\"c7\"), String(\"p1\")] "
       "[Int64(21), Int64(3), String(\"c8\"), String(\"p3\")] [Int64(22), Int64(1), Null, Null]"},
      {"a CALL { } that imports the key matches the hidden name afresh",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n "
       "CALL { WITH age MATCH (p:Person) WHERE p.age = age RETURN count(p) AS same } "
       "RETURN age, n, same ORDER BY age",
       "age, n, same: [Int64(20), Int64(3), Int64(3)] [Int64(21), Int64(3), Int64(3)] "
       "[Int64(22), Int64(1), Int64(1)]"},
      {"a CALL { } returns a column under a hidden node's name",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n CALL { MATCH (c:City) RETURN c AS p } "
       "RETURN age, n, p.name AS city ORDER BY age, city",
       "age, n, city: [Int64(20), Int64(3), String(\"c7\")] [Int64(20), Int64(3), String(\"c8\")] "
       "[Int64(21), Int64(3), String(\"c7\")] [Int64(21), Int64(3), String(\"c8\")] "
       "[Int64(22), Int64(1), String(\"c7\")] [Int64(22), Int64(1), String(\"c8\")]"},
      {"a WITH inside a CALL { } hides the body's node but keeps the import",
       "MATCH (c:City) CALL { WITH c MATCH (p:Person)-[:LIVES_IN]->(c) "
       "WITH p.name AS who WHERE who <> 'p9' MATCH (p:Person {name: 'p0'}) "
       "RETURN who, p.name AS first } RETURN c.name AS city, who, first ORDER BY city, who",
       "city, who, first: [String(\"c7\"), String(\"p1\"), String(\"p0\")] "
       "[String(\"c7\"), String(\"p2\"), String(\"p0\")] "
       "[String(\"c8\"), String(\"p3\"), String(\"p0\")]"},
      {"a grouping WITH inside a CALL { } hides the body's node",
       "MATCH (c:City) CALL { WITH c MATCH (p:Person)-[:LIVES_IN]->(c) "
       "WITH count(*) AS n MATCH (p:Person {name: 'p0'}) RETURN n, p.name AS first } "
       "RETURN c.name AS city, n, first ORDER BY city",
       "city, n, first: [String(\"c7\"), Int64(2), String(\"p0\")] "
       "[String(\"c8\"), Int64(1), String(\"p0\")]"},
      {"WITH * keeps the node bound for a later MATCH",
       "MATCH (p:Person {name: 'p6'}) WITH * MATCH (p)-[:KNOWS]->(q) "
       "RETURN p.name AS who, q.name AS known",
       "who, known: [String(\"p6\"), String(\"p0\")]"},
      {"WITH * beside a new column keeps the node bound as a Person",
       "MATCH (p:Person {name: 'p6'}) WITH *, p.age AS age MATCH (p:City) "
       "RETURN age, p.name AS city",
       "age, city:"},
      {"WITH * beside a new column keeps the earlier values",
       "UNWIND [1, 2] AS x WITH *, x * 10 AS y RETURN x, y ORDER BY x",
       "x, y: [Int64(1), Int64(10)] [Int64(2), Int64(20)]"},
      {"a CALL { } imports a value for a fresh scan",
       "UNWIND [20, 22] AS age CALL { WITH age MATCH (p:Person) WHERE p.age = age "
       "RETURN count(p) AS same } RETURN age, same ORDER BY age",
       "age, same: [Int64(20), Int64(3)] [Int64(22), Int64(1)]"},
      {"node groups hide the far node from a later MATCH",
       "MATCH (p)-[:KNOWS]->(q) WITH p, count(q) AS n MATCH (q:City) "
       "RETURN p.name AS who, n, q.name AS city ORDER BY who, city",
       "who, n, city: [String(\"p0\"), Int64(4), String(\"c7\")] "
       "[String(\"p0\"), Int64(4), String(\"c8\")] [String(\"p1\"), Int64(1), String(\"c7\")] "
       "[String(\"p1\"), Int64(1), String(\"c8\")] [String(\"p2\"), Int64(1), String(\"c7\")] "
       "[String(\"p2\"), Int64(1), String(\"c8\")] [String(\"p6\"), Int64(1), String(\"c7\")] "
       "[String(\"p6\"), Int64(1), String(\"c8\")]"},
      {"optional node groups hide the optional node from a later MATCH",
       "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(d) WITH p, count(d) AS m "
       "MATCH (d:City {name: 'c8'}) RETURN p.name AS who, m, d.name AS city ORDER BY who",
       "who, m, city: [String(\"p0\"), Int64(4), String(\"c8\")] "
       "[String(\"p1\"), Int64(1), String(\"c8\")] [String(\"p2\"), Int64(1), String(\"c8\")] "
       "[String(\"p3\"), Int64(0), String(\"c8\")] [String(\"p4\"), Int64(0), String(\"c8\")] "
       "[String(\"p5\"), Int64(0), String(\"c8\")] [String(\"p6\"), Int64(1), String(\"c8\")]"},
      {"ORDER BY after a plain WITH reads a name the WITH leaves out",
       "MATCH (p:Person) WHERE p.age > 20 WITH p.name AS who ORDER BY p.age DESC, who LIMIT 2 "
       "RETURN who",
       "who: [String(\"p5\")] [String(\"p1\")]"},
      {"names an ORDER BY read after a WITH end after its LIMIT",
       "MATCH (p:Person) WITH p.name AS who ORDER BY p.age DESC, who SKIP 1 LIMIT 1 "
       "MATCH (p:City {name: 'c8'}) RETURN who, p.name AS city",
       "who, city: [String(\"p1\"), String(\"c8\")]"},
      {"names an ORDER BY read after a WITH end after it",
       "UNWIND [3, 1, 2] AS x WITH x * 10 AS y ORDER BY x RETURN *",
       "y: [Int64(10)] [Int64(20)] [Int64(30)]"},
      {"ORDER BY after a plain WITH inside a CALL { } reads a name the WITH leaves out",
       "MATCH (c:City {name: 'c7'}) CALL { WITH c MATCH (p:Person)-[:LIVES_IN]->(c) "
       "WITH p.name AS who ORDER BY p.age LIMIT 1 RETURN who } RETURN c.name AS city, who",
       "city, who: [String(\"c7\"), String(\"p2\")]"},
      {"RETURN * beside a new column", "UNWIND [1, 2] AS x RETURN *, x * 10 AS y ORDER BY x",
       "x, y: [Int64(1), Int64(10)] [Int64(2), Int64(20)]"},
      {"a WITH that projects the node keeps it bound",
       "MATCH (p:Person) WITH p, count(*) AS n MATCH (p)-[:LIVES_IN]->(c) "
       "RETURN p.name AS who, n, c.name AS city ORDER BY who",
       "who, n, city: [String(\"p1\"), Int64(1), String(\"c7\")] "
       "[String(\"p2\"), Int64(1), String(\"c7\")] [String(\"p3\"), Int64(1), String(\"c8\")]"},
      {"a WITH that renames the node frees the old name",
       "MATCH (p:Person {name: 'p1'}) WITH p AS q MATCH (p:City) "
       "RETURN q.name AS who, p.name AS city ORDER BY city",
       "who, city: [String(\"p1\"), String(\"c7\")] [String(\"p1\"), String(\"c8\")]"},
  };
}

// The cases that hide a name and the cases that keep one guard against opposite mistakes, so both
// kinds have to stay in the table. An engine that dropped every binding at a WITH would pass the
// hiding cases, but WITH * followed by MATCH (p)-[:KNOWS]->(q) would then return all 7 KNOWS
// relationships instead of the single one from p6 to p0. An engine that kept every binding would
// pass that case and lose the city rows of the hiding ones. A new case needs only an entry in
// cases(), since the whole table goes through this one call.
TEST(WithScope, LaterClausesBindHiddenNamesAfresh) { expect_rows_on_every_backend(cases()); }

}  // namespace
}  // namespace with_scope_test
}  // namespace tarnel::engine::cypher
