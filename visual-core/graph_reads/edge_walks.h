#pragma once
// Walks over one node's relations in one direction, as the viewer's expansion and action code
// reads them on every storage backend:
//
// - `NeighbourWalk` yields (other end, relation index), optionally only relations of one type.
//   On memory-resident storage it follows the node's chain of relations; on disk it first collects
//   the node's relations (stored ones, then those added since opening) and iterates that list.
// - `RelationWalk` yields (other end, relation index, relationship type name) with no type filter,
//   the names read through the graph's interner.
//
// The other end is the relation's target for an outgoing walk and its source for an incoming one.
// A node that is not live yields nothing. Removing a relation unlinks it from both chains, so a
// consistent graph has no vacant entry inside a chain: one met in an outgoing chain ends the walk,
// one met in an incoming chain is an internal error.
//
// Each walk offers next, a size hint, skipping n items (only items that pass the type filter
// count) and taking the n-th item (0-based: nth(1) is the second). After an error the walk yields
// nothing more.
//
// A walk borrows the graph and holds only a position: it must not outlive the graph nor be kept
// across requests. The graph is read-only while the viewer runs; walks take no lock and one walk
// is used by one thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/storage/backend/backend.h"
#include "visual-core/model/core_error.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

// Bounds on the items a walk has left: at least `lower`, at most `upper` when known.
struct WalkSizeHint {
  std::uint64_t lower = 0;
  std::optional<std::uint64_t> upper;

  friend bool operator==(const WalkSizeHint&, const WalkSizeHint&) = default;
};

struct NeighbourItem {
  std::uint32_t other = 0;
  std::uint32_t edge = 0;

  friend bool operator==(const NeighbourItem&, const NeighbourItem&) = default;
};

struct RelationItem {
  std::uint32_t other = 0;
  std::uint32_t edge = 0;
  // Borrowed from the graph's interner.
  std::string_view name;

  friend bool operator==(const RelationItem&, const RelationItem&) = default;
};

// What one step of a chain walk found.
enum class ChainStep : std::uint8_t { Live, EndOfWalk, Broken };

// How a chain walk treats a relation entry: a live one is walked; a vacant one (no endpoints) ends
// an outgoing walk and breaks an incoming one.
[[nodiscard]] ChainStep chain_step_kind(const engine::EdgeStep& step, engine::Direction dir);

class NeighbourWalk {
 public:
  // `type` is the interned relationship type to keep; none keeps all.
  NeighbourWalk(const engine::GraphBackend& backend, std::uint32_t node, engine::Direction dir,
                std::optional<std::uint64_t> type);

  [[nodiscard]] std::expected<std::optional<NeighbourItem>, CoreError> next();
  [[nodiscard]] WalkSizeHint size_hint() const;
  // Skips up to n items; gives how many were skipped.
  [[nodiscard]] std::expected<std::uint64_t, CoreError> skip(std::uint64_t n);
  [[nodiscard]] std::expected<std::optional<NeighbourItem>, CoreError> nth(std::uint64_t n);

 private:
  std::uint32_t node_;
  engine::Direction dir_;
  std::optional<std::uint64_t> type_;
  bool done_ = false;
  // Memory-resident storage: the chain.
  std::optional<engine::NodeEdgeCursor> chain_;
  // Disk: the collected (other end, relation) pairs and the position in them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> collected_;
  std::size_t position_ = 0;
};

class RelationWalk {
 public:
  RelationWalk(const engine::DirGraph& graph, std::uint32_t node, engine::Direction dir);

  [[nodiscard]] std::expected<std::optional<RelationItem>, CoreError> next();
  [[nodiscard]] WalkSizeHint size_hint() const;
  [[nodiscard]] std::expected<std::uint64_t, CoreError> skip(std::uint64_t n);
  [[nodiscard]] std::expected<std::optional<RelationItem>, CoreError> nth(std::uint64_t n);

 private:
  const engine::DirGraph* graph_;
  std::uint32_t node_;
  engine::Direction dir_;
  bool done_ = false;
  std::optional<engine::NodeEdgeCursor> cursor_;
};

}  // namespace tarnel::visual
