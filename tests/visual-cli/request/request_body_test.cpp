/*
 * Feeds JSON request texts to the body readers and compares either the decoded record with its
 * options or the exact error text, position included. The caller picks the record type by passing
 * a record description such as `expand_request_record()`, while appearance bodies go through a
 * reader of their own. Two tables cover the expand request in depth, one for accepted texts and
 * one for refusals, and a last test takes one or two texts through each of the other routes.
 */
#include "visual-cli/request/request_body.h"

#include <gtest/gtest.h>

#include <string>

#include "visual-cli/request/request_bodies.h"

namespace tarnel::server {
namespace request_body_tests {
namespace {

// Starts from a value-initialised `T` and lets `change` edit it, so an expected record spells out
// just the fields that differ from the defaults.
template <class T, class F>
T made(F change) {
  T out{};
  change(out);
  return out;
}

using visual::ExpandRequest;

visual::MutationOptions options(std::optional<visual::RevisionStamp> expected,
                                std::optional<std::string> request_id) {
  visual::MutationOptions out;
  out.expected = std::move(expected);
  out.request_id = std::move(request_id);
  return out;
}

TEST(RequestBody, ReadsTheRecordAndTheOptionsFromOneObject) {
  struct Case {
    std::string name;
    std::string text;
    RequestBody<ExpandRequest> expected;
  };
  // Options left out and options given as null must both come out as the default
  // `MutationOptions`, which the `{}` in the rows stands for.
  const Case cases[] = {
      {"record only", R"({"slot":5})", {made<ExpandRequest>([&](auto& r) { r.slot = 5; }), {}}},
      {"options beside the record, in any order",
       R"({"expected":{"generation":"g","revision":"41"},"slot":3,"request_id":"r7","direction":"out"})",
       {made<ExpandRequest>([&](auto& r) {
          r.slot = 3;
          r.direction = visual::EdgeDirection::Out;
        }),
        options(visual::RevisionStamp{"g", "41"}, "r7")}},
      {"null options",
       R"({"slot":1,"expected":null,"request_id":null})",
       {made<ExpandRequest>([&](auto& r) { r.slot = 1; }), {}}},
      {"a type key is ignored",
       R"({"type":"collapse","slot":1})",
       {made<ExpandRequest>([&](auto& r) { r.slot = 1; }), {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = deserialize_request_body_from_text(c.text, expand_request_record());
    // The assertion has to come before `*body`, and as a fatal one it ends the test at the first
    // refused text, leaving later rows unread.
    ASSERT_TRUE(body.has_value()) << body.error().text();
    EXPECT_EQ(*body, c.expected);
  }
}

TEST(RequestBody, RefusesWithPositionedMessages) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // Faults in the fields are placed at the closing brace, because the object is read to its end
  // first. In `{"expected":5,"slot":1.5}` the bad slot ends at column 24, yet the message says 25.
  // Record faults also win over option faults whatever the key order, so `slot` is reported there
  // although `expected` comes first. A text that is no object at all is refused on its own type,
  // an array already at column 0.
  const Case cases[] = {
      {"an array", "[]", "invalid type: sequence, expected struct RequestBody at line 1 column 0"},
      {"null", "null", "invalid type: null, expected struct RequestBody at line 1 column 4"},
      {"a bad slot before a bad expected", R"({"expected":5,"slot":1.5})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 25"},
      {"a bad expected", R"({"expected":5,"slot":1})",
       "invalid type: integer `5`, expected struct RevisionStamp at line 1 column 23"},
      {"a missing slot before a bad request id", R"({"request_id":1})",
       "missing field `slot` at line 1 column 16"},
      {"expected twice", R"({"slot":1,"expected":null,"expected":null})",
       "duplicate field `expected` at line 1 column 42"},
      {"slot twice", R"({"slot":1,"slot":1})", "duplicate field `slot` at line 1 column 19"},
      {"trailing characters", R"({"slot":1} x)", "trailing characters at line 1 column 12"},
      {"unclosed", R"({"slot":1)", "EOF while parsing an object at line 1 column 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = deserialize_request_body_from_text(c.text, expand_request_record());
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().text(), c.message);
  }
}

TEST(RequestBody, OtherRoutes) {
  auto records = deserialize_request_body_from_text(R"({"handles":[],"request_id":"r"})",
                                                    records_request_record());
  ASSERT_TRUE(records.has_value());
  // An explicit empty `handles` list must equal the default record, and `request_id` must land in
  // the options and not in the record.
  EXPECT_EQ(records->body, visual::RecordsRequest{});
  EXPECT_EQ(records->options.request_id, "r");

  auto cypher = deserialize_request_body_from_text(R"({"query":"q","as_graph":true})",
                                                   cypher_request_record());
  ASSERT_TRUE(cypher.has_value());
  EXPECT_EQ(cypher->body, (made<visual::CypherRequest>([&](auto& r) {
              r.query = "q";
              r.as_graph = true;
            })));

  auto slot = deserialize_request_body_from_text(R"({"slot":2})", slot_request_record());
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->body.slot, 2u);

  auto appearance = deserialize_appearance_body_from_text(
      R"({"color_by":"a","color_field":{"kind":"property","name":"a"},"request_id":"r"})");
  ASSERT_TRUE(appearance.has_value()) << appearance.error().text();
  EXPECT_EQ(appearance->body.color_by, visual::ChannelNameInput(std::optional<std::string>("a")));
  EXPECT_EQ(appearance->options.request_id, "r");

  // An explicit null is not the same as an absent key here: `color_field` null disagrees with
  // `color_by` "a". The message again points at the closing brace, column 35.
  auto contradiction =
      deserialize_appearance_body_from_text(R"({"color_by":"a","color_field":null})");
  ASSERT_FALSE(contradiction.has_value());
  EXPECT_EQ(contradiction.error().text(),
            "legacy and canonical appearance fields contradict each other at line 1 column 35");

  // The appearance reader must refuse a non-object with the same words and position as the general
  // reader.
  auto not_object = deserialize_appearance_body_from_text("[]");
  ASSERT_FALSE(not_object.has_value());
  EXPECT_EQ(not_object.error().text(),
            "invalid type: sequence, expected struct RequestBody at line 1 column 0");
}

}  // namespace
}  // namespace request_body_tests
}  // namespace tarnel::server
