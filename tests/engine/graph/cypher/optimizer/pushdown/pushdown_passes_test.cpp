/*
 * Checks the passes that move work from later clauses into MATCH or a grouping clause: WHERE
 * conditions, relationship tests, LIMIT and DISTINCT. Plan tests run one row of the pass table and
 * compare the rendered clauses with a plan made by parsing a query and writing in the fields the
 * pass should set; a bare parsed plan of the same query means the pass must leave it alone. Row
 * tests run whole queries on the town graph with the pass on and off and expect equal results.
 */
#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/plan_edits.h"
#include "tests/engine/graph/cypher/optimizer/town_graph.h"

namespace tarnel::engine::cypher {
namespace pushdown_passes_tests {
namespace {

using testing::edited_plan;
using testing::expect_same_results;
using testing::match_at;
using testing::parsed_plan;
using testing::town;

using testing::Rewrite;

void expect_rewrites(std::string_view row, const std::vector<Rewrite>& cases,
                     const QueryParams& params = {}, bool in_call_body = false) {
  testing::expect_rewrites(town(), row, cases, params, in_call_body);
}

// Adds the inline condition to the first node element named `variable` of the MATCH at `at`.
std::function<void(CypherQuery&)> with_condition(std::string variable, std::string key,
                                                 PropertyCondition condition, std::size_t at = 0) {
  // Captures by value because the edit runs after with_condition has returned and its parameters
  // are gone.
  return [=](CypherQuery& q) {
    for (Pattern& pattern : match_at(q, at).patterns) {
      for (PatternElement& element : pattern.elements) {
        NodePattern* node = element.node();
        // Edges give a null node and are passed over. If no node has this name, the query stays as
        // parsed and the expected plan carries no condition.
        if (node == nullptr || node->variable != variable) continue;
        // A node written without a property map has no map to insert into, so an empty one is made
        // first.
        if (!node->properties) node->properties.emplace();
        node->properties->insert_or_assign(key, condition);
        return;
      }
    }
  };
}

TEST(PushWhereIntoMatch, MovesNodeConditionsIntoThePattern) {
  QueryParams params;
  params.emplace("p", Value::int64(5));
  const PropertyCondition over_30 = PropertyCondition::GreaterThan{Value::int64(30)};
  const PropertyCondition is_1 = PropertyCondition::Equals{Value::int64(1)};
  // The pass has two rows in the table, and both must give the same plans.
  for (const char* row : {"push_where_into_match.1", "push_where_into_match.2"}) {
    SCOPED_TRACE(row);
    // When every condition can be pushed, the pattern gains it and the WHERE is kept whole; when
    // only some can, the WHERE shrinks to the rest. So "n.age > 30 AND n.x + 1 = 2 AND n.y - 1 =
    // 0" loses its first part only, since the other two compare arithmetic rather than a plain
    // property. A parameter enters the pattern as its value, 5 for $p, while the WHERE still names
    // $p.
    expect_rewrites(
        row,
        {
            {"everything pushed: the WHERE stays", "MATCH (n:P) WHERE n.age > 30 RETURN n",
             edited_plan("MATCH (n:P) WHERE n.age > 30 RETURN n",
                         with_condition("n", "age", over_30))},
            {"a remainder stays",
             "MATCH (n:P) WHERE n.age > 30 AND n.x + 1 = 2 AND n.y - 1 = 0 RETURN n",
             edited_plan("MATCH (n:P) WHERE n.x + 1 = 2 AND n.y - 1 = 0 RETURN n",
                         with_condition("n", "age", over_30))},
            {"a parameter", "MATCH (n) WHERE n.x = $p RETURN n",
             edited_plan("MATCH (n) WHERE n.x = $p RETURN n",
                         with_condition("n", "x", PropertyCondition::Equals{Value::int64(5)}))},
            {"optional match keeps its WHERE when nothing remains",
             "OPTIONAL MATCH (n)-->(m) WHERE m.x = 1 RETURN m",
             edited_plan("OPTIONAL MATCH (n)-->(m) WHERE m.x = 1 RETURN m",
                         with_condition("m", "x", is_1))},
            {"optional match keeps the remainder",
             "OPTIONAL MATCH (n)-->(m) WHERE m.x = 1 AND m.y + 1 = 2 RETURN m",
             edited_plan("OPTIONAL MATCH (n)-->(m) WHERE m.y + 1 = 2 RETURN m",
                         with_condition("m", "x", is_1))},
            {"a later match", "MATCH (a) MATCH (n) WHERE n.x = 1 RETURN n",
             edited_plan("MATCH (a) MATCH (n) WHERE n.x = 1 RETURN n",
                         with_condition("n", "x", is_1, 1))},
            {"nothing pushable", "MATCH (n) WHERE n.x + 1 = 2 RETURN n",
             parsed_plan("MATCH (n) WHERE n.x + 1 = 2 RETURN n")},
        },
        params);
  }
}

TEST(PushWhereIntoMatch, KeepsTheRows) {
  // Both rows are skipped together, because either one left running would still push the
  // conditions and the comparison would prove nothing. Rows are compared as sorted lists, so a
  // pass may change their order.
  expect_same_results(
      town(), {"push_where_into_match.1", "push_where_into_match.2"},
      {"MATCH (n:Person) WHERE n.age > 30 AND n.age <= 41 RETURN n.name",
       "MATCH (n:Person)-[:KNOWS]->(m) WHERE m.age < 40 AND n.name STARTS WITH 'A' RETURN m.name",
       "MATCH (n:Person) OPTIONAL MATCH (n)-[:KNOWS]->(m) WHERE m.age = 29 RETURN n.name, m.name",
       "MATCH (a:Person {name: 'Bob'}) MATCH (b:Person) WHERE b.age = a.age RETURN b.name"},
      true);
}

TEST(ExtractPushableRelPredicates, MovesRelationshipTestsIntoEdgeFilters) {
  // Builds the expected plan from a text that already lacks the moved test, then sets the filter
  // on each edge of the first pattern, anchored at the source.
  const auto filtered = [](const char* text, EdgeFilterPredicate predicate) {
    return edited_plan(text, [=](CypherQuery& q) {
      for (PatternElement& e : match_at(q, 0).patterns.front().elements) {
        if (EdgePattern* edge = e.edge()) {
          edge->edge_filter = RelEdgeFilter{predicate, EdgeFilterAnchor::Source};
        }
      }
    });
  };
  const EdgeFilterPredicate since_2000 =
      EdgeFilterPredicate::Property{"since", EdgeFilterOp::Gt, Value::int64(2000)};
  // Unlike the node pushdown above, a test that moves into the edge filter leaves the WHERE, and a
  // WHERE with nothing left disappears, as does one that is trivially true. In "startNode(r) = b"
  // the node b is the far end seen from the source anchor a, hence the peer predicate.
  expect_rewrites(
      "extract_pushable_rel_predicates",
      {
          {"the whole WHERE", "MATCH (a)-[r:R]->(b) WHERE r.since > 2000 RETURN b",
           filtered("MATCH (a)-[r:R]->(b) RETURN b", since_2000)},
          {"a remainder stays", "MATCH (a)-[r:R]->(b) WHERE r.since > 2000 AND b.x = 1 RETURN b",
           filtered("MATCH (a)-[r:R]->(b) WHERE b.x = 1 RETURN b", since_2000)},
          {"the peer end", "MATCH (a)-[r]-(b) WHERE startNode(r) = b RETURN a",
           filtered("MATCH (a)-[r]-(b) RETURN a", EdgeFilterPredicate::StartNodeIsPeer{})},
          {"a trivially true WHERE", "MATCH (n) WHERE true = true RETURN n",
           parsed_plan("MATCH (n) RETURN n")},
          {"a variable-length edge", "MATCH (a)-[r*1..2]->(b) WHERE a.x = 1 RETURN b",
           parsed_plan("MATCH (a)-[r*1..2]->(b) WHERE a.x = 1 RETURN b")},
          {"an optional match", "OPTIONAL MATCH (a)-[r]->(b) WHERE r.w = 1 RETURN b",
           parsed_plan("OPTIONAL MATCH (a)-[r]->(b) WHERE r.w = 1 RETURN b")},
      });
}

TEST(ExtractPushableRelPredicates, KeepsTheRows) {
  // The second query mixes an edge test with a node test, so the filter and the remaining WHERE
  // must together select the same rows.
  expect_same_results(
      town(), {"extract_pushable_rel_predicates"},
      {"MATCH (a:Person)-[r:KNOWS]->(b) WHERE r.since > 2000 RETURN a.name, b.name",
       "MATCH (a:Person)-[r:KNOWS]->(b) WHERE r.since >= 2000 AND b.age < 40 RETURN b.name"},
      true);
}

TEST(PushLimitIntoMatch, TurnsALeadingLimitIntoAMatchHint) {
  // The text passed in has no LIMIT: the pass removes that clause and leaves its number on the
  // MATCH.
  const auto hinted = [](const char* text, std::uint64_t n) {
    return edited_plan(text, [=](CypherQuery& q) { match_at(q, 0).limit_hint = n; });
  };
  // These cases must come out the same inside and outside a CALL body. The hint needs a literal
  // count above zero and a MATCH that comes first. DISTINCT, aggregates and HAVING block it
  // because they change the number of rows after the MATCH: with "count(n) LIMIT 1", stopping
  // after one match would return a count of 1 at most.
  const std::vector<Rewrite> shared = {
      {"three clauses", "MATCH (n) RETURN n LIMIT 10", hinted("MATCH (n) RETURN n", 10)},
      {"single nodes", "MATCH (a), (b) RETURN a LIMIT 5", hinted("MATCH (a), (b) RETURN a", 5)},
      {"a longer pattern beside a node", "MATCH (a), (b)-->(c) RETURN a LIMIT 5",
       parsed_plan("MATCH (a), (b)-->(c) RETURN a LIMIT 5")},
      {"limit 0", "MATCH (n) RETURN n LIMIT 0", parsed_plan("MATCH (n) RETURN n LIMIT 0")},
      {"a parameter", "MATCH (n) RETURN n LIMIT $k", parsed_plan("MATCH (n) RETURN n LIMIT $k")},
      {"distinct", "MATCH (n) RETURN DISTINCT n LIMIT 10",
       parsed_plan("MATCH (n) RETURN DISTINCT n LIMIT 10")},
      {"an aggregate", "MATCH (n) RETURN count(n) LIMIT 1",
       parsed_plan("MATCH (n) RETURN count(n) LIMIT 1")},
      {"a having", "MATCH (n) RETURN n.x AS x HAVING x > 1 LIMIT 2",
       parsed_plan("MATCH (n) RETURN n.x AS x HAVING x > 1 LIMIT 2")},
      {"the left side of a union", "MATCH (n) RETURN n LIMIT 1 UNION MATCH (n) RETURN n",
       hinted("MATCH (n) RETURN n UNION MATCH (n) RETURN n", 1)},
      {"not the first clause", "UNWIND [1] AS x MATCH (n) RETURN n LIMIT 3",
       parsed_plan("UNWIND [1] AS x MATCH (n) RETURN n LIMIT 3")},
  };
  expect_rewrites("push_limit_into_match", shared);
  expect_rewrites("push_limit_into_match", shared, {}, true);

  const char* where = "MATCH (n) WHERE n.x > 1 RETURN n LIMIT 10";
  // With a WHERE the hint is set only for a single pattern outside PROFILE and CALL bodies; the
  // WHERE itself stays in the plan. The PROFILE case expects the plan of the text without that
  // word, as the prefix is not part of the rendered clauses.
  expect_rewrites("push_limit_into_match",
                  {{"a WHERE", where, hinted("MATCH (n) WHERE n.x > 1 RETURN n", 10)},
                   {"a WHERE and two patterns", "MATCH (a), (b) WHERE a.x > 1 RETURN a LIMIT 5",
                    parsed_plan("MATCH (a), (b) WHERE a.x > 1 RETURN a LIMIT 5")},
                   {"a WHERE under PROFILE", "PROFILE MATCH (n) WHERE n.x > 1 RETURN n LIMIT 10",
                    parsed_plan(where)}});
  expect_rewrites("push_limit_into_match", {{"a WHERE in a CALL body", where, parsed_plan(where)}},
                  {}, true);
}

TEST(PushLimitIntoMatch, CountsOnlyRowsThatPassTheWhere) {
  // Ann, the first person, fails the WHERE; so do later people.
  expect_same_results(
      town(), {"push_limit_into_match"},
      {"MATCH (n:Person) WHERE n.age - 30 < 6 RETURN n.name LIMIT 2",
       "PROFILE MATCH (n:Person) WHERE n.age - 30 < 6 RETURN n.name LIMIT 2",
       "CALL () { MATCH (n:Person) WHERE n.age - 30 < 6 RETURN n.name AS name LIMIT 2 } "
       "RETURN name",
       "UNWIND [1, 2] AS k CALL (k) { MATCH (n:Person) WHERE n.age - 30 < 6 "
       "RETURN n.name AS name LIMIT 2 } RETURN k, name",
       "UNWIND [1, 2] AS k CALL (k) { MATCH (n:Person) RETURN n.name AS name LIMIT 2 } "
       "RETURN k, name",
       "MATCH (a:Person), (b:City) RETURN a.name, b.name LIMIT 3",
       "MATCH (n:Person) RETURN n.name LIMIT 2",
       "MATCH (n:Person) RETURN n.name AS x, n.age AS a HAVING a < 30 LIMIT 1",
       "MATCH (n:Person) RETURN n.name AS x LIMIT 1 UNION ALL MATCH (c:City) RETURN c.name AS x"});
  // Equal rows would also result from a pass that did nothing, so this confirms that it really
  // changed the first query.
  EXPECT_TRUE(testing::pass_changed(town(),
                                    "MATCH (n:Person) WHERE n.age - 30 < 6 RETURN n.name LIMIT 2",
                                    "push_limit_into_match"));
}

TEST(PushLimitIntoAggregate, GivesAGroupingClauseALimitHint) {
  // Here the LIMIT clause stays and the grouping clause only gains a hint. Without a key there is
  // a single group and nothing to cut. HAVING may drop groups, so the first three formed need not
  // be the three returned, and DISTINCT may merge rows after grouping.
  expect_rewrites("push_limit_into_aggregate",
                  {
                      {"return", "MATCH (n) RETURN n.type, count(*) LIMIT 3",
                       edited_plan("MATCH (n) RETURN n.type, count(*) LIMIT 3",
                                   [](CypherQuery& q) {
                                     // Index 1 is the clause right after the MATCH, the one that
                                     // does the grouping.
                                     q.clauses[1].as<Clause::Return>()->clause.group_limit_hint = 3;
                                   })},
                      {"with", "MATCH (n) WITH n.type AS t, count(*) AS c LIMIT 2 RETURN t, c",
                       edited_plan("MATCH (n) WITH n.type AS t, count(*) AS c LIMIT 2 RETURN t, c",
                                   [](CypherQuery& q) {
                                     q.clauses[1].as<Clause::With>()->clause.group_limit_hint = 2;
                                   })},
                      {"no key", "MATCH (n) RETURN count(*) LIMIT 3",
                       parsed_plan("MATCH (n) RETURN count(*) LIMIT 3")},
                      {"distinct", "MATCH (n) RETURN DISTINCT n.type, count(*) LIMIT 3",
                       parsed_plan("MATCH (n) RETURN DISTINCT n.type, count(*) LIMIT 3")},
                      {"a having", "MATCH (n) RETURN n.type, count(*) AS c HAVING c > 1 LIMIT 3",
                       parsed_plan("MATCH (n) RETURN n.type, count(*) AS c HAVING c > 1 LIMIT 3")},
                      {"no aggregate", "MATCH (n) RETURN n.type LIMIT 3",
                       parsed_plan("MATCH (n) RETURN n.type LIMIT 3")},
                  });
}

TEST(PushLimitIntoAggregate, KeepsTheRows) {
  // The hint may limit how many groups are formed but not how many rows each one counts: the
  // single city returned by "LIMIT 1" must still count all its people.
  expect_same_results(town(), {"push_limit_into_aggregate"},
                      {"MATCH (n:Person) RETURN n.age, count(*) AS c LIMIT 2",
                       "MATCH (n:Person)-[:LIVES_IN]->(c) RETURN c.name, count(n) AS k LIMIT 1"});
}

TEST(PushDistinctIntoMatch, GivesTheMatchADistinctNodeHint) {
  // Only the hint is added; the text, including its DISTINCT, stays as written. The flag is false
  // when DISTINCT applies to the returned rows and true when only aggregates make repeated nodes
  // irrelevant.
  const auto hinted = [](const char* text, const char* var, bool aggregate_only) {
    return edited_plan(text, [=](CypherQuery& q) {
      match_at(q, 0).distinct_node_hint = DistinctNodeHint{var, aggregate_only};
    });
  };
  const char* distinct = "MATCH (a)-->(b) RETURN DISTINCT b";
  const char* props = "MATCH (a)-->(b) RETURN DISTINCT b.name, b.age";
  const char* counted = "MATCH (a)-->(b) RETURN count(DISTINCT b)";
  // No DISTINCT is needed here, because seeing the same node twice cannot change a minimum or
  // maximum. A plain count(b) does change with repeats, so the case below expects no hint.
  const char* extremes = "MATCH (a)-->(b) RETURN min(b.x) AS lo, max(b.y) AS hi";
  const char* where = "MATCH (a)-->(b) WHERE a.x = 1 RETURN DISTINCT b";
  // A hint needs one pattern and one node variable behind everything returned. With "DISTINCT a,
  // b", keeping one row for each b would lose pairs that differ only in a.
  expect_rewrites("push_distinct_into_match",
                  {
                      {"distinct node", distinct, hinted(distinct, "b", false)},
                      {"distinct properties", props, hinted(props, "b", false)},
                      {"distinct count", counted, hinted(counted, "b", true)},
                      {"min and max", extremes, hinted(extremes, "b", true)},
                      {"a WHERE between", where, hinted(where, "b", false)},
                      {"a plain count", "MATCH (a)-->(b) RETURN count(b)",
                       parsed_plan("MATCH (a)-->(b) RETURN count(b)")},
                      {"two patterns", "MATCH (a), (b) RETURN DISTINCT b",
                       parsed_plan("MATCH (a), (b) RETURN DISTINCT b")},
                      {"two variables", "MATCH (a)-->(b) RETURN DISTINCT a, b",
                       parsed_plan("MATCH (a)-->(b) RETURN DISTINCT a, b")},
                      {"an edge variable", "MATCH (a)-[r]->(b) RETURN DISTINCT r",
                       parsed_plan("MATCH (a)-[r]->(b) RETURN DISTINCT r")},
                  });
}

TEST(PushDistinctIntoMatch, KeepsTheRows) {
  // The WHERE queries matter most: one b can be reached from several people. If a person aged 41
  // fails the test (41 - 30 = 11) and one aged 35 passes (5), b must still be returned, so a row
  // that fails the WHERE may not mark b as already seen.
  expect_same_results(town(), {"push_distinct_into_match"},
                      {"MATCH (a:Person)-[:KNOWS]->(b) RETURN DISTINCT b.name",
                       "MATCH (a:Person)-[:KNOWS]->(b) RETURN count(DISTINCT b) AS c",
                       "MATCH (a:Person)-[:KNOWS]->(b) WHERE a.age - 30 < 6 RETURN DISTINCT b.name",
                       "UNWIND [1] AS k MATCH (a:Person)-[:KNOWS]->(b) WHERE a.age - 30 < 6 "
                       "RETURN DISTINCT b.name"},
                      true);
}

}  // namespace
}  // namespace pushdown_passes_tests
}  // namespace tarnel::engine::cypher
