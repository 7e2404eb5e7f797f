/*
 * Decodes JSON text with deserialize_shared_request and compares the outcome with a table.
 * Accepted frames are compared with SharedRequest values built by request and made; refused frames
 * are compared with the exact error text, line and column included. Together the tables fix the
 * order in which errors win: a bad envelope value is reported where it stands, while tag and body
 * errors wait for the closing brace.
 */
#include "visual-cli/ws/shared_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnel::server {
namespace shared_request_tests {
namespace {

// Value-initialises a T, lets the callback set some fields and returns it, so a table entry can
// name just the fields that differ from the defaults.
template <class T, class F>
T made(F change) {
  T out{};
  change(out);
  return out;
}

namespace json = engine::json;

// The order matches the integer tags, counted from 0: `reset` is 3, `expand` is 16 and `layout` is
// 21. The text is compared whole, so a new or moved kind changes each message that quotes it.
const std::string kAllKinds =
    "one of `calculate`, `load-entities`, `field-detail`, `reset`, `subset`, `appearance`, "
    "`presentation`, `style`, `caption`, `focus`, `highlight`, `cypher`, `records`, "
    "`browse-type`, `load-nodes`, `preview`, `expand`, `collapse`, `node-detail`, `search`, "
    "`property-stats`, `layout`";

visual::SharedRequest request(visual::Request::Kind kind,
                              std::optional<visual::RevisionStamp> expected = std::nullopt,
                              std::optional<std::string> request_id = std::nullopt) {
  // Without the optional arguments both options stay empty, which is the value expected for
  // envelope keys that are absent or null.
  visual::SharedRequest out;
  out.request.kind = std::move(kind);
  out.options.expected = std::move(expected);
  out.options.request_id = std::move(request_id);
  return out;
}

// A frame whose object holds "type":"reset" and one array nested so that the whole frame is
// `depth` arrays and objects deep, its own object counted.
std::string nested_frame(std::size_t depth) {
  // The object itself is one level, so `depth` must be at least 1; 127 levels means 126 nested
  // arrays.
  const std::size_t arrays = depth - 1;
  return R"({"type":"reset","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

TEST(SharedRequestFrame, DecodesTheEnvelopeAndTheKind) {
  struct Case {
    std::string name;
    std::string text;
    visual::SharedRequest expected;
  };
  // An empty request id stays an empty string and is not turned into none, and the revision "012"
  // keeps its zero because stamps are text. Key names are matched by case: `Expected` leaves the
  // stamp unset and the expand body ignores it.
  const Case cases[] = {
      {"reset", R"({"type":"reset"})", request(visual::ResetRequest{})},
      {"reset by index", R"({"type":3})", request(visual::ResetRequest{})},
      {"reset ignores its other keys", R"({"slot":4,"type":"reset","kernel":[1]})",
       request(visual::ResetRequest{})},
      {"null envelope keys mean none", R"({"type":"reset","expected":null,"request_id":null})",
       request(visual::ResetRequest{})},
      {"keys in any order", R"({"request_id":"r1","slot":7,"type":"collapse","expected":null})",
       request(visual::CollapseRequest{{7}}, std::nullopt, "r1")},
      {"integer tag", R"({"type":16,"slot":3})",
       request(made<visual::ExpandRequest>([&](auto& r) { r.slot = 3; }))},
      {"last kind by index", R"({"type":21})", request(visual::LayoutRequest{})},
      {"the overview's frame",
       R"({"type":"expand","slot":3,"direction":"out","expected":{"generation":"g","revision":"41"},"request_id":"r7"})",
       request(made<visual::ExpandRequest>([&](auto& r) {
                 r.slot = 3;
                 r.direction = visual::EdgeDirection::Out;
               }),
               visual::RevisionStamp{"g", "41"}, "r7")},
      {"stamp object with an unknown key",
       R"({"type":"reset","expected":{"generation":"g","revision":"12","note":[1,2]}})",
       request(visual::ResetRequest{}, visual::RevisionStamp{"g", "12"})},
      {"stamp array", R"({"type":"reset","expected":["g","12"]})",
       request(visual::ResetRequest{}, visual::RevisionStamp{"g", "12"})},
      {"stamp text is kept as sent",
       R"({"expected":{"revision":"012","generation":""},"type":0,"kind":"degree"})",
       request(visual::CalculateRequest{}, visual::RevisionStamp{"", "012"})},
      {"a capitalised Expected is a body key",
       R"({"type":"expand","slot":1,"Expected":{"generation":"g","revision":"1"}})",
       request(made<visual::ExpandRequest>([&](auto& r) { r.slot = 1; }))},
      {"empty request id", R"({"type":"reset","request_id":""})",
       request(visual::ResetRequest{}, std::nullopt, "")},
      {"whitespace around the object", " \t\r\n{ \"type\" : \"reset\" }\n ",
       request(visual::ResetRequest{})},
      {"127 levels", nested_frame(127), request(visual::ResetRequest{})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = deserialize_shared_request(c.text);
    // Stops the test at the first frame that fails to decode, since the comparison below
    // dereferences the result.
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    EXPECT_EQ(*decoded, c.expected);
  }
}

TEST(SharedRequestFrame, RefusesWithPositionedMessages) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // Columns count from 1 and show when each error is raised. In {"type":"render"} the brace is
  // character 17, and that is the column reported, although the bad tag ends at 16. A repeated
  // `request_id` is reported at the end of its second key, column 30, but a repeated `type` only
  // at the closing brace. A wrong scalar is placed at its last character, a wrong array just
  // before its bracket, and a stamp array of the wrong length at its closing bracket. For 128
  // levels, 20 characters precede the arrays and the 127th bracket exceeds the limit: column 147.
  const Case cases[] = {
      {"unknown kind, at the closing brace", R"({"type":"render"})",
       "unknown variant `render`, expected " + kAllKinds + " at line 1 column 17"},
      {"kind differing in case", R"({"type":"Reset"})",
       "unknown variant `Reset`, expected " + kAllKinds + " at line 1 column 16"},
      {"tag index 22", R"({"type":22})",
       "invalid value: integer `22`, expected variant index 0 <= i < 22 at line 1 column 11"},
      {"negative tag", R"({"type":-1})",
       "invalid type: integer `-1`, expected variant identifier at line 1 column 11"},
      {"fractional tag", R"({"type":1.0})",
       "invalid type: floating point `1.0`, expected variant identifier at line 1 column 12"},
      {"null tag", R"({"type":null})",
       "invalid type: null, expected variant identifier at line 1 column 13"},
      {"tag twice", R"({"type":"focus","type":"focus"})",
       "duplicate field `type` at line 1 column 31"},
      {"a bad first tag beats a second one", R"({"type":"render","type":"focus"})",
       "unknown variant `render`, expected " + kAllKinds + " at line 1 column 32"},
      {"no tag", "{}", "missing field `type` at line 1 column 2"},
      {"a repeated body key is refused by the body", R"({"type":"expand","slot":1,"slot":2})",
       "duplicate field `slot` at line 1 column 35"},
      {"a body value error, at the closing brace",
       R"({"type":"expand","slot":3.5,"direction":"out","expected":{"generation":"g","revision":"41"},"request_id":"r7"})",
       "invalid type: floating point `3.5`, expected u32 at line 1 column 110"},
      {"the appearance check, at the closing brace",
       R"({"type":"appearance","color_by":"age","color_field":null})",
       "legacy and canonical appearance fields contradict each other at line 1 column 57"},
      {"error on the brace's own line", "{\n\"type\": \"render\"\n}",
       "unknown variant `render`, expected " + kAllKinds + " at line 3 column 1"},
      {"empty frame", "", "EOF while parsing a value at line 1 column 0"},
      {"blank frame", "  \n ", "EOF while parsing a value at line 2 column 1"},
      {"null frame", "null",
       "invalid type: null, expected struct SharedRequest at line 1 column 4"},
      {"string frame", R"("reset")",
       "invalid type: string \"reset\", expected struct SharedRequest at line 1 column 7"},
      {"number frame", "5",
       "invalid type: integer `5`, expected struct SharedRequest at line 1 column 1"},
      {"array frame", "[]",
       "invalid type: sequence, expected struct SharedRequest at line 1 column 0"},
      {"text after the object", R"({"type":"reset"} x)", "trailing characters at line 1 column 18"},
      {"unclosed object", R"({"type":"reset")", "EOF while parsing an object at line 1 column 15"},
      {"request id a number", R"({"type":"reset","request_id":7})",
       "invalid type: integer `7`, expected a string at line 1 column 30"},
      {"request id twice", R"({"request_id":"a","request_id":"a","type":"reset"})",
       "duplicate field `request_id` at line 1 column 30"},
      {"expected twice", R"({"expected":null,"expected":null,"type":"reset"})",
       "duplicate field `expected` at line 1 column 27"},
      {"an envelope error beats a tag error", R"({"type":"render","request_id":[]})",
       "invalid type: sequence, expected a string at line 1 column 30"},
      {"stamp revision a number", R"({"type":"reset","expected":{"generation":"g","revision":12}})",
       "invalid type: integer `12`, expected a string at line 1 column 59"},
      {"stamp too short", R"({"type":"reset","expected":["g"]})",
       "invalid length 1, expected struct RevisionStamp with 2 elements at line 1 column 32"},
      {"stamp too long", R"({"type":"reset","expected":["g","1","2"]})",
       "invalid length 3, expected 2 elements in sequence at line 1 column 40"},
      {"stamp without keys", R"({"type":"reset","expected":{}})",
       "missing field `generation` at line 1 column 29"},
      {"stamp a string", R"({"type":"reset","expected":"g"})",
       "invalid type: string \"g\", expected struct RevisionStamp at line 1 column 30"},
      {"128 levels", nested_frame(128), "recursion limit exceeded at line 1 column 147"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = deserialize_shared_request(c.text);
    // A frame that decodes has no error to read, so the test must end here before error() is
    // called.
    ASSERT_FALSE(decoded.has_value());
    // Compares the full text, so a change of wording or of position fails the case; the loop still
    // goes on to the remaining ones.
    EXPECT_EQ(decoded.error().text(), c.message);
  }
}

}  // namespace
}  // namespace shared_request_tests
}  // namespace tarnel::server
