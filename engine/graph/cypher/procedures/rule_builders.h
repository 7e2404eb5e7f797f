#pragma once
// The graph-rule procedures: each reads its parameters and YIELD columns, then scans one node
// type's list or the graph's edges, and gives one row per flagged node, pair or chain. Node
// columns are node bindings, counts projected values, each under the column's output name.
//
// Rows go to the caller's sink, in the order stated per rule. Failures are the user's texts
// (rule_params.h); the caller drops the sink's rows with one. Read-only, on the query's
// thread; the dispatcher applies the deadline and row limits around a call.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/cypher/procedures/rule_params.h"
#include "engine/graph/cypher/procedures/rule_row_sink.h"
#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine::cypher {

// Nodes of a type without matching edges; direction "in", "out" or "both" (the default).
[[nodiscard]] RuleStatus rule_orphan_node(const DirGraph& graph, const PropMap& params,
                                          std::span<const YieldItem> yield_items,
                                          RuleRowSink& sink);
// Mutual pairs of a type joined both ways by one connection type, from the lower node.
[[nodiscard]] RuleStatus rule_cycle_2step(const DirGraph& graph, const PropMap& params,
                                          std::span<const YieldItem> yield_items,
                                          RuleRowSink& sink);
// Nodes of a type without an outgoing (required) or incoming (inbound) edge of a type.
[[nodiscard]] RuleStatus rule_missing_required_edge(const DirGraph& graph, const PropMap& params,
                                                    std::span<const YieldItem> yield_items,
                                                    RuleRowSink& sink);
// missing_required_edge as a relationship declaration runs it for each class of its domain. No
// direction hint: a declared domain class none of whose nodes has the edge yet is exactly what the
// check reports, not a call to redirect.
[[nodiscard]] RuleStatus declared_missing_required_edge(const DirGraph& graph,
                                                        const PropMap& params,
                                                        std::span<const YieldItem> yield_items,
                                                        RuleRowSink& sink);
[[nodiscard]] RuleStatus rule_missing_inbound_edge(const DirGraph& graph, const PropMap& params,
                                                   std::span<const YieldItem> yield_items,
                                                   RuleRowSink& sink);
// Nodes whose count of outgoing edges of a type is below `min` or above `max`.
[[nodiscard]] RuleStatus rule_cardinality_violation(const DirGraph& graph, const PropMap& params,
                                                    std::span<const YieldItem> yield_items,
                                                    RuleRowSink& sink);
// Edges of `rel_a` with no `rel_b` edge running back.
[[nodiscard]] RuleStatus rule_inverse_violation(const DirGraph& graph, const PropMap& params,
                                                std::span<const YieldItem> yield_items,
                                                RuleRowSink& sink);
// Chains a→b→c of `rel` without the edge a→c. Within one a, b runs in ascending node order.
[[nodiscard]] RuleStatus rule_transitivity_violation(const DirGraph& graph, const PropMap& params,
                                                     std::span<const YieldItem> yield_items,
                                                     RuleRowSink& sink);
// Edges of a type whose source (domain) or target (range) is not of the expected node type.
[[nodiscard]] RuleStatus rule_type_domain_violation(const DirGraph& graph, const PropMap& params,
                                                    std::span<const YieldItem> yield_items,
                                                    RuleRowSink& sink);
[[nodiscard]] RuleStatus rule_type_range_violation(const DirGraph& graph, const PropMap& params,
                                                   std::span<const YieldItem> yield_items,
                                                   RuleRowSink& sink);
// Nodes of a type with a self-loop of a connection type (one row per node).
[[nodiscard]] RuleStatus rule_self_loop(const DirGraph& graph, const PropMap& params,
                                        std::span<const YieldItem> yield_items, RuleRowSink& sink);
// Ordered pairs joined by two or more edges of a type, in order of their first edge.
[[nodiscard]] RuleStatus rule_parallel_edges(const DirGraph& graph, const PropMap& params,
                                             std::span<const YieldItem> yield_items,
                                             RuleRowSink& sink);
// Nodes of a type whose id (or title) text another node of the type shares.
[[nodiscard]] RuleStatus rule_duplicate_id(const DirGraph& graph, const PropMap& params,
                                           std::span<const YieldItem> yield_items,
                                           RuleRowSink& sink);
[[nodiscard]] RuleStatus rule_duplicate_title(const DirGraph& graph, const PropMap& params,
                                              std::span<const YieldItem> yield_items,
                                              RuleRowSink& sink);
// Nodes of a type whose property is missing, Null or the empty text.
[[nodiscard]] RuleStatus rule_null_property(const DirGraph& graph, const PropMap& params,
                                            std::span<const YieldItem> yield_items,
                                            RuleRowSink& sink);

// The node list of a type, or "Type '{}' has no nodes in this graph".
[[nodiscard]] Result<TypeNodeList, std::string> resolve_rule_type_nodes(const DirGraph& graph,
                                                                        std::string_view type);

enum class EndpointSide : std::uint8_t { Source, Target };

// The (source, target) pairs of the live edges of `connection_type`, in edge order, whose tested
// endpoint's node type is none of `accepted`; an endpoint that does not resolve is passed over. A
// type key the interner lacks is its invariant text.
[[nodiscard]] Result<std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::string>
edges_with_unexpected_endpoint_class(const DirGraph& graph, std::string_view connection_type,
                                     std::span<const std::string> accepted, EndpointSide side);

}  // namespace tarnel::engine::cypher
