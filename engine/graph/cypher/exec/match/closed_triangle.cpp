#include "engine/graph/cypher/exec/match/closed_triangle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/where/row_filter.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::cypher {
namespace {

// The pattern positions of the three corners: 0 and 2 the two-hop pattern's ends, 1 its middle.
constexpr std::size_t kCorners = 3;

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

bool plain_node(const PatternElement& element) {
  const NodePattern* node = element.node();
  return node != nullptr && (!node->properties || node->properties->empty()) &&
         node->label_params.empty();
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

// `at_source`: the lists at each edge's source, holding its targets; else at its target.
NeighbourLists build_lists(const GraphBackend& backend, std::uint64_t node_bound,
                           const ConnectionTypeKeys& keys, bool at_source) {
  NeighbourLists lists;
  lists.offsets.assign(node_bound + 1, 0);
  backend_for_each_edge(
      backend, [&](std::uint32_t, std::uint32_t source, std::uint32_t target, InternedKey type) {
        if (!keys.admits(type.value())) return;
        const std::uint32_t at = at_source ? source : target;
        if (at < node_bound) ++lists.offsets[at + 1];
      });
  for (std::size_t i = 1; i < lists.offsets.size(); ++i) lists.offsets[i] += lists.offsets[i - 1];
  lists.entries.resize(lists.offsets.back());
  std::vector<std::uint32_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
  backend_for_each_edge(backend, [&](std::uint32_t edge, std::uint32_t source, std::uint32_t target,
                                     InternedKey type) {
    if (!keys.admits(type.value())) return;
    const std::uint32_t at = at_source ? source : target;
    if (at < node_bound) lists.entries[fill[at]++] = {at_source ? target : source, edge};
  });
  for (std::size_t node = 0; node + 1 < lists.offsets.size(); ++node) {
    std::sort(lists.entries.begin() + lists.offsets[node],
              lists.entries.begin() + lists.offsets[node + 1]);
  }
  return lists;
}

using Entries = std::span<const std::pair<std::uint32_t, std::uint32_t>>;

// Calls visit(peer, a's run, b's run) for every peer both sorted lists hold, walking the shorter
// list and searching the longer one when it is much longer; false when a visit stopped it.
template <class Visit>
bool intersect(Entries a, Entries b, Visit&& visit) {
  const bool swapped = a.size() > b.size();
  const Entries short_list = swapped ? b : a;
  const Entries long_list = swapped ? a : b;
  const auto run_end = [](Entries list, std::size_t from) {
    std::size_t to = from + 1;
    while (to < list.size() && list[to].first == list[from].first) ++to;
    return to;
  };
  const bool gallop = short_list.size() * 8 < long_list.size();
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < short_list.size() && j < long_list.size()) {
    const std::uint32_t peer = short_list[i].first;
    if (gallop) {
      j = static_cast<std::size_t>(
          std::lower_bound(long_list.begin() + static_cast<std::ptrdiff_t>(j), long_list.end(),
                           peer,
                           [](const auto& entry, std::uint32_t p) { return entry.first < p; }) -
          long_list.begin());
    } else {
      while (j < long_list.size() && long_list[j].first < peer) ++j;
    }
    const std::size_t i_end = run_end(short_list, i);
    if (j < long_list.size() && long_list[j].first == peer) {
      const std::size_t j_end = run_end(long_list, j);
      const Entries short_run = short_list.subspan(i, i_end - i);
      const Entries long_run = long_list.subspan(j, j_end - j);
      if (!(swapped ? visit(peer, long_run, short_run) : visit(peer, short_run, long_run))) {
        return false;
      }
      j = j_end;
    }
    i = i_end;
  }
  return true;
}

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
    for (std::size_t c = 0; c < kCorners; ++c) fill_accepted(c);
    // Lists per edge and side: lists_[edge][0] at its source, [1] at its target.
    for (std::size_t e = 0; e < 3; ++e) {
      for (int side = 0; side < 2; ++side) lists_[e][side] = lists_for(e, side == 0);
    }
    const std::size_t driver = cheapest_driver();
    TARNEL_TRY_VOID(drive(driver));
    return std::move(rows_);
  }

 private:
  void fill_accepted(std::size_t corner) {
    accepted_[corner].assign(node_bound_, 0);
    for (std::uint32_t node = 0; node < node_bound_; ++node) {
      if (!backend_node_type(backend_, node)) continue;
      const NodePattern* also = shape_.closing_ends[corner];
      accepted_[corner][node] =
          node_carries_pattern_labels(executor_.graph(), node, *shape_.corners[corner]) &&
                  (also == nullptr || node_carries_pattern_labels(executor_.graph(), node, *also))
              ? 1
              : 0;
    }
  }

  std::shared_ptr<const NeighbourLists> lists_for(std::size_t e, bool at_source) {
    for (std::size_t other = 0; other < e; ++other) {
      if (shape_.edges[other].keys.kind == shape_.edges[e].keys.kind &&
          shape_.edges[other].keys.keys == shape_.edges[e].keys.keys) {
        return lists_[other][at_source ? 0 : 1];
      }
    }
    return std::make_shared<const NeighbourLists>(
        build_lists(backend_, node_bound_, shape_.edges[e].keys, at_source));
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
  // with a floor of one per edge); the first of equal ones.
  std::size_t cheapest_driver() const {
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
        if (!accepted_[d.source][s]) continue;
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
    return best;
  }

  Status<EngineError> drive(std::size_t driver) {
    const TriangleEdge& d = shape_.edges[driver];
    const auto [fs, ft] = flanks(driver);
    const std::size_t w = third_corner(driver);
    const NeighbourLists& out = lists_at(driver, d.source);
    const NeighbourLists& near = lists_at(fs, d.source);
    const NeighbourLists& far = lists_at(ft, d.target);
    std::array<std::uint32_t, kCorners> nodes{};
    std::array<std::uint32_t, 3> edges{};
    for (std::uint32_t s = 0; s < node_bound_; ++s) {
      if (!accepted_[d.source][s]) continue;
      nodes[d.source] = s;
      const Entries near_list = near.of(s);
      for (const auto& [t, edge] : out.of(s)) {
        TARNEL_TRY_VOID(step());
        if (!accepted_[d.target][t]) continue;
        nodes[d.target] = t;
        edges[driver] = edge;
        Status<EngineError> status;
        intersect(near_list, far.of(t), [&](std::uint32_t peer, Entries near_run, Entries far_run) {
          if (!accepted_[w][peer]) return true;
          nodes[w] = peer;
          for (const auto& near_entry : near_run) {
            if (near_entry.second == edge) continue;
            for (const auto& far_entry : far_run) {
              if (far_entry.second == edge || far_entry.second == near_entry.second) continue;
              edges[fs] = near_entry.second;
              edges[ft] = far_entry.second;
              status = emit(nodes, edges);
              if (!status || done_) return false;
            }
          }
          return true;
        });
        if (!status) return status;
        if (done_) return {};
      }
    }
    return {};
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

  Status<EngineError> emit(const std::array<std::uint32_t, kCorners>& nodes,
                           const std::array<std::uint32_t, 3>& edges) {
    TARNEL_TRY_VOID(step());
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
  std::array<std::vector<std::uint8_t>, kCorners> accepted_;
  std::array<std::array<std::shared_ptr<const NeighbourLists>, 2>, 3> lists_;
  std::vector<ResultRow> rows_;
  std::uint64_t units_ = 0;
  bool done_ = false;
};

}  // namespace

bool closed_triangle_applies(const MatchClause& clause) {
  return triangle_shape(clause).has_value();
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
