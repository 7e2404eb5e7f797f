/*
 * Checks how queries nested in CALL { } bodies and UNION branches are optimised. One test derives
 * the context a body runs with: the passes it skips, the names in scope and whether it imports.
 * Another compares each rewritten nested query with the same text optimised on its own, and the
 * last runs whole queries with and without the pass and expects equal rows. All of them plan
 * against one shared four-node graph.
 */
#include "engine/graph/cypher/optimizer/nested_queries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/parser/variable_walkers.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace nested_queries_tests {
namespace {

using testing::parse_query;

// Nodes 0 to 3 have ages 0, 10, 20 and 30, with edges 0 to 1, 0 to 2 and 1 to 3. Node 0 therefore
// has two targets and node 1 has one.
std::shared_ptr<DirGraph> chain_graph() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 4; ++i) testing::add_node(g, "N", i, {{"age", Value::int64(i * 10)}});
  testing::add_edge(g, 0, 1, "R");
  testing::add_edge(g, 0, 2, "R");
  testing::add_edge(g, 1, 3, "R");
  return testing::open_container(g);
}

const DirGraph& chain() {
  static const auto graph = chain_graph();
  return *graph;
}

// The context the body of the query's first CALL { } runs with.
SubqueryPassContext body_context(const char* query, const NameSet& skip = {},
                                 const NameSet& kept = {}) {
  CypherQuery q = parse_query(query);
  // Collects the names visible just before the CALL by applying each earlier clause in turn.
  NameSet scope;
  for (const Clause& clause : q.clauses) {
    if (const auto* call = clause.as<Clause::CallSubquery>()) {
      const QueryParams params;
      const OptimizerContext context{chain(), params, skip, empty_name_set(), kept};
      return subquery_pass_context(*call, scope, context);
    }
    update_scope_after_clause(scope, clause);
    // A clause such as WITH can drop names, so the kept ones are put back after each step. They
    // are added only after a clause, so a CALL that opens the query sees an empty scope.
    scope.insert(kept.begin(), kept.end());
  }
  // This failure does not stop the test; the caller goes on with a default context.
  ADD_FAILURE() << "no CALL { } in " << query;
  return {};
}

TEST(SubqueryPassContext, ImportsScopesAndSkipsUnsafePasses) {
  // The body matches the imported a again, and that re-binding is what puts the aggregate fusions
  // on the skip list.
  const SubqueryPassContext correlated =
      body_context("MATCH (a) CALL (a) { MATCH (a)-->(b) RETURN count(b) AS c } RETURN a, c");
  EXPECT_EQ(correlated.skip_passes, aggregate_fusion_pass_names());
  EXPECT_EQ(correlated.entry_scope, (NameSet{"a"}));
  EXPECT_EQ(correlated.kept_scope, (NameSet{"a"}));
  EXPECT_TRUE(correlated.imports);

  // WITH replaces a by x, so CALL (*) brings in x alone. The body has no MATCH that could re-bind
  // it, and nothing is skipped.
  const SubqueryPassContext star =
      body_context("MATCH (a) WITH a.age AS x CALL (*) { RETURN x AS y } RETURN y");
  EXPECT_EQ(star.entry_scope, (NameSet{"x"}));
  EXPECT_EQ(star.kept_scope, (NameSet{"x"}));
  EXPECT_TRUE(star.skip_passes.empty());
  EXPECT_TRUE(star.imports);

  // CALL (*) imports even where nothing is in scope yet.
  EXPECT_TRUE(body_context("CALL (*) { MATCH (n) RETURN count(n) AS c } RETURN c").imports);

  // The scope after WITH is {x}, and the kept name outer is added back to it, giving {x, outer}.
  const SubqueryPassContext star_kept = body_context(
      "MATCH (a) WITH a.age AS x CALL (*) { RETURN x AS y } RETURN y", {}, NameSet{"outer"});
  EXPECT_EQ(star_kept.entry_scope, (NameSet{"x", "outer"}));

  // Here each branch brings in a through its own leading WITH, so the pass that folds such a WITH
  // is skipped. The name is in scope on entry but not kept, and the call does not count as
  // importing.
  const SubqueryPassContext legacy_union = body_context(
      "MATCH (a) CALL { WITH a RETURN a.age AS v UNION WITH a RETURN a.age AS v } RETURN v");
  EXPECT_EQ(legacy_union.skip_passes, (NameSet{"fold_pass_through_with"}));
  EXPECT_EQ(legacy_union.entry_scope, (NameSet{"a"}));
  EXPECT_TRUE(legacy_union.kept_scope.empty());
  EXPECT_FALSE(legacy_union.imports);

  // With a named in the CALL itself, the branches have no importing WITH to protect and do not
  // re-bind a, so the skip list is empty.
  const SubqueryPassContext named_union =
      body_context("MATCH (a) CALL (a) { RETURN a.age AS v UNION RETURN a.age AS v } RETURN v");
  EXPECT_TRUE(named_union.skip_passes.empty());

  // The first branch is harmless; the MATCH on a in the second is enough to skip the fusions for
  // the whole body.
  const SubqueryPassContext rebinding_in_branch = body_context(
      "MATCH (a) CALL (a) { RETURN 1 AS v UNION MATCH (a)-->(b) RETURN 2 AS v } RETURN v");
  EXPECT_EQ(rebinding_in_branch.skip_passes, aggregate_fusion_pass_names());

  // Empty parentheses import nothing, so a stays out of scope although the outer query binds it.
  // The body's count adds no fusion names, and the caller's own skip list is passed on unchanged.
  const SubqueryPassContext empty = body_context(
      "MATCH (a) CALL () { MATCH (n) RETURN count(n) AS c } RETURN a, c", NameSet{"caller_skip"});
  EXPECT_EQ(empty.skip_passes, (NameSet{"caller_skip"}));
  EXPECT_TRUE(empty.entry_scope.empty());
  EXPECT_TRUE(empty.kept_scope.empty());
  EXPECT_FALSE(empty.imports);
}

