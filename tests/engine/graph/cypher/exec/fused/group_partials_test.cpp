#include "engine/graph/cypher/exec/fused/group_partials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace group_partials_tests {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::string finished(const GroupPartials& p, const char* function, bool distinct = false) {
  auto v = finalize_aggregate(p, 0, function, distinct);
  if (!v) {
    const auto* e = v.error().as<EngineError::CypherExecution>();
    return "error: " + (e != nullptr ? e->message : std::string("?"));
  }
  return debug_string(*v);
}

GroupPartials fed(const std::vector<Value>& values, bool distinct = false) {
  GroupPartials p = new_group_partials({distinct});
  for (const Value& v : values) accumulate_partial(p, 0, v, distinct);
  return p;
}

TEST(GroupPartials, FinishesEachAggregateByName) {
  struct Case {
    const char* name;
    std::vector<Value> values;
    const char* function;
    const char* expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases{
      {"overflow absorbed",
       {Value::int64(kMax), Value::int64(1), Value::int64(-1)},
       "sum",
       "Int64(9223372036854775807)"},
      {"overflow",
       {Value::int64(kMax), Value::int64(1)},
       "sum",
       "error: Integer overflow in sum: result is outside the 64-bit integer range"},
      {"mixed sum", {Value::int64(1), Value::float64(2.5)}, "sum", "Float64(3.5)"},
      {"texts sum", {Value::string("a"), Value::string("b")}, "sum", "Int64(0)"},
      {"texts avg", {Value::string("a")}, "avg", "Null"},
      {"booleans are not summed", {Value::boolean(true), Value::int64(2)}, "sum", "Int64(2)"},
      {"booleans are counted",
       {Value::boolean(true), Value::null(), Value::int64(2)},
       "count",
       "Int64(2)"},
      {"avg", {Value::int64(1), Value::int64(2)}, "avg", "Float64(1.5)"},
      {"mean", {Value::int64(1), Value::int64(2)}, "mean", "Float64(1.5)"},
      {"average", {Value::int64(1), Value::int64(2)}, "average", "Float64(1.5)"},
      {"min keeps the first of equals", {Value::int64(1), Value::float64(1.0)}, "min", "Int64(1)"},
      {"max keeps the first of equals",
       {Value::float64(1.0), Value::int64(1)},
       "max",
       "Float64(1.0)"},
      {"infinite float sum", {Value::float64(inf), Value::float64(1.0)}, "sum", "Float64(inf)"},
      {"nan float sum", {Value::float64(inf), Value::float64(-inf)}, "sum", "Float64(NaN)"},
      {"min of nothing", {Value::null()}, "min", "Null"},
      {"unique ids sum as floats", {Value::unique_id(2), Value::int64(1)}, "sum", "Float64(3.0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(finished(fed(c.values), c.function), c.expected);
  }
}

TEST(GroupPartials, CountsDistinctValuesUnderValueEquality) {
  const GroupPartials p =
      fed({Value::int64(1), Value::int64(1), Value::null(), Value::string("1")}, true);
  EXPECT_EQ(finished(p, "count", true), "Int64(2)");
}

TEST(GroupPartials, MergesInChunkOrder) {
  GroupPartials global = fed({Value::int64(kMax), Value::float64(1.0)});
  GroupPartials chunk = fed({Value::int64(1), Value::int64(1), Value::int64(-2)});
  merge_group_partials(global, std::move(chunk));
  EXPECT_EQ(finished(global, "count"), "Int64(5)");
  EXPECT_EQ(finished(global, "min"), "Int64(-2)");
  // Of equal maxima the earlier record's stays.
  GroupPartials first = fed({Value::float64(1.0)});
  merge_group_partials(first, fed({Value::int64(1)}));
  EXPECT_EQ(finished(first, "max"), "Float64(1.0)");

  GroupPartials ints = fed({Value::int64(kMax)});
  merge_group_partials(ints, fed({Value::int64(1)}));
  EXPECT_EQ(finished(ints, "sum"),
            "error: Integer overflow in sum: result is outside the 64-bit integer range");
  merge_group_partials(ints, fed({Value::int64(-1)}));
  EXPECT_EQ(finished(ints, "sum"), "Int64(9223372036854775807)");

  GroupPartials d = fed({Value::int64(1)}, true);
  merge_group_partials(d, fed({Value::int64(1), Value::int64(2)}, true));
  EXPECT_EQ(finished(d, "count", true), "Int64(2)");
}

}  // namespace
}  // namespace group_partials_tests
}  // namespace tarnel::engine::cypher
