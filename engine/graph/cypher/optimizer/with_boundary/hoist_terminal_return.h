#pragma once
// The pass `hoist_terminal_return_over_with_top_k`: WITH aliases ORDER BY / SKIP / LIMIT RETURN
// exprs becomes RETURN exprs' ORDER BY' / SKIP / LIMIT written over the pre-WITH variables
// (MATCH (n) WITH n.score AS s ORDER BY s DESC LIMIT 10 RETURN s becomes MATCH (n) RETURN n.score
// AS s ORDER BY n.score DESC LIMIT 10), so the top-k fusions see a RETURN followed by its sort and
// paging. The final RETURN must end the query and be plain: not DISTINCT, no HAVING, no
// aggregate and no window item. Only the first clean WITH is considered.

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

void hoist_terminal_return_over_with_top_k(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
