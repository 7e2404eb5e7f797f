#pragma once
// The rings of a TopoJSON topology's "land" object: the document's quantized arcs (decoded by
// `topojson_arc_points`) stitched into closed outlines by the polygons' arc reference lists.
//
// A reference i >= 0 names arc i, a reference i < 0 names arc -i - 1 walked backwards (TopoJSON's
// one's complement). A ring is its first arc with points, then each further arc without its first
// point (the junction the two share). References that are no integer or past the last arc are
// skipped; a ring of fewer than three points is dropped. Polygons, multi-polygons and geometry
// collections (to any depth) hold rings; other geometry types hold none.
//
// Pure; may run on any thread.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-core/render/geo/topojson_arcs.h"

namespace tarnel::visual {

// A closed outline, (longitude, latitude) per point, its last point equal to its first when the
// document closes it.
using LandRing = std::vector<ArcPoint>;

// Every ring of objects.land, polygon by polygon, outer rings and holes alike, in document order.
// None when the text is not one JSON object (whitespace may follow it), "transform" lacks a scale
// or translate pair, "arcs" is malformed, "objects" or its "land" is missing, or no ring results.
[[nodiscard]] std::optional<std::vector<LandRing>> topojson_decode(std::string_view document);

// One ring from an array of arc references over decoded arcs; none when it has under three
// points.
[[nodiscard]] std::optional<LandRing> topojson_ring(const engine::json::Array& references,
                                                    const std::vector<std::vector<ArcPoint>>& arcs);

}  // namespace tarnel::visual
