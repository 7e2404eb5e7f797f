#pragma once
// Reading OGC Well-Known Text into the engine's geometry model.
//
// The text is one geometry: a type word (POINT, LINESTRING, POLYGON, MULTIPOINT, MULTILINESTRING,
// MULTIPOLYGON or GEOMETRYCOLLECTION, without regard to ASCII case), optionally a dimension word
// (Z, M or ZM, also joined to the type word), then EMPTY or the parenthesised coordinates. Only x
// and y are kept; polygon rings are closed (the first coordinate is appended when the last
// differs). Members of a MULTIPOINT may be written with or without their own parentheses.
// Collections nest at most 64 levels deep.
//
// A failure is the text "Invalid WKT: " followed by the reader's error in its debug form:
// InvalidWKT("<description>") for a syntax error (a text that does not begin with a word gives
// InvalidWKT("Invalid WKT format"), an unknown type word InvalidWKT("Invalid type encountered")),
// or PointConversionError for an empty point, which has no coordinate to give.
//
// Pure; any thread.

#include <memory>
#include <string>
#include <string_view>

#include "engine/base/result.h"
#include "engine/graph/cypher/geometry/spatial_containment.h"

namespace tarnel::engine::cypher {

// Parsed geometries are shared read-only between caches and values.
using SharedGeometry = std::shared_ptr<const Geometry>;

[[nodiscard]] Result<Geometry, std::string> parse_wkt_geometry(std::string_view text);

}  // namespace tarnel::engine::cypher
