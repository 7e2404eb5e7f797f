/*
 * Applies one named plan rewrite at a time to a query and compares the plan with an expected one,
 * usually parsed from a second query text. Where both texts are the same, the case asserts that
 * the rewrite leaves the query alone. Marks that have no Cypher syntax, such as node anchors, are
 * set on the parsed plan by small lambdas. Beside the plan cases, most rewrites have a test that
 * runs queries over the town graph to check that the results stay the same.
 */
#include "engine/graph/cypher/optimizer/simplification/rewrite_passes.h"

#include "engine/graph/cypher/optimizer/join_order/element_id_anchors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/plan_edits.h"
#include "tests/engine/graph/cypher/optimizer/town_graph.h"

namespace tarnel::engine::cypher {
namespace rewrite_passes_tests {
namespace {

using testing::edited_plan;
using testing::expect_same_results;
using testing::match_at;
using testing::parsed_plan;
using testing::plan_after_row;

using testing::town;

using testing::Rewrite;

// Fixes the graph to the town, so a test names only the rewrite and its cases. With the default
// empty params, every $name in a query counts as missing.
void expect_rewrites(std::string_view row, const std::vector<Rewrite>& cases,
                     const QueryParams& params = {}) {
  testing::expect_rewrites(town(), row, cases, params);
}

TEST(LowerFixedVarLengthHops, TurnsOneAndTwoHopRangesIntoPlainHops) {
  // A two-hop range becomes two plain hops through an unnamed node, and each hop repeats the type,
  // direction and properties of the original. One hop may stand beside another edge, but two hops
  // are left alone as soon as the pattern has a further edge. An edge variable also blocks the
  // rewrite: r is a list of relationships in `[r*2..2]` but a single relationship in a plain hop.
  expect_rewrites(
      "lower_fixed_var_length_hops",
      {
          {"two hops", "MATCH (a)-[:R*2..2]->(b) RETURN b",
           parsed_plan("MATCH (a)-[:R]->()-[:R]->(b) RETURN b")},
          {"one undirected hop", "MATCH (a)-[*1..1]-(b) RETURN b",
           parsed_plan("MATCH (a)--(b) RETURN b")},
          {"properties go to every hop", "MATCH (a)-[:R*2..2 {w: 1}]->(b) RETURN b",
           parsed_plan("MATCH (a)-[:R {w: 1}]->()-[:R {w: 1}]->(b) RETURN b")},
          {"one hop beside another edge", "MATCH (a)-[*1..1]->(b)<-[:S]-(c) RETURN c",
           parsed_plan("MATCH (a)-->(b)<-[:S]-(c) RETURN c")},
          {"optional match", "OPTIONAL MATCH (a)<-[:R*2..2]-(b) RETURN b",
           parsed_plan("OPTIONAL MATCH (a)<-[:R]-()<-[:R]-(b) RETURN b")},
          {"a path assignment", "MATCH p = (a)-[*2..2]->(b) RETURN p",
           parsed_plan("MATCH p = (a)-[*2..2]->(b) RETURN p")},
          {"an edge variable", "MATCH (a)-[r*2..2]->(b) RETURN b",
           parsed_plan("MATCH (a)-[r*2..2]->(b) RETURN b")},
          {"a range", "MATCH (a)-[*1..2]->(b) RETURN b",
           parsed_plan("MATCH (a)-[*1..2]->(b) RETURN b")},
          {"three hops", "MATCH (a)-[*3..3]->(b) RETURN b",
           parsed_plan("MATCH (a)-[*3..3]->(b) RETURN b")},
          {"two hops beside two more edges", "MATCH (a)-[*2..2]->(b)-->(c)-->(d) RETURN d",
           parsed_plan("MATCH (a)-[*2..2]->(b)-->(c)-->(d) RETURN d")},
          {"two hops beside one more edge", "MATCH (a)-[*2..2]->(b)-->(c) RETURN c",
           parsed_plan("MATCH (a)-[*2..2]->(b)-->(c) RETURN c")},
      });
}

TEST(LowerFixedVarLengthHops, KeepsTheRows) {
  // The undirected two-hop query is the delicate one. Cypher does not let one relationship match
  // twice within a MATCH, so walking from a to a neighbour and back over the same edge must give
  // no row in either form.
  expect_same_results(town(), {"lower_fixed_var_length_hops"},
                      {"MATCH (a:Person)-[:KNOWS*2..2]->(b) RETURN a.name, b.name",
                       "MATCH (a:Person {name: 'Cy'})-[*1..1]-(b) RETURN b.name",
                       "MATCH (a:Person)-[:KNOWS*2..2]-(b) RETURN a.name, b.name"},
                      true);
}

TEST(RewriteCountBoundVarToStar, CountsRowsForAVariableMatchAlwaysBinds) {
  // count(n) skips nulls, so it equals count(*) only if n is bound on every row. An OPTIONAL MATCH
  // that finds nothing still yields one row with n null, where count(n) is 0 and count(*) is 1.
  // DISTINCT counts different values instead of rows, and an UNWIND element may itself be null.
  // Without an alias the rewrite adds one spelled like the old expression, as in `count(n)`.
  expect_rewrites("rewrite_count_bound_var_to_star",
                  {
                      {"node variable", "MATCH (n) RETURN count(n)",
                       parsed_plan("MATCH (n) RETURN count(*) AS `count(n)`")},
                      {"an alias stays", "MATCH (n) RETURN count(n) AS c",
                       parsed_plan("MATCH (n) RETURN count(*) AS c")},
                      {"edge variable", "MATCH (a)-[r]->(b) RETURN count(r)",
                       parsed_plan("MATCH (a)-[r]->(b) RETURN count(*) AS `count(r)`")},
                      {"optional match", "OPTIONAL MATCH (n) RETURN count(n)",
                       parsed_plan("OPTIONAL MATCH (n) RETURN count(n)")},
                      {"bound again by an optional match",
                       "MATCH (a) OPTIONAL MATCH (a)-->(b) MATCH (b) RETURN count(b)",
                       parsed_plan("MATCH (a) OPTIONAL MATCH (a)-->(b) MATCH (b) RETURN count(b)")},
                      {"a with", "MATCH (n) WITH n RETURN count(n)",
                       parsed_plan("MATCH (n) WITH n RETURN count(n)")},
                      {"an order by", "MATCH (n) RETURN count(n) ORDER BY count(n)",
                       parsed_plan("MATCH (n) RETURN count(n) ORDER BY count(n)")},
                      {"distinct count", "MATCH (n) RETURN count(DISTINCT n)",
                       parsed_plan("MATCH (n) RETURN count(DISTINCT n)")},
                      {"a second item", "MATCH (n) RETURN n.name, count(n)",
                       parsed_plan("MATCH (n) RETURN n.name, count(n)")},
                      {"a variable no match binds", "MATCH (n) UNWIND [1] AS x RETURN count(x)",
                       parsed_plan("MATCH (n) UNWIND [1] AS x RETURN count(x)")},
                  });
}

TEST(RewriteCountBoundVarToStar, KeepsTheRowsAndTheColumnName) {
  expect_same_results(
      town(), {"rewrite_count_bound_var_to_star"},
      {"MATCH (n:Person) RETURN count(n)", "MATCH (a:Person)-[r:KNOWS]->(b) RETURN count(r) AS c"});
  // Checks the column name separately, because callers look results up by it and must still see
  // count(n) when no alias was written.
  EXPECT_EQ(testing::result_columns(town(), "MATCH (n:Person) RETURN count(n)"),
            std::vector<std::string>{"count(n)"});
}

TEST(FoldOrToIn, FoldsEqualityChainsInEveryFilter) {
  // Folding reaches the WHERE of an OPTIONAL MATCH as well as a plain one, and an OR nested under
  // AND. In `n.b = 1 OR n.a = 2 OR n.b = 3` the two b values meet in one list at the place of the
  // first, so the test on a now follows both.
  expect_rewrites(
      "fold_or_to_in",
      {
          {"where clause", "MATCH (n) WHERE n.x = 1 OR n.x = 2 RETURN n",
           parsed_plan("MATCH (n) WHERE n.x IN [1, 2] RETURN n")},
          {"optional match's own where", "OPTIONAL MATCH (n) WHERE n.x = 1 OR 2 = n.x RETURN n",
           parsed_plan("OPTIONAL MATCH (n) WHERE n.x IN [1, 2] RETURN n")},
          {"groups in order of first appearance",
           "MATCH (n) WHERE n.b = 1 OR n.a = 2 OR n.b = 3 RETURN n",
           parsed_plan("MATCH (n) WHERE n.b IN [1, 3] OR n.a = 2 RETURN n")},
          {"under AND", "MATCH (n) WHERE n.y > 0 AND (n.x = 1 OR n.x = 2) RETURN n",
           parsed_plan("MATCH (n) WHERE n.y > 0 AND n.x IN [1, 2] RETURN n")},
          {"different properties stay", "MATCH (n) WHERE n.x = 1 OR n.y = 2 RETURN n",
           parsed_plan("MATCH (n) WHERE n.x = 1 OR n.y = 2 RETURN n")},
      });
}

TEST(FoldOrToIn, KeepsTheRows) {
  // Mixes two ages that share a list with a name test that has to survive beside it; losing either
  // part would drop people from the result.
  expect_same_results(
      town(), {"fold_or_to_in"},
      {"MATCH (n:Person) WHERE n.age = 35 OR n.age = 52 OR n.name = 'Cy' RETURN n.name"});
}

TEST(AnchorElementId, RecordsAnchorsAndKeepsTheTests) {
  QueryParams params;
  params.emplace("id", Value::int64(42));
  // Builds the expected plan from the same query text and sets only node_anchors on the MATCH
  // chosen by `at`. The WHERE is left as parsed, so a case fails if the rewrite removes the
  // elementId test after recording the anchor.
  const auto anchored = [](const char* text, ElementIdAnchors anchors, std::size_t at = 0) {
    return edited_plan(text, [&](CypherQuery& q) { match_at(q, at).node_anchors = anchors; });
  };
  const char* text_id = "MATCH (n) WHERE elementId(n) = '42' RETURN n";
  const char* int_left = "MATCH (n) WHERE 42 = elementId(n) RETURN n";
  const char* param = "MATCH (n) WHERE elementId(n) = $id RETURN n";
  // Names m first in the WHERE but n first in the pattern, which shows that anchors follow the
  // order of the conditions.
  const char* both = "MATCH (n)-->(m) WHERE elementId(m) = '3' AND elementId(n) = '1' RETURN n";
  const char* own_where = "OPTIONAL MATCH (n)-->(m) WHERE elementId(m) = '7' RETURN m";
  const char* later = "MATCH (a) MATCH (n) WHERE elementId(n) = '5' RETURN n";
  // An id is accepted as digits in a string, as an integer or as a parameter holding one, on
  // either side of the equality. The value 4294967298 is 2^32 + 2, so cutting it to 32 bits would
  // anchor node 2; the query must stay unanchored instead. Under OR the id test does not have to
  // hold for a row to match, so an anchor there would lose the rows that satisfy n.x = 1.
  expect_rewrites(
      "anchor_element_id",
      {
          {"text", text_id, anchored(text_id, {{"n", 42}})},
          {"integer on the left", int_left, anchored(int_left, {{"n", 42}})},
          {"parameter", param, anchored(param, {{"n", 42}})},
          {"two variables in order", both, anchored(both, {{"m", 3}, {"n", 1}})},
          {"optional match's own where", own_where, anchored(own_where, {{"m", 7}})},
          {"a later match", later, anchored(later, {{"n", 5}}, 1)},
          {"negative", "MATCH (n) WHERE elementId(n) = '-1' RETURN n",
           parsed_plan("MATCH (n) WHERE elementId(n) = '-1' RETURN n")},
          {"not digits", "MATCH (n) WHERE elementId(n) = '4x2' RETURN n",
           parsed_plan("MATCH (n) WHERE elementId(n) = '4x2' RETURN n")},
          {"a missing parameter", "MATCH (n) WHERE elementId(n) = $nope RETURN n",
           parsed_plan("MATCH (n) WHERE elementId(n) = $nope RETURN n")},
          {"under OR", "MATCH (n) WHERE elementId(n) = '4' OR n.x = 1 RETURN n",
           parsed_plan("MATCH (n) WHERE elementId(n) = '4' OR n.x = 1 RETURN n")},
          {"past the node index range", "MATCH (n) WHERE elementId(n) = '4294967298' RETURN n",
           parsed_plan("MATCH (n) WHERE elementId(n) = '4294967298' RETURN n")},
      },
      params);
}

TEST(FoldPassThroughWith, DropsAWithThatHidesNothingReadLater) {
  // Dropping a WITH brings the variables it hid back into scope. In `MATCH (n), (m) WITH n MATCH
  // (m)` the second m is a new variable, but without the WITH it would be tied to the first, so
  // the clause stays. A later star would likewise pick up m. Reading m only before the WITH does
  // no harm. In the chain starting with `WITH 1 AS x`, the first clause computes x and remains,
  // while the four that merely repeat it go.
  expect_rewrites(
      "fold_pass_through_with",
      {
          {"pass-through", "MATCH (n) WITH n MATCH (n)-->(m) RETURN m",
           parsed_plan("MATCH (n) MATCH (n)-->(m) RETURN m")},
          {"an alias equal to the name", "MATCH (n) WITH n AS n RETURN n",
           parsed_plan("MATCH (n) RETURN n")},
          {"two in a row", "MATCH (n) WITH n WITH n RETURN n", parsed_plan("MATCH (n) RETURN n")},
          {"a renaming alias", "MATCH (n) WITH n AS x RETURN x",
           parsed_plan("MATCH (n) WITH n AS x RETURN x")},
          {"order by after it", "MATCH (n) WITH n ORDER BY n.x RETURN n",
           parsed_plan("MATCH (n) WITH n ORDER BY n.x RETURN n")},
          {"a hidden variable read later", "MATCH (n), (m) WITH n MATCH (m) RETURN m",
           parsed_plan("MATCH (n), (m) WITH n MATCH (m) RETURN m")},
          {"a star after it", "MATCH (n), (m) WITH n RETURN *",
           parsed_plan("MATCH (n), (m) WITH n RETURN *")},
          {"a star in a later with", "MATCH (n), (m) WITH n WITH * RETURN n",
           parsed_plan("MATCH (n), (m) WITH n WITH * RETURN n")},
          {"distinct", "MATCH (n) WITH DISTINCT n RETURN n",
           parsed_plan("MATCH (n) WITH DISTINCT n RETURN n")},
          {"a where", "MATCH (n) WITH n WHERE n.x = 1 RETURN n",
           parsed_plan("MATCH (n) WITH n WHERE n.x = 1 RETURN n")},
          {"a computed item", "MATCH (n) WITH n.x AS n RETURN n",
           parsed_plan("MATCH (n) WITH n.x AS n RETURN n")},
          {"a hidden variable read several clauses later",
           "MATCH (n), (m) WITH n, m WITH n UNWIND [1] AS k MATCH (m) RETURN m",
           parsed_plan("MATCH (n), (m) WITH n UNWIND [1] AS k MATCH (m) RETURN m")},
          {"a hidden variable read only before it", "MATCH (n), (m) WHERE m.x = 1 WITH n RETURN n",
           parsed_plan("MATCH (n), (m) WHERE m.x = 1 RETURN n")},
          {"a long chain", "WITH 1 AS x WITH x WITH x WITH x WITH x RETURN x",
           parsed_plan("WITH 1 AS x RETURN x")},
      });
}

TEST(FoldPassThroughWith, KeepsTheRows) {
  // The second query hides m from a following star, so its result must have the column n alone.
  // Folding that WITH would add the city to every row.
  expect_same_results(town(), {"fold_pass_through_with"},
                      {
                          "MATCH (n:Person) WITH n MATCH (n)-[:KNOWS]->(m) RETURN n.name, m.name",
                          "MATCH (n:Person {name: 'Ann'}), (m:City) WITH n RETURN *",
                      },
                      true);
}

TEST(NarrowUnwindSource, MarksAListNothingReadsAgain) {
  // Sets the flag on every UNWIND of the parsed plan, since no query text can express it. The
  // source list itself and all other clauses stay as parsed.
  const auto consumed = [](const char* text) {
    return edited_plan(text, [](CypherQuery& q) {
      for (Clause& c : q.clauses) {
        if (auto* u = c.as<Clause::Unwind>()) u->clause.consume_source = true;
      }
    });
  };
  const char* plain = "WITH [1, 2] AS xs UNWIND xs AS x RETURN x";
  const char* ordered = "WITH [1, 2] AS xs UNWIND xs AS x WITH x ORDER BY x RETURN x";
  // The flag is allowed only if no later clause reads the list. `RETURN x, xs` reads it by name
  // and `RETURN *` reads it implicitly, so both keep the plan unchanged. Unwinding xs under its
  // own name and unwinding a literal list, which has no variable to give up, are left alone too.
  expect_rewrites("narrow_unwind_source",
                  {
                      {"not read again", plain, consumed(plain)},
                      {"with, order by", ordered, consumed(ordered)},
                      {"read again", "WITH [1, 2] AS xs UNWIND xs AS x RETURN x, xs",
                       parsed_plan("WITH [1, 2] AS xs UNWIND xs AS x RETURN x, xs")},
                      {"a star", "WITH [1, 2] AS xs UNWIND xs AS x RETURN *",
                       parsed_plan("WITH [1, 2] AS xs UNWIND xs AS x RETURN *")},
                      {"the same name", "WITH [1, 2] AS xs UNWIND xs AS xs RETURN xs",
                       parsed_plan("WITH [1, 2] AS xs UNWIND xs AS xs RETURN xs")},
                      {"not a variable", "UNWIND [1, 2] AS x RETURN x",
                       parsed_plan("UNWIND [1, 2] AS x RETURN x")},
                  });
}

TEST(NarrowUnwindSource, KeepsTheRows) {
  // The second list is deliberately out of order, so the sort after the UNWIND has real work to do
  // on the elements.
  expect_same_results(town(), {"narrow_unwind_source"},
                      {"WITH [1, 2, 3] AS xs UNWIND xs AS x RETURN x",
                       "WITH [3, 1, 2] AS xs UNWIND xs AS x WITH x ORDER BY x RETURN x"});
}

TEST(DesugarMultiMatchReturnAggregate, GroupsInAWithAndProjectsTheKeys) {
  // The number in a generated key name is the position of the item in the RETURN, not a running
  // count of keys: in `count(*) AS c, a AS x, a.y` the keys sit at 1 and 2 and there is no
  // __dgr_grp_0. The new RETURN then restores the names and order the caller wrote. The rewrite
  // needs at least two MATCH clauses, a key, an aliased aggregate and keys that all use one
  // variable; DISTINCT or a path variable also stops it.
  expect_rewrites(
      "desugar_multi_match_return_aggregate",
      {
          {"property key", "MATCH (a:A) MATCH (b:B) RETURN a.name, count(b) AS n",
           parsed_plan("MATCH (a:A) MATCH (b:B) WITH a.name AS __dgr_grp_0, count(b) AS n "
                       "RETURN __dgr_grp_0 AS `a.name`, n AS n")},
          {"keys keep their aliases and places",
           "MATCH (a) MATCH (b) RETURN count(*) AS c, a AS x, a.y",
           parsed_plan("MATCH (a) MATCH (b) WITH count(*) AS c, a AS __dgr_grp_1, "
                       "a.y AS __dgr_grp_2 RETURN c AS c, __dgr_grp_1 AS x, __dgr_grp_2 AS `a.y`")},
          {"a variable key", "MATCH (a) MATCH (b) RETURN a, sum(b.x) AS s",
           parsed_plan("MATCH (a) MATCH (b) WITH a AS __dgr_grp_0, sum(b.x) AS s "
                       "RETURN __dgr_grp_0 AS a, s AS s")},
          {"keys over two variables", "MATCH (a) MATCH (b) RETURN a.x, b.x, count(*) AS n",
           parsed_plan("MATCH (a) MATCH (b) RETURN a.x, b.x, count(*) AS n")},
          {"an aggregate without alias", "MATCH (a) MATCH (b) RETURN a.x, count(*)",
           parsed_plan("MATCH (a) MATCH (b) RETURN a.x, count(*)")},
          {"no aggregate", "MATCH (a) MATCH (b) RETURN a.x",
           parsed_plan("MATCH (a) MATCH (b) RETURN a.x")},
          {"no key", "MATCH (a) MATCH (b) RETURN count(*) AS n",
           parsed_plan("MATCH (a) MATCH (b) RETURN count(*) AS n")},
          {"distinct", "MATCH (a) MATCH (b) RETURN DISTINCT a.x, count(*) AS n",
           parsed_plan("MATCH (a) MATCH (b) RETURN DISTINCT a.x, count(*) AS n")},
          {"a path", "MATCH p = (a)-->() MATCH (b) RETURN a.x, count(*) AS n",
           parsed_plan("MATCH p = (a)-->() MATCH (b) RETURN a.x, count(*) AS n")},
          {"one match", "MATCH (a) RETURN a.x, count(*) AS n",
           parsed_plan("MATCH (a) RETURN a.x, count(*) AS n")},
      });
}

TEST(DesugarMultiMatchReturnAggregate, KeepsTheRows) {
  // Sorting is the risky part here: a grouping WITH passes on only the keys and the aggregates, so
  // p itself is out of scope by the time ORDER BY names p.name or p.age. The last query sorts by a
  // property of a node returned under an alias.
  expect_same_results(
      town(), {"desugar_multi_match_return_aggregate"},
      {"MATCH (p:Person) MATCH (c:City) RETURN p.name, count(c) AS n ORDER BY p.name",
       "MATCH (p:Person) MATCH (p)-[:KNOWS]->(q) RETURN p.age, collect(q.name) AS names "
       "ORDER BY p.age DESC",
       "MATCH (p:Person) MATCH (c:City) RETURN p AS who, count(*) AS n ORDER BY who.name"});
}

}  // namespace
}  // namespace rewrite_passes_tests
}  // namespace tarnel::engine::cypher
