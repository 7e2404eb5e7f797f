/*
 * Checks property conditions at three levels: a single stored value, a bare text, and a node read
 * from a storage backend. The tests are tables whose rows pair an input and a condition with the
 * expected answer, and a trace names the failing row. The first two tests need no graph. The last
 * builds one logical graph per backend and expects the same answers from each of them.
 */
#include "engine/graph/cypher/exec/match/property_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/cypher/values/membership_set.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace property_filter_tests {
namespace {

using C = PropertyCondition;

TEST(ValueMatchesCondition, ComparesAsPropertyConditions) {
  // The stored value in the parameter case is the integer 2, so a float 2.0 here also exercises
  // equality across number kinds. "none" is present but null, which keeps the null parameter case
  // distinct from "q", which has no entry.
  const QueryParams params{{"p", Value::float64(2.0)}, {"none", Value::null()}};
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Value stored;
    PropertyCondition condition;
    bool expected;
  };
  // Numbers compare by value, so 3.0 equals 3 and 3.5 does not, and NaN equals nothing, itself
  // included. A text and its one-element list form match in both directions. A null makes equality
  // false even inside a list, although [1, 2.0] equals [1, 2]. The flag after each Range bound
  // says whether the bound itself is included: with (1, false, 3, true), 1 is out while 2 and 3.0
  // are in. Text operators do not convert numbers, so 10 does not contain "1", and even an empty
  // prefix refuses 7.
  const std::vector<Case> cases{
      {"int equals integral float", Value::float64(3.0), C::Equals{Value::int64(3)}, true},
      {"int against a fraction", Value::float64(3.5), C::Equals{Value::int64(3)}, false},
      {"int against nan", Value::float64(nan), C::Equals{Value::int64(3)}, false},
      {"nan takes nothing", Value::float64(nan), C::Equals{Value::float64(nan)}, false},
      {"nan against a number", Value::int64(3), C::Equals{Value::float64(nan)}, false},
      {"unique id equals int", Value::unique_id(2), C::Equals{Value::int64(2)}, true},
      {"text equals its list form", Value::string("[\"x\"]"), C::Equals{Value::string("x")}, true},
      {"list form equals the text", Value::string("x"), C::Equals{Value::string("[\"x\"]")}, true},
      {"different texts", Value::string("x"), C::Equals{Value::string("y")}, false},
      {"equal lists", Value::list({Value::int64(1), Value::float64(2.0)}),
       C::Equals{Value::list({Value::int64(1), Value::int64(2)})}, true},
      {"list with a null element", Value::list({Value::null()}),
       C::Equals{Value::list({Value::null()})}, false},
      {"date equals its midnight", Value::date_time(Date{19723}),
       C::Equals{Value::timestamp(Timestamp{Date{19723}, 0, 0})}, true},
      {"null never equals", Value::null(), C::Equals{Value::null()}, false},
      {"given parameter", Value::int64(2), C::EqualsParam{"p"}, true},
      {"missing parameter", Value::int64(2), C::EqualsParam{"q"}, false},
      {"null parameter", Value::int64(2), C::EqualsParam{"none"}, false},
      {"unbound variable", Value::int64(2), C::EqualsVar{"x"}, false},
      {"unbound node property", Value::int64(2), C::EqualsNodeProp{"a", "b"}, false},
      {"in list", Value::int64(3),
       C::In{membership_set_build({Value::int64(1), Value::float64(3.0)})}, true},
      {"not in list", Value::int64(4),
       C::In{membership_set_build({Value::int64(1), Value::float64(3.0)})}, false},
      {"empty in", Value::int64(3), C::In{}, false},
      {"greater", Value::float64(2.5), C::GreaterThan{Value::int64(2)}, true},
      {"greater or equal at the bound", Value::int64(2), C::GreaterOrEqual{Value::int64(2)}, true},
      {"less", Value::int64(2), C::LessThan{Value::int64(2)}, false},
      {"not comparable", Value::string("a"), C::GreaterThan{Value::int64(2)}, false},
      {"less or equal", Value::int64(2), C::LessOrEqual{Value::int64(2)}, true},
      {"range excludes its lower bound", Value::int64(1),
       C::Range{Value::int64(1), false, Value::int64(3), true}, false},
      {"range inside", Value::int64(2), C::Range{Value::int64(1), false, Value::int64(3), true},
       true},
      {"range includes its upper bound", Value::float64(3.0),
       C::Range{Value::int64(1), false, Value::int64(3), true}, true},
      {"range against a text", Value::string("2"),
       C::Range{Value::int64(1), false, Value::int64(3), true}, false},
      {"starts with", Value::string("Alan"), C::StartsWith{"Al"}, true},
      {"empty prefix takes a text", Value::string("anything"), C::StartsWith{""}, true},
      {"empty prefix refuses a number", Value::int64(7), C::StartsWith{""}, false},
      {"contains on a number", Value::int64(10), C::Contains{"1"}, false},
      {"contains", Value::string("Bobby"), C::Contains{"bb"}, true},
      {"ends with", Value::string("Alan"), C::EndsWith{"an"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_matches_condition(&params, c.stored, c.condition), c.expected);
  }
  // Without a parameter map the condition is simply false, although the same stored 2 matched "p"
  // when the map was given.
  EXPECT_FALSE(value_matches_condition(nullptr, Value::int64(2), C::EqualsParam{"p"}));
}

// The text path has to agree with the value path above, including the list form: a condition on
// "x" accepts the raw text ["x"] as well.
TEST(TextMatchesCondition, TestsTheTextKinds) {
  struct Case {
    const char* name;
    PropertyCondition condition;
    const char* text;
    bool expected;
  };
  const std::vector<Case> cases{
      {"equal", C::Equals{Value::string("x")}, "x", true},
      {"list form", C::Equals{Value::string("x")}, "[\"x\"]", true},
      {"other text", C::Equals{Value::string("x")}, "y", false},
      {"prefix", C::StartsWith{"ab"}, "abc", true},
      {"substring", C::Contains{"zz"}, "abc", false},
      {"suffix", C::EndsWith{"bc"}, "abc", true},
      {"empty suffix", C::EndsWith{""}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(is_text_condition(c.condition));
    EXPECT_EQ(text_matches_condition(c.condition, c.text), c.expected);
  }
  // Both the operator and its operand decide: equality with an integer is not a text condition,
  // and neither is an ordering, even when its bound is a string.
  EXPECT_FALSE(is_text_condition(C::Equals{Value::int64(1)}));
  EXPECT_FALSE(is_text_condition(C::GreaterThan{Value::string("a")}));
}

TEST(NodeMatchesPropertyFilter, ReadsPseudoPropertiesOnEveryBackend) {
  match_test::Graph g;
  // The position in this list is the node number the cases use. Ids are a separate numbering: node
  // 1 is expected to have id 101.
  g.nodes = {{"Person", "Ada", 36}, {"City", "Paris", 0}};
  struct Case {
    const char* name;
    std::uint32_t node;
    const char* property;
    PropertyCondition condition;
    bool expected;
  };
  // The name text answers to both "title" and "name", and the type name to "type", "label" and
  // "node_type". A stored 36 passes a numeric comparison but does not equal the text "36". A
  // property the node lacks fails the condition, whichever kind of value it asks for.
  const std::vector<Case> cases{
      {"title", 0, "title", C::Equals{Value::string("Ada")}, true},
      {"title elsewhere", 1, "title", C::Equals{Value::string("Ada")}, false},
      {"type name", 0, "type", C::Equals{Value::string("Person")}, true},
      {"label name", 1, "label", C::StartsWith{"Ci"}, true},
      {"node_type against another type", 1, "node_type", C::Equals{Value::string("Person")}, false},
      {"id", 1, "id", C::Equals{Value::int64(101)}, true},
      {"stored text fast path", 0, "name", C::Equals{Value::string("[\"Ada\"]")}, true},
      {"stored text prefix", 1, "name", C::StartsWith{"Par"}, true},
      {"stored number", 0, "age", C::GreaterThan{Value::int64(30)}, true},
      {"stored number as text", 0, "age", C::Equals{Value::string("36")}, false},
      {"missing property", 0, "height", C::GreaterThan{Value::int64(0)}, false},
      {"missing text property", 0, "nick", C::Equals{Value::string("A")}, false},
  };
  for (const match_test::Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    // Opened before the first node is resolved and kept until the backend's cases are done, so it
    // outlives every view taken in the loop.
    const auto scope = arena_begin_read(graph->backend);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      const auto view = storage_resolve_node(graph->backend, c.node);
      // The assertion has to be fatal because the view is dereferenced just below.
      ASSERT_TRUE(view.has_value());
      // The filter takes the type name from its caller, so this choice has to stay in step with
      // the order of g.nodes.
      const std::string_view type = c.node == 0 ? "Person" : "City";
      EXPECT_EQ(node_matches_property_filter(nullptr, *view, type, c.property,
                                             InternedKey::of(c.property), c.condition),
                c.expected);
    }
  }
}

}  // namespace
}  // namespace property_filter_tests
}  // namespace tarnel::engine::cypher
