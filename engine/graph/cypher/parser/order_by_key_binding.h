#pragma once
// The sort keys of an ORDER BY that follows a grouping or DISTINCT RETURN or WITH. The rows of such
// a projection hold only its output columns, so a key that reads a grouping key through the
// expression it projects (`-n` after `n AS k`, `toUpper(p.x)` after `p.x AS y`, `p.name` after
// `p AS who`) would read a name the rows no longer have. Every part of a sort key that is a
// grouping key's expression is bound to the column that holds it, and so is a grouping key's
// variable where it is the base of a property or a map projection. A label test is left alone: it
// asks a node binding, which the projected column is not.
//
// Parts stay as written where binding could change what they mean: parts that read a projected
// name meaning something else now (`n` after `-n AS n` names the projected column already), the
// arguments of aggregate calls (an ORDER BY finds those columns by the call's text), the parts of
// a list comprehension, quantifier or reduce whose element or accumulator is named like a variable
// the keys read, and EXISTS { } and COUNT { } subqueries.

#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

// Binds the keys of every ORDER BY in `clauses` that directly follows a grouping or DISTINCT
// RETURN or WITH.
void bind_order_by_keys(std::vector<Clause>& clauses);

}  // namespace tarnel::engine::cypher
