#pragma once
// Writing a geometry as compact OGC Well-Known Text: the upper-case type word directly followed by
// its parenthesised lists (POLYGON((0 0,1 0,1 1,0 0)), MULTIPOLYGON(((0 0,1 0,1 1,0 0)))); x, one
// space, y; coordinates, rings and members separated by a comma without spaces; an empty geometry
// as its type word and " EMPTY". Numbers take the shortest decimal form that reads back to the
// same 64-bit value, never an exponent, and whole numbers no fractional part (1, 0.1, 1000000).
// MULTIPOINT members are parenthesised. A rectangle or a triangle is written as its POLYGON, a
// single segment as its LINESTRING.
//
// Pure; any thread.

#include <string>

#include "engine/graph/cypher/geometry/spatial_containment.h"

namespace tarnel::engine::cypher {

[[nodiscard]] std::string geometry_to_wkt(const Geometry& geometry);

// One coordinate number as the writer writes it.
[[nodiscard]] std::string wkt_number(double value);

}  // namespace tarnel::engine::cypher
