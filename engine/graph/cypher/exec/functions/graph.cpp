/*
 * Answers the functions that ask about nodes, relationships and paths, such as their ids, labels,
 * properties, endpoints and degrees. graph_function picks a helper by name, and the helper tries
 * the row's bindings, the evaluated argument, or both. Bindings hold indexes into the graph's
 * backend, so most answers come from storage without building the whole element. Where the
 * argument's value matters, one ArgumentValue is shared by the steps of the call, which therefore
 * evaluate it at most once. Arguments of a kind a helper does not handle give Null, while wrong
 * argument counts fail only in properties and shortest_path_length.
 */
#include "engine/graph/cypher/exec/functions/graph.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/id_lookup.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/cypher/exec/expression/row_scope.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/edge_endpoints.h"
#include "engine/graph/values/element_values.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

// One argument, evaluated at most once however many steps look at its value; an evaluation error
// reads as Null.
class ArgumentValue {
 public:
  // Keeps references to the executor, the expression and the row, so the object must not outlive
  // them. Nothing is evaluated until get() is called.
  ArgumentValue(const CypherExecutor& ex, const Expression& arg, const ResultRow& row)
      : ex_(ex), arg_(arg), row_(row) {}

  // The first call stores its result, and a failed evaluation is stored as Null, so later calls
  // neither evaluate again nor see the error. The reference stays valid as long as this object
  // does.
  const Value& get() {
    if (!value_) {
      EvalResult result = evaluate_expression(ex_, arg_, row_);
      value_ = result ? std::move(*result) : Value::null();
    }
    return *value_;
  }

 private:
  const CypherExecutor& ex_;
  const Expression& arg_;
  const ResultRow& row_;
  std::optional<Value> value_;
};

// Null for anything but a bare variable. The pointer leads into the expression itself, so it lives
// as long as that does.
const std::string* variable_name(const Expression& arg) {
  const auto* variable = arg.as<Expression::Variable>();
  return variable != nullptr ? &variable->name : nullptr;
}

const EdgeBinding* bound_edge(const Expression& arg, const ResultRow& row) {
  const std::string* name = variable_name(arg);
  return name != nullptr ? row_edge(row, *name) : nullptr;
}

const std::uint32_t* bound_node(const Expression& arg, const ResultRow& row) {
  const std::string* name = variable_name(arg);
  return name != nullptr ? row.node_binding(*name) : nullptr;
}

// The binding is tried first, and the argument is evaluated only when there is none. An evaluated
// node reference gives its index; a full node value gives none here, so callers that accept one
// must test for it themselves.
std::optional<std::uint32_t> node_argument(const Expression& arg, ArgumentValue& value,
                                           const ResultRow& row) {
  if (const std::uint32_t* node = bound_node(arg, row)) return *node;
  if (value.get().kind() == ValueKind::NodeRef) return value.get().as_node_ref();
  return std::nullopt;
}

// Null has two causes: the argument is not a bound edge variable, or the backend has no record for
// the bound edge.
const EdgeRecord* bound_edge_record(const DirGraph& graph, const Expression& arg,
                                    const ResultRow& row) {
  const EdgeBinding* edge = bound_edge(arg, row);
  return edge != nullptr ? backend_edge_record(graph.backend, edge->edge) : nullptr;
}

Value string_list(const std::vector<std::string>& names) {
  std::vector<Value> items;
  items.reserve(names.size());
  for (const std::string& name : names) items.push_back(Value::string(name));
  return Value::list(std::move(items));
}

// A bound edge answers with its index, but a node answers with its "id" property, not its index.
// When the node index resolves to no view, the steps below still look at the evaluated value.
EvalResult id_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.empty()) return Value::null();
  if (const EdgeBinding* edge = bound_edge(args[0], row)) return Value::int64(edge->edge);
  const DirGraph& graph = executor_graph(ex);
  ArgumentValue value(ex, args[0], row);
  if (const std::optional<std::uint32_t> node = node_argument(args[0], value, row)) {
    if (const std::optional<NodeView> view = storage_resolve_node(graph.backend, *node)) {
      return node_property_value(*view, "id", graph);
    }
  }
  const Value& v = value.get();
  if (v.kind() == ValueKind::Relationship) return Value::int64(v.as_relationship().id);
  if (v.kind() == ValueKind::Node) {
    // A node value carries its own properties, so the id comes from its map without touching the
    // graph; a map without an "id" entry gives Null.
    const Value* id = prop_map_lookup(v.as_node().properties, "id");
    return id != nullptr ? *id : Value::null();
  }
  return Value::null();
}

