/*
 * Reads the property "body" from a fresh record per case and compares the optional text that comes
 * back. The views have no store, so the values come from the record's own map.
 */
#include "engine/graph/storage/node_text_of_property.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace node_text_of_property_tests {
namespace {

using node_test::own_record;

TEST(NodeTextOfProperty, GivesStringsAndListsOfStrings) {
  struct Case {
    const char* name;
    // An empty optional means that the property is missing, while a Null inside means that it is
    // stored as Null; neither gives a text.
    std::optional<Value> body;
    std::optional<std::string> expected;
  };
  // A skipped null takes its separator with it, so "a", Null, "b c" becomes "a b c". An empty list
  // still gives a text, the empty one, whereas a single number in a list voids the whole result.
  const std::vector<Case> cases{
      {"a string unchanged", Value::string("Hello, World"), "Hello, World"},
      {"a list joined by single spaces, nulls skipped",
       Value::list({Value::string("a"), Value::null(), Value::string("b c")}), "a b c"},
      {"an empty list", Value::list({}), ""},
      {"a list holding a number", Value::list({Value::string("a"), Value::int64(1)}), std::nullopt},
      {"a number", Value::int64(42), std::nullopt},
      {"null", Value::null(), std::nullopt},
      {"no such property", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing case stores "other" instead, so the lookup misses in a map that is not empty.
    const NodeRecord record = c.body ? own_record("Doc", {{"body", *c.body}})
                                     : own_record("Doc", {{"other", Value::string("x")}});
    const NodeView view{&record, nullptr, 0};
    EXPECT_EQ(node_text_of_property(view, "Doc", "body", InternedKey::of("body")), c.expected);
  }
}

}  // namespace
}  // namespace node_text_of_property_tests
}  // namespace tarnel::engine
