#pragma once
// Serving a bound server until it is told to stop, in the two forms that start one:
//
//   - the Python handle's server thread builds a runtime and runs `serve_bound` with a
//     `ShutdownSignal` that `close()` fires; it installs no signal handler;
//   - the command line builds the runtime, registers its SIGTERM listener (`listen_for_sigterm`),
//     prints its launch line and runs `serve_until_shutdown`, which stops on Ctrl-C or SIGTERM and
//     prints "tarnel-visual: shutting down" once, when the signal arrives.
//
// Each form hands in the bindings of its routes to their handlers (router.h; the command line's
// are `serve_routes`). Both go through `serve_bound`, the one place that drains: when the signal
// completes, no new connection is accepted, idle connections close, requests in flight are
// answered, and the call returns once the runtime has nothing left to do.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/connection_limits.h"
#include "visual-cli/server/router.h"
#include "visual-cli/server/server_runtime.h"
#include "visual-cli/server/shutdown_signal.h"

namespace tarnel::server {

// Called once the listener is registered with the runtime, before the first connection is taken:
// the moment a starter may report that the server serves.
using ServeAdopted = std::function<void()>;

// Serves `bound` on `runtime` with the router built from its state and `routes` until `shutdown`
// completes and the connections have drained. Fails only when the listener cannot be registered
// with the runtime, before anything is served (and before `adopted` is called).
[[nodiscard]] std::expected<void, std::error_code> serve_bound(
    ServerRuntime& runtime, BoundServer bound, std::vector<RouteBinding> routes,
    ShutdownSignal shutdown, ConnectionLimits limits = {}, ServeAdopted adopted = {});

// The same over a given router: the listening socket bound at `port`. Every route's `start` runs
// once the listener is registered, before the first connection is taken.
[[nodiscard]] std::expected<void, std::error_code> serve_router(
    ServerRuntime& runtime, ListeningSocket listener, std::uint16_t port, Router router,
    ShutdownSignal shutdown, ConnectionLimits limits = {}, ServeAdopted adopted = {});

// What a server thread of its own tells the thread that started it, exactly once: success once
// its listener is registered and it serves, or the text of the failure that kept it from serving.
using ServeStartReport = std::function<void(std::expected<void, std::string>)>;

// The body of a server thread of its own (the Python handle's): builds its own runtime, serves
// `bound` with `routes` until `shutdown` completes, then drops the runtime. Reports the runtime's
// or the listener's registration failure (the starter raises both alike) or, once the listener is
// registered, success. Installs no signal handler and prints nothing.
void serve_on_own_runtime(BoundServer bound, std::vector<RouteBinding> routes,
                          ShutdownSignal shutdown, const ServeStartReport& report);

// A registered SIGTERM listener of a runtime.
class SigtermListener {
 public:
  struct Impl;
  explicit SigtermListener(std::unique_ptr<Impl> impl);
  SigtermListener(SigtermListener&&) noexcept;
  SigtermListener& operator=(SigtermListener&&) noexcept;
  ~SigtermListener();

  [[nodiscard]] Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Registers a SIGTERM listener on `runtime`. When that fails, prints "tarnel-visual: WARNING could
// not listen for SIGTERM ({}); a `kill` will leave this graph's temporary spill behind" and
// returns none: the server then stops only on Ctrl-C.
[[nodiscard]] std::optional<SigtermListener> listen_for_sigterm(ServerRuntime& runtime);

// The command line's serve body: `serve_bound` stopped by the first of Ctrl-C and SIGTERM (when a
// listener exists), which prints "tarnel-visual: shutting down" on arrival.
[[nodiscard]] std::expected<void, std::error_code> serve_until_shutdown(
    ServerRuntime& runtime, BoundServer bound, std::vector<RouteBinding> routes,
    std::optional<SigtermListener> sigterm);

}  // namespace tarnel::server
