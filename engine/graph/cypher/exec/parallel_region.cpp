/*
 * Keeps the first failure of a parallel operation and runs its ranges on the query pool. Range
 * bodies poll the region through `check`, and a failure recorded by any of them raises the flag
 * that `parallel_ranges` is given as its stop signal.
 */
#include "engine/graph/cypher/exec/parallel_region.h"

#include <exception>
#include <utility>

#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::engine::cypher {

ParallelRegion ParallelRegion::over(const CypherExecutor& executor) {
  return ParallelRegion(executor.deadline, executor.cancel, kQueryTimeoutText);
}

void ParallelRegion::record_error(std::string message) {
  std::lock_guard lock(mutex_);
  // The flag goes up before the text is stored, but both happen under the lock, so a thread that
  // sees the flag and calls `message` waits until the text is there.
  if (stopped_.exchange(true, std::memory_order_acq_rel)) return;
  first_message_ = std::move(message);
}

std::string ParallelRegion::message() const {
  std::lock_guard lock(mutex_);
  return first_message_ ? *first_message_ : std::string(kRegionFailed);
}

std::optional<std::string> ParallelRegion::check(std::uint64_t index, CheckRule rule) {
  if (stopped()) return message();
  if (rule == CheckRule::Every4096th && !is_stop_check_point(index)) return std::nullopt;
  auto error = stop_condition_error(deadline_, cancel_, timed_out_text_);
  if (error) record_error(*error);
  return error;
}

namespace region_detail {

void run(ParallelRegion& region, std::size_t count, std::size_t grain,
         void (*thunk)(void*, std::size_t, std::size_t), void* body) {
  if (count == 0) return;
  run_on_query_pool([&] {
    parallel_ranges(count, grain, region.stop_flag(), [&](std::size_t begin, std::size_t end) {
      // The catch surrounds a whole range, so an exception also abandons the items left in that
      // range.
      try {
        thunk(body, begin, end);
      } catch (const std::exception& e) {
        region.record_error(std::string("internal error: ") + e.what());
      } catch (...) {
        region.record_error("internal error: unknown exception");
      }
    });
  });
}

}  // namespace region_detail

}  // namespace tarnel::engine::cypher
