/*
 * Gathers the viewer's limits into one `ExecuteOptions`, runs the text through the engine's read
 * path and rewrites the advice in a failure for this viewer. Because the rewrite happens here,
 * callers receive errors already worded for the viewer.
 */
#include "visual-core/query/query_engine_run.h"

#include <algorithm>
#include <limits>

#include "engine/graph/cypher/execute_read.h"
#include "visual-core/query/query_error_hints.h"

namespace tarnel::visual {

std::expected<engine::cypher::QueryResult, CoreError> query_engine_run(
    const engine::DirGraph& graph, std::string_view text,
    const engine::cypher::QueryParams& parameters, QueryTimeout timeout,
    std::optional<std::uint64_t> row_limit) {
  engine::cypher::ExecuteOptions options;
  options.max_work_units = kQueryWorkUnits;
  options.row_limit = row_limit;
  // The viewer reports a cut in its own answer (a table's bound, a picture's banner).
  options.announce_row_limit = false;
  // The clock is read here, right before the run, so work the caller did earlier, such as
  // converting parameters, does not use up the time-out.
  options.deadline = query_deadline(engine::Deadline::Clock::now(), timeout);
  options.cancel_flag = timeout.stop;
  options.parameters = &parameters;
  auto result = engine::cypher::execute_read(graph, text, options);
  if (!result) {
    return std::unexpected(CoreError::query(query_error_for_viewer(std::move(result).error())));
  }
  return std::move(*result);
}

std::uint32_t query_elapsed_ms(engine::Deadline::TimePoint from, engine::Deadline::TimePoint to) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(
      engine::cypher::elapsed_ms_between(from, to), std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace tarnel::visual
