/*
 * Describes plain structs with field tables and checks the JSON that those tables produce. The
 * generic encode and decode calls pick a type's table by overload on its Tag, so a struct needs no
 * reading or writing code of its own. One entry is written, measured, decoded and written again,
 * and each result must agree with the first text. The same entry then goes through a value tree,
 * where key order and float digits come out differently. Other cases cover standard containers and
 * a field whose table entry has a reader but no writer.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree_encoder.h"

namespace tarnel::engine::json::test_writing {

enum class Mode { Fast, Slow };

struct Stamp {
  std::string generation;
  std::string revision;
};

struct Options {
  std::optional<Stamp> expected;
  std::optional<std::string> request_id;
};

struct Entry {
  std::string name;
  std::optional<std::uint32_t> limit;
  Mode mode = Mode::Fast;
  float ratio = 0;
  std::vector<Stamp> stamps;
  std::map<std::string, double> weights;
  Options options;
};

inline const Enum<Mode>& json_enum(Tag<Mode>) {
  // A function-local static is built on the first call and then shared, so the returned reference
  // stays valid for callers that keep it.
  static const Enum<Mode> e({{"fast", Mode::Fast}, {"slow", Mode::Slow}});
  return e;
}
inline const Record<Stamp>& json_record(Tag<Stamp>) {
  static const auto r = Record<Stamp>("Stamp")
                            .required("generation", &Stamp::generation)
                            .required("revision", &Stamp::revision);
  return r;
}
// This table is handed to flatten by name instead of being found through a Tag overload.
inline const Record<Options>& options_record() {
  static const auto r = Record<Options>("Options")
                            .optional("expected", &Options::expected)
                            .optional("request_id", &Options::request_id);
  return r;
}
inline const Record<Entry>& json_record(Tag<Entry>) {
  // The order of these calls is the member order in the written text. An empty member is still
  // written: an unset limit gives null. The flattened options add their keys directly to the
  // entry's object, with no "options" key around them.
  static const auto r = Record<Entry>("Entry")
                            .required("name", &Entry::name)
                            .optional("limit", &Entry::limit)
                            .defaulted("mode", &Entry::mode)
                            .defaulted("ratio", &Entry::ratio)
                            .defaulted("stamps", &Entry::stamps)
                            .defaulted("weights", &Entry::weights)
                            .flatten(&Entry::options, options_record());
  return r;
}

}  // namespace tarnel::engine::json::test_writing

namespace tarnel::engine::json {
namespace record_writer_tests {
namespace {

using namespace test_writing;

TEST(RecordWriter, WritesMembersInDeclarationOrder) {
  Entry e;
  // The quote inside the name makes the writer produce an escape, which the decoder must undo
  // later.
  e.name = "n\"1";
  e.mode = Mode::Slow;
  e.ratio = 0.1f;
  e.stamps = {{"g", "41"}};
  // Listed as b then a, but std::map iterates by key, so the text has a before b.
  e.weights = {{"b", 2.0}, {"a", 0.5}};
  e.options.request_id = "r7";
  const std::string text = write_compact([&](JsonWriter& w) { return encode(w, e); });
  EXPECT_EQ(text, R"({"name":"n\"1","limit":null,"mode":"slow","ratio":0.1,)"
                  R"("stamps":[{"generation":"g","revision":"41"}],"weights":{"a":0.5,"b":2.0},)"
                  R"("expected":null,"request_id":"r7"})");
  // Measuring runs the same encode call against a limit of 1000 bytes and must arrive at the exact
  // length of the real text.
  auto size = measure_json(1000, [&](JsonWriter& w) { return encode(w, e); });
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, text.size());

  auto back = decode_text<Entry>(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->name, e.name);
  EXPECT_EQ(back->mode, Mode::Slow);
  // The float is written as 0.1, the short form for a float, and those digits read back to the
  // identical float, so exact comparison works.
  EXPECT_EQ(back->ratio, 0.1f);
  EXPECT_EQ(back->weights, e.weights);
  EXPECT_EQ(back->options.request_id, "r7");
  // Encoding the decoded entry again also covers members not compared one by one above, such as
  // stamps and the null limit.
  EXPECT_EQ(write_compact([&](JsonWriter& w) { return encode(w, *back); }), text);
}

TEST(RecordWriter, GenericValues) {
  struct Case {
    const char* name;
    std::string got;
    const char* expected;
  };
  // Number keys become quoted strings but keep the map's numeric order: 2 comes before 10, whereas
  // sorting them as text would put "10" first.
  const std::map<std::uint32_t, bool> numbered{{10, true}, {2, false}};
  const Case cases[] = {
      {"pair", write_compact([](JsonWriter& w) {
         return encode(w, std::pair<int, bool>{-1, true});
       }),
       "[-1,true]"},
      {"tuple", write_compact([](JsonWriter& w) {
         return encode(w, std::tuple<std::string, double, std::uint64_t>{"x", 1e16, 5});
       }),
       R"(["x",1e+16,5])"},
      {"numbered map", write_compact([&](JsonWriter& w) { return encode(w, numbered); }),
       R"({"2":false,"10":true})"},
      {"content keeps order and repeats", write_compact([](JsonWriter& w) {
         // Content holds an object as a sequence of pairs, so both "b" members survive, each in
         // its own place.
         return encode(w, *decode_text<Content>(R"({"b":1,"a":[2.5,null],"b":-3})"));
       }),
       R"({"b":1,"a":[2.5,null],"b":-3})"},
      {"empty optional",
       write_compact([](JsonWriter& w) { return encode(w, std::optional<std::string>()); }),
       "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(RecordWriter, CustomFieldsNeedAWriter) {
  struct Holder {
    std::uint64_t size = 0;
  };
  // A custom field without a writer can still be declared. The failure comes only when write
  // reaches the field, and it names the field's key.
  const auto read_only =
      Record<Holder>("Holder").custom("size", Presence::Required, &Holder::size, decode_usize);
  StringSink sink;
  JsonWriter w(sink);
  auto st = read_only.write(w, Holder{3});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "no JSON writer for field `size`");
  // The last argument supplies the writer, which alone decides the JSON form: the number 3 is
  // written as the string "3".
  const auto both = Record<Holder>("Holder").custom(
      "size", Presence::Required, &Holder::size, decode_usize,
      [](JsonWriter& writer, std::uint64_t v) { return writer.string(std::to_string(v)); });
  EXPECT_EQ(write_compact([&](JsonWriter& writer) { return both.write(writer, Holder{3}); }),
            R"({"size":"3"})");
}

}  // namespace
}  // namespace record_writer_tests
}  // namespace tarnel::engine::json

namespace tarnel::engine::json {
namespace record_writer_tests {
namespace {

// A tree sorts its keys, so the flattened "expected" comes first and "request_id" lands between
// "ratio" and "stamps". It holds numbers as doubles, so 0.1f shows the digits of the widened
// value, 0.10000000149011612, instead of 0.1.
TEST(RecordWriter, ValueTreesSortKeysAndWidenFloats) {
  test_writing::Entry e;
  e.name = "x";
  e.ratio = 0.1f;
  // JSON has no infinity, so this weight appears as null in the text.
  e.weights = {{"w", std::numeric_limits<double>::infinity()}};
  auto tree = to_value(e);
  ASSERT_TRUE(tree);
  EXPECT_EQ(to_json_text(*tree),
            R"({"expected":null,"limit":null,"mode":"fast","name":"x",)"
            R"("ratio":0.10000000149011612,"request_id":null,"stamps":[],"weights":{"w":null}})");
  // Deeper than the reader's limit: our own text is still read back.
  Value deep = Value::u64(1);
  // Each pass wraps the previous value in a one-element array, leaving the number 1 inside 200
  // arrays.
  for (int i = 0; i < 200; ++i) deep = Value(Array{std::move(deep)});
  auto copy = to_value(deep);
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, deep);
}

}  // namespace
}  // namespace record_writer_tests
}  // namespace tarnel::engine::json
