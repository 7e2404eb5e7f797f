/*
 * Counts, for each candidate node, the relationships of one type and direction that pass the
 * pattern's compiled condition and end at a suitably labelled node. The plan is first reduced to a
 * small struct of ready lookups, or declined with nullopt. Then either one pass over the edge
 * slots fills the counts or each candidate's own edges are walked, and both ways apply the same
 * condition and label tests. Worker ranges share read-only data: each keeps its own outcome map
 * and writes its own counters or its own result positions. The stop state is looked at before
 * counts are returned, because a range that stops early leaves its counts incomplete.
 */
#include "engine/graph/cypher/exec/fused/fused_match_hop_counts.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/edge_condition.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"
#include "engine/graph/storage/disk/open_disk_graph.h"

namespace tarnel::engine::cypher {
namespace {

// Candidates from which the counts are made on the query pool.
constexpr std::size_t kParallelHopCountCandidates = 4'096;

// Whether the condition reads only the relationship's type and properties (no endpoint test).
bool reads_properties_only(const EdgeFilterPredicate& predicate) {
  // Recurses through the condition tree. One operand that needs more than type and properties
  // disqualifies the whole tree, under Or as much as under And.
  return std::visit(
      [](const auto& node) -> bool {
        using T = std::decay_t<decltype(node)>;
        using P = EdgeFilterPredicate;
        if constexpr (std::is_same_v<T, P::And> || std::is_same_v<T, P::Or>) {
          return std::all_of(node.operands.begin(), node.operands.end(), reads_properties_only);
        } else if constexpr (std::is_same_v<T, P::Not>) {
          return reads_properties_only(*node.operand);
        } else {
          // Kinds not listed here count as reading more, so a new predicate kind stays out of the
          // per-entry outcome cache until it is added to this list.
          return std::is_same_v<T, P::True> || std::is_same_v<T, P::False> ||
                 std::is_same_v<T, P::TypeIn> || std::is_same_v<T, P::Property>;
        }
      },
      predicate.kind);
}

// A range's outcomes of a property-only condition per stored directory entry: relationships of
// equal entries (most of a type) pass or fail alike.
using EntryOutcomes = std::unordered_map<std::string_view, bool>;

// The fixed parts of one query's count. It owns nothing: the pointers lead into the graph and the
// plan, which must both outlive it. Ranges on several threads use the same object, so its methods
// are const and the changing outcome map is passed in by the caller.
struct FilteredHopCount {
  const DirGraph* graph = nullptr;
  const GraphBackend* backend = nullptr;
  const EdgePattern* edge = nullptr;
  const NodePattern* far = nullptr;
  Direction walk = Direction::Outgoing;
  std::uint64_t type = 0;
  // Set when testing a single node type settles the far end. When empty, the full pattern label
  // check is used, which also covers a far node without a label.
  std::optional<InternedKey> far_type;
  // A directory's stored entries, when the condition reads only them and nothing overrides them.
  const MappedEdgeProperties* stored = nullptr;

  [[nodiscard]] bool far_labels_hold(std::uint32_t peer) const {
    return far_type ? node_has_type(*graph, peer, *far_type)
                    : node_carries_pattern_labels(*graph, peer, *far);
  }

