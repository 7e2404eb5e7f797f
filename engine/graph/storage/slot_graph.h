#pragma once
// A directed multigraph whose node and edge indexes stay stable across removals.
//
// Nodes and edges live in slot arrays addressed by u32 index. A slot is occupied (it holds a
// weight) or vacant; removing a node or an edge leaves its slot vacant, so every other index keeps
// naming the same element. Vacant slots of each kind form a free list; an insertion takes the slot
// at its head before growing the array. Each node heads two singly linked edge lists (outgoing and
// incoming); a new edge goes to the head of both, so a list runs from the newest edge to the
// oldest. An edge is refused unless both endpoints are live nodes.
//
// Thread safety: none of its own; concurrent readers are fine, writers need exclusive access.
// Copying copies every weight.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/graph/storage/direction.h"

namespace tarnel::engine {

template <class N, class E>
class SlotGraph {
 public:
  struct NodeSlot {
    std::optional<N> weight;
    // Occupied: heads of the outgoing and incoming lists. Vacant: next[0] is the next free slot.
    std::array<std::uint32_t, 2> next{kNoIndex, kNoIndex};
  };
  struct EdgeSlot {
    std::optional<E> weight;
    std::uint32_t source = kNoIndex;
    std::uint32_t target = kNoIndex;
    // Occupied: next edge in the source's outgoing list and in the target's incoming list.
    // Vacant: next[0] is the next free slot.
    std::array<std::uint32_t, 2> next{kNoIndex, kNoIndex};
  };

  SlotGraph() = default;

  // Slot array lengths (one past the highest index ever used) and occupied counts.
  [[nodiscard]] std::uint32_t node_bound() const {
    return static_cast<std::uint32_t>(nodes_.size());
  }
  [[nodiscard]] std::uint32_t edge_bound() const {
    return static_cast<std::uint32_t>(edges_.size());
  }
  [[nodiscard]] std::size_t node_count() const { return node_count_; }
  [[nodiscard]] std::size_t edge_count() const { return edge_count_; }

