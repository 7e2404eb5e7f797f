/*
 * Checks the Scene that output_scene builds from a store, a SharedView and lists of node and edge
 * indexes: its notes, legend, titles, colours, sizes and emphasis. The scene tests open a small
 * graph, load some nodes and mostly read the result through scene_of. Settings reach a scene
 * either by a request run against the session, after which live_view has to be taken again, or by
 * an edit to a test's own SharedView, which leaves the session as it was. The last two tests check
 * the label helpers without a session.
 */
#include "visual-core/output/output_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/visual-core/output/output_fixture.h"
#include "visual-core/render/encoding.h"

namespace tarnel::visual {
namespace output_scene_tests {
namespace {

using namespace output_fixture;  // NOLINT(google-build-using-namespace)

// Ten Person nodes 0..9 with weight i and rank 3 (node 0) or 40 (the others), and node 10, a City
// with a null nickname; relations 0 -> 1 and 1 -> 2.
fixtures::ContainerDescription weighted() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 10; ++i) {
    // Weights are all different, so colouring by weight gives ten categories, two more than the
    // legend has swatches for. Rank has just two values, so a size range over it has node 0 at its
    // low end and the other people at its high end.
    g.nodes.push_back(node_of("Person", "p" + std::to_string(i),
                              {{"weight", Value::int64(i)},
                               {"rank", Value::int64(i == 0 ? 3 : 40)},
                               {"nickname", Value::null()}}));
  }
  // The city has neither weight nor rank, which is what lets the caption test see a node whose
  // caption field is absent.
  g.nodes.push_back(node_of("City", "oslo", {{"nickname", Value::null()}}));
  g.edges.push_back(edge_of(0, 1, "KNOWS"));
  g.edges.push_back(edge_of(1, 2, "KNOWS"));
  return g;
}

// Up to a count of 10 these are Person nodes of weighted(); 11 would bring in the city, which has
// no weight or rank.
std::vector<std::uint32_t> first_nodes(std::uint32_t count) {
  std::vector<std::uint32_t> nodes(count);
  for (std::uint32_t i = 0; i < count; ++i) nodes[i] = i;
  return nodes;
}

// Goes through a session request rather than editing a view, so that the view read afterwards also
// holds the appearance mapping worked out from the loaded values. A nullopt field leaves that
// channel without a field.
void style(Session& session, std::optional<FieldRef> color, std::optional<FieldRef> size,
           bool legend_visible) {
  StyleRequest request;
  request.appearance = AppearanceInput{};
  request.appearance->color_field = ChannelFieldInput(std::move(color));
  request.appearance->size_field = ChannelFieldInput(std::move(size));
  PresentationSettings presentation;
  presentation.legend_visible = legend_visible;
  request.presentation = presentation;
  run(session, std::move(request));
}

// Stamps the scene with the session's own generation and the given revision text, which comes back
// in the second note. On an error it records a failure and returns an empty Scene, so tests that
// assert the size first stop before they index into it.
Scene scene_of(const Session& session, const SharedView& view,
               const std::vector<std::uint32_t>& nodes, const std::vector<std::uint32_t>& edges,
               OutputScope scope = OutputScope::LoadedInduced, std::string revision = "9") {
  auto scene = output_scene(*session.store(), view, nodes, edges, scope,
                            RevisionStamp{session.generation(), std::move(revision)},
                            capture_stop_from_now(std::nullopt));
  EXPECT_TRUE(scene.has_value()) << (scene ? "" : scene.error());
  return scene ? std::move(*scene) : Scene{};
}

std::vector<std::string> legend_texts(const Scene& scene) {
  std::vector<std::string> texts;
  for (const LegendEntry& entry : scene.legend) texts.push_back(entry.text);
  return texts;
}

TEST(OutputScene, NotesSayTheScopeCountsRevisionAndSubset) {
  auto session = open_graph(weighted());
  load(*session, {0, 1, 2});
  SharedView view = live_view(*session);
  // Set on the local copy; the 4 comes back as "subset 4" in the second note.
  view.subset_revision = 4;
  const Scene scene = scene_of(*session, view, {0, 1, 2}, {0, 1});
  ASSERT_GE(scene.notes.size(), 3u);
  EXPECT_EQ(scene.notes[0], "Loaded induced graph · 3 nodes · 2 relation records");
  EXPECT_EQ(scene.notes[1], "Revision 9 · subset 4");
  EXPECT_EQ(scene.notes[2], "Deterministic server image");
  // The counts come from the lists passed in, not from what is loaded: three nodes are loaded
  // here, but the note says 1. The noun stays plural for a count of one.
  EXPECT_EQ(scene_of(*session, view, {0}, {}, OutputScope::Visible).notes[0],
            "Visible subset · 1 nodes · 0 relation records");
  ASSERT_EQ(scene.links.size(), 2u);
  EXPECT_EQ(scene.links[1], (SceneLink{1, 2, 0.5}));
  EXPECT_TRUE(scene.banners.empty());
  EXPECT_TRUE(scene.pinned.empty());
  EXPECT_FALSE(scene.place_all_labels);
}

// Node 10 is loaded second, so its slot is 1 although its index in the store is 10. With no colour
// or size field set, the colour falls back to the hue of the type and the radius to 6.
TEST(OutputScene, NodesCarryTheViewsTitlesTypeHuesAndPositions) {
  auto session = open_graph(weighted());
  load(*session, {0, 10});
  const Scene scene = scene_of(*session, live_view(*session), {0, 10}, {});
  ASSERT_EQ(scene.nodes.size(), 2u);
  EXPECT_EQ(scene.nodes[1].title, "oslo");
  EXPECT_EQ(scene.nodes[1].node_type, "City");
  EXPECT_EQ(scene.nodes[1].color, type_hue("City"));
  EXPECT_EQ(scene.nodes[1].radius, 6.0);
  EXPECT_EQ(scene.nodes[1].weight, 1u);
  EXPECT_EQ(scene.nodes[1].slot, 1u);
  EXPECT_FALSE(scene.nodes[1].is_type);
}

TEST(OutputScene, AnEmptySlotTitleNamesTheTypeAndIndex) {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 18; ++i) g.nodes.push_back(node_of("Person", ""));
  auto session = open_graph(g);
  // Puts node 17 into the view with an empty title, which makes the scene fall back to the type
  // and the node's index in the store, "Person 17".
  install(*session, [](SharedView& view) {
    ASSERT_TRUE(slot_for_node(view.slots, 17, "Person", "").has_value());
  });
  EXPECT_EQ(scene_of(*session, live_view(*session), {17}, {}).nodes[0].title, "Person 17");
  // A node the view has not loaded is refused.
  auto unloaded =
      output_scene(*session->store(), live_view(*session), std::vector<std::uint32_t>{3}, {},
                   OutputScope::Visible, RevisionStamp{}, capture_stop_from_now(std::nullopt));
  // Node 3 exists in the store, which has 18 nodes, so the refusal comes from the view having no
  // slot for it. The call bypasses scene_of because that helper counts an error as a test failure.
  ASSERT_FALSE(unloaded.has_value());
  EXPECT_EQ(unloaded.error(), "captured node is not loaded");
}

