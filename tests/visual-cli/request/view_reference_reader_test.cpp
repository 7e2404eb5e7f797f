/*
 * Checks that references to nodes and types, and the focus request built on them, decode from
 * buffered JSON content into the expected values or the exact error text. content_of parses a
 * case's text, the list or focus reader decodes it, and the outcome is compared with the table. A
 * tag may be a name or an index, and in the array form it is the first element instead of the kind
 * key. The last test calls the name matchers on raw bytes.
 */
#include "visual-cli/request/view_reference_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace view_reference_reader_tests {
namespace {

namespace json = engine::json;
using visual::BookmarkFocusRequest;
using visual::ViewReference;

// A text that does not parse is recorded as a failure and replaced by a default Content, so the
// caller's own checks still run.
json::Content content_of(std::string_view text) {
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value());
  return content.value_or(json::Content());
}

TEST(ViewReferenceReader, ReadsLists) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<ViewReference> expected;
  };
  // Index 0 is node and 1 is type. A handle has two spellings, ["g",3] and an object with
  // generation and node_id. Equal references are not merged: two of type A stay two.
  const Case cases[] = {
      {"empty", "[]", {}},
      {"type, extra key skipped",
       R"([{"kind":"type","name":"Person","label":5}])",
       {ViewReference::type("Person")}},
      {"tag not first", R"([{"name":"Person","kind":"type"}])", {ViewReference::type("Person")}},
      {"tag by index",
       R"([{"kind":1,"name":"Person"},{"kind":0,"handle":["g",3]}])",
       {ViewReference::type("Person"), ViewReference::node({"g", 3})}},
      {"array forms",
       R"([["type","Person"],["node",{"generation":"g1","node_id":7}]])",
       {ViewReference::type("Person"), ViewReference::node({"g1", 7})}},
      {"repeats kept in order",
       R"([["type","A"],["type","A"]])",
       {ViewReference::type("A"), ViewReference::type("A")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Content is a temporary that ends with this statement, so list must own what is compared
    // below.
    auto list = deserialize_view_reference_from_content(content_of(c.text));
    ASSERT_TRUE(list.has_value()) << list.error().text();
    EXPECT_EQ(*list, c.expected);
  }
}

TEST(ViewReferenceReader, RefusesLists) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // In the array form the length in a message leaves out the tag: ["type"] has length 0 and
  // ["type","Person","x"] has length 2. An empty array has no tag and is reported as a missing
  // kind. A bad kind is reported before a missing field, so {"kind":-1} says nothing of name. One
  // bad element fails the whole list, as when ["type","A"] precedes ["type"].
  const Case cases[] = {
      {"not a list", "{}", "invalid type: map, expected a sequence"},
      {"element a number", "[5]",
       "invalid type: integer `5`, expected internally tagged enum ViewReference"},
      {"no handle", R"([{"kind":"node"}])", "missing field `handle`"},
      {"no kind", R"([{"handle":{"generation":"g1","node_id":7}}])", "missing field `kind`"},
      {"kind twice", R"([{"kind":"type","kind":"type","name":"Person"}])",
       "duplicate field `kind`"},
      {"kind capitalised", R"([{"kind":"Type","name":"Person"}])",
       "unknown variant `Type`, expected `node` or `type`"},
      {"kind index 2", R"([{"kind":2,"name":"Person"}])",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"kind null", R"([{"kind":null}])", "invalid type: null, expected variant identifier"},
      {"kind negative", R"([{"kind":-1}])",
       "invalid type: integer `-1`, expected variant identifier"},
      {"type without name in array form", R"([["type"]])",
       "invalid length 0, expected struct variant ViewReference::Type with 1 element"},
      {"node without handle in array form", R"([["node"]])",
       "invalid length 0, expected struct variant ViewReference::Node with 1 element"},
      {"surplus element", R"([["type","Person","x"]])",
       "invalid length 2, expected 1 element in sequence"},
      {"empty array element", "[[]]", "missing field `kind`"},
      {"name a number", R"([{"kind":"type","name":1}])",
       "invalid type: integer `1`, expected a string"},
      {"name twice", R"([{"kind":"type","name":"a","name":"b"}])", "duplicate field `name`"},
      {"handle malformed", R"([{"kind":"node","handle":["g"]}])",
       "invalid length 1, expected struct NodeHandle with 2 elements"},
      {"second element fails", R"([["type","A"],["type"]])",
       "invalid length 0, expected struct variant ViewReference::Type with 1 element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = deserialize_view_reference_from_content(content_of(c.text));
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().text(), c.message);
  }
}

