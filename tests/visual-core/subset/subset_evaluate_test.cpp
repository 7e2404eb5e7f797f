/*
 * Runs subset evaluation over a small graph, a slot table and derived column values, and checks
 * which nodes and edges stay visible. The graph supplies property values, the slot table says what
 * is loaded and how it is connected, and node ids tie the two together. Filters combine so that a
 * node must pass all enabled ones, while a field filter's distribution is computed with that
 * filter left out. The final test covers the single-cell read that tells value, null, missing and
 * unavailable apart.
 */
#include "visual-core/subset/subset_evaluate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/subset/subset_field_cell.h"

namespace tarnel::visual {
namespace subset_evaluate_tests {
namespace {

using engine::Value;

// Passed to the evaluation and expected back in the node handles, which node_ids checks.
constexpr std::string_view kGeneration = "g-1";

// Graph nodes and their field "v":
//   0 Person int64 5     1 Person float64 5.0   2 Person string "5"   3 City stored null
//   4 City (no v)        5 City float64 1.0     6 Person int64 1      7 Person (collapsed)
std::shared_ptr<engine::DirGraph> fixture_graph() {
  fixtures::ContainerDescription g;
  // The id is the node count before the push, so ids run 0 to 7 in call order. The slot table and
  // the expected lists rely on that order.
  const auto node = [&](const char* type, std::vector<std::pair<std::string, Value>> props) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(g.nodes.size())),
                                Value::string("n"), type, std::move(props)});
  };
  node("Person", {{"v", Value::int64(5)}});
  node("Person", {{"v", Value::float64(5.0)}});
  node("Person", {{"v", Value::string("5")}});
  node("City", {{"v", Value::null()}});
  node("City", {});
  node("City", {{"v", Value::float64(1.0)}});
  node("Person", {{"v", Value::int64(1)}});
  node("Person", {{"v", Value::int64(9)}});
  const std::string bytes = fixtures::write_container(g);
  auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  // A failed load gives a null pointer, so callers have to check it before dereferencing.
  return loaded ? *loaded : nullptr;
}

// Type slots Person 0 and City 1, a meta edge between them, nodes 0..7 at slots 2..9 with node 7
// tombstoned; edges 10: 0-1 KNOWS, 11: 1-2 LIVES, 12: 3-4 KNOWS, and an edge without an id 0-6.
SlotTable fixture_slots() {
  SlotTable table;
  // The types must be registered first and in this order: the edges below use raw slot numbers,
  // where Person is 0, City is 1 and node n is n + 2.
  EXPECT_TRUE(slot_for_type(table, "Person").has_value());
  EXPECT_TRUE(slot_for_type(table, "City").has_value());
  const char* types[] = {"Person", "Person", "Person", "City", "City", "City", "Person", "Person"};
  for (std::uint32_t n = 0; n < 8; ++n)
    EXPECT_TRUE(slot_for_node(table, n, types[n], "n").has_value());
  // This edge joins the two type slots rather than two nodes, and the evaluation does not count it
  // among the loaded edges.
  view_edge_insert(table, ViewEdge{std::nullopt, 0, 1, "KNOWS", true});
  view_edge_insert(table, ViewEdge{10, 2, 3, "KNOWS", false});
  view_edge_insert(table, ViewEdge{11, 3, 4, "LIVES", false});
  view_edge_insert(table, ViewEdge{12, 5, 6, "KNOWS", false});
  view_edge_insert(table, ViewEdge{std::nullopt, 2, 8, "NEAR", false});
  // Joins node 6 to node 7. Once node 7 is tombstoned the edge no longer counts as loaded, which
  // leaves four: 10, 11, 12 and the one without an id.
  view_edge_insert(table, ViewEdge{13, 8, 9, "KNOWS", false});
  // Slot 9 is node 7. The collapse comes after the inserts so that edge 13 exists while its end is
  // removed.
  const std::uint32_t collapse[] = {9};
  EXPECT_EQ(tombstone_slots(table, collapse).size(), 1u);
  return table;
}

