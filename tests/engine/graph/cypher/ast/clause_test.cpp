/*
 * Checks the clause level of the syntax tree by comparing rendered text. Samples from samples.h
 * are copied, and debug_string of the copy must equal debug_string of the source, so a field lost
 * in copying shows up as a text difference as long as the renderer prints it. Fixed expected
 * strings then pin the rendering itself, which the copy tests cannot do because both sides use the
 * same renderer. The last tests cover long chains of nested queries and assignment from a query's
 * own child.
 */
#include "engine/graph/cypher/ast/clause.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/ast/samples.h"

namespace tarnel::engine::cypher {
namespace clause_tests {
namespace {

using namespace samples;

// The set collects variant indexes, so repeated kinds count once: the list holds 40 samples, two
// of them CallSubquery, which gives 39 distinct kinds.
TEST(ClauseTree, EveryKindCopiesToIdenticalRendering) {
  std::set<std::size_t> seen;
  for (const Clause& c : all_clause_variants()) {
    seen.insert(c.kind.index());
    const std::string text = debug_string(c);
    SCOPED_TRACE(text);
    EXPECT_EQ(debug_string(clone_clause(c)), text);
  }
  // A new kind without a sample fails here once kClauseKindCount grows; the literal below also
  // forces a deliberate edit when the count itself changes.
  EXPECT_EQ(seen.size(), kClauseKindCount);
  EXPECT_EQ(seen.size(), 39u);
}

TEST(ClauseTree, EverySchemaCommandCopiesToIdenticalRendering) {
  std::set<std::size_t> seen;
  for (const SchemaCommand& c : all_schema_command_variants()) {
    seen.insert(c.kind.index());
    const std::string text = debug_string(c);
    SCOPED_TRACE(text);
    // Schema commands are copied through their copy constructor here, not through a clone
    // function. Twelve samples cover eight kinds, since DropIndex appears twice and Constraint
    // four times.
    EXPECT_EQ(debug_string(SchemaCommand(c)), text);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(ClauseTree, RendersKindsAndRecords) {
  const auto clauses = all_clause_variants();
  struct Case {
    const char* name;
    std::size_t index;
    const char* expected;
  };
  // The index is the position in all_clause_variants(), so inserting a sample earlier in that list
  // shifts these numbers. The terminator 59 is the character code of ';' set in the LoadCsv
  // sample.
  const Case cases[] = {
      {"payload-less kind", 5, "Finish"},
      {"skip", 8, "Skip(SkipClause { count: Literal(Int64(5)) })"},
      {"unwind", 10,
       "Unwind(UnwindClause { expression: Variable(\"xs\"), alias: \"x\", consume_source: true, "
       "row_cap: None })"},
      {"load csv", 11,
       "LoadCsv(LoadCsvClause { with_headers: true, source: Literal(String(\"file:///a.csv\")), "
       "variable: \"row\", field_terminator: Some(59) })"},
      {"delete", 15,
       "Delete(DeleteClause { detach: true, expressions: [Variable(\"n\"), Variable(\"r\")] })"},
      {"fused count", 35,
       "FusedCountTypedEdge { edge_type: \"KNOWS\", alias: \"c\", undirected: true }"},
      {"anchored count", 36,
       "FusedCountAnchoredEdges { anchor_idx: 12, anchor_direction: Incoming, edge_types: "
       "Some([\"KNOWS\"]), alias: \"c\" }"},
      {"spatial join", 39,
       "SpatialJoin { container_var: \"c\", probe_var: \"p\", container_type: \"Country\", "
       "probe_type: \"City\", probe_kind: Centroid, remainder: Some(IsNotNull(Variable(\"p\"))) }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops the test before an out-of-range subscript if the sample list gets shorter.
    ASSERT_LT(c.index, clauses.size());
    EXPECT_EQ(debug_string(clauses[c.index]), c.expected);
  }
}

TEST(ClauseTree, ParsedShapeOfMatchReturnRendersCompletely) {
  CypherQuery q;
  NodePattern n;
  n.variable = "n";
  MatchClause m;
  m.patterns.push_back(Pattern{{n}});
  q.clauses.push_back(Clause::Match{m});
  ReturnClause r;
  r.items.push_back(ReturnItem{var("n"), std::nullopt});
  q.clauses.push_back(Clause::Return{r});
  // The full text is spelled out, so adding, renaming or reordering a rendered field at any of
  // these levels must be matched here.
  EXPECT_EQ(debug_string(q),
            "CypherQuery { clauses: [Match(MatchClause { patterns: [Pattern { elements: "
            "[Node(NodePattern { variable: Some(\"n\"), node_type: None, extra_labels: [], "
            "alt_labels: None, properties: None, label_params: [] })] }], path_assignments: [], "
            "limit_hint: None, distinct_node_hint: None, where_clause: None, node_anchors: [] }), "
            "Return(ReturnClause { items: [ReturnItem { expression: Variable(\"n\"), alias: None "
            "}], distinct: false, having: None, lazy_eligible: false, group_limit_hint: None })], "
            "explain: false, profile: false, output_format: Default, optimizer_tags: [] }");
  EXPECT_EQ(render_clauses(q.clauses),
            "[" + debug_string(q.clauses[0]) + ", " + debug_string(q.clauses[1]) + "]");
  EXPECT_EQ(render_clauses({}), "[]");
}

TEST(ClauseTree, QueryCopyKeepsFlagsAndIsIndependent) {
  CypherQuery q;
  q.clauses = all_clause_variants();
  q.explain = true;
  q.profile = true;
  q.output_format = OutputFormat::Csv;
  q.optimizer_tags = {"fold_or_to_in"};
  const std::string text = debug_string(q);
  CypherQuery copy = clone_cypher_query(q);
  EXPECT_EQ(debug_string(copy), text);
  EXPECT_NE(text.find("explain: true, profile: true, output_format: Csv, optimizer_tags: "
                      "[\"fold_or_to_in\"] }"),
            std::string::npos);
  // Clause 0 is the Match sample with limit_hint 10. Changing it to 11 in the copy must leave the
  // source text alone, which proves that the clauses are not shared.
  copy.clauses[0].as<Clause::Match>()->clause.limit_hint = 11;
  EXPECT_EQ(debug_string(q), text);
  EXPECT_NE(debug_string(copy), text);
  CypherQuery assigned;
  assigned = q;
  EXPECT_EQ(debug_string(assigned), text);
}

// UNION chains nest to the right: each right-hand query ends with the next Union clause.
CypherQuery union_chain(int arms) {
  CypherQuery q;
  ReturnClause r;
  r.items.push_back(ReturnItem{var("x"), std::nullopt});
  q.clauses.push_back(Clause::Return{std::move(r)});
  for (int i = 1; i < arms; ++i) {
    CypherQuery left;
    // The front clause is copied before q is moved into the Box below; the other order would read
    // a moved-from query. With arms = 3 the result is Return, Union(Return, Union(Return)).
    left.clauses.push_back(q.clauses.front());
    left.clauses.push_back(Clause::Union{
        UnionClause{i % 2 == 0, Box<CypherQuery>(std::move(q)), SetOperationKind::Union}});
    q = std::move(left);
  }
  return q;
}

TEST(ClauseTree, LongUnionChainsCopyRenderAndReleaseSafely) {
  // Copying, rendering or destroying with one stack frame per nested query would need stack in
  // proportion to the 10000 arms. Destruction is exercised when q and copy go out of scope.
  CypherQuery q = union_chain(10000);
  CypherQuery copy = q;
  const std::string text = debug_string(q);
  EXPECT_EQ(debug_string(copy), text);
  EXPECT_EQ(text.rfind("CypherQuery { clauses: [Return(", 0), 0u);
}

TEST(ClauseTree, MoveAssigningNestedQueryKeepsIt) {
  CypherQuery q = union_chain(3);
  const std::string inner = debug_string(*q.clauses[1].as<Clause::Union>()->clause.query);
  // The source lives inside the destination, so the assignment must take the child's contents
  // before it releases the old clauses. The text is saved first because the child cannot be read
  // afterwards.
  q = std::move(*q.clauses[1].as<Clause::Union>()->clause.query);
  EXPECT_EQ(debug_string(q), inner);
}

}  // namespace
}  // namespace clause_tests
}  // namespace tarnel::engine::cypher