// Unlike id, this gives the graph's own index as text: a node bound at index 7 gives "7", whatever
// its id property holds.
EvalResult element_id_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.empty()) return Value::null();
  if (const EdgeBinding* edge = bound_edge(args[0], row)) {
    return Value::string(std::to_string(edge->edge));
  }
  // A node binding that no projected value shadows evaluates to a node: answer without building it.
  const std::string* name = variable_name(args[0]);
  if (const std::uint32_t* node = bound_node(args[0], row);
      node != nullptr && row.projected_value(*name) == nullptr) {
    return Value::string(std::to_string(*node));
  }
  ArgumentValue value(ex, args[0], row);
  // Tested before node_argument, which would return a node binding of the same name without
  // looking at the projected relationship that shadows it.
  if (value.get().kind() == ValueKind::Relationship) {
    return Value::string(std::to_string(value.get().as_relationship().id));
  }
  if (const std::optional<std::uint32_t> node = node_argument(args[0], value, row)) {
    return Value::string(std::to_string(*node));
  }
  if (value.get().kind() == ValueKind::Node) {
    return Value::string(std::to_string(value.get().as_node().id));
  }
  return Value::null();
}

// Works from the edge binding alone: any other argument gives Null without being evaluated. A
// connection type the interner cannot resolve is an error, not Null.
EvalResult type_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.empty()) return Value::null();
  const DirGraph& graph = executor_graph(ex);
  const EdgeRecord* record = bound_edge_record(graph, args[0], row);
  if (record == nullptr) return Value::null();
  TARNEL_TRY(const std::string_view name, graph.interner.resolve(record->connection_type));
  return Value::string(name);
}

EvalResult endpoint_of(const CypherExecutor& ex, Args args, const ResultRow& row, bool source) {
  if (args.empty()) return Value::null();
  const EdgeBinding* edge = bound_edge(args[0], row);
  if (edge == nullptr) return Value::null();
  const auto ends = backend_edge_endpoints(executor_graph(ex).backend, edge->edge);
  if (!ends) return Value::null();
  // The result is a reference holding only the node's index, so no properties are read here.
  return Value::node_ref(source ? ends->first : ends->second);
}

EvalResult labels_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.empty()) return Value::null();
  const DirGraph& graph = executor_graph(ex);
  ArgumentValue value(ex, args[0], row);
  if (const std::optional<std::uint32_t> node = node_argument(args[0], value, row)) {
    const std::vector<InternedKey> keys = node_label_keys(graph, *node);
    // An empty key list does not end the call: the evaluated value may still be a node that
    // carries its own labels.
    if (!keys.empty()) {
      TARNEL_TRY(std::vector<Value> names, interned_keys_to_string_values(graph, keys));
      return Value::list(std::move(names));
    }
  }
  if (value.get().kind() == ValueKind::Node) return string_list(value.get().as_node().labels);
  return Value::null();
}

std::vector<std::string> map_keys(const PropMap& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const PropEntry& entry : map.entries()) names.push_back(entry.name);
  return names;
}

// Tries a node in the graph, a node value, a bound edge and a plain map, in that order. Each step
// falls through when it finds nothing, so the order decides which reading wins when a name could
// be read in more than one way.
EvalResult keys_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.empty()) return Value::null();
  const DirGraph& graph = executor_graph(ex);
  ArgumentValue value(ex, args[0], row);
  if (const std::optional<std::uint32_t> node = node_argument(args[0], value, row)) {
    TARNEL_TRY(const std::optional<std::vector<std::string>> names, node_keys(graph, *node));
    if (names) return string_list(*names);
  }
  // A node value's map is already sorted by name with each name once.
  if (value.get().kind() == ValueKind::Node) {
    return string_list(map_keys(value.get().as_node().properties));
  }
  if (const EdgeRecord* record = bound_edge_record(graph, args[0], row)) {
    // "type" is listed with the stored properties, matching relationship_properties_map. It starts
    // at the front, so the sort below is needed: an edge with weight and since gives ["since",
    // "type", "weight"].
    std::vector<std::string> names{"type"};
    for (const auto& [key, property] : record->properties) {
      // A key the interner cannot resolve is left out of the list instead of failing the call.
      if (auto name = graph.interner.resolve(key)) names.emplace_back(*name);
    }
    std::sort(names.begin(), names.end());
    return string_list(names);
  }
  if (value.get().kind() == ValueKind::Map) return string_list(map_keys(value.get().as_map()));
  return Value::null();
}

