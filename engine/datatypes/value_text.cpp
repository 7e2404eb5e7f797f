/*
 * Writes values as text, for display and for exports. `append_head` prints what a value shows by
 * itself; `format_value` runs it over the steps of a `ValueWalker` and adds the commas, keys and
 * closing brackets around it. `value_to_export_text` words scalars its own way and hands the
 * nested kinds to `format_value`. Points print their coordinates through `shortest_float_text` in
 * either form, and exported floats use it as well.
 */
#include "engine/datatypes/value_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_walker.h"

namespace tarnel::engine {

namespace {

// The text of a value outside nested values; for lists and maps only the opening bracket.
void append_head(std::string& out, const Value& v, std::string_view time_format) {
  auto it = std::back_inserter(out);
  switch (v.kind()) {
    case ValueKind::UniqueId:
      fmt::format_to(it, "{}", v.as_unique_id());
      break;
    case ValueKind::Int64:
      fmt::format_to(it, "{}", v.as_int64());
      break;
    case ValueKind::Float64:
      if (std::isnan(v.as_float64())) {
        out += "NULL";
      } else {
        // 2 prints as 2.00 and an infinity as inf; of the floats, only NaN becomes NULL.
        fmt::format_to(it, "{:.2f}", v.as_float64());
      }
      break;
    case ValueKind::String:
      out.push_back('"');
      out += v.as_string();
      out.push_back('"');
      break;
    case ValueKind::Boolean:
      out += v.as_boolean() ? "true" : "false";
      break;
    case ValueKind::DateTime:
      out.push_back('"');
      out += format_date(v.as_date_time(), "%Y-%m-%d");
      out.push_back('"');
      break;
    case ValueKind::Point:
      fmt::format_to(it, "point({}, {})", shortest_float_text(v.as_point().lat),
                     shortest_float_text(v.as_point().lon));
      break;
    case ValueKind::Null:
      out += "NULL";
      break;
    case ValueKind::NodeRef:
      fmt::format_to(it, "node#{}", v.as_node_ref());
      break;
    case ValueKind::Duration:
      fmt::format_to(it, "duration(months={}, days={}, seconds={})", v.as_duration().months,
                     v.as_duration().days, v.as_duration().seconds);
      break;
    case ValueKind::Node: {
      const NodeValue& n = v.as_node();
      // Doubled braces print one brace each. Labels A and B with id 7 give (:A:B {id: 7}); without
      // labels the colon stays: (: {id: 7}).
      fmt::format_to(it, "(:{} {{id: {}}})", fmt::join(n.labels, ":"), n.id);
      break;
    }
    case ValueKind::Relationship: {
      const RelValue& r = v.as_relationship();
      fmt::format_to(it, "[:{} {{id: {}, start: {}, end: {}}}]", r.rel_type, r.id, r.start_id,
                     r.end_id);
      break;
    }
    case ValueKind::Path:
      fmt::format_to(it, "path(nodes={}, rels={})", v.as_path().nodes.size(),
                     v.as_path().rels.size());
      break;
    case ValueKind::List:
      // The closing bracket comes from `format_value` when the walk reaches the end of the list;
      // maps work alike.
      out.push_back('[');
      break;
    case ValueKind::Map:
      out.push_back('{');
      break;
    case ValueKind::Timestamp:
      out.push_back('"');
      out += format_timestamp(v.as_timestamp(), time_format);
      out.push_back('"');
      break;
  }
}

}  // namespace

std::string shortest_float_text(double x) {
  // Non-finite values leave first: they have no digits or exponent for the steps below to take
  // apart.
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The shortest round-trip digits, laid out in plain decimal notation (no exponent).
  char buf[64];
  // The longest such text, for example -1.7976931348623157e+308, has 24 characters, so the buffer
  // always suffices.
  auto res = std::to_chars(buf, buf + sizeof(buf), x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // `from_chars` accepts a leading minus but not a plus.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // The value is 0.d1d2...dn times ten to the power of `point`.
  int point = exponent + 1;
  auto n = static_cast<int>(digits.size());
  if (point <= 0) {
    // 1e-7 has digits "1" and point -6: "0.", then six zeros, then "1" gives 0.0000001.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    // 1500 is 1.5e+03: digits "15", point 4, so two zeros are appended.
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    // 12.5 is 1.25e+01: digits "125", point 2, so the dot goes after "12".
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

std::string format_value(const Value& value, std::string_view time_format) {
  std::string out;
  if (value.kind() != ValueKind::List && value.kind() != ValueKind::Map) {
    append_head(out, value, time_format);  // nothing nested is printed: no walk needed
    return out;
  }
  // Per open list or map: whether an item has been written yet.
  struct Open {
    // Decides where the comma is written: before the value in a list, before the key in a map,
    // whose value directly follows its key.
    bool is_list;
    bool has_item;
  };
  std::vector<Open> open;
  ValueWalker walk(value);
  while (!walk.done()) {
    WalkEvent e = walk.next();
    switch (e.step) {
      case WalkStep::Value: {
        // The outermost value finds `open` empty and gets no comma.
        if (!open.empty() && open.back().is_list) {
          if (open.back().has_item) out += ", ";
          open.back().has_item = true;
        }
        append_head(out, *e.value, time_format);
        ValueKind k = e.value->kind();
        if (k == ValueKind::List || k == ValueKind::Map) {
          // Pushed after the separator was handled, so the item counts for the parent and the new
          // container starts without one.
          open.push_back(Open{k == ValueKind::List, false});
        } else {
          // For a scalar this does nothing. For a node it drops the property map, whose end would
          // otherwise print a brace and pop an `open` entry that was never pushed for it.
          walk.skip();  // nodes, relationships and paths print their heads only
        }
        break;
      }
      case WalkStep::Key:
        if (open.back().has_item) out += ", ";
        open.back().has_item = true;
        out += e.key;
        out += ": ";
        break;
      case WalkStep::ListEnd:
        out.push_back(']');
        open.pop_back();
        break;
      case WalkStep::MapEnd:
        out.push_back('}');
        open.pop_back();
        break;
      default:
        break;
    }
  }
  return out;
}

std::string value_to_export_text(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId:
      return fmt::format("{}", value.as_unique_id());
    case ValueKind::Int64:
      return fmt::format("{}", value.as_int64());
    case ValueKind::Float64:
      // NaN and infinities are spelled out here, while `format_value` shows NaN as NULL.
      return shortest_float_text(value.as_float64());
    case ValueKind::String:
      return std::string(value.as_string());
    case ValueKind::Boolean:
      return value.as_boolean() ? "true" : "false";
    case ValueKind::DateTime:
      return format_date(value.as_date_time(), "%Y-%m-%d");
    case ValueKind::Point:
      return fmt::format("point({}, {})", shortest_float_text(value.as_point().lat),
                         shortest_float_text(value.as_point().lon));
    case ValueKind::Null:
      return std::string();
    case ValueKind::NodeRef:
      return fmt::format("node#{}", value.as_node_ref());
    case ValueKind::Duration:
      return fmt::format("duration(M={}, D={}, S={})", value.as_duration().months,
                         value.as_duration().days, value.as_duration().seconds);
    case ValueKind::Timestamp:
      // A space separates date and time here; a timestamp inside a list goes through
      // `format_value` and gets the pattern with "T", in quotes.
      return format_timestamp(value.as_timestamp(), "%Y-%m-%d %H:%M:%S%.f");
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map:
      break;
  }
  return format_value(value, kTimestampFormatWithFraction);
}

}  // namespace tarnel::engine
