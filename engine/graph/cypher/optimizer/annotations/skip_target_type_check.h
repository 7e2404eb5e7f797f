#pragma once
// The pass `mark_skip_target_type_check`: when the graph's connection metadata records that every
// relationship of each of a relationship pattern's types ends (in the written direction) at nodes
// of exactly one type, and that type is the single label written on the node after the
// relationship, the matcher may skip that node's label test. Undirected relationships, far nodes
// with extra or alternative labels, and graphs without connection metadata are never marked.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void mark_skip_target_type_check(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
