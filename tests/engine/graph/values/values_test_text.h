#pragma once
// Compact texts of node and relationship values for the value tests.

#include <string>

#include "engine/datatypes/value.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::engine::values_test {

// The display text with texts in single quotes, which keeps expectations readable.
inline std::string single_quoted(std::string text) {
  for (char& c : text) {
    if (c == '"') c = '\'';
  }
  return text;
}

inline std::string map_text(const PropMap& map) {
  std::string out = "{";
  for (const PropEntry& e : map.entries()) {
    if (out.size() > 1) out += ", ";
    out += e.name + ": " + single_quoted(format_value(e.value, kTimestampFormatSeconds));
  }
  return out + "}";
}

// "#3 :A:B {id: 'x', title: NULL, type: 'A'}".
inline std::string node_text(const NodeValue& n) {
  std::string out = "#" + std::to_string(n.id) + " ";
  for (const std::string& label : n.labels) out += ":" + label;
  return out + " " + map_text(n.properties);
}

// "#2 0->1 :KNOWS {since: 3}".
inline std::string rel_text(const RelValue& r) {
  return "#" + std::to_string(r.id) + " " + std::to_string(r.start_id) + "->" +
         std::to_string(r.end_id) + " :" + r.rel_type + " " + map_text(r.properties);
}

}  // namespace tarnel::engine::values_test
