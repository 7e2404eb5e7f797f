#pragma once
// The query lint: reads a parsed query against the graph it is about to run on and finds what
// cannot do what its author most likely meant (labels, relationship types and properties the graph
// lacks, arrows against every known edge, comparisons across types). It never changes the query
// and never fails; a graph that knows no node type and no relationship type gets no findings.
//
// Runs on the calling thread and takes no lock; it only reads the graph's tables.

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/binder/lint_findings.h"
#include "engine/graph/cypher/binder/query_params.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// The findings of `query` on `graph`; `parameters` give the types of `$name` operands of the
// predicate diagnostics. Property reads and diagnostics cover the top-level WHERE, FILTER, RETURN,
// WITH and ORDER BY; pattern checks also enter UNION sides, CALL { } bodies and EXISTS.
[[nodiscard]] LintFindings lint_query(const CypherQuery& query, const DirGraph& graph,
                                      const QueryParams& parameters);

// The warning texts of `query` without parameters, as a read-only guard shows them.
[[nodiscard]] std::vector<std::string> lint_query_only(const CypherQuery& query,
                                                       const DirGraph& graph);

// Writes each text to standard error as a line "warning: {}".
void format_warning_line(const std::vector<std::string>& warnings);

}  // namespace tarnel::engine::cypher
