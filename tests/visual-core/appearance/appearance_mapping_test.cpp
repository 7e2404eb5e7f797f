/*
 * Drives appearance_mapping_compute over a small in-memory graph and a hand-built view, and checks
 * the colours, radii, value states, categories and refusals it returns. view_of turns node numbers
 * and values into slots and a derived column; a test then sets the colour or size channel and
 * calls the fixture's compute. Result nodes stand in the order their slots were added, so index i
 * in a result is the i-th number given to view_of. The graph may fail to load, so the tests check
 * graph_ before compute dereferences it.
 */
#include "visual-core/appearance/appearance_mapping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/model/shared_view.h"

namespace tarnel::visual {
namespace appearance_mapping_tests {
namespace {

using engine::Value;

constexpr std::string_view kGeneration = "g-1";
// The colour expected for a node whose cell is missing or null, as opposed to one from the
// palette.
const Rgba kUnset = {0.42f, 0.47f, 0.55f, 0.75f};

// Node 0 has "v" 3, node 1 "v" "text", node 2 no "v".
std::shared_ptr<engine::DirGraph> fixture_graph() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(
      fixtures::ContainerNode{Value::int64(0), Value::string("a"), "T", {{"v", Value::int64(3)}}});
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(1), Value::string("b"), "T", {{"v", Value::string("text")}}});
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(2), Value::string("c"), "T", {}});
  const std::string bytes = fixtures::write_container(g);
  // Writing the description to bytes and opening them again gives the tests a graph that came
  // through the real loader. A failed load is reported here and returned as null.
  auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

// A type slot first, then a slot for each of `nodes`, with derived column ("c", "x") holding
// `values` for the first nodes.
SharedView view_of(const std::vector<std::uint32_t>& nodes, const std::vector<TypedValue>& values) {
  SharedView view;
  // The type slot must not show up among the mapped nodes: the tests expect entry 0 to be the
  // first node even though this slot comes before it.
  EXPECT_TRUE(slot_for_type(view.slots, "T").has_value());
  for (const std::uint32_t n : nodes) {
    EXPECT_TRUE(slot_for_node(view.slots, n, "T", "n").has_value());
  }
  // The lookup creates the column even when there are no values, so a node it does not cover
  // differs from a column that does not exist. There must be no more values than nodes, because
  // nodes[i] is not bounds-checked.
  DerivedColumn& column = view.derived[{"c", "x"}];
  for (std::size_t i = 0; i < values.size(); ++i) column.values[nodes[i]] = values[i];
  return view;
}

std::vector<std::uint32_t> range(std::uint32_t count) {
  std::vector<std::uint32_t> out;
  // Starting at 100 keeps these numbers clear of the graph's own nodes 0, 1 and 2.
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(100 + i);
  return out;
}

class AppearanceMappingTest : public ::testing::Test {
 protected:
  std::expected<AppearanceMapping, std::string> compute(const SharedView& view,
                                                        engine::CallDeadline deadline = {},
                                                        std::string_view generation = kGeneration) {
    return appearance_mapping_compute(*graph_, view, generation, deadline);
  }
  std::shared_ptr<engine::DirGraph> graph_ = fixture_graph();
};

TEST_F(AppearanceMappingTest, NoChannelsGiveTheEmptyMapping) {
  ASSERT_NE(graph_, nullptr);
  const auto mapping = compute(view_of(range(3), {}));
  ASSERT_TRUE(mapping.has_value());
  // The view holds three nodes, yet with neither channel set the result equals a
  // default-constructed mapping.
  EXPECT_EQ(*mapping, AppearanceMapping{});
  EXPECT_EQ(mapping->scope, "loaded");
}

TEST_F(AppearanceMappingTest, TenCategoriesListEightAndRepeatThePalette) {
  ASSERT_NE(graph_, nullptr);
  std::vector<TypedValue> values;
  // Single digits sort the same as text and as numbers, so category i belongs to node i here.
  for (int i = 0; i < 10; ++i) values.push_back(TypedValue::int64(std::to_string(i)));
  values.push_back(TypedValue::int64("3"));  // a second node of category 3
  SharedView view = view_of(range(11), values);
  view.appearance.color_field = FieldRef::derived("c", "x");
  const auto mapping = compute(view);
  ASSERT_TRUE(mapping.has_value()) << mapping.error();
  ASSERT_EQ(mapping->categories.size(), 8u);
  // Eight of the ten distinct values are listed, and 8 and 9 are left to the count of others. The
  // eleventh node repeats 3, so it raises that category's count to 2 without adding a category.
  EXPECT_EQ(mapping->other_categories, 2u);
  EXPECT_EQ(mapping->categories[3].value, TypedValue::int64("3"));
  EXPECT_EQ(mapping->categories[3].count, 2u);
  EXPECT_EQ(mapping->categories[3].color, appearance_palette_color(3));
  ASSERT_EQ(mapping->nodes.size(), 11u);
  EXPECT_EQ(mapping->nodes[0].handle, (NodeHandle{"g-1", 100}));
  // Unlisted categories still get a palette colour, wrapping after eight entries: 8 takes colour 0
  // and 9 takes colour 1.
  EXPECT_EQ(mapping->nodes[8].color, appearance_palette_color(0));
  EXPECT_EQ(mapping->nodes[9].color, appearance_palette_color(1));
  EXPECT_EQ(mapping->nodes[9].color_state, ChannelValueState::Value);
  EXPECT_EQ(mapping->nodes[0].radius, std::nullopt);
  EXPECT_EQ(mapping->nodes[0].size_state, std::nullopt);
  EXPECT_EQ(appearance_palette_color(0), (Rgba{0.38f, 0.65f, 0.98f, 0.95f}));
  EXPECT_EQ(appearance_palette_color(7), (Rgba{0.65f, 0.60f, 0.92f, 0.95f}));
}