TEST(ViewReferenceReader, ReadsAndRefusesFocus) {
  // If expected is set, the read must succeed and message is unused; if it is std::nullopt, the
  // read must fail with exactly message.
  struct Case {
    std::string name;
    std::string text;
    std::optional<BookmarkFocusRequest> expected;
    std::string message;
  };
  // In an object, fit skips its other keys undecoded, so a references list holding 5 does not make
  // it fail; in an array a surplus element is refused. For references the list is required:
  // missing and null are faults, while [] is a valid empty list.
  const Case cases[] = {
      {"fit", R"({"kind":"fit"})", BookmarkFocusRequest::fit(), ""},
      {"fit by index", R"({"kind":0})", BookmarkFocusRequest::fit(), ""},
      {"fit skips other keys unread", R"({"kind":"fit","references":[5]})",
       BookmarkFocusRequest::fit(), ""},
      {"fit array", R"(["fit"])", BookmarkFocusRequest::fit(), ""},
      {"references", R"({"references":[["type","T"]],"kind":"references"})",
       BookmarkFocusRequest::references({ViewReference::type("T")}), ""},
      {"references empty", R"(["references",[]])", BookmarkFocusRequest::references({}), ""},
      {"fit with an element", R"(["fit",true])", std::nullopt,
       "invalid length 1, expected 0 elements in sequence"},
      {"kind index 2", R"({"kind":2})", std::nullopt,
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"kind capitalised", R"({"kind":"Fit"})", std::nullopt,
       "unknown variant `Fit`, expected `fit` or `references`"},
      {"references missing", R"({"kind":"references"})", std::nullopt,
       "missing field `references`"},
      {"references null", R"({"kind":"references","references":null})", std::nullopt,
       "invalid type: null, expected a sequence"},
      {"references in array form missing", R"(["references"])", std::nullopt,
       "invalid length 0, expected struct variant BookmarkFocusRequest::References with 1 element"},
      {"not an object", R"("fit")", std::nullopt,
       "invalid type: string \"fit\", expected internally tagged enum BookmarkFocusRequest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto focus = deserialize_bookmark_focus_request_from_content(content_of(c.text));
    if (c.expected) {
      ASSERT_TRUE(focus.has_value()) << focus.error().text();
      EXPECT_EQ(*focus, *c.expected);
    } else {
      ASSERT_FALSE(focus.has_value());
      EXPECT_EQ(focus.error().text(), c.message);
    }
  }
}

TEST(ViewReferenceReader, MatchesKindNamesAsBytes) {
  // Each result is the position of the name in its enum, the same number the tables above use as a
  // kind index.
  EXPECT_EQ(visit_view_reference_kind_variant_bytes("node"), 0u);
  EXPECT_EQ(visit_view_reference_kind_variant_bytes("type"), 1u);
  EXPECT_EQ(visit_bookmark_focus_kind_variant_bytes("references"), 1u);
  // The byte 0x80 alone is not valid UTF-8, so the message shows it as the replacement character
  // U+FFFD, whose UTF-8 bytes are EF BF BD.
  auto bad = visit_view_reference_kind_variant_bytes("n\x80");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "unknown variant `n\xEF\xBF\xBD`, expected `node` or `type`");
  auto fit = visit_bookmark_focus_kind_variant_bytes("FIT");
  ASSERT_FALSE(fit.has_value());
  EXPECT_EQ(fit.error().text(), "unknown variant `FIT`, expected `fit` or `references`");
}

}  // namespace
}  // namespace view_reference_reader_tests
}  // namespace tarnel::server
