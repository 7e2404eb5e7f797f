#include "engine/graph/cypher/procedures/analysis_procedures.h"

#include <fmt/format.h>

namespace tarnel::engine::cypher {

bool is_analysis_procedure(std::string_view name) {
  return name == "dead_code" || name == "affected_tests" || name == "rev_diff" ||
         name == "refresh_stats";
}

AnalysisRows run_analysis_procedure(std::string_view name, const DirGraph& graph,
                                    const PropMap& params, std::span<const YieldItem> yield_items) {
  if (name == "dead_code") return dead_code(graph, params, yield_items);
  if (name == "affected_tests") return affected_tests(graph, params, yield_items);
  if (name == "rev_diff") return rev_diff(graph, params, yield_items);
  if (name == "refresh_stats") return refresh_stats(graph, yield_items);
  return std::unexpected(EngineError::execution(fmt::format(
      "internal error: entered unreachable code: non-analysis procedure routed to analysis "
      "dispatcher: {}",
      name)));
}

}  // namespace tarnel::engine::cypher
