#include "engine/graph/cypher/exec/match/closed_triangle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/node_filter.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/cypher/exec/where/row_filter.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::cypher {
namespace {

// The pattern positions of the three corners: 0 and 2 the two-hop pattern's ends, 1 its middle.
constexpr std::size_t kCorners = 3;
// Intersection work (list entries read) from which the rows are made on the query pool, and the
// source ranges per pool worker that balance it.
constexpr std::uint64_t kPooledWork = 1 << 16;
constexpr std::size_t kRangesPerWorker = 16;
// Edge index ranges from which the lists' walk is split over the query pool.
constexpr std::uint64_t kPooledEdges = 1 << 16;
// Nodes per range of the label tests on the pool.
constexpr std::uint64_t kNodeRange = 8192;

struct TriangleEdge {
  const EdgePattern* pattern = nullptr;
  std::size_t first = 0;   // the corner written before the edge
  std::size_t second = 0;  // the corner written after it
  std::size_t source = 0;  // the corner at the stored edge's source
  std::size_t target = 0;
  ConnectionTypeKeys keys;
};

struct TriangleShape {
  std::array<const NodePattern*, kCorners> corners{};
  std::array<const NodePattern*, kCorners> closing_ends{};  // the closing pattern's, at 0 and 2
  std::array<TriangleEdge, 3> edges;  // two-hop pattern's first and second edge, then the closing
  std::size_t two_hop = 0;            // the clause's pattern index of the two-hop pattern
};

// A condition that holds or fails for a node whatever else the row binds.
bool row_independent(const PropertyCondition& condition) {
  return !std::holds_alternative<PropertyCondition::EqualsParam>(condition.kind) &&
         !std::holds_alternative<PropertyCondition::EqualsVar>(condition.kind) &&
         !std::holds_alternative<PropertyCondition::EqualsNodeProp>(condition.kind);
}

// Whether the node pattern has property conditions to test.
bool has_conditions(const NodePattern* node) {
  return node != nullptr && node->properties && !node->properties->empty();
}

bool plain_node(const PatternElement& element) {
  const NodePattern* node = element.node();
  if (node == nullptr || !node->label_params.empty()) return false;
  if (!has_conditions(node)) return true;
  return std::all_of(node->properties->begin(), node->properties->end(),
                     [](const auto& entry) { return row_independent(entry.second); });
}

bool plain_edge(const PatternElement& element) {
  const EdgePattern* edge = element.edge();
  return edge != nullptr && !edge->var_length && (!edge->properties || edge->properties->empty()) &&
         !edge->edge_filter && edge->type_params.empty() &&
         edge->direction != PatternDirection::Both;
}

TriangleEdge make_edge(const EdgePattern& pattern, std::size_t first, std::size_t second) {
  TriangleEdge edge;
  edge.pattern = &pattern;
  edge.first = first;
  edge.second = second;
  const bool out = pattern.direction == PatternDirection::Outgoing;
  edge.source = out ? first : second;
  edge.target = out ? second : first;
  edge.keys = pattern_label_keys(pattern);
  return edge;
}

std::optional<TriangleShape> triangle_shape(const MatchClause& clause) {
  if (clause.patterns.size() != 2 || !clause.path_assignments.empty() ||
      !clause.node_anchors.empty()) {
    return std::nullopt;
  }
  for (const Pattern& pattern : clause.patterns) {
    for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
      const PatternElement& element = pattern.elements[i];
      if (i % 2 == 0 ? !plain_node(element) : !plain_edge(element)) return std::nullopt;
    }
  }
  const std::size_t two_hop = clause.patterns[0].elements.size() == 5 ? 0 : 1;
  const auto& path = clause.patterns[two_hop].elements;
  const auto& closing = clause.patterns[1 - two_hop].elements;
  if (path.size() != 5 || closing.size() != 3) return std::nullopt;
  TriangleShape shape;
  shape.two_hop = two_hop;
  for (std::size_t c = 0; c < kCorners; ++c) shape.corners[c] = path[2 * c].node();
  const auto& x = shape.corners[0]->variable;
  const auto& y = shape.corners[1]->variable;
  const auto& z = shape.corners[2]->variable;
  if (!x || !z || *x == *z || (y && (*y == *x || *y == *z))) return std::nullopt;
  const auto& from = closing[0].node()->variable;
  const auto& to = closing[2].node()->variable;
  if (!from || !to) return std::nullopt;
  std::size_t from_corner = 0;
  std::size_t to_corner = 0;
  if (*from == *x && *to == *z) {
    from_corner = 0;
    to_corner = 2;
  } else if (*from == *z && *to == *x) {
    from_corner = 2;
    to_corner = 0;
  } else {
    return std::nullopt;
  }
  // The closing pattern's ends test their own labels too.
  shape.closing_ends[from_corner] = closing[0].node();
  shape.closing_ends[to_corner] = closing[2].node();
  shape.edges[0] = make_edge(*path[1].edge(), 0, 1);
  shape.edges[1] = make_edge(*path[3].edge(), 1, 2);
  shape.edges[2] = make_edge(*closing[1].edge(), from_corner, to_corner);
  // Edge variables must be distinct from each other and from the corners.
  std::vector<std::string> names;
  for (const NodePattern* corner : shape.corners) {
    if (corner->variable) names.push_back(*corner->variable);
  }
  for (const TriangleEdge& edge : shape.edges) {
    if (!edge.pattern->variable) continue;
    if (std::find(names.begin(), names.end(), *edge.pattern->variable) != names.end()) {
      return std::nullopt;
    }
    names.push_back(*edge.pattern->variable);
  }
  return shape;
}

