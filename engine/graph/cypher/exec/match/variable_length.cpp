// The variable-length strategies of a hop: the reachability search with its bounded cycle search,
// and the path enumeration.

#include <algorithm>
#include <deque>
#include <utility>

#include "engine/graph/cypher/exec/match/hop_walk.h"
#include "engine/graph/cypher/exec/work_budget.h"

namespace tarnel::engine::cypher::hop_detail {
namespace {

// The visited set of one search: sparse while limited and small, dense otherwise.
class Visits {
 public:
  Visits(VisitedSet& set, std::uint64_t bound, bool limited) : set_(set), bound_(bound) {
    set_.sparse.clear();
    if (!set_.dense.empty()) {
      if (set_.dense.size() < bound_) set_.dense.resize(bound_, 0);
      if (set_.generation == 255) {
        std::fill(set_.dense.begin(), set_.dense.end(), 0);
        set_.generation = 1;
      } else {
        ++set_.generation;
      }
    } else if (!limited) {
      visited_set_densify(set_, bound_);
    }
  }

  [[nodiscard]] bool contains(std::uint32_t node) const {
    if (!set_.dense.empty()) return node < set_.dense.size() && set_.dense[node] == set_.generation;
    return set_.sparse.contains(node);
  }

  void mark(std::uint32_t node) {
    if (!set_.dense.empty()) {
      if (node >= set_.dense.size()) set_.dense.resize(std::uint64_t{node} + 1, 0);
      set_.dense[node] = set_.generation;
      return;
    }
    set_.sparse.insert(node);
    if (set_.sparse.size() >= kSparseVisitedLimit) visited_set_densify(set_, bound_);
  }

 private:
  VisitedSet& set_;
  std::uint64_t bound_;
};

enum class CycleAnswer { Found, NotFound, BudgetExhausted };

struct CycleResult {
  CycleAnswer answer = CycleAnswer::NotFound;
  std::uint64_t hops = 0;
};

// Whether a walk of at most `maximum` hops that uses no edge twice leads from `start` back to it.
Result<CycleResult, std::string> bounded_cycle_search(const HopContext& hop, std::uint32_t start,
                                                      std::uint64_t maximum) {
  struct Entry {
    std::uint64_t depth;
    std::uint32_t node;
    std::vector<std::uint32_t> edges;
  };
  std::deque<Entry> queue;
  queue.push_back({0, start, {}});
  std::uint64_t pops = 0;
  std::uint64_t steps = 0;
  while (!queue.empty()) {
    Entry entry = std::move(queue.front());
    queue.pop_front();
    if (++pops % kCyclePopCheckStride == 0) {
      if (auto error = hop.stop()) return std::unexpected(std::move(*error));
    }
    CycleResult result;
    bool done = false;
    auto stopped =
        for_each_typed_edge(hop, entry.node, [&](const EdgeCursorStep& step, Direction dir) {
          if (++steps > kCycleStepBudget) {
            result.answer = CycleAnswer::BudgetExhausted;
            done = true;
            return true;
          }
          if (!edge_properties_pass(hop, step)) return false;
          const std::uint32_t edge = step.edge.edge;
          if (std::find(entry.edges.begin(), entry.edges.end(), edge) != entry.edges.end()) {
            return false;
          }
          const std::uint32_t peer =
              dir == Direction::Outgoing ? step.edge.target : step.edge.source;
          if (peer == start) {
            result = {CycleAnswer::Found, entry.depth + 1};
            done = true;
            return true;
          }
          if (entry.depth + 1 < maximum) {
            std::vector<std::uint32_t> edges = entry.edges;
            edges.push_back(edge);
            queue.push_back({entry.depth + 1, peer, std::move(edges)});
          }
          return false;
        });
    if (stopped) return std::unexpected(std::move(*stopped));
    if (done) return result;
  }
  return CycleResult{};
}

BoundPath reached(std::uint32_t start, std::uint32_t node, std::uint64_t hops,
                  std::vector<PathStep> steps = {}) {
  return BoundPath{std::move(steps), hops, start, node};
}

}  // namespace

Result<HopResults, std::string> reachability_search(const HopContext& hop, std::uint32_t start,
                                                    bool limited, std::uint64_t limit,
                                                    VisitedSet& visited) {
  const auto [minimum, maximum] = *hop.edge->var_length;
  HopResults out;
  bool start_unmarked = false;
  bool ask_cycle = false;
  if (minimum == 1 && maximum == 0) return out;
  auto start_passes = target_passes(hop, start);
  if (!start_passes) return std::unexpected(std::move(start_passes).error());
  if (minimum == 0) {
    if (*start_passes) out.emplace_back(start, reached(start, start, 0));
  } else if (*start_passes) {
    if (hop.edge->direction == PatternDirection::Both) {
      ask_cycle = true;
    } else {
      start_unmarked = true;
    }
  }
  if (limited && out.size() >= limit) return out;
  if (minimum == 0 && !edge_types_known(*hop.executor, *hop.edge)) return out;

  Visits visits(visited, backend_node_bound(*hop.backend), limited);
  if (!start_unmarked) visits.mark(start);
  struct Entry {
    std::uint32_t node;
    std::uint64_t depth;
  };
  std::deque<Entry> queue{{start, 0}};
  std::uint64_t pops = 0;
  std::optional<std::string> failure;
  bool full = false;
  while (!queue.empty() && !full) {
    const Entry entry = queue.front();
    queue.pop_front();
    if (++pops % kPopCheckStride == 0) {
      if (auto error = hop.stop()) return std::unexpected(std::move(*error));
    }
    if (entry.depth >= maximum) continue;
    auto stopped =
        for_each_typed_edge(hop, entry.node, [&](const EdgeCursorStep& step, Direction dir) {
          if (!edge_properties_pass(hop, step)) return false;
          const std::uint32_t peer =
              dir == Direction::Outgoing ? step.edge.target : step.edge.source;
          if (visits.contains(peer)) return false;
          visits.mark(peer);
          auto passes = target_passes(hop, peer);
          if (!passes) {
            failure = std::move(passes).error();
            return true;
          }
          if (*passes) {
            out.emplace_back(peer, reached(start, peer, entry.depth + 1));
            if (limited && out.size() >= limit) {
              full = true;
              return true;
            }
          }
          if (entry.depth + 1 < maximum && peer != start) queue.push_back({peer, entry.depth + 1});
          return false;
        });
    if (stopped) return std::unexpected(std::move(*stopped));
    if (failure) return std::unexpected(std::move(*failure));
  }
  if (full || !ask_cycle) return out;

  auto cycle = bounded_cycle_search(hop, start, maximum);
  if (!cycle) return std::unexpected(std::move(cycle).error());
  switch (cycle->answer) {
    case CycleAnswer::Found:
      out.insert(out.begin(), {start, reached(start, start, cycle->hops)});
      return out;
    case CycleAnswer::NotFound:
      return out;
    case CycleAnswer::BudgetExhausted:
      break;
  }
  return path_enumeration(hop, start, limited, limit);
}

namespace {

// Where an enumeration puts its results: each with its walk, or (a caller that only needs to know
// where they end) the end nodes alone, so that a budget's worth of results costs a word each.
class EnumerationOut {
 public:
  explicit EnumerationOut(bool ends_only) : ends_only_(ends_only) {}

