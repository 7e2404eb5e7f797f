#pragma once
// A real server on 127.0.0.1 and a port the system chose, served on a thread of its own until the
// test ends (or fires its shutdown signal itself).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/serve.h"
#include "visual-cli/server/server_runtime.h"
#include "visual-cli/server/shutdown_signal.h"

namespace tarnel::server {

class ServingServer {
 public:
  // Serves the small graph through `serve_bound` with the serve form's routes.
  ServingServer() {
    auto bound = bind_server(fixture_graphs::bare_session(), 0, "small.trn");
    if (!bound) {
      ADD_FAILURE() << bound.error().message();
      return;
    }
    port_ = bound->port;
    auto routes = std::make_shared<std::vector<RouteBinding>>(cli::serve_routes(bound->state));
    start([this, b = std::make_shared<BoundServer>(std::move(*bound)), routes]() mutable {
      return serve_bound(*runtime_, std::move(*b), std::move(*routes), shutdown_);
    });
  }

  // Serves `router` through `serve_router` on a fresh port, its connections held to `limits`.
  explicit ServingServer(Router router, ConnectionLimits limits = {}) {
    auto bound = bind_server(fixture_graphs::bare_session(), 0, "small.trn");
    if (!bound) {
      ADD_FAILURE() << bound.error().message();
      return;
    }
    port_ = bound->port;
    auto socket = std::make_shared<ListeningSocket>(std::move(bound->listener));
    auto shared_router = std::make_shared<Router>(std::move(router));
    start([this, socket, shared_router, limits]() mutable {
      return serve_router(*runtime_, std::move(*socket), port_, std::move(*shared_router),
                          shutdown_, limits);
    });
  }

  ServingServer(const ServingServer&) = delete;
  ServingServer& operator=(const ServingServer&) = delete;
  ~ServingServer() { stop(); }

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const ShutdownSignal& shutdown() const { return shutdown_; }

  // Fires the signal and waits until serving has returned; true when it returned success.
  bool stop() {
    shutdown_.fire();
    if (thread_.joinable()) thread_.join();
    return served_ok_;
  }

 private:
  template <class Serve>
  void start(Serve serve) {
    auto runtime = runtime_new(RuntimeOptions{3});
    ASSERT_TRUE(runtime.has_value());
    runtime_ = std::move(*runtime);
    thread_ = std::thread([this, serve]() mutable {
      const auto served = serve();
      served_ok_ = served.has_value();
    });
  }

  std::uint16_t port_ = 0;
  std::unique_ptr<ServerRuntime> runtime_;
  ShutdownSignal shutdown_;
  std::thread thread_;
  bool served_ok_ = false;
};

}  // namespace tarnel::server