TEST(OutputScene, TheCaptionFieldTitlesNodesThatHaveAValue) {
  auto session = open_graph(weighted());
  load(*session, {3, 10});
  run(*session, CaptionRequest{std::string("weight")});
  Scene scene = scene_of(*session, live_view(*session), {3, 10}, {});
  // The caption is the bare value 3, without the "integer" prefix that legend rows put before a
  // value.
  EXPECT_EQ(scene.nodes[0].title, "3");
  EXPECT_EQ(scene.nodes[1].title, "oslo");  // no weight: the slot title
  run(*session, CaptionRequest{std::string("nickname")});
  scene = scene_of(*session, live_view(*session), {3, 10}, {});
  EXPECT_EQ(scene.nodes[0].title, "p3");  // a null caption cell keeps the slot title
}

// Ten weights fill eight swatch rows, and a ninth row without a swatch counts the other 10 - 8 =
// 2.
TEST(OutputScene, TenCategoriesGiveEightSwatchesAndACountOfTheRest) {
  auto session = open_graph(weighted());
  load(*session, first_nodes(10));
  style(*session, FieldRef::property("weight"), std::nullopt, true);
  // Taken after style, since the expected swatch colours are read from the mapping that the
  // request leaves in the view.
  const SharedView view = live_view(*session);
  const Scene scene = scene_of(*session, view, first_nodes(10), {0, 1});
  ASSERT_EQ(scene.legend.size(), 9u);
  for (std::size_t i = 0; i < 8; ++i) {
    ASSERT_TRUE(scene.legend[i].swatch.has_value());
    const Rgba& color = view.appearance_mapping.categories[i].color;
    EXPECT_EQ(*scene.legend[i].swatch, (SceneColor{color[0], color[1], color[2], color[3]}));
  }
  EXPECT_EQ(scene.legend[0].text, "integer 0");
  EXPECT_EQ(scene.legend[8], (LegendEntry{std::nullopt, "2 other categories share palette hues"}));
  // The first three notes are the scope, the revision and the image line, so what the legend adds
  // about a field starts at index 3.
  EXPECT_EQ(scene.notes[3], "Color: weight · 10 loaded categories");
  // Each node takes its category's colour.
  EXPECT_EQ(scene.nodes[2].color, *scene.legend[2].swatch);
}

