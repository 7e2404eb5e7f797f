#pragma once
// What a pattern matched for one row needs to know of that row's nodes.
//
// A pattern's condition may read the row it extends: (b {name: a.name}) names a property of the
// node the row binds to `a`, (b {code: x}) a value the row projects. The matcher takes the row's
// node bindings as its outer bindings, as they are, and tests a condition only against a plain
// value; so before a pattern is matched for a row, each condition that reads the row is given the
// value it names: a bound node's property read from storage (with the node type's alias and
// derived-name rules), else the entry of a projected map, node or node reference. The row itself
// is neither copied nor changed.
//
// Every matcher run that extends a row goes through here: MATCH and OPTIONAL MATCH joins, the
// OPTIONAL MATCH counts of the fused aggregate, and EXISTS { } and COUNT { }.
//
// Thread safety: reads the shared graph; many rows may be hydrated at once.

#include <optional>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The pattern's elements with every condition that reads `row` bound to the value the row
// supplies (one it cannot supply matches no node); none when no condition reads the row, and the
// pattern's own elements then serve unchanged. Fails only with a property read's internal error.
[[nodiscard]] Result<std::optional<std::vector<PatternElement>>, EngineError>
hydrate_row_node_properties(const CypherExecutor& executor, const Pattern& pattern,
                            const ResultRow& row);

}  // namespace tarnel::engine::cypher
