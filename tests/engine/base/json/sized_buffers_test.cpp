/*
 * Checks two byte-limited output buffers at the exact sizes where a text stops fitting. Values,
 * strings and raw bytes are written through helper functions or a JsonWriter, and each write
 * reports whether it fitted. A refused piece leaves the buffer as it was, so the bytes held
 * afterwards are the whole pieces accepted before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/ceiling_buffer.h"
#include "engine/base/json/reader.h"
#include "engine/base/json/size_limited_buffer.h"
#include "engine/base/json/writer.h"

namespace tarnel::engine::json {
namespace sized_buffers_tests {
namespace {

// Its text is 12 bytes: two brackets, one comma, five bytes for "abc" and four for "de", quotes
// included.
Value strings_abc_de() { return Value(Array{Value("abc"), Value("de")}); }

TEST(CeilingBuffer, WholeTextAtTheCeilingPasses) {
  struct Case {
    const char* name;
    std::uint64_t ceiling;
    std::string expected;
  };
  // At 11 only the closing bracket is left over, yet the caller gets the error and no partial
  // text.
  const Case cases[] = {
      {"ceiling 10", 10, "output JSON exceeds its response ceiling"},
      {"ceiling 11", 11, "output JSON exceeds its response ceiling"},
      {"exactly the 12 bytes", 12, R"(["abc","de"])"},
      {"ceiling 14", 14, R"(["abc","de"])"},
      {"ceiling 0", 0, "output JSON exceeds its response ceiling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = json_text_within_ceiling(strings_abc_de(), c.ceiling);
    // Folds text and error into one string, so a single expected column serves both outcomes.
    EXPECT_EQ(r ? *r : r.error(), c.expected);
  }
  EXPECT_EQ(*json_text_within_ceiling(Value(Object{}), 2), "{}");
  EXPECT_FALSE(json_text_within_ceiling(Value(Array{}), 1));
}

TEST(CeilingBuffer, PiecesAreWholeOrNothing) {
  CeilingBuffer buffer(10);
  auto st = write_json_value_ceiling(strings_abc_de(), buffer);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, kCeilingMessage);
  // ["abc","de fills the 10 bytes; the closing quote is the piece that does not fit.
  EXPECT_EQ(buffer.bytes(), R"(["abc","de)");
  EXPECT_LE(buffer.length(), buffer.ceiling());
  // The two quotes and three letters fill all 5 bytes. An empty piece still passes in a full
  // buffer, while one more byte is refused and changes nothing.
  CeilingBuffer exact(5);
  EXPECT_TRUE(write_json_string_ceiling(exact, "abc"));
  EXPECT_TRUE(ceiling_buffer_write_all(exact, ""));
  EXPECT_FALSE(ceiling_buffer_write_all(exact, "x"));
  EXPECT_EQ(exact.bytes(), "\"abc\"");
}

TEST(SizeLimitedBuffer, ProducesADocumentExactlyWhenItFits) {
  // The input has b before a, but the parsed tree writes its keys sorted.
  const Value tree = *parse_value(R"({"b":1,"a":[2.5,"x\ty"]})");
  const std::string text = to_json_text(tree);
  EXPECT_EQ(text, R"({"a":[2.5,"x\ty"],"b":1})");
  SizeLimitedBuffer exact(text.size());
  ASSERT_TRUE(write_json_value_limited(tree, exact));
  EXPECT_EQ(exact.bytes(), text);
  SizeLimitedBuffer short_by_one(text.size() - 1);
  auto st = write_json_value_limited(tree, short_by_one);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "serialized size exceeds limit");
  EXPECT_LE(short_by_one.bytes().size(), text.size() - 1);
}

TEST(SizeLimitedBuffer, StringsAndRawBytes) {
  SizeLimitedBuffer buffer(100);
  ASSERT_TRUE(write_json_string_limited(buffer, std::string("\t\n\x01\x1f", 4)));
  ASSERT_TRUE(size_limited_buffer_write_all(buffer, ","));
  ASSERT_TRUE(write_json_string_limited(buffer, "a/\xc3\xa9"));
  EXPECT_EQ(buffer.bytes(), "\"\\t\\n\\u0001\\u001f\",\"a/\xc3\xa9\"");
  // The limit hit in the middle of a string refuses the write, never shortens the text.
  SizeLimitedBuffer tight(4);
  // The opening quote takes one of the 4 bytes. The six letters arrive as one piece, which the
  // remaining 3 bytes cannot hold, so none of them is kept.
  EXPECT_FALSE(write_json_string_limited(tight, "abcdef"));
  EXPECT_EQ(tight.bytes(), "\"");
  SizeLimitedBuffer full(0);
  EXPECT_TRUE(size_limited_buffer_write_all(full, ""));
}

TEST(SizeLimitedBuffer, SavedViewShape) {
  // A writer in field order over the size-limited buffer: name, saved_at, bookmark.
  SizeLimitedBuffer buffer(4u << 20);
  // Members written directly keep the order of the calls, unlike those of a value tree. The limit
  // is 4 MiB, far above what this object needs.
  JsonWriter w(buffer);
  ASSERT_TRUE(w.begin_object());
  ASSERT_TRUE(w.field_string("name", "a"));
  ASSERT_TRUE(w.field_u64("saved_at", 0));
  ASSERT_TRUE(w.field_value("bookmark", Value(Object{})));
  ASSERT_TRUE(w.end_object());
  EXPECT_EQ(buffer.bytes(), R"({"name":"a","saved_at":0,"bookmark":{}})");
}

}  // namespace
}  // namespace sized_buffers_tests
}  // namespace tarnel::engine::json
