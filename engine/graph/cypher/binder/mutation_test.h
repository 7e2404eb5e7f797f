#pragma once
// Whether a clause writes: the test behind every read-only guard. A query is a writing query when
// one of its top-level clauses is.
//
// Pure functions; any thread may call them.

#include <string_view>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

// True for CREATE, SET, DELETE, REMOVE, MERGE and FOREACH, a call of a state-changing procedure
// (named without regard to ASCII case, with or without a leading "tarnel."), index and constraint
// creation and removal, and a UNION side or CALL { } body holding such a clause at any depth.
// Reading clauses, LOAD CSV, the listings and fused plan clauses do not write.
[[nodiscard]] bool statement_is_mutation(const Clause& clause);

// Whether any top-level clause of `query` writes.
[[nodiscard]] bool query_has_mutation(const CypherQuery& query);

}  // namespace tarnel::engine::cypher