TEST_F(AppearanceMappingTest, CategoriesOrderByWireText) {
  ASSERT_NE(graph_, nullptr);
  SharedView view =
      view_of(range(3), {TypedValue::int64("9"), TypedValue::int64("10"), TypedValue::string("a")});
  view.appearance.color_field = FieldRef::derived("c", "x");
  const auto mapping = compute(view);
  ASSERT_TRUE(mapping.has_value());
  ASSERT_EQ(mapping->categories.size(), 3u);
  // Text order puts "10" before "9" because '1' sorts before '9'. Node 0 holds 9, the second
  // category, and so takes palette colour 1.
  EXPECT_EQ(mapping->categories[0].value, TypedValue::int64("10"));
  EXPECT_EQ(mapping->categories[1].value, TypedValue::int64("9"));
  EXPECT_EQ(mapping->categories[2].value, TypedValue::string("a"));
  EXPECT_EQ(mapping->nodes[0].color, appearance_palette_color(1));
}

TEST_F(AppearanceMappingTest, CellStatesOfPropertyAndDerivedChannels) {
  ASSERT_NE(graph_, nullptr);
  // Nodes 0, 1, 2 of the graph, and node 100, which the column does not cover.
  SharedView view = view_of({0, 1, 2, 100}, {TypedValue::int64("1"), TypedValue::null()});
  view.appearance.color_field = FieldRef::property("v");
  view.appearance.size_field = FieldRef::property("v");
  auto mapping = compute(view);
  ASSERT_TRUE(mapping.has_value()) << mapping.error();
  EXPECT_EQ(mapping->nodes[0].color_state, ChannelValueState::Value);
  // Text is a usable value for colour but not for size, so node 1 gets no radius and stays out of
  // the extremes, which both come from node 0's 3.
  EXPECT_EQ(mapping->nodes[1].size_state, ChannelValueState::NonNumeric);
  EXPECT_EQ(mapping->nodes[1].radius, std::nullopt);
  EXPECT_EQ(mapping->nodes[2].color_state, ChannelValueState::Missing);
  EXPECT_EQ(mapping->nodes[2].color, kUnset);
  EXPECT_EQ(mapping->size_min, TypedValue::int64("3"));
  EXPECT_EQ(mapping->size_max, TypedValue::int64("3"));
  EXPECT_EQ(mapping->nodes[0].radius, 4.0f);  // all equal: t = 0

  view.appearance.color_field = FieldRef::derived("c", "x");
  // No column has this key, so node 0 is Unavailable for size although it has a value for colour,
  // and with no numbers at all the extremes stay empty.
  view.appearance.size_field = FieldRef::derived("gone", "x");
  mapping = compute(view);
  ASSERT_TRUE(mapping.has_value());
  EXPECT_EQ(mapping->nodes[1].color_state, ChannelValueState::Null);
  EXPECT_EQ(mapping->nodes[1].color, kUnset);
  EXPECT_EQ(mapping->nodes[3].color_state, ChannelValueState::Unavailable);
  EXPECT_EQ(mapping->nodes[0].size_state, ChannelValueState::Unavailable);
  EXPECT_EQ(mapping->size_min, std::nullopt);
  EXPECT_EQ(mapping->nodes[0].color, appearance_palette_color(0));
}