// A node's edges of one connection-type set on one side: (peer, edge) sorted, row by node.
struct NeighbourLists {
  std::vector<std::uint32_t> offsets;  // node → its first entry; one past the last node at the end
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;

  [[nodiscard]] std::span<const std::pair<std::uint32_t, std::uint32_t>> of(
      std::uint32_t node) const {
    if (std::size_t{node} + 1 >= offsets.size()) return {};
    return {entries.data() + offsets[node], entries.data() + offsets[node + 1]};
  }
};

// One stored edge of the walk.
struct WalkedEdge {
  std::uint32_t edge = 0;
  std::uint32_t source = 0;
  std::uint32_t target = 0;
};

// The lists of `edges` (in ascending edge order) at each edge's source, holding its targets
// (`at_source`), else at its target: bucketed by peer, then stably by the node they are at, so that
// each list comes sorted by (peer, edge).
NeighbourLists lists_of(const std::vector<WalkedEdge>& edges, std::uint64_t node_bound,
                        bool at_source) {
  const auto at_of = [&](const WalkedEdge& e) { return at_source ? e.source : e.target; };
  const auto peer_of = [&](const WalkedEdge& e) { return at_source ? e.target : e.source; };
  std::vector<std::uint32_t> by_peer(node_bound + 1, 0);
  NeighbourLists lists;
  lists.offsets.assign(node_bound + 1, 0);
  for (const WalkedEdge& e : edges) {
    ++by_peer[peer_of(e) + 1];
    ++lists.offsets[at_of(e) + 1];
  }
  for (std::size_t i = 1; i <= node_bound; ++i) {
    by_peer[i] += by_peer[i - 1];
    lists.offsets[i] += lists.offsets[i - 1];
  }
  std::vector<std::uint32_t> peer_order(edges.size());
  for (std::uint32_t i = 0; i < edges.size(); ++i) peer_order[by_peer[peer_of(edges[i])]++] = i;
  lists.entries.resize(edges.size());
  std::vector<std::uint32_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
  for (const std::uint32_t i : peer_order) {
    const WalkedEdge& e = edges[i];
    lists.entries[fill[at_of(e)]++] = {peer_of(e), e.edge};
  }
  return lists;
}

// The edges of one connection-type set whose both ends lie below `node_bound`, in ascending edge
// order: the edge index range cut into parts walked on the query pool when it is long.
std::vector<WalkedEdge> walked_edges(const GraphBackend& backend, std::uint64_t node_bound,
                                     const ConnectionTypeKeys& keys, ParallelRegion& region) {
  const std::uint64_t bound = backend_edge_walk_bound(backend);
  const std::size_t parts =
      bound >= kPooledEdges ? std::max<std::size_t>(1, current_pool_concurrency()) * 4 : 1;
  const std::uint64_t step = bound / parts + 1;
  std::vector<std::vector<WalkedEdge>> found(parts);
  auto walk_parts = [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      backend_edges_in(
          backend, p * step, std::min(bound, (p + 1) * step),
          [&](std::uint32_t edge, std::uint32_t source, std::uint32_t target, InternedKey type) {
            if (!keys.admits(type.value())) return;
            if (source >= node_bound || target >= node_bound) return;
            found[p].push_back(WalkedEdge{edge, source, target});
          });
    }
  };
  if (parts > 1) {
    region_run(region, parts, 1, walk_parts);
  } else {
    walk_parts(0, parts);
  }
  std::size_t total = 0;
  for (const auto& part : found) total += part.size();
  std::vector<WalkedEdge> edges;
  edges.reserve(total);
  for (const auto& part : found) edges.insert(edges.end(), part.begin(), part.end());
  return edges;
}

using Entries = std::span<const std::pair<std::uint32_t, std::uint32_t>>;

