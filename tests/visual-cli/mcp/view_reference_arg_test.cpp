/*
 * Checks how the view references and bookmark focus of a tool call are read from JSON, and the
 * exact message for input that does not fit. Both types are tagged by kind and can be written as
 * an object or as an array with the tag first. The tests build a content tree from text, pass it
 * to the reading function and compare either the value or the error text.
 */
#include "visual-cli/mcp/view_reference_arg.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace view_reference_arg_tests {
namespace {

namespace json = engine::json;

// Builds the expected value directly, without the reader under test.
ViewReferenceArg node_arg(std::string generation, std::uint32_t id) {
  return ViewReferenceArg{ViewReferenceArg::Node{HandleArg{std::move(generation), id}}};
}
ViewReferenceArg type_arg(std::string name) {
  return ViewReferenceArg{ViewReferenceArg::Type{std::move(name)}};
}

TEST(ViewReferenceArg, ReadsListsFromBufferedTrees) {
  // Tool arguments arrive as a value tree: keys sorted, each once.
  auto tree = json::parse_value(
      R"([{"kind":"node","handle":{"node_id":7,"generation":"g1"}},{"name":"T","kind":"type"},["type","U"]])");
  ASSERT_TRUE(tree.has_value());
  // The list mixes both spellings: ["type","U"] means the same as {"kind":"type","name":"U"}, and
  // the order of the elements is kept.
  auto list = deserialize_view_reference_arg_from_content(json::Content::from_value(*tree));
  ASSERT_TRUE(list.has_value()) << list.error().text();
  EXPECT_EQ(*list,
            (std::vector<ViewReferenceArg>{node_arg("g1", 7), type_arg("T"), type_arg("U")}));
}

TEST(ViewReferenceArg, RefusesWithItsOwnNames) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // Lengths in the messages do not count the tag: ["node"] has length 0, for its handle is absent.
  // A handle may itself be an array, generation first, and must then have exactly two elements.
  const Case cases[] = {
      {"element a number", "[5]",
       "invalid type: integer `5`, expected internally tagged enum ViewReferenceArg"},
      {"node without handle", R"([["node"]])",
       "invalid length 0, expected struct variant ViewReferenceArg::Node with 1 element"},
      {"type without name", R"([["type"]])",
       "invalid length 0, expected struct variant ViewReferenceArg::Type with 1 element"},
      {"handle too long", R"([["node",["g",1,2]]])",
       "invalid length 3, expected 2 elements in sequence"},
      {"handle too short", R"([{"kind":"node","handle":["g"]}])",
       "invalid length 1, expected struct HandleArg with 2 elements"},
      {"kind unknown", R"([{"kind":"edge"}])", "unknown variant `edge`, expected `node` or `type`"},
      {"not a list", "null", "invalid type: null, expected a sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.text);
    ASSERT_TRUE(content.has_value());
    auto list = deserialize_view_reference_arg_from_content(*content);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().text(), c.message);
  }
}

TEST(BookmarkFocusArg, ReadsAndRefuses) {
  // A case without an expected value must be refused with the message; otherwise the message is
  // not looked at.
  struct Case {
    std::string name;
    std::string text;
    std::optional<BookmarkFocusArg> expected;
    std::string message;
  };
  // A default BookmarkFocusArg is the fit variant. The kind may also be an index, 0 for fit, and
  // with two variants the index 2 is already out of range.
  const Case cases[] = {
      {"fit", R"({"kind":"fit"})", BookmarkFocusArg{}, ""},
      {"fit by index", R"({"kind":0})", BookmarkFocusArg{}, ""},
      {"references", R"({"kind":"references","references":[["type","T"]]})",
       BookmarkFocusArg{BookmarkFocusArg::References{{type_arg("T")}}}, ""},
      {"kind 2", R"({"kind":2})", std::nullopt,
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"references in array form missing", R"(["references"])", std::nullopt,
       "invalid length 0, expected struct variant BookmarkFocusArg::References with 1 element"},
      {"fit with an element", R"(["fit",1])", std::nullopt,
       "invalid length 1, expected 0 elements in sequence"},
      {"a number", "3", std::nullopt,
       "invalid type: integer `3`, expected internally tagged enum BookmarkFocusArg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.text);
    ASSERT_TRUE(content.has_value());
    auto focus = deserialize_bookmark_focus_arg_from_content(*content);
    // The two outcomes are asserted separately, so reading a value that should be refused fails
    // the case as well.
    if (c.expected) {
      ASSERT_TRUE(focus.has_value()) << focus.error().text();
      EXPECT_EQ(*focus, *c.expected);
    } else {
      ASSERT_FALSE(focus.has_value());
      EXPECT_EQ(focus.error().text(), c.message);
    }
  }
}

}  // namespace
}  // namespace view_reference_arg_tests
}  // namespace tarnel::server
