#pragma once
// What the graph exporters read, in the order they write it.
//
// The export node list is the last selection level's nodes when a selection with a level is
// given, else every live node in ascending index. A node listed more than once keeps only its
// first place: a document that names a node twice is refused by some readers and doubles the
// node's edges in others. An index that holds no node is passed over. Edges are the outgoing
// edges of each listed node, in list order and in the storage's order, whose target is also
// listed, so every edge between listed nodes is written exactly once.
//
// A walk holds the keep-alive read scope of a disk-backed graph from its construction to its end,
// so that records it hands out stay valid while a document is being built. It only reads, and it
// is used by one thread at a time (it keeps scratch space and a name cache).

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/export/current_selection.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/overflow.h"

namespace tarnel::engine {

// A listed node that resolves, with its id, title and type name read for export. The id and
// title are the record's own values where it holds them (borrowed, not copied).
class ExportNode {
 public:
  std::uint32_t index = 0;
  NodeView view;
  std::string_view type_name;

  [[nodiscard]] const Value& id() const { return id_ != nullptr ? *id_ : id_owned_; }
  [[nodiscard]] const Value& title() const { return title_ != nullptr ? *title_ : title_owned_; }

 private:
  friend class ExportWalk;
  const Value* id_ = nullptr;
  const Value* title_ = nullptr;
  Value id_owned_;
  Value title_owned_;
};

// A written edge: its listed source, its target and its record's fields.
struct ExportEdge {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::string_view type_name;
  const EdgeProperties* properties = nullptr;  // never null; empty when the edge has none
};

// The export node list: first occurrences only, in order.
[[nodiscard]] std::vector<std::uint32_t> export_node_list(const DirGraph& graph,
                                                          const CurrentSelection* selection);

// The place of each listed index in the node list. Dense (one slot per index below the largest
// listed one) when the indices are not much sparser than the list, else hashed.
class ListedNodes {
 public:
  static constexpr std::uint32_t kNotListed = 0xFFFFFFFFu;

  explicit ListedNodes(const std::vector<std::uint32_t>& nodes);
  [[nodiscard]] std::uint32_t place(std::uint32_t index) const {
    if (!hashed_) return index < dense_.size() ? dense_[index] : kNotListed;
    const auto it = sparse_.find(index);
    return it == sparse_.end() ? kNotListed : it->second;
  }
  [[nodiscard]] bool contains(std::uint32_t index) const { return place(index) != kNotListed; }

 private:
  bool hashed_ = false;
  std::vector<std::uint32_t> dense_;
  std::unordered_map<std::uint32_t, std::uint32_t> sparse_;
};

class ExportWalk {
 public:
  ExportWalk(const DirGraph& graph, const CurrentSelection* selection);

  [[nodiscard]] const std::vector<std::uint32_t>& node_list() const { return nodes_; }
  [[nodiscard]] const ListedNodes& listed() const { return listed_; }
  [[nodiscard]] const DirGraph& graph() const { return graph_; }

  // The node at `index` read for export; none when the index holds no node; the interner's
  // internal error text when its type has no name.
  [[nodiscard]] std::expected<std::optional<ExportNode>, std::string> node(std::uint32_t index);

  // Calls `visit(std::string_view name, const Value&)` for each stored property of the node that
  // has a name, in storage order; returns the number of stored properties, named or not.
  template <class F>
  std::size_t for_each_named_property(const NodeView& view, F&& visit) {
    if (view.record == nullptr) return 0;
    if (const OwnProperties* own = view.record->own_properties()) {
      for (const auto& [key, value] : *own) {
        if (auto text = name(key)) visit(*text, value);
      }
      return own->size();
    }
    if (view.store == nullptr) return 0;
    load_row_pairs(view);
    for (const auto& [key, value] : row_pairs_) {
      if (auto text = name(key)) visit(*text, value);
    }
    return row_pairs_.size();
  }
  // Calls `visit(std::string_view name, const Value&)` for each entry of an edge's property list
  // that has a name, in stored order.
  template <class F>
  void for_each_named_edge_property(const EdgeProperties& properties, F&& visit) {
    for (const auto& [key, value] : properties) {
      if (auto text = name(key)) visit(*text, value);
    }
  }

  // The name of an interned key, or the interner's internal error text.
  [[nodiscard]] std::expected<std::string_view, std::string> name(InternedKey key);

  // Calls `visit(const ExportEdge&) -> std::expected<void, std::string>` for every written edge in
  // order, and `after_source(done)` once each listed node's edges are through (done = listed
  // nodes walked so far); stops at and returns the first error.
  //
  // Walking one node's edges chases a chain of records scattered through memory, one cache miss
  // after another. The walk therefore advances the cursors of a block of listed nodes in turn, so
  // that their misses overlap, and writes the block's edges afterwards, in the same order. With
  // `kReadsProperties`, the property lists of the next edges are fetched ahead of the writer.
  template <bool kReadsProperties = false, class F, class G>
  [[nodiscard]] std::expected<void, std::string> for_each_edge(F&& visit, G&& after_source) {
    for (std::size_t start = 0; start < nodes_.size(); start += kEdgeBlock) {
      const std::size_t count = std::min(kEdgeBlock, nodes_.size() - start);
      gather_edge_block(start, count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::vector<EdgeCursorStep>& steps = block_steps_[i];
        for (std::size_t k = 0; k < steps.size(); ++k) {
          if constexpr (kReadsProperties) {
            if (k + kPrefetchAhead < steps.size()) prefetch_properties(steps[k + kPrefetchAhead]);
          }
          auto edge = edge_of(nodes_[start + i], steps[k]);
          if (!edge) return std::unexpected(std::move(edge.error()));
          if (auto visited = visit(*edge); !visited) return visited;
        }
        after_source(start + i + 1);
      }
    }
    return {};
  }

 private:
  static constexpr std::size_t kEdgeBlock = 32;
  static constexpr std::size_t kPrefetchAhead = 4;

  [[nodiscard]] std::expected<ExportEdge, std::string> edge_of(std::uint32_t source,
                                                               const EdgeCursorStep& step);
  // Fills block_steps_[0, count) with the written edges of the listed nodes [start, start+count).
  void gather_edge_block(std::size_t start, std::size_t count);
  // Asks for the memory that reading the properties of `step` will touch.
  static void prefetch_properties(const EdgeCursorStep& step);
  void load_row_pairs(const NodeView& view);

  // Recently resolved names by key; a graph has few types and property names, so this spares
  // most interner lookups.
  struct CachedName {
    std::uint64_t key = 0;
    std::string_view text;
    bool set = false;
  };

  const DirGraph& graph_;
  std::optional<KeepAliveArena::ReadScope> scope_;
  std::vector<std::uint32_t> nodes_;
  ListedNodes listed_;
  std::array<CachedName, 64> names_{};
  std::vector<OverflowPair> row_pairs_;
  std::array<std::vector<EdgeCursorStep>, kEdgeBlock> block_steps_;
};

}  // namespace tarnel::engine
