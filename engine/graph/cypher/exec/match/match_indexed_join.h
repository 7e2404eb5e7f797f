#pragma once
// The indexed join of a MATCH that receives many rows: a pattern that is a single typed node with
// one property equal to a row value, as in UNWIND $names AS x MATCH (p:Person {name: x}), is
// joined through a hash index from property value to the type's nodes, built once per clause run,
// instead of one matcher run per row.
//
// Keys compare by strict value equality (value_compare.h): an Int64 does not find a Float64
// property of equal value, nor a text its one-element list form, though the matcher's property
// test treats both as equal. The clause uses the index only from 64 incoming rows on, where that
// difference is accepted for the speed.
//
// Built and used on the clause's thread; dropped with the clause run.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/match/subquery_matches.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Incoming rows from which a MATCH builds its index entries.
inline constexpr std::size_t kIndexedJoinMinRows = 64;

struct IndexedJoinEntry {
  std::string variable;
  std::variant<PropertyCondition::EqualsVar, PropertyCondition::EqualsNodeProp> source;
  std::unordered_map<Value, std::vector<std::uint32_t>, ValueHash, ValueEq> index;
};

// The entry of `pattern`, or none when its shape does not qualify: one node pattern with a type,
// a variable, no further labels and exactly one condition, an equality with a row variable or a
// bound node's property, on a property that is neither the type's id nor its title field and has
// no stored index, over a type that has nodes.
[[nodiscard]] Result<std::optional<IndexedJoinEntry>, EngineError> prepare_indexed_join(
    const CypherExecutor& executor, const Pattern& pattern);

// Appends to `out` a copy of `row` (with its used edges) per node the probe value finds, the
// entry's variable bound to it, in the type's node order. `checks` counts toward the clause's
// deadline checks. The rows count as "MATCH indexed join" rows against the budget.
[[nodiscard]] Status<EngineError> indexed_join_row(const CypherExecutor& executor,
                                                   const IndexedJoinEntry& entry,
                                                   const WorkingRow& row,
                                                   std::vector<WorkingRow>& out,
                                                   std::uint64_t& checks);

}  // namespace tarnel::engine::cypher
