/*
 * Pins the exact bytes of compact JSON output, reached by two routes. Streaming calls on
 * JsonWriter keep fields in the order they are written, while a Value tree is printed with its
 * keys in byte order. String escaping is tested on its own through a StringSink, together with the
 * function that predicts the escaped length.
 */
#include "engine/base/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnel::engine::json {
namespace writer_tests {
namespace {

TEST(JsonWriter, EscapesBytewise) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls lowercase", std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"nul", std::string("\0", 1), R"("\u0000")"},
      {"slash, DEL and non-ASCII raw", "a/b\x7f\xc3\xa9", "\"a/b\x7f\xc3\xa9\""},
      {"mixed", "\"\\\t\x01\xc3\xa9", "\"\\\"\\\\\\t\\u0001\xc3\xa9\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringSink sink;
    ASSERT_TRUE(write_json_string(sink, c.input));
    EXPECT_EQ(sink.bytes(), c.expected);
    EXPECT_EQ(json_string_length(c.input), c.expected.size());
  }
}

TEST(JsonWriter, KeepsFieldOrderAndPlacesCommas) {
  const std::string text = write_compact([](JsonWriter& w) -> WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_string("message", "m"));
    TARNEL_TRY_VOID(w.field_u64("code", 7));
    TARNEL_TRY_VOID(w.key("actual"));
    // Empty containers sit next to each other and before scalars, so a comma must follow a closed
    // container but never an opening bracket.
    TARNEL_TRY_VOID(w.begin_array());
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.end_object());
    TARNEL_TRY_VOID(w.begin_array());
    TARNEL_TRY_VOID(w.end_array());
    TARNEL_TRY_VOID(w.i64(-5));
    TARNEL_TRY_VOID(w.f32(4.0f));
    // JSON has no NaN, so null is written, and the element still takes its place between the
    // commas.
    TARNEL_TRY_VOID(w.f64(std::nan("")));
    TARNEL_TRY_VOID(w.boolean(false));
    TARNEL_TRY_VOID(w.end_array());
    TARNEL_TRY_VOID(w.field_optional_string("note", std::nullopt));
    return w.end_object();
  });
  EXPECT_EQ(text, R"({"message":"m","code":7,"actual":[{},[],-5,4.0,null,false],"note":null})");
}

TEST(JsonWriter, ValueTreeKeysInByteOrder) {
  Object o;
  o.insert("message", "m");
  o.insert("code", Value::u64(1));
  o.insert("actual", Value::i64(-2));
  o.insert("tombstones", Array{});
  o.insert("tombstone_count", Value::u64(0));
  o.insert("\xc3\xa9", true);
  o.insert("Z", nullptr);
  // Bytes decide the order: 'Z' (0x5A) is below 'a' (0x61), '_' (0x5F) puts "tombstone_count"
  // before "tombstones" with its 's' (0x73), and the lead byte 0xC3 comes last.
  EXPECT_EQ(to_json_text(Value(o)),
            "{\"Z\":null,\"actual\":-2,\"code\":1,\"message\":\"m\",\"tombstone_count\":0,"
            "\"tombstones\":[],\"\xc3\xa9\":true}");
}

TEST(JsonWriter, ValueTreeNumbers) {
  // The extremes of both integer types must print without passing through a double. 0.1f is
  // widened to double first, hence the digits 0.10000000149011612 rather than 0.1.
  Array a{Value::u64(std::numeric_limits<std::uint64_t>::max()),
          Value::i64(std::numeric_limits<std::int64_t>::min()),
          Value::f64(1.0),
          Value::f32(0.1f),
          Value::f64(std::numeric_limits<double>::infinity()),
          Value::i64(5)};
  EXPECT_EQ(to_json_text(Value(a)),
            "[18446744073709551615,-9223372036854775808,1.0,0.10000000149011612,null,5]");
  EXPECT_TRUE(Value::i64(5).as_number().is_u64());
}

TEST(JsonWriter, EmptyContainers) {
  EXPECT_EQ(to_json_text(Value(Object{})), "{}");
  EXPECT_EQ(to_json_text(Value(Array{})), "[]");
}

}  // namespace
}  // namespace writer_tests
}  // namespace tarnel::engine::json
