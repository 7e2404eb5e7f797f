/*
 * Checks that a decoding error says where in the input it happened, as a path such as `a.b[1].c`,
 * while its plain text stays free of that path. A small family of nested types is registered with
 * record and union descriptions, and the generic decoders walk these and record the steps.
 * `decode_text` also reports line and column, whereas `decode_value` works on a parsed tree and
 * has no position to give. The last test builds paths by hand to check their formatting alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/decode.h"
#include "engine/base/json/reader.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/tagged_union.h"

namespace tarnel::engine::json::error_path_tests {

struct Leaf {
  std::uint32_t c = 0;
};
struct Branch {
  std::vector<Leaf> b;
  std::map<std::string, Leaf> named;
  std::optional<std::pair<std::uint32_t, std::string>> pair;
};
struct Shape {
  enum class Kind { Dot, Box } kind = Kind::Dot;
  std::uint32_t size = 0;
};
struct DotFields {};
struct BoxFields {
  std::uint32_t size = 0;
};
struct Root {
  Branch a;
  std::optional<Shape> shape;
  std::optional<Value> extra;
};

// The static is built on first use and shared afterwards, so returning a reference is valid.
// Refusing unknown fields here is what lets the extra key `d` fail in the table below.
inline const Record<Leaf>& json_record(Tag<Leaf>) {
  static const auto r = Record<Leaf>("Leaf").required("c", &Leaf::c).deny_unknown_fields();
  return r;
}
// The defaulted members may be absent, which is why `"a":{}` is a valid branch in the union cases;
// their errors can then only come from `shape` or `extra`.
inline const Record<Branch>& json_record(Tag<Branch>) {
  static const auto r = Record<Branch>("Branch")
                            .defaulted("b", &Branch::b)
                            .defaulted("named", &Branch::named)
                            .optional("pair", &Branch::pair);
  return r;
}
// The value of `kind` selects the alternative. "dot" has no fields of its own and yields the fixed
// shape; "box" is decoded into a `BoxFields` first, and the lambda turns that into a `Shape`.
inline const TaggedUnion<Shape>& json_union(Tag<Shape>) {
  static const auto u =
      TaggedUnion<Shape>("Shape", "kind")
          .unit("dot", Shape{Shape::Kind::Dot, 0})
          .variant("box",
                   Record<BoxFields>::variant("Shape", "Box").required("size", &BoxFields::size),
                   [](BoxFields&& f) {
                     return Shape{Shape::Kind::Box, f.size};
                   });
  return u;
}
inline const Record<Root>& json_record(Tag<Root>) {
  static const auto r = Record<Root>("Root")
                            .required("a", &Root::a)
                            .optional("shape", &Root::shape)
                            .optional("extra", &Root::extra);
  return r;
}

namespace {

TEST(DecodeErrorPath, RecordedOnceByTheGenericDecoders) {
  struct Case {
    const char* name;
    const char* input;
    const char* text;       // the unchanged text, without the path
    const char* with_path;  // the text the HTTP body extraction shows
    bool syntax;
  };
  // The column is that of the last character consumed. In the first row the `-` is at column 25
  // and the `1` at 26, so 26 is reported; a missing field is noticed at the closing brace, and an
  // unknown one at the end of its key. The path stops at the value being decoded: a missing or
  // unknown field blames the record, `a.b[0]`, not the key. In `{"c":1 2}` the member `c` is
  // already complete, so the stray 2 also belongs to the record.
  const Case cases[] = {
      {"member, position, member", R"({"a":{"b":[{"c":1},{"c":-1}]}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 26",
       "a.b[1].c: invalid value: integer `-1`, expected u32 at line 1 column 26", false},
      {"missing field names the record holding it", R"({"a":{"b":[{}]}})",
       "missing field `c` at line 1 column 13", "a.b[0]: missing field `c` at line 1 column 13",
       false},
      {"unknown field of a nested record", R"({"a":{"b":[{"c":1,"d":2}]}})",
       "unknown field `d`, expected `c` at line 1 column 21",
       "a.b[0]: unknown field `d`, expected `c` at line 1 column 21", false},
      {"map key", R"({"a":{"named":{"x y":{"c":true}}}})",
       "invalid type: boolean `true`, expected u32 at line 1 column 30",
       "a.named.x y.c: invalid type: boolean `true`, expected u32 at line 1 column 30", false},
      {"tuple position", R"({"a":{"pair":[1,2]}})",
       "invalid type: integer `2`, expected a string at line 1 column 17",
       "a.pair[1]: invalid type: integer `2`, expected a string at line 1 column 17", false},
      {"tagged union tag", R"({"a":{},"shape":{"kind":"ring"}})",
       "unknown variant `ring`, expected `dot` or `box` at line 1 column 31",
       "shape.kind: unknown variant `ring`, expected `dot` or `box` at line 1 column 31", false},
      {"tagged union variant field", R"({"a":{},"shape":{"kind":"box","size":"big"}})",
       "invalid type: string \"big\", expected u32 at line 1 column 43",
       "shape.size: invalid type: string \"big\", expected u32 at line 1 column 43", false},
      {"value tree member", R"({"a":{},"extra":{"k":[1,}})", "expected value at line 1 column 25",
       "extra.k[1]: expected value at line 1 column 25", true},
      {"record refused at the top: no path", R"({})", "missing field `a` at line 1 column 2",
       "missing field `a` at line 1 column 2", false},
      {"syntax at the top", "{", "EOF while parsing an object at line 1 column 1",
       "EOF while parsing an object at line 1 column 1", true},
      {"syntax inside a member", R"({"a":{"b":[{"c":1 2}]}})",
       "expected `,` or `}` at line 1 column 19", "a.b[0]: expected `,` or `}` at line 1 column 19",
       true},
      {"trailing characters", R"({"a":{}} x)", "trailing characters at line 1 column 10",
       "trailing characters at line 1 column 10", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decode_text<Root>(c.input);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.text);
    EXPECT_EQ(r.error().text_with_path(), c.with_path);
    // The flag separates text that is not valid JSON, trailing characters included, from valid
    // JSON of the wrong shape.
    EXPECT_EQ(r.error().syntax, c.syntax);
  }
}

TEST(DecodeErrorPath, TopLevelSequenceAndValueTrees) {
  auto seq = decode_text<std::vector<Leaf>>(R"([{"c":1},{"c":"x"}])");
  ASSERT_FALSE(seq);
  // A path that starts with a position has no leading dot: `[1].c`.
  EXPECT_EQ(seq.error().text_with_path(),
            "[1].c: invalid type: string \"x\", expected u32 at line 1 column 17");

  // Decoded from a value tree: the same path, no position.
  auto tree = parse_value(R"({"a":{"b":[{"c":1.5}]}})");
  ASSERT_TRUE(tree);
  // The text has already been parsed here, so the failure is purely one of type, and the syntax
  // flag must stay false.
  auto from_tree = decode_value<Root>(*tree);
  ASSERT_FALSE(from_tree);
  EXPECT_EQ(from_tree.error().text_with_path(),
            "a.b[0].c: invalid type: floating point `1.5`, expected u32");
  EXPECT_FALSE(from_tree.error().syntax);
}

TEST(DecodeErrorPath, FormattingOfSteps) {
  struct Case {
    const char* name;
    std::vector<PathSegment> path;
    const char* with_path;
  };
  // A dot goes before a member unless it is the first step, and a position attaches directly to
  // what precedes it. An unnamed step shows as `?`, but a path made only of unnamed steps tells
  // the reader nothing and is dropped together with its colon.
  const Case cases[] = {
      {"empty", {}, "m"},
      {"only unnamed steps", {PathSegment::unnamed(), PathSegment::unnamed()}, "m"},
      {"unnamed among named", {PathSegment::member("a"), PathSegment::unnamed()}, "a.?: m"},
      {"leading position", {PathSegment::at_index(2), PathSegment::member("x")}, "[2].x: m"},
      {"positions in a row",
       {PathSegment::member("a"), PathSegment::at_index(0), PathSegment::at_index(3)},
       "a[0][3]: m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeError e{"m"};
    e.path = c.path;
    EXPECT_EQ(e.text_with_path(), c.with_path);
    // Setting a path must not leak into the plain text.
    EXPECT_EQ(e.text(), "m");
  }
}

}  // namespace
}  // namespace tarnel::engine::json::error_path_tests
