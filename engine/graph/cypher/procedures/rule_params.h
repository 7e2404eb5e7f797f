#pragma once
// The parameter and YIELD readers of the graph-rule procedures, and the small operations their
// handlers share: the accepted-parameter text quoted by the missing-parameter messages, the
// direction hint of the missing-edge rules and the one-node row. The edge-presence test is
// `node_has_edge` (schema_rows.h).
//
// Every reader gives its value or the failure text the user sees; a rule handler returns that
// text unchanged as the procedure's failure. Pure functions over a borrowed graph; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// A rule's rows, or the text it failed with.
using RuleRows = Result<std::vector<ResultRow>, std::string>;
// Nothing, or the text a rule failed with (its rows went to the caller's sink).
using RuleStatus = Result<void, std::string>;

// " Accepted parameters — required: [...], optional: [...]." for a procedure with a parameter
// table entry; empty for any other.
[[nodiscard]] std::string accepted_parameters_hint(std::string_view procedure);

[[nodiscard]] Result<std::string, std::string> required_string_param(const PropMap& params,
                                                                     std::string_view name,
                                                                     std::string_view procedure);
[[nodiscard]] Result<std::optional<std::string>, std::string> optional_string_param(
    const PropMap& params, std::string_view name, std::string_view procedure);
// An Int64 or Float64 as a double; the messages name tn_knn.
[[nodiscard]] Result<double, std::string> required_numeric_param(const PropMap& params,
                                                                 std::string_view name);
// A text; the messages name rev_diff.
[[nodiscard]] Result<std::string, std::string> required_revision_param(const PropMap& params,
                                                                       std::string_view name);

// The output name (alias, else name) of the first YIELD item naming `column`, or the must-YIELD
// failure.
[[nodiscard]] Result<std::string, std::string> required_yield_column(
    std::span<const YieldItem> yield_items, std::string_view procedure, std::string_view column);

// Explains, before any scan, that `node_type` sits on the other side of `connection_type` (or on
// neither side); none when the metadata does not say so. `outgoing` is the direction the caller
// checks.
[[nodiscard]] std::optional<std::string> direction_mismatch_hint(const DirGraph& graph,
                                                                 std::string_view node_type,
                                                                 std::string_view connection_type,
                                                                 bool outgoing,
                                                                 std::string_view procedure);

// A row holding exactly the node binding (name, node).
[[nodiscard]] ResultRow single_node_row(std::string name, std::uint32_t node);

// The position of the first String item equal to `text`; every item counts towards positions.
[[nodiscard]] std::optional<std::size_t> list_position_of_string(std::span<const Value> list,
                                                                 std::string_view text);

}  // namespace tarnel::engine::cypher
