/*
 * Checks the decoding of JSON into C++ types that are described by field and variant tables.
 * Sample structs and enumerations come first, each with a description built once and shared; the
 * tests then decode the same input straight from text, from a content tree and from a value tree.
 * The helper expect_all compares the three outcomes, which may differ on purpose: text adds
 * positions, and a value tree has already merged repeated keys. Later tests cover numbers,
 * containers, enumerations, flattened groups and records built by hand.
 */
#include "engine/base/json/record_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/text_source.h"

namespace tarnel::engine::json::test_records {

struct RevisionStamp {
  std::string generation;
  std::string revision;
};

// Defaults come from two places here. The initializer 7 stays in count when the key is absent,
// while flag is overridden by the fallback given in its description.
struct Probe {
  std::string kind;
  std::uint32_t count = 7;
  std::optional<std::string> note;
  bool flag = false;
};

struct Strict {
  std::string name;
};

struct Outer {
  RevisionStamp stamp;
  std::vector<std::uint32_t> slots;
};

// The three enumerations have three, two and one names, which reach the three wordings for a list
// of expected variants.
enum class Direction { Out, In, Both };
enum class Format { Svg, Png };
enum class Single { Only };

struct Body {
  std::uint32_t slot = 0;
  Direction direction = Direction::Out;
};

// The members of body appear in the JSON object beside expected, not under a key of their own.
struct Request {
  std::optional<RevisionStamp> expected;
  Body body;
};

// The Tag parameter lets argument-dependent lookup find this overload, because the namespace of
// RevisionStamp is searched too. A description therefore has to stand in the same namespace as its
// type. The local static is built on the first call and then shared by reference. The order of the
// required calls matters: it sets the element positions of the array form and decides which
// missing field is reported first.
inline const Record<RevisionStamp>& json_record(Tag<RevisionStamp>) {
  static const auto r = Record<RevisionStamp>("RevisionStamp")
                            .required("generation", &RevisionStamp::generation)
                            .required("revision", &RevisionStamp::revision);
  return r;
}
// The array form follows this order: kind, count, note, flag. Without a fallback argument,
// defaulted keeps the member's initializer, so count stays 7; with one, flag becomes true although
// the struct says false.
inline const Record<Probe>& json_record(Tag<Probe>) {
  static const auto r = Record<Probe>("Probe")
                            .required("kind", &Probe::kind)
                            .defaulted("count", &Probe::count)
                            .optional("note", &Probe::note)
                            .defaulted("flag", &Probe::flag, true);
  return r;
}
// The one shared description here that refuses unknown keys; the others skip them.
inline const Record<Strict>& json_record(Tag<Strict>) {
  static const auto r =
      Record<Strict>("Strict").required("name", &Strict::name).deny_unknown_fields();
  return r;
}
inline const Record<Outer>& json_record(Tag<Outer>) {
  static const auto r =
      Record<Outer>("Outer").required("stamp", &Outer::stamp).defaulted("slots", &Outer::slots);
  return r;
}
// Names are matched exactly, including case: "out" is accepted and "Out" is refused.
inline const Enum<Direction>& json_enum(Tag<Direction>) {
  static const Enum<Direction> e(
      {{"out", Direction::Out}, {"in", Direction::In}, {"both", Direction::Both}});
  return e;
}
inline const Enum<Format>& json_enum(Tag<Format>) {
  static const Enum<Format> e({{"svg", Format::Svg}, {"png", Format::Png}});
  return e;
}
inline const Enum<Single>& json_enum(Tag<Single>) {
  static const Enum<Single> e({{"only", Single::Only}});
  return e;
}
// This has its own name instead of being a json_record overload, because it is handed to flatten
// directly.
inline const Record<Body>& body_record() {
  static const auto r =
      Record<Body>("Body").required("slot", &Body::slot).defaulted("direction", &Body::direction);
  return r;
}
inline const Record<Request>& json_record(Tag<Request>) {
  // The call to body_record finishes building its static before this one is complete, so the
  // group's description also outlives this one at program exit.
  static const auto r = Record<Request>("Request")
                            .optional("expected", &Request::expected)
                            .flatten(&Request::body, body_record());
  return r;
}

}  // namespace tarnel::engine::json::test_records

