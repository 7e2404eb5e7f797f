/*
 * Binds a graph argument to its store file and to the mutex guarding that file. query_store_file
 * combines the file name from query_store_binding with the directory from queries_dir, then looks
 * the mutex up by the joined path. Without a directory the handle keeps no file and its own
 * default mutex.
 */
#include "visual-cli/saved_queries/query_store.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/base/debug_text.h"
#include "engine/base/sha256.h"
#include "visual-cli/views/views_dir.h"

namespace tarnel::server {

namespace {

constexpr char kConfigDirVar[] = "TARNEL_VISUAL_CONFIG_DIR";

// The locks of the store files bound in this process, by path; an entry outlives its last handle
// only until the next lookup of the same path.
struct StoreFileLocks {
  // Guards the map only; the mutexes handed out are locked by their users, after this one is
  // released.
  std::mutex mutex;
  std::map<std::filesystem::path, std::weak_ptr<std::mutex>> locks;
};

StoreFileLocks& store_file_locks() {
  static StoreFileLocks registry;
  return registry;
}

}  // namespace

std::optional<std::filesystem::path> queries_dir() {
  // A variable set to the empty string counts as unset.
  if (const char* dir = std::getenv(kConfigDirVar); dir != nullptr && *dir != '\0') {
    return std::filesystem::path(dir);
  }
  auto data = user_data_dir();
  if (!data) return std::nullopt;
  return *data / "tarnel-visual" / "queries";
}

QueryStoreBinding query_store_binding(std::string_view graph) {
  std::error_code ec;
  const std::filesystem::path path{std::string(graph)};
  // With an error code, a failed lookup yields false instead of throwing and ends at the shared
  // name.
  if (std::filesystem::is_regular_file(path, ec)) {
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (!ec) {
      // The digest takes the raw bytes and the label the repaired text, so paths differing only in
      // invalid bytes share a label but not a file name.
      const engine::Sha256Digest digest = engine::sha256_digest(canonical.native());
      const std::string hex = engine::sha256_hex(digest);
      return {hex.substr(0, 16) + ".json", engine::lossy_utf8(canonical.native())};
    }
  }
  return {"_unbound.json", std::nullopt};
}

std::shared_ptr<std::mutex> store_file_lock(const std::filesystem::path& path) {
  StoreFileLocks& registry = store_file_locks();
  std::lock_guard guard(registry.mutex);
  // Normalising makes /a/./q.json and /a/q.json one key. A new slot is an empty weak pointer, so a
  // first lookup and an expired one both create a mutex below.
  std::weak_ptr<std::mutex>& slot = registry.locks[path.lexically_normal()];
  if (auto lock = slot.lock()) return lock;
  auto lock = std::make_shared<std::mutex>();
  slot = lock;
  return lock;
}

std::shared_ptr<QueryStore> query_store_file(std::string graph) {
  auto store = std::make_shared<QueryStore>();
  // Must come before graph is moved into the store.
  QueryStoreBinding binding = query_store_binding(graph);
  store->graph = std::move(graph);
  store->store_dir = queries_dir();
  if (store->store_dir) {
    store->store_file = *store->store_dir / binding.file_name;
    store->lock = store_file_lock(*store->store_file);
  }
  store->canonical_graph_path = std::move(binding.canonical_graph_path);
  return store;
}

}  // namespace tarnel::server
