/*
 * Feeds WHERE predicates to the collector that turns elementId(variable) = constant into a map
 * from variable to node id. Constants may be integers, decimal text or parameters, and the tests
 * fix which of them yield an id. The map is passed in and added to, so entries from an earlier
 * call take part in the outcome.
 */
#include "engine/graph/cypher/optimizer/join_order/element_id_anchors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"

namespace tarnel::engine::cypher {
namespace element_id_anchors_tests {
namespace {

// An anchor is taken only where the equality must hold for the whole predicate, that is at the top
// or below AND. Under OR or NOT a row could pass without it, so the map stays empty.
TEST(CollectElementIdAnchors, AnchorsTopLevelEqualitiesOnNodeVariables) {
  QueryParams params;
  params.emplace("id", Value::int64(42));
  params.emplace("text", Value::string("+7"));
  // This is 2^32 + 42. Cut down to 32 bits it would turn into 42, a plausible but wrong node, so
  // the value has to be refused and not narrowed.
  params.emplace("big", Value::int64(4294967338));
  struct Case {
    const char* name;
    const char* where;
    ElementIdAnchors expected;
  };
  // Rows with an empty map are refusals: the predicate simply gives no anchor and no error is
  // raised. With two tests on one variable, '1' and then '2', the first is kept.
  const std::vector<Case> cases = {
      {"text on the right", "elementId(n) = '42'", {{"n", 42}}},
      {"integer on the left", "42 = elementId(n)", {{"n", 42}}},
      {"parameter", "elementId(n) = $id", {{"n", 42}}},
      {"text parameter with a plus sign", "elementId(n) = $text", {{"n", 7}}},
      {"name in any letter case", "ELEMENTID(n) = '3'", {{"n", 3}}},
      {"inside a conjunction", "n.x = 1 AND (elementId(m) = '9' AND true)", {{"m", 9}}},
      {"the first test of a variable wins",
       "elementId(n) = '1' AND elementId(n) = '2'",
       {{"n", 1}}},
      {"negative text", "elementId(n) = '-1'", {}},
      {"not digits", "elementId(n) = 'x'", {}},
      {"digits with a letter", "elementId(n) = '4x2'", {}},
      {"a lone sign", "elementId(n) = '+'", {}},
      {"negative integer", "elementId(n) = -3", {}},
      {"beyond 64 bits", "elementId(n) = '99999999999999999999'", {}},
      {"an id past the 32-bit node range", "elementId(n) = '4294967338'", {}},
      {"an integer past the 32-bit node range", "elementId(n) = $big", {}},
      {"not an equality", "elementId(n) < 42", {}},
      {"under OR", "elementId(n) = '42' OR n.x = 1", {}},
      {"under NOT", "NOT elementId(n) = '42'", {}},
      {"a missing parameter", "elementId(n) = $missing", {}},
      {"not a node variable of the MATCH", "elementId(r) = '42'", {}},
      {"a float", "elementId(n) = 42.0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Predicate where =
        testing::first_where(std::string("MATCH (n)-[r]->(m) WHERE ") + c.where + " RETURN n");
    ElementIdAnchors anchors;
    // The relationship variable r is left out of the node list, which is why elementId(r) = '42'
    // gives nothing.
    collect_element_id_anchors(where, {"n", "m"}, params, anchors);
    EXPECT_EQ(anchors, c.expected);
  }
}

// The list already says 1 for n and the predicate says 5; the existing entry stays, so the order
// of calls decides between conflicting ids.
TEST(CollectElementIdAnchors, KeepsAnAnchorAlreadyListed) {
  const Predicate where = testing::first_where("MATCH (n) WHERE elementId(n) = '5' RETURN n");
  ElementIdAnchors anchors = {{"n", 1}};
  collect_element_id_anchors(where, {"n"}, {}, anchors);
  EXPECT_EQ(anchors, (ElementIdAnchors{{"n", 1}}));
}

}  // namespace
}  // namespace element_id_anchors_tests
}  // namespace tarnel::engine::cypher
