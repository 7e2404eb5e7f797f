/*
 * Resolves one root node from the CALL parameters and walks outward from it breadth first, pushing
 * one row per reached node into the sink. rule_outline validates the parameters, asks find_root
 * for candidates and goes on only when there is exactly one. Each queue entry carries its depth
 * and parent, so outline_row_of can build a row without looking back at the tree. Rows are pushed
 * while the walk runs, so an error on a later node leaves earlier rows already in the sink.
 */
#include "engine/graph/cypher/procedures/outline_procedure.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/cypher/procedures/procedure_rows.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/id_index.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kOutlineProcedure = "outline";

// What `root` matches: the value itself, and for a small integer the UniqueId of that number.
struct RootId {
  Value value;
  std::optional<std::uint32_t> unique_id;

  // The UniqueId test is an addition to plain equality, not a replacement: a root of 7 accepts an
  // Int64 id 7 through value_eq and a UniqueId 7 through the first branch.
  [[nodiscard]] bool matches(const Value& id) const {
    if (unique_id && id.kind() == ValueKind::UniqueId && id.as_unique_id() == *unique_id) {
      return true;
    }
    return value_eq(id, value);
  }
};

// Both range tests keep the narrowing cast exact. Without the upper one, 4294967296 would wrap to
// 0 and match the node whose UniqueId is 0.
RootId root_id(const Value& root) {
  RootId out{root, std::nullopt};
  if (root.kind() == ValueKind::Int64 && root.as_int64() >= 0 &&
      root.as_int64() <= std::numeric_limits<std::uint32_t>::max()) {
    out.unique_id = static_cast<std::uint32_t>(root.as_int64());
  }
  return out;
}

// The node's id, or none when it no longer resolves.
std::optional<Value> node_id(const DirGraph& graph, std::uint32_t node) {
  auto fields = outline_fields(graph, node, OutlineFlags{.id = true});
  if (!fields || !fields->id) return std::nullopt;
  return std::move(*fields->id);
}

// Checks an index hit against the node itself: the backend must still give it this type, and its
// id must still match the root. A node that no longer resolves is not confirmed.
bool confirmed(const DirGraph& graph, std::uint32_t node, InternedKey type, const RootId& root) {
  const std::optional<InternedKey> node_type = backend_node_type(graph.backend, node);
  if (!node_type || *node_type != type) return false;
  const std::optional<Value> id = node_id(graph, node);
  return id && root.matches(*id);
}

// The nodes the type's id index names for the root, when the index covers the whole type and
// confirms each of them; none when the type must be scanned.
std::optional<std::vector<std::uint32_t>> indexed_matches(const DirGraph& graph,
                                                          const std::string& type,
                                                          std::uint64_t type_count,
                                                          const RootId& root) {
  if (!has_id_index(graph.id_indexes, type)) return std::nullopt;
  // The index is asked once per form the id may take, so an Int64 root in UniqueId range needs two
  // lookups.
  std::vector<Value> keys = {root.value};
  if (root.unique_id) keys.push_back(Value::unique_id(*root.unique_id));
  std::vector<std::uint32_t> found;
  for (const Value& key : keys) {
    const std::optional<IdLookupAnswer> answer = id_index_lookup_value(graph.id_indexes, type, key);
    // A count that differs from the type's node count means the index cannot prove absence. With 9
    // entries for 10 nodes, the tenth could hold the id, so the type is scanned.
    if (!answer || answer->count != type_count) return std::nullopt;
    // Both keys may lead to the same node. Adding it twice would make a unique root look
    // ambiguous.
    if (answer->found && std::ranges::find(found, answer->node) == found.end()) {
      found.push_back(answer->node);
    }
  }
  const InternedKey type_key = InternedKey::of(type);
  for (const std::uint32_t node : found) {
    // One unconfirmed hit discards the whole index answer, not just that node, because the right
    // node may be one the index did not name.
    if (!confirmed(graph, node, type_key, root)) return std::nullopt;
  }
  // An empty vector here is a definite "no match in this type" and spares the scan, unlike the
  // empty optional returned above.
  return found;
}

