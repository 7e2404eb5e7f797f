/*
 * Checks that two routes to JSON agree on the snapshot values: streaming writers, which emit
 * members in field order, and tree serializers, whose objects print their keys sorted. The table
 * tests hand check_cases a writer, a tree and the expected text of each. Another test opens a
 * small session and checks the members of its first published view. The last one sends random
 * snapshots through the shared update and through the tree, then compares the two after narrowed
 * has evened out float widths.
 */
#include "visual-core/protocol/wire_snapshot_values.h"
#include "tests/visual-core/protocol/wire_text_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_history_records.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/shared/shared_publication.h"
#include "visual-core/shared/shared_update.h"
#include "visual-core/shared/shared_wire_meta.h"

namespace tarnel::visual {
namespace wire_snapshot_values_tests {
namespace {

namespace json = engine::json;
using namespace wire_text_cases;

// JSON has no form for NaN or infinity, so the tests below expect null wherever one of these is
// stored.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Returns the keys in the object's own iteration order, so comparing the result with a list checks
// order as well as presence. The value must hold an object.
std::vector<std::string> keys_of(const json::Value& value) {
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.as_object()) keys.push_back(key);
  return keys;
}

// Builds a container with two Person nodes and a City and opens it as a session. It uses EXPECT
// because the fatal ASSERT macros cannot be used in a function that returns a value. A failed open
// therefore yields nullptr, which the caller has to check before going on.
std::shared_ptr<Session> open_small_session() {
  fixtures::ContainerDescription g;
  for (const char* type : {"Person", "Person", "City"}) {
    g.nodes.push_back(
        fixtures::ContainerNode{engine::Value::string("x"), engine::Value::string("X"), type, {}});
  }
  // The endpoints are positions in g.nodes: 0 is the first Person and 2 is the City.
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "g", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

TEST(WireSnapshotValues, AFreshUnsavedViewWritesAllEighteenMembers) {
  const auto session = open_small_session();
  ASSERT_NE(session, nullptr);
  // The view is published with no edits made first, so the checks below describe the state of a
  // session that has just been opened.
  auto publication = session_sync_publication(*session);
  ASSERT_TRUE(publication.has_value());
  const json::Value tree = serialize_shared_snapshot_meta_to_value(publication->meta);
  ASSERT_TRUE(tree.is_object());
  // The list is in sorted order because the tree sorts its keys. A new snapshot member has to be
  // added at its alphabetical place here, and the count of 18 in the last test has to change with
  // it.
  EXPECT_EQ(keys_of(tree), (std::vector<std::string>{
                               "appearance", "appearance_mapping", "calculations", "caption_by",
                               "content_revision", "highlighted", "history", "last_slice", "layout",
                               "layout_kernel", "presentation", "saved_view", "selected", "slice",
                               "stamp", "subset", "subset_revision", "topology_revision"}));
  const json::Object& object = tree.as_object();
  // These members have nothing to report yet, but their keys must still be present with null.
  for (const char* key : {"saved_view", "caption_by", "layout", "last_slice"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(object.find(key)->is_null());
  }
  // Revisions are JSON strings, not numbers, and the same holds for the revision inside the stamp.
  for (const char* key : {"topology_revision", "subset_revision", "content_revision"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(object.find(key)->is_string());
  }
  EXPECT_TRUE(object.find("stamp")->as_object().find("revision")->is_string());
  // An empty list is written as [] and not as null, so a reader can tell it from the absent values
  // above.
  EXPECT_EQ(json::to_json_text(*object.find("calculations")), "[]");
  EXPECT_EQ(json::to_json_text(*object.find("selected")), "[]");
  EXPECT_EQ(json::to_json_text(*object.find("layout_kernel")), R"("simulation")");
}

TEST(WireSnapshotValues, Presentation) {
  const PresentationSettings defaults;
  PresentationSettings faint;
  // 0.7 has no exact binary form. Written as a 32-bit float its short text is 0.7, but once
  // widened to double the same bits print as 0.699999988079071. The two expected texts of the rows
  // below differ for this reason.
  faint.edge_opacity = 0.7f;
  faint.label_density = kNaNf;
  // Each row holds a name, the streaming writer, the tree, the streamed text in field order and
  // the tree's text in sorted order. Rows built with in_object and tree_object start with "a":1,
  // so the member under test also has to get its comma right.
  check_cases(
      {
          {"defaults",
           [&](json::JsonWriter& w) { return wire_write_presentation_settings(w, defaults); },
           serialize_presentation_settings_to_value(defaults),
           R"({"label_density":1.0,"prioritize_selected_labels":true,"prioritize_hovered_labels":false,"edge_opacity":1.0,"node_size_min":4.0,"node_size_max":22.0,"legend_visible":true})",
           R"({"edge_opacity":1.0,"label_density":1.0,"legend_visible":true,"node_size_max":22.0,"node_size_min":4.0,"prioritize_hovered_labels":false,"prioritize_selected_labels":true})"},
          {"f32 0.7 widened in the tree, NaN null",
           [&](json::JsonWriter& w) { return wire_write_presentation_settings(w, faint); },
           serialize_presentation_settings_to_value(faint),
           R"({"label_density":null,"prioritize_selected_labels":true,"prioritize_hovered_labels":false,"edge_opacity":0.7,"node_size_min":4.0,"node_size_max":22.0,"legend_visible":true})",
           R"({"edge_opacity":0.699999988079071,"label_density":null,"legend_visible":true,"node_size_max":22.0,"node_size_min":4.0,"prioritize_hovered_labels":false,"prioritize_selected_labels":true})"},
          {"the entry",
           in_object([&](json::JsonWriter& w) { return wire_write_field_presentation(w, faint); }),
           tree_object([&](json::Object& o) { serialize_presentation_field_to_value(o, faint); }),
           R"({"a":1,"presentation":{"label_density":null,"prioritize_selected_labels":true,"prioritize_hovered_labels":false,"edge_opacity":0.7,"node_size_min":4.0,"node_size_max":22.0,"legend_visible":true}})",
           R"({"a":1,"presentation":{"edge_opacity":0.699999988079071,"label_density":null,"legend_visible":true,"node_size_max":22.0,"node_size_min":4.0,"prioritize_hovered_labels":false,"prioritize_selected_labels":true}})"},
          {"a body f32 member",
           in_object([](json::JsonWriter& w) { return w.field_f32("x", 0.7f); }),
           tree_object([](json::Object& o) {
             // Widens the float by hand, as the tree serializers do, so this member shows the same
             // 0.699999988079071 while field_f32 writes 0.7.
             o.insert("x", json::Value(json::Number::from_f64(static_cast<double>(0.7f))));
           }),
           R"({"a":1,"x":0.7})", R"({"a":1,"x":0.699999988079071})"},
      },
      Compare::narrowed);
}

TEST(WireSnapshotValues, Appearance) {
  const Appearance empty;
  Appearance mapped;
  // color_by is set and size_by is not, while both field references are. The four members are thus
  // shown to be written independently, and both the property and the derived form of a reference
  // occur.
  mapped.color_by = "city";
  mapped.color_field = FieldRef::property("city");
  mapped.size_field = FieldRef::derived("c1", "out");
  check_cases(
      {
          {"empty", [&](json::JsonWriter& w) { return wire_write_appearance(w, empty); },
           serialize_appearance_to_value(empty),
           R"({"protocol_version":10,"color_by":null,"size_by":null,"color_field":null,"size_field":null})",
           R"({"color_by":null,"color_field":null,"protocol_version":10,"size_by":null,"size_field":null})"},
          {"mapped, the entry",
           in_object([&](json::JsonWriter& w) { return wire_write_field_appearance(w, mapped); }),
           tree_object([&](json::Object& o) { serialize_appearance_field_to_value(o, mapped); }),
           R"({"a":1,"appearance":{"protocol_version":10,"color_by":"city","size_by":null,"color_field":{"kind":"property","name":"city"},"size_field":{"kind":"derived","calculation_id":"c1","column":"out"}}})",
           R"({"a":1,"appearance":{"color_by":"city","color_field":{"kind":"property","name":"city"},"protocol_version":10,"size_by":null,"size_field":{"calculation_id":"c1","column":"out","kind":"derived"}}})"},
          // The view-state body writes the five members with the entry writers.
          {"body entries", in_object([&](json::JsonWriter& w) -> json::WriteStatus {
             // The entries are written one at a time, without the nested "appearance" object and
             // without its protocol version.
             TARNEL_TRY_VOID(w.field_optional_string("color_by", mapped.color_by));
             TARNEL_TRY_VOID(w.field_optional_string("size_by", mapped.size_by));
             TARNEL_TRY_VOID(
                 wire_write_field_optional_field_ref(w, "color_field", mapped.color_field));
             // Passes nullopt instead of mapped.size_field, so the null form of the entry is
             // covered next to the filled color_field.
             return wire_write_field_optional_field_ref(w, "size_field", std::nullopt);
           }),
           tree_object([&](json::Object& o) {
             // This tree is put together by hand, so the row does not depend on the appearance
             // serializer. size_by goes in before color_field but prints after it, because the
             // object sorts its keys.
             o.insert("color_by", json::Value("city"));
             o.insert("size_by", json::Value());
             o.insert("color_field",
                      json::parse_value(R"({"kind":"property","name":"city"})").value());
             o.insert("size_field", json::Value());
           }),
           R"({"a":1,"color_by":"city","size_by":null,"color_field":{"kind":"property","name":"city"},"size_field":null})",
           R"({"a":1,"color_by":"city","color_field":{"kind":"property","name":"city"},"size_by":null,"size_field":null})"},
      },
      Compare::narrowed);
}

TEST(WireSnapshotValues, LayoutKernelCodesGiveOneTextInBothSinks) {
  // Needs one entry for each kernel, as every later check in this test loops over this list.
  const std::vector<std::pair<LayoutKernel, std::string>> kernels = {
      {LayoutKernel::Auto, "auto"},       {LayoutKernel::Radial, "radial"},
      {LayoutKernel::Islands, "islands"}, {LayoutKernel::Force, "force"},
      {LayoutKernel::Geo, "geo"},         {LayoutKernel::Simulation, "simulation"}};
  // Fixes the highest code at 5. random_snapshot relies on this when it casts a number from 0 to 5
  // to a LayoutKernel.
  ASSERT_EQ(static_cast<int>(LayoutKernel::Simulation), 5);
  std::vector<Case> cases;
  for (const auto& [kernel, text] : kernels) {
    // The writer runs only once check_cases is called, after this loop has ended, so it carries
    // its own copy of kernel. Both expected texts are the same here because "a" already sorts
    // before "layout_kernel".
    cases.push_back({text, in_object([kernel](json::JsonWriter& w) {
                       return wire_write_field_layout_kernel(w, "layout_kernel", kernel);
                     }),
                     tree_object([kernel](json::Object& o) {
                       serialize_layout_kernel_field_to_value(o, "layout_kernel", kernel);
                     }),
                     R"({"a":1,"layout_kernel":")" + text + R"("})",
                     R"({"a":1,"layout_kernel":")" + text + R"("})"});
    // Serialized alone, the kernel is a JSON string, so its text includes the quotes.
    EXPECT_EQ(json::to_json_text(serialize_layout_kernel_to_value(kernel)), "\"" + text + "\"");
  }
  check_cases(cases, Compare::narrowed);
}

TEST(WireSnapshotValues, LayoutMeta) {
  LayoutMeta unseeded;
  unseeded.kernel_requested = LayoutKernel::Auto;
  unseeded.kernel_chosen = LayoutKernel::Islands;
  unseeded.slot_count = 4;
  unseeded.live_count = 3;
  // An infinite time cannot be written as a JSON number and is expected as null in both texts.
  unseeded.layout_ms = kInf;
  // The copy changes only the seed and the time, so any other difference between the two rows
  // would come from the writers.
  LayoutMeta seeded = unseeded;
  // Slot 0 is a valid seed. It must be written as 0, while the unset seed above becomes null;
  // testing the number for truth instead of the optional for presence would mix them up.
  seeded.seed_slot = 0;
  // 2.25 is exact in binary, so it prints the same at any float width.
  seeded.layout_ms = 2.25;
  check_cases(
      {
          {"no seed, time not finite",
           [&](json::JsonWriter& w) { return wire_write_layout_meta(w, unseeded); },
           serialize_layout_meta_to_value(unseeded),
           R"({"protocol_version":10,"kernel_requested":"auto","kernel_chosen":"islands","seed_slot":null,"slot_count":4,"live_count":3,"layout_ms":null})",
           R"({"kernel_chosen":"islands","kernel_requested":"auto","layout_ms":null,"live_count":3,"protocol_version":10,"seed_slot":null,"slot_count":4})"},
          {"seed slot 0, the entry",
           in_object([&](json::JsonWriter& w) { return wire_write_field_layout(w, seeded); }),
           tree_object([&](json::Object& o) { serialize_layout_field_to_value(o, seeded); }),
           R"({"a":1,"layout":{"protocol_version":10,"kernel_requested":"auto","kernel_chosen":"islands","seed_slot":0,"slot_count":4,"live_count":3,"layout_ms":2.25}})",
           R"({"a":1,"layout":{"kernel_chosen":"islands","kernel_requested":"auto","layout_ms":2.25,"live_count":3,"protocol_version":10,"seed_slot":0,"slot_count":4}})"},
          {"no layout",
           in_object([](json::JsonWriter& w) { return wire_write_field_layout(w, std::nullopt); }),
           tree_object([](json::Object& o) { serialize_layout_field_to_value(o, std::nullopt); }),
           R"({"a":1,"layout":null})", R"({"a":1,"layout":null})"},
      },
      Compare::narrowed);
}

TEST(WireSnapshotValues, SavedViewMarkerAndNamedView) {
  // The two markers differ in storage, dirty flag and selection, so both values of the storage
  // enum and of the flag are covered, as are an empty and a filled selection.
  const SavedViewMarker session_marker{"v", SavedViewStorage::Session, "3", {}, false};
  const SavedViewMarker durable_marker{
      "w", SavedViewStorage::Durable, "12", {ViewReference::type("City")}, true};
  // The last member is left empty, and neither expected text has a key for it: a named view writes
  // only its storage and its name.
  const NamedView named{SavedViewStorage::Durable, "v", {}};
  // The quote inside the name has to be escaped, so a"b appears as a\"b in the JSON text.
  const NamedView session_named{SavedViewStorage::Session, "a\"b", {}};
  check_cases(
      {
          {"session marker",
           [&](json::JsonWriter& w) { return wire_write_saved_view(w, session_marker); },
           serialize_saved_view_marker_to_value(session_marker),
           R"({"storage":"session","name":"v","content_revision":"3","dirty":false,"selected":[]})",
           R"({"content_revision":"3","dirty":false,"name":"v","selected":[],"storage":"session"})"},
          {"durable marker",
           [&](json::JsonWriter& w) { return wire_write_saved_view(w, durable_marker); },
           serialize_saved_view_marker_to_value(durable_marker),
           R"({"storage":"durable","name":"w","content_revision":"12","dirty":true,"selected":[{"kind":"type","name":"City"}]})",
           R"({"content_revision":"12","dirty":true,"name":"w","selected":[{"kind":"type","name":"City"}],"storage":"durable"})"},
          {"no marker", [](json::JsonWriter& w) { return wire_write_saved_view(w, std::nullopt); },
           serialize_saved_view_marker_to_value(std::nullopt), "null", "null"},
          {"named view", [&](json::JsonWriter& w) { return wire_write_named_view(w, named); },
           serialize_named_view_to_value(named), R"({"storage":"durable","name":"v"})",
           R"({"name":"v","storage":"durable"})"},
          {"named view kept in the session",
           [&](json::JsonWriter& w) { return wire_write_named_view(w, session_named); },
           serialize_named_view_to_value(session_named), R"({"storage":"session","name":"a\"b"})",
           R"({"name":"a\"b","storage":"session"})"},
      },
      Compare::narrowed);
}

// A view with every member filled from `random`.
SharedSnapshotMeta random_snapshot(std::mt19937& random) {
  // The upper end is inclusive, so pick(n) has n + 1 outcomes: pick(1) is a coin toss, and pick(3)
  // as a loop count gives zero to three items.
  auto pick = [&](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n)(random);
  };
  // Of the five outcomes of pick(4), one gives NaN, one gives 0.7f, whose text changes when
  // widened, and three give an ordinary value from 0 up to 64.
  auto real = [&]() -> float {
    switch (pick(4)) {
      case 0:
        return kNaNf;
      case 1:
        return 0.7f;
      default:
        return std::uniform_real_distribution<float>(0.0f, 64.0f)(random);
    }
  };
  // Covers an empty string, plain text, a quote and a backslash, control characters, and a
  // two-byte UTF-8 letter. The array must keep five entries to match pick(4) in the next line.
  const std::string texts[] = {"", "plain", "quote\"back\\slash", "ctl\x01\x1f", "caf\xc3\xa9"};
  auto text = [&] { return texts[pick(4)]; };
  // No values are drawn below for the selection, the slice, the last slice or the history, so
  // those keep what the struct starts with.
  SharedSnapshotMeta s;
  s.stamp = {text(), std::to_string(pick(1000000))};
  s.topology_revision = std::to_string(pick(99));
  s.subset_revision = std::to_string(pick(99));
  s.content_revision = std::to_string(pick(99));
  // Absent in about half of the views, so both the null and the filled form come up over a run.
  if (pick(1)) {
    s.saved_view = SavedViewMarker{text(),
                                   pick(1) ? SavedViewStorage::Session : SavedViewStorage::Durable,
                                   "4",
                                   {ViewReference::node({text(), pick(9)})},
                                   pick(1) == 1};
  }
  // A braced list is evaluated from left to right, so the draws happen in a fixed order. The
  // comparison with 1 yields a bool; passing the unsigned number directly would be a narrowing
  // conversion, which braces reject.
  s.presentation = {real(), pick(1) == 1, pick(1) == 1, real(), real(), real(), pick(1) == 1};
  // The count is drawn once, in the loop's initializer, and the body may draw more numbers without
  // changing it.
  for (std::uint32_t i = pick(3); i > 0; --i) {
    SubsetPredicate::NumericRange range{FieldRef::property(text()), std::nullopt, std::nullopt,
                                        pick(1) == 1, pick(1) == 1};
    // The lower limit is missing, NaN or 1.25, while the upper limit stays missing throughout.
    if (pick(1)) range.min = TypedValue::float64(pick(1) ? kNaN : 1.25);
    s.subset.predicates.push_back({text(), pick(1) == 1, {range}});
  }
  s.subset.visible_nodes.push_back({text(), pick(4294967)});
  s.subset.visible_edge_ids = {pick(5), pick(5)};
  s.appearance.color_by = pick(1) ? std::optional<std::string>(text()) : std::nullopt;
  s.appearance.size_field = FieldRef::derived(text(), "out");
  for (std::uint32_t i = pick(3); i > 0; --i) {
    // Colour, size value and radius start out absent. The two draws below are independent, so a
    // node may have a colour, a radius, both or neither.
    AppearanceNode node{
        {text(), pick(50)}, std::nullopt, std::nullopt, std::nullopt, ChannelValueState::Missing};
    if (pick(1)) node.color = Rgba{real(), real(), real(), 0.95f};
    if (pick(1)) node.radius = real();
    s.appearance_mapping.nodes.push_back(node);
  }
  // Added without a draw, so each view has exactly one category and the mapping is not entirely
  // empty even when it has no nodes.
  s.appearance_mapping.categories.push_back(
      {TypedValue::string(text()), Rgba{0.38f, 0.65f, 0.98f, 0.95f}, pick(9)});
  // Zero to two entries. The time is NaN in about half of them, which brings the null form of a
  // double into a nested list.
  for (std::uint32_t i = pick(2); i > 0; --i) {
    s.calculations.push_back({"calc-" + text(),
                              CalculationKind::WeakComponents,
                              {"g", "7"},
                              "3",
                              "visible",
                              pick(9),
                              pick(9),
                              {{FieldRef::derived("c", "component_id"), "Weak component", "int64"}},
                              "ready",
                              pick(1) ? kNaN : 1.5,
                              text()});
  }
  if (pick(1)) s.caption_by = text();
  s.highlighted = {ViewReference::type(text())};
  // The cast yields a valid enumerator only while the codes run from 0 to 5, which the layout
  // kernel test asserts.
  s.layout_kernel = static_cast<LayoutKernel>(pick(5));
  // When present, the layout varies its seed between absent and a slot from 0 to 9, and its time
  // between infinity and 0.5.
  if (pick(1)) {
    s.layout = LayoutMeta{10,
                          LayoutKernel::Auto,
                          LayoutKernel::Force,
                          pick(1) ? std::optional<std::uint32_t>(pick(9)) : std::nullopt,
                          pick(9),
                          pick(9),
                          pick(1) ? kInf : 0.5};
  }
  return s;
}

TEST(WireSnapshotValues, TheTreeAndTheSharedUpdateSnapshotHoldTheSameMembers) {
  // The fixed seed repeats the same views on each run with one standard library. The distributions
  // may map the engine's output differently in another library, so a failing index need not mean
  // the same view there.
  std::mt19937 random(88);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    // The generator is shared across the loop and keeps advancing, so each round draws a new view
    // and reproducing round i means running the earlier rounds first.
    const SharedSnapshotMeta snapshot = random_snapshot(random);
    // This route goes through text: the snapshot is wrapped in a sync update, written as JSON and
    // parsed again, and its "snapshot" member is taken out. It therefore also checks that escaped
    // strings and non-finite numbers still give parseable JSON.
    const auto frame_json = shared_wire_meta_json(shared_wire_meta_for_sync(snapshot));
    ASSERT_TRUE(frame_json.has_value());
    auto parsed = json::parse_value(*frame_json);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    const json::Value* from_frame = parsed->as_object().find("snapshot");
    ASSERT_NE(from_frame, nullptr);
    const json::Value tree = serialize_shared_snapshot_meta_to_value(snapshot);
    // Both sides are narrowed first because the routes differ in float width: 0.7f sits in the
    // tree as 0.699999988079071, while the streaming writers print 0.7. A direct comparison would
    // report such pairs as different.
    EXPECT_EQ(narrowed(tree), narrowed(*from_frame));
    // The tree's keys sort; the frame keeps field order, so its text differs unless trivial.
    EXPECT_EQ(keys_of(tree).size(), 18u);
  }
}

}  // namespace
}  // namespace wire_snapshot_values_tests
}  // namespace tarnel::visual
