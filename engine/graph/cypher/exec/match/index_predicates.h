#pragma once
// The candidate nodes of a MATCH pattern's node: the nodes that can stand for it, from the
// cheapest source that answers exactly.
//
// Sources, cheapest first: a node already bound to the pattern's variable; the id index; the
// in-memory property, composite and range indexes; a backend's string index (equality and prefix);
// the type index; and, only for an unlabelled pattern that no index serves, a walk over every node
// under the query's deadline. Every returned node carries the pattern's labels and satisfies its
// property conditions (an index that answers a lone condition exactly is not tested again).
// Results are node indexes; where several sources are united the union is ascending without
// repeats.
//
// Failures are texts: the node scan's time-out and cancellation texts (scan_stop.h) and the
// property reads' internal errors. Unknown types and labels, a removed bound node and conditions
// no index serves are not errors.
//
// Thread safety: reads a shared graph; id indexes build themselves under their own lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/scan_context.h"

namespace tarnel::engine::cypher {

using NodeCandidates = Result<std::vector<std::uint32_t>, std::string>;

[[nodiscard]] NodeCandidates scan_index_predicates(const ScanContext& context,
                                                   const NodePattern& pattern);

// The nodes of every label (type-index list plus secondary-label carriers), ascending without
// repeats, filtered by the conditions (when given) and the extra labels.
[[nodiscard]] NodeCandidates scan_label_union(const ScanContext& context,
                                              std::span<const std::string> labels,
                                              const PropertyConditions* conditions,
                                              std::span<const InternedKey> extra_labels);

// The nodes of one type that an index produces for the conditions; none when no index applies.
[[nodiscard]] Result<std::optional<std::vector<std::uint32_t>>, std::string> scan_type_with_indexes(
    const ScanContext& context, std::string_view node_type, const PropertyConditions& conditions);

// The names of the `Equals` conditions and of the `EqualsParam` conditions whose parameter is
// given, in table order.
[[nodiscard]] std::vector<std::string> equality_property_names(const PropertyConditions& conditions,
                                                               const ScanContext& context);

}  // namespace tarnel::engine::cypher