// Up to two matches of the root over the candidate types.
std::vector<std::uint32_t> find_root(const DirGraph& graph, const RootId& root,
                                     const std::optional<std::string>& root_type) {
  const std::vector<std::string> types =
      root_type ? std::vector<std::string>{*root_type} : node_type_names(graph);
  std::vector<std::uint32_t> matches;
  for (const std::string& type : types) {
    const std::optional<TypeNodeList> nodes = type_index_lookup(graph.type_index, type);
    // A type with no node list is skipped, so an unknown root_type ends in the caller's "no node
    // with id" error.
    if (!nodes) continue;
    if (auto indexed = indexed_matches(graph, type, nodes->size(), root)) {
      matches.insert(matches.end(), indexed->begin(), indexed->end());
    } else {
      for (const std::uint32_t node : *nodes) {
        if (const std::optional<Value> id = node_id(graph, node); id && root.matches(*id)) {
          matches.push_back(node);
        }
      }
    }
    // Tested between types, so a scan of a single type can add more than two nodes. The caller
    // only tells none, one and several apart.
    if (matches.size() >= 2) break;
  }
  return matches;
}

// One pending node of the walk. `depth` counts edges from the root, and `parent` is empty only for
// the root.
struct OutlineEntry {
  std::uint64_t depth = 0;
  std::uint32_t node = 0;
  std::optional<std::uint32_t> parent;
};

bool yields_any(std::span<const YieldItem> yield_items,
                std::initializer_list<std::string_view> columns) {
  return std::ranges::any_of(yield_items, [&](const YieldItem& item) {
    return std::ranges::find(columns, item.name) != columns.end();
  });
}

// Identities are fetched only when a yielded column needs them, which saves lookups for a plain
// `node, depth` query. It also means a node that no longer resolves raises an error only when such
// a column is requested.
Result<ResultRow, std::string> outline_row_of(const DirGraph& graph, const OutlineEntry& entry,
                                              std::span<const YieldItem> yield_items) {
  OutlineFields node;
  if (yields_any(yield_items, {"node_type", "node_id_type"})) {
    TARNEL_TRY(node, outline_node_identity(graph, entry.node, "node", true, true));
  }
  OutlineFields parent;
  if (entry.parent && yields_any(yield_items, {"parent_id", "parent_type", "parent_id_type"})) {
    TARNEL_TRY(parent, outline_node_identity(graph, *entry.parent, "parent", true, true));
  }
  // The root has no parent, so its parent columns come out as Null through this fallback.
  const auto or_null = [](const std::optional<Value>& value) {
    return value ? *value : Value::null();
  };
  return yielded_row(yield_items, [&](std::string_view column, std::string output, ResultRow& row) {
    Value value;
    if (column == "node") {
      bindings_insert_node(row.node_bindings, std::move(output), entry.node);
      return;
    }
    if (column == "depth") {
      value = Value::int64(static_cast<std::int64_t>(entry.depth));
    } else if (column == "parent_id") {
      value = or_null(parent.id);
    } else if (column == "node_type") {
      value = or_null(node.type_name);
    } else if (column == "node_id_type") {
      value = or_null(node.id_kind);
    } else if (column == "parent_type") {
      value = or_null(parent.type_name);
    } else if (column == "parent_id_type") {
      value = or_null(parent.id_kind);
    } else if (column == "node_token") {
      value = Value::int64(entry.node);
    } else if (column == "parent_token") {
      value = entry.parent ? Value::int64(*entry.parent) : Value::null();
    } else {
      // An unknown column name leaves no binding in the row.
      return;
    }
    bindings_insert_value(row.projected, std::move(output), std::move(value));
  });
}

}  // namespace

