/*
 * Tests match patterns: node and edge patterns, their property conditions, edge filters and path
 * assignments. Defaults and field order are pinned with fixed strings, while copies of the shared
 * samples are compared with their sources by rendered text. Planning fields get extra attention,
 * because a change to one of them has to show in the rendering.
 */
#include "engine/graph/cypher/ast/pattern.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/ast/samples.h"

namespace tarnel::engine::cypher {
namespace pattern_tests {
namespace {

using namespace samples;

TEST(PatternTree, BareNodeRendersEveryField) {
  NodePattern n;
  n.variable = "n";
  // Wrapping the node in a PatternElement adds the outer Node(...), which names the alternative
  // held.
  EXPECT_EQ(debug_string(PatternElement(n)),
            "Node(NodePattern { variable: Some(\"n\"), node_type: None, extra_labels: [], "
            "alt_labels: None, properties: None, label_params: [] })");
}

TEST(PatternTree, FreshEdgeKeepsPathInfoAndChecksTargets) {
  EdgePattern e;
  // A fresh edge asks for path information and does not skip the target type check. Code that
  // builds edges without setting these flags relies on those defaults.
  EXPECT_TRUE(e.needs_path_info);
  EXPECT_FALSE(e.skip_target_type_check);
  EXPECT_FALSE(e.edge_filter.has_value());
  EXPECT_EQ(debug_string(e),
            "EdgePattern { variable: None, connection_type: None, connection_types: None, "
            "direction: Outgoing, properties: None, var_length: None, needs_path_info: true, "
            "skip_target_type_check: false, edge_filter: None, type_params: [] }");
}

TEST(PatternTree, PropertyConditionsRenderInNameOrder) {
  NodePattern n;
  // The optional must be given a value before entries are added through it.
  n.properties = PropertyConditions{};
  n.properties->emplace("zip", PropertyCondition::EqualsVar{"z"});
  n.properties->emplace("age", PropertyCondition::GreaterThan{Value::int64(3)});
  // The capital N sorts before the lowercase names, so the expected order is by character code and
  // not by alphabet: "Name", "age", "zip".
  n.properties->emplace("Name", PropertyCondition::EqualsParam{"p"});
  const std::string text = debug_string(n);
  EXPECT_NE(text.find("properties: Some({\"Name\": EqualsParam(\"p\"), \"age\": "
                      "GreaterThan(Int64(3)), \"zip\": EqualsVar(\"z\")})"),
            std::string::npos)
      << text;
  // A block that is present but empty prints Some({}), while a node with no block prints None; the
  // two must stay distinct.
  NodePattern empty_block;
  empty_block.properties = PropertyConditions{};
  EXPECT_NE(debug_string(empty_block).find("properties: Some({})"), std::string::npos);
}

TEST(PatternTree, EveryPropertyConditionCopiesToIdenticalRendering) {
  std::set<std::size_t> seen;
  for (const PropertyCondition& c : all_property_condition_variants()) {
    seen.insert(c.kind.index());
    const std::string text = debug_string(c);
    SCOPED_TRACE(text);
    EXPECT_EQ(debug_string(PropertyCondition(c)), text);
  }
  // Comparing with the variant size makes an added condition fail until
  // all_property_condition_variants() has a sample for it.
  EXPECT_EQ(seen.size(), std::variant_size_v<PropertyCondition::Kind>);
  EXPECT_EQ(seen.size(), 13u);
}

TEST(PatternTree, EveryEdgeFilterCopiesToIdenticalRendering) {
  std::set<std::size_t> seen;
  for (const EdgeFilterPredicate& f : all_edge_filter_variants()) {
    seen.insert(f.kind.index());
    const std::string text = debug_string(f);
    SCOPED_TRACE(text);
    EXPECT_EQ(debug_string(EdgeFilterPredicate(f)), text);
  }
  EXPECT_EQ(seen.size(), 11u);
  // The first key's number is computed from the same text, so the test does not depend on a fixed
  // hash. Entries 2 and 3 are positions in the sample list.
  EXPECT_EQ(debug_string(all_edge_filter_variants()[2]),
            "TypeIn([InternedKey(" + std::to_string(InternedKey::of("KNOWS").value()) +
                "), InternedKey(7)])");
  EXPECT_EQ(debug_string(all_edge_filter_variants()[3]),
            "Property { prop: \"since\", op: StartsWith, value: String(\"19\") }");
}

TEST(PatternTree, PatternCopyIncludesPlanningFields) {
  Pattern p = sample_pattern();
  Pattern copy = clone_pattern(p);
  EXPECT_EQ(debug_string(copy), debug_string(p));
  const std::string text = debug_string(p);
  struct Case {
    const char* name;
    const char* fragment;
  };
  // Each fragment comes from sample_pattern(). The repeated "KNOWS" shows that type alternatives
  // are neither merged nor sorted.
  const Case cases[] = {
      {"parameter label", "node_type: Some(\"$lbl\")"},
      {"parameter slot", "label_params: [ParamLabel { slot: 0, param: \"lbl\" }]"},
      {"type alternatives keep repeats",
       "connection_types: Some([\"KNOWS\", \"LIKES\", \"KNOWS\"])"},
      {"direction", "direction: Incoming"},
      {"hop range", "var_length: Some((1, 3))"},
      {"edge filter",
       "edge_filter: Some(RelEdgeFilter { predicate: And([StartNodeIsPeer, Property { prop: "
       "\"w\", op: Gt, value: Float64(0.5) }]), anchor: Target })"},
      {"label alternatives", "alt_labels: Some([\"X\", \"Y\"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(text.find(c.fragment), std::string::npos) << text;
  }
  // A planning flag is part of the rendering, so a pass that flips it is seen as a change.
  copy.elements[1].edge()->needs_path_info = false;
  EXPECT_NE(debug_string(copy), text);
  // Restores the first flag, so the second change is tested alone; otherwise the earlier edit
  // would already make the texts differ.
  copy = p;
  copy.elements[1].edge()->skip_target_type_check = true;
  EXPECT_NE(debug_string(copy), text);
}

TEST(PatternTree, PathAssignmentRendersEveryField) {
  EXPECT_EQ(debug_string(PathAssignment{"p", 1, true, true}),
            "PathAssignment { variable: \"p\", pattern_index: 1, is_shortest_path: true, "
            "all_shortest: true }");
}

}  // namespace
}  // namespace pattern_tests
}  // namespace tarnel::engine::cypher
