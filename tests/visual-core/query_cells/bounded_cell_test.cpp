#include "visual-core/query_cells/bounded_cell.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/datatypes/calendar.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace bounded_cell_tests {
namespace {

using engine::Value;

std::string json_of(const RecordCell& cell) {
  return engine::json::write_compact(
      [&](engine::json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
}

std::string truncated_json(std::string_view preview, std::string_view reason) {
  return json_of(RecordCell::truncated(std::string(preview), std::string(reason)));
}

Value map_of(std::vector<engine::PropEntry> entries) {
  return Value::map(engine::prop_map_from_pairs(std::move(entries)));
}

Value ints(std::size_t n) {
  std::vector<Value> items;
  for (std::size_t i = 0; i < n; ++i) items.push_back(Value::int64(1));
  return Value::list(std::move(items));
}

Value texts(std::size_t n, std::size_t bytes) {
  std::vector<Value> items;
  for (std::size_t i = 0; i < n; ++i) items.push_back(Value::string(std::string(bytes, 's')));
  return Value::list(std::move(items));
}

Value nested_lists(int levels, Value innermost) {
  Value v = std::move(innermost);
  for (int i = 0; i < levels; ++i) v = Value::list({std::move(v)});
  return v;
}

Value timestamp_at(unsigned second, std::uint32_t nanos) {
  return Value::timestamp(
      *engine::make_timestamp(*engine::make_date(2024, 3, 1), 12, 30, second, nanos));
}

// `characters` characters of two bytes each.
std::string two_byte_text(std::size_t characters) {
  std::string out;
  for (std::size_t i = 0; i < characters; ++i) out += "\xc3\xa5";
  return out;
}

TEST(CellFromValue, WritesEachKindExactly) {
  struct Case {
    std::string name;
    Value value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"top-level null", Value::null(), R"({"state":"null"})"},
      {"a list with a null", Value::list({Value::int64(1), Value::null()}),
       R"({"state":"value","value":{"type":"list","value":[{"type":"int64","value":"1"},{"type":"null"}]}})"},
      {"2^53 + 1 keeps its digits", Value::int64(9'007'199'254'740'993),
       R"({"state":"value","value":{"type":"int64","value":"9007199254740993"}})"},
      {"smallest integer", Value::int64(std::numeric_limits<std::int64_t>::min()),
       R"({"state":"value","value":{"type":"int64","value":"-9223372036854775808"}})"},
      {"unique id", Value::unique_id(4'294'967'295u),
       R"({"state":"value","value":{"type":"unique-id","value":"4294967295"}})"},
      {"float", Value::float64(0.1), R"({"state":"value","value":{"type":"float64","value":0.1}})"},
      {"boolean", Value::boolean(false),
       R"({"state":"value","value":{"type":"boolean","value":false}})"},
      {"text", Value::string("a\"b"),
       R"({"state":"value","value":{"type":"string","value":"a\"b"}})"},
      {"date", Value::date_time(*engine::make_date(2024, 2, 9)),
       R"({"state":"value","value":{"type":"date","value":"2024-02-09"}})"},
      {"date past year 9999", Value::date_time(*engine::make_date(12345, 1, 2)),
       R"({"state":"value","value":{"type":"date","value":"+12345-01-02"}})"},
      {"date before year 0", Value::date_time(*engine::make_date(-1, 12, 31)),
       R"({"state":"value","value":{"type":"date","value":"-0001-12-31"}})"},
      {"whole second", timestamp_at(1, 0),
       R"({"state":"value","value":{"type":"timestamp","value":"2024-03-01 12:30:01"}})"},
      {"1.5 seconds past the minute", timestamp_at(1, 500'000'000),
       R"({"state":"value","value":{"type":"timestamp","value":"2024-03-01 12:30:01.500"}})"},
      {"one microsecond", timestamp_at(0, 1'000),
       R"({"state":"value","value":{"type":"timestamp","value":"2024-03-01 12:30:00.000001"}})"},
      {"one nanosecond", timestamp_at(59, 1),
       R"({"state":"value","value":{"type":"timestamp","value":"2024-03-01 12:30:59.000000001"}})"},
      {"point", Value::point(59.9, -10.5),
       R"({"state":"value","value":{"type":"point","value":{"lat":59.9,"lon":-10.5}}})"},
      {"duration", Value::duration({-1, 2, 9'007'199'254'740'993}),
       R"({"state":"value","value":{"type":"duration","value":{"months":-1,"days":2,"seconds":"9007199254740993"}}})"},
      {"map in stored order", map_of({{"b", Value::int64(2)}, {"a", Value::list({})}}),
       R"({"state":"value","value":{"type":"map","value":[["a",{"type":"list","value":[]}],["b",{"type":"int64","value":"2"}]]}})"},
      {"empty map", map_of({}), R"({"state":"value","value":{"type":"map","value":[]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_of(cell_from_value(c.value)), c.expected);
  }
}

TEST(CellFromValue, TurnsEachLimitIntoACellState) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  engine::NodeValue node;
  node.id = 1;
  node.labels = {"Person"};
  const std::string unavailable =
      R"({"state":"unavailable","reason":"non-finite or graph-reference value"})";
  std::string quotes(3900, '"');
  quotes += std::string(100, 'q');
  struct Case {
    std::string name;
    Value value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"4,065 bytes", Value::string(std::string(4065, 'x')),
       truncated_json(std::string(256, 'x'), "value exceeds 4096 byte conversion budget")},
      {"a long text previews characters", Value::string(two_byte_text(2100)),
       truncated_json(two_byte_text(256), "value exceeds 4096 byte conversion budget")},
      {"4,000 bytes mostly quotation marks", Value::string(quotes),
       truncated_json(quotes.substr(0, 256), "serialized value exceeds 4096 bytes")},
      {"65 integers", ints(65), truncated_json("65 items", "collection exceeds 64 entries")},
      {"200 texts fail on their count first", texts(200, 30),
       truncated_json("200 items", "collection exceeds 64 entries")},
      {"64 texts of 40 bytes pass the budget partway", texts(64, 40),
       truncated_json("64 items", "value exceeds 4096 byte conversion budget")},
      {"nine nested lists", nested_lists(9, Value::int64(1)),
       truncated_json("1 items", "value exceeds nesting limit")},
      {"65 map entries",
       [] {
         std::vector<engine::PropEntry> entries;
         for (int i = 0; i < 65; ++i) entries.push_back({"k" + std::to_string(i), Value::int64(i)});
         return map_of(std::move(entries));
       }(),
       truncated_json("65 fields", "collection exceeds 64 entries")},
      {"a 5,000-byte key", map_of({{std::string(5000, 'k'), Value::int64(1)}}),
       truncated_json("1 fields", "map key exceeds byte budget")},
      {"infinite float", Value::float64(inf), unavailable},
      {"NaN float", Value::float64(nan), unavailable},
      {"NaN point coordinate", Value::point(nan, 1.0), unavailable},
      {"node", Value::node(node), unavailable},
      {"node reference", Value::node_ref(3), unavailable},
      {"path", Value::path({}), unavailable},
      {"relationship", Value::relationship({}), unavailable},
      {"infinity inside a list", Value::list({Value::int64(1), Value::float64(-inf)}), unavailable},
      {"node inside a map inside a list", Value::list({map_of({{"n", Value::node(node)}})}),
       unavailable},
      {"the first failure ends the list",
       Value::list({Value::float64(inf), Value::string(std::string(5000, 'x'))}), unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_of(cell_from_value(c.value)), c.expected);
  }
}

TEST(CellFromValue, ConvertsRightUpToEachLimit) {
  struct Case {
    std::string name;
    Value value;
  };
  const std::vector<Case> cases = {
      {"4,064 plain bytes cost exactly the budget", Value::string(std::string(4064, 'x'))},
      {"64 integers", ints(64)},
      {"eight nested lists around an integer", nested_lists(8, Value::int64(1))},
      {"nine nested lists around nothing", nested_lists(8, Value::list({}))},
      {"a key that just fits", map_of({{std::string(4096 - 32 - 32, 'k'), Value::int64(1)}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cell_from_value(c.value).state(), RecordCellState::Value);
  }
}

TEST(TypedValueWithinBudget, TakesUnitsBeforeLookingInside) {
  struct Case {
    std::string name;
    Value value;
    std::uint32_t depth;
    std::uint32_t budget;
    std::string outcome;
    std::uint32_t left;
  };
  const std::vector<Case> cases = {
      {"a scalar costs 32", Value::boolean(true), 0, 100, "boolean", 68},
      {"a text costs 32 and its bytes", Value::string("abcd"), 0, 100, "string", 64},
      {"a map key costs its bytes", map_of({{"key", Value::int64(1)}}), 0, 100, "map", 33},
      {"exactly the budget", Value::string("ab"), 0, 34, "string", 0},
      {"one unit short", Value::string("ab"), 0, 33, "value exceeds 4096 byte conversion budget",
       33},
      {"the key before its value", map_of({{"key", Value::int64(1)}}), 0, 34,
       "map key exceeds byte budget", 2},
      {"depth 8", Value::int64(1), 8, 100, "int64", 68},
      {"depth 9 before the budget", Value::int64(1), 9, 0, "value exceeds nesting limit", 0},
      {"the budget before the kind", Value::float64(std::numeric_limits<double>::infinity()), 0, 31,
       "value exceeds 4096 byte conversion budget", 31},
      {"a list's size after its units", ints(65), 0, 100, "collection exceeds 64 entries", 68},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t budget = c.budget;
    const auto converted = typed_value_within_budget(c.value, c.depth, budget);
    EXPECT_EQ(converted ? std::string(typed_value_type_name(converted->type()))
                        : std::string(converted.error()),
              c.outcome);
    EXPECT_EQ(budget, c.left);
  }
}

TEST(TruncatedCell, PreviewsByKind) {
  struct Case {
    std::string name;
    Value value;
    std::string preview;
  };
  const std::vector<Case> cases = {
      {"short text whole", Value::string("abc"), "abc"},
      {"300 characters", Value::string(two_byte_text(300)), two_byte_text(256)},
      {"list", ints(3), "3 items"},
      {"empty list", Value::list({}), "0 items"},
      {"map", map_of({{"a", Value::null()}, {"b", Value::null()}}), "2 fields"},
      {"integer", Value::int64(5), "value omitted"},
      {"point", Value::point(1, 2), "value omitted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(truncated_cell(c.value, "some reason"),
              RecordCell::truncated(c.preview, "some reason"));
  }
}

}  // namespace
}  // namespace bounded_cell_tests
}  // namespace tarnel::visual