TEST(OptimizeNestedQueries, RunsTheTableOverCallBodiesAndUnionBranches) {
  CypherQuery q = parse_query(
      "MATCH (a) CALL (a) { MATCH (a)-->(b) WITH b WHERE b.age > 1 RETURN b.age AS v } "
      "RETURN a, v UNION MATCH (n) WITH n WHERE n.age > 2 RETURN n AS a, n.age AS v");
  // Copied before the pass runs, so the outer clause count can be compared afterwards.
  const CypherQuery untouched = q;
  testing::run_row("optimize_nested_queries", q, chain());
  const auto* call = q.clauses[1].as<Clause::CallSubquery>();
  ASSERT_NE(call, nullptr);
  // Each nested query is what the whole table makes of it, after row 4 hoisted its WHERE: the
  // body with a imported (and re-bound, so the aggregate fusions are skipped), the branch as a
  // top-level query.
  const NameSet imported{"a"};
  const QueryParams params;
  // The expected body is written with its WHERE already ahead of the WITH, since it does not go
  // through the outer query's earlier rows.
  CypherQuery body = parse_query("MATCH (a)-->(b) WHERE b.age > 1 WITH b RETURN b.age AS v");
  run_optimizer_passes(body, OptimizerContext{chain(), params, aggregate_fusion_pass_names(),
                                              imported, imported, true, true});
  EXPECT_EQ(render_clauses(call->body->clauses), render_clauses(body.clauses));
  const auto* branch = q.clauses.back().as<Clause::Union>();
  ASSERT_NE(branch, nullptr);
  // The right-hand side of the UNION imports nothing, so it is optimised with an empty skip list.
  CypherQuery right = parse_query("MATCH (n) WHERE n.age > 2 WITH n RETURN n AS a, n.age AS v");
  optimize_query(right, chain(), params, empty_name_set());
  EXPECT_EQ(render_clauses(branch->clause.query->clauses), render_clauses(right.clauses));
  // The outer clause list itself is not rewritten by this pass.
  EXPECT_TRUE(q.clauses[0].is<Clause::Match>());
  EXPECT_EQ(q.clauses.size(), untouched.clauses.size());
}

TEST(OptimizeNestedQueries, RunsThroughTheReadEntryWithoutChangingResults) {
  const std::vector<std::string> queries = {
      "MATCH (a) CALL (a) { MATCH (a)-->(b) WITH b WHERE b.age > 1 RETURN b.age AS v } "
      "RETURN a.age AS a, v ORDER BY a, v",
      "MATCH (n) WITH n WHERE n.age > 15 RETURN n.age AS v UNION MATCH (n) WITH n WHERE "
      "n.age < 15 RETURN n.age AS v",
  };
  for (const std::string& text : queries) {
    SCOPED_TRACE(text);
    // Shows that the pass does alter the plan; otherwise the two result sets would agree without
    // testing anything.
    EXPECT_TRUE(testing::pass_changed(chain(), text, "optimize_nested_queries"));
    const auto rows = testing::result_rows(chain(), text);
    EXPECT_FALSE(rows.empty());
    // Rows are compared in order, even for the UNION, which has no ORDER BY. The first query
    // yields (0, 10), (0, 20) and (10, 30); the second yields ages 20 and 30, then 0 and 10.
    EXPECT_EQ(rows, testing::result_rows(chain(), text, NameSet{"optimize_nested_queries"}));
  }
}

}  // namespace
}  // namespace nested_queries_tests
}  // namespace tarnel::engine::cypher
