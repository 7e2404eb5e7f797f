/*
 * Checks the walkers that gather variable names from parsed Cypher: the names an expression or
 * clause mentions, the names a clause binds, and the scope left after a clause. Most tests parse
 * query text with parse, pass one expression or clause to a walker that fills a NameSet, and
 * compare through sorted, so the set's iteration order does not matter. Clauses are picked by
 * position, and a WHERE is a clause of its own after its MATCH. The last test covers the search
 * for aggregates inside predicates.
 */
#include "engine/graph/cypher/parser/variable_walkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace variable_walkers_tests {
namespace {

// A text that does not parse is recorded as a non-fatal failure and yields an empty query, so the
// caller goes on and its clauses.at(0) fails rather than reading a missing clause.
CypherQuery parse(const std::string& text) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  return query ? std::move(*query) : CypherQuery{};
}

// Sorts the collected names only, so a wanted list must already be written in ascending order.
std::vector<std::string> sorted(const NameSet& names) {
  std::vector<std::string> out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

using Names = std::vector<std::string>;

struct Case {
  std::string name;
  std::string text;
  Names want;
};

TEST(CollectExpressionVariables, ReportsEveryMentionedVariable) {
  // Local names are not subtracted: the comprehension's own x is reported next to list and n, and
  // reduce reports acc and y. Map keys and parameters are not variables, so {k: v, w: 1} gives v
  // alone.
  const std::vector<Case> cases = {
      {"comprehension keeps its own variable",
       "[x IN list WHERE x > n.age | x * 2]",
       {"list", "n", "x"}},
      {"map projection values", "n {.name, .*, total: m.size}", {"m", "n"}},
      {"case operand, conditions, results",
       "CASE a WHEN b THEN c ELSE d END",
       {"a", "b", "c", "d"}},
      {"searched case predicate", "CASE WHEN p.x IS NULL THEN 1 END", {"p"}},
      {"reduce", "reduce(acc = s, y IN ys | acc + y)", {"acc", "s", "y", "ys"}},
      {"quantifier", "any(q IN qs WHERE q = r)", {"q", "qs", "r"}},
      {"slice and index", "a[b..c][d]", {"a", "b", "c", "d"}},
      {"map literal values only", "{k: v, w: 1}", {"v"}},
      {"literals and parameters", "1 + $p", {}},
      {"window partition and order", "rank() OVER (PARTITION BY a ORDER BY b)", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CypherQuery q = parse("RETURN " + c.text + " AS out");
    NameSet names;
    // Only the item's expression is passed, so the alias out never reaches the set.
    collect_expression_variables(
        q.clauses.at(0).as<Clause::Return>()->clause.items.at(0).expression, names);
    EXPECT_EQ(sorted(names), c.want);
  }
}

TEST(CollectPredicateVariables, WalksPatternsOfExists) {
  const CypherQuery q = parse(
      "MATCH (a) WHERE EXISTS { (a)-[:R]->(b {k: c.v}) WHERE b.x = d } AND a:Person RETURN a");
  ASSERT_TRUE(q.clauses.at(1).is<Clause::Where>());
  NameSet names;
  // b comes from the pattern inside EXISTS, c from that pattern's property map and d from the
  // inner WHERE.
  collect_clause_variables(q.clauses.at(1), names);
  EXPECT_EQ(sorted(names), (Names{"a", "b", "c", "d"}));
  NameSet match_names;
  collect_clause_variables(q.clauses.at(0), match_names);
  EXPECT_EQ(sorted(match_names), (Names{"a"}));
}

TEST(CollectClauseBoundNames, NamesWhatEachClauseIntroduces) {
  const std::vector<Case> cases = {
      {"property access binds nothing", "RETURN n.name", {}},
      {"bare variable", "RETURN n", {"n"}},
      {"alias", "RETURN n.name AS name", {"name"}},
      {"unwind binds its alias", "UNWIND xs AS x", {"x"}},
      {"match binds nodes, edges and paths",
       "MATCH p = (a)-[r]->(b {k: $v})",
       {"a", "b", "p", "r"}},
      {"yield alias or name", "CALL db.labels() YIELD label AS l, count", {"count", "l"}},
      {"subquery binds its column texts", "CALL { MATCH (n) RETURN n.name }", {"n.name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The other clauses get a closing RETURN so that they form a whole query; the clause under
    // test stays at index 0.
    const CypherQuery q = parse(c.text + (c.text.starts_with("RETURN") ? "" : " RETURN 1"));
    NameSet names;
    collect_clause_bound_names(q.clauses.at(0), names);
    EXPECT_EQ(sorted(names), c.want);
  }
}

TEST(CollectClauseVariables, UnwindMentionsOnlyItsList) {
  const CypherQuery q = parse("UNWIND xs AS x RETURN x");
  NameSet names;
  collect_clause_variables(q.clauses.at(0), names);
  EXPECT_EQ(sorted(names), (Names{"xs"}));
}

TEST(CollectClauseBoundNames, SubqueryWithoutReturnBindsNothing) {
  CypherQuery body = parse("MATCH (n) RETURN n");
  // Dropping the RETURN leaves a body with only MATCH (n), and n must not leak out of the
  // subquery.
  body.clauses.pop_back();
  const Clause clause = Clause::CallSubquery{SubqueryImport::All{}, Box<CypherQuery>(body)};
  NameSet bound;
  collect_clause_bound_names(clause, bound);
  EXPECT_TRUE(bound.empty());
}

TEST(UpdateScopeAfterClause, WithReplacesTheScopeUnlessItHasAStar) {
  const std::vector<Case> cases = {
      {"with without star", "MATCH (a)-->(b)-->(c) WITH a, b RETURN a", {"a", "b"}},
      {"with star keeps", "MATCH (a)-->(b)-->(c) WITH *, a.x AS y RETURN a", {"a", "b", "c", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CypherQuery q = parse(c.text);
    NameSet scope;
    // The same set is updated in place, so the calls must follow clause order. After MATCH it
    // holds a, b and c; WITH a, b then drops c, while WITH *, a.x AS y keeps all three and adds y.
    update_scope_after_clause(scope, q.clauses.at(0));
    update_scope_after_clause(scope, q.clauses.at(1));
    EXPECT_EQ(sorted(scope), c.want);
  }
}

TEST(QueryReferencesNames, ListsPatternBoundNamesOnce) {
  const CypherQuery q =
      parse("MATCH (a)-[r]->(x) WHERE b.k = 1 RETURN a UNION MATCH (b) RETURN b AS a");
  std::vector<std::string> out;
  // a is requested twice but listed once. b is not listed here although the first WHERE mentions
  // it; with the flag true it is.
  query_references_names(q, {"a", "b", "a"}, false, out);
  EXPECT_EQ(out, (Names{"a"}));
  out.clear();
  query_references_names(q, {"a", "b", "a"}, true, out);
  EXPECT_EQ(out, (Names{"a", "b"}));
  out.clear();
  query_references_names(q, {}, true, out);
  EXPECT_TRUE(out.empty());
}

TEST(PredicateContainsAggregate, LooksIntoExistsOnlyThroughItsWhere) {
  const CypherQuery q = parse("MATCH (a) WHERE EXISTS { (a)-->(b) } RETURN a");
  ASSERT_TRUE(q.clauses.at(1).is<Clause::Where>());
  Predicate::Exists exists =
      std::get<Predicate::Exists>(q.clauses.at(1).as<Clause::Where>()->clause.predicate.kind);
  EXPECT_FALSE(predicate_contains_aggregate(Predicate(exists)));
  // The pattern stays as it was, so the change from false to true is due to count(x) > 1 in the
  // where_clause alone.
  exists.where_clause = box(Predicate(Predicate::Comparison{
      Expression(Expression::FunctionCall{"count", {Expression(Expression::Variable{"x"})}, false}),
      ComparisonOp::GreaterThan, Expression(Expression::Literal{Value::int64(1)})}));
  EXPECT_TRUE(predicate_contains_aggregate(Predicate(exists)));
  EXPECT_TRUE(predicate_contains_aggregate(Predicate(Predicate::Not{box(Predicate(exists))})));
}

}  // namespace
}  // namespace variable_walkers_tests
}  // namespace tarnel::engine::cypher