  [[nodiscard]] bool contains_node(std::uint32_t n) const {
    return n < nodes_.size() && nodes_[n].weight.has_value();
  }
  [[nodiscard]] bool contains_edge(std::uint32_t e) const {
    return e < edges_.size() && edges_[e].weight.has_value();
  }
  [[nodiscard]] const N* node_weight(std::uint32_t n) const {
    return contains_node(n) ? &*nodes_[n].weight : nullptr;
  }
  [[nodiscard]] N* node_weight_mut(std::uint32_t n) {
    return contains_node(n) ? &*nodes_[n].weight : nullptr;
  }
  [[nodiscard]] const E* edge_weight(std::uint32_t e) const {
    return contains_edge(e) ? &*edges_[e].weight : nullptr;
  }
  [[nodiscard]] E* edge_weight_mut(std::uint32_t e) {
    return contains_edge(e) ? &*edges_[e].weight : nullptr;
  }
  // (source, target) of a live edge.
  [[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> edge_endpoints(
      std::uint32_t e) const {
    if (!contains_edge(e)) return std::nullopt;
    return std::pair{edges_[e].source, edges_[e].target};
  }
  // The newest edge of n's list in `dir`, or kNoIndex (also for a vacant or unknown node).
  [[nodiscard]] std::uint32_t first_edge(std::uint32_t n, Direction dir) const {
    return contains_node(n) ? nodes_[n].next[index_of(dir)] : kNoIndex;
  }
  // The edge after `e` in the list of `dir` it belongs to, or kNoIndex. Requires a live edge.
  [[nodiscard]] std::uint32_t next_edge(std::uint32_t e, Direction dir) const {
    return edges_[e].next[index_of(dir)];
  }

  [[nodiscard]] const std::vector<NodeSlot>& node_slots() const { return nodes_; }
  [[nodiscard]] const std::vector<EdgeSlot>& edge_slots() const { return edges_; }

  // Inserts a node into the vacant slot at the head of the free list, else at the end.
  std::uint32_t add_node(N weight) {
    std::uint32_t n;
    if (free_node_ != kNoIndex) {
      n = free_node_;
      free_node_ = nodes_[n].next[0];
    } else {
      n = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
    }
    nodes_[n].weight.emplace(std::move(weight));
    nodes_[n].next = {kNoIndex, kNoIndex};
    ++node_count_;
    return n;
  }

  // Whether another node (edge) can be added: the all-ones index is reserved for "none".
  [[nodiscard]] bool node_index_left() const {
    return free_node_ != kNoIndex || nodes_.size() < kNoIndex;
  }
  [[nodiscard]] bool edge_index_left() const {
    return free_edge_ != kNoIndex || edges_.size() < kNoIndex;
  }
  // Makes room for `count` node (edge) slots, so that growing to that length does not allocate.
  void reserve_nodes(std::size_t count) { nodes_.reserve(count); }
  void reserve_edges(std::size_t count) { edges_.reserve(count); }

  // Inserts a node at exactly index n: a vacant slot there is taken out of the free list, and
  // slots added below n to reach it are vacant and join the free list. When slot n is occupied
  // (or n is the reserved index) the node goes where `add_node` puts it; the index used is
  // returned either way.
  std::uint32_t add_node_at(std::uint32_t n, N weight) {
    if (n == kNoIndex || contains_node(n)) return add_node(std::move(weight));
    while (nodes_.size() <= n) {
      const auto grown = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
      if (grown != n) {
        nodes_[grown].next = {free_node_, kNoIndex};
        free_node_ = grown;
      }
    }
    for (std::uint32_t* link = &free_node_; *link != kNoIndex; link = &nodes_[*link].next[0]) {
      if (*link == n) {
        *link = nodes_[n].next[0];
        break;
      }
    }
    nodes_[n].weight.emplace(std::move(weight));
    nodes_[n].next = {kNoIndex, kNoIndex};
    ++node_count_;
    return n;
  }

  // Inserts an edge from `source` to `target`; none when either is not a live node.
  std::optional<std::uint32_t> add_edge(std::uint32_t source, std::uint32_t target, E weight) {
    if (!contains_node(source) || !contains_node(target)) return std::nullopt;
    std::uint32_t e;
    if (free_edge_ != kNoIndex) {
      e = free_edge_;
      free_edge_ = edges_[e].next[0];
    } else {
      e = static_cast<std::uint32_t>(edges_.size());
      edges_.emplace_back();
    }
    EdgeSlot& slot = edges_[e];
    slot.weight.emplace(std::move(weight));
    slot.source = source;
    slot.target = target;
    slot.next = {nodes_[source].next[0], nodes_[target].next[1]};
    nodes_[source].next[0] = e;
    nodes_[target].next[1] = e;
    ++edge_count_;
    return e;
  }

  // Removes a live edge and returns its weight; none when `e` is not live.
  std::optional<E> remove_edge(std::uint32_t e) {
    if (!contains_edge(e)) return std::nullopt;
    EdgeSlot& slot = edges_[e];
    unlink(slot.source, e, 0);
    unlink(slot.target, e, 1);
    std::optional<E> weight = std::move(slot.weight);
    slot.weight.reset();
    slot.source = slot.target = kNoIndex;
    slot.next = {free_edge_, kNoIndex};
    free_edge_ = e;
    --edge_count_;
    return weight;
  }

  // Removes a live node with all its edges and returns its weight; none when `n` is not live.
  std::optional<N> remove_node(std::uint32_t n) {
    if (!contains_node(n)) return std::nullopt;
    for (int d = 0; d < 2; ++d) {
      while (nodes_[n].next[d] != kNoIndex) remove_edge(nodes_[n].next[d]);
    }
    std::optional<N> weight = std::move(nodes_[n].weight);
    nodes_[n].weight.reset();
    nodes_[n].next = {free_node_, kNoIndex};
    free_node_ = n;
    --node_count_;
    return weight;
  }

 private:
  static constexpr std::size_t index_of(Direction dir) {
    return dir == Direction::Outgoing ? 0 : 1;
  }

  // Takes `e` out of node n's list number d.
  void unlink(std::uint32_t n, std::uint32_t e, std::size_t d) {
    std::uint32_t* link = &nodes_[n].next[d];
    while (*link != kNoIndex) {
      if (*link == e) {
        *link = edges_[e].next[d];
        return;
      }
      link = &edges_[*link].next[d];
    }
  }

  std::vector<NodeSlot> nodes_;
  std::vector<EdgeSlot> edges_;
  std::size_t node_count_ = 0;
  std::size_t edge_count_ = 0;
  std::uint32_t free_node_ = kNoIndex;
  std::uint32_t free_edge_ = kNoIndex;
};

}  // namespace tarnel::engine