  // Decides the condition for one relationship. Callers must have checked the connection type
  // first: the outcome map is keyed by property bytes alone, so one map may hold outcomes of one
  // type only.
  [[nodiscard]] bool passes(const EdgeCursorStep& step, bool flipped,
                            EntryOutcomes& outcomes) const {
    const EdgeFilterPredicate& predicate = edge->edge_filter->predicate;
    std::optional<std::span<const std::uint8_t>> bytes;
    if (stored != nullptr) bytes = edge_property_bytes(*stored, step.edge.edge);
    // Without stored bytes there is no key to remember an outcome by, so the condition is
    // evaluated for this relationship each time.
    if (!bytes) {
      EdgePropertyReader properties = step_property_reader(*backend, step);
      // The evaluation is three-valued and only True passes; an undecided result drops the
      // relationship just as False does.
      return eval_property_condition(predicate, step.edge.connection_type, flipped,
                                     step.edge.source, step.edge.target,
                                     properties) == TriBool::True;
    }
    // The map key is a view of the stored bytes, not a copy, so those bytes must stay in place as
    // long as the map is in use. If 1,000 relationships share one entry, a range that meets them
    // all evaluates once and looks up 999 times.
    const std::string_view entry(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (const auto it = outcomes.find(entry); it != outcomes.end()) return it->second;
    EdgePropertyReader properties = step_property_reader(*backend, step);
    const bool pass =
        eval_property_condition(predicate, step.edge.connection_type, flipped, step.edge.source,
                                step.edge.target, properties) == TriBool::True;
    outcomes.emplace(entry, pass);
    return pass;
  }

  [[nodiscard]] std::int64_t count(std::uint32_t anchor, EntryOutcomes& outcomes) const {
    // True when exactly one of the two holds: the condition is anchored at the target, or the walk
    // is incoming. A target anchor gives true on an outgoing walk and false on an incoming one.
    // The edge scan computes the same expression, and the two must stay alike.
    const bool flipped =
        (edge->edge_filter->anchor == EdgeFilterAnchor::Target) != (walk == Direction::Incoming);
    std::uint64_t total = 0;
    NodeEdgeCursor cursor = storage_edges_directed_iter(*backend, anchor, walk, type);
    while (auto step = cursor.next()) {
      // Holds the one-type rule of the outcome map whatever the cursor yields.
      if (step->edge.connection_type != type) continue;
      const std::uint32_t peer =
          walk == Direction::Outgoing ? step->edge.target : step->edge.source;
      if (!passes(*step, flipped, outcomes)) continue;
      if (far_labels_hold(peer)) ++total;
    }
    // Clamps before the cast, so a total above the signed maximum becomes that maximum and not a
    // negative count.
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::int64_t>::max()));
  }
};

// Returns nullopt for a plan this count can't answer, which leaves the caller to its per-node
// count. The result points into both arguments.
std::optional<FilteredHopCount> filtered_hop_count_of(const DirGraph& graph,
                                                      const FusedGroupPlan& plan) {
  if (!plan.three_elements() || plan.distinct_count) return std::nullopt;
  const EdgePattern* edge = plan.edge();
  const NodePattern& far = plan.far_node();
  // The null test must come first, as the others dereference the edge. The later code relies on
  // what passes here: the filter and the connection type are dereferenced without another test,
  // and a walk has a single direction.
  if (edge == nullptr || edge->var_length || edge->properties || !edge->edge_filter ||
      !edge->connection_type || edge->connection_types || !edge->type_params.empty() ||
      edge->direction == PatternDirection::Both) {
    return std::nullopt;
  }
  // A far node named like the group node binds both ends, which the per-node count declines.
  if (far.variable && *far.variable == plan.variable) return std::nullopt;
  // The far end is tested for labels only, so a property map on it would go unchecked if it got
  // past this point.
  if (far.properties || !far.extra_labels.empty() || far.alt_labels || !far.label_params.empty()) {
    return std::nullopt;
  }
  FilteredHopCount hop;
  hop.graph = &graph;
  hop.backend = &graph.backend;
  hop.edge = edge;
  hop.far = &far;
  hop.walk = plan.out_of_group() ? Direction::Outgoing : Direction::Incoming;
  hop.type = InternedKey::of(*edge->connection_type).value();
  // A node of another primary type may carry this name as a secondary label, so the single type
  // test is not enough and far_type stays empty.
  const bool far_type_is_secondary =
      far.node_type && graph.has_secondary_labels &&
      graph.secondary_labels.contains(InternedKey::of(*far.node_type));
  if (far.node_type && !far_type_is_secondary) hop.far_type = InternedKey::of(*far.node_type);
  // Outcomes may be shared between equal entries only if the stored bytes are current, hence no
  // overrides, and if the condition reads nothing that differs between relationships with equal
  // bytes.
  if (const DiskGraph* disk = backend_disk_graph(graph.backend);
      disk != nullptr && disk->edge_properties.overrides.empty() &&
      reads_properties_only(edge->edge_filter->predicate)) {
    // Another kind of store gives null here, which turns off the sharing and leaves the result the
    // same.
    hop.stored = dynamic_cast<const MappedEdgeProperties*>(disk->edge_properties.stored.get());
  }
  return hop;
}

// On a slot graph with candidates at least this share of the edge slots, the counts come from one
// scan of the edge arrays (each relationship meets its anchor once, as the anchor's list walk
// meets it) instead of each candidate's list.
constexpr std::uint64_t kEdgeSlotsPerCandidate = 8;

// A directory as it was opened: no node, edge or property changed since, nothing pending, so its
// endpoint array and its adjacency lists name the same live edges.
bool unchanged_directory(const DiskGraph& disk) {
  // The scan covers slots below edge_bound, so the last test makes sure that no edge is numbered
  // beyond it. One failing test sends the query to the per-candidate walks.
  return disk.appended_node_slots.empty() && disk.free_node_slots.empty() &&
         disk.free_edge_slots.empty() && disk.appended_edge_endpoints.empty() &&
         disk.node_slot_overrides.empty() && disk.deleted_edges.empty() &&
         disk.edge_properties.overrides.empty() && disk.dirty_edges.empty() &&
         disk.dirty_nodes.empty() && disk.pending_edges.size() == 0 && !disk.deferred_bulk &&
         disk.next_edge_idx <= disk.edge_bound();
}

// Compares the candidates with the slots, not with the edges of the wanted type. With 1,000
// candidates, 8,000 slots are scanned, while 8,001 slots lead to the walks.
bool scans_edge_arrays(const GraphBackend& backend, std::size_t candidates) {
  const backend_detail::Parts parts = backend_detail::parts_of(backend);
  const BackendKind kind = backend.kind();
  if ((kind == BackendKind::Memory || kind == BackendKind::Mapped) && parts.slots != nullptr) {
    return candidates * kEdgeSlotsPerCandidate >= parts.slots->edge_bound();
  }
  if (kind == BackendKind::Disk && parts.disk != nullptr && unchanged_directory(*parts.disk)) {
    return candidates * kEdgeSlotsPerCandidate >= parts.disk->edge_bound();
  }
  return false;
}

// Every candidate's count from ranges of the edge slots, summed in any order.
std::vector<std::uint64_t> scan_counts(const FilteredHopCount& hop,
                                       const std::vector<std::uint32_t>& candidates,
                                       ParallelRegion& region) {
  // Needs a backend that scans_edge_arrays accepted: one of the two pointers below must be set,
  // since disk is dereferenced whenever slots is null.
  const backend_detail::Parts graph_parts = backend_detail::parts_of(resolve(*hop.backend));
  const StableGraph* slots = graph_parts.slots;
  const DiskGraph* disk = slots == nullptr ? graph_parts.disk : nullptr;
  constexpr std::uint32_t kNone = UINT32_MAX;
  // Maps a node index to its position in the candidates, so an edge finds its counter in one step.
  // A node has one position, which requires the candidates to be distinct.
  std::vector<std::uint32_t> slot_of(slots != nullptr ? slots->node_bound() : disk->node_bound(),
                                     kNone);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i] < slot_of.size()) slot_of[candidates[i]] = static_cast<std::uint32_t>(i);
  }
  const std::uint64_t bound = slots != nullptr ? slots->edge_bound() : disk->edge_bound();
  const std::size_t workers = std::max<std::size_t>(1, current_pool_concurrency());
  // Up to four ranges per worker, but about 4,096 slots or more in each on larger graphs. With
  // 100,000 slots and 8 workers this gives min(32, 25) = 25 ranges of 4,000 slots. An empty array
  // gives one range that does nothing.
  const std::size_t ranges =
      std::max<std::size_t>(1, std::min<std::uint64_t>(4 * workers, bound / 4'096 + 1));
  const std::uint64_t span = (bound + ranges - 1) / ranges;
  std::vector<std::vector<std::uint64_t>> parts(ranges);
  const bool flipped = (hop.edge->edge_filter->anchor == EdgeFilterAnchor::Target) !=
                       (hop.walk == Direction::Incoming);
  region_run(region, ranges, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) {
      // A full set of counters per range lets threads count without locks, at a memory cost of
      // ranges times candidates.
      std::vector<std::uint64_t>& counts = parts[r];
      counts.assign(candidates.size(), 0);
      EntryOutcomes outcomes;
      // The span is rounded up, so the last range is cut at the bound, and a range that starts at
      // or past the bound has no slots.
      const std::uint64_t end = std::min(bound, (r + 1) * span);
      for (std::uint64_t at = r * span; at < end; ++at) {
        // Polls at slot numbers divisible by 65,536, so a range that contains no such number runs
        // through without polling.
        if ((at & 0xFFFF) == 0 && (region.stopped() || region.check(0, CheckRule::EveryItem))) {
          return;
        }
        const auto e = static_cast<std::uint32_t>(at);
        EdgeCursorStep step;
        if (slots != nullptr) {
          const auto& links = slots->edge_links(e);
          if (links.source == kNoIndex) continue;  // a vacant slot
          const EdgeRecord& record = slots->live_edge_weight(e);
          step = EdgeCursorStep{{e, links.source, links.target, record.connection_type.value()},
                                &record};
        } else {
          // This name hides the range's limit within the branch; the loop condition still reads
          // the outer one.
          const EdgeEndpoint end = disk_edge_endpoint(*disk, e);
          if (end.is_deleted()) continue;
          step = EdgeCursorStep{{e, end.source, end.target, end.connection_type}, nullptr};
        }
        if (step.edge.connection_type != hop.type) continue;
        const bool outgoing = hop.walk == Direction::Outgoing;
        // In a directed pattern one end of an edge is the anchor, so an edge adds at most one to
        // the counts, and a self-loop counts once.
        const std::uint32_t anchor = outgoing ? step.edge.source : step.edge.target;
        const std::uint32_t peer = outgoing ? step.edge.target : step.edge.source;
        if (anchor >= slot_of.size() || slot_of[anchor] == kNone) continue;
        if (!hop.passes(step, flipped, outcomes)) continue;
        if (!hop.far_labels_hold(peer)) continue;
        ++counts[slot_of[anchor]];
      }
    }
  });
  std::vector<std::uint64_t> totals(candidates.size(), 0);
  for (const std::vector<std::uint64_t>& counts : parts) {
    // Uses each vector's own size, since a range that never ran after a stop leaves its vector
    // empty.
    for (std::size_t i = 0; i < counts.size(); ++i) totals[i] += counts[i];
  }
  return totals;
}

}  // namespace

