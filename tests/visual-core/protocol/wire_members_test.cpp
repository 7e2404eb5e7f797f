/*
 * Checks the JSON member writers from two sides: how many bytes measure_json counts for a value or
 * member, and which text write_compact produces for it. The counting table uses inputs whose
 * length is easy to get wrong, such as escapes, multi-byte characters and separators. A second
 * table compares whole texts for colours, free values, typed values, references, handles and
 * bookmark layouts. The last test ties both sides together on one record and probes the byte limit
 * at its exact edge.
 */
#include "visual-core/protocol/wire_members.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"

namespace tarnel::visual {
namespace wire_members_tests {
namespace {

namespace json = engine::json;

using Write = std::function<json::WriteStatus(json::JsonWriter&)>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The bytes a member adds to an object that already holds `before` members: what the object
// measures with the member less what it measures without it.
std::uint64_t member_count(int before, const Write& member) {
  // Builds the writer for either object. with_member is captured by copy because it is a parameter
  // of this lambda and is gone by the time measure_json calls the inner one; before and member
  // belong to the enclosing function and may be held by reference.
  const auto object = [&](bool with_member) {
    return [&, with_member](json::JsonWriter& w) -> json::WriteStatus {
      TARNEL_TRY_VOID(w.begin_object());
      // These fillers are the same in both measurements and cancel out. What remains is the member
      // plus, when before is above zero, the comma that separates it.
      for (int i = 0; i < before; ++i) TARNEL_TRY_VOID(w.field_bool("p" + std::to_string(i), true));
      if (with_member) TARNEL_TRY_VOID(member(w));
      return w.end_object();
    };
  };
  // The largest possible limit keeps the measurement from being refused, so value() has a count to
  // return.
  const auto limit = std::numeric_limits<std::uint64_t>::max();
  return json::measure_json(limit, object(true)).value() -
         json::measure_json(limit, object(false)).value();
}

// Measures a value standing alone, with no object around it and so nothing to subtract.
std::uint64_t value_count(const Write& value) {
  return json::measure_json(std::numeric_limits<std::uint64_t>::max(), value).value();
}

TEST(WireMemberCounting, CountsWhatTheWriterWrites) {
  struct Case {
    std::string name;
    int before;  // -1: a value, not a member
    Write write;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"a, double quote, b", -1, [](json::JsonWriter& w) { return w.string("a\"b"); }, 6},
      {"the byte 0x01", -1, [](json::JsonWriter& w) { return w.string("\x01"); }, 8},
      {"one tab", -1, [](json::JsonWriter& w) { return w.string("\t"); }, 4},
      {"one e-acute", -1, [](json::JsonWriter& w) { return w.string("é"); }, 4},
      {"one slash", -1, [](json::JsonWriter& w) { return w.string("/"); }, 3},
      {"a first member x with f32 NaN", 0,
       [](json::JsonWriter& w) { return w.field_f32("x", kNaN); }, 8},
      {"a later member x with f32 NaN", 1,
       [](json::JsonWriter& w) { return w.field_f32("x", kNaN); }, 9},
      {"f32 4.0", -1, [](json::JsonWriter& w) { return w.f32(4.0f); }, 3},
      {"u32 0", -1, [](json::JsonWriter& w) { return w.u64(std::uint32_t{0}); }, 1},
      {"u32 4294967295", -1, [](json::JsonWriter& w) { return w.u64(std::uint32_t{4294967295u}); },
       10},
      {"i32 -5", -1, [](json::JsonWriter& w) { return w.i64(std::int32_t{-5}); }, 2},
      {"true", -1, [](json::JsonWriter& w) { return w.boolean(true); }, 4},
      {"false", -1, [](json::JsonWriter& w) { return w.boolean(false); }, 5},
      {"an empty array", -1, [](json::JsonWriter& w) { return wire_write_json_values(w, {}); }, 2},
      {"three empty strings", -1,
       [](json::JsonWriter& w) -> json::WriteStatus {
         // Three pairs of quotes, two commas and two brackets: 6 + 2 + 2 = 10.
         TARNEL_TRY_VOID(w.begin_array());
         for (int i = 0; i < 3; ++i) TARNEL_TRY_VOID(w.string(""));
         return w.end_array();
       },
       10},
      {"a first kernel member", 0,
       [](json::JsonWriter& w) {
         // The key "k" with its quotes and colon takes 4 bytes, and "simulation" with its quotes
         // takes 12.
         return wire_write_field_layout_kernel(w, "k", LayoutKernel::Simulation);
       },
       4 + 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A negative before selects the standalone measurement; zero and above give the number of
    // members already in the object.
    const std::uint64_t counted =
        c.before < 0 ? value_count(c.write) : member_count(c.before, c.write);
    EXPECT_EQ(counted, c.expected);
  }
}

TEST(WireMemberWriters, WriteTheirExactForms) {
  BookmarkLayout layout;
  layout.kernel_requested = LayoutKernel::Auto;
  layout.kernel_chosen = LayoutKernel::Islands;
  layout.seed = BookmarkReference::member(2);
  // One position has a NaN coordinate, expected as null, and the other a negative zero, which has
  // to keep its sign and appear as -0.0.
  layout.positions = {BookmarkPosition{BookmarkReference::type("City"), 1.5f, kNaN},
                      BookmarkPosition{BookmarkReference::member(0), -0.0f, 100.0f}};
  // Left at its defaults: both kernels read simulation, the seed is null and the position list is
  // an empty array.
  BookmarkLayout unseeded;

  json::Object object;
  // Inserted as b, then a, while the expected text has a first: object keys come out sorted, not
  // in insertion order.
  object.insert("b", json::Value::u64(2));
  object.insert("a", json::Value(nullptr));
  const std::vector<json::Value> free_values = {json::Value(true), json::Value(std::move(object)),
                                                json::Value(json::Array{json::Value("x")})};
  const std::vector<TypedValue> typed = {TypedValue::null(), TypedValue::boolean(true)};
  const std::vector<ViewReference> references = {ViewReference::type("City"),
                                                 ViewReference::node({"g", 1})};
  const std::vector<NodeHandle> handles = {{"g", 1}, {"h", 2}};

  struct Case {
    std::string name;
    Write write;
    std::string expected;
  };
  // Closes a member writer into a complete object and copies the writer, so the temporaries passed
  // in the table below need not outlive their row.
  const auto object_of = [](Write member) -> Write {
    return [member](json::JsonWriter& w) -> json::WriteStatus {
      TARNEL_TRY_VOID(w.begin_object());
      TARNEL_TRY_VOID(member(w));
      return w.end_object();
    };
  };
  const Case cases[] = {
      {"a colour with an infinite alpha",
       [](json::JsonWriter& w) {
         // Infinity is treated like NaN and becomes null; the other three channels are unaffected.
         return wire_write_color(w, Rgba{1.0f, 0.5f, 0.25f, kInf});
       },
       "[1.0,0.5,0.25,null]"},
      {"free values with sorted keys",
       [&](json::JsonWriter& w) { return wire_write_json_values(w, free_values); },
       R"([true,{"a":null,"b":2},["x"]])"},
      {"typed values, references and handles",
       object_of([&](json::JsonWriter& w) -> json::WriteStatus {
         // Each list is followed by its empty counterpart, which must still write its key with []
         // instead of leaving the member out.
         TARNEL_TRY_VOID(wire_write_field_typed_values(w, "values", typed));
         TARNEL_TRY_VOID(wire_write_field_typed_values(w, "none", {}));
         TARNEL_TRY_VOID(wire_write_field_view_references(w, "selected", references));
         TARNEL_TRY_VOID(wire_write_field_view_references(w, "highlighted", {}));
         return write_node_handles_field_json(w, "visible_nodes", handles);
       }),
       R"({"values":[{"type":"null"},{"type":"boolean","value":true}],"none":[],"selected":[{"kind":"type","name":"City"},{"kind":"node","handle":{"generation":"g","node_id":1}}],"highlighted":[],"visible_nodes":[{"generation":"g","node_id":1},{"generation":"h","node_id":2}]})"},
      {"a bookmark layout",
       object_of([&](json::JsonWriter& w) { return wire_write_field_bookmark_layout(w, layout); }),
       R"({"layout":{"kernel_requested":"auto","kernel_chosen":"islands","seed":{"kind":"member","member":2},"positions":[{"reference":{"kind":"type","name":"City"},"x":1.5,"y":null},{"reference":{"kind":"member","member":0},"x":-0.0,"y":100.0}]}})"},
      {"an unseeded bookmark layout", object_of([&](json::JsonWriter& w) {
         return wire_write_field_bookmark_layout(w, unseeded);
       }),
       R"({"layout":{"kernel_requested":"simulation","kernel_chosen":"simulation","seed":null,"positions":[]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::write_compact(c.write), c.expected);
  }
}

// The record is 42 bytes long: the braces take 2, "name": 7, the quoted 17 letters 19, the comma
// 1, "count": 8 and the digits 5.
TEST(WireMemberCounting, AFortyTwoByteRecordFitsFortyTwoButNotFortyOne) {
  const Write record = [](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_string("name", "abcdefghijklmnopq"));
    TARNEL_TRY_VOID(w.field_u32("count", 12345));
    return w.end_object();
  };
  // Confirms the real length first; the two limits below mean nothing if the record is not exactly
  // 42 bytes.
  ASSERT_EQ(json::write_compact(record).size(), 42u);
  // The limit is inclusive: a record of exactly that size is accepted.
  EXPECT_EQ(json::measure_json(42, record).value(), 42u);
  const auto refused = json::measure_json(41, record);
  // Stops the test here on an unexpected success, since error() is only meaningful on a refusal.
  ASSERT_FALSE(refused.has_value());
  // The message quotes the limit that was passed in, not the size of the record.
  EXPECT_EQ(refused.error().message, "serialized value exceeds its 41 byte limit");
}

}  // namespace
}  // namespace wire_members_tests
}  // namespace tarnel::visual
