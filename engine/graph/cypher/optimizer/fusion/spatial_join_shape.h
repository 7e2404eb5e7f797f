#pragma once
// The shape of a spatial containment join: MATCH (c:Area), (p:City) WHERE contains(c, p) [AND
// rest], which the spatial join answers from the container geometries' bounding boxes instead of
// testing every pair. The contains test must be the WHERE itself or one of the two direct operands
// of its top-level AND (the other operand is the remainder); the probe is a point variable or
// centroid(v). Each side is a one-node pattern with a variable and one label and nothing else
// (a condition on the node would be lost), whose label test needs no secondary labels.

#include <optional>
#include <string>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

struct ContainsPredicate {
  std::string container_var;
  std::string probe_var;
  SpatialProbeKind probe_kind = SpatialProbeKind::Location;
  std::optional<Predicate> remainder;
};

struct SpatialJoinSide {
  std::string variable;
  std::string node_type;
};

[[nodiscard]] std::optional<ContainsPredicate> find_contains_predicate(const Predicate& predicate);

[[nodiscard]] std::optional<SpatialJoinSide> spatial_join_side(const Pattern& pattern,
                                                               const DirGraph& graph);

// The container type's spatial configuration names a geometry property, and the probe type's a
// geometry property (centroid probes) or a location (point probes).
[[nodiscard]] bool spatial_types_ok(const DirGraph& graph, const std::string& container_type,
                                    const std::string& probe_type, SpatialProbeKind probe_kind);

}  // namespace tarnel::engine::cypher
