#pragma once
// The configuration map of an algorithm procedure, checked and turned into a scope before the
// algorithm runs.
//
// `resolve_procedure_scope` checks the map against the keys the procedure accepts (after
// mirroring the alias keys `relationship`/`connection_types` and `node_types` → `node_type`),
// and reports node and relationship type names the graph does not know: as warnings, or as errors
// on a locked schema and, for relationship types, on a ready-set call. `build_procedure_scope`
// turns `node_type` and a `where` condition into the node set of a whole-graph algorithm, and
// `check_whole_graph_guard` refuses an unscoped run over a very large graph under a deadline.
//
// Runs on the query's thread; warnings go to the executor's list only when the whole check
// passes. The graph is never changed.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The keys a procedure accepts (its own, then the five every algorithm accepts); none for the
// procedures that accept any key.
[[nodiscard]] std::optional<std::vector<std::string_view>> accepted_config_keys(
    std::string_view normalized_name);

// Whether the procedure scopes a whole-graph algorithm with a node set and faces the guard.
[[nodiscard]] bool is_scoped_algorithm(std::string_view normalized_name);

// Louvain and Leiden on a mapped or disk graph: no deadline, no cancel flag, no guard.
[[nodiscard]] bool is_deadline_exempt(const CypherExecutor& executor,
                                      std::string_view normalized_name);

// A String as a one-name list (list-shaped text is not split); a List's String items (none when
// it has none); none for an absent key or any other kind.
[[nodiscard]] std::optional<std::vector<std::string>> config_string_list(const PropMap& params,
                                                                         std::string_view key);

// `written_keys` are the map's keys in the order the query wrote them; the first of them that the
// procedure does not accept is the one reported.
[[nodiscard]] Status<EngineError> resolve_procedure_scope(CypherExecutor& executor,
                                                          std::string_view normalized_name,
                                                          std::span<const std::string> written_keys,
                                                          PropMap& params);

// Parses "MATCH (n) WHERE <text> RETURN n" and gives its condition over `n`.
[[nodiscard]] Result<Predicate, EngineError> parse_scope_predicate(std::string_view text);

// Whether the configuration names `node_type` without a `where`.
[[nodiscard]] bool procedure_scope_is_type_only(const PropMap& params);

// The nodes of `node_type` listed (the members of `build_procedure_scope`'s set, in type order,
// maybe repeated) when it is given without a `where`; none otherwise.
[[nodiscard]] std::optional<algorithms::LargeVector<std::uint32_t>> procedure_scope_type_list(
    const CypherExecutor& executor, const PropMap& params);

// The node set of `node_type` and `where`; none when neither is given (the whole graph).
[[nodiscard]] Result<std::optional<algorithms::NodeSet>, EngineError> build_procedure_scope(
    const CypherExecutor& executor, const PropMap& params);

// Refuses, under a deadline and without a scope, a graph of more than 2,000,000 nodes.
[[nodiscard]] Status<EngineError> check_whole_graph_guard(
    const CypherExecutor& executor, std::string_view written_name,
    const std::optional<algorithms::NodeSet>& scope);

}  // namespace tarnel::engine::cypher
