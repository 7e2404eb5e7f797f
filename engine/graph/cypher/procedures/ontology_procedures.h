#pragma once
// The procedures that read the graph's declared ontology: `ontology_audit` (the scorecard, split
// by `by`), `node_property_violation` and `edge_property_violation` (the failing nodes and edges
// of the property checks), and the no-parameter form of the six declarable rules, which runs each
// relationship declaration's checks of that rule. Declarations are visited in name order; every
// column is written only when yielded, under its output name.
//
// Rows go to the caller's sink; a failure is the user's text and the caller drops the rows.
// Read-only, on the query's thread.

#include <span>
#include <string_view>

#include "engine/graph/cypher/procedures/rule_params.h"
#include "engine/graph/cypher/procedures/rule_row_sink.h"

namespace tarnel::engine::cypher {

// Whether `name` is one of the six rules with a no-parameter ontology form.
[[nodiscard]] bool is_declarable_rule(std::string_view name);

// The no-parameter form of the declarable rule `name`: for each relationship declaration and each
// check kind of the rule that it enables, the check's rows labelled "<declaration>.<check>".
[[nodiscard]] RuleStatus declared_rule_rows(const DirGraph& graph, std::string_view name,
                                            std::span<const YieldItem> yield_items,
                                            RuleRowSink& sink);

[[nodiscard]] RuleStatus ontology_audit_rows(const DirGraph& graph, const PropMap& params,
                                             std::span<const YieldItem> yield_items,
                                             RuleRowSink& sink);
[[nodiscard]] RuleStatus node_property_violation_rows(const DirGraph& graph, const PropMap& params,
                                                      std::span<const YieldItem> yield_items,
                                                      RuleRowSink& sink);
[[nodiscard]] RuleStatus edge_property_violation_rows(const DirGraph& graph, const PropMap& params,
                                                      std::span<const YieldItem> yield_items,
                                                      RuleRowSink& sink);

}  // namespace tarnel::engine::cypher
