#pragma once
// Inlining a computing WITH into the aggregating RETURN right after it: MATCH (n:T) WITH
// CASE ... END AS band, n.section AS section RETURN band, count(DISTINCT section) becomes MATCH
// (n:T) RETURN CASE ... END AS band, count(DISTINCT n.section) AS `count(DISTINCT section)`, which
// the grouped-scan fusion answers in one pass. Each RETURN column keeps its name.
//
// The rewrite keeps the answer exactly, errors included, so it is made only when:
// - the WITH is not DISTINCT, has no WHERE, no `*` item, no aggregate or window item, and every
//   item has a name; no name it gives is bound before it, unless the item is that variable itself;
// - its expressions are plain values, arithmetic, calls (never random ones nor aggregates),
//   searched or simple CASE and the usual tests: no subquery, comprehension or map projection;
//   at most one of them can fail (more than properties, literals and CASE over comparisons), so
//   the first error is met on the same row either way;
// - the RETURN has no HAVING and no `*`, aggregates, and each of its items is a WITH name, an
//   aggregate call whose arguments are WITH names, literals or `*`, or reads no name at all; each
//   WITH name is read by exactly one item, so every WITH value is computed once per row, as
//   before;
// - after the RETURN come only ORDER BY, SKIP and LIMIT, reading only RETURN columns (a column
//   that is also a WITH name must be that name itself), and no RETURN column is named like a
//   variable bound before the WITH.
//
// Pure; any thread may call it.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

// The RETURN that replaces the WITH at `with_at` and the RETURN after it, or none when the two may
// not be joined.
[[nodiscard]] std::optional<Clause> inline_with_into_aggregate(const std::vector<Clause>& clauses,
                                                               std::size_t with_at);

}  // namespace tarnel::engine::cypher
