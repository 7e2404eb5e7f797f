// The optimised plans of grouping WITHs, counts beside constants (alone and in UNION arms),
// OPTIONAL MATCH groups keyed by a node, and UNWINDs behind a LIMIT give the rows (or the error) of
// the same query run as parsed, on every backend; each case also checks that the optimised plan
// took the shorter road it is meant to test.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace query_shape_differential_test {
namespace {

using fused_test::optimised;
using fused_test::run_text;
using fused_test::RunOptions;
using match_test::Backend;

using PlanCheck = std::function<bool(const CypherQuery&)>;

// Looks only at the query's own clause list. A clause inside a CALL { } body or in a later arm of
// a UNION is not seen, so checks built on this speak for the outer level; body_never_uses and
// both_arms_counted go one level down themselves.
template <class C>
bool has_clause(const CypherQuery& query) {
  for (const Clause& clause : query.clauses) {
    if (clause.is<C>()) return true;
  }
  return false;
}

// For fused operators that take the place of the opening MATCH: the operator has to be the very
// first clause, not merely present. An empty plan fails the check instead of reaching front().
template <class C>
PlanCheck leads_with() {
  return [](const CypherQuery& q) { return !q.clauses.empty() && q.clauses.front().is<C>(); };
}

// The clause may stand anywhere at the outer level, unlike with leads_with.
template <class C>
PlanCheck uses() {
  return [](const CypherQuery& q) { return has_clause<C>(q); };
}

// Guards shapes that must not be fused, such as a grouping WITH keyed by the node itself. It
// proves only the absence of C, so a plan with some other fused clause passes too. With
// Clause::Match it works the other way round: the plan must have replaced the MATCH.
template <class C>
PlanCheck never_uses() {
  return [](const CypherQuery& q) { return !has_clause<C>(q); };
}

// Some CALL { } body holds no clause of kind C.
template <class C>
PlanCheck body_never_uses() {
  return [](const CypherQuery& q) {
    for (const Clause& clause : q.clauses) {
      const auto* call = clause.as<Clause::CallSubquery>();
      // The first CALL { } decides the answer; bodies after it are not looked at.
      if (call != nullptr) return !has_clause<C>(*call->body);
    }
    // Without a CALL { } the check fails, so a plan that lost the subquery cannot pass merely for
    // having no C in it.
    return false;
  };
}

// Both arms of a UNION lead with a fused count.
PlanCheck both_arms_counted() {
  return [](const CypherQuery& q) {
    // The Union clause ends the first arm's list and holds the query that follows, so the front of
    // q is where the first arm starts and the front of the held query is where the second does.
    if (q.clauses.empty() || !q.clauses.back().is<Clause::Union>()) return false;
    const CypherQuery& rest = *q.clauses.back().as<Clause::Union>()->clause.query;
    const auto counted = [](const CypherQuery& arm) {
      // One of these three fused counts will do; the two arms need not use the same one.
      return !arm.clauses.empty() && (arm.clauses.front().is<Clause::FusedCountTypedEdge>() ||
                                      arm.clauses.front().is<Clause::FusedCountTypedNode>() ||
                                      arm.clauses.front().is<Clause::FusedCountAll>());
    };
    // One fused arm is not enough. In the deduplicated case each Ghost arm gives ('a', 0), and
    // UNION leaves a single row of the two.
    return counted(q) && counted(rest);
  };
}

// The cap is the number of rows the following WITH can use, skipped ones included: range(10, 1,
// -3) behind WITH i SKIP 1 LIMIT 2 needs 10, 7 and 4, so the cap is 1 + 2 = 3, and 7 and 4 remain.
// With a cap of 2 the 4 would be missing.
PlanCheck unwind_capped_at(std::uint64_t cap) {
  return [cap](const CypherQuery& q) {
    for (const Clause& clause : q.clauses) {
      const auto* u = clause.as<Clause::Unwind>();
      // An UNWIND without a cap has an empty row_cap, which equals no number, not even 0, so LIMIT
      // 0 still has to show up as a cap of 0. Where a query has several UNWINDs, one with the
      // right cap is enough.
      if (u != nullptr && u->clause.row_cap == cap) return true;
    }
    return false;
  };
}

// For shapes that must keep the full UNWIND. UNWIND [1, 1, 2, 3] AS i WITH DISTINCT i LIMIT 2
// yields 1 and 2, but an UNWIND stopped after two elements would leave only 1.
PlanCheck unwind_uncapped() {
  return [](const CypherQuery& q) {
    for (const Clause& clause : q.clauses) {
      // The first UNWIND settles the answer, and a plan without one fails.
      if (const auto* u = clause.as<Clause::Unwind>()) return !u->clause.row_cap.has_value();
    }
    return false;
  };
}

// One query and the check its optimised plan must pass. The expected rows are not written down,
// because they come from running the query as parsed.
struct Case {
  std::string name;
  std::string query;
  PlanCheck plan;
  // Stays at the defaults except in the cases that end in {50, false} and {5, false}, where the
  // number is the row budget.
  RunOptions options = {};
};

// Each case needs a check on its plan: without one, a query the optimiser left alone would be
// compared with itself and test nothing. The Ghost label stands for input without nodes, where the
// form of the grouping matters: with a key there is no group and so no row, while without keys a
// single row with n = 0 comes out.
std::vector<Case> cases() {
  using FusedScan = Clause::FusedNodeScanAggregate;
  using FusedOptional = Clause::FusedOptionalMatchAggregate;
  // Names need care where a plan is shortened. After WITH p.age AS age, count(*) AS n the name p
  // is out of scope, so a later MATCH (p:City) binds it anew; a fused clause that left p bound
  // would tie that MATCH to a person. The same holds for UNWIND ... AS p and for q and d after the
  // node groups. In the OPTIONAL MATCH groups a person without a KNOWS edge still has one row with
  // d null, so count(*) is 1 where count(d) is 0.
  return {
      // Grouping WITH over a node scan.
      {"grouping WITH with a WHERE on its groups and a top-k after",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n, avg(p.age) AS a WHERE n > 1 "
       "RETURN age, n, a ORDER BY n DESC, age LIMIT 5",
       leads_with<FusedScan>()},
      {"grouping WITH with tied counts in first-seen order",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n RETURN age, n", leads_with<FusedScan>()},
      {"grouping WITH of two keys",
       "MATCH (p) WITH labels(p) AS l, p.age % 2 AS parity, count(*) AS n, sum(p.age) AS s "
       "RETURN l, parity, n, s",
       leads_with<FusedScan>()},
      {"grouping WITH on a missing property groups nulls",
       "MATCH (p:Person) WITH p.nickname AS nick, count(p.nickname) AS named, count(*) AS n, "
       "min(p.name) AS first RETURN nick, named, n, first",
       leads_with<FusedScan>()},
      {"grouping WITH over no nodes, keyed",
       "MATCH (p:Ghost) WITH p.age AS age, count(*) AS n RETURN age, n", leads_with<FusedScan>()},
      {"grouping WITH over no nodes, without keys",
       "MATCH (p:Ghost) WITH count(*) AS n, sum(p.age) AS s, max(p.name) AS m RETURN n, s, m",
       leads_with<FusedScan>()},
      {"DISTINCT grouping WITH",
       "MATCH (p:Person) WITH DISTINCT p.age % 2 AS parity, count(*) AS n RETURN parity, n",
       leads_with<FusedScan>()},
      {"grouping WITH after a MATCH WHERE",
       "MATCH (p:Person) WHERE p.age > 20 WITH p.age AS age, min(p.name) AS lo, max(p.name) AS "
       "hi RETURN age, lo, hi",
       leads_with<FusedScan>()},
      {"grouping WITH whose node name comes again later",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n MATCH (p:City) RETURN age, n, p.name "
       "AS city ORDER BY age, city",
       leads_with<FusedScan>()},
      {"grouping WITH whose node name is unwound later",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n UNWIND [age, n] AS p "
       "RETURN age, p ORDER BY age, p",
       leads_with<FusedScan>()},
      {"grouping WITH in a CALL { } that imports stays unfused",
       "UNWIND [20, 22] AS age CALL { WITH age MATCH (p:Person) WHERE p.age = age "
       "WITH p.name AS name, count(*) AS n RETURN collect(name) AS names } RETURN age, names",
       body_never_uses<FusedScan>()},
      {"grouping WITH followed by a MATCH of other names",
       "MATCH (p:Person) WITH p.age AS age, count(*) AS n MATCH (c:City) RETURN age, n, c.name "
       "AS city ORDER BY age, city",
       leads_with<FusedScan>()},
      {"grouping WITH keyed by the node itself stays unfused",
       "MATCH (p:Person) WITH p, count(*) AS n RETURN p.name AS name, n", never_uses<FusedScan>()},

      // Searched CASEs and DISTINCT counts on a node scan.
      {"searched CASE keys with a null branch",
       "MATCH (p) RETURN CASE WHEN p.age >= 22 THEN 'older' WHEN p.age IS NULL THEN p.name "
       "ELSE p.age END AS band, count(*) AS n, min(p.name) AS first",
       leads_with<FusedScan>()},
      {"searched CASE without ELSE over no nodes",
       "MATCH (p:Ghost) RETURN CASE WHEN p.age > 1 THEN 'a' END AS band, count(*) AS n",
       leads_with<FusedScan>()},
      {"searched CASE inside an aggregate",
       "MATCH (p:Person) RETURN sum(CASE WHEN p.age % 2 = 0 THEN p.age END) AS even, "
       "count(CASE WHEN p.nickname IS NOT NULL THEN 1 END) AS nicknamed",
       leads_with<FusedScan>()},
      {"distinct counts of mixed and missing values",
       "MATCH (p) RETURN count(DISTINCT p.age) AS ages, count(DISTINCT p.name) AS names, "
       "count(DISTINCT p.nickname) AS nicks",
       leads_with<FusedScan>()},
      {"distinct counts over no nodes", "MATCH (p:Ghost) RETURN count(DISTINCT p.age) AS ages",
       leads_with<FusedScan>()},

      // DISTINCT values of a node scan.
      {"distinct values in first-seen order, null among them",
       "MATCH (p) RETURN DISTINCT p.age AS age", leads_with<FusedScan>()},
      {"distinct pairs of values",
       "MATCH (p) WHERE p.age < 22 RETURN DISTINCT p.age % 2 AS parity, labels(p) AS l, "
       "p.nickname AS nick",
       leads_with<FusedScan>()},
      {"distinct values of no nodes", "MATCH (p:Ghost) RETURN DISTINCT p.age AS age",
       leads_with<FusedScan>()},
      {"distinct values ordered and limited",
       "MATCH (p:Person) RETURN DISTINCT p.age AS age ORDER BY age DESC LIMIT 2",
       never_uses<Clause::Match>()},
      {"distinct nodes stay on the matcher's road",
       "MATCH (p:Person) RETURN DISTINCT p ORDER BY p.name", never_uses<FusedScan>()},

      // Counts beside constants, alone and as UNION arms.
      {"edge counts per type as UNION ALL arms",
       "MATCH ()-[r:KNOWS]->() RETURN 'k' AS t, count(r) AS n UNION ALL "
       "MATCH ()-[r:LIVES_IN]->() RETURN 'l' AS t, count(r) AS n",
       both_arms_counted()},
      {"node counts as UNION arms, deduplicated",
       "MATCH (p:Ghost) RETURN 'a' AS t, count(p) AS n UNION "
       "MATCH (q:Ghost) RETURN 'a' AS t, count(q) AS n",
       both_arms_counted()},
      {"a count between constants, one of them null",
       "MATCH (p:Person) RETURN null AS nothing, count(*) AS n, 1.5 AS x",
       leads_with<Clause::FusedCountTypedNode>()},
      {"an unnamed count beside a constant on an absent type",
       "MATCH ()-[r:NOPE]->() RETURN 'none' AS t, count(r)",
       leads_with<Clause::FusedCountTypedEdge>()},
      {"a grouping RETURN as the first UNION arm",
       "MATCH (p:Person) RETURN p.age AS k, count(*) AS n UNION ALL "
       "MATCH (c:City) RETURN c.name AS k, count(*) AS n",
       leads_with<FusedScan>()},
      {"two counts beside a constant stay unfused",
       "MATCH (p:Person) RETURN 'x' AS t, count(*) AS n, count(p.age) AS m",
       never_uses<Clause::FusedCountTypedNode>()},

      // OPTIONAL MATCH groups keyed by a node.
      {"degree histogram",
       "MATCH (p) OPTIONAL MATCH (p)-[:KNOWS]->(d) WITH p, count(d) AS deg "
       "RETURN deg, count(*) AS n ORDER BY deg",
       uses<FusedOptional>()},
      {"node key with both counts",
       "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(d) WITH p, count(*) AS r, count(d) AS m "
       "RETURN p.name AS name, p.age AS age, r, m",
       uses<FusedOptional>()},
      {"node key returned as a node",
       "MATCH (p:Person) OPTIONAL MATCH (p)<-[:KNOWS]-(d) WITH p, count(d) AS m RETURN p, m",
       uses<FusedOptional>()},
      {"node key of a RETURN, returned as a node",
       "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(d) RETURN p, count(d) AS m",
       uses<FusedOptional>()},
      {"node key over no rows",
       "MATCH (p:Ghost) OPTIONAL MATCH (p)-[:KNOWS]->(d) WITH p, count(d) AS m RETURN p, m",
       uses<FusedOptional>()},
      {"node key that a WHERE on the groups filters",
       "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(d) WITH p, count(d) AS m WHERE m > 0 "
       "RETURN p.name AS name, m",
       uses<FusedOptional>()},

      // MATCH ... WITH n, count(...) groups keyed by a node.
      {"node groups ordered by count and name, the node returned",
       "MATCH (p)<-[:KNOWS]-(q) WITH p, count(q) AS n ORDER BY n DESC, p.name "
       "LIMIT 3 RETURN p.name AS name, n, p AS node",
       uses<Clause::FusedMatchWithAggregate>()},
      {"node groups filtered on the node",
       "MATCH (p)-[:KNOWS]->(q) WITH p, count(q) AS n WHERE p.age > 20 OR n > 2 "
       "RETURN p, n ORDER BY n, p.name",
       uses<Clause::FusedMatchWithAggregate>()},
      {"node groups under another name",
       "MATCH (p)-[:KNOWS]->(q) WITH p AS who, count(*) AS n RETURN who.name AS name, "
       "who, n ORDER BY name",
       uses<Clause::FusedMatchWithAggregate>()},
      {"node groups whose far node name comes again later",
       "MATCH (p)-[:KNOWS]->(q) WITH p, count(q) AS n MATCH (q:City) "
       "RETURN p.name AS who, n, q.name AS city ORDER BY who, city",
       uses<Clause::FusedMatchWithAggregate>()},
      {"optional node groups whose optional node name comes again later",
       "MATCH (p:Person) OPTIONAL MATCH (p)-[:KNOWS]->(d) WITH p, count(d) AS m "
       "MATCH (d:City {name: 'c8'}) RETURN p.name AS who, m, d.name AS city ORDER BY who",
       uses<FusedOptional>()},
      {"node groups matched again after the WITH",
       "MATCH (p)-[:KNOWS]->(q) WITH p, count(q) AS n MATCH (p)-[:LIVES_IN]->(c) "
       "RETURN p.name AS name, n, c.name AS city ORDER BY name",
       uses<Clause::FusedMatchWithAggregate>()},

      // Groups keyed by a bare node, counts of bare variables, on the general aggregation.
      {"node groups with a list beside the counts",
       "MATCH (p:Person)-[r:KNOWS]->(q) WITH q, collect(p.name) AS ns, count(p) AS c, "
       "count(r) AS e RETURN q.name AS name, size(ns) AS n, c, e ORDER BY name",
       never_uses<Clause::FusedMatchWithAggregate>()},
      {"node groups and nulls from an optional match",
       "MATCH (p:Person) OPTIONAL MATCH (p)-[:LIVES_IN]->(c) RETURN c, count(c) AS n, "
       "count(p) AS people, collect(p.name) AS names ORDER BY c.name",
       never_uses<FusedOptional>()},

      // UNWIND behind a LIMIT.
      {"a long range behind a WITH and LIMIT",
       "UNWIND range(1, 200000) AS i WITH i LIMIT 3 RETURN sum(i) AS s", unwind_capped_at(3)},
      {"a falling range with SKIP and LIMIT",
       "UNWIND range(10, 1, -3) AS i RETURN i SKIP 1 LIMIT 2", unwind_uncapped()},
      {"a falling range with SKIP and LIMIT behind a WITH",
       "UNWIND range(10, 1, -3) AS i WITH i SKIP 1 LIMIT 2 RETURN i", unwind_capped_at(3)},
      {"mixed elements with nulls, renamed",
       "UNWIND [1, null, 'a', [2], null] AS x WITH x AS y LIMIT 4 RETURN collect(y) AS ys",
       unwind_capped_at(4)},
      {"an empty list", "UNWIND [] AS x WITH x LIMIT 2 RETURN count(*) AS c", unwind_capped_at(2)},
      {"lists of several rows, a null among them",
       "UNWIND [[1, 2], [3], null, [], [4, 5, 6]] AS xs UNWIND xs AS x WITH x LIMIT 4 "
       "RETURN collect(x) AS c",
       unwind_capped_at(4)},
      {"LIMIT 0", "UNWIND range(1, 5) AS i WITH i LIMIT 0 RETURN count(*) AS c",
       unwind_capped_at(0)},
      {"more room than rows", "UNWIND range(1, 5) AS i WITH i LIMIT 50 RETURN collect(i) AS c",
       unwind_capped_at(50)},
      {"a step of zero fails as before", "UNWIND range(1, 10, 0) AS i WITH i LIMIT 1 RETURN i",
       unwind_capped_at(1)},
      {"a computing WITH is not capped", "UNWIND range(1, 5) AS i WITH i * 2 AS j LIMIT 2 RETURN j",
       unwind_uncapped()},
      {"a DISTINCT WITH is not capped", "UNWIND [1, 1, 2, 3] AS i WITH DISTINCT i LIMIT 2 RETURN i",
       unwind_uncapped()},
      {"values of matched rows",
       "MATCH (p:Person) UNWIND [p.age, p.name] AS v WITH v LIMIT 5 RETURN collect(v) AS vs",
       unwind_capped_at(5)},
      {"a range longer than the row budget fails as before",
       "UNWIND range(1, 100) AS i WITH i LIMIT 3 RETURN i",
       unwind_capped_at(3),
       {50, false}},
      {"lists longer than the row budget together fail as before",
       "UNWIND [[1, 2, 3], [4, 5, 6]] AS xs UNWIND xs AS x WITH x LIMIT 1 RETURN x",
       unwind_capped_at(1),
       {5, false}},
  };
}

// Each case runs three times per backend: the parsed query gives the expected text, then the
// optimised plan has to give the same text both with the case's own options and in parallel.
// Failures are part of the text, so a query that errors must fail with the same message.
TEST(QueryShapeDifferential, OptimisedPlansGiveTheRowsOfTheParsedQuery) {
  for (const Backend backend : match_test::kBackends) {
    // Declared ahead of `graph`, so it is destroyed after the graph that was built with it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(match_test::people_and_cities(), backend, dir);
    for (const Case& c : cases()) {
      SCOPED_TRACE(c.name + " / " + match_test::backend_name(backend));
      const CypherQuery plan = optimised(*graph, c.query);
      // EXPECT rather than ASSERT: a plan that missed its shape is printed and its rows are still
      // compared, which tells a lost optimisation from a wrong result.
      EXPECT_TRUE(c.plan(plan)) << render_clauses(plan.clauses);
      // The reference run leaves out the optimiser but shares the graph and the options, budget
      // included; otherwise the texts could differ for reasons that have nothing to do with the
      // plan.
      const std::string expected = run_text(*graph, run_test::parse(c.query), c.options);
      EXPECT_EQ(run_text(*graph, plan, c.options), expected);
      // A copy of the case's options, so its row budget stays in force in the parallel run.
      RunOptions parallel = c.options;
      parallel.parallel = true;
      EXPECT_EQ(run_text(*graph, plan, parallel), expected);
    }
  }
}

// Pins actual texts, which the differential test cannot do: there, a change that hit the parsed
// and the optimised run alike would go unnoticed.
TEST(QueryShapeDifferential, ErrorsAndTheBudgetStayAsTheyWere) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(match_test::people_and_cities(), Backend::Memory, dir);
  const CypherQuery zero_step =
      optimised(*graph, "UNWIND range(1, 10, 0) AS i WITH i LIMIT 1 RETURN i");
  // A zero step fails even though LIMIT 1 caps the UNWIND at one row; the cap must not bypass the
  // check of the range's arguments.
  EXPECT_EQ(run_text(*graph, zero_step), "error: range() step must not be zero");
  const CypherQuery over_budget =
      optimised(*graph, "UNWIND range(1, 100) AS i WITH i LIMIT 3 RETURN i");
  // The budget is held against the full range: 100 elements exceed 50, although LIMIT 3 asks for
  // only three. Only the prefix is compared, so the wording of the message is left open here.
  EXPECT_TRUE(run_text(*graph, over_budget, {50, false}).starts_with("error: "));
  // 40 elements fit the budget of 50, so the same query shape succeeds and gives the first three.
  const CypherQuery within = optimised(*graph, "UNWIND range(1, 40) AS i WITH i LIMIT 3 RETURN i");
  EXPECT_EQ(run_text(*graph, within, {50, false}), "i: [Int64(1)] [Int64(2)] [Int64(3)]");
}

}  // namespace
}  // namespace query_shape_differential_test
}  // namespace tarnel::engine::cypher
