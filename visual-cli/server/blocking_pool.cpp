#include "visual-cli/server/blocking_pool.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace tarnel::server {

namespace {

constexpr unsigned kBlockingPoolMinThreads = 4;

// Never destroyed: a server thread the Python module detached may still be stopping while the
// interpreter exits, and its last jobs must find the pool there.
boost::asio::thread_pool& blocking_pool_instance() {
  static auto* pool = new boost::asio::thread_pool(
      std::max(kBlockingPoolMinThreads, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace

TaskFailure task_failed(std::string_view task, std::string_view what) {
  return TaskFailure{fmt::format("blocking task `{}` failed: {}", task, what)};
}

TaskFailure task_cancelled(std::string_view task) {
  return TaskFailure{fmt::format("blocking task `{}` was cancelled", task)};
}

void blocking_pool_post(std::function<void()> job) {
  boost::asio::post(blocking_pool_instance(), std::move(job));
}

}  // namespace tarnel::server