// The filter id is fixed, so two of these in one list have a repeated id. The refusal test at the
// end of the fixture's tests depends on that.
SubsetFilter type_filter(std::vector<std::string> names, bool enabled = true) {
  return {"type", enabled, {SubsetPredicate::Type{std::move(names)}}};
}
SubsetFilter relation_filter(std::vector<std::string> names) {
  return {"rel", true, {SubsetPredicate::Relation{std::move(names)}}};
}
SubsetFilter hide_isolated() { return {"iso", true, {SubsetPredicate::HideIsolated{}}}; }
SubsetFilter range_filter(TypedValue min, TypedValue max) {
  return {"range",
          true,
          {SubsetPredicate::NumericRange{FieldRef::property("v"), std::move(min), std::move(max),
                                         false, false}}};
}
// The field defaults to the graph property, and a derived field can be passed to reach the
// calculated columns instead.
SubsetFilter category_filter(std::vector<TypedValue> values,
                             FieldRef field = FieldRef::property("v")) {
  return {
      "cat", true, {SubsetPredicate::Category{std::move(field), std::move(values), false, false}}};
}
SubsetFilter missing_filter(bool include_null, bool include_missing) {
  return {"miss",
          true,
          {SubsetPredicate::Missing{FieldRef::property("v"), include_null, include_missing}}};
}

// Keeps the snapshot's order, so comparisons with the result check order as well as membership.
std::vector<std::uint32_t> node_ids(const SubsetSnapshot& snapshot) {
  std::vector<std::uint32_t> out;
  for (const NodeHandle& handle : snapshot.visible_nodes) {
    EXPECT_EQ(handle.generation, kGeneration);
    out.push_back(handle.node_id);
  }
  return out;
}

// GoogleTest builds a new fixture object for each test, so the graph and slot table start fresh.
// derived_ stays empty, which makes a derived field refer to a calculation that does not exist.
class SubsetEvaluate : public ::testing::Test {
 protected:
  std::expected<SubsetSnapshot, CoreError> evaluate(const std::vector<SubsetFilter>& filters,
                                                    engine::CallDeadline deadline = {}) {
    return subset_evaluate(*graph_, slots_, filters, derived_, kGeneration, deadline);
  }

  std::shared_ptr<engine::DirGraph> graph_ = fixture_graph();
  SlotTable slots_ = fixture_slots();
  DerivedColumnValues derived_;
};

