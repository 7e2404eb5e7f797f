#include "engine/graph/core/query_pool.h"

#include <pthread.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_scheduler_observer.h>

namespace tarnel::engine {
namespace {

std::size_t configured_thread_count() {
  if (const char* raw = std::getenv("TARNEL_QUERY_THREADS")) {
    const std::string_view text(raw);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && n > 0) return n;
  }
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus == 0 ? 1 : cpus;
}

// Names each worker that enters the arena once; Linux keeps 15 bytes of a thread name.
class QueryThreadNamer : public tbb::task_scheduler_observer {
 public:
  explicit QueryThreadNamer(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) {
    observe(true);
  }
  ~QueryThreadNamer() override { observe(false); }

  void on_scheduler_entry(bool is_worker) override {
    if (!is_worker) return;
    thread_local bool named = false;
    if (named) return;
    named = true;
    const std::string name = fmt::format("tarnel-query-{}", next_.fetch_add(1));
    (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  }

 private:
  std::atomic<std::size_t> next_{0};
};

struct QueryPool {
  // The stack size applies to workers the scheduler creates from now on; it is set before the
  // arena starts any.
  tbb::global_control stack_size{tbb::global_control::thread_stack_size, kQueryThreadStackBytes};
  tbb::task_arena arena{static_cast<int>(configured_thread_count())};
  QueryThreadNamer namer{arena};
};

QueryPool& query_pool() {
  static QueryPool pool;
  return pool;
}

}  // namespace

std::size_t query_thread_count() { return configured_thread_count(); }

void run_query_chunks(std::size_t count, const std::function<void(std::size_t)>& chunk) {
  if (count == 0) return;
  if (count == 1) {
    chunk(0);
    return;
  }
  query_pool().arena.execute(
      [&] { tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { chunk(i); }); });
}

}  // namespace tarnel::engine
