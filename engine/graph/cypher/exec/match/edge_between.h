#pragma once
// Whether two nodes are joined by an edge of a pattern's relationship: the test that stands in for
// a hop whose far end is already bound, where only the edge's existence matters (a pattern that
// closes a cycle, an EXISTS between two bound nodes).
//
// The test reads the shorter of the near node's list in the pattern's direction and the far
// node's list in the opposite one, so that a hub at either end costs nothing: on a mapped graph
// the per-type sorted lists of its connection index, on a directory the stored lists (cut to the
// type's part when long and sorted by type) and then the lists of edges added since opening; on
// a memory graph (and a mapped one for any type) the two unsorted lists are walked by their
// links, the source's alone for its first 16 edges, then one edge of each in turn until one ends.
// Only the connection types are tested; an edge's properties, its conditions and the nodes' labels
// are the caller's.
//
// Thread safety: a test is read-only once made and may be shared by threads; it reads the backend
// and borrows no record (no read scope is needed). It must not outlive the backend nor be used
// across a write to it.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {

class EdgeTest {
 public:
  // `backend` is the resolved backend (Recording wrappers looked through).
  EdgeTest(const GraphBackend& backend, PatternDirection direction, ConnectionTypeKeys types);

  // Whether an edge of an admitted type leads from `near` to `far` (Outgoing), from `far` to
  // `near` (Incoming), or either (Both). A self-loop joins a node to itself in every direction.
  [[nodiscard]] bool joins(std::uint32_t near, std::uint32_t far) const;

 private:
  [[nodiscard]] bool from_to(std::uint32_t source, std::uint32_t target) const;
  [[nodiscard]] bool indexed_from_to(std::uint32_t source, std::uint32_t target) const;
  [[nodiscard]] bool disk_from_to(std::uint32_t source, std::uint32_t target) const;
  [[nodiscard]] bool slots_from_to(std::uint32_t source, std::uint32_t target) const;
  [[nodiscard]] bool walked_from_to(std::uint32_t source, std::uint32_t target) const;

  const GraphBackend* backend_;
  PatternDirection direction_;
  ConnectionTypeKeys types_;
  const MappedGraph* mapped_ = nullptr;                          // a mapped graph with named types
  std::vector<std::shared_ptr<const ConnectionIndex>> indexes_;  // its index of each type
  const DiskGraph* disk_ = nullptr;
  const StableGraph* slots_ = nullptr;  // the edges of a memory, mapped or forked graph
};

}  // namespace tarnel::engine::cypher
