#include "visual-cli/server/server_runtime.h"

#include <fmt/format.h>
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "visual-cli/server/runtime_context.h"

namespace tarnel::server {

namespace {

constexpr std::size_t kWorkerStackBytes = 8 * 1024 * 1024;

// Runs the context until it runs out of work. A handler that throws is a fault of this server; it
// is reported and the worker goes on, so one bad request cannot stop the others.
void run_runtime_context(boost::asio::io_context& context) {
  for (;;) {
    try {
      context.run();
      return;
    } catch (const std::exception& error) {
      fmt::print(stderr, "tarnel-visual: internal error: a request handler failed: {}\n",
                 error.what());
    }
  }
}

void* runtime_worker_main(void* context) {
  run_runtime_context(*static_cast<boost::asio::io_context*>(context));
  return nullptr;
}

}  // namespace

ServerRuntime::ServerRuntime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ServerRuntime::~ServerRuntime() = default;

void ServerRuntime::Impl::run() {
  std::vector<pthread_t> workers;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kWorkerStackBytes);
  for (unsigned i = 1; i < worker_threads; ++i) {
    pthread_t thread;
    // A worker that cannot start leaves the others (the calling thread at least) to serve.
    if (pthread_create(&thread, &attr, runtime_worker_main, &context) == 0) {
      workers.push_back(thread);
    }
  }
  pthread_attr_destroy(&attr);
  run_runtime_context(context);
  for (pthread_t thread : workers) pthread_join(thread, nullptr);
}

std::expected<std::unique_ptr<ServerRuntime>, std::string> runtime_new(RuntimeOptions options) {
  try {
    auto impl = std::make_unique<ServerRuntime::Impl>();
    impl->worker_threads = options.worker_threads != 0
                               ? options.worker_threads
                               : std::max(1u, std::thread::hardware_concurrency());
    return std::make_unique<ServerRuntime>(std::move(impl));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace tarnel::server