namespace tarnel::engine::json {
namespace record_decoder_tests {
namespace {

using namespace test_records;

// The outcome of decoding `text` as T, from each input kind: "ok" or the error text.
struct Outcomes {
  // The order of the three members is the order of the braced strings in the case tables below.
  std::string text;
  std::string content;
  std::string tree;
};

// Drops the decoded value, so tests that care about the contents decode again and look at the
// fields.
template <class T>
std::string outcome(const DecodeResult<T>& r) {
  return r ? "ok" : r.error().text();
}

// Runs three independent routes over one input. The text route decodes while reading, so its
// errors carry a position. The other two parse the whole input first and decode from memory, where
// no position is left. If that first parse fails, its error becomes the outcome, so malformed
// input still gives a text for each route.
template <class T>
Outcomes decode_all(std::string_view text) {
  Outcomes o;
  o.text = outcome(decode_text<T>(text));
  auto content = parse_content(text);
  o.content = content ? outcome(decode_content<T>(*content)) : content.error().text();
  auto tree = parse_value(text);
  o.tree = tree ? outcome(decode_value<T>(*tree)) : tree.error().text();
  return o;
}

// The three checks do not stop at the first mismatch, so one run shows which input kinds disagree.
template <class T>
void expect_all(const char* name, std::string_view input, const Outcomes& expected) {
  SCOPED_TRACE(name);
  const Outcomes got = decode_all<T>(input);
  EXPECT_EQ(got.text, expected.text);
  EXPECT_EQ(got.content, expected.content);
  EXPECT_EQ(got.tree, expected.tree);
}

TEST(RecordDecoder, RevisionStampAcrossInputKinds) {
  struct Case {
    const char* name;
    const char* input;
    Outcomes expected;
  };
  const std::string too_short = "invalid length 1, expected struct RevisionStamp with 2 elements";
  const std::string as_string = "invalid type: string \"abc\", expected struct RevisionStamp";
  const std::string as_number = "invalid type: integer `5`, expected struct RevisionStamp";
  // Positions in the text route follow what has been read. A scalar of the wrong type is reported
  // at its last byte, so null as the first field's value gives column 18. A list is reported
  // before its bracket is taken, so [] in the same place gives column 14. A missing field is known
  // at the closing brace, and a repeated one at the closing quote of its second key, column 30.
  // For surplus elements text stops at the first extra one, while the trees know the full length
  // of 3.
  const Case cases[] = {
      {"object", R"({"generation":"g","revision":"41"})", {"ok", "ok", "ok"}},
      {"keys in any order", R"({"revision":"41","generation":"g"})", {"ok", "ok", "ok"}},
      {"array", R"(["g","41"])", {"ok", "ok", "ok"}},
      {"unknown key skipped",
       R"({"x":[1,{"y":null}],"generation":"g","revision":"41"})",
       {"ok", "ok", "ok"}},
      {"short array", R"(["g"])", {too_short + " at line 1 column 5", too_short, too_short}},
      {"empty array",
       "[]",
       {"invalid length 0, expected struct RevisionStamp with 2 elements at line 1 column 2",
        "invalid length 0, expected struct RevisionStamp with 2 elements",
        "invalid length 0, expected struct RevisionStamp with 2 elements"}},
      {"surplus elements",
       R"(["g","r","x"])",
       {"trailing characters at line 1 column 10",
        "invalid length 3, expected 2 elements in sequence",
        "invalid length 3, expected fewer elements in array"}},
      {"string", R"("abc")", {as_string + " at line 1 column 5", as_string, as_string}},
      {"number", "5", {as_number + " at line 1 column 1", as_number, as_number}},
      {"null",
       "null",
       {"invalid type: null, expected struct RevisionStamp at line 1 column 4",
        "invalid type: null, expected struct RevisionStamp",
        "invalid type: null, expected struct RevisionStamp"}},
      {"missing field",
       R"({"generation":"g"})",
       {"missing field `revision` at line 1 column 18", "missing field `revision`",
        "missing field `revision`"}},
      {"first missing in declaration order",
       R"({})",
       {"missing field `generation` at line 1 column 2", "missing field `generation`",
        "missing field `generation`"}},
      {"duplicate field refused in text and content, collapsed in a tree",
       R"({"generation":"g","generation":"h","revision":"r"})",
       {"duplicate field `generation` at line 1 column 30", "duplicate field `generation`", "ok"}},
      {"duplicate with equal values",
       R"({"generation":"g","generation":"g","revision":"r"})",
       {"duplicate field `generation` at line 1 column 30", "duplicate field `generation`", "ok"}},
      {"wrong field type",
       R"({"generation":1,"revision":"r"})",
       {"invalid type: integer `1`, expected a string at line 1 column 15",
        "invalid type: integer `1`, expected a string",
        "invalid type: integer `1`, expected a string"}},
      {"null field",
       R"({"generation":null,"revision":"r"})",
       {"invalid type: null, expected a string at line 1 column 18",
        "invalid type: null, expected a string", "invalid type: null, expected a string"}},
      {"array field value",
       R"({"generation":[],"revision":"r"})",
       {"invalid type: sequence, expected a string at line 1 column 14",
        "invalid type: sequence, expected a string", "invalid type: sequence, expected a string"}},
  };
  for (const Case& c : cases) expect_all<RevisionStamp>(c.name, c.input, c.expected);
}

TEST(RecordDecoder, DuplicateIsRefusedBeforeItsSecondValueIsRead) {
  // The second value is cut short on purpose. Had it been read, the error would be about the
  // literal and not about the duplicate key.
  auto r = decode_text<RevisionStamp>(R"({"generation":"g","generation":tru)");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "duplicate field `generation` at line 1 column 30");
}

// Skipping a value still parses it, so the trailing comma inside the list under x is an error even
// though its contents are not wanted.
TEST(RecordDecoder, UnknownKeysMustStillBeWellFormed) {
  auto r = decode_text<RevisionStamp>(R"({"x":[1,],"generation":"g","revision":"r"})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "trailing comma at line 1 column 9");
}

TEST(RecordDecoder, OptionalAndDefaultedFields) {
  {
    // Nothing but the required field is given, so both sources of defaults show: 7 from the struct
    // and true from the description.
    auto p = decode_text<Probe>(R"({"kind":"k"})");
    ASSERT_TRUE(p) << p.error().text();
    EXPECT_EQ(p->count, 7u);
    EXPECT_FALSE(p->note);
    EXPECT_TRUE(p->flag);  // the declared fallback
  }
  {
    auto p = decode_text<Probe>(R"({"kind":"k","note":"n","count":3,"flag":false})");
    ASSERT_TRUE(p) << p.error().text();
    EXPECT_EQ(p->count, 3u);
    EXPECT_EQ(p->note, "n");
    EXPECT_FALSE(p->flag);
  }
  {
    // The array may leave off flag at the end, because it is defaulted. The null fills the place
    // of note and leaves it empty.
    auto p = decode_text<Probe>(R"(["k",3,null])");
    ASSERT_TRUE(p) << p.error().text();
    EXPECT_EQ(p->count, 3u);
    EXPECT_FALSE(p->note);
    EXPECT_TRUE(p->flag);
  }
  struct Case {
    const char* name;
    const char* input;
    Outcomes expected;
  };
  // The reported length is the position of the first element that could not be filled, not the
  // size of the input. For ["k"], kind takes position 0, count at position 1 falls back to its
  // default, and note at position 2 has no default, so the text says 2 although one element was
  // given.
  const std::string short2 = "invalid length 2, expected struct Probe with 4 elements";
  // The two kinds of omission differ. An optional field accepts null but must have its place in
  // the array; a defaulted field may be left off but refuses an explicit null.
  const Case cases[] = {
      {"optional must be in the array",
       R"(["k",3])",
       {short2 + " at line 1 column 7", short2, short2}},
      {"defaulted may be left off the middle",
       R"(["k"])",
       {"invalid length 2, expected struct Probe with 4 elements at line 1 column 5", short2,
        short2}},
      {"all four", R"(["k",1,"n",true])", {"ok", "ok", "ok"}},
      {"five",
       R"(["k",1,"n",true,5])",
       {"trailing characters at line 1 column 17",
        "invalid length 5, expected 4 elements in sequence",
        "invalid length 5, expected fewer elements in array"}},
      {"null for optional", R"({"kind":"k","note":null})", {"ok", "ok", "ok"}},
      {"null for defaulted",
       R"({"kind":"k","count":null})",
       {"invalid type: null, expected u32 at line 1 column 24", "invalid type: null, expected u32",
        "invalid type: null, expected u32"}},
  };
  for (const Case& c : cases) expect_all<Probe>(c.name, c.input, c.expected);
}

TEST(RecordDecoder, UnknownFieldsRefusedWhenDeclared) {
  // In the text route the key is refused as soon as it has been read: column 19 is the closing
  // quote of label, before its value.
  expect_all<Strict>(
      "unknown field", R"({"name":"a","label":"b"})",
      {"unknown field `label`, expected `name` at line 1 column 19",
       "unknown field `label`, expected `name`", "unknown field `label`, expected `name`"});
  expect_all<Strict>("one element", "[]",
                     {"invalid length 0, expected struct Strict with 1 element at line 1 column 2",
                      "invalid length 0, expected struct Strict with 1 element",
                      "invalid length 0, expected struct Strict with 1 element"});
  expect_all<Probe>("skipped otherwise", R"({"kind":"a","label":{"deep":[1,2]}})",
                    {"ok", "ok", "ok"});
}

TEST(RecordDecoder, NestedErrorsKeepTheInnerPosition) {
  // The position is where the inner record failed, column 14 for the bracket that closes its
  // array, and the outer record does not replace it with its own.
  expect_all<Outer>("inner short array", "{\"stamp\":[\"g\"],\n\"slots\":[1]}",
                    {"invalid length 1, expected struct RevisionStamp with 2 elements at line 1 "
                     "column 14",
                     "invalid length 1, expected struct RevisionStamp with 2 elements",
                     "invalid length 1, expected struct RevisionStamp with 2 elements"});
  expect_all<Outer>(
      "bad slot on a later line", "{\"stamp\":[\"g\",\"r\"],\n\"slots\":[1,-1]}",
      {"invalid value: integer `-1`, expected u32 at line 2 column 13",
       "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u32"});
  auto o = decode_text<Outer>(R"({"stamp":{"generation":"g","revision":"r"},"slots":[1,2]})");
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_EQ(o->stamp.revision, "r");
  EXPECT_EQ(o->slots, (std::vector<std::uint32_t>{1, 2}));
}

TEST(RecordDecoder, UnsignedAndFloatFields) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // An integer outside the range is an invalid value, while a number with a point or an exponent
  // is an invalid type. That holds even for whole numbers: 2.0 is refused for u32, and 1e2 is
  // refused and quoted as 100.0.
  const Case cases[] = {
      {"in range", "[0,4294967295]", "ok"},
      {"too large", "[4294967296]", "invalid value: integer `4294967296`, expected u32"},
      {"negative", "[-1]", "invalid value: integer `-1`, expected u32"},
      {"fraction", "[3.5]", "invalid type: floating point `3.5`, expected u32"},
      {"whole float", "[2.0]", "invalid type: floating point `2.0`, expected u32"},
      {"exponent", "[1e2]", "invalid type: floating point `100.0`, expected u32"},
      {"string", "[\"1\"]", "invalid type: string \"1\", expected u32"},
      {"boolean", "[true]", "invalid type: boolean `true`, expected u32"},
      {"map", "[{}]", "invalid type: map, expected u32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = parse_value(c.input);
    ASSERT_TRUE(tree);
    // Decoding from the tree keeps positions out of the expected texts, so the table states the
    // wording alone.
    EXPECT_EQ(outcome(decode_value<std::vector<std::uint32_t>>(*tree)), c.expected);
  }
  // Float elements accept integers as well. 1e39 fits a double but exceeds the float range, and it
  // becomes infinity instead of an error.
  auto floats = decode_text<std::vector<float>>("[1, -2, 0.1, 1e39]");
  ASSERT_TRUE(floats);
  EXPECT_EQ((*floats)[0], 1.0f);
  EXPECT_EQ((*floats)[1], -2.0f);
  EXPECT_EQ((*floats)[2], 0.1f);
  EXPECT_TRUE(std::isinf((*floats)[3]));
  // This is 2 to the power 63, one more than the largest i64. It reads fine as an unsigned number
  // and fails when narrowed.
  auto i = decode_text<std::int64_t>("9223372036854775808");
  EXPECT_EQ(i.error().text(),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  auto usize = decode_text<std::uint64_t>("\"x\"");
  EXPECT_EQ(usize.error().message, "invalid type: string \"x\", expected u64");
  TextSource source("-3");
  // The same kind of range error names usize here, where decoding into std::uint64_t names u64.
  // Comparing message instead of text() leaves the position out.
  EXPECT_EQ(decode_usize(source).error().message, "invalid value: integer `-3`, expected usize");
}

TEST(RecordDecoder, GenericShapes) {
  struct Case {
    const char* name;
    std::string got;
    std::string expected;
  };
  // A container of the wrong shape is reported at column 0, since its opening bracket has not been
  // consumed. Numeric map keys are read from inside their quotes and then follow the rules for
  // numeric values: "256" is out of range for u8 and "1.5" is the wrong type for u32. Text that is
  // no number, or that follows one as in "12x", gets the message about a number in quotes. The
  // content case has a valid first key, so the failure comes from the second.
  const Case cases[] = {
      {"sequence", outcome(decode_text<std::vector<std::string>>("{}")),
       "invalid type: map, expected a sequence at line 1 column 0"},
      {"map", outcome(decode_text<std::map<std::string, int>>("[]")),
       "invalid type: sequence, expected a map at line 1 column 0"},
      {"boolean", outcome(decode_text<bool>("1")),
       "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {"pair short", outcome(decode_text<std::pair<int, int>>("[1]")),
       "invalid length 1, expected a tuple of size 2 at line 1 column 3"},
      {"pair type", outcome(decode_text<std::pair<int, int>>("7")),
       "invalid type: integer `7`, expected a tuple of size 2 at line 1 column 1"},
      {"triple surplus",
       outcome(decode_value<std::tuple<int, int, int>>(*parse_value("[1,2,3,4]"))),
       "invalid length 4, expected fewer elements in array"},
      {"numeric key", outcome(decode_text<std::map<std::uint32_t, int>>(R"({"x":1})")),
       "invalid value: expected key to be a number in quotes at line 1 column 2"},
      {"numeric key with text after it",
       outcome(decode_text<std::map<std::uint64_t, int>>(R"({"12x":1})")),
       "invalid value: expected key to be a number in quotes at line 1 column 5"},
      {"fractional numeric key", outcome(decode_text<std::map<std::uint32_t, int>>(R"({"1.5":1})")),
       "invalid type: floating point `1.5`, expected u32 at line 1 column 5"},
      {"numeric key from content",
       outcome(decode_content<std::map<std::uint32_t, int>>(*parse_content(R"({"7":1,"x":2})"))),
       "invalid value: expected key to be a number in quotes"},
      {"negative numeric key", outcome(decode_text<std::map<std::uint32_t, int>>(R"({"-1":1})")),
       "invalid value: integer `-1`, expected u32 at line 1 column 4"},
      {"numeric key too large", outcome(decode_text<std::map<std::uint8_t, int>>(R"({"256":1})")),
       "invalid value: integer `256`, expected u8 at line 1 column 5"},
      {"signed numeric key", outcome(decode_text<std::map<std::int64_t, int>>(R"({"-5":1})")),
       "ok"},
      {"numeric key ok", outcome(decode_text<std::map<std::uint32_t, int>>(R"({"12":1})")), "ok"},
      {"string escapes", outcome(decode_text<int>("\"a\\\"b\\n\"")),
       "invalid type: string \"a\\\"b\\n\", expected i32 at line 1 column 8"},
      {"trailing after document", outcome(decode_text<int>("1 2")),
       "trailing characters at line 1 column 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
  // Maps differ from records here: a repeated record field is refused in text, while a repeated
  // map key is accepted.
  auto m = decode_text<std::map<std::string, int>>(R"({"a":1,"a":2})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at("a"), 2);  // a repeated map key keeps its last value
  auto set = decode_text<std::set<std::string>>(R"(["b","a","b"])");
  ASSERT_TRUE(set);
  // Three elements come in and the repeated "b" is merged without an error.
  EXPECT_EQ(set->size(), 2u);
  auto pair = decode_text<std::pair<std::string, std::uint64_t>>(R"(["x", 5])");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->second, 5u);
}

TEST(RecordDecoder, UnitEnumerations) {
  struct Case {
    const char* name;
    const char* input;
    Outcomes expected;
  };
  const std::string unknown3 = "unknown variant `Out`, expected one of `out`, `in`, `both`";
  // A variant without data may be a plain string or an object with one key whose value is null.
  // The three routes differ most here. An empty object as the value passes in content but is
  // refused in text and in the value tree. With two keys, text fails after the first null, at
  // column 10, because it expects the object to close there; the trees see both keys and name the
  // single-key rule instead.
  const Case cases[] = {
      {"name", R"("in")", {"ok", "ok", "ok"}},
      {"object with null", R"({"both":null})", {"ok", "ok", "ok"}},
      {"unknown name", R"("Out")", {unknown3 + " at line 1 column 5", unknown3, unknown3}},
      {"unknown name in object",
       R"({"Out":null})",
       {unknown3 + " at line 1 column 6", unknown3, unknown3}},
      {"empty object value",
       R"({"in":{}})",
       {"invalid type: map, expected unit at line 1 column 6", "ok",
        "invalid type: map, expected unit"}},
      {"value not null",
       R"({"in":5})",
       {"invalid type: integer `5`, expected unit at line 1 column 7",
        "invalid type: integer `5`, expected unit", "invalid type: integer `5`, expected unit"}},
      {"number",
       "5",
       {"expected value at line 1 column 1", "invalid type: integer `5`, expected string or map",
        "invalid type: integer `5`, expected string or map"}},
      {"empty object",
       "{}",
       {"expected value at line 1 column 2", "invalid value: map, expected map with a single key",
        "invalid value: map, expected map with a single key"}},
      {"two keys",
       R"({"in":null,"out":null})",
       {"expected value at line 1 column 10", "invalid value: map, expected map with a single key",
        "invalid value: map, expected map with a single key"}},
  };
  for (const Case& c : cases) expect_all<Direction>(c.name, c.input, c.expected);
  EXPECT_EQ(decode_text<Format>(R"("gif")").error().message,
            "unknown variant `gif`, expected `svg` or `png`");
  EXPECT_EQ(decode_text<Single>(R"("x")").error().message, "unknown variant `x`, expected `only`");
  // Spaces around the object and around its colon do not disturb the single-key form.
  EXPECT_EQ(*decode_text<Direction>(R"( {"both" : null} )"), Direction::Both);
}

// Keys of the flattened group are set aside while the object is read and decoded once it closes,
// which decides where their errors are reported.
TEST(RecordDecoder, FlattenedGroupsReadAfterTheObjectCloses) {
  {
    // The group's two keys stand on both sides of expected, so the group cannot rely on its keys
    // being adjacent.
    auto r = decode_text<Request>(
        R"({"slot":3,"expected":{"generation":"g","revision":"41"},"direction":"in"})");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->body.slot, 3u);
    EXPECT_EQ(r->body.direction, Direction::In);
    ASSERT_TRUE(r->expected);
    EXPECT_EQ(r->expected->revision, "41");
  }
  // The bad number ends at column 11, but the error says column 28, the closing brace, because the
  // value was buffered until then.
  const std::string text = R"({"slot":3.5,"expected":null})";
  expect_all<Request>("buffered value refused at the closing brace", text,
                      {"invalid type: floating point `3.5`, expected u32 at line 1 column 28",
                       "invalid type: floating point `3.5`, expected u32",
                       "invalid type: floating point `3.5`, expected u32"});
  expect_all<Request>(
      "group field missing", R"({"expected":null})",
      {"missing field `slot` at line 1 column 17", "missing field `slot`", "missing field `slot`"});
  // The repeat is also found at the closing brace, column 19, whereas a repeated direct field is
  // reported at its key. The value tree has already kept one of the two, so it succeeds.
  expect_all<Request>(
      "group field repeated", R"({"slot":1,"slot":2})",
      {"duplicate field `slot` at line 1 column 19", "duplicate field `slot`", "ok"});
  // A record with a flattened group is read from an object and refuses a list outright, with a
  // type error and no length in the message.
  expect_all<Request>("no array form", R"([null,1])",
                      {"invalid type: sequence, expected struct Request at line 1 column 0",
                       "invalid type: sequence, expected struct Request",
                       "invalid type: sequence, expected struct Request"});
}

TEST(RecordDecoder, VariantRecordsNameTheirEnumeration) {
  // This description is local and overrides nothing: the JSON names calculation_id and column are
  // mapped onto the members generation and revision, so names in errors come from the description
  // and not from the struct.
  const auto record = Record<RevisionStamp>::variant("FieldRef", "Derived")
                          .required("calculation_id", &RevisionStamp::generation)
                          .required("column", &RevisionStamp::revision)
                          .deny_unknown_fields();
  EXPECT_EQ(record.expected(), "struct variant FieldRef::Derived");
  EXPECT_EQ(record.length_text(), "struct variant FieldRef::Derived with 2 elements");
  // The content is kept in a named variable so that it is still alive while the source built on it
  // is being decoded.
  const Content input = *parse_content(R"(["c1"])");
  ContentSource source(input, InputKind::Content);
  EXPECT_EQ(record.decode(source).error().text(),
            "invalid length 1, expected struct variant FieldRef::Derived with 2 elements");
  // The required column is missing as well, but the unknown key is reported first, because keys
  // are checked as they are met and missing fields after the object ends.
  const Content other = *parse_content(R"({"calculation_id":"c","label":1})");
  ContentSource source2(other, InputKind::Content);
  EXPECT_EQ(record.decode(source2).error().text(),
            "unknown field `label`, expected `calculation_id` or `column`");
  const Content three = *parse_content(R"({"x":1})");
  // A second description for Probe, separate from the shared one, with three names to reach the
  // "one of" wording.
  const auto wide = Record<Probe>("Probe")
                        .required("a", &Probe::kind)
                        .defaulted("b", &Probe::count)
                        .defaulted("c", &Probe::flag)
                        .deny_unknown_fields();
  ContentSource source3(three, InputKind::Content);
  EXPECT_EQ(wide.decode(source3).error().text(),
            "unknown field `x`, expected one of `a`, `b`, `c`");
  // With no fields declared there is nothing to list, so the message says that instead. The input
  // is the same one used above, read through a fresh source.
  const auto none = Record<Probe>("Empty").deny_unknown_fields();
  ContentSource source4(three, InputKind::Content);
  EXPECT_EQ(none.decode(source4).error().text(), "unknown field `x`, there are no fields");
}

TEST(RecordDecoder, ValueTreeAndContentEntryPoints) {
  Object o;
  // The keys go in against declaration order, and fields are still matched by name.
  o.insert("revision", "r");
  o.insert("generation", "g");
  auto from_tree = decode_value<RevisionStamp>(Value(o));
  ASSERT_TRUE(from_tree);
  EXPECT_EQ(from_tree->generation, "g");
  // Value and Content can themselves be targets, which suits data whose shape is not known in
  // advance.
  auto tree = decode_text<Value>(R"({"b":[1,2.5,"x"],"a":null})");
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->as_object().find("a")->is_null());
  auto content = decode_text<Content>(R"({"b":1,"b":2})");
  ASSERT_TRUE(content);
  // Decoding into Content keeps both entries for b, where a value tree would have kept the last.
  EXPECT_EQ(content->entries().size(), 2u);
}

}  // namespace
}  // namespace record_decoder_tests
}  // namespace tarnel::engine::json
