#include "engine/graph/core/query_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include "engine/base/heap_retention.h"
#include "engine/base/utf8.h"

namespace tarnel::engine {
namespace {

thread_local bool t_in_query_pool = false;

// Unicode White_Space, which the variable's trimming removes.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at byte `i` of valid UTF-8 text, and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t c = lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return {c, n};
}

// Requires: valid UTF-8.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto [c, n] = decode_at(text, 0);
    if (!is_white_space(c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [c, n] = decode_at(text, start);
    if (!is_white_space(c)) break;
    text.remove_suffix(n);
  }
  return text;
}

std::uint64_t configured_worker_count() {
  if (const char* raw = std::getenv("TARNEL_QUERY_THREADS")) {
    if (const auto n = parse_query_threads(raw)) return *n;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::uint64_t>(online) : 1;
}

// The worker count of the pool, read once: by the build or by an earlier size query.
std::uint64_t pool_worker_count() {
  static const std::uint64_t count = configured_worker_count();
  return count;
}

// Set once a build has failed; the pool is then never built.
std::atomic<bool> g_build_failed{false};
// Set while a build runs.
std::atomic<bool> g_building{false};

// Names each worker after its slot when it enters the arena, and marks every thread inside it so
// that a region opened there runs inline.
class QueryThreadNamer : public tbb::task_scheduler_observer {
 public:
  explicit QueryThreadNamer(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) {
    observe(true);
  }
  ~QueryThreadNamer() override { observe(false); }

  void on_scheduler_entry(bool is_worker) override {
    t_in_query_pool = true;
    if (!is_worker) return;
    const int slot = tbb::this_task_arena::current_thread_index();
    const std::string name =
        slot < 100 ? fmt::format("tarnel-query-{}", slot) : fmt::format("tarnel-q-{}", slot);
    (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  }
  void on_scheduler_exit(bool is_worker) override {
    t_in_query_pool = false;
    // A worker goes idle here; what it freed at its heap's top goes back now, not when some
    // later query happens to free a large block on it.
    if (is_worker) trim_own_heap_top();
  }
};

// Workers are process-wide and capped by default at one less than the machine's parallelism (one
// thread is counted for a caller): a pool of that size or more needs a wider cap to get all of its
// workers. The cap must be in place before the arena is first touched (the observer below attaches
// to it), or the scheduler warns on stderr and keeps its default.
std::unique_ptr<tbb::global_control> query_pool_parallelism(int worker_count) {
  if (worker_count + 1 <= tbb::info::default_concurrency()) return nullptr;
  return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                               static_cast<std::size_t>(worker_count) + 1);
}

struct QueryPool {
  explicit QueryPool(int worker_count)
      : parallelism(query_pool_parallelism(worker_count)),
        arena(worker_count, 0),
        namer(arena),
        workers(worker_count) {
    arena.initialize();
  }

  std::unique_ptr<tbb::global_control> parallelism;
  tbb::task_arena arena;
  QueryThreadNamer namer;
  std::size_t workers;
};

// Built once; null after a failed build, which is never retried.
QueryPool* query_pool() {
  static QueryPool* const pool = []() -> QueryPool* {
    g_building.store(true, std::memory_order_release);
    struct Built {
      ~Built() { g_building.store(false, std::memory_order_release); }
    } built;
    ensure_engine_worker_stacks();
    // The queries that need the pool are the ones whose arrays are large.
    retain_freed_heap();
    const std::uint64_t n = pool_worker_count();
    if (n >= static_cast<std::uint64_t>(INT_MAX)) return nullptr;  // beyond what an arena holds
    try {
      return new QueryPool(static_cast<int>(n));  // kept for the life of the process
    } catch (...) {
      g_build_failed.store(true, std::memory_order_release);
      return nullptr;
    }
  }();
  return pool;
}

}  // namespace

std::optional<std::uint64_t> parse_query_threads(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  text = trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n == 0) return std::nullopt;
  return n;
}

void ensure_engine_worker_stacks() {
  static const tbb::global_control stacks(tbb::global_control::thread_stack_size,
                                          kQueryThreadStackBytes);
}

std::optional<std::size_t> query_pool_size() {
  // Known before the build ends: a caller that only sizes its work does not wait for it.
  const std::uint64_t n = pool_worker_count();
  if (n >= static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
  if (g_build_failed.load(std::memory_order_acquire)) return std::nullopt;
  return static_cast<std::size_t>(n);
}

void start_query_pool_in_background() {
  // A single worker runs no region beside the caller's work: a pool of one is built by its first
  // region. A thread started here would slow the graph's first query down while it lives.
  if (pool_worker_count() <= 1) return;
  // Made here, before the thread starts, so that the stack setting outlives the starter below
  // (statics go in the reverse order of their making) and the join comes first.
  ensure_engine_worker_stacks();
  struct Starter {
    std::thread thread;
    Starter() {
      try {
        thread = std::thread([] { (void)query_pool(); });
      } catch (...) {
        // No thread: the first region builds the pool.
      }
    }
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;
    ~Starter() {
      if (thread.joinable()) thread.join();
    }
  };
  static Starter starter;
}

bool query_pool_building() { return g_building.load(std::memory_order_acquire); }

bool in_query_pool() { return t_in_query_pool; }

std::size_t current_pool_concurrency() {
  const int n = tbb::this_task_arena::max_concurrency();
  return n > 0 ? static_cast<std::size_t>(n) : 1;
}

namespace query_pool_detail {

void run_on_query_pool(void (*thunk)(void*), void* op) {
  QueryPool* pool = query_pool();
  if (pool == nullptr || t_in_query_pool) {
    thunk(op);
    return;
  }
  // Slot 0 of an arena that keeps a slot for callers belongs to an outside thread (TBB leaves an
  // outside thread in slot 0 of its implicit arena once it has used it); higher slots are workers,
  // which must keep serving their pool rather than block.
  if (tbb::this_task_arena::current_thread_index() > 0) {
    pool->arena.execute([&] { thunk(op); });
    return;
  }
  std::latch done(1);
  pool->arena.enqueue([&] {
    thunk(op);
    done.count_down();
  });
  done.wait();
}

void join_query_pool(void (*thunk)(void*), void* op) {
  QueryPool* pool = query_pool();
  if (pool == nullptr || t_in_query_pool) {
    thunk(op);
    return;
  }
  pool->arena.execute([&] { thunk(op); });
}

void parallel_ranges(std::size_t count, std::size_t grain, const std::atomic<bool>& stop,
                     void (*thunk)(void*, std::size_t, std::size_t), void* body) {
  if (count == 0) return;
  if (grain == 0) grain = 1;
  if (count <= grain) {
    thunk(body, 0, count);
    return;
  }
  tbb::task_group_context context;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, count, grain),
      [&](const tbb::blocked_range<std::size_t>& range) {
        if (stop.load(std::memory_order_relaxed)) {
          context.cancel_group_execution();
          return;
        }
        thunk(body, range.begin(), range.end());
        if (stop.load(std::memory_order_relaxed)) context.cancel_group_execution();
      },
      tbb::simple_partitioner(), context);
}

}  // namespace query_pool_detail

}  // namespace tarnel::engine