EvalResult properties_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) {
    return function_error("properties() requires 1 argument: a node or relationship");
  }
  const DirGraph& graph = executor_graph(ex);
  ArgumentValue value(ex, args[0], row);
  if (const std::optional<std::uint32_t> node = node_argument(args[0], value, row)) {
    TARNEL_TRY(std::optional<NodeValue> node_value, node_value_of_index(ex, *node));
    // The node value was built for this call, so its property map can be moved out. The one below
    // belongs to the ArgumentValue, which hands out const references, and is copied.
    if (node_value) return Value::map(std::move(node_value->properties));
  }
  if (value.get().kind() == ValueKind::Node) return Value::map(value.get().as_node().properties);
  if (const EdgeRecord* record = bound_edge_record(graph, args[0], row)) {
    return relationship_properties_map(ex, *record);
  }
  return Value::null();
}

const PathBinding* bound_path(Args args, const ResultRow& row) {
  if (args.empty()) return nullptr;
  const std::string* name = variable_name(args[0]);
  return name != nullptr ? row_path(row, *name) : nullptr;
}

// Gives the start node, then the node each step arrives at, in path order: three steps give up to
// four nodes, and a path without steps gives just its start.
EvalResult nodes_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  const PathBinding* path = bound_path(args, row);
  if (path == nullptr) return Value::null();
  std::vector<Value> nodes;
  nodes.reserve(path->steps.size() + 1);
  const auto add = [&](std::uint32_t index) -> Status<EngineError> {
    TARNEL_TRY(std::optional<NodeValue> node, node_value_of_index(ex, index));
    // An index that yields no node is skipped, so the list can be shorter than the steps suggest;
    // a read error, by contrast, ends the call.
    if (node) nodes.push_back(Value::node(std::move(*node)));
    return {};
  };
  TARNEL_TRY_VOID(add(path->start));
  for (const PathStep& step : path->steps) TARNEL_TRY_VOID(add(step.node));
  return Value::list(std::move(nodes));
}

// One entry per step in path order, so a bound path without steps gives an empty list, while an
// argument that is no bound path gives Null.
EvalResult relationships_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  const PathBinding* path = bound_path(args, row);
  if (path == nullptr) return Value::null();
  const DirGraph& graph = executor_graph(ex);
  std::vector<Value> rels;
  rels.reserve(path->steps.size());
  for (const PathStep& step : path->steps) {
    TARNEL_TRY(std::optional<RelValue> rel, build_rel_value(step.edge, graph));
    if (rel) rels.push_back(Value::relationship(std::move(*rel)));
  }
  return Value::list(std::move(rels));
}

// The node of a degree call: the argument's node, else a node value found again by its first
// label and its id.
std::optional<std::uint32_t> degree_node(const CypherExecutor& ex, const Expression& arg,
                                         const ResultRow& row) {
  ArgumentValue value(ex, arg, row);
  if (const std::optional<std::uint32_t> node = node_argument(arg, value, row)) return node;
  if (value.get().kind() != ValueKind::Node) return std::nullopt;
  const NodeValue& node = value.get().as_node();
  const Value* id = prop_map_lookup(node.properties, "id");
  // The lookup needs both a label and an id, so a node value lacking either cannot be matched to a
  // graph node and the degree is Null.
  if (node.labels.empty() || id == nullptr) return std::nullopt;
  return lookup_node_by_id(executor_graph(ex), node.labels.front(), *id);
}

EvalResult degree_of(const CypherExecutor& ex, std::string_view name, Args args,
                     const ResultRow& row) {
  if (args.empty()) return Value::null();
  const std::optional<std::uint32_t> node = degree_node(ex, args[0], row);
  const GraphBackend& backend = executor_graph(ex).backend;
  // The slot is checked before counting so that an index without a node gives Null instead of a
  // degree of 0.
  if (!node || backend_node_slot(backend, *node) == nullptr) return Value::null();
  std::uint64_t count = 0;
  // Each test excludes one name, so plain "degree" passes both and adds the two counts: 2 incoming
  // and 3 outgoing edges give 5, where indegree gives 2 and outdegree 3.
  if (name != "outdegree")
    count += count_cursor_edges(backend_node_edges(backend, *node, Direction::Incoming));
  if (name != "indegree")
    count += count_cursor_edges(backend_node_edges(backend, *node, Direction::Outgoing));
  return Value::int64(static_cast<std::int64_t>(count));
}

