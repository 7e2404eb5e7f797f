#pragma once
// Parameters that shape the plan: labels and relationship types written as parameters
// ((n:$label), -[:$type]->, SET n:$label, WHERE n:$label) are resolved into the query before lint
// and optimisation, and every parameter the query reads must be present.
//
// Values of ordinary parameters are read when the query runs; only labels and types are written
// into the tree here, because they decide which plan is built. A query with parameters therefore
// never shares a cached plan.
//
// Pure functions over a query the calling thread owns; the parameter map is only read. Walks
// continue on fresh stack segments, so trees of any depth are safe.

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/binder/query_params.h"

namespace tarnel::engine::cypher {

// Parameter names in byte order, so that "the first missing name" is the same on every run.
using ParameterNameSet = std::set<std::string, std::less<>>;

// The text of the label or type parameter `name`, or the missing / not-a-string error.
[[nodiscard]] std::expected<std::string, EngineError> dynamic_label_param_value(
    const QueryParams& params, std::string_view name);

// The parameter name of an `EqualsParam` condition whose parameter is absent.
[[nodiscard]] std::optional<std::string> missing_matcher_parameter(
    const PropertyCondition& condition, const QueryParams& params);

// Nothing, or "Missing parameter: $x" naming the smallest absent parameter of the map.
[[nodiscard]] std::expected<void, EngineError> check_property_map_params(
    const std::optional<PropertyConditions>& properties, const QueryParams& params);

// Writes every label and relationship type given as a parameter into the clauses and checks the
// parameters of pattern property maps. The first error stops the walk; clauses visited before it
// keep their resolved labels.
[[nodiscard]] std::expected<void, EngineError> resolve_query_parameters(
    std::vector<Clause>& clauses, const QueryParams& params);

// Adds the name of every parameter `clause` reads, at any depth.
void collect_parameter_names(const Clause& clause, ParameterNameSet& names);

}  // namespace tarnel::engine::cypher
