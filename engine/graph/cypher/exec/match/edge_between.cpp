#include "engine/graph/cypher/exec/match/edge_between.h"

#include <optional>
#include <vector>

namespace tarnel::engine::cypher {
namespace {

// A list part from which narrowing to one type pays for its binary searches.
constexpr std::uint64_t kNarrowFrom = 64;

// Whether the entry is a live edge of an admitted type; its record is read only for an entry
// whose peer is the one sought.
bool live_admitted(const DiskGraph& disk, const CsrEntry& entry, const ConnectionTypeKeys& types) {
  if (entry.is_hole()) return false;
  const EdgeEndpoint ends = disk_edge_endpoint(disk, entry.edge);
  return !ends.is_deleted() && types.admits(ends.connection_type);
}

// A directory: the shorter of the two stored lists (cut to the type's part when it is long and
// the lists are sorted by type) is searched for the peer by the entries' peers alone, then the
// overflow list of the edges added since opening.
bool disk_edge_from_to(const DiskGraph& disk, std::uint32_t source, std::uint32_t target,
                       const ConnectionTypeKeys& types) {
  const CsrRange out = disk_csr_range(disk, source, Direction::Outgoing);
  const CsrRange in = disk_csr_range(disk, target, Direction::Incoming);
  const bool from_source = out.size() <= in.size();
  const Direction dir = from_source ? Direction::Outgoing : Direction::Incoming;
  CsrRange range = from_source ? out : in;
  if (range.size() >= kNarrowFrom && disk.csr_sorted_by_type &&
      types.kind == ConnectionTypeKeys::Kind::One) {
    range = narrow_csr_range(disk, dir, range, types.keys.front().value());
  }
  const std::uint32_t peer = from_source ? target : source;
  for (std::uint64_t p = range.begin; p < range.end; ++p) {
    const CsrEntry entry = disk_csr_entry(disk, dir, p);
    if (entry.peer == peer && live_admitted(disk, entry, types)) return true;
  }
  // An edge added since opening sits in both endpoints' overflow lists; one of them is enough.
  if (const auto* list = disk_overflow_list(disk, source, Direction::Outgoing)) {
    for (const CsrEntry& entry : *list) {
      if (entry.peer == target && live_admitted(disk, entry, types)) return true;
    }
  }
  return false;
}

// Whether an edge `source` -> `target` of an admitted type exists: `source`'s outgoing list and
// `target`'s incoming list walked in turn.
bool edge_from_to(const GraphBackend& backend, std::uint32_t source, std::uint32_t target,
                  const ConnectionTypeKeys& types) {
  if (const DiskGraph* disk = backend_disk_graph(backend)) {
    return disk_edge_from_to(*disk, source, target, types);
  }
  std::optional<std::uint64_t> narrowed;
  if (types.kind == ConnectionTypeKeys::Kind::One) narrowed = types.keys.front().value();
  NodeEdgeCursor out = storage_edges_directed_iter(backend, source, Direction::Outgoing, narrowed);
  NodeEdgeCursor in = storage_edges_directed_iter(backend, target, Direction::Incoming, narrowed);
  const auto joins = [&](const EdgeCursorStep& step) {
    return step.edge.source == source && step.edge.target == target &&
           types.admits(step.edge.connection_type);
  };
  while (true) {
    const std::optional<EdgeCursorStep> forward = out.next();
    if (!forward) return false;
    if (joins(*forward)) return true;
    const std::optional<EdgeCursorStep> backward = in.next();
    if (!backward) return false;
    if (joins(*backward)) return true;
  }
}

}  // namespace

bool edge_joins(const GraphBackend& backend, std::uint32_t near, std::uint32_t far,
                PatternDirection direction, const ConnectionTypeKeys& types) {
  switch (direction) {
    case PatternDirection::Outgoing:
      return edge_from_to(backend, near, far, types);
    case PatternDirection::Incoming:
      return edge_from_to(backend, far, near, types);
    case PatternDirection::Both:
      return edge_from_to(backend, near, far, types) || edge_from_to(backend, far, near, types);
  }
  return false;
}

}  // namespace tarnel::engine::cypher
