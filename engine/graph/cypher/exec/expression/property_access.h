#pragma once
// Property access: n.p on a variable (`PropertyAccess`) and (expr).p on a computed value
// (`ExprPropertyAccess`).
//
// n.p looks the variable up as a node binding (one property read through the node's view or the
// disk readers, never a whole node value), an edge binding ("type" and "connection_type" give
// the type name), a path binding ("hops" and "length" give the hop count) and last as a projected
// value. Both forms apply the node types' id and title aliases (n.code reads the id where a type
// declares code its id field) and give components of dates, durations and points.
//
// The two forms differ on values: a projected scalar without the property is itself (WITH 5 AS x
// gives x.foo = 5), a computed one Null; a projected text is read as map text "{a: 1}", a computed
// one also as a date text; a projected date knows only day, month and year, a computed one also
// dayOfWeek, dayOfYear, epochSeconds and a zero hour, minute and second.
//
// Nothing is an error except a damaged graph (a node type key the interner does not hold).
// Thread safety: reads only; the alias key set is built once per executor.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<Value, EngineError> evaluate_property_access(const CypherExecutor& executor,
                                                                  std::string_view variable,
                                                                  std::string_view property,
                                                                  const ResultRow& row);

// The property of a computed value, as (expr).p reads it.
[[nodiscard]] Result<Value, EngineError> computed_value_property(const CypherExecutor& executor,
                                                                 const Value& value,
                                                                 std::string_view property);

// A point's coordinate: "x", "lon", "lng", "long", "longitude" the longitude; "y", "lat",
// "latitude" the latitude; Null for other names and other kinds.
[[nodiscard]] Value point_component(const Value& value, std::string_view name);

// "year", "month" or "day" of a text that reads whole as "%Y-%m-%d" or "%Y-%m-%dT%H:%M:%S"; none
// when the text reads as neither, Null for other names.
[[nodiscard]] std::optional<Value> date_component_of_text(std::string_view text,
                                                          std::string_view name);

// Seconds from 1970-01-01T00:00:00 to the start of the date.
[[nodiscard]] std::int64_t date_epoch_seconds(Date date);

}  // namespace tarnel::engine::cypher