// The end of the run of equal peers that starts at `from`.
inline std::size_t run_end(Entries list, std::size_t from) {
  std::size_t to = from + 1;
  while (to < list.size() && list[to].first == list[from].first) ++to;
  return to;
}

// The first position at or after `from` whose peer is not below `peer`: doubling steps, then a
// binary search within the last step.
inline std::size_t gallop_to(Entries list, std::size_t from, std::uint32_t peer) {
  std::size_t low = from;
  std::size_t step = 1;
  while (low + step <= list.size() && list[low + step - 1].first < peer) {
    low += step;
    step *= 2;
  }
  const std::size_t high = std::min(list.size(), low + step);
  return static_cast<std::size_t>(
      std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(low),
                       list.begin() + static_cast<std::ptrdiff_t>(high), peer,
                       [](const auto& entry, std::uint32_t p) { return entry.first < p; }) -
      list.begin());
}

// Far lists up to this many times the near list's length are scanned whole; longer ones are
// searched for the near list's peers.
constexpr std::size_t kScanRatio = 4;

// Calls visit(peer, near's run, far's run) for every peer both sorted lists hold, ascending;
// false when a visit stopped it. `marks[peer]` holds one past the start of the peer's run in
// `near` (0: none), so a far list no longer than a few near lists is scanned once, each entry
// looked up; a longer one is searched for each of near's peers in turn.
template <class Visit>
bool intersect(Entries near, const std::uint32_t* marks, Entries far, Visit&& visit) {
  if (far.size() <= near.size() * kScanRatio) {
    for (std::size_t j = 0; j < far.size();) {
      const std::uint32_t peer = far[j].first;
      const std::size_t j_end = run_end(far, j);
      if (const std::uint32_t at = marks[peer]) {
        const std::size_t i = at - 1;
        if (!visit(peer, near.subspan(i, run_end(near, i) - i), far.subspan(j, j_end - j))) {
          return false;
        }
      }
      j = j_end;
    }
    return true;
  }
  std::size_t j = 0;
  for (std::size_t i = 0; i < near.size() && j < far.size();) {
    const std::uint32_t peer = near[i].first;
    const std::size_t i_end = run_end(near, i);
    j = gallop_to(far, j, peer);
    if (j < far.size() && far[j].first == peer) {
      const std::size_t j_end = run_end(far, j);
      if (!visit(peer, near.subspan(i, i_end - i), far.subspan(j, j_end - j))) return false;
      j = j_end;
    }
    i = i_end;
  }
  return true;
}

// Node-indexed arrays of one fill value, lent to one walk at a time and given back holding that
// value again, so that the walks on the pool's workers share as many as run at once.
class ScratchArrays {
 public:
  ScratchArrays(std::size_t size, std::uint32_t fill) : size_(size), fill_(fill) {}

  std::vector<std::uint32_t> take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::vector<std::uint32_t>(size_, fill_);
    std::vector<std::uint32_t> array = std::move(free_.back());
    free_.pop_back();
    return array;
  }

  void give(std::vector<std::uint32_t> array) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(array));
  }

 private:
  std::size_t size_;
  std::uint32_t fill_;
  std::mutex mutex_;
  std::vector<std::vector<std::uint32_t>> free_;  // guarded by mutex_
};

class TriangleRun {
 public:
  TriangleRun(const CypherExecutor& executor, const MatchClause& clause, TriangleShape shape,
              const Predicate* predicate)
      : executor_(executor),
        clause_(clause),
        shape_(std::move(shape)),
        budget_(*executor.work_budget),
        backend_(resolve(executor.graph().backend)),
        node_bound_(backend_node_bound(backend_)) {
    if (predicate != nullptr) filter_.emplace(*predicate);
  }

  Result<std::vector<ResultRow>, EngineError> run() {
    TARNEL_TRY_VOID(prepare());
    const auto [driver, cost] = cheapest_driver();
    if (pooled(cost)) {
      TARNEL_TRY(const bool made, drive_pooled(driver, cost));
      if (made) return std::move(rows_);
    }
    TARNEL_TRY_VOID(drive(driver));
    return std::move(rows_);
  }

  // The rows `run` would make, counted per node of `corner` (or only in total).
  Result<std::optional<TriangleCounts>, EngineError> count(std::optional<std::size_t> corner) {
    TARNEL_TRY_VOID(prepare());
    const auto [driver, cost] = cheapest_driver();
    const Drive dr = drive_of(driver);
    TARNEL_TRY(const Tally tally, tally_ranges(dr, ranges_of(dr, cost), corner));
    TriangleCounts counts;
    std::uint64_t units = 0;
    for (std::size_t r = 0; r < tally.rows.size(); ++r) {
      counts.rows += tally.rows[r];
      units += tally.units[r];
    }
    if (!within_budget(counts.rows, units)) return std::nullopt;
    if (corner) {
      std::vector<std::uint64_t> total(node_bound_, 0);
      for (const auto& seen : tally.firsts) {
        for (const auto& [node, rows] : seen) {
          if (total[node] == 0) counts.nodes.push_back(node);
          total[node] += rows;
        }
      }
      counts.counts.reserve(counts.nodes.size());
      for (const std::uint32_t node : counts.nodes) counts.counts.push_back(total[node]);
    }
    return counts;
  }