// Visible edges need both ends visible and a permitted relation. Hide-isolated then looks at the
// edges that survive the other filters, not at all loaded edges.
TEST_F(SubsetEvaluate, SelectsNodesAndEdgesAsTheFiltersSay) {
  ASSERT_NE(graph_, nullptr);
  struct Case {
    std::string name;
    std::vector<SubsetFilter> filters;
    std::vector<std::uint32_t> nodes;
    std::vector<std::uint32_t> edges;
    std::size_t distributions;
  };
  // Node 7 is absent because its slot is tombstoned.
  const std::vector<std::uint32_t> all = {0, 1, 2, 3, 4, 5, 6};
  // With KNOWS and hide-isolated, edges 10 (0-1) and 12 (3-4) remain. Node 2 loses its LIVES edge,
  // node 6 loses its NEAR edge and node 5 had none, so 0, 1, 3 and 4 stay. The last column counts
  // distributions: an enabled filter that reads a field yields one, while type, relation and
  // hide-isolated filters yield none.
  const std::vector<Case> cases = {
      {"no filters", {}, all, {10, 11, 12}, 0},
      {"empty type list", {type_filter({})}, {}, {}, 0},
      {"one type", {type_filter({"City"})}, {3, 4, 5}, {12}, 0},
      {"empty relation list", {relation_filter({})}, all, {}, 0},
      {"empty relation list and hide-isolated", {relation_filter({}), hide_isolated()}, {}, {}, 0},
      {"one relation and hide-isolated",
       {relation_filter({"KNOWS"}), hide_isolated()},
       {0, 1, 3, 4},
       {10, 12},
       0},
      {"hide-isolated keeps the ends of an edge without id",
       {hide_isolated()},
       {0, 1, 2, 3, 4, 6},
       {10, 11, 12},
       0},
      {"disabled filter", {type_filter({}, false)}, all, {10, 11, 12}, 0},
      {"range 5..5 matches int64 and float64, not string",
       {range_filter(TypedValue::int64("5"), TypedValue::int64("5"))},
       {0, 1},
       {10},
       1},
      {"range against a float bound",
       {range_filter(TypedValue::float64(0.5), TypedValue::float64(1.0))},
       {5, 6},
       {},
       1},
      {"category int64 1 misses float64 1.0",
       {category_filter({TypedValue::int64("1")})},
       {6},
       {},
       1},
      {"category without values", {category_filter({})}, {}, {}, 1},
      {"missing, both flags false", {missing_filter(false, false)}, {}, {}, 1},
      {"missing, include missing", {missing_filter(false, true)}, {4}, {}, 1},
      {"missing, include null", {missing_filter(true, false)}, {3}, {}, 1},
      {"a removed calculation's field matches nothing",
       {category_filter({TypedValue::int64("1")}, FieldRef::derived("calc-1-1", "degree"))},
       {},
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto snapshot = evaluate(c.filters);
    ASSERT_TRUE(snapshot.has_value()) << core_error_display(snapshot.error());
    // The filters come back unchanged and in order, disabled ones included.
    EXPECT_EQ(snapshot->predicates, c.filters);
    EXPECT_EQ(node_ids(*snapshot), c.nodes);
    EXPECT_EQ(snapshot->visible_edge_ids, c.edges);
    // Loaded counts do not depend on the filters. With no filters there are four loaded edges but
    // three visible ones, because the edge without an id has nothing to list and is not counted as
    // visible.
    EXPECT_EQ(snapshot->counts.loaded_nodes, 7u);
    EXPECT_EQ(snapshot->counts.loaded_edges, 4u);
    EXPECT_EQ(snapshot->counts.visible_nodes, c.nodes.size());
    EXPECT_EQ(snapshot->counts.visible_edges, c.edges.size());
    EXPECT_EQ(snapshot->distributions.size(), c.distributions);
  }
}

TEST_F(SubsetEvaluate, TheOnlyFiltersDistributionCountsEveryInstance) {
  // With its only filter left out, the distribution describes all seven loaded nodes even though
  // just two match.
  const auto snapshot = evaluate({range_filter(TypedValue::int64("5"), TypedValue::int64("5"))});
  ASSERT_TRUE(snapshot.has_value());
  ASSERT_EQ(snapshot->distributions.size(), 1u);
  const SubsetDistribution& d = snapshot->distributions[0];
  EXPECT_EQ(d.id, "range");
  EXPECT_EQ(d.scope, "loaded instances after every other enabled predicate; exact counts");
  // The seven inputs split into five values, one stored null on node 3 and one absent property on
  // node 4.
  EXPECT_EQ(d.input_nodes, 7u);
  EXPECT_EQ(d.matching_nodes, 2u);
  EXPECT_EQ(d.null, 1u);
  EXPECT_EQ(d.missing, 1u);
  EXPECT_EQ(d.unavailable, 0u);
  // Ties keep the first met in slot order: float 1.0 before int 1, int 5 before float 5.0.
  EXPECT_EQ(d.min, TypedValue::float64(1.0));
  EXPECT_EQ(d.max, TypedValue::int64("5"));
  // Categories separate kinds as well as values, so int64 5, float64 5.0 and string "5" are three
  // entries of one node each. Their order follows nodes 0, 1, 2, 5 and 6.
  const std::vector<DistributionCategory> categories = {{TypedValue::int64("5"), 1},
                                                        {TypedValue::float64(5.0), 1},
                                                        {TypedValue::string("5"), 1},
                                                        {TypedValue::float64(1.0), 1},
                                                        {TypedValue::int64("1"), 1}};
  EXPECT_EQ(d.categories, categories);
  EXPECT_EQ(d.other_values, 0u);
}

TEST_F(SubsetEvaluate, ADistributionLeavesOutOnlyItsOwnFilter) {
  const auto snapshot = evaluate(
      {range_filter(TypedValue::int64("5"), TypedValue::int64("5")), type_filter({"Person"}),
       SubsetFilter{"off", false, {SubsetPredicate::Missing{FieldRef::property("v")}}}});
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(node_ids(*snapshot), (std::vector<std::uint32_t>{0, 1}));
  // The disabled filter gets none; the range's input is the Person instances.
  ASSERT_EQ(snapshot->distributions.size(), 1u);
  // The loaded Person nodes are 0, 1, 2 and 6. Nodes 0 and 1 lie in the range, and the four values
  // are all distinct categories.
  EXPECT_EQ(snapshot->distributions[0].input_nodes, 4u);
  EXPECT_EQ(snapshot->distributions[0].matching_nodes, 2u);
  EXPECT_EQ(snapshot->distributions[0].categories.size(), 4u);
}

TEST_F(SubsetEvaluate, ALeftOutFilterIsIgnoredByHideIsolated) {
  // Hiding isolated nodes depends on the candidates: without the range filter every instance with
  // an edge stays, so the range's distribution sees six inputs.
  const auto snapshot =
      evaluate({range_filter(TypedValue::int64("5"), TypedValue::int64("5")), hide_isolated()});
  ASSERT_TRUE(snapshot.has_value());
  // Nodes 0 and 1 survive hide-isolated because edge 10 joins them and both pass the range.
  EXPECT_EQ(node_ids(*snapshot), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(snapshot->visible_edge_ids, (std::vector<std::uint32_t>{10}));
  ASSERT_EQ(snapshot->distributions.size(), 1u);
  // Only node 5 has no edge at all, so six of the seven loaded nodes remain as input. Reusing the
  // final visible set here would give two.
  EXPECT_EQ(snapshot->distributions[0].input_nodes, 6u);
}

TEST_F(SubsetEvaluate, ARemovedCalculationCountsAsUnavailable) {
  // A filter on an unknown calculation is evaluated, not refused: it matches no node and reports
  // the whole input as unavailable.
  const auto snapshot = evaluate(
      {category_filter({TypedValue::int64("1")}, FieldRef::derived("calc-1-1", "degree"))});
  ASSERT_TRUE(snapshot.has_value());
  ASSERT_EQ(snapshot->distributions.size(), 1u);
  EXPECT_EQ(snapshot->distributions[0].input_nodes, 7u);
  EXPECT_EQ(snapshot->distributions[0].unavailable, 7u);
  EXPECT_EQ(snapshot->distributions[0].matching_nodes, 0u);
}

TEST_F(SubsetEvaluate, KeepsSixtyFourCategoriesInTheOrderMet) {
  // 75 instances whose derived values are 0..69 and then 0..4 again; no graph read is needed.
  SlotTable slots;
  DerivedColumnValues derived;
  DerivedColumn& column = derived[{"calc-1-1", "degree"}];
  // Node ids 100 to 174 are not in the fixture graph, so the values can only come from the derived
  // column.
  for (std::uint32_t i = 0; i < 75; ++i) {
    ASSERT_TRUE(slot_for_node(slots, 100 + i, "T", "").has_value());
    column.values[100 + i] = TypedValue::int64(std::to_string(i % 70));
  }
  const std::vector<SubsetFilter> filters = {
      {"d",
       true,
       {SubsetPredicate::NumericRange{FieldRef::derived("calc-1-1", "degree"),
                                      TypedValue::int64("10"), std::nullopt}}}};
  const auto snapshot = subset_evaluate(*graph_, slots, filters, derived, kGeneration, {});
  ASSERT_TRUE(snapshot.has_value());
  // The lower bound of 10 drops the values 0 to 9. That is ten nodes plus the five repeats of 0 to
  // 4, leaving 75 - 15 = 60.
  EXPECT_EQ(snapshot->counts.visible_nodes, 60u);
  ASSERT_EQ(snapshot->distributions.size(), 1u);
  const SubsetDistribution& d = snapshot->distributions[0];
  EXPECT_EQ(d.input_nodes, 75u);
  // The first 64 distinct values, 0 to 63, take the category places. The repeats of 0 to 4 arrive
  // after the places are full and still raise their own counts to 2.
  ASSERT_EQ(d.categories.size(), 64u);
  for (std::size_t i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.categories[i].value, TypedValue::int64(std::to_string(i)));
    EXPECT_EQ(d.categories[i].count, i < 5 ? 2u : 1u);
  }
  // Values 64 to 69 find no free place and are counted here. The totals agree: 59 single values, 5
  // doubled ones and 6 others make 75.
  EXPECT_EQ(d.other_values, 6u);
  // The extremes cover the full input: 0 lies below the filter's own bound, and 69 is beyond the
  // kept categories.
  EXPECT_EQ(d.min, TypedValue::int64("0"));
  EXPECT_EQ(d.max, TypedValue::int64("69"));
}

TEST_F(SubsetEvaluate, RefusesPastItsDeadlineAndInvalidLists) {
  // The deadline has already passed by one second, so even an empty filter list on a tiny graph is
  // refused without any timing dependence.
  const auto late =
      evaluate({}, {engine::Deadline::at(engine::Deadline::Clock::now() - std::chrono::seconds(1)),
                    std::nullopt});
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(core_error_display(late.error()), "subset evaluation exceeded its deadline");
  // The flag a stopping server sets refuses it under no deadline as well.
  engine::CancelFlag stopped;
  stopped.cancel();
  const auto cancelled = evaluate({}, {engine::Deadline::none(), stopped});
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(core_error_display(cancelled.error()), "Query cancelled");
  // Both filters carry the id "type". The refusal shows that evaluation validates the list itself
  // and passes the validator's message on.
  const auto invalid = evaluate({type_filter({}), type_filter({})});
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(core_error_display(invalid.error()),
            "predicate ids must be unique and contain 1–128 bytes");
}

TEST(SubsetFieldCell, ReadsPropertiesAndDerivedColumns) {
  const auto graph = fixture_graph();
  ASSERT_NE(graph, nullptr);
  DerivedColumnValues derived;
  // Node 0 has a value, node 1 a calculated null and node 2 no entry. These are three different
  // outcomes for the same existing column.
  DerivedColumn& column = derived[{"calc-1-1", "degree"}];
  column.values[0] = TypedValue::int64("3");
  column.values[1] = TypedValue::null();
  struct Case {
    std::string name;
    std::uint32_t node;
    FieldRef field;
    RecordCell expected;
  };
  // A property that is absent gives missing, while a derived value that is absent gives
  // unavailable with a reason. An unknown calculation and an unknown column of a known calculation
  // share one reason.
  const Case cases[] = {
      {"property value", 0, FieldRef::property("v"), RecordCell::value(TypedValue::int64("5"))},
      {"stored null", 3, FieldRef::property("v"), RecordCell::null()},
      {"absent property", 4, FieldRef::property("v"), RecordCell::missing()},
      {"derived value", 0, FieldRef::derived("calc-1-1", "degree"),
       RecordCell::value(TypedValue::int64("3"))},
      {"derived null", 1, FieldRef::derived("calc-1-1", "degree"), RecordCell::null()},
      {"outside the input", 2, FieldRef::derived("calc-1-1", "degree"),
       RecordCell::unavailable("node is outside the frozen calculation input")},
      {"no such calculation", 0, FieldRef::derived("calc-9-9", "degree"),
       RecordCell::unavailable("calculation is not available")},
      {"no such column", 0, FieldRef::derived("calc-1-1", "component"),
       RecordCell::unavailable("calculation is not available")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(subset_field_cell(*graph, derived, c.node, c.field), c.expected);
  }
}

}  // namespace
}  // namespace subset_evaluate_tests
}  // namespace tarnel::visual
