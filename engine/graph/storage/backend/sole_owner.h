#pragma once
// The ownership rule under copy-on-write: may a writer take a shared graph over in place?
//
// Shared graphs are held only through strong handles; no code keeps a weak_ptr to one (a weak
// reference could be upgraded while the writer takes the graph apart). Under that rule a writer
// that holds the backend exclusively, and so the handle it asks about, sees every other holder in
// the use count: nobody can add one without copying an existing strong handle. A count of 1 is
// then exact, not a hint: the acquire fence orders the writer after every former holder's release
// of its reference, so their reads of the graph happen before the writer's changes.

#include <atomic>
#include <memory>

namespace tarnel::engine {

// Requires: the caller holds `handle` exclusively (no other thread reads or copies this handle).
template <class T>
[[nodiscard]] bool sole_owner(const std::shared_ptr<T>& handle) {
  if (!handle || handle.use_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

}  // namespace tarnel::engine
