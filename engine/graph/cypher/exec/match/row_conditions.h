#pragma once
// Pattern property conditions that take their value from the row being extended, such as
// (b {name: a.name}) or {code: x}, bound to plain values before the pattern is matched for that
// row.
//
// `EqualsVar` x becomes `Equals` of the row's projected x; `EqualsNodeProp` v.p becomes `Equals`
// of property p of the node bound to v (read with the node type's alias and derived-name rules),
// else of entry p of a projected map, node or node reference v. A value the row cannot supply
// (unbound, a removed node, absent or Null) becomes an `In` of an empty list, which no node
// satisfies. Every other condition and field is copied unchanged; the input is not modified.
//
// Thread safety: a pure function of its inputs over a shared graph; rows may be bound on many
// threads at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// Whether some node or edge of the chain has an `EqualsVar` or `EqualsNodeProp` condition, so that
// it must be bound for each row before it is matched.
[[nodiscard]] bool pattern_reads_row(const std::vector<PatternElement>& elements);

// A bound copy of `elements` for `row`. Fails only with a property read's internal error (a node
// type missing from the interner).
[[nodiscard]] Result<std::vector<PatternElement>, EngineError> bind_pattern_conditions(
    const std::vector<PatternElement>& elements, const DirGraph& graph, const ResultRow& row);

// The "sample_size" option when it is an Int64; none for any other value or no such option.
[[nodiscard]] std::optional<std::int64_t> read_sample_size_option(const PropMap& config);

}  // namespace tarnel::engine::cypher
