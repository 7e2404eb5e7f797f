/*
 * Checks the configuration map of a procedure call and turns its node types and `where` condition
 * into the nodes an algorithm may run on. `resolve_procedure_scope` has to run first: it copies
 * alias keys to the names the other functions read, so a scope built before it would miss a
 * `node_types` entry. `build_procedure_scope` then takes candidates from the type index or the
 * whole backend and filters them by the parsed condition, and `check_whole_graph_guard` looks at
 * whether a set came out of it. Apart from the constant key table, no state stays here between
 * calls.
 */
#include "engine/graph/cypher/procedures/procedure_scope.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/base/white_space.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/closest_name.h"
#include "engine/graph/cypher/binder/config_keys.h"
#include "engine/graph/cypher/binder/expression_scope.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::array<std::string_view, 5> kCommonKeys = {"node_type", "node_types", "relationship",
                                                         "connection_types", "timeout_ms"};

// One group of procedure names that accept the same keys. `own_keys` leaves out the common ones,
// so an empty list means the common keys alone, not that any key is accepted.
struct KeyTableRow {
  std::vector<std::string_view> names;
  std::vector<std::string_view> own_keys;
};

// Built on the first call and shared afterwards. Names are compared exactly, so callers pass the
// normalized spelling; a name found in no row has its keys left unchecked.
const std::vector<KeyTableRow>& key_table() {
  static const std::vector<KeyTableRow> rows = {
      {{"pagerank"}, {"damping_factor", "max_iterations", "tolerance", "where"}},
      {{"betweenness", "betweenness_centrality", "closeness", "closeness_centrality"},
       {"normalized", "sample_size", "where"}},
      {{"degree", "degree_centrality"}, {"normalized", "where"}},
      {{"louvain", "louvain_communities", "leiden", "leiden_communities"},
       {"resolution", "weight_property", "where"}},
      {{"label_propagation"}, {"max_iterations", "where"}},
      {{"ready_set", "dependency_frontier"}, {"done"}},
      {{"k_core", "coreness", "diameter", "eccentricity", "triangle_count", "transitivity",
        "connected_components", "weakly_connected_components", "clustering_coefficient",
        "local_clustering_coefficient"},
       {}},
  };
  return rows;
}

// Narrower than the key table: `k_core`, `triangle_count` or `ready_set` have their keys checked
// there but are not listed here. A name added here needs a row there too, or its configuration is
// neither mirrored nor checked.
constexpr std::array<std::string_view, 14> kScopedAlgorithms = {"pagerank",
                                                                "betweenness",
                                                                "betweenness_centrality",
                                                                "degree",
                                                                "degree_centrality",
                                                                "closeness",
                                                                "closeness_centrality",
                                                                "louvain",
                                                                "louvain_communities",
                                                                "leiden",
                                                                "leiden_communities",
                                                                "label_propagation",
                                                                "connected_components",
                                                                "weakly_connected_components"};

// Candidates between two stop tests while a scope is built: 150,000 candidates are tested at 0,
// 65,536 and 131,072.
constexpr std::uint64_t kScopeStopStride = 65536;
// The limit itself still passes: 2,000,000 nodes run, 2,000,001 are refused.
constexpr std::uint64_t kWholeGraphGuardNodes = 2'000'000;

// The one name a scope or done condition sees.
const NameSet kScopeCandidate{"n"};

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

