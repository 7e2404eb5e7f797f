/*
 * Checks the warnings for patterns that can't match the graph: unknown labels, unknown
 * relationship types and arrows against the stored edges. The tables go through expect_warnings,
 * which runs each query and compares the result's warnings and standard error, so wording and
 * order are both pinned. The last two tests go lower: one lints without running the query, the
 * other calls walk_lint_patterns itself and reads the findings before they become text.
 */
#include "engine/graph/cypher/binder/lint_patterns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/binder/lint_graph.h"

namespace tarnel::engine::cypher {
namespace lint_patterns_tests {
namespace {

using lint_testing::Case;
using lint_testing::expect_warnings;
using lint_testing::lint_graph;
using lint_testing::lint_lines;
using Lines = std::vector<std::string>;

// The static pointer builds the graph on the first call and keeps it, so the reference stays valid
// for the later tests that share it.
const DirGraph& person_graph() {
  static const std::shared_ptr<DirGraph> g = lint_graph();
  return *g;
}

// The hint is part of the expected text: 'Persn' is close enough to a known label to get one,
// while 'Robot' below gets none.
constexpr char kPersn[] =
    "MATCH references unknown node label 'Persn' \u2014 the graph has no such type, so this "
    "pattern returns no rows. Did you mean 'Person'?";
constexpr char kReversed[] =
    "MATCH traverses 'WORKS_AT' as Company \u2192 Person, but every 'WORKS_AT' relationship runs "
    "Person \u2192 Company \u2014 this pattern matches no edges. Reverse the arrow?";

TEST(LintPatterns, WarnsAboutUnknownLabels) {
  // Labels joined with a colon must each exist, so Person:Robot warns about Robot. With a bar one
  // known label is enough: Person|Compny is silent, while Persn|Compny gives a line for each name.
  // The later rows hide the label in EXISTS, UNION, CALL and WITH to show that the walk reaches
  // nested patterns.
  const std::vector<Case> cases = {
      {"unknown label", "MATCH (n:Persn) RETURN n", {kPersn}},
      {"once per query", "MATCH (n:Persn) MATCH (m:Persn) RETURN n", {kPersn}},
      {"extra label",
       "MATCH (n:Person:Robot) RETURN n",
       {"MATCH references unknown node label 'Robot' \u2014 the graph has no such type, so this "
        "pattern returns no rows."}},
      {"every alternative when none is known",
       "MATCH (n:Persn|Compny) RETURN n",
       {kPersn,
        "MATCH references unknown node label 'Compny' \u2014 the graph has no such type, so this "
        "pattern returns no rows. Did you mean 'Company'?"}},
      {"one known alternative is enough", "MATCH (n:Person|Compny) RETURN n", {}},
      {"secondary label", "MATCH (n:Employee) RETURN n", {}},
      {"inside EXISTS of a WHERE",
       "MATCH (n:Person) WHERE n.age > 1 AND EXISTS { (n)-[:WORKS_AT]->(:Persn) } RETURN n",
       {kPersn}},
      {"inside the WHERE of an EXISTS",
       "MATCH (n:Person) WHERE NOT EXISTS { (n)-->(m) WHERE EXISTS { (m)-->(:Persn) } } RETURN n",
       {kPersn}},
      {"union side", "MATCH (n:Person) RETURN n UNION MATCH (n:Persn) RETURN n", {kPersn}},
      {"call body", "CALL () { MATCH (n:Persn) RETURN n } RETURN n", {kPersn}},
      {"with where", "MATCH (n:Person) WITH n WHERE EXISTS { (n)-->(:Persn) } RETURN n", {kPersn}},
  };
  expect_warnings(person_graph(), cases);
}

TEST(LintPatterns, WarnsAboutUnknownRelationshipTypes) {
  // The ending depends on what can still match: another known type, the zero-length path of *0..2,
  // or nothing. In the row with two MATCH clauses the first LIKES fixes the wording, although the
  // second has WORKS_AT beside it.
  const std::vector<Case> cases = {
      {"an alternative remains",
       "MATCH (a:Person)-[:WORKS_AT|LIKES]->(b) RETURN a",
       {"MATCH references unknown relationship type 'LIKES' \u2014 the graph has no such edge "
        "type, so that branch matches no edges; the pattern can still return rows via "
        "'WORKS_AT'."}},
      {"zero-length path",
       "MATCH (a:Person)-[:LIKES*0..2]->(b) RETURN a",
       {"MATCH references unknown relationship type 'LIKES' \u2014 the graph has no such edge "
        "type, so no relationship matches; the pattern can still return its zero-length "
        "path."}},
      {"no rows, with a hint",
       "MATCH (a:Person)-[:WORKS_ATT*1..2]->(b) RETURN a",
       {"MATCH references unknown relationship type 'WORKS_ATT' \u2014 the graph has no such edge "
        "type, so this pattern returns no rows. Did you mean 'WORKS_AT'?"}},
      {"each type once",
       "MATCH (a)-[:LIKES]->(b) MATCH (b)-[:LIKES|WORKS_AT]->(c) RETURN a",
       {"MATCH references unknown relationship type 'LIKES' \u2014 the graph has no such edge "
        "type, so this pattern returns no rows."}},
      {"untyped edge", "MATCH (a)-->(b) RETURN a", {}},
  };
  expect_warnings(person_graph(), cases);
}

TEST(LintPatterns, WarnsAboutArrowsAgainstEveryKnownEdge) {
  // A warning needs a directed single hop and one settled type at both ends; the silent rows other
  // than the right way each take one of these away. Even *1..1 counts as variable length, and
  // Person:Employee settles no type.
  const std::vector<Case> cases = {
      {"outgoing the wrong way", "MATCH (c:Company)-[:WORKS_AT]->(p:Person) RETURN c", {kReversed}},
      {"incoming the wrong way", "MATCH (p:Person)<-[:WORKS_AT]-(c:Company) RETURN c", {kReversed}},
      {"unlabelled ends take their bound types",
       "MATCH (c:Company), (p:Person) MATCH (c)-[:WORKS_AT]->(p) RETURN c",
       {kReversed}},
      {"once per query",
       "MATCH (c:Company)-[:WORKS_AT]->(p:Person) MATCH (d:Company)-[:WORKS_AT]->(q:Person) "
       "RETURN c",
       {kReversed}},
      {"the right way", "MATCH (p:Person)-[:WORKS_AT]->(c:Company) RETURN c", {}},
      {"undirected", "MATCH (c:Company)-[:WORKS_AT]-(p:Person) RETURN c", {}},
      {"variable length", "MATCH (c:Company)-[:WORKS_AT*1..1]->(p:Person) RETURN c", {}},
      {"an end with two labels", "MATCH (c:Company)-[:WORKS_AT]->(p:Person:Employee) RETURN c", {}},
      {"an end known only as a secondary label",
       "MATCH (c:Company)-[:WORKS_AT]->(p:Employee) RETURN c",
       {}},
      {"an unbound end", "MATCH (c:Company)-[:WORKS_AT]->(p) RETURN c", {}},
  };
  expect_warnings(person_graph(), cases);
}

// Findings are ordered by kind, not by place in the query: p.agee stands last in the text but is
// reported first, and the WHERE type mismatch comes last.
TEST(LintPatterns, OrdersFindingsAsPropertiesLabelsTypesDirectionsDiagnostics) {
  const std::vector<Case> cases = {
      {"all kinds",
       "MATCH (c:Company)-[:WORKS_AT]->(p:Person)-[:LIKES]->(x:Persn) WHERE p.age = 'x' "
       "RETURN p.agee",
       {"RETURN projects property 'agee' which no Person node has \u2014 every value will be "
        "null. Did you mean 'age'?",
        kPersn,
        "MATCH references unknown relationship type 'LIKES' \u2014 the graph has no such edge "
        "type, so this pattern returns no rows.",
        kReversed,
        "WHERE compares Person.age (declared INTEGER) with a STRING literal 'x' \u2014 "
        "cross-type values are never equal, so this filters out every row that has the "
        "property."}},
  };
  expect_warnings(person_graph(), cases);
}

TEST(LintPatterns, WithoutConnectionMetadataRelationshipsAreNotChecked) {
  // The WORKS_AT edges are still loaded, but without their metadata no type can be called unknown,
  // so LIKES passes. The second query shows that labels are still checked.
  const auto graph = lint_graph({lint_testing::kNodeTypeMetadata});
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(lint_lines(*graph, "MATCH (c:Company)-[:LIKES]->(p:Person) RETURN c"), Lines{});
  EXPECT_EQ(lint_lines(*graph, "MATCH (c:Persn)-[:LIKES]->(p:Person) RETURN c"), Lines{kPersn});
}

TEST(LintPatterns, RecordsEachFindingOnceWithItsAlternatives) {
  auto query = tokenize_and_parse(
      "MATCH (a:Person)-[:LIKES|WORKS_AT|KNOWS|WORKS_AT*0..3]->(b:Persn) RETURN a");
  ASSERT_TRUE(query.has_value());
  const VariableTypeBindings bindings;
  PatternLintContext context{person_graph(), bindings};
  context.check_labels = true;
  context.check_relationship_types = true;
  walk_lint_patterns(query->clauses, context);
  EXPECT_EQ(context.unknown_labels, Lines{"Persn"});
  // WORKS_AT is written twice in the pattern but listed once as the known alternative. The last
  // member is true because *0..3 also allows a path with no edge.
  EXPECT_EQ(context.unknown_relationship_types,
            (std::vector<UnknownRelationshipType>{{"LIKES", {"WORKS_AT"}, true},
                                                  {"KNOWS", {"WORKS_AT"}, true}}));
  // One key for each finding: Persn, LIKES and KNOWS.
  EXPECT_EQ(context.seen_keys.size(), 3u);
}

}  // namespace
}  // namespace lint_patterns_tests
}  // namespace tarnel::engine::cypher
