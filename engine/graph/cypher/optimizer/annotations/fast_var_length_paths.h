#pragma once
// The pass `mark_fast_var_length_paths`: clears `needs_path_info` on anonymous variable-length
// relationships whose individual paths nobody can observe, so the matcher may use its cheaper
// reachability traversal.
//
// That holds inside EXISTS { } (only existence matters) and in a MATCH whose rows are
// deduplicated by what follows: the first clause after it other than MATCH, OPTIONAL MATCH,
// WHERE, FILTER, ORDER BY and UNWIND is a RETURN or WITH that either is DISTINCT with only
// duplicate-insensitive aggregates (min, max, count(DISTINCT), collect(DISTINCT)) or projects only
// such aggregates. Among the relationships considered together, one is cleared only when its
// minimum length is 0 or 1 and its types share no name with any other relationship (or it is the
// only one). A MATCH with a path assignment keeps its own flags.
//
// The pass sees only the clause list it is given; nested queries get their own run.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

// min or max, or count or collect with DISTINCT.
[[nodiscard]] bool is_duplicate_insensitive_aggregate(const Expression& expression);

// Whether the rows of the MATCH or OPTIONAL MATCH at `index` may be deduplicated (see above).
[[nodiscard]] bool match_is_dedup_safe(const std::vector<Clause>& clauses, std::size_t index);

// The shared step over the patterns considered together.
void mark_var_length_paths_in(std::vector<Pattern>& patterns);

void mark_fast_var_length_paths(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
