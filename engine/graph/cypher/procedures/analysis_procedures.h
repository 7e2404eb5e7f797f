#pragma once
// The code-graph analysis procedures: dead_code, affected_tests and rev_diff read a property graph
// that an outside code-graph builder made from source code; refresh_stats rebuilds the planner's
// type-level edge statistics of any graph.
//
// A code graph names its parts with a fixed vocabulary (below): `Function` and `File` node types,
// use and import connection types, and a few node properties. A property of an unexpected kind
// counts as absent wherever it is tested: `is_test` only as the Boolean true, `visibility` only as
// a String, `revs` and `rev_fp` only as Lists.
//
// Each procedure binds only the YIELD columns asked for, under their output names, and returns its
// rows or one message naming it. Deadlines, row budgets and the YIELD checks of the catalog are
// the dispatcher's. Runs on the query's thread; only refresh_stats touches shared state (the two
// edge statistics caches, each under its own lock).

#include <span>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

namespace code_graph {
inline constexpr std::string_view kFunction = "Function";
inline constexpr std::string_view kFile = "File";
inline constexpr InternedKey kCalls = InternedKey::of("CALLS");
inline constexpr InternedKey kHandles = InternedKey::of("HANDLES");
inline constexpr InternedKey kReferencesFn = InternedKey::of("REFERENCES_FN");
inline constexpr InternedKey kDecorates = InternedKey::of("DECORATES");
inline constexpr InternedKey kImplementedBy = InternedKey::of("IMPLEMENTED_BY");
inline constexpr InternedKey kImports = InternedKey::of("IMPORTS");
inline constexpr InternedKey kIsTest = InternedKey::of("is_test");
inline constexpr InternedKey kVisibility = InternedKey::of("visibility");
inline constexpr InternedKey kRevs = InternedKey::of("revs");
inline constexpr InternedKey kRevFp = InternedKey::of("rev_fp");
inline constexpr InternedKey kFilePath = InternedKey::of("file_path");
inline constexpr InternedKey kLineNumber = InternedKey::of("line_number");
}  // namespace code_graph

using AnalysisRows = Result<std::vector<ResultRow>, EngineError>;

// Whether `name` (the catalog's canonical name) is one of the four analysis procedures.
[[nodiscard]] bool is_analysis_procedure(std::string_view name);

// Runs the analysis procedure named by the exact bytes of `name`; any other name is an internal
// error, since the dispatcher routes only those four here.
[[nodiscard]] AnalysisRows run_analysis_procedure(std::string_view name, const DirGraph& graph,
                                                  const PropMap& params,
                                                  std::span<const YieldItem> yield_items);

[[nodiscard]] AnalysisRows dead_code(const DirGraph& graph, const PropMap& params,
                                     std::span<const YieldItem> yield_items);
[[nodiscard]] AnalysisRows affected_tests(const DirGraph& graph, const PropMap& params,
                                          std::span<const YieldItem> yield_items);
[[nodiscard]] AnalysisRows rev_diff(const DirGraph& graph, const PropMap& params,
                                    std::span<const YieldItem> yield_items);
[[nodiscard]] AnalysisRows refresh_stats(const DirGraph& graph,
                                         std::span<const YieldItem> yield_items);

}  // namespace tarnel::engine::cypher
