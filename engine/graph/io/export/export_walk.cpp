/*
 * Resolves listed nodes, and the edges whose targets are also listed, into the views that
 * exporters write out. A walk fixes its node list at construction, from the selection's last level
 * or the whole graph, and indexes it for membership tests. Nodes are resolved one at a time, while
 * edge steps are gathered for a block of sources and then converted singly by edge_of. Both paths
 * share one small cache of type names.
 */
#include "engine/graph/io/export/export_walk.h"

#include <algorithm>

#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {

namespace {

// Gives edges without a record something to point at, so edge_of never hands out a null properties
// pointer.
const EdgeProperties kNoProperties;

// Keeps the first place of each index; the order of first places is unchanged.
void keep_first_occurrences(std::vector<std::uint32_t>& nodes) {
  if (nodes.size() < 2) return;
  // The positions are taken before compaction starts, and kept never passes i, so the list can be
  // overwritten in place. For {5, 3, 5} the places are 0 and 1, the last entry fails the test, and
  // {5, 3} remains.
  const ListedNodes places(nodes);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (places.place(nodes[i]) == i) nodes[kept++] = nodes[i];
  }
  nodes.resize(kept);
}

}  // namespace

std::vector<std::uint32_t> export_node_list(const DirGraph& graph,
                                            const CurrentSelection* selection) {
  // A last level without nodes gives an empty export; only a null selection or one with no levels
  // means the whole graph.
  if (selection != nullptr && !selection->levels.empty()) {
    std::vector<std::uint32_t> nodes = selection_level_node_indices(selection->levels.back());
    keep_first_occurrences(nodes);
    return nodes;
  }
  // Ascending and therefore already free of repeats.
  return collect_node_indices(backend_node_iter(graph.backend));
}

ListedNodes::ListedNodes(const std::vector<std::uint32_t>& nodes) {
  const std::uint32_t largest = nodes.empty() ? 0 : *std::max_element(nodes.begin(), nodes.end());
  // A dense table costs four bytes per index up to the largest; past that bound a few listed
  // nodes of a huge graph would pay for the whole graph.
  hashed_ = largest >= 16 * nodes.size() + 65536;
  // For 10 nodes the bound is 65,696: a largest index of 70,000 is hashed, while 60,000 gets a
  // dense table of 60,001 slots.
  if (hashed_) {
    sparse_.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      sparse_.emplace(nodes[i], static_cast<std::uint32_t>(i));  // the first place stays
    }
    return;
  }
  // Widening before the addition keeps the largest 32-bit index from wrapping the size to 0.
  dense_.assign(nodes.empty() ? 0 : std::size_t{largest} + 1, kNotListed);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::uint32_t& slot = dense_[nodes[i]];
    if (slot == kNotListed) slot = static_cast<std::uint32_t>(i);
  }
}

// Members initialise in declaration order, so nodes_ must be declared ahead of listed_, which
// reads it.
ExportWalk::ExportWalk(const DirGraph& graph, const CurrentSelection* selection)
    : graph_(graph),
      scope_(arena_begin_read(graph.backend)),
      nodes_(export_node_list(graph, selection)),
      listed_(nodes_) {}

std::expected<std::string_view, std::string> ExportWalk::name(InternedKey key) {
  CachedName& cached = names_[key.value() % names_.size()];
  // Keys with the same remainder evict each other, which costs another lookup but never yields a
  // wrong name, since the full key is compared. The set flag keeps an unused slot from matching
  // key 0.
  if (cached.set && cached.key == key.value()) return cached.text;
  auto text = graph_.interner.resolve(key);
  if (!text) {
    if (const auto* internal = text.error().as<EngineError::Internal>()) {
      return std::unexpected(internal->message);
    }
    return std::unexpected(fmt_engine_error(text.error()));
  }
  cached = CachedName{key.value(), *text, true};
  return *text;
}

// An index without a record gives an empty optional, which callers can skip; an error means the
// type name could not be resolved.
std::expected<std::optional<ExportNode>, std::string> ExportWalk::node(std::uint32_t index) {
  std::optional<NodeView> view = storage_resolve_node(graph_.backend, index);
  if (!view || view->record == nullptr) return std::optional<ExportNode>{};
  const NodeRecord& record = *view->record;
  ExportNode out;
  out.index = index;
  out.view = *view;
  out.id_ = &record.id();
  out.title_ = &record.title();
  // A Null in the record stands for the value held in the type's column store, if any.
  if (view->store != nullptr) {
    if (record.id().is_null()) {
      if (auto id = column_store_id_value(*view->store, view->row)) {
        out.id_owned_ = std::move(*id);
        // The null pointer leaves the owned copy as the value's holder. Pointing at id_owned_
        // instead would dangle once out is moved into the result.
        out.id_ = nullptr;
      }
    }
    if (record.title().is_null()) {
      if (auto title = column_store_title_value(*view->store, view->row)) {
        out.title_owned_ = std::move(*title);
        out.title_ = nullptr;
      }
    }
  }
  auto type_name = name(record.node_type);
  if (!type_name) return std::unexpected(std::move(type_name.error()));
  out.type_name = *type_name;
  return std::optional<ExportNode>(std::move(out));
}

// Requires count to be at most kEdgeBlock and start + count to stay within the node list.
void ExportWalk::gather_edge_block(std::size_t start, std::size_t count) {
  std::array<NodeEdgeCursor, kEdgeBlock> cursors;
  std::array<bool, kEdgeBlock> open{};
  for (std::size_t i = 0; i < count; ++i) {
    cursors[i] = storage_outgoing_edges_iter(graph_.backend, nodes_[start + i]);
    block_steps_[i].clear();
    open[i] = true;
  }
  // Each round advances every open cursor once, so sources are interleaved but each keeps its own
  // edge order. With two edges and one edge, the second cursor closes in round two and the first
  // in round three.
  for (std::size_t remaining = count; remaining > 0;) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!open[i]) continue;
      if (auto step = cursors[i].next()) {
        if (listed_.contains(step->edge.target)) block_steps_[i].push_back(*step);
      } else {
        open[i] = false;
        --remaining;
      }
    }
  }
}

void ExportWalk::prefetch_properties(const EdgeCursorStep& step) {
  if (step.record == nullptr) return;
  const EdgeProperties& properties = step.record->properties;
  if (!properties.empty()) __builtin_prefetch(properties.begin());
}

// The view must have a column store, as the pointer is dereferenced here and node() allows for it
// being null.
void ExportWalk::load_row_pairs(const NodeView& view) {
  column_store_row_pairs(*view.store, view.row, row_pairs_);
}

std::expected<ExportEdge, std::string> ExportWalk::edge_of(std::uint32_t source,
                                                           const EdgeCursorStep& step) {
  const EdgeRecord* record = step.record;
  // A step may arrive without its record, so the backend is asked; if that also gives none, the
  // type comes from the edge itself.
  if (record == nullptr) record = backend_edge_record(graph_.backend, step.edge.edge);
  const InternedKey type_key =
      record != nullptr ? record->connection_type : InternedKey(step.edge.connection_type);
  auto type_name = name(type_key);
  if (!type_name) return std::unexpected(std::move(type_name.error()));
  return ExportEdge{source, step.edge.target, *type_name,
                    record != nullptr ? &record->properties : &kNoProperties};
}

}  // namespace tarnel::engine
