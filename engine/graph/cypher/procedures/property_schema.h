#pragma once
// The typed property schema and the property statistics procedures.
//
// Typed schema (db.schema.nodeTypeProperties, db.schema.relTypeProperties and their apoc.meta
// shims): one row per recorded property of each node or connection type, with its type in the
// vocabulary schema clients read ("Int64" → "Long", "Float64" → "Double", ...), or one row without
// a property for a type that records none. Properties recorded with the type "Null" are left out;
// a connection type property without a record reads as "Any". The relationship shims repeat the
// rows for every (source type, target type) pair of the connection type, source-major. Read from
// the schema overview only.
//
// Property statistics (db.property_stats, db.property_uniqueness): one scan over the nodes of one
// type counting the nodes that carry a value of one property, those that do not, and the distinct
// values, values compared by their debug text (Int64 1 and Float64 1.0 differ). The scan tests the
// query's deadline and cancel flag at its first node and every 4,096 nodes after.
//
// Read-only, on the query's thread.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

class CypherExecutor;

enum class TypedSchemaForm : std::uint8_t { Node, Relationship };

// `shim`: the apoc.meta form, whose relationship rows carry endpoint pairs.
[[nodiscard]] Result<std::vector<ResultRow>, EngineError> typed_schema_rows(
    const DirGraph& graph, TypedSchemaForm form, bool shim, std::span<const YieldItem> yield_items);

// (property name, recorded type text) of the connection type's properties, in the order of
// `properties`: a "Null" record drops the property, a missing record gives "Any".
[[nodiscard]] std::vector<std::pair<std::string, std::string>> rel_type_property_types(
    const DirGraph& graph, std::string_view connection_type,
    std::span<const std::string> properties);

// db.property_stats or db.property_uniqueness (`procedure`, lower case, also names the messages).
[[nodiscard]] Result<std::vector<ResultRow>, EngineError> property_statistics_rows(
    const CypherExecutor& executor, std::string_view procedure, const PropMap& params,
    std::span<const YieldItem> yield_items);

}  // namespace tarnel::engine::cypher