 private:
  static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

  // The accepted nodes and the lists; the deadline's or cancel flag's text when it stopped.
  Status<EngineError> prepare() {
    ParallelRegion region = ParallelRegion::over(executor_);
    TARNEL_TRY_VOID(fill_accepted(region));
    // Lists per edge and side: lists_[edge][0] at its source, [1] at its target.
    for (std::size_t e = 0; e < 3; ++e) fill_lists(e, region);
    if (region.stopped()) return std::unexpected(EngineError::execution(region.message()));
    return {};
  }

  // Whether two node patterns (or two absent ones) test the same labels.
  static bool same_labels(const NodePattern* a, const NodePattern* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->node_type == b->node_type && a->extra_labels == b->extra_labels &&
           a->alt_labels == b->alt_labels && !has_conditions(a) && !has_conditions(b);
  }

  // Whether the node carries the pattern's labels and, when it has conditions, satisfies them.
  Result<bool, EngineError> node_fits(std::uint32_t node, const NodePattern& pattern,
                                      const ScanContext& context) const {
    if (!node_carries_pattern_labels(executor_.graph(), node, pattern)) return false;
    if (!has_conditions(&pattern)) return true;
    auto fits = node_matches_pattern(context, node, *pattern.properties);
    if (!fits) return std::unexpected(EngineError::execution(std::move(fits).error()));
    return *fits;
  }

  // The labels corner c's nodes are tested for: its own pattern's, and those of the closing
  // pattern's end there when they differ.
  std::pair<const NodePattern*, const NodePattern*> corner_tests(std::size_t c) const {
    const NodePattern* also = shape_.closing_ends[c];
    if (also != nullptr && same_labels(shape_.corners[c], also)) also = nullptr;
    return {shape_.corners[c], also};
  }

