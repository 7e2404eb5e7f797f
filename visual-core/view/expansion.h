#pragma once
// Expanding a slot brings the neighbourhood of what it shows into the view: for a loaded node, its
// relations and the nodes at their other ends; for a type slot, the relations of the type's
// members and their peers. The walk is bounded three ways: a node limit (1000 unless the request
// names another number, never more than 5000), a budget of 2 MiB for the records it collects
// (estimated from escaped string lengths, never built), and the session's query time-out, tested
// before every source and every relation. What it collects goes to the loader
// (load_into_view.h), which applies the load budget and publishes the slice.
//
// Walk order: sources in order (a type's members in type-index order); per source the walked
// directions (out, in, or out then in), per direction the relations in storage order. A relation is
// kept when both its source node and then its peer are admitted (the peer is tried only when the
// source was); otherwise it is skipped. A source without a relation in the walked directions is
// never admitted. Kept relations are sorted by (edge id, source, target, name) and a relation met
// twice (from both ends, from two sources, or a self-loop walked both ways) is kept once.
//
// Running out of time is not an error: the walk stops and reports a truncated node bound. A
// server that stops is: its stop flag fails the walk, so nothing half walked reaches the view.
// The walk reads the graph without locks and takes no view lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/base/call_deadline.h"
#include "visual-core/graph_reads/edge_walks.h"
#include "visual-core/graph_reads/type_member_walk.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"
#include "visual-core/model/slice.h"
#include "visual-core/view/load_into_view.h"
#include "visual-core/view/view_slice.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

class Session;

// The nodes an expansion admits when the request names no limit.
inline constexpr std::uint32_t kDefaultExpansionNodes = 1000;
// The estimated wire bytes of the records one expansion collects.
inline constexpr std::uint64_t kExpansionByteBudget = 2'097'152;

struct ExpansionResult {
  // Admitted node indices, in order of first admission.
  std::vector<std::uint32_t> nodes;
  // Kept relations, sorted and without repeated edge ids.
  std::vector<LoadRelation> relations;
  // returned: admitted nodes; total: distinct nodes met; truncated: timed out or returned < total.
  BoundInfo node_bound;
  std::uint32_t relation_returned = 0;
  // Kept plus skipped relations.
  std::uint32_t relation_total = 0;
  bool relation_truncated = false;

  friend bool operator==(const ExpansionResult&, const ExpansionResult&) = default;
};

// The nodes an expansion starts from: one loaded node, or the members of a node type.
class ExpansionSources {
 public:
  [[nodiscard]] static ExpansionSources single(std::uint32_t node);
  [[nodiscard]] static ExpansionSources members(TypeMemberWalk walk);

  [[nodiscard]] std::optional<std::uint32_t> next();

 private:
  explicit ExpansionSources(std::variant<std::optional<std::uint32_t>, TypeMemberWalk> from)
      : from_(std::move(from)) {}
  std::variant<std::optional<std::uint32_t>, TypeMemberWalk> from_;
};

// What a walk has admitted so far and the budget it has spent.
struct ExpansionWalk {
  const engine::DirGraph* graph = nullptr;
  std::uint32_t limit = kDefaultExpansionNodes;
  std::uint64_t budget = kExpansionByteBudget;
  std::uint64_t used = 0;
  std::unordered_set<std::uint32_t> admitted;
  std::vector<std::uint32_t> nodes;
};

// One relation of a node as an expansion walks it: the node at its other end, its edge index and
// its relationship type name (borrowed from the graph's interner or the request).
struct NodeEdge {
  std::uint32_t peer = 0;
  std::uint32_t edge = 0;
  std::string_view name;

  friend bool operator==(const NodeEdge&, const NodeEdge&) = default;
};

// The relations of one node in one direction, through the storage backend, only those of the
// relationship type `name` when one is given (its interned key selects them, so a filtered walk
// uses the storage's per-type access). Borrows the graph and `name`.
class NodeEdges {
 public:
  NodeEdges(const engine::DirGraph& graph, std::uint32_t node, engine::Direction dir,
            std::optional<std::string_view> name);

  [[nodiscard]] std::expected<std::optional<NodeEdge>, CoreError> next();

 private:
  std::string_view name_;
  std::variant<NeighbourWalk, RelationWalk> walk_;
};

// Estimated wire bytes of one node record: the title and the type name as JSON strings (quotes and
// escapes counted) plus 256.
[[nodiscard]] std::uint64_t node_record_estimate(std::string_view title, std::string_view type);

// Admits `node` when it is admitted already, or when fewer than `limit` nodes are and its estimate
// fits the budget left. A node that is not live is estimated as two empty strings (260 bytes).
// Fails only with the interner's internal error.
[[nodiscard]] std::expected<bool, CoreError> expansion_admit_node(ExpansionWalk& walk,
                                                                  std::uint32_t node);

// The walk of `request` from `sources` until the deadline passes (none: no time limit), which
// cuts it short, or until the stop flag is set, which fails it with "Query cancelled"; both are
// tested before every source and every relation.
[[nodiscard]] std::expected<ExpansionResult, CoreError> expansion_walk(
    const engine::DirGraph& graph, const ExpandRequest& request, ExpansionSources sources,
    const engine::CallDeadline& deadline);

// The walk with the session's query time-out from now (a sum past the clock's range is no
// deadline) and the session's stop flag.
[[nodiscard]] std::expected<ExpansionResult, CoreError> expand_from_sources(
    const Session& session, const ExpandRequest& request, ExpansionSources sources);

// The expand action: the walk from what the slot shows, loaded with the mutation kind expand and
// the walk's skipped relations hidden. Runs on the private session value of the change. Fails with
// "slot {} is not in this view", "unknown node type {}" (a type the index lacks), "slot {} was
// collapsed; there is nothing there to expand", or the loader's refusals.
[[nodiscard]] std::expected<ViewSlice, CoreError> expand_slot(Session& session,
                                                              const ExpandRequest& request);

}  // namespace tarnel::visual