  [[nodiscard]] std::size_t size() const { return ends_only_ ? ends_.size() : full_.size(); }
  void add(std::uint32_t start, std::uint32_t node, std::uint64_t depth,
           const std::vector<PathStep>& steps) {
    if (ends_only_) {
      ends_.push_back(node);
    } else {
      full_.emplace_back(node, reached(start, node, depth, steps));
    }
  }
  HopResults& full() { return full_; }
  std::vector<std::uint32_t>& ends() { return ends_; }

 private:
  bool ends_only_;
  HopResults full_;
  std::vector<std::uint32_t> ends_;
};

Result<void, std::string> enumerate_paths(const HopContext& hop, std::uint32_t start, bool limited,
                                          std::uint64_t limit, EnumerationOut& out) {
  const auto [minimum, maximum] = *hop.edge->var_length;
  const std::optional<MaterializationCeiling>& ceiling = hop.executor->ceiling;
  // The walks still to extend grow with the branching to the power of the depth, and the results
  // with them; under a budget holding more of either than it allows fails as the budget does,
  // before memory runs out. The budget is the query's: what every worker's enumeration holds
  // counts together. Results count only when the caller's limit stops the enumeration (then each
  // becomes a match, while results the caller filters afterwards may be many more than it keeps)
  // and the caller refuses matches past the budget as the budget does.
  const WorkBudget* budget = ceiling ? nullptr : hop.executor->work_budget;
  const bool results_count = limited && hop.executor->refuses_matches_past_budget;
  HeldWalks held(budget);
  const std::optional<std::uint64_t> held_limit =
      budget != nullptr ? hop.executor->held_match_limit : std::nullopt;
  const auto too_many_walks = [&](std::uint64_t walks) -> std::optional<std::string> {
    if (budget == nullptr) return std::nullopt;
    return budget_check_work_units(*budget, walks, hop.executor->work_operation);
  };
  if (minimum == 0) {
    auto passes = target_passes(hop, start);
    if (!passes) return std::unexpected(std::move(passes).error());
    if (*passes) {
      out.add(start, start, 0, {});
      if (limited && limit < 2) return {};
    }
  }
  if (minimum == 0 && !edge_types_known(*hop.executor, *hop.edge)) return {};

  struct Walk {
    std::uint64_t depth;
    std::uint32_t node;
    std::vector<PathStep> steps;
  };
  std::deque<Walk> queue;
  queue.push_back({0, start, {}});
  std::uint64_t pops = 0;
  // Walks made since the last stop check: a walk from a hub makes thousands.
  std::uint64_t made = 0;
  std::vector<PathStep> candidates;
  while (!queue.empty()) {
    Walk walk = std::move(queue.front());
    queue.pop_front();
    if (++pops % kPopCheckStride == 0 || made >= kWalksPerStopCheck) {
      made = 0;
      if (auto error = hop.stop()) return std::unexpected(std::move(*error));
      if (ceiling && queue.size() > ceiling->ceiling) {
        return std::unexpected(format_materialization_ceiling_error(*ceiling, queue.size()));
      }
      if (auto error = held.hold(queue.size(), results_count ? out.size() : 0,
                                 hop.executor->work_operation)) {
        return std::unexpected(std::move(*error));
      }
      // The results every worker holds together past the caller's held-match limit: it would
      // rather count them.
      if (held_limit && results_count &&
          budget->results_held.load(std::memory_order_relaxed) > *held_limit) {
        return std::unexpected(std::string(kHeldMatchLimitPassed));
      }
    }
    if (walk.depth >= maximum) continue;
    candidates.clear();
    const auto in_use = [](const std::vector<PathStep>& steps, std::uint32_t edge) {
      return std::any_of(steps.begin(), steps.end(),
                         [&](const PathStep& s) { return s.edge == edge; });
    };
    auto stopped =
        for_each_typed_edge(hop, walk.node, [&](const EdgeCursorStep& step, Direction dir) {
          if (!edge_properties_pass(hop, step)) return false;
          const std::uint32_t edge = step.edge.edge;
          if (in_use(walk.steps, edge)) return false;
          const std::uint32_t peer =
              dir == Direction::Outgoing ? step.edge.target : step.edge.source;
          // Only a self-loop comes back in the second direction; looking for every edge among
          // the candidates made a hub's walk quadratic in its edges.
          if (peer == walk.node && dir == Direction::Incoming && in_use(candidates, edge)) {
            return false;
          }
          candidates.push_back({step.edge.connection_type, peer, edge});
          return false;
        });
    if (stopped) return std::unexpected(std::move(*stopped));
    const std::uint64_t depth = walk.depth + 1;
    for (const PathStep& candidate : candidates) {
      // Made to size: a walk's steps are held as long as the walk waits in the queue.
      std::vector<PathStep> steps;
      steps.reserve(walk.steps.size() + 1);
      steps.assign(walk.steps.begin(), walk.steps.end());
      steps.push_back(candidate);
      if (depth >= minimum) {
        auto passes = target_passes(hop, candidate.node);
        if (!passes) return std::unexpected(std::move(passes).error());
        if (*passes) {
          out.add(start, candidate.node, depth, steps);
          if (limited && out.size() >= limit) {
            // One past the budget: the caller would hold a match of each to refuse them.
            if (results_count) {
              if (auto error = too_many_walks(out.size())) {
                return std::unexpected(std::move(*error));
              }
            }
            return {};
          }
          if (ceiling && out.size() > ceiling->ceiling) {
            return std::unexpected(format_materialization_ceiling_error(*ceiling, out.size()));
          }
        }
      }
      if (depth < maximum) queue.push_back({depth, candidate.node, std::move(steps)});
    }
    made += candidates.size();
    if (auto error = too_many_walks(queue.size())) return std::unexpected(std::move(*error));
  }
  return {};
}

}  // namespace

Result<HopResults, std::string> path_enumeration(const HopContext& hop, std::uint32_t start,
                                                 bool limited, std::uint64_t limit) {
  EnumerationOut out(false);
  TARNEL_TRY_VOID(enumerate_paths(hop, start, limited, limit, out));
  return std::move(out.full());
}

Result<std::vector<std::uint32_t>, std::string> path_enumeration_ends(const HopContext& hop,
                                                                      std::uint32_t start,
                                                                      bool limited,
                                                                      std::uint64_t limit) {
  EnumerationOut out(true);
  TARNEL_TRY_VOID(enumerate_paths(hop, start, limited, limit, out));
  return std::move(out.ends());
}

}  // namespace tarnel::engine::cypher::hop_detail
