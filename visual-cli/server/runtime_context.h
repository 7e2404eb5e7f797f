#pragma once
// The inside of `ServerRuntime`, for the server's own files: brings Boost.Asio with it.

#include <boost/asio/io_context.hpp>

#include "visual-cli/server/server_runtime.h"

namespace tarnel::server {

struct ServerRuntime::Impl {
  boost::asio::io_context context;
  unsigned worker_threads = 1;

  // Runs the context on `worker_threads` threads (this one included) until it runs out of work.
  void run();
};

}  // namespace tarnel::server
