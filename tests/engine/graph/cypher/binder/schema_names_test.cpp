/*
 * Checks how a graph decides that a label is a known node type, and how a name is picked from
 * several candidate sources. The graphs are built from metadata fragments so that a label can be
 * known from one source and missing from another, and an empty graph serves as the case where
 * nothing is known.
 */
#include "engine/graph/cypher/binder/schema_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/cypher/binder/lint_graph.h"

namespace tarnel::engine::cypher {
namespace schema_names_tests {
namespace {

// Robot counts although its property map is empty, and Employee counts as a secondary label. Names
// are compared with case, so "person" is unknown.
TEST(SchemaNames, KnowsLabelsFromMetadataTypeIndexAndSecondaryLabels) {
  // Company has no metadata here: only the type index knows it.
  const auto graph =
      lint_testing::lint_graph({R"("node_type_metadata":{"Person":{"name":"string"},"Robot":{}})"});
  ASSERT_NE(graph, nullptr);
  struct Case {
    std::string label;
    bool known;
  };
  const std::vector<Case> cases = {
      {"Person", true},   {"Robot", true},  {"Company", true},
      {"Employee", true}, {"Persn", false}, {"person", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(node_label_known(*graph, c.label), c.known);
  }
  EXPECT_TRUE(graph_knows_node_types(*graph));
}

// The order is the leading name, the first list, the optional second list, then the final list;
// unknown names are skipped and the first known one wins. In {"Ghost", "Robot", "Person"} that is
// Robot, although Person is known too.
TEST(SchemaNames, FirstKnownNameWalksTheCandidatesInOrder) {
  const auto graph =
      lint_testing::lint_graph({R"("node_type_metadata":{"Person":{"name":"string"},"Robot":{}})"});
  ASSERT_NE(graph, nullptr);
  const std::vector<std::string> unknown = {"Persn", "robot"};
  const std::vector<std::string> robot_then_person = {"Ghost", "Robot", "Person"};
  const std::vector<std::string> company = {"Company"};
  struct Case {
    const char* name;
    // The second list is passed by address, with nullptr for none, so the vectors above have to
    // outlive the cases.
    CandidateNames candidates;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"nothing to try", {}, std::nullopt},
      {"the leading name first", {"Person", robot_then_person, nullptr, company}, "Person"},
      {"an unknown leading name is passed over",
       {"Ghost", unknown, &robot_then_person, company},
       "Robot"},
      {"the second list before the final one",
       {std::nullopt, {}, &robot_then_person, company},
       "Robot"},
      {"the final list", {std::nullopt, unknown, nullptr, company}, "Company"},
      {"no name known", {"Ghost", unknown, &unknown, unknown}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_known_name(c.candidates, *graph), c.expected);
  }
  // An empty graph knows no name.
  EXPECT_EQ(first_known_name({"Person", robot_then_person, nullptr, {}}, new_graph()),
            std::nullopt);
}

TEST(SchemaNames, AnEmptyGraphKnowsNoNodeType) {
  const DirGraph empty = new_graph();
  EXPECT_FALSE(graph_knows_node_types(empty));
  EXPECT_FALSE(node_label_known(empty, "Person"));
  // The type index alone is enough.
  const auto typed = lint_testing::lint_graph({});
  ASSERT_NE(typed, nullptr);
  // Confirms that the metadata is really empty, so the next check can succeed only through another
  // source.
  EXPECT_TRUE(typed->node_type_metadata->empty());
  EXPECT_TRUE(graph_knows_node_types(*typed));
}

}  // namespace
}  // namespace schema_names_tests
}  // namespace tarnel::engine::cypher
