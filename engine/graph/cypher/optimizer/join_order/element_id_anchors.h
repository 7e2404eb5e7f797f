#pragma once
// Element-id anchors: a WHERE test elementId(n) = value on a node variable of the MATCH names the
// one node the variable can bind, so the matcher can start from it instead of scanning.
//
// Only top-level AND conjuncts anchor; a test under OR, NOT or XOR is ignored, and the WHERE
// keeps every test (an anchor only narrows where matching starts). The value is a literal or a
// supplied parameter: a non-negative integer, or a text of decimal digits with at most one
// leading "+". Node indexes are 32-bit, so an id of 2^32 or more names no node and anchors
// nothing (the WHERE still tests it). The first anchor found for a variable wins.
//
// Pure function; any thread may call it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/binder/query_params.h"

namespace tarnel::engine::cypher {

using ElementIdAnchors = std::vector<std::pair<std::string, std::uint32_t>>;

// Appends (variable, node index) for every anchoring test of `predicate` on one of `variables`
// whose variable has no anchor in `anchors` yet.
void collect_element_id_anchors(const Predicate& predicate,
                                const std::vector<std::string>& variables,
                                const QueryParams& parameters, ElementIdAnchors& anchors);

}  // namespace tarnel::engine::cypher
