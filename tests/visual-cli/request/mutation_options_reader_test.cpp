/*
 * Checks how a mutation's optional revision stamp and request id are read, along two paths. The
 * flat path gets parsed object entries, takes its own keys out of that list and leaves the rest to
 * the caller. The text path reads a whole body, as object or array, and its refusals end in a line
 * and column. The stamp reader and the helpers that split a group of keys off a list are also
 * checked on their own.
 */
#include "visual-cli/request/mutation_options_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"
#include "engine/base/json/text_source.h"
#include "tests/visual-cli/request/reader_cases.h"
#include "visual-cli/request/flat_group.h"

namespace tarnel::server {
namespace mutation_options_reader_tests {
namespace {

namespace json = engine::json;

// Returns the entries by value, so the test owns a list that the reader can shrink after the
// parsed content is gone. The text must be a JSON object.
json::Content::Entries entries_of(std::string_view text) {
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value());
  return content->entries();
}

TEST(MutationOptionsReader, ReadsTheGroupAndLeavesOtherKeys) {
  struct Case {
    std::string name;
    std::string body;
    visual::MutationOptions expected;
    std::vector<std::string> left;
  };
  // A null counts as absent in the result, yet its key is still taken from the list: `both null`
  // leaves only `slot`. An empty request id stays an empty string and does not become nullopt. Key
  // names match by exact case, so `Expected` is left behind.
  const Case cases[] = {
      {"neither key", R"({"slot":1})", {}, {"slot"}},
      {"both null", R"({"expected":null,"slot":1,"request_id":null})", {}, {"slot"}},
      {"both given",
       R"({"a":1,"request_id":"r7","b":2,"expected":["g","41"],"c":3})",
       {visual::RevisionStamp{"g", "41"}, "r7"},
       {"a", "b", "c"}},
      {"empty request id", R"({"request_id":""})", {std::nullopt, ""}, {}},
      {"a capitalised key is not the group's",
       R"({"Expected":["g","1"],"Request_id":"x"})",
       {},
       {"Expected", "Request_id"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Content::Entries collection = entries_of(c.body);
    auto options = deserialize_mutation_options_from_flat(collection);
    ASSERT_TRUE(options.has_value()) << options.error().text();
    EXPECT_EQ(*options, c.expected);
    std::vector<std::string> left;
    for (const auto& entry : collection) left.push_back(entry.first);
    EXPECT_EQ(left, c.left);
  }
}

TEST(MutationOptionsReader, Refuses) {
  struct Case {
    std::string name;
    std::string body;
    std::string message;
  };
  // The reader gets parsed entries and not text, so these messages end without line and column.
  // Duplicates are found by key, whatever the value, which is why two nulls are refused. With
  // several bad values the earlier key decides: `request_id` 1 is reported before `expected` "g".
  const Case cases[] = {
      {"request id a number", R"({"request_id":7})",
       "invalid type: integer `7`, expected a string"},
      {"request id twice", R"({"request_id":"a","request_id":"b"})",
       "duplicate field `request_id`"},
      {"expected twice though null", R"({"expected":null,"expected":null})",
       "duplicate field `expected`"},
      {"stamp a string", R"({"expected":"g"})",
       "invalid type: string \"g\", expected struct RevisionStamp"},
      {"stamp revision a number", R"({"expected":{"generation":"g","revision":12}})",
       "invalid type: integer `12`, expected a string"},
      {"the first failing key in text order wins", R"({"request_id":1,"expected":"g"})",
       "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Content::Entries collection = entries_of(c.body);
    auto options = deserialize_mutation_options_from_flat(collection);
    ASSERT_FALSE(options.has_value());
    EXPECT_EQ(options.error().text(), c.message);
  }
}

TEST(MutationOptionsReader, ResetBodies) {
  const visual::MutationOptions none;
  // A string as third value means a refusal, a record means success. A repeated key is reported
  // where its second name ends: in `the id twice` the first pair and its comma reach column 18,
  // and the 12 characters of the second name end at 30. Errors inside the stamp are instead placed
  // at the outer closing brace, such as column 16 for `{"expected":"g"}`.
  const reader_cases::ReaderCase<visual::MutationOptions> cases[] = {
      {"an empty object", "{}", none},
      {"an empty array", "[]", none},
      {"another key ignored", R"({"force":true})", none},
      {"a null stamp and an id", R"({"expected":null,"request_id":"r1"})",
       visual::MutationOptions{std::nullopt, "r1"}},
      {"a null id", R"({"request_id":null})", none},
      {"a stamp", R"({"expected":{"revision":"4","generation":"g"}})",
       visual::MutationOptions{visual::RevisionStamp{"g", "4"}, std::nullopt}},
      {"the array form, both", R"([["g","4"],"r1"])",
       visual::MutationOptions{visual::RevisionStamp{"g", "4"}, "r1"}},
      {"the array form, the stamp alone", R"([null])", none},
      {"a stamp without revision", R"({"expected":{"generation":"g"}})",
       "missing field `revision` at line 1 column 31"},
      {"a stamp as a string", R"({"expected":"g"})",
       "invalid type: string \"g\", expected struct RevisionStamp at line 1 column 16"},
      {"a stamp of one element", R"({"expected":["g"]})",
       "invalid length 1, expected struct RevisionStamp with 2 elements at line 1 column 18"},
      {"a number", "5",
       "invalid type: integer `5`, expected struct MutationOptions at line 1 column 1"},
      {"a third element", R"([null,"r1",3])", "trailing characters at line 1 column 12"},
      {"the id twice", R"({"request_id":"a","request_id":"b"})",
       "duplicate field `request_id` at line 1 column 30"},
      {"an id that is a number", R"({"request_id":7})",
       "invalid type: integer `7`, expected a string at line 1 column 15"},
  };
  reader_cases::expect_reader_cases<visual::MutationOptions>(
      cases, deserialize_mutation_options_from_json);
}

TEST(MutationOptionsReader, ExpectedStampFromText) {
  for (std::string_view text : {"null", " null "}) {
    json::TextSource source(text);
    auto stamp = deserialize_revision_stamp_from_json(source);
    ASSERT_TRUE(stamp.has_value()) << stamp.error().text();
    EXPECT_EQ(*stamp, std::nullopt);
  }
  json::TextSource given(R"(["g","012"])");
  auto stamp = deserialize_revision_stamp_from_json(given);
  ASSERT_TRUE(stamp.has_value()) << stamp.error().text();
  // The revision is text, so the leading zero of `012` survives. The extra parentheses keep the
  // comma in the braces from splitting the macro's arguments.
  EXPECT_EQ(*stamp, (visual::RevisionStamp{"g", "012"}));
  json::TextSource wrong("7");
  auto refused = deserialize_revision_stamp_from_json(wrong);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(wrong.fix(refused.error()).text(),
            "invalid type: integer `7`, expected struct RevisionStamp at line 1 column 1");
}

// Splitting keeps duplicates: both `a` entries are taken, with 1 and then 3, so a later step can
// still refuse a repeated key.
TEST(FlatGroup, TakesOnlyItsOwnKeysInOrder) {
  json::Content::Entries collection = entries_of(R"({"a":1,"b":2,"a":3,"c":4})");
  const std::vector<std::string> names = {"a", "c"};
  const json::Content::Entries taken = take_group_entries(collection, names);
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].first, "a");
  EXPECT_EQ(taken[1].first, "a");
  EXPECT_EQ(taken[1].second, json::Content(json::Number::from_u64(3)));
  EXPECT_EQ(taken[2].first, "c");
  ASSERT_EQ(collection.size(), 1u);
  EXPECT_EQ(collection[0].first, "b");
  EXPECT_EQ(field_index(names, "c"), 1u);
  // An unknown name gives the number of names, 2 here, one past the last valid index.
  EXPECT_EQ(field_index(names, "d"), 2u);
}

}  // namespace
}  // namespace mutation_options_reader_tests
}  // namespace tarnel::server