std::string joined(std::span<const std::string> names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Relationship type names the graph does not know: warnings, or an error for a ready-set call or
// on a locked schema.
Status<EngineError> check_relationship_types(const DirGraph& graph, std::string_view name,
                                             const PropMap& params,
                                             std::vector<std::string>& warnings) {
  const auto& known = *graph.declarations.connection_types;
  // A graph that declares no connection types gives nothing to compare with, so any name passes
  // without a warning, on a locked schema too.
  if (known.empty()) return {};
  // Reads `relationship` alone; a list written as `connection_types` is seen here because the keys
  // were mirrored before.
  const auto requested = config_string_list(params, "relationship");
  if (!requested) return {};
  std::vector<std::string> unknown;
  for (const std::string& type : *requested) {
    if (!known.contains(type)) unknown.push_back(type);
  }
  if (unknown.empty()) return {};
  std::vector<std::string> valid;
  for (const auto& [type, _] : known) valid.push_back(type);
  // Sorted so that the message does not depend on the order in which the map is walked.
  std::ranges::sort(valid);
  if (name == "ready_set" || name == "dependency_frontier" || graph.schema_locked) {
    const std::string& first = unknown.front();
    return std::unexpected(EngineError::execution(fmt::format(
        "CALL {}(): unknown relationship type '{}'.{}\n  Valid types: {}\n  A relationship type "
        "that matches no edges would report every node as ready (an empty dependency list "
        "satisfies the 'all dependencies done' test vacuously), so this is refused rather than "
        "answered.",
        name, first, closest_name_hint(first, valid), joined(valid))));
  }
  // A name written twice in the list is warned about twice, since `unknown` keeps repeats.
  for (const std::string& type : unknown) {
    warnings.push_back(fmt::format(
        "CALL {}() references unknown relationship type '{}' \u2014 the graph has no such edge "
        "type, so the scoped subgraph has no edges of it.{}",
        name, type, closest_name_hint(type, valid)));
  }
  return {};
}

// Node type names the graph does not know: warnings, or an error on a locked schema.
Status<EngineError> check_node_types(const DirGraph& graph, std::string_view name,
                                     const PropMap& params, std::vector<std::string>& warnings) {
  // A type counts as known when either the metadata or the type index has it, so the names offered
  // as valid come from both. One present in both is in the list twice until the duplicates are
  // removed below.
  std::vector<std::string> all;
  for (const auto& [type, _] : *graph.node_type_metadata) all.push_back(type);
  for (const std::string_view type : collect_node_type_names(graph.type_index)) {
    all.emplace_back(type);
  }
  if (all.empty()) return {};
  const auto requested = config_string_list(params, "node_type");
  if (!requested) return {};
  std::vector<std::string> unknown;
  for (const std::string& type : *requested) {
    if (!graph.node_type_metadata->contains(type) && !type_index_contains(graph.type_index, type)) {
      unknown.push_back(type);
    }
  }
  if (unknown.empty()) return {};
  // `unique` drops adjacent repeats only, so the sort has to come first. Both wait until an
  // unknown name is found, which spares the usual call the work.
  std::ranges::sort(all);
  all.erase(std::ranges::unique(all).begin(), all.end());
  if (graph.schema_locked) {
    const std::string& first = unknown.front();
    return std::unexpected(EngineError::execution(
        fmt::format("CALL {}(): unknown node type '{}'.{}\n  Valid types: {}", name, first,
                    closest_name_hint(first, all), joined(all))));
  }
  for (const std::string& type : unknown) {
    warnings.push_back(fmt::format(
        "CALL {}() references unknown node type '{}' \u2014 the graph has no such type, so it "
        "contributes no nodes.{}",
        name, type, closest_name_hint(type, all)));
  }
  return {};
}

// The `where` text of the configuration, unless it is missing, not a String or blank.
std::optional<std::string_view> scope_where_text(const PropMap& params) {
  if (const Value* w = prop_map_lookup(params, "where");
      w != nullptr && w->kind() == ValueKind::String && !trim_white_space(w->as_string()).empty()) {
    return w->as_string();
  }
  return std::nullopt;
}

// The type index's nodes of each named type, in name order (a repeated name lists its nodes
// again). Sized before it is filled, and on a large-array block: the list of a big type is the
// first large array a call writes, and grown push by push it would touch twice its pages.
algorithms::LargeVector<std::uint32_t> listed_type_nodes(
    const DirGraph& graph, const std::vector<std::string>& node_types) {
  // Both passes look up the same names in the same order, so the sizes added here match what the
  // second pass writes. For types of 3 and 2 nodes with the first named again, 8 slots are made
  // and filled from offsets 0, 3 and 5. A type missing from the index adds nothing in either pass.
  std::size_t total = 0;
  for (const std::string& type : node_types) {
    if (const auto list = type_index_lookup(graph.type_index, type)) total += list->size();
  }
  algorithms::LargeVector<std::uint32_t> candidates(total);
  std::uint32_t* out = candidates.data();
  for (const std::string& type : node_types) {
    const auto list = type_index_lookup(graph.type_index, type);
    if (!list) continue;
    node_list_copy_to(*list, out);
    out += list->size();
  }
  return candidates;
}

}  // namespace

// None and a list of common keys mean different things: `k_core` gives the five common keys and
// rejects others, `ready_set` gives `done` plus those five, and a name outside the table gives
// none, which turns the check off.
std::optional<std::vector<std::string_view>> accepted_config_keys(std::string_view name) {
  for (const KeyTableRow& row : key_table()) {
    if (!contains(row.names, name)) continue;
    std::vector<std::string_view> keys = row.own_keys;
    keys.insert(keys.end(), kCommonKeys.begin(), kCommonKeys.end());
    return keys;
  }
  return std::nullopt;
}

