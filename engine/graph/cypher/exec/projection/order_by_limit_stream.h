#pragma once
// ORDER BY ... LIMIT k over a row stream: every row's sort keys are evaluated and offered to a
// `TopKSelector` holding the rows themselves, so at most k rows are kept however long the input
// is. When the input ends, the kept rows come out best first, ties in arrival order.
//
// As in ORDER BY, a key that fails to evaluate sorts that row as Null; an error of the input
// stream ends the operator with that error and drops what was kept. A limit of 0 still drains
// the input (and returns its error). The keys are constant-folded once; the operator makes no
// deadline checks of its own: the stages feeding it do.

#include <cstdint>
#include <span>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/row_stream.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<RowStream, EngineError> order_by_limit_stream(const CypherExecutor& executor,
                                                                   RowStream input,
                                                                   std::span<const OrderItem> items,
                                                                   std::uint64_t k);

}  // namespace tarnel::engine::cypher
