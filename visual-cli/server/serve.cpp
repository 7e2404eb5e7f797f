#include "visual-cli/server/serve.h"

#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>

#include "visual-cli/server/connection_registry.h"
#include "visual-cli/server/listener.h"
#include "visual-cli/server/runtime_context.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

namespace net = boost::asio;

struct SigtermListener::Impl {
  explicit Impl(net::io_context& context) : signals(context) {}
  net::signal_set signals;
};

SigtermListener::SigtermListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SigtermListener::SigtermListener(SigtermListener&&) noexcept = default;
SigtermListener& SigtermListener::operator=(SigtermListener&&) noexcept = default;
SigtermListener::~SigtermListener() = default;

std::expected<void, std::error_code> serve_router(ServerRuntime& runtime, ListeningSocket listener,
                                                  std::uint16_t port, Router router,
                                                  ShutdownSignal shutdown, ConnectionLimits limits,
                                                  ServeAdopted adopted) {
  net::io_context& context = runtime.impl().context;
  std::vector<std::function<void()>> drains;
  for (const Route& route : router.routes) {
    if (route.handler.drain) drains.push_back(route.handler.drain);
  }
  auto shared_router = std::make_shared<const Router>(std::move(router));
  auto registry = std::make_shared<ConnectionRegistry>();
  auto accepting = std::make_shared<Listener>(context, shared_router, registry, port, limits);
  if (const std::error_code ec = accepting->adopt(listener.release()); ec) {
    return std::unexpected(ec);
  }
  if (adopted) adopted();
  for (const Route& route : shared_router->routes) {
    if (route.handler.start) route.handler.start(runtime);
  }
  accepting->run();
  // A request in flight is answered before serving returns, so its query is told to stop first:
  // otherwise one long query keeps a server that was told to stop alive until it ends.
  std::shared_ptr<visual::Session> session = shared_router->state.session;
  shutdown.on_fire([&context, accepting, registry, drains = std::move(drains), session] {
    if (session) session->stop_queries();
    net::post(context, [accepting, registry, drains] {
      accepting->stop();
      registry->drain_all();
      for (const auto& drain : drains) drain();
    });
  });
  // The router (and the state copies it holds) goes when the last connection does.
  shared_router.reset();
  runtime.impl().run();
  shutdown.clear();
  return {};
}

std::expected<void, std::error_code> serve_bound(ServerRuntime& runtime, BoundServer bound,
                                                 std::vector<RouteBinding> routes,
                                                 ShutdownSignal shutdown, ConnectionLimits limits,
                                                 ServeAdopted adopted) {
  Router router = build_router(std::move(bound.state), std::move(routes));
  return serve_router(runtime, std::move(bound.listener), bound.port, std::move(router),
                      std::move(shutdown), limits, std::move(adopted));
}

void serve_on_own_runtime(BoundServer bound, std::vector<RouteBinding> routes,
                          ShutdownSignal shutdown, const ServeStartReport& report) {
  auto runtime = runtime_new();
  if (!runtime) {
    report(std::unexpected(runtime.error()));
    return;
  }
  auto served = serve_bound(**runtime, std::move(bound), std::move(routes), std::move(shutdown), {},
                            [&report] { report({}); });
  if (!served) report(std::unexpected(served.error().message()));
  // Pending handlers go with the runtime (open connections are cut); graph work already running
  // on the blocking pool ends by itself.
  runtime->reset();
}

std::optional<SigtermListener> listen_for_sigterm(ServerRuntime& runtime) {
  auto impl = std::make_unique<SigtermListener::Impl>(runtime.impl().context);
  boost::system::error_code ec;
  impl->signals.add(SIGTERM, ec);
  if (ec) {
    fmt::print(stderr,
               "tarnel-visual: WARNING could not listen for SIGTERM ({}); a `kill` will leave this "
               "graph's temporary spill behind\n",
               ec.message());
    return std::nullopt;
  }
  return SigtermListener(std::move(impl));
}

std::expected<void, std::error_code> serve_until_shutdown(ServerRuntime& runtime, BoundServer bound,
                                                          std::vector<RouteBinding> routes,
                                                          std::optional<SigtermListener> sigterm) {
  net::io_context& context = runtime.impl().context;
  ShutdownSignal shutdown;
  net::signal_set interrupt(context);
  boost::system::error_code ec;
  interrupt.add(SIGINT, ec);
  // Whichever signal comes first stops the server; the line is printed once, on arrival. Both
  // waits complete on one strand, so two signals at once are still seen one after the other.
  auto strand = net::make_strand(context);
  auto on_signal = [shutdown, &interrupt, &sigterm](const boost::system::error_code& error, int) {
    if (error == net::error::operation_aborted || shutdown.fired()) return;
    fmt::print(stderr, "tarnel-visual: shutting down\n");
    std::fflush(stderr);
    shutdown.fire();
    // Later signals stay caught (a second Ctrl-C does not kill the draining process), and no
    // wait is left pending, so the runtime can run out of work.
    boost::system::error_code ignored;
    interrupt.cancel(ignored);
    if (sigterm) sigterm->impl().signals.cancel(ignored);
  };
  interrupt.async_wait(net::bind_executor(strand, on_signal));
  if (sigterm) sigterm->impl().signals.async_wait(net::bind_executor(strand, on_signal));
  return serve_bound(runtime, std::move(bound), std::move(routes), shutdown);
}

}  // namespace tarnel::server