  // The live nodes that carry each corner's labels, tested once per distinct set of labels (a
  // corner that tests what an earlier one tests shares its flags), in node ranges on the pool.
  Status<EngineError> fill_accepted(ParallelRegion& region) {
    std::vector<std::size_t> tested;
    for (std::size_t c = 0; c < kCorners; ++c) {
      const auto [own, also] = corner_tests(c);
      const auto same = std::find_if(tested.begin(), tested.end(), [&](std::size_t other) {
        const auto [other_own, other_also] = corner_tests(other);
        return same_labels(own, other_own) && same_labels(also, other_also);
      });
      shares_[c] = same == tested.end() ? c : *same;
      if (same == tested.end()) {
        tested.push_back(c);
        accepted_[c].assign(node_bound_, 0);
      }
    }
    const bool conditions = std::any_of(tested.begin(), tested.end(), [&](std::size_t c) {
      const auto [own, also] = corner_tests(c);
      return has_conditions(own) || has_conditions(also);
    });
    if (conditions) {
      // Property reads of a directory graph share one cursor: the tests run in turn here.
      const ScanContext context = executor_scan_context(executor_);
      for (std::uint32_t node = 0; node < node_bound_; ++node) {
        if (!backend_node_type(backend_, node)) continue;
        for (const std::size_t c : tested) {
          const auto [own, also] = corner_tests(c);
          TARNEL_TRY(const bool fits, node_fits(node, *own, context));
          bool both = fits;
          if (both && also != nullptr) {
            TARNEL_TRY(both, node_fits(node, *also, context));
          }
          accepted_[c][node] = both ? 1 : 0;
        }
      }
      return {};
    }
    const std::size_t ranges =
        static_cast<std::size_t>((node_bound_ + kNodeRange - 1) / kNodeRange);
    auto test_ranges = [&](std::size_t first, std::size_t last) {
      for (std::size_t r = first; r < last; ++r) {
        const auto end =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(node_bound_, (r + 1) * kNodeRange));
        for (auto node = static_cast<std::uint32_t>(r * kNodeRange); node < end; ++node) {
          if (!backend_node_type(backend_, node)) continue;
          for (const std::size_t c : tested) {
            const auto [own, also] = corner_tests(c);
            accepted_[c][node] = node_carries_pattern_labels(executor_.graph(), node, *own) &&
                                         (also == nullptr || node_carries_pattern_labels(
                                                                 executor_.graph(), node, *also))
                                     ? 1
                                     : 0;
          }
        }
      }
    };
    if (ranges > 1) {
      region_run(region, ranges, 1, test_ranges);
    } else {
      test_ranges(0, ranges);
    }
    return {};
  }

  // Corner c's flags.
  const std::vector<std::uint8_t>& accepted(std::size_t c) const { return accepted_[shares_[c]]; }

  // Both sides' lists of edge e, shared with an earlier edge of the same connection types.
  void fill_lists(std::size_t e, ParallelRegion& region) {
    for (std::size_t other = 0; other < e; ++other) {
      if (shape_.edges[other].keys.kind == shape_.edges[e].keys.kind &&
          shape_.edges[other].keys.keys == shape_.edges[e].keys.keys) {
        lists_[e] = lists_[other];
        return;
      }
    }
    const std::vector<WalkedEdge> edges =
        walked_edges(backend_, node_bound_, shape_.edges[e].keys, region);
    std::array<NeighbourLists, 2> sides;
    auto build_sides = [&](std::size_t first, std::size_t last) {
      for (std::size_t side = first; side < last; ++side) {
        sides[side] = lists_of(edges, node_bound_, side == 0);
      }
    };
    if (edges.size() >= kPooledEdges) {
      region_run(region, 2, 1, build_sides);
    } else {
      build_sides(0, 2);
    }
    for (std::size_t side = 0; side < 2; ++side) {
      lists_[e][side] = std::make_shared<const NeighbourLists>(std::move(sides[side]));
    }
  }

  // The lists of edge e at corner c (one of its ends).
  const NeighbourLists& lists_at(std::size_t e, std::size_t c) const {
    return *lists_[e][shape_.edges[e].source == c ? 0 : 1];
  }

  // The other two edges of a driver: the one at the driver's source corner, then at its target.
  std::pair<std::size_t, std::size_t> flanks(std::size_t driver) const {
    const TriangleEdge& d = shape_.edges[driver];
    std::size_t at_source = 3;
    std::size_t at_target = 3;
    for (std::size_t e = 0; e < 3; ++e) {
      if (e == driver) continue;
      const TriangleEdge& edge = shape_.edges[e];
      if (edge.first == d.source || edge.second == d.source) {
        at_source = e;
      } else {
        at_target = e;
      }
    }
    return {at_source, at_target};
  }

  std::size_t third_corner(std::size_t driver) const {
    const TriangleEdge& d = shape_.edges[driver];
    for (std::size_t c = 0; c < kCorners; ++c) {
      if (c != d.source && c != d.target) return c;
    }
    return 0;
  }

  // The driver whose edges' intersections read the fewest entries (the shorter list of each pair
  // with a floor of one per edge), the first of equal ones, with that count.
  std::pair<std::size_t, std::uint64_t> cheapest_driver() const {
    std::size_t best = 0;
    std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t driver = 0; driver < 3; ++driver) {
      const TriangleEdge& d = shape_.edges[driver];
      const auto [fs, ft] = flanks(driver);
      const NeighbourLists& out = lists_at(driver, d.source);
      const NeighbourLists& near = lists_at(fs, d.source);
      const NeighbourLists& far = lists_at(ft, d.target);
      std::uint64_t cost = 0;
      for (std::uint32_t s = 0; s < node_bound_ && cost < best_cost; ++s) {
        if (!accepted(d.source)[s]) continue;
        const std::uint64_t near_size = near.of(s).size();
        for (const auto& [t, edge] : out.of(s)) {
          cost += 1 + std::min<std::uint64_t>(near_size, far.of(t).size());
        }
      }
      if (cost < best_cost) {
        best_cost = cost;
        best = driver;
      }
    }
    return {best, best_cost};
  }

  // The lists a driver reads: its own at its source, and the flanks' at the corners it binds.
  struct Drive {
    std::size_t driver = 0;
    std::size_t near_edge = 0;  // the flank at the driver's source
    std::size_t far_edge = 0;   // the flank at its target
    std::size_t third = 0;      // the corner the intersection binds
    const TriangleEdge* edge = nullptr;
    const NeighbourLists* out = nullptr;
    const NeighbourLists* near = nullptr;
    const NeighbourLists* far = nullptr;
  };

  Drive drive_of(std::size_t driver) const {
    Drive dr;
    dr.driver = driver;
    std::tie(dr.near_edge, dr.far_edge) = flanks(driver);
    dr.third = third_corner(driver);
    dr.edge = &shape_.edges[driver];
    dr.out = &lists_at(driver, dr.edge->source);
    dr.near = &lists_at(dr.near_edge, dr.edge->source);
    dr.far = &lists_at(dr.far_edge, dr.edge->target);
    return dr;
  }

  // Walks the driving edges of the accepted sources in [begin, end) in order: `on_edge()` for
  // each before its target is tested, `on_row(nodes, edges)` for each row. Either stops the walk
  // by returning false; the result is false then. `marks` is a zeroed node-indexed array, zeroed
  // again when the walk returns.
  template <class OnEdge, class OnRow>
  bool walk(const Drive& dr, std::uint32_t begin, std::uint32_t end,
            std::vector<std::uint32_t>& marks, OnEdge&& on_edge, OnRow&& on_row) const {
    const TriangleEdge& d = *dr.edge;
    const std::uint8_t* source_ok = accepted(d.source).data();
    const std::uint8_t* target_ok = accepted(d.target).data();
    const std::uint8_t* third_ok = accepted(dr.third).data();
    std::array<std::uint32_t, kCorners> nodes{};
    std::array<std::uint32_t, 3> edges{};
    // The source's near list by peer, set while its driving edges are walked.
    for (std::uint32_t s = begin; s < end; ++s) {
      if (!source_ok[s]) continue;
      nodes[d.source] = s;
      const Entries near_list = dr.near->of(s);
      const Entries out_list = dr.out->of(s);
      if (out_list.empty()) continue;
      for (std::size_t i = near_list.size(); i-- > 0;) {
        marks[near_list[i].first] = static_cast<std::uint32_t>(i + 1);
      }
      const auto unmark = [&] {
        for (const auto& entry : near_list) marks[entry.first] = 0;
      };
      for (const auto& [t, edge] : out_list) {
        if (!on_edge()) {
          unmark();
          return false;
        }
        if (!target_ok[t]) continue;
        nodes[d.target] = t;
        edges[dr.driver] = edge;
        const bool whole =
            intersect(near_list, marks.data(), dr.far->of(t),
                      [&](std::uint32_t peer, Entries near_run, Entries far_run) {
                        if (!third_ok[peer]) return true;
                        nodes[dr.third] = peer;
                        for (const auto& near_entry : near_run) {
                          if (near_entry.second == edge) continue;
                          for (const auto& far_entry : far_run) {
                            if (far_entry.second == edge || far_entry.second == near_entry.second)
                              continue;
                            edges[dr.near_edge] = near_entry.second;
                            edges[dr.far_edge] = far_entry.second;
                            if (!on_row(nodes, edges)) return false;
                          }
                        }
                        return true;
                      });
        if (!whole) {
          unmark();
          return false;
        }
      }
      unmark();
    }
    return true;
  }

  Status<EngineError> drive(std::size_t driver) {
    const Drive dr = drive_of(driver);
    Status<EngineError> status;
    std::vector<std::uint32_t> marks(node_bound_, 0);
    walk(
        dr, 0, static_cast<std::uint32_t>(node_bound_), marks,
        [&] {
          status = step();
          return status.has_value();
        },
        [&](const std::array<std::uint32_t, kCorners>& nodes,
            const std::array<std::uint32_t, 3>& edges) {
          status = emit(nodes, edges);
          return status.has_value() && !done_;
        });
    return status;
  }

  // Source ranges of about equal intersection work, in order, as consecutive bounds.
  std::vector<std::uint32_t> source_ranges(const Drive& dr, std::uint64_t total,
                                           std::size_t parts) const {
    std::vector<std::uint32_t> bounds{0};
    const std::uint64_t share = total / parts + 1;
    std::uint64_t cost = 0;
    std::uint64_t next = share;
    for (std::uint32_t s = 0; s < node_bound_; ++s) {
      if (!accepted(dr.edge->source)[s]) continue;
      const std::uint64_t near_size = dr.near->of(s).size();
      for (const auto& entry : dr.out->of(s)) {
        cost += 1 + std::min<std::uint64_t>(near_size, dr.far->of(entry.first).size());
      }
      if (cost >= next) {
        bounds.push_back(s + 1);
        next = cost + share;
      }
    }
    if (bounds.back() != node_bound_) bounds.push_back(static_cast<std::uint32_t>(node_bound_));
    return bounds;
  }

  // Whether the rows may be made on the query pool: nothing read per row but the lists (no
  // graph read, so any backend), no limit to stop at, and work enough to share.
  bool pooled(std::uint64_t cost) const {
    return !filter_ && !clause_.limit_hint && cost >= kPooledWork && current_pool_concurrency() > 1;
  }

  // Source ranges for the pool: about equal work each, or all sources in one for little work.
  std::vector<std::uint32_t> ranges_of(const Drive& dr, std::uint64_t cost) const {
    if (cost < kPooledWork || current_pool_concurrency() <= 1) {
      return {0, static_cast<std::uint32_t>(node_bound_)};
    }
    return source_ranges(dr, cost, current_pool_concurrency() * kRangesPerWorker);
  }

  // What each source range's walk meets: its rows, its work units (driving edges and rows, as
  // `step` counts them) and, for a corner, the corner's nodes with their rows in first-row order.
  struct Tally {
    std::vector<std::uint64_t> rows;
    std::vector<std::uint64_t> units;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> firsts;
  };

  Result<Tally, EngineError> tally_ranges(const Drive& dr, const std::vector<std::uint32_t>& bounds,
                                          std::optional<std::size_t> corner) const {
    const std::size_t ranges = bounds.size() - 1;
    Tally tally{std::vector<std::uint64_t>(ranges, 0), std::vector<std::uint64_t>(ranges, 0),
                std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>>(ranges)};
    ScratchArrays marks(node_bound_, 0);
    ScratchArrays slots(corner ? node_bound_ : 0, kNoSlot);
    ParallelRegion region = ParallelRegion::over(executor_);
    auto count_ranges = [&](std::size_t first, std::size_t last) {
      std::vector<std::uint32_t> mark = marks.take();
      std::vector<std::uint32_t> slot = slots.take();
      for (std::size_t r = first; r < last; ++r) {
        std::uint64_t rows = 0;
        std::uint64_t units = 0;
        auto& seen = tally.firsts[r];
        const bool whole = walk(
            dr, bounds[r], bounds[r + 1], mark,
            [&] { return !region.check(++units, CheckRule::Every4096th); },
            [&](const std::array<std::uint32_t, kCorners>& nodes, const auto&) {
              ++rows;
              if (corner) {
                std::uint32_t& at = slot[nodes[*corner]];
                if (at == kNoSlot) {
                  at = static_cast<std::uint32_t>(seen.size());
                  seen.emplace_back(nodes[*corner], 0);
                }
                ++seen[at].second;
              }
              return !region.check(++units, CheckRule::Every4096th);
            });
        for (const auto& entry : seen) slot[entry.first] = kNoSlot;
        if (!whole) break;
        tally.rows[r] = rows;
        tally.units[r] = units;
      }
      marks.give(std::move(mark));
      slots.give(std::move(slot));
    };
    if (ranges > 1) {
      region_run(region, ranges, 1, count_ranges);
    } else {
      count_ranges(0, ranges);
    }
    if (region.stopped()) return std::unexpected(EngineError::execution(region.message()));
    return tally;
  }

  // Whether `rows` rows and `units` work units stay within the budget, so that `drive` would meet
  // no limit: the work within the set `max_work_units` (the rows are fewer), or without one the
  // rows within the safety ceiling.
  bool within_budget(std::uint64_t rows, std::uint64_t units) const {
    if (budget_.max_work_units && units > *budget_.max_work_units) return false;
    return !budget_check_rows(budget_, 0, rows, "MATCH");
  }

  // The rows of `driver` made on the query pool: a first pass counts each range's rows, a second
  // makes them in place, so that they come in the order of `drive`. False when a row or work
  // limit would be passed: `drive` then stops where it does.
  Result<bool, EngineError> drive_pooled(std::size_t driver, std::uint64_t cost) {
    const Drive dr = drive_of(driver);
    const std::vector<std::uint32_t> bounds = ranges_of(dr, cost);
    const std::size_t ranges = bounds.size() - 1;
    TARNEL_TRY(const Tally tally, tally_ranges(dr, bounds, std::nullopt));
    std::vector<std::uint64_t> offsets(ranges + 1, 0);
    std::uint64_t units = 0;
    for (std::size_t r = 0; r < ranges; ++r) {
      offsets[r + 1] = offsets[r] + tally.rows[r];
      units += tally.units[r];
    }
    if (!within_budget(offsets.back(), units)) return false;
    units_ = units;
    rows_.resize(offsets.back());
    ScratchArrays marks(node_bound_, 0);
    ParallelRegion region = ParallelRegion::over(executor_);
    region_run(region, ranges, 1, [&](std::size_t first, std::size_t last) {
      std::vector<std::uint32_t> mark = marks.take();
      for (std::size_t r = first; r < last; ++r) {
        ResultRow* out = rows_.data() + offsets[r];
        std::uint64_t made = 0;
        const bool whole = walk(
            dr, bounds[r], bounds[r + 1], mark, [] { return true; },
            [&](const std::array<std::uint32_t, kCorners>& nodes,
                const std::array<std::uint32_t, 3>& edges) {
              *out++ = row_of(nodes, edges);
              return !region.check(++made, CheckRule::Every4096th);
            });
        if (!whole) break;
      }
      marks.give(std::move(mark));
    });
    if (region.stopped()) {
      rows_.clear();
      return std::unexpected(EngineError::execution(region.message()));
    }
    return true;
  }

  Status<EngineError> step() {
    ++units_;
    if (auto stop = check_deadline_or_cancel(executor_, units_)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    if ((units_ & 0xfff) == 0) {
      if (auto error = budget_check_work_units(budget_, units_, "MATCH expansion")) {
        return std::unexpected(EngineError::execution(std::move(*error)));
      }
    }
    return {};
  }

  ResultRow row_of(const std::array<std::uint32_t, kCorners>& nodes,
                   const std::array<std::uint32_t, 3>& edges) const {
    ResultRow row;
    row.node_bindings.reserve(kCorners);
    const auto bind_node = [&](std::size_t corner) {
      const auto& name = shape_.corners[corner]->variable;
      if (name) bindings_insert_node(row.node_bindings, *name, nodes[corner]);
    };
    const auto bind_edge = [&](std::size_t e) {
      const TriangleEdge& edge = shape_.edges[e];
      if (!edge.pattern->variable) return;
      bindings_insert_edge(row.edge_bindings, *edge.pattern->variable,
                           EdgeBinding{nodes[edge.first], nodes[edge.second], edges[e]});
    };
    // In the order the general matcher binds: the clause's patterns in turn, element by element.
    if (shape_.two_hop == 0) {
      bind_node(0), bind_edge(0), bind_node(1), bind_edge(1), bind_node(2), bind_edge(2);
    } else {
      bind_node(shape_.edges[2].first), bind_edge(2), bind_node(shape_.edges[2].second);
      bind_edge(0), bind_node(1), bind_edge(1);
    }
    return row;
  }

  Status<EngineError> emit(const std::array<std::uint32_t, kCorners>& nodes,
                           const std::array<std::uint32_t, 3>& edges) {
    TARNEL_TRY_VOID(step());
    ResultRow row = row_of(nodes, edges);
    if (filter_) {
      TARNEL_TRY(const bool keep, filter_->keeps(executor_, row));
      if (!keep) return {};
    }
    if (auto error = budget_check_rows(budget_, rows_.size(), 1, "MATCH")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    rows_.push_back(std::move(row));
    if (clause_.limit_hint && rows_.size() >= *clause_.limit_hint) done_ = true;
    return {};
  }

  const CypherExecutor& executor_;
  const MatchClause& clause_;
  TriangleShape shape_;
  const WorkBudget& budget_;
  const GraphBackend& backend_;
  const std::uint64_t node_bound_;
  std::optional<RowFilter> filter_;
  std::array<std::vector<std::uint8_t>, kCorners> accepted_;  // filled for tested corners only
  std::array<std::size_t, kCorners> shares_{};                // the corner whose flags c reads
  std::array<std::array<std::shared_ptr<const NeighbourLists>, 2>, 3> lists_;
  std::vector<ResultRow> rows_;
  std::uint64_t units_ = 0;
  bool done_ = false;
};

}  // namespace

