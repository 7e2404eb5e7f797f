#pragma once
// The outline projection: a breadth-first spanning tree from the one node whose id is `root`
// (optionally of `root_type`), along outgoing edges of the connection type `edge`, down to
// `max_depth` levels below the root. One row per reached node, in visiting order, with its depth,
// its parent, its type and id kind and those of its parent, and result-local tokens (the node
// indexes); each row carries only the columns the YIELD list names.
//
// The root is found per node type through the type's id index when that index covers the whole
// type and every node it names is confirmed, else by a scan of the type. An Int64 root from 0 to
// 2^32 - 1 also finds the UniqueId of the same number; otherwise ids match only within their own
// kind (the integer 7 never finds the text "7").
//
// Read-only, on the query's thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/graph/cypher/procedures/rule_params.h"
#include "engine/graph/cypher/procedures/rule_row_sink.h"
#include "engine/graph/values/outline_row.h"

namespace tarnel::engine::cypher {

[[nodiscard]] RuleStatus rule_outline(const DirGraph& graph, const PropMap& params,
                                      std::span<const YieldItem> yield_items, RuleRowSink& sink);

// The node's id (the record's, or its column store's for a Null record id) and, when asked, its
// type name and id kind; "CALL outline: {role} disappeared during traversal" when the node no
// longer resolves. `role` is "node" or "parent".
[[nodiscard]] Result<OutlineFields, std::string> outline_node_identity(
    const DirGraph& graph, std::uint32_t node, std::string_view role, bool type_name, bool id_kind);

}  // namespace tarnel::engine::cypher
