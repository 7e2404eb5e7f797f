#pragma once
// How a property name as a user or caller writes it maps onto a node's fields, and the queries
// over node type names.
//
// Reserved names: "id" (the node's identifier), "title" (its title) and "type" (its type name);
// besides them "git_sha", "updated_at" and "modified_by" are bookkeeping properties that listings
// leave out. A node type may declare one of its properties as its id field and one as its title
// field (the graph's alias tables); such a name reads the built-in field, the id alias first.
//
// Thread safety: all functions read the graph through shared references and may run on many
// threads at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine {

struct DirGraph;

inline constexpr std::string_view kInternalNodeTypes[] = {"TarnelRecipe", "TarnelSkill"};

// "id" when `name` is the declared id field of `node_type`, else "title" when it is the declared
// title field, else `name` itself (a view of the argument).
[[nodiscard]] std::string_view canonical_property_name(const DirGraph& graph,
                                                       std::string_view node_type,
                                                       std::string_view name);

// One field of the node at `node` of type `node_type`: "id" and "title" (after the aliases) from
// the backend's built-in fields, "type" the type name itself (never a stored property), any other
// name the stored property with its key; none when the node lacks it.
[[nodiscard]] std::optional<Value> node_field_by_name(const DirGraph& graph,
                                                      std::string_view node_type,
                                                      std::uint32_t node, std::string_view name);

// Whether the type index or the node type metadata knows `name`.
[[nodiscard]] bool graph_has_node_type(const DirGraph& graph, std::string_view name);
// Every node type name of the type index and the node type metadata, once each, in no set order.
[[nodiscard]] std::vector<std::string> node_type_names(const DirGraph& graph);
// The number of distinct node type names: the length of `node_type_names`.
[[nodiscard]] std::uint64_t union_key_count(const DirGraph& graph);
// `node_type_names` without the engine's internal types (exact names, case-sensitive).
[[nodiscard]] std::vector<std::string> user_node_types(const DirGraph& graph);

}  // namespace tarnel::engine
