/*
 * Pins the JSON text of the reference writers, down to member order and punctuation. Each table
 * row pairs a writer callback with its expected text, and json::write_compact turns the callback
 * into a string that is compared whole. Writers that emit a complete value run as they are, while
 * writers that emit a key together with its value go through as_member, which supplies the object
 * around them. A second test ties the numeric codes of ChannelValueState to their spellings.
 */
#include "visual-core/protocol/wire_references.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace wire_references_tests {
namespace {

namespace json = engine::json;

using Write = std::function<json::WriteStatus(json::JsonWriter&)>;

// A member writer's output inside an object of its own.
Write as_member(Write member) {
  // The lambda keeps its own copy of member, so the returned Write stays usable after as_member
  // returns. The object has to be open before member runs, because a key is valid JSON only inside
  // an object.
  return [member](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(member(w));
    return w.end_object();
  };
}

TEST(WireReferences, WriteTheirExactForms) {
  // The "path" row captures this vector by reference, so it must stay in scope until the loop at
  // the end has run.
  const std::vector<FieldPathSegment> path = {FieldPathSegment::key("tags"),
                                              FieldPathSegment::index(3)};
  // "z" goes in before "a" on purpose: the expected text {"a":"x","z":1} then proves sorting, not
  // insertion order.
  json::Object key_object;
  key_object.insert("z", json::Value::u64(1));
  key_object.insert("a", json::Value("x"));
  struct Case {
    std::string name;
    Write write;
    std::string expected;
  };
  const Case cases[] = {
      {"revision stamp",
       [](json::JsonWriter& w) {
         return wire_write_revision_stamp(w, {"1-2-3", "17"});
       },
       R"({"generation":"1-2-3","revision":"17"})"},
      {"node handle",
       [](json::JsonWriter& w) {
         // 4294967295 is the largest 32-bit unsigned value. It must come out as a plain positive
         // number, so a signed conversion on the way would fail this row.
         return wire_write_node_handle(w, {"g", 4294967295u});
       },
       R"({"generation":"g","node_id":4294967295})"},
      {"node reference",
       [](json::JsonWriter& w) {
         return wire_write_view_reference(w, ViewReference::node({"g", 3}));
       },
       R"({"kind":"node","handle":{"generation":"g","node_id":3}})"},
      {"type reference",
       [](json::JsonWriter& w) {
         return wire_write_view_reference(w, ViewReference::type("City"));
       },
       R"({"kind":"type","name":"City"})"},
      {"property field",
       [](json::JsonWriter& w) { return wire_write_field_ref(w, FieldRef::property("name")); },
       R"({"kind":"property","name":"name"})"},
      {"derived field",
       [](json::JsonWriter& w) {
         return wire_write_field_ref(w, FieldRef::derived("calc-1-2", "degree"));
       },
       R"({"kind":"derived","calculation_id":"calc-1-2","column":"degree"})"},
      {"keyed bookmark member",
       [](json::JsonWriter& w) {
         // An int64 key travels as the string "12" beside its type name, unlike node_id and
         // member, which are JSON numbers.
         return wire_write_bookmark_member(
             w, BookmarkMember{BookmarkMember::Key{"Person", TypedValue::int64("12")}});
       },
       R"({"kind":"key","node_type":"Person","key":{"type":"int64","value":"12"}})"},
      {"handle bookmark member",
       [](json::JsonWriter& w) {
         return wire_write_bookmark_member(w, BookmarkMember{BookmarkMember::Handle{{"g", 9}}});
       },
       R"({"kind":"handle","handle":{"generation":"g","node_id":9}})"},
      {"member bookmark reference",
       [](json::JsonWriter& w) {
         // Index 0 is a real member and must be written as 0, not treated as absent.
         return wire_write_bookmark_reference(w, BookmarkReference::member(0));
       },
       R"({"kind":"member","member":0})"},
      {"type bookmark reference",
       [](json::JsonWriter& w) {
         return wire_write_bookmark_reference(w, BookmarkReference::type("City"));
       },
       R"({"kind":"type","name":"City"})"},
      {"path", as_member([&](json::JsonWriter& w) { return wire_write_field_path(w, path); }),
       R"({"path":[{"kind":"key","key":"tags"},{"kind":"index","index":3}]})"},
      {"empty path", as_member([](json::JsonWriter& w) { return wire_write_field_path(w, {}); }),
       R"({"path":[]})"},
      {"channel states", as_member([](json::JsonWriter& w) -> json::WriteStatus {
         // An absent state still writes its key, with null as the value; the member is not
         // dropped.
         TARNEL_TRY_VOID(wire_write_field_value_state(w, "color_state", std::nullopt));
         return wire_write_field_value_state(w, "size_state", ChannelValueState::NonNumeric);
       }),
       R"({"color_state":null,"size_state":"non-numeric"})"},
      {"absent key value",
       as_member([](json::JsonWriter& w) { return wire_write_field_key_value(w, std::nullopt); }),
       R"({"key":null})"},
      {"key value with sorted keys", as_member([&](json::JsonWriter& w) {
         return wire_write_field_key_value(w, json::Value(key_object));
       }),
       R"({"key":{"a":"x","z":1}})"},
      {"optional field references", as_member([](json::JsonWriter& w) -> json::WriteStatus {
         TARNEL_TRY_VOID(wire_write_field_optional_field_ref(w, "color_field", std::nullopt));
         return wire_write_field_optional_field_ref(w, "size_field", FieldRef::property("w"));
       }),
       R"({"color_field":null,"size_field":{"kind":"property","name":"w"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::write_compact(c.write), c.expected);
  }
}

TEST(ChannelValueStateName, SpellsEveryState) {
  // The position in this array is the enumerator's numeric value, so code 0 must spell "value" and
  // code 5 "non-numeric". Reordering the enumerators breaks the test, and a new state needs both
  // an entry here and a higher loop bound.
  const std::string expected[] = {"value",       "null",      "missing",
                                  "unavailable", "truncated", "non-numeric"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(channel_value_state_name(static_cast<ChannelValueState>(i)), expected[i]);
  }
}

}  // namespace
}  // namespace wire_references_tests
}  // namespace tarnel::visual
