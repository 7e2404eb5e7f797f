#pragma once
// `ServerHandle`: a server running on a thread of its own, started from Python, and the only way
// to stop it.
//
// `start_server_thread` binds the listener on the caller's thread (a busy port is reported at
// once), starts the thread "tarnel-server", which builds its own runtime and reports once its
// listener is registered, and waits for that report with the interpreter lock released. The
// handle keeps copies of the bound server's texts and numbers, the stop signal and the thread.
//
// Stopping: `close` fires the stop signal and waits for the thread (the lock released); dropping
// the handle fires it and never waits. A handle is tied to the process that made it: in a forked
// child the thread does not exist and the signal and thread objects are copies of the parent's,
// possibly taken mid-operation, so neither `close` nor the drop touches them there; they are
// leaked. None of the server's threads ever takes the interpreter lock.
//
// Thread safety: none of its own; the Python object that holds a handle serialises access.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "visual-cli/server/shutdown_signal.h"

namespace tarnel::visual {
class Session;
}  // namespace tarnel::visual

namespace tarnel::py {

// Why a server did not start: the Python class to raise and its message.
struct StartFailure {
  enum class Kind { Os, Runtime } kind;
  std::string message;
};

// What `close` did: "closed", "stale-after-fork" or "already-closed".
enum class CloseOutcome { Closed, StaleAfterFork, AlreadyClosed };

class ServerHandle {
 public:
  ServerHandle(std::string url, std::string graph, std::string mcp, std::uint32_t pid,
               std::uint16_t port, server::ShutdownSignal stop, std::thread thread);
  ServerHandle(const ServerHandle&) = delete;
  ServerHandle& operator=(const ServerHandle&) = delete;
  // Fires the stop signal in the creating process, detaches the thread; never waits.
  ~ServerHandle();

  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] const std::string& graph() const { return graph_; }
  [[nodiscard]] const std::string& mcp() const { return mcp_; }
  [[nodiscard]] std::uint32_t pid() const { return pid_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // True once the thread is gone from this handle (closed, or given up in a forked child).
  [[nodiscard]] bool closed() const { return thread_ == nullptr; }
  // True in a process other than the one that made the handle; reads the process id each time.
  [[nodiscard]] bool stale() const;

  // Stops the server and waits for its thread with the interpreter lock released (which the
  // caller holds). A failure to wait is the system's text.
  [[nodiscard]] std::expected<CloseOutcome, std::string> close();

 private:
  // Gives the signal and the thread up without touching them (a forked child's copies).
  void abandon();

  // Constant after construction.
  std::string url_;
  std::string graph_;
  std::string mcp_;
  std::uint32_t pid_;
  std::uint16_t port_;
  pid_t creator_pid_;
  // Present until `close` or the drop uses them.
  std::unique_ptr<server::ShutdownSignal> stop_;
  std::unique_ptr<std::thread> thread_;
};

// Binds 127.0.0.1:`port` for `session` labelled `graph` and starts its server thread. Called with
// the interpreter lock held, which it releases only while it waits for the thread's report.
[[nodiscard]] std::expected<std::unique_ptr<ServerHandle>, StartFailure> start_server_thread(
    std::shared_ptr<visual::Session> session, std::string graph, std::uint16_t port);

[[nodiscard]] const char* close_outcome_text(CloseOutcome outcome);

}  // namespace tarnel::py
