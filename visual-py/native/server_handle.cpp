/*
 * Runs a graph server on a thread of its own and gives the caller a handle to stop it.
 * start_server_thread binds the port on the calling thread, moves the bound server into
 * server_thread_main and waits for its first report, returning a handle only if that report is a
 * success. close() fires the stop signal and joins the thread; the destructor fires it and
 * detaches. In a forked child, where the server thread does not exist, the handle lets go of both
 * without using them.
 */
#include "visual-py/native/server_handle.h"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/serve.h"
#include "visual-py/native/python_api.h"

namespace tarnel::py {

namespace {

// Linux thread names hold 15 bytes.
constexpr char kServerThreadName[] = "tarnel-server";

using StartReport = std::expected<void, std::string>;

// If serving returns without a report, `started` is destroyed unset, and the waiting side gets a
// std::future_error instead of blocking for good.
void server_thread_main(server::BoundServer bound, server::ShutdownSignal stop,
                        std::promise<StartReport> started) {
  pthread_setname_np(pthread_self(), kServerThreadName);
  // The routes are built from the state before `bound` is moved away.
  std::vector<server::RouteBinding> routes = server::cli::serve_routes(bound.state);
  bool reported = false;
  server::serve_on_own_runtime(std::move(bound), std::move(routes), std::move(stop),
                               [&started, &reported](StartReport report) {
                                 // A promise can be set only once; a second set_value would throw,
                                 // so later reports are dropped.
                                 if (std::exchange(reported, true)) return;
                                 started.set_value(std::move(report));
                               });
}

}  // namespace

ServerHandle::ServerHandle(std::string url, std::string graph, std::string mcp, std::uint32_t pid,
                           std::uint16_t port, server::ShutdownSignal stop, std::thread thread)
    : url_(std::move(url)),
      graph_(std::move(graph)),
      mcp_(std::move(mcp)),
      pid_(pid),
      port_(port),
      creator_pid_(::getpid()),
      stop_(std::make_unique<server::ShutdownSignal>(std::move(stop))),
      thread_(std::make_unique<std::thread>(std::move(thread))) {}

ServerHandle::~ServerHandle() {
  if (stale()) {
    abandon();
    return;
  }
  if (stop_) stop_->fire();
  // Detached, not joined, so that destruction does not wait for the server. Destroying a
  // std::thread that is still joinable would end the process.
  if (thread_ && thread_->joinable()) thread_->detach();
}

bool ServerHandle::stale() const { return ::getpid() != creator_pid_; }

// Leaks both objects on purpose: the child's copy of the thread object still looks joinable, and
// its destructor would end the child.
void ServerHandle::abandon() {
  (void)stop_.release();
  (void)thread_.release();
}

std::expected<CloseOutcome, std::string> ServerHandle::close() {
  if (stale()) {
    abandon();
    return CloseOutcome::StaleAfterFork;
  }
  if (!thread_) return CloseOutcome::AlreadyClosed;
  // Taken out while the lock is held, so a second close() during the join finds null and reports
  // AlreadyClosed, even if the server is still ending.
  std::unique_ptr<std::thread> thread = std::move(thread_);
  if (auto stop = std::move(stop_)) stop->fire();
  std::error_code failed;
  {
    // Keeps other Python threads running during the wait.
    const GilReleased unlocked;
    try {
      thread->join();
    } catch (const std::system_error& error) {
      failed = error.code();
    }
  }
  if (failed) {
    // A thread that cannot be joined is left to end by itself.
    if (thread->joinable()) thread->detach();
    return std::unexpected(failed.message());
  }
  return CloseOutcome::Closed;
}

const char* close_outcome_text(CloseOutcome outcome) {
  switch (outcome) {
    case CloseOutcome::Closed:
      return "closed";
    case CloseOutcome::StaleAfterFork:
      return "stale-after-fork";
    case CloseOutcome::AlreadyClosed:
      return "already-closed";
  }
  // Reached only by a value outside the enumeration.
  return "closed";
}

std::expected<std::unique_ptr<ServerHandle>, StartFailure> start_server_thread(
    std::shared_ptr<visual::Session> session, std::string graph, std::uint16_t port) {
  auto bound = server::bind_server(std::move(session), port, std::move(graph));
  if (!bound) {
    return std::unexpected(StartFailure{
        StartFailure::Kind::Os,
        fmt::format("could not bind 127.0.0.1:{}: {}", port, bound.error().message())});
  }
  // Copied now because `*bound` moves into the thread below. The port comes from the bound server,
  // as the requested one may be 0.
  std::string url = bound->url;
  std::string label = bound->graph;
  std::string mcp = bound->mcp;
  const std::uint32_t pid = bound->pid;
  const std::uint16_t bound_port = bound->port;

  server::ShutdownSignal stop;
  std::promise<StartReport> started;
  std::future<StartReport> report = started.get_future();
  std::thread thread;
  try {
    // The thread gets a copy of the signal; the handle keeps the other to fire later.
    thread = std::thread(server_thread_main, std::move(*bound), stop, std::move(started));
  } catch (const std::system_error& error) {
    return std::unexpected(
        StartFailure{StartFailure::Kind::Os,
                     fmt::format("could not start the server thread: {}", error.code().message())});
  }

  std::optional<StartReport> outcome;
  {
    const GilReleased unlocked;
    try {
      outcome = report.get();
    } catch (const std::future_error&) {
      // The thread ended without a report.
    }
  }
  // Three cases: a success, a reported error, or no report at all. The first test asks whether a
  // report came, the second whether it was a success.
  if (outcome && *outcome) {
    return std::make_unique<ServerHandle>(std::move(url), std::move(label), std::move(mcp), pid,
                                          bound_port, std::move(stop), std::move(thread));
  }
  // The thread has ended or is ending by itself: it is not waited for.
  thread.detach();
  if (!outcome) {
    return std::unexpected(StartFailure{StartFailure::Kind::Runtime,
                                        "the server thread exited before it started serving"});
  }
  return std::unexpected(
      StartFailure{StartFailure::Kind::Runtime,
                   fmt::format("could not build the server runtime: {}", outcome->error())});
}

}  // namespace tarnel::py
