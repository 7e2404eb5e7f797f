/*
 * Lower-cases the declared name and tries the alias groups in turn; the first one holding the name
 * decides by the value's kind.
 */
#include "engine/graph/cypher/procedures/value_type_match.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {
namespace {

template <std::size_t N>
bool one_of(const std::string& name, const std::array<std::string_view, N>& aliases) {
  return std::ranges::find(aliases, name) != aliases.end();
}

}  // namespace

bool value_matches_type_name(ValueKind kind, std::string_view type_name) {
  const std::string name = ascii_lower(type_name);
  using Names2 = std::array<std::string_view, 2>;
  using Names4 = std::array<std::string_view, 4>;
  if (one_of(name, Names2{"str", "string"})) return kind == ValueKind::String;
  if (one_of(name, Names4{"int", "i64", "int64", "integer"})) return kind == ValueKind::Int64;
  // Widening goes one way: the integer 3 passes as "number", but 3.0 fails as "int" in the group
  // above.
  if (one_of(name, Names4{"f64", "float", "double", "number"})) {
    return kind == ValueKind::Float64 || kind == ValueKind::Int64;
  }
  if (name == "bool") return kind == ValueKind::Boolean;
  if (name == "date") return kind == ValueKind::DateTime || kind == ValueKind::Timestamp;
  if (one_of(name, Names2{"list", "array"})) return kind == ValueKind::List;
  if (name == "point") return kind == ValueKind::Point;
  // The only recognized name that accepts Null; "string" or "date" rejects it.
  if (name == "null") return kind == ValueKind::Null;
  // Must stay last: an unrecognized name such as "varchar" lands here and accepts even Null.
  return true;
}

}  // namespace tarnel::engine::cypher
