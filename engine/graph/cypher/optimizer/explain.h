#pragma once
// EXPLAIN: the optimised plan described as rows of ("step", "operation", "estimated_rows"), one per
// clause, then one per index probe and variable-length expansion of each MATCH, then one per
// optimiser pass that changed the query. Estimates come from the graph's type counts; nothing runs.
//
// Reads the query and the graph only; any thread may call it.

#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

inline constexpr const char* kExplainColumns[] = {"step", "operation", "estimated_rows"};

// The rows: step (Int64, from 1), operation (String), estimated rows (Int64 or Null).
[[nodiscard]] std::vector<std::vector<Value>> explain_plan_rows(const CypherQuery& query,
                                                                const DirGraph& graph);

// The retrieval mode a vector-score call asks for, as EXPLAIN shows it: "exact", "auto" or
// "dynamic" (decided only when the query runs).
[[nodiscard]] std::string requested_retrieval_mode(const Expression& score_call);

// The "Expand ..." text of a variable-length edge between two node patterns (either may be absent).
[[nodiscard]] std::string expand_text(const NodePattern* left, const EdgePattern& edge,
                                      const NodePattern* right);

}  // namespace tarnel::engine::cypher
