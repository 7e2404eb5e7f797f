/*
 * Writes filter arguments out as JSON value trees and checks both their meaning and their exact
 * text. A shared list with one filter of each kind is serialized, read back by the subset filter
 * reader and compared with the direct conversion of each argument. Other tests pin the text of
 * whole filters, of single scalars and of optional bounds, where key order and the treatment of
 * empty values become visible.
 */
#include "visual-cli/mcp/filter_arg_value.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "visual-cli/request/subset_filter_reader.h"
#include "visual-core/protocol/wire_subset_values.h"

namespace tarnel::server {
namespace filter_arg_value_tests {
namespace {

namespace json = engine::json;
using visual::FieldRef;
using visual::TypedValue;

ScalarArg scalar(ScalarArg::Payload payload) { return ScalarArg{std::move(payload)}; }

FieldArg property(std::string name) { return FieldArg{FieldRef::Property{std::move(name)}}; }

// One filter of each of the six kinds, with every scalar form among them.
std::vector<FilterArg> one_of_each_kind() {
  // The order is relied on: Texts picks entries by position, 2 for the numeric range and 5 for
  // hide-isolated. The two 64-bit integers sit at the ends of the unsigned and signed ranges and
  // are carried as text, so no digits are lost on the way.
  return {
      {"t", true, {PredicateArg::Type{{"Person", "City"}}}},
      {"c",
       false,
       {PredicateArg::Category{
           FieldArg{FieldRef::Derived{"calc-g-2", "out"}},
           {scalar(TypedValue::UniqueId{"18446744073709551615"}),
            scalar(TypedValue::Int64{"-9223372036854775808"}), scalar(TypedValue::Float64{2.5}),
            scalar(TypedValue::String{"Oslo \"N\""}), scalar(TypedValue::Boolean{false}),
            scalar(TypedValue::Date{"2024-02-29"}),
            scalar(TypedValue::Timestamp{"2024-02-29T10:00:00Z"}),
            scalar(TypedValue::Point{59.9, 10.7}), scalar(TypedValue::Duration{-1, 0, "-30"})},
           true,
           false}}},
      {"r",
       true,
       {PredicateArg::NumericRange{property("age"), scalar(TypedValue::Int64{"18"}), std::nullopt,
                                   false, true}}},
      {"m", true, {PredicateArg::Missing{property("email"), false, false}}},
      {"l", true, {PredicateArg::Relation{{"KNOWS"}}}},
      {"h", true, {PredicateArg::HideIsolated{}}},
  };
}

TEST(FilterArgValue, EachKindReadsBackAsTheFilterGiven) {
  const std::vector<FilterArg> filters = one_of_each_kind();
  const json::Value tree = serialize_subset_filters_to_value(filters);
  auto back = deserialize_subset_filters_from_value(tree);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // A size mismatch has to stop the test, as the loop below indexes both lists.
  ASSERT_EQ(back->size(), filters.size());
  for (std::size_t i = 0; i < filters.size(); ++i) {
    SCOPED_TRACE(filters[i].id);
    EXPECT_EQ((*back)[i], subset_filter_from_arg(filters[i]));
  }
  // An argument and the filter it becomes have one text.
  EXPECT_EQ(json::to_json_text(tree),
            json::to_json_text(visual::serialize_subset_filter_list_to_value(*back)));
}

TEST(FilterArgValue, Texts) {
  const std::vector<FilterArg> filters = one_of_each_kind();
  // An empty bound is written as `"max":null` rather than left out, and enabled and both flags are
  // written even when they hold their defaults. Keys come out in alphabetical order.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {2,
       R"({"enabled":true,"id":"r","predicate":{"field":{"kind":"property","name":"age"},"include_missing":true,"include_null":false,"kind":"numeric-range","max":null,"min":{"type":"int64","value":"18"}}})"},
      {5, R"({"enabled":true,"id":"h","predicate":{"kind":"hide-isolated"}})"},
  };
  const json::Value tree = serialize_subset_filters_to_value(filters);
  for (const auto& [index, text] : cases) {
    SCOPED_TRACE(index);
    EXPECT_EQ(json::to_json_text(tree.as_array().at(index)), text);
  }
  // No filters at all still gives an array, not null.
  EXPECT_EQ(json::to_json_text(serialize_subset_filters_to_value({})), "[]");
}

TEST(FilterArgValue, Scalars) {
  // A whole double keeps its fraction, `2.0`, so it still reads as floating point. JSON has no
  // infinity, so that value turns into null. The duration's parts are months, days and seconds in
  // that order: {-1, 0, "-30"} gives months -1, days 0 and seconds "-30".
  const std::vector<std::pair<ScalarArg, std::string>> cases = {
      {scalar(TypedValue::Float64{2.0}), R"({"type":"float64","value":2.0})"},
      {scalar(TypedValue::Float64{std::numeric_limits<double>::infinity()}),
       R"({"type":"float64","value":null})"},
      {scalar(TypedValue::Point{59.9, 10.7}),
       R"({"type":"point","value":{"lat":59.9,"lon":10.7}})"},
      {scalar(TypedValue::Duration{-1, 0, "-30"}),
       R"({"type":"duration","value":{"days":0,"months":-1,"seconds":"-30"}})"},
      {scalar(TypedValue::UniqueId{"7"}), R"({"type":"unique-id","value":"7"})"},
      {scalar(TypedValue::Boolean{true}), R"({"type":"boolean","value":true})"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(json::to_json_text(serialize_scalar_arg_to_value(value)), text);
  }
  json::Object bounds;
  // An empty scalar still adds its key, with null as the value. Min is added before max, yet max
  // comes first in the text, so the output does not follow insertion order.
  serialize_optional_scalar_arg_field_to_value(bounds, "min", std::nullopt);
  serialize_optional_scalar_arg_field_to_value(bounds, "max", scalar(TypedValue::Int64{"-1"}));
  // The object is moved into the value, so bounds must not be used after this.
  EXPECT_EQ(json::to_json_text(json::Value(std::move(bounds))),
            R"({"max":{"type":"int64","value":"-1"},"min":null})");
}

}  // namespace
}  // namespace filter_arg_value_tests
}  // namespace tarnel::server
