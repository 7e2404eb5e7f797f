#pragma once
// A directed multigraph whose node and edge indexes stay stable across removals.
//
// Nodes and edges live in slots addressed by u32 index. A slot is occupied (it holds a weight) or
// vacant; removing a node or an edge leaves its slot vacant, so every other index keeps naming the
// same element. Vacant slots of each kind form a free list; an insertion takes the slot at its head
// before growing the arrays. Each node heads two singly linked edge lists (outgoing and incoming);
// a new edge goes to the head of both, so a list runs from the newest edge to the oldest. An edge
// is refused unless both endpoints are live nodes.
//
// Storage is a structure of arrays: the weights sit in arrays of their own, apart from the small
// link records that list walks touch, so a walk over a node's edges reads 16 bytes an edge and a
// node's list heads are 8 bytes. A vacant slot holds a default-constructed weight. `build` makes a
// whole graph at once from its slot arrays (what a loader decodes), producing exactly the graph
// that inserting the slots one by one would; `add_*` and `remove_*` serve writers.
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
  // Occupied: heads of the outgoing and incoming lists. Vacant: next[0] is the next free slot.
  struct NodeLinks {
    std::array<std::uint32_t, 2> next{kNoIndex, kNoIndex};
  };
  // Occupied: the endpoints, and the next edge in the source's outgoing list and in the target's
  // incoming list. Vacant: source and target are kNoIndex and next[0] is the next free slot.
  struct EdgeLinks {
    std::uint32_t source = kNoIndex;
    std::uint32_t target = kNoIndex;
    std::array<std::uint32_t, 2> next{kNoIndex, kNoIndex};
  };
  static_assert(sizeof(NodeLinks) == 8 && sizeof(EdgeLinks) == 16);

  // The slot arrays of a whole graph, for `build`. Node slot n is occupied when node_live[n]
  // (node_live has node_weights' length); edge slot e is occupied when edge_links[e].source is not
  // kNoIndex (edge_links has edge_weights' length; the `next` fields are ignored). The weights of
  // vacant slots are discarded.
  struct Slots {
    std::vector<N> node_weights;
    std::vector<bool> node_live;
    std::vector<E> edge_weights;
    std::vector<EdgeLinks> edge_links;
  };

  SlotGraph() = default;

  // The graph that adding every node slot in ascending order (vacant ones too, as placeholders),
  // then every edge slot in ascending order, then removing the vacant edge slots and then the
  // vacant node slots, each in ascending order, would build: every list runs from the highest
  // edge index down, and each free list is headed by the highest vacant slot. None when an
  // occupied edge names an endpoint that is not an occupied node slot, or the arrays' lengths
  // disagree or reach the reserved index.
  [[nodiscard]] static std::optional<SlotGraph> build(Slots slots) {
    const std::size_t node_bound = slots.node_weights.size();
    const std::size_t edge_bound = slots.edge_weights.size();
    if (slots.node_live.size() != node_bound || slots.edge_links.size() != edge_bound ||
        node_bound >= kNoIndex || edge_bound >= kNoIndex) {
      return std::nullopt;
    }
    SlotGraph g;
    g.node_weights_ = std::move(slots.node_weights);
    g.node_live_ = std::move(slots.node_live);
    g.edge_weights_ = std::move(slots.edge_weights);
    g.edge_links_ = std::move(slots.edge_links);
    g.node_links_.assign(node_bound, NodeLinks{});
    for (std::size_t n = 0; n < node_bound; ++n) {
      if (g.node_live_[n]) {
        ++g.node_count_;
        continue;
      }
      g.node_weights_[n] = N{};
      g.node_links_[n].next = {g.free_node_, kNoIndex};
      g.free_node_ = static_cast<std::uint32_t>(n);
    }
    // One pass in ascending order links each edge in front of the lower ones already linked.
    for (std::size_t i = 0; i < edge_bound; ++i) {
      const auto e = static_cast<std::uint32_t>(i);
      EdgeLinks& links = g.edge_links_[i];
      if (links.source == kNoIndex) {
        g.edge_weights_[i] = E{};
        links = EdgeLinks{kNoIndex, kNoIndex, {g.free_edge_, kNoIndex}};
        g.free_edge_ = e;
        continue;
      }
      if (!g.contains_node(links.source) || !g.contains_node(links.target)) return std::nullopt;
      std::uint32_t& out_head = g.node_links_[links.source].next[0];
      std::uint32_t& in_head = g.node_links_[links.target].next[1];
      links.next = {out_head, in_head};
      out_head = e;
      in_head = e;
      ++g.edge_count_;
    }
    return g;
  }

  // Slot array lengths (one past the highest index ever used) and occupied counts.
  [[nodiscard]] std::uint32_t node_bound() const {
    return static_cast<std::uint32_t>(node_links_.size());
  }
  [[nodiscard]] std::uint32_t edge_bound() const {
    return static_cast<std::uint32_t>(edge_links_.size());
  }
  [[nodiscard]] std::size_t node_count() const { return node_count_; }
  [[nodiscard]] std::size_t edge_count() const { return edge_count_; }
  // One past the highest occupied node (edge) slot; 0 when there is none.
  [[nodiscard]] std::uint32_t occupied_node_bound() const {
    auto bound = node_bound();
    while (bound > 0 && !node_live_[bound - 1]) --bound;
    return bound;
  }
  [[nodiscard]] std::uint32_t occupied_edge_bound() const {
    auto bound = edge_bound();
    while (bound > 0 && edge_links_[bound - 1].source == kNoIndex) --bound;
    return bound;
  }

  [[nodiscard]] bool contains_node(std::uint32_t n) const {
    return n < node_live_.size() && node_live_[n];
  }
  [[nodiscard]] bool contains_edge(std::uint32_t e) const {
    return e < edge_links_.size() && edge_links_[e].source != kNoIndex;
  }
  [[nodiscard]] const N* node_weight(std::uint32_t n) const {
    return contains_node(n) ? &node_weights_[n] : nullptr;
  }
  [[nodiscard]] N* node_weight_mut(std::uint32_t n) {
    return contains_node(n) ? &node_weights_[n] : nullptr;
  }
  [[nodiscard]] const E* edge_weight(std::uint32_t e) const {
    return contains_edge(e) ? &edge_weights_[e] : nullptr;
  }
  [[nodiscard]] E* edge_weight_mut(std::uint32_t e) {
    return contains_edge(e) ? &edge_weights_[e] : nullptr;
  }
  // (source, target) of a live edge.
  [[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> edge_endpoints(
      std::uint32_t e) const {
    if (!contains_edge(e)) return std::nullopt;
    return std::pair{edge_links_[e].source, edge_links_[e].target};
  }
  // The links and the weight of a live edge, unchecked, for walks along the lists. Requires: a
  // live edge.
  [[nodiscard]] const EdgeLinks& edge_links(std::uint32_t e) const { return edge_links_[e]; }
  [[nodiscard]] const E& live_edge_weight(std::uint32_t e) const { return edge_weights_[e]; }
  // The newest edge of n's list in `dir`, or kNoIndex (also for a vacant or unknown node).
  [[nodiscard]] std::uint32_t first_edge(std::uint32_t n, Direction dir) const {
    return contains_node(n) ? node_links_[n].next[index_of(dir)] : kNoIndex;
  }
  // The edge after `e` in the list of `dir` it belongs to, or kNoIndex. Requires a live edge.
  [[nodiscard]] std::uint32_t next_edge(std::uint32_t e, Direction dir) const {
    return edge_links_[e].next[index_of(dir)];
  }

  // Bytes a node (edge) slot takes in the arrays, weight included, for the size reports; a node's
  // live flag is one bit more.
  static constexpr std::size_t kNodeSlotBytes = sizeof(N) + sizeof(NodeLinks);
  static constexpr std::size_t kEdgeSlotBytes = sizeof(E) + sizeof(EdgeLinks);

  // Inserts a node into the vacant slot at the head of the free list, else at the end.
  std::uint32_t add_node(N weight) {
    std::uint32_t n;
    if (free_node_ != kNoIndex) {
      n = free_node_;
      free_node_ = node_links_[n].next[0];
      node_weights_[n] = std::move(weight);
      node_live_[n] = true;
    } else {
      n = static_cast<std::uint32_t>(node_links_.size());
      push_node_slot(std::move(weight), true);
    }
    node_links_[n].next = {kNoIndex, kNoIndex};
    ++node_count_;
    return n;
  }

  // Whether another node (edge) can be added: the all-ones index is reserved for "none".
  [[nodiscard]] bool node_index_left() const {
    return free_node_ != kNoIndex || node_links_.size() < kNoIndex;
  }
  [[nodiscard]] bool edge_index_left() const {
    return free_edge_ != kNoIndex || edge_links_.size() < kNoIndex;
  }
  // Makes room for `count` node (edge) slots, so that growing to that length does not allocate.
  void reserve_nodes(std::size_t count) {
    node_weights_.reserve(count);
    node_links_.reserve(count);
    node_live_.reserve(count);
  }
  void reserve_edges(std::size_t count) {
    edge_weights_.reserve(count);
    edge_links_.reserve(count);
  }

  // Inserts a node at exactly index n: a vacant slot there is taken out of the free list, and
  // slots added below n to reach it are vacant and join the free list. When slot n is occupied
  // (or n is the reserved index) the node goes where `add_node` puts it; the index used is
  // returned either way.
  std::uint32_t add_node_at(std::uint32_t n, N weight) {
    if (n == kNoIndex || contains_node(n)) return add_node(std::move(weight));
    while (node_links_.size() <= n) {
      const auto grown = static_cast<std::uint32_t>(node_links_.size());
      push_node_slot(N{}, false);
      if (grown != n) {
        node_links_[grown].next = {free_node_, kNoIndex};
        free_node_ = grown;
      }
    }
    for (std::uint32_t* link = &free_node_; *link != kNoIndex; link = &node_links_[*link].next[0]) {
      if (*link == n) {
        *link = node_links_[n].next[0];
        break;
      }
    }
    node_weights_[n] = std::move(weight);
    node_live_[n] = true;
    node_links_[n].next = {kNoIndex, kNoIndex};
    ++node_count_;
    return n;
  }

  // Inserts an edge from `source` to `target`; none when either is not a live node.
  std::optional<std::uint32_t> add_edge(std::uint32_t source, std::uint32_t target, E weight) {
    if (!contains_node(source) || !contains_node(target)) return std::nullopt;
    std::uint32_t e;
    if (free_edge_ != kNoIndex) {
      e = free_edge_;
      free_edge_ = edge_links_[e].next[0];
      edge_weights_[e] = std::move(weight);
    } else {
      e = static_cast<std::uint32_t>(edge_links_.size());
      if (e == edge_weights_.capacity() || e == edge_links_.capacity()) {
        reserve_edges(e < 8 ? 8 : 2 * std::size_t{e});
      }
      edge_weights_.push_back(std::move(weight));
      edge_links_.emplace_back();
    }
    EdgeLinks& links = edge_links_[e];
    links.source = source;
    links.target = target;
    links.next = {node_links_[source].next[0], node_links_[target].next[1]};
    node_links_[source].next[0] = e;
    node_links_[target].next[1] = e;
    ++edge_count_;
    return e;
  }

  // Removes a live edge and returns its weight; none when `e` is not live.
  std::optional<E> remove_edge(std::uint32_t e) {
    if (!contains_edge(e)) return std::nullopt;
    EdgeLinks& links = edge_links_[e];
    unlink(links.source, e, 0);
    unlink(links.target, e, 1);
    std::optional<E> weight(std::move(edge_weights_[e]));
    edge_weights_[e] = E{};
    links = EdgeLinks{kNoIndex, kNoIndex, {free_edge_, kNoIndex}};
    free_edge_ = e;
    --edge_count_;
    return weight;
  }

  // Removes a live node with all its edges and returns its weight; none when `n` is not live.
  std::optional<N> remove_node(std::uint32_t n) {
    if (!contains_node(n)) return std::nullopt;
    for (int d = 0; d < 2; ++d) {
      while (node_links_[n].next[d] != kNoIndex) remove_edge(node_links_[n].next[d]);
    }
    std::optional<N> weight(std::move(node_weights_[n]));
    node_weights_[n] = N{};
    node_live_[n] = false;
    node_links_[n].next = {free_node_, kNoIndex};
    free_node_ = n;
    --node_count_;
    return weight;
  }

 private:
  static constexpr std::size_t index_of(Direction dir) {
    return dir == Direction::Outgoing ? 0 : 1;
  }

  // Grows every node array by one slot; the room is made first, so a failed allocation leaves
  // the arrays of one length.
  void push_node_slot(N weight, bool live) {
    const std::size_t n = node_links_.size();
    if (n == node_weights_.capacity() || n == node_links_.capacity() ||
        n == node_live_.capacity()) {
      reserve_nodes(n < 8 ? 8 : 2 * n);
    }
    node_weights_.push_back(std::move(weight));
    node_links_.emplace_back();
    node_live_.push_back(live);
  }

  // Takes `e` out of node n's list number d.
  void unlink(std::uint32_t n, std::uint32_t e, std::size_t d) {
    std::uint32_t* link = &node_links_[n].next[d];
    while (*link != kNoIndex) {
      if (*link == e) {
        *link = edge_links_[e].next[d];
        return;
      }
      link = &edge_links_[*link].next[d];
    }
  }

  std::vector<N> node_weights_;
  std::vector<NodeLinks> node_links_;
  std::vector<bool> node_live_;
  std::vector<E> edge_weights_;
  std::vector<EdgeLinks> edge_links_;
  std::size_t node_count_ = 0;
  std::size_t edge_count_ = 0;
  std::uint32_t free_node_ = kNoIndex;
  std::uint32_t free_edge_ = kNoIndex;
};

}  // namespace tarnel::engine