bool closed_triangle_applies(const MatchClause& clause) {
  return triangle_shape(clause).has_value();
}

std::optional<std::size_t> closed_triangle_corner(const MatchClause& clause,
                                                  std::string_view variable) {
  const auto shape = triangle_shape(clause);
  if (!shape) return std::nullopt;
  for (std::size_t c = 0; c < kCorners; ++c) {
    if (shape->corners[c]->variable == variable) return c;
  }
  return std::nullopt;
}

bool closed_triangle_binds(const MatchClause& clause, std::string_view variable) {
  const auto shape = triangle_shape(clause);
  if (!shape) return false;
  for (const NodePattern* corner : shape->corners) {
    if (corner->variable == variable) return true;
  }
  for (const TriangleEdge& edge : shape->edges) {
    if (edge.pattern->variable == variable) return true;
  }
  return false;
}

Result<std::optional<TriangleCounts>, EngineError> count_closed_triangles(
    const CypherExecutor& executor, const MatchClause& clause, std::optional<std::size_t> corner) {
  auto shape = triangle_shape(clause);
  if (!shape) return std::unexpected(EngineError::internal("not a closed triangle", "MATCH"));
  if (clause.limit_hint) return std::nullopt;
  TriangleRun run(executor, clause, std::move(*shape), nullptr);
  return run.count(corner);
}

Result<std::vector<ResultRow>, EngineError> execute_closed_triangle(const CypherExecutor& executor,
                                                                    const MatchClause& clause,
                                                                    const Predicate* predicate) {
  auto shape = triangle_shape(clause);
  if (!shape) return std::unexpected(EngineError::internal("not a closed triangle", "MATCH"));
  TriangleRun run(executor, clause, std::move(*shape), predicate);
  return run.run();
}

}  // namespace tarnel::engine::cypher