bool is_scoped_algorithm(std::string_view name) { return contains(kScopedAlgorithms, name); }

bool is_deadline_exempt(const CypherExecutor& executor, std::string_view name) {
  static constexpr std::array<std::string_view, 4> kCommunities = {"louvain", "louvain_communities",
                                                                   "leiden", "leiden_communities"};
  // The name is tested first, so the backend is resolved for the community algorithms alone.
  if (!contains(kCommunities, name)) return false;
  const BackendKind kind = resolve(executor.graph().backend).kind();
  return kind == BackendKind::Mapped || kind == BackendKind::Disk;
}

std::optional<std::vector<std::string>> config_string_list(const PropMap& params,
                                                           std::string_view key) {
  const Value* value = prop_map_lookup(params, key);
  if (value == nullptr) return std::nullopt;
  if (value->kind() == ValueKind::String) {
    return std::vector<std::string>{std::string(value->as_string())};
  }
  if (value->kind() != ValueKind::List) return std::nullopt;
  std::vector<std::string> names;
  for (const Value& item : value->as_list()) {
    // Items of other kinds are skipped without a message: ['A', 3, 'B'] reads as A and B.
    if (item.kind() == ValueKind::String) names.emplace_back(item.as_string());
  }
  // An empty result becomes none, so `node_type: []` or `[3]` acts like an absent key and leaves
  // the call unscoped; it does not select zero nodes.
  if (names.empty()) return std::nullopt;
  return names;
}

Status<EngineError> resolve_procedure_scope(CypherExecutor& executor, std::string_view name,
                                            std::span<const std::string> written_keys,
                                            PropMap& params) {
  const auto keys = accepted_config_keys(name);
  // Procedures that take any key leave here before the mirroring, so their map stays exactly as
  // written.
  if (!keys) return {};
  // The relationship keys are mirrored both ways, so either spelling can be read later. Node types
  // go one way, because the scope code reads `node_type` alone. The map keeps these additions even
  // when a check below fails.
  mirror_config_key(params, "relationship", "connection_types");
  mirror_config_key(params, "connection_types", "relationship");
  mirror_config_key(params, "node_types", "node_type");
  // Mirroring adds only accepted keys, so the written keys are all that can be unknown.
  for (const std::string& key : written_keys) {
    if (contains(*keys, key)) continue;
    return std::unexpected(EngineError::execution(fmt::format(
        "CALL {}(): unknown config key '{}'.{}", name, key, closest_name_hint(key, *keys))));
  }
  const DirGraph& graph = executor.graph();
  // Collected locally first: if the node type check fails, warnings already gathered for
  // relationship types are dropped with it instead of reaching the executor beside an error.
  std::vector<std::string> warnings;
  TARNEL_TRY_VOID(check_relationship_types(graph, name, params, warnings));
  TARNEL_TRY_VOID(check_node_types(graph, name, params, warnings));
  for (std::string& warning : warnings) executor_push_warning(executor, std::move(warning));
  return {};
}

Result<Predicate, EngineError> parse_scope_predicate(std::string_view text) {
  // Wrapping the text in a whole query lets the ordinary parser handle it: 'n.age > 30' becomes
  // 'MATCH (n) WHERE n.age > 30 RETURN n'.
  auto parsed = tokenize_and_parse(fmt::format("MATCH (n) WHERE {} RETURN n", text));
  if (!parsed) {
    const auto* syntax = parsed.error().as<EngineError::CypherSyntax>();
    return std::unexpected(EngineError::execution(
        fmt::format("invalid `where` predicate '{}': {}", text,
                    syntax != nullptr ? syntax->message : fmt_engine_error(parsed.error()))));
  }
  // The condition can sit in a clause of its own or inside the MATCH clause, so both places are
  // searched. It is moved out because the parsed query dies with this function.
  for (Clause& clause : parsed->clauses) {
    Predicate* condition = nullptr;
    if (auto* where = clause.as<Clause::Where>()) {
      condition = &where->clause.predicate;
    } else if (auto* match = clause.as<Clause::Match>(); match && match->clause.where_clause) {
      condition = &match->clause.where_clause->predicate;
    }
    if (condition == nullptr) continue;
    // Only `n` is bound when the condition runs, and an unbound name reads as null there, so a
    // condition written over another name would quietly scope the call to the wrong nodes,
    // mostly to none.
    if (auto scoped = check_predicate_scope(*condition, kScopeCandidate); !scoped) {
      return std::unexpected(EngineError::execution(fmt::format(
          "invalid `where` predicate '{}': {} \u2014 the predicate reads each candidate node as "
          "`n`, e.g. 'n.age > 30'",
          text, scoped.error().message)));
    }
    return std::move(*condition);
  }
  return std::unexpected(EngineError::execution(
      fmt::format("`where` predicate '{}' did not parse to a condition", text)));
}

