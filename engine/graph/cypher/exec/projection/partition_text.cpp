/*
 * Turns values into text by a switch on their kind and joins the texts of one row with a separator
 * byte. Scalars are formatted here, while containers and graph elements go to the general value
 * formatter.
 */
#include "engine/graph/cypher/exec/projection/partition_text.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::engine::cypher {

namespace {

// Infinity equals its own truncation, so the finite test is what keeps it from the ".1f" branch.
// For example, 2.0 gives "2.0", while 2.5 goes to the shortest form.
std::string float_text(double x) {
  if (std::isfinite(x) && x == std::trunc(x)) return fmt::format("{:.1f}", x);
  return shortest_float_text(x);
}

}  // namespace

std::string partition_value_text(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId:
      return std::to_string(value.as_unique_id());
    case ValueKind::Int64:
      return std::to_string(value.as_int64());
    case ValueKind::NodeRef:
      return fmt::format("node#{}", value.as_node_ref());
    case ValueKind::Float64:
      return float_text(value.as_float64());
    case ValueKind::String:
      return std::string(value.as_string());
    case ValueKind::Boolean:
      return value.as_boolean() ? "true" : "false";
    case ValueKind::DateTime:
      return format_date(value.as_date_time(), "%Y-%m-%d");
    case ValueKind::Timestamp:
      return format_timestamp(value.as_timestamp(), kTimestampFormatWithFraction);
    case ValueKind::Point:
      return fmt::format("point({}, {})", shortest_float_text(value.as_point().lat),
                         shortest_float_text(value.as_point().lon));
    case ValueKind::Duration: {
      const Duration& d = value.as_duration();
      return fmt::format("duration(M={}, D={}, S={})", d.months, d.days, d.seconds);
    }
    case ValueKind::Null:
      return "null";
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map:
      return format_value(value, kTimestampFormatWithFraction);
  }
  // Reached only by a kind that matches no case above.
  return {};
}

std::string partition_text(std::span<const Value> values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The separator goes between values only: 1 and "a" give "1", 0x1F, "a", and an empty span
    // gives an empty text.
    if (i > 0) out += '\x1F';
    out += partition_value_text(values[i]);
  }
  return out;
}

}  // namespace tarnel::engine::cypher
