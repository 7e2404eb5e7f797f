/*
 * Pins down the equality that filters use and the index lookups that must agree with it.
 * filter_values_equal treats different stored forms of one value as equal, with
 * string_equals_lenient covering the text forms and value_contains_nan finding a NaN buried in a
 * compound value. The last test ties these to index_probe_keys: it compares the keys of each probe
 * with the filter's verdict over one pool of values. A change to either side that is not matched
 * by the other would make indexed and unindexed queries return different rows.
 */
#include "engine/graph/cypher/values/filter_equality.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/indexes/index_probe_keys.h"

namespace tarnel::engine::cypher {
namespace filter_equality_tests {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Only the id and a label are set. That is enough to compare with a node reference, which carries
// nothing but the id.
Value node_value(std::uint32_t index) {
  NodeValue node;
  node.id = index;
  node.labels = {"Person"};
  return Value::node(std::move(node));
}

// A list nested `depth` levels around a value.
Value nested(Value inner, int depth) {
  // Builds from the inside out in a loop, so constructing a very deep list uses no call stack.
  for (int d = 0; d < depth; ++d) {
    std::vector<Value> items;
    items.push_back(std::move(inner));  // an initializer list would copy the whole tree
    inner = Value::list(std::move(items));
  }
  return inner;
}

// Pairs count as equal across kinds when they denote the same value, but not when a conversion
// would have to round. The integer 1 equals 1.0, yet the list [1] does not equal [1.0], because
// list members are compared structurally.
TEST(FilterValuesEqual, CallsTheStoredFormsOfOneValueEqual) {
  const Date day = *make_date(2024, 1, 1);
  struct Case {
    std::string name;
    Value a;
    Value b;
    bool want;
  };
  // Several numeric pairs would wrongly match under a careless cast. 9007199254740993 rounds to
  // 9007199254740992 as a double, the largest int64 rounds up to 2^63, and -1 becomes 4294967295
  // in 32 unsigned bits. The lists nested 100000 deep would exhaust the stack if the comparison or
  // the NaN search recursed once per level.
  const Case cases[] = {
      {"integer and float", Value::int64(1), Value::float64(1.0), true},
      {"float and integer", Value::float64(1.0), Value::int64(1), true},
      {"fraction", Value::int64(1), Value::float64(1.5), false},
      {"exact beyond 2^53", Value::int64(9007199254740993), Value::float64(9007199254740992.0),
       false},
      {"exact at 2^53", Value::int64(9007199254740992), Value::float64(9007199254740992.0), true},
      {"float beyond the integer range", Value::int64(std::numeric_limits<std::int64_t>::max()),
       Value::float64(9223372036854775808.0), false},
      {"negative integer and unique id", Value::int64(-1), Value::unique_id(4294967295u), false},
      {"integer and unique id", Value::int64(7), Value::unique_id(7), true},
      {"unique id and float", Value::unique_id(7), Value::float64(7.0), true},
      {"nan and nan", Value::float64(kNaN), Value::float64(kNaN), false},
      {"nan and integer", Value::float64(kNaN), Value::int64(0), false},
      {"lists holding nan", Value::list({Value::float64(kNaN)}),
       Value::list({Value::float64(kNaN)}), false},
      {"points holding nan", Value::point(kNaN, 1), Value::point(kNaN, 1), false},
      {"zero and negative zero", Value::float64(0.0), Value::float64(-0.0), true},
      {"text and its list form", Value::string("x"), Value::string("[\"x\"]"), true},
      {"list form and text", Value::string("[\"\"]"), Value::string(""), true},
      {"brackets without quotes", Value::string("x"), Value::string("[x]"), false},
      {"two quoted texts", Value::string("a"), Value::string("[\"a\", \"b\"]"), false},
      {"text and list", Value::string("x"), Value::list({Value::string("x")}), false},
      {"date and midnight", Value::date_time(day), Value::timestamp(*make_timestamp(day, 0, 0, 0)),
       true},
      {"midnight and date", Value::timestamp(*make_timestamp(day, 0, 0, 0)), Value::date_time(day),
       true},
      {"date and a second after", Value::date_time(day),
       Value::timestamp(*make_timestamp(day, 0, 0, 1)), false},
      {"date and a nanosecond after", Value::date_time(day),
       Value::timestamp(*make_timestamp(day, 0, 0, 0, 1)), false},
      {"node reference and node", Value::node_ref(3), node_value(3), true},
      {"node and node reference", node_value(3), Value::node_ref(4), false},
      {"integer lists are structural", Value::list({Value::int64(1)}),
       Value::list({Value::float64(1.0)}), false},
      {"deep equal lists", nested(Value::int64(1), 100000), nested(Value::int64(1), 100000), true},
      {"deep lists with nan", nested(Value::float64(kNaN), 100000),
       nested(Value::float64(kNaN), 100000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values are compared in the given order only, so symmetry is covered just where the table
    // holds the swapped pair, as with the date and its midnight.
    EXPECT_EQ(filter_values_equal(c.a, c.b), c.want);
  }
}

TEST(StringEqualsLenient, UnwrapsOnlyTheOneElementListForm) {
  struct Case {
    std::string a;
    std::string b;
    bool want;
  };
  // Unwrapping strips the brackets and quotes and takes the characters between them as they are.
  // The text a\" equals ["a\""] because the backslash is kept, not decoded as an escape. The
  // quotes are required, so [x] is not a list form of x, and [""] is the form of the empty text.
  const Case cases[] = {
      {"abc", "abc", true},           {"abc", "[\"abc\"]", true},     {"[\"abc\"]", "abc", true},
      {"", "[\"\"]", true},           {"[\"x\"]", "[\"x\"]", true},   {"x", "[x]", false},
      {"a", "[\"a\", \"b\"]", false}, {"a\\\"", "[\"a\\\"\"]", true}, {"ab", "ba", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(string_equals_lenient(c.a, c.b), c.want);
  }
}

// NaN must be found wherever it sits: in a node's property, in a node of a path, or in one
// coordinate of a point. The text "NaN" is an ordinary string and does not count.
TEST(ValueContainsNan, LooksInsideNodesAndPaths) {
  NodeValue node;
  node.properties = prop_map_from_pairs({{"w", Value::float64(kNaN)}});
  PathValue path;
  path.nodes.push_back(node);
  EXPECT_TRUE(value_contains_nan(Value::node(node)));
  EXPECT_TRUE(value_contains_nan(Value::path(path)));
  EXPECT_TRUE(value_contains_nan(Value::point(0, kNaN)));
  EXPECT_FALSE(value_contains_nan(Value::list({Value::float64(1.0), Value::string("NaN")})));
}

// An index keyed by exact stored values answers an equality exactly when it is probed with the
// listed keys: over a pool of stored values, the keys of each probe pick out exactly the values the
// filter equality calls equal to it. (Null, which no condition matches, gets no keys.)
TEST(IndexProbeKeys, PickOutWhatTheFilterEqualityAccepts) {
  // Integers below 2^53 in magnitude each have a double of their own, so the pool stops at 2^53 -
  // 1. From there on neighbours share one: 2^53 + 1 rounds to 2^53.
  constexpr std::int64_t kTwo53 = std::int64_t{1} << 53;
  const Date day = *make_date(2024, 1, 1);
  const Date next = *make_date(2024, 1, 2);
  // The same values serve as stored values and as probes, so every ordered pair is tested. The
  // neighbours 4294967295 and 4294967296 lie on either side of the largest 32-bit unique id.
  const std::vector<Value> pool{Value::unique_id(0),
                                Value::unique_id(7),
                                Value::unique_id(4294967295u),
                                Value::int64(0),
                                Value::int64(7),
                                Value::int64(-7),
                                Value::int64(4294967295),
                                Value::int64(4294967296),
                                Value::int64(kTwo53 - 1),
                                Value::int64(-(kTwo53 - 1)),
                                Value::float64(0.0),
                                Value::float64(-0.0),
                                Value::float64(7.0),
                                Value::float64(-7.0),
                                Value::float64(2.5),
                                Value::float64(4294967295.0),
                                Value::float64(4294967296.0),
                                Value::float64(9007199254740991.0),
                                Value::float64(kNaN),
                                Value::string(""),
                                Value::string("[\"\"]"),
                                Value::string("x"),
                                Value::string("[\"x\"]"),
                                Value::string("[\"[\"x\"]\"]"),
                                Value::string("[x]"),
                                Value::boolean(true),
                                Value::boolean(false),
                                Value::date_time(day),
                                Value::date_time(next),
                                Value::timestamp(Timestamp{day, 0, 0}),
                                Value::timestamp(Timestamp{day, 1, 0}),
                                Value::timestamp(Timestamp{next, 0, 0})};
  for (std::size_t p = 0; p < pool.size(); ++p) {
    SCOPED_TRACE(p);
    // Every probe in the pool must yield a key list, NaN included. As NaN equals nothing under the
    // filter, its keys may not pick out any stored value.
    const auto keys = index_probe_keys(pool[p]);
    ASSERT_TRUE(keys.has_value());
    for (std::size_t i = 0; i < keys->size(); ++i) {
      // Keys must differ pairwise, because a repeated key would look up the same index entries
      // twice.
      for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(value_eq((*keys)[i], (*keys)[j]));
    }
    for (std::size_t s = 0; s < pool.size(); ++s) {
      SCOPED_TRACE(s);
      bool keyed = false;
      for (const Value& key : *keys) keyed = keyed || value_eq(key, pool[s]);
      // For the probe integer 7, the keys must reach unique id 7, integer 7 and float 7.0, and
      // miss -7 and everything else. A missing key would lose rows and a surplus one would add
      // rows the filter rejects.
      EXPECT_EQ(keyed, filter_values_equal(pool[s], pool[p]));
    }
  }
}

}  // namespace
}  // namespace filter_equality_tests
}  // namespace tarnel::engine::cypher
