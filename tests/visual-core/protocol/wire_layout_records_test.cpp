/*
 * Pins the exact JSON text produced for presentation settings, layout metadata, server layouts,
 * detail tiers and slice statistics, and the spelling of three enumerations. The table test runs
 * each row's writer through write_compact and compares the whole string, so member order, null
 * handling and number formatting are all fixed at once. Writers that emit a key along with a value
 * go through as_member first, because a bare member is not a JSON document.
 */
#include "visual-core/protocol/wire_layout_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "visual-core/model/slice.h"

namespace tarnel::visual {
namespace wire_layout_records_tests {
namespace {

namespace json = engine::json;

using Write = std::function<json::WriteStatus(json::JsonWriter&)>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The returned function holds its own copy of the member writer, so it can be stored in the case
// table after this call has returned.
Write as_member(Write member) {
  return [member](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(member(w));
    return w.end_object();
  };
}

TEST(WireLayoutRecords, WriteTheirExactForms) {
  PresentationSettings unset_density;
  // JSON has no NaN, so this setting is expected as null, with its key still present.
  unset_density.label_density = kNaN;
  // The float nearest 0.1 widens to about 0.10000000149 as a double. The expected text is 0.1, so
  // the writer has to format from the float itself.
  unset_density.edge_opacity = 0.1f;

  LayoutMeta radial;
  radial.kernel_requested = LayoutKernel::Auto;
  radial.kernel_chosen = LayoutKernel::Radial;
  // The seed slot is larger than the slot count of 3 and is still expected unchanged: the record
  // is written as given, with no check of one field against another.
  radial.seed_slot = 4;
  radial.slot_count = 3;
  radial.live_count = 2;
  radial.layout_ms = 1.25;

  // Points are flat x, y pairs, one pair per slot: six numbers for slot_count 3. Slot 1 holds the
  // NaN pair, which leaves the two live slots of live_count and comes out as null,null in its
  // place, so later slots keep their position.
  ServerLayout layout{radial, {1.5f, -2.0f, kNaN, kNaN, 0.1f, 3.0f}};

  struct Case {
    std::string name;
    Write write;
    std::string expected;
  };
  const Case cases[] = {
      {"the default presentation",
       [](json::JsonWriter& w) { return wire_write_presentation_settings(w, {}); },
       R"({"label_density":1.0,"prioritize_selected_labels":true,"prioritize_hovered_labels":false,"edge_opacity":1.0,"node_size_min":4.0,"node_size_max":22.0,"legend_visible":true})"},
      {"a NaN setting and an f32's own digits",
       [&](json::JsonWriter& w) { return wire_write_presentation_settings(w, unset_density); },
       R"({"label_density":null,"prioritize_selected_labels":true,"prioritize_hovered_labels":false,"edge_opacity":0.1,"node_size_min":4.0,"node_size_max":22.0,"legend_visible":true})"},
      {"no layout",
       as_member([](json::JsonWriter& w) { return wire_write_field_layout(w, std::nullopt); }),
       R"({"layout":null})"},
      {"a layout's metadata",
       as_member([&](json::JsonWriter& w) { return wire_write_field_layout(w, radial); }),
       R"({"layout":{"protocol_version":10,"kernel_requested":"auto","kernel_chosen":"radial","seed_slot":4,"slot_count":3,"live_count":2,"layout_ms":1.25}})"},
      {"the simulation kernel without seed",
       [](json::JsonWriter& w) { return wire_write_layout_meta(w, LayoutMeta{}); },
       R"({"protocol_version":10,"kernel_requested":"simulation","kernel_chosen":"simulation","seed_slot":null,"slot_count":0,"live_count":0,"layout_ms":0.0})"},
      {"no server layout",
       [](json::JsonWriter& w) { return wire_write_server_layout(w, std::nullopt); }, "null"},
      {"a server layout with a tombstone",
       [&](json::JsonWriter& w) { return wire_write_server_layout(w, layout); },
       R"({"meta":{"protocol_version":10,"kernel_requested":"auto","kernel_chosen":"radial","seed_slot":4,"slot_count":3,"live_count":2,"layout_ms":1.25},"points":[1.5,-2.0,null,null,0.1,3.0]})"},
      {"tier and stats", as_member([](json::JsonWriter& w) -> json::WriteStatus {
         // Two members in a row also check the comma between them.
         TARNEL_TRY_VOID(wire_write_field_detail_tier(w, DetailTier::TopTypes));
         return wire_write_field_stats(w, MetaGraphStats{10, 20, 3, 4, 2});
       }),
       R"({"tier":"top-types","stats":{"node_count":10,"edge_count":20,"node_type_count":3,"relationship_type_count":4,"core_type_count":2}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::write_compact(c.write), c.expected);
  }
}

TEST(EnumerationNames, SpellEveryValue) {
  const std::string tiers[] = {"full", "compact", "top-types", "summary"};
  // The index is cast to the enumerator, so this fixes the numeric order of the enumeration as
  // well as its spellings. The same holds for the two loops below.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(detail_tier_name(static_cast<DetailTier>(i)), tiers[i]);
  const std::string kernels[] = {"auto", "radial", "islands", "force", "geo", "simulation"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(layout_kernel_name(static_cast<LayoutKernel>(i)), kernels[i]);
  }
  const std::string kinds[] = {"expand", "collapse", "query", "search", "sync"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mutation_kind_name(static_cast<MutationKind>(i)), kinds[i]);
}

}  // namespace
}  // namespace wire_layout_records_tests
}  // namespace tarnel::visual