TEST_F(AppearanceMappingTest, RadiiFollowTheRamp) {
  ASSERT_NE(graph_, nullptr);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const auto i64 = [](std::int64_t v) { return TypedValue::int64(std::to_string(v)); };
  // The ramp is 4 + 18 * t^(1/4), with t the value's place between the smallest and largest. For
  // 0, 1, 16 the middle t is 1/16, whose fourth root is 0.5, giving 13. Here t is 0.5, giving
  // about 19.14. The sum is made in double and narrowed once, since the radii are compared
  // exactly.
  const float middle = static_cast<float>(4.0 + std::pow(0.5, 0.25) * 18.0);
  struct Case {
    std::string name;
    std::vector<TypedValue> values;
    std::vector<std::optional<float>> radii;
  };
  // A NaN gets no radius and must not disturb the extremes, so 0 and 16 still map to 4 and 22.
  // From kMin to kMax the span is 2^64 - 1, which does not fit a signed 64-bit integer. Equal
  // values have a span of zero and take the smallest radius instead of dividing by it.
  const std::vector<Case> cases = {
      {"0, 1, 16", {i64(0), i64(1), i64(16)}, {4.0f, 13.0f, 22.0f}},
      {"floats and a NaN",
       {TypedValue::float64(0.0), TypedValue::float64(16.0),
        TypedValue::float64(std::numeric_limits<double>::quiet_NaN())},
       {4.0f, 22.0f, std::nullopt}},
      {"unique ids", {TypedValue::unique_id("2"), TypedValue::unique_id("18")}, {4.0f, 22.0f}},
      // Adjacent integers at the top of the range collapse as doubles; the integer parts keep them
      // apart.
      {"top of the range", {i64(kMax - 2), i64(kMax - 1), i64(kMax)}, {4.0f, middle, 22.0f}},
      {"both ends", {i64(kMin), i64(kMax)}, {4.0f, 22.0f}},
      {"all equal", {i64(5), TypedValue::float64(5.0)}, {4.0f, 4.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedView view = view_of(range(static_cast<std::uint32_t>(c.values.size())), c.values);
    view.appearance.size_field = FieldRef::derived("c", "x");
    const auto mapping = compute(view);
    ASSERT_TRUE(mapping.has_value()) << mapping.error();
    for (std::size_t i = 0; i < c.radii.size(); ++i) {
      EXPECT_EQ(mapping->nodes[i].radius, c.radii[i]) << i;
      EXPECT_EQ(mapping->nodes[i].color, std::nullopt);
    }
  }
  // Among equal extremes the earliest node supplies both, with its own type.
  SharedView view = view_of(range(2), {i64(5), TypedValue::float64(5.0)});
  view.appearance.size_field = FieldRef::derived("c", "x");
  const auto mapping = compute(view);
  ASSERT_TRUE(mapping.has_value());
  // The float 5.0 on the second node ties with the integer 5, so a tie must not replace the
  // extreme already found.
  EXPECT_EQ(mapping->size_min, i64(5));
  EXPECT_EQ(mapping->size_max, i64(5));
}

TEST_F(AppearanceMappingTest, Refusals) {
  ASSERT_NE(graph_, nullptr);
  // Nine distinct 60,000-byte texts pass the 1 MiB category budget.
  std::vector<TypedValue> long_texts;
  // Counted once, nine texts come to 540,000 bytes, below 1,048,576, so the budget has to charge
  // more than one copy of each. At two copies, nine make 1,080,000 and eight make 960,000. The
  // ninth counts even though at most eight categories are listed.
  for (char c = 'a'; c < 'j'; ++c) long_texts.push_back(TypedValue::string(std::string(60000, c)));
  SharedView categories = view_of(range(9), long_texts);
  categories.appearance.color_field = FieldRef::derived("c", "x");
  auto refused = compute(categories);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "appearance categories exceed 1 MiB");
  long_texts.pop_back();
  // The view is rebuilt because the node and value counts change together, and the new view needs
  // its colour channel set again.
  categories = view_of(range(8), long_texts);
  categories.appearance.color_field = FieldRef::derived("c", "x");
  EXPECT_TRUE(compute(categories).has_value());

  // Long handles make 2000 nodes pass the 2 MiB wire limit.
  SharedView large = view_of(range(2000), {});
  large.appearance.color_field = FieldRef::derived("c", "x");
  // The generation is part of each node's handle, so 2000 nodes repeat it 2000 times: 1100
  // characters give 2,200,000 bytes, over 2,097,152. At 900 they give 1,800,000, leaving room for
  // the other node data.
  refused = compute(large, {}, std::string(1100, 'g'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "serialized value exceeds its 2097152 byte limit");
  EXPECT_TRUE(compute(large, {}, std::string(900, 'g')).has_value());

  SharedView sized = view_of(range(2), {});
  sized.appearance.size_field = FieldRef::property("v");
  // The deadline passed a second ago and no cancel flag is given. With just two nodes in the view,
  // a check made only after a large batch of nodes would miss it.
  refused = compute(sized,
                    {engine::Deadline::at(engine::Deadline::Clock::now() - std::chrono::seconds(1)),
                     std::nullopt});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "bookmark preparation exceeded its deadline");

  // The flag a stopping server sets refuses the mapping under no deadline as well.
  engine::CancelFlag stopped;
  stopped.cancel();
  refused = compute(sized, {engine::Deadline::none(), stopped});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Query cancelled");
}

}  // namespace
}  // namespace appearance_mapping_tests
}  // namespace tarnel::visual
