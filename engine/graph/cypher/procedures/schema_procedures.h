#pragma once
// The schema procedures: db.labels, db.relationshipTypes, db.propertyKeys, db.indexes,
// db.constraints, db.graph_stats, db.schema and db.schema.visualization describe the graph from
// its catalogues without reading nodes or edges; the typed property schema and the property
// statistics live in property_schema.h and are routed from here.
//
// Each procedure fills, in YIELD order, the items whose column it knows, under the item's output
// name, and skips the others; an empty YIELD list gives rows without columns. Texts are listed
// in byte order ("B" before "a").
//
// Read-only, on the query's thread. Deadlines, row budgets and YIELD validation are the
// dispatcher's, except for the property statistics scan (property_schema.h).

#include <span>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Whether the procedure name (lower case, as the dispatcher normalises it) belongs to this family:
// it begins with "db." or "apoc.meta.".
[[nodiscard]] bool is_schema_procedure(std::string_view name);

// Runs the schema procedure `name` (lower case). A name of the family that none of its procedures
// answers is an internal error.
[[nodiscard]] Result<std::vector<ResultRow>, EngineError> run_schema_procedure(
    const CypherExecutor& executor, std::string_view name, const PropMap& params,
    std::span<const YieldItem> yield_items);

}  // namespace tarnel::engine::cypher