bool procedure_scope_is_type_only(const PropMap& params) {
  return config_string_list(params, "node_type").has_value() && !scope_where_text(params);
}

// Skips building a set, for callers that can work on a plain list. They must cope with repeats:
// naming a type twice lists its nodes twice. No deadline is tested here, and with a `where` the
// caller has to use `build_procedure_scope`.
std::optional<algorithms::LargeVector<std::uint32_t>> procedure_scope_type_list(
    const CypherExecutor& executor, const PropMap& params) {
  const auto node_types = config_string_list(params, "node_type");
  if (!node_types || scope_where_text(params)) return std::nullopt;
  return listed_type_nodes(executor.graph(), *node_types);
}

Result<std::optional<algorithms::NodeSet>, EngineError> build_procedure_scope(
    const CypherExecutor& executor, const PropMap& params) {
  using Scope = std::optional<algorithms::NodeSet>;
  const auto node_types = config_string_list(params, "node_type");
  const std::optional<std::string_view> where = scope_where_text(params);
  // None stands for the whole graph and differs from an empty set. A `node_type` the graph lacks,
  // or a condition that no node meets, gives a set with no nodes, and the algorithm must not widen
  // that to all nodes.
  if (!node_types && !where) return Scope();

  const DirGraph& graph = executor.graph();
  algorithms::LargeVector<std::uint32_t> typed;
  std::vector<std::uint32_t> live;
  if (node_types) {
    typed = listed_type_nodes(graph, *node_types);
  } else {
    live = collect_node_indices(backend_node_iter(graph.backend));
  }
  // A view of whichever vector was filled. Both are declared outside the branches because the view
  // does not own the nodes and is used until the loop ends.
  const std::span<const std::uint32_t> candidates =
      node_types ? std::span<const std::uint32_t>(typed) : std::span<const std::uint32_t>(live);
  std::optional<Predicate> condition;
  if (where) {
    TARNEL_TRY(Predicate parsed, parse_scope_predicate(*where));
    condition = std::move(parsed);
  }
  algorithms::NodeSet scope;
  // An upper bound: repeated types and nodes that fail the condition make the set smaller.
  scope.reserve(candidates.size());
  ResultRow row;
  for (std::uint64_t k = 0; k < candidates.size(); ++k) {
    // Index 0 is tested too, so a call already past its deadline stops before its first candidate.
    if (k % kScopeStopStride == 0) {
      if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
    }
    const std::uint32_t node = candidates[k];
    if (condition) {
      // One row serves all candidates, so the previous node's binding is cleared before the next
      // is added.
      row.node_bindings.clear();
      bindings_insert_node(row.node_bindings, "n", node);
      TARNEL_TRY(const TriBool holds, evaluate_predicate(executor, *condition, row));
      // Three-valued logic: a comparison with a missing property is null rather than false. With
      // 'n.age > 30', a node without `age` is left out just like one aged 20.
      if (holds != TriBool::True) continue;
    }
    scope.insert(node);
  }
  return Scope(std::move(scope));
}

Status<EngineError> check_whole_graph_guard(const CypherExecutor& executor,
                                            std::string_view written_name,
                                            const std::optional<algorithms::NodeSet>& scope) {
  // What counts is that a scope exists, not its size, so a set covering most of a large graph
  // passes. Without a deadline the guard is off, which is how `timeout_ms=0` overrides it.
  if (executor.deadline.is_none() || scope) return {};
  const std::uint64_t nodes = backend_node_count(executor.graph().backend);
  if (nodes <= kWholeGraphGuardNodes) return {};
  return std::unexpected(EngineError::execution(fmt::format(
      "CALL {}() on a graph with {} nodes would scan the whole graph. Scope it with {{node_type: "
      "'...', where: '...'}}, try a smaller graph, or pass timeout_ms=0 to override this guard.",
      written_name, nodes)));
}

}  // namespace tarnel::engine::cypher