// Ranks 3, 40 and 40 touch just the two ends of the range: the lowest maps to 4 and the highest to
// 22, and the legend prints the same numbers that the nodes get as radius.
TEST(OutputScene, ASizeRangeGivesTwoRowsWithThePresentationSizes) {
  auto session = open_graph(weighted());
  load(*session, first_nodes(3));
  style(*session, std::nullopt, FieldRef::property("rank"), true);
  const SharedView view = live_view(*session);
  const Scene scene = scene_of(*session, view, first_nodes(3), {});
  EXPECT_EQ(legend_texts(scene),
            (std::vector<std::string>{"integer 3 → 4 px", "integer 40 → 22 px"}));
  EXPECT_EQ(scene.notes[3], "Size: rank · loaded values");
  EXPECT_EQ(scene.nodes[0].radius, 4.0);
  EXPECT_EQ(scene.nodes[1].radius, 22.0);
}

// Both channels have a field here, yet the notes stay at three: hiding the legend drops the
// "Color:" and "Size:" lines along with the rows.
TEST(OutputScene, AHiddenLegendLeavesOnlyTheCaptionLines) {
  auto session = open_graph(weighted());
  load(*session, first_nodes(10));
  style(*session, FieldRef::property("weight"), FieldRef::property("rank"), false);
  const Scene scene = scene_of(*session, live_view(*session), first_nodes(10), {});
  EXPECT_TRUE(scene.legend.empty());
  EXPECT_EQ(scene.notes.size(), 3u);
}

TEST(OutputScene, ACalculatedFieldAddsItsProvenanceWhetherOrNotTheLegendShows) {
  auto session = open_graph(weighted());
  load(*session, first_nodes(3));
  SharedView view = live_view(*session);
  view.presentation.legend_visible = false;
  // No calculation "calc-1" was run in this session, so the label takes its fallback form with the
  // field name in brackets. The fourth note appears although the legend is hidden, unlike the
  // lines for a property field.
  view.appearance.color_field = FieldRef::derived("calc-1", "degree");
  const Scene scene = scene_of(*session, view, first_nodes(3), {});
  ASSERT_EQ(scene.notes.size(), 4u);
  EXPECT_EQ(scene.notes[3], "Unavailable calculation (degree) · frozen input unavailable");
}

