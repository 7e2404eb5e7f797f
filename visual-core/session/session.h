#pragma once
// `Session`: one per opened graph, shared by every client of the viewer (browser sockets, the HTTP
// API, the agent tools, the Python handle, a command-line render). It holds facts fixed at
// construction (graph label, generation, type catalogue, query time-out, the loaded graph and the
// source identity) and the `SharedView` behind its poisonable reader-writer lock.
//
// A change is never made in place: under the read lock the view is deep-copied
// (`session_clone_view`) or pinned (`session_pin_view`), the change is computed on a private
// session value around it (`session_with_view`, `session_with_pinned_view`, which copies the
// pinned view on its first write) and installed whole by the commit (session_commit.h), only
// against the stamp it was computed from. The catalogue, the graph and the source identity are
// shared by every private value; each private value has its own lock, which only its creator uses.
//
// Thread safety: the identity is constant after construction; the view is guarded by the lock.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/deadline.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/session/session_memo.h"
#include "visual-core/session/shared_state.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

struct TypeCatalogue;
struct SourceIdentity;

// When a viewer query stops: whole seconds as given at start (0: never by the clock), nanoseconds
// (0 for a session the caller built), and the flag a stopping server sets, which every query of
// the session reads, so that a query cannot keep a server alive that was told to stop.
struct QueryTimeout {
  constexpr QueryTimeout() = default;
  constexpr QueryTimeout(std::uint64_t whole_secs, std::uint32_t extra_nanos,
                         std::optional<engine::CancelFlag> stop_flag = std::nullopt)
      : secs(whole_secs), nanos(extra_nanos), stop(std::move(stop_flag)) {}

  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
  std::optional<engine::CancelFlag> stop;

  // The flag is whose the session is, not how long it waits.
  friend bool operator==(const QueryTimeout& a, const QueryTimeout& b) {
    return a.secs == b.secs && a.nanos == b.nanos;
  }
};

// The facts of a session that never change after construction.
struct SessionIdentity {
  // The label of the opened graph: the caller's path text, or the name given for bytes.
  std::string graph;
  // "{pid}-{unix nanoseconds}-{counter}" (generation.h).
  std::string generation;
  // Built once at construction; immutable and shared by every private session value.
  std::shared_ptr<const TypeCatalogue> catalogue;
  QueryTimeout query_timeout;
  // The loaded graph, shared with every private session value.
  std::shared_ptr<engine::DirGraph> store;
  // The recorded identity of the graph's source; null when it was loaded from bytes.
  std::shared_ptr<SourceIdentity> source;
  // What the session values of this graph remember between changes (session_memo.h).
  std::shared_ptr<SessionMemo> memo = session_memo_new();
};

class Session {
 public:
  // `view` is the initial view (`shared_view_new`) around the slot table whose type slots the
  // catalogue made.
  Session(SessionIdentity identity, SharedView view);
  // Around a view that others may hold as well (a pinned one); the first write copies it.
  Session(SessionIdentity identity, std::shared_ptr<SharedView> view);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] const std::string& graph() const { return identity_.graph; }
  [[nodiscard]] const std::string& generation() const { return identity_.generation; }
  [[nodiscard]] const std::shared_ptr<const TypeCatalogue>& catalogue() const {
    return identity_.catalogue;
  }
  [[nodiscard]] QueryTimeout query_timeout() const { return identity_.query_timeout; }
  // Stops every query of this session that is running or starts later (a server that stops).
  void stop_queries() const {
    if (identity_.query_timeout.stop) identity_.query_timeout.stop->cancel();
  }
  [[nodiscard]] const std::shared_ptr<engine::DirGraph>& store() const { return identity_.store; }
  [[nodiscard]] const std::shared_ptr<SourceIdentity>& source() const { return identity_.source; }
  [[nodiscard]] const SessionIdentity& identity() const { return identity_; }
  [[nodiscard]] SessionMemo& memo() const { return *identity_.memo; }

  // The number of node types of the meta-graph (the type slots of the initial view), which bounds
  // steering requests without taking the lock.
  [[nodiscard]] std::size_t meta_type_count() const { return meta_type_count_; }

  [[nodiscard]] SharedState& state() { return state_; }
  [[nodiscard]] const SharedState& state() const { return state_; }

 private:
  // Constant after construction.
  SessionIdentity identity_;
  std::size_t meta_type_count_;
  // The live view, guarded by its own lock.
  SharedState state_;
};

// Takes the read lock; fails with "shared state lock poisoned".
[[nodiscard]] std::expected<SharedState::ReadGuard, CoreError> session_read_lock(
    const Session& session);

// Takes the write lock; fails with "shared state lock poisoned". The live session's only writer is
// the commit; action code takes it only on private `session_with_view` values.
[[nodiscard]] std::expected<SharedState::WriteGuard, CoreError> session_write_lock(
    Session& session);

// The stamp of the live view (generation, revision), read under the read lock.
[[nodiscard]] std::expected<RevisionStamp, CoreError> session_current_stamp(const Session& session);

// A deep copy of the live view, taken under the read lock (history checkpoints shared).
[[nodiscard]] std::expected<SharedView, CoreError> session_clone_view(const Session& session);

// The live view itself, pinned under the read lock: it is never written again, and no copy is made.
[[nodiscard]] std::expected<std::shared_ptr<const SharedView>, CoreError> session_pin_view(
    const Session& session);

// A new, unshared session value around `view`, with this session's identity (the same catalogue,
// graph and source identity) and a fresh unlocked lock.
[[nodiscard]] std::unique_ptr<Session> session_with_view(const Session& session, SharedView view);

// The same around a pinned view, which the value copies only when something first writes to it.
[[nodiscard]] std::unique_ptr<Session> session_with_pinned_view(
    const Session& session, std::shared_ptr<const SharedView> view);

// The live view's layout kernel.
[[nodiscard]] std::expected<LayoutKernel, CoreError> session_layout_kernel(const Session& session);

// The slot of a node type shown in the meta-graph, or none.
[[nodiscard]] std::expected<std::optional<std::uint32_t>, CoreError> session_type_slot_by_name(
    const Session& session, std::string_view name);

// Whether a node type is shown in the meta-graph.
[[nodiscard]] std::expected<bool, CoreError> session_has_type_slot(const Session& session,
                                                                   std::string_view name);

// `now` plus the time-out; none for a time-out of zero (no deadline, as the time-out texts
// promise) and when the sum passes what the clock can hold.
[[nodiscard]] engine::Deadline query_deadline(engine::Deadline::TimePoint now,
                                              QueryTimeout timeout);

}  // namespace tarnel::visual
