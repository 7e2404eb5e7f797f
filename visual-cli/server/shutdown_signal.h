#pragma once
// `ShutdownSignal`: a one-shot signal that tells a serving server to stop. Copies share one
// signal: the Python handle keeps one to fire from `close()`, the serve step waits on another; the
// command line fires it from Ctrl-C or SIGTERM.
//
// Thread safety: every member may be called from any thread.

#include <functional>
#include <memory>

namespace tarnel::server {

class ShutdownSignal {
 public:
  ShutdownSignal();

  // Completes the signal; later calls do nothing.
  void fire() const;
  [[nodiscard]] bool fired() const;

  // Runs `action` once when the signal completes, at once when it already has. The action runs
  // under the signal's lock, so it must only schedule work; `clear` waits for a running action.
  // Replaces an earlier action.
  void on_fire(std::function<void()> action) const;
  // Drops the action (the server it would stop has finished).
  void clear() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tarnel::server
