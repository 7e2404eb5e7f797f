#pragma once
// The engine's query thread pool: one process-wide work-stealing arena on which the query
// executor's parallel regions run, apart from the runtime's threads and from the default global
// pool that graph algorithms use.
//
// The pool is built once, on the first region that needs it, with the worker count read then
// from `TARNEL_QUERY_THREADS` (see `parse_query_threads`; else the number of online processors,
// 1 when that is unknown). Its workers have 8 MiB stacks and are named "tarnel-query-{slot}"
// ("tarnel-q-{slot}" from slot 100 on: Linux keeps 15 bytes of a name). Later changes of the
// variable have no effect. A pool that cannot be built is never retried: regions then run on the
// calling thread, their parallel loops on the default global pool.
//
// Thread safety: every function may be called from any thread; the first build happens once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarnel::engine {

inline constexpr std::size_t kQueryThreadStackBytes = std::size_t{8} << 20;

// The worker count that a `TARNEL_QUERY_THREADS` value asks for: valid UTF-8 that, trimmed of
// white space, is an optional "+" and ASCII digits whose value fits in 64 bits and is above 0.
// None otherwise (the processor count applies then).
[[nodiscard]] std::optional<std::uint64_t> parse_query_threads(std::string_view text);

// Sets the engine-wide worker stack size (8 MiB) of the work-stealing pools, once; it holds for
// every worker started afterwards, so every arena of the engine calls it before its first use.
void ensure_engine_worker_stacks();

// The pool's worker count, known without building the pool or waiting for a build in progress;
// none when the count is beyond what a pool holds or a build has failed (a build that fails after
// the call leaves regions to run as described above).
[[nodiscard]] std::optional<std::size_t> query_pool_size();

// Builds the pool on a thread of its own, once per process, while the caller goes on (a graph
// being opened, whose first query then finds the pool ready); the first region that needs the
// pool meanwhile waits for the build. The thread is joined when the process exits. Does nothing
// for a pool of one worker, which its first region builds.
void start_query_pool_in_background();

// Whether the pool is being built at this moment (on the thread `start_query_pool_in_background`
// started, or by another thread's first region): a region opened now would wait for the build.
[[nodiscard]] bool query_pool_building();

// Whether the calling thread runs inside the query pool (a worker, or a caller that joined it).
[[nodiscard]] bool in_query_pool();

// The parallelism of the pool the calling thread belongs to (the default global pool for a
// thread in none).
[[nodiscard]] std::size_t current_pool_concurrency();

namespace query_pool_detail {
void run_on_query_pool(void (*thunk)(void*), void* op);
void join_query_pool(void (*thunk)(void*), void* op);
void parallel_ranges(std::size_t count, std::size_t grain, const std::atomic<bool>& stop,
                     void (*thunk)(void*, std::size_t, std::size_t), void* body);
}  // namespace query_pool_detail

// Runs `op()` inside the query pool and returns when it has finished: inline when there is no
// pool or the caller already runs in it; a thread outside every pool hands it to a worker (so the
// work runs on an 8 MiB stack) and blocks; a worker of another pool joins the query pool instead
// of blocking its own. `op` must not throw.
template <class Op>
void run_on_query_pool(Op&& op) {
  using F = std::remove_reference_t<Op>;
  query_pool_detail::run_on_query_pool([](void* p) { (*static_cast<F*>(p))(); }, &op);
}

// Runs `op()` inside the query pool on the calling thread, which takes a place in the pool beside
// the workers (or, when every place is taken, hands `op` over and blocks as `run_on_query_pool`
// does): the parallel loops of `op` start on the caller at once and the workers join them as they
// wake, where a region handed over waits for a worker to wake before any of it runs. `op` runs on
// the caller's own stack, so it must not recurse deeply. Inline when there is no pool or the
// caller already runs in it. `op` must not throw.
template <class Op>
void join_query_pool(Op&& op) {
  using F = std::remove_reference_t<Op>;
  query_pool_detail::join_query_pool([](void* p) { (*static_cast<F*>(p))(); }, &op);
}

// Calls `body(begin, end)` for consecutive sub-ranges covering [0, count) of at most `grain`
// items, possibly concurrently on the pool the caller runs in. Once `stop` is set, ranges not
// started yet are skipped. `body` must not throw.
template <class Body>
void parallel_ranges(std::size_t count, std::size_t grain, const std::atomic<bool>& stop,
                     Body&& body) {
  using F = std::remove_reference_t<Body>;
  query_pool_detail::parallel_ranges(
      count, grain, stop,
      [](void* p, std::size_t begin, std::size_t end) { (*static_cast<F*>(p))(begin, end); },
      &body);
}

}  // namespace tarnel::engine
