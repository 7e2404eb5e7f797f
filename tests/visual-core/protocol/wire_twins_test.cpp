// Every wire record is one serialization driven into two sinks: the buffer writes it, the counter
// adds up the same bytes against a limit. These tests hold the two to each other for every record,
// on a table of edge cases and on seeded random records.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/reader.h"
#include "visual-core/protocol/wire_layout_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace wire_twins_tests {
namespace {

namespace json = engine::json;

using Write = std::function<json::WriteStatus(json::JsonWriter&)>;

// The written text is valid JSON, the count equals its length, the exact length fits and one byte
// less is refused with the text naming that smaller limit.
void expect_twins_agree(const Write& write) {
  // The buffer's text is the yardstick for the counts below. The callback runs four times in this
  // function, once here and three times for counting, so it must write the same record on each
  // run.
  const std::string text = json::write_compact(write);
  // An empty text would make size() - 1 wrap round to the largest value, and the refusal check
  // below would then test nothing. A failed ASSERT leaves only this helper; the caller's loop goes
  // on to its next record.
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(json::parse_value(text).has_value()) << text;
  // With the largest possible limit, this count cannot be refused for its length, so a wrong count
  // shows up apart from a wrong limit check.
  const auto counted = json::measure_json(std::numeric_limits<std::uint64_t>::max(), write);
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(*counted, text.size()) << text;
  // The limit is inclusive. For the 7-byte text {"a":1}, a limit of 7 returns 7 and a limit of 6
  // is refused.
  EXPECT_EQ(json::measure_json(text.size(), write).value(), text.size());
  const auto refused = json::measure_json(text.size() - 1, write);
  ASSERT_FALSE(refused.has_value()) << text;
  // The message is compared word for word, so changing its wording means changing this test as
  // well.
  EXPECT_EQ(refused.error().message,
            "serialized value exceeds its " + std::to_string(text.size() - 1) + " byte limit");
}

// A member writer emits a key and its value, which is not valid JSON alone, so it needs braces
// round it before the text can be parsed. The returned callback holds its own copy of the members.
Write object_of(Write members) {
  return [members](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(members(w));
    return w.end_object();
  };
}

// One hand-made case per record, with values chosen where written length is easy to get wrong:
// escapes, absent members, the widest integers, and floats that are tiny, huge or not finite.
TEST(WireTwins, EveryRecordCountsWhatItWrites) {
  // JSON has no number for NaN, so the writer needs some other valid form, and the counter must
  // count that same form.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SliceNode node;
  node.handle = {"g\"1", 3};
  // A hex escape in C++ takes in every hex digit that follows. It ends here because "v" is not
  // one; a letter from a to f would become part of the byte.
  node.typed_key = RecordCell::truncated("pre\x01view", "too \"long\"");
  node.title = "Ada\tLovelace";
  node.node_type = "Person";
  node.key = json::Value("k\\1");
  GraphSliceMeta slice;
  // The same node twice, so that the comma between array items is counted too.
  slice.nodes = {node, node};
  // One digit and ten digits, the shortest and longest forms of a 32-bit unsigned number.
  slice.tombstones = {1, 4294967295u};
  // The edges differ in each part that can change length: an absent or present first value, an
  // escaped or empty string, and true against false, which is a byte longer.
  slice.edges = {ViewEdge{std::nullopt, 0, 1, "A\"B", true}, ViewEdge{7, 2, 3, "", false}};
  LayoutMeta meta{10, LayoutKernel::Auto, LayoutKernel::Geo, std::nullopt, 2, 1, nan};
  // 0.1f widened to double prints as 0.10000000149011612, far longer than 0.1, so both sinks must
  // format a float at the same precision.
  BookmarkLayout layout{LayoutKernel::Force,
                        LayoutKernel::Force,
                        BookmarkReference::type("T"),
                        {BookmarkPosition{BookmarkReference::member(1), 0.1f, 1e-7f}}};
  const std::vector<FieldPathSegment> path = {FieldPathSegment::key("a\nb"),
                                              FieldPathSegment::index(0)};
  // Nests a list and a map inside a map, with an empty key, an empty map, a NaN and exponents at
  // both extremes.
  const TypedValue nested = TypedValue::map(
      {{"q\"", TypedValue::list({TypedValue::float64(nan), TypedValue::point(1e300, -1e-300)})},
       {"", TypedValue::map({})}});

  struct Case {
    std::string name;
    Write write;
  };
  // The lambdas refer to the locals above and run in the loop at the end of the test, so those
  // locals must stay in scope until then.
  const Case cases[] = {
      {"typed value", [&](json::JsonWriter& w) { return wire_write_typed_value(w, nested); }},
      {"record cell",
       [&](json::JsonWriter& w) { return wire_write_record_cell(w, RecordCell::value(nested)); }},
      {"truncated cell",
       [&](json::JsonWriter& w) { return wire_write_record_cell(w, node.typed_key); }},
      {"stamp",
       [](json::JsonWriter& w) {
         return wire_write_revision_stamp(w, {"\x1f", "0"});
       }},
      {"handle", [&](json::JsonWriter& w) { return wire_write_node_handle(w, node.handle); }},
      {"view reference",
       [](json::JsonWriter& w) {
         return wire_write_view_reference(w, ViewReference::node({"g", 0}));
       }},
      {"field ref",
       [](json::JsonWriter& w) { return wire_write_field_ref(w, FieldRef::derived("c\"", "d")); }},
      {"bookmark member",
       [&](json::JsonWriter& w) {
         return wire_write_bookmark_member(w, BookmarkMember{BookmarkMember::Key{"T", nested}});
       }},
      {"bookmark reference",
       [](json::JsonWriter& w) {
         return wire_write_bookmark_reference(w, BookmarkReference::member(9));
       }},
      {"slice node", [&](json::JsonWriter& w) { return wire_write_slice_node(w, node); }},
      {"view edge", [&](json::JsonWriter& w) { return wire_write_view_edge(w, slice.edges[0]); }},
      {"view edges", [&](json::JsonWriter& w) { return wire_write_view_edges(w, slice.edges); }},
      {"bound",
       [](json::JsonWriter& w) {
         return wire_write_bound_info(w, {1, 2, true});
       }},
      {"last slice",
       [](json::JsonWriter& w) {
         return wire_write_last_slice(w, LastSlice{MutationKind::Expand, {}, {}, "b\"anner"});
       }},
      {"layout meta", [&](json::JsonWriter& w) { return wire_write_layout_meta(w, meta); }},
      {"server layout",
       [&](json::JsonWriter& w) {
         // This bit pattern has all exponent bits set and a non-zero fraction, which makes it a
         // NaN in IEEE 754 single precision.
         return wire_write_server_layout(
             w, ServerLayout{meta, {1.0f, std::bit_cast<float>(0x7fc00000u)}});
       }},
      {"presentation",
       [](json::JsonWriter& w) {
         return wire_write_presentation_settings(
             w, PresentationSettings{0.3f, false, true, 1e-7f, 1e13f, 64.0f, false});
       }},
      {"colour",
       [](json::JsonWriter& w) {
         // One third has no exact binary form and needs many digits. Negative zero compares equal
         // to zero, but its sign can take a byte, so both sinks must treat it alike.
         return wire_write_color(w, Rgba{0.1f, 1.0f / 3, 0.0f, -0.0f});
       }},
      {"members of a record", object_of([&](json::JsonWriter& w) -> json::WriteStatus {
         // All these members go into one object, so each writer after the first must also account
         // for the comma before it.
         TARNEL_TRY_VOID(wire_write_field_slice(w, slice));
         TARNEL_TRY_VOID(wire_write_field_view_edges(w, slice.edges));
         TARNEL_TRY_VOID(wire_write_field_bound_info(w, "bound", {}));
         // Here and in the next two lines the value is absent. Whatever a writer does for that,
         // the two sinks must agree on it, commas included.
         TARNEL_TRY_VOID(wire_write_field_optional_bound_info(w, "nodes", std::nullopt));
         TARNEL_TRY_VOID(wire_write_field_mutation_kind(w, "mutation_kind", std::nullopt));
         TARNEL_TRY_VOID(wire_write_field_last_slice(w, std::nullopt));
         TARNEL_TRY_VOID(wire_write_field_layout(w, meta));
         TARNEL_TRY_VOID(wire_write_field_focus(w, Focus{10, {1, 2}}));
         TARNEL_TRY_VOID(wire_write_field_detail_tier(w, DetailTier::Summary));
         TARNEL_TRY_VOID(wire_write_field_stats(w, {}));
         TARNEL_TRY_VOID(wire_write_field_cell(w, RecordCell::missing()));
         TARNEL_TRY_VOID(wire_write_field_typed_value(w, "min", nested));
         TARNEL_TRY_VOID(wire_write_field_path(w, path));
         TARNEL_TRY_VOID(wire_write_field_value_state(w, "color_state", ChannelValueState::Value));
         TARNEL_TRY_VOID(wire_write_field_key_value(w, node.key));
         TARNEL_TRY_VOID(wire_write_field_optional_field_ref(w, "f", FieldRef::property("p")));
         TARNEL_TRY_VOID(wire_write_field_layout_kernel(w, "kernel", LayoutKernel::Geo));
         TARNEL_TRY_VOID(wire_write_field_typed_values(w, "values", std::vector{nested, nested}));
         TARNEL_TRY_VOID(wire_write_field_view_references(
             w, "selected", std::vector{ViewReference::type("\x02")}));
         TARNEL_TRY_VOID(write_node_handles_field_json(w, "handles", std::vector{node.handle}));
         return wire_write_field_bookmark_layout(w, layout);
       })},
      {"compaction",
       [](json::JsonWriter& w) {
         return wire_write_compaction(w, Compaction{10, {std::nullopt, 4294967295u}, 1, 1});
       }},
      {"map entry",
       [&](json::JsonWriter& w) {
         // Unlike the member writers above, this one is not wrapped in object_of, so its output
         // has to be a complete JSON value. The key is one backslash, which takes two bytes once
         // escaped.
         return wire_write_field_map_entry(w, FieldMapEntry{"\\", node.typed_key});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_twins_agree(c.write);
  }
}

// Random records over the bytes and numbers that change lengths: quotes, backslashes, control
// bytes, multi-byte UTF-8, NaN and infinities, f32 values from any bit pattern.
class RandomRecords {
 public:
  // Each draw comes from this one engine, so a seed replays the same run, and adding or removing a
  // draw shifts all the values after it.
  explicit RandomRecords(std::uint64_t seed) : rng_(seed) {}

  // Joins 0 to 7 pieces. Each piece is a whole character, so the result is valid UTF-8. JSON
  // requires escapes below 0x20, which puts 0x1f on one side of the rule, while 0x7f may stand as
  // it is.
  std::string text() {
    static const std::string pieces[] = {"a",    "\"",   "\\", "\x01", "\t", "\n", "é",  "/",
                                         "\x7f", "\x1f", "z",  "€",    "\b", "\r", "\f", " "};
    std::string out;
    const int n = pick(8);
    // The 16 must match the number of pieces: larger would read past the array, smaller would
    // leave the last ones unused.
    for (int i = 0; i < n; ++i) out += pieces[pick(16)];
    return out;
  }

  double f64() {
    switch (pick(6)) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return -std::numeric_limits<double>::infinity();
      case 2:
        // Any 64 bits, which includes subnormals, negative zero and further NaNs.
        return std::bit_cast<double>(rng_());
      case 3:
        // Eighths are exact in binary and give short decimals, from 0 up to 999 / 8 = 124.875.
        return static_cast<double>(pick(1000)) / 8.0;
      case 4:
        return 1e16 * static_cast<double>(pick(9) + 1);
      default:
        // The standard does not fix how a distribution turns engine output into a value, so a seed
        // may give different numbers here with another standard library.
        return std::uniform_real_distribution<double>(-1e-5, 1e-5)(rng_);
    }
  }

  float f32() {
    switch (pick(4)) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return std::bit_cast<float>(static_cast<std::uint32_t>(rng_()));
      case 2:
        return static_cast<float>(pick(100)) / 10.0f;
      default:
        return std::numeric_limits<float>::infinity();
    }
  }

  TypedValue typed(int depth) {
    // Lists and maps are the last two kinds, 10 and 11, so choosing among 10 leaves them out and
    // ends the recursion. They can appear at depths 0 to 3, and depth 4 holds plain values only. A
    // new plain kind must be numbered before them.
    const int kind = pick(depth > 3 ? 10 : 12);
    switch (kind) {
      case 0:
        return TypedValue::unique_id(std::to_string(rng_() >> 32));
      case 1:
        return TypedValue::int64(std::to_string(static_cast<std::int64_t>(rng_())));
      case 2:
        return TypedValue::float64(f64());
      case 3:
        return TypedValue::string(text());
      case 4:
        return TypedValue::boolean(pick(2) == 0);
      case 5:
        // Adding 1 gives days 01 to 09, so the date is valid and always one length.
        return TypedValue::date("2024-01-0" + std::to_string(pick(9) + 1));
      case 6:
        return TypedValue::timestamp("2024-01-01 00:00:0" + std::to_string(pick(10)));
      case 7:
        // The order in which function arguments are evaluated is unspecified, so compilers may
        // draw these two the other way round. The checks hold either way.
        return TypedValue::point(f64(), f64());
      case 8:
        return TypedValue::duration(static_cast<std::int32_t>(rng_()),
                                    static_cast<std::int32_t>(rng_()),
                                    std::to_string(static_cast<std::int64_t>(rng_())));
      case 9:
        return TypedValue::null();
      case 10: {
        std::vector<TypedValue> items;
        for (int i = pick(4); i > 0; --i) items.push_back(typed(depth + 1));
        return TypedValue::list(std::move(items));
      }
      default: {
        std::vector<TypedValue::MapEntry> entries;
        // Keys can be empty or repeat within one map; the vector keeps both entries.
        for (int i = pick(4); i > 0; --i) entries.push_back({text(), typed(depth + 1)});
        return TypedValue::map(std::move(entries));
      }
    }
  }

  RecordCell cell() {
    switch (pick(5)) {
      case 0:
        return RecordCell::value(typed(0));
      case 1:
        return RecordCell::null();
      case 2:
        return RecordCell::missing();
      case 3:
        return RecordCell::unavailable(text());
      default:
        return RecordCell::truncated(text(), text());
    }
  }

  SliceNode slice_node() {
    SliceNode node;
    node.handle = {text(), static_cast<std::uint32_t>(rng_())};
    node.typed_key = cell();
    node.slot = static_cast<std::uint32_t>(rng_());
    node.node_id = static_cast<std::uint32_t>(rng_());
    node.node_type = text();
    node.title = text();
    // About half the nodes keep the default key, so both cases are met over the seeds.
    if (pick(2) == 0) node.key = json::Value(text());
    return node;
  }

  PresentationSettings presentation() {
    // A braced list is evaluated from left to right, so these draws follow field order.
    return {f32(), pick(2) == 0, pick(2) == 0, f32(), f32(), f32(), pick(2) == 0};
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1, as zero would divide by zero. The remainder is
  // taken unsigned and cannot be negative: 17 with n = 8 gives 1.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  std::mt19937_64 rng_;
};

// Each seed starts a fresh generator and is named in the trace, so a failure can be repeated from
// its seed alone.
TEST(WireTwins, SeededRandomRecordsCountWhatTheyWrite) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RandomRecords random(seed);
    // The record is drawn before the lambda is made. Drawing inside it would give a different
    // record on each of the helper's runs.
    const TypedValue value = random.typed(0);
    expect_twins_agree([&](json::JsonWriter& w) { return wire_write_typed_value(w, value); });
    const RecordCell cell = random.cell();
    expect_twins_agree([&](json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
    const SliceNode node = random.slice_node();
    expect_twins_agree([&](json::JsonWriter& w) { return wire_write_slice_node(w, node); });
    const PresentationSettings settings = random.presentation();
    expect_twins_agree(
        [&](json::JsonWriter& w) { return wire_write_presentation_settings(w, settings); });
    // The tree conversions have the writer's shape: the written text read back as a tree is the
    // converted tree, and writing the tree only reorders members.
    const std::string direct =
        json::write_compact([&](json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
    const json::Value tree = record_cell_to_json_value(cell);
    EXPECT_EQ(json::parse_value(direct).value(), tree) << direct;
    // Moving members changes no length: {"b":1,"a":2} and {"a":2,"b":1} are both 13 bytes. A
    // difference therefore means a value is formatted differently in the two forms.
    EXPECT_EQ(json::to_json_text(tree).size(), direct.size());
    const std::string value_text =
        json::write_compact([&](json::JsonWriter& w) { return wire_write_typed_value(w, value); });
    EXPECT_EQ(json::parse_value(value_text).value(), typed_value_to_json_value(value));
  }
}

}  // namespace
}  // namespace wire_twins_tests
}  // namespace tarnel::visual
