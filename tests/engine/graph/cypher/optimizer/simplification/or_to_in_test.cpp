/*
 * Parses short Cypher conditions, folds their OR-ed equalities into IN lists and compares the
 * outcome with a condition written out by hand. Both sides are parsed by the same helper and
 * rendered with debug_string, so an expected text fixes the shape of the tree as well as its
 * values. Two further tests call the grouping step behind such folds directly and ask whether a
 * node pattern needs secondary labels, the latter against small graphs built in memory.
 */
#include "engine/graph/cypher/optimizer/simplification/or_to_in.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/simplification/secondary_label_use.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace or_to_in_tests {
namespace {

// The wrapping MATCH binds both n and m, so a condition may use either of them.
Predicate where(const std::string& condition) {
  return testing::first_where("MATCH (n), (m) WHERE " + condition + " RETURN n");
}

TEST(RewriteOrToIn, FoldsEqualitiesOnOnePropertyIntoAList) {
  struct Case {
    const char* written;
    const char* expected;
  };
  // Groups come first, in the order their properties appear, followed by the other disjuncts. A
  // group with one value is written as an equality with the property on the left, so `1 = n.a OR 2
  // = n.b` is mirrored although nothing folds. Parentheses in an expected text spell out the
  // nesting of the result.
  const std::vector<Case> cases = {
      {"n.a = 1 OR n.a = 2 OR n.a = 3", "n.a IN [1, 2, 3]"},
      {"1 = n.a OR n.a = $p", "n.a IN [1, $p]"},
      {"n.a = 1 OR n.b = 2", "n.a = 1 OR n.b = 2"},
      {"1 = n.a OR 2 = n.b", "n.a = 1 OR n.b = 2"},
      {"n.a = 1 OR n.a = 2 OR m.x > 5", "n.a IN [1, 2] OR m.x > 5"},
      {"m.x > 5 OR n.b = 1 OR n.a = 1 OR n.b = 2", "n.b IN [1, 2] OR (n.a = 1 OR m.x > 5)"},
      {"n.a = 1 OR (n.a = 2 AND m.x = 3)", "n.a = 1 OR (n.a = 2 AND m.x = 3)"},
      {"NOT (n.a = 1 OR n.a = 2)", "NOT n.a IN [1, 2]"},
      {"n.a <> 1 OR n.a <> 2", "n.a <> 1 OR n.a <> 2"},
      {"m.y = 0 AND (n.a = 1 OR n.a = 2)", "m.y = 0 AND n.a IN [1, 2]"},
      {"n.a = 1 OR (m.x = 1 OR m.x = 2)", "n.a = 1 OR m.x IN [1, 2]"},
      {"n.a = m.b OR n.a = 1", "n.a = 1 OR n.a = m.b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(debug_string(rewrite_or_to_in(where(c.written))), debug_string(where(c.expected)));
  }
}

TEST(CollectOrDisjuncts, GroupsInOrderOfFirstAppearance) {
  std::vector<OrDisjunctGroup> groups;
  std::vector<Predicate> others;
  // The parameter $q counts as a value like the literal 1, which gives group b its two values.
  collect_or_disjuncts(where("n.b = 1 OR m.x > 5 OR n.a = 2 OR n.b = $q"), groups, others);
  ASSERT_EQ(groups.size(), 2U);
  EXPECT_EQ(groups[0].property, "b");
  EXPECT_EQ(groups[0].values.size(), 2U);
  EXPECT_EQ(groups[1].property, "a");
  ASSERT_EQ(others.size(), 1U);
  EXPECT_EQ(debug_string(others[0]), debug_string(where("m.x > 5")));
}

TEST(PatternUsesSecondaryLabels, AsksWhetherTheLabelTestNeedsSecondaryLabels) {
  fixtures::ContainerDescription g;
  testing::add_node(g, "Person", 1);
  testing::add_node(g, "Person", 2);
  g.secondary_labels = fixtures::secondary_labels_payload({{"Admin", {0}}});
  const auto labelled = testing::open_container(g);
  fixtures::ContainerDescription plain_description;
  testing::add_node(plain_description, "Person", 1);
  const auto plain = testing::open_container(plain_description);
  const auto node = [](const char* match) {
    CypherQuery q = testing::parse_query(std::string(match) + " RETURN 1");
    // Copies the node pattern out, because the parsed query that owns it is destroyed when the
    // lambda returns.
    return *q.clauses.front().as<Clause::Match>()->clause.patterns.front().elements.front().node();
  };
  struct Case {
    const char* match;
    const DirGraph* graph;
    bool uses;
  };
  // The answer depends on the graph as well as the pattern: `:Person:Admin` needs secondary labels
  // in the first graph but not in the one that has none. Robot, which no node here carries, still
  // yields true as an alternative.
  const std::vector<Case> cases = {
      {"MATCH (n:Person)", labelled.get(), false},
      {"MATCH (n:Admin)", labelled.get(), true},
      {"MATCH (n:Person:Admin)", labelled.get(), true},
      {"MATCH (n:Person|Robot)", labelled.get(), true},
      {"MATCH (n)", labelled.get(), false},
      {"MATCH (n:Person:Admin)", plain.get(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.match);
    EXPECT_EQ(pattern_uses_secondary_labels(*c.graph, node(c.match)), c.uses);
  }
}

}  // namespace
}  // namespace or_to_in_tests
}  // namespace tarnel::engine::cypher
