#pragma once
// What the graph exporters read, in the order they write it.
//
// The export node list is the last selection level's nodes when a selection with a level is
// given, else every live node in ascending index; it is not deduplicated, and an index that holds
// no node is passed over. Edges are the outgoing edges of each listed node, in list order and in
// the storage's order, whose target is also listed; a node listed twice yields its edges twice.
//
// A walk holds the keep-alive read scope of a disk-backed graph from its construction to its end,
// so that records it hands out stay valid while a document is being built. It only reads.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/export/current_selection.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

// A listed node that resolves, with its id, title and type name read for export.
struct ExportNode {
  std::uint32_t index = 0;
  NodeView view;
  Value id;
  Value title;
  std::string_view type_name;
};

// A written edge: its listed source, its target and its record's fields.
struct ExportEdge {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::string_view type_name;
  const PropertyList* properties = nullptr;  // never null; empty when the edge has none
};

[[nodiscard]] std::vector<std::uint32_t> export_node_list(const DirGraph& graph,
                                                          const CurrentSelection* selection);

class ExportWalk {
 public:
  ExportWalk(const DirGraph& graph, const CurrentSelection* selection);

  [[nodiscard]] const std::vector<std::uint32_t>& node_list() const { return nodes_; }
  [[nodiscard]] const DirGraph& graph() const { return graph_; }

  // The node at `index` read for export; none when the index holds no node; the interner's
  // internal error text when its type has no name.
  [[nodiscard]] std::expected<std::optional<ExportNode>, std::string> node(
      std::uint32_t index) const;

  // The node's stored properties by name, in storage order (keys without a name are left out).
  [[nodiscard]] std::vector<std::pair<std::string_view, Value>> named_properties(
      const NodeView& view) const;
  // An edge's properties by name, in stored order (keys without a name are left out).
  [[nodiscard]] std::vector<std::pair<std::string_view, const Value*>> named_edge_properties(
      const PropertyList& properties) const;
  // Whether the node has at least one stored property.
  [[nodiscard]] bool has_properties(const NodeView& view) const;

  // The name of an interned key, or the interner's internal error text.
  [[nodiscard]] std::expected<std::string_view, std::string> name(InternedKey key) const;

  // Calls `visit(const ExportEdge&) -> std::expected<void, std::string>` for every written edge in
  // order; stops at and returns the first error.
  template <class F>
  [[nodiscard]] std::expected<void, std::string> for_each_edge(F&& visit) const {
    for (std::uint32_t source : nodes_) {
      NodeEdgeCursor cursor = storage_outgoing_edges_iter(graph_.backend, source);
      while (auto step = cursor.next()) {
        if (!node_set_.contains(step->edge.target)) continue;
        auto edge = edge_of(source, *step);
        if (!edge) return std::unexpected(std::move(edge.error()));
        if (auto done = visit(*edge); !done) return done;
      }
    }
    return {};
  }

 private:
  [[nodiscard]] std::expected<ExportEdge, std::string> edge_of(std::uint32_t source,
                                                               const EdgeCursorStep& step) const;

  const DirGraph& graph_;
  std::optional<KeepAliveArena::ReadScope> scope_;
  std::vector<std::uint32_t> nodes_;
  std::unordered_set<std::uint32_t> node_set_;
};

}  // namespace tarnel::engine
