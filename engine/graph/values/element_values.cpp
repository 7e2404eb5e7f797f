#include "engine/graph/values/element_values.h"

#include <set>
#include <string>
#include <utility>

#include "engine/base/result.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/storage/edge_endpoints.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine {

namespace {

// The (name, value) pairs of a node value, with the names collected so far.
class PairCollector {
 public:
  void add(std::string name, Value value) {
    names_.insert(name);
    pairs_.push_back(PropEntry{std::move(name), std::move(value)});
  }
  [[nodiscard]] bool has(std::string_view name) const { return names_.contains(name); }
  [[nodiscard]] std::vector<PropEntry> take_pairs() { return std::move(pairs_); }

 private:
  std::vector<PropEntry> pairs_;
  std::set<std::string, std::less<>> names_;
};

// Adds the alias `table` declares for the type, unless it names a built-in field, is taken, or
// the field it stands for is Null.
void add_alias(PairCollector& pairs, const NameTable<std::string>& table, std::string_view type,
               const Value& field) {
  const auto it = table.find(type);
  if (it == table.end()) return;
  const std::string& alias = it->second;
  if (alias == "id" || alias == "type" || alias == "title") return;
  if (pairs.has(alias) || field.is_null()) return;
  pairs.add(alias, field);
}

// Reads `name` the way queries do and adds it when it is a user name, not taken and not Null.
std::expected<void, EngineError> add_derived(PairCollector& pairs, const NodeView& view,
                                             const DirGraph& graph, std::string_view name) {
  if (is_reserved_property_key(name) || pairs.has(name)) return {};
  TARNEL_TRY(Value value, node_property_value(view, name, graph));
  if (!value.is_null()) pairs.add(std::string(name), std::move(value));
  return {};
}

std::expected<void, EngineError> add_declared_names(PairCollector& pairs, const NodeView& view,
                                                    const DirGraph& graph, std::string_view type,
                                                    bool unnamed_keys) {
  const auto& metadata = *graph.node_type_metadata;
  const auto meta = metadata.find(type);
  if (meta == metadata.end()) return {};
  const auto& declared = meta->second;
  if (unnamed_keys) {
    // Some stored keys could not be named: show every declared name that has a value instead.
    for (const auto& [name, _] : declared) TARNEL_TRY_VOID(add_derived(pairs, view, graph, name));
    return {};
  }
  for (std::string_view name : {"name", "type", "node_type", "label"}) {
    if (declared.contains(name)) TARNEL_TRY_VOID(add_derived(pairs, view, graph, name));
  }
  const auto& configs = graph.declarations.spatial_configs;
  const auto config = configs.find(std::string(type));
  if (config == configs.end()) return {};
  std::vector<std::string_view> spatial = {"location", "geometry"};
  for (const auto& [name, _] : config->second.points) spatial.push_back(name);
  for (const auto& [name, _] : config->second.shapes) spatial.push_back(name);
  for (std::string_view name : spatial) {
    if (declared.contains(name)) TARNEL_TRY_VOID(add_derived(pairs, view, graph, name));
  }
  return {};
}

std::expected<std::vector<std::string>, EngineError> label_names(const DirGraph& graph,
                                                                 std::uint32_t node,
                                                                 std::string_view type_name) {
  const std::vector<InternedKey> keys = node_label_keys(graph, node);
  std::vector<std::string> labels;
  if (keys.empty()) {
    labels.emplace_back(type_name);
    return labels;
  }
  labels.reserve(keys.size());
  for (InternedKey key : keys) {
    TARNEL_TRY(std::string_view name, graph.interner.resolve(key));
    labels.emplace_back(name);
  }
  return labels;
}

}  // namespace

std::expected<NodeValue, EngineError> build_node_value(std::uint32_t node, const NodeView& view,
                                                       const DirGraph& graph) {
  Value id = node_view_id(view).take();
  Value title = node_view_title(view).take();
  TARNEL_TRY(std::string_view type_name, graph.interner.resolve(view.record->node_type));

  PairCollector pairs;
  pairs.add("id", id);
  pairs.add("title", title);
  pairs.add("type", Value::string(type_name));
  const ValueLookup stored_type = node_view_stored_property(view, InternedKey::of("type"));
  if (stored_type.get()) pairs.add("type", ValueLookup(stored_type).take());

  NamedProperties stored;
  TARNEL_TRY(const bool unnamed_keys, named_stored_properties(stored, view, graph));
  for (auto& [name, value] : stored) pairs.add(std::move(name), std::move(value));

  add_alias(pairs, *graph.title_field_aliases, type_name, title);
  add_alias(pairs, *graph.id_field_aliases, type_name, id);
  if (view.store != nullptr) {
    TARNEL_TRY_VOID(add_declared_names(pairs, view, graph, type_name, unnamed_keys));
  }

  NodeValue out;
  out.id = node;
  TARNEL_TRY(out.labels, label_names(graph, node, type_name));
  out.properties = prop_map_from_pairs(pairs.take_pairs());
  return out;
}

std::expected<std::optional<RelValue>, EngineError> build_rel_value(std::uint32_t edge,
                                                                    const DirGraph& graph) {
  const auto scope = arena_begin_read(graph.backend);
  const EdgeRecord* record = backend_edge_record(graph.backend, edge);
  const auto ends = backend_edge_endpoints(graph.backend, edge);
  if (record == nullptr || !ends) return std::optional<RelValue>();

  std::vector<PropEntry> pairs;
  pairs.reserve(record->properties.size());
  for (const auto& [key, value] : record->properties) {
    if (!graph.interner.contains(key)) continue;
    TARNEL_TRY(std::string_view name, graph.interner.resolve(key));
    if (is_bookkeeping_property_name(name)) continue;
    pairs.push_back(PropEntry{std::string(name), value});
  }
  TARNEL_TRY(std::string_view rel_type, graph.interner.resolve(record->connection_type));

  RelValue out;
  out.id = edge;
  out.start_id = ends->first;
  out.end_id = ends->second;
  out.rel_type = std::string(rel_type);
  out.properties = prop_map_from_pairs(std::move(pairs));
  return std::optional(std::move(out));
}

std::expected<Value, EngineError> edge_property_by_name(const DirGraph& graph, std::uint32_t edge,
                                                        std::string_view name) {
  const bool asks_type = name == "type" || name == "connection_type";
  if (!asks_type && backend_disk_graph(graph.backend) != nullptr) {
    // A directory edge's entry is read by key in place, without building its record (so without
    // opening the keep-alive arena).
    std::optional<Value> found = backend_edge_property(graph.backend, edge, InternedKey::of(name));
    return found ? std::move(*found) : Value::null();
  }
  const auto scope = arena_begin_read(graph.backend);
  const EdgeRecord* record = backend_edge_record(graph.backend, edge);
  if (record == nullptr) return Value::null();
  if (asks_type) {
    TARNEL_TRY(std::string_view type_name, graph.interner.resolve(record->connection_type));
    return Value::string(type_name);
  }
  const InternedKey key = InternedKey::of(name);
  for (const auto& [k, value] : record->properties) {
    if (k == key) return value;
  }
  return Value::null();
}

std::expected<std::vector<Value>, EngineError> interned_keys_to_string_values(
    const DirGraph& graph, const std::vector<InternedKey>& keys) {
  std::vector<Value> out;
  out.reserve(keys.size());
  for (InternedKey key : keys) {
    TARNEL_TRY(std::string_view name, graph.interner.resolve(key));
    out.push_back(Value::string(name));
  }
  return out;
}

}  // namespace tarnel::engine
