#pragma once
// The procedures whose algorithms take node type names and connection type keys instead of a
// node set: k-core, connected components, triangle count, clustering coefficient, eccentricity,
// diameter and the ready set. Each reads `node_type` and `relationship` (the type filters), runs
// its algorithm with the query's deadline and cancel flag and makes rows of the YIELD columns it
// knows, in the algorithm's order; an algorithm's error text becomes the query's error unchanged.
//
// Runs on the query's thread; the graph is only read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/cypher/procedures/algorithm_adapters.h"

namespace tarnel::engine::cypher {

enum class TypedAlgorithm {
  KCore,         // node, coreness
  Components,    // node, component (the component's position, largest first)
  Triangles,     // one row: triangles, transitivity
  Clustering,    // node, coefficient
  Eccentricity,  // node, eccentricity
  Diameter,      // one row: diameter
};

// The algorithm a normalized procedure name (or alias) names; none for any other name.
[[nodiscard]] std::optional<TypedAlgorithm> typed_algorithm_of(std::string_view normalized_name);

// `node_type` and `relationship` as read by `config_string_list`, the relationship names interned.
[[nodiscard]] algorithms::TypeScope read_type_filters(const PropMap& params);

[[nodiscard]] LazyRowsResult run_typed_algorithm_procedure(const CypherExecutor& executor,
                                                           TypedAlgorithm algorithm,
                                                           const PropMap& params,
                                                           std::span<const YieldItem> yield_items);

// The ready set of the `done` condition over `n` (required: a String that is not blank), among
// the candidates of `node_type`, following the out-edges of `relationship`.
[[nodiscard]] ProcedureRows run_ready_set_procedure(const CypherExecutor& executor,
                                                    const PropMap& params,
                                                    std::span<const YieldItem> yield_items);

}  // namespace tarnel::engine::cypher
