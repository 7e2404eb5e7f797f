/*
 * Builds and inspects the partial matches that the pattern matcher extends hop by hop. A match
 * starts with at most one node binding; each hop then copies the partial, adds its edge or path
 * and its target node, and may extend the fixed path that records edges. The edge helpers read the
 * same three places, edge bindings, path bindings and the fixed path, to tell which edges a match
 * already uses. A kind of binding that holds edges has to be known to all of them.
 */
#include "engine/graph/cypher/exec/match/pattern_match.h"

#include <algorithm>
#include <utility>

#include "engine/base/overloaded.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

std::string title_text_of(const Value& title) {
  switch (title.kind()) {
    case ValueKind::UniqueId:
      return std::to_string(title.as_unique_id());
    case ValueKind::Int64:
      return std::to_string(title.as_int64());
    case ValueKind::Float64:
      return shortest_float_text(title.as_float64());
    case ValueKind::String:
      return std::string(title.as_string());
    // Other kinds, Null among them, take their debug text, so a node without a title still gets
    // some text.
    default: {
      std::string out;
      debug_append(out, title);
      return out;
    }
  }
}

bool path_uses(const std::vector<PathStep>& steps, std::uint32_t edge) {
  return std::any_of(steps.begin(), steps.end(),
                     [&](const PathStep& step) { return step.edge == edge; });
}

// Whether `partial` holds `edge` in an edge binding, a path's steps or its fixed path.
bool edge_in_use(const PatternMatch& partial, std::uint32_t edge) {
  if (partial.fixed_path && path_uses(partial.fixed_path->steps, edge)) return true;
  for (const MatchBinding& binding : partial.bindings) {
    if (const auto* e = std::get_if<BoundEdge>(&binding.value); e && e->edge == edge) return true;
    if (const auto* p = std::get_if<BoundPath>(&binding.value); p && path_uses(p->steps, edge)) {
      return true;
    }
  }
  return false;
}

}  // namespace

ScanContext pattern_scan_context(const PatternExecutor& executor) {
  ScanContext context;
  context.graph = executor.graph;
  context.deadline = executor.deadline;
  context.params = executor.params;
  context.cancel = executor.cancel;
  context.parallel = executor.parallel;
  if (executor.row != nullptr) {
    // Copies the row's node bindings, so the context does not point into the row; without a row
    // none are bound.
    context.bound.assign(executor.row->node_bindings.begin(), executor.row->node_bindings.end());
  }
  return context;
}

std::optional<std::uint32_t> binding_node(const BindingValue& value) {
  if (const auto* n = std::get_if<HeldNode>(&value)) return (*n)->node;
  if (const auto* r = std::get_if<BoundNodeRef>(&value)) return r->node;
  return std::nullopt;
}

BindingValue materialize_node_binding(const PatternExecutor& executor, std::uint32_t node) {
  // Returns before any storage access: a caller that needs only the index does not pay for the
  // title and the properties.
  if (executor.node_refs_only) return BoundNodeRef{node};
  const DirGraph& graph = *executor.graph;
  BoundNode bound;
  bound.node = node;
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
  // A node that storage cannot resolve still yields a binding, with placeholder texts, no
  // properties and its index kept, so the match is not lost.
  if (!view) {
    bound.type_name = "Unknown";
    bound.title_text = "Unknown";
    return HeldNode(std::move(bound));
  }
  const auto type_name = graph.interner.resolve(view->record->node_type);
  bound.type_name = type_name ? std::string(*type_name) : std::string("Unknown");
  const ValueLookup title = node_view_title(*view);
  bound.title_text = title_text_of(title.get() != nullptr ? *title.get() : Value::null());
  bound.id = node_view_id(*view).take();
  if (auto named = node_view_named_properties(*view, graph.interner)) {
    for (auto& [name, value] : *named) bound.properties.emplace(std::move(name), std::move(value));
  }
  return HeldNode(std::move(bound));
}

PatternMatch matcher_start_match(const PatternExecutor& executor, const NodePattern& pattern,
                                 std::uint32_t node) {
  PatternMatch match;
  // A node without a variable leaves no binding, so the match can start out empty.
  if (pattern.variable) {
    match.bindings.push_back({*pattern.variable, materialize_node_binding(executor, node)});
  }
  return match;
}

