#include "visual-core/query/query_engine_run.h"

#include <algorithm>
#include <limits>

#include "engine/graph/cypher/execute_read.h"

namespace tarnel::visual {

engine::Deadline query_deadline(engine::Deadline::TimePoint now, QueryTimeout timeout) {
  using Rep = engine::Deadline::Clock::duration::rep;
  using Ratio = engine::Deadline::Clock::duration::period;
  static_assert(Ratio::num == 1 && Ratio::den == 1'000'000'000,
                "the monotonic clock counts nanoseconds");
  // The clock's reading as seconds and nanoseconds, the time-out added to each with a carry.
  const Rep ticks = now.time_since_epoch().count();
  Rep secs = ticks / 1'000'000'000;
  Rep nanos = ticks % 1'000'000'000;
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= 1;
  }
  constexpr Rep kMaxSecs = std::numeric_limits<Rep>::max() / 1'000'000'000;
  if (timeout.secs > static_cast<std::uint64_t>(kMaxSecs) ||
      secs > kMaxSecs - static_cast<Rep>(timeout.secs)) {
    return engine::Deadline::none();
  }
  secs += static_cast<Rep>(timeout.secs);
  nanos += static_cast<Rep>(timeout.nanos);
  secs += nanos / 1'000'000'000;
  nanos %= 1'000'000'000;
  if (secs > kMaxSecs ||
      (secs == kMaxSecs && nanos > std::numeric_limits<Rep>::max() % 1'000'000'000)) {
    return engine::Deadline::none();
  }
  return engine::Deadline::at(
      engine::Deadline::TimePoint(engine::Deadline::Clock::duration(secs * 1'000'000'000 + nanos)));
}

std::expected<engine::cypher::QueryResult, CoreError> query_engine_run(
    const engine::DirGraph& graph, std::string_view text,
    const engine::cypher::QueryParams& parameters, QueryTimeout timeout,
    std::optional<std::uint64_t> row_limit) {
  engine::cypher::ExecuteOptions options;
  options.max_work_units = kQueryWorkUnits;
  options.row_limit = row_limit;
  options.deadline = query_deadline(engine::Deadline::Clock::now(), timeout);
  options.parameters = &parameters;
  auto result = engine::cypher::execute_read(graph, text, options);
  if (!result) return std::unexpected(CoreError::query(std::move(result).error()));
  return std::move(*result);
}

std::uint32_t query_elapsed_ms(engine::Deadline::TimePoint from, engine::Deadline::TimePoint to) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(
      engine::cypher::elapsed_ms_between(from, to), std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace tarnel::visual