// The type lookup runs first so that a vanished node is reported with its role, and not with the
// engine's general error text. The id is read in every case; the two flags add to it.
Result<OutlineFields, std::string> outline_node_identity(const DirGraph& graph, std::uint32_t node,
                                                         std::string_view role, bool type_name,
                                                         bool id_kind) {
  if (!backend_node_type(graph.backend, node)) {
    return std::unexpected(fmt::format("CALL outline: {} disappeared during traversal", role));
  }
  auto fields = outline_fields(
      graph, node, OutlineFlags{.id = true, .id_kind = id_kind, .type_name = type_name});
  if (!fields) return std::unexpected(fmt_engine_error(fields.error()));
  return std::move(*fields);
}

RuleStatus rule_outline(const DirGraph& graph, const PropMap& params,
                        std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  TARNEL_TRY(const std::string edge, required_string_param(params, "edge", kOutlineProcedure));
  const Value* root = prop_map_lookup(params, "root");
  if (root == nullptr) {
    return std::unexpected(std::string("CALL outline: missing required parameter 'root'"));
  }
  TARNEL_TRY(const std::optional<std::string> root_type,
             optional_string_param(params, "root_type", kOutlineProcedure));
  std::optional<std::uint64_t> max_depth;
  if (const Value* depth = prop_map_lookup(params, "max_depth")) {
    if (depth->kind() != ValueKind::Int64) {
      return std::unexpected(fmt::format("CALL outline: 'max_depth' must be an integer, got {}",
                                         value_type_name(depth->kind())));
    }
    // Must precede the unsigned cast below, which would turn -1 into a limit of 2^64 - 1.
    if (depth->as_int64() < 0) {
      return std::unexpected(std::string("CALL outline: 'max_depth' must be non-negative"));
    }
    max_depth = static_cast<std::uint64_t>(depth->as_int64());
  }
  const InternedKey edge_key = InternedKey::of(edge);

  const std::vector<std::uint32_t> matches = find_root(graph, root_id(*root), root_type);
  const std::string root_text = value_to_export_text(*root);
  if (matches.empty()) {
    return std::unexpected(
        fmt::format("CALL outline: no node with id {}{}", root_text,
                    root_type ? fmt::format(" and root_type '{}'", *root_type) : std::string()));
  }
  if (matches.size() > 1) {
    if (root_type) {
      return std::unexpected(fmt::format("CALL outline: root {} with root_type '{}' is ambiguous",
                                         root_text, *root_type));
    }
    return std::unexpected(fmt::format(
        "CALL outline: root {} is ambiguous; pass root_type to select one node", root_text));
  }

  // The root counts as visited from the start, so a cycle leading back to it adds no second row.
  std::unordered_set<std::uint32_t> visited = {matches.front()};
  // First in, first out order makes depths never decrease and gives each node its shortest
  // distance. With edges 1 to 2, 1 to 3, 2 to 4 and 3 to 4, taken in that order, node 4 appears
  // once, at depth 2 with parent 2.
  std::deque<OutlineEntry> queue = {OutlineEntry{0, matches.front(), std::nullopt}};
  while (!queue.empty()) {
    // Copied, not referenced, because pop_front destroys the element.
    const OutlineEntry entry = queue.front();
    queue.pop_front();
    TARNEL_TRY(ResultRow row, outline_row_of(graph, entry, yield_items));
    sink.push(std::move(row));
    // Tested after the row is pushed, so max_depth 0 yields the root alone and nodes at the limit
    // are listed but not expanded.
    if (max_depth && entry.depth >= *max_depth) continue;
    NodeEdgeCursor cursor = backend_node_edges(graph.backend, entry.node, Direction::Outgoing);
    while (const auto step = cursor.next()) {
      if (InternedKey(step->edge.connection_type) != edge_key) continue;
      // Marking a node when it is queued, not when it is taken out, keeps parallel edges and
      // second parents from queueing it again.
      if (visited.insert(step->edge.target).second) {
        queue.push_back(OutlineEntry{entry.depth + 1, step->edge.target, entry.node});
      }
    }
  }
  return {};
}

}  // namespace tarnel::engine::cypher
