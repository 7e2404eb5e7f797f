#include "engine/graph/io/export/export_walk.h"

#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {

namespace {

const PropertyList kNoProperties;

}  // namespace

std::vector<std::uint32_t> export_node_list(const DirGraph& graph,
                                            const CurrentSelection* selection) {
  if (selection != nullptr && !selection->levels.empty()) {
    return selection_level_node_indices(selection->levels.back());
  }
  return collect_node_indices(backend_node_iter(graph.backend));
}

ExportWalk::ExportWalk(const DirGraph& graph, const CurrentSelection* selection)
    : graph_(graph),
      scope_(arena_begin_read(graph.backend)),
      nodes_(export_node_list(graph, selection)),
      node_set_(nodes_.begin(), nodes_.end()) {}

std::expected<std::string_view, std::string> ExportWalk::name(InternedKey key) const {
  auto text = graph_.interner.resolve(key);
  if (!text) {
    if (const auto* internal = text.error().as<EngineError::Internal>()) {
      return std::unexpected(internal->message);
    }
    return std::unexpected(fmt_engine_error(text.error()));
  }
  return *text;
}

std::expected<std::optional<ExportNode>, std::string> ExportWalk::node(std::uint32_t index) const {
  std::optional<NodeView> view = storage_resolve_node(graph_.backend, index);
  if (!view || view->record == nullptr) return std::optional<ExportNode>{};
  const NodeRecord& record = *view->record;
  ExportNode out{index, *view, record.id, record.title, {}};
  // A Null in the record stands for the value held in the type's column store, if any.
  if (view->store != nullptr) {
    if (out.id.is_null()) {
      if (auto id = column_store_id_value(*view->store, view->row)) out.id = std::move(*id);
    }
    if (out.title.is_null()) {
      if (auto title = column_store_title_value(*view->store, view->row)) {
        out.title = std::move(*title);
      }
    }
  }
  auto type_name = name(record.node_type);
  if (!type_name) return std::unexpected(std::move(type_name.error()));
  out.type_name = *type_name;
  return std::optional<ExportNode>(std::move(out));
}

std::vector<std::pair<std::string_view, Value>> ExportWalk::named_properties(
    const NodeView& view) const {
  std::vector<std::pair<std::string_view, Value>> out;
  if (view.record == nullptr) return out;
  const auto add = [&](InternedKey key, const Value& value) {
    if (auto text = graph_.interner.resolve(key)) out.emplace_back(*text, value);
  };
  if (const OwnProperties* own = view.record->own_properties()) {
    out.reserve(own->size());
    for (const auto& [key, value] : *own) add(key, value);
  } else if (view.store != nullptr) {
    std::vector<OverflowPair> pairs;
    column_store_row_pairs(*view.store, view.row, pairs);
    out.reserve(pairs.size());
    for (const auto& [key, value] : pairs) add(key, value);
  }
  return out;
}

std::vector<std::pair<std::string_view, const Value*>> ExportWalk::named_edge_properties(
    const PropertyList& properties) const {
  std::vector<std::pair<std::string_view, const Value*>> out;
  out.reserve(properties.size());
  for (const auto& [key, value] : properties) {
    if (auto text = graph_.interner.resolve(key)) out.emplace_back(*text, &value);
  }
  return out;
}

bool ExportWalk::has_properties(const NodeView& view) const {
  if (view.record == nullptr) return false;
  if (const OwnProperties* own = view.record->own_properties()) return !own->empty();
  if (view.store == nullptr) return false;
  std::vector<OverflowPair> pairs;
  column_store_row_pairs(*view.store, view.row, pairs);
  return !pairs.empty();
}

std::expected<ExportEdge, std::string> ExportWalk::edge_of(std::uint32_t source,
                                                           const EdgeCursorStep& step) const {
  const EdgeRecord* record = step.record;
  if (record == nullptr) record = backend_edge_record(graph_.backend, step.edge.edge);
  const InternedKey type_key =
      record != nullptr ? record->connection_type : InternedKey(step.edge.connection_type);
  auto type_name = name(type_key);
  if (!type_name) return std::unexpected(std::move(type_name.error()));
  return ExportEdge{source, step.edge.target, *type_name,
                    record != nullptr ? &record->properties : &kNoProperties};
}

}  // namespace tarnel::engine