EvalResult shortest_path_length_of(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) {
    return function_error(
        "shortest_path_length() requires 2 node-variable args: shortest_path_length(a, b)");
  }
  // An argument that is not a bare variable is a mistake in the query and fails; a variable that
  // holds no node binding in this row, checked next, gives Null.
  if (variable_name(args[0]) == nullptr || variable_name(args[1]) == nullptr) {
    return function_error(
        "shortest_path_length() args must be bound node variables (e.g. MATCH (a),(b) RETURN "
        "shortest_path_length(a, b))");
  }
  const std::uint32_t* a = bound_node(args[0], row);
  const std::uint32_t* b = bound_node(args[1], row);
  if (a == nullptr || b == nullptr) return Value::null();
  ShortestPathOptions options;
  // Passes the query's own deadline and cancel flag to the search, which may visit much of the
  // graph within this one call.
  options.deadline = CallDeadline{ex.deadline, ex.cancel};
  TARNEL_TRY(const std::optional<std::uint64_t> hops,
             shortest_path_length_between(executor_graph(ex), *a, *b, options));
  if (!hops) return Value::null();
  return Value::int64(static_cast<std::int64_t>(*hops));
}

}  // namespace

// Lets other code resolve a node argument by the same rules. The index is returned by value, so
// nothing refers to the temporary ArgumentValue afterwards, and an evaluation error comes back as
// none.
std::optional<std::uint32_t> resolve_node_argument(const CypherExecutor& executor,
                                                   const Expression& argument,
                                                   const ResultRow& row) {
  ArgumentValue value(executor, argument, row);
  return node_argument(argument, value, row);
}

// The type name is required, so failing to resolve it fails the call, while a property whose key
// cannot be resolved is dropped. The entries are gathered in storage order and prop_map_from_pairs
// makes the map from them.
EvalResult relationship_properties_map(const CypherExecutor& executor, const EdgeRecord& edge) {
  const DirGraph& graph = executor_graph(executor);
  TARNEL_TRY(const std::string_view type_name, graph.interner.resolve(edge.connection_type));
  std::vector<PropEntry> entries;
  entries.reserve(edge.properties.size() + 1);
  entries.push_back(PropEntry{"type", Value::string(type_name)});
  for (const auto& [key, value] : edge.properties) {
    if (auto name = graph.interner.resolve(key))
      entries.push_back(PropEntry{std::string(*name), value});
  }
  return Value::map(prop_map_from_pairs(std::move(entries)));
}

// Steps through the cursor to its end, so the cost grows with the number of edges it yields.
std::uint64_t count_cursor_edges(NodeEdgeCursor cursor) {
  std::uint64_t count = 0;
  while (cursor.next()) ++count;
  return count;
}

// Names are matched exactly in lower case, which is why elementId appears as "elementid". The
// three degree names share one helper and pass the name on, since it selects the directions to
// count.
FamilyOutcome graph_function(const CypherExecutor& executor, std::string_view name, Args args,
                             const ResultRow& row) {
  if (name == "id") return id_of(executor, args, row);
  if (name == "elementid") return element_id_of(executor, args, row);
  if (name == "type") return type_of(executor, args, row);
  if (name == "startnode" || name == "start_node") return endpoint_of(executor, args, row, true);
  if (name == "endnode" || name == "end_node") return endpoint_of(executor, args, row, false);
  if (name == "labels") return labels_of(executor, args, row);
  if (name == "keys") return keys_of(executor, args, row);
  if (name == "properties") return properties_of(executor, args, row);
  if (name == "nodes") return nodes_of(executor, args, row);
  if (name == "relationships" || name == "rels") return relationships_of(executor, args, row);
  if (name == "degree" || name == "indegree" || name == "outdegree") {
    return degree_of(executor, name, args, row);
  }
  if (name == "shortest_path_length") return shortest_path_length_of(executor, args, row);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
