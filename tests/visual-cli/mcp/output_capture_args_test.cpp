/*
 * Checks the readers that pick output-capture arguments and shared options out of one flat
 * collection of tool arguments. `tool_entries` makes that collection from JSON text. A reader
 * removes the entries it knows and leaves the others, so different groups can be read in turn from
 * the same arguments. Refusals are compared by their exact text.
 */
#include "visual-cli/mcp/output_capture_args.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"
#include "visual-cli/mcp/shared_options.h"

namespace tarnel::server {
namespace output_capture_args_tests {
namespace {

namespace json = engine::json;

// Tool arguments arrive as a value tree, whose keys the collection holds once each, sorted.
json::Content::Entries tool_entries(std::string_view text) {
  auto tree = json::parse_value(text);
  EXPECT_TRUE(tree.has_value());
  return json::Content::from_value(*tree).entries();
}

TEST(OutputCaptureArgs, ReadsDefaultsAndGivenValues) {
  json::Content::Entries none = tool_entries(R"({"format":"png","scope":null})");
  auto defaults = deserialize_output_capture_args_from_flat(none);
  ASSERT_TRUE(defaults.has_value()) << defaults.error().text();
  EXPECT_EQ(*defaults, OutputCaptureArgs{});
  // A null `scope` counts as not given, but its entry is still taken out. Only `format`, which
  // this group does not know, stays for another reader.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].first, "format");

  // Uses the less common spellings: the scope as an object with one key and a null value, and the
  // expected revision as a list in field order, so ["g","4"] is generation "g" and revision "4".
  json::Content::Entries all =
      tool_entries(R"({"scope":{"loaded-induced":null},"expected":["g","4"],"subset_revision":"2",)"
                   R"("preview_digest":"abc","include_identity":true})");
  auto given = deserialize_output_capture_args_from_flat(all);
  ASSERT_TRUE(given.has_value()) << given.error().text();
  EXPECT_EQ(*given, (OutputCaptureArgs{OutputScopeArg::LoadedInduced, ExpectedArg{"g", "4"}, "2",
                                       "abc", true}));
  EXPECT_TRUE(all.empty());
}

TEST(OutputCaptureArgs, Refuses) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // A null is refused for `include_identity` although it is accepted for `scope`, because a
  // boolean has no empty state. In the last case both members are bad, but `expected` sorts before
  // `scope`, so its error is the one reported.
  const Case cases[] = {
      {"include identity null", R"({"include_identity":null})",
       "invalid type: null, expected a boolean"},
      {"include identity a number", R"({"include_identity":1})",
       "invalid type: integer `1`, expected a boolean"},
      {"scope unknown", R"({"scope":"everything"})",
       "unknown variant `everything`, expected `visible` or `loaded-induced`"},
      {"expected a number", R"({"expected":1})",
       "invalid type: integer `1`, expected struct ExpectedArg"},
      {"digest a number", R"({"preview_digest":1})",
       "invalid type: integer `1`, expected a string"},
      {"sorted keys: expected before scope", R"({"scope":"x","expected":{}})",
       "missing field `generation`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Content::Entries collection = tool_entries(c.text);
    auto args = deserialize_output_capture_args_from_flat(collection);
    ASSERT_FALSE(args.has_value());
    EXPECT_EQ(args.error().text(), c.message);
  }
}

TEST(OutputCaptureArgs, NumbersItsKeysFromTextAndBytes) {
  const char* keys[] = {"scope",          "expected",         "subset_revision",
                        "preview_digest", "include_identity", "Scope",
                        "request_id"};
  // The five known keys are numbered by position, and any other key gets 5. "Scope" is unknown
  // because case counts, and `request_id` because it belongs to the shared options.
  const std::size_t indexes[] = {0, 1, 2, 3, 4, 5, 5};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(visit_output_capture_args_field(keys[i]), indexes[i]);
    EXPECT_EQ(visit_output_capture_args_field_bytes(keys[i]), indexes[i]);
  }
}

TEST(SharedOptions, ReadsTheGroup) {
  json::Content::Entries collection = tool_entries(
      R"({"node_type":"T","expected":{"generation":"g","revision":"1"},"request_id":"q"})");
  auto options = deserialize_shared_options_from_flat(collection);
  ASSERT_TRUE(options.has_value()) << options.error().text();
  EXPECT_EQ(*options, (SharedOptions{ExpectedArg{"g", "1"}, "q"}));
  // Both members of the group have been taken, and the key of the tool itself is left.
  ASSERT_EQ(collection.size(), 1u);
  EXPECT_EQ(collection[0].first, "node_type");

  json::Content::Entries nulls = tool_entries(R"({"expected":null,"request_id":null})");
  EXPECT_EQ(deserialize_shared_options_from_flat(nulls), SharedOptions{});

  // Both members are wrong here. `expected` is read first, so its length error is returned and the
  // bad `request_id` is not mentioned.
  json::Content::Entries bad = tool_entries(R"({"expected":["g"],"request_id":false})");
  auto refused = deserialize_shared_options_from_flat(bad);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "invalid length 1, expected struct ExpectedArg with 2 elements");
}

}  // namespace
}  // namespace output_capture_args_tests
}  // namespace tarnel::server
