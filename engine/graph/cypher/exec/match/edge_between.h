#pragma once
// Whether two nodes are joined by an edge of a pattern's relationship: the test that stands in for
// a hop whose far end is already bound, where only the edge's existence matters (a pattern that
// closes a cycle, an EXISTS between two bound nodes).
//
// The test walks the near node's list in the pattern's direction and the far node's list in the
// opposite one in turn, one edge of each, and stops at the first edge that joins the two or when
// either list ends: its cost is twice the shorter list, whatever the degrees and whichever node
// is a hub. Only the connection types are tested; an edge's properties, its conditions and the
// nodes' labels are the caller's.
//
// Thread safety: reads the backend only, and borrows no record (no read scope is needed).

#include <cstdint>

#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {

// Whether an edge that `types` admits leads from `near` to `far` (Outgoing), from `far` to `near`
// (Incoming), or either (Both). A self-loop joins a node to itself in every direction.
[[nodiscard]] bool edge_joins(const GraphBackend& backend, std::uint32_t near, std::uint32_t far,
                              PatternDirection direction, const ConnectionTypeKeys& types);

}  // namespace tarnel::engine::cypher
