/*
 * Checks which keys index_probe_keys lists for a value: the forms under which an equal value may
 * be stored, with the value's own kind first. Each result is turned into text by keys_text and
 * compared with a table, so kind, payload and order are all checked at once. An absent result and
 * an empty list are different answers and stay apart in the text. The last test covers
 * bracketed_inner_text, which takes the text out of its quoted list form.
 */
#include "engine/graph/indexes/index_probe_keys.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::engine {
namespace index_probe_keys_tests {
namespace {

// Each key as its kind and payload, so that Int64 7 and Float64 7.0 read apart.
std::string keys_text(const std::optional<std::vector<Value>>& keys) {
  // An absent list means the keys cannot be listed, whereas an empty one, printed as [], means
  // there is nothing to look for, as with null and NaN.
  if (!keys) return "not enumerable";
  std::string out;
  for (const Value& v : *keys) {
    if (!out.empty()) out += ", ";
    out += std::string(value_type_name(v.kind())) + " ";
    switch (v.kind()) {
      case ValueKind::UniqueId:
        out += std::to_string(v.as_unique_id());
        break;
      case ValueKind::Int64:
        out += std::to_string(v.as_int64());
        break;
      case ValueKind::Float64:
        // One decimal is enough to show the fractions in the table exactly, and the sign of -0.0
        // is printed too.
        out += fmt::format("{:.1f}", v.as_float64());
        break;
      case ValueKind::String:
        // Text goes in without added quotes, so an empty string shows as the kind name followed by
        // a space.
        out += std::string(v.as_string());
        break;
      case ValueKind::Boolean:
        out += v.as_boolean() ? "true" : "false";
        break;
      case ValueKind::DateTime:
        out += "day " + std::to_string(v.as_date_time().days);
        break;
      case ValueKind::Timestamp:
        out += fmt::format("day {} {}s {}ns", v.as_timestamp().date.days,
                           v.as_timestamp().seconds_of_day, v.as_timestamp().nanoseconds);
        break;
      default:
        // No expected text contains a question mark, so a key of another kind fails its case.
        out += "?";
    }
  }
  return "[" + out + "]";
}

TEST(IndexProbeKeys, ListsTheStoredFormsInOrder) {
  // From 2^53 on, doubles no longer tell all integers apart: 2^53 and 2^53 + 1 both convert to
  // 9007199254740992.0. Listing therefore ends at 2^53 - 1 on either side of zero.
  constexpr std::int64_t kTwo53 = std::int64_t{1} << 53;
  const double inf = std::numeric_limits<double>::infinity();
  const Date day{19723};  // 2024-01-01
  struct Case {
    const char* name;
    Value value;
    const char* expected;
  };
  // A UniqueId key appears only for whole numbers from 0 to 4294967295, so -7 and 4294967296 have
  // none. The fraction 4503599627370495.5 is 2^52 - 0.5, the largest double with a fractional
  // part. A timestamp gains a DateTime key only at exact midnight; one nanosecond later it stands
  // alone.
  const std::vector<Case> cases{
      {"unique id", Value::unique_id(7), "[UniqueId 7, Int64 7, Float64 7.0]"},
      {"largest unique id", Value::unique_id(4294967295u),
       "[UniqueId 4294967295, Int64 4294967295, Float64 4294967295.0]"},
      {"small integer", Value::int64(7), "[Int64 7, Float64 7.0, UniqueId 7]"},
      {"negative integer", Value::int64(-7), "[Int64 -7, Float64 -7.0]"},
      {"zero", Value::int64(0), "[Int64 0, Float64 0.0, UniqueId 0]"},
      {"integer past the unique ids", Value::int64(4294967296),
       "[Int64 4294967296, Float64 4294967296.0]"},
      {"largest listed integer", Value::int64(kTwo53 - 1),
       "[Int64 9007199254740991, Float64 9007199254740991.0]"},
      {"smallest listed integer", Value::int64(-(kTwo53 - 1)),
       "[Int64 -9007199254740991, Float64 -9007199254740991.0]"},
      {"integer 2^53", Value::int64(kTwo53), "not enumerable"},
      {"integer 2^53 + 1", Value::int64(kTwo53 + 1), "not enumerable"},
      {"integer -2^53", Value::int64(-kTwo53), "not enumerable"},
      {"integer 2^60", Value::int64(std::int64_t{1} << 60), "not enumerable"},
      {"smallest integer", Value::int64(std::numeric_limits<std::int64_t>::min()),
       "not enumerable"},
      {"NaN", Value::float64(std::nan("")), "[]"},
      {"infinity", Value::float64(inf), "not enumerable"},
      {"negative infinity", Value::float64(-inf), "not enumerable"},
      {"float 2^53", Value::float64(9007199254740992.0), "not enumerable"},
      {"huge float", Value::float64(1e300), "not enumerable"},
      {"fractional float", Value::float64(2.5), "[Float64 2.5]"},
      {"fraction near 2^53", Value::float64(4503599627370495.5), "[Float64 4503599627370495.5]"},
      {"integral float", Value::float64(7.0), "[Float64 7.0, Int64 7, UniqueId 7]"},
      {"negative zero", Value::float64(-0.0), "[Float64 -0.0, Int64 0, UniqueId 0]"},
      {"negative integral float", Value::float64(-3.0), "[Float64 -3.0, Int64 -3]"},
      {"largest listed float", Value::float64(9007199254740991.0),
       "[Float64 9007199254740991.0, Int64 9007199254740991]"},
      {"text", Value::string("x"), "[String x, String [\"x\"]]"},
      {"empty text", Value::string(""), "[String , String [\"\"]]"},
      {"text in its list form", Value::string("[\"x\"]"),
       "[String [\"x\"], String [\"[\"x\"]\"], String x]"},
      {"text in brackets without quotes", Value::string("[x]"), "[String [x], String [\"[x]\"]]"},
      {"boolean", Value::boolean(false), "[Boolean false]"},
      {"date", Value::date_time(day), "[DateTime day 19723, Timestamp day 19723 0s 0ns]"},
      {"midnight timestamp", Value::timestamp(Timestamp{day, 0, 0}),
       "[Timestamp day 19723 0s 0ns, DateTime day 19723]"},
      {"timestamp one second past midnight", Value::timestamp(Timestamp{day, 1, 0}),
       "[Timestamp day 19723 1s 0ns]"},
      {"timestamp one nanosecond past midnight", Value::timestamp(Timestamp{day, 0, 1}),
       "[Timestamp day 19723 0s 1ns]"},
      {"null", Value::null(), "[]"},
      {"point", Value::point(1.0, 2.0), "not enumerable"},
      {"duration", Value::duration(Duration{1, 0, 0}), "not enumerable"},
      {"list", Value::list({Value::int64(1)}), "not enumerable"},
      {"node reference", Value::node_ref(3), "not enumerable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys_text(index_probe_keys(c.value)), c.expected);
  }
}

TEST(BracketedInnerText, NeedsBothQuotedBrackets) {
  EXPECT_EQ(bracketed_inner_text("[\"ab\"]"), "ab");
  // Empty inner text is a match and differs from no match at all.
  EXPECT_EQ(bracketed_inner_text("[\"\"]"), "");
  // This text begins with a bracket and quote and ends with a quote and bracket, but both share
  // its only quote. Looking at the two ends without the length would wrongly accept it.
  EXPECT_EQ(bracketed_inner_text("[\"]"), std::nullopt);
  EXPECT_EQ(bracketed_inner_text("[ab]"), std::nullopt);
}

}  // namespace
}  // namespace index_probe_keys_tests
}  // namespace tarnel::engine
