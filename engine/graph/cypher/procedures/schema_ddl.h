#pragma once
// The schema commands on the read path: SHOW PROCEDURES, SHOW FUNCTIONS, SHOW INDEXES, SHOW
// CONSTRAINTS and SHOW ONTOLOGY list the catalogs and the graph's declarations as ordinary rows.
// The commands that create or drop indexes and constraints never run here: the clause dispatcher
// refuses them before this entry is reached.
//
// Stateless: every call reads the catalogs and the graph as the running query sees them. Runs on
// the query's thread and takes no lock of its own.

#include <map>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/records/ontology.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// The statement's columns and rows; fails only on a YIELD column the command does not offer (or
// a command the dispatcher should have refused).
[[nodiscard]] Result<RowSet, EngineError> execute_schema_command(const DirGraph& graph,
                                                                 const SchemaCommand& command);

// A declaration's enforcement: the severity alone, or "warn; k1=error, k2=advisory" with its
// overrides in key order.
[[nodiscard]] std::string enforcement_text(
    records::EnforcementLevel severity,
    const std::map<std::string, records::EnforcementLevel>& overrides);

}  // namespace tarnel::engine::cypher
