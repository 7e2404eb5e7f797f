#pragma once
// score_fuse(s1, s2, … [, weights]) of the utility family: the weighted mean of the scores that
// are present.
//
// A trailing List argument is the weights list, one finite weight ≥ 0 per score in order; without
// it every score weighs 1. Null, NaN and the infinities are absent lanes, skipped with their
// weights; no present lane (or only zero weights) gives Null. Weight i is checked before score i
// is evaluated, and score i before weight i + 1; the last argument is evaluated first, once.

#include <span>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

[[nodiscard]] EvalResult score_fuse_call(const CypherExecutor& executor,
                                         std::span<const Expression> args, const ResultRow& row);

}  // namespace tarnel::engine::cypher
