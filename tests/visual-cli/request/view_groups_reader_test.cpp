/*
 * Checks readers that each pick their own group of keys out of the entries of one JSON object: a
 * view's name and storage, the mutation options, and the selection and focus for saving a view.
 * named_view_body runs the first two over the same entries, since one request body holds both
 * groups, and its tests cover the values and which fault is reported first. The save-view reader
 * is tested alone.
 */
#include "visual-cli/request/view_groups_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"
#include "visual-cli/request/mutation_options_reader.h"

namespace tarnel::server {
namespace view_groups_reader_tests {
namespace {

namespace json = engine::json;

json::Content::Entries entries_of(std::string_view text) {
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value());
  return content->entries();
}

// The view-name request body: its view keys, then its mutation options.
json::DecodeResult<visual::NamedView> named_view_body(std::string_view text) {
  json::Content::Entries collection = entries_of(text);
  auto view = deserialize_named_view_from_flat(collection);
  // The view's own keys are settled first, so a fault there hides one in the options: with
  // expected 5 and name null, the message is about name.
  if (!view) return view;
  auto options = deserialize_mutation_options_from_flat(collection);
  // The error is wrapped anew because the options result and the view result are different types.
  if (!options) return std::unexpected(options.error());
  view->options = std::move(*options);
  return view;
}

// A storage tag may be a plain string or a one-key object over null, and an empty name is
// accepted. The key extra belongs to neither group and does not make the read fail.
TEST(ViewGroupsReader, ReadsNamedViewBodies) {
  auto view =
      named_view_body(R"({"request_id":"r","name":"north","storage":{"session":null},"extra":1})");
  ASSERT_TRUE(view.has_value()) << view.error().text();
  EXPECT_EQ(view->storage, visual::SavedViewStorage::Session);
  EXPECT_EQ(view->name, "north");
  EXPECT_EQ(view->options, (visual::MutationOptions{std::nullopt, "r"}));

  auto durable = named_view_body(R"({"storage":"durable","name":""})");
  ASSERT_TRUE(durable.has_value());
  EXPECT_EQ(durable->storage, visual::SavedViewStorage::Durable);
}

TEST(ViewGroupsReader, RefusesNamedViewBodies) {
  struct Case {
    std::string name;
    std::string body;
    std::string message;
  };
  // With both keys missing, storage is the one reported.
  const Case cases[] = {
      {"no storage", R"({"name":"a"})", "missing field `storage`"},
      {"no name", R"({"storage":"durable"})", "missing field `name`"},
      {"neither", "{}", "missing field `storage`"},
      {"storage unknown", R"({"storage":"Durable","name":"a"})",
       "unknown variant `Durable`, expected `durable` or `session`"},
      {"name a number", R"({"storage":"durable","name":5})",
       "invalid type: integer `5`, expected a string"},
      {"a bad name beats a bad stamp", R"({"expected":5,"storage":"durable","name":null})",
       "invalid type: null, expected a string"},
      {"then the stamp", R"({"expected":5,"storage":"durable","name":"a"})",
       "invalid type: integer `5`, expected struct RevisionStamp"},
      {"name twice", R"({"name":"a","name":"a","storage":"durable"})", "duplicate field `name`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = named_view_body(c.body);
    ASSERT_FALSE(view.has_value());
    EXPECT_EQ(view.error().text(), c.message);
  }
}

// A missing key and an explicit null both leave the default, but [] gives a selection that is
// present and empty, which is a different expected value from {}. Keys of other groups, such as
// name and replace, are passed over.
TEST(ViewGroupsReader, ReadsTheSaveViewSelection) {
  using visual::ViewReference;
  struct Case {
    std::string name;
    std::string body;
    SaveViewSelection expected;
  };
  // The two adjacent raw strings in the last entry join into one body. Its focus uses the array
  // forms, while its selection uses objects, one with the tag first and one with it last.
  const Case cases[] = {
      {"neither", R"({"name":"a","replace":true})", {}},
      {"selected null", R"({"selected":null})", {}},
      {"focus null", R"({"focus":null})", {}},
      {"empty selection and fit",
       R"({"selected":[],"focus":{"kind":"fit"}})",
       {std::vector<ViewReference>{}, visual::BookmarkFocusRequest::fit()}},
      {"mixed list and references",
       R"({"focus":["references",[["type","T"]]],)"
       R"("selected":[{"kind":"node","handle":["g",1]},{"name":"T","kind":"type"}]})",
       {std::vector<ViewReference>{ViewReference::node({"g", 1}), ViewReference::type("T")},
        visual::BookmarkFocusRequest::references({ViewReference::type("T")})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Content::Entries collection = entries_of(c.body);
    auto selection = deserialize_save_view_from_flat(collection);
    ASSERT_TRUE(selection.has_value()) << selection.error().text();
    EXPECT_EQ(*selection, c.expected);
  }
  // An object is refused, not read as an empty selection.
  json::Content::Entries collection = entries_of(R"({"selected":{}})");
  auto refused = deserialize_save_view_from_flat(collection);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace view_groups_reader_tests
}  // namespace tarnel::server
