/*
 * Compares the display text of one value of each kind with an exact string. Simple values give
 * bare text, while points, durations, lists, maps and nodes give compact JSON.
 */
#include "visual-core/query_cells/value_display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"

namespace tarnel::visual {
namespace value_display_text_tests {
namespace {

using engine::Value;

// Entries may be given in any order: b before a in the map case still comes out as a, then b.
Value map_of(std::vector<engine::PropEntry> entries) {
  return Value::map(engine::prop_map_from_pairs(std::move(entries)));
}

TEST(ValueDisplayText, EachKindHasItsPlainText) {
  // Dereferenced without a check, which needs a valid date; 29 February exists because 2024 is a
  // leap year.
  const engine::Date leap_day = *engine::make_date(2024, 2, 29);
  engine::NodeValue node;
  node.id = 3;
  node.labels = {"Person"};
  struct Case {
    std::string name;
    Value value;
    std::string expected;
  };
  // The integer is past 2^53, so a detour through a double would change its last digit. Null is
  // empty on its own but spelled null inside a list, where texts also gain quotes. Half a second
  // is shown with three digits.
  const std::vector<Case> cases = {
      {"float with a fraction", Value::float64(2.5), "2.5"},
      {"large float without exponent", Value::float64(1e21), "1000000000000000000000"},
      {"small float without exponent", Value::float64(1e-7), "0.0000001"},
      {"whole float", Value::float64(3.0), "3"},
      {"negative integer", Value::int64(-9'007'199'254'740'993), "-9007199254740993"},
      {"unique id", Value::unique_id(4'294'967'295u), "4294967295"},
      {"text as it is", Value::string("say \"hi\"\n"), "say \"hi\"\n"},
      {"true", Value::boolean(true), "true"},
      {"false", Value::boolean(false), "false"},
      {"null", Value::null(), ""},
      {"node reference", Value::node_ref(7), ""},
      {"date", Value::date_time(leap_day), "2024-02-29"},
      {"timestamp", Value::timestamp(*engine::make_timestamp(leap_day, 13, 5, 9, 500'000'000)),
       "2024-02-29T13:05:09.500"},
      {"point", Value::point(59.5, 10.25), R"({"latitude":59.5,"longitude":10.25})"},
      {"duration", Value::duration({1, 2, -3}), R"({"days":2,"months":1,"seconds":-3})"},
      {"list", Value::list({Value::int64(1), Value::string("x"), Value::null()}),
       R"([1,"x",null])"},
      {"map", map_of({{"b", Value::int64(1)}, {"a", Value::boolean(false)}}),
       R"({"a":false,"b":1})"},
      {"node", Value::node(node), R"({"id":3,"labels":["Person"],"properties":{}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_display_text(c.value), c.expected);
  }
}

}  // namespace
}  // namespace value_display_text_tests
}  // namespace tarnel::visual
