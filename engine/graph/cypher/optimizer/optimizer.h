#pragma once
// The optimiser driver: a fixed, ordered table of 38 named passes that rewrite, reorder and fuse
// the clauses of a parsed query before it is cached and run.
//
// Every pass not in the caller's skip set runs once, in table order, over the whole query; there is
// no repetition until nothing changes, so a later pass sees what every earlier one did. A pass
// never fails: it recognises one shape and leaves every other query unchanged. Under EXPLAIN the
// driver renders the clause list before and after each pass and records the names of the passes
// that changed it in `optimizer_tags`; otherwise it renders nothing.
//
// Thread safety: the driver works on a query the calling thread owns; the graph and the parameters
// are only read. The two process-wide name sets are built once, safely under concurrent first use,
// and never change.

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/binder/query_params.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// Pass names to skip, and the variable names an enclosing query makes visible to a CALL { } body.
using NameSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// What every pass reads besides the query.
struct OptimizerContext {
  const DirGraph& graph;
  const QueryParams& parameters;
  const NameSet& skip_passes;
  const NameSet& outer_scope;
  const NameSet& import_scope;
  // Set when the query is the body of a CALL { } subquery (or a UNION branch inside one): it runs
  // once per imported row, starting from that row rather than from no rows.
  bool in_call_body = false;
  // Set when that body imports variables, by name or with *, whether or not any name is in scope.
  bool call_body_imports = false;
};

struct OptimizerPass {
  std::string_view name;
  void (*run)(CypherQuery& query, const OptimizerContext& context);
};

inline constexpr std::size_t kOptimizerPassCount = 38;

// The pass table, rows 1 to 38 in order.
[[nodiscard]] std::span<const OptimizerPass> optimizer_pass_table();

// The empty set used when the caller names no pass to skip, and as the top-level scope sets.
[[nodiscard]] const NameSet& empty_name_set();
// The eight aggregate-fusion pass names a CALL { } body that reads imported variables skips.
[[nodiscard]] const NameSet& aggregate_fusion_pass_names();

// The driver over the given table (the real table, or a table of test passes).
void run_pass_table(std::span<const OptimizerPass> table, CypherQuery& query,
                    const OptimizerContext& context);

// The driver over the real table.
void run_optimizer_passes(CypherQuery& query, const OptimizerContext& context);

// The entry's optimisation: every pass not in `skip_passes`, with empty scopes.
void optimize_query(CypherQuery& query, const DirGraph& graph, const QueryParams& parameters,
                    const NameSet& skip_passes);

// Marks the RETURN of a plain MATCH ... RETURN a.x, b.y [SKIP] [LIMIT] query for lazy evaluation:
// only MATCH / OPTIONAL MATCH without WHERE, one RETURN that is not DISTINCT, has no HAVING and
// projects property accesses only, then SKIP and LIMIT.
void mark_return_lazy_eligible(CypherQuery& query);

}  // namespace tarnel::engine::cypher
