/*
 * Checks whether a graph recognizes a node label and whether it knows node types at all, using
 * graphs from lint_graph with different metadata.
 */
#include "engine/graph/cypher/planner/schema_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/cypher/planner/lint_graph.h"

namespace tarnel::engine::cypher {
namespace {

TEST(SchemaNames, KnowsLabelsFromMetadataTypeIndexAndSecondaryLabels) {
  // Company has no metadata here: only the type index knows it.
  const auto graph =
      lint_testing::lint_graph({R"("node_type_metadata":{"Person":{"name":"string"},"Robot":{}})"});
  ASSERT_NE(graph, nullptr);
  struct Case {
    std::string label;
    bool known;
  };
  // Robot has metadata but no node, and Employee exists only as a secondary label. Matching is
  // case-sensitive, so person is unknown.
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

TEST(SchemaNames, AnEmptyGraphKnowsNoNodeType) {
  const DirGraph empty = new_graph();
  EXPECT_FALSE(graph_knows_node_types(empty));
  EXPECT_FALSE(node_label_known(empty, "Person"));
  // The type index alone is enough.
  const auto typed = lint_testing::lint_graph({});
  ASSERT_NE(typed, nullptr);
  // Passing {} gives an empty metadata list instead of the default one, so what is known here
  // comes from the loaded nodes.
  EXPECT_TRUE(typed->node_type_metadata->empty());
  EXPECT_TRUE(graph_knows_node_types(*typed));
}

}  // namespace
}  // namespace tarnel::engine::cypher
