/*
 * Renders a value as text by appending to a string the caller owns, with one branch for each value
 * kind. value_text_form runs the same append on an empty string, so both entry points give
 * identical text. Nodes, relationships, paths, lists and maps go whole to format_value, with the
 * same timestamp format that a lone timestamp gets.
 */
#include "engine/graph/cypher/values/text_form.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::engine::cypher {

// A 2.0 whose shortest digits are "2" becomes "2.0", while 2.5 differs from its truncation and is
// left alone. The finiteness test is needed because an infinity equals its own truncation and
// would otherwise gain a ".0".
std::string float_text_form(double x) {
  std::string text = shortest_float_text(x);
  // The shortest digits of an integral value carry no point; its text form keeps one decimal.
  if (std::isfinite(x) && x == std::trunc(x)) text += ".0";
  return text;
}

void append_value_text_form(std::string& out, const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId:
      fmt::format_to(std::back_inserter(out), "{}", value.as_unique_id());
      return;
    case ValueKind::Int64:
      fmt::format_to(std::back_inserter(out), "{}", value.as_int64());
      return;
    case ValueKind::Float64:
      out += float_text_form(value.as_float64());
      return;
    case ValueKind::String:
      out += value.as_string();
      return;
    case ValueKind::Boolean:
      out += value.as_boolean() ? "true" : "false";
      return;
    case ValueKind::DateTime:
      out += format_date(value.as_date_time(), "%Y-%m-%d");
      return;
    case ValueKind::Timestamp:
      out += format_timestamp(value.as_timestamp(), kTimestampFormatWithFraction);
      return;
    case ValueKind::Point:
      // Coordinates bypass float_text_form, so the ".0" is not added to them.
      fmt::format_to(std::back_inserter(out), "point({}, {})",
                     shortest_float_text(value.as_point().lat),
                     shortest_float_text(value.as_point().lon));
      return;
    case ValueKind::Null:
      out += "null";
      return;
    case ValueKind::NodeRef:
      fmt::format_to(std::back_inserter(out), "node#{}", value.as_node_ref());
      return;
    case ValueKind::Duration: {
      const Duration& d = value.as_duration();
      fmt::format_to(std::back_inserter(out), "duration(M={}, D={}, S={})", d.months, d.days,
                     d.seconds);
      return;
    }
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map:
      out += format_value(value, kTimestampFormatWithFraction);
      return;
  }
}

std::string value_text_form(const Value& value) {
  std::string out;
  append_value_text_form(out, value);
  return out;
}

}  // namespace tarnel::engine::cypher
