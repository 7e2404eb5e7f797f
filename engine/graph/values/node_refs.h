#pragma once
// Node references: a `NodeRef` stored as a property value stands for another node and is shown as
// that node's title. Resolution substitutes the titles into query results and other value trees.
//
// A title may itself be a reference, or a list or map holding references, so resolution follows
// chains. The walk keeps its own stack on the heap: a chain or a nesting of any depth costs heap,
// not thread stack, and gives the same answer at every depth. A reference to a node that is still
// being resolved on the current path (a cycle) resolves to Null, as does a reference to a node
// that does not exist.
//
// Only changed paths are copied: a value without references is walked once and comes back as
// none; a list, map or path is copied once, at its first changed element (maps copy on write).
//
// Disk-graph records are read inside a read scope that each call opens for itself.
//
// Thread safety: reads the graph only; a context belongs to one call chain on one thread.

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

struct DirGraph;

// The nodes being resolved, outermost first. Starts empty and is empty again after every call.
struct NodeRefContext {
  const DirGraph* graph = nullptr;
  std::vector<std::uint32_t> stack;
  std::unordered_set<std::uint32_t> on_stack;

  explicit NodeRefContext(const DirGraph& g) : graph(&g) {}
};

// The value with every reference replaced by its resolved title; none when nothing changed.
[[nodiscard]] std::optional<Value> resolve_node_refs(NodeRefContext& context, const Value& value);

// The resolved title of node `node`: Null for a missing node or a node already on the stack.
[[nodiscard]] Value node_ref_to_title(NodeRefContext& context, std::uint32_t node);

// The map with every entry's value resolved; none when no entry changed.
[[nodiscard]] std::optional<PropMap> resolve_node_refs_in_map(NodeRefContext& context,
                                                              const PropMap& map);

// Whether the value holds a reference anywhere (inside nodes, relationships, paths, lists, maps).
[[nodiscard]] bool value_contains_node_ref(const Value& value);

}  // namespace tarnel::engine
