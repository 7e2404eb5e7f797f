#pragma once
// Whether a value is of the type an ontology declaration names for a property. Type names are
// compared lower-cased (ASCII) in alias groups, each accepting these value kinds:
//   "str", "string"                          String
//   "int", "i64", "int64", "integer"         Int64
//   "f64", "float", "double", "number"       Float64 and Int64 (an integer is a number)
//   "bool"                                   Boolean
//   "date"                                   DateTime and Timestamp
//   "list", "array"                          List
//   "point"                                  Point
//   "null"                                   Null
// Any other type name accepts every value. Pure; any thread.

#include <string_view>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

[[nodiscard]] bool value_matches_type_name(ValueKind kind, std::string_view type_name);

}  // namespace tarnel::engine::cypher
