#include "visual-cli/saved_queries/query_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/base/debug_text.h"
#include "engine/base/sha256.h"

namespace tarnel::server {

namespace {

constexpr char kConfigDirVar[] = "TARNEL_VISUAL_CONFIG_DIR";

// The user's data folder: `$XDG_DATA_HOME`, else home + ".local/share", home being `$HOME` when
// set and non-empty, else the password database's entry.
std::optional<std::filesystem::path> query_store_data_home() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  if (const passwd* entry = getpwuid(getuid());
      entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
    return std::filesystem::path(entry->pw_dir) / ".local" / "share";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> queries_dir() {
  if (const char* dir = std::getenv(kConfigDirVar); dir != nullptr && *dir != '\0') {
    return std::filesystem::path(dir);
  }
  auto data = query_store_data_home();
  if (!data) return std::nullopt;
  return *data / "tarnel-visual" / "queries";
}

QueryStoreBinding query_store_binding(std::string_view graph) {
  std::error_code ec;
  const std::filesystem::path path{std::string(graph)};
  if (std::filesystem::is_regular_file(path, ec)) {
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (!ec) {
      const engine::Sha256Digest digest = engine::sha256_digest(canonical.native());
      const std::string hex = engine::sha256_hex(digest);
      return {hex.substr(0, 16) + ".json", engine::lossy_utf8(canonical.native())};
    }
  }
  return {"_unbound.json", std::nullopt};
}

std::shared_ptr<QueryStore> query_store_file(std::string graph) {
  auto store = std::make_shared<QueryStore>();
  QueryStoreBinding binding = query_store_binding(graph);
  store->graph = std::move(graph);
  store->store_dir = queries_dir();
  if (store->store_dir) store->store_file = *store->store_dir / binding.file_name;
  store->canonical_graph_path = std::move(binding.canonical_graph_path);
  return store;
}

}  // namespace tarnel::server
