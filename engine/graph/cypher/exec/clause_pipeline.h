#pragma once
// The clause pipeline: runs the clauses of one planned query part in order, each turning the
// current `RowSet` into the next.
//
// It owns what cuts across clauses: the stop conditions tested before every clause; the empty row
// seeded at clause 0 for clauses that start from one row (RETURN 1, UNWIND [...], CALL p());
// skipping a later MATCH once no rows are left; a first MATCH of one hop whose groups the RETURN or
// WITH after it takes straight from the edges (fused_edge_groups.h; not under PROFILE nor with
// outer bindings); a WHERE fused into a first MATCH (labelled
// "{} + Where (fused)"); a RETURN or WITH of simple aggregates folded, with a following ORDER BY
// and literal LIMIT, into streaming aggregation (never under PROFILE); a CALL that opens the
// query and whose procedure makes its rows on demand, handing them one at a time to such a
// RETURN or WITH (this also with the streaming switch off, since its rows are never gathered);
// the PROFILE entry of every executed clause; the scope a WITH ends (every name it does not
// project is unbound for the clauses after it, whichever road projected it, except under WITH *;
// the ORDER BY, SKIP and LIMIT right after a plain WITH still read those names, which end after
// them); a closing RETURN evaluated row by row that builds only the rows the caller keeps (the
// others counted); re-attaching a subquery's imported bindings; and the per-clause row budget,
// which compares each clause's output size (not a running total) with the work budget. Clauses it
// does not run itself go to `dispatch_clause`.
//
// Thread safety: runs on the calling thread; clause executors may use the query pool.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/neighbour_executors.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The outer row of a correlated subquery and the names it imports from it.
struct ImportedBindings {
  const ResultRow* outer_row = nullptr;
  std::vector<std::string> names;
};

// A query part running inside a CALL { } body.
struct SubqueryContext {
  const ResultRow* outer_row = nullptr;
  std::vector<std::string> imported_names;
  bool contains_union = false;
};

struct PipelineOptions {
  std::vector<ProfileEntry>* profile = nullptr;  // appended to; present for PROFILE runs
  const ImportedBindings* imported = nullptr;
  const NameSet* scope_names = nullptr;  // names visible from enclosing queries; none: empty
  const SubqueryContext* subquery = nullptr;
  KeptRows* kept_rows = nullptr;  // a top-level run under a row limit, not under PROFILE
};

[[nodiscard]] RowSetResult run_clause_pipeline(CypherExecutor& executor, const CypherQuery& query,
                                               RowSet input, const PipelineOptions& options);

// WITH: the projection of its items (with its DISTINCT, no HAVING, nothing carried), the
// bindings it does not name unbound, then its WHERE.
[[nodiscard]] RowSetResult execute_with(CypherExecutor& executor, const WithClause& with,
                                        RowSet rows);

// The streaming aggregation a RETURN or WITH at `index` qualifies for: every item a group key (a
// variable or a property access) or a single count, sum, avg, min, max, mean or average call of
// one argument (count also of *), at least one aggregate, no HAVING; with the ORDER BY and
// literal non-negative LIMIT that directly follow folded in as a top-k. None when the clause does
// not qualify. Whether the path is taken at all (switch, PROFILE, fused WHERE) is the pipeline's.
[[nodiscard]] std::optional<StreamingAggregation> streaming_aggregation_plan(
    std::span<const Clause> clauses, std::size_t index);

}  // namespace tarnel::engine::cypher
