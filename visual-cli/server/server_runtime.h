#pragma once
// `ServerRuntime`: the asynchronous runtime a server is served on: one I/O context run by a pool
// of worker threads (one per CPU unless told otherwise, each with an 8 MiB stack), the calling
// thread among them while a serve step runs. Built before serving, so that the command line can
// register its SIGTERM listener on it before it prints its launch line.

#include <expected>
#include <memory>
#include <string>

namespace tarnel::server {

struct RuntimeOptions {
  // Threads that run the I/O context, the serving thread included; 0: one per CPU.
  unsigned worker_threads = 0;
};

class ServerRuntime {
 public:
  struct Impl;

  explicit ServerRuntime(std::unique_ptr<Impl> impl);
  ServerRuntime(const ServerRuntime&) = delete;
  ServerRuntime& operator=(const ServerRuntime&) = delete;
  ~ServerRuntime();

  [[nodiscard]] Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A new runtime, or the system's description of why it could not be built.
[[nodiscard]] std::expected<std::unique_ptr<ServerRuntime>, std::string> runtime_new(
    RuntimeOptions options = {});

}  // namespace tarnel::server
