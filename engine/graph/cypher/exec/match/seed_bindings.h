#pragma once
// Seed bindings of streamed batches: a streamed source (the records of LOAD CSV, a type's node
// list) makes rows that carry only its own variable, starting from one seed row that holds what
// earlier clauses bound. Before a batch goes on, each of its rows receives the seed row's bindings
// of the variables that stay in scope.
//
// For each row and each carried name, the seed's first binding of that name in each of the four
// lists is copied in: over the row's binding of that name in place, else appended. Copies are
// deep; no two rows share anything.

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

void copy_seed_bindings(std::vector<ResultRow>& batch, const ResultRow& seed,
                        const std::vector<std::string>& carried);

}  // namespace tarnel::engine::cypher