PatternMatch matcher_emit_match(const PatternExecutor& executor, const PatternMatch& partial,
                                const MatchHop& hop, BindingValue value,
                                std::uint32_t target_node) {
  // Room for the hop's bindings up front, and no more: a copy of the partial would have none
  // spare, and a budget's worth of matches is held at once.
  const bool binds_value = hop.edge->variable || hop.path_name != nullptr;
  PatternMatch match;
  match.bindings.reserve(partial.bindings.size() + (binds_value ? 1 : 0) +
                         (hop.target->variable ? 1 : 0));
  match.bindings.insert(match.bindings.end(), partial.bindings.begin(), partial.bindings.end());
  match.fixed_path = partial.fixed_path;
  // Has to run before `value` is moved into a binding below. The first recorded edge also sets the
  // start of the path: after edges 3->8 and 8->9 it starts at 3 and has steps to 8 and 9.
  if (hop.records_edge) {
    if (const auto* edge = std::get_if<BoundEdge>(&value)) {
      const PathStep step{edge->type_key, edge->to, edge->edge};
      if (match.fixed_path) {
        match.fixed_path->steps.push_back(step);
      } else {
        match.fixed_path = FixedPath{edge->from, {step}};
      }
    }
  }
  if (hop.edge->variable) {
    match.bindings.push_back({*hop.edge->variable, std::move(value)});
  } else if (hop.path_name != nullptr) {
    // The path name is used only when the edge has no variable of its own, so a hop adds at most
    // one binding for its value.
    match.bindings.push_back({*hop.path_name, std::move(value)});
  }
  if (hop.target->variable) {
    match.bindings.push_back(
        {*hop.target->variable, materialize_node_binding(executor, target_node)});
  }
  return match;
}

std::optional<std::uint32_t> matcher_prebound_node(const PatternExecutor& executor,
                                                   const NodePattern& pattern,
                                                   const std::vector<MatchBinding>& bindings) {
  if (!pattern.variable) return std::nullopt;
  // The input row takes precedence over what the match itself has bound. Without a hit in the row,
  // a binding of the same name that holds no node is passed over and the search goes on.
  if (auto node = executor.row_node(*pattern.variable)) return node;
  for (const MatchBinding& binding : bindings) {
    if (binding.name != *pattern.variable) continue;
    if (auto node = binding_node(binding.value)) return node;
  }
  return std::nullopt;
}

bool match_holds_edges(const PatternMatch& partial) {
  if (partial.fixed_path && !partial.fixed_path->steps.empty()) return true;
  return std::any_of(partial.bindings.begin(), partial.bindings.end(), [](const MatchBinding& b) {
    return std::holds_alternative<BoundEdge>(b.value) || std::holds_alternative<BoundPath>(b.value);
  });
}

// Replaces whatever `edges` held, so a caller can reuse one vector. The result is sorted and free
// of duplicates: an edge can sit both in a binding and in the fixed path, so 7, 4, 7 comes out as
// 4, 7.
void match_used_edges(const PatternMatch& partial, std::vector<std::uint32_t>& edges) {
  edges.clear();
  const auto add_steps = [&](const std::vector<PathStep>& steps) {
    for (const PathStep& step : steps) edges.push_back(step.edge);
  };
  if (partial.fixed_path) add_steps(partial.fixed_path->steps);
  for (const MatchBinding& binding : partial.bindings) {
    if (const auto* e = std::get_if<BoundEdge>(&binding.value)) edges.push_back(e->edge);
    if (const auto* p = std::get_if<BoundPath>(&binding.value)) add_steps(p->steps);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
}

// Compares the new value only with edges already in `partial`; an edge repeated within the new
// path itself is not noticed here. A node value holds no edge and gives false.
bool match_reuses_edge(const PatternMatch& partial, const BindingValue& value) {
  if (const auto* edge = std::get_if<BoundEdge>(&value)) return edge_in_use(partial, edge->edge);
  if (const auto* path = std::get_if<BoundPath>(&value)) {
    return std::any_of(path->steps.begin(), path->steps.end(),
                       [&](const PathStep& step) { return edge_in_use(partial, step.edge); });
  }
  return false;
}

}  // namespace tarnel::engine::cypher
