#pragma once
// The label of a planned clause: the short text that names the operator a clause runs, printed
// once per clause by EXPLAIN and used as the clause's name in PROFILE entries and budget errors.
// Users read these texts, so they are fixed byte for byte.
//
// Pure function of the clause alone; any thread may call it.

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

// "Match :Person, :Person|Robot", "Return", "CreateIndex (RANGE)", "FusedNodeScanTopK (k=10)
// +filter", "SpatialJoin :Country ⊇ :City", ...
[[nodiscard]] std::string clause_plan_label(const Clause& clause);

// The written labels of a MATCH clause's node elements, in pattern and element order: label
// alternatives joined by "|" (nothing for an empty list), else the label; unlabelled nodes and
// relationships give nothing.
[[nodiscard]] std::vector<std::string> clause_node_labels(const MatchClause& match);

}  // namespace tarnel::engine::cypher
