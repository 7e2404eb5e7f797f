/*
 * Decodes JSON request bodies for restoring a history entry, saving a view and naming a view, and
 * compares either the decoded struct or the full refusal text. Successful reads are checked field
 * by field or as a whole; failures go through one helper that flattens the error into a string.
 * The refusal table pins wording and column together, so a change in when a decoder notices a
 * problem shows up as well as a change of message.
 */
#include "visual-cli/request/view_request_bodies.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnel::server {
namespace view_request_bodies_test {
namespace {

// The refusal of a body, as the route answers it (path, text, position), or "(read)".
template <class T>
std::string refusal_of(const json::DecodeResult<T>& read) {
  // A successful read becomes the marker text, so a body that should have been refused fails its
  // comparison readably, and error() is not touched on a value.
  return read ? std::string("(read)") : read.error().text_with_path();
}

TEST(ViewRequestBodies, ReadTheCheckpointBodyWithItsOptions) {
  auto plain = deserialize_restore_history_from_text(R"({"id":"h3"})");
  ASSERT_TRUE(plain) << refusal_of(plain);
  EXPECT_EQ(*plain, (RestoreHistoryRequest{{"h3"}, {}}));
  // The unlisted key `other` is skipped, keys may come in a different order, and the revision
  // travels as the text "7", not as a number.
  auto full = deserialize_restore_history_from_text(
      R"({"other":[1],"request_id":"r","expected":{"generation":"g","revision":"7"},"id":"h4"})");
  ASSERT_TRUE(full) << refusal_of(full);
  EXPECT_EQ(*full,
            (RestoreHistoryRequest{{"h4"}, {visual::RevisionStamp{"g", "7"}, std::string("r")}}));
}

TEST(ViewRequestBodies, ReadTheSaveBodyWithItsDefaults) {
  auto plain = deserialize_save_view_request_from_text(R"({"name":" x "})");
  ASSERT_TRUE(plain) << refusal_of(plain);
  // The decoder keeps the spaces around the name.
  EXPECT_EQ(*plain, (SaveViewRequest{" x ", false, {}, {}}));
  // Explicit nulls for request_id and expected are accepted here, unlike the null `replace`
  // refused in the table below.
  auto full = deserialize_save_view_request_from_text(
      R"({"focus":{"kind":"fit"},"selected":[{"kind":"type","name":"Person"}],"replace":true,)"
      R"("name":"n","request_id":null,"expected":null})");
  ASSERT_TRUE(full) << refusal_of(full);
  EXPECT_TRUE(full->replace);
  ASSERT_TRUE(full->selection.selected.has_value());
  EXPECT_EQ(full->selection.selected->size(), 1u);
  EXPECT_TRUE(full->selection.focus.has_value());
  EXPECT_EQ(full->save_view().selected, full->selection.selected);
}

TEST(ViewRequestBodies, ReadTheNamedViewBodyIntoOneView) {
  auto view = deserialize_named_view_request_from_text(
      R"({"storage":"session","name":"v","request_id":"q"})");
  ASSERT_TRUE(view) << refusal_of(view);
  // Without `expected` in the body, the stamp stays empty while the request id is still carried.
  EXPECT_EQ(*view, (visual::NamedView{visual::SavedViewStorage::Session, "v",
                                      visual::MutationOptions{std::nullopt, "q"}}));
}

// The groups are read once the object has closed, so their refusals stand just past its brace.
TEST(ViewRequestBodies, RefuseWhatTheRoutesRefuse) {
  struct Case {
    std::string name;
    // The three readers are lambdas of different types; std::function lets them share one column.
    std::function<std::string(std::string_view)> read;
    std::string body;
    std::string refusal;
  };
  const auto checkpoint = [](std::string_view t) {
    return refusal_of(deserialize_restore_history_from_text(t));
  };
  const auto save = [](std::string_view t) {
    return refusal_of(deserialize_save_view_request_from_text(t));
  };
  const auto named = [](std::string_view t) {
    return refusal_of(deserialize_named_view_request_from_text(t));
  };
  // Columns count characters from 1. In the unknown storage row the word `disk` ends at column 17,
  // but the refusal stands at 29, the closing brace. The null `replace` is refused at 26, the last
  // letter of `null`, before the brace at 27 is reached.
  const std::vector<Case> cases = {
      {"no id", checkpoint, "{}", "missing field `id` at line 1 column 2"},
      {"an id twice", checkpoint, R"({"id":"a","id":"b"})",
       "duplicate field `id` at line 1 column 19"},
      {"an id of another type", checkpoint, R"({"id":7})",
       "id: invalid type: integer `7`, expected a string at line 1 column 8"},
      {"text after the object", checkpoint, R"({"id":"a"} x)",
       "trailing characters at line 1 column 12"},
      {"no object", checkpoint, "[]",
       "invalid type: sequence, expected struct RequestBody at line 1 column 0"},
      {"no name", save, R"({"replace":true})", "missing field `name` at line 1 column 16"},
      {"a null replace", save, R"({"name":"n","replace":null})",
       "replace: invalid type: null, expected a boolean at line 1 column 26"},
      {"no storage", named, R"({"name":"n"})", "missing field `storage` at line 1 column 12"},
      {"an unknown storage", named, R"({"storage":"disk","name":"n"})",
       "storage: unknown variant `disk`, expected `durable` or `session` at line 1 column 29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(c.body), c.refusal);
  }
}

}  // namespace
}  // namespace view_request_bodies_test
}  // namespace tarnel::server
