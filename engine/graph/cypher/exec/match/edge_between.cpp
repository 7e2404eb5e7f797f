#include "engine/graph/cypher/exec/match/edge_between.h"

#include <optional>
#include <utility>

#include "engine/graph/storage/backend/backend_parts.h"

namespace tarnel::engine::cypher {
namespace {

// A list part from which narrowing to one type pays for its binary searches.
constexpr std::uint64_t kNarrowFrom = 64;
// The edges of a source's list walked before its target's list is walked beside it.
constexpr std::uint32_t kSourceHeadStart = 16;

// Whether the entry is a live edge of an admitted type; its record is read only for an entry
// whose peer is the one sought.
bool live_admitted(const DiskGraph& disk, const CsrEntry& entry, const ConnectionTypeKeys& types) {
  if (entry.is_hole()) return false;
  const EdgeEndpoint ends = disk_edge_endpoint(disk, entry.edge);
  return !ends.is_deleted() && types.admits(ends.connection_type);
}

}  // namespace

EdgeTest::EdgeTest(const GraphBackend& backend, PatternDirection direction,
                   ConnectionTypeKeys types)
    : backend_(&backend), direction_(direction), types_(std::move(types)) {
  disk_ = backend_disk_graph(backend);
  slots_ = backend_detail::parts_of(backend).slots;
  const auto* mapped = std::get_if<MappedGraphHandle>(&backend.handle);
  if (mapped != nullptr && types_.kind != ConnectionTypeKeys::Kind::Any) {
    mapped_ = mapped->get();
    for (const InternedKey key : types_.keys) {
      indexes_.push_back(mapped_connection_index(*mapped_, key.value()));
    }
  }
}

bool EdgeTest::joins(std::uint32_t near, std::uint32_t far) const {
  switch (direction_) {
    case PatternDirection::Outgoing:
      return from_to(near, far);
    case PatternDirection::Incoming:
      return from_to(far, near);
    case PatternDirection::Both:
      return from_to(near, far) || from_to(far, near);
  }
  return false;
}

bool EdgeTest::from_to(std::uint32_t source, std::uint32_t target) const {
  if (mapped_ != nullptr) return indexed_from_to(source, target);
  if (disk_ != nullptr) return disk_from_to(source, target);
  if (slots_ != nullptr) return slots_from_to(source, target);
  return walked_from_to(source, target);
}

bool EdgeTest::indexed_from_to(std::uint32_t source, std::uint32_t target) const {
  const StableGraph& slots = mapped_->graph;
  for (const auto& index : indexes_) {
    const auto [out_begin, out_end] = index->outgoing.range_of(source);
    const auto [in_begin, in_end] = index->incoming.range_of(target);
    const bool from_source = out_end - out_begin <= in_end - in_begin;
    const SortedAdjacency& list = from_source ? index->outgoing : index->incoming;
    const std::uint32_t begin = from_source ? out_begin : in_begin;
    const std::uint32_t end = from_source ? out_end : in_end;
    for (std::uint32_t i = begin; i < end; ++i) {
      const auto ends = slots.edge_endpoints(list.edges[i]);
      if (ends && ends->first == source && ends->second == target) return true;
    }
  }
  return false;
}

bool EdgeTest::disk_from_to(std::uint32_t source, std::uint32_t target) const {
  const DiskGraph& disk = *disk_;
  const CsrRange out = disk_csr_range(disk, source, Direction::Outgoing);
  const CsrRange in = disk_csr_range(disk, target, Direction::Incoming);
  const bool from_source = out.size() <= in.size();
  const Direction dir = from_source ? Direction::Outgoing : Direction::Incoming;
  CsrRange range = from_source ? out : in;
  if (range.size() >= kNarrowFrom && disk.csr_sorted_by_type &&
      types_.kind == ConnectionTypeKeys::Kind::One) {
    range = narrow_csr_range(disk, dir, range, types_.keys.front().value());
  }
  const std::uint32_t peer = from_source ? target : source;
  for (std::uint64_t p = range.begin; p < range.end; ++p) {
    const CsrEntry entry = disk_csr_entry(disk, dir, p);
    if (entry.peer == peer && live_admitted(disk, entry, types_)) return true;
  }
  // An edge added since opening sits in both endpoints' overflow lists; one of them is enough.
  if (const auto* list = disk_overflow_list(disk, source, Direction::Outgoing)) {
    for (const CsrEntry& entry : *list) {
      if (entry.peer == target && live_admitted(disk, entry, types_)) return true;
    }
  }
  return false;
}

bool EdgeTest::slots_from_to(std::uint32_t source, std::uint32_t target) const {
  const StableGraph& slots = *slots_;
  std::uint32_t out = slots.first_edge(source, Direction::Outgoing);
  std::uint32_t in = slots.first_edge(target, Direction::Incoming);
  // The links alone name both ends; an edge's record is read only for its type, at a match.
  const auto admitted = [&](std::uint32_t e) {
    return types_.admits(slots.live_edge_weight(e).connection_type.value());
  };
  // A source's edges mostly sit side by side in the arrays, a target's are spread over them: the
  // source's list is walked alone for a while, which settles most tests at a few cache lines.
  for (std::uint32_t step = 0; step < kSourceHeadStart; ++step) {
    if (out == kNoIndex) return false;
    if (slots.edge_links(out).target == target && admitted(out)) return true;
    out = slots.next_edge(out, Direction::Outgoing);
  }
  while (true) {
    if (out == kNoIndex) return false;
    if (slots.edge_links(out).target == target && admitted(out)) return true;
    out = slots.next_edge(out, Direction::Outgoing);
    if (in == kNoIndex) return false;
    if (slots.edge_links(in).source == source && admitted(in)) return true;
    in = slots.next_edge(in, Direction::Incoming);
  }
}

bool EdgeTest::walked_from_to(std::uint32_t source, std::uint32_t target) const {
  std::optional<std::uint64_t> narrowed;
  if (types_.kind == ConnectionTypeKeys::Kind::One) narrowed = types_.keys.front().value();
  NodeEdgeCursor out =
      storage_edges_directed_iter(*backend_, source, Direction::Outgoing, narrowed);
  NodeEdgeCursor in = storage_edges_directed_iter(*backend_, target, Direction::Incoming, narrowed);
  const auto joins = [&](const EdgeCursorStep& step) {
    return step.edge.source == source && step.edge.target == target &&
           types_.admits(step.edge.connection_type);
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

}  // namespace tarnel::engine::cypher
