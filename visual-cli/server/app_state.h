#pragma once
// `AppState`: the six shared handles that every route handler, socket session and the agent
// endpoint hold a copy of, in this order: the session, the broadcast sender of published changes,
// this graph's saved-query store, the saved-view directory, the session catalog and the
// publication lock.
//
// Copying an `AppState` copies the six handles (reference counts go up, and the broadcast
// channel's sender count with them); nothing they point to is copied. The broadcast channel closes
// when the last copy is gone.
//
// Thread safety: every handle may be used from any thread. The session has its own reader-writer
// lock, the store and the session catalog their mutexes; the publication lock orders commits and
// broadcasts against each other and against a joining socket's snapshot.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "visual-cli/broadcast/broadcast_channel.h"

namespace tarnel::visual {
class Session;
}  // namespace tarnel::visual

namespace tarnel::server {

struct QueryStore;
struct SessionCatalog;

// Guards no data: held from a commit to its broadcast, and by a joining socket while it subscribes
// and takes its snapshot, so every socket sees each change exactly once and in commit order.
struct PublicationLock {
  std::mutex mutex;
  // Set when a failure unwound through a held guard; guarded by `mutex`.
  bool poisoned = false;
};

struct AppState {
  std::shared_ptr<visual::Session> session;
  BroadcastSender updates;
  std::shared_ptr<QueryStore> query_store;
  std::shared_ptr<const std::optional<std::filesystem::path>> views_dir;
  std::shared_ptr<SessionCatalog> session_views;
  std::shared_ptr<PublicationLock> publication_lock;
};

// The state of a server over `session` for the graph argument `graph`: a broadcast channel of
// capacity 64 with no receiver, the graph's saved-query store, the saved-view directory read from
// the environment now, an empty session catalog (format version 1) and a publication lock.
[[nodiscard]] AppState app_state_new(std::shared_ptr<visual::Session> session,
                                     const std::string& graph);

}  // namespace tarnel::server
