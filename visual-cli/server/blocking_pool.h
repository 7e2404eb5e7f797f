#pragma once
// The blocking pool: the threads that run graph, store, render and encoding work, apart from the
// I/O threads that serve connections. An I/O handler never blocks; it hands its work to
// `run_blocking` and is resumed with the result.
//
// `run_blocking(task, work, resume)` runs `work()` on a pool thread and then calls `resume` on that
// same thread with the work's result, or with a failed-task report naming `task` when the work
// threw or was dropped unrun (the pool stopped first). `resume` is called exactly once. A caller
// that must continue on its own strand posts from `resume`. A job, once started, runs to its end
// whether or not anybody still waits for its result.
//
// The pool is one per process, started on first use with one thread per CPU (at least four), each
// with the platform's default stack: graph work that recurses deeply grows its own stack, and large
// scans spread over the engine's query pool, never over this one. A job never waits on another job
// of this pool.
//
// Thread safety: `run_blocking` may be called from any thread, pool threads included.

#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarnel::server {

// The report of a task that did not produce its result.
struct TaskFailure {
  // "blocking task `{task}` failed: {what}" or "blocking task `{task}` was cancelled".
  std::string message;
};

template <class T>
using TaskResult = std::expected<T, TaskFailure>;

// "blocking task `{}` failed: {}"
[[nodiscard]] TaskFailure task_failed(std::string_view task, std::string_view what);
// "blocking task `{}` was cancelled"
[[nodiscard]] TaskFailure task_cancelled(std::string_view task);

// Hands one job to the pool. The job is destroyed unrun if the pool stops before it starts.
void blocking_pool_post(std::function<void()> job);

namespace blocking_detail {

// Calls `resume` exactly once: with the result, a failure, or a cancellation when destroyed
// unused.
template <class T>
class ResumeOnce {
 public:
  ResumeOnce(std::string task, std::function<void(TaskResult<T>)> resume)
      : task_(std::move(task)), resume_(std::move(resume)) {}
  ResumeOnce(const ResumeOnce&) = delete;
  ResumeOnce& operator=(const ResumeOnce&) = delete;
  ~ResumeOnce() {
    if (resume_) finish(std::unexpected(task_cancelled(task_)));
  }

  void finish(TaskResult<T> result) {
    auto resume = std::exchange(resume_, nullptr);
    if (resume) resume(std::move(result));
  }
  [[nodiscard]] const std::string& task() const { return task_; }

 private:
  std::string task_;
  std::function<void(TaskResult<T>)> resume_;
};

}  // namespace blocking_detail

template <class Work, class T = std::invoke_result_t<Work&>>
void run_blocking(std::string task, Work work, std::function<void(TaskResult<T>)> resume) {
  auto once = std::make_shared<blocking_detail::ResumeOnce<T>>(std::move(task), std::move(resume));
  auto shared_work = std::make_shared<Work>(std::move(work));
  blocking_pool_post([once, shared_work]() {
    std::optional<TaskResult<T>> result;
    try {
      result.emplace((*shared_work)());
    } catch (const std::exception& error) {
      result.emplace(std::unexpected(task_failed(once->task(), error.what())));
    } catch (...) {
      result.emplace(std::unexpected(task_failed(once->task(), "unknown exception")));
    }
    once->finish(std::move(*result));
  });
}

}  // namespace tarnel::server
