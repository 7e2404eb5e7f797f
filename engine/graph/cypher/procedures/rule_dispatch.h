#pragma once
// The dispatcher of the graph-rule and ontology procedures: picks the handler by exact name, lets
// it read its parameters and YIELD columns, and adds the `rule` column that labels the rows of the
// declarable rules. Also the integer reader the rules share.
//
// Read-only, on the query's thread; keeps no state between calls.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/procedures/rule_params.h"
#include "engine/graph/cypher/procedures/rule_row_sink.h"

namespace tarnel::engine::cypher {

// Whether `name` is a rule or ontology procedure this dispatcher computes.
[[nodiscard]] bool is_rule_procedure(std::string_view name);

// Whether the call takes the no-parameter ontology form: no parameters, a declarable rule, and
// a graph whose ontology declares at least one class or relationship.
[[nodiscard]] bool rule_call_reads_ontology(const DirGraph& graph, std::string_view name,
                                            const PropMap& params);

// Runs the procedure `name` (one `is_rule_procedure` accepts): a declarable rule without
// parameters on a graph with a declared ontology runs its ontology form, any other call its
// handler. The rows go to `sink`; on a failure the caller drops them.
[[nodiscard]] RuleStatus dispatch_rule_procedure(const DirGraph& graph, std::string_view name,
                                                 const PropMap& params,
                                                 std::span<const YieldItem> yield_items,
                                                 RuleRowSink& sink);

// Sets the `rule` column (when yielded) of every row to `label`.
void add_rule_column(std::span<ResultRow> rows, std::span<const YieldItem> yield_items,
                     std::string_view label);

// An Int64 as it is; a Float64 truncated toward zero and saturated, NaN 0; anything else (or
// nothing) `fallback`. Never fails.
[[nodiscard]] std::int64_t param_int_or(const PropMap& params, std::string_view key,
                                        std::int64_t fallback);

}  // namespace tarnel::engine::cypher