// The outer optional says whether this way of counting applies, the inner result whether it
// finished. A nullopt is therefore no error.
std::optional<Result<std::vector<std::int64_t>, EngineError>> fused_filtered_hop_counts(
    const CypherExecutor& executor, const FusedGroupPlan& plan,
    const std::vector<std::uint32_t>& candidates) {
  const std::optional<FilteredHopCount> hop = filtered_hop_count_of(executor.graph(), plan);
  if (!hop) return std::nullopt;
  std::vector<std::int64_t> counts(candidates.size(), 0);
  ParallelRegion region = ParallelRegion::over(executor);
  if (scans_edge_arrays(resolve(*hop->backend), candidates.size())) {
    const std::vector<std::uint64_t> scanned = scan_counts(*hop, candidates, region);
    // Must precede the use of the totals, which may be partial after a stop.
    if (region.stopped()) return std::unexpected(fused_failure(region.message()));
    for (std::size_t i = 0; i < counts.size(); ++i) {
      counts[i] = static_cast<std::int64_t>(
          std::min<std::uint64_t>(scanned[i], std::numeric_limits<std::int64_t>::max()));
    }
    return counts;
  }
  // Ranges don't overlap, so each position of counts has one writer. The outcome map spans a
  // range's candidates, so an entry met under one node is reused for the next.
  auto count_range = [&](std::size_t begin, std::size_t end) {
    EntryOutcomes outcomes;
    for (std::size_t i = begin; i < end; ++i) {
      if (region.stopped() || region.check(i, CheckRule::Every4096th)) return;
      counts[i] = hop->count(candidates[i], outcomes);
    }
  };
  if (candidates.size() >= kParallelHopCountCandidates) {
    const std::size_t workers = std::max<std::size_t>(1, current_pool_concurrency());
    // At least 256 candidates per chunk, else about eight chunks per worker: 100,000 candidates on
    // 8 workers give chunks of 1,562.
    region_run(region, candidates.size(),
               std::max<std::size_t>(256, candidates.size() / (8 * workers)), count_range);
  } else {
    count_range(0, candidates.size());
  }
  if (region.stopped()) return std::unexpected(fused_failure(region.message()));
  return counts;
}

}  // namespace tarnel::engine::cypher
