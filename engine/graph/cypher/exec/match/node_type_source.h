#pragma once
// The node-type source of a bare MATCH (n:Type): when a query part starts with such a clause, the
// streaming pipeline can feed its rows in batches straight from the type index instead of
// building one row per node up front. This decides whether the clause is bare enough and hands
// back the type's node list, the variable to bind and the type name.
//
// The list borrows from the graph's type index: it must not outlive the graph nor be held across
// a change of it.

#include <optional>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

struct NodeTypeStreamSource {
  TypeNodeList nodes;
  std::string variable;
  std::string type_name;
};

// None when the clause is not bare (one node pattern with a variable and a plain type, nothing
// else on the pattern or the clause), when some node carries the type only as a secondary label,
// or when the type index has no nodes of the type; the clause then runs as an ordinary MATCH.
// More nodes than `max_work_units` fail as "work units" of "MATCH"; the deadline and cancel flag
// are checked once.
[[nodiscard]] Result<std::optional<NodeTypeStreamSource>, EngineError>
match_node_type_stream_source(const CypherExecutor& executor, const MatchClause& clause);

}  // namespace tarnel::engine::cypher
