/*
 * Checks the short text a plan shows for each clause. Parsed statements go through labels_of,
 * which joins the labels of their clauses in order, while fused clauses are built field by field
 * and labelled directly. The expected strings fix which parts of a clause are shown, such as the
 * first label of a node or the presence of a filter, and which are left out.
 */
#include "engine/graph/cypher/optimizer/clause_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace clause_labels_tests {
namespace {

// The labels of every clause of a parsed statement, joined by " | ".
std::string labels_of(const std::string& text) {
  auto query = tokenize_and_parse(text);
  // The parse error becomes the result, so a statement that does not parse fails the comparison
  // with its message in view.
  if (!query) return "parse error: " + fmt_engine_error(query.error());
  std::string out;
  for (const Clause& clause : query->clauses) {
    if (!out.empty()) out += " | ";
    out += clause_plan_label(clause);
  }
  return out;
}

struct Case {
  std::string name;
  std::string text;
  std::string want;
};

TEST(ClauseNodeLabels, AlternativesJoinedAndUnlabelledNodesLeftOut) {
  auto query = tokenize_and_parse("MATCH (x:A|B)-[:R]->(y), (z:C:D) RETURN x");
  ASSERT_TRUE(query.has_value());
  const auto* match = query->clauses.front().as<Clause::Match>();
  ASSERT_NE(match, nullptr);
  // x gives one entry with its alternatives joined, y gives none, and z:C:D gives its first label
  // alone. Entries of both comma-separated patterns land in one list, in written order.
  EXPECT_EQ(clause_node_labels(match->clause), (std::vector<std::string>{"A|B", "C"}));
}

TEST(ClausePlanLabel, LabelsParsedClauses) {
  // WHERE, ORDER BY, SKIP and LIMIT are clauses of their own and get their own labels. The right
  // side of a UNION and the body of a CALL subquery stay inside their clause, so RETURN 1 AS a
  // UNION RETURN 2 AS a gives Return | Union with no second Return.
  const std::vector<Case> cases = {
      {"unlabelled match", "MATCH (n) RETURN n", "Match | Return"},
      {"labels joined, extra labels hidden", "MATCH (a:A:Extra), (b:B) RETURN a",
       "Match :A, :B | Return"},
      {"alternatives joined by a bar", "MATCH (p:Person)-[:R]->(q:Person|Robot)--(x) RETURN p",
       "Match :Person, :Person|Robot | Return"},
      {"repeated labels repeat", "OPTIONAL MATCH (a:A)-->(b:A) RETURN a",
       "OptionalMatch :A, :A | Return"},
      {"row clauses",
       "MATCH (n) WHERE n.x > 1 WITH n UNWIND [1] AS y RETURN y ORDER BY y SKIP 1 LIMIT 2",
       "Match | Where | With | Unwind | Return | OrderBy | Skip | Limit"},
      {"set operation", "RETURN 1 AS a UNION RETURN 2 AS a", "Return | Union"},
      {"load csv with headers", "LOAD CSV WITH HEADERS FROM 'f.csv' AS row RETURN row",
       "LoadCsv (with headers) | Return"},
      {"load csv", "LOAD CSV FROM 'f.csv' AS row RETURN row", "LoadCsv | Return"},
      {"writes", "MATCH (n) SET n.x = 1 REMOVE n.y DELETE n", "Match | Set | Remove | Delete"},
      {"create and merge", "CREATE (a:A) MERGE (b:B)", "Create | Merge"},
      {"call", "CALL db.labels() YIELD label RETURN label", "Call | Return"},
      {"subquery", "CALL { MATCH (n) RETURN n } RETURN n", "CallSubquery | Return"},
      {"range index", "CREATE RANGE INDEX FOR (n:Person) ON (n.name)", "CreateIndex (RANGE)"},
      {"plain index", "CREATE INDEX FOR (n:Person) ON (n.name)", "CreateIndex"},
      {"text index", "CREATE TEXT INDEX idx FOR (n:Person) ON (n.name)", "CreateIndex (TEXT)"},
      {"drop index", "DROP INDEX idx", "DropIndex"},
      {"show indexes", "SHOW INDEXES", "ShowIndexes"},
      {"create constraint", "CREATE CONSTRAINT c FOR (n:P) REQUIRE n.id IS UNIQUE",
       "CreateConstraint"},
      {"drop constraint", "DROP CONSTRAINT c", "DropConstraint"},
      {"show constraints", "SHOW CONSTRAINTS", "ShowConstraints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(labels_of(c.text), c.want);
  }
}

TEST(ClausePlanLabel, LabelsFusedClauses) {
  // Left at its defaults, which the expected label shows to be anchor 0, an outgoing direction and
  // no type list, printed as :*.
  Clause::FusedCountAnchoredEdges any_type;
  Clause::FusedCountAnchoredEdges typed;
  typed.anchor_idx = 3;
  typed.anchor_direction = PatternDirection::Incoming;
  typed.edge_types = std::vector<std::string>{"R", "S"};
  Clause::FusedNodeScanTopK top_k;
  top_k.limit = 10;
  Clause::FusedNodeScanTopK filtered_top_k = top_k;
  // The label says only that a filter exists, so this predicate needs no particular meaning.
  filtered_top_k.where_predicate =
      Predicate(Predicate::IsNull{Expression(Expression::Variable{"n"})});
  Clause::FusedNodeScanAggregate filtered_aggregate;
  filtered_aggregate.where_predicate = filtered_top_k.where_predicate;
  // Copied from the filtered aggregate so that both suffixes appear and their order, +filter
  // before +ordered, is checked.
  Clause::FusedNodeScanAggregate ordered_aggregate = filtered_aggregate;
  ordered_aggregate.input_order.push_back(
      FusedSortKey{Expression(Expression::Variable{"n"}), true, NullsOrder::Last, std::nullopt});
  Clause::SpatialJoin join;
  join.container_type = "Country";
  join.probe_type = "City";
  // The third field selects the undirected form, which adds a word to the label.
  Clause::FusedCountTypedEdge undirected{"KNOWS", "c", true};

  const std::vector<std::pair<Clause, std::string>> cases = {
      {any_type, "FusedCountAnchoredEdges (anchor#0 \u2192 :*)"},
      {typed, "FusedCountAnchoredEdges (anchor#3 \u2190 :R|S)"},
      {top_k, "FusedNodeScanTopK (k=10)"},
      {filtered_top_k, "FusedNodeScanTopK (k=10) +filter"},
      {Clause::FusedNodeScanAggregate{}, "FusedNodeScanAggregate"},
      {filtered_aggregate, "FusedNodeScanAggregate +filter"},
      {ordered_aggregate, "FusedNodeScanAggregate +filter +ordered"},
      {join, "SpatialJoin :Country \u2287 :City"},
      {Clause::FusedCountTypedNode{"Person", "c"}, "FusedCountTypedNode :Person"},
      {Clause::FusedCountLabelUnion{{"A", "B"}, "c"}, "FusedCountLabelUnion :A|B"},
      {Clause::FusedCountTypedEdge{"KNOWS", "c", false}, "FusedCountTypedEdge :KNOWS"},
      {undirected, "FusedCountTypedEdge :KNOWS undirected"},
      {Clause::FusedCountAll{"c"}, "FusedCountAll"},
      {Clause::FusedOrderByTopK{}, "FusedOrderByTopK"},
      {Clause::Finish{}, "Finish"},
  };
  for (const auto& [clause, want] : cases) {
    SCOPED_TRACE(want);
    EXPECT_EQ(clause_plan_label(clause), want);
  }
}

}  // namespace
}  // namespace clause_labels_tests
}  // namespace tarnel::engine::cypher
