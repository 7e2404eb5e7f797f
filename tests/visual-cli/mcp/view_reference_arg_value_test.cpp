/*
 * Serializes the tool's argument records to JSON trees, checks their compact text, and reads the
 * trees back, so that the writing and reading sides are held to one format. The central test
 * follows a save-view request along its whole way: arguments become members of one object, the
 * object becomes a list of entries, and two readers take their own fields from that list. Its
 * result must also match the records that are made straight from the arguments without JSON.
 * Object keys come out in alphabetical order, so the expected texts do not follow the order of
 * insertion.
 */
#include "visual-cli/mcp/view_reference_arg_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/writer.h"
#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/mutation_options_reader.h"
#include "visual-cli/request/view_groups_reader.h"
#include "visual-core/protocol/mutation_options_value.h"
#include "visual-core/protocol/wire_record_values.h"

namespace tarnel::server {
namespace view_reference_arg_value_tests {
namespace {

namespace json = engine::json;
using visual::BookmarkFocusRequest;
using visual::ViewReference;

// Readers whose names end in `_from_flat` take an object's entries instead of a finished tree. The
// object is moved in, so a caller that still wants its text has to write that first.
json::Content::Entries entries_of_object(json::Object object) {
  return json::Content::from_value(json::Value(std::move(object))).entries();
}

TEST(ViewReferenceArgValue, HandleArgAndNodeHandleGiveOneText) {
  // The quote in the third generation has to be escaped in the text, and its node id is the
  // largest value an unsigned 32-bit number can hold. Id 0 shows that zero is an ordinary id and
  // not a sign of absence.
  const HandleArg cases[] = {{"g1", 7}, {"g", 0}, {"a\"b", 4294967295U}};
  for (const HandleArg& handle : cases) {
    SCOPED_TRACE(handle.generation);
    const json::Value tree = serialize_handle_arg_to_value(handle);
    EXPECT_EQ(json::to_json_text(tree),
              json::to_json_text(visual::serialize_node_handle_to_value(
                  visual::NodeHandle{handle.generation, handle.node_id})));
    // `back` may hold an error, so it is asserted before it is dereferenced. A failed assertion
    // leaves the whole test and skips the handles that remain.
    auto back = deserialize_handle_arg_from_value(tree);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, handle);
  }
  EXPECT_EQ(json::to_json_text(serialize_handle_arg_to_value({"g1", 7})),
            R"({"generation":"g1","node_id":7})");
}

TEST(ViewReferenceArgValue, WritesListsAndFocus) {
  const std::vector<ViewReferenceArg> mixed{
      ViewReferenceArg{ViewReferenceArg::Node{HandleArg{"g1", 7}}},
      ViewReferenceArg{ViewReferenceArg::Type{"Person"}}};
  struct Case {
    std::string name;
    json::Value tree;
    std::string text;
  };
  // Absent and empty are two different answers: no list gives `null`, while a list with nothing in
  // it gives `[]`. A focus follows the same rule, since a default-made `BookmarkFocusArg` is not
  // absent but is written as `fit`.
  const Case cases[] = {
      {"empty list", serialize_view_reference_args_to_value({}), "[]"},
      {"present empty list",
       serialize_optional_view_reference_args_to_value(std::vector<ViewReferenceArg>{}), "[]"},
      {"absent list", serialize_optional_view_reference_args_to_value(std::nullopt), "null"},
      {"mixed list", serialize_view_reference_args_to_value(mixed),
       R"([{"handle":{"generation":"g1","node_id":7},"kind":"node"},{"kind":"type","name":"Person"}])"},
      {"absent focus", serialize_optional_bookmark_focus_arg_to_value(std::nullopt), "null"},
      {"fit", serialize_optional_bookmark_focus_arg_to_value(BookmarkFocusArg{}),
       R"({"kind":"fit"})"},
      {"references",
       serialize_optional_bookmark_focus_arg_to_value(
           BookmarkFocusArg{BookmarkFocusArg::References{mixed}}),
       R"({"kind":"references","references":[{"handle":{"generation":"g1","node_id":7},)"
       R"("kind":"node"},{"kind":"type","name":"Person"}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::to_json_text(c.tree), c.text);
  }
}

// The save-view request object the agent tool builds, read back by the route's readers.
TEST(ViewReferenceArgValue, SaveViewObjectReadsBack) {
  const std::vector<ViewReferenceArg> mixed{
      ViewReferenceArg{ViewReferenceArg::Type{"T"}},
      ViewReferenceArg{ViewReferenceArg::Node{HandleArg{"g", 1}}}};
  // `selected`, `focus` and `options` are the input, `text` is the object they must produce, and
  // `expected` holds the protocol records that must come back from it.
  struct Case {
    std::string name;
    std::optional<std::vector<ViewReferenceArg>> selected;
    std::optional<BookmarkFocusArg> focus;
    visual::MutationOptions options;
    std::string text;
    SaveViewSelection expected;
  };
  // The revision 18446744073709551615 is the largest unsigned 64-bit value. It travels as a JSON
  // string, so a reader that keeps numbers as doubles cannot round it.
  const Case cases[] = {
      {"neither selection nor focus nor options",
       std::nullopt,
       std::nullopt,
       {},
       R"({"expected":null,"focus":null,"name":"v","replace":false,"request_id":null,)"
       R"("selected":null})",
       {}},
      {"mixed list, references focus and both options",
       mixed,
       BookmarkFocusArg{BookmarkFocusArg::References{{mixed[1]}}},
       {visual::RevisionStamp{"g", "18446744073709551615"}, "r1"},
       R"({"expected":{"generation":"g","revision":"18446744073709551615"},"focus":)"
       R"({"kind":"references","references":[{"handle":{"generation":"g","node_id":1},)"
       R"("kind":"node"}]},"name":"v","replace":false,"request_id":"r1","selected":)"
       R"([{"kind":"type","name":"T"},{"handle":{"generation":"g","node_id":1},"kind":"node"}]})",
       {std::vector<ViewReference>{ViewReference::type("T"), ViewReference::node({"g", 1})},
        BookmarkFocusRequest::references({ViewReference::node({"g", 1})})}},
      {"empty list and fit",
       std::vector<ViewReferenceArg>{},
       BookmarkFocusArg{},
       {std::nullopt, "r2"},
       R"({"expected":null,"focus":{"kind":"fit"},"name":"v","replace":false,)"
       R"("request_id":"r2","selected":[]})",
       {std::vector<ViewReference>{}, BookmarkFocusRequest::fit()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Object object;
    object.insert("name", json::Value("v"));
    object.insert("replace", json::Value(false));
    object.insert("selected", serialize_optional_view_reference_args_to_value(c.selected));
    object.insert("focus", serialize_optional_bookmark_focus_arg_to_value(c.focus));
    // Adds `expected` and `request_id` to the same object, beside the view's own fields and not in
    // a nested one. Both are written as `null` when unset, as the first case shows.
    visual::serialize_mutation_options_to_value(c.options, object);
    // The text is taken from a copy, because the next step moves `object` away.
    EXPECT_EQ(json::to_json_text(json::Value(object)), c.text);

    json::Content::Entries collection = entries_of_object(std::move(object));
    // Both readers are given the same `collection`, one after the other. The selection must be
    // readable although entries such as `name` and `request_id` do not belong to it, and the
    // options must still be found afterwards.
    auto selection = deserialize_save_view_from_flat(collection);
    ASSERT_TRUE(selection.has_value()) << selection.error().text();
    EXPECT_EQ(*selection, c.expected);
    // The tool's own road makes the same records without the text.
    EXPECT_EQ(save_view_from_args(SaveViewArgs{"v", false, c.selected, c.focus}),
              (visual::SaveView{c.expected.selected, c.expected.focus}));
    auto options = deserialize_mutation_options_from_flat(collection);
    ASSERT_TRUE(options.has_value()) << options.error().text();
    EXPECT_EQ(*options, c.options);
  }
}

TEST(ViewReferenceArgValue, FieldReferencesReadBack) {
  // Names with a quote and a backslash must survive escaping, and an empty property name is kept
  // as a name and not taken for a missing one. The derived form carries two parts, which have to
  // return in the same order.
  const visual::FieldRef cases[] = {
      visual::FieldRef::property("id"),
      visual::FieldRef::property("a\"b\\"),
      visual::FieldRef::property(""),
      visual::FieldRef::derived("c1", "out"),
  };
  for (const visual::FieldRef& field : cases) {
    SCOPED_TRACE(json::to_json_text(visual::serialize_field_ref_to_value(field)));
    auto back = deserialize_field_ref_from_value(visual::serialize_field_ref_to_value(field));
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, field);
  }
}

}  // namespace
}  // namespace view_reference_arg_value_tests
}  // namespace tarnel::server