TEST(OutputScene, HighlightBeatsTheAppearanceColour) {
  auto session = open_graph(weighted());
  load(*session, first_nodes(3));
  style(*session, FieldRef::property("weight"), std::nullopt, true);
  HighlightRequest highlight;
  // A highlight names slots of the view, not indexes in the store, so node 1 is translated through
  // the live view first.
  highlight.slots = {change_fixture::node_slot(live_view(*session), 1)};
  run(*session, highlight);
  const Scene scene = scene_of(*session, live_view(*session), first_nodes(3), {});
  EXPECT_EQ(scene.nodes[1].color, (SceneColor{1.0, 0.86, 0.2, 1.0}));
  EXPECT_NE(scene.nodes[0].color, kOutputHighlightColor);
}

TEST(OutputScene, SelectedNodesAreEmphasisedWhenTheirLabelsComeFirst) {
  auto session = open_graph(weighted());
  load(*session, first_nodes(3));
  SharedView view = live_view(*session);
  // The type reference covers all three loaded people, but node 0 must stay plain: selecting a
  // type does not emphasise its nodes, while selecting node 2 itself does.
  view.selected = {ViewReference::node(handle_of(*session, 2)), ViewReference::type("Person")};
  Scene scene = scene_of(*session, view, first_nodes(3), {});
  EXPECT_FALSE(scene.nodes[0].emphasised);
  EXPECT_TRUE(scene.nodes[2].emphasised);
  view.presentation.prioritize_selected_labels = false;
  scene = scene_of(*session, view, first_nodes(3), {});
  EXPECT_FALSE(scene.nodes[2].emphasised);
}

// Strings, integers and numbers get a word before the value, and a unique id counts as an integer;
// a boolean or date is shown as its JSON form. The limit of 80 applies to the string's own text,
// so the label with its seven-character prefix "string " can reach 87.
TEST(OutputScene, ValueLabels) {
  const struct {
    TypedValue value;
    std::string expected;
  } cases[] = {
      {TypedValue::string("abc"), "string abc"},
      {TypedValue::int64("12"), "integer 12"},
      {TypedValue::unique_id("5"), "integer 5"},
      {TypedValue::float64(2.5), "number 2.5"},
      {TypedValue::float64(3.0), "number 3"},
      {TypedValue::boolean(true), R"({"type":"boolean","value":true})"},
      {TypedValue::string(std::string(90, 'x')), "string " + std::string(80, 'x')},
      {TypedValue::string(std::string(81, 'x') + "é"), "string " + std::string(80, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(output_value_label(c.value), c.expected);
  }
  // For the JSON form the limit is 100 for the whole label, wrapper included, so fewer than 100 of
  // the 200 digits remain.
  const std::string long_date = output_value_label(TypedValue::date(std::string(200, '1')));
  EXPECT_EQ(long_date.size(), 100u);
  EXPECT_EQ(long_date.substr(0, 17), R"({"type":"date","v)");
}

// A derived field finds its title only if both the calculation id and the field match: "calc-2"
// fails on the id, "component" on the field. The fallback shows the field's name, not a title.
TEST(OutputScene, FieldLabels) {
  CalculationMeta calculation;
  calculation.id = "calc-1";
  calculation.fields.push_back(
      CalculationField{FieldRef::derived("calc-1", "degree"), "Degree (all)", "int64"});
  const std::vector<CalculationMeta> calculations = {calculation};
  EXPECT_EQ(output_field_label(calculations, FieldRef::property("weight")), "weight");
  EXPECT_EQ(output_field_label(calculations, FieldRef::derived("calc-1", "degree")),
            "Degree (all)");
  EXPECT_EQ(output_field_label(calculations, FieldRef::derived("calc-2", "degree")),
            "Unavailable calculation (degree)");
  EXPECT_EQ(output_field_label(calculations, FieldRef::derived("calc-1", "component")),
            "Unavailable calculation (component)");
}

}  // namespace
}  // namespace output_scene_tests
}  // namespace tarnel::visual
